// Picking a cell or a point inside an area node, and the area-cell tests the pickers
// and the point searches share.
#pragma once

#include <cstdint>

class CNavigationMap;

inline constexpr uint32_t kAreaCellProbeCount = 37;
// Rings of area-cell offsets (dx, dz) around a cell, nearest first: the cell itself,
// its four sides, its four corners, then the rings two and three cells out.
inline constexpr int8_t AreaCellProbeOffsets[kAreaCellProbeCount][2] = {
    {0, 0},   {0, 1},   {-1, 0},  {0, -1},  {1, 0},   {-1, 1},  {-1, -1}, {1, -1},  {1, 1},   {0, 2},
    {-2, 0},  {0, -2},  {2, 0},   {-1, 2},  {-2, 1},  {-2, -1}, {-1, -2}, {1, -2},  {2, -1},  {2, 1},
    {1, 2},   {-2, 2},  {-2, -2}, {2, -2},  {2, 2},   {0, 3},   {-3, 0},  {0, -3},  {3, 0},   {-1, 3},
    {-3, 1},  {-3, -1}, {-1, -3}, {1, -3},  {3, -1},  {3, 1},   {1, 3}};

// An area cell near the node's centre that belongs to it: probe k tries offset
// (seed + k (k + 1) / 2) mod 37 around the centre's cell, so a seed spreads the picks.
// A shared cell (split 5) is taken when its first part is the node; a diagonal or half
// cell (split 1-4) whose main node is the node never; any other cell when its
// blocked-area bit is clear and the node is its main or first-part node. True with the
// first cell taken; false with the centre's own cell when no probe is taken (or (0, 0)
// for an id of 128 or more).
bool FindNodeAreaCellNear(const CNavigationMap& map, uint32_t dwNode, uint32_t dwSeed, uint32_t* pdwCellX,
                          uint32_t* pdwCellZ);
// The centre (x * 1000 + 500, 0, z * 1000 + 500, 1) of the cell FindNodeAreaCellNear
// gives; its answer.
bool PickPointInAreaNode(const CNavigationMap& map, uint32_t dwNode, uint32_t dwSeed, float (&vPosition)[4]);
// The blocked-area bit of the position's area cell.
bool IsAreaCellBlockedAt(const CNavigationMap& map, const float (&vPosition)[4]);
// On stages with gimmick floors (game-mode flag bit 15) only: the cell's main node
// has its centre on ground whose first-part node has status 5.
bool IsInStatus5AreaNode(uint32_t dwCellX, uint32_t dwCellZ);
