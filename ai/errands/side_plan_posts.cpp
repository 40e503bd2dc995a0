/*
 * Carries out, one think at a time, the side-plan actions in which an officer queues at, mans,
 * claims and serves its side's posts, rallies or falls back, strikes the siege object and aims at
 * plan points. What must last between thinks sits in the officer record: target slot 2 holds a
 * post's slot key, the action parameter a queue number, and the ActionState1 flag marks a stage
 * already reached. Searching actions store a key and finish; working actions resolve that key
 * again on every call and end when the post no longer fits. RegisterSidePlanPostActions hands the
 * functions to the action table.
 */
#include "ai/errands/side_plan_posts.h"

#include <cmath>
#include <cstdint>

#include "actor/core/act_base.h"
#include "actor/motion/act_row_queries.h"
#include "app/core/game_random.h"
#include "ai/driver/action_forms.h"
#include "ai/driver/officer_action_table.h"
#include "ai/driver/officer_commands.h"
#include "ai/driver/officer_headings.h"
#include "ai/movers/officer_movers.h"
#include "ai/errands/side_plan_actions.h"
#include "ai/errands/side_plan_object.h"
#include "ai/officer/officer_ai_record.h"
#include "ai/officer/officer_queries.h"
#include "ai/route/ai_geometry.h"
#include "ai/route/area_node_lookup.h"
#include "ai/side/side_ai.h"
#include "ai/side/side_plan_points.h"
#include "ai/side/side_posts.h"
#include "ai/world/ai_records.h"
#include "ai/world/ai_world_parts.h"
#include "battle/core/battle_state.h"
#include "battle/core/side_plan.h"
#include "engine/system/math_values.h"

namespace {

constexpr float kPlanPostPi = zeb2::kPi;
// Eighth of a turn either way of straight ahead is pi / 4, so this limit of 22.5 degrees accepts a
// total cone of 45 degrees as facing the goal.
constexpr float kPlanPostFaceLimit = 0.39269909f;  // pi / 8
constexpr float kPlanPostHalfPi = 1.5707964f;
constexpr float kPlanPostDegree = 0.017453292f;
// Tight arrival distance for points where the officer must stand exactly; the wide one below
// serves officers that merely wait near a slot.
constexpr float kPlanPostArrive = 120.0f;
constexpr float kPlanPostWideArrive = 1000.0f;
constexpr float kPlanPostNear = 500.0f;
constexpr float kPlanPostQueueReach = 1000.0f;
constexpr float kPlanPostQueue2Reach = 500.0f;
constexpr float kPlanPostTooClose = 200.0f;
constexpr uint32_t kPlanPostUseFrames = 180;
constexpr uint32_t kPlanPostObjectWait = 60;
constexpr uint32_t kPlanPostRowFlag16 = 1u << 16;
constexpr uint32_t kPlanPostKind5 = 5;
// Values of an assignment's m_byFireCountdown: ExecutePlanDeliver accepts an assignment only at
// 255 and writes 150 when it has delivered, so the two must stay different.
constexpr uint8_t kPlanPostOfficerFree = 255;
constexpr uint8_t kPlanPostOfficerTaken = 150;
constexpr uint32_t kPlanPostNoMember = 30;

// ---- records ------------------------------------------------------------------------------

S_SIDE_AI* PlanPostSideAi(uint32_t dwSide) { return GetSideAiOfSide(dwSide); }

// The cast to unsigned makes the shift well defined for negative keys too. Key 0x00020503 gives
// kind 5, with side 2 above it and index 3 below.
uint32_t PlanPostKeyKind(int32_t nKey) { return (static_cast<uint32_t>(nKey) >> 8) & 0xffu; }

// The kind-5 assignment the key names on the side the key holds; null otherwise.
S_SIDE_AI_ASSIGNMENT* PlanPostKeyAssignment(int32_t nKey) {
  // The kind is tested before resolving because a key of another kind can also name an assignment,
  // and the callers draw queue numbers from the result.
  if (nKey < 0 || PlanPostKeyKind(nKey) != kPlanPostKind5) return nullptr;
  return ResolveSidePlanSlotKey(nKey).pAssignment;
}

// The post the officer's key names on its plan side. The key's own side should be that
// side; one of 3 or more is a broken key and names nothing.
S_SIDE_POST PlanPostOfPlanSide(const S_OFFICER_AI& officer) {
  // The key's side is only checked, then replaced by the officer's plan side; kind and index stay.
  // With plan side 1, key 0x00020302 resolves as 0x00010302. A negative key, or no plan side,
  // gives an empty post, which callers must test before reading it.
  const int32_t nKey = officer.m_nTarget[2];
  if (nKey < 0 || (static_cast<uint32_t>(nKey) >> 16) >= kAiNoSide || officer.m_nPlanSide >= kAiNoSide) return {};
  return ResolveSidePlanSlotKey(static_cast<int32_t>((static_cast<uint32_t>(officer.m_nPlanSide) << 16) |
                                                     (static_cast<uint32_t>(nKey) & 0xffffu)));
}

// Unit index and member slot as the posts' workers hold them; none values without.
void PlanPostWorkerOf(const S_OFFICER_AI& officer, uint32_t* pdwUnit, uint32_t* pdwMember) {
  *pdwUnit = officer.m_pUnitAi != nullptr ? officer.m_pUnitAi->m_dwUnit : kAiNoUnit;
  const CBattleState* pState = GetBattleState();
  *pdwMember = pState != nullptr && officer.m_nId < kOfficerEntryCount ? pState->m_OfficerEntry[officer.m_nId].m_dwMember
                                                                       : kPlanPostNoMember;
}

// The battle-state unit of the officer's unit AI record; null without.
const S_UNIT* PlanPostUnit(const S_OFFICER_AI& officer) {
  const CBattleState* pState = GetBattleState();
  // The unit number is bounded here because it indexes the battle state's unit array directly.
  if (pState == nullptr || officer.m_pUnitAi == nullptr || officer.m_pUnitAi->m_dwUnit >= kUnitCount) return nullptr;
  return &pState->m_Unit[officer.m_pUnitAi->m_dwUnit];
}

// The side whose active plan names the officer's troop in a role; 3 when none.
uint32_t PlanPostTroopPlanSide(const S_OFFICER_AI& officer) {
  // Goes by the troop's role and not by m_nPlanSide, so the rally, object and fall-back actions
  // also work for an officer that has no plan side of its own.
  const S_UNIT* pUnit = PlanPostUnit(officer);
  return pUnit != nullptr ? FindSidePlanOfTroopRole(pUnit->m_dwTroop) : kAiNoSide;
}

// ---- geometry -----------------------------------------------------------------------------

// Horizontal distance: differences in double, the sum of squares rounded to float.
float PlanPostDistance(const float (&vA)[4], const float (&vB)[4]) {
  // Height (element 1) is left out, so an officer straight above or below a point counts as being
  // on it. The differences (300, 400) give 500. Arrival tests compare this result with fixed
  // limits, so a change in rounding can shift the think on which an officer arrives.
  const double dX = static_cast<double>(vA[0]) - vB[0];
  const double dZ = static_cast<double>(vA[2]) - vB[2];
  return std::sqrt(static_cast<float>(dX * dX + dZ * dZ));
}

void PlanPostKind4Target(const S_SIDE_AI& side, float (&vOut)[4]) {
  GetSidePlanTargetPosition(S_SIDE_POST_TARGET(side.m_Kind4), vOut);
}

// The facing of the side's plan target entry of a kind (0 or 2) at the index the
// officer's unit serves; an index outside the kind's list reads facing 0.
float PlanPostUnitTargetFacing(const S_OFFICER_AI& officer, const S_SIDE_AI& side, uint8_t byKind) {
  const S_UNIT* pUnit = PlanPostUnit(officer);
  // A temporary slot carries just the plan, kind and target index that the lookup is given here;
  // it is not one of the side's own slots and no worker ever joins it.
  S_SIDE_AI_SLOT probe;
  probe.m_byKind = byKind;
  probe.m_byPlan = side.m_byPlan;
  // 255 lies outside every kind's list.
  probe.m_byTarget = pUnit != nullptr && pUnit->m_dwWord5 < 255 ? static_cast<uint8_t>(pUnit->m_dwWord5) : 255;
  return GetSidePlanTargetFacing(S_SIDE_POST_TARGET(probe));
}

// ---- commands -----------------------------------------------------------------------------

// Face h: true while the officer still turns (the handler ends its think).
bool PlanPostFace(S_OFFICER_AI& officer, float fHeading) {
  // Callers return at once on true, so that the turn just commanded is not overwritten by a clear
  // or a button press in the same think.
  return TurnIfAngleAbove(&officer, kPlanPostFaceLimit, fHeading);
}

// Button b pressed and held alone, no facing wish, bits 9 and 10 cleared.
void PlanPostPressAlone(S_OFFICER_AI& officer, uint64_t qwButton) {
  ClearOfficerCommand(officer);
  SetOfficerButtons(officer, qwButton);
}

// The linked officer when active, else the plan's main target: turn toward it, then
// clear once facing it.
void PlanPostFaceLinkedOrMainTarget(S_OFFICER_AI& officer, const S_SIDE_AI& side) {
  float fHeading = 0.0f;
  // The link is tested on each call, so the officer swings from the plan's target to an opponent,
  // or back, as soon as the link changes.
  if (IsLinkedActive(&officer)) {
    fHeading = GetYawToLinked(officer);
  } else {
    float vTarget[4];
    PlanPostKind4Target(side, vTarget);
    fHeading = GetYawTo(officer.m_vPos, vTarget);
  }
  if (PlanPostFace(officer, fHeading)) return;
  ClearOfficerCommand(officer);
}

// A number range: -1 when empty; else its next number, the count lowered and the next
// number moved on (-1 once the count is spent).
int32_t PlanPostDrawNumber(int32_t& nCount, int32_t& nNext) {
  // With count 3 and next number 10, the calls return 10, 11 and 12, leaving count 0 and next -1;
  // further calls return -1. The range is changed through the references, so officers drawing from
  // the same assignment never share a number until the range is refilled.
  if (nCount <= 0) return -1;
  const int32_t n = nNext;
  --nCount;
  nNext = nCount == 0 ? -1 : n + 1;
  return n;
}

// The walk of 126 and 127 to the offset point of the assignment, then the step away from
// a rear point too close (126 only). True when this think is used up; *pfHeading gets
// the heading to the rear point.
bool PlanPostQueueApproach(S_OFFICER_AI& officer, const S_SIDE_AI_ASSIGNMENT& post, float fReach, bool bStepBack,
                           float* pfHeading) {
  float vOffset[4];
  GetSidePlanOffsetPoint(S_SIDE_POST_TARGET(post), vOffset);
  const float fOffset = PlanPostDistance(officer.m_vPos, vOffset);
  const uint32_t dwNode = GetAreaNodeOfRecord(vOffset);
  float vRear[4];
  GetSidePlanRearPointB(S_SIDE_POST_TARGET(post), vRear);
  const float fRear = PlanPostDistance(officer.m_vPos, vRear);
  *pfHeading = GetYawTo(officer.m_vPos, vRear);
  // Both conditions must hold to count as arrived: an officer within reach but in another area
  // node, for instance across a wall, still has to walk.
  if (fOffset > fReach || officer.m_nAreaId != dwNode) {
    // When the move reports nothing left to do, the command is cleared so that no earlier walking
    // input stays held; the think is used up all the same.
    if (!MoveTowardPosition(&officer, vOffset, dwNode, kPlanPostArrive)) ClearOfficerCommand(officer);
    return true;
  }
  // Adding half a turn to the heading toward the rear point sends the officer straight away from
  // it until it is more than 200 off. No number is drawn meanwhile.
  if (bStepBack && fRear <= kPlanPostTooClose) {
    WalkTowardHeading(&officer, WrapAngleDelta(*pfHeading + kPlanPostPi, 0.0f));
    return true;
  }
  // False tells the caller that the officer is in place, and only then may it draw a number.
  return false;
}

}  // namespace

// ---- the high-post sequence -----------------------------------------------------------------

bool IsHighPostTaskOver(S_OFFICER_AI& officer) {
  // A key that is missing or not of kind 5 ends the task, as does a post lacking either flag bit.
  // An active linked officer closer than 500 ends it as well, whatever the post's state.
  const S_SIDE_AI_ASSIGNMENT* pPost = PlanPostKeyAssignment(officer.m_nTarget[2]);
  if (pPost == nullptr) return true;
  constexpr uint8_t kInUseAndOpen = kSidePostActive | kSidePostClosed;
  if ((pPost->m_byFlags & kInUseAndOpen) != kInUseAndOpen) return true;
  return IsLinkedActive(&officer) && PlanPostDistance(officer.m_vPos, officer.m_pLinked->m_vPos) < kPlanPostNear;
}

void ExecutePlanPostQueue(S_OFFICER_AI& officer) {
  // The cast lets one comparison cover both ends: numbers 0 to 9 finish the action, while -1 turns
  // into a huge value and keeps the officer queueing.
  if (static_cast<uint32_t>(officer.m_nActionParam) <= 9) {
    FinishAction(officer);
    return;
  }
  S_SIDE_AI_ASSIGNMENT* pPost = PlanPostKeyAssignment(officer.m_nTarget[2]);
  if (pPost == nullptr) {
    FinishAction(officer);
    return;
  }
  float fHeading = 0.0f;
  if (PlanPostQueueApproach(officer, *pPost, kPlanPostQueueReach, true, &fHeading)) return;
  // The number is taken before the turn, so a place is held while the officer is still turning. A
  // number from 0 to 9 drawn now ends the action on the next call through the test at the top. A
  // spent range stores -1, and the officer stays and draws again.
  officer.m_nActionParam = PlanPostDrawNumber(pPost->m_nFirstPlaces, pPost->m_nFirstNumber);
  if (PlanPostFace(officer, fHeading)) return;
  ClearOfficerCommand(officer);
}

void ExecutePlanPostQueue2(S_OFFICER_AI& officer) {
  // The second queue hands over numbers 10 to 49, apart from the first queue's 0 to 9, so a number
  // kept from the first queue does not end this action.
  if (officer.m_nActionParam >= 10 && officer.m_nActionParam <= 49) {
    FinishAction(officer);
    return;
  }
  S_SIDE_AI_ASSIGNMENT* pPost = PlanPostKeyAssignment(officer.m_nTarget[2]);
  if (pPost == nullptr) {
    FinishAction(officer);
    return;
  }
  float fHeading = 0.0f;
  if (PlanPostQueueApproach(officer, *pPost, kPlanPostQueue2Reach, false, &fHeading)) return;
  const int32_t n = PlanPostDrawNumber(pPost->m_nSecondPlaces, pPost->m_nSecondNumber);
  // Unlike the first queue, an empty draw is not stored: the officer keeps the number it came with
  // and tries again on the next think.
  if (n != -1) officer.m_nActionParam = n;
  if (PlanPostFace(officer, fHeading)) return;
  ClearOfficerCommand(officer);
}

void ExecutePlanPostUse(S_OFFICER_AI& officer) {
  const CActData* pActor = FindOfficerActor(static_cast<int32_t>(officer.m_nId));
  // The row flag of the motion being played ends the use early; the age limit of 180 frames ends
  // it for an officer that never gets there. Without an actor only the age limit and the tests
  // below apply.
  const bool bFlag16 = pActor != nullptr && TestMotionRowFlags(pActor, pActor->m_nMotion, kPlanPostRowFlag16, 0);
  if (bFlag16 || GetActionAge(officer) > kPlanPostUseFrames) {
    FinishAction(officer);
    return;
  }
  const S_SIDE_AI_ASSIGNMENT* pPost = PlanPostKeyAssignment(officer.m_nTarget[2]);
  if (pPost == nullptr) {
    FinishAction(officer);
    return;
  }
  float vRear[4];
  GetSidePlanRearPointB(S_SIDE_POST_TARGET(*pPost), vRear);
  const float fHeading = GetYawTo(officer.m_vPos, vRear);
  // The flag set here records that the officer has reached the point. From then on, being more
  // than 120 away means it has been moved off, and the last branch finishes instead of walking
  // back.
  if (PlanPostDistance(officer.m_vPos, vRear) <= kPlanPostArrive) {
    PressButton2WhenFacing(officer, fHeading);
    officer.m_dwFlags |= kOfficerAiActionState1;
  } else if ((officer.m_dwFlags & kOfficerAiActionState1) == 0) {
    WalkTowardHeading(&officer, fHeading);
  } else {
    // It stood on the point and has left it again: the post has been used.
    FinishAction(officer);
  }
}

// ---- slot manning ---------------------------------------------------------------------------

void ExecutePlanFindSlot(S_OFFICER_AI& officer) {
  S_SIDE_AI* pSide = PlanPostSideAi(officer.m_nPlanSide);
  if (pSide == nullptr) {
    FinishAction(officer);
    return;
  }
  uint32_t dwUnit = 0;
  uint32_t dwMember = 0;
  PlanPostWorkerOf(officer, &dwUnit, &dwMember);
  // Looks first for a post that already lists this worker, and joins a new one only if there is
  // none, so that repeating the search does not enrol the officer twice.
  int32_t nKey = FindOpenPostOfWorker(pSide, dwUnit, dwMember, officer.m_nId);
  if (nKey == kNoSidePost) nKey = JoinSidePost(pSide, dwUnit, dwMember, officer.m_nId);
  if (nKey != kNoSidePost) {
    officer.m_nTarget[2] = nKey;
    FinishAction(officer);
    return;
  }
  // Nothing free: stay facing the opponent or the plan's target and search again.
  PlanPostFaceLinkedOrMainTarget(officer, *pSide);
}

void ExecutePlanManSlot(S_OFFICER_AI& officer) {
  const S_SIDE_POST post = officer.m_nTarget[2] == kOfficerAiNoTarget ? S_SIDE_POST{} : PlanPostOfPlanSide(officer);
  if (!post) {
    FinishAction(officer);
    return;
  }
  // Tested ahead of the checks below because closing is the successful end: it presses the button
  // and sets the done flag, whereas an inactive slot, a running cooldown or a kind outside 1 to 3
  // merely finishes the action.
  if ((post.Flags() & kSidePostClosed) != 0) {
    // The side closed the slot: one last press, and the task is over.
    PlanPostPressAlone(officer, kOfficerButton18);
    officer.m_dwFlags |= kOfficerAiDone;
    return;
  }
  const uint8_t byKind = post.Kind();
  if ((post.Flags() & kSidePostActive) == 0 || post.Cooldown() != 0 || byKind < 1 || byKind > 3) {
    FinishAction(officer);
    return;
  }
  uint32_t dwUnit = 0;
  uint32_t dwMember = 0;
  PlanPostWorkerOf(officer, &dwUnit, &dwMember);
  // The entry found is also the officer's place at the post: it selects which pose to stand in
  // below. A result of kPostWorkerCount or more means the officer holds no entry, so it has no
  // place to walk to.
  const uint32_t dwEntry = UpdateSlotTripleValue(post.Workers(), dwUnit, dwMember, officer.m_nId);
  if (dwEntry >= kPostWorkerCount) {
    FinishAction(officer);
    return;
  }
  float vPose[4];
  float fFacing = 0.0f;
  GetSidePlanTargetPose(post.pSlot != nullptr ? S_SIDE_POST_TARGET(*post.pSlot) : S_SIDE_POST_TARGET(*post.pAssignment),
                        dwEntry, vPose, &fFacing);
  const uint32_t dwNode = GetAreaNodeOfRecord(vPose);
  // Being pushed 120 or more away drops the standing flag, so after walking back the officer must
  // turn and be placed again before it works. At 119 it is still treated as standing there.
  if (PlanPostDistance(officer.m_vPos, vPose) >= kPlanPostArrive) {
    officer.m_dwFlags &= ~kOfficerAiActionState1;
    if (!MoveTowardPosition(&officer, vPose, dwNode, kPlanPostArrive)) ClearOfficerCommand(officer);
    return;
  }
  if ((officer.m_dwFlags & kOfficerAiActionState1) != 0) {
    // Standing at the post: put back on the spot when turned away from its facing.
    if (AbsAngleDelta(fFacing, officer.m_fFacing) > kPlanPostFaceLimit) officer.m_dwFlags |= kOfficerAiPlaceOnSpot;
    PressButton18(officer);
    return;
  }
  // First arrival: turn to within the limit, then ask to be placed on the spot and set the
  // standing flag together, so later thinks go straight to the branch above.
  if (PlanPostFace(officer, fFacing)) return;
  officer.m_dwFlags |= kOfficerAiPlaceOnSpot | kOfficerAiActionState1;
  PressButton18(officer);
}

// ---- assignments ----------------------------------------------------------------------------

void ExecutePlanFindAssignment(S_OFFICER_AI& officer) {
  S_SIDE_AI* pSide = PlanPostSideAi(officer.m_nPlanSide);
  if (pSide == nullptr) {
    FinishAction(officer);
    return;
  }
  // A kind-3 slot is claimed only while a kind-5 assignment is vacant, since what is taken there
  // has to have somewhere to go. Otherwise the officer falls through to waiting.
  if (HasVacantKind5Assignment(*pSide)) {
    uint32_t dwUnit = 0;
    uint32_t dwMember = 0;
    PlanPostWorkerOf(officer, &dwUnit, &dwMember);
    int32_t nKey = FindClosedKind3PostOfWorker(pSide, dwUnit, dwMember, officer.m_nId);
    if (nKey == kNoSidePost) nKey = JoinClosedKind3Slot(pSide, dwUnit, dwMember, officer.m_nId);
    if (nKey != kNoSidePost) {
      officer.m_nTarget[2] = nKey;
      FinishAction(officer);
      return;
    }
  }
  float vPoint[4];
  uint32_t dwNode = kOfficerAiNoArea;
  if (FindNearestActivePlanSlot(*pSide, officer.m_vPos, vPoint, &dwNode)) {
    // Waiting officers spread on a ring of 36 places round the nearest working slot.
    const float fAngle = static_cast<float>(officer.m_nId % 36) * 10.0f * kPlanPostDegree;
    // Places lie 10 degrees apart at radius 500. Officer 40 gets place 4, 40 degrees, so about
    // +321 in x and +383 in z; officer 4 shares it. The result is clamped because the ring can
    // reach past the map's edge.
    vPoint[0] += kPlanPostNear * std::sin(fAngle);
    vPoint[2] += kPlanPostNear * std::cos(fAngle);
    ClampToMapBounds(vPoint);
    // The node is that of the slot itself, not of the ring point. The arrival distance of 1000
    // exceeds the ring's radius, so officers stop loosely around the slot and do not crowd onto
    // exact places.
    if (MoveTowardPosition(&officer, vPoint, dwNode, kPlanPostWideArrive)) return;
  }
  PlanPostFaceLinkedOrMainTarget(officer, *pSide);
}

void ExecutePlanTakeAssignment(S_OFFICER_AI& officer) {
  S_SIDE_AI* pSide = PlanPostSideAi(officer.m_nPlanSide);
  const S_SIDE_POST post = officer.m_nTarget[2] == kOfficerAiNoTarget ? S_SIDE_POST{} : PlanPostOfPlanSide(officer);
  constexpr uint8_t kInUseAndClosed = kSidePostActive | kSidePostClosed;
  if (pSide == nullptr || post.pSlot == nullptr || (post.Flags() & kInUseAndClosed) != kInUseAndClosed ||
      post.Kind() != 3) {
    FinishAction(officer);
    return;
  }
  // The button has already been pressed. The officer now waits for motion 157 or 158, and the slot
  // is released only once one of them plays; until then the command is kept clear. The slot checks
  // above still run on each think and can end the wait without a release.
  if ((officer.m_dwFlags & kOfficerAiActionState1) != 0) {
    if (IsInMotion157Or158(&officer)) {
      ReleaseKind3Slot(post.pSlot);
      FinishAction(officer);
    } else {
      ClearOfficerCommand(officer);
    }
    return;
  }
  // Placed after the waiting branch on purpose of order: an officer that has pressed the button
  // carries on even if the last vacant assignment is filled meanwhile, while one still walking
  // gives up.
  if (!HasVacantKind5Assignment(*pSide)) {
    FinishAction(officer);
    return;
  }
  float vRear[4];
  float fFacing = 0.0f;
  GetSidePlanRearPoint(S_SIDE_POST_TARGET(*post.pSlot), vRear, &fFacing);
  // Walk, turn, place and press happen in this order over several thinks, with each unfinished
  // step returning. The state flag comes last, so the waiting branch starts only after the press.
  if (MoveTowardPosition(&officer, vRear, GetAreaNodeOfRecord(vRear), kPlanPostArrive)) return;
  if (PlanPostFace(officer, fFacing)) return;
  officer.m_dwFlags |= kOfficerAiPlaceOnSpot;
  PlanPostPressAlone(officer, kOfficerButton18);
  officer.m_dwFlags |= kOfficerAiActionState1;
}

void ExecutePlanDeliver(S_OFFICER_AI& officer) {
  S_SIDE_AI* pSide = PlanPostSideAi(officer.m_nPlanSide);
  // The motion flag is required on every think, so losing it at any stage, even just before the
  // delivery, ends the action.
  if (!IsMotionFlag40Set(&officer) || pSide == nullptr) {
    FinishAction(officer);
    return;
  }
  // First stage: without a key the officer looks for a kind-5 assignment it already holds, then
  // tries to join one. The think that stores the key stops there, and the walk begins with the
  // next.
  if (officer.m_nTarget[2] == kOfficerAiNoTarget) {
    uint32_t dwUnit = 0;
    uint32_t dwMember = 0;
    PlanPostWorkerOf(officer, &dwUnit, &dwMember);
    int32_t nKey = FindKind5PostOfWorker(pSide, dwUnit, dwMember, officer.m_nId);
    if (nKey == kNoSidePost) nKey = JoinKind5Assignment(pSide, dwUnit, dwMember, officer.m_nId);
    if (nKey != kNoSidePost) {
      officer.m_nTarget[2] = nKey;
      ClearOfficerCommand(officer);
      return;
    }
    float vSlot[4];
    uint32_t dwNode = kOfficerAiNoArea;
    // Only an officer within 500 of the nearest active slot is moved to its stand point; one
    // farther off stays where it is and turns toward the opponent or the plan's target.
    if (FindNearestActivePlanSlot(*pSide, officer.m_vPos, vSlot, &dwNode) &&
        PlanPostDistance(officer.m_vPos, vSlot) < kPlanPostNear) {
      float vApproach[4];
      uint32_t dwArea = kOfficerAiNoArea;
      if (GetPlanSlotApproachPoint(*pSide, vApproach, &dwArea, officer.m_nId) &&
          MoveTowardPosition(&officer, vApproach, dwNode, kPlanPostWideArrive)) {
        return;
      }
    }
    PlanPostFaceLinkedOrMainTarget(officer, *pSide);
    return;
  }
  const S_SIDE_POST post = PlanPostOfPlanSide(officer);
  S_SIDE_AI_ASSIGNMENT* pPost = post.pAssignment;
  // A countdown other than 255 means another officer has delivered first. These tests repeat on
  // each think of the walk, so later arrivals drop out as soon as that happens.
  if (pPost == nullptr || (pPost->m_byFlags & kSidePostActive) == 0 || (pPost->m_byFlags & kSidePostClosed) != 0 ||
      pPost->m_byFireCountdown != kPlanPostOfficerFree || pPost->m_byKind != kPlanPostKind5) {
    FinishAction(officer);
    return;
  }
  float vRear[4];
  float fFacing = 0.0f;
  GetSidePlanRearPointC(S_SIDE_POST_TARGET(*pPost), vRear, &fFacing);
  if (MoveTowardPosition(&officer, vRear, GetAreaNodeOfRecord(vRear), kPlanPostArrive)) return;
  if (PlanPostFace(officer, fFacing)) return;
  officer.m_dwFlags |= kOfficerAiPlaceOnSpot;
  PlanPostPressAlone(officer, kOfficerButton18);
  // Taken: its countdown starts, and no second deliverer comes.
  pPost->m_byFireCountdown = kPlanPostOfficerTaken;
  officer.m_dwFlags |= kOfficerAiDone;
}

// ---- rally, stage object and fall-back --------------------------------------------------------

void ExecutePlanRally(S_OFFICER_AI& officer) {
  // A troop that no plan names has nothing to rally to; no fourth side is read.
  const S_SIDE_AI* pSide = PlanPostSideAi(PlanPostTroopPlanSide(officer));
  if (pSide == nullptr) {
    FinishAction(officer);
    return;
  }
  float vRally[4];
  uint32_t dwNode = kOfficerAiNoArea;
  float fUnused = 0.0f;
  GetSideAiRallyPoint(*pSide, vRally, &dwNode, &fUnused);
  // Finishes within 500 of the rally point, so the actions that follow can start from anywhere in
  // that circle.
  if (PlanPostDistance(officer.m_vPos, vRally) <= kPlanPostNear) {
    FinishAction(officer);
    return;
  }
  const float fHeading = GetYawTo(officer.m_vPos, vRally);
  float vTarget[4];
  PlanPostKind4Target(*pSide, vTarget);
  const float fFromTarget = GetYawTo(vTarget, vRally);
  // Coming from the target's side, the officer walks away from it: guard while turning.
  if (AbsAngleDelta(fFromTarget, fHeading) < kPlanPostHalfPi) {
    TurnOrGuard(&officer, fHeading);
  } else {
    TurnTowardHeading(&officer, fHeading);
  }
}

void ExecutePlanObjectReach(S_OFFICER_AI& officer) {
  // For its first 60 frames the action only holds the command clear; neither the object's state
  // nor the distance is looked at until then.
  if (GetActionAge(officer) < kPlanPostObjectWait) {
    ClearOfficerCommand(officer);
    return;
  }
  const uint32_t dwSide = PlanPostTroopPlanSide(officer);
  const S_SIDE_AI* pSide = PlanPostSideAi(dwSide);
  const S_SIDE_PLAN* pPlan = GetSidePlanAt(dwSide);
  // The object at rest in state 2 (open) is the one to strike.
  if (pSide == nullptr || pPlan == nullptr || !IsSidePlanObjectOpen(*pPlan)) {
    FinishAction(officer);
    return;
  }
  float vTarget[4];
  PlanPostKind4Target(*pSide, vTarget);
  // Beyond 500 the officer keeps heading for the object. Within it, a single strike is made and
  // the action finishes, so another strike needs the action to be chosen again.
  if (PlanPostDistance(officer.m_vPos, vTarget) > kPlanPostNear) {
    TurnTowardHeadingB18(&officer, GetYawTo(officer.m_vPos, vTarget));
    return;
  }
  ActOnSidePlanObject(dwSide, officer.m_nId);
  FinishAction(officer);
}

void ExecutePlanFallBack(S_OFFICER_AI& officer) {
  if (GetActionAge(officer) < kPlanPostObjectWait) {
    ClearOfficerCommand(officer);
    return;
  }
  const S_SIDE_AI* pSide = PlanPostSideAi(PlanPostTroopPlanSide(officer));
  if (pSide == nullptr) {
    FinishAction(officer);
    return;
  }
  float vRally[4];
  uint32_t dwNode = kOfficerAiNoArea;
  float fUnused = 0.0f;
  GetSideAiRallyPoint(*pSide, vRally, &dwNode, &fUnused);
  // Takes the guarded turn all the way, without the rally action's comparison of directions, and
  // ends inside the same 500 circle.
  if (PlanPostDistance(officer.m_vPos, vRally) > kPlanPostNear) {
    TurnOrGuard(&officer, GetYawTo(officer.m_vPos, vRally));
  } else {
    FinishAction(officer);
  }
}

// ---- aiming -------------------------------------------------------------------------------

namespace {

// Steps 1 and 2 of both aim actions: the side AI when the officer aims on; null after
// finishing it (no plan, or the shot's motion reached: button 0 pressed once).
const S_SIDE_AI* PlanPostAimSide(S_OFFICER_AI& officer) {
  // On null the officer has already been finished or given its last press, so callers must return
  // without issuing another command. A side AI whose plan has not started counts as no plan.
  const S_SIDE_AI* pSide = PlanPostSideAi(officer.m_nPlanSide);
  if (pSide == nullptr || (pSide->m_byFlags & kSideAiStarted) == 0) {
    FinishAction(officer);
    return nullptr;
  }
  if (IsMotionFlag0Set(&officer)) {
    PlanPostPressAlone(officer, kOfficerButton0);
    officer.m_dwFlags |= kOfficerAiDone;
    return nullptr;
  }
  return pSide;
}

void PlanPostAimAt(S_OFFICER_AI& officer, float (&vAim)[4]) {
  // Clamped before it is handed to the actor, because a scattered or projected point can lie
  // outside the map. The caller's array is changed in place.
  ClampToMapBounds(vAim);
  SetActorAimPoint(static_cast<int32_t>(officer.m_nId), vAim);
  HoldButton14(officer);
}

}  // namespace

void ExecutePlanAimPoint(S_OFFICER_AI& officer) {
  const S_SIDE_AI* pSide = PlanPostAimSide(officer);
  if (pSide == nullptr) return;
  const float fFacing = PlanPostUnitTargetFacing(officer, *pSide, 2);
  float vAim[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  uint32_t dwNode = kOfficerAiNoArea;
  // The aim is chosen in three steps: a stand point picked from the plan, else the active linked
  // officer, else a rough point ahead. The search is repeated on each think, so the aim follows
  // changes in the plan.
  if (!PickSidePlanStandPoint(*pSide, officer.m_vPos, fFacing, true, true, vAim, &dwNode)) {
    if (IsLinkedActive(&officer)) {
      for (uint32_t i = 0; i < 4; ++i) vAim[i] = officer.m_pLinked->m_vPos[i];
    } else {
      float vTarget[4];
      PlanPostKind4Target(*pSide, vTarget);
      // Projects a point along the unit's target facing at the distance of the plan's main target,
      // so the range matches the target while the direction stays the unit's own.
      OffsetPositionByAngle(officer.m_vPos, fFacing, PlanPostDistance(officer.m_vPos, vTarget), vAim);
      // Scatter: two draws, each -500..499, x first.
      const uint32_t r1 = DrawRandom();
      const uint32_t r2 = DrawRandom();
      // A draw of 1234 gives 234 - 500 = -266. The draws are separate statements so that x always
      // uses the first and z the second; the height is not scattered.
      vAim[0] += static_cast<float>(static_cast<int32_t>(r1 % 1000) - 500);
      vAim[2] += static_cast<float>(static_cast<int32_t>(r2 % 1000) - 500);
    }
  }
  PlanPostAimAt(officer, vAim);
}

void ExecutePlanAimPoint2(S_OFFICER_AI& officer) {
  const S_SIDE_AI* pSide = PlanPostAimSide(officer);
  if (pSide == nullptr) return;
  const float fFacing = PlanPostUnitTargetFacing(officer, *pSide, 0);
  float vAim[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  uint32_t dwNode = kOfficerAiNoArea;
  // The two aim-point searches in the plan's target order: kind 1 before kind 2.
  if (!PickKind1TargetPoint(*pSide, officer.m_vPos, fFacing, vAim, &dwNode) &&
      !PickKind2TargetPoint(*pSide, officer.m_vPos, fFacing, vAim, &dwNode)) {
    if (!IsLinkedActive(&officer)) {
      FinishAction(officer);
      return;
    }
    for (uint32_t i = 0; i < 4; ++i) vAim[i] = officer.m_pLinked->m_vPos[i];
  }
  PlanPostAimAt(officer, vAim);
}

void RegisterSidePlanPostActions() {
  // Only executions are supplied in these calls, with null given for the other handler. The
  // identifiers must match the action ids in side_plan_actions.h, since they decide which function
  // runs.
  SetOfficerActionHandlers(ACT_PLAN_POST_QUEUE, nullptr, &ExecutePlanPostQueue);
  SetOfficerActionHandlers(ACT_PLAN_POST_QUEUE_2, nullptr, &ExecutePlanPostQueue2);
  SetOfficerActionHandlers(ACT_PLAN_POST_USE, nullptr, &ExecutePlanPostUse);
  SetOfficerActionHandlers(ACT_PLAN_FIND_SLOT, nullptr, &ExecutePlanFindSlot);
  SetOfficerActionHandlers(ACT_PLAN_MAN_SLOT, nullptr, &ExecutePlanManSlot);
  SetOfficerActionHandlers(ACT_PLAN_FIND_ASSIGNMENT, nullptr, &ExecutePlanFindAssignment);
  SetOfficerActionHandlers(ACT_PLAN_TAKE_ASSIGNMENT, nullptr, &ExecutePlanTakeAssignment);
  SetOfficerActionHandlers(ACT_PLAN_DELIVER, nullptr, &ExecutePlanDeliver);
  SetOfficerActionHandlers(ACT_PLAN_RALLY, nullptr, &ExecutePlanRally);
  SetOfficerActionHandlers(ACT_PLAN_OBJECT_REACH, nullptr, &ExecutePlanObjectReach);
  SetOfficerActionHandlers(ACT_PLAN_FALL_BACK, nullptr, &ExecutePlanFallBack);
  SetOfficerActionHandlers(ACT_PLAN_AIM_POINT, nullptr, &ExecutePlanAimPoint);
  SetOfficerActionHandlers(ACT_PLAN_AIM_POINT_2, nullptr, &ExecutePlanAimPoint2);
  // Must be registered along with the executions: decisions 126 to 128 rely on this test to notice
  // that the post or its key is gone.
  SetHighPostTaskOverTest(&IsHighPostTaskOver);
}
