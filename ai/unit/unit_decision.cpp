/*
 * Decides which behaviour a unit runs in a think and hands the work to the behaviour functions,
 * which write the record. UnitBehaviourTable is indexed by mode: entry 0 is the full decision
 * tree, and the other handlers check whether the reason for their mode still holds. If it does
 * they run the mode again; if not they idle, which stores mode 0 and so leads back to the tree
 * when that mode is next run. The tree and the handlers share the same condition functions, so a
 * plan mode is entered and kept by matching tests. Those conditions read the record, the battle
 * state, the side AI and the route tables.
 */
#include "ai/unit/unit_decision.h"

#include <span>

#include "app/core/game_random.h"
#include "ai/route/ai_geometry.h"
#include "ai/route/area_node_lookup.h"
#include "ai/navigation/destination_choices.h"
#include "ai/route/route_search.h"
#include "ai/unit/unit_behaviours.h"
#include "ai/unit/unit_engagement.h"
#include "ai/unit/unit_goals.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"

namespace {

// Troop movement states and tactical kinds the tree asks about.
constexpr uint32_t kDecisionTroopState10 = 10;
// The movement state a garrison troop must be in for its units to go on rejoining.
constexpr uint32_t kDecisionMoveToBase = kTroopMoveToBase;
constexpr uint32_t kDecisionOrderMarch = 9;

// S_TROOP flags2 bits of the plan roles.
constexpr uint16_t kDecisionRoleFarRally = 1u << 4;
// Role bits can be combined: flags2 of 0x0140 means stand A plus hold-in, and the order of
// questions in RunUnitDecision settles which is tried first.
constexpr uint16_t kDecisionRoleRally = 1u << 5;
constexpr uint16_t kDecisionRoleStandA = 1u << 6;
constexpr uint16_t kDecisionRoleStandB = 1u << 7;
constexpr uint16_t kDecisionRoleHoldIn = 1u << 8;
constexpr uint16_t kDecisionRoleHoldOut = 1u << 9;

// A base index below 20 marks an area node that belongs to a base.
constexpr uint8_t kDecisionNoBase = 20;
constexpr int32_t kDecisionStatusWall = 3;
constexpr int32_t kDecisionStatusGate = 4;
constexpr int32_t kDecisionStatusDeckGround = 5;

// Already at the plan point: its node close by and the point within this (x-z).
constexpr float kDecisionPlanArrival = 3000.0f;
// A rejoining unit stops within this of its post.
constexpr float kDecisionRejoinArrival = 2000.0f;
// Matches the radius RunGateBehaviour searches with. If this one were larger, a unit could be kept
// in gate mode for a gate the behaviour does not find.
constexpr float kDecisionGateRadius = 2000.0f;
constexpr uint32_t kDecisionLeaveGatePercent = 10;

std::span<const S_TROOP_AI> DecisionTroops(const S_UNIT_THINK_CONTEXT& context) {
  // The span is empty without a world. Otherwise the pointer must lead to kTroopCount records,
  // because the length is taken from the constant.
  if (context.m_pWorld == nullptr || context.m_pWorld->m_pTroopAi == nullptr) return {};
  return {context.m_pWorld->m_pTroopAi, kTroopCount};
}

std::span<const S_SIDE_AI> DecisionSideAi(const S_UNIT_THINK_CONTEXT& context) {
  return GetThinkGoalWorld(context).m_SideAi;
}

// A null target is passed on as it is, and CanUnitEngage gives the verdict.
bool DecisionEngages(const S_UNIT_THINK_CONTEXT& context) {
  const S_UNIT_AI* pRecord = context.m_pRecord;
  return pRecord != nullptr && CanUnitEngage(DecisionTroops(context), pRecord, pRecord->m_pTarget);
}

bool DecisionTroopState10(const S_UNIT_AI* pRecord) {
  return pRecord->m_pTroopAi != nullptr && pRecord->m_pTroopAi->m_dwMoveState == kDecisionTroopState10;
}

bool DecisionHasPlan(const S_UNIT_AI* pRecord) { return pRecord != nullptr && pRecord->m_bySidePlan < kAiNoSide; }

// The plan-role bits of the unit's troop (S_TROOP flags2); 0 without a troop.
uint16_t DecisionTroopRoles(const S_UNIT_AI* pRecord) {
  // The troop is found through the battle state's unit entry and not through the record's troop
  // AI, so the roles can be read even when m_pTroopAi is null.
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || pRecord == nullptr || pRecord->m_dwUnit >= kUnitCount) return 0;
  const uint32_t dwTroop = pState->m_Unit[pRecord->m_dwUnit].m_dwTroop;
  return dwTroop < kTroopCount ? pState->m_Troop[dwTroop].m_wFlags2 : 0;
}

bool DecisionHasRole(const S_UNIT_AI* pRecord, uint16_t wBit) { return (DecisionTroopRoles(pRecord) & wBit) != 0; }

struct S_DECISION_PLAN_POINT {
  float m_vPoint[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  uint32_t m_dwNode = kAiNoNode;
  float m_fFacing = 0.0f;
};

// False covers both no plan and a plan without a move target. Callers read it differently:
// advancing needs a point, while holding and rallying go ahead without one.
bool DecisionPlanPoint(const S_UNIT_THINK_CONTEXT& context, S_DECISION_PLAN_POINT* pOut) {
  if (!DecisionHasPlan(context.m_pRecord)) return false;
  return ChooseUnitMoveTarget(GetThinkGoalWorld(context), context.m_pRecord, pOut->m_vPoint, &pOut->m_dwNode,
                              &pOut->m_fFacing);
}

bool DecisionAtPlanPoint(const S_UNIT_AI* pRecord, const S_DECISION_PLAN_POINT& plan) {
  // Both tests must pass: a unit in the plan's own node but 3500 from the point has not arrived.
  // The limit itself, 3000, counts as arrived.
  return AreNodesWithin1500(pRecord->m_byNode, plan.m_dwNode) &&
         GetDistanceXZ(pRecord->m_vPos, plan.m_vPoint) <= kDecisionPlanArrival;
}

// The hold tests of roles 8 and 9: true without a plan point, else at it.
bool DecisionShouldHold(const S_UNIT_THINK_CONTEXT& context, uint16_t wRole) {
  // Plan and role come first, so a missing plan point means hold only for a troop that has the
  // role.
  if (!DecisionHasPlan(context.m_pRecord) || !DecisionHasRole(context.m_pRecord, wRole)) return false;
  S_DECISION_PLAN_POINT plan;
  if (!DecisionPlanPoint(context, &plan)) return true;
  return DecisionAtPlanPoint(context.m_pRecord, plan);
}

// The rally tests: true without a plan point, else when O is close to its node.
bool DecisionShouldRally(const S_UNIT_THINK_CONTEXT& context) {
  S_DECISION_PLAN_POINT plan;
  if (!DecisionPlanPoint(context, &plan)) return true;
  // Just the nodes are compared here, so a rally can begin while the unit is still more than 3000
  // from the plan point.
  return AreNodesWithin1500(context.m_pRecord->m_byNode, plan.m_dwNode);
}

// The node a neighbour's centre stands on is deck ground (status 5) while the neighbour
// itself is a wall or gate: such a step is taken only when no plain step leads closer.
bool DecisionIsDeckStep(const S_AREA_NODE* pNodes, uint32_t n) {
  if (pNodes[n].m_nStatus != kDecisionStatusWall && pNodes[n].m_nStatus != kDecisionStatusGate) return false;
  // Both results start at kAreaNodeCount, so a centre with no part node fails the range test below
  // and is not used as an index.
  uint32_t dwMain = kAreaNodeCount;
  uint32_t dwPart = kAreaNodeCount;
  GetAreaNodeAt(pNodes[n].m_vPos, &dwMain, &dwPart);
  return dwPart < kAreaNodeCount && pNodes[dwPart].m_nStatus == kDecisionStatusDeckGround;
}

// The first step from O toward A over all links: A itself over a live link, else the
// neighbour closest to A (plain neighbours before deck ones); 128 when none or while
// A's all-links row is not finished.
uint32_t DecisionFirstStepToward(uint32_t dwFrom, uint32_t dwTo) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwFrom >= kAreaNodeCount || dwTo >= kAreaNodeCount) return kAreaNodeCount;
  // A unit already in the target node gets that node back as its step, not the value for none.
  if (dwFrom == dwTo) return dwFrom;
  const S_AREA_NODE* pNodes = pState->m_AreaNode;
  // A live direct link wins at once, without reading the route costs; a link whose flag is 0 is
  // treated as absent.
  for (const S_AREA_LINK& link : pNodes[dwFrom].m_Link) {
    if (link.m_byNeighbour == dwTo && link.m_byFlag != 0) return dwTo;
  }

  uint32_t dwRow = kRouteRowPublishedAll;
  if (CRouteSearch* pSearch = g_pRouteSearch) {
    // With a route search present, an unfinished row gives no step for now, which callers see as
    // no way to advance during this think.
    if (!pSearch->IsRowDone(dwTo, true)) return kAreaNodeCount;
    // While the search as a whole is still running, this target's all-links row is built on the
    // spot, before the working costs are read below.
    if (!IsRouteSearchComplete(pSearch)) pSearch->BuildAllLinksRow(dwTo);
    dwRow = kRouteRowWorkingAll;
  }
  // The cost from the unit's own node. A neighbour has to be strictly cheaper, so a step leads
  // closer and two nodes of equal cost cannot send the unit back and forth.
  const uint32_t dwRef = pNodes[dwFrom].m_wRoute[dwRow][dwTo];
  const bool bFloors = (GetGameModeState().GetFlags() & kGameModeFlagGimmickFloors) != 0;
  uint32_t dwPlain = kAreaNodeCount;
  uint32_t dwPlainCost = dwRef;
  uint32_t dwDeck = kAreaNodeCount;
  uint32_t dwDeckCost = dwRef;
  for (const S_AREA_LINK& link : pNodes[dwFrom].m_Link) {
    const uint32_t n = link.m_byNeighbour;
    if (n >= kAreaNodeCount || link.m_byFlag == 0) continue;
    const uint32_t dwCost = pNodes[n].m_wRoute[dwRow][dwTo];
    if (dwCost >= dwRef) continue;
    // With own cost 500, plain neighbours at 420 and 380 and a deck one at 300, the plain 380 is
    // returned although the deck is cheaper. With the floors flag off the deck test is skipped and
    // the 300 neighbour wins.
    if (bFloors && DecisionIsDeckStep(pNodes, n) && dwCost < dwDeckCost) {
      dwDeck = n;
      dwDeckCost = dwCost;
    } else if (dwCost < dwPlainCost) {
      dwPlain = n;
      dwPlainCost = dwCost;
    }
  }
  return dwPlain < kAreaNodeCount ? dwPlain : dwDeck;
}

// The record must not be null here; a null troop AI gives false.
bool DecisionIsGarrison(const S_UNIT_AI* pRecord) {
  return pRecord->m_pTroopAi != nullptr && pRecord->m_pTroopAi->m_dwTroop >= kFirstBaseTroop &&
         pRecord->m_pTroopAi->m_dwTroop < kTroopCount;
}

// ---- the mode handlers -------------------------------------------------------------------

void HandleGoToPost(S_UNIT_THINK_CONTEXT& context) {
  // When the unit can engage its target this goes to idle, not straight to the fight; the fight is
  // then chosen by the tree under mode 0.
  if (IsMoveToPostWanted(context)) {
    RunGoToPostBehaviour(context);
  } else {
    RunIdleBehaviour(context);
  }
}

void HandleTroopGoal(S_UNIT_THINK_CONTEXT& context) {
  const S_TROOP_AI* pTroop = context.m_pRecord->m_pTroopAi;
  if (pTroop != nullptr && pTroop->m_dwTacticalOrder == kDecisionOrderMarch) {
    RunTroopGoalBehaviour(context);
  } else {
    RunIdleBehaviour(context);
  }
}

void HandleRejoinTroop(S_UNIT_THINK_CONTEXT& context) {
  if (!ShouldLeaveRejoin(context)) {
    RunRejoinTroopBehaviour(context);
  } else {
    RunIdleBehaviour(context);
  }
}

void HandleSpot(S_UNIT_THINK_CONTEXT& context) {
  if (!ShouldLeaveSpot(context)) {
    RunSpotBehaviour(context);
  } else {
    RunIdleBehaviour(context);
  }
}

void HandleFight(S_UNIT_THINK_CONTEXT& context) {
  // Fight and hold split on whether the unit can move. A unit that becomes immobile during a fight
  // drops to idle, and the tree can then pick hold for it.
  if (DecisionEngages(context) && !IsUnitImmobile(context.m_pRecord)) {
    RunFightBehaviour(context);
  } else {
    RunIdleBehaviour(context);
  }
}

void HandleHold(S_UNIT_THINK_CONTEXT& context) {
  if (DecisionEngages(context) && IsUnitImmobile(context.m_pRecord)) {
    RunHoldBehaviour(context);
  } else {
    RunIdleBehaviour(context);
  }
}

void HandleGate(S_UNIT_THINK_CONTEXT& context) {
  // The leave test includes a random roll, so the outcome can differ between thinks although
  // nothing around the unit has changed.
  if (!ShouldLeaveGate(context)) {
    RunGateBehaviour(context);
  } else {
    RunIdleBehaviour(context);
  }
}

void HandleTroopState10(S_UNIT_THINK_CONTEXT& context) {
  if (DecisionTroopState10(context.m_pRecord)) {
    RunTroopState10Behaviour(context);
  } else {
    RunIdleBehaviour(context);
  }
}

// Mode 9 lasts while the unit works for a plan whose side AI has not started.
void HandlePlanMove(S_UNIT_THINK_CONTEXT& context) {
  const S_UNIT_AI* pRecord = context.m_pRecord;
  const std::span<const S_SIDE_AI> sideAi = DecisionSideAi(context);
  // The plan number is checked against the span before it is used as an index; a plan with no side
  // AI entry counts as not waiting, and the unit idles.
  const bool bWaiting = DecisionHasPlan(pRecord) && pRecord->m_bySidePlan < sideAi.size() &&
                        (sideAi[pRecord->m_bySidePlan].m_byFlags & kSideAiStarted) == 0;
  if (bWaiting) {
    RunPlanMoveBehaviour(context, 9);
  } else {
    RunIdleBehaviour(context);
  }
}

// The test and the mode are template arguments, so each instance has the plain handler signature
// the table needs.
template <bool (*Test)(const S_UNIT_THINK_CONTEXT&), uint32_t kMode>
void HandlePlanMoveMode(S_UNIT_THINK_CONTEXT& context) {
  if (Test(context)) {
    RunPlanMoveBehaviour(context, kMode);
  } else {
    RunIdleBehaviour(context);
  }
}

void HandlePlanRally(S_UNIT_THINK_CONTEXT& context) {
  if (ShouldPlanRally(context)) {
    RunPlanRallyBehaviour(context);
  } else {
    RunIdleBehaviour(context);
  }
}

void HandlePlanFarRally(S_UNIT_THINK_CONTEXT& context) {
  if (ShouldPlanFarRally(context)) {
    RunPlanFarRallyBehaviour(context);
  } else {
    RunIdleBehaviour(context);
  }
}

// Asks the same plan and role question as ShouldPlanStandA and ShouldPlanStandB; a change to one
// belongs in the other, or the mode is entered by one rule and kept by another.
template <uint16_t kRole, uint32_t kMode>
void HandlePlanStand(S_UNIT_THINK_CONTEXT& context) {
  if (DecisionHasPlan(context.m_pRecord) && DecisionHasRole(context.m_pRecord, kRole)) {
    RunPlanStandBehaviour(context, kMode);
  } else {
    RunIdleBehaviour(context);
  }
}

}  // namespace

// The position in this list is the mode number, so a handler has to stay at the index of the mode
// its behaviour stores. The two sets of template arguments must agree with their places too, for
// example 10 for the advance entry.
const PFN_UNIT_BEHAVIOUR_HANDLER UnitBehaviourTable[kUnitModeCount] = {
    &RunUnitDecision,
    &HandleGoToPost,
    &HandleTroopGoal,
    &HandleRejoinTroop,
    &HandleSpot,
    &HandleFight,
    &HandleHold,
    &HandleGate,
    &HandleTroopState10,
    &HandlePlanMove,
    &HandlePlanMoveMode<&ShouldPlanAdvance, 10>,
    &HandlePlanMoveMode<&ShouldPlanHoldIn, 11>,
    &HandlePlanMoveMode<&ShouldPlanHoldOut, 12>,
    &HandlePlanRally,
    &HandlePlanFarRally,
    &HandlePlanStand<kDecisionRoleStandA, 15>,
    &HandlePlanStand<kDecisionRoleStandB, 16>,
};

void RunUnitBehaviourEntry(S_UNIT_THINK_CONTEXT& context, uint32_t dwMode) {
  // The mode is bounded before the lookup. The null test serves the handlers as well, since
  // several of them read the record directly.
  if (context.m_pRecord == nullptr || dwMode >= kUnitModeCount) return;
  UnitBehaviourTable[dwMode](context);
}

void RunUnitDecision(S_UNIT_THINK_CONTEXT& context) {
  S_UNIT_AI* pRecord = context.m_pRecord;
  if (pRecord == nullptr) return;
  // Plan work comes before troop state 10 and before fighting: a unit with a plan engages a target
  // here only when none of the seven plan tests applies. The first match returns, so the order of
  // the lines is the priority.
  if (DecisionHasPlan(pRecord)) {
    // Far rally is asked before rally: a troop with both roles goes far.
    if (ShouldPlanAdvance(context)) return RunPlanMoveBehaviour(context, 10);
    if (ShouldPlanHoldIn(context)) return RunPlanMoveBehaviour(context, 11);
    if (ShouldPlanHoldOut(context)) return RunPlanMoveBehaviour(context, 12);
    if (ShouldPlanFarRally(context)) return RunPlanFarRallyBehaviour(context);
    if (ShouldPlanRally(context)) return RunPlanRallyBehaviour(context);
    if (ShouldPlanStandA(context)) return RunPlanStandBehaviour(context, 15);
    if (ShouldPlanStandB(context)) return RunPlanStandBehaviour(context, 16);
  }
  if (DecisionTroopState10(pRecord)) return RunTroopState10Behaviour(context);
  // Worked out once, so the fight and hold branches below judge the same answer.
  const bool bEngages = DecisionEngages(context);
  const bool bImmobile = IsUnitImmobile(pRecord);
  if (bEngages && !bImmobile) return RunFightBehaviour(context);
  if (bEngages && bImmobile) return RunHoldBehaviour(context);
  if (IsMoveToPostWanted(context)) return RunGoToPostBehaviour(context);
  RunIdleBehaviour(context);
}

// ---- conditions -------------------------------------------------------------------------

bool IsMoveToPostWanted(const S_UNIT_THINK_CONTEXT& context) {
  const S_UNIT_AI* pRecord = context.m_pRecord;
  if (pRecord == nullptr) return false;
  // In troop state 10 a unit already in its goal node has no need to walk; in another node it may
  // still go, provided it has nothing to engage.
  if (DecisionTroopState10(pRecord) && pRecord->m_byNode == pRecord->m_byMoveGoalNode) return false;
  return !DecisionEngages(context);
}

bool ShouldPlanAdvance(const S_UNIT_THINK_CONTEXT& context) {
  const S_UNIT_AI* pRecord = context.m_pRecord;
  S_DECISION_PLAN_POINT plan;
  if (!DecisionPlanPoint(context, &plan)) return false;
  // Arrival ends the advance, which lets the hold tests that follow in the tree take over at the
  // same point.
  if (DecisionAtPlanPoint(pRecord, plan)) return false;
  const uint32_t dwStep = DecisionFirstStepToward(pRecord->m_byNode, plan.m_dwNode);
  // Also true while the route row is unfinished, so an advancing unit may idle for a think until
  // the costs are ready.
  if (dwStep >= kAreaNodeCount) return false;
  // The battle state needs no null test here, because a step below kAreaNodeCount is returned only
  // when it exists. A step into a base node is accepted at once; other steps need flag 2 on the
  // link.
  if (GetBattleState()->m_AreaNode[dwStep].m_byBaseIndex < kDecisionNoBase) return true;
  return IsNodeLinkFlag2(pRecord->m_byNode, dwStep, true);
}

bool ShouldPlanHoldIn(const S_UNIT_THINK_CONTEXT& context) { return DecisionShouldHold(context, kDecisionRoleHoldIn); }

bool ShouldPlanHoldOut(const S_UNIT_THINK_CONTEXT& context) {
  return DecisionShouldHold(context, kDecisionRoleHoldOut);
}

bool ShouldPlanRally(const S_UNIT_THINK_CONTEXT& context) {
  const S_UNIT_AI* pRecord = context.m_pRecord;
  // The near rally is for the troop's leader alone; the far rally below has no such limit, so
  // followers go there too.
  if (!DecisionHasPlan(pRecord) || !DecisionHasRole(pRecord, kDecisionRoleRally) || !IsTroopLeader(pRecord)) {
    return false;
  }
  return DecisionShouldRally(context);
}

bool ShouldPlanFarRally(const S_UNIT_THINK_CONTEXT& context) {
  const S_UNIT_AI* pRecord = context.m_pRecord;
  if (!DecisionHasPlan(pRecord) || !DecisionHasRole(pRecord, kDecisionRoleFarRally)) return false;
  return DecisionShouldRally(context);
}

bool ShouldPlanStandA(const S_UNIT_THINK_CONTEXT& context) {
  return DecisionHasPlan(context.m_pRecord) && DecisionHasRole(context.m_pRecord, kDecisionRoleStandA);
}

bool ShouldPlanStandB(const S_UNIT_THINK_CONTEXT& context) {
  return DecisionHasPlan(context.m_pRecord) && DecisionHasRole(context.m_pRecord, kDecisionRoleStandB);
}

bool ShouldLeaveGate(const S_UNIT_THINK_CONTEXT& context) {
  const S_UNIT_AI* pRecord = context.m_pRecord;
  // The roll is made on each call, so about 65 % of units have left after ten calls (1 - 0.9^10)
  // even if a closed gate is still near.
  if (RandomInt(100) < kDecisionLeaveGatePercent) return true;
  return FindNearestClosedGate(pRecord->m_byNode, GetUnitTroopSide(pRecord), pRecord->m_vPos, kDecisionGateRadius) ==
         kNoGateKey;
}

bool ShouldLeaveSpot(const S_UNIT_THINK_CONTEXT& context) {
  const S_UNIT_AI* pRecord = context.m_pRecord;
  // The node range is tested before the status lookup. A unit that has stepped off its wall or
  // gate node gives up the spot.
  if (pRecord->m_byNode >= kAiNoNode || !IsNodeStatus3Or4(pRecord->m_byNode)) return true;
  return IsUnitEmbodied(pRecord);
}

bool ShouldLeaveRejoin(const S_UNIT_THINK_CONTEXT& context) {
  const S_UNIT_AI* pRecord = context.m_pRecord;
  // A side plan overrides rejoining, so the unit drops to idle and the tree can ask the plan
  // tests.
  if (DecisionHasPlan(pRecord)) return true;
  const S_TROOP_AI* pTroop = pRecord->m_pTroopAi;
  if (pTroop == nullptr) return true;
  const uint32_t dwNode = pRecord->m_byNode;
  if (DecisionIsGarrison(pRecord)) {
    if (pTroop->m_dwMoveState != kDecisionMoveToBase) return true;
    uint32_t dwBaseNode = kAiNoNode;
    uint32_t dwPostNode = kAiNoNode;
    GetGarrisonBaseInfo(pRecord, &dwBaseNode, &dwPostNode);
    if (dwNode == dwBaseNode || dwNode == dwPostNode) return true;
    // Besides standing in the base or post node, a garrison unit stops rejoining from a node whose
    // link to the base node has flag 2.
    return IsNodeLinkFlag2(dwNode, dwBaseNode, false);
  }
  // A guarding unit breaks off for a target it merely has; whether it can engage that target is
  // not asked here.
  if ((pRecord->m_dwFlags & kUnitAiGuarding) != 0 && pRecord->m_pTarget != nullptr) return true;
  if (IsTroopLeader(pRecord) && !IsUnitHoldingGround(pRecord)) return true;
  // The route is followed toward the unit's post node, not the troop's node. No next node means
  // there is no way to walk, so the unit leaves the mode.
  const uint32_t dwNext = GetNextAreaNodeOnRoute(dwNode, pRecord->m_byPostNode, false, false);
  if (dwNext >= kAreaNodeCount) return true;
  if (IsNodeLinkFlag1(dwNode, dwNext)) return true;
  // Still far by node, so the unit keeps rejoining whatever the straight distance. Once the nodes
  // are close the distance decides: 2500 from the post goes on, 1800 stops.
  if (!AreNodesWithin1500(dwNode, pRecord->m_byPostNode)) return false;
  return GetDistanceXZ(pRecord->m_vPos, pRecord->m_vPost) <= kDecisionRejoinArrival;
}
