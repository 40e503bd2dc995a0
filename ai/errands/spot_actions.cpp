/*
 * Runs battle-spot errands as pairs of functions: a decision that picks the next action id and an
 * execution that writes the officer's command for this think. The sequence decisions first test
 * whether the task is over, then let the finished step lead on to the next one. The three
 * sequences share their executions, which read m_nAction to learn which spot table and time limit
 * apply. Progress travels in m_nActionParam: a number from 50 to 59 ends the approach, one from 60
 * to 99 ends the queue. RegisterSpotActions binds each pair to its action id.
 */
#include "ai/errands/spot_actions.h"

#include "actor/core/act_base.h"
#include "actor/motion/act_row_queries.h"
#include "app/core/game_random.h"
#include "ai/driver/action_forms.h"
#include "ai/errands/main_choice.h"
#include "ai/driver/officer_action_table.h"
#include "ai/driver/officer_commands.h"
#include "ai/driver/officer_headings.h"
#include "ai/movers/officer_movers.h"
#include "ai/officer/officer_ai_record.h"
#include "ai/officer/officer_queries.h"
#include "ai/route/ai_geometry.h"
#include "ai/route/area_node_lookup.h"
#include "ai/navigation/battle_spot_places.h"
#include "ai/navigation/goal_points.h"
#include "ai/world/ai_world_parts.h"
#include "ai/world/world_tables.h"
#include "battle/core/area_grid.h"
#include "battle/core/battle_geometry.h"
#include "engine/system/math_values.h"

namespace {

constexpr int32_t kSpotActDismount = 13;
constexpr uint32_t kSpotPressDelay = 59;
constexpr float kSpotApproachDistance = 800.0f;
constexpr float kSpotRadius = 120.0f;
constexpr float kSpotNearApproach = 1000.0f;
constexpr float kSpotClearance = 200.0f;
constexpr float kSpotQueueReach = 500.0f;
constexpr float kSpotWalkReach = 350.0f;
constexpr float kSpotHoldBackReach = 2000.0f;
constexpr float kSpotHoldBackStep = 500.0f;
constexpr uint32_t kSpotSkipChance = 20;
constexpr int32_t kSpotQueueFirst = 50;
constexpr int32_t kSpotQueueLast = 59;
constexpr int32_t kSpotUseFirst = 60;
constexpr int32_t kSpotUseLast = 99;
constexpr uint32_t kSpotUseFrames = 180;
constexpr uint32_t kSpotWaterUseFrames = 540;
constexpr uint32_t kSpotMotionFlag16 = 1u << 16;
// Flags are counted across both words, so bit 24 of the second word is flag 32 + 24 = 56; it has
// to be passed as dwMaskB.
constexpr uint32_t kSpotMotionFlag56 = 1u << 24;  // of the row's second flag word

// The range test relies on the three water ids staying consecutive, 24 to 26.
bool IsWaterSpotAction(int32_t nAction) { return nAction >= ACT_WATER_SPOT_APPROACH && nAction <= ACT_WATER_SPOT_USE; }

// An officer without an actor counts as having none of the flags. That ends the press action, but
// does not end the use of a spot.
bool HasSpotMotionFlags(const S_OFFICER_AI& officer, uint32_t dwMaskA, uint32_t dwMaskB) {
  const CActData* pActor = FindOfficerActor(static_cast<int32_t>(officer.m_nId));
  return pActor != nullptr && TestMotionRowFlags(pActor, pActor->m_nMotion, dwMaskA, dwMaskB);
}

// The point in front of the spot from which it is approached, and its area node.
void GetSpotApproachPoint(const S_BATTLE_SPOT& spot, float (&vOut)[4], uint32_t* pdwNode) {
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  if (pParts != nullptr && pParts->m_pNavMap != nullptr) {
    GetRoutedPointAhead(*pParts->m_pNavMap, spot, vOut);
  } else {
    // Without a navigation map the point is simply 800 from the spot along its facing, with no
    // regard to what lies between.
    OffsetPositionByAngle(spot.m_vPos, spot.m_fFacing, kSpotApproachDistance, vOut);
  }
  *pdwNode = GetAreaNodeOfRecord(vOut);
}

// A close-combat officer sometimes pushes in without a number: the spot is touched so
// it stays alive. The chance is drawn first, whatever the officer's kind.
bool TrySkipSpotRange(S_OFFICER_AI& officer, S_BATTLE_SPOT& spot, int32_t nNumber) {
  // The draw must stay ahead of the kind test: swapping them would change how many random draws
  // are made.
  const bool bDrawn = RandomPercent(kSpotSkipChance);
  if (!bDrawn || !IsCloseCombatKind(&officer)) return false;
  // No number is taken from the spot on this path, so its last-touch frame has to be written by
  // hand.
  spot.m_dwLastTouch = GetAiWorldFrame();
  officer.m_nActionParam = nNumber;
  return true;
}

// Writes a turn while the heading is off by more than the fine limit. Once the officer is aligned
// the command is cleared, so it stands still instead of repeating the last turn.
void TurnThenStop(S_OFFICER_AI& officer, float fHeading) {
  if (TurnIfAngleAbove(&officer, kMoverFineTurnLimit, fHeading)) return;
  ClearOfficerCommand(officer);
}

// Stops the officer when no move was made, be it for arrival within 120 or for want of a way.
void MoveThenStop(S_OFFICER_AI& officer, const float (&vTarget)[4], uint32_t dwNode) {
  if (!MoveTowardPosition(&officer, vTarget, dwNode, kSpotRadius)) ClearOfficerCommand(officer);
}

// The use step has no successor: it keeps its own id until it is done or abandoned, then falls
// back to idle.
int32_t DecideSpotUseForm(S_OFFICER_AI& officer, bool bAbandon, int32_t nOwn) {
  return bAbandon || IsActionDone(officer) ? ACT_IDLE : nOwn;
}

}  // namespace

// The same key can name different spots in the two tables, so the lookup depends on m_nAction
// being the spot action now running.
S_BATTLE_SPOT* FindOfficerSpot(const S_OFFICER_AI& officer) {
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  const int32_t nKey = officer.m_nTarget[0];
  if (pParts == nullptr || pParts->m_pSpots == nullptr || nKey == kOfficerAiNoTarget) return nullptr;
  return IsWaterSpotAction(officer.m_nAction) ? FindBattleSpotB(pParts->m_pSpots, nKey)
                                              : FindBattleSpotA(pParts->m_pSpots, nKey);
}

// --- 1 and 3: the stage action's motions ------------------------------------------------------

int32_t DecideMotionPressB2(S_OFFICER_AI& officer) { return DecideBackToIdle(officer); }

void ExecuteMotionPressB2(S_OFFICER_AI& officer) {
  if (!HasSpotMotionFlags(officer, 0, kSpotMotionFlag56)) {
    FinishAction(officer);
    return;
  }
  // Clearing comes before the press, or it would wipe the button. With a delay of 59 the first
  // press falls at age 60; until then the officer only stands.
  ClearOfficerCommand(officer);
  if (GetActionAge(officer) > kSpotPressDelay) PressButton2(officer);
}

int32_t DecideMotionPush135(S_OFFICER_AI& officer) { return DecideBackToIdle(officer); }

// The turn doubles as the test: when it reports that nothing was turned, the action is over.
void ExecuteMotionPush135(S_OFFICER_AI& officer) {
  if (!TurnToFixedHeadingIfFlagged(officer)) FinishAction(officer);
}

// --- decisions of the three sequences -----------------------------------------------------------

int32_t DecideSpotApproach(S_OFFICER_AI& officer) {
  return IsHighSpotTaskOver(officer) ? ACT_IDLE : DecideChain(officer, ACT_SPOT_QUEUE);
}
int32_t DecideSpotQueue(S_OFFICER_AI& officer) {
  return IsHighSpotTaskOver(officer) ? ACT_IDLE : DecideChain(officer, ACT_SPOT_USE);
}
int32_t DecideSpotUse(S_OFFICER_AI& officer) {
  return DecideSpotUseForm(officer, IsHighSpotTaskOver(officer), ACT_SPOT_USE);
}
int32_t DecideSpotApproachOpponent(S_OFFICER_AI& officer) {
  if (IsLinkedHighSpotTaskOver(officer)) return ACT_IDLE;
  // A rider would be sent down the hold-back branch of ExecuteSpotApproachOpponent and never draw
  // a number, so a close-combat rider is sent to dismount before the chain is considered.
  if (IsCloseCombatKind(&officer) && IsRiding(&officer)) return kSpotActDismount;
  return DecideChain(officer, ACT_SPOT_QUEUE_OPPONENT);
}
int32_t DecideSpotQueueOpponent(S_OFFICER_AI& officer) {
  return IsLinkedHighSpotTaskOver(officer) ? ACT_IDLE : DecideChain(officer, ACT_SPOT_USE_OPPONENT);
}
int32_t DecideSpotUseOpponent(S_OFFICER_AI& officer) {
  return DecideSpotUseForm(officer, IsLinkedHighSpotTaskOver(officer), ACT_SPOT_USE_OPPONENT);
}
int32_t DecideWaterSpotApproach(S_OFFICER_AI& officer) {
  return IsAreaSpotTaskOver(officer) ? ACT_IDLE : DecideFollowUp(officer, ACT_WATER_SPOT_QUEUE);
}
int32_t DecideWaterSpotQueue(S_OFFICER_AI& officer) {
  return IsAreaSpotTaskOver(officer) ? ACT_IDLE : DecideChain(officer, ACT_WATER_SPOT_USE);
}
int32_t DecideWaterSpotUse(S_OFFICER_AI& officer) {
  return DecideSpotUseForm(officer, IsAreaSpotTaskOver(officer), ACT_WATER_SPOT_USE);
}

// --- executions ---------------------------------------------------------------------------------

// The abandon tests run in the decisions, but an override may enter these actions
// without them: a spot that is gone ends the action here.
void ExecuteSpotApproach(S_OFFICER_AI& officer) {
  const bool bWater = IsWaterSpotAction(officer.m_nAction);
  // Cleared on each think of the water approach, before the lookup, so the flag goes even when the
  // spot is missing.
  if (bWater) officer.m_dwFlags &= ~kOfficerAiSpotByRoute;
  S_BATTLE_SPOT* pSpot = FindOfficerSpot(officer);
  if (pSpot == nullptr) {
    FinishAction(officer);
    return;
  }
  // The number drawn further down is noticed here on the following think. An officer that enters
  // with a number from 50 to 59 already set finishes at once.
  if (officer.m_nActionParam >= kSpotQueueFirst && officer.m_nActionParam <= kSpotQueueLast) {
    FinishAction(officer);
    return;
  }
  float vApproach[4];
  uint32_t dwApproachNode = kAreaNodeCount;
  GetSpotApproachPoint(*pSpot, vApproach, &dwApproachNode);
  const float fToApproach = GetDistanceXZ(officer.m_vPos, vApproach);
  const float fToSpot = GetDistanceXZ(officer.m_vPos, pSpot->m_vPos);
  const float fHeading = GetYawTo(officer.m_vPos, pSpot->m_vPos);
  // Being close is not enough: the officer must also stand in the approach point's area node, or a
  // wall or ledge between two areas could pass for arrival.
  const bool bNearApproach = fToApproach <= kSpotNearApproach && officer.m_nAreaId == dwApproachNode;
  // Riders of close-combat kinds get off only once they are near, so the ride covers the long way.
  // The next action is stored before finishing so that the decision can find it.
  if (bWater && bNearApproach && IsCloseCombatKind(&officer) && IsRiding(&officer)) {
    officer.m_nNextAction = kSpotActDismount;
    FinishAction(officer);
    return;
  }
  // Tests that the officer is on the side the spot faces. Standing straight in front, its heading
  // to the spot is the facing plus 180 degrees, a difference of pi, which passes; from behind, the
  // difference is near 0 and it walks round to the approach point first.
  if (bNearApproach && AbsAngleDelta(fHeading, pSpot->m_fFacing) > zeb2::kPi / 2.0f) {
    if (fToSpot <= kSpotClearance) {
      // Within 200 of the spot the officer walks straight away from it, and no number is drawn
      // until it stands clear.
      WalkTowardHeading(&officer, WrapHeading(static_cast<double>(fHeading) + zeb2::kPi));
      return;
    }
    if (!TrySkipSpotRange(officer, *pSpot, kSpotQueueFirst)) {
      // The result is stored whatever it is; one outside 50 to 59 just means asking again on the
      // next think.
      officer.m_nActionParam = TakeNextIndexA(pSpot, GetAiWorldFrame());
    }
    TurnThenStop(officer, fHeading);
    return;
  }
  MoveThenStop(officer, vApproach, dwApproachNode);
}

// Officers on foot of ordinary kinds use the common approach. For the others fToLinked is a yaw,
// not a distance: they face the opponent and give ground when it comes within 2000.
void ExecuteSpotApproachOpponent(S_OFFICER_AI& officer) {
  if (!IsSpecialKindOrRiding(&officer)) {
    ExecuteSpotApproach(officer);
    return;
  }
  if (!IsLinkedActive(&officer)) {
    FinishAction(officer);
    return;
  }
  const float fToLinked = GetYawToLinked(officer);
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  if (GetDistanceXZ(officer.m_vPos, officer.m_pLinked->m_vPos) <= kSpotHoldBackReach && pParts != nullptr &&
      pParts->m_pNavMap != nullptr) {
    float vBack[4];
    // The retreat point lies 500 behind the officer as seen from the opponent. It is then routed
    // through the navigation map, and if that yields no move the officer falls through to facing
    // the opponent.
    OffsetPositionByAngle(officer.m_vPos, WrapHeading(static_cast<double>(fToLinked) + zeb2::kPi),
                          kSpotHoldBackStep, vBack);
    float vPath[4];
    uint32_t dwPathNode = kAreaNodeCount;
    if (GetPathPointTowardNode(*pParts->m_pNavMap, vBack, officer.m_nAreaId, true, vPath, &dwPathNode) &&
        MoveTowardPosition(&officer, vPath, dwPathNode, kSpotRadius)) {
      return;
    }
  }
  TurnThenStop(officer, fToLinked);
}

void ExecuteSpotQueue(S_OFFICER_AI& officer) {
  S_BATTLE_SPOT* pSpot = FindOfficerSpot(officer);
  if (pSpot == nullptr || (officer.m_nActionParam >= kSpotUseFirst && officer.m_nActionParam <= kSpotUseLast)) {
    FinishAction(officer);
    return;
  }
  float vApproach[4];
  uint32_t dwApproachNode = kAreaNodeCount;
  GetSpotApproachPoint(*pSpot, vApproach, &dwApproachNode);
  // Tighter than the approach's 1000: an officer that got its queue number 800 away first walks on
  // to within 500 before it may ask for the spot.
  if (GetDistanceXZ(officer.m_vPos, vApproach) > kSpotQueueReach || officer.m_nAreaId != dwApproachNode) {
    MoveThenStop(officer, vApproach, dwApproachNode);
    return;
  }
  if (!TrySkipSpotRange(officer, *pSpot, kSpotUseFirst)) {
    const int32_t nNumber = TakeNextIndexB(pSpot, GetAiWorldFrame());
    // A refusal of -1 must not overwrite the queue number; the officer keeps it, faces the spot
    // and asks again. An admitted number ends the step at the top of the next think.
    if (nNumber != -1) officer.m_nActionParam = nNumber;
  }
  TurnThenStop(officer, GetYawTo(officer.m_vPos, pSpot->m_vPos));
}

void ExecuteSpotUse(S_OFFICER_AI& officer) {
  S_BATTLE_SPOT* pSpot = FindOfficerSpot(officer);
  const uint32_t dwLimit = officer.m_nAction == ACT_WATER_SPOT_USE ? kSpotWaterUseFrames : kSpotUseFrames;
  // The age test is strict, so a use still runs at age 180, or 540 for water, and ends on the
  // first think after that.
  if (pSpot == nullptr || HasSpotMotionFlags(officer, kSpotMotionFlag16, 0) || GetActionAge(officer) > dwLimit) {
    FinishAction(officer);
    return;
  }
  const float fToSpot = GetDistanceXZ(officer.m_vPos, pSpot->m_vPos);
  const float fHeading = GetYawTo(officer.m_vPos, pSpot->m_vPos);
  if (fToSpot <= kSpotRadius) {
    PressButton2WhenFacing(officer, fHeading);
    // Remembers that the spot was reached, so that a later think beyond 120 ends the action
    // instead of walking back.
    officer.m_dwFlags |= kOfficerAiActionState1;
    return;
  }
  // Off the spot again after standing on it: the stage action did not start.
  if ((officer.m_dwFlags & kOfficerAiActionState1) != 0) {
    FinishAction(officer);
    return;
  }
  // From 120 up to 350 the officer steers straight at the spot; from 350 on it uses the node-based
  // move, which needs the spot's area node.
  if (fToSpot < kSpotWalkReach) {
    WalkTowardHeading(&officer, fHeading);
    return;
  }
  MoveThenStop(officer, pSpot->m_vPos, pSpot->m_byNode);
}

// Queue and use have one execution for all three sequences, so only the decisions differ there. A
// new variant must also be known to IsWaterSpotAction and the use limit if it works on the second
// table.
void RegisterSpotActions() {
  SetOfficerActionHandlers(ACT_MOTION_PRESS_B2, DecideMotionPressB2, ExecuteMotionPressB2);
  SetOfficerActionHandlers(ACT_MOTION_PUSH_135, DecideMotionPush135, ExecuteMotionPush135);
  SetOfficerActionHandlers(ACT_SPOT_APPROACH, DecideSpotApproach, ExecuteSpotApproach);
  SetOfficerActionHandlers(ACT_SPOT_QUEUE, DecideSpotQueue, ExecuteSpotQueue);
  SetOfficerActionHandlers(ACT_SPOT_USE, DecideSpotUse, ExecuteSpotUse);
  SetOfficerActionHandlers(ACT_SPOT_APPROACH_OPPONENT, DecideSpotApproachOpponent, ExecuteSpotApproachOpponent);
  SetOfficerActionHandlers(ACT_SPOT_QUEUE_OPPONENT, DecideSpotQueueOpponent, ExecuteSpotQueue);
  SetOfficerActionHandlers(ACT_SPOT_USE_OPPONENT, DecideSpotUseOpponent, ExecuteSpotUse);
  SetOfficerActionHandlers(ACT_WATER_SPOT_APPROACH, DecideWaterSpotApproach, ExecuteSpotApproach);
  SetOfficerActionHandlers(ACT_WATER_SPOT_QUEUE, DecideWaterSpotQueue, ExecuteSpotQueue);
  SetOfficerActionHandlers(ACT_WATER_SPOT_USE, DecideWaterSpotUse, ExecuteSpotUse);
}
