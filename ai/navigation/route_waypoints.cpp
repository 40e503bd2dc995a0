/*
 * Turns a mover's question into the next cell to walk to, either across area nodes or around an
 * obstacle. The three route finders are one algorithm, FindWaypoint, run with different
 * S_WAYPOINT_MODE settings: it settles a target in the same node directly, and otherwise picks the
 * next node, asks the cache for an exit cell and, once the mover stands on that cell, crosses
 * over. The detour functions work without the cache: they rule out dead ends and then take the
 * corner from FindDetourCorner. FindNavFreeCellOnLine instead looks for a free cell along one axis
 * and lets FindBestNavCellNear choose the step toward it.
 */
#include "ai/navigation/route_waypoints.h"

#include "ai/navigation/path_search.h"
#include "ai/route/route_search.h"
#include "battle/core/battle_state.h"

namespace {

// Clamps the same way as the cache does, so the exit cell that comes back can be compared with
// this start to tell whether the mover is standing on it.
S_AREA_CELL_COORDS ClampWaypointCell(S_AREA_CELL_COORDS cell) {
  return {cell.m_dwX < kAreaGridSize ? cell.m_dwX : kAreaGridSize - 1,
          cell.m_dwZ < kAreaGridSize ? cell.m_dwZ : kAreaGridSize - 1};
}

bool IsSameAreaCell(S_AREA_CELL_COORDS a, S_AREA_CELL_COORDS b) { return a.m_dwX == b.m_dwX && a.m_dwZ == b.m_dwZ; }

// Subtracts the smaller from the larger coordinate, since an unsigned difference would wrap below
// zero. Cells (3, 7) and (5, 4) are 2 + 3 = 5 apart; a diagonal neighbour counts as 2.
uint32_t AreaCellManhattan(S_AREA_CELL_COORDS a, S_AREA_CELL_COORDS b) {
  return (a.m_dwX > b.m_dwX ? a.m_dwX - b.m_dwX : b.m_dwX - a.m_dwX) +
         (a.m_dwZ > b.m_dwZ ? a.m_dwZ - b.m_dwZ : b.m_dwZ - a.m_dwZ);
}

// How the three waypoint finders differ.
struct S_WAYPOINT_MODE {
  bool m_bWaterInNode;  // the neighbour step in one node heeds the water current
  bool m_bLinkedOnly;   // the to node must be linked directly; next is the to node
  bool m_bHeading;      // list 4 with the heading
  float m_fHeading;
};

// Writes both outputs on failure too, so a refused mover gets its start cell and its own from
// node.
bool Answer(S_AREA_CELL_COORDS cell, uint32_t dwNode, bool bResult, S_AREA_CELL_COORDS* pOutCell,
            uint32_t* pdwOutNode) {
  *pOutCell = cell;
  *pdwOutNode = dwNode;
  return bResult;
}

// A direct link from a to b that is open by its flag or its kind.
bool IsLinkedNode(uint32_t dwFrom, uint32_t dwTo) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwFrom >= kAreaNodeCount || dwTo >= kAreaNodeCount) return false;
  // Only the from node's links are looked through, so a link from b to a does not count. A slot of
  // kLinkCount or more means there is none and must not be used as an index.
  const uint32_t dwSlot = FindAreaNodeLink(dwFrom, dwTo);
  if (dwSlot >= S_AREA_NODE::kLinkCount) return false;
  const S_AREA_LINK& link = pState->m_AreaNode[dwFrom].m_Link[dwSlot];
  return link.m_byFlag != 0 || link.m_byKind != 0;
}

bool FindWaypoint(CRouteQueryCache* pCache, const CNavigationMap& map, const S_WAYPOINT_QUERY& query,
                  const S_WAYPOINT_MODE& mode, S_AREA_CELL_COORDS* pOutCell, uint32_t* pdwOutNode) {
  const S_AREA_CELL_COORDS start = ClampWaypointCell(query.m_Start);
  const S_AREA_CELL_COORDS target = ClampWaypointCell(query.m_Target);
  const uint32_t dwFrom = query.m_dwFromNode;
  const uint32_t dwTo = query.m_dwToNode;
  // The node in the answer is the from node as it was passed in, so it can be out of range here.
  if (pCache == nullptr || dwFrom >= kAreaNodeCount) return Answer(start, dwFrom, false, pOutCell, pdwOutNode);

  if (dwFrom == dwTo) {
    // In one node: the target itself when it can be stood on or is next to the mover,
    // else its passable neighbour nearest the mover.
    S_AREA_CELL_COORDS cell = target;
    // A blocked target one step away is still answered as it is; from further off the mover gets a
    // cell beside it.
    if (!IsAreaCellPassableForNode(target.m_dwX, target.m_dwZ, dwTo, map, query.m_bStrict) &&
        AreaCellManhattan(target, start) > 1)
      StepToNeighbourCell(map, target, start, dwTo, query.m_bStrict, mode.m_bWaterInNode, &cell);
    return Answer(cell, dwTo, true, pOutCell, pdwOutNode);
  }

  // Linked-only queries force this on. It also serves as the looser option of FindCrossingCell
  // below, matching FindExitCellToward, which accepts exit cells by the looser crossing; with it
  // off, a mover could stand on such an exit and find no way over.
  const bool bAllLinks = mode.m_bLinkedOnly || query.m_bAllLinks;
  uint32_t dwNext;
  if (mode.m_bLinkedOnly) {
    if (!IsLinkedNode(dwFrom, dwTo)) return Answer(start, dwFrom, false, pOutCell, pdwOutNode);
    dwNext = dwTo;
  } else {
    dwNext = GetNextAreaNodeOnRoute(dwFrom, dwTo, bAllLinks, true);
    if (dwNext >= kAreaNodeCount) return Answer(start, dwFrom, false, pOutCell, pdwOutNode);
  }

  // The last field makes the cache use FindExitCellToward, which ignores the way-out marks, for
  // linked-only queries.
  const S_EXIT_QUERY exit{dwFrom, dwNext, dwTo, start, target, bAllLinks, query.m_bStrict, mode.m_bLinkedOnly};
  S_AREA_CELL_COORDS exitCell;
  const bool bFound = mode.m_bHeading ? pCache->FindOrAddExitCellInArc(map, exit, mode.m_fHeading, &exitCell)
                                      : pCache->FindOrAddExitCell(map, exit, &exitCell);
  if (!bFound) return Answer(start, dwFrom, false, pOutCell, pdwOutNode);
  // Until the mover stands on the exit cell it is still walking in the from node, so that node is
  // reported.
  if (!IsSameAreaCell(exitCell, start)) return Answer(exitCell, dwFrom, true, pOutCell, pdwOutNode);

  // Standing on the way out: cross over into the next node.
  S_AREA_CELL_COORDS crossing;
  // The crossing can be the start cell itself when it is split diagonally and the next node owns a
  // part of it; then only the node in the answer changes.
  if (FindCrossingCell(map, start, dwFrom, dwNext, query.m_bStrict, bAllLinks, &crossing))
    return Answer(crossing, dwNext, true, pOutCell, pdwOutNode);
  return Answer(start, dwFrom, false, pOutCell, pdwOutNode);
}

// Only changes the type, with no scaling: FindDetourCorner returns S_AREA_CELL_COORDS for both
// grids. It is no conversion for real area cells, each of which spans 4 x 4 navigation cells.
S_NAV_CELL_COORDS ToNavCell(S_AREA_CELL_COORDS cell) { return {cell.m_dwX, cell.m_dwZ}; }

template <typename TEST>
bool FindNavDetour(const TEST& test, bool bDeadEnd, S_NAV_CELL_COORDS start, S_NAV_CELL_COORDS target,
                   S_NAV_CELL_COORDS* pOut) {
  // Has to come before the dead-end test, because IsCellDeadEnd calls a start that is the target a
  // dead end and an arrived mover would be refused.
  if (start.m_dwX == target.m_dwX && start.m_dwZ == target.m_dwZ) {
    *pOut = target;
    return true;
  }
  if (bDeadEnd) {
    *pOut = start;
    return false;
  }
  *pOut = ToNavCell(FindDetourCorner(test, start.m_dwX, start.m_dwZ, target.m_dwX, target.m_dwZ));
  return true;
}

}  // namespace

bool FindRouteWaypointByCells(CRouteQueryCache* pCache, const CNavigationMap& map, const S_WAYPOINT_QUERY& query,
                              S_AREA_CELL_COORDS* pOutCell, uint32_t* pdwOutNode) {
  return FindWaypoint(pCache, map, query, S_WAYPOINT_MODE{true, false, false, 0.0f}, pOutCell, pdwOutNode);
}

bool FindRouteWaypointByRecord(CRouteQueryCache* pCache, const CNavigationMap& map, const S_WAYPOINT_QUERY& query,
                               float fHeading, S_AREA_CELL_COORDS* pOutCell, uint32_t* pdwOutNode) {
  return FindWaypoint(pCache, map, query, S_WAYPOINT_MODE{true, false, true, fHeading}, pOutCell, pdwOutNode);
}

bool FindRouteWaypointToLinkedNode(CRouteQueryCache* pCache, const CNavigationMap& map, const S_WAYPOINT_QUERY& query,
                                   S_AREA_CELL_COORDS* pOutCell, uint32_t* pdwOutNode) {
  return FindWaypoint(pCache, map, query, S_WAYPOINT_MODE{false, true, false, 0.0f}, pOutCell, pdwOutNode);
}

bool FindLineDetour(const CNavigationMap& map, S_AREA_CELL_COORDS start, S_AREA_CELL_COORDS target, uint32_t dwNode,
                    bool bStrict, S_AREA_CELL_COORDS* pOut) {
  // Equal cells succeed even when the cell is not passable for the node.
  if (IsSameAreaCell(start, target)) {
    *pOut = target;
    return true;
  }
  *pOut = start;
  if (!IsAreaCellPassableForNode(start.m_dwX, start.m_dwZ, dwNode, map, bStrict) ||
      IsAreaCellDeadEnd(map, start, target, dwNode, bStrict))
    return false;
  const S_AREA_CELL_COORDS corner = FindDetourCorner(S_AREA_PASSAGE_TEST{&map, dwNode, bStrict}, start.m_dwX,
                                                     start.m_dwZ, target.m_dwX, target.m_dwZ);
  // A corner from which no step leads on toward the target would trap the mover, so the start
  // stays the answer. A corner that is the target passes, since IsAreaCellDeadEnd says no for
  // equal cells.
  if (IsAreaCellDeadEnd(map, corner, target, dwNode, bStrict)) return false;
  *pOut = corner;
  return true;
}

bool FindNavDetourStep(const CNavigationMap& map, S_NAV_CELL_COORDS start, S_NAV_CELL_COORDS target, uint32_t dwNode,
                       S_NAV_CELL_COORDS* pOut) {
  return FindNavDetour(S_NAV_NODE_TEST{&map, dwNode}, IsNavCellDeadEnd(map, start, target, dwNode), start, target,
                       pOut);
}

bool FindNavDetourStepInNode(const CNavigationMap& map, S_NAV_CELL_COORDS start, S_NAV_CELL_COORDS target,
                             uint32_t dwNodeA, uint32_t dwNodeB, S_NAV_CELL_COORDS* pOut) {
  return FindNavDetour(S_NAV_NODE_PAIR_TEST{&map, dwNodeA, dwNodeB},
                       IsNavCellDeadEndForNodes(map, start, target, dwNodeA, dwNodeB), start, target, pOut);
}

bool FindNavFreeCellOnLine(const CNavigationMap& map, S_NAV_CELL_COORDS start, S_NAV_CELL_COORDS target, uint32_t dwNode,
                           S_NAV_CELL_COORDS* pOut) {
  // Signed 64-bit differences, because the unsigned coordinates would wrap when the target lies at
  // a lower coordinate.
  const int64_t nDx = static_cast<int64_t>(target.m_dwX) - start.m_dwX;
  const int64_t nDz = static_cast<int64_t>(target.m_dwZ) - start.m_dwZ;
  const bool bAlongX = (nDx < 0 ? -nDx : nDx) > (nDz < 0 ? -nDz : nDz);
  const int64_t nFrom = bAlongX ? start.m_dwX : start.m_dwZ;
  const int64_t nTo = bAlongX ? target.m_dwX : target.m_dwZ;
  const int64_t nStep = nTo > nFrom ? 1 : (nTo < nFrom ? -1 : 0);
  const int64_t nLast = static_cast<int64_t>(kNavGridSize) - 1;
  // One past the target coordinate, kept on the grid, when no cell on the way is free.
  int64_t nEnd = nTo + nStep;
  nEnd = nEnd < 0 ? 0 : (nEnd > nLast ? nLast : nEnd);
  int64_t nAt = nEnd;
  if (nStep != 0) {
    // The start's own cell is skipped and the end cell is tested too. From (100, 50) toward (103,
    // 51) the walk runs along x with z kept at 50 and tries 101, 102, 103 and 104. The range
    // checks keep n on the grid, so the casts below cannot wrap.
    for (int64_t n = nFrom + nStep; n != nEnd + nStep && n >= 0 && n <= nLast; n += nStep) {
      const uint32_t dwX = bAlongX ? static_cast<uint32_t>(n) : start.m_dwX;
      const uint32_t dwZ = bAlongX ? start.m_dwZ : static_cast<uint32_t>(n);
      if (S_NAV_NODE_TEST{&map, dwNode}.IsFree(dwX, dwZ)) {
        nAt = n;
        break;
      }
    }
  } else {
    // A step of 0 means that the larger difference is 0, so start and target are the same cell.
    nAt = nFrom;
  }
  const S_NAV_CELL_COORDS walked = bAlongX ? S_NAV_CELL_COORDS{static_cast<uint32_t>(nAt), start.m_dwZ}
                                           : S_NAV_CELL_COORDS{start.m_dwX, static_cast<uint32_t>(nAt)};
  // FindBestNavCellNear needs both ends free. If no cell on the walk was free, the walked cell is
  // not free either and the answer is the start with false.
  return FindBestNavCellNear(map, dwNode, start, walked, pOut);
}
