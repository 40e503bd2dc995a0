// The next point a walking unit heads for: the route queries give the next area cell
// and node toward its move goal, and a fixed list of strategies turns that cell into a
// point (cross into the next node, go straight to the goal, slide around an obstacle,
// use a remembered cell, head for the node's centre). When none works the unit keeps
// its place and is marked stuck. Cells are area cells; O is the unit's node, G its move
// goal, g the move goal's node.
#pragma once

#include <cstdint>

#include "ai/unit/unit_goals.h"
#include "battle/core/area_grid.h"

// The next route cell and its node: the cached cell (with O) while the unit has one,
// else the waypoint finders from the unit's cell toward G's cell, strict first.
bool QueryUnitRouteCell(const S_UNIT_GOAL_WORLD& world, S_UNIT_AI* pRecord, S_AREA_CELL_COORDS* pCell,
                        uint32_t* pdwNode);
// The unit's next waypoint and its node. Without a route cell: the position and O.
void NextUnitWaypoint(const S_UNIT_GOAL_WORLD& world, S_UNIT_AI* pRecord, float (&vOut)[4], uint32_t* pdwNode);

// The strategies, tried in this order by NextUnitWaypoint (the strict detour and cached
// query before the loose ones). Each answers whether it gave the waypoint.
bool TryNodeCrossingStep(const S_UNIT_GOAL_WORLD& world, S_UNIT_AI* pRecord, S_AREA_CELL_COORDS cell, uint32_t dwNode,
                         float (&vOut)[4], uint32_t* pdwOutNode);
bool TryDirectGoalStep(const S_UNIT_GOAL_WORLD& world, S_UNIT_AI* pRecord, S_AREA_CELL_COORDS cell, uint32_t dwNode,
                       float (&vOut)[4], uint32_t* pdwOutNode);
bool TryDetourStep(const S_UNIT_GOAL_WORLD& world, S_UNIT_AI* pRecord, S_AREA_CELL_COORDS cell, bool bStrict,
                   float (&vOut)[4], uint32_t* pdwOutNode);
bool TryCachedQueryStep(const S_UNIT_GOAL_WORLD& world, S_UNIT_AI* pRecord, S_AREA_CELL_COORDS cell, bool bStrict,
                        float (&vOut)[4], uint32_t* pdwOutNode);
bool TryNodeCentreStep(const S_UNIT_GOAL_WORLD& world, S_UNIT_AI* pRecord, S_AREA_CELL_COORDS cell, float (&vOut)[4],
                       uint32_t* pdwOutNode);
