/*
 * Carries out a behaviour mode for one think by writing the unit record: its mode, moving flag,
 * move goal and waypoint. RunUnitBehaviour picks the behaviour by number; the behaviour stores its
 * mode first, because a mode change clears the moving flag, then sets that flag and ends in a stay
 * or a walk. A stay puts the waypoint on the goal, while a walk asks for the next waypoint toward
 * it. Missing input, such as no troop, no target or no rally hook, falls back to staying in place
 * or to idling. The rally hooks are the one piece of state kept here between thinks.
 */
#include "ai/unit/unit_behaviours.h"

#include <cstring>
#include <span>

#include "app/core/game_random.h"
#include "ai/route/ai_geometry.h"
#include "ai/navigation/area_node_cells.h"
#include "ai/route/area_node_lookup.h"
#include "ai/navigation/battle_spot_places.h"
#include "ai/navigation/destination_choices.h"
#include "ai/route/route_walks.h"
#include "ai/route/stage_probes.h"
#include "ai/unit/unit_ai_think.h"
#include "ai/unit/unit_engagement.h"
#include "ai/unit/unit_goals.h"
#include "ai/unit/unit_waypoints.h"
#include "ai/world/ai_records.h"
#include "ai/world/world_tables.h"
#include "battle/core/battle_state.h"

namespace {

// Both pointers are null until SetUnitBehaviourHooks runs; RunRallyBehaviour tests for that and
// idles.
S_UNIT_BEHAVIOUR_HOOKS g_UnitBehaviourHooks;

// Matched against the order of the target's troop in ShouldHoldAgainst, where it stops a chase.
constexpr uint32_t kBehaviourOrderMarch = 9;
constexpr uint32_t kBehaviourTroopAdvancing = 4;
constexpr uint32_t kBehaviourModeRejoin = 3;
// An area node with a base slot below 24 has a gate entry to test; 24 stands in for no entry when
// there is no battle state or no goal node.
constexpr uint8_t kBehaviourNoGateway = 24;
// The side step of a unit in range, and how close to its spot a unit counts as there.
constexpr float kBehaviourSideStep = 1000.0f;
constexpr float kBehaviourSpotReach = 200.0f;
constexpr float kBehaviourGateRadius = 2000.0f;
// A holding unit chases no target this far from its post.
constexpr float kBehaviourHoldLeash = 8000.0f;

// Taking both sides as references to float[4] keeps sizeof at the full 16 bytes; with pointer
// parameters it would be the size of a pointer. The fourth component is copied too.
void BehaviourCopy(float (&vTo)[4], const float (&vFrom)[4]) { std::memcpy(vTo, vFrom, sizeof(vTo)); }

void SetMoving(S_UNIT_AI* pRecord, bool bMoving) {
  if (bMoving) {
    pRecord->m_dwFlags |= kUnitAiMoving;
  } else {
    pRecord->m_dwFlags &= ~kUnitAiMoving;
  }
}

// Garrison troops are numbered from kFirstBaseTroop up to, but not including, kTroopCount. A unit
// without a troop AI gives false, so callers may ask this before their own null check.
bool IsGarrisonUnit(const S_UNIT_AI* pRecord) {
  return pRecord->m_pTroopAi != nullptr && pRecord->m_pTroopAi->m_dwTroop >= kFirstBaseTroop &&
         pRecord->m_pTroopAi->m_dwTroop < kTroopCount;
}

// Stay: the move goal at the unit with the facing, the waypoint on the goal.
void StayWithFacing(S_UNIT_THINK_CONTEXT& context, float fFacing) {
  S_UNIT_AI* pRecord = context.m_pRecord;
  // The setter gets a local copy, since it may move the goal and the unit's own position must not
  // change with it.
  float vHere[4];
  BehaviourCopy(vHere, pRecord->m_vPos);
  SetUnitMoveGoal(GetThinkGoalWorld(context), pRecord, vHere, pRecord->m_byNode, fFacing);
  // Read back from the record rather than from vHere, so that the waypoint follows a goal the
  // setter has moved.
  BehaviourCopy(pRecord->m_vWaypoint, pRecord->m_vMoveGoal);
  pRecord->m_byWaypointNode = pRecord->m_byMoveGoalNode;
}

// Walk: the move goal at the point, then one waypoint step toward it.
void WalkTo(S_UNIT_THINK_CONTEXT& context, const float (&vPoint)[4], uint32_t dwNode, float fFacing) {
  // Callers pass fields of the record or its troop as vPoint, so the goal is set from a copy. The
  // goal has to be stored before the step, which heads for it.
  float vGoal[4];
  BehaviourCopy(vGoal, vPoint);
  SetUnitMoveGoal(GetThinkGoalWorld(context), context.m_pRecord, vGoal, dwNode, fFacing);
  StepUnitWaypoint(context);
}

// The garrison form of walking to the post, shared by the post, rejoin and embodied fight
// behaviours. The point, node and facing come from GetUnitPostPlacement instead of the record's
// post fields.
void WalkToPostPlacement(S_UNIT_THINK_CONTEXT& context) {
  float vPoint[4];
  uint32_t dwNode = kAiNoNode;
  float fFacing = 0.0f;
  GetUnitPostPlacement(context.m_pRecord, vPoint, &dwNode, &fFacing);
  WalkTo(context, vPoint, dwNode, fFacing);
}

// An immobile unit, and any unit in a mode that cannot run, stands where it is.
void StandStill(S_UNIT_THINK_CONTEXT& context) {
  SetMoving(context.m_pRecord, false);
  StayWithFacing(context, context.m_pRecord->m_fFacing);
}

// The unit waits while the gimmick (a moving floor) it rides is in mid-move.
bool IsAwaitingGimmick(const S_UNIT_AI* pRecord) {
  // The sign is tested before the cast, because a negative number would turn into a huge unsigned
  // gimmick index.
  return pRecord->m_nAwaitedGimmick != kAiNoGimmick && pRecord->m_nAwaitedGimmick >= 0 &&
         IsGimmickInState2(static_cast<uint32_t>(pRecord->m_nAwaitedGimmick));
}

// The fight's reasons to stand facing the target instead of chasing it.
bool ShouldHoldAgainst(const S_UNIT_AI* pRecord, const S_UNIT_AI* pTarget) {
  // The tests run from the target's situation to the unit's own, and the first that applies
  // decides. Without a target troop the first two are skipped.
  const S_TROOP_AI* pTargetTroop = pTarget->m_pTroopAi;
  if (pTargetTroop != nullptr) {
    if (pTargetTroop->m_dwTacticalOrder == kBehaviourOrderMarch) return true;
    // An advancing troop's member is left alone unless it is blocked ahead; a blocked one can
    // still be chased if the later tests allow it.
    if (pTargetTroop->m_dwMoveState == kBehaviourTroopAdvancing && (pTarget->m_dwFlags & kUnitAiBlockedAhead) == 0) {
      return true;
    }
  }
  if (pTarget->m_dwMode == kBehaviourModeRejoin) return true;
  if ((pRecord->m_dwFlags & kUnitAiWallPost) != 0) return true;
  // One of these three flags is enough to lift the leash tests below, even for a unit that is
  // holding ground.
  constexpr uint32_t kFreeToLeave = kUnitAiGuarding | kUnitAiPostUnreachable | kUnitAiBlockedAhead;
  if (!IsUnitHoldingGround(pRecord) || (pRecord->m_dwFlags & kFreeToLeave) != 0) return false;
  // The leash is measured from the post, not from the unit. A unit 3000 out with a target 6000
  // further along the same line is 9000 from its post, beyond 8000, so it holds.
  return (pTarget->m_byNode < kAiNoNode && IsNodeStatus3Or4(pTarget->m_byNode)) ||
         !AreNodesWithin1500(pTarget->m_byNode, pRecord->m_byPostNode) ||
         GetDistanceXZ(pTarget->m_vPos, pRecord->m_vPost) > kBehaviourHoldLeash;
}

// The in-range side step: 90, 180 or 270 degrees off the yaw to the target, kept only
// when the point lies in the unit's node and its area cell is not blocked.
void ChooseSideStep(const S_UNIT_THINK_CONTEXT& context, float fYaw, float (&vOut)[4]) {
  const S_UNIT_AI* pRecord = context.m_pRecord;
  // k runs from 1 to 3; leaving out 0 means the step does not go straight at the target.
  const uint32_t k = RandomInt(3) + 1;
  float fAngle = static_cast<float>(static_cast<double>(fYaw) + static_cast<double>(k) * zeb2::kHalfPi);
  // Brings the angle back to the range above -pi up to pi. With a yaw of 2.0 and k = 2 the sum is
  // about 5.14, which becomes about -1.14. One turn is enough for a yaw already within that range.
  if (fAngle > zeb2::kPi) {
    fAngle = static_cast<float>(static_cast<double>(fAngle) - zeb2::kTwoPi);
  } else if (fAngle <= -zeb2::kPi) {
    fAngle = static_cast<float>(static_cast<double>(fAngle) + zeb2::kTwoPi);
  }
  float vStep[4];
  OffsetPositionByAngle(pRecord->m_vPos, fAngle, kBehaviourSideStep, vStep);
  uint32_t dwMain = kAiNoNode;
  uint32_t dwPart = kAiNoNode;
  GetAreaNodeAt(vStep, &dwMain, &dwPart);
  const CNavigationMap* pMap = GetThinkGoalWorld(context).m_pNavMap;
  // The point may match either the main or the part node found there. Staying in the unit's node
  // lets RunFightBehaviour pass m_byNode as the goal node.
  const bool bInNode = dwMain == pRecord->m_byNode || dwPart == pRecord->m_byNode;
  if (bInNode && pMap != nullptr && !IsAreaCellBlockedAt(*pMap, vStep)) {
    BehaviourCopy(vOut, vStep);
  } else {
    // A rejected step, or a world without a navigation map, gives the unit's own place, so it
    // stays put for this think and may draw another direction next time.
    BehaviourCopy(vOut, pRecord->m_vPos);
  }
}

// Side plan s's side AI, or null when there is none to read.
const S_SIDE_AI* SideAiOf(const S_UNIT_THINK_CONTEXT& context, uint32_t dwPlan) {
  // The bound is the span's real size, so an empty span gives null for whatever plan number is
  // passed. The result points into the span and is not a copy.
  const std::span<const S_SIDE_AI> sideAi = GetThinkGoalWorld(context).m_SideAi;
  return dwPlan < sideAi.size() ? &sideAi[dwPlan] : nullptr;
}

using PFN_RALLY_POINT = void (*)(const S_SIDE_AI&, float (&)[4], uint32_t*, float*);

// Modes 13 and 14: the plan the troop has a role in names the side AI. A troop with no
// such plan, or a rally point nobody provides, idles instead.
void RunRallyBehaviour(S_UNIT_THINK_CONTEXT& context, uint32_t dwMode, PFN_RALLY_POINT pfnRally) {
  S_UNIT_AI* pRecord = context.m_pRecord;
  const auto pfnFindPlan = GetUnitThinkHooks().m_pfnFindSidePlanOfTroopRole;
  const uint32_t dwPlan =
      pfnFindPlan != nullptr && pRecord->m_pTroopAi != nullptr ? pfnFindPlan(pRecord->m_pTroopAi->m_dwTroop) : kAiNoSide;
  const S_SIDE_AI* pSide = SideAiOf(context, dwPlan);
  // Idling is decided before the rally mode is stored, so the record ends up in mode 0 and does
  // not pass through 13 or 14, which would reset the timer and waypoint on the way.
  if (pSide == nullptr || pfnRally == nullptr) return RunIdleBehaviour(context);
  SetUnitBehaviourMode(context, dwMode);
  SetMoving(pRecord, true);
  // These defaults are what WalkTo receives for an output the rally function leaves unwritten.
  float vPoint[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  uint32_t dwNode = kAiNoNode;
  float fFacing = 0.0f;
  pfnRally(*pSide, vPoint, &dwNode, &fFacing);
  WalkTo(context, vPoint, dwNode, fFacing);
}

}  // namespace

// Replaces both hooks at once: a pointer left null in the argument unregisters that rally point.
void SetUnitBehaviourHooks(const S_UNIT_BEHAVIOUR_HOOKS& hooks) { g_UnitBehaviourHooks = hooks; }

const S_UNIT_BEHAVIOUR_HOOKS& GetUnitBehaviourHooks() { return g_UnitBehaviourHooks; }

// Behaviours call this before SetMoving; the other way round, a mode change would wipe the moving
// flag just set.
void SetUnitBehaviourMode(S_UNIT_THINK_CONTEXT& context, uint32_t dwMode) {
  S_UNIT_AI* pRecord = context.m_pRecord;
  // A mode that is run again think after think skips this block and keeps its timer, waypoint and
  // cached cell.
  if (dwMode != pRecord->m_dwMode) {
    pRecord->m_dwBehaviourTimer = 0;
    BehaviourCopy(pRecord->m_vWaypoint, pRecord->m_vPos);
    pRecord->m_byWaypointNode = pRecord->m_byNode;
    pRecord->m_dwFlags &= ~(kUnitAiMoving | kUnitAiCachedCell);
  }
  pRecord->m_dwMode = dwMode;
}

void StepUnitWaypoint(S_UNIT_THINK_CONTEXT& context) {
  S_UNIT_AI* pRecord = context.m_pRecord;
  float vPoint[4];
  uint32_t dwNode = kAiNoNode;
  NextUnitWaypoint(GetThinkGoalWorld(context), pRecord, vPoint, &dwNode);
  BehaviourCopy(pRecord->m_vWaypoint, vPoint);
  // The node is clamped before it is narrowed to a byte: 300 cast directly would become 44 and
  // look like a real area node.
  pRecord->m_byWaypointNode = static_cast<uint8_t>(dwNode < kAiNoNode ? dwNode : kAiNoNode);
}

bool IsTargetInGarrisonGround(const S_UNIT_THINK_CONTEXT& context) {
  const S_UNIT_AI* pRecord = context.m_pRecord;
  if (!IsGarrisonUnit(pRecord)) return true;
  const S_UNIT_AI* pTarget = pRecord->m_pTarget;
  // No target, or a target off the area nodes, counts as outside the garrison's ground, so
  // RunFightBehaviour turns to face it and does not chase.
  if (pTarget == nullptr || pTarget->m_byNode >= kAiNoNode) return false;
  uint32_t dwBaseNode = kAiNoNode;
  uint32_t dwPostNode = kAiNoNode;
  GetGarrisonBaseInfo(pRecord, &dwBaseNode, &dwPostNode);
  return pTarget->m_byNode == dwBaseNode || pTarget->m_byNode == dwPostNode;
}

bool IsUnitEmbodied(const S_UNIT_AI* pRecord) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || pRecord == nullptr || pRecord->m_dwUnit >= kUnitCount) return false;
  const S_UNIT& unit = pState->m_Unit[pRecord->m_dwUnit];
  // Bit 0 must survive both masks: 1 and 3 give true, while 3 and 2 share only bit 1 and give
  // false.
  return (unit.m_dwFirstMask & unit.m_dwSecondMask & 1u) != 0;
}

void RunUnitBehaviour(S_UNIT_THINK_CONTEXT& context, uint32_t dwMode) {
  // The behaviours below use the record without testing it, so code that calls one directly must
  // have a record.
  if (context.m_pRecord == nullptr) return;
  switch (dwMode) {
    case 0: return RunIdleBehaviour(context);
    case 1: return RunGoToPostBehaviour(context);
    case 2: return RunTroopGoalBehaviour(context);
    case 3: return RunRejoinTroopBehaviour(context);
    case 4: return RunSpotBehaviour(context);
    case 5: return RunFightBehaviour(context);
    case 6: return RunHoldBehaviour(context);
    case 7: return RunGateBehaviour(context);
    case 8: return RunTroopState10Behaviour(context);
    case 9:
    case 10:
    case 11:
    case 12: return RunPlanMoveBehaviour(context, dwMode);
    case 13: return RunPlanRallyBehaviour(context);
    case 14: return RunPlanFarRallyBehaviour(context);
    case 15:
    case 16: return RunPlanStandBehaviour(context, dwMode);
    // An unknown mode leaves the record as it was, stored mode included.
    default: return;
  }
}

void RunIdleBehaviour(S_UNIT_THINK_CONTEXT& context) {
  S_UNIT_AI* pRecord = context.m_pRecord;
  // The mode is stored before the immobile test, so an immobile unit is in mode 0 as well and its
  // timer restarts on entry.
  SetUnitBehaviourMode(context, 0);
  if (IsUnitImmobile(pRecord)) return StandStill(context);
  StayWithFacing(context, pRecord->m_fFacing);
  // The goal setter may have moved the goal (out of a gateway node, onto a path point):
  // then the unit walks there.
  bool bAtGoal = pRecord->m_byNode == pRecord->m_byMoveGoalNode;
  // Exact float comparison works here because the goal is a plain copy of the position unless the
  // setter changed it. The fourth component is compared too.
  for (int i = 0; i < 4; ++i) bAtGoal = bAtGoal && pRecord->m_vMoveGoal[i] == pRecord->m_vPos[i];
  SetMoving(pRecord, !bAtGoal);
}

void RunGoToPostBehaviour(S_UNIT_THINK_CONTEXT& context) {
  S_UNIT_AI* pRecord = context.m_pRecord;
  SetUnitBehaviourMode(context, 1);
  if (IsUnitImmobile(pRecord)) return StandStill(context);
  SetMoving(pRecord, true);
  // While the gimmick moves, the goal and waypoint are left alone and just the moving flag drops,
  // so the walk resumes on a later think.
  if (IsAwaitingGimmick(pRecord)) return SetMoving(pRecord, false);
  if (IsGarrisonUnit(pRecord)) return WalkToPostPlacement(context);
  const S_TROOP_AI* pTroop = pRecord->m_pTroopAi;
  float fFacing = pRecord->m_fFacing;
  // The leader faces the way the troop's step target asks; followers take the facing the troop has
  // now.
  if (pTroop != nullptr) fFacing = IsTroopLeader(pRecord) ? pTroop->m_fStepFacing : pTroop->m_fFacing;
  WalkTo(context, pRecord->m_vPost, pRecord->m_byPostNode, fFacing);
}

void RunTroopGoalBehaviour(S_UNIT_THINK_CONTEXT& context) {
  S_UNIT_AI* pRecord = context.m_pRecord;
  SetUnitBehaviourMode(context, 2);
  SetMoving(pRecord, true);
  const S_TROOP_AI* pTroop = pRecord->m_pTroopAi;
  if (pTroop == nullptr) return StayWithFacing(context, pRecord->m_fFacing);
  const uint32_t dwSide = GetUnitTroopSide(pRecord);
  const std::span<const S_SIDE_AI> sideAi = GetThinkGoalWorld(context).m_SideAi;
  float vGoal[4];
  // The troop's step target is the first choice; the gateway search below overwrites the point and
  // node when that target is refused.
  BehaviourCopy(vGoal, pTroop->m_vStepPoint);
  uint32_t dwGoalNode = pTroop->m_byStepNode;
  const CBattleState* pState = GetBattleState();
  const uint32_t dwEntry =
      pState != nullptr && dwGoalNode < kAiNoNode ? pState->m_AreaNode[dwGoalNode].m_byBaseSlot : kBehaviourNoGateway;
  // The step node is kept if it has a gate entry, that gate is open for the side, and the route
  // there meets no hostile base or block. The slot range is tested first, since the value is then
  // used as the gate entry.
  const bool bKeep = dwEntry < kBehaviourNoGateway && IsGateNodeOpenFor(dwEntry, dwSide) &&
                     !RouteMeetsHostileBaseOrBlock(sideAi, dwSide, pRecord->m_byNode, dwGoalNode, true);
  if (!bKeep) FindNearestGatewayNode(sideAi, pRecord->m_byNode, dwSide, pRecord->m_vPos, vGoal, &dwGoalNode);
  WalkTo(context, vGoal, dwGoalNode, pRecord->m_fFacing);
}

void RunRejoinTroopBehaviour(S_UNIT_THINK_CONTEXT& context) {
  S_UNIT_AI* pRecord = context.m_pRecord;
  SetUnitBehaviourMode(context, 3);
  SetMoving(pRecord, true);
  if (IsAwaitingGimmick(pRecord)) return SetMoving(pRecord, false);
  // Asked before the troop null check below, which is fine because a garrison unit by definition
  // has a troop AI.
  if (IsGarrisonUnit(pRecord)) return WalkToPostPlacement(context);
  const S_TROOP_AI* pTroop = pRecord->m_pTroopAi;
  if (pTroop == nullptr) return StayWithFacing(context, pRecord->m_fFacing);
  // Followers of a troop on a wall or gate walk to its goal, not after its leader.
  const bool bToGoal = IsTroopLeader(pRecord) || (pTroop->m_byNode < kAiNoNode && IsNodeStatus3Or4(pTroop->m_byNode));
  if (bToGoal) return WalkTo(context, pTroop->m_vStepPoint, pTroop->m_byStepNode, pTroop->m_fStepFacing);
  WalkTo(context, pTroop->m_vPos, pTroop->m_byNode, pTroop->m_fFacing);
}

void RunSpotBehaviour(S_UNIT_THINK_CONTEXT& context) {
  S_UNIT_AI* pRecord = context.m_pRecord;
  SetUnitBehaviourMode(context, 4);
  SetMoving(pRecord, true);
  float vGoal[4];
  // The unit's own place is the goal when there are no spot tables or no entry matches.
  BehaviourCopy(vGoal, pRecord->m_vPos);
  uint32_t dwGoalNode = pRecord->m_byNode;
  const S_BATTLE_SPOT_TABLES* pSpots = context.m_pWorld != nullptr ? context.m_pWorld->m_pSpots : nullptr;
  if (pSpots != nullptr) {
    const int32_t nKey = PickNearestSpotByRoute(*pSpots, pRecord->m_byNode, pRecord->m_vPos);
    for (const S_BATTLE_SPOT& spot : pSpots->m_B) {
      // A negative key skips the whole table. Otherwise the first entry with a valid node and the
      // chosen key is used.
      if (nKey < 0 || spot.m_byNode >= kAiNoNode || spot.m_nKey != nKey) continue;
      BehaviourCopy(vGoal, spot.m_vPos);
      dwGoalNode = spot.m_byNode;
      break;
    }
  }
  WalkTo(context, vGoal, dwGoalNode, pRecord->m_fFacing);
  // Arrival is measured against the stored move goal, which the setter may have shifted from the
  // spot. The distance ignores height, so the node has to match as well. This function sets the
  // flag but does not clear it.
  if (pRecord->m_byNode == pRecord->m_byMoveGoalNode &&
      GetDistanceXZ(pRecord->m_vPos, pRecord->m_vMoveGoal) <= kBehaviourSpotReach) {
    pRecord->m_dwFlags |= kUnitAiAtSpot;
  }
}

void RunFightBehaviour(S_UNIT_THINK_CONTEXT& context) {
  S_UNIT_AI* pRecord = context.m_pRecord;
  SetUnitBehaviourMode(context, 5);
  SetMoving(pRecord, true);
  // An embodied unit's actor fights through its officer action AI: the unit keeps to its
  // post.
  if (IsUnitEmbodied(pRecord)) {
    if (IsGarrisonUnit(pRecord)) return WalkToPostPlacement(context);
    return WalkTo(context, pRecord->m_vPost, pRecord->m_byPostNode, pRecord->m_fFacing);
  }
  const S_UNIT_AI* pTarget = pRecord->m_pTarget;
  if (pTarget == nullptr) return StayWithFacing(context, pRecord->m_fFacing);
  const float fYaw = GetYawTo(pRecord->m_vPos, pTarget->m_vPos);
  // Asked before the range test, so a unit that should hold turns to its target without
  // side-stepping.
  if (ShouldHoldAgainst(pRecord, pTarget)) return StayWithFacing(context, fYaw);

  // In range the unit shifts sideways while its goal facing stays on the target; the target's
  // place is the goal only beyond attack range.
  if (GetDistanceXZ(pRecord->m_vPos, pTarget->m_vPos) <= GetUnitAttackRange(pRecord)) {
    float vStep[4];
    ChooseSideStep(context, fYaw, vStep);
    return WalkTo(context, vStep, pRecord->m_byNode, fYaw);
  }
  if (!IsTargetInGarrisonGround(context)) return StayWithFacing(context, fYaw);
  // The chase goal is the target itself, not moved by the goal setter.
  BehaviourCopy(pRecord->m_vMoveGoal, pTarget->m_vPos);
  // Without the setter, the point, node and facing must be written by hand, and before the step
  // that reads the goal.
  pRecord->m_byMoveGoalNode = pTarget->m_byNode;
  pRecord->m_fGoalFacing = fYaw;
  StepUnitWaypoint(context);
}

void RunHoldBehaviour(S_UNIT_THINK_CONTEXT& context) {
  SetUnitBehaviourMode(context, 6);
  StandStill(context);
}

void RunGateBehaviour(S_UNIT_THINK_CONTEXT& context) {
  S_UNIT_AI* pRecord = context.m_pRecord;
  SetUnitBehaviourMode(context, 7);
  SetMoving(pRecord, true);
  const int32_t nGate =
      FindNearestClosedGate(pRecord->m_byNode, GetUnitTroopSide(pRecord), pRecord->m_vPos, kBehaviourGateRadius);
  // The slot is written only when a gate is found, so an earlier key stays there otherwise.
  if (nGate != kNoGateKey) pRecord->m_nActionSlot[1] = nGate;
  StayWithFacing(context, pRecord->m_fFacing);
}

void RunTroopState10Behaviour(S_UNIT_THINK_CONTEXT& context) {
  S_UNIT_AI* pRecord = context.m_pRecord;
  SetUnitBehaviourMode(context, 8);
  SetMoving(pRecord, true);
  const S_TROOP_AI* pTroop = pRecord->m_pTroopAi;
  if (pTroop == nullptr) return StayWithFacing(context, pRecord->m_fFacing);
  WalkTo(context, pTroop->m_vStepPoint, pTroop->m_byStepNode, pTroop->m_fStepFacing);
}

void RunPlanMoveBehaviour(S_UNIT_THINK_CONTEXT& context, uint32_t dwMode) {
  S_UNIT_AI* pRecord = context.m_pRecord;
  // Entering mode 12 clears the moving flag here, and nothing below sets it again.
  SetUnitBehaviourMode(context, dwMode);
  if ((dwMode == 9 || dwMode == 10) && IsUnitImmobile(pRecord)) return StandStill(context);
  // Mode 12 holds out: its goal is set but the unit is left standing.
  if (dwMode != 12) SetMoving(pRecord, true);
  float vPoint[4];
  uint32_t dwNode = kAiNoNode;
  float fFacing = 0.0f;
  // With no move target the unit's own place, node and facing are used; vPoint holds no value
  // until one of the two fills it.
  if (!ChooseUnitMoveTarget(GetThinkGoalWorld(context), pRecord, vPoint, &dwNode, &fFacing)) {
    BehaviourCopy(vPoint, pRecord->m_vPos);
    dwNode = pRecord->m_byNode;
    fFacing = pRecord->m_fFacing;
  }
  WalkTo(context, vPoint, dwNode, fFacing);
}

void RunPlanRallyBehaviour(S_UNIT_THINK_CONTEXT& context) {
  // The hook is read at call time, so a later registration takes effect on the next think.
  RunRallyBehaviour(context, 13, g_UnitBehaviourHooks.m_pfnGetSideAiRallyPoint);
}

void RunPlanFarRallyBehaviour(S_UNIT_THINK_CONTEXT& context) {
  RunRallyBehaviour(context, 14, g_UnitBehaviourHooks.m_pfnGetSideAiRallyPointFar);
}

void RunPlanStandBehaviour(S_UNIT_THINK_CONTEXT& context, uint32_t dwMode) {
  SetUnitBehaviourMode(context, dwMode);
  // The moving flag is set even though the goal is the unit's own place, unlike StandStill, which
  // clears it.
  SetMoving(context.m_pRecord, true);
  StayWithFacing(context, context.m_pRecord->m_fFacing);
}
