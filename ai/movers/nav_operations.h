// Small navigation operations of the officers' movers: one step over the navigation
// grid toward a cell, the follow chain's line test, and whether a point has ground.
#pragma once
#include <cstdint>
#include "battle/core/area_grid.h"

class CNavigationMap;

// The next navigation cell from the start toward the target along the axis of the
// larger difference (z on equal differences); the start itself when they are equal.
S_NAV_CELL_COORDS StepNavCellToward(S_NAV_CELL_COORDS start, S_NAV_CELL_COORDS target);

// The navigation-cell line between the two positions: every cell free for the node and
// outside the stage's SoukaArea.
bool TestNavLineC(const CNavigationMap& map, const float (&vFrom)[4], const float (&vTo)[4], uint32_t dwNode);

// The point lies inside the map (x and z in 0 .. 95,999, all finite) and a ground or
// water height exists there, probed from above every surface.
bool ValidateGroundPosition(const float (&vPosition)[4]);
