// A troop taking up its side's running side event: the check of each event kind, which
// gives the troop its part, a level boost and an announcement request, and confirms the
// event on success.
#pragma once

#include <cstdint>

#include "ai/troop/troop_think.h"

// The check of kind k (1-6) for troop t; on success its side's event is confirmed and
// counts the success (kinds 5 and 6 also mark the side as having had one). False for
// kinds outside 1-6 and troops of 80 or more.
bool CheckSideEventForTroop(const S_TROOP_THINK_WORLD& world, uint32_t dwTroop, uint32_t dwKind);
