// The battle world's troop AI records, reachable from the parts below the world: the
// world binds its 80 records while it exists, so the troop set-up, the member steps and
// the rule operations that the battle state and the event script call by troop index
// find the record of that troop.
#pragma once

#include <cstdint>

struct S_TROOP_AI;

// The world's records (80), or null when the world goes away.
void BindTroopAiTable(S_TROOP_AI* pRecords);
// The record of the troop; null without a bound world or for a troop of 80 or more.
S_TROOP_AI* FindTroopAiRecord(uint32_t dwTroop);
