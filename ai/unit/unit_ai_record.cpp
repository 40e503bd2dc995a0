/*
 * Builds the AI record a unit carries through a battle. The record is wiped to defaults first, and
 * a unit in play then gets its battle unit's node, position and facing copied into each goal, so
 * it starts with nowhere to go. The troop link points into the caller's array, which must outlive
 * the record.
 */
#include "ai/unit/unit_ai_record.h"

#include <cstring>

#include "ai/officer/officer_spatial_hash.h"
#include "ai/route/stage_probes.h"
#include "ai/world/ai_records.h"
#include "battle/core/battle_state.h"
#include "battle/records/base_record.h"
#include "battle/tables/param_tables.h"

namespace {

// Starting countdowns run from 0 to 35 by unit number, which spreads the thinks over the frames;
// units 4 and 40 both start at 4.
constexpr uint32_t kUnitThinkSpread = 36;
// Unit flag bits 0 and 2: not placed, out of action.
constexpr uint8_t kUnitOutOfPlayBits = 0x5;
constexpr uint32_t kFirstGarrisonTroop = 60;
// A slot on a structure stands this far above the terrain.
constexpr float kWallPostHeight = 500.0f;
// Byte 9 of the job row: the job is an officer's.
constexpr uint32_t kJobOfficerFlag = 1;

void CopyPoint(float (&vTo)[4], const float (&vFrom)[4]) { std::memcpy(vTo, vFrom, sizeof(vTo)); }

// The unit's place in its troop's member list; 30 when it is not listed.
uint32_t MemberNumber(const S_TROOP& troop, uint32_t dwUnit) {
  for (uint32_t i = 0; i < troop.m_Members.m_dwCount; ++i) {
    if (troop.m_Members.m_pElement[i] == dwUnit) return i;
  }
  return 30;
}

// With terrain at 1000, collision ground at 1600 makes a wall post and 1400 does not; terrain at
// or below the water never does.
bool IsWallPost(const S_BASE& base, uint32_t dwSlot) {
  float vPoint[4];
  CopyPoint(vPoint, base.m_Point[dwSlot].m_vPos);
  vPoint[1] = kHighProbeHeight;
  const float fTerrain = GetTerrainHeightAt(vPoint);
  return GetCollisionGroundHeightAt(vPoint) > fTerrain + kWallPostHeight && fTerrain > GetWaterHeightAt(vPoint);
}

}  // namespace

void InitUnitAiRecord(S_UNIT_AI* pRecord, uint32_t dwUnit) {
  *pRecord = S_UNIT_AI{};
  pRecord->m_dwUnit = dwUnit;
  pRecord->m_dwThinkCountdown = dwUnit % kUnitThinkSpread;
}

bool IsUnitInPlay(uint32_t dwUnit) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwUnit >= kUnitCount) return false;
  const S_UNIT& unit = pState->m_Unit[dwUnit];
  return unit.m_dwTroop < kTroopCount && (unit.m_byFlags & kUnitOutOfPlayBits) == 0;
}

void StartUnitAiRecord(S_UNIT_AI* pRecord, uint32_t dwUnit, std::span<S_TROOP_AI, kTroopCount> troops,
                       COfficerSpatialHash* pHash) {
  InitUnitAiRecord(pRecord, dwUnit);
  if (!IsUnitInPlay(dwUnit)) return;
  // IsUnitInPlay has already shown that the battle state exists and that the unit and troop
  // numbers are in range.
  const CBattleState& state = *GetBattleState();
  const S_UNIT& unit = state.m_Unit[dwUnit];
  S_UNIT_AI& r = *pRecord;
  r.m_dwFlags |= kUnitAiActive;
  // Larger values are cut to kAiNoNode before the narrowing, as a bare cast would turn node 256
  // into node 0.
  const uint8_t byNode = static_cast<uint8_t>(unit.m_dwAreaNode < kAiNoNode ? unit.m_dwAreaNode : kAiNoNode);
  r.m_byNode = r.m_byMoveGoalNode = r.m_byWaypointNode = r.m_byPostNode = r.m_byStandNode = byNode;
  CopyPoint(r.m_vPos, unit.m_vPos);
  CopyPoint(r.m_vMoveGoal, unit.m_vPos);
  CopyPoint(r.m_vWaypoint, unit.m_vPos);
  CopyPoint(r.m_vPost, unit.m_vPos);
  CopyPoint(r.m_vStand, unit.m_vPos);
  r.m_fFacing = r.m_fGoalFacing = r.m_fStandFacing = unit.m_fValue6;
  r.m_pTroopAi = &troops[unit.m_dwTroop];

  if (unit.m_dwTroop >= kFirstGarrisonTroop) {
    const uint32_t dwBase = unit.m_dwTroop - kFirstGarrisonTroop;
    // The remainder keeps the slot inside m_Point, also for the 30 of an unlisted unit.
    const uint32_t dwSlot = MemberNumber(state.m_Troop[unit.m_dwTroop], dwUnit) % S_BASE::kPointCount;
    if (IsWallPost(state.m_Base[dwBase], dwSlot)) r.m_dwFlags |= kUnitAiWallPost;
  }
  const S_JOB_DATA* pJob = GetJobData(unit.m_dwJob);
  if (pHash != nullptr && pJob != nullptr && pJob->m_abyFlag[kJobOfficerFlag] != 0) pHash->AddTrackedUnit(dwUnit);
}
