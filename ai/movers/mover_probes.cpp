/*
 * Supplies the movers' answers about the battle through a table of function pointers. Small
 * adapters look up the battle state, stage, navigation map or player records at the time of each
 * call and turn missing data into fixed fallback answers. Callers reach a mutable copy of the
 * constant default table, so one entry can be swapped without touching the movers. The waypoint
 * chains also depend on a bound context pointer, which is kept apart from the table and has its
 * own bind call.
 */
#include "ai/movers/mover_probes.h"

#include <cmath>
#include <limits>
#include <span>

#include "ai/movers/move_waypoints.h"
#include "ai/movers/nav_operations.h"
#include "ai/officer/horse_ai_record.h"
#include "ai/officer/officer_ai_record.h"
#include "ai/officer/officer_queries.h"
#include "ai/navigation/goal_points.h"
#include "ai/navigation/navigation_map.h"
#include "ai/route/stage_probes.h"
#include "ai/world/ai_records.h"
#include "ai/world/ai_world_parts.h"
#include "battle/core/area_grid.h"
#include "battle/core/battle_geometry.h"
#include "battle/core/battle_state.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "engine/system/math_helpers.h"
#include "stage/stage_coll_world.h"

namespace {

// The value is odd, so SteerAroundObstacles, which tests bit 0 of the side, searches with sense +1
// for an officer whose side cannot be read.
constexpr uint32_t kMoverProbeNoSide = 3;

int32_t MoverProbeUnitKind(const S_OFFICER_AI* pOfficer) {
  const CBattleState* pState = GetBattleState();
  // The id is checked against the entry count before it indexes m_OfficerEntry. The fallback -1 is
  // neither 23 nor 26, so such an officer takes the ordinary mover.
  if (pOfficer == nullptr || pState == nullptr || pOfficer->m_nId >= kOfficerEntryCount) return -1;
  const S_UNIT_TYPE* pType = GetUnitTypeData(pState->m_OfficerEntry[pOfficer->m_nId].m_dwUnitType);
  return pType != nullptr ? pType->m_nWord[S_UNIT_TYPE::kWordKind] : -1;
}

uint32_t MoverProbeOfficerSide(const S_OFFICER_AI* pOfficer) {
  const CBattleState* pState = GetBattleState();
  if (pOfficer == nullptr || pState == nullptr || pOfficer->m_nId >= kOfficerEntryCount) return kMoverProbeNoSide;
  return pState->m_OfficerEntry[pOfficer->m_nId].m_dwSide;
}

bool MoverProbeStageLine(const float (&vFrom)[4], const float (&vTo)[4]) {
  return StageCollTestPosition(S_VECTOR4{vFrom[0], vFrom[1], vFrom[2], vFrom[3]},
                               S_VECTOR4{vTo[0], vTo[1], vTo[2], vTo[3]});
}

bool MoverProbeApproach(const S_OFFICER_AI* pOfficer, float fYaw) {
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  // With a part missing the answer is false, which sends FaceTowardPositionWide on to its own look
  // at the ground ahead. The unit index must lie below kUnitCount, the length of the span passed
  // on.
  if (pParts == nullptr || pParts->m_pNavMap == nullptr || pParts->m_pUnitAi == nullptr ||
      pOfficer->m_pUnitAi == nullptr || pOfficer->m_pUnitAi->m_dwUnit >= kUnitCount) {
    return false;
  }
  return IsStepTowardListedUnits(*pParts->m_pNavMap, std::span<const S_UNIT_AI>(pParts->m_pUnitAi, kUnitCount),
                                 pOfficer->m_pUnitAi->m_dwUnit, fYaw);
}

uint32_t MoverProbeSplit(const float (&vPosition)[4]) {
  return GetAreaCell(GetAreaCellOfPosition(vPosition)).m_bySplit;
}

float MoverProbeHorizontalDistance(const float (&vA)[4], const float (&vB)[4]) {
  const double dX = static_cast<double>(vA[0]) - vB[0];
  const double dZ = static_cast<double>(vA[2]) - vB[2];
  // Height is ignored: points 300 apart in x and 400 in z are 500 apart at any y.
  return std::sqrt(static_cast<float>(dX * dX + dZ * dZ));
}

// A player index of 2 (no player's officer on the field) is farther than every limit.
float MoverProbeNearestPlayerOfficer(const float (&vPosition)[4]) {
  const CPlayerInfo& info = GetPlayerInfo();
  const uint32_t dwPlayer = FindNearestPlayer(info, vPosition);
  float vPlayer[4];
  // The index test must come first, because it keeps m_Player from being read past its end.
  if (dwPlayer >= kMaxPlayers || !GetPlayerActorPosition(info.m_Player[dwPlayer], vPlayer)) {
    return std::numeric_limits<float>::max();
  }
  return MoverProbeHorizontalDistance(vPosition, vPlayer);
}

float MoverProbeNearestPlayerDistance(const float (&vPosition)[4]) {
  return GetNearestPlayerDistance(GetPlayerInfo(), vPosition);
}

float MoverProbeFloorHeight(const float (&vPosition)[4]) {
  // The caller's height is dropped, so for a position under a bridge this gives the height of the
  // bridge, not of the ground below it.
  const float vHigh[4] = {vPosition[0], kHighProbeHeight, vPosition[2], 1.0f};
  return GetTopSurfaceHeight(vHigh);
}

// Only the address is kept. The context must outlive the binding, and its owner has to bind null
// or another context before it goes away.
const S_WAYPOINT_CONTEXT* g_pMoverWaypointContext = nullptr;

// The caller gets a copy of the struct, so rebinding does not alter a context already handed out.
// Without a binding only the navigation map is filled in here, and only when the world parts
// exist.
S_WAYPOINT_CONTEXT MoverWaypointContext() {
  if (g_pMoverWaypointContext != nullptr) return *g_pMoverWaypointContext;
  S_WAYPOINT_CONTEXT context;
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  if (pParts != nullptr) context.m_pNavMap = pParts->m_pNavMap;
  return context;
}

bool MoverProbeNavAhead(const float (&vPosition)[4], float fYaw, float fDistance) {
  const CNavigationMap* pMap = MoverWaypointContext().m_pNavMap;
  // No map means false, which reads as open; the steering search then relies on the stage line
  // alone.
  return pMap != nullptr && pMap->IsPointAheadInPlane1(vPosition, fYaw, fDistance);
}

bool MoverProbeMoveChain(S_OFFICER_AI* pOfficer, float (&vOut)[4], uint32_t* pdwArea, const float (&vTarget)[4],
                         uint32_t dwTargetArea) {
  return ChooseMoveWaypoint(MoverWaypointContext(), pOfficer, vOut, pdwArea, vTarget, dwTargetArea);
}

void MoverProbeFollowChain(S_OFFICER_AI* pOfficer, const float (&vTarget)[4], uint32_t dwTargetArea,
                           float (&vOut)[4], uint32_t* pdwArea) {
  ChooseFollowWaypoint(MoverWaypointContext(), pOfficer, vTarget, dwTargetArea, vOut, pdwArea);
}

bool MoverProbeHorseChain(S_HORSE_AI* pHorse, float (&vOut)[4], uint32_t* pdwArea, const float (&vTarget)[4],
                          uint32_t dwTargetArea) {
  // The horse is wrapped as a general waypoint mover so that the officers' chain function serves
  // it too. The wrapper lives only for this call.
  S_WAYPOINT_MOVER mover = MakeHorseWaypointMover(pHorse);
  return ChooseMoveWaypoint(MoverWaypointContext(), mover, vOut, pdwArea, vTarget, dwTargetArea);
}

// Entries are matched by position, so their order must follow the fields of S_MOVER_PROBES.
// Neighbours such as the two player distances and the floor height share one signature, and
// swapping them would still compile.
constexpr S_MOVER_PROBES kDefaultMoverProbes = {
    &MoverProbeUnitKind,
    &MoverProbeOfficerSide,
    &IsRiding,
    &IsInIdleMotion,
    &TestPositionAhead,
    &MoverProbeNavAhead,
    &MoverProbeStageLine,
    &MoverProbeApproach,
    &IsCellCenterInSoukaArea,
    &ValidateGroundPosition,
    &MoverProbeMoveChain,
    &MoverProbeFollowChain,
    &MoverProbeHorseChain,
    &GetAreaIdAt,
    &MoverProbeSplit,
    &MoverProbeNearestPlayerOfficer,
    &MoverProbeNearestPlayerDistance,
    &MoverProbeFloorHeight,
};

// Copied from a constant, so the table is filled before any dynamic initialiser runs.
S_MOVER_PROBES g_MoverProbes = kDefaultMoverProbes;

}  // namespace

// The reference is to the live table, so a swapped entry takes effect at the next probe call.
S_MOVER_PROBES& GetMoverProbes() { return g_MoverProbes; }
const S_MOVER_PROBES& GetDefaultMoverProbes() { return kDefaultMoverProbes; }
// Puts back all entries at once but leaves the bound waypoint context as it is; that is undone by
// binding null.
void RestoreMoverProbes() { g_MoverProbes = kDefaultMoverProbes; }
void BindMoverWaypointContext(const S_WAYPOINT_CONTEXT* pContext) { g_pMoverWaypointContext = pContext; }
const S_WAYPOINT_CONTEXT* GetMoverWaypointContext() { return g_pMoverWaypointContext; }
