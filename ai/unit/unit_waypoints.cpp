/*
 * Works out the next point a unit walks to on the way to its move goal. NextUnitWaypoint gets a
 * route cell and node, then offers them to a chain of steps, where the first to answer true ends
 * the search. The steps and later calls share state through the record's cached cell: a step may
 * store a cell and let the unit stand for one call, and the next call takes that cell in place of
 * a new route query. When the whole chain fails, the cached cell is dropped and the unit is marked
 * stuck.
 */
#include "ai/unit/unit_waypoints.h"

#include <cstring>

#include "ai/route/ai_geometry.h"
#include "ai/navigation/navigation_map.h"
#include "ai/navigation/path_search.h"
#include "ai/route/route_search.h"
#include "ai/navigation/route_waypoints.h"
#include "ai/troop/base_ai_gates.h"
#include "ai/unit/unit_engagement.h"
#include "ai/world/ai_records.h"
#include "ai/world/world_tables.h"
#include "battle/core/battle_state.h"

namespace {

void WaypointCopy(float (&vTo)[4], const float (&vFrom)[4]) { std::memcpy(vTo, vFrom, sizeof(vTo)); }

// The unit waits where it stands, in its node.
bool WaypointStay(const S_UNIT_AI* pRecord, float (&vOut)[4], uint32_t* pdwOutNode) {
  // True here means that waiting is the answer: a step that returns this ends the chain, so no
  // later step can move the unit.
  WaypointCopy(vOut, pRecord->m_vPos);
  *pdwOutNode = pRecord->m_byNode;
  return true;
}

// A cell kept on the area grid: a remembered cell is read back as a cell of the grid
// however it was found.
S_AREA_CELL_COORDS WaypointClampCell(int64_t nX, int64_t nZ) {
  // Signed 64-bit values hold both the signed cached coordinates and the unsigned cell ones: -3
  // becomes 0, while 4294967295 becomes the last cell rather than wrapping to -1.
  const int64_t nMax = kAreaGridSize - 1;
  return S_AREA_CELL_COORDS{static_cast<uint32_t>(nX < 0 ? 0 : (nX > nMax ? nMax : nX)),
                            static_cast<uint32_t>(nZ < 0 ? 0 : (nZ > nMax ? nMax : nZ))};
}

// Replaces any cell kept before. The flag is what makes the two coordinates count, so it is set
// along with them.
void CacheWaypointCell(S_UNIT_AI* pRecord, S_AREA_CELL_COORDS cell) {
  const S_AREA_CELL_COORDS kept = WaypointClampCell(cell.m_dwX, cell.m_dwZ);
  pRecord->m_nCachedCellX = static_cast<int32_t>(kept.m_dwX);
  pRecord->m_nCachedCellZ = static_cast<int32_t>(kept.m_dwZ);
  pRecord->m_dwFlags |= kUnitAiCachedCell;
}

bool SameCell(S_AREA_CELL_COORDS a, S_AREA_CELL_COORDS b) { return a.m_dwX == b.m_dwX && a.m_dwZ == b.m_dwZ; }

uint32_t CellManhattan(S_AREA_CELL_COORDS a, S_AREA_CELL_COORDS b) {
  // The smaller is taken from the larger because the coordinates are unsigned. Cells (3, 7) and
  // (5, 6) are 2 + 1 = 3 apart.
  const uint32_t dwDx = a.m_dwX > b.m_dwX ? a.m_dwX - b.m_dwX : b.m_dwX - a.m_dwX;
  const uint32_t dwDz = a.m_dwZ > b.m_dwZ ? a.m_dwZ - b.m_dwZ : b.m_dwZ - a.m_dwZ;
  return dwDx + dwDz;
}

uint32_t WaypointTroopOf(const S_UNIT_AI* pRecord) {
  // The troop AI is asked first; the battle unit table serves a record that has none.
  if (pRecord->m_pTroopAi != nullptr) return pRecord->m_pTroopAi->m_dwTroop;
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || pRecord->m_dwUnit >= kUnitCount) return kAiNoTroop;
  return pState->m_Unit[pRecord->m_dwUnit].m_dwTroop;
}

}  // namespace

bool QueryUnitRouteCell(const S_UNIT_GOAL_WORLD& world, S_UNIT_AI* pRecord, S_AREA_CELL_COORDS* pCell,
                        uint32_t* pdwNode) {
  const uint32_t dwFrom = pRecord->m_byNode;
  // A cached cell needs neither map nor search. It is reported with the unit's own node, so it can
  // never set off a node crossing.
  if ((pRecord->m_dwFlags & kUnitAiCachedCell) != 0) {
    *pCell = WaypointClampCell(pRecord->m_nCachedCellX, pRecord->m_nCachedCellZ);
    *pdwNode = dwFrom;
    return true;
  }
  const S_AREA_CELL_COORDS start = GetAreaCellOfPosition(pRecord->m_vPos);
  *pCell = start;
  *pdwNode = dwFrom;
  if (world.m_pNavMap == nullptr) return false;
  const uint32_t dwTo = pRecord->m_byMoveGoalNode;
  // If the route lookup names no next node, the query is widened to all links instead of being
  // given up.
  const bool bAllLinks =
      UnitRoutesOverAllLinks(pRecord) || GetNextAreaNodeOnRoute(dwFrom, dwTo, false, true) == kRouteNoNode;
  S_WAYPOINT_QUERY query{GetAreaCellOfPosition(pRecord->m_vMoveGoal), start, dwFrom, dwTo, bAllLinks, true};
  // The range test guards the status lookup against a unit that is in no node.
  const bool bByRecord = dwFrom < kAreaNodeCount && IsNodeStatus3Or4(dwFrom);
  // Both passes ask the same question apart from strictness, so a loose cell is used only when the
  // strict pass found none. A unit without a route pays for two searches.
  for (const bool bStrict : {true, false}) {
    query.m_bStrict = bStrict;
    const bool bFound =
        bByRecord ? FindRouteWaypointByRecord(world.m_pRouteCache, *world.m_pNavMap, query, pRecord->m_fFlowHeading,
                                              pCell, pdwNode)
                  : FindRouteWaypointByCells(world.m_pRouteCache, *world.m_pNavMap, query, pCell, pdwNode);
    if (bFound) return true;
  }
  return false;
}

bool TryNodeCrossingStep(const S_UNIT_GOAL_WORLD& world, S_UNIT_AI* pRecord, S_AREA_CELL_COORDS cell, uint32_t dwNode,
                         float (&vOut)[4], uint32_t* pdwOutNode) {
  const uint32_t dwFrom = pRecord->m_byNode;
  if (dwNode == dwFrom || world.m_pNavMap == nullptr) return false;
  // Told before the link is tested, so the gates hear of the troop on each call, both while it
  // waits and when it crosses.
  OnTroopCrossesArea(world.m_BaseAi, dwFrom, dwNode, WaypointTroopOf(pRecord), GetUnitTroopSide(pRecord));
  // Behind a link that is not open the unit waits at the border while the gate is asked.
  if (!IsLinkFlag2(dwFrom, dwNode)) return WaypointStay(pRecord, vOut, pdwOutNode);
  // The route cell belongs to the next node, so the step point is asked for with that node and not
  // the unit's own.
  GetAreaCellStep(*world.m_pNavMap, cell.m_dwX, cell.m_dwZ, dwNode, vOut);
  *pdwOutNode = dwNode;
  return true;
}

bool TryDirectGoalStep(const S_UNIT_GOAL_WORLD& world, S_UNIT_AI* pRecord, S_AREA_CELL_COORDS cell, uint32_t /*dwNode*/,
                       float (&vOut)[4], uint32_t* pdwOutNode) {
  const uint32_t dwFrom = pRecord->m_byNode;
  // Both node and cell must match: a route cell that is only a stage on the way is left to the
  // later steps.
  if (dwFrom != pRecord->m_byMoveGoalNode || !SameCell(GetAreaCellOfPosition(pRecord->m_vMoveGoal), cell)) return false;
  const S_AREA_CELL_COORDS own = GetAreaCellOfPosition(pRecord->m_vPos);
  // The unit's own cell and its four side neighbours need no line test, and so work without a map.
  // A diagonal neighbour, such as (4, 4) to (5, 5), has distance 2 and must pass it.
  const bool bDirect = CellManhattan(own, cell) <= 1 ||
                       (world.m_pNavMap != nullptr &&
                        IsAreaLinePassable(*world.m_pNavMap, own.m_dwX, own.m_dwZ, cell.m_dwX, cell.m_dwZ, true, dwFrom));
  if (!bDirect) return false;
  // The exact goal point is given, not a point derived from its cell, so the unit ends where it
  // was sent.
  WaypointCopy(vOut, pRecord->m_vMoveGoal);
  *pdwOutNode = pRecord->m_byMoveGoalNode;
  return true;
}

bool TryDetourStep(const S_UNIT_GOAL_WORLD& world, S_UNIT_AI* pRecord, S_AREA_CELL_COORDS cell, bool bStrict,
                   float (&vOut)[4], uint32_t* pdwOutNode) {
  if (world.m_pNavMap == nullptr) return false;
  const uint32_t dwFrom = pRecord->m_byNode;
  S_AREA_CELL_COORDS detour;
  // The detour cell is filled in by the search and may be read only after it succeeds. It is
  // walked to within the unit's own node.
  if (!FindLineDetour(*world.m_pNavMap, GetAreaCellOfPosition(pRecord->m_vPos), cell, dwFrom, bStrict, &detour)) {
    return false;
  }
  GetAreaCellStep(*world.m_pNavMap, detour.m_dwX, detour.m_dwZ, dwFrom, vOut);
  *pdwOutNode = dwFrom;
  return true;
}

bool TryCachedQueryStep(const S_UNIT_GOAL_WORLD& world, S_UNIT_AI* pRecord, S_AREA_CELL_COORDS cell, bool bStrict,
                        float (&vOut)[4], uint32_t* pdwOutNode) {
  if (world.m_pNavMap == nullptr || world.m_pRouteCache == nullptr) return false;
  S_AREA_CELL_COORDS found;
  if (!world.m_pRouteCache->FindOrAdd(*world.m_pNavMap, pRecord->m_byNode, GetAreaCellOfPosition(pRecord->m_vPos), cell,
                                      bStrict, false, &found)) {
    return false;
  }
  // The found cell is walked to from the next step on.
  CacheWaypointCell(pRecord, found);
  return WaypointStay(pRecord, vOut, pdwOutNode);
}

bool TryNodeCentreStep(const S_UNIT_GOAL_WORLD& /*world*/, S_UNIT_AI* pRecord, S_AREA_CELL_COORDS cell,
                       float (&vOut)[4], uint32_t* pdwOutNode) {
  const CBattleState* pState = GetBattleState();
  const uint32_t dwFrom = pRecord->m_byNode;
  if (pState == nullptr || dwFrom >= kAreaNodeCount) return false;
  const S_AREA_CELL_COORDS centre = GetAreaCellOfPosition(pState->m_AreaNode[dwFrom].m_vPos);
  // A unit already in the centre cell gains nothing by going there, and a centre that is the
  // current route cell has just failed the earlier steps. Caching it again would leave the unit
  // waiting on the same cell at each call.
  if (SameCell(centre, GetAreaCellOfPosition(pRecord->m_vPos)) || SameCell(centre, cell)) return false;
  CacheWaypointCell(pRecord, centre);
  return WaypointStay(pRecord, vOut, pdwOutNode);
}

void NextUnitWaypoint(const S_UNIT_GOAL_WORLD& world, S_UNIT_AI* pRecord, float (&vOut)[4], uint32_t* pdwNode) {
  S_AREA_CELL_COORDS cell;
  uint32_t dwNode = kAiNoNode;
  // Having no route cell is not being stuck: the unit waits and its flags stay as they are.
  if (!QueryUnitRouteCell(world, pRecord, &cell, &dwNode)) {
    WaypointStay(pRecord, vOut, pdwNode);
    return;
  }
  // The order matters. Once the crossing step declines, the cell lies in the unit's own node,
  // which the steps after it rely on. Both strict steps come before the loose ones, so a loose
  // path is taken only when no strict one exists.
  if (TryNodeCrossingStep(world, pRecord, cell, dwNode, vOut, pdwNode) ||
      TryDirectGoalStep(world, pRecord, cell, dwNode, vOut, pdwNode) ||
      TryDetourStep(world, pRecord, cell, true, vOut, pdwNode) ||
      TryCachedQueryStep(world, pRecord, cell, true, vOut, pdwNode) ||
      TryDetourStep(world, pRecord, cell, false, vOut, pdwNode) ||
      TryCachedQueryStep(world, pRecord, cell, false, vOut, pdwNode) ||
      TryNodeCentreStep(world, pRecord, cell, vOut, pdwNode)) {
    return;
  }
  // Dropping the cached cell makes the next call ask for a new route instead of failing on the
  // same cell. ResetUnitAiTarget clears the stuck bit.
  pRecord->m_dwFlags &= ~kUnitAiCachedCell;
  pRecord->m_dwFlags |= kUnitAiStuck;
  WaypointStay(pRecord, vOut, pdwNode);
}
