// Small troop queries behind the troops' calls and announcements to the players: the
// repeat guard of a scenario troop's messages, the troop its leader fights, the
// hostile troops closing in on a player's flank, and the area cells of member units.
#pragma once

#include <cstdint>
#include <span>

#include "ai/world/ai_records.h"

struct S_UNIT;

// A scenario troop repeats one of its messages 0-5 only 120 battle seconds after it
// last posted it; every other troop and message is ready. False without a battle or
// for a troop of 80 or more.
bool IsTroopCallReady(uint32_t dwTroop, uint32_t dwMessage);

// The troop whose unit the troop's leader targets, when that unit and its troop are
// both in play; 80 otherwise.
uint32_t GetLeaderTargetTroop(std::span<const S_UNIT_AI, kUnitCount> unitAi, uint32_t dwTroop);

// The troops in play of dwTroop's side, dwTroop left out, that escort (movement state
// 8), stand 5000 or more from their anchor, within 2000 of the player's position, and
// whose heading from their anchor and heading from the player both exceed the
// player's heading by at most pi/6 (compared one-sidedly).
uint32_t CountFlankingTroops(std::span<const S_TROOP_AI, kTroopCount> troopAi, uint32_t dwTroop,
                             const float (&vPlayer)[4], float fPlayerHeading);

// A unit walk's callback (PFN_UNIT_CALLBACK) with pList an S_INDEX_LIST of dwords:
// appends the number of the unit's area cell, z * 96 + x, while the list has room.
void AppendUnitCellCallback(S_UNIT* pUnit, void* pList);
