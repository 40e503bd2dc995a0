// The battle AI's part of the battle load and of a restart.
//
// LoadBattleAi runs on the battle load's background job while the main thread shows the
// loading screen and touches neither the world nor the scheduler. RestartBattleAi runs
// on the main thread after the battle state's restart (which empties the scheduler and
// registers the sides', troops' and bases' tasks again); afterwards the scheduler holds
// the tasks of a fresh battle, in the same order.
#pragma once

// The AI's load steps: the world's AI data with its side plans, base rows, census bases
// and seeded spots (or the rebuild from a resumed battle state); the route search built
// in full, before the census and spots read its rows; the bases' gates and garrisons;
// the side plans' siege set-up; the rule tasks. The item-19 upgrade reserve starts at 0.
// Nothing without a battle world; without a route search one is created.
void LoadBattleAi();

// A restarted battle made like a fresh one: the world reset in place, the attack
// parties emptied, the spots seeded again, the route search rebuilt, the side plans
// back to state 0 and set up again with their tasks, the rule tasks registered afresh
// and the upgrade reserve at 0.
void RestartBattleAi();
