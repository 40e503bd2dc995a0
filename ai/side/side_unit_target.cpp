/*
 * Turns a troop's plan-role bits into one destination for a unit: a point, an area node and a
 * facing. The AI record leads to its unit and the unit to its troop, while the record's side plan
 * number picks both the plan in the battle state and the matching side AI row. Role cases are
 * tried in a fixed order, and the first that fits fills the outputs and returns true. A unit that
 * no role case places falls through to the formation points. On a false return the outputs are
 * left as they were.
 */
#include "ai/side/side_unit_target.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "ai/route/ai_geometry.h"
#include "ai/route/area_node_lookup.h"
#include "ai/side/side_plan_points.h"
#include "ai/side/side_posts.h"
#include "ai/unit/unit_engagement.h"
#include "ai/world/ai_records.h"
#include "battle/core/battle_state.h"

namespace {

// S_TROOP flags2 plan-role bits.
constexpr uint16_t kPlanTargetRoleFarRally = 1u << 4;
constexpr uint16_t kPlanTargetRoleOwnPlaceA = 1u << 6;
constexpr uint16_t kPlanTargetRoleOwnPlaceB = 1u << 7;
constexpr uint16_t kPlanTargetRoleHoldIn = 1u << 8;
constexpr uint16_t kPlanTargetRoleHoldOut = 1u << 9;
// Places at the kind-1 anchor: 100 out, 120 degrees apart.
constexpr float kPlanTargetWatchedDistance = 100.0f;
constexpr uint32_t kPlanTargetKind1Watched = 3;
constexpr uint32_t kPlanTargetKind2Watched = 4;

void PlanTargetCopy(float (&vTo)[4], const float (&vFrom)[4]) { std::memcpy(vTo, vFrom, sizeof(vTo)); }

const S_UNIT* PlanTargetUnitOf(const S_UNIT_AI* pRecord) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || pRecord == nullptr || pRecord->m_dwUnit >= kUnitCount) return nullptr;
  return &pState->m_Unit[pRecord->m_dwUnit];
}

// A troop comes back only if the battle state, the unit number and the troop number all hold, so a
// caller that gets one may use the unit and the state without testing them again.
const S_TROOP* PlanTargetTroopOf(const S_UNIT_AI* pRecord) {
  const S_UNIT* pUnit = PlanTargetUnitOf(pRecord);
  if (pUnit == nullptr || pUnit->m_dwTroop >= kTroopCount) return nullptr;
  return &GetBattleState()->m_Troop[pUnit->m_dwTroop];
}

// The facing from the place to the target (toward), or from the target to the place.
float PlanTargetWatchedFacing(bool bToward, const float (&vPlace)[4], const float (&vTarget)[4]) {
  return bToward ? GetYawTo(vPlace, vTarget) : GetYawTo(vTarget, vPlace);
}

}  // namespace

bool ChooseSidePlanUnitTarget(std::span<const S_SIDE_AI> sideAi, const S_UNIT_AI* pRecord, float (&vOut)[4],
                              uint32_t* pdwNode, float* pfFacing) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || pRecord == nullptr) return false;
  // The plan number must fit two arrays: the plans of the battle state and the caller's span,
  // which may be shorter.
  const uint32_t s = pRecord->m_bySidePlan;
  if (s >= kSideCount || s >= sideAi.size()) return false;
  const S_SIDE_PLAN& plan = pState->m_SidePlan[s];
  const S_SIDE_AI& side = sideAi[s];
  const S_TROOP* pTroop = PlanTargetTroopOf(pRecord);
  const S_UNIT* pUnit = PlanTargetUnitOf(pRecord);
  if (pTroop == nullptr) return false;
  const uint16_t wRole = pTroop->m_wFlags2;
  const uint32_t k = pUnit->m_dwWord5;
  float vTarget4[4];
  // Both the watched places and the formation points take their facing from this position, so it
  // is fetched before the roles split.
  GetSidePlanTargetPosition(S_SIDE_POST_TARGET(side.m_Kind4), vTarget4);

  // Either hold bit shuts out the rally and own-place cases, even when their bits are set too.
  if ((wRole & (kPlanTargetRoleHoldIn | kPlanTargetRoleHoldOut)) == 0) {
    if (IsRallyTroopLeader(pRecord)) {
      GetSideAiRallyPoint(side, vOut, pdwNode, pfFacing);
      return true;
    }
    if ((wRole & kPlanTargetRoleFarRally) != 0) {
      GetSideAiRallyPointFar(side, vOut, pdwNode, pfFacing);
      return true;
    }
    if ((wRole & (kPlanTargetRoleOwnPlaceA | kPlanTargetRoleOwnPlaceB)) != 0) {
      PlanTargetCopy(vOut, pRecord->m_vPos);
      *pdwNode = pRecord->m_byNode;
      *pfFacing = pRecord->m_fFacing;
      return true;
    }
  } else {
    // With both hold bits set, the hold-in bit wins and the unit faces the target.
    const bool bToward = (wRole & kPlanTargetRoleHoldIn) != 0;
    float q[4];
    uint32_t n = kAiNoNode;
    const uint32_t i = FindKind1WatchedIndex(side, k);
    if (i < kPlanTargetKind1Watched && GetKind1AnchorPoint(side, q, &n)) {
      // Index 0 gives 0 degrees, 1 gives 120, and 2 gives 240, which the remainder folds to -120.
      const float fAngle = static_cast<float>(std::remainder(i * 2.0 * std::numbers::pi / 3.0, 2.0 * std::numbers::pi));
      float vPlace[4];
      OffsetPositionByAngle(q, fAngle, kPlanTargetWatchedDistance, vPlace);
      uint32_t dwMain = kAiNoNode;
      uint32_t dwPart = kAiNoNode;
      // The point and node n go out as a pair, so the offset place is kept only if one of its two
      // nodes is n. Otherwise the unit gets the anchor itself.
      GetAreaNodeAt(vPlace, &dwMain, &dwPart);
      if (dwMain != n && dwPart != n) PlanTargetCopy(vPlace, q);
      PlanTargetCopy(vOut, vPlace);
      *pdwNode = n;
      *pfFacing = PlanTargetWatchedFacing(bToward, q, vTarget4);
      return true;
    }
    // Also tried when the unit has a kind-1 index but the anchor yields no point.
    const uint32_t j = FindKind2WatchedIndex(side, k);
    if (j < kPlanTargetKind2Watched && GetKind2TargetPoint(side, j, q, &n)) {
      PlanTargetCopy(vOut, q);
      *pdwNode = n;
      *pfFacing = PlanTargetWatchedFacing(bToward, q, vTarget4);
      return true;
    }
  }

  const int32_t nTroopSide = static_cast<int32_t>(GetUnitTroopSide(pRecord));
  float q[4];
  uint32_t n = kAiNoNode;
  float fFacing = 0.0f;
  if (nTroopSide >= static_cast<int32_t>(kSideCount)) return false;
  // The plan's defending side is its second side field, the attacking side its first.
  if (nTroopSide == plan.m_nAttacker) {
    GetSideFormationPointFar(side, k, q, &n);
    // These units look from their point at the kind-4 target; the near group has the arguments
    // swapped and looks away from it.
    fFacing = GetYawTo(q, vTarget4);
  } else if (nTroopSide == plan.m_nSide) {
    GetSideFormationPointNear(side, k, q, &n);
    fFacing = GetYawTo(vTarget4, q);
  } else {
    return false;
  }
  const S_TROOP_AI* pTroopAi = pRecord->m_pTroopAi;
  if (pTroopAi != nullptr && IsUnitHoldingGround(pRecord) && !IsNodeLinkFlag2(pTroopAi->m_byStepNode, n, false)) {
    PlanTargetCopy(vOut, pTroopAi->m_vStepPoint);
    *pdwNode = pTroopAi->m_byStepNode;
    *pfFacing = pTroopAi->m_fStepFacing;
    return true;
  }
  PlanTargetCopy(vOut, q);
  *pdwNode = n;
  *pfFacing = fFacing;
  return true;
}
