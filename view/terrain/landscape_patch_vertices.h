// The load-time half of the ground's patch builder: a patch's vertex stream (grid
// vertices with packed positions, and the edge vertices its skirts hang from), its
// detail node table (which nodes of the quadtree over the patch are subdivided at each
// detail level) and the per-level morph values of its vertices.
//
// n is the patch's vertex count along a side (2^m + 1), L its level count; local vertex
// (i, j) of the patch whose first grid vertex is (x0, z0) is grid vertex (x0 + i, z0 + j);
// z grows downward ("top" is the smaller z). A node of size s covers s × s vertices
// around a centre at odd multiples of (s - 1) / 2; the root has size n.
//
// Subdivision is decided per level k with the threshold 2^(L - 1 - k): a node is
// subdivided when its error (the largest height deviation of it, its descendants and
// the children of its four same-size neighbours that touch it) exceeds the threshold.
// At the two finest levels a node is also subdivided when special or hole cells lie in
// it, in a same-size neighbour, in a descendant's or in a touching neighbour child's
// such area, or while its patch is marked. Neighbours across a patch border count as
// neighbours inside it, so two patches at the same level agree on the vertices of their
// common border.
#pragma once

#include <cstdint>

#include "view/terrain/landscape_format.h"
#include "view/terrain/landscape_patch.h"

namespace Terrain {

class Landscape;

// Writes the n × n grid vertices from the file's vertex records (vertsX × vertsZ of
// them) and the patch box; vertices past the grid get height 0 and the nearest record's
// normal and colour. Locks the vertex stream itself.
void FillPatchVertices(S_LANDSCAPE_PATCH* pPatch, const S_SDF_VERTEX* pRecords, int32_t x0, int32_t z0,
                       int32_t nVertsX, int32_t nVertsZ);
// Builds one patch's node table, reading neighbouring patches' tables as they stand.
// Nothing happens without a node table.
void BuildPatchNodeTable(S_LANDSCAPE_PATCH* pPatch, int32_t x0, int32_t z0, int32_t nVertsX, int32_t nVertsZ,
                         const uint16_t* pHeights);
// Builds the node tables of every patch of the landscape together, smallest nodes first
// across all patches, so each border node sees its neighbour's final values.
void BuildLandscapeNodeTables(Landscape* pLandscape);
// Writes the 8n edge vertices from the grid vertices; needs the locked vertex stream.
void BuildPatchEdgeVertices(S_LANDSCAPE_PATCH* pPatch, int32_t x0, int32_t z0);
// Writes the morph bytes of levels 1 to 3 (at most L - 1); needs the locked stream and
// the node table.
void BuildPatchMorphValues(S_LANDSCAPE_PATCH* pPatch, int32_t x0, int32_t z0, int32_t nVertsX, int32_t nVertsZ,
                           const uint16_t* pHeights);

// Morph byte `level` (0 to 3) of grid vertex (i, j) in the locked stream, as a value
// (byte - 127); 0 without a locked stream or outside the patch or levels 0 to 3.
int32_t GetMorphValue(const S_LANDSCAPE_PATCH* pPatch, int32_t i, int32_t j, int32_t nLevel);
// Writes the value clamped to -127..127; nothing for other levels or without a lock.
void SetMorphValue(S_LANDSCAPE_PATCH* pPatch, int32_t i, int32_t j, int32_t nLevel, int32_t nValue);

// The node-table entry of local vertex (i, j) of the patch whose first grid vertex is
// (x0, z0); a vertex up to one patch past a border is read from the neighbouring
// patch's table. False, with *pValue unchanged, when there is no such entry.
bool ReadNodeEntry(const S_LANDSCAPE_PATCH* pPatch, int32_t x0, int32_t z0, int32_t i, int32_t j, uint32_t* pValue);

}  // namespace Terrain
