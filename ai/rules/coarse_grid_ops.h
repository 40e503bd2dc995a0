// The operations on the coarse grid of outposts (CCoarseCellGrid): the control of the
// area nodes from their bases, the placement of the outposts at battle load, and the
// four upkeep steps of the troops the battle rules spawned, which the upkeep rule task
// runs once a second in this order: recruiting, dispersal, withdrawal marking, release.
//
// They work on the battle's block (GetBattleState()); without one they do nothing.
// Main thread, except that the battle load runs RecomputeNodeControl and
// PlaceOutposts while the main thread waits.
#pragma once

#include <cstdint>

#include "battle/records/coarse_cell_grid.h"

class CBattleMessageQueue;

// Each area node's controlling base (the base on it, else the nearest base in play by
// open-links route) and link node (its open neighbour nearest that base); with
// bSetOwnership also its owning side and control value (the base's side and 100, or
// side 3 and 0). Resets the grid's link change counter. Nothing, not even the reset,
// before the route search has finished its open-links pass.
void RecomputeNodeControl(CCoarseCellGrid* pGrid, bool bSetOwnership);
// One random area cell per coarse square, column by column; two chances in three an
// outpost stands on it when its node is a plain one (status 0, no base, no base slot).
void PlaceOutposts(CCoarseCellGrid* pGrid);

// The record's troop is in play and unfinished, spawned more than 10 battle seconds
// ago, and no member has a fighter on the field.
bool IsSpawnedTroopReleasable(const CCoarseCellGrid::S_SPAWNED_TROOP& record);

// Hostile spawned troops of unit-type kind 9-11 near a player whose troop-join byte is
// set may (one chance in ten each second) change to player 0's side and follow that
// player: their order goes to the general block of pMessages (none when null).
void RecruitSpawnedTroopsNearPlayers(CCoarseCellGrid* pGrid, CBattleMessageQueue* pMessages);
// Hostile spawned troops of kind 9-11 with a regular troop within 2,000 mark their
// officers as strays, to be taken off the field away from the players.
void DisbandSpawnedTroopsNearRegulars(CCoarseCellGrid* pGrid);
// Friendly spawned troops of kind 9-11 start to withdraw 180 battle seconds after
// their spawn.
void MarkOldSpawnedTroopsWithdrawing(CCoarseCellGrid* pGrid);
// Releasable spawned troops hand their strength to their outpost, leave the field and
// free their record.
void ReleaseDueSpawnedTroops(CCoarseCellGrid* pGrid);
