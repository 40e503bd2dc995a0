// The battle sound services of a benchmark: music never plays and sounds go nowhere.
#pragma once

#include "tests/support/doubles/battle_sound_services_double.h"

namespace bench {

using CSilentSound = CBattleSoundServicesDouble;

}  // namespace bench
