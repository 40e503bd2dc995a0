/*
 * Steers an officer that is tasked to a side plan, from the march to its plan work and back. Each
 * action id pairs a decision, which returns the id to run next, with an execution, which issues
 * moves and turns and marks the action finished. The march forks by group class into advancing,
 * holding, slot, assignment, rally or ready chains, and losing the plan side drops the officer to
 * idle. Decisions and executions share state through the officer record: its linked opponent, its
 * action timer, its queued next action and the slot key in m_nTarget[2].
 */
#include "ai/errands/side_plan_actions.h"

#include <cmath>
#include <span>

#include "ai/driver/action_forms.h"
#include "ai/driver/ai_kind_range.h"
#include "ai/horses/horse_officer_actions.h"
#include "ai/fights/linked_fight.h"
#include "ai/driver/officer_action_table.h"
#include "ai/driver/officer_commands.h"
#include "ai/driver/officer_headings.h"
#include "ai/movers/officer_movers.h"
#include "ai/driver/officer_rules.h"
#include "ai/driver/role_choices.h"
#include "ai/officer/officer_ai_record.h"
#include "ai/officer/officer_queries.h"
#include "ai/route/ai_geometry.h"
#include "ai/route/area_node_lookup.h"
#include "ai/navigation/goal_points.h"
#include "ai/side/side_plan_points.h"
#include "ai/side/side_posts.h"
#include "ai/side/side_unit_target.h"
#include "ai/unit/unit_engagement.h"
#include "ai/unit/unit_goals.h"
#include "ai/world/ai_records.h"
#include "ai/world/ai_world_parts.h"
#include "battle/core/battle_state.h"
#include "battle/core/side_plan.h"

namespace {

// 22.5 degrees, the heading error the turns here leave uncorrected.
constexpr float kPlanTurnLimit = 0.39269909f;  // pi / 8
constexpr float kPlanQuarterPi = 0.78539816f;
constexpr float kPlanHalfPi = 1.5707964f;

constexpr float kPlanMarchArrival = 1000.0f;
constexpr float kPlanMarchOpponentNear = 2000.0f;
// A join or escort starts at 1000, but the join runs on until within 500, so an officer that has
// just arrived does not trigger the diversion again at its first step away.
constexpr float kPlanJoinDistance = 1000.0f;
constexpr float kPlanJoinArrival = 500.0f;
constexpr float kPlanEscortOffset = 200.0f;
constexpr float kPlanHighPostOpponentNear = 500.0f;
constexpr float kPlanHighPostRise = 500.0f;
constexpr float kPlanJobNear = 500.0f;
constexpr float kPlanJobFar = 1500.0f;
// Larger than the arrival radius of 1000. An officer with an active opponent is called back beyond
// 1500 and fights again as soon as it is back at 1500; only an officer without one walks on to the
// 1000 radius.
constexpr float kPlanHoldLeash = 1500.0f;
constexpr float kPlanHoldGateDistance = 2000.0f;
constexpr uint32_t kPlanStepTimer = 30;

// Index limits per slot kind, used when a key is taken apart. Kind 3 has ten slots, so index 9
// resolves and index 10 gives an empty result.
constexpr uint32_t kPlanSlotKindCount = 6;
constexpr uint32_t kPlanSlotCountOfKind[kPlanSlotKindCount] = {4, 1, 4, 10, 1, 20};

// Horizontal distance: the squares summed in double, rounded to float, then the root.
float PlanDistance(const float (&vA)[4], const float (&vB)[4]) {
  // Height, element 1, is left out: an officer straight above another is at distance 0. Tests that
  // care about height compare element 1 themselves.
  const double dX = static_cast<double>(vA[0]) - vB[0];
  const double dZ = static_cast<double>(vA[2]) - vB[2];
  return std::sqrt(static_cast<float>(dX * dX + dZ * dZ));
}

// Stays null until SetHighPostTaskOverTest installs a test. While null, the task counts as not
// over and the post actions run through their chain.
PFN_HIGH_POST_TASK_OVER g_pfnHighPostTaskOver = nullptr;

bool IsPlanHighPostTaskOver(S_OFFICER_AI& officer) {
  return g_pfnHighPostTaskOver != nullptr && g_pfnHighPostTaskOver(officer);
}

// The active record of an officer id below 150; null otherwise.
const S_OFFICER_AI* PlanActiveOfficer(int32_t nOfficer) {
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  // The range test comes before the indexing because callers pass ids straight from the officer
  // record, where a negative value can mean that no officer is named.
  if (pParts == nullptr || pParts->m_pOfficerAi == nullptr) return nullptr;
  if (nOfficer < 0 || nOfficer >= static_cast<int32_t>(kOfficerAiCount)) return nullptr;
  const S_OFFICER_AI& record = pParts->m_pOfficerAi[nOfficer];
  return (record.m_dwFlags & kOfficerAiActive) != 0 ? &record : nullptr;
}

// The side-plan chooser of the unit's destination over the bound world.
bool PlanUnitMoveTarget(const S_OFFICER_AI& officer, float (&vOut)[4], uint32_t* pdwNode, float* pfFacing) {
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  if (pParts == nullptr || officer.m_pUnitAi == nullptr) return false;
  S_UNIT_GOAL_WORLD world;
  // The base and side spans are set only when their arrays exist, so the chooser sees default
  // spans instead of a null pointer with a nonzero count.
  world.m_pNavMap = pParts->m_pNavMap;
  world.m_pRouteCache = pParts->m_pRouteCache;
  if (pParts->m_pBaseAi != nullptr) world.m_BaseAi = std::span<const S_BASE_AI>(pParts->m_pBaseAi, kBaseCount);
  if (pParts->m_pSideAi != nullptr) world.m_SideAi = std::span<const S_SIDE_AI>(pParts->m_pSideAi, kSideCount);
  world.m_pfnChooseMoveTarget = &ChooseSidePlanUnitTarget;
  return ChooseUnitMoveTarget(world, officer.m_pUnitAi, vOut, pdwNode, pfFacing);
}

// The destination when the chooser gives one, else the officer's own place and facing.
void PlanDestinationOrOwnPlace(const S_OFFICER_AI& officer, float (&vOut)[4], uint32_t* pdwNode, float* pfFacing) {
  if (PlanUnitMoveTarget(officer, vOut, pdwNode, pfFacing)) return;
  // All three outputs are overwritten, whatever the chooser left in them. The result is a goal at
  // distance zero with the facing the officer already has, so callers can go on without a separate
  // failure case.
  for (int i = 0; i < 4; ++i) vOut[i] = officer.m_vPos[i];
  *pdwNode = officer.m_nAreaId;
  *pfFacing = officer.m_fFacing;
}

float PlanCloseRange(const S_OFFICER_AI& officer) {
  return static_cast<float>(GetAiKindRange(officer.m_nAiKind).wClose);
}

// Whether the test's side of the tasking plan (attacking or defending) is another
// side than the officer's, and the officer in slot 0 stands 1000 or more away.
bool NeedsPlanOfficer(const S_OFFICER_AI& officer, bool bOwnerSide) {
  // An officer whose battle side is unknown gets kSideCount, which differs from every valid side,
  // so the side test does not stop it. The distance limit is inclusive: 999 gives false, 1000
  // gives true.
  const S_SIDE_PLAN* pPlan = GetOfficerSidePlan(officer);
  if (pPlan == nullptr) return false;
  const int32_t nPlanSide = bOwnerSide ? pPlan->m_nSide : pPlan->m_nAttacker;
  if (static_cast<uint32_t>(nPlanSide) == GetOfficerBattleSide(officer)) return false;
  const int32_t nOfficer = officer.m_nOfficer[0];
  if (nOfficer < 0 || nOfficer >= static_cast<int32_t>(kOfficerAiCount)) return false;
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  if (pParts == nullptr || pParts->m_pOfficerAi == nullptr) return false;
  return PlanDistance(officer.m_vPos, pParts->m_pOfficerAi[nOfficer].m_vPos) >= kPlanJoinDistance;
}

// Which holding action runs the skirmish step: its dispatch gate.
enum class EPlanSkirmishGate { kAlways, kUnitGoal, kDestination };

// Faces the linked officer, and between turns either queues the role's attack (when the
// gate lets it) or takes a defence step that holds for 30 frames.
void RunPlanSkirmishStep(S_OFFICER_AI& officer, EPlanSkirmishGate gate, const float (&vHold)[4]) {
  // The link is dereferenced without a test, so callers must have checked HasActiveLinkedOfficer
  // first.
  const S_OFFICER_AI& linked = *officer.m_pLinked;
  const float fHeading = GetYawToLinked(officer);
  if (TurnIfAngleAbove(&officer, kPlanTurnLimit, fHeading)) {
    // Clearing the timer during a turn lets the officer choose its next step as soon as it faces
    // the opponent, instead of waiting out the rest of an earlier step.
    officer.m_dwActionTimer = 0;
    return;
  }
  if (officer.m_dwActionTimer != 0) return;

  bool bDispatch = true;
  if (gate != EPlanSkirmishGate::kAlways) {
    // The distance runs from the opponent to the holding point, not to the officer, which keeps
    // the holder from being drawn off. With the opponent 2500 from the point, kDestination refuses
    // the attack, while kUnitGoal still allows it against a ranged kind. kAlways does not read
    // vHold.
    const bool bFar = PlanDistance(linked.m_vPos, vHold) >= kPlanHoldGateDistance;
    if (gate == EPlanSkirmishGate::kUnitGoal) {
      bDispatch = IsRangedKind(&linked) || !bFar;
    } else {
      bDispatch = !bFar;
    }
  }
  if (bDispatch && !IsYieldingToPlayerAttack(officer) && CanAttackOfficer(officer, linked)) {
    const int32_t nChoice = ChooseRoleAction(officer, GetRoleChoiceWorld());
    // A value below ACT_KEEP is a real action; any other means no choice was made and control
    // falls through to the defence step. The next action is written after FinishAction so that
    // nothing in that call can overwrite it, and DecideFollowUp then picks it up.
    if (nChoice < ACT_KEEP) {
      FinishAction(officer);
      officer.m_nNextAction = nChoice;
      return;
    }
  }

  int32_t nToward = 0, nAway = 0, nLeft = 0, nRight = 0;
  // The opponent's attack flags select the numbers. With one set, 50 goes to stepping away or
  // toward by the quarter-turn facing test; with none set, left and right get 40 each, so neither
  // side is favoured.
  if (IsAttackFlag4Or6Or13Set(&linked)) {
    if (IsFacingLinkedWithin(officer, kPlanHalfPi)) {
      nAway = 50;
    } else {
      nToward = 50;
    }
  } else {
    nLeft = 40;
    nRight = 40;
  }
  ChooseDefenceFacing(officer, fHeading, nToward, nAway, nLeft, nRight);
  // Nonzero from here on, the timer makes the following calls return early, so one step is held
  // instead of a new one being picked each time.
  officer.m_dwActionTimer = kPlanStepTimer;
}

// The holding actions: back to the holding point when alone or beyond 1500 of it,
// else the skirmish step.
void RunPlanHold(S_OFFICER_AI& officer, const float (&vHold)[4], uint32_t dwNode, float fFacing,
                 EPlanSkirmishGate gate) {
  // The missing-opponent test comes first, so the skirmish step below is reached only with an
  // active link. Exactly 1500 from the point still counts as inside.
  if (!HasActiveLinkedOfficer(officer) || PlanDistance(officer.m_vPos, vHold) > kPlanHoldLeash) {
    if (MoveTowardPosition(&officer, vHold, dwNode, kPlanMarchArrival)) return;
    if (TurnIfAngleAbove(&officer, kPlanTurnLimit, fFacing)) return;
    // FinishAction is not called on this path: an officer standing at its point with the right
    // facing keeps holding until a decision or a queued attack moves it on.
    ClearOfficerCommand(officer);
    return;
  }
  RunPlanSkirmishStep(officer, gate, vHold);
}

// The decisions of the holding actions: a reaction to the opponent's attack, the role's
// move away when it is close, else the own id until done, then the follow-up or 122.
int32_t DecidePlanHold(S_OFFICER_AI& officer) {
  if (!HasPlanSide(officer)) return ACT_IDLE;
  if (HasActiveLinkedOfficer(officer)) {
    // Both choosers are consulted on each decision, even while the hold is unfinished, so a
    // reaction can interrupt it. The distance read must stay inside this branch because it
    // dereferences the link.
    const int32_t nReaction = ChooseLinkedAttackAction(officer, GetRoleChoiceWorld());
    if (nReaction < ACT_KEEP) return nReaction;
    if (GetLinkedOfficerDistance(officer) <= PlanCloseRange(officer)) {
      const int32_t nSpecial = ChooseRoleSpecialAction(officer);
      if (nSpecial < ACT_KEEP) return nSpecial;
    }
  }
  return DecideFollowUp(officer, ACT_PLAN_MARCH);
}

// "Own id until done, then next" for the chained actions.
int32_t DecidePlanChain(S_OFFICER_AI& officer, int32_t nNext) {
  // The side test precedes the done test, so an officer that loses its plan side leaves the chain
  // at once, even in the middle of an action.
  return HasPlanSide(officer) ? DecideChain(officer, nNext) : ACT_IDLE;
}

// Until done; then the slot key is let go and the given id follows.
int32_t DecidePlanReleaseKey(S_OFFICER_AI& officer, int32_t nNext) {
  if (!HasPlanSide(officer)) return ACT_IDLE;
  // Returning m_nAction instead of a fixed id lets several actions share this helper. The key is
  // kept while the action runs and released only on completion.
  if (!IsActionDone(officer)) return officer.m_nAction;
  officer.m_nTarget[2] = kOfficerAiNoTarget;
  return nNext;
}

}  // namespace

// ---- shared helpers -------------------------------------------------------------------

bool HasPlanSide(const S_OFFICER_AI& officer) { return officer.m_nPlanSide < kOfficerAiNoPlanSide; }

S_SIDE_AI* GetSideAiOfSide(uint32_t dwSide) {
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  // The side is unsigned, so a negative side converted by a caller becomes a huge number and fails
  // the range test.
  if (pParts == nullptr || pParts->m_pSideAi == nullptr || dwSide >= kSideCount) return nullptr;
  return &pParts->m_pSideAi[dwSide];
}

// Uses the plan side, which is the side whose plan tasks the officer. It can differ from the
// battle side the officer belongs to, and the join, escort and high post tests depend on comparing
// the two.
S_SIDE_AI* GetOfficerPlanSideAi(const S_OFFICER_AI& officer) {
  return HasPlanSide(officer) ? GetSideAiOfSide(officer.m_nPlanSide) : nullptr;
}

// Points into the live battle state, not at a copy. A non-null result also proves that the battle
// state exists, which TryTakeHighPost relies on.
const S_SIDE_PLAN* GetOfficerSidePlan(const S_OFFICER_AI& officer) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || !HasPlanSide(officer)) return nullptr;
  return &pState->m_SidePlan[officer.m_nPlanSide];
}

uint32_t GetOfficerBattleSide(const S_OFFICER_AI& officer) {
  const CBattleState* pState = GetBattleState();
  // kSideCount stands for an unknown side. It equals no valid side and GetSideAiOfSide rejects it,
  // so callers need no extra flag.
  if (pState == nullptr || officer.m_nId >= kOfficerEntryCount) return kSideCount;
  return pState->m_OfficerEntry[officer.m_nId].m_dwSide;
}

int32_t MakeSidePlanSlotKey(uint32_t dwSide, uint32_t dwKind, uint32_t dwIndex) {
  return MakeSidePostHandle(dwSide, dwKind, dwIndex);
}

// The side sits above bit 16, the kind in bits 8 to 15 and the index in the low byte: 0x00020305
// is side 2, kind 3, index 5. With a kind of 6 or more the index is dropped too, so 0x00020709
// names side 2, kind 4, index 0. A negative key, a bad side or an index past its kind's count
// gives an empty result.
S_SIDE_POST ResolveSidePlanSlotKey(int32_t nKey, uint32_t* pdwSide) {
  if (nKey < 0) return {};
  const uint32_t dwKey = static_cast<uint32_t>(nKey);
  const uint32_t dwSide = dwKey >> 16;
  uint32_t dwKind = (dwKey >> 8) & 0xffu;
  uint32_t dwIndex = dwKey & 0xffu;
  if (dwKind >= kPlanSlotKindCount) {
    dwKind = 4;  // a kind past the list names the side's single kind-4 slot
    dwIndex = 0;
  }
  if (dwSide >= kSideCount || dwIndex >= kPlanSlotCountOfKind[dwKind]) return {};
  S_SIDE_AI* pSide = GetSideAiOfSide(dwSide);
  if (pSide == nullptr) return {};
  // Written only once the key has passed its checks; on the earlier failures the caller's variable
  // keeps its old value.
  if (pdwSide != nullptr) *pdwSide = dwSide;
  return GetSideAiSlot(pSide, dwKind, dwIndex);
}

bool HasActiveLinkedOfficer(const S_OFFICER_AI& officer) { return IsLinkedActive(&officer); }

// Needs a non-null link, so call it only after HasActiveLinkedOfficer has returned true.
float GetLinkedOfficerDistance(const S_OFFICER_AI& officer) {
  return PlanDistance(officer.m_vPos, officer.m_pLinked->m_vPos);
}

// A false result has two forms. For an inactive or out-of-range officer the outputs are untouched;
// when the side has no active kind-3 slot they hold the officer's own position and area.
bool GetPlanSlotApproachPoint(const S_SIDE_AI& side, float (&vOut)[4], uint32_t* pdwNode, uint32_t dwOfficer) {
  const S_OFFICER_AI* pOfficer = PlanActiveOfficer(static_cast<int32_t>(dwOfficer));
  if (pOfficer == nullptr) return false;
  for (int i = 0; i < 4; ++i) vOut[i] = pOfficer->m_vPos[i];
  *pdwNode = pOfficer->m_nAreaId;
  // The nearest active kind-3 slot; the officer takes the stand point its id's parity
  // names, so two officers at one slot stand apart.
  float vTarget[4];
  const S_SIDE_AI_SLOT* pNearest = nullptr;
  float fBest = 0.0f;
  for (const S_SIDE_AI_SLOT& slot : side.m_Kind3) {
    if ((slot.m_byFlags & kSidePostActive) == 0) continue;
    GetSidePlanTargetPosition(slot, vTarget);
    const float fDistance = PlanDistance(pOfficer->m_vPos, vTarget);
    // The strict comparison keeps the earlier slot when two are equally near, so the choice does
    // not flip between them.
    if (pNearest == nullptr || fDistance < fBest) {
      pNearest = &slot;
      fBest = fDistance;
    }
  }
  if (pNearest == nullptr) return false;
  float fFacing = 0.0f;
  // Officer 8 asks for stand point 0 and officer 9 for stand point 1. The facing is required by
  // the call but not passed on.
  GetSidePlanTargetPose(*pNearest, dwOfficer & 1u, vOut, &fFacing);
  // Clamping must come before the node lookup, so that the node belongs to the position actually
  // returned.
  ClampToMapBounds(vOut);
  *pdwNode = GetAreaNodeOfRecord(vOut);
  return true;
}

void SetHighPostTaskOverTest(PFN_HIGH_POST_TASK_OVER pfnTest) { g_pfnHighPostTaskOver = pfnTest; }

// ---- decisions ------------------------------------------------------------------------

int32_t DecidePlanMarch(S_OFFICER_AI& officer) {
  // The march is the hub of the plan actions: most chains come back here, and the group class is
  // read only once the march is done. A class outside 0 to 9 simply marches again.
  if (!HasPlanSide(officer)) return ACT_IDLE;
  if (!IsActionDone(officer)) return ACT_PLAN_MARCH;
  switch (officer.m_nGroupClass) {
    case 0: return ACT_PLAN_ADVANCE;
    case 1: return ACT_PLAN_FACE_OPPONENT;
    case 2: return ACT_PLAN_FIND_SLOT;
    case 3: return IsMotionFlag40Set(&officer) ? ACT_PLAN_DELIVER : ACT_PLAN_FIND_ASSIGNMENT;
    case 4: return ACT_PLAN_RALLY;
    case 5: return ACT_PLAN_READY;
    case 6: return ACT_PLAN_HOLD_DESTINATION;
    case 7: return ACT_PLAN_HOLD_UNIT_GOAL;
    case 8: return ACT_PLAN_READY_2;
    case 9: return ACT_PLAN_HOLD_DESTINATION_2;
    default: return ACT_PLAN_MARCH;
  }
}

int32_t DecidePlanAdvance(S_OFFICER_AI& officer) {
  // The order sets the priority. Reaching the plan's officer and taking a high post come before
  // any fighting, and these tests run even while the advance is unfinished. TryTakeHighPost also
  // stores the key for the post actions when it succeeds.
  if (!HasPlanSide(officer)) return ACT_IDLE;
  if (NeedsJoinPlanOfficer(officer)) return ACT_PLAN_JOIN_OFFICER;
  if (NeedsEscortPlanOfficer(officer)) return ACT_PLAN_ESCORT_OFFICER;
  if (TryTakeHighPost(officer)) return ACT_PLAN_POST_QUEUE;
  if (HasActiveLinkedOfficer(officer)) {
    const S_ROLE_CHOICE_WORLD world = GetRoleChoiceWorld();
    if (IsTargetInReach(officer, world)) return ACT_DISMOUNT;
    const int32_t nReaction = ChooseLinkedAttackAction(officer, world);
    if (nReaction < ACT_KEEP) return nReaction;
    const float fDistance = GetLinkedOfficerDistance(officer);
    // The two distance bands can overlap when the close range is 500 or more. The special action
    // is then asked first, and the job action only if that made no choice.
    if (fDistance <= PlanCloseRange(officer)) {
      const int32_t nSpecial = ChooseRoleSpecialAction(officer);
      if (nSpecial < ACT_KEEP) return nSpecial;
    }
    // Both ends are inclusive: 500 and 1500 ask for a job action, 499 and 1501 do not.
    if (fDistance >= kPlanJobNear && fDistance <= kPlanJobFar) {
      const int32_t nJob = ChooseJobAction(officer, world);
      if (nJob < ACT_KEEP) return nJob;
    }
  }
  return DecideFollowUp(officer, ACT_PLAN_MARCH);
}

int32_t DecidePlanJoinOfficer(S_OFFICER_AI& officer) { return DecidePlanChain(officer, ACT_PLAN_MARCH); }
int32_t DecidePlanEscortOfficer(S_OFFICER_AI& officer) { return DecidePlanChain(officer, ACT_PLAN_MARCH); }

int32_t DecidePlanPostQueue(S_OFFICER_AI& officer) {
  // The over test is repeated in all three post steps, ahead of the done test, so a finished task
  // breaks off the step in progress. Otherwise the path is queue, second queue, use, then idle.
  if (!HasPlanSide(officer) || IsPlanHighPostTaskOver(officer)) return ACT_IDLE;
  return DecideChain(officer, ACT_PLAN_POST_QUEUE_2);
}
int32_t DecidePlanPostQueue2(S_OFFICER_AI& officer) {
  if (!HasPlanSide(officer) || IsPlanHighPostTaskOver(officer)) return ACT_IDLE;
  return DecideChain(officer, ACT_PLAN_POST_USE);
}
int32_t DecidePlanPostUse(S_OFFICER_AI& officer) {
  if (!HasPlanSide(officer) || IsPlanHighPostTaskOver(officer)) return ACT_IDLE;
  return DecideBackToIdle(officer);
}

int32_t DecidePlanFaceOpponent(S_OFFICER_AI& officer) {
  // There is no done test here. The officer keeps this action until it loses its plan side, strays
  // from its unit or has a valid target officer.
  if (!HasPlanSide(officer)) return ACT_IDLE;
  if (IsFarFromOwnUnit(officer)) return ACT_R2_RETURN_TO_UNIT;
  if (IsTargetOfficerValid(officer)) return ACT_R2_VISIT_OFFICER;
  return ACT_PLAN_FACE_OPPONENT;
}

int32_t DecidePlanFindSlot(S_OFFICER_AI& officer) { return DecidePlanChain(officer, ACT_PLAN_MAN_SLOT); }
int32_t DecidePlanManSlot(S_OFFICER_AI& officer) { return DecidePlanReleaseKey(officer, ACT_SETTLE); }

int32_t DecidePlanFindAssignment(S_OFFICER_AI& officer) {
  if (!HasPlanSide(officer)) return ACT_IDLE;
  // Tested before the chain, so motion flag 40 sends the officer to deliver even when its search
  // has not finished.
  if (IsMotionFlag40Set(&officer)) return ACT_PLAN_DELIVER;
  return DecideChain(officer, ACT_PLAN_TAKE_ASSIGNMENT);
}
int32_t DecidePlanTakeAssignment(S_OFFICER_AI& officer) {
  if (!HasPlanSide(officer)) return ACT_IDLE;
  if (!IsActionDone(officer)) return ACT_PLAN_TAKE_ASSIGNMENT;
  // The key is let go whichever way the action ends; motion flag 40 then decides between
  // delivering and going idle.
  officer.m_nTarget[2] = kOfficerAiNoTarget;
  return IsMotionFlag40Set(&officer) ? ACT_PLAN_DELIVER : ACT_IDLE;
}
int32_t DecidePlanDeliver(S_OFFICER_AI& officer) { return DecidePlanReleaseKey(officer, ACT_IDLE); }

int32_t DecidePlanHoldUnitGoal(S_OFFICER_AI& officer) { return DecidePlanHold(officer); }
int32_t DecidePlanHoldDestination(S_OFFICER_AI& officer) { return DecidePlanHold(officer); }
int32_t DecidePlanHoldDestination2(S_OFFICER_AI& officer) { return DecidePlanHold(officer); }

// After the rally, object reach and fall back name each other as successor, so the officer
// alternates between them as long as it has a plan side.
int32_t DecidePlanRally(S_OFFICER_AI& officer) { return DecidePlanChain(officer, ACT_PLAN_OBJECT_REACH); }
int32_t DecidePlanObjectReach(S_OFFICER_AI& officer) { return DecidePlanChain(officer, ACT_PLAN_FALL_BACK); }
int32_t DecidePlanFallBack(S_OFFICER_AI& officer) { return DecidePlanChain(officer, ACT_PLAN_OBJECT_REACH); }
// The two ready actions run the same course under separate ids: ready, aim, then settle.
int32_t DecidePlanReady(S_OFFICER_AI& officer) { return DecidePlanChain(officer, ACT_PLAN_AIM_POINT); }
int32_t DecidePlanAimPoint(S_OFFICER_AI& officer) { return DecidePlanChain(officer, ACT_SETTLE); }
int32_t DecidePlanReady2(S_OFFICER_AI& officer) { return DecidePlanChain(officer, ACT_PLAN_AIM_POINT_2); }
int32_t DecidePlanAimPoint2(S_OFFICER_AI& officer) { return DecidePlanChain(officer, ACT_SETTLE); }

// ---- diversion tests of 123 -----------------------------------------------------------

bool NeedsJoinPlanOfficer(const S_OFFICER_AI& officer) { return NeedsPlanOfficer(officer, false); }
// An officer on the attacking side can only need the escort, and one on the plan's own side only
// the join. An officer of neither side passes both side tests, and DecidePlanAdvance then prefers
// the join because it asks first.
bool NeedsEscortPlanOfficer(const S_OFFICER_AI& officer) { return NeedsPlanOfficer(officer, true); }

// Tries to send the officer up to a high stand point. Every condition must hold before
// m_nTarget[2] is written, so a false result leaves the officer unchanged and the advance can go
// on with its other choices.
bool TryTakeHighPost(S_OFFICER_AI& officer) {
  const S_SIDE_PLAN* pPlan = GetOfficerSidePlan(officer);
  S_SIDE_AI* pSide = GetOfficerPlanSideAi(officer);
  if (pPlan == nullptr || pSide == nullptr || officer.m_pUnitAi == nullptr) return false;
  if (static_cast<uint32_t>(pPlan->m_nSide) == GetOfficerBattleSide(officer)) return false;
  if (IsSpecialKindOrRiding(&officer)) return false;
  // No null test is needed: pPlan was taken from this same battle state.
  const CBattleState* pState = GetBattleState();
  // Member 0 of an entry is kept out when its unit is a troop leader, so that officer does not
  // leave for a post.
  if (officer.m_nId < kOfficerEntryCount && pState->m_OfficerEntry[officer.m_nId].m_dwMember == 0 &&
      IsTroopLeader(officer.m_pUnitAi)) {
    return false;
  }
  // An opponent closer than 500 takes precedence over climbing to a post.
  if (HasActiveLinkedOfficer(officer) && GetLinkedOfficerDistance(officer) < kPlanHighPostOpponentNear) return false;
  if (officer.m_pUnitAi->m_byPlanRole != 1) return false;
  float vStand[4];
  uint32_t dwNode = kOfficerAiNoArea;
  if (!PickSidePlanStandPoint(*pSide, officer.m_vPos, officer.m_fFacing, false, false, vStand, &dwNode)) return false;
  // Compares height only. From height 300, a stand point at 800 is just high enough and one at 750
  // is refused.
  if (vStand[1] - officer.m_vPos[1] < kPlanHighPostRise) return false;
  // The search is centred on the stand point, not on the officer, so the assignment found is the
  // one nearest to where it will stand.
  const int32_t nKey = FindNearestClosedKind5Assignment(*pSide, vStand);
  if (nKey == kOfficerAiNoTarget) return false;
  officer.m_nTarget[2] = nKey;
  return true;
}

// ---- executions -----------------------------------------------------------------------

void ExecutePlanMarch(S_OFFICER_AI& officer) {
  S_SIDE_AI* pSide = GetOfficerPlanSideAi(officer);
  if (pSide == nullptr) {
    FinishAction(officer);
    return;
  }
  // What ends the march depends on whether the side has started. Before that, a linked opponent
  // nearer than 2000 ends it; afterwards only nearness to a plan gate counts, and an opponent no
  // longer does.
  if ((pSide->m_byFlags & kSideAiStarted) == 0) {
    if (HasActiveLinkedOfficer(officer) && GetLinkedOfficerDistance(officer) < kPlanMarchOpponentNear) {
      FinishAction(officer);
      return;
    }
  } else if (IsTroopNearSidePlanGate(*pSide, officer.m_vPos, officer.m_nAreaId)) {
    FinishAction(officer);
    return;
  }
  // These classes go on to the ready actions or the unit-goal hold, so they finish without walking
  // and DecidePlanMarch forwards them.
  if (officer.m_nGroupClass == 5 || officer.m_nGroupClass == 7 || officer.m_nGroupClass == 8) {
    FinishAction(officer);
    return;
  }
  float vTarget[4];
  uint32_t dwNode = kOfficerAiNoArea;
  float fFacing = 0.0f;
  // The destination is chosen anew on each call, so a changed goal is followed in mid-march.
  // Without a destination the officer stops where it is and the march counts as done.
  if (PlanUnitMoveTarget(officer, vTarget, &dwNode, &fFacing)) {
    if (MoveTowardPosition(&officer, vTarget, dwNode, kPlanMarchArrival)) return;
    if (TurnIfAngleAbove(&officer, kPlanTurnLimit, fFacing)) return;
  }
  StopOfficerMove(&officer);
  officer.m_dwFlags |= kOfficerAiDone;
}

void ExecutePlanAdvance(S_OFFICER_AI& officer) {
  if (HasActiveLinkedOfficer(officer)) {
    // The gate is kAlways, so the position passed here is not read.
    RunPlanSkirmishStep(officer, EPlanSkirmishGate::kAlways, officer.m_vPos);
    return;
  }
  float vTarget[4];
  uint32_t dwNode = kOfficerAiNoArea;
  float fFacing = 0.0f;
  PlanDestinationOrOwnPlace(officer, vTarget, &dwNode, &fFacing);
  // Moving, turning and finishing are strict stages: each returns while it still has work, so the
  // officer turns to the final facing only after arriving.
  if (MoveTowardPosition(&officer, vTarget, dwNode, kPlanMarchArrival)) return;
  if (TurnIfAngleAbove(&officer, kPlanTurnLimit, fFacing)) return;
  FinishAction(officer);
}

void ExecutePlanJoinOfficer(S_OFFICER_AI& officer) {
  // The other officer's position is read afresh on each call, so a moving one is followed. If it
  // is no longer active the action ends at once.
  if (const S_OFFICER_AI* pOther = PlanActiveOfficer(officer.m_nOfficer[0])) {
    if (MoveTowardPosition(&officer, pOther->m_vPos, pOther->m_nAreaId, kPlanJoinArrival)) return;
  }
  FinishAction(officer);
}

void ExecutePlanEscortOfficer(S_OFFICER_AI& officer) {
  const S_OFFICER_AI* pOther = PlanActiveOfficer(officer.m_nOfficer[0]);
  if (pOther == nullptr) {
    FinishAction(officer);
    return;
  }
  // Escorts stand at either side of the escorted officer's facing by id parity.
  const float fTurn = (officer.m_nId & 1u) == 0 ? kPlanQuarterPi : -kPlanQuarterPi;
  // An even id adds 45 degrees and an odd id subtracts them. The sum is wrapped because it can
  // pass pi: a facing of 3.0 plus 0.785 gives 3.785.
  const float fAngle = WrapAngleDelta(pOther->m_fFacing + fTurn, 0.0f);
  float vPoint[4];
  OffsetPositionByAngle(pOther->m_vPos, fAngle, kPlanEscortOffset, vPoint);
  uint32_t dwMain = kOfficerAiNoArea;
  uint32_t dwPart = kOfficerAiNoArea;
  GetAreaNodeAt(vPoint, &dwMain, &dwPart);
  // The main node is preferred; the part node is used only when the main one is at or above the
  // no-area value.
  const uint32_t dwArea = dwMain < kOfficerAiNoArea ? dwMain : dwPart;
  float vGoal[4] = {vPoint[0], vPoint[1], vPoint[2], vPoint[3]};
  // Starts as the raw escort point, which is what remains when there is no navigation map.
  uint32_t dwGoalArea = dwArea;
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  if (pParts != nullptr && pParts->m_pNavMap != nullptr &&
      !GetPathPointTowardNode(*pParts->m_pNavMap, vPoint, dwArea, true, vGoal, &dwGoalArea)) {
    // Both values are restored on failure because the call was given them to write and may have
    // changed them.
    for (int i = 0; i < 4; ++i) vGoal[i] = vPoint[i];
    dwGoalArea = dwArea;
  }
  if (MoveTowardPosition(&officer, vGoal, dwGoalArea, kPlanEscortOffset)) return;
  FinishAction(officer);
}

void ExecutePlanFaceOpponent(S_OFFICER_AI& officer) {
  // Does not finish the action; DecidePlanFaceOpponent decides when it ends.
  if (HasActiveLinkedOfficer(officer) && TurnTowardLinked(&officer, kPlanTurnLimit)) return;
  ClearOfficerCommand(officer);
}

void ExecutePlanHoldUnitGoal(S_OFFICER_AI& officer) {
  const S_UNIT_AI* pUnit = officer.m_pUnitAi;
  if (pUnit == nullptr) {
    FinishAction(officer);
    return;
  }
  // The point comes from the unit record on each call, so the hold shifts when the unit's goal
  // does.
  RunPlanHold(officer, pUnit->m_vMoveGoal, pUnit->m_byMoveGoalNode, pUnit->m_fGoalFacing,
              EPlanSkirmishGate::kUnitGoal);
}

void ExecutePlanHoldDestination(S_OFFICER_AI& officer) {
  float vHold[4];
  uint32_t dwNode = kOfficerAiNoArea;
  float fFacing = 0.0f;
  // With no destination the holding point is the officer's own place, so the distance is zero and
  // the leash cannot pull it back.
  PlanDestinationOrOwnPlace(officer, vHold, &dwNode, &fFacing);
  RunPlanHold(officer, vHold, dwNode, fFacing, EPlanSkirmishGate::kDestination);
}

void ExecutePlanReady(S_OFFICER_AI& officer) { FinishAction(officer); }

void RegisterSidePlanActions() {
  // Decisions of the whole group; the executions of the slot, assignment, rally, object
  // and aim actions come with their own file.
  SetOfficerActionHandlers(ACT_PLAN_MARCH, &DecidePlanMarch, &ExecutePlanMarch);
  // Ids such as ACT_IDLE and ACT_SETTLE are returned by these decisions but not registered here.
  SetOfficerActionHandlers(ACT_PLAN_ADVANCE, &DecidePlanAdvance, &ExecutePlanAdvance);
  SetOfficerActionHandlers(ACT_PLAN_JOIN_OFFICER, &DecidePlanJoinOfficer, &ExecutePlanJoinOfficer);
  SetOfficerActionHandlers(ACT_PLAN_ESCORT_OFFICER, &DecidePlanEscortOfficer, &ExecutePlanEscortOfficer);
  SetOfficerActionHandlers(ACT_PLAN_POST_QUEUE, &DecidePlanPostQueue, nullptr);
  SetOfficerActionHandlers(ACT_PLAN_POST_QUEUE_2, &DecidePlanPostQueue2, nullptr);
  SetOfficerActionHandlers(ACT_PLAN_POST_USE, &DecidePlanPostUse, nullptr);
  SetOfficerActionHandlers(ACT_PLAN_FACE_OPPONENT, &DecidePlanFaceOpponent, &ExecutePlanFaceOpponent);
  SetOfficerActionHandlers(ACT_PLAN_FIND_SLOT, &DecidePlanFindSlot, nullptr);
  SetOfficerActionHandlers(ACT_PLAN_MAN_SLOT, &DecidePlanManSlot, nullptr);
  SetOfficerActionHandlers(ACT_PLAN_FIND_ASSIGNMENT, &DecidePlanFindAssignment, nullptr);
  SetOfficerActionHandlers(ACT_PLAN_TAKE_ASSIGNMENT, &DecidePlanTakeAssignment, nullptr);
  SetOfficerActionHandlers(ACT_PLAN_DELIVER, &DecidePlanDeliver, nullptr);
  SetOfficerActionHandlers(ACT_PLAN_HOLD_UNIT_GOAL, &DecidePlanHoldUnitGoal, &ExecutePlanHoldUnitGoal);
  SetOfficerActionHandlers(ACT_PLAN_HOLD_DESTINATION, &DecidePlanHoldDestination, &ExecutePlanHoldDestination);
  // Has its own id and decision entry but shares the execution of the first destination hold, so a
  // change to that execution affects both.
  SetOfficerActionHandlers(ACT_PLAN_HOLD_DESTINATION_2, &DecidePlanHoldDestination2, &ExecutePlanHoldDestination);
  SetOfficerActionHandlers(ACT_PLAN_RALLY, &DecidePlanRally, nullptr);
  SetOfficerActionHandlers(ACT_PLAN_OBJECT_REACH, &DecidePlanObjectReach, nullptr);
  SetOfficerActionHandlers(ACT_PLAN_FALL_BACK, &DecidePlanFallBack, nullptr);
  SetOfficerActionHandlers(ACT_PLAN_READY, &DecidePlanReady, &ExecutePlanReady);
  SetOfficerActionHandlers(ACT_PLAN_AIM_POINT, &DecidePlanAimPoint, nullptr);
  SetOfficerActionHandlers(ACT_PLAN_READY_2, &DecidePlanReady2, &ExecutePlanReady);
  SetOfficerActionHandlers(ACT_PLAN_AIM_POINT_2, &DecidePlanAimPoint2, nullptr);
  // The no-operation action 27 ends at once as the ready actions do: one handler.
  SetOfficerActionHandlers(ACT_NOP, nullptr, &ExecutePlanReady);
}
