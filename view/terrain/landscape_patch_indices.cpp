#include "view/terrain/landscape_patch_indices.h"

#include <algorithm>

#include "view/terrain/landscape.h"
#include "view/terrain/landscape_patch_vertices.h"
#include "view/terrain/terrain_geometry_buffer.h"

namespace Terrain {

namespace {

// Shape points as offsets in half sizes from the centre.
enum EPoint : uint8_t { kC, kR, kT, kL, kB, kTR, kTL, kBL, kBR };
constexpr int8_t kPointDx[9] = {0, 1, 0, -1, 0, 1, -1, -1, 1};
constexpr int8_t kPointDz[9] = {0, 0, -1, 0, 1, -1, -1, 1, 1};

struct SShape {
  EPoint aCorner[3];
  // Cell rectangle of the group test, inclusive, in half sizes from the centre.
  int8_t nColLo, nColHi, nRowLo, nRowHi;
};

constexpr SShape kShapes[22] = {
    {{kC, kR, kTR}, 0, 1, -1, 0},     // 0  fan, top-right quadrant, right edge
    {{kC, kTR, kT}, 0, 1, -1, 0},     // 1  fan, top-right quadrant, top edge
    {{kC, kT, kTL}, -1, 0, -1, 0},    // 2  fan, top-left quadrant, top edge
    {{kC, kTL, kL}, -1, 0, -1, 0},    // 3  fan, top-left quadrant, left edge
    {{kC, kL, kBL}, -1, 0, 0, 1},     // 4  fan, bottom-left quadrant, left edge
    {{kC, kBL, kB}, -1, 0, 0, 1},     // 5  fan, bottom-left quadrant, bottom edge
    {{kC, kB, kBR}, 0, 1, 0, 1},      // 6  fan, bottom-right quadrant, bottom edge
    {{kC, kBR, kR}, 0, 1, 0, 1},      // 7  fan, bottom-right quadrant, right edge
    {{kT, kC, kR}, 0, 1, -1, 0},      // 8  top-right split on T-R, inner half
    {{kT, kR, kTR}, 0, 1, -1, 0},     // 9  the same, outer half
    {{kC, kT, kL}, -1, 0, -1, 0},     // 10 top-left split on T-L, inner half
    {{kT, kTL, kL}, -1, 0, -1, 0},    // 11 the same, outer half
    {{kC, kL, kB}, -1, 0, 0, 1},      // 12 bottom-left split on L-B, inner half
    {{kL, kBL, kB}, -1, 0, 0, 1},     // 13 the same, outer half
    {{kR, kB, kBR}, 0, 1, 0, 1},      // 14 bottom-right split on R-B, outer half
    {{kR, kC, kB}, 0, 1, 0, 1},       // 15 the same, inner half
    {{kC, kBR, kTR}, 0, 1, -1, 1},    // 16 right edge without its midpoint
    {{kC, kTR, kTL}, -1, 1, -1, 0},   // 17 top edge without its midpoint
    {{kC, kTL, kBL}, -1, 0, -1, 1},   // 18 left edge without its midpoint
    {{kC, kBL, kBR}, -1, 1, 0, 1},    // 19 bottom edge without its midpoint
    {{kBR, kTR, kTL}, -1, 1, -1, 1},  // 20 undivided patch, first half
    {{kTL, kBL, kBR}, -1, 1, -1, 1},  // 21 undivided patch, second half
};

// Edges and quadrants in the order the emission walks them.
enum EEdge { kEdgeRight, kEdgeTop, kEdgeLeft, kEdgeBottom };
enum EQuadrant { kQuadTR, kQuadTL, kQuadBL, kQuadBR };
constexpr int32_t kEdgeDx[4] = {1, 0, -1, 0};
constexpr int32_t kEdgeDz[4] = {0, -1, 0, 1};
constexpr int32_t kMergedShape[4] = {16, 17, 18, 19};
// Per quadrant: its first and second edge and the fans along them.
constexpr EEdge kQuadFirstEdge[4] = {kEdgeRight, kEdgeTop, kEdgeLeft, kEdgeBottom};
constexpr EEdge kQuadSecondEdge[4] = {kEdgeTop, kEdgeLeft, kEdgeBottom, kEdgeRight};
constexpr int32_t kQuadFirstFan[4] = {0, 2, 4, 6};
constexpr int32_t kQuadSecondFan[4] = {1, 3, 5, 7};
// A cell's two triangles on its default diagonal and on the other one, lower shape first.
constexpr int32_t kQuadPair[4][2] = {{0, 1}, {10, 11}, {4, 5}, {14, 15}};
constexpr int32_t kQuadFlippedPair[4][2] = {{8, 9}, {2, 3}, {12, 13}, {6, 7}};
// Quadrant offsets of children (in quarter sizes) and of size-3 cells.
constexpr int32_t kQuadDx[4] = {1, -1, -1, 1};
constexpr int32_t kQuadDz[4] = {-1, -1, 1, 1};
// For a larger node, each edge's two quadrants (first first) and their fans along it.
constexpr EQuadrant kEdgeQuads[4][2] = {{kQuadBR, kQuadTR}, {kQuadTR, kQuadTL}, {kQuadTL, kQuadBL}, {kQuadBL, kQuadBR}};
constexpr int32_t kEdgeFans[4][2] = {{7, 0}, {1, 2}, {3, 4}, {5, 6}};

// One walk of the node tree writes the lists of every group at once: each triangle goes
// to the groups present in its cell rectangle, in the order a walk per group would give.
struct SEmit {
  S_LANDSCAPE_PATCH* pPatch;
  const Landscape* pLand;
  uint32_t* pEntries;
  int32_t n, x0, z0, k;
  bool bHoles;                    // hole cells are left open at this level
  uint16_t* apCursor[kTextureGroupCount];  // null: that group's list is not written
  uint16_t* apEnd[kTextureGroupCount];
  uint32_t* pCounts;              // per group
};

// The layer bits of the cells of an inclusive rectangle (clamped to the grid).
inline uint32_t CellGroupBits(const Landscape& land, int32_t x0, int32_t x1, int32_t z0, int32_t z1) {
  const int32_t nLastX = land.m_nCellsX - 1;
  const int32_t nLastZ = land.m_nCellsZ - 1;
  x0 = x0 < 0 ? 0 : (x0 > nLastX ? nLastX : x0);
  x1 = x1 < 0 ? 0 : (x1 > nLastX ? nLastX : x1);
  z0 = z0 < 0 ? 0 : (z0 > nLastZ ? nLastZ : z0);
  z1 = z1 < 0 ? 0 : (z1 > nLastZ ? nLastZ : z1);
  uint32_t uBits = 0;
  const uint16_t* pRow = &land.m_pCellWords[z0 * land.m_nCellsX];
  for (int32_t z = z0; z <= z1; ++z, pRow += land.m_nCellsX) {
    for (int32_t x = x0; x <= x1; ++x) uBits |= pRow[x];
  }
  return uBits & kCellGroupBits;
}

// The nine points of a node as stream indices, and which of them lie on the patch border.
struct SNodePoints {
  uint16_t awIndex[9];
  uint32_t uBorder;  // bit p: point p is on the border
};

SNodePoints MakeNodePoints(const SEmit& e, int32_t cx, int32_t cz, int32_t h) {
  SNodePoints pts;
  pts.uBorder = 0;
  const int32_t nBase = cz * e.n + cx;
  for (int32_t p = 0; p < 9; ++p) pts.awIndex[p] = static_cast<uint16_t>(nBase + (kPointDz[p] * e.n + kPointDx[p]) * h);
  const int32_t nLast = e.n - 1;
  if (cx - h == 0 || cz - h == 0 || cx + h == nLast || cz + h == nLast) {
    for (int32_t p = 0; p < 9; ++p) {
      const int32_t i = cx + kPointDx[p] * h;
      const int32_t j = cz + kPointDz[p] * h;
      if (i == 0 || j == 0 || i == nLast || j == nLast) pts.uBorder |= 1u << p;
    }
  }
  return pts;
}

// Writes a triangle of a shape into the lists of the groups in uBits (the layer bits of
// the shape's cell rectangle), and marks its border corners as used at this level (the
// skirt hangs from them).
[[gnu::always_inline]] inline void EmitTriangle(SEmit& e, const SNodePoints& pts, int32_t nShape, uint32_t uBits) {
  const uint32_t uGroups = ((uBits & 0x007u) != 0 ? 1u : 0u) | ((uBits & 0x038u) != 0 ? 2u : 0u) |
                           ((uBits & 0x1C0u) != 0 ? 4u : 0u) | ((uBits & 0xE00u) != 0 ? 8u : 0u);
  if (uGroups == 0) return;
  const EPoint* pCorner = kShapes[nShape].aCorner;
  const uint16_t w0 = pts.awIndex[pCorner[0]];
  const uint16_t w1 = pts.awIndex[pCorner[1]];
  const uint16_t w2 = pts.awIndex[pCorner[2]];
  bool bWritten = false;
  for (uint32_t uLeft = uGroups; uLeft != 0; uLeft &= uLeft - 1) {
    const int32_t g = __builtin_ctz(uLeft);
    uint16_t* pCursor = e.apCursor[g];
    if (pCursor == nullptr || e.apEnd[g] - pCursor < 3) continue;
    pCursor[0] = w0;
    pCursor[1] = w1;
    pCursor[2] = w2;
    e.apCursor[g] = pCursor + 3;
    e.pCounts[g] += 3;
    bWritten = true;
  }
  if (!bWritten || pts.uBorder == 0) return;
  const uint32_t uBit = 1u << e.k;
  if ((pts.uBorder >> pCorner[0] & 1u) != 0) e.pEntries[w0] |= uBit;
  if ((pts.uBorder >> pCorner[1] & 1u) != 0) e.pEntries[w1] |= uBit;
  if ((pts.uBorder >> pCorner[2] & 1u) != 0) e.pEntries[w2] |= uBit;
}

void EmitShape(SEmit& e, const SNodePoints& pts, int32_t nShape, int32_t cx, int32_t cz, int32_t h) {
  const SShape& shape = kShapes[nShape];
  const int32_t gx = e.x0 + cx;
  const int32_t gz = e.z0 + cz;
  EmitTriangle(e, pts, nShape,
               CellGroupBits(*e.pLand, gx + shape.nColLo * h, gx + shape.nColHi * h, gz + shape.nRowLo * h,
                             gz + shape.nRowHi * h));
}

// Whether the same-size node across the edge is subdivided at this level (a missing
// neighbour is not).
bool NeighbourSubdivided(const SEmit& e, int32_t cx, int32_t cz, int32_t s, int32_t nEdge) {
  const int32_t i = cx + kEdgeDx[nEdge] * (s - 1);
  const int32_t j = cz + kEdgeDz[nEdge] * (s - 1);
  if (i >= 0 && j >= 0 && i < e.n && j < e.n) return (e.pEntries[j * e.n + i] & (1u << e.k)) != 0;
  uint32_t v = 0;
  if (!ReadNodeEntry(e.pPatch, e.x0, e.z0, cx + kEdgeDx[nEdge] * (s - 1), cz + kEdgeDz[nEdge] * (s - 1), &v)) {
    return false;
  }
  return (v & (1u << e.k)) != 0;
}

void EmitNode(SEmit& e, int32_t cx, int32_t cz, int32_t s) {
  const int32_t h = s >> 1;
  const SNodePoints pts = MakeNodePoints(e, cx, cz, h);
  bool abSub[4];
  for (int32_t d = 0; d < 4; ++d) abSub[d] = NeighbourSubdivided(e, cx, cz, s, d);
  if (s == 3) {
    // The four quadrants are single cells. The 3 × 3 cells around the centre hold every
    // rectangle of the node's shapes: a quadrant's shapes test its 2 × 2 cells, an edge's
    // the 2 × 3 of its two quadrants.
    const int32_t gx = e.x0 + cx;
    const int32_t gz = e.z0 + cz;
    const Landscape& land = *e.pLand;
    uint32_t auNear[3][3];
    if (gx >= 1 && gz >= 1 && gx + 1 < land.m_nCellsX && gz + 1 < land.m_nCellsZ) {
      const uint16_t* pRow = &land.m_pCellWords[(gz - 1) * land.m_nCellsX + gx - 1];
      for (int32_t dz = 0; dz < 3; ++dz, pRow += land.m_nCellsX) {
        auNear[dz][0] = pRow[0];
        auNear[dz][1] = pRow[1];
        auNear[dz][2] = pRow[2];
      }
    } else {
      for (int32_t dz = 0; dz < 3; ++dz) {
        const int32_t z = std::clamp(gz - 1 + dz, 0, land.m_nCellsZ - 1);
        for (int32_t dx = 0; dx < 3; ++dx) {
          auNear[dz][dx] = land.m_pCellWords[z * land.m_nCellsX + std::clamp(gx - 1 + dx, 0, land.m_nCellsX - 1)];
        }
      }
    }
    const uint32_t auCell[4] = {auNear[0][1], auNear[0][0], auNear[1][0], auNear[1][1]};  // TR, TL, BL, BR
    uint32_t auQuad[4];
    for (int32_t q = 0; q < 4; ++q) {
      const int32_t x = kQuadDx[q] > 0 ? 1 : 0;
      const int32_t z = kQuadDz[q] > 0 ? 1 : 0;
      auQuad[q] = (auNear[z][x] | auNear[z][x + 1] | auNear[z + 1][x] | auNear[z + 1][x + 1]) & kCellGroupBits;
    }
    bool abDrawn[4];
    bool abFlipped[4];
    for (int32_t q = 0; q < 4; ++q) {
      abDrawn[q] = !e.bHoles || (auCell[q] & kCellDrawn) != 0;
      abFlipped[q] = (auCell[q] & kCellSpecialMask) == kCellFlipped;
    }
    // An edge towards a coarser neighbour, with both its cells drawn, is one triangle.
    bool abMerged[4];
    static constexpr EQuadrant kEdgeCells[4][2] = {
        {kQuadTR, kQuadBR}, {kQuadTR, kQuadTL}, {kQuadTL, kQuadBL}, {kQuadBL, kQuadBR}};
    for (int32_t d = 0; d < 4; ++d) {
      abMerged[d] = !abSub[d] && abDrawn[kEdgeCells[d][0]] && abDrawn[kEdgeCells[d][1]];
      if (abMerged[d]) {
        EmitTriangle(e, pts, kMergedShape[d], auQuad[kEdgeCells[d][0]] | auQuad[kEdgeCells[d][1]]);
      }
    }
    // A drawn cell's half along an edge is a fan when the edge keeps its midpoint, or
    // when the merged triangle was left out for the hole beside it (only on the
    // landscape's outer border is such a neighbour not subdivided).
    for (int32_t q = 0; q < 4; ++q) {
      if (!abDrawn[q]) continue;
      const int32_t f = kQuadFirstEdge[q];
      const int32_t t = kQuadSecondEdge[q];
      const bool bFirst = abSub[f] || !abMerged[f];
      const bool bSecond = abSub[t] || !abMerged[t];
      if (bFirst && bSecond) {
        const int32_t* pPair = abFlipped[q] ? kQuadFlippedPair[q] : kQuadPair[q];
        EmitTriangle(e, pts, pPair[0], auQuad[q]);
        EmitTriangle(e, pts, pPair[1], auQuad[q]);
      } else if (bFirst) {
        EmitTriangle(e, pts, kQuadFirstFan[q], auQuad[q]);
      } else if (bSecond) {
        EmitTriangle(e, pts, kQuadSecondFan[q], auQuad[q]);
      }
    }
    return;
  }
  const int32_t q4 = s >> 2;
  bool abLeaf[4];
  for (int32_t q = 0; q < 4; ++q) {
    const int32_t i = cx + kQuadDx[q] * q4;
    const int32_t j = cz + kQuadDz[q] * q4;
    abLeaf[q] = (e.pEntries[j * e.n + i] & (1u << e.k)) == 0;
    if (!abLeaf[q]) EmitNode(e, i, j, (s >> 1) + 1);
  }
  for (int32_t d = 0; d < 4; ++d) {
    const bool bFirstLeaf = abLeaf[kEdgeQuads[d][0]];
    const bool bSecondLeaf = abLeaf[kEdgeQuads[d][1]];
    if (abSub[d] || bFirstLeaf != bSecondLeaf) {
      if (bFirstLeaf) EmitShape(e, pts, kEdgeFans[d][0], cx, cz, h);
      if (bSecondLeaf) EmitShape(e, pts, kEdgeFans[d][1], cx, cz, h);
    } else if (bFirstLeaf && bSecondLeaf) {
      EmitShape(e, pts, kMergedShape[d], cx, cz, h);
    }
  }
}

// The writable span of a locked index stream.
bool LockIndices(zeb2::CDX9IndexStream* pStream, uint16_t** ppCursor, uint16_t** ppEnd) {
  void* pData = nullptr;
  LockGeometryBuffer(pStream, &pData, kGeometryLockWrite);
  *ppCursor = static_cast<uint16_t*>(pData);
  *ppEnd = pData != nullptr ? *ppCursor + pStream->m_dwIndexCount : nullptr;
  return pData != nullptr;
}

void BindPatchVertices(zeb2::CDX9GraphicsDevice* pDevice, const S_LANDSCAPE_PATCH* pPatch) {
  pDevice->SetStreamSource(0, pPatch->m_pVertexStream, kGroundVertexStride, 0);
}

constexpr uint32_t kTriangleList = 3;
constexpr uint32_t kTriangleStrip = 4;

void DrawIndexed(zeb2::CDX9GraphicsDevice* pDevice, const S_LANDSCAPE_PATCH* pPatch, zeb2::CDX9IndexStream* pIndices,
                 uint32_t uKind, uint32_t uCount, uint32_t uVertexCount) {
  if (pIndices == nullptr || uCount <= 2) return;
  BindPatchVertices(pDevice, pPatch);
  pDevice->SetIndexStream(pIndices);
  pDevice->DrawIndexedPrimitive(uKind, 0, uVertexCount, 0, std::min(uCount, pIndices->m_dwIndexCount));
}

}  // namespace

S_SHAPE_CORNERS GetShapeCorners(int32_t nShape, int32_t cx, int32_t cz, int32_t h) {
  S_SHAPE_CORNERS corners{};
  if (nShape < 0 || nShape >= 22) return corners;
  for (int32_t c = 0; c < 3; ++c) {
    corners.ai[c] = cx + kPointDx[kShapes[nShape].aCorner[c]] * h;
    corners.aj[c] = cz + kPointDz[kShapes[nShape].aCorner[c]] * h;
  }
  return corners;
}

void RebuildPatchIndexLists(S_LANDSCAPE_PATCH* pPatch, int32_t x0, int32_t z0, int32_t nLevel) {
  if (nLevel < 0 || nLevel >= kMaxLevels) return;
  pPatch->m_nIndexSel = 1 - pPatch->m_nIndexSel;
  uint32_t* pEntries = PatchNodeEntries(pPatch);
  if (pEntries == nullptr || pPatch->m_pLandscape == nullptr) return;
  const int32_t n = pPatch->m_nVerts;
  // Holes are left open at the two finest levels only: coarser levels cover them, as a
  // hole's neighbours are subdivided only there.
  SEmit e{pPatch, pPatch->m_pLandscape, pEntries, n, x0, z0, nLevel, nLevel >= pPatch->m_nLevels - 2,
          {}, {}, pPatch->m_nGroupIndexCount};
  bool bAny = false;
  for (int32_t g = 0; g < kTextureGroupCount; ++g) {
    zeb2::CDX9IndexStream* pStream = pPatch->m_pGroupIndex[g][pPatch->m_nIndexSel];
    if (pStream == nullptr) continue;
    bAny = true;
    pPatch->m_nLevel = nLevel;
    pPatch->m_nGroupIndexCount[g] = 0;
    LockIndices(pStream, &e.apCursor[g], &e.apEnd[g]);
  }
  // Without cell words no triangle has a group (a far ground drops them once built).
  if (!bAny || pPatch->m_pLandscape->m_pCellWords == nullptr) {
    for (int32_t g = 0; g < kTextureGroupCount; ++g) {
      if (e.apCursor[g] != nullptr) pPatch->m_pGroupIndex[g][pPatch->m_nIndexSel]->Unlock();
    }
    return;
  }
  const int32_t c = n >> 1;
  if ((pEntries[c * n + c] & (1u << nLevel)) != 0) {
    EmitNode(e, c, c, n);
  } else {
    const SNodePoints pts = MakeNodePoints(e, c, c, c);
    EmitShape(e, pts, 20, c, c, c);
    EmitShape(e, pts, 21, c, c, c);
  }
  for (int32_t g = 0; g < kTextureGroupCount; ++g) {
    if (e.apCursor[g] != nullptr) pPatch->m_pGroupIndex[g][pPatch->m_nIndexSel]->Unlock();
  }
  pPatch->m_nWriteGroup = kTextureGroupCount - 1;
  pPatch->m_pWriteCursor = nullptr;
  pPatch->m_pWriteEnd = nullptr;
}

void BuildPatchSkirt(S_LANDSCAPE_PATCH* pPatch, int32_t nLevel) {
  if (nLevel < 0 || nLevel >= kMaxLevels) return;
  pPatch->m_nSkirtSel = 1 - pPatch->m_nSkirtSel;
  const uint32_t* pEntries = PatchNodeEntries(pPatch);
  zeb2::CDX9IndexStream* pStream = pPatch->m_pSkirtIndex[pPatch->m_nSkirtSel];
  if (pEntries == nullptr || pStream == nullptr) return;
  pPatch->m_nSkirtIndexCount = 0;
  if (!LockIndices(pStream, &pPatch->m_pSkirtCursor, &pPatch->m_pSkirtEnd)) return;
  const int32_t n = pPatch->m_nVerts;
  auto write = [pPatch](int32_t nIndex) {
    if (pPatch->m_pSkirtCursor >= pPatch->m_pSkirtEnd) return;
    *pPatch->m_pSkirtCursor++ = static_cast<uint16_t>(nIndex);
    ++pPatch->m_nSkirtIndexCount;
  };
  for (int32_t e = 0; e < 4; ++e) {
    const int32_t b = n * n + 2 * n * e;
    write(b);
    write(b + 1);
    for (int32_t k = 0; k < n; ++k) {
      int32_t i = 0;
      int32_t j = 0;
      switch (e) {
        case 0: i = k; j = 0; break;
        case 1: i = n - 1; j = k; break;
        case 2: i = n - 1 - k; j = n - 1; break;
        default: i = 0; j = n - 1 - k; break;
      }
      if ((pEntries[j * n + i] & (1u << nLevel)) != 0) {
        write(b + 2 * k);
        write(b + 2 * k + 1);
      }
    }
    write(b + 2 * n - 2);
    write(b + 2 * n - 1);
  }
  pStream->Unlock();
  pPatch->m_pSkirtCursor = nullptr;
  pPatch->m_pSkirtEnd = nullptr;
}

void BuildWindowStrips(S_LANDSCAPE_PATCH* pPatch, int32_t nLevel, int32_t x0, int32_t z0, int32_t zBegin,
                       int32_t xBegin, int32_t zEnd, int32_t xEnd) {
  Landscape* pLand = pPatch->m_pLandscape;
  if (pLand == nullptr) return;
  pPatch->m_nLevel = nLevel;
  if (pLand->m_nLastSlot < kSharedSlotCount) ++pLand->m_nLastSlot;
  const int32_t nSlot = pLand->m_nLastSlot < kSharedSlotCount ? pLand->m_nLastSlot : -1;
  pPatch->m_nIndexSel = nSlot;
  if (nSlot < 0) return;
  const int32_t n = pPatch->m_nVerts;
  const uint32_t* pEntries = PatchNodeEntries(pPatch);
  // Only the patch's own cells have vertices in its stream.
  xBegin = std::max(xBegin, x0);
  zBegin = std::max(zBegin, z0);
  xEnd = std::min(xEnd, x0 + n - 1);
  zEnd = std::min(zEnd, z0 + n - 1);
  for (int32_t g = 0; g < kTextureGroupCount; ++g) {
    zeb2::CDX9IndexStream* pStream = pLand->m_pSharedIndex[nSlot][g][pLand->m_nBufferSel & 1u];
    if (pEntries == nullptr || pStream == nullptr) continue;
    pPatch->m_nWriteGroup = g;
    uint32_t uCount = 0;
    if (!LockIndices(pStream, &pPatch->m_pWriteCursor, &pPatch->m_pWriteEnd)) {
      pLand->m_nSharedIndexCount[nSlot][g] = 0;
      continue;
    }
    uint16_t wLast = 0;
    auto write = [&](int32_t nIndex) {
      if (pPatch->m_pWriteCursor >= pPatch->m_pWriteEnd) return;
      wLast = static_cast<uint16_t>(nIndex);
      *pPatch->m_pWriteCursor++ = wLast;
      ++uCount;
    };
    const uint16_t wGroupBits = static_cast<uint16_t>(7u << (3 * g));
    for (int32_t z = zBegin; z < zEnd; ++z) {
      bool bNewStrip = true;
      for (int32_t x = xBegin; x < xEnd; ++x) {
        const uint16_t* pWord = pLand->GetCellWord(x, z);
        const uint16_t w = pWord != nullptr ? *pWord : 0;
        const int32_t p = static_cast<uint16_t>((z - z0) * n + (x - x0));
        if ((w & kCellDrawn) == 0 || (w & wGroupBits) == 0) {
          bNewStrip = true;
          continue;
        }
        if ((w & kCellSpecialMask) == kCellFlipped) {
          if (uCount > 0) {
            write(wLast);
            write(p + n);
            if ((uCount & 1u) != 0) write(p + n);
          }
          write(p + n);
          write(p + n + 1);
          write(p);
          write(p + 1);
          bNewStrip = true;
          continue;
        }
        if (bNewStrip) {
          if (uCount > 0) {
            write(wLast);
            write(p);
            if ((uCount & 1u) != 0) write(p);
          }
          write(p);
          write(p + n);
          bNewStrip = false;
        }
        write(p + 1);
        write(p + n + 1);
      }
    }
    pLand->m_nSharedIndexCount[nSlot][g] = uCount;
    pStream->Unlock();
    pPatch->m_pWriteCursor = nullptr;
    pPatch->m_pWriteEnd = nullptr;
  }
}

void DrawPatchSurface(zeb2::CDX9GraphicsDevice* pDevice, const S_LANDSCAPE_PATCH* pPatch, int32_t nGroup,
                      bool bUseLevelLists) {
  if (pDevice == nullptr || pPatch == nullptr || pPatch->m_pVertexStream == nullptr) return;
  const uint32_t uGridVerts = static_cast<uint32_t>(pPatch->m_nVerts * pPatch->m_nVerts);
  if (pPatch->m_bDistanceLod) {
    if (nGroup < 0 || nGroup >= kTextureGroupCount || (pPatch->m_nIndexSel & ~1) != 0) return;
    DrawIndexed(pDevice, pPatch, pPatch->m_pGroupIndex[nGroup][pPatch->m_nIndexSel], kTriangleList,
                pPatch->m_nGroupIndexCount[nGroup], uGridVerts);
    return;
  }
  if (!bUseLevelLists) {
    const Landscape* pLand = pPatch->m_pLandscape;
    const int32_t nSlot = pPatch->m_nIndexSel;
    if (pLand == nullptr || nSlot < 0 || nSlot >= kSharedSlotCount || nGroup < 0 || nGroup >= kTextureGroupCount) {
      return;
    }
    DrawIndexed(pDevice, pPatch, pLand->GetSharedIndexStream(nSlot, nGroup), kTriangleStrip,
                pLand->m_nSharedIndexCount[nSlot][nGroup], uGridVerts);
    return;
  }
  const int32_t nLevel = pPatch->m_nLevel;
  if (nLevel < 0 || nLevel >= kMaxLevels) return;
  DrawIndexed(pDevice, pPatch, pPatch->m_pLevelIndex[nLevel][0], kTriangleStrip, pPatch->m_nLevelIndexCount[nLevel][0],
              uGridVerts);
  DrawIndexed(pDevice, pPatch, pPatch->m_pLevelIndex[nLevel][1], kTriangleList, pPatch->m_nLevelIndexCount[nLevel][1],
              uGridVerts);
}

void DrawPatchSkirt(zeb2::CDX9GraphicsDevice* pDevice, const S_LANDSCAPE_PATCH* pPatch) {
  if (pDevice == nullptr || pPatch == nullptr || pPatch->m_pVertexStream == nullptr) return;
  const uint32_t uVerts = PatchStreamVertexCount(pPatch->m_nVerts);
  if (pPatch->m_bDistanceLod) {
    if ((pPatch->m_nSkirtSel & ~1) != 0) return;
    DrawIndexed(pDevice, pPatch, pPatch->m_pSkirtIndex[pPatch->m_nSkirtSel], kTriangleStrip,
                pPatch->m_nSkirtIndexCount, uVerts);
    return;
  }
  const int32_t nLevel = pPatch->m_nLevel;
  if (nLevel < 0 || nLevel >= kMaxLevels) return;
  DrawIndexed(pDevice, pPatch, pPatch->m_pLevelSkirtIndex[nLevel], kTriangleStrip,
              pPatch->m_nLevelSkirtIndexCount[nLevel], uVerts);
}

}  // namespace Terrain
