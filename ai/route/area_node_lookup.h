// Which area node a position or a cell belongs to. A cell of the 96 x 96 area grid has
// a main node and may hand part of itself to a first-part node; the cell's split type
// says which positions lie in that part.
#pragma once

#include <cstdint>

// The main node of the position's area cell, and its first-part node when the position
// lies in the first part (else 128).
void GetAreaNodeAt(const float (&vPosition)[4], uint32_t* pdwMain, uint32_t* pdwPart);
// The one node that owns the position, the split decided as the battle state decides it.
uint32_t GetAreaNodeOfRecord(const float (&vPosition)[4]);
// The cell's main and first-part nodes as stored; 128 for a cell off the grid.
void GetAreaCellNodes(uint32_t dwCellX, uint32_t dwCellZ, uint32_t* pdwMain, uint32_t* pdwPart);
// Whether the area cell holding navigation cell (x, z) has the node as its main or
// first-part node; never for a node of 128 or more.
bool IsCellInAreaNode(uint32_t dwNavX, uint32_t dwNavZ, uint32_t dwNode);
