/*
 * Sets where a troop walks next, one handler per movement state. A handler first makes sure the
 * context is complete, then writes a step target through one of the small Move helpers (own
 * position, stored movement target, followed troop, side plan point or base node). Those with an
 * end condition also test it and put the movement state back to 0. The others leave the state
 * alone, so it lasts until something else changes it. The shared tests for facing, home, recovery
 * and waiting only read the record, the battle state and the world.
 */
#include "ai/orders/troop_movement.h"

#include <cmath>
#include <cstring>
#include <span>

#include "ai/route/ai_geometry.h"
#include "ai/route/area_node_lookup.h"
#include "ai/navigation/destination_choices.h"
#include "ai/navigation/goal_points.h"
#include "ai/route/route_walks.h"
#include "ai/orders/troop_order_support.h"
#include "ai/side/side_plan_points.h"
#include "ai/side/side_posts.h"
#include "ai/troop/troop_ai_orders.h"
#include "ai/unit/troop_at_hand.h"
#include "ai/unit/unit_engagement.h"
#include "ai/world/ai_records.h"
#include "ai/world/ai_world_parts.h"
#include "ai/world/area_census.h"
#include "ai/world/world_tables.h"
#include "battle/core/battle_geometry.h"
#include "battle/core/battle_state.h"
#include "battle/troops/player_info.h"

namespace {

constexpr uint32_t kMoveNoArmy = 17;
// Garrison troops follow the other troops by index, so the base of a garrison troop is its index
// less 60: troop 63 belongs to base 3.
constexpr uint32_t kMoveFirstGarrison = 60;
// A place slot of this value or more is no index into the base slots and has to be refused before
// m_BaseSlot is read.
constexpr uint32_t kMoveNoGateway = kBaseSlotCount;  // 24
constexpr float kMoveHealthyLife = 0.6f;
constexpr float kMoveArrivalReach = 500.0f;
constexpr uint32_t kMoveTakeSpot = 4;
constexpr uint32_t kMoveFallBack = 8;
constexpr int32_t kMoveWallStatus = 3;
constexpr int32_t kMoveGateStatus = 4;

// Each handler asks this first, because the helpers below dereference the record and the world
// without testing them again.
bool MoveReady(const S_TROOP_THINK_CONTEXT& context) {
  return context.m_pRecord != nullptr && context.m_pWorld != nullptr;
}

// Without side AI the route test gets an empty span, so a null pointer is never paired with a
// length of kSideCount.
std::span<const S_SIDE_AI> MoveSideAi(const S_TROOP_THINK_WORLD& world) {
  return world.m_pSideAi != nullptr ? std::span<const S_SIDE_AI>(world.m_pSideAi, kSideCount)
                                    : std::span<const S_SIDE_AI>();
}

// Step target at the troop's own node and position.
void MoveStand(S_TROOP_AI* pRecord, float fFacing) {
  // The point is copied out first, since SetStepTarget is given the same record to work on and
  // should not read its point from inside it.
  const float vAt[4] = {pRecord->m_vPos[0], pRecord->m_vPos[1], pRecord->m_vPos[2], pRecord->m_vPos[3]};
  SetStepTarget(pRecord, pRecord->m_byNode, vAt, fFacing);
}

void MoveStandFacingCommander(const S_TROOP_THINK_CONTEXT& context) {
  MoveStand(context.m_pRecord, GetTroopCommanderFacing(context));
}

void MoveToMovementTarget(S_TROOP_AI* pRecord, float fFacing) {
  const float vAt[4] = {pRecord->m_vMovePoint[0], pRecord->m_vMovePoint[1], pRecord->m_vMovePoint[2],
                        pRecord->m_vMovePoint[3]};
  SetStepTarget(pRecord, pRecord->m_byMoveNode, vAt, fFacing);
}

// The step toward a followed troop: a wall or gate node is entered at a reachable
// point off it, or not at all.
void MoveFollowTroop(const S_TROOP_THINK_CONTEXT& context, const S_TROOP_AI& followed) {
  // The followed troop's node and position are read afresh on each call, so the step target moves
  // along with that troop.
  S_TROOP_AI* pRecord = context.m_pRecord;
  const uint32_t dwNode = followed.m_byNode;
  const CBattleState* pState = GetBattleState();
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  // The none value is tested before the node is used as an index. A node that is neither wall nor
  // gate, or a missing battle state, takes the direct step at the end.
  if (dwNode < kAiNoNode && pState != nullptr &&
      (pState->m_AreaNode[dwNode].m_nStatus == kMoveWallStatus ||
       pState->m_AreaNode[dwNode].m_nStatus == kMoveGateStatus)) {
    float vPoint[4];
    if (pParts != nullptr && pParts->m_pNavMap != nullptr &&
        GetReachablePointNearTroop(*pParts->m_pNavMap, followed.m_vPos, dwNode, vPoint)) {
      // The reachable point lies off the wall or gate and may fall in another node, so its node is
      // looked up from the point and not taken from the followed troop.
      uint32_t dwMain = kAiNoNode;
      uint32_t dwPart = kAiNoNode;
      GetAreaNodeAt(vPoint, &dwMain, &dwPart);
      SetStepTarget(pRecord, dwMain, vPoint, pRecord->m_fFacing);
    } else {
      // With no nav map or no reachable point the troop stays where it is and does not head into
      // the wall or gate.
      MoveStand(pRecord, pRecord->m_fFacing);
    }
    return;
  }
  SetStepTarget(pRecord, dwNode, followed.m_vPos, pRecord->m_fFacing);
}

// The far or near rally point of the side plan the troop holds a role in; a troop
// without a role stands.
void MoveToSidePlanPoint(S_TROOP_THINK_CONTEXT& context, bool bFar) {
  S_TROOP_AI* pRecord = context.m_pRecord;
  // The plan number is also the index of the side AI record, so a number of kSideCount or more
  // means no role and must not reach the array.
  const uint32_t dwPlan = FindSidePlanOfTroopRole(pRecord->m_dwTroop);
  if (dwPlan >= kSideCount || context.m_pWorld->m_pSideAi == nullptr) {
    MoveStandFacingCommander(context);
    return;
  }
  float vPoint[4];
  uint32_t dwNode = kAiNoNode;
  float fFacing = 0.0f;
  const S_SIDE_AI& side = context.m_pWorld->m_pSideAi[dwPlan];
  if (bFar) {
    GetSideAiRallyPointFar(side, vPoint, &dwNode, &fFacing);
  } else {
    GetSideAiRallyPoint(side, vPoint, &dwNode, &fFacing);
  }
  SetStepTarget(pRecord, dwNode, vPoint, fFacing);
}

// The centre of the node of the base the tactical spot names.
void MoveHoldBase(S_TROOP_THINK_CONTEXT& context, float fFacing) {
  S_TROOP_AI* pRecord = context.m_pRecord;
  const uint32_t dwNode = GetOrderBaseNode(pRecord->m_byTacticalSpot);
  // GetOrderBaseNode answers the none value for a spot that is no base. Standing then avoids a
  // walk to the origin, which is what GetOrderNodeCentre gives for no node.
  if (dwNode >= kAiNoNode) {
    MoveStand(pRecord, fFacing);
    return;
  }
  float vCentre[4];
  GetOrderNodeCentre(dwNode, vCentre);
  SetStepTarget(pRecord, dwNode, vCentre, fFacing);
}

}  // namespace

// Takes the first side that passes the tests and looks no further: if that side's commander is
// inactive, the troop keeps its own facing even when a later hostile side has an active one.
float GetTroopCommanderFacing(const S_TROOP_THINK_CONTEXT& context) {
  const S_TROOP_AI* pRecord = context.m_pRecord;
  if (pRecord == nullptr) return 0.0f;
  const CBattleState* pState = GetBattleState();
  const uint32_t dwSide = GetOrderTroopSide(*pRecord);
  if (pState == nullptr || context.m_pWorld == nullptr || dwSide >= kSideCount) return pRecord->m_fFacing;
  for (uint32_t s = 0; s < kSideCount; ++s) {
    const S_BATTLE_SIDE& side = pState->m_Side[s];
    if (side.m_dwArmy >= kMoveNoArmy || !pState->IsSideHostile(s, dwSide) || side.m_dwCommanderTroop >= kTroopCount) {
      continue;
    }
    const S_TROOP_AI* pLeader = GetOrderTroopAi(*context.m_pWorld, side.m_dwCommanderTroop);
    if (pLeader == nullptr || (pLeader->m_dwFlags & kTroopAiActive) == 0) return pRecord->m_fFacing;
    const float fDx = pLeader->m_vPos[0] - pRecord->m_vPos[0];
    const float fDz = pLeader->m_vPos[2] - pRecord->m_vPos[2];
    if (fDx == 0.0f && fDz == 0.0f) return 0.0f;
    // With x as the first argument, heading 0 points along +z and grows toward +x: a commander 100
    // away along +x gives atan2(100, 0), about 1.57.
    return std::atan2(fDx, fDz);
  }
  return pRecord->m_fFacing;
}

bool IsTroopAtHome(const S_TROOP_THINK_CONTEXT& context, uint32_t dwNode) {
  if (context.m_pRecord == nullptr) return false;
  const CBattleState* pState = GetBattleState();
  const uint32_t dwTroop = context.m_pRecord->m_dwTroop;
  if (pState == nullptr || dwTroop >= kTroopCount || dwNode >= kAiNoNode) return false;
  // A garrison troop that fails this test is not refused yet; it can still be at home in another
  // base of its side through the general test below.
  if (dwTroop >= kMoveFirstGarrison) {
    const S_BASE& own = pState->m_Base[dwTroop - kMoveFirstGarrison];
    if (own.m_dwPlaceSlot < kMoveNoGateway &&
        (dwNode == pState->m_BaseSlot[own.m_dwPlaceSlot].m_byNode || dwNode == own.m_dwPlaceNode)) {
      return true;
    }
  }
  const uint32_t dwBase = pState->m_AreaNode[dwNode].m_byBaseIndex;
  // Nodes that belong to no base are dropped here, before the index is used on the base array.
  if (dwBase >= kBaseCount) return false;
  const S_BASE& base = pState->m_Base[dwBase];
  return base.m_dwKind < 2 && base.m_dwPlaceSlot < kMoveNoGateway &&
         base.m_dwSide == pState->m_Troop[dwTroop].m_dwSide && base.m_byFlag == 0;
}

// The level part is the exact opposite of IsTroopWeakened: level 1 of base level 1 passes, level 1
// of base level 3 does not. The leader's life comes on top, so a troop can be neither weakened nor
// recovered.
bool IsTroopRecovered(const S_TROOP_THINK_CONTEXT& context) {
  if (context.m_pRecord == nullptr) return false;
  const uint32_t dwLevel = GetOrderTroopLevel(*context.m_pRecord);
  return GetTroopLeaderLifeRatio(*context.m_pRecord) >= kMoveHealthyLife &&
         (dwLevel >= 2 || dwLevel >= GetOrderTroopBaseLevel(*context.m_pRecord));
}

bool IsTroopWeakened(const S_TROOP_THINK_CONTEXT& context) {
  if (context.m_pRecord == nullptr) return false;
  const uint32_t dwLevel = GetOrderTroopLevel(*context.m_pRecord);
  return dwLevel <= 1 && dwLevel < GetOrderTroopBaseLevel(*context.m_pRecord);
}

// The order of the tests matters. The reasons that end the wait outright come first, then the
// leader's life and the distance can keep the troop waiting, and only a weakened troop has to find
// one of the last three reasons.
bool ShouldLeaveSpotWait(const S_TROOP_THINK_CONTEXT& context, uint32_t dwSpot, uint32_t dwStaging) {
  if (!MoveReady(context)) return false;
  const S_TROOP_AI& record = *context.m_pRecord;
  const S_TROOP_THINK_WORLD& world = *context.m_pWorld;
  if (IsOrderAiDrivingPlayers() && IsPlayerTroopAi(record)) return true;
  // Without a spot there is nothing left to wait for.
  const S_AREA_PRESENCE* pSpot = GetOrderSpot(world, dwSpot);
  if (pSpot == nullptr) return true;
  const uint32_t dwSide = GetOrderTroopSide(record);
  // A spot held by nobody does not count as a friend's, so the none value is tested before the
  // hostility check.
  if (pSpot->m_byBaseSide != kAiNoSide && !IsSideHostile(dwSide, pSpot->m_byBaseSide)) return true;
  const uint32_t dwSpotNode = GetOrderSpotNode(world, dwSpot);
  if (dwSpotNode < kAiNoNode && record.m_byNode == dwSpotNode) return true;
  // Below 0.6 the troop waits on, even at the staging spot. A spot already friendly or reached has
  // been answered above, whatever the leader's life.
  if (GetTroopLeaderLifeRatio(record) < kMoveHealthyLife) return false;
  const uint32_t dwStagingNode = GetOrderSpotNode(world, dwStaging);
  const bool bAtStaging = dwStagingNode < kAiNoNode && record.m_byNode == dwStagingNode;
  if (!AreNodesWithin1500(record.m_byNode, dwSpotNode) && !bAtStaging) return false;
  if (!IsTroopWeakened(context)) return true;
  // The side is checked before it indexes the presence counts, as a record without a troop answers
  // the none side.
  if (dwSide < kSideCount && pSpot->m_byPresent[dwSide] != 0 && IsFlaggedByHostileSide(dwSide, *pSpot)) return true;
  const uint32_t dwPlayers = GetPlayerInfo().m_dwPlayerCount;
  for (uint32_t p = 0; p < dwPlayers && p < kMaxPlayers; ++p) {
    const uint32_t dwTroop = GetOrderPlayerTroop(p);
    if (dwTroop < kTroopCount && IsFriendlyTroopAtHand(record, dwTroop)) return true;
  }
  return (record.m_dwFlags & kTroopAiInSideEvent) != 0;
}

void TroopMoveDecide(S_TROOP_THINK_CONTEXT& context) {
  if (!MoveReady(context)) return;
  MoveStandFacingCommander(context);
}

// Has no end condition of its own: the troop keeps the stored target and only its facing follows
// the hostile commander.
void TroopMoveHoldTarget(S_TROOP_THINK_CONTEXT& context) {
  if (!MoveReady(context)) return;
  MoveToMovementTarget(context.m_pRecord, GetTroopCommanderFacing(context));
}

void TroopMoveRestAtHome(S_TROOP_THINK_CONTEXT& context) {
  if (!MoveReady(context)) return;
  MoveStandFacingCommander(context);
  // Rest ends on either ground: the node stopped being home, for instance because its base went on
  // alert, or the troop recovered.
  if (!IsTroopAtHome(context, context.m_pRecord->m_byNode) || IsTroopRecovered(context)) {
    SetMovementState(context.m_pRecord, 0);
  }
}

void TroopMoveWaitBySpot(S_TROOP_THINK_CONTEXT& context) {
  if (!MoveReady(context)) return;
  MoveStandFacingCommander(context);
  S_TROOP_AI* pRecord = context.m_pRecord;
  const uint32_t dwSpot = pRecord->m_byMoveSpot;
  uint32_t dwStaging = kAiNoSpot;
  if (context.m_pWorld->m_pCensus != nullptr) {
    dwStaging = FindStagingSpot(CensusRecords(context.m_pWorld->m_pCensus, kCensusCount), pRecord->m_byNode, dwSpot);
  }
  // When no staging spot is found, the awaited spot stands in for it. Being in that spot's node
  // already ends the wait earlier, so the staging test then adds nothing and only nearness counts.
  if (dwStaging >= kAiNoSpot) dwStaging = dwSpot;
  if (ShouldLeaveSpotWait(context, dwSpot, dwStaging)) SetMovementState(pRecord, 0);
}

void TroopMoveMarch(S_TROOP_THINK_CONTEXT& context) {
  if (!MoveReady(context)) return;
  S_TROOP_AI* pRecord = context.m_pRecord;
  MoveToMovementTarget(pRecord, pRecord->m_fFacing);
  // Entering the target node is enough here, with no distance test as in TroopMoveGoToTarget. A
  // troop falling back also stops once its route meets a hostile base or a block, so that another
  // order can be chosen.
  if (pRecord->m_byNode == pRecord->m_byMoveNode ||
      (pRecord->m_dwTacticalOrder == kMoveFallBack &&
       RouteMeetsHostileBaseOrBlock(MoveSideAi(*context.m_pWorld), GetOrderTroopSide(*pRecord), pRecord->m_byNode,
                                    pRecord->m_byMoveNode, false))) {
    SetMovementState(pRecord, 0);
  }
}

void TroopMoveGoToTarget(S_TROOP_THINK_CONTEXT& context) {
  if (!MoveReady(context)) return;
  S_TROOP_AI* pRecord = context.m_pRecord;
  MoveToMovementTarget(pRecord, pRecord->m_fFacing);
  const bool bInNode = pRecord->m_byNode == pRecord->m_byMoveNode;
  // Both the node and the distance must fit: in the right node but 900 from the point the troop
  // walks on, at 500 it is done.
  bool bDone = bInNode && GetGroundDistance(pRecord->m_vPos, pRecord->m_vMovePoint) <= kMoveArrivalReach;
  // A spot being taken that a side not hostile to the troop now holds needs no more walking.
  if (!bDone && bInNode && pRecord->m_dwTacticalOrder == kMoveTakeSpot) {
    const S_AREA_PRESENCE* pSpot = GetOrderSpot(*context.m_pWorld, pRecord->m_byTacticalSpot);
    // The spot must lie in the very node being walked to; a friendly spot elsewhere does not end
    // the walk.
    bDone = pSpot != nullptr && pSpot->m_byNode == pRecord->m_byMoveNode &&
            IsSideNotHostileTo(GetOrderTroopSide(*pRecord), *pSpot);
  }
  if (bDone) SetMovementState(pRecord, 0);
}

void TroopMovePursue(S_TROOP_THINK_CONTEXT& context) {
  if (!MoveReady(context)) return;
  S_TROOP_AI* pRecord = context.m_pRecord;
  const S_TROOP_AI* pFollowed = GetOrderTroopAi(*context.m_pWorld, pRecord->m_dwMoveTroop);
  // GetOrderTroopAi gives null for an index of 80 or more, and the dereference at the end relies
  // on this test having turned that away.
  if (!IsActiveHostileTroop(pFollowed, *pRecord)) {
    SetMovementState(pRecord, 0);
    MoveStandFacingCommander(context);
    return;
  }
  MoveFollowTroop(context, *pFollowed);
}

void TroopMoveEscort(S_TROOP_THINK_CONTEXT& context) {
  if (!MoveReady(context)) return;
  S_TROOP_AI* pRecord = context.m_pRecord;
  const S_TROOP_AI* pFollowed = GetOrderTroopAi(*context.m_pWorld, pRecord->m_dwMoveTroop);
  // The reverse of the pursuit test: the escort ends when the followed troop is missing, inactive
  // or has become hostile. Null is tested first because the other two read the record.
  if (pFollowed == nullptr || (pFollowed->m_dwFlags & kTroopAiActive) == 0 || IsTroopAiHostile(*pFollowed, *pRecord)) {
    SetMovementState(pRecord, 0);
    MoveStandFacingCommander(context);
    return;
  }
  MoveFollowTroop(context, *pFollowed);
}

void TroopMoveHoldBase(S_TROOP_THINK_CONTEXT& context) {
  if (!MoveReady(context)) return;
  MoveHoldBase(context, GetTroopCommanderFacing(context));
}

// Differs from TroopMoveHoldBase only in the facing, which stays the troop's own and does not turn
// with the hostile commander.
void TroopMoveHoldBaseOwnFacing(S_TROOP_THINK_CONTEXT& context) {
  if (!MoveReady(context)) return;
  MoveHoldBase(context, context.m_pRecord->m_fFacing);
}

void TroopMoveSidePlanPoint(S_TROOP_THINK_CONTEXT& context) {
  if (!MoveReady(context)) return;
  MoveToSidePlanPoint(context, true);
}

void TroopMoveRallyPoint(S_TROOP_THINK_CONTEXT& context) {
  if (!MoveReady(context)) return;
  MoveToSidePlanPoint(context, false);
}
