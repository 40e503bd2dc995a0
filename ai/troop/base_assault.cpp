/*
 * Moves a battle sound toward a held base from the direction of a hostile troop. One record
 * carries the state: StepBaseAssault takes the idle or the running step by whether m_dwBase names
 * a base, then advances the shared frame count. The idle step hands a fitting base to
 * StartBaseAssault, which fills the record; the running step moves point and sound until the count
 * runs out and ResetAssault makes the record idle.
 */
#include "ai/troop/base_assault.h"

#include <algorithm>

#include "ai/route/ai_geometry.h"
#include "ai/navigation/destination_choices.h"
#include "ai/route/stage_probes.h"
#include "ai/world/area_census.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/records/base_record.h"
#include "battle/services/battle_sound_services.h"
#include "battle/troops/player_info.h"
#include "battle/troops/record_operations.h"

namespace {

constexpr uint32_t kAssaultBaseKind = 1;
constexpr uint32_t kAssaultMinSoldiers = 15;
constexpr uint32_t kAssaultCountedMembers = 10;
constexpr float kAssaultPlayerReach = 20000.0f;
constexpr float kAssaultLeadIn = 3000.0f;
constexpr float kAssaultSoundRange = 300.0f;

// The centre of the base's node; false for a base without a node.
bool AssaultNodeCentre(const CBattleState& state, uint32_t dwBase, float (&vOut)[4]) {
  if (dwBase >= kBaseCount) return false;
  const uint32_t dwNode = state.m_Base[dwBase].m_dwPlaceNode;
  if (dwNode >= kAreaNodeCount) return false;
  std::copy(std::begin(state.m_AreaNode[dwNode].m_vPos), std::end(state.m_AreaNode[dwNode].m_vPos), vOut);
  return true;
}

uint32_t GarrisonSoldiersAlive(const CBattleState& state, const S_TROOP& troop) {
  uint32_t dwAlive = 0;
  for (uint32_t i = 0; i < kAssaultCountedMembers; ++i) {
    const uint32_t dwUnit = GetTroopMemberUnit(troop, i);
    if (dwUnit < kUnitCount) dwAlive += state.m_Unit[dwUnit].m_dwWord8;
  }
  return dwAlive;
}

// Indexes m_Base before any range check, so dwBase must be below kBaseCount; the idle step ensures
// this with its modulo.
bool CanAssaultBase(const CBattleState& state, std::span<const S_AREA_PRESENCE> census, uint32_t dwBase) {
  const S_BASE& base = state.m_Base[dwBase];
  if (base.m_dwKind != 0 || base.m_dwPlaceKind != kAssaultBaseKind) return false;
  // A census too short to hold the base skips the enemy test, and the base can still pass.
  if (dwBase < census.size() && IsFlaggedByHostileSide(base.m_dwSide, census[dwBase])) return false;
  const S_TROOP& garrison = state.m_Troop[kFirstBaseTroop + dwBase];
  if ((garrison.m_wFlags & S_TROOP::kFlagsOutOfPlay) != 0) return false;
  if (GarrisonSoldiersAlive(state, garrison) < kAssaultMinSoldiers) return false;
  float vCentre[4];
  return AssaultNodeCentre(state, dwBase, vCentre) &&
         GetNearestPlayerDistance(GetPlayerInfo(), vCentre) <= kAssaultPlayerReach;
}

void ResetAssault(S_BASE_ASSAULT* pRecord) {
  ResetPosition(pRecord->m_vPos);
  pRecord->m_dwBase = kAiNoBase;
  pRecord->m_dwRunLength = 0;
  pRecord->m_dwFadeLength = 0;
  pRecord->m_dwFrameCount = 0;
}

}  // namespace

void StepBaseAssault(S_BASE_ASSAULT* pRecord, std::span<const S_AREA_PRESENCE> census,
                     std::span<const S_TROOP_AI> troopAi) {
  if (pRecord == nullptr || GetGameModeState().TestFlags(kGameModeFlagChallenge)) return;
  if (pRecord->m_dwBase >= kBaseCount) {
    UpdateBaseAssaultIdle(pRecord, census, troopAi);
  } else {
    UpdateBaseAssault(pRecord);
  }
  // Counting after the step means a record started with 0 meets its first running step at 1. It
  // moves at counts 1 to 419 and resets at 420 (300 + 120).
  ++pRecord->m_dwFrameCount;
}

void UpdateBaseAssaultIdle(S_BASE_ASSAULT* pRecord, std::span<const S_AREA_PRESENCE> census,
                           std::span<const S_TROOP_AI> troopAi) {
  const CBattleState* pState = GetBattleState();
  if (pRecord == nullptr || pState == nullptr || pRecord->m_dwFrameCount < kAssaultExamineFrames) return;
  pRecord->m_dwFrameCount = 0;
  const uint32_t dwBase = pRecord->m_dwNextBase % kBaseCount;
  // The turn advances before the tests, so a base that fails them cannot hold up the others; after
  // 19 comes 0.
  pRecord->m_dwNextBase = (dwBase + 1) % kBaseCount;
  if (!CanAssaultBase(*pState, census, dwBase)) return;
  float vOrigin[4];
  if (!PickAssaultOriginTroop(troopAi, dwBase, vOrigin)) return;
  StartBaseAssault(pRecord, vOrigin, dwBase);
}

void UpdateBaseAssault(S_BASE_ASSAULT* pRecord) {
  const CBattleState* pState = GetBattleState();
  if (pRecord == nullptr || pState == nullptr) return;
  float vCentre[4];
  // The sum is taken in 64 bits so two large lengths cannot wrap round to a small one.
  if (pRecord->m_dwFrameCount >= uint64_t{pRecord->m_dwRunLength} + pRecord->m_dwFadeLength ||
      !AssaultNodeCentre(*pState, pRecord->m_dwBase, vCentre)) {
    ResetAssault(pRecord);
    return;
  }
  const float fYaw = GetYawTo(pRecord->m_vPos, vCentre);
  OffsetPositionByAngle(pRecord->m_vPos, fYaw, kAssaultStep, pRecord->m_vPos);
  MoveAssaultSound(pRecord->m_vPos);
}

void StartBaseAssault(S_BASE_ASSAULT* pRecord, const float (&vOrigin)[4], uint32_t dwBase) {
  const CBattleState* pState = GetBattleState();
  float vCentre[4];
  if (pRecord == nullptr || pState == nullptr || !AssaultNodeCentre(*pState, dwBase, vCentre)) return;
  const float fYaw = GetYawTo(vOrigin, vCentre);
  // With a troop 8000 from the centre the sound starts 5000 away, which 300 steps of 16.666666
  // cover.
  OffsetPositionByAngle(vOrigin, fYaw, kAssaultLeadIn, pRecord->m_vPos);
  pRecord->m_dwBase = dwBase;
  pRecord->m_dwRunLength = kAssaultRunLength;
  pRecord->m_dwFadeLength = kAssaultFadeLength;
  pRecord->m_dwFrameCount = 0;
  // The probe point starts at kHighProbeHeight over the centre; the surface height found then
  // replaces that start value.
  float vTarget[4] = {vCentre[0], kHighProbeHeight, vCentre[2], vCentre[3]};
  vTarget[1] = GetTopSurfaceHeight(vTarget);
  const uint32_t dwOwner = pState->m_Base[dwBase].m_dwSide;
  // An owner outside the side table gets an empty hostile mask instead of a read past m_Side.
  const uint32_t dwMask = dwOwner < kSideCount ? pState->m_Side[dwOwner].m_dwHostileMask : 0;
  StartAssaultSound(kAssaultSoundRange, pRecord->m_vPos, vTarget, dwOwner, dwMask);
}
