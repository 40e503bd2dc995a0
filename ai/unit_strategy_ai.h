// The unit strategy pass of a battle frame: after the battle world's update and the
// route-search step, every unit in order 0-299 resolves its abstract action request and
// takes its movement step, each side plan's siege wears down in numbers, and every
// troop takes its leader's place. Main thread only.
#pragma once

class CBattleWorld;

// The pass over the given world; the battle's own world when none is given (nothing
// without one).
void UpdateUnitStrategyAi(CBattleWorld& world);
void UpdateUnitStrategyAi();
