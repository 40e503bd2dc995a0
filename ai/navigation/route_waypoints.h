// The waypoints the unit AI and the officer action AI ask for: the next area cell to
// walk to (and its area node) between a mover's cell and the cell it wants to reach,
// remembered in the route query cache; and the detour steps that slide a mover around
// an obstacle inside one node. Cells are area cells (0-95) unless navigation cells are
// named; each answer is a bool with a usable cell in the outputs (the start when there
// is nothing better).
#pragma once

#include <cstdint>

#include "ai/navigation/navigation_map.h"
#include "ai/world/world_tables.h"
#include "battle/core/area_grid.h"

// A mover's question: from the start cell in the from node toward the target cell in
// the to node.
struct S_WAYPOINT_QUERY {
  S_AREA_CELL_COORDS m_Target;
  S_AREA_CELL_COORDS m_Start;
  uint32_t m_dwFromNode;
  uint32_t m_dwToNode;
  bool m_bAllLinks;
  bool m_bStrict;
};

// The cell to walk to next and its node. In one node: the target itself when it is
// passable or next to the start, else the target's passable neighbour nearest the start
// (the water current heeded). Across nodes: the from node's exit cell toward the next
// node on the route (the route row built at once when needed), or, standing on it, the
// cell crossed into next (with next as the node).
bool FindRouteWaypointByCells(CRouteQueryCache* pCache, const CNavigationMap& map, const S_WAYPOINT_QUERY& query,
                              S_AREA_CELL_COORDS* pOutCell, uint32_t* pdwOutNode);
// The same for a mover with a heading: the exit cell nearest it within pi/2 of its
// heading.
bool FindRouteWaypointByRecord(CRouteQueryCache* pCache, const CNavigationMap& map, const S_WAYPOINT_QUERY& query,
                               float fHeading, S_AREA_CELL_COORDS* pOutCell, uint32_t* pdwOutNode);
// Toward a node linked directly to the from node (the link's flag or kind open), over
// all links, without the cells' way-out marks and without heeding the water in the
// node. The query's all-links flag is not read.
bool FindRouteWaypointToLinkedNode(CRouteQueryCache* pCache, const CNavigationMap& map, const S_WAYPOINT_QUERY& query,
                                   S_AREA_CELL_COORDS* pOutCell, uint32_t* pdwOutNode);

// Area cells: the corner of the largest free rectangle from the start toward the
// target, unless the start or the corner is a dead end. A start that is the target
// answers it.
bool FindLineDetour(const CNavigationMap& map, S_AREA_CELL_COORDS start, S_AREA_CELL_COORDS target, uint32_t dwNode,
                    bool bStrict, S_AREA_CELL_COORDS* pOut);
// Navigation cells free in the node: the detour corner unless the start is a dead end.
bool FindNavDetourStep(const CNavigationMap& map, S_NAV_CELL_COORDS start, S_NAV_CELL_COORDS target, uint32_t dwNode,
                       S_NAV_CELL_COORDS* pOut);
// The same with cells free for either of two nodes.
bool FindNavDetourStepInNode(const CNavigationMap& map, S_NAV_CELL_COORDS start, S_NAV_CELL_COORDS target,
                             uint32_t dwNodeA, uint32_t dwNodeB, S_NAV_CELL_COORDS* pOut);
// Walks from the start toward the target along the axis of the larger difference (z on
// equal differences) to the first cell free in the node (one past the target when
// none, kept on the grid), then the best reachable cell near the start toward it.
bool FindNavFreeCellOnLine(const CNavigationMap& map, S_NAV_CELL_COORDS start, S_NAV_CELL_COORDS target, uint32_t dwNode,
                           S_NAV_CELL_COORDS* pOut);
