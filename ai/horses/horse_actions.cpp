/*
 * Chooses and carries out the actions of the horse in pContext->m_pCurrent, from idling and
 * wandering to following its owner and leaving places where it should not stay.
 * DecideHorseActionById returns an action id, and ExecuteHorseActionById runs one step of an
 * action through a table indexed by that id. An execution sets the done flag when its action is
 * over, and the decisions read it to return to idle or to go from idle to wandering. What has to
 * last between steps, such as the goal, the flags and the starting frame, is kept in the horse
 * record. World data that is absent makes the lookup helpers report failure, and the executions
 * then stop or finish.
 */
#include "ai/horses/horse_actions.h"

#include <cmath>
#include <span>

#include "app/core/game_random.h"
#include "ai/horses/horse_ai_pass.h"
#include "ai/horses/horse_movers.h"
#include "ai/driver/officer_commands.h"
#include "ai/officer/attack_party_table.h"
#include "ai/officer/horse_ai_record.h"
#include "ai/officer/officer_ai_record.h"
#include "ai/route/ai_geometry.h"
#include "ai/navigation/area_node_cells.h"
#include "ai/route/area_node_lookup.h"
#include "ai/navigation/battle_spot_places.h"
#include "ai/navigation/destination_choices.h"
#include "ai/navigation/goal_points.h"
#include "ai/navigation/navigation_map.h"
#include "ai/route/route_search.h"
#include "ai/route/route_walks.h"
#include "ai/side/attack_parties.h"
#include "ai/world/ai_records.h"
#include "ai/world/ai_world_parts.h"
#include "ai/world/region_entries.h"
#include "ai/world/world_tables.h"
#include "battle/core/area_grid.h"
#include "battle/core/battle_geometry.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/troops/player_info.h"

namespace {

constexpr float kHorseActPi = 3.14159265f;
constexpr float kHorseActQuarterPi = 0.78539816f;
constexpr float kHorseActHalfPi = 1.5707963f;
constexpr float kHorseActDegree = 0.017453292f;
constexpr float kHorseActArrival = 120.0f;
// The way out of a base site ends within 0.7853982 of the node centre, not the 120 of
// the other moves: the horse walks onto the centre itself.
constexpr float kHorseActBaseSiteArrival = 0.7853982f;
constexpr uint32_t kHorseActNoArea = 128;
constexpr uint32_t kHorseActNoBase = 20;
constexpr uint16_t kHorseActUnreached = 0xffff;
constexpr uint32_t kHorseActModeGimmicks = 1u << 15;
constexpr int32_t kHorseActWarpStage = 12;

// Dereferences without a test, so the context must hold a current horse before a decision or
// execution is called.
S_HORSE_AI& ActHorse(CHorseActions* pContext) { return *pContext->m_pCurrent; }

float ActDistance(const float (&vA)[4], const float (&vB)[4]) {
  const double dX = static_cast<double>(vA[0]) - vB[0];
  const double dZ = static_cast<double>(vA[2]) - vB[2];
  return std::sqrt(static_cast<float>(dX * dX + dZ * dZ));
}

float ActWrap(float fAngle) { return WrapAngleDelta(fAngle, 0.0f); }

uint32_t ActArea(const S_HORSE_AI& horse) { return GetAreaIdAt(horse.m_vPos); }

// Both ends of the range are included. An unknown area or an absent battle state gives false, so a
// caller that negates the result treats such an area as not having the status.
bool ActAreaIsStatus(uint32_t dwArea, int32_t nLow, int32_t nHigh) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwArea >= kAreaNodeCount) return false;
  const int32_t nStatus = pState->m_AreaNode[dwArea].m_nStatus;
  return nStatus >= nLow && nStatus <= nHigh;
}

// The owner's record while the horse has one (an owner id of 150 or more has none).
S_OFFICER_AI* ActOwner(const S_HORSE_AI& horse) {
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  if (pParts == nullptr || pParts->m_pOfficerAi == nullptr || horse.m_nOwner >= kOfficerAiCount) return nullptr;
  return &pParts->m_pOfficerAi[horse.m_nOwner];
}

bool ActOwnerActive(const S_OFFICER_AI* pOwner) {
  return pOwner != nullptr && (pOwner->m_dwFlags & kOfficerAiActive) != 0;
}
// An absent owner also gives false here. Code that means a computer-controlled owner therefore has
// to test for null separately.
bool ActOwnerIsPlayerUnit(const S_OFFICER_AI* pOwner) {
  return pOwner != nullptr && (pOwner->m_dwFlags & kOfficerAiPlayerUnit) != 0;
}

const CNavigationMap* ActNavMap() {
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  return pParts != nullptr ? pParts->m_pNavMap : nullptr;
}

// A path point toward the node; without a navigation map there is none.
bool ActPathPoint(const float (&vFrom)[4], uint32_t dwNode, bool bLinkMode, float (&vOut)[4], uint32_t* pdwArea) {
  const CNavigationMap* pMap = ActNavMap();
  if (pMap == nullptr) {
    // The outputs are filled on failure too, with the starting point and the requested node, so a
    // caller does not read uninitialised values.
    for (int i = 0; i < 4; ++i) vOut[i] = vFrom[i];
    *pdwArea = dwNode;
    return false;
  }
  return GetPathPointTowardNode(*pMap, vFrom, dwNode, bLinkMode, vOut, pdwArea);
}

bool ActReachablePoint(const float (&vFrom)[4], uint32_t dwNode, float (&vOut)[4], uint32_t* pdwArea) {
  const CNavigationMap* pMap = ActNavMap();
  // Without a map this returns before the outputs are written, so they may be used only after a
  // true result.
  return pMap != nullptr && FindReachablePointInNode(*pMap, vFrom, dwNode, vOut, pdwArea);
}

bool ActNodeCentre(uint32_t dwNode, float (&vOut)[4]) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwNode >= kAreaNodeCount) return false;
  for (int i = 0; i < 4; ++i) vOut[i] = pState->m_AreaNode[dwNode].m_vPos[i];
  return true;
}

uint32_t ActNodeBaseSlot(uint32_t dwNode) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwNode >= kAreaNodeCount) return kBaseSlotCount;
  // A node without a base site holds a slot number of kBaseSlotCount or more, so callers test for
  // a site with one comparison that also covers the failure value above.
  return pState->m_AreaNode[dwNode].m_byBaseSlot;
}

// Among the nodes 1..127 in use without a base site, the one the open-links route
// reaches from the node at least cost.
bool FindNearestNodeWithoutBaseSite(uint32_t dwNode, float (&vOut)[4], uint32_t* pdwOut) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr) return false;
  uint32_t dwBest = kHorseActNoArea;
  uint32_t dwBestCost = 0x10000;
  for (uint32_t n = 1; n < kAreaNodeCount; ++n) {
    const S_AREA_NODE& node = pState->m_AreaNode[n];
    if (node.m_nStatus >= S_AREA_NODE::kStatusUnused || node.m_byBaseSlot < kBaseSlotCount) continue;
    const uint32_t dwCost = GetOpenRouteDistance(dwNode, n);
    // The strict comparison keeps the lowest node number among equal costs.
    if (dwCost < dwBestCost) {
      dwBestCost = dwCost;
      dwBest = n;
    }
  }
  if (dwBest >= kAreaNodeCount) return false;
  *pdwOut = dwBest;
  return ActNodeCentre(dwBest, vOut);
}

// The node of the base site the all-links route reaches from the node at least cost,
// sites whose route passes no closed link first; the horse's own place without a site.
void FindNearestBaseSiteNode(const S_HORSE_AI& horse, uint32_t dwNode, float (&vOut)[4], uint32_t* pdwOut) {
  // The horse's own place is written first, so the early returns below still leave a usable
  // target.
  for (int i = 0; i < 4; ++i) vOut[i] = horse.m_vPos[i];
  *pdwOut = dwNode;
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr) return;
  // Index 0 collects sites whose route meets no block, index 1 those whose route does. The
  // starting cost lies above 0xffff, the value treated as unreached, so a site with that cost can
  // still be picked when nothing cheaper turns up.
  uint32_t adwBest[2] = {kHorseActNoArea, kHorseActNoArea};
  uint32_t adwCost[2] = {0x10000, 0x10000};
  for (const S_BASE_SLOT& slot : pState->m_BaseSlot) {
    if (slot.m_byNode >= kAreaNodeCount) continue;
    const uint32_t dwSite = slot.m_byNode;
    const uint32_t dwCost = GetAllLinksRouteDistance(dwNode, dwSite);
    const uint32_t dwGroup = RouteMeetsBlock(dwNode, dwSite) ? 1 : 0;
    if (dwCost < adwCost[dwGroup]) {
      adwCost[dwGroup] = dwCost;
      adwBest[dwGroup] = dwSite;
    }
  }
  // An unblocked site wins whatever it costs: one at 900 is taken over a blocked one at 300.
  const uint32_t dwSite = adwBest[0] < kAreaNodeCount ? adwBest[0] : adwBest[1];
  if (dwSite >= kAreaNodeCount) return;
  *pdwOut = dwSite;
  ActNodeCentre(dwSite, vOut);
}

}  // namespace

uint32_t GetHorseActionAge(const CHorseActions* pContext) {
  // Unsigned subtraction stays correct when the frame counter wraps: a start of 0xfffffff0 and a
  // current frame of 0x10 give an age of 32.
  return GetAiWorldFrame() - pContext->m_pCurrent->m_dwActionFrame;
}

// The done flag set here is what ends an action. A step that merely stops the horse leaves the
// action running, so it is tried again.
void FinishHorseAction(CHorseActions* pContext) {
  StopHorse(pContext);
  ActHorse(pContext).m_dwFlags |= kHorseAiDone;
}

bool IsHorseInBaseSiteNode(const CHorseActions* pContext) {
  return ActNodeBaseSlot(ActArea(*pContext->m_pCurrent)) < kBaseSlotCount;
}

bool IsHorseFarFromAiOwner(const CHorseActions* pContext) {
  const S_HORSE_AI& horse = *pContext->m_pCurrent;
  const S_OFFICER_AI* pOwner = ActOwner(horse);
  if (pOwner == nullptr || ActOwnerIsPlayerUnit(pOwner)) return false;
  // A long route between the nodes counts as far even when the straight distance is short. The
  // 7000 below is met only by horses whose route is near enough.
  if (!AreNodesWithin1500AllLinks(ActArea(horse), pOwner->m_nAreaId)) return true;
  return ActDistance(pOwner->m_vPos, horse.m_vPos) > 7000.0f;
}

int32_t DecideHorseIdle(CHorseActions* pContext) {
  // The order sets the priority: leaving a base site comes before running to the owner, and both
  // come before wandering. Neither of the first two waits for the idle action to be done.
  if (IsHorseInBaseSiteNode(pContext)) return HORSE_ACT_LEAVE_BASE_SITE;
  if (IsHorseFarFromAiOwner(pContext)) return HORSE_ACT_RUN_TO_OWNER;
  if ((ActHorse(pContext).m_dwFlags & kHorseAiDone) != 0) return HORSE_ACT_WANDER;
  return HORSE_ACT_IDLE;
}

int32_t DecideHorseWander(CHorseActions* pContext) {
  if (IsHorseInBaseSiteNode(pContext)) return HORSE_ACT_LEAVE_BASE_SITE;
  // Wandering and idling alternate through the done flag, and a base site interrupts the wandering
  // at once.
  return (ActHorse(pContext).m_dwFlags & kHorseAiDone) == 0 ? HORSE_ACT_WANDER : HORSE_ACT_IDLE;
}

int32_t DecideHorseAction(CHorseActions* pContext) {
  S_HORSE_AI& horse = ActHorse(pContext);
  // Until its execution reports done, the action keeps itself. No distance or place is tested
  // here, so each execution has to recognise its own end.
  if ((horse.m_dwFlags & kHorseAiDone) == 0) return horse.m_nAction;
  // The request flag is dropped when the action it asked for completes, so that one request is not
  // left standing after it has been served.
  if (horse.m_nAction == HORSE_ACT_GO_TO_OWNER) horse.m_dwFlags &= ~kHorseAiRequestGoToOwner;
  if (horse.m_nAction == HORSE_ACT_STEP_ASIDE) horse.m_dwFlags &= ~kHorseAiRequestStepAside;
  return HORSE_ACT_IDLE;
}

void ExecHorseIdle(CHorseActions* pContext) {
  StopHorse(pContext);
  const S_HORSE_AI& horse = ActHorse(pContext);
  float vPlayer[4];
  // The horse is stopped at each step, and idling ends only when these conditions hold together:
  // neither in a closed area nor stunned, the nearest player beyond 3000, and more than 300 frames
  // gone. The done flag then lets the decision choose wandering.
  if (!IsHorseInClosedArea(horse) && !IsHorseStunned(horse) &&
      GetHorseNearestPlayer(horse.m_vPos, vPlayer, nullptr) > 3000.0f && GetHorseActionAge(pContext) > 300) {
    FinishHorseAction(pContext);
  }
}

void ExecHorseWander(CHorseActions* pContext) {
  S_HORSE_AI& horse = ActHorse(pContext);
  if (GetHorseActionAge(pContext) > 120) {
    FinishHorseAction(pContext);
    return;
  }
  const float fDistance = ActDistance(horse.m_vPos, horse.m_vGoal);
  // The goal stays in the record, and a new one is drawn when it is nearly reached or too far off
  // to be a current one. A fresh goal is 500 away, inside the 200 to 1000 range, so it is kept
  // over the following steps.
  if (fDistance > 1000.0f || fDistance < 200.0f) {
    const uint32_t r1 = DrawRandom();
    const uint32_t r2 = DrawRandom();
    // The turn is 0 to 119 degrees and the first draw picks its side. With r1 % 100 at 30 and r2 %
    // 120 at 90, the horse heads 90 degrees to the plus side of its facing.
    const float fTurn = static_cast<float>(r2 % 120) * kHorseActDegree;
    const float fHeading = r1 % 100 < 50 ? ActWrap(horse.m_fFacing + fTurn) : ActWrap(horse.m_fFacing - fTurn);
    OffsetPositionByAngle(horse.m_vPos, fHeading, 500.0f, horse.m_vGoal);
  }
  const uint32_t dwArea = ActArea(horse);
  uint32_t dwMain = kHorseActNoArea;
  uint32_t dwPart = kHorseActNoArea;
  GetAreaNodeAt(horse.m_vGoal, &dwMain, &dwPart);
  const CNavigationMap* pMap = ActNavMap();
  // The goal has to lie in the horse's own area, as either of the two nodes found at that point,
  // and in an unblocked cell. Wandering therefore does not set out for another area.
  if ((dwMain == dwArea || dwPart == dwArea) && pMap != nullptr) {
    const S_NAV_CELL_COORDS cell = GetNavCellCoords(horse.m_vGoal);
    if (!pMap->IsCellBlocked(cell.m_dwX, cell.m_dwZ, dwArea) &&
        RunHorseTo(pContext, horse.m_vGoal, dwArea, kHorseActArrival)) {
      return;
    }
  }
  // A rejected goal is cleared before finishing, so the next wander does not start with the same
  // unusable point unchanged.
  horse.m_vGoal[0] = horse.m_vGoal[1] = horse.m_vGoal[2] = 0.0f;
  horse.m_vGoal[3] = 1.0f;
  FinishHorseAction(pContext);
}

void ExecHorseGoToOwner(CHorseActions* pContext) {
  S_HORSE_AI& horse = ActHorse(pContext);
  const S_OFFICER_AI* pOwner = ActOwner(horse);
  if (!ActOwnerActive(pOwner)) {
    FinishHorseAction(pContext);
    return;
  }
  float vGoal[4];
  uint32_t dwGoalArea = kHorseActNoArea;
  const S_AREA_CELL_COORDS ownerCell = GetAreaCellOfPosition(pOwner->m_vPos);
  bool bGoal = false;
  // For an owner standing on a status-5 cell while its own area has another status, a reachable
  // point in that area is tried first. If this gives none, the path point is tried, and after that
  // the owner's own position.
  if (GetGameModeState().TestFlags(kHorseActModeGimmicks) && IsInStatus5AreaNode(ownerCell.m_dwX, ownerCell.m_dwZ) &&
      !ActAreaIsStatus(pOwner->m_nAreaId, 5, 5)) {
    bGoal = ActReachablePoint(pOwner->m_vPos, pOwner->m_nAreaId, vGoal, &dwGoalArea) && dwGoalArea != kHorseActNoArea;
  }
  if (!bGoal && !ActPathPoint(pOwner->m_vPos, pOwner->m_nAreaId, false, vGoal, &dwGoalArea)) {
    for (int i = 0; i < 4; ++i) vGoal[i] = pOwner->m_vPos[i];
    dwGoalArea = pOwner->m_nAreaId;
  }
  if ((horse.m_dwFlags & kHorseAiOwnerIsPlayerLatch) == 0 && ActOwnerIsPlayerUnit(pOwner)) {
    // The latch is set before the warp is tried, so a failed warp is not repeated at the next
    // step; the horse travels normally instead.
    horse.m_dwFlags |= kHorseAiOwnerIsPlayerLatch;
    if (ActArea(horse) != dwGoalArea && TryWarpHorseNearPlayerOwner(pContext)) return;
  }
  if (GetGameModeState().m_nStage == kHorseActWarpStage && TryHorseStage12Spot(pContext, vGoal, dwGoalArea)) return;
  // Arrival needs the same area as well as 1000 or less. A horse that is close but in a
  // neighbouring area goes on moving.
  if (ActArea(horse) == dwGoalArea && ActDistance(horse.m_vPos, vGoal) <= 1000.0f) {
    FinishHorseAction(pContext);
    return;
  }
  if (!MoveHorseTo(pContext, vGoal, dwGoalArea, kHorseActArrival)) FinishHorseAction(pContext);
}

bool TryWarpHorseNearPlayerOwner(CHorseActions* pContext) {
  const S_HORSE_AI& horse = ActHorse(pContext);
  const S_OFFICER_AI* pOwner = ActOwner(horse);
  float vPlayer[4];
  // A horse with a player within 6000 is not warped; it has to make the way itself.
  if (pOwner == nullptr || GetHorseNearestPlayer(horse.m_vPos, vPlayer, nullptr) <= 6000.0f) return false;
  // The first candidate lies on the side the horse is coming from, 4000 from the owner, and the
  // others follow at quarter turns. For a horse at heading 0 from its owner, the headings are 0, a
  // quarter, a half and three quarters of a turn.
  const float fAway = GetYawTo(pOwner->m_vPos, horse.m_vPos);
  for (uint32_t k = 0; k < 4; ++k) {
    const float fHeading = ActWrap(fAway + static_cast<float>(k) * kHorseActHalfPi);
    float vPoint[4] = {pOwner->m_vPos[0] + 4000.0f * std::sin(fHeading), pOwner->m_vPos[1],
                       pOwner->m_vPos[2] + 4000.0f * std::cos(fHeading), 1.0f};
    ClampToMapBounds(vPoint);
    vPoint[3] = 1.0f;
    float vPath[4];
    uint32_t dwArea = kHorseActNoArea;
    // A candidate has to yield a path point toward the owner's area, and that point rather than
    // the raw candidate becomes the warp target. Points in a status-5 area are passed over.
    if (!ActPathPoint(vPoint, pOwner->m_nAreaId, false, vPath, &dwArea)) continue;
    if (dwArea < kHorseActNoArea && ActAreaIsStatus(dwArea, 5, 5)) continue;
    if (WarpHorseTo(pContext, vPath, 0.0f)) return true;
  }
  return false;
}

// Returns true when this step has been dealt with, whether by a warp or by a stop, and false when
// the caller should go on with the normal move.
bool TryHorseStage12Spot(CHorseActions* pContext, const float (&vGoal)[4], uint32_t dwGoalArea) {
  const S_HORSE_AI& horse = ActHorse(pContext);
  if (dwGoalArea < kHorseActNoArea && ActAreaIsStatus(dwGoalArea, 3, 4)) return false;
  // The route row of the goal has to be finished before its distance is trusted. Until then an
  // unreached cost could mean that the search has not got there yet.
  if (g_pRouteSearch == nullptr || !g_pRouteSearch->IsRowDone(dwGoalArea, true)) return false;
  const uint32_t dwArea = ActArea(horse);
  // A cost below 0xffff means a route exists, so the horse can travel and no warp is needed.
  if (GetAllLinksRouteDistance(dwArea, dwGoalArea) < kHorseActUnreached) return false;
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  if (pParts != nullptr && pParts->m_pSpots != nullptr) {
    const int32_t nKey = PickNearestSpotByRoute(*pParts->m_pSpots, dwArea, horse.m_vPos);
    const S_BATTLE_SPOT* pSpot = nKey >= 0 ? FindBattleSpotB(pParts->m_pSpots, nKey) : nullptr;
    if (pSpot != nullptr) {
      // Kept on the map like every other warp point.
      float vBehind[4];
      // Half a turn added to the spot's facing puts the horse 250 behind it.
      OffsetPositionByAngle(pSpot->m_vPos, ActWrap(pSpot->m_fFacing + kHorseActPi), 250.0f, vBehind);
      if (WarpHorseTo(pContext, vBehind, 0.0f)) return true;
    }
  }
  if (WarpHorseTo(pContext, vGoal, 0.0f)) return true;
  // With no route and both warps refused, the horse stands still. True is still returned, so that
  // the caller does not attempt a move toward a goal without a route.
  StopHorse(pContext);
  return true;
}

void ExecHorseStepAside(CHorseActions* pContext) {
  const S_HORSE_AI& horse = ActHorse(pContext);
  const S_OFFICER_AI* pOwner = ActOwner(horse);
  if (!ActOwnerActive(pOwner)) {
    FinishHorseAction(pContext);
    return;
  }
  const float fToOwner = GetYawTo(horse.m_vPos, pOwner->m_vPos);
  // Moving aside lasts at most 120 frames and ends sooner at 3000 from the owner. When it ends, or
  // when no path point or move can be had, control falls to the turn below.
  if (GetHorseActionAge(pContext) <= 120 && ActDistance(horse.m_vPos, pOwner->m_vPos) < 3000.0f) {
    float vPlayer[4];
    bool bPlayer = false;
    const float fPlayer = GetHorseNearestPlayer(horse.m_vPos, vPlayer, &bPlayer);
    // Without a player on the field the horse turns away from its owner.
    const float fAway = bPlayer && fPlayer < 3000.0f ? ActWrap(GetYawTo(horse.m_vPos, vPlayer) + kHorseActPi)
                                                     : ActWrap(fToOwner + kHorseActPi);
    float vPoint[4];
    // The point lies 1000 away in the escape direction, but the horse moves to the path point
    // found from it within its current area.
    OffsetPositionByAngle(horse.m_vPos, fAway, 1000.0f, vPoint);
    float vPath[4];
    uint32_t dwArea = kHorseActNoArea;
    if (ActPathPoint(vPoint, ActArea(horse), false, vPath, &dwArea) &&
        MoveHorseTo(pContext, vPath, dwArea, kHorseActArrival)) {
      return;
    }
  }
  // The horse turns until it is within a quarter pi of facing its owner, and the action finishes
  // after that.
  if (TurnHorseIfAngleAbove(pContext, fToOwner, kHorseActQuarterPi)) return;
  FinishHorseAction(pContext);
}

void ExecHorseRunToOwner(CHorseActions* pContext) {
  const S_HORSE_AI& horse = ActHorse(pContext);
  const S_OFFICER_AI* pOwner = ActOwner(horse);
  if (pOwner == nullptr || ActOwnerIsPlayerUnit(pOwner)) {
    FinishHorseAction(pContext);
    return;
  }
  // The run stops at 5000 although it started beyond 7000. The gap keeps a horse near one limit
  // from switching between running and idling.
  if (AreNodesWithin1500AllLinks(ActArea(horse), pOwner->m_nAreaId) &&
      ActDistance(horse.m_vPos, pOwner->m_vPos) <= 5000.0f) {
    FinishHorseAction(pContext);
    return;
  }
  // A failed move stops the horse without finishing, so the run is tried again at the next step.
  if (!MoveHorseTo(pContext, pOwner->m_vPos, pOwner->m_nAreaId, kHorseActArrival)) StopHorse(pContext);
}

void ExecHorseLeaveClosedArea(CHorseActions* pContext) {
  const S_HORSE_AI& horse = ActHorse(pContext);
  if (!IsHorseInClosedArea(horse) && !IsHorseStunned(horse)) {
    FinishHorseAction(pContext);
    return;
  }
  const uint32_t dwArea = ActArea(horse);
  float vTarget[4];
  uint32_t dwTarget = kHorseActNoArea;
  const uint32_t dwBase = FindNearestBaseByRoute(dwArea);
  const CBattleState* pState = GetBattleState();
  // The place node of the nearest base is preferred. The closest node with a status other than 3
  // or 4 serves when there is no such base or its centre cannot be read.
  if (dwBase < kHorseActNoBase && pState != nullptr && ActNodeCentre(pState->m_Base[dwBase].m_dwPlaceNode, vTarget)) {
    dwTarget = pState->m_Base[dwBase].m_dwPlaceNode;
  } else if (!FindClosestNodeNotStatus3Or4(dwArea, vTarget, &dwTarget)) {
    // The action stays open without a target, since the horse is still in the closed area or
    // stunned and the next step has to search again.
    StopHorse(pContext);
    return;
  }
  if (!MoveHorseTo(pContext, vTarget, dwTarget, kHorseActArrival)) StopHorse(pContext);
}

void ExecHorseLeaveBlockedCell(CHorseActions* pContext) {
  const S_HORSE_AI& horse = ActHorse(pContext);
  const CNavigationMap* pMap = ActNavMap();
  // Plane 1 of the navigation map decides whether the horse still stands on a blocked cell. Once
  // it is off, or without a map, the action is over.
  if (pMap == nullptr || !pMap->IsPositionInPlane1(horse.m_vPos)) {
    FinishHorseAction(pContext);
    return;
  }
  const uint32_t dwArea = ActArea(horse);
  float vPath[4];
  uint32_t dwPathArea = kHorseActNoArea;
  // The path point is asked for in link mode, and the horse walks straight at it on a heading. The
  // routed move to the node centre is the fallback.
  if (ActPathPoint(horse.m_vPos, dwArea, true, vPath, &dwPathArea)) {
    WalkHorseOnHeading(pContext, GetYawTo(horse.m_vPos, vPath));
    return;
  }
  float vCentre[4];
  if (!ActNodeCentre(dwArea, vCentre) || !MoveHorseTo(pContext, vCentre, dwArea, kHorseActArrival)) {
    FinishHorseAction(pContext);
  }
}

void ExecHorseLeaveBaseSite(CHorseActions* pContext) {
  const S_HORSE_AI& horse = ActHorse(pContext);
  const uint32_t dwArea = ActArea(horse);
  // A horse without an owner does not leave a base site through this action.
  if (ActNodeBaseSlot(dwArea) >= kBaseSlotCount || horse.m_nOwner >= kHorseAiNoOwner) {
    FinishHorseAction(pContext);
    return;
  }
  float vTarget[4];
  uint32_t dwTarget = kHorseActNoArea;
  // The search begins in a node with a base site, which the search itself excludes, so the target
  // is a different node from the present one.
  if (FindNearestNodeWithoutBaseSite(dwArea, vTarget, &dwTarget) &&
      MoveHorseTo(pContext, vTarget, dwTarget, kHorseActBaseSiteArrival)) {
    return;
  }
  FinishHorseAction(pContext);
}

void ExecHorseLeaveField(CHorseActions* pContext) {
  S_HORSE_AI& horse = ActHorse(pContext);
  // A horse that has gained an owner in the meantime stays on the field: the action finishes
  // before the removal flag can be set.
  if (horse.m_nOwner < kHorseAiNoOwner) {
    FinishHorseAction(pContext);
    return;
  }
  if (IsHorseOnOwnBaseSiteCell(horse) || GetNearestPlayerDistance(GetPlayerInfo(), horse.m_vPos) > 8000.0f) {
    // The horse is not removed here; the flag marks it for removal. It is set on the horse's own
    // base site cell or when the nearest player is more than 8000 away.
    horse.m_dwFlags |= kHorseAiRemove;
    FinishHorseAction(pContext);
    return;
  }
  float vTarget[4];
  uint32_t dwTarget = kHorseActNoArea;
  FindNearestBaseSiteNode(horse, ActArea(horse), vTarget, &dwTarget);
  if (!MoveHorseTo(pContext, vTarget, dwTarget, kHorseActArrival)) StopHorse(pContext);
}

void ExecHorseMakeWay(CHorseActions* pContext) {
  const S_HORSE_AI& horse = ActHorse(pContext);
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  if (pParts != nullptr && pParts->m_pTroopAi != nullptr) {
    const uint32_t dwArea = ActArea(horse);
    for (uint32_t k = 0; k < kSideCount; ++k) {
      const uint32_t dwTroop = GetMarchingPlanTroop(k);
      if (dwTroop >= kTroopCount) continue;
      const S_TROOP_AI& troopAi = pParts->m_pTroopAi[dwTroop];
      if (troopAi.m_byNode != dwArea) continue;
      float vAhead[4];
      // The tested circle has radius 500 around a point 500 ahead of the troop, so it reaches from
      // the troop itself to 1000 in front and 500 to either side at its middle.
      OffsetPositionByAngle(troopAi.m_vPos, troopAi.m_fFacing, 500.0f, vAhead);
      if (!(ActDistance(horse.m_vPos, vAhead) < 500.0f)) continue;
      // The sign tells on which side of the march the horse stands. For a troop facing 0 and a
      // horse at bearing 0.3, the delta is 0.3 and the horse walks off at a right angle on the
      // plus side, not across the troop's path.
      const float fDelta = WrapAngleDelta(GetYawTo(troopAi.m_vPos, horse.m_vPos), troopAi.m_fFacing);
      const float fHeading = fDelta >= 0.0f ? ActWrap(troopAi.m_fFacing + kHorseActHalfPi)
                                            : ActWrap(troopAi.m_fFacing - kHorseActHalfPi);
      WalkHorseOnHeading(pContext, fHeading);
      // The first troop that matches decides the heading; troops of later sides are not weighed
      // against it in this step.
      return;
    }
  }
  FinishHorseAction(pContext);
}

void ExecHorseFindOpenNode(CHorseActions* pContext) {
  S_HORSE_AI& horse = ActHorse(pContext);
  const uint32_t dwArea = ActArea(horse);
  // A horse whose own area already has status 5 belongs there and is left alone. The case handled
  // below is a cell inside a status-5 node while the horse's area is another one.
  if (dwArea < kHorseActNoArea && ActAreaIsStatus(dwArea, 5, 5)) {
    FinishHorseAction(pContext);
    return;
  }
  const S_AREA_CELL_COORDS cell = GetAreaCellOfPosition(horse.m_vPos);
  if (IsInStatus5AreaNode(cell.m_dwX, cell.m_dwZ)) {
    float vPoint[4];
    uint32_t dwPointArea = kHorseActNoArea;
    if (ActReachablePoint(horse.m_vPos, dwArea, vPoint, &dwPointArea)) {
      WalkHorseOnHeading(pContext, GetYawTo(horse.m_vPos, vPoint));
      return;
    }
    // When no reachable point exists the record is flagged as having no route before the action
    // finishes. ExecHorseUnstick clears that flag.
    horse.m_dwFlags |= kHorseAiNoRoute;
  }
  FinishHorseAction(pContext);
}

void ExecHorseShy(CHorseActions* pContext) {
  S_HORSE_AI& horse = ActHorse(pContext);
  float vPlayer[4];
  bool bPlayer = false;
  GetHorseNearestPlayer(horse.m_vPos, vPlayer, &bPlayer);
  // With no player's officer to shy from, the shying is over.
  if (GetHorseActionAge(pContext) > 60 || !bPlayer) {
    // The count of seconds near a player starts over when the shying ends, so the time already
    // counted does not carry into the next approach.
    horse.m_nPlayerNearSeconds = 0;
    FinishHorseAction(pContext);
    return;
  }
  // After the first step the horse keeps to its current facing, so one random direction serves for
  // the whole action.
  if ((horse.m_dwFlags & kHorseAiActionState) != 0) {
    HoldButton5TowardHeading(horse, horse.m_fFacing);
    return;
  }
  const float fAway = ActWrap(GetYawTo(horse.m_vPos, vPlayer) + kHorseActPi);
  const uint32_t r = DrawRandom();
  // The spread is -45 to 44 degrees around the direction away from the player: a remainder of 0
  // gives -45 and one of 89 gives 44.
  const float fHeading = ActWrap(fAway + (static_cast<float>(r % 90) - 45.0f) * kHorseActDegree);
  horse.m_dwFlags |= kHorseAiActionState;
  if (!TurnHorseIfAngleAbove(pContext, fHeading, kHorseActQuarterPi)) HoldButton5TowardHeading(horse, fHeading);
}

void ExecHorseFaceRegionPoint(CHorseActions* pContext) {
  const S_HORSE_AI& horse = ActHorse(pContext);
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  float vPoint[4];
  // The search for a region point is repeated at each step for up to 120 frames. Without a point,
  // or after that time, the action finishes.
  if (GetHorseActionAge(pContext) <= 120 && pParts != nullptr && pParts->m_pRegion != nullptr &&
      FindRegionEntryKind2(std::span<const S_REGION_ENTRY>(pParts->m_pRegion, kRegionEntryCount), vPoint,
                           horse.m_vPos)) {
    WalkHorseOnHeading(pContext, GetYawTo(horse.m_vPos, vPoint));
    return;
  }
  FinishHorseAction(pContext);
}

void ExecHorsePartySpot(CHorseActions* pContext) {
  const S_HORSE_AI& horse = ActHorse(pContext);
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  if (pParts == nullptr || pParts->m_pAttackParties == nullptr) {
    FinishHorseAction(pContext);
    return;
  }
  const S_STANDOFF_HEADER& header = pParts->m_pAttackParties->m_Header;
  const float fParty = ActDistance(horse.m_vPos, header.m_vPos);
  // The action lasts while the stand-off is running, lies in the horse's area and is no more than
  // 1300 away. Written as a negated condition, it also ends on a distance that is not a number.
  if (!(header.m_nState < kStandoffIdle && header.m_nAreaId == ActArea(horse) && fParty <= 1300.0f)) {
    FinishHorseAction(pContext);
    return;
  }
  const float fToParty = GetYawTo(horse.m_vPos, header.m_vPos);
  const S_OFFICER_AI* pOwner = ActOwner(horse);
  const CBattleState* pState = GetBattleState();
  if (pOwner == nullptr || pState == nullptr) {
    FinishHorseAction(pContext);
    return;
  }
  float vSpread[4];
  // The owner's side and the horse's index choose the place, 1000 out from the header.
  if (!GetSpreadPositionAroundPoint(vSpread, header, pState->m_OfficerEntry[pOwner->m_nId].m_dwSide, 1000.0f,
                                    horse.m_nHorseIndex)) {
    FinishHorseAction(pContext);
    return;
  }
  const float fToSpread = GetYawTo(horse.m_vPos, vSpread);
  const float fSpread = ActDistance(horse.m_vPos, vSpread);
  // Three ranges follow: beyond 1000 the horse walks, from there down to 120 it faces first and
  // then closes in with button 5, and at 120 or less it stands. None of them finishes the action.
  if (fSpread > 1000.0f) {
    if (fSpread > fParty) {
      // Around the party point rather than through it.
      const float fDelta = WrapAngleDelta(fToSpread, fToParty);
      // With the place at heading 0.4 and the party point at 0.1, the delta is 0.3 and the horse
      // walks at 0.4 + 0.785 = 1.185, further from the middle.
      WalkHorseOnHeading(pContext, fDelta >= 0.0f ? ActWrap(fToSpread + kHorseActQuarterPi)
                                                  : ActWrap(fToSpread - kHorseActQuarterPi));
    } else {
      WalkHorseOnHeading(pContext, fToSpread);
    }
    return;
  }
  // The horse of a stance-1 owner with parameter set B looks at that owner; other horses look at
  // the stand-off point.
  const bool bFaceOwner = (pOwner->m_dwFlags & kOfficerAiParameterSetB) != 0 && pOwner->m_nStance == 1;
  const float fFace = bFaceOwner ? GetYawTo(horse.m_vPos, pOwner->m_vPos) : fToParty;
  if (TurnHorseIfAngleAbove(pContext, fFace, kHorseActQuarterPi)) return;
  if (fSpread > 120.0f) {
    HoldButton5TowardHeading(ActHorse(pContext), fToSpread);
  } else {
    StopHorse(pContext);
  }
}

void ExecHorseUnstick(CHorseActions* pContext) {
  S_HORSE_AI& horse = ActHorse(pContext);
  // The no-route flag is what this action answers, so it is cleared at each step, including the
  // last one.
  horse.m_dwFlags &= ~kHorseAiNoRoute;
  if (GetHorseActionAge(pContext) > 60) {
    FinishHorseAction(pContext);
    return;
  }
  if ((horse.m_dwFlags & kHorseAiActionState) != 0) {
    WalkHorseOnHeading(pContext, horse.m_fFacing);
    return;
  }
  const uint32_t r1 = DrawRandom();
  // One time in five the horse walks along its present facing. The state flag stays unset in that
  // case, so the next step draws again.
  if (r1 % 100 < 20) {
    WalkHorseToward(pContext, horse.m_fFacing);
    return;
  }
  const uint32_t r2 = DrawRandom();
  const uint32_t r3 = DrawRandom();
  // The turn is 90 to 134 degrees to either side. A remainder of 10 gives 100 degrees, made
  // negative when the third draw falls below 50.
  float fTurn = static_cast<float>(r2 % 45 + 90) * kHorseActDegree;
  if (r3 % 100 < 50) fTurn = -fTurn;
  WalkHorseOnHeading(pContext, ActWrap(horse.m_fFacing + fTurn));
  // With the flag set, later steps follow the current facing until 60 frames have passed, instead
  // of drawing new turns that could cancel this one.
  horse.m_dwFlags |= kHorseAiActionState;
}

int32_t DecideHorseActionById(CHorseActions* pContext, int32_t nId) {
  switch (nId) {
    case HORSE_ACT_IDLE:
      return DecideHorseIdle(pContext);
    case HORSE_ACT_WANDER:
      return DecideHorseWander(pContext);
    default:
      break;
  }
  // Actions after wandering share one decision. An id of HORSE_ACT_KEEP or more, or a negative
  // one, is returned unchanged.
  if (nId > HORSE_ACT_WANDER && nId < HORSE_ACT_KEEP) return DecideHorseAction(pContext);
  return nId;
}

void ExecuteHorseActionById(CHorseActions* pContext, int32_t nId) {
  using PFN_HORSE_EXECUTE = void (*)(CHorseActions*);
  // The position in the table is the action id, so the rows have to follow the order of the
  // HORSE_ACT values. An id added below HORSE_ACT_KEEP without its row would leave a null pointer
  // at the end.
  static constexpr PFN_HORSE_EXECUTE kExecute[HORSE_ACT_KEEP] = {
      &ExecHorseIdle,         &ExecHorseWander,         &ExecHorseGoToOwner,     &ExecHorseStepAside,
      &ExecHorseRunToOwner,   &ExecHorseLeaveClosedArea, &ExecHorseLeaveBlockedCell, &ExecHorseLeaveBaseSite,
      &ExecHorseLeaveField,   &ExecHorseMakeWay,        &ExecHorseFindOpenNode,  &ExecHorseShy,
      &ExecHorseFaceRegionPoint, &ExecHorsePartySpot,   &ExecHorseUnstick,
  };
  // An id outside the table is ignored and the horse gets no command from this call. That covers
  // HORSE_ACT_KEEP itself, which is the table size.
  if (nId < 0 || nId >= HORSE_ACT_KEEP) return;
  kExecute[nId](pContext);
}
