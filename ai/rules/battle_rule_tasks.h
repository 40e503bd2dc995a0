// The battle rule tasks: periodic entries of the battle task scheduler that keep the
// battlefield alive around the players. Area nodes build up control from their bases,
// outposts from their nodes, and now and then a pending spawn is picked (a quiet area
// node 5,000 to 15,000 from the nearest player, or a ready outpost 4,000 to 8,000 from
// a player) and turned into a template troop deployed there, facing the player. At
// most 12 spawned troops are tracked at a time (CCoarseCellGrid).
//
// The tasks read and write the battle's block (GetBattleState()) and do nothing
// without one. RegisterBattleRuleTasks runs on the battle load, the tasks on the main
// thread through the scheduler.
#pragma once

#include <cstdint>

#include "battle/records/coarse_cell_grid.h"

class CBattleMessageQueue;

// Registers the rule tasks with the scheduler (none under game-mode flag bit 14) and,
// unless an interim save is resumed, clears the grid's pending spawn and spawned-troop
// records, initialises the node control and places the outposts; then the grid's link
// change counter is 0. Called once by the
// battle load (and again by a restart) after the route search is built. pMessages is
// the battle world's message queue, where the spawned-troop upkeep posts the orders of
// recruited troops (none are posted while it is null).
void RegisterBattleRuleTasks(CCoarseCellGrid* pGrid, CBattleMessageQueue* pMessages);

// The tasks, as the scheduler calls them. Periods and phases: PickAreaSpawnTask 14/0;
// SpawnPendingTroopTask 60/1; UpkeepSpawnedTroopsTask 60/2; PickOutpostSpawnTask
// 60/(3 + player); UpdateNodeControlTask 600 and GrowOutpostColumnTask 1800, each on
// the following phases.
void PickAreaSpawnTask(uint32_t dwArgument);
void SpawnPendingTroopTask(uint32_t dwArgument);
void UpkeepSpawnedTroopsTask(uint32_t dwArgument);
void PickOutpostSpawnTask(uint32_t dwPlayer);
void UpdateNodeControlTask(uint32_t dwGroup);   // nodes j, j + 16, ... j + 112
void GrowOutpostColumnTask(uint32_t dwColumn);  // the 24 outposts of column j

// Members with an officer job (job row flag byte 1) in the troops of the spawned-troop
// records.
uint32_t CountSpawnedOfficers();
// A navigation cell of the node whose centre is clear, its area cells tried in random
// order; false, writing nothing, when there is none.
bool FindFreeSpotInAreaNode(float (&vOut)[4], uint32_t dwNode);
