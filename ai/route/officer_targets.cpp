/*
 * Filters officers down to those a side may aim at and picks one of them. Closeness of the areas,
 * availability, hostility and distance are tested in that order, and the first test that fails
 * ends the check. The pick looks up the reference's area node once, then tries the officers in
 * turn from a random start, so it yields an officer that passes, not the nearest one.
 */
#include "ai/route/officer_targets.h"

#include <cmath>

#include "ai/officer/officer_attackable.h"
#include "app/core/game_random.h"
#include "ai/route/ai_geometry.h"
#include "ai/route/area_node_lookup.h"
#include "ai/world/ai_records.h"
#include "battle/core/battle_state.h"
#include "engine/system/math_values.h"

namespace {

constexpr int32_t kTargetsBusyAction = 37;      // an officer in this action is left alone
constexpr uint8_t kTargetsUntouchableRole = 18;
constexpr uint32_t kTargetsHeldState = 9;       // troop movement state of a held (garrison-type) troop
constexpr float kTargetsNearPoint = 2000.0f;
constexpr float kTargetsMostElevation = 0.25f * zeb2::kPi;

// Null when the officer has no unit AI record or that record has no troop; the troop tests are
// then skipped, not failed.
const S_TROOP_AI* OfficerTroop(const S_OFFICER_AI& officer) {
  return officer.m_pUnitAi != nullptr ? officer.m_pUnitAi->m_pTroopAi : nullptr;
}

}  // namespace

bool IsAvailableOfficer(const S_OFFICER_AI& officer) {
  if ((officer.m_dwFlags & kOfficerAiActive) == 0) return false;
  if (const S_TROOP_AI* pTroop = OfficerTroop(officer); pTroop != nullptr) {
    if ((pTroop->m_dwFlags & kTroopAiNoTarget) != 0) return false;
    if (pTroop->m_dwMoveState == kTargetsHeldState && (officer.m_dwFlags & kOfficerAiRouteBlocked1) == 0) return false;
  }
  if (officer.m_nAction == kTargetsBusyAction || officer.m_nRole == kTargetsUntouchableRole) return false;
  return !IsOnBaseSiteCellOfOwnArea(officer);
}

bool IsHostileOfficerNearPoint(const S_OFFICER_AI& officer, uint32_t dwArea, uint32_t dwSide,
                               const float (&vPosition)[4]) {
  if ((officer.m_dwFlags & kOfficerAiActive) == 0) return false;
  const uint32_t dwOfficerArea = officer.m_nAreaId;
  if (!AreNodesWithin1500(dwArea, dwOfficerArea)) return false;
  if (dwArea >= kAiNoNode || dwOfficerArea >= kAiNoNode) return false;
  // The link is read from dwArea toward the officer's area, so a way open just in the other
  // direction does not count.
  if (dwArea != dwOfficerArea && !IsNodeLinkFlag2(dwArea, dwOfficerArea, false)) return false;
  if (!IsAvailableOfficer(officer)) return false;
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || officer.m_nId >= kOfficerEntryCount) return false;
  if (!pState->IsSideHostile(dwSide, pState->m_OfficerEntry[officer.m_nId].m_dwSide)) return false;
  // The ground distance with the sum of squares rounded to single precision.
  const float fDx = static_cast<float>(static_cast<double>(officer.m_vPos[0]) - vPosition[0]);
  const float fDz = static_cast<float>(static_cast<double>(officer.m_vPos[2]) - vPosition[2]);
  const float fDistance =
      std::sqrt(static_cast<float>(static_cast<double>(fDx) * fDx + static_cast<double>(fDz) * fDz));
  if (fDistance > kTargetsNearPoint) return false;
  // At 1,000 units on the ground, an officer 900 higher is about 42 degrees up and passes; one
  // 1,100 higher, about 48 degrees, does not.
  return GetAbsElevationAngle(vPosition, officer.m_vPos) <= kTargetsMostElevation;
}

bool PickAttackableOfficerFromRandomStart(std::span<const S_OFFICER_AI, kOfficerAiCount> officers, uint32_t dwSide,
                                          const float (&vReference)[4], float (&vOut)[4]) {
  const uint32_t dwNode = GetAreaNodeOfRecord(vReference);
  // One draw is spent even when no officer passes. A start of 148 visits 148, 149, 0, 1 and so on
  // to 147.
  const uint32_t dwStart = DrawRandom() % kOfficerAiCount;
  for (uint32_t i = 0; i < kOfficerAiCount; ++i) {
    const S_OFFICER_AI& officer = officers[(dwStart + i) % kOfficerAiCount];
    if (!IsHostileOfficerNearPoint(officer, dwNode, dwSide, vReference)) continue;
    for (int c = 0; c < 4; ++c) vOut[c] = officer.m_vPos[c];
    return true;
  }
  return false;
}
