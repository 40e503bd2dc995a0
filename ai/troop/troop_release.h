// Taking troops apart and out of the fight: the release of a troop's members back to
// the free-unit ring, the return of a dynamic troop to the spare ring, the start of a
// withdrawal with its order snapshot, the withdraw mark, the soldier count, and the
// follow-up when a player takes an officer out.
#pragma once

#include <cstdint>

#include "battle/records/index_list.h"

struct S_TROOP;
struct S_UNIT;

// Dissolves the troop: unless bAlways, a scenario troop of disband mode 0 is left as
// it is. Otherwise flags bit 5, every member reset to an empty unit and pushed onto
// the free-unit ring (a full ring drops it), the member list emptied; a dynamic troop
// goes through FreeDynamicTroop, a garrison troop leaves its side's garrison list.
void ReleaseTroop(uint32_t dwTroop, bool bAlways);
// Takes the dynamic troop out of its side's dynamic list; a side-plan troop stops
// there. Otherwise the base repairing with it, the spawned-troop record naming it and
// the side's event troop let it go, and the record is reset and given back to the
// spare ring.
void FreeDynamicTroop(uint32_t dwTroop);
// The spawned-troop record (0-11) of the coarse grid closed: its outpost gives up the
// troop, and the record becomes {80, 0, 576}.
void ReleaseSpawnedTroopRecord(uint32_t dwRecord);
// Removes the first occurrence of the value; the rest shift down. False when absent.
bool RemoveByteValue(S_INDEX_LIST8* pList, uint8_t byValue);
// Sum of the members' soldiers alive; 0 for a troop of 80 or more.
uint32_t CountTroopSoldiers(uint32_t dwTroop);
// CountTroopSoldiers' member callback: adds the unit's soldiers alive to the uint32_t
// sum behind pSum.
void AddUnitSoldiers(S_UNIT* pUnit, void* pSum);

// The troop starts to withdraw toward dwTarget (a troop, 80 = none): flags bit 1;
// outside the challenge mode also the target, no base of residence, the side's
// strength down 25 for a scenario troop not yet marked, and the withdraw mark; always
// the campaign order's snapshot. Nothing while the battle is paused for the AI
// (game-mode flag bit 2).
void EnterTroopWithdrawal(uint32_t dwTroop, uint32_t dwTarget);
// Sets or clears the withdraw mark (flags bit 3); the troop record, null for 80 or
// more.
S_TROOP* SetTroopWithdrawMark(uint32_t dwTroop);
S_TROOP* ClearTroopWithdrawMark(uint32_t dwTroop);

// A player took an officer out: around the player's own side the nearby troops are
// scored for a rally; around another side that side's alert advances.
void OnPlayerKoFollowUp(uint32_t dwPlayer);
