// The troop AI think of one record: the refresh steps, the override check and the
// handler of its movement state, run every frame for every record in troop order.
#pragma once

#include <cstdint>

#include "ai/troop/troop_think.h"

// A troop in a side's active plan keeps or takes that side as its side plan; withdrawn
// troops and garrisons have none.
void RefreshTroopSidePlan(const S_TROOP_THINK_WORLD& world, S_TROOP_AI* pRecord);

// The think of one record. A player's troop (while the AI does not drive the players)
// only refreshes; any other troop counts down and, at 0, refreshes, checks its overrides
// and runs its handler, then frees a held undecided message, waits 12 frames and
// rebuilds its order text. The context's handler table is used when set, else the
// order handlers (GetTroopOrderHandlers).
void ThinkTroopAi(const S_TROOP_THINK_WORLD& world, S_TROOP_THINK_CONTEXT& context, S_TROOP_AI* pRecord);
