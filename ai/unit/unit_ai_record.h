// The life of a unit AI record: its defaults and its start when the unit is placed.
#pragma once

#include <cstdint>
#include <span>

#include "battle/records/battle_limits.h"

class COfficerSpatialHash;
struct S_TROOP_AI;
struct S_UNIT_AI;

// Every field to its default for unit dwUnit: points (0, 0, 0, 1), no flow heading,
// no gimmick, no target, action slots -1, think countdown unit mod 36, no plan, no
// role, every area byte 128, no troop link.
void InitUnitAiRecord(S_UNIT_AI* pRecord, uint32_t dwUnit);
// InitUnitAiRecord, then for a unit in play (troop below 80, status bits 0 and 2
// clear): active, its S_UNIT's area node, position and facing in every point and
// area field, the link to its troop's AI record; a garrison member whose base slot
// stands on a structure is a wall post; a unit whose job has the officer flag is
// tracked by the hash (when one is given).
void StartUnitAiRecord(S_UNIT_AI* pRecord, uint32_t dwUnit, std::span<S_TROOP_AI, kTroopCount> troops,
                       COfficerSpatialHash* pHash);
// The unit is in play: it belongs to a troop and is placed and in action.
bool IsUnitInPlay(uint32_t dwUnit);
