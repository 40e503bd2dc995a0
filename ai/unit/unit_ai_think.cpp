/*
 * Keeps a unit's AI record in step with the battle and decides what the unit does next.
 * TickUnitAiRecord copies node, position and facing from the battle unit; ThinkUnitAi then works
 * from that copy, and on the frames where its countdown runs out it renews the unit's situation,
 * target and behaviour mode, runs the behaviour, and derives the action request and stand goal
 * from the result. SyncUnitAiRecord carries a player unit's place over to its troop and reports
 * ambushes through a hook. The steps talk to each other through the record's flags, so their order
 * matters. Units driven by a player get the situation steps and a target, but no behaviour.
 */
#include "ai/unit/unit_ai_think.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "app/core/game_random.h"
#include "ai/officer/attack_party_table.h"
#include "ai/officer/officer_ai_record.h"
#include "ai/route/ai_geometry.h"
#include "ai/route/area_node_lookup.h"
#include "ai/navigation/battle_spot_places.h"
#include "ai/navigation/destination_choices.h"
#include "ai/navigation/goal_points.h"
#include "ai/navigation/navigation_map.h"
#include "ai/route/route_search.h"
#include "ai/route/route_walks.h"
#include "ai/route/stage_probes.h"
#include "ai/troop/troop_think.h"
#include "ai/unit/unit_ai_record.h"
#include "ai/unit/unit_behaviours.h"
#include "ai/unit/unit_decision.h"
#include "ai/unit/unit_engagement.h"
#include "ai/unit/unit_goals.h"
#include "ai/unit/unit_think_context.h"
#include "ai/world/ai_records.h"
#include "ai/world/ai_world_parts.h"
#include "battle/core/area_grid.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/core/side_plan.h"
#include "battle/records/base_record.h"
#include "battle/services/battle_ai_services.h"
#include "battle/troops/player_info.h"

// The member spawner scatters a unit's members while the unit has a target.
static_assert(kUnitAiFlagScatterSpawn == kUnitAiHasTarget);

namespace {

// One set of hooks serves all units. Each call tests its own pointer first, so an unset hook means
// no side plan by troop role, no party area or no engagement report.
S_UNIT_THINK_HOOKS g_UnitThinkHooks;

// Calls of ThinkUnitAi from one full think to the next.
constexpr uint32_t kThinkPeriod = 36;
// Frames between two requests for a fresh target search; the same beat drives the crossing timer
// and the clearing of kUnitAiPostUnreachable.
constexpr uint32_t kThinkNowPeriod = 60;
constexpr uint8_t kThinkCrossingSeconds = 5;
// Empty target searches counted before a unit is long idle: ten raise the count to 10, and the
// next empty one sets the flag.
constexpr uint8_t kThinkLongIdleThinks = 10;
constexpr uint32_t kThinkOfficerTroops = 36;
// FindTargetInTroop looks at no more than this many members, from the front of the list, so in a
// troop of 25 the last 15 are not considered there.
constexpr uint32_t kThinkTroopMemberScan = 10;
constexpr float kThinkMapMax = 95999.0f;

// Troop AI orders and states the think asks about.
constexpr uint32_t kThinkTacticalHoldPoint = 5;
constexpr uint32_t kThinkTacticalHoldSpot = 6;
constexpr uint32_t kThinkTacticalTroopGoal = 9;
constexpr uint32_t kThinkMoveWaitBySpot = 3;
constexpr uint32_t kThinkMoveMarch = 4;
constexpr uint32_t kThinkMoveChaseTroop = 6;
constexpr uint32_t kThinkMoveHuntTroop = 7;
constexpr uint32_t kThinkMoveToBase = 9;

// Behaviour modes the choice and the action request name.
enum : uint32_t {
  kThinkModeTroopGoal = 2,
  kThinkModeRejoin = 3,
  kThinkModeSpot = 4,
  kThinkModeFight = 5,
  kThinkModeHold = 6,
  kThinkModeGate = 7,
  kThinkModeTroopState10 = 8,
  kThinkModePlanMove = 9,
  kThinkModePlanHoldIn = 11,
  kThinkModePlanHoldOut = 12,
  kThinkModePlanFarRally = 14,
  kThinkModePlanStandA = 15,
  kThinkModePlanStandB = 16,
};

// Rolls below this number skip the gate check, so a higher value makes the mode rarer: 80 lets
// about one think in five go on. kThinkSpotChance works the same way.
constexpr uint32_t kThinkGateChance = 80;
constexpr uint32_t kThinkSpotChance = 80;
constexpr uint32_t kThinkLoneSearchSkip = 95;
constexpr float kThinkGateRadius = 2000.0f;
constexpr float kThinkSpotRadius = 2000.0f;
constexpr float kThinkRejoinDistance = 8000.0f;
constexpr float kThinkGuardPlayerDistance = 500.0f;
constexpr float kThinkTargetPenalty = 3000.0f;

const S_UNIT* ThinkUnitOf(const S_UNIT_AI* pRecord) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || pRecord == nullptr || pRecord->m_dwUnit >= kUnitCount) return nullptr;
  return &pState->m_Unit[pRecord->m_dwUnit];
}

// Gives kTroopCount when there is no valid troop. That value is out of range as an index, so
// callers pass it on to functions that test the bound.
uint32_t ThinkTroopIndexOf(const S_UNIT_AI* pRecord) {
  const S_UNIT* pUnit = ThinkUnitOf(pRecord);
  return pUnit != nullptr && pUnit->m_dwTroop < kTroopCount ? pUnit->m_dwTroop : kTroopCount;
}

bool IsThinkGarrison(uint32_t dwTroop) { return dwTroop >= kFirstBaseTroop && dwTroop < kTroopCount; }

bool IsThinkGameFlag(uint32_t dwFlag) { return GetGameModeState().TestFlags(dwFlag); }

void CopyThinkPoint(float (&vTo)[4], const float (&vFrom)[4]) { std::memcpy(vTo, vFrom, sizeof(vTo)); }

bool IsThinkRecordActive(const S_UNIT_AI* pRecord) {
  return pRecord != nullptr && (pRecord->m_dwFlags & kUnitAiActive) != 0;
}

// The unit's place in its troop's member list; 30 when it is not listed.
uint32_t ThinkMemberNumber(const S_TROOP& troop, uint32_t dwUnit) {
  // The smaller of count and capacity bounds the walk, which keeps it inside the list's storage
  // even when the count is larger.
  const uint32_t dwCount = std::min(troop.m_Members.m_dwCount, troop.m_Members.m_dwCapacity);
  for (uint32_t i = 0; i < dwCount && troop.m_Members.m_pElement != nullptr; ++i) {
    if (troop.m_Members.m_pElement[i] == dwUnit) return i;
  }
  return 30;
}

std::span<const S_TROOP_AI> ThinkTroopAi(const S_UNIT_THINK_CONTEXT& context) {
  if (context.m_pWorld == nullptr || context.m_pWorld->m_pTroopAi == nullptr) return {};
  return {context.m_pWorld->m_pTroopAi, kTroopCount};
}

S_UNIT_AI* ThinkUnitAiAt(const S_UNIT_THINK_CONTEXT& context, uint32_t dwUnit) {
  if (context.m_pWorld == nullptr || context.m_pWorld->m_pUnitAi == nullptr || dwUnit >= kUnitCount) return nullptr;
  return &context.m_pWorld->m_pUnitAi[dwUnit];
}

uint32_t ThinkFrame(const S_UNIT_THINK_CONTEXT& context) {
  return context.m_pWorld != nullptr ? context.m_pWorld->m_dwFrame : 0;
}

// Without the hook or a valid troop the answer is kAiNoSide; callers compare the result with
// kSideCount before they index the side plans.
uint32_t ThinkSidePlanOfTroop(uint32_t dwTroop) {
  if (g_UnitThinkHooks.m_pfnFindSidePlanOfTroopRole == nullptr || dwTroop >= kTroopCount) return kAiNoSide;
  return g_UnitThinkHooks.m_pfnFindSidePlanOfTroopRole(dwTroop);
}

uint8_t ThinkNodeBaseIndex(uint32_t dwNode) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwNode >= kAreaNodeCount) return kAiNoBase;
  return pState->m_AreaNode[dwNode].m_byBaseIndex;
}

// One candidate of a target search: kept when strictly better than the best so far.
struct S_THINK_TARGET_PICK {
  S_UNIT_AI* m_pBest = nullptr;
  float m_fBest = 0.0f;
  void Offer(const S_UNIT_AI* pRecord, S_UNIT_AI* pCandidate) {
    const float fScore = ScoreUnitTarget(pRecord, pCandidate);
    // Lower scores win. The first candidate is taken whatever its score, and a later one with an
    // equal score does not replace it, so list order settles ties.
    if (m_pBest == nullptr || fScore < m_fBest) {
      m_pBest = pCandidate;
      m_fBest = fScore;
    }
  }
};

// The order counts: the flow heading is renewed before CheckUnitCachedCell tests the cell against
// it, and the post before UpdateUnitSituationFlags measures how far the unit is from its post
// node.
void RunThinkSituationSteps(S_UNIT_THINK_CONTEXT& context) {
  S_UNIT_AI* pRecord = context.m_pRecord;
  UpdateUnitFlowHeading(pRecord);
  UpdateUnitPost(context);
  UpdateUnitSituationFlags(context);
  CheckUnitCachedCell(pRecord);
  UpdateUnitPartyArea(pRecord);
  UpdateUnitSidePlan(pRecord);
}

// A player's unit watches the opponent its officer is linked to.
void TakePlayerTarget(S_UNIT_AI* pRecord, uint32_t dwSlot) {
  // The old target goes first, so that each early return below leaves the unit with neither a
  // target nor the flag. Pointer and flag have to change together.
  pRecord->m_dwFlags &= ~kUnitAiHasTarget;
  pRecord->m_pTarget = nullptr;
  const int32_t nOfficer = GetPlayerInfo().m_Player[dwSlot].m_nOfficer;
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  if (nOfficer < 0 || nOfficer >= static_cast<int32_t>(kOfficerAiCount) || pParts == nullptr ||
      pParts->m_pOfficerAi == nullptr) {
    return;
  }
  const S_OFFICER_AI& officer = pParts->m_pOfficerAi[nOfficer];
  if ((officer.m_dwFlags & kOfficerAiLinked) == 0 || officer.m_pLinked == nullptr) return;
  S_UNIT_AI* pTarget = officer.m_pLinked->m_pUnitAi;
  // The linked officer may have no unit record or one that is out of play; the test covers null as
  // well as inactive.
  if (!IsThinkRecordActive(pTarget)) return;
  pRecord->m_pTarget = pTarget;
  pRecord->m_dwFlags |= kUnitAiHasTarget;
}

}  // namespace

void SetUnitThinkHooks(const S_UNIT_THINK_HOOKS& hooks) { g_UnitThinkHooks = hooks; }

const S_UNIT_THINK_HOOKS& GetUnitThinkHooks() { return g_UnitThinkHooks; }

// ---- per frame ---------------------------------------------------------------------------

void TickUnitAiRecord(S_UNIT_AI* pRecord, uint32_t dwFrame) {
  if (pRecord == nullptr) return;
  // A unit out of play keeps its last node and position but loses the active flag. That alone
  // stops its thinking and syncing, and makes other units drop it as a target.
  if (!IsUnitInPlay(pRecord->m_dwUnit)) {
    pRecord->m_dwFlags &= ~kUnitAiActive;
    return;
  }
  pRecord->m_dwFlags |= kUnitAiActive;
  // The timer falls on frames divisible by 60, not 60 frames after the crossing. With a start of 5
  // the flag therefore lasts 241 to 300 frames: a crossing at frame 59 ends at 300, one at frame
  // 60 ends at 360.
  if ((pRecord->m_dwFlags & kUnitAiOneWayEntry) != 0 && dwFrame % kThinkNowPeriod == 0) {
    if (pRecord->m_byCrossingTimer > 0) --pRecord->m_byCrossingTimer;
    if (pRecord->m_byCrossingTimer == 0) pRecord->m_dwFlags &= ~kUnitAiOneWayEntry;
  }
  // The pointer cannot be null here, since IsUnitInPlay has checked both the battle state and the
  // unit number.
  const S_UNIT& unit = *ThinkUnitOf(pRecord);
  // The old node must be read before m_byNode is overwritten below, or no crossing would ever be
  // seen.
  const uint32_t dwOld = pRecord->m_byNode;
  const uint32_t dwNew = unit.m_dwAreaNode < kAiNoNode ? unit.m_dwAreaNode : kAiNoNode;
  // Entered over a one-way link: no usable way leads back.
  if (dwOld != dwNew && !IsNodeStatus3Or4(dwOld) && IsNodeLinkFlag2(dwOld, dwNew, true) &&
      IsNodeLinkFlag0(dwNew, dwOld, true)) {
    pRecord->m_dwFlags |= kUnitAiOneWayEntry;
    pRecord->m_byCrossingTimer = kThinkCrossingSeconds;
  }
  pRecord->m_byNode = static_cast<uint8_t>(dwNew);
  CopyThinkPoint(pRecord->m_vPos, unit.m_vPos);
  pRecord->m_fFacing = unit.m_fValue6;
  // In node 0 the record takes the point and node of a nearby cell, or failing that of the nearest
  // area node, so m_vPos can differ from the battle unit's own position. If both searches fail,
  // node 0 and the true position stay.
  if (pRecord->m_byNode == 0) {
    float vPoint[4];
    if (FindNearbyAreaCellPoint(pRecord->m_vPos, vPoint) || FindNearestAreaNodePoint(pRecord->m_vPos, vPoint)) {
      CopyThinkPoint(pRecord->m_vPos, vPoint);
      const uint32_t dwNode = GetAreaNodeOfRecord(vPoint);
      pRecord->m_byNode = static_cast<uint8_t>(dwNode < kAiNoNode ? dwNode : kAiNoNode);
    }
  }
  // Counts once per tick and stops at 0, so the unsigned value cannot wrap.
  if (pRecord->m_dwBehaviourTimer > 0) --pRecord->m_dwBehaviourTimer;
}

// ---- the think ---------------------------------------------------------------------------

void ThinkUnitAi(S_UNIT_THINK_CONTEXT& context, S_UNIT_AI* pRecord) {
  // The steps below take the record from the context, so it has to be set before they run.
  context.m_pRecord = pRecord;
  if (!IsThinkRecordActive(pRecord) || pRecord->m_pTroopAi == nullptr || ThinkUnitOf(pRecord) == nullptr) return;
  DropInactiveUnitTarget(pRecord);

  const uint32_t dwPlayer = GetPlayerSlotOfUnit(pRecord->m_dwUnit);
  // A player's unit has no countdown: its situation and target are renewed on each call, and mode
  // choice, behaviour and goals are left out. In demo mode it falls through and thinks like the
  // others.
  if (dwPlayer < kMaxPlayers && !IsThinkGameFlag(kGameModeFlagDemo)) {
    RunThinkSituationSteps(context);
    TakePlayerTarget(pRecord, dwPlayer);
    return;
  }

  const uint32_t dwFrame = ThinkFrame(context);
  // The flag is raised even on frames without a full think and stays up until FindUnitTarget
  // clears it. Unit 7 gets it at frames 7, 67 and 127, and each time its next full think does the
  // search.
  if (dwFrame % kThinkNowPeriod == pRecord->m_dwUnit % kThinkNowPeriod) pRecord->m_dwFlags |= kUnitAiThinkNow;
  if (dwFrame % kThinkNowPeriod == 0) pRecord->m_dwFlags &= ~kUnitAiPostUnreachable;
  // A countdown of 0 or 1 lets the unit think on this call. After a think it is set to 36, so 35
  // calls return here and the 36th goes on.
  if (pRecord->m_dwThinkCountdown > 0) --pRecord->m_dwThinkCountdown;
  if (pRecord->m_dwThinkCountdown > 0) return;

  RunThinkSituationSteps(context);
  // The target comes before the mode choice because ShouldRejoinTroop asks for it. The action
  // request comes after the behaviour because it reads the mode and the move goal that the
  // behaviour may have changed.
  UpdateUnitTarget(context);
  const uint32_t dwMode = ChooseUnitBehaviourMode(context);
  // A choice outside the mode range, which is how kUnitModeKeep arrives, runs the current mode
  // again.
  RunUnitBehaviourEntry(context, dwMode < kUnitModeCount ? dwMode : pRecord->m_dwMode);
  UpdateUnitActionRequest(context);
  UpdateUnitStandGoal(context);
  pRecord->m_dwThinkCountdown = kThinkPeriod;
}

// Works on the record as the tick and think left it. The troop takes over a player unit's place
// first, even when the engagement part below does not apply.
void SyncUnitAiRecord(S_UNIT_THINK_CONTEXT& context, S_UNIT_AI* pRecord) {
  if (!IsThinkRecordActive(pRecord) || pRecord->m_pTroopAi == nullptr) return;
  context.m_pRecord = pRecord;
  DropInactiveUnitTarget(pRecord);
  S_TROOP_AI& troop = *pRecord->m_pTroopAi;
  if (IsPlayerUnit(pRecord->m_dwUnit)) {
    troop.m_byNode = pRecord->m_byNode;
    CopyThinkPoint(troop.m_vPos, pRecord->m_vPos);
    troop.m_fFacing = pRecord->m_fFacing;
  }
  // A troop already engaged is not reported again until its seconds have run down to 0.
  if (troop.m_byEngagedSeconds != 0) return;
  const bool bMarked = (pRecord->m_dwFlags & kUnitAiAmbushMarked) != 0;
  const bool bAmbush = (pRecord->m_dwFlags & (kUnitAiAmbush | kUnitAiAmbushMarked)) != 0;
  // Two cases pass: a troop leader with either ambush flag, or any member of a troop below 36 when
  // its target was a marked player's unit. A plain ambush by an ordinary member is not reported.
  if (!((bAmbush && IsTroopLeader(pRecord)) || (troop.m_dwTroop < kThinkOfficerTroops && bMarked))) return;
  S_UNIT_AI* pTarget = pRecord->m_pTarget;
  // The target must still be one the unit can engage, and it must lead its own troop, since the
  // hook is told about a troop and not about a single unit.
  if (pTarget == nullptr || !CanUnitEngage(ThinkTroopAi(context), pRecord, pTarget) || !IsTroopLeader(pTarget)) {
    return;
  }
  if (g_UnitThinkHooks.m_pfnOnPlayerEngagesTroop != nullptr) {
    g_UnitThinkHooks.m_pfnOnPlayerEngagesTroop(&troop, ThinkTroopIndexOf(pTarget), bMarked);
  }
}

// ---- situation steps ---------------------------------------------------------------------

void UpdateUnitFlowHeading(S_UNIT_AI* pRecord) {
  if (pRecord->m_byNode < kAiNoNode && IsNodeStatus3Or4(pRecord->m_byNode)) {
    // Over dry ground in a status 3 or 4 node the earlier heading is kept; outside such nodes it
    // is reset to kTwoPi.
    if (IsOverWater(pRecord->m_vPos)) pRecord->m_fFlowHeading = ProbeWaterInStatus3Node(pRecord->m_vPos);
    return;
  }
  pRecord->m_fFlowHeading = zeb2::kTwoPi;
}

// Picks the place the unit belongs to, by kind: a garrison member takes its base slot, a troop
// leader the troop's step point, and other members their place in the formation. Each branch falls
// back to a coarser place when its point has no usable node.
void UpdateUnitPost(S_UNIT_THINK_CONTEXT& context) {
  S_UNIT_AI* pRecord = context.m_pRecord;
  const S_UNIT* pUnit = ThinkUnitOf(pRecord);
  if (pUnit == nullptr || pRecord->m_pTroopAi == nullptr || pUnit->m_dwTroop >= kTroopCount) return;
  const CBattleState& state = *GetBattleState();
  const S_TROOP_AI& troop = *pRecord->m_pTroopAi;
  const S_UNIT_GOAL_WORLD& goalWorld = GetThinkGoalWorld(context);
  const uint32_t dwMember = ThinkMemberNumber(state.m_Troop[pUnit->m_dwTroop], pRecord->m_dwUnit);

  if (IsThinkGarrison(pUnit->m_dwTroop)) {
    const S_BASE& base = state.m_Base[pUnit->m_dwTroop - kFirstBaseTroop];
    float vPoint[4];
    // Members beyond the number of slots wrap round and share one, and the 30 of an unlisted unit
    // is brought into range the same way.
    CopyThinkPoint(vPoint, base.m_Point[dwMember % S_BASE::kPointCount].m_vPos);
    uint32_t dwMain = kAiNoNode;
    uint32_t dwPart = kAiNoNode;
    GetAreaNodeAt(vPoint, &dwMain, &dwPart);
    // A slot in node 0 or in none is no use as a post, so the base's first slot is tried. If that
    // has no node either, the last branch takes the point of the base's place node.
    if (dwMain == 0 || dwMain >= kAiNoNode) {
      CopyThinkPoint(vPoint, base.m_Point[0].m_vPos);
      GetAreaNodeAt(vPoint, &dwMain, &dwPart);
    }
    // The part node is preferred to the main node wherever a point has both; the formation branch
    // below keeps to the same order.
    if (dwPart < kAiNoNode) {
      SetUnitPostGoal(goalWorld, pRecord, vPoint, dwPart);
    } else if (dwMain >= 1 && dwMain < kAiNoNode) {
      SetUnitPostGoal(goalWorld, pRecord, vPoint, dwMain);
    } else {
      uint32_t dwNode = kAiNoNode;
      GetAreaNodePoint(base.m_dwPlaceNode, vPoint, &dwNode);
      SetUnitPostGoal(goalWorld, pRecord, vPoint, dwNode);
    }
    return;
  }

  if (IsTroopLeader(pRecord)) {
    SetUnitPostGoal(goalWorld, pRecord, troop.m_vStepPoint, troop.m_byStepNode);
    return;
  }

  const uint32_t dwTroopNode = troop.m_byNode;
  // Formation places are checked through links from the troop's node, so without a valid node the
  // members are simply sent to the troop's position.
  if (dwTroopNode >= kAiNoNode) {
    SetUnitPostGoal(goalWorld, pRecord, troop.m_vPos, dwTroopNode);
    return;
  }
  float vOffset[4];
  GetTroopFormationOffset(troop, dwMember, troop.m_fFacing, vOffset);
  float vPoint[4];
  // Keeps the place on the map before its node is looked up: an x of -200 becomes 0 and 96400
  // becomes 95999.
  for (uint32_t i = 0; i < 4; ++i) vPoint[i] = std::clamp(troop.m_vPos[i] + vOffset[i], 0.0f, kThinkMapMax);
  uint32_t dwMain = kAiNoNode;
  uint32_t dwPart = kAiNoNode;
  GetAreaNodeAt(vPoint, &dwMain, &dwPart);
  // A formation place counts only in a node the troop's node opens onto, and never on
  // a wall or gate.
  const auto fits = [dwTroopNode](uint32_t dwNode) {
    return dwNode < kAiNoNode && (dwNode == dwTroopNode || IsNodeLinkFlag2(dwTroopNode, dwNode, false)) &&
           !IsNodeStatus3Or4(dwNode);
  };
  if (fits(dwPart)) {
    SetUnitPostGoal(goalWorld, pRecord, vPoint, dwPart);
  } else if (fits(dwMain)) {
    SetUnitPostGoal(goalWorld, pRecord, vPoint, dwMain);
  } else {
    SetUnitPostGoal(goalWorld, pRecord, troop.m_vPos, dwTroopNode);
  }
}

// Each flag is cleared or rewritten before its conditions are tested, so none outlives the
// situation that set it. The early returns further down depend on this, because they leave
// kUnitAiGuarding clear.
void UpdateUnitSituationFlags(S_UNIT_THINK_CONTEXT& context) {
  S_UNIT_AI* pRecord = context.m_pRecord;
  if (pRecord->m_pTroopAi == nullptr) return;
  const S_TROOP_AI& troop = *pRecord->m_pTroopAi;
  const uint32_t dwNode = pRecord->m_byNode;
  const uint32_t dwSide = GetUnitTroopSide(pRecord);

  // Nearness alone is not enough: a unit close to its troop also counts as far when a block or a
  // foreign base lies on the way.
  if (!AreNodesWithin1500(dwNode, troop.m_byNode) || RouteMeetsBlockOrForeignBase(dwNode, troop.m_byNode, dwSide)) {
    pRecord->m_dwFlags |= kUnitAiFarFromTroop;
  } else {
    pRecord->m_dwFlags &= ~kUnitAiFarFromTroop;
  }

  pRecord->m_dwFlags &= ~kUnitAiBlockedAhead;
  if (troop.m_dwMoveState == kThinkMoveMarch) {
    const uint32_t dwNext = GetNextAreaNodeOnRoute(dwNode, troop.m_byMoveNode, false, false);
    // No next node on the march counts as blocked. A block between the two nodes counts only if
    // neither belongs to a base.
    if (dwNext >= kAiNoNode || (RouteMeetsBlock(dwNode, dwNext) && ThinkNodeBaseIndex(dwNext) == kAiNoBase &&
                                ThinkNodeBaseIndex(dwNode) == kAiNoBase)) {
      pRecord->m_dwFlags |= kUnitAiBlockedAhead;
    }
  }

  pRecord->m_dwFlags &= ~kUnitAiGuarding;
  if (IsUnitJobFlagged(pRecord)) return;
  if (troop.m_dwTacticalOrder != kThinkTacticalHoldPoint && troop.m_dwTacticalOrder != kThinkTacticalHoldSpot &&
      troop.m_dwMoveState != kThinkMoveWaitBySpot) {
    return;
  }
  // Under a hold order the unit guards when it is away from its post. Near the post it guards only
  // while the nearest player is hostile and within 500: at 400 the flag is set, at 600 it is not.
  if (!AreNodesWithin1500(dwNode, pRecord->m_byPostNode)) {
    pRecord->m_dwFlags |= kUnitAiGuarding;
    return;
  }
  const CPlayerInfo& info = GetPlayerInfo();
  const uint32_t dwPlayer = FindNearestPlayer(info, pRecord->m_vPos);
  if (dwPlayer >= kMaxPlayers) return;
  const S_PLAYER_RECORD& player = info.m_Player[dwPlayer];
  if (player.m_nSide < 0 || !IsSideHostile(static_cast<uint32_t>(player.m_nSide), dwSide)) return;
  float vPlayer[4];
  if (GetPlayerActorPosition(player, vPlayer) && GetDistanceXZ(vPlayer, pRecord->m_vPos) <= kThinkGuardPlayerDistance) {
    pRecord->m_dwFlags |= kUnitAiGuarding;
  }
}

void CheckUnitCachedCell(S_UNIT_AI* pRecord) {
  if ((pRecord->m_dwFlags & kUnitAiCachedCell) == 0) return;
  const int32_t nX = pRecord->m_nCachedCellX;
  const int32_t nZ = pRecord->m_nCachedCellZ;
  // A cell off the grid names no place to walk to.
  constexpr int32_t kGrid = static_cast<int32_t>(kAreaGridSize);
  // The bounds are tested while the numbers are still signed, because a cell of -1 would become a
  // huge index after the casts below.
  bool bDrop = nX < 0 || nZ < 0 || nX >= kGrid || nZ >= kGrid;
  if (!bDrop) {
    const S_AREA_CELL_COORDS cell = GetAreaCellOfPosition(pRecord->m_vPos);
    const uint32_t dwX = static_cast<uint32_t>(nX);
    const uint32_t dwZ = static_cast<uint32_t>(nZ);
    float vCentre[4];
    AreaCellToPosition(dwX, dwZ, vCentre);
    uint32_t dwMain = kAiNoNode;
    uint32_t dwPart = kAiNoNode;
    GetAreaCellNodes(dwX, dwZ, &dwMain, &dwPart);
    // The cell is given up once the unit stands in it, when it lies outside the front arc of the
    // flow heading in a status 3 or 4 node, or when neither of its nodes is the unit's own.
    bDrop = (cell.m_dwX == dwX && cell.m_dwZ == dwZ) ||
            (IsUnitInStatus3Or4Node(pRecord) && IsOutsideFrontArc(pRecord->m_fFlowHeading, vCentre, pRecord->m_vPos)) ||
            (dwMain != pRecord->m_byNode && dwPart != pRecord->m_byNode);
  }
  if (bDrop) pRecord->m_dwFlags &= ~kUnitAiCachedCell;
}

// The flag is decided afresh at each call, so it goes as soon as the unit leaves the header's
// area, can no longer seek a target or move, or the header's state reaches kStandoffIdle.
void UpdateUnitPartyArea(S_UNIT_AI* pRecord) {
  const S_STANDOFF_HEADER* pHeader =
      g_UnitThinkHooks.m_pfnGetPartyHeader != nullptr ? g_UnitThinkHooks.m_pfnGetPartyHeader() : nullptr;
  if (pHeader != nullptr && CanUnitSeekTarget(pRecord) && !IsUnitImmobile(pRecord) &&
      pHeader->m_nState < kStandoffIdle && pHeader->m_nAreaId == pRecord->m_byNode) {
    pRecord->m_dwFlags |= kUnitAiPartyArea;
  } else {
    pRecord->m_dwFlags &= ~kUnitAiPartyArea;
  }
}

void UpdateUnitSidePlan(S_UNIT_AI* pRecord) {
  if (pRecord->m_pTroopAi == nullptr) return;
  // The troop's own plan comes first and is taken as it is. Only without one is the plan found by
  // troop role used, and then only while it is not finished.
  if (pRecord->m_pTroopAi->m_bySidePlan < kAiNoSide) {
    pRecord->m_bySidePlan = pRecord->m_pTroopAi->m_bySidePlan;
    return;
  }
  const uint32_t dwPlan = ThinkSidePlanOfTroop(ThinkTroopIndexOf(pRecord));
  const CBattleState* pState = GetBattleState();
  if (dwPlan < kSideCount && pState != nullptr && pState->m_SidePlan[dwPlan].m_nState != S_SIDE_PLAN::kStateFinished) {
    pRecord->m_bySidePlan = static_cast<uint8_t>(dwPlan);
    return;
  }
  // Plan and role are cleared together, so that no role is left without a plan.
  pRecord->m_bySidePlan = kAiNoSide;
  pRecord->m_byPlanRole = kUnitNoPlanRole;
}

// ---- target ------------------------------------------------------------------------------

void DropInactiveUnitTarget(S_UNIT_AI* pRecord) {
  // The record of a unit that has left play still exists but no longer follows the battle, so
  // aiming at it would mean chasing an old position.
  if (pRecord == nullptr || pRecord->m_pTarget == nullptr || IsThinkRecordActive(pRecord->m_pTarget)) return;
  pRecord->m_pTarget = nullptr;
  pRecord->m_dwFlags &= ~kUnitAiHasTarget;
}

void UpdateUnitTarget(S_UNIT_THINK_CONTEXT& context) {
  S_UNIT_AI* pRecord = context.m_pRecord;
  constexpr uint32_t kAmbushBits = kUnitAiAmbush | kUnitAiAmbushMarked;
  // A unit that cannot seek loses its idle history along with its target, so its count starts from
  // 0 when it can seek again.
  if (!CanUnitSeekTarget(pRecord)) {
    pRecord->m_dwFlags &= ~(kUnitAiHasTarget | kUnitAiLongIdle | kAmbushBits);
    pRecord->m_pTarget = nullptr;
    pRecord->m_byIdleCount = 0;
    return;
  }
  // Between searches the unit keeps its target and its ambush flags; those flags last only until
  // the next search.
  if ((pRecord->m_dwFlags & kUnitAiThinkNow) == 0) return;
  pRecord->m_dwFlags &= ~kAmbushBits;
  S_UNIT_AI* pTarget = FindUnitTarget(context);
  if (pTarget == nullptr) {
    pRecord->m_dwFlags &= ~kUnitAiHasTarget;
    pRecord->m_pTarget = nullptr;
    if (!IsThinkGameFlag(kGameModeFlagChallenge)) {
      // Finding a target early does not reset the count: six empty searches, a hit and four more
      // empty ones also reach 10. It returns to 0 when long idle ends or the unit cannot seek.
      if (pRecord->m_byIdleCount >= kThinkLongIdleThinks) {
        pRecord->m_dwFlags |= kUnitAiLongIdle;
      } else {
        ++pRecord->m_byIdleCount;
      }
    }
    return;
  }
  pRecord->m_dwFlags |= kUnitAiHasTarget;
  pRecord->m_pTarget = pTarget;
  // Only the first target after a long idle can be an ambush. It must also have just entered over
  // a one-way link and stand in the unit's own node, and the unit must have no side plan.
  if ((pRecord->m_dwFlags & kUnitAiLongIdle) == 0) return;
  pRecord->m_dwFlags &= ~kUnitAiLongIdle;
  pRecord->m_byIdleCount = 0;
  if ((pTarget->m_dwFlags & kUnitAiOneWayEntry) == 0 || pTarget->m_byNode != pRecord->m_byNode ||
      pRecord->m_bySidePlan != kAiNoSide) {
    return;
  }
  const uint8_t* pMarks = context.m_pWorld != nullptr ? context.m_pWorld->m_pbyPlayerMarks : nullptr;
  // The marks are read as exactly two bytes, so a non-null m_pbyPlayerMarks must point to at least
  // two.
  const bool bMarked = pMarks != nullptr && IsMarkedPlayerUnit(std::span<const uint8_t, 2>(pMarks, 2), pTarget);
  pRecord->m_dwFlags |= bMarked ? kUnitAiAmbushMarked : kUnitAiAmbush;
}

// Searches from the most specific to the widest: the troop being chased or hunted, the contact
// troop, the nearest player's unit, and last the hostile sides. Clearing kUnitAiThinkNow first
// makes each request pay for one search, whatever it finds.
S_UNIT_AI* FindUnitTarget(S_UNIT_THINK_CONTEXT& context) {
  S_UNIT_AI* pRecord = context.m_pRecord;
  pRecord->m_dwFlags &= ~kUnitAiThinkNow;
  if (pRecord->m_pTroopAi == nullptr) return nullptr;
  const S_TROOP_AI& troop = *pRecord->m_pTroopAi;
  S_UNIT_AI* pFound = nullptr;
  if (troop.m_dwMoveState == kThinkMoveChaseTroop || troop.m_dwMoveState == kThinkMoveHuntTroop) {
    pFound = FindTargetInTroop(context, troop.m_dwMoveTroop);
    // Units of a hunting troop look no further: if nobody in the hunted troop can be engaged, they
    // have no target.
    if (troop.m_dwMoveState == kThinkMoveHuntTroop) return pFound;
  }
  if (troop.m_pContact != nullptr) pFound = FindTargetInTroop(context, troop.m_pContact->m_dwTroop);
  if (pFound != nullptr) return pFound;

  const CPlayerInfo& info = GetPlayerInfo();
  const uint32_t dwPlayer = FindNearestPlayer(info, pRecord->m_vPos);
  if (dwPlayer < kMaxPlayers) {
    const int32_t nUnit = info.m_Player[dwPlayer].m_nUnit;
    S_UNIT_AI* pPlayerUnit = nUnit >= 0 ? ThinkUnitAiAt(context, static_cast<uint32_t>(nUnit)) : nullptr;
    if (pPlayerUnit != nullptr && CanUnitEngage(ThinkTroopAi(context), pRecord, pPlayerUnit)) return pPlayerUnit;
  }

  const CNavigationMap* pMap = GetThinkGoalWorld(context).m_pNavMap;
  const bool bEnemyNear = pMap != nullptr && IsHostileSideInNode(*pMap, GetUnitTroopSide(pRecord), pRecord->m_byNode);
  // The full search goes through the members of all hostile troops, so with no enemy in the node
  // about 95 of 100 tries are skipped. The roll is drawn only in that case, which matters for the
  // random sequence.
  if (!bEnemyNear && RandomInt(100) < kThinkLoneSearchSkip) return nullptr;
  return FindTargetAmongEnemies(context);
}

S_UNIT_AI* FindTargetInTroop(S_UNIT_THINK_CONTEXT& context, uint32_t dwTroop) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwTroop >= kTroopCount) return nullptr;
  const S_TROOP& troop = pState->m_Troop[dwTroop];
  if (troop.m_dwSide >= kSideCount) return nullptr;
  const std::span<const S_TROOP_AI> troopAi = ThinkTroopAi(context);
  S_THINK_TARGET_PICK pick;
  const uint32_t dwCount = std::min({troop.m_Members.m_dwCount, troop.m_Members.m_dwCapacity, kThinkTroopMemberScan});
  for (uint32_t i = 0; i < dwCount && troop.m_Members.m_pElement != nullptr; ++i) {
    S_UNIT_AI* pCandidate = ThinkUnitAiAt(context, troop.m_Members.m_pElement[i]);
    // An entry that names no unit record ends the scan, unlike in FindTargetAmongEnemies, which
    // skips it and goes on.
    if (pCandidate == nullptr) break;
    if (CanUnitEngage(troopAi, context.m_pRecord, pCandidate)) pick.Offer(context.m_pRecord, pCandidate);
  }
  return pick.m_pBest;
}

S_UNIT_AI* FindTargetAmongEnemies(S_UNIT_THINK_CONTEXT& context) {
  const CBattleState* pState = GetBattleState();
  const std::span<const S_TROOP_AI> troopAi = ThinkTroopAi(context);
  if (pState == nullptr || troopAi.empty()) return nullptr;
  const S_UNIT_AI* pRecord = context.m_pRecord;
  const uint32_t dwSide = GetUnitTroopSide(pRecord);
  S_THINK_TARGET_PICK pick;
  for (uint32_t s = 0; s < kSideCount; ++s) {
    if (!IsSideHostile(dwSide, s)) continue;
    const S_BATTLE_SIDE& side = pState->m_Side[s];
    // A troop that stands in more than one list is only scored again; as a candidate has to beat
    // the best strictly, the result is the same.
    for (const S_INDEX_LIST8* pList : {&side.m_TroopList, &side.m_SpareList, &side.m_ThirdList}) {
      const uint32_t dwListCount = std::min(pList->m_dwCount, pList->m_dwCapacity);
      for (uint32_t i = 0; i < dwListCount && pList->m_pElement != nullptr; ++i) {
        const uint32_t t = pList->m_pElement[i];
        if (t >= kTroopCount) continue;
        const S_TROOP_AI& ai = troopAi[t];
        const S_TROOP& troop = pState->m_Troop[t];
        // Troops that are inactive, excluded as targets or halted are passed over whole, before
        // their members are looked at.
        if ((ai.m_dwFlags & kTroopAiActive) == 0 || (ai.m_dwFlags & kTroopAiNoTarget) != 0 ||
            (troop.m_wFlags & S_TROOP::kFlagHalted) != 0) {
          continue;
        }
        const uint32_t dwCount = std::min(troop.m_Members.m_dwCount, troop.m_Members.m_dwCapacity);
        for (uint32_t m = 0; m < dwCount && troop.m_Members.m_pElement != nullptr; ++m) {
          S_UNIT_AI* pCandidate = ThinkUnitAiAt(context, troop.m_Members.m_pElement[m]);
          if (pCandidate == nullptr || !IsThinkRecordActive(pCandidate)) continue;
          if (CanUnitEngageCandidate(troopAi, pRecord, pCandidate)) pick.Offer(pRecord, pCandidate);
        }
      }
    }
  }
  return pick.m_pBest;
}

// Lower is better. A candidate 1000 from the unit and 2000 from the troop's step point scores
// 3000; a wall post makes that 6000, and a target other than this unit 9000. The second distance
// draws units towards enemies on their troop's way.
float ScoreUnitTarget(const S_UNIT_AI* pRecord, const S_UNIT_AI* pCandidate) {
  float fScore = GetDistanceXZ(pCandidate->m_vPos, pRecord->m_vPos);
  if (pRecord->m_pTroopAi != nullptr) fScore += GetDistanceXZ(pCandidate->m_vPos, pRecord->m_pTroopAi->m_vStepPoint);
  if ((pCandidate->m_dwFlags & kUnitAiWallPost) != 0) fScore += kThinkTargetPenalty;
  if (pCandidate->m_pTarget != nullptr && pCandidate->m_pTarget != pRecord) fScore += kThinkTargetPenalty;
  return fScore;
}

// ---- mode choice -------------------------------------------------------------------------

uint32_t ChooseUnitBehaviourMode(S_UNIT_THINK_CONTEXT& context) {
  const S_UNIT_AI* pRecord = context.m_pRecord;
  const uint32_t dwMode = pRecord->m_dwMode;
  if (dwMode == kThinkModeSpot || dwMode == kThinkModeGate) return kUnitModeKeep;
  if (ShouldTakeGate(context)) return kThinkModeGate;
  if (ShouldGoToSpot(context)) return kThinkModeSpot;
  if (dwMode == kThinkModeTroopGoal) return kUnitModeKeep;
  if (pRecord->m_pTroopAi != nullptr && pRecord->m_pTroopAi->m_dwTacticalOrder == kThinkTacticalTroopGoal) {
    return kThinkModeTroopGoal;
  }
  if (dwMode == kThinkModeRejoin) return kUnitModeKeep;
  if (ShouldRejoinTroop(context)) return kThinkModeRejoin;
  const std::span<const S_SIDE_AI> sideAi = GetThinkGoalWorld(context).m_SideAi;
  // The size test comes before the index and also rejects a unit without a plan when the span is
  // empty. Plan move is chosen only while the side has not started.
  if (dwMode != kThinkModePlanMove && pRecord->m_bySidePlan < sideAi.size() &&
      (sideAi[pRecord->m_bySidePlan].m_byFlags & kSideAiStarted) == 0) {
    return kThinkModePlanMove;
  }
  return kUnitModeKeep;
}

bool ShouldTakeGate(S_UNIT_THINK_CONTEXT& context) {
  const S_UNIT_AI* pRecord = context.m_pRecord;
  // The roll comes first and is drawn on each call, so moving it behind the other tests would
  // change the random sequence.
  if (RandomInt(100) < kThinkGateChance) return false;
  if (pRecord->m_bySidePlan < kSideCount || IsUnitImmobile(pRecord) || pRecord->m_pTroopAi == nullptr) return false;
  const int32_t nGate = FindNearestClosedGate(pRecord->m_byNode, GetUnitTroopSide(pRecord), pRecord->m_vPos,
                                              kThinkGateRadius);
  if (nGate < 0) return false;
  // Without the call bit any closed gate in reach will do. With it, the gate's base must be the
  // next node on the way to the move goal or the node the unit is in.
  if ((pRecord->m_pTroopAi->m_dwFlags & kTroopAiCallBit) == 0) return true;
  const CBattleState* pState = GetBattleState();
  // The gate number holds the base in its upper part: 773 is 3 * 256 + 5, so it belongs to base 3.
  const uint32_t dwBase = static_cast<uint32_t>(nGate) / 256;
  if (pState == nullptr || dwBase >= kBaseCount) return false;
  const uint32_t dwNext = GetNextAreaNodeOnRoute(pRecord->m_byNode, pRecord->m_byMoveGoalNode,
                                                 UnitRoutesOverAllLinks(pRecord), false);
  const uint32_t dwBaseNode = pState->m_Base[dwBase].m_dwPlaceNode;
  return dwBaseNode == dwNext || dwBaseNode == pRecord->m_byNode;
}

bool ShouldGoToSpot(S_UNIT_THINK_CONTEXT& context) {
  const S_UNIT_AI* pRecord = context.m_pRecord;
  if (RandomInt(100) < kThinkSpotChance) return false;
  if (IsUnitImmobile(pRecord) || !IsUnitInStatus3Or4Node(pRecord) || IsUnitEmbodied(pRecord)) return false;
  if (pRecord->m_pTroopAi == nullptr) return false;
  const S_BATTLE_SPOT_TABLES* pSpots = context.m_pWorld != nullptr ? context.m_pWorld->m_pSpots : nullptr;
  if (pSpots == nullptr) return false;
  // The search keeps its done flags for real nodes only.
  const uint32_t dwTarget = pRecord->m_pTroopAi->m_byMoveNode;
  if (dwTarget >= kAiNoNode) return false;
  // An unreached distance means that there is no way only once the search row is done. In that
  // case the nearest spot by route will do, even beyond the 2000 that limits the search in the
  // unit's own node.
  if (g_pRouteSearch != nullptr && g_pRouteSearch->IsRowDone(dwTarget, true) &&
      GetAllLinksRouteDistance(pRecord->m_byNode, dwTarget) >= kAreaRouteUnreached &&
      PickNearestSpotByRoute(*pSpots, pRecord->m_byNode, pRecord->m_vPos) >= 0) {
    return true;
  }
  return FindSpotInNodeWithinRadius(*pSpots, pRecord->m_byNode, pRecord->m_vPos, kThinkSpotRadius) >= 0;
}

// Not a pure question: when the way to the post is closed it also sets kUnitAiPostUnreachable,
// which ThinkUnitAi clears on each 60th frame.
bool ShouldRejoinTroop(S_UNIT_THINK_CONTEXT& context) {
  S_UNIT_AI* pRecord = context.m_pRecord;
  if (IsThinkGameFlag(kGameModeFlagChallenge) || pRecord->m_bySidePlan < kSideCount || IsUnitImmobile(pRecord) ||
      pRecord->m_pTroopAi == nullptr) {
    return false;
  }
  const uint32_t dwNode = pRecord->m_byNode;
  if (IsThinkGarrison(ThinkTroopIndexOf(pRecord))) {
    // Garrison members return only while their troop moves to its base, and not when they are in
    // the base node, in their post node or in a node linked to the base.
    if (pRecord->m_pTroopAi->m_dwMoveState != kThinkMoveToBase) return false;
    uint32_t dwBaseNode = kAiNoNode;
    uint32_t dwPostNode = kAiNoNode;
    GetGarrisonBaseInfo(pRecord, &dwBaseNode, &dwPostNode);
    if (dwNode == dwBaseNode || dwNode == dwPostNode) return false;
    return !IsNodeLinkFlag2(dwNode, dwBaseNode, false);
  }
  if ((pRecord->m_dwFlags & kUnitAiGuarding) != 0 && pRecord->m_pTarget != nullptr) return false;
  // A leader is what the others rejoin, so it goes back only when it is holding ground.
  if (IsTroopLeader(pRecord) && !IsUnitHoldingGround(pRecord)) return false;
  const uint32_t dwNext = GetNextAreaNodeOnRoute(dwNode, pRecord->m_byPostNode, false, false);
  if (dwNext >= kAiNoNode || IsNodeLinkFlag1(dwNode, dwNext)) {
    pRecord->m_dwFlags |= kUnitAiPostUnreachable;
    return false;
  }
  // Distant nodes are reason enough. Within near nodes the straight distance decides: a unit 8500
  // from its post goes back, one at 7000 stays.
  if (!AreNodesWithin1500(dwNode, pRecord->m_byPostNode)) return true;
  return GetDistanceXZ(pRecord->m_vPos, pRecord->m_vPost) > kThinkRejoinDistance;
}

// ---- after the behaviour -----------------------------------------------------------------

void UpdateUnitActionRequest(S_UNIT_THINK_CONTEXT& context) {
  S_UNIT_AI* pRecord = context.m_pRecord;
  // Starting from 0 withdraws the previous request unless its condition still holds. In challenge
  // mode it stays 0 for all modes.
  uint8_t byRequest = 0;
  if (!IsThinkGameFlag(kGameModeFlagChallenge)) {
    switch (pRecord->m_dwMode) {
      case kThinkModeFight:
      case kThinkModeHold:
      case kThinkModePlanHoldIn:
      case kThinkModePlanHoldOut:
      case kThinkModePlanStandA:
      case kThinkModePlanStandB: {
        const S_UNIT_AI* pTarget = pRecord->m_pTarget;
        if (pTarget != nullptr && CanUnitEngage(ThinkTroopAi(context), pRecord, pTarget) &&
            GetDistanceXZ(pRecord->m_vPos, pTarget->m_vPos) <= GetUnitAttackRange(pRecord)) {
          byRequest = 1;
        }
        break;
      }
      case kThinkModeGate:
        byRequest = 2;
        break;
      case kThinkModeTroopState10:
        if (IsUnitAtMoveGoal(pRecord)) byRequest = 3;
        break;
      case kThinkModePlanFarRally:
        if (IsUnitAtMoveGoal(pRecord)) byRequest = 4;
        break;
      default:
        break;
    }
  }
  pRecord->m_byActionRequest = byRequest;
}

// The unit is to stand where it is, with its present facing. Only a troop with role bit 7 and a
// plan whose second part is valid turns the unit towards that part's position.
void UpdateUnitStandGoal(S_UNIT_THINK_CONTEXT& context) {
  S_UNIT_AI* pRecord = context.m_pRecord;
  float fFacing = pRecord->m_fFacing;
  if (IsTroopRoleBit7Set(pRecord)) {
    const uint32_t dwPlan = ThinkSidePlanOfTroop(ThinkTroopIndexOf(pRecord));
    const CBattleState* pState = GetBattleState();
    if (dwPlan < kSideCount && pState != nullptr && pState->m_SidePlan[dwPlan].m_Part2.m_bValid != 0) {
      fFacing = GetYawTo(pRecord->m_vPos, pState->m_SidePlan[dwPlan].m_Part2.m_vPos);
    }
  }
  // The goal gets a copy of the position, so changes to vPoint do not reach m_vPos.
  float vPoint[4];
  CopyThinkPoint(vPoint, pRecord->m_vPos);
  SetUnitStandGoal(GetThinkGoalWorld(context), pRecord, vPoint, pRecord->m_byNode, fFacing);
}
