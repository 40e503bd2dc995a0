/*
 * Steers officers through errands tied to a post, a gate, a base or a side plan, and through the
 * boost turn and hold. Each action is a pair registered at the bottom: the decision names the
 * action to go on with, and the execution works out one think's commands afresh from the current
 * records. What must last between thinks sits in the officer record: the gate key in m_nTarget[1]
 * and kOfficerAiActionState1 for a step already taken. When a move helper answers false, the
 * executions turn, stand still or finish.
 */
#include "ai/errands/post_gate_actions.h"

#include <span>

#include "actor/core/act_base.h"
#include "actor/services/actor_ai_services.h"
#include "actor/motion/act_row_queries.h"
#include "app/core/game_random.h"
#include "ai/driver/action_forms.h"
#include "ai/errands/main_choice.h"
#include "ai/driver/officer_action_table.h"
#include "ai/driver/officer_commands.h"
#include "ai/driver/officer_headings.h"
#include "ai/movers/officer_movers.h"
#include "ai/driver/officer_rules.h"
#include "ai/driver/role_choices.h"
#include "ai/driver/troop_base.h"
#include "ai/officer/horse_ai_record.h"
#include "ai/officer/officer_ai_record.h"
#include "ai/officer/officer_queries.h"
#include "ai/route/ai_geometry.h"
#include "ai/route/area_node_lookup.h"
#include "ai/navigation/destination_choices.h"
#include "ai/navigation/goal_points.h"
#include "ai/route/route_walks.h"
#include "ai/route/stage_probes.h"
#include "ai/side/side_plan_points.h"
#include "ai/side/side_posts.h"
#include "ai/troop/base_ai_gates.h"
#include "ai/unit/unit_goals.h"
#include "ai/world/ai_records.h"
#include "ai/world/ai_world_parts.h"
#include "ai/world/world_tables.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/record_operations.h"
#include "engine/system/math_values.h"

namespace {

constexpr float kPostGateTurnLimit = 0.39269909f;  // pi / 8
constexpr float kPostGateHalfPi = 1.5707964f;
constexpr float kPostGateArrival = 120.0f;
constexpr float kPostGateLeaderPostReach = 500.0f;
constexpr float kPostGateMemberReach = 1000.0f;
constexpr float kPostGatePathPointReach = 200.0f;
constexpr float kPostGateGuardedRideReach = 500.0f;
constexpr float kPostGateFacePlayerReach = 1000.0f;
// Ages are compared with frame counts; at the 60 per second used by ExecuteBoostHold, 300 is five
// seconds.
constexpr uint32_t kPostGateFacePlayerWindow = 300;
constexpr uint32_t kPostGateRestartChance = 3;
constexpr uint32_t kPostGateBoostStagger = 120;
constexpr uint32_t kPostGateBoostFaceLength = 180;
constexpr uint32_t kPostGateFramesPerSecond = 60;
constexpr float kPostGateTroopPathAhead = 500.0f;
constexpr float kPostGateRallyReach = 500.0f;
constexpr uint32_t kPostGateAttackLength = 300;
constexpr float kPostGateGateSearchRadius = 2000.0f;
constexpr float kPostGateStrikeReach = 200.0f;
constexpr uint32_t kPostGateFirstGarrisonTroop = 60;
constexpr uint32_t kPostGateGateIndexMask = 0xff;

// Game-mode flags: 2 stops the AI's events, 14 the demo-style battle without side events.
constexpr uint32_t kPostGateModeEventsStopped = 1u << 2;
constexpr uint32_t kPostGateModeNoSideEvents = 1u << 14;
// Troop movement state that keeps a unit on its post (the garrison-type state).
constexpr uint32_t kPostGateHoldState = 9;
// Unit behaviour mode in which a unit gathers its members whatever they fight.
constexpr uint32_t kPostGateGatherMode = 3;

bool IsPostGateModeFlagSet(uint32_t dwBit) { return GetGameModeState().TestFlags(dwBit); }

const S_OFFICER_ENTRY* PostGateEntry(const S_OFFICER_AI& officer) {
  const CBattleState* pState = GetBattleState();
  return pState != nullptr && officer.m_nId < kOfficerEntryCount ? &pState->m_OfficerEntry[officer.m_nId] : nullptr;
}

uint32_t PostGateSide(const S_OFFICER_AI& officer) {
  const S_OFFICER_ENTRY* pEntry = PostGateEntry(officer);
  return pEntry != nullptr ? pEntry->m_dwSide : kAiNoSide;
}

bool IsPostGateLeader(const S_OFFICER_AI& officer) {
  const S_OFFICER_ENTRY* pEntry = PostGateEntry(officer);
  return pEntry != nullptr && pEntry->m_dwMember == 0;
}

// The unit kind of the officer's unit type; -1 when it cannot be read.
int32_t PostGateUnitKind(const S_OFFICER_AI& officer) {
  const S_OFFICER_ENTRY* pEntry = PostGateEntry(officer);
  if (pEntry == nullptr) return -1;
  const S_UNIT_TYPE* pType = GetUnitTypeData(pEntry->m_dwUnitType);
  return pType != nullptr ? pType->m_nWord[S_UNIT_TYPE::kWordKind] : -1;
}

const S_TROOP_AI* PostGateTroopAi(const S_OFFICER_AI& officer) {
  return officer.m_pUnitAi != nullptr ? officer.m_pUnitAi->m_pTroopAi : nullptr;
}

// The base whose garrison troop (60-79) the officer's troop is; 20 otherwise.
uint32_t PostGateGarrisonBase(const S_OFFICER_AI& officer) {
  const S_TROOP_AI* pTroop = PostGateTroopAi(officer);
  if (pTroop == nullptr || pTroop->m_dwTroop < kPostGateFirstGarrisonTroop || pTroop->m_dwTroop >= kTroopCount) {
    return kAiNoBase;
  }
  // Garrison troops follow the order of the bases, so troop 63 belongs to base 3.
  return pTroop->m_dwTroop - kPostGateFirstGarrisonTroop;
}

std::span<const S_SIDE_AI> PostGateSideAi() {
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  // Without a world the span is empty. ExecuteRallySidePlan tests for that before it indexes a
  // side.
  if (pParts == nullptr || pParts->m_pSideAi == nullptr) return {};
  return {pParts->m_pSideAi, kSideCount};
}

S_BASE_AI* PostGateBaseAi(uint32_t dwBase) {
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  if (pParts == nullptr || pParts->m_pBaseAi == nullptr || dwBase >= kBaseCount) return nullptr;
  return &pParts->m_pBaseAi[dwBase];
}

// The gate entry a gate key names; null for a key of no base or a gate index of 4 or
// more (such a key names nothing).
S_BASE_GATE_AI* PostGateGateOfKey(int32_t nKey) {
  if (nKey < 0) return nullptr;
  // A key holds the base above bit 8 and the gate in the low byte: 0x0302 (770) is gate 2 of base
  // 3. Negative keys are turned away first, since the cast would make them huge base numbers.
  const auto dwGate = static_cast<uint32_t>(nKey) & kPostGateGateIndexMask;
  S_BASE_AI* pRow = PostGateBaseAi(static_cast<uint32_t>(nKey) >> 8);
  return pRow != nullptr && dwGate < kBaseGateCount ? &pRow->m_Gate[dwGate] : nullptr;
}

// Turns the officer away from a heading with its guard up (riders through their own
// guard).
void GuardPostGateFacingAway(S_OFFICER_AI& officer, float fAway) {
  // fAway is passed on unchanged; the callers have already made the half turn with
  // PostGateTurnedAround.
  if (IsRiding(&officer)) {
    GuardAndFace(officer, fAway);
  } else {
    HoldDefenceFacing(officer, fAway);
  }
}

// The wrap brings the sum back into one turn: a heading of 2.0 becomes 5.1416 and then -1.1416.
float PostGateTurnedAround(float fHeading) { return WrapAngleDelta(fHeading + zeb2::kPi, 0.0f); }

// Heading of the boost actions: the active opponent, else the unit's target unit, else
// none (false).
bool GetPostGateBoostHeading(const S_OFFICER_AI& officer, float* pfHeading) {
  // The heading is written only when the answer is true. On false the caller's value stays, and
  // ExecuteBoostHold relies on this by storing the officer's own facing beforehand.
  if (IsLinkedActive(&officer)) {
    *pfHeading = GetYawToLinked(officer);
    return true;
  }
  if (officer.m_pUnitAi != nullptr && officer.m_pUnitAi->m_pTarget != nullptr) {
    *pfHeading = GetYawTo(officer.m_vPos, officer.m_pUnitAi->m_pTarget->m_vPos);
    return true;
  }
  return false;
}

// Action 5's look at the near player's officer: true when it has handled the think.
bool FacePostGateNearPlayer(S_OFFICER_AI& officer) {
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  const int32_t nOther = officer.m_nOfficer[2];
  const S_OFFICER_AI* pOther = nullptr;
  if (pParts != nullptr && pParts->m_pOfficerAi != nullptr && nOther >= 0 &&
      nOther < static_cast<int32_t>(kOfficerAiCount)) {
    pOther = &pParts->m_pOfficerAi[nOther];
  }
  // The index check above leaves pOther null for an unset officer, so the null test must come
  // before the hostility and distance tests. From age 300 on, the near officer is ignored even if
  // it still stands there.
  if (GetActionAge(officer) < kPostGateFacePlayerWindow && !IsStunned(&officer) && pOther != nullptr &&
      IsHostileOfficer(officer, *pOther) && officer.m_nAreaId == pOther->m_nAreaId &&
      GetDistanceXZ(officer.m_vPos, pOther->m_vPos) < kPostGateFacePlayerReach) {
    const float fHeading = GetYawTo(officer.m_vPos, pOther->m_vPos);
    if (TurnIfAngleAbove(&officer, kPostGateTurnLimit, fHeading)) return true;
    // Reached once the officer faces the other within pi / 8. The guard heading is the opposite
    // one: for a heading of 0.5 it is 0.5 + 3.1416 = 3.6416, wrapped to -2.6416.
    GuardPostGateFacingAway(officer, PostGateTurnedAround(fHeading));
    return true;
  }
  // With nobody to watch, draws ending in 00, 01 or 02 finish the action, 3 in 100 per think;
  // otherwise false lets the caller walk on to the post. The draw comes from the shared generator,
  // so making it on other paths as well would shift later random results.
  if (DrawRandom() % 100 < kPostGateRestartChance) {
    FinishAction(officer);
    return true;
  }
  return false;
}

}  // namespace

// ---- 5: hold the unit's post ----------------------------------------------------------------

int32_t DecideHoldUnitPost(S_OFFICER_AI& officer) {
  const S_TROOP_AI* pTroop = PostGateTroopAi(officer);
  // The action lasts as long as the troop keeps state 9 and the route flag is clear. Whether the
  // action is marked done is not asked here, unlike in DecideBoostFace and DecideBoostHold.
  const bool bHold = pTroop != nullptr && pTroop->m_dwMoveState == kPostGateHoldState &&
                     (officer.m_dwFlags & kOfficerAiRouteBlocked1) == 0;
  return bHold ? ACT_HOLD_UNIT_POST : ACT_IDLE;
}

void ExecuteHoldUnitPost(S_OFFICER_AI& officer) {
  // The officer's own horse is called along.
  if (IActorAiServices* pServices = GetActorAiServices()) pServices->SetHorseOwner(officer.m_nHorse, officer.m_nId);
  const int32_t nKind = PostGateUnitKind(officer);
  // Unit kinds 22 to 26 and 33 stand where they are. An unreadable kind is -1, falls outside both
  // ranges and takes the normal path.
  if ((nKind >= 22 && nKind <= 26) || nKind == 33) {
    ClearOfficerCommand(officer);
    return;
  }
  const uint8_t byRole = officer.m_nRole;
  const bool bWatchesPlayers = byRole == 0 || byRole == 1 || byRole == 6 || byRole == 9 || byRole == 10;
  // FacePostGateNearPlayer must stay last in this condition, because it gives commands and may
  // draw a random number; the cheap tests keep it from running for other roles or in the mode
  // without side events.
  if (bWatchesPlayers && !IsPostGateModeFlagSet(kPostGateModeNoSideEvents) && FacePostGateNearPlayer(officer)) return;

  const S_UNIT_AI* pUnit = officer.m_pUnitAi;
  if (pUnit == nullptr) {
    ClearOfficerCommand(officer);
    return;
  }
  const uint32_t dwSide = PostGateSide(officer);
  // A copy is needed because FindNearestGatewayNode below may replace both point and node, and the
  // unit's own goal must not change with them.
  float vTarget[4] = {pUnit->m_vMoveGoal[0], pUnit->m_vMoveGoal[1], pUnit->m_vMoveGoal[2], pUnit->m_vMoveGoal[3]};
  uint32_t dwNode = pUnit->m_byMoveGoalNode;
  const CBattleState* pState = GetBattleState();
  const uint32_t dwSite = pState != nullptr && dwNode < kAreaNodeCount ? pState->m_AreaNode[dwNode].m_byBaseSlot
                                                                       : kNoGatewayEntry;
  // The unit's goal is kept when its node has a base slot, that gate node is open for the side and
  // the route meets no hostile base or block. A node out of range gives kNoGatewayEntry above and
  // fails the first test, so the nearest gateway is taken instead.
  const bool bKeep = dwSite < kNoGatewayEntry && IsGateNodeOpenFor(dwSite, dwSide) &&
                     !RouteMeetsHostileBaseOrBlock(PostGateSideAi(), dwSide, officer.m_nAreaId, dwNode, true);
  if (!bKeep) FindNearestGatewayNode(PostGateSideAi(), officer.m_nAreaId, dwSide, officer.m_vPos, vTarget, &dwNode);
  if (!MoveTowardPosition(&officer, vTarget, dwNode, kPostGateArrival)) ClearOfficerCommand(officer);
}

// ---- 8: return to the unit -------------------------------------------------------------------

int32_t DecideReturnToUnit(S_OFFICER_AI& officer) {
  // An attack reaction comes before the errand's own end, so an officer on its way back still
  // answers an attack.
  const int32_t nReaction = ChooseLinkedAttackAction(officer, GetRoleChoiceWorld());
  if (nReaction < ACT_KEEP) return nReaction;
  return DecideBackToIdle(officer);
}

void ExecuteReturnToUnit(S_OFFICER_AI& officer) {
  // The officer's own horse is called along.
  if (IActorAiServices* pServices = GetActorAiServices()) pServices->SetHorseOwner(officer.m_nHorse, officer.m_nId);
  const S_UNIT_AI* pUnit = officer.m_pUnitAi;
  if (pUnit == nullptr) {
    FinishAction(officer);
    return;
  }
  if (PostGateGarrisonBase(officer) < kAiNoBase) {
    uint32_t dwBaseNode = kAiNoNode;
    uint32_t dwPostNode = kAiNoNode;
    GetGarrisonBaseInfo(pUnit, &dwBaseNode, &dwPostNode);
    // Standing in either the base node or the post node counts as being back, whatever the
    // distance to the post itself.
    if (officer.m_nAreaId == dwBaseNode || officer.m_nAreaId == dwPostNode) {
      FinishAction(officer);
      return;
    }
    float vPost[4];
    uint32_t dwNode = kAiNoNode;
    float fFacing = 0.0f;
    GetUnitPostPlacement(pUnit, vPost, &dwNode, &fFacing);
    // The route is tested before the move because MoveTowardPosition already gives the command. An
    // unset node, a blocked route and a move that answers false all end in the FinishAction below.
    if (dwNode < kAiNoNode && !RouteMeetsBlockOrForeignBase(officer.m_nAreaId, dwNode, PostGateSide(officer)) &&
        MoveTowardPosition(&officer, vPost, dwNode, kPostGateArrival)) {
      return;
    }
    FinishAction(officer);
    return;
  }

  const bool bCutOff = (officer.m_dwFlags & kOfficerAiCutOff) != 0;
  // In gather mode the officer goes on while it is not cut off, even with an active opponent. In
  // other modes it must be cut off and have no active opponent: cut off while fighting ends the
  // action, cut off and free walks back.
  const bool bGoOn = pUnit->m_dwMode == kPostGateGatherMode ? !bCutOff : bCutOff && !IsLinkedActive(&officer);
  if (!bGoOn) {
    FinishAction(officer);
    return;
  }
  const float* pPoint = pUnit->m_vMoveGoal;
  uint32_t dwNode = pUnit->m_byMoveGoalNode;
  float fReach = kPostGateArrival;
  if (!IsPostGateLeader(officer)) {
    fReach = kPostGateMemberReach;
    // A member normally heads for the stand point. If that node has status 3 or 4 it takes the
    // leader's goal instead, but keeps the wide reach of 1000.
    if (!IsNodeStatus3Or4(pUnit->m_byStandNode)) {
      pPoint = pUnit->m_vStand;
      dwNode = pUnit->m_byStandNode;
    }
  }
  const float vTarget[4] = {pPoint[0], pPoint[1], pPoint[2], pPoint[3]};
  if (!MoveTowardPosition(&officer, vTarget, dwNode, fReach)) FinishAction(officer);
}

// ---- 10, 11: the boost turn and hold ----------------------------------------------------------

int32_t DecideBoostFace(S_OFFICER_AI& officer) {
  // The time limit is tested before the done flag, so a turn that ends after age 180 leads to idle
  // and not to the hold.
  if (GetActionAge(officer) > kPostGateBoostFaceLength || IsPostGateModeFlagSet(kPostGateModeEventsStopped)) {
    return ACT_IDLE;
  }
  return IsActionDone(officer) ? ACT_BOOST_HOLD : ACT_BOOST_FACE;
}

void ExecuteBoostFace(S_OFFICER_AI& officer) {
  // Officers that enter together turn one after another.
  if (GetActionAge(officer) < officer.m_nId % kPostGateBoostStagger) {
    ClearOfficerCommand(officer);
    return;
  }
  bool bTurning = false;
  if (IsLinkedActive(&officer)) {
    bTurning = TurnTowardLinked(&officer, kPostGateTurnLimit);
  } else if (officer.m_pUnitAi != nullptr && officer.m_pUnitAi->m_pTarget != nullptr) {
    const float fHeading = GetYawTo(officer.m_vPos, officer.m_pUnitAi->m_pTarget->m_vPos);
    bTurning = TurnIfAngleAbove(&officer, kPostGateTurnLimit, fHeading);
  }
  // With neither an active opponent nor a target unit nothing is turned, so the action finishes at
  // once and the decision moves on to the hold.
  if (!bTurning) FinishAction(officer);
}

int32_t DecideBoostHold(S_OFFICER_AI& officer) {
  if (IsPostGateModeFlagSet(kPostGateModeEventsStopped) || IsActionDone(officer)) return ACT_IDLE;
  return ACT_BOOST_HOLD;
}

void ExecuteBoostHold(S_OFFICER_AI& officer) {
  // The action count is a length in seconds: a count of 5 holds through age 300 and finishes at
  // 301.
  if (GetActionAge(officer) > static_cast<uint32_t>(officer.m_nActionCount) * kPostGateFramesPerSecond) {
    FinishAction(officer);
    return;
  }
  // The officer's own facing is the fallback, so without a target the angle difference is zero and
  // no turn follows.
  float fHeading = officer.m_fFacing;
  GetPostGateBoostHeading(officer, &fHeading);
  const bool bRiding = IsRiding(&officer);
  if (!IsCloseCombatKind(&officer) && !bRiding) {
    // Officers on foot outside the close-combat kind hold a pose by button 17. Any motion other
    // than 0 or 56 to 58 has to end first, and until then no button is pressed and the state flag
    // stays as it was.
    if (!IsInMotion0Or56To58(&officer)) {
      ClearOfficerCommand(officer);
      return;
    }
    CActData* pActor = FindOfficerActor(static_cast<int32_t>(officer.m_nId));
    // The state flag tells the first press from the later ones. The turn check sits in this branch
    // alone, because later presses carry the heading themselves. Without an actor the button is
    // still pressed; only the pose flag is skipped.
    if ((officer.m_dwFlags & kOfficerAiActionState1) == 0) {
      if (TurnIfAngleAbove(&officer, kPostGateTurnLimit, fHeading)) return;
      // The first press starts the actor's opening pose (56), the later ones its hold (57).
      if (pActor != nullptr) pActor->m_bAttackFlags |= kActAttackFlagPose56;
      PressButton17(officer);
      officer.m_dwFlags |= kOfficerAiActionState1;
    } else {
      // The flag from the first press is taken off again, otherwise the opening pose would be
      // asked for on every press. The cast is needed because ~ widens the byte to int.
      if (pActor != nullptr) pActor->m_bAttackFlags &= static_cast<uint8_t>(~kActAttackFlagPose56);
      PressButton17Facing(officer, fHeading);
    }
    return;
  }
  if (TurnIfAngleAbove(&officer, kPostGateTurnLimit, fHeading)) return;
  // The half turn is taken from the officer's real facing, not from the target heading, which may
  // differ by up to pi / 8. A facing of 1.0 gives -2.1416.
  GuardPostGateFacingAway(officer, PostGateTurnedAround(officer.m_fFacing));
}

// ---- 28: go to the post or formation slot ------------------------------------------------------

int32_t DecideGoToPost(S_OFFICER_AI& officer) {
  const int32_t nReaction = ChooseLinkedAttackAction(officer, GetRoleChoiceWorld());
  if (nReaction < ACT_KEEP) return nReaction;
  // An active opponent or a fetchable horse hands over to idle, whose ladder tests both before it
  // would pick the post again.
  if (IsHorseTaskOver(officer)) return ACT_IDLE;
  return DecideBackToIdle(officer);
}

void ExecuteGoToPost(S_OFFICER_AI& officer) {
  const S_UNIT_AI* pUnit = officer.m_pUnitAi;
  if (pUnit == nullptr) {
    FinishAction(officer);
    return;
  }
  float vTarget[4];
  uint32_t dwNode = kAiNoNode;
  float fHeading = 0.0f;
  float fReach = kPostGateLeaderPostReach;
  if (IsPostGateLeader(officer)) {
    // The node must be valid because it becomes the target node below. With the officer's own
    // place and facing as the goal, neither distance nor angle is left to cover.
    const bool bOnMovingFloor = (officer.m_dwFlags & kOfficerAiOnGimmickFloor) != 0 &&
                                IsGimmickInState2(FindGimmickUnderPosition(officer.m_vPos)) &&
                                officer.m_nAreaId < kAiNoNode;
    // On a moving gimmick the officer stays where it stands.
    const float* pPoint = bOnMovingFloor ? officer.m_vPos : pUnit->m_vMoveGoal;
    for (int i = 0; i < 4; ++i) vTarget[i] = pPoint[i];
    dwNode = bOnMovingFloor ? officer.m_nAreaId : pUnit->m_byMoveGoalNode;
    fHeading = bOnMovingFloor ? officer.m_fFacing : pUnit->m_fGoalFacing;
  } else {
    const S_OFFICER_ENTRY* pEntry = PostGateEntry(officer);
    fHeading = pUnit->m_fStandFacing;
    float vOffset[4];
    // An officer without an entry also lands in this branch, since IsPostGateLeader answers false
    // for it, and takes the offset of member 0.
    GetUnitFormationOffset(pUnit, pEntry != nullptr ? pEntry->m_dwMember : 0, fHeading, vOffset);
    float vSlot[4];
    for (int i = 0; i < 4; ++i) vSlot[i] = pUnit->m_vStand[i] + vOffset[i];
    float vClamped[4];
    // A slot may fall outside the map when the unit stands near its edge; an x of -150 becomes 0
    // before the navigation map is asked.
    ClampVec4Components(vClamped, vSlot, 0.0f, kMapClampMax);
    const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
    const CNavigationMap* pMap = pParts != nullptr ? pParts->m_pNavMap : nullptr;
    // A path point found for the slot is approached to within 200, so members end up near their
    // own places. Without a map or a point, target, node and reach are all set again from the
    // stand point, with the looser 1000.
    if (pMap != nullptr && GetPathPointTowardNode(*pMap, vClamped, pUnit->m_byStandNode, false, vTarget, &dwNode)) {
      fReach = kPostGatePathPointReach;
    } else {
      for (int i = 0; i < 4; ++i) vTarget[i] = pUnit->m_vStand[i];
      dwNode = pUnit->m_byStandNode;
      fReach = kPostGateMemberReach;
    }
  }
  // Riders cover the last 500 units with the guarded move; officers on foot use the plain one
  // throughout.
  const bool bGuarded = IsRiding(&officer) && GetDistanceXZ(officer.m_vPos, vTarget) < kPostGateGuardedRideReach;
  const bool bOnWay = bGuarded ? MoveTowardPositionGuarded(&officer, vTarget, dwNode, fReach)
                               : MoveTowardPosition(&officer, vTarget, dwNode, fReach);
  if (bOnWay) return;
  // The post's facing is taken up after the move has ended, and the action finishes once it is
  // within pi / 8.
  if (TurnIfAngleAbove(&officer, kPostGateTurnLimit, fHeading)) return;
  FinishAction(officer);
}

// ---- 29: clear the plan troop's path ----------------------------------------------------------

int32_t DecideClearTroopPath(S_OFFICER_AI& officer) { return DecideBackToIdle(officer); }

// Makes an officer step sideways out of the way of the troop leading its side plan. Every lookup
// that fails finishes the action, as does a troop out of play, one without a valid leader, or one
// in another area.
void ExecuteClearTroopPath(S_OFFICER_AI& officer) {
  const CBattleState* pState = GetBattleState();
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  const uint32_t dwPlan = officer.m_nPlanSide;
  if (pState == nullptr || pParts == nullptr || pParts->m_pTroopAi == nullptr || dwPlan >= kSideCount) {
    FinishAction(officer);
    return;
  }
  // The plan's first role troop leads it.
  const int32_t nTroop = pState->m_SidePlan[dwPlan].m_nTroop[0];
  if (nTroop < 0 || nTroop >= static_cast<int32_t>(kTroopCount)) {
    FinishAction(officer);
    return;
  }
  const S_TROOP& troop = pState->m_Troop[nTroop];
  if (troop.m_dwSide >= kSideCount || (troop.m_wFlags & S_TROOP::kFlagsOutOfPlay) != 0) {
    FinishAction(officer);
    return;
  }
  const uint32_t dwLeaderUnit = GetTroopLeaderUnit(troop);
  const S_TROOP_AI& troopAi = pParts->m_pTroopAi[nTroop];
  if (dwLeaderUnit >= kUnitCount || pState->m_Unit[dwLeaderUnit].m_dwOfficerEntry >= kOfficerEntryCount ||
      troopAi.m_byNode != officer.m_nAreaId) {
    FinishAction(officer);
    return;
  }
  const float fTroopHeading = troopAi.m_fFacing;
  float vAhead[4];
  OffsetPositionByAngle(troopAi.m_vPos, fTroopHeading, kPostGateTroopPathAhead, vAhead);
  // The area to clear is a circle of radius 500 around a point 500 ahead, so it reaches from the
  // troop itself to 1000 in front of it. Written as a negated less-than, the test also finishes
  // when the distance is not a number.
  if (!(GetDistanceXZ(officer.m_vPos, vAhead) < kPostGateTroopPathAhead)) {
    FinishAction(officer);
    return;
  }
  // The sign tells on which side of the troop's heading the officer stands, and it leaves by that
  // side. With a troop heading of 0, an officer at 0.3 walks toward 1.5708 and one at -0.3 toward
  // -1.5708; exactly 0 takes the positive side.
  const float fSide = WrapAngleDelta(GetYawTo(troopAi.m_vPos, officer.m_vPos), fTroopHeading);
  const float fStep = fSide < 0.0f ? fTroopHeading - kPostGateHalfPi : fTroopHeading + kPostGateHalfPi;
  // The sum can pass pi and is wrapped first: 3.0 + 1.5708 = 4.5708 becomes -1.7124.
  WalkTowardHeading(&officer, WrapAngleDelta(fStep, 0.0f));
}

// ---- 33: the side plan's rally point ----------------------------------------------------------

int32_t DecideRallySidePlan(S_OFFICER_AI& officer) { return DecideBackToIdle(officer); }

void ExecuteRallySidePlan(S_OFFICER_AI& officer) {
  const S_TROOP_AI* pTroop = PostGateTroopAi(officer);
  const std::span<const S_SIDE_AI> sides = PostGateSideAi();
  const uint32_t dwPlan = pTroop != nullptr ? FindSidePlanOfTroopRole(pTroop->m_dwTroop) : kAiNoSide;
  if (dwPlan >= kSideCount || sides.empty()) {
    FinishAction(officer);
    return;
  }
  const S_SIDE_AI& side = sides[dwPlan];
  float vRally[4];
  uint32_t dwRallyNode = kAiNoNode;
  float fRallyFacing = 0.0f;
  GetSideAiRallyPoint(side, vRally, &dwRallyNode, &fRallyFacing);
  // Within 500 the officer stands still but does not finish, so it stays at the rally point until
  // the decision ends the action.
  if (GetDistanceXZ(officer.m_vPos, vRally) <= kPostGateRallyReach) {
    ClearOfficerCommand(officer);
    return;
  }
  const float fToRally = GetYawTo(officer.m_vPos, vRally);
  float vTarget[4];
  GetSidePlanTargetPosition(side.m_Kind4, vTarget);
  const float fTargetToRally = GetYawTo(vTarget, vRally);
  // An angle below 90 degrees means that going to the rally point also leads away from the plan's
  // target, and TurnOrGuard is used. For example, 0.2 from the target and 1.0 from the officer
  // differ by 0.8 and guard; 0.2 and 2.5 differ by 2.3 and take the plain turn.
  if (AbsAngleDelta(fTargetToRally, fToRally) < kPostGateHalfPi) {
    TurnOrGuard(&officer, fToRally);
  } else {
    TurnTowardHeading(&officer, fToRally);
  }
}

// ---- 15: strike a gate ------------------------------------------------------------------------

int32_t DecideAttackGate(S_OFFICER_AI& officer) { return DecideBackToIdle(officer); }

void ExecuteAttackGate(S_OFFICER_AI& officer) {
  // A reference, so the writes below last between thinks and keep the officer on the same gate.
  int32_t& nGateKey = officer.m_nTarget[1];
  if (GetActionAge(officer) > kPostGateAttackLength) {
    nGateKey = kOfficerAiNoTarget;
    FinishAction(officer);
    return;
  }
  int32_t nKey = nGateKey;
  // The search within 2000 runs only while no gate is remembered. If it finds none the stored key
  // stays unset.
  if (nKey == kOfficerAiNoTarget) {
    nKey = FindNearestClosedGate(officer.m_nAreaId, PostGateSide(officer), officer.m_vPos, kPostGateGateSearchRadius);
    if (nKey == kNoGateKey) {
      FinishAction(officer);
      return;
    }
  }
  const S_BASE_GATE_AI* pGate = PostGateGateOfKey(nKey);
  // The gate is tested again on every think, because it may have changed since it was chosen. The
  // key is then forgotten, so that a later run searches anew and does not return to the same gate.
  if (pGate == nullptr || !IsBaseGateIdleClosed(*pGate)) {
    nGateKey = kOfficerAiNoTarget;
    FinishAction(officer);
    return;
  }
  nGateKey = nKey;
  float vGate[4];
  GetBaseGatePosition(*pGate, vGate);
  const float fHeading = GetYawTo(officer.m_vPos, vGate);
  // Beyond 200 the officer walks; at 200 or nearer it turns to within pi / 8 and then presses
  // button 0 toward the gate.
  if (GetDistanceXZ(officer.m_vPos, vGate) > kPostGateStrikeReach) {
    WalkTowardHeading(&officer, fHeading);
    return;
  }
  if (TurnIfAngleAbove(&officer, kPostGateTurnLimit, fHeading)) return;
  PressButton0Facing(officer, fHeading);
}

// ---- 16: guard a gate's flank spot -------------------------------------------------------------

int32_t DecideGuardGate(S_OFFICER_AI& officer) { return DecideSettle(officer); }

void ExecuteGuardGate(S_OFFICER_AI& officer) {
  int32_t& nGateKey = officer.m_nTarget[1];
  const uint32_t dwBase = GetTroopBoundBase(PostGateTroopAi(officer));
  S_BASE_AI* pRow = PostGateBaseAi(dwBase);
  const S_OFFICER_ENTRY* pEntry = PostGateEntry(officer);
  // PostGateBaseAi gives null for a base out of range, so from here on dwBase is a valid index
  // into the battle state's bases too.
  if (pRow == nullptr || pEntry == nullptr) {
    nGateKey = kOfficerAiNoTarget;
    FinishAction(officer);
    return;
  }
  const uint32_t dwUnit = pEntry->m_dwUnit;
  const uint32_t dwMember = pEntry->m_dwMember;

  if (nGateKey == kOfficerAiNoTarget) {
    // A claim the officer may already have is asked for first, and a new one is made only when
    // that gives kNoGateClaim. The key is stored and the walk starts on the next think.
    int32_t nKey = RefreshGateWorker(pRow, dwUnit, dwMember, officer.m_nId);
    if (nKey == kNoGateClaim) nKey = ClaimGateWorker(pRow, dwUnit, dwMember, officer.m_nId);
    if (nKey != kNoGateClaim) {
      nGateKey = nKey;
      ClearOfficerCommand(officer);
      return;
    }
    const CBattleState* pState = GetBattleState();
    float vCentre[4];
    uint32_t dwNode = kAiNoNode;
    GetAreaNodePoint(pState != nullptr ? pState->m_Base[dwBase].m_dwPlaceNode : kAiNoNode, vCentre, &dwNode);
    // Without a free place the officer goes to the base's centre and waits there. The key stays
    // unset and the action does not finish, so the claim is tried again on the next think.
    if (!MoveTowardPosition(&officer, vCentre, dwNode, kPostGateArrival)) ClearOfficerCommand(officer);
    return;
  }

  // A key's gate index of 4 or more names no gate.
  const auto dwGate = static_cast<uint32_t>(nGateKey) & kPostGateGateIndexMask;
  if (dwGate >= kBaseGateCount) {
    nGateKey = kOfficerAiNoTarget;
    FinishAction(officer);
    return;
  }
  S_BASE_GATE_AI& gate = pRow->m_Gate[dwGate];
  if (gate.m_byActive == 0 || gate.m_byIdle != 0) {
    // The gate is gone: one press of button 18, and the action ends.
    nGateKey = kOfficerAiNoTarget;
    ClearOfficerCommand(officer);
    // The buttons are set after the clear, so that the press is part of the command that remains.
    // The done flag is set directly here instead of through FinishAction.
    SetOfficerButtons(officer, kOfficerButton18);
    officer.m_dwFlags |= kOfficerAiDone;
    return;
  }
  // The officer's worker entry is looked up on every think, and its index picks the flank to stand
  // on. An index of kPostWorkerCount or more means it has no place, so the key is given up.
  const uint32_t dwFlank = UpdateSlotTripleValue(gate.m_Worker, dwUnit, dwMember, officer.m_nId);
  if (dwFlank >= kPostWorkerCount) {
    nGateKey = kOfficerAiNoTarget;
    FinishAction(officer);
    return;
  }
  float vFlank[4];
  float fFlankHeading = 0.0f;
  GetBaseGateFlankPosition(gate, dwFlank, vFlank, &fFlankHeading);
  const uint32_t dwFlankNode = GetAreaNodeOfRecord(vFlank);
  if (GetDistanceXZ(officer.m_vPos, vFlank) < kPostGateArrival) {
    // On first arrival the officer turns by itself and is then placed once. Later thinks ask for a
    // placement again only if the facing is off by more than pi / 8, and keep pressing button 18
    // in either case.
    if ((officer.m_dwFlags & kOfficerAiActionState1) != 0) {
      // Already placed once: a facing gone astray is put right by placing the actor.
      if (AbsAngleDelta(fFlankHeading, officer.m_fFacing) > kPostGateTurnLimit) {
        officer.m_dwFlags |= kOfficerAiPlaceOnSpot;
      }
      PressButton18(officer);
      return;
    }
    if (TurnIfAngleAbove(&officer, kPostGateTurnLimit, fFlankHeading)) return;
    officer.m_dwFlags |= kOfficerAiPlaceOnSpot | kOfficerAiActionState1;
    PressButton18(officer);
    return;
  }
  // Away from the spot the placed state is dropped, so a return goes through the turn and the
  // first placement again.
  officer.m_dwFlags &= ~kOfficerAiActionState1;
  if (!MoveTowardPosition(&officer, vFlank, dwFlankNode, kPostGateArrival)) ClearOfficerCommand(officer);
}

// ---- 17: fire out of an assaulted garrison base ------------------------------------------------

int32_t DecideBaseDefenceFire(S_OFFICER_AI& officer) { return DecideSettle(officer); }

// Lets garrison officers of the base under assault fire toward the attack. The range check on the
// assault's base must come before the comparison: an officer of no garrison has kAiNoBase as well,
// and two missing bases would otherwise match and index past the bases.
void ExecuteBaseDefenceFire(S_OFFICER_AI& officer) {
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  const S_BASE_ASSAULT* pAssault = pParts != nullptr ? pParts->m_pBaseAssault : nullptr;
  const CBattleState* pState = GetBattleState();
  // The assault lasts while its frame count is below its run length.
  if (pState == nullptr || pAssault == nullptr || pAssault->m_dwBase >= kAiNoBase ||
      pAssault->m_dwFrameCount >= pAssault->m_dwRunLength || PostGateGarrisonBase(officer) != pAssault->m_dwBase) {
    FinishAction(officer);
    return;
  }
  // While this motion flag is set, one press of button 1 takes the place of aiming and marks the
  // action done.
  if (IsMotionFlag0Set(&officer)) {
    PressButton1(officer);
    officer.m_dwFlags |= kOfficerAiDone;
    return;
  }
  float vCentre[4];
  uint32_t dwNode = kAiNoNode;
  GetAreaNodePoint(pState->m_Base[pAssault->m_dwBase].m_dwPlaceNode, vCentre, &dwNode);
  // The heading runs from the base centre to the assault, not from the officer, so officers of the
  // garrison face the same way whatever place they stand on.
  const float fHeading = GetYawTo(vCentre, pAssault->m_vPos);
  if (TurnIfAngleAbove(&officer, kPostGateTurnLimit, fHeading)) return;
  float vAim[4];
  // The aim point is the officer's place moved by the line from centre to assault. With the
  // assault 800 from the centre, an officer 50 to the left of the centre aims 50 to the left of
  // the assault point, which spreads the fire.
  OffsetPositionByAngle(officer.m_vPos, fHeading, GetDistanceXZ(pAssault->m_vPos, vCentre), vAim);
  // The aim point is set before the button is held, so the shot already has it.
  SetActorAimPoint(static_cast<int32_t>(officer.m_nId), vAim);
  HoldButton14(officer);
}

void RegisterPostGateActions() {
  SetOfficerActionHandlers(ACT_HOLD_UNIT_POST, DecideHoldUnitPost, ExecuteHoldUnitPost);
  SetOfficerActionHandlers(ACT_RETURN_TO_UNIT, DecideReturnToUnit, ExecuteReturnToUnit);
  // The boost actions depend on each other: DecideBoostFace hands over to ACT_BOOST_HOLD, so that
  // id needs its handlers as well.
  SetOfficerActionHandlers(ACT_BOOST_FACE, DecideBoostFace, ExecuteBoostFace);
  SetOfficerActionHandlers(ACT_BOOST_HOLD, DecideBoostHold, ExecuteBoostHold);
  SetOfficerActionHandlers(ACT_ATTACK_GATE, DecideAttackGate, ExecuteAttackGate);
  SetOfficerActionHandlers(ACT_GUARD_GATE, DecideGuardGate, ExecuteGuardGate);
  SetOfficerActionHandlers(ACT_BASE_DEFENCE_FIRE, DecideBaseDefenceFire, ExecuteBaseDefenceFire);
  SetOfficerActionHandlers(ACT_GO_TO_POST, DecideGoToPost, ExecuteGoToPost);
  SetOfficerActionHandlers(ACT_CLEAR_TROOP_PATH, DecideClearTroopPath, ExecuteClearTroopPath);
  SetOfficerActionHandlers(ACT_RALLY_SIDE_PLAN, DecideRallySidePlan, ExecuteRallySidePlan);
}
