/*
 * Moves officers off ground they are to leave, such as water areas, obstacle and gimmick cells or
 * marked regions, and runs the roaming, wandering, avoiding and veering moves. For each action a
 * Decide handler names the next action id, and an Execute handler steers the officer, clears its
 * command or ends the action with FinishAction. Progress between calls lives in the officer
 * record: kOfficerAiActionState1 marks a phase as entered, m_dwActionTimer spaces out new
 * headings, and the action's age limits several of the moves. RegisterGroundEscapeActions ties the
 * handler pairs to their ids.
 */
#include "ai/errands/ground_escapes.h"

#include <cmath>
#include <span>

#include "app/core/game_random.h"
#include "ai/driver/action_forms.h"
#include "ai/movers/nav_operations.h"
#include "ai/driver/officer_action_table.h"
#include "ai/driver/officer_commands.h"
#include "ai/movers/officer_movers.h"
#include "ai/officer/horse_ai_record.h"
#include "ai/officer/officer_ai_record.h"
#include "ai/officer/officer_queries.h"
#include "ai/route/ai_geometry.h"
#include "ai/navigation/area_node_cells.h"
#include "ai/route/area_node_lookup.h"
#include "ai/navigation/destination_choices.h"
#include "ai/navigation/goal_points.h"
#include "ai/navigation/navigation_map.h"
#include "ai/route/route_search.h"
#include "ai/route/stage_probes.h"
#include "ai/route/unit_presence.h"
#include "ai/world/ai_records.h"
#include "ai/world/ai_world_parts.h"
#include "ai/world/region_entries.h"
#include "ai/world/world_tables.h"
#include "battle/core/area_grid.h"
#include "battle/core/battle_geometry.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/troops/player_info.h"
#include "engine/system/math_values.h"

namespace {

constexpr float kEscapeRadius = 120.0f;
constexpr int32_t kEscapeStageOfDryCheck = 12;
constexpr uint32_t kEscapeGimmickPause = 60;
constexpr uint32_t kEscapeRegionFrames = 120;
constexpr uint32_t kEscapeRoamFrames = 300;
constexpr uint8_t kEscapeRoamRole = 7;
constexpr float kEscapeRoamDistance = 1000.0f;
constexpr float kEscapeWanderProbe = 250.0f;
constexpr float kEscapeOneDegree = 0.017453292f;
constexpr float kEscapeAvoidRadius = 500.0f;
constexpr float kEscapeAvoidStep = 500.0f;
constexpr uint32_t kEscapeAvoidPace = 120;
constexpr uint32_t kEscapeWalkOnFrames = 30;
constexpr uint32_t kEscapeVeerFrames = 60;
constexpr uint32_t kEscapeHorseBusy = 1u << 10;

// The node's status; -1 for no node (128 and above, or no battle).
int32_t EscapeNodeStatus(uint32_t dwNode) {
  // The -1 matches none of the statuses tested in these actions (1, 3, 4 and 5), so an unknown
  // node reads as neither water nor gimmick ground.
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwNode >= kAreaNodeCount) return -1;
  return pState->m_AreaNode[dwNode].m_nStatus;
}
bool IsEscapeWater(int32_t nStatus) { return nStatus == 3 || nStatus == 4; }

const CNavigationMap* EscapeNavMap() {
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  return pParts != nullptr ? pParts->m_pNavMap : nullptr;
}

// The flag's meaning depends on the running action: a free first point was found (roam), the seed
// is set (wander), no retreat node exists (avoid), or the turn has been made (veer).
bool HasEscapeState1(const S_OFFICER_AI& officer) { return (officer.m_dwFlags & kOfficerAiActionState1) != 0; }

// The first area id at the point (the main node of its cell, the first part when the
// point lies in it), and the other.
void EscapeAreaIdsAt(const float (&vPoint)[4], uint32_t* pdwMain, uint32_t* pdwPart) {
  float vKept[4];
  // Points projected up to 1000 ahead can fall off the map, so a clamped copy is looked up and the
  // caller's point stays as it was.
  ClampVec4Components(vKept, vPoint, 0.0f, kMapClampMax);
  GetAreaNodeAt(vKept, pdwMain, pdwPart);
}

bool IsWithinOwnArea(const S_OFFICER_AI& officer, const float (&vPoint)[4]) {
  uint32_t dwMain = kAreaNodeCount;
  uint32_t dwPart = kAreaNodeCount;
  EscapeAreaIdsAt(vPoint, &dwMain, &dwPart);
  // Either id is enough, because a cell can be shared between a main node and a part.
  return dwMain == officer.m_nAreaId || dwPart == officer.m_nAreaId;
}

// Where a water-bound officer goes to get dry: node and point; false when there is no
// dry node at all.
bool ChooseDryTarget(const S_OFFICER_AI& officer, float (&vTarget)[4], uint32_t* pdwNode) {
  const CBattleState* pState = GetBattleState();
  const S_UNIT_AI* pUnit = officer.m_pUnitAi;
  // Without a unit the goal becomes kAreaNodeCount, whose status is -1, and the choice falls
  // through to the nearest dry node.
  const uint32_t dwGoal = pUnit != nullptr ? pUnit->m_byMoveGoalNode : kAreaNodeCount;
  const int32_t nGoalStatus = EscapeNodeStatus(dwGoal);
  // A goal of status 5 is not entered directly: the officer heads for the first neighbour joined
  // to it by an open link.
  if (nGoalStatus == 5 && pState != nullptr) {
    for (const S_AREA_LINK& link : pState->m_AreaNode[dwGoal].m_Link) {
      if (link.m_byNeighbour >= kAreaNodeCount || link.m_byFlag != kAreaLinkOpenFlag ||
          link.m_byKind != kAreaLinkOpenKind) {
        continue;
      }
      for (int i = 0; i < 4; ++i) vTarget[i] = pState->m_AreaNode[link.m_byNeighbour].m_vPos[i];
      *pdwNode = link.m_byNeighbour;
      return true;
    }
  } else if (!IsEscapeWater(nGoalStatus) && pUnit != nullptr) {
    for (int i = 0; i < 4; ++i) vTarget[i] = pUnit->m_vMoveGoal[i];
    *pdwNode = dwGoal;
    return true;
  }
  // Reached without a unit, with a goal that is itself water, or with a status-5 goal that has no
  // open neighbour.
  return FindClosestNodeNotStatus3Or4(officer.m_nAreaId, vTarget, pdwNode);
}

// On the stage whose dry nodes may lie beyond every route: the route search knows the
// target's row and finds no way there.
bool IsDryTargetUnreachable(const S_OFFICER_AI& officer, uint32_t dwNode) {
  if (GetGameModeState().m_nStage != kEscapeStageOfDryCheck) return false;
  // Until the search has finished this row a missing route proves nothing, so the target counts as
  // reachable and the officer sets out.
  if (g_pRouteSearch == nullptr || !g_pRouteSearch->IsRowDone(dwNode, true)) return false;
  return GetAllLinksRouteDistance(officer.m_nAreaId, dwNode) == kRouteUnreached;
}

void MarkNoWayOut(S_OFFICER_AI& officer) {
  // The action is not finished here: the officer is left without a command and carries this flag,
  // and a later call can look for a target again.
  officer.m_dwFlags |= kOfficerAiSpotByRoute;
  ClearOfficerCommand(officer);
}

// The water roam's first point: a random one 1000 away that is dry ground, not under
// the stage's SoukaArea, not a gimmick cell, and clear of the other tracked units.
bool IsRoamPointFree(const S_OFFICER_AI& officer, const float (&vPoint)[4]) {
  // Navigation cells and area cells belong to different grids, so the point is converted once for
  // each.
  const S_NAV_CELL_COORDS nav = GetNavCellCoords(vPoint);
  if (IsCellCenterInSoukaArea(nav.m_dwX, nav.m_dwZ)) return false;
  if (!ValidateGroundPosition(vPoint)) return false;
  const S_AREA_CELL_COORDS area = GetAreaCellOfPosition(vPoint);
  if (IsInStatus5AreaNode(area.m_dwX, area.m_dwZ)) return false;
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  // Without a map or unit records the check for nearby units is skipped and the point counts as
  // clear of them.
  if (pParts != nullptr && pParts->m_pNavMap != nullptr && pParts->m_pUnitAi != nullptr) {
    // The officer's own unit is named so that it can be left out of the search; kAiNoUnit stands
    // for an officer without one.
    const uint32_t dwOwnUnit = officer.m_pUnitAi != nullptr ? officer.m_pUnitAi->m_dwUnit : kAiNoUnit;
    const std::span<const S_UNIT_AI> units(pParts->m_pUnitAi, kUnitCount);
    if (IsTrackedUnitNear(pParts->m_pNavMap->GetHash(), units, vPoint, dwOwnUnit)) return false;
  }
  return true;
}

// Yields 60 to 180 in steps of 10. A seed of 100 leaves 9 after the modulo, and (9 + 6) * 10 =
// 150.
uint32_t WanderPace(int32_t nSeed) { return (static_cast<uint32_t>(nSeed) % 13u + 6u) * 10u; }

}  // namespace

float DrawRandomHeading() {
  const uint32_t dwDegrees = DrawRandom() % 360u;
  float fHeading = static_cast<float>(dwDegrees) * (zeb2::kPi / 180.0f);
  // Brings the upper half circle into the signed range that headings use: 270 degrees is 4.71 rad
  // and becomes -1.57.
  if (fHeading > zeb2::kPi) fHeading -= zeb2::kTwoPi;
  return fHeading;
}

// --- 6: out of a water area -------------------------------------------------------------------

int32_t DecideLeaveWaterArea(S_OFFICER_AI& officer) { return DecideBackToIdle(officer); }

void ExecuteLeaveWaterArea(S_OFFICER_AI& officer) {
  // Being on dry ground is not enough while the officer is stunned; the action then goes on
  // choosing a target.
  if (!IsEscapeWater(EscapeNodeStatus(officer.m_nAreaId)) && !IsStunned(&officer)) {
    FinishAction(officer);
    return;
  }
  float vTarget[4];
  uint32_t dwNode = kAreaNodeCount;
  // The reachability test needs the node that ChooseDryTarget fills in, so it must stay second.
  if (!ChooseDryTarget(officer, vTarget, &dwNode) || IsDryTargetUnreachable(officer, dwNode)) {
    MarkNoWayOut(officer);
    return;
  }
  // A true result means the move is still under way. A false one ends the action without another
  // look at the water.
  if (MoveTowardPosition(&officer, vTarget, dwNode, kEscapeRadius)) return;
  FinishAction(officer);
}

// --- 7: off a cell of the second obstacle plane -----------------------------------------------

int32_t DecideLeavePlane1Cell(S_OFFICER_AI& officer) { return DecideBackToIdle(officer); }

void ExecuteLeavePlane1Cell(S_OFFICER_AI& officer) {
  const CNavigationMap* pMap = EscapeNavMap();
  // A missing map ends the action as well, since nothing could tell when the cell has been left.
  if (pMap == nullptr || !pMap->IsPositionInPlane1(officer.m_vPos)) {
    FinishAction(officer);
    return;
  }
  float vPath[4];
  uint32_t dwPathNode = kAreaNodeCount;
  // A path point toward the officer's own node comes first; the straight move to the node's
  // position further down is the fallback when none is found.
  if (GetPathPointTowardNode(*pMap, officer.m_vPos, officer.m_nAreaId, true, vPath, &dwPathNode)) {
    WalkTowardHeading(&officer, GetYawTo(officer.m_vPos, vPath));
    return;
  }
  const CBattleState* pState = GetBattleState();
  // The area id is checked before it indexes the node array, since an officer may carry an id that
  // names no node.
  if (pState != nullptr && officer.m_nAreaId < kAreaNodeCount &&
      MoveTowardPosition(&officer, pState->m_AreaNode[officer.m_nAreaId].m_vPos, officer.m_nAreaId, kEscapeRadius)) {
    return;
  }
  FinishAction(officer);
}

// --- 30: off a gimmick-area cell ----------------------------------------------------------------

int32_t DecideLeaveGimmickCell(S_OFFICER_AI& officer) { return DecideBackToIdle(officer); }

void ExecuteLeaveGimmickCell(S_OFFICER_AI& officer) {
  const S_AREA_CELL_COORDS cell = GetAreaCellOfPosition(officer.m_vPos);
  // An officer whose own area is the status-5 node may stand there, so only one that belongs
  // elsewhere is moved off.
  if (EscapeNodeStatus(officer.m_nAreaId) == 5 || !IsInStatus5AreaNode(cell.m_dwX, cell.m_dwZ)) {
    FinishAction(officer);
    return;
  }
  // The timer is set only after a random heading, so that heading stands until it runs out. A
  // reachable point is looked up afresh on each call.
  if (officer.m_dwActionTimer > 0) return;
  const CNavigationMap* pMap = EscapeNavMap();
  float vPoint[4];
  uint32_t dwNode = kAreaNodeCount;
  if (pMap != nullptr && FindReachablePointInNode(*pMap, officer.m_vPos, officer.m_nAreaId, vPoint, &dwNode)) {
    WalkTowardHeading(&officer, GetYawTo(officer.m_vPos, vPoint));
    return;
  }
  WalkTowardHeading(&officer, DrawRandomHeading());
  // Without this pause a new random heading would be drawn on every call and the officer would
  // jitter on the spot.
  officer.m_dwActionTimer = kEscapeGimmickPause;
}

// --- 32: out of a marked region -----------------------------------------------------------------

int32_t DecideLeaveRegion(S_OFFICER_AI& officer) { return DecideBackToIdle(officer); }

void ExecuteLeaveRegion(S_OFFICER_AI& officer) {
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  float vExit[4];
  // The bound is inclusive: at age 120 the officer still walks, at 121 it finishes. It also
  // finishes as soon as no region entry is found for its position.
  if (GetActionAge(officer) <= kEscapeRegionFrames && pParts != nullptr && pParts->m_pRegion != nullptr &&
      FindRegionEntryKind2(std::span<const S_REGION_ENTRY>(pParts->m_pRegion, kRegionEntryCount), vExit,
                           officer.m_vPos)) {
    WalkTowardHeading(&officer, GetYawTo(officer.m_vPos, vExit));
    return;
  }
  FinishAction(officer);
}

// --- 34: the water roam of role 7 ---------------------------------------------------------------

int32_t DecideRoamWater(S_OFFICER_AI& officer) {
  // An active opponent breaks off the roam at once, whatever its age.
  if (IsLinkedActive(&officer) || IsActionDone(officer)) return ACT_IDLE;
  return ACT_ROAM_WATER;
}

void ExecuteRoamWater(S_OFFICER_AI& officer) {
  if (GetActionAge(officer) > kEscapeRoamFrames) {
    FinishAction(officer);
    return;
  }
  // A changed role does not finish the roam: the officer only stands still until the age limit
  // above ends it.
  if (officer.m_nRole != kEscapeRoamRole) {
    ClearOfficerCommand(officer);
    return;
  }
  float vPoint[4];
  // The flag is set only after a free point was found, so a rejected one leads to a fresh random
  // heading on the next call.
  if (!HasEscapeState1(officer)) {
    OffsetPositionByAngle(officer.m_vPos, DrawRandomHeading(), kEscapeRoamDistance, vPoint);
    if (!IsRoamPointFree(officer, vPoint)) {
      ClearOfficerCommand(officer);
      return;
    }
    officer.m_dwFlags |= kOfficerAiActionState1;
  } else if (officer.m_fFacing == kAiNoHeading) {
    // Without a usable facing the officer's own position serves as the target, so the water test
    // below looks at the ground it stands on.
    for (int i = 0; i < 4; ++i) vPoint[i] = officer.m_vPos[i];
  } else {
    // Later calls project 1000 ahead along the current facing, which keeps the roam on its first
    // course. IsRoamPointFree is not asked again.
    OffsetPositionByAngle(officer.m_vPos, officer.m_fFacing, kEscapeRoamDistance, vPoint);
  }
  uint32_t dwMain = kAreaNodeCount;
  uint32_t dwPart = kAreaNodeCount;
  EscapeAreaIdsAt(vPoint, &dwMain, &dwPart);
  // The point ahead must still be water by its main node. Otherwise the command is cleared and the
  // officer waits without ending the roam.
  if (IsEscapeWater(EscapeNodeStatus(dwMain)) && FaceTowardPositionWide(&officer, vPoint, dwMain)) return;
  ClearOfficerCommand(officer);
}

// --- 35: the endless wander ---------------------------------------------------------------------

int32_t DecideWander(S_OFFICER_AI& /*officer*/) { return ACT_WANDER; }

void ExecuteWander(S_OFFICER_AI& officer) {
  if (!HasEscapeState1(officer)) {
    // Frame 6000 gives 6000 / 60 = 100 and a seed of 200, which WanderPace turns into 110. Seeds
    // run from 100 to 499 and are equal for officers that start within the same 60 frames.
    const int32_t nSeed = static_cast<int32_t>((GetAiWorldFrame() / 60u) % 400u + 100u);
    officer.m_nActionParam = nSeed;
    WalkTowardHeading(&officer, officer.m_fFacing);
    officer.m_dwActionTimer = WanderPace(nSeed);
    officer.m_dwFlags |= kOfficerAiActionState1;
    return;
  }
  float fWish = officer.m_fWantFacing;
  // The negated range test also catches NaN, which would slip through a pair of plain out-of-range
  // comparisons.
  if (!(fWish >= -zeb2::kPi && fWish <= zeb2::kPi)) fWish = 0.0f;
  float vProbe[4];
  if (fWish == 0.0f) {
    for (int i = 0; i < 4; ++i) vProbe[i] = officer.m_vPos[i];
  } else {
    // Only the sign of the wish matters: the probe lies 250 away on the heading plus or minus
    // pi/2, not along the wish itself.
    const float fSide = fWish < 0.0f ? -zeb2::kPi / 2.0f : zeb2::kPi / 2.0f;
    OffsetPositionByAngle(officer.m_vPos, fSide, kEscapeWanderProbe, vProbe);
  }
  uint32_t dwMain = kAreaNodeCount;
  uint32_t dwPart = kAreaNodeCount;
  EscapeAreaIdsAt(vProbe, &dwMain, &dwPart);
  // Area 0 at the probe reverses the wish for this call, ahead of any timed action.
  if (dwMain == 0) {
    WalkTowardHeading(&officer, -fWish);
    return;
  }
  if (officer.m_dwActionTimer == 0 && (officer.m_dwFlags & kOfficerAiLinedUp) != 0) {
    if (std::fabs(WrapHeading(officer.m_fFacing)) < kEscapeOneDegree) {
      PressButton4FacingB(officer, fWish);
    } else {
      WalkTowardHeading(&officer, fWish);
    }
    // The seed stored on the first call is reused, so an officer keeps the same interval for the
    // whole wander.
    officer.m_dwActionTimer = WanderPace(officer.m_nActionParam);
    return;
  }
  WalkTowardHeading(&officer, fWish);
}

// --- 37: keep away from the players -------------------------------------------------------------

int32_t DecideAvoidPlayers(S_OFFICER_AI& officer) { return DecideBackToIdle(officer); }

void ExecuteAvoidPlayers(S_OFFICER_AI& officer) {
  // First phase: until the officer is in a status-1 area it heads for the nearest such node,
  // unless an earlier call found that there is none.
  if (EscapeNodeStatus(officer.m_nAreaId) != 1 && !HasEscapeState1(officer)) {
    float vRetreat[4];
    uint32_t dwNode = kAreaNodeCount;
    if (FindNearestStatus1Node(officer.m_nAreaId, officer.m_vPos, vRetreat, &dwNode)) {
      if (!MoveTowardPosition(&officer, vRetreat, dwNode, kEscapeAvoidRadius)) ClearOfficerCommand(officer);
    } else {
      ClearOfficerCommand(officer);
      // Remembers the failed search, so later calls go straight to the stepping phase instead of
      // searching again.
      officer.m_dwFlags |= kOfficerAiActionState1;
    }
    return;
  }
  // While the timer runs, the heading given last stays in force and no new draw is made.
  if (officer.m_dwActionTimer != 0) return;
  const CNavigationMap* pMap = EscapeNavMap();
  float vStep[4];
  // Away from the nearest player, when there is one and the way is open.
  const CPlayerInfo& info = GetPlayerInfo();
  const uint32_t dwPlayer = FindNearestPlayer(info, officer.m_vPos);
  float vPlayer[4];
  if (dwPlayer < kMaxPlayers && GetPlayerActorPosition(info.m_Player[dwPlayer], vPlayer)) {
    const float fAway = WrapHeading(static_cast<double>(GetHeadingBetween(vPlayer, officer.m_vPos)) + zeb2::kPi);
    OffsetPositionByAngle(officer.m_vPos, fAway, kEscapeAvoidStep, vStep);
    const S_NAV_CELL_COORDS nav = GetNavCellCoords(vStep);
    // The end of the 500 step must lie in the officer's own area and on an open cell. If not, or
    // without a map, the random heading below gets its turn.
    if (IsWithinOwnArea(officer, vStep) && pMap != nullptr &&
        !pMap->IsCellBlocked(nav.m_dwX, nav.m_dwZ, officer.m_nAreaId)) {
      WalkTowardHeading(&officer, fAway);
      officer.m_dwActionTimer = kEscapeAvoidPace;
      return;
    }
  }
  // This one draw is used three times: for the random step, for the turn when that step is
  // blocked, and for the facing chosen last.
  const float fRandom = DrawRandomHeading();
  OffsetPositionByAngle(officer.m_vPos, fRandom, kEscapeAvoidStep, vStep);
  if (IsWithinOwnArea(officer, vStep) && pMap != nullptr && !pMap->IsPositionBlocked(vStep, officer.m_nAreaId)) {
    WalkTowardHeading(&officer, fRandom);
    officer.m_dwActionTimer = kEscapeAvoidPace;
    return;
  }
  // Returning here leaves the timer at 0, so the next call starts over with a new heading instead
  // of waiting.
  if (TurnIfAngleAbove(&officer, kMoverFineTurnLimit, fRandom)) return;
  ChooseDefenceFacing(officer, fRandom, 0, 10, 40, 40);
  officer.m_dwActionTimer = kEscapeAvoidPace;
}

// --- 43: walk on along the wish -----------------------------------------------------------------

int32_t DecideWalkOn(S_OFFICER_AI& officer) { return DecideBackToIdle(officer); }

void ExecuteWalkOn(S_OFFICER_AI& officer) {
  officer.m_dwFlags &= ~kOfficerAiSteered;
  const float fWish = officer.m_fWantFacing;
  // Riders finish at once, and so does a wish outside the heading range, NaN included. On foot the
  // walk lasts through age 30.
  if (!IsRiding(&officer) && GetActionAge(officer) <= kEscapeWalkOnFrames && fWish >= -zeb2::kPi &&
      fWish <= zeb2::kPi) {
    WalkTowardHeading(&officer, fWish);
    return;
  }
  FinishAction(officer);
}

// --- 44: veer aside -----------------------------------------------------------------------------

int32_t DecideVeer(S_OFFICER_AI& officer) { return DecideBackToIdle(officer); }

void ExecuteVeer(S_OFFICER_AI& officer) {
  officer.m_dwFlags &= ~kOfficerAiNoRoute;
  if (GetActionAge(officer) > kEscapeVeerFrames) {
    FinishAction(officer);
    return;
  }
  // The turn is made once; after it the officer holds its current facing until the age limit, or
  // each call would turn it further.
  if (HasEscapeState1(officer)) {
    WalkTowardHeading(&officer, officer.m_fFacing);
    return;
  }
  // The draw stands first, so officers on foot use it up too, although only riders can take this
  // branch.
  if (DrawRandom() % 100u < 20u && IsRiding(&officer)) {
    if (IsCloseCombatKind(&officer)) {
      PressButton2(officer);
      const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
      if (officer.m_nHorse < kOfficerAiNoHorse && pParts != nullptr && pParts->m_pHorseAi != nullptr) {
        // The mark goes on the horse's own record, and only when the index names a horse and the
        // horse records exist. The state flag stays unset, so the next call draws again.
        pParts->m_pHorseAi[officer.m_nHorse].m_dwFlags |= kEscapeHorseBusy;
      }
      return;
    }
    // A stunned rider presses nothing and falls through to the ordinary turn below.
    if (!IsStunned(&officer)) {
      PressButton4FacingB(officer, officer.m_fFacing);
      return;
    }
  }
  // The turn is 90 to 134 degrees to either side: a first draw of 100 leaves 10 after the modulo,
  // giving 100 degrees, and a second draw of 30 makes it -100.
  int32_t nDegrees = 90 + static_cast<int32_t>(DrawRandom() % 45u);
  if (DrawRandom() % 100u < 50u) nDegrees = -nDegrees;
  const double dTurn = static_cast<double>(nDegrees) * (zeb2::kPi / 180.0);
  WalkTowardHeading(&officer, WrapHeading(static_cast<double>(officer.m_fFacing) + dTurn));
  officer.m_dwFlags |= kOfficerAiActionState1;
}

// Must have run before any of these ids is dispatched, since the handlers sit in this file's
// anonymous namespace or are reached through the action table.
void RegisterGroundEscapeActions() {
  SetOfficerActionHandlers(ACT_LEAVE_WATER_AREA, DecideLeaveWaterArea, ExecuteLeaveWaterArea);
  SetOfficerActionHandlers(ACT_LEAVE_PLANE1_CELL, DecideLeavePlane1Cell, ExecuteLeavePlane1Cell);
  SetOfficerActionHandlers(ACT_LEAVE_GIMMICK_CELL, DecideLeaveGimmickCell, ExecuteLeaveGimmickCell);
  SetOfficerActionHandlers(ACT_LEAVE_REGION, DecideLeaveRegion, ExecuteLeaveRegion);
  SetOfficerActionHandlers(ACT_ROAM_WATER, DecideRoamWater, ExecuteRoamWater);
  SetOfficerActionHandlers(ACT_WANDER, DecideWander, ExecuteWander);
  SetOfficerActionHandlers(ACT_AVOID_PLAYERS, DecideAvoidPlayers, ExecuteAvoidPlayers);
  SetOfficerActionHandlers(ACT_WALK_ON, DecideWalkOn, ExecuteWalkOn);
  SetOfficerActionHandlers(ACT_VEER, DecideVeer, ExecuteVeer);
}
