/*
 * Fills a ground patch's vertex stream and bounding box, decides which nodes of its quadtree are
 * subdivided at each detail level, and derives the bytes that morph vertices between levels. The
 * steps depend on each other: the grid vertices come first, because the edge runs copy them and
 * the morph bytes are written into them, and the node table must exist before the morph walk reads
 * its level bits. FillPatchVertices takes its own lock, while the edge and morph steps write
 * through m_pLockedVerts and do nothing when it is null. Node decisions look across patch borders
 * through ReadNodeEntry, so building a whole landscape interleaves its patches instead of
 * finishing them one by one.
 */
#include "view/terrain/landscape_patch_vertices.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "view/terrain/landscape.h"

namespace Terrain {

namespace {

// Halfway between two heights, rounded down.
inline int32_t Mid(int32_t a, int32_t b) { return b + ((a - b) >> 1); }

// Grid vertices lie row by row at the start of the stream. There is no bounds or null check here,
// so callers test i, j and m_pLockedVerts first.
uint8_t* GridVertex(const S_LANDSCAPE_PATCH* pPatch, int32_t i, int32_t j) {
  return pPatch->m_pLockedVerts + static_cast<size_t>(j * pPatch->m_nVerts + i) * kGroundVertexStride;
}

// First vertex of edge run e (0 top, 1 right, 2 bottom, 3 left) in the stream.
inline int32_t EdgeRunStart(int32_t n, int32_t e) { return n * n + 2 * n * e; }

// The nine heights a node of size s at grid vertex (gx, gz) is judged by, with its
// corners and midpoints clamped to the grid.
struct SNodeHeights {
  // Grid coordinates after clamping, followed by the heights read there.
  int32_t left, right, top, bottom, cx, cz;
  int32_t TL, T, TR, L, C, R, BL, B, BR;
};

// A node reaching past the grid reads border heights again instead of running off the array. With
// nVertsX = 100, gx = 104 and s = 9, cx becomes 99, left 95 and right 99, so the C and R columns
// coincide.
SNodeHeights ReadNodeHeights(const uint16_t* pHeights, int32_t nVertsX, int32_t nVertsZ, int32_t gx, int32_t gz,
                             int32_t s) {
  SNodeHeights h;
  const int32_t half = s >> 1;
  h.cx = std::min(gx, nVertsX - 1);
  h.cz = std::min(gz, nVertsZ - 1);
  h.left = std::max(h.cx - half, 0);
  h.right = std::min(h.cx + half, nVertsX - 1);
  h.top = std::max(h.cz - half, 0);
  h.bottom = std::min(h.cz + half, nVertsZ - 1);
  auto at = [&](int32_t x, int32_t z) { return static_cast<int32_t>(pHeights[z * nVertsX + x]); };
  h.TL = at(h.left, h.top);
  h.T = at(h.cx, h.top);
  h.TR = at(h.right, h.top);
  h.L = at(h.left, h.cz);
  h.C = at(h.cx, h.cz);
  h.R = at(h.right, h.cz);
  h.BL = at(h.left, h.bottom);
  h.B = at(h.cx, h.bottom);
  h.BR = at(h.right, h.bottom);
  return h;
}

// The same heights as the mesh draws them (see DrawnGroundHeight), so that a vertex's
// morph moves it onto the coarser surface that is actually drawn.
SNodeHeights DrawnHeights(SNodeHeights h) {
  for (int32_t* p : {&h.TL, &h.T, &h.TR, &h.L, &h.C, &h.R, &h.BL, &h.B, &h.BR}) {
    *p = static_cast<int32_t>(DrawnGroundHeight(static_cast<uint32_t>(*p)));
  }
  return h;
}

// The error is the largest height gap left by dropping the centre or an edge midpoint. The centre
// is tested against both diagonals, so the result holds whichever way the coarse square is split.
// Corners at 10, midpoints at 10 and a centre at 14 give 4.
int32_t OwnError(const SNodeHeights& h) {
  const int32_t aDev[6] = {h.C - Mid(h.TR, h.BL), h.C - Mid(h.TL, h.BR), h.R - Mid(h.TR, h.BR),
                           h.T - Mid(h.TL, h.TR), h.L - Mid(h.TL, h.BL), h.B - Mid(h.BL, h.BR)};
  int32_t e = 0;
  for (int32_t d : aDev) e = std::max(e, std::abs(d));
  return e;
}

// Inputs shared by the node visits of one patch, filled by MakeNodeBuild. The pointers are
// borrowed; pEntries is the patch's own table, so UpdateNode's writes land there directly.
struct SNodeBuild {
  S_LANDSCAPE_PATCH* pPatch;
  const Landscape* pLand;  // may be null: then cell words and neighbouring patches are not consulted
  uint32_t* pEntries;
  int32_t n, L, x0, z0, nVertsX, nVertsZ;
  const uint16_t* pHeights;
};

// Threshold of level k: 2^(L - 1 - k), through single precision.
int32_t LevelThreshold(int32_t L, int32_t k) {
  // With L = 5, levels 0 to 4 get 16, 8, 4, 2 and 1, so higher levels subdivide for smaller
  // errors.
  return static_cast<int32_t>(static_cast<float>(std::ldexp(1.0, L - 1 - k)));
}

// Decides whether the node of size s centred on (i, j) is subdivided at level k and stores its
// error. It takes values from smaller nodes only, so those must be finished for this level first,
// while nodes of equal size can be visited in any order.
void UpdateNode(const SNodeBuild& b, int32_t i, int32_t j, int32_t s, int32_t k) {
  const int32_t gx = b.x0 + i;
  const int32_t gz = b.z0 + j;
  const SNodeHeights heights = ReadNodeHeights(b.pHeights, b.nVertsX, b.nVertsZ, gx, gz, s);
  uint32_t E = static_cast<uint32_t>(OwnError(heights));
  const bool bFinest = k >= b.L - 2;
  bool bForced = false;
  // Same-size neighbours right, top, left, bottom.
  const int32_t anNx[4] = {i + s - 1, i, i - s + 1, i};
  const int32_t anNz[4] = {j, j - s + 1, j, j + s - 1};
  bool abNeighbour[4] = {false, false, false, false};
  // Size 3 is the smallest node, so it has no children to gather from.
  if (s > 3) {
    const int32_t q = s >> 2;
    const int32_t anCx[4] = {i + q, i - q, i - q, i + q};  // children TR, TL, BL, BR
    const int32_t anCz[4] = {j - q, j - q, j + q, j + q};
    for (int32_t c = 0; c < 4; ++c) {
      const uint32_t v = b.pEntries[anCz[c] * b.n + anCx[c]];
      // Taking the maximum over the children makes a parent's error at least as large as theirs,
      // so a child subdivided for its error has a subdivided parent too.
      E = std::max(E, v >> kNodeErrorShift);
      bForced = bForced || (v & kNodeForcedBit) != 0;
    }
    // The two children of each neighbour that touch this node, as offsets from the
    // neighbour's centre: right (TL, BL), top (BL, BR), left (TR, BR), bottom (TR, TL).
    const int32_t anTx[4][2] = {{-q, -q}, {-q, q}, {q, q}, {q, -q}};
    const int32_t anTz[4][2] = {{-q, q}, {q, q}, {-q, q}, {-q, -q}};
    for (int32_t d = 0; d < 4; ++d) {
      uint32_t v = 0;
      abNeighbour[d] = ReadNodeEntry(b.pPatch, b.x0, b.z0, anNx[d], anNz[d], &v);
      if (!abNeighbour[d]) continue;
      // If a neighbour's child touching this node is subdivided, this node must be as well. That
      // keeps adjacent drawn nodes within one size step, which is what skipping a single edge
      // midpoint can join without a crack.
      for (int32_t t = 0; t < 2; ++t) {
        uint32_t w = 0;
        if (!ReadNodeEntry(b.pPatch, b.x0, b.z0, anNx[d] + anTx[d][t], anNz[d] + anTz[d][t], &w)) continue;
        E = std::max(E, w >> kNodeErrorShift);
        bForced = bForced || (w & kNodeForcedBit) != 0;
      }
    }
  }
  // The two highest levels can subdivide a node regardless of its error: through the patch mark,
  // the cells under it or beside it, or a forced bit gathered above.
  if (bFinest) {
    bForced = bForced || b.pPatch->m_bMark != 0;
    if (!bForced && b.pLand != nullptr) {
      bForced = b.pLand->TestCellSquare(s, gx, gz);
      for (int32_t d = 0; d < 4 && !bForced; ++d) {
        // Size 3 tests all four neighbours (the cell words are global); larger nodes
        // those that exist in this patch or the next.
        if (s > 3 && !abNeighbour[d]) continue;
        bForced = b.pLand->TestCellSquare(s, b.x0 + anNx[d], b.z0 + anNz[d]);
      }
    }
  } else {
    // Neighbouring patches may already carry forced bits from their own build; at coarser levels
    // these must not count.
    bForced = false;
  }
  uint32_t& entry = b.pEntries[j * b.n + i];
  // The low 16 bits hold the level bits set by earlier passes, so they are carried over while the
  // error above them is replaced.
  uint32_t value = (std::min<uint32_t>(E, 0xFFFFu) << kNodeErrorShift) | (entry & 0xFFFFu);
  if (bFinest) value = (value & ~kNodeForcedBit) | (bForced ? kNodeForcedBit : 0u);
  // The error must exceed the threshold: at threshold 4, an error of 4 leaves the node whole and 5
  // subdivides it.
  if (static_cast<int64_t>(E) > LevelThreshold(b.L, k) || bForced) value |= 1u << k;
  entry = value;
}

// Centres start half a node in and step by s - 1 because neighbours share their border vertices.
// For n = 17 and s = 5 they are 2, 6, 10 and 14.
void UpdateNodesOfSize(const SNodeBuild& b, int32_t s, int32_t k) {
  const int32_t half = (s - 1) / 2;
  for (int32_t j = half; j < b.n; j += s - 1) {
    for (int32_t i = half; i < b.n; i += s - 1) UpdateNode(b, i, j, s, k);
  }
}

// Returns false when there is no table, no heights, an empty grid or a patch under 3 vertices
// wide. Clamping the level count to kMaxLevels bounds the level bits.
bool MakeNodeBuild(S_LANDSCAPE_PATCH* pPatch, int32_t x0, int32_t z0, int32_t nVertsX, int32_t nVertsZ,
                   const uint16_t* pHeights, SNodeBuild* pBuild) {
  uint32_t* pEntries = PatchNodeEntries(pPatch);
  if (pEntries == nullptr || pHeights == nullptr || nVertsX <= 0 || nVertsZ <= 0) return false;
  const int32_t n = pPatch->m_nVerts;
  *pBuild = SNodeBuild{pPatch, pPatch->m_pLandscape, pEntries, n, std::clamp(pPatch->m_nLevels, 0, kMaxLevels),
                       x0, z0, nVertsX, nVertsZ, pHeights};
  return n >= 3;
}

// Morph value visit of the node at (i, j) of size s for level k.
void VisitMorphNode(S_LANDSCAPE_PATCH* pPatch, const uint32_t* pEntries, int32_t x0, int32_t z0, int32_t nVertsX,
                    int32_t nVertsZ, const uint16_t* pHeights, int32_t i, int32_t j, int32_t s, int32_t k) {
  const int32_t n = pPatch->m_nVerts;
  const uint32_t entry = pEntries[j * n + i];
  // A node whole at level k has no subdivided descendants there, so the walk can stop.
  if ((entry & (1u << k)) == 0) return;
  // Subdivided at k but whole at k - 1: this node's centre and midpoints are the vertices that
  // vanish at the coarser level and need an offset.
  if ((entry & (1u << (k - 1))) == 0) {
    const int32_t half = s >> 1;
    const SNodeHeights h = DrawnHeights(ReadNodeHeights(pHeights, nVertsX, nVertsZ, x0 + i, z0 + j, s));
    // Subtracting a corner's own offset puts it on the coarser surface. Corners may themselves be
    // morphing vertices, set earlier by a larger node.
    const int32_t TL = h.TL - GetMorphValue(pPatch, i - half, j - half, k);
    const int32_t TR = h.TR - GetMorphValue(pPatch, i + half, j - half, k);
    const int32_t BL = h.BL - GetMorphValue(pPatch, i - half, j + half, k);
    const int32_t BR = h.BR - GetMorphValue(pPatch, i + half, j + half, k);
    // The offset is the drawn height minus the coarser surface's height. With TL = 100, BR = 103
    // and C = 110, Mid gives 101 and the offset is 9.
    SetMorphValue(pPatch, i, j, k, h.C - Mid(TL, BR));
    const int32_t dR = h.R - Mid(TR, BR);
    const int32_t dT = h.T - Mid(TL, TR);
    const int32_t dL = h.L - Mid(TL, BL);
    const int32_t dB = h.B - Mid(BL, BR);
    SetMorphValue(pPatch, i + half, j, k, dR);
    SetMorphValue(pPatch, i, j - half, k, dT);
    SetMorphValue(pPatch, i - half, j, k, dL);
    SetMorphValue(pPatch, i, j + half, k, dB);
    // A midpoint on the patch border also gives its byte to the surface copy among the
    // edge vertices.
    auto setEdge = [&](int32_t nIndex, int32_t d) {
      const uint8_t byValue = static_cast<uint8_t>(std::clamp(d, -127, 127) + 127);
      pPatch->m_pLockedVerts[static_cast<size_t>(nIndex) * kGroundVertexStride + 24 + k] = byValue;
    };
    if (k <= 3) {
      // The step along each run must match BuildPatchEdgeVertices: the bottom and left runs go
      // backwards, hence n - 1 - i and n - 1 - j. The factor 2 skips the base vertex paired with
      // each surface copy.
      if (i + half == n - 1) setEdge(EdgeRunStart(n, 1) + 2 * j, dR);
      if (j - half == 0) setEdge(EdgeRunStart(n, 0) + 2 * i, dT);
      if (i - half == 0) setEdge(EdgeRunStart(n, 3) + 2 * (n - 1 - j), dL);
      if (j + half == n - 1) setEdge(EdgeRunStart(n, 2) + 2 * (n - 1 - i), dB);
    }
  }
  if (s > 3) {
    const int32_t q = s >> 2;
    const int32_t c = (s >> 1) + 1;
    // Children come after their parent because their corners are the parent's centre and
    // midpoints, whose offsets were just written.
    VisitMorphNode(pPatch, pEntries, x0, z0, nVertsX, nVertsZ, pHeights, i + q, j - q, c, k);
    VisitMorphNode(pPatch, pEntries, x0, z0, nVertsX, nVertsZ, pHeights, i - q, j - q, c, k);
    VisitMorphNode(pPatch, pEntries, x0, z0, nVertsX, nVertsZ, pHeights, i - q, j + q, c, k);
    VisitMorphNode(pPatch, pEntries, x0, z0, nVertsX, nVertsZ, pHeights, i + q, j + q, c, k);
  }
}

}  // namespace

// Writes the n × n grid vertices and sets the bounding box. The box is computed even when the
// stream is missing or cannot be locked; without records or a grid, nothing changes.
void FillPatchVertices(S_LANDSCAPE_PATCH* pPatch, const S_SDF_VERTEX* pRecords, int32_t x0, int32_t z0,
                       int32_t nVertsX, int32_t nVertsZ) {
  if (pRecords == nullptr || nVertsX <= 0 || nVertsZ <= 0) return;
  const int32_t n = pPatch->m_nVerts;
  const Landscape* pLand = pPatch->m_pLandscape;
  const float fScale = pLand != nullptr ? pLand->m_fHeightScale : 1.0f;
  const float fCell = pLand != nullptr ? pLand->m_fCellSize : 1.0f;
  uint8_t* pLocked = pPatch->m_pVertexStream != nullptr
                         ? static_cast<uint8_t*>(pPatch->m_pVertexStream->Lock(0, 0, 0))
                         : nullptr;
  float fLow = 0.0f;
  float fHigh = 0.0f;
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t i = 0; i < n; ++i) {
      const int32_t x = x0 + i;
      const int32_t z = z0 + j;
      // Vertices past the grid keep their own x and z but get height 0, with the normal and colour
      // of the nearest border record.
      const bool bInside = x <= nVertsX - 1 && z <= nVertsZ - 1;
      const S_SDF_VERTEX& record = pRecords[std::min(z, nVertsZ - 1) * nVertsX + std::min(x, nVertsX - 1)];
      const uint32_t h = bInside ? record.wHeight : 0u;
      const float fHeight = static_cast<float>(DrawnGroundHeight(h)) * fScale;
      if (i == 0 && j == 0) {
        fLow = fHigh = fHeight;
      } else {
        fLow = std::min(fLow, fHeight);
        fHigh = std::max(fHigh, fHeight);
      }
      if (pLocked == nullptr) continue;
      S_LANDSCAPE_VERTEX v;
      v.dwPacked = PackGroundPosition(static_cast<uint32_t>(x), static_cast<uint32_t>(z), h);
      std::memcpy(v.afNormal, record.afNormal, sizeof(v.afNormal));
      v.afTexCoord[0] = static_cast<float>(x);
      v.afTexCoord[1] = static_cast<float>(z);
      std::memset(v.abyMorph, kNoMorph, sizeof(v.abyMorph));
      v.dwColor = record.dwColor;
      std::memcpy(pLocked + static_cast<size_t>(j * n + i) * kGroundVertexStride, &v, sizeof(v));
    }
  }
  // The box ends at x0 + n, one cell beyond the last vertex at x0 + n - 1, and likewise in z.
  pPatch->m_vBoxMin = S_VECTOR4{static_cast<float>(x0) * fCell, fLow, static_cast<float>(z0) * fCell, 1.0f};
  pPatch->m_vBoxMax =
      S_VECTOR4{static_cast<float>(x0 + n) * fCell, fHigh, static_cast<float>(z0 + n) * fCell, 1.0f};
  if (pLocked != nullptr) pPatch->m_pVertexStream->Unlock();
}

// Rebuilds one patch alone. Neighbouring patches are read as they stand and not updated, so their
// nodes do not react to changes here.
void BuildPatchNodeTable(S_LANDSCAPE_PATCH* pPatch, int32_t x0, int32_t z0, int32_t nVertsX, int32_t nVertsZ,
                         const uint16_t* pHeights) {
  SNodeBuild build;
  if (!MakeNodeBuild(pPatch, x0, z0, nVertsX, nVertsZ, pHeights, &build)) return;
  std::memset(build.pEntries, 0, sizeof(uint32_t) * static_cast<size_t>(build.n * build.n));
  for (int32_t k = 0; k < build.L; ++k) {
    // Sizes run 3, 5, 9, 17 for n = 17, smallest first, so children are ready before their parent.
    for (int32_t s = 3; s - 1 < build.n; s = 2 * s - 1) UpdateNodesOfSize(build, s, k);
  }
}

// Builds the tables of all patches together. Every table is cleared first so no stale neighbour
// entry is read.
void BuildLandscapeNodeTables(Landscape* pLandscape) {
  if (pLandscape == nullptr || pLandscape->m_ppPatches == nullptr || pLandscape->m_pHeights == nullptr) return;
  const int32_t nPatches = pLandscape->m_nPatchesX * pLandscape->m_nPatchesZ;
  for (int32_t p = 0; p < nPatches; ++p) {
    S_LANDSCAPE_PATCH* pPatch = pLandscape->m_ppPatches[p];
    if (uint32_t* pEntries = pPatch != nullptr ? PatchNodeEntries(pPatch) : nullptr) {
      std::memset(pEntries, 0, sizeof(uint32_t) * static_cast<size_t>(pPatch->m_nVerts * pPatch->m_nVerts));
    }
  }
  const int32_t n = pLandscape->m_nPatchVerts;
  const int32_t L = std::clamp(pLandscape->m_nLevels, 0, kMaxLevels);
  for (int32_t k = 0; k < L; ++k) {
    for (int32_t s = 3; s - 1 < n; s = 2 * s - 1) {
      // Each size is finished in all patches before the next starts, because a node reads the
      // smaller nodes just across the patch border.
      for (int32_t r = 0; r < pLandscape->m_nPatchesZ; ++r) {
        for (int32_t c = 0; c < pLandscape->m_nPatchesX; ++c) {
          SNodeBuild build;
          if (!MakeNodeBuild(pLandscape->GetPatch(c, r), PatchFirstVertex(*pLandscape, c),
                             PatchFirstVertex(*pLandscape, r), pLandscape->m_nVertsX, pLandscape->m_nVertsZ,
                             pLandscape->m_pHeights, &build)) {
            continue;
          }
          UpdateNodesOfSize(build, s, k);
        }
      }
    }
  }
}

// Writes four border runs of n vertex pairs, each a surface copy followed by a vertex at height 0.
// The runs circle the patch, and each ends on the corner where the next begins. Needs the grid
// vertices already in place.
void BuildPatchEdgeVertices(S_LANDSCAPE_PATCH* pPatch, int32_t x0, int32_t z0) {
  (void)x0;
  (void)z0;
  if (pPatch->m_pLockedVerts == nullptr) return;
  const int32_t n = pPatch->m_nVerts;
  // Per run: the border vertex of step k, and where the surface copy's first texture
  // coordinate moves (half a cell into the patch).
  for (int32_t e = 0; e < 4; ++e) {
    for (int32_t k = 0; k < n; ++k) {
      int32_t i = 0;
      int32_t j = 0;
      float fDu = 0.0f;
      float fDv = 0.0f;
      switch (e) {
        case 0: i = k; j = 0; fDv = 0.5f; break;
        case 1: i = n - 1; j = k; fDu = -0.5f; break;
        case 2: i = n - 1 - k; j = n - 1; fDv = -0.5f; break;
        default: i = 0; j = n - 1 - k; fDu = 0.5f; break;
      }
      S_LANDSCAPE_VERTEX grid;
      std::memcpy(&grid, GridVertex(pPatch, i, j), sizeof(grid));
      S_LANDSCAPE_VERTEX surface = grid;
      surface.afTexCoord[0] += fDu;
      surface.afTexCoord[1] += fDv;
      const uint32_t x = grid.dwPacked & 0x3FFu;
      const uint32_t z = (grid.dwPacked >> 10) & 0x3FFu;
      S_LANDSCAPE_VERTEX base;
      base.dwPacked = PackGroundPosition(x, z, 0);
      base.afNormal[0] = 0.0f;
      base.afNormal[1] = 1.0f;
      base.afNormal[2] = 0.0f;
      base.afTexCoord[0] = static_cast<float>(x);
      base.afTexCoord[1] = static_cast<float>(z);
      std::memset(base.abyMorph, kNoMorph, sizeof(base.abyMorph));
      base.dwColor = grid.dwColor;
      // For n = 17 the grid takes 289 vertices, so the runs start at 289, 323, 357 and 391.
      uint8_t* pPair = pPatch->m_pLockedVerts + static_cast<size_t>(EdgeRunStart(n, e) + 2 * k) * kGroundVertexStride;
      std::memcpy(pPair, &surface, sizeof(surface));
      std::memcpy(pPair + kGroundVertexStride, &base, sizeof(base));
    }
  }
}

// Writes offsets only where a vertex drops out one level down; other bytes stay as they were, so
// stale ones must first be reset by FillPatchVertices.
void BuildPatchMorphValues(S_LANDSCAPE_PATCH* pPatch, int32_t x0, int32_t z0, int32_t nVertsX, int32_t nVertsZ,
                           const uint16_t* pHeights) {
  const uint32_t* pEntries = PatchNodeEntries(pPatch);
  if (pEntries == nullptr || pPatch->m_pLockedVerts == nullptr || pHeights == nullptr || nVertsX <= 0 ||
      nVertsZ <= 0) {
    return;
  }
  const int32_t n = pPatch->m_nVerts;
  // Level 0 has no coarser level to morph to, and a vertex has morph bytes for levels 0 to 3 only.
  const int32_t nLast = std::min(std::min(pPatch->m_nLevels, kMaxLevels) - 1, 3);
  for (int32_t k = 1; k <= nLast; ++k) {
    VisitMorphNode(pPatch, pEntries, x0, z0, nVertsX, nVertsZ, pHeights, n >> 1, n >> 1, n, k);
  }
}

// The byte is stored with a bias of 127, so 127 reads as 0. Positions outside the patch, other
// levels and an unlocked stream also give 0.
int32_t GetMorphValue(const S_LANDSCAPE_PATCH* pPatch, int32_t i, int32_t j, int32_t nLevel) {
  const int32_t n = pPatch->m_nVerts;
  if (pPatch->m_pLockedVerts == nullptr || nLevel < 0 || nLevel > 3 || i < 0 || j < 0 || i >= n || j >= n) return 0;
  return static_cast<int32_t>(GridVertex(pPatch, i, j)[24 + nLevel]) - 127;
}

// Offsets beyond ±127 are cut off to fit the byte: 9 is stored as 136, 300 as 254. Invalid
// positions or levels are ignored.
void SetMorphValue(S_LANDSCAPE_PATCH* pPatch, int32_t i, int32_t j, int32_t nLevel, int32_t nValue) {
  const int32_t n = pPatch->m_nVerts;
  if (pPatch->m_pLockedVerts == nullptr || nLevel < 0 || nLevel > 3 || i < 0 || j < 0 || i >= n || j >= n) return;
  GridVertex(pPatch, i, j)[24 + nLevel] = static_cast<uint8_t>(std::clamp(nValue, -127, 127) + 127);
}

// Reads the node entry at patch-local (i, j), which may lie in an adjacent patch. Returns false
// and leaves *pValue untouched when no such patch or table exists.
bool ReadNodeEntry(const S_LANDSCAPE_PATCH* pPatch, int32_t x0, int32_t z0, int32_t i, int32_t j, uint32_t* pValue) {
  const int32_t n = pPatch->m_nVerts;
  const S_LANDSCAPE_PATCH* pOwner = pPatch;
  if (i < 0 || j < 0 || i >= n || j >= n) {
    const Landscape* pLand = pPatch->m_pLandscape;
    if (pLand == nullptr || n < 3 || pLand->m_nPatchVerts != n) return false;
    // Patches overlap by one vertex row, so they repeat every n - 1 vertices. With n = 17, i = -1
    // becomes 15 in the patch to the left, and i = 17 becomes 1 in the one to the right.
    int32_t c = x0 / (n - 1);
    int32_t r = z0 / (n - 1);
    if (i < 0) {
      --c;
      i += n - 1;
    } else if (i >= n) {
      ++c;
      i -= n - 1;
    }
    if (j < 0) {
      --r;
      j += n - 1;
    } else if (j >= n) {
      ++r;
      j -= n - 1;
    }
    if (c < 0 || r < 0 || c >= pLand->m_nPatchesX || r >= pLand->m_nPatchesZ) return false;
    // Only one patch step is taken per axis, so positions further away are still out of range and
    // are refused.
    if (i < 0 || j < 0 || i >= n || j >= n) return false;
    pOwner = pLand->GetPatch(c, r);
    if (pOwner == nullptr) return false;
  }
  const uint32_t* pEntries = PatchNodeEntries(pOwner);
  if (pEntries == nullptr) return false;
  *pValue = pEntries[j * n + i];
  return true;
}

}  // namespace Terrain
