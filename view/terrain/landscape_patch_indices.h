// The run-time half of the ground's patch builder: turns a patch's detail node table
// into triangles, and draws a patch.
//
// Distance mode (m_bDistanceLod = 1): a walk of the node tree at a level writes one
// triangle list per texture group (a triangle goes into the list of every group present
// in the cells around it) and a skirt strip that hangs from the border vertices those
// triangles use down to height 0. Window mode: patches near the camera get full-detail
// triangle strips of the cells inside the detail window, per group, in the landscape's
// shared streams. Every write stays inside its stream.
//
// Triangles are shapes of a node with centre C, edge midpoints R, T, L, B and corners
// TR, TL, BL, BR (landscape_patch_indices.cpp lists them); an edge between a subdivided
// node and a coarser neighbour skips its midpoint, across patch borders too. Hole cells
// are left open at the two finest levels (coarser levels draw over them), and a cell
// whose special code is 2 is split on its other diagonal.
#pragma once

#include <cstdint>

#include "engine/render/dx9_graphics_device.h"
#include "view/terrain/landscape_patch.h"

namespace Terrain {

// The corners of triangle shape 0 to 21 of a node centred on (cx, cz) with half size h,
// as local (i, j) pairs in emission order.
struct S_SHAPE_CORNERS {
  int32_t ai[3];
  int32_t aj[3];
};
S_SHAPE_CORNERS GetShapeCorners(int32_t nShape, int32_t cx, int32_t cz, int32_t h);

// Distance mode: writes the four group lists of the patch for the level into the other
// stream of each pair, and sets m_nLevel.
void RebuildPatchIndexLists(S_LANDSCAPE_PATCH* pPatch, int32_t x0, int32_t z0, int32_t nLevel);
// Distance mode: writes the skirt strip for the level into the other skirt stream.
void BuildPatchSkirt(S_LANDSCAPE_PATCH* pPatch, int32_t nLevel);
// Window mode: sets m_nLevel, takes the landscape's next shared slot (none past slot 24)
// and writes the full-detail strips of the cells with global columns xBegin .. xEnd - 1
// and rows zBegin .. zEnd - 1 (kept to the patch's own cells).
void BuildWindowStrips(S_LANDSCAPE_PATCH* pPatch, int32_t nLevel, int32_t x0, int32_t z0, int32_t zBegin,
                       int32_t xBegin, int32_t zEnd, int32_t xEnd);

// Draws one group's surface of the patch (bUseLevelLists: the file's lists of the
// patch's level instead), or the patch's skirt. Nothing is drawn without streams or with
// fewer than three indices.
void DrawPatchSurface(zeb2::CDX9GraphicsDevice* pDevice, const S_LANDSCAPE_PATCH* pPatch, int32_t nGroup,
                      bool bUseLevelLists);
void DrawPatchSkirt(zeb2::CDX9GraphicsDevice* pDevice, const S_LANDSCAPE_PATCH* pPatch);

// The triangle of the patch's mesh at a level that lies under the point (gx, gz) in grid
// units, found with the shapes and neighbour rules of the emission above and every cell
// taken as drawn. (x0, z0) is the patch's first grid vertex. The corners come in the
// shape's order as points (x × cell size, height, z × cell size, 1) without the
// landscape's origin; heights past the height grid are 0. A point outside the patch
// still gets a triangle of the patch (the nearest candidate). False, with nothing
// written, when the patch has no node table or landscape.
bool FindPatchTriangle(const S_LANDSCAPE_PATCH* pPatch, int32_t x0, int32_t z0, int32_t nLevel, float gx, float gz,
                       S_VECTOR4* pCornerA, S_VECTOR4* pCornerB, S_VECTOR4* pCornerC);

}  // namespace Terrain
