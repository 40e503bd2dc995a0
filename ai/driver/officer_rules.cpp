/*
 * Decides whether one officer may engage, follow, aim at, walk to or attack another, and whether
 * another counts as a threat. CanFollowLinked and CanStartFollowing both run their state, area and
 * claim checks first, then finish in CanAimAtLinked for a ranged officer or CanWalkToLinked for
 * the rest. RulesCanHold looks at one officer alone and serves CanKeepFollowing and IsFreeToAct.
 * Officer, unit and troop records are read, not written, and a missing unit or troop simply brings
 * no order or post with it. Mind the argument order: CanEngageOfficer and CanReachTarget take the
 * other officer first.
 */
#include "ai/driver/officer_rules.h"

#include <cmath>
#include <numbers>

#include "actor/core/act_base.h"
#include "actor/motion/act_row_queries.h"
#include "ai/driver/ai_kind_range.h"
#include "ai/officer/officer_ai_record.h"
#include "ai/officer/officer_attackable.h"
#include "ai/officer/officer_queries.h"
#include "ai/route/ai_geometry.h"
#include "ai/navigation/navigation_map.h"
#include "ai/route/officer_targets.h"
#include "ai/route/route_search.h"
#include "ai/unit/unit_goals.h"
#include "ai/world/ai_records.h"
#include "ai/world/ai_world_parts.h"
#include "battle/core/battle_geometry.h"
#include "battle/core/battle_state.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "engine/system/math_helpers.h"
#include "stage/stage_coll_world.h"
#include "view/core/view_set.h"
#include "view/terrain/landscape.h"

namespace {

constexpr uint32_t RulesBit(uint32_t n) { return 1u << n; }

// Officer flag bits the rules read by number.
constexpr uint32_t kRulesOfficerInWater = RulesBit(17);
constexpr uint32_t kRulesOfficerSetB = RulesBit(19);
constexpr uint32_t kRulesOfficerOrderFree = RulesBit(22);
constexpr uint32_t kRulesOfficerHeldFree = RulesBit(23);
constexpr uint32_t kRulesOfficerPlayerUnit = RulesBit(27);
// Troop flag bits.
constexpr uint32_t kRulesTroopSideEvent = RulesBit(5);
constexpr uint32_t kRulesTroopStopped = RulesBit(16);
constexpr uint32_t kRulesTroopAllLinks = RulesBit(18);

constexpr uint32_t kRulesHeldTroopState = 9;  // a troop holding a base
constexpr uint32_t kRulesOrderNeedsFlag22 = 4;
constexpr uint32_t kRulesOrderEscort = 7;
constexpr uint32_t kRulesOrderAtPost = 3;
constexpr uint32_t kRulesStatePostA = 5;
constexpr uint32_t kRulesStatePostB = 6;
constexpr uint32_t kRulesUnitModeToArea = 10;
constexpr int32_t kRulesBusyAction = 37;
constexpr int32_t kRulesHeldBackAction = 5;
constexpr uint8_t kRulesRoleStays = 11;
constexpr uint8_t kRulesRoleUntouchable = 18;
constexpr uint32_t kRulesFirstGarrisonTroop = 60;
constexpr uint32_t kRulesLastGarrisonTroop = 79;

constexpr float kRulesMapSize = 96000.0f;
constexpr float kRulesHighAbove = 500.0f;
constexpr float kRulesThreatRange = 3000.0f;
constexpr float kRulesRangedThreatRange = 6000.0f;
// Compared with an absolute angle, so it reaches 45 degrees to either side, a front of 90 degrees
// in all.
constexpr float kRulesFixedAimArc = static_cast<float>(std::numbers::pi / 4.0);
constexpr int32_t kRulesNoKind = -1;

// The ground distance: differences in double precision rounded to float, and the sum of
// squares rounded to float before the root.
float RulesDistance(const float (&vA)[4], const float (&vB)[4]) {
  // Only x and z take part: a point 300 off in x and 400 off in z is 500 away, however high it
  // stands. Tests exactly at a limit depend on these rounding steps, so merging them into one
  // expression can flip a result.
  const float fDx = static_cast<float>(static_cast<double>(vA[0]) - vB[0]);
  const float fDz = static_cast<float>(static_cast<double>(vA[2]) - vB[2]);
  return std::sqrt(static_cast<float>(static_cast<double>(fDx) * fDx + static_cast<double>(fDz) * fDz));
}

bool RulesActive(const S_OFFICER_AI& officer) { return (officer.m_dwFlags & kOfficerAiActive) != 0; }

const S_TROOP_AI* RulesTroop(const S_OFFICER_AI& officer) {
  // Null covers both an officer without a unit and a unit without a troop. Callers take it to mean
  // that no troop rule applies.
  return officer.m_pUnitAi != nullptr ? officer.m_pUnitAi->m_pTroopAi : nullptr;
}

uint32_t RulesTroopIndex(const S_OFFICER_AI& officer) {
  const S_TROOP_AI* pTroop = RulesTroop(officer);
  return pTroop != nullptr ? pTroop->m_dwTroop : kAiNoTroop;
}

bool RulesInUnitMode10(const S_OFFICER_AI& officer) {
  return officer.m_pUnitAi != nullptr && officer.m_pUnitAi->m_dwMode == kRulesUnitModeToArea;
}

// The unit kind of the officer's entry, read afresh; -1 when it cannot be read.
int32_t RulesUnitKind(const S_OFFICER_AI& officer) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || officer.m_nId >= kOfficerEntryCount) return kRulesNoKind;
  const S_UNIT_TYPE* pType = GetUnitTypeData(pState->m_OfficerEntry[officer.m_nId].m_dwUnitType);
  return pType != nullptr ? pType->m_nWord[S_UNIT_TYPE::kWordKind] : kRulesNoKind;
}

// A close-combat A leaves alone an opponent that another troop's officer has claimed.
bool RulesClaimedByOther(const S_OFFICER_AI& a, const S_OFFICER_AI& b) {
  // With a claim by troop 12 on B, a close-combat A of troop 12 passes and one of troop 15 is
  // turned away. An A of another kind ignores claims altogether.
  return IsCloseCombatKind(&a) && b.m_nClaimTroop < kOfficerAiUnclaimed && b.m_nClaimTroop != RulesTroopIndex(a);
}

// A and B share an area, or A's node has a flag-2 link to B's, or A fires across areas.
bool RulesAreasAllow(const S_OFFICER_AI& a, const S_OFFICER_AI& b) {
  return CanFireAcrossAreas(a, b) || a.m_nAreaId == b.m_nAreaId || IsNodeLinkFlag2(a.m_nAreaId, b.m_nAreaId, true);
}

// The common part of CanKeepFollowing and IsFreeToAct.
bool RulesCanHold(const S_OFFICER_AI& a, bool bModeTest) {
  if (!RulesActive(a)) return false;
  const S_TROOP_AI* pTroop = RulesTroop(a);
  if (pTroop != nullptr && (pTroop->m_dwFlags & kRulesTroopStopped) != 0) return false;
  const bool bHeld = pTroop != nullptr && pTroop->m_dwMoveState == kRulesHeldTroopState;
  // For a troop in move state 9, flag 23 alone decides; the order and target-area tests below are
  // skipped. So with flag 23 set, a tactical order of 4 without flag 22 does not stop the officer,
  // while it would in any other move state.
  if (bHeld && (a.m_dwFlags & kRulesOfficerHeldFree) == 0) return false;
  if (!bHeld) {
    if (pTroop != nullptr && pTroop->m_dwTacticalOrder == kRulesOrderNeedsFlag22 &&
        (a.m_dwFlags & kRulesOfficerOrderFree) == 0) {
      return false;
    }
    if (bModeTest && RulesInUnitMode10(a)) {
      // The next area on the way to the target area; there, or behind an open link,
      // the officer has to move on rather than hold a fight.
      const uint32_t dwNext = GetNextAreaNodeOnRoute(a.m_nAreaId, a.m_pUnitAi->m_byMoveGoalNode, true, false);
      if (IsNodeLinkFlag2(a.m_nAreaId, dwNext, false)) return false;
    }
  }
  if (a.m_nRole == kRulesRoleStays || a.m_nRole == kRulesRoleUntouchable) return false;
  if (IsStunned(&a)) return false;
  return !IsOnBaseSiteCellOfOwnArea(a);
}

}  // namespace

// --- position rules -------------------------------------------------------------------------

bool IsHighAboveGround(const float (&vPosition)[4]) {
  const float fX = vPosition[0];
  const float fY = vPosition[1];
  const float fZ = vPosition[2];
  float fGround = 0.0f;
  if (fX >= 0.0f && fX < kRulesMapSize && fZ >= 0.0f && fZ < kRulesMapSize && fY >= 0.0f && g_pLandscape != nullptr) {
    float fHeight = 0.0f;
    // A failed height query or a height of 0 or less leaves the ground at 0. Over terrain at 1200
    // the position must reach y 1700; off the map y 500 is enough.
    if (g_pLandscape->GetHeightAt(S_VECTOR4{fX, fY, fZ, 1.0f}, &fHeight) && fHeight > 0.0f) fGround = fHeight;
  }
  return fY >= fGround + kRulesHighAbove;
}

bool IsWithinReachInArea(const S_OFFICER_AI& officer, uint32_t dwArea, const float (&vPosition)[4], float fMaximum,
                         bool bSameAreaOnly) {
  const uint32_t dwOwn = officer.m_nAreaId;
  if (bSameAreaOnly) {
    if (dwArea != dwOwn) return false;
  } else {
    if (dwArea >= kAiNoNode || dwOwn >= kAiNoNode) return false;
    if (dwArea != dwOwn && !IsNodeLinkFlag2(dwOwn, dwArea, false)) return false;
  }
  // Phrased as not greater, so a distance of exactly the maximum still counts.
  return !(RulesDistance(officer.m_vPos, vPosition) > fMaximum);
}

bool IsFacingLinkedWithin(const S_OFFICER_AI& officer, float fMaximum) {
  const S_OFFICER_AI* pLinked = officer.m_pLinked;
  if (pLinked == nullptr) return false;
  // The bearing runs from the opponent to the officer, because the question is whether the
  // opponent looks this way. The officer's own facing plays no part.
  const float fToOfficer = GetYawTo(pLinked->m_vPos, officer.m_vPos);
  float fLooking = pLinked->m_fFacing;
  // A player's officer faces where its player's camera looks.
  const CPlayerInfo& players = GetPlayerInfo();
  for (uint32_t p = 0; p < kMaxPlayers; ++p) {
    // The loop ends at the first player who owns the opponent, with or without a view. Without
    // one, the facing from the opponent's record stands.
    if (players.m_Player[p].m_nOfficer != static_cast<int32_t>(pLinked->m_nId)) continue;
    if (const CView* pView = GetPlayerView(p); pView != nullptr) {
      const float vEye[4] = {pView->m_vEye.x, pView->m_vEye.y, pView->m_vEye.z, 1.0f};
      fLooking = GetYawTo(vEye, pLinked->m_vPos);
    }
    break;
  }
  // Wrapping comes before the absolute value so that headings on both sides of the half-turn seam
  // compare as close: 3.0 against -3.0 differs by 6.0 raw but by about 0.28 once wrapped.
  const float fDelta = std::fabs(WrapHeading(static_cast<double>(fLooking) - static_cast<double>(fToOfficer)));
  return !(fDelta > fMaximum);
}

// --- engagement rules -----------------------------------------------------------------------

bool IsHostileOfficer(const S_OFFICER_AI& x, const S_OFFICER_AI& y) {
  const CBattleState* pState = GetBattleState();
  // Officers whose entries cannot be read count as not hostile, so the engagement and threat rules
  // built on this turn them down.
  if (pState == nullptr || x.m_nId >= kOfficerEntryCount || y.m_nId >= kOfficerEntryCount) return false;
  return pState->IsSideHostile(pState->m_OfficerEntry[y.m_nId].m_dwSide, pState->m_OfficerEntry[x.m_nId].m_dwSide);
}

bool CanFireAcrossAreas(const S_OFFICER_AI& a, const S_OFFICER_AI& b) {
  const int32_t nKind = RulesUnitKind(a);
  if (nKind == 22 || nKind == 25 || nKind == 33) return true;
  if (!IsRangedKind(&a)) return false;
  // Strictly above: a ranged A at y 900 clears a B at 380 (520), but not one at 400 (500). The two
  // later tests can still let it through.
  if (static_cast<double>(a.m_vPos[1]) - static_cast<double>(b.m_vPos[1]) > kRulesHighAbove) return true;
  if ((a.m_dwFlags & kRulesOfficerInWater) != 0) return true;
  return IsHighAboveGround(a.m_vPos);
}

bool CanEngageOfficer(const S_OFFICER_AI* pB, const S_OFFICER_AI& a) {
  if (pB == nullptr || !IsAvailableOfficer(*pB) || !IsHostileOfficer(*pB, a)) return false;
  return RulesAreasAllow(a, *pB);
}

bool CanKeepFollowing(const S_OFFICER_AI& a) { return RulesCanHold(a, true); }

bool IsFreeToAct(const S_OFFICER_AI& a) { return RulesCanHold(a, false); }

bool CanFollowLinked(const S_OFFICER_AI& a, const S_OFFICER_AI& b) {
  if (!CanEngageOfficer(&b, a)) return false;
  if (RulesClaimedByOther(a, b)) return false;
  if (const S_TROOP_AI* pTroop = RulesTroop(a); pTroop != nullptr && pTroop->m_dwTacticalOrder == kRulesOrderEscort) {
    // Under order 7 the officer may keep only opponents from the one troop the order names; a
    // hostile officer of another troop is refused even at close range.
    if (RulesTroopIndex(b) != pTroop->m_dwTacticalTroop) return false;
  }
  // Stricter than the area rule already passed in CanEngageOfficer: a unit in mode 10 may not use
  // a node link or fire across areas to hold an opponent outside its own area.
  if (RulesInUnitMode10(a) && a.m_nAreaId != b.m_nAreaId) return false;
  return IsRangedKind(&a) ? CanAimAtLinked(a, b) : CanWalkToLinked(a, b);
}

bool CanStartFollowing(const S_OFFICER_AI& a, const S_OFFICER_AI* pB) {
  // Tests B's own state and never asks whether B is hostile or whether A's troop order permits it.
  // A new caller has to settle both first, or an officer of its own side could pass.
  if (pB == nullptr || !RulesActive(*pB)) return false;
  const S_OFFICER_AI& b = *pB;
  if (const S_TROOP_AI* pTroop = RulesTroop(b);
      pTroop != nullptr && pTroop->m_dwMoveState == kRulesHeldTroopState && (b.m_dwFlags & kRulesOfficerHeldFree) == 0) {
    return false;
  }
  if (b.m_nAction == kRulesBusyAction || b.m_nRole == kRulesRoleUntouchable) return false;
  if (IsOnBaseSiteCellOfOwnArea(b)) return false;
  if (RulesInUnitMode10(a) && a.m_nAreaId != b.m_nAreaId) return false;
  if (!RulesAreasAllow(a, b)) return false;
  if (RulesClaimedByOther(a, b)) return false;
  return IsRangedKind(&a) ? CanAimAtLinked(a, b) : CanWalkToLinked(a, b);
}

bool CanAimAtLinked(const S_OFFICER_AI& a, const S_OFFICER_AI& b) {
  if (IsFixedAimKind(&a) && a.m_pUnitAi != nullptr) {
    // The arc is centred on the unit's facing, not the officer's. With the unit facing 0, an
    // opponent at yaw 0.7 passes and one at 0.9 fails, since the arc ends near 0.785.
    const double dOff = static_cast<double>(GetYawTo(a.m_vPos, b.m_vPos)) - a.m_pUnitAi->m_fFacing;
    if (std::fabs(WrapHeading(dOff)) > kRulesFixedAimArc) return false;
  }
  const float fElevation = GetElevationAngle(a.m_vPos, b.m_vPos);
  if (const float fMax = GetMaxAimPitch(&a); fMax != kNoAimPitchLimit && fElevation > fMax) return false;
  if (const float fMin = GetMinAimPitch(&a); fMin != kNoAimPitchLimit && fElevation < fMin) return false;
  const float fReach = GetRangedReach(a, b.m_vPos[1]);
  const float fMinimum = GetMinRangedDistance(&a);
  // A negative reach or minimum means there is no such limit, and with neither the distance does
  // not matter. With reach 2000 and minimum 300, both 300 and 2000 pass while 250 and 2100 fail.
  if (fReach < 0.0f && fMinimum < 0.0f) return true;
  const float fDistance = RulesDistance(a.m_vPos, b.m_vPos);
  if (fReach >= 0.0f && fDistance > fReach) return false;
  return !(fMinimum >= 0.0f && fDistance < fMinimum);
}

bool CanWalkToLinked(const S_OFFICER_AI& a, const S_OFFICER_AI& b) {
  if (IsStunned(&b) || (b.m_dwFlags & kRulesOfficerInWater) != 0) return false;
  const uint32_t dwNext = GetNextAreaNodeOnRoute(a.m_nAreaId, b.m_nAreaId, false, false);
  if (dwNext >= kAiNoNode) return false;
  // A next node of status 3 or 4 is accepted only as the end of the walk, not as a node to pass
  // through on the way to B.
  if (IsNodeStatus3Or4(dwNext) && dwNext != b.m_nAreaId) return false;
  if (AreNodesWithin1500(a.m_nAreaId, b.m_nAreaId)) return true;
  // Beyond the node test, only an opponent in a player's unit gets a second chance: at most 180
  // apart in height and 1000 on the ground, with the stage collision test between the two
  // positions coming back false.
  if ((b.m_dwFlags & kRulesOfficerPlayerUnit) == 0) return false;
  const float fRise = std::fabs(static_cast<float>(static_cast<double>(b.m_vPos[1]) - a.m_vPos[1]));
  if (fRise > 180.0f || RulesDistance(a.m_vPos, b.m_vPos) > 1000.0f) return false;
  const S_VECTOR4 vFrom{a.m_vPos[0], a.m_vPos[1], a.m_vPos[2], a.m_vPos[3]};
  const S_VECTOR4 vTo{b.m_vPos[0], b.m_vPos[1], b.m_vPos[2], b.m_vPos[3]};
  return !StageCollTestPosition(vFrom, vTo);
}

bool CanAttackOfficer(const S_OFFICER_AI& a, const S_OFFICER_AI& target) {
  // Without an actor there is no motion or life to attack with.
  const CActData* pActor = FindOfficerActor(static_cast<int32_t>(a.m_nId));
  if (pActor == nullptr) return false;
  // Motion flag 56 is handed over as bit 24 of the last argument, 56 less 32.
  if (TestMotionRowFlags(pActor, pActor->m_nMotion, 0, RulesBit(56 - 32))) return false;
  // While motion flag 22 is set, the officer may attack its remembered opponent and nobody else.
  if (IsMotionFlag22Set(&a) && a.m_pRemembered != &target) return false;
  if (IsMotionFlag23Set(&a) || IsFighterInMotion416To418(&a)) return false;
  // The life truncated to a whole number must be above 0 (NaN counts as none).
  if (!(pActor->m_Life.m_fLife >= 1.0f)) return false;
  if (IsRangedKind(&target)) return true;
  return CanReachTarget(target, a);
}

bool CanReachTarget(const S_OFFICER_AI& target, const S_OFFICER_AI& a) {
  const float fRise = std::fabs(static_cast<float>(static_cast<double>(a.m_vPos[1]) - target.m_vPos[1]));
  const S_AI_WORLD_PARTS* pWorld = GetAiWorldParts();
  if (pWorld != nullptr && pWorld->m_pNavMap != nullptr && pWorld->m_pNavMap->IsPositionInPlane1(a.m_vPos) &&
      fRise >= 300.0f) {
    return false;
  }
  // Height refuses only when the two are also close on the ground: 600 up and 400 away fails, 600
  // up and 700 away goes on to the troop rules. The plane-1 test above refuses from a rise of 300
  // at any distance.
  if (fRise >= 500.0f && RulesDistance(a.m_vPos, target.m_vPos) <= 500.0f) return false;
  const S_TROOP_AI* pTroop = RulesTroop(target);
  if (pTroop != nullptr && pTroop->m_dwTroop >= kRulesFirstGarrisonTroop &&
      pTroop->m_dwTroop <= kRulesLastGarrisonTroop) {
    uint32_t dwBaseNode = kAiNoNode;
    uint32_t dwPostNode = kAiNoNode;
    GetGarrisonBaseInfo(target.m_pUnitAi, &dwBaseNode, &dwPostNode);
    if (a.m_nAreaId != dwBaseNode && a.m_nAreaId != dwPostNode) return false;
  }
  if (IsJobByte9Set(&target)) return true;
  if (pTroop == nullptr) return true;
  const bool bAtPost = pTroop->m_dwMoveState == kRulesStatePostA || pTroop->m_dwMoveState == kRulesStatePostB ||
                       pTroop->m_dwTacticalOrder == kRulesOrderAtPost;
  if (!bAtPost) return true;
  // The troop was reached through this unit pointer, so a non-null pTroop proves it can be
  // dereferenced. Moving this line above the pTroop test would lose that proof.
  const S_UNIT_AI& unit = *target.m_pUnitAi;
  // A target that has strayed from its post may be attacked from anywhere.
  if (!IsWithinReachInArea(target, unit.m_byPostNode, unit.m_vPost, 2000.0f, false)) return true;
  // Measured from the post, not from the target. With the target 800 from its post, an attacker
  // 4500 from the post is refused even if it stands nearer to the target; once the target is 2500
  // out, the line above has already allowed it.
  return !(RulesDistance(a.m_vPos, unit.m_vPost) > 4000.0f);
}

// --- threat rules ---------------------------------------------------------------------------

bool IsThreatWithinRange(const S_OFFICER_AI* pOther, const S_OFFICER_AI& self) {
  if (pOther == nullptr || !RulesActive(*pOther) || !IsHostileOfficer(*pOther, self)) return false;
  // The range follows the other officer's kind, not self's: at 4500 a ranged officer is a threat
  // and any other is not. The relation can therefore hold in one direction only.
  const float fRange = IsRangedKind(pOther) ? kRulesRangedThreatRange : kRulesThreatRange;
  return RulesDistance(pOther->m_vPos, self.m_vPos) <= fRange;
}

bool IsThreatOfStance1(const S_OFFICER_AI* pOther, const S_OFFICER_AI& self) {
  // The range test comes first because it also rejects a null pOther, which the two tests after it
  // dereference.
  return IsThreatWithinRange(pOther, self) && (pOther->m_dwFlags & kRulesOfficerSetB) != 0 && pOther->m_nStance == 1;
}

// --- unit query -----------------------------------------------------------------------------

bool IsUnitHeldBack(const S_OFFICER_AI& officer) {
  const S_TROOP_AI* pTroop = RulesTroop(officer);
  if (pTroop != nullptr && (pTroop->m_dwFlags & (kRulesTroopAllLinks | kRulesTroopSideEvent)) != 0) return true;
  return officer.m_nPlanSide < kOfficerAiNoPlanSide || officer.m_nAction == kRulesHeldBackAction;
}
