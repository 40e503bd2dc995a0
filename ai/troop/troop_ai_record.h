// The life of a troop AI record: its reset values and the refresh of its position from
// the troop's leader after the battle state was restored.
#pragma once

#include <cstdint>

struct S_TROOP_AI;

// Every field to its reset value for troop dwTroop: points (0, 0, 0, 1), no targets,
// campaign kind 9, think countdown troop mod 12, calm thinks 255.
void ResetTroopAiRecord(S_TROOP_AI* pRecord, uint32_t dwTroop);
// For a troop in play (side below 3, flag bits 0 and 2 clear): current area node,
// position and facing from the troop's leader unit; nothing else changes.
void SyncTroopAiPosition(S_TROOP_AI* pRecord);
// The troop is in play: it has a side and none of its out-of-play flags.
bool IsTroopInPlay(uint32_t dwTroop);
