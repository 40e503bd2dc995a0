#include "view/landscape_patch_indices.h"

#include <algorithm>

#include "view/landscape.h"
#include "view/landscape_patch_vertices.h"
#include "view/terrain_geometry_buffer.h"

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

struct SEmit {
  S_LANDSCAPE_PATCH* pPatch;
  const Landscape* pLand;
  uint32_t* pEntries;
  int32_t n, x0, z0, k, g;
  bool bHoles;  // hole cells are left open at this level
  uint16_t* pCursor;
  uint16_t* pEnd;
  uint32_t* pCount;
};

void EmitShape(SEmit& e, int32_t nShape, int32_t cx, int32_t cz, int32_t h) {
  const SShape& shape = kShapes[nShape];
  const int32_t gx = e.x0 + cx;
  const int32_t gz = e.z0 + cz;
  if (!e.pLand->TestCellGroupInRect(e.g, gx + shape.nColLo * h, gx + shape.nColHi * h, gz + shape.nRowLo * h,
                                    gz + shape.nRowHi * h)) {
    return;
  }
  if (e.pEnd - e.pCursor < 3) return;
  for (EPoint point : shape.aCorner) {
    const int32_t i = cx + kPointDx[point] * h;
    const int32_t j = cz + kPointDz[point] * h;
    *e.pCursor++ = static_cast<uint16_t>(j * e.n + i);
    if (i == 0 || j == 0 || i == e.n - 1 || j == e.n - 1) e.pEntries[j * e.n + i] |= 1u << e.k;
  }
  *e.pCount += 3;
}

// Whether the same-size node across the edge is subdivided at this level (a missing
// neighbour is not).
bool NeighbourSubdivided(const SEmit& e, int32_t cx, int32_t cz, int32_t s, int32_t nEdge) {
  uint32_t v = 0;
  if (!ReadNodeEntry(e.pPatch, e.x0, e.z0, cx + kEdgeDx[nEdge] * (s - 1), cz + kEdgeDz[nEdge] * (s - 1), &v)) {
    return false;
  }
  return (v & (1u << e.k)) != 0;
}

void EmitNode(SEmit& e, int32_t cx, int32_t cz, int32_t s) {
  const int32_t h = s >> 1;
  bool abSub[4];
  for (int32_t d = 0; d < 4; ++d) abSub[d] = NeighbourSubdivided(e, cx, cz, s, d);
  if (s == 3) {
    // The four quadrants are single cells.
    const int32_t gx = e.x0 + cx;
    const int32_t gz = e.z0 + cz;
    bool abDrawn[4];
    bool abFlipped[4];
    for (int32_t q = 0; q < 4; ++q) {
      const uint16_t* pWord = e.pLand->GetCellWord(gx + (kQuadDx[q] < 0 ? -1 : 0), gz + (kQuadDz[q] < 0 ? -1 : 0));
      const uint16_t w = pWord != nullptr ? *pWord : 0;
      abDrawn[q] = !e.bHoles || (w & kCellDrawn) != 0;
      abFlipped[q] = (w & kCellSpecialMask) == kCellFlipped;
    }
    // An edge towards a coarser neighbour, with both its cells drawn, is one triangle.
    bool abMerged[4];
    const EQuadrant kEdgeCells[4][2] = {{kQuadTR, kQuadBR}, {kQuadTR, kQuadTL}, {kQuadTL, kQuadBL}, {kQuadBL, kQuadBR}};
    for (int32_t d = 0; d < 4; ++d) {
      abMerged[d] = !abSub[d] && abDrawn[kEdgeCells[d][0]] && abDrawn[kEdgeCells[d][1]];
      if (abMerged[d]) EmitShape(e, kMergedShape[d], cx, cz, h);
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
        EmitShape(e, pPair[0], cx, cz, h);
        EmitShape(e, pPair[1], cx, cz, h);
      } else if (bFirst) {
        EmitShape(e, kQuadFirstFan[q], cx, cz, h);
      } else if (bSecond) {
        EmitShape(e, kQuadSecondFan[q], cx, cz, h);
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
      if (bFirstLeaf) EmitShape(e, kEdgeFans[d][0], cx, cz, h);
      if (bSecondLeaf) EmitShape(e, kEdgeFans[d][1], cx, cz, h);
    } else if (bFirstLeaf && bSecondLeaf) {
      EmitShape(e, kMergedShape[d], cx, cz, h);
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
  for (int32_t g = 0; g < kTextureGroupCount; ++g) {
    zeb2::CDX9IndexStream* pStream = pPatch->m_pGroupIndex[g][pPatch->m_nIndexSel];
    if (pStream == nullptr) continue;
    pPatch->m_nLevel = nLevel;
    pPatch->m_nWriteGroup = g;
    pPatch->m_nGroupIndexCount[g] = 0;
    if (!LockIndices(pStream, &pPatch->m_pWriteCursor, &pPatch->m_pWriteEnd)) continue;
    // Holes are left open at the two finest levels only: coarser levels cover them, as
    // a hole's neighbours are subdivided only there.
    const bool bHoles = nLevel >= pPatch->m_nLevels - 2;
    SEmit e{pPatch, pPatch->m_pLandscape, pEntries, n, x0, z0, nLevel, g, bHoles,
            pPatch->m_pWriteCursor, pPatch->m_pWriteEnd, &pPatch->m_nGroupIndexCount[g]};
    const int32_t c = n >> 1;
    if ((pEntries[c * n + c] & (1u << nLevel)) != 0) {
      EmitNode(e, c, c, n);
    } else {
      EmitShape(e, 20, c, c, c);
      EmitShape(e, 21, c, c, c);
    }
    pStream->Unlock();
    pPatch->m_pWriteCursor = nullptr;
    pPatch->m_pWriteEnd = nullptr;
  }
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
