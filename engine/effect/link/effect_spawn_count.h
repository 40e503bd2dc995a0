// How many particles one spawn request of a spawn link makes from its count expression's
// value c: the whole part, plus one when the fraction beats a uniform draw in [0, 1].
// Every call draws (under the shared effect lock), also for a whole c, so the random
// sequence does not depend on the values. A c that is negative or not finite makes
// none; one past the 32-bit range makes the most a count can hold (a batch tries no
// more than its unit's batch limit and stops at the first particle the unit refuses).
#pragma once

#include <cstdint>

namespace zeb2 {

uint32_t EffectSpawnCount(float fCount);

}  // namespace zeb2
