// Taking a troop's officers out of the battle without a defeat by a player: at an
// exit gate of their own side, when a stray officer is far from every player, or when
// the base task or the spawned-troop upkeep dissolves a troop. Officers leave through
// the battle AI's WithdrawOfficer (a player's own character is kept), so the defeat
// bookkeeping and the item drop happen there.
//
// Also the two member tests of the side-plan rules. Main thread only.
#pragma once

#include <cstdint>

struct S_TROOP;

// A withdrawing troop (flags bit 3, bits 0 and 2 clear): every officer of an in-play
// member that stands in an exit cell of the troop's side is withdrawn; a member
// standing there leaves with its abstract soldiers, its leader quietly defeated. Stops
// once the troop is finished.
void WithdrawAtExitStep(S_TROOP* pTroop);
// Stray officers (flag bit 2) 5,000 or more from the nearest player are withdrawn; in
// the challenge mode every troop takes part and a stray officer on a status-1 area is
// withdrawn too. Outside it only dynamic troops of unit kinds 9-11 take part.
void DropFarOfficersStep(S_TROOP* pTroop);
// Dissolves the troop: the officers of every member that has an embodied fighter (or
// no fighter at all) are withdrawn, and every member leaves play; stops once the troop
// is finished. Nothing for a troop that is unplaced or finished.
void RemoveTroopOfficers(uint32_t dwTroop);

// Every member out of action (flag bit 2); every member without its leader (flag
// bit 1). True for an empty list; false for a troop of 80 or more.
bool AllTroopMembersOutOfAction(uint32_t dwTroop);
bool AllTroopMembersWithoutLeader(uint32_t dwTroop);
