// Where a unit re-created on an area node appears, and whether a position is a way
// off the battlefield for a side.
#pragma once

#include <cstdint>

// The node's own position when the cell at that position is split by the stage
// (split kind 5); otherwise the centre of the first of its first ten listed cells that
// is not split, or the node's position when none is. A node of 128 or more, or no
// battle state, gives (0, 0, 0, 1).
void GetAreaNodeSpawnPoint(uint32_t dwNode, float (&vOut)[4]);

// The position's area cell names a gateway entry whose base is none or owned by the
// side.
bool IsExitCellForSide(uint32_t dwSide, const float (&vPosition)[4]);
