// The ground's height and plane queries, the segment query against the drawn mesh, and
// the moves kept out of the stage's no-entry cells. They are asked many times a frame
// and allocate nothing.
#include <cmath>

#include "engine/system/math_values.h"
#include "view/terrain/landscape.h"
#include "view/terrain/landscape_patch_indices.h"
#include "view/core/stage_geometry.h"
#include "view/core/view_stage_services.h"

namespace Terrain {

namespace {

using zeb2::Cross3;
using zeb2::Sub;

// Unit vector of n (single-precision length), w 0.
S_VECTOR4 Normalised(const S_VECTOR4& n) {
  // n must not have zero length, since the length is divided by unchecked. The grid triangles
  // passed in here keep an area as long as the cell size is above 0, whatever their heights.
  const float fLength = zeb2::Length3(n);
  return {n.x / fLength, n.y / fLength, n.z / fLength, 0.0f};
}

// A grid coordinate held to 0 .. fHigh; not-a-number counts as 0.
float ClampGrid(float v, float fHigh) {
  if (!(v > 0.0f)) return 0.0f;
  return v >= fHigh ? fHigh : v;
}

// The cell index of a grid coordinate held to 0 .. nHigh.
int32_t ClampedCell(float v, int32_t nHigh) {
  if (!(v > 0.0f)) return 0;
  // The upper bound is tested before the conversion, so a huge or infinite coordinate is never
  // cast to an integer it would not fit.
  if (v >= static_cast<float>(nHigh)) return nHigh;
  return static_cast<int32_t>(FloorFFast(v));
}

}  // namespace

float Landscape::GetVertexHeight(int32_t x, int32_t z) const {
  // The unsigned casts turn a negative index into a very large one, so one comparison per axis
  // rejects both sides. An index equal to the cell count passes, because a row of cells has one
  // more vertex than it has cells.
  if (m_pHeights == nullptr || static_cast<uint32_t>(x) > static_cast<uint32_t>(m_nCellsX) ||
      static_cast<uint32_t>(z) > static_cast<uint32_t>(m_nCellsZ)) {
    return 0.0f;
  }
  return static_cast<float>(m_pHeights[z * m_nVertsX + x]) * m_fHeightScale;
}

S_VECTOR4 Landscape::GetGridVertex(int32_t x, int32_t z) const {
  // x and z must not be negative: they pass through an unsigned type, so -1 would become a
  // position billions of cells away. Past the far edge the position goes on regularly while the
  // height is 0.
  return {static_cast<float>(static_cast<uint32_t>(x)) * m_fCellSize, GetVertexHeight(x, z),
          static_cast<float>(static_cast<uint32_t>(z)) * m_fCellSize, 1.0f};
}

S_VECTOR4 Landscape::GetLowerTriangleNormal(int32_t x, int32_t z) const {
  const S_VECTOR4 v0 = GetGridVertex(x, z);
  const S_VECTOR4 v1 = GetGridVertex(x + 1, z);
  const S_VECTOR4 v2 = GetGridVertex(x, z + 1);
  // On flat ground with cell size c the cross product is (0, -c², 0), so this normal points down,
  // as does the upper triangle's. GetHeightAt only uses ratios to n.y, in which the sign cancels.
  return Normalised(Cross3(Sub(v1, v0), Sub(v2, v0)));
}

S_VECTOR4 Landscape::GetUpperTriangleNormal(int32_t x, int32_t z) const {
  const S_VECTOR4 v0 = GetGridVertex(x + 1, z);
  const S_VECTOR4 v1 = GetGridVertex(x + 1, z + 1);
  const S_VECTOR4 v2 = GetGridVertex(x, z + 1);
  return Normalised(Cross3(Sub(v1, v0), Sub(v2, v0)));
}

bool Landscape::GetHeightAt(const S_VECTOR4& vPosition, float* pfHeight) const {
  *pfHeight = 0.0f;
  if (m_nCellsX <= 0 || m_nCellsZ <= 0 || !(m_fCellSize > 0.0f)) return false;
  const float fx = vPosition.x * m_fInvCellSize;
  const float fz = vPosition.z * m_fInvCellSize;
  // Beyond this the index is outside the grid anyway (and would not fit an integer).
  if (!(std::fabs(fx) < 1.0e9f) || !(std::fabs(fz) < 1.0e9f)) return false;
  // The cast truncates toward zero, so a coordinate of -0.5 still counts as cell 0 and its height
  // is extended from that cell's plane. On the far edge i equals m_nCellsX and dx is 0, so the
  // zero heights of the column beyond do not enter the result.
  const int32_t i = static_cast<int32_t>(fx);
  const int32_t k = static_cast<int32_t>(fz);
  if (static_cast<uint32_t>(i) > static_cast<uint32_t>(m_nCellsX) ||
      static_cast<uint32_t>(k) > static_cast<uint32_t>(m_nCellsZ)) {
    return false;
  }
  const float dx = vPosition.x - static_cast<float>(i) * m_fCellSize;
  const float dz = vPosition.z - static_cast<float>(k + 1) * m_fCellSize;
  // dx is measured from the cell's left side and dz from its bottom, so the sum is 0 on the
  // diagonal from (i + 1, k) to (i, k + 1). With cell size 250, the point (50, 100) of cell (0, 0)
  // gives 50 - 150 = -100, the lower triangle; (200, 200) gives 200 - 50 = 150, the upper.
  if (dx + dz < 0.0f) {
    const S_VECTOR4 n = GetLowerTriangleNormal(i, k);
    *pfHeight = GetVertexHeight(i, k + 1) - (n.x * dx + n.z * dz) / n.y;
  } else {
    // The upper triangle does not contain corner (i, k + 1), so its plane is anchored at (i + 1, k
    // + 1) instead, one cell further in x; hence dx less a cell size.
    const S_VECTOR4 n = GetUpperTriangleNormal(i, k);
    *pfHeight = GetVertexHeight(i + 1, k + 1) - (n.x * (dx - m_fCellSize) + n.z * dz) / n.y;
  }
  return true;
}

bool Landscape::GetGroundPlane(const S_VECTOR4& vPosition, float* pfHeight, S_VECTOR4* pvNormal) const {
  if (m_pCellWords == nullptr || m_nPatchVerts < 3) return false;
  // Unlike GetHeightAt, which fails off the grid, this holds the position to the area covered by
  // patches and answers for the nearest edge.
  const float gx = ClampGrid(vPosition.x * m_fInvCellSize, static_cast<float>(m_nPatchesX * (m_nPatchVerts - 1)));
  const float gz = ClampGrid(vPosition.z * m_fInvCellSize, static_cast<float>(m_nPatchesZ * (m_nPatchVerts - 1)));
  // Both are held to 0 and up, where truncation is the floor.
  const int32_t i = static_cast<int32_t>(gx);
  const int32_t k = static_cast<int32_t>(gz);
  const uint16_t* pWord = GetCellWord(i, k);  // clamped to the cell grid
  if (pWord == nullptr) return false;
  // The field's values 0 and 1 split the cell along the diagonal GetHeightAt assumes; larger
  // values split it along the other one, from (i, k) to (i + 1, k + 1).
  const uint32_t s = (*pWord & kCellSpecialMask) >> 12;
  int32_t a[3][2];
  if (s < 2) {
    const float dx = vPosition.x - static_cast<float>(i) * m_fCellSize;
    const float dz = vPosition.z - static_cast<float>(k + 1) * m_fCellSize;
    if (dx + dz < 0.0f) {
      a[0][0] = i, a[0][1] = k, a[1][0] = i, a[1][1] = k + 1, a[2][0] = i + 1, a[2][1] = k;
    } else {
      a[0][0] = i + 1, a[0][1] = k, a[1][0] = i, a[1][1] = k + 1, a[2][0] = i + 1, a[2][1] = k + 1;
    }
  } else {
    const float dx = vPosition.x - static_cast<float>(i) * m_fCellSize;
    const float dz = vPosition.z - static_cast<float>(k) * m_fCellSize;
    // Both offsets start at corner (i, k) here, so their difference is 0 on this diagonal. An
    // offset of (200, 50) gives 150 and takes the triangle holding (i + 1, k); points on the
    // diagonal itself go to the other triangle.
    if (dx - dz > 0.0f) {
      a[0][0] = i, a[0][1] = k, a[1][0] = i + 1, a[1][1] = k + 1, a[2][0] = i + 1, a[2][1] = k;
    } else {
      a[0][0] = i, a[0][1] = k, a[1][0] = i, a[1][1] = k + 1, a[2][0] = i + 1, a[2][1] = k + 1;
    }
  }
  const S_VECTOR4 p0 = GetGridVertex(a[0][0], a[0][1]);
  const S_VECTOR4 p1 = GetGridVertex(a[1][0], a[1][1]);
  const S_VECTOR4 p2 = GetGridVertex(a[2][0], a[2][1]);
  // All four corner orders above are wound so that n.y comes out positive, giving an upward
  // normal. Reordering corners would flip it, and the divisor below would then fall back to 1 and
  // spoil the height.
  const S_VECTOR4 n = Normalised(Cross3(Sub(p1, p0), Sub(p2, p0)));
  const float fDivisor = n.y > 0.0f ? n.y : 1.0f;
  *pfHeight = (n.x * p1.x + n.y * p1.y + n.z * p1.z - n.x * gx * m_fCellSize - n.z * gz * m_fCellSize) / fDivisor;
  *pvNormal = n;
  return true;
}

bool Landscape::FindGroundTriangle(const S_VECTOR4& vPosition, S_VECTOR4* pvCorner0, S_VECTOR4* pvCorner1,
                                   S_VECTOR4* pvCorner2) const {
  if (m_ppPatches == nullptr || m_nPatchesX <= 0 || m_nPatchesZ <= 0 || m_nPatchVerts < 3) return false;
  const int32_t nStep = m_nPatchVerts - 1;
  const float gx = ClampGrid(vPosition.x * m_fInvCellSize, static_cast<float>(m_nPatchesX * nStep));
  const float gz = ClampGrid(vPosition.z * m_fInvCellSize, static_cast<float>(m_nPatchesZ * nStep));
  int32_t nColumn = static_cast<int32_t>(FloorF(gx)) / nStep;
  int32_t nRow = static_cast<int32_t>(FloorF(gz)) / nStep;
  // A position on the far edge divides to one patch too many: with 4 patches of 33 vertices, gx =
  // 128 gives 128 / 32 = 4, which is folded back to patch 3.
  nColumn = nColumn < m_nPatchesX ? nColumn : m_nPatchesX - 1;
  nRow = nRow < m_nPatchesZ ? nRow : m_nPatchesZ - 1;
  // The finest level; a ground without levels is drawn with its patches undivided, as at
  // level 0.
  const int32_t nFinest = m_nLevels > 0 ? m_nLevels - 1 : 0;
  return FindPatchTriangle(GetPatch(nColumn, nRow), nStep * nColumn, nStep * nRow, nFinest, gx, gz, pvCorner0,
                           pvCorner1, pvCorner2);
}

bool Landscape::IntersectSegmentWithLandscape(const S_VECTOR4& vStart, const S_VECTOR4& vEnd, S_VECTOR4* pvPoint,
                                              S_VECTOR4* pvNormal) const {
  int32_t anCells[kSegmentCellWords];
  const int32_t nCells = WalkSegmentCells(vStart, vEnd, anCells);
  // The first triangle hit ends the search, so the result follows the order in which the cells are
  // listed; hits are not compared by distance. The outputs are written only on a hit.
  for (int32_t c = 0; c < nCells && anCells[2 * c] != -1; ++c) {
    const float fCellX = static_cast<float>(anCells[2 * c]) * kStageCellSize;
    const float fCellZ = static_cast<float>(anCells[2 * c + 1]) * kStageCellSize;
    // One probe near each side of the cell: whichever way the cell is split, they lie
    // in different triangles.
    const S_VECTOR4 aProbes[2] = {{fCellX + 5.0f, 0.0f, fCellZ + 125.0f, 1.0f},
                                  {fCellX + 245.0f, 0.0f, fCellZ + 125.0f, 1.0f}};
    // In a 250-unit cell the probe offsets give 5 - 125 = -120 and 245 - 125 = 120, opposite signs
    // for either diagonal.
    for (const S_VECTOR4& vProbe : aProbes) {
      S_VECTOR4 v0, v1, v2;
      if (!FindGroundTriangle(vProbe, &v0, &v1, &v2)) continue;
      float afWeight[3];
      if (!IntersectSegmentTriangle(vStart, vEnd, v0, v1, v2, afWeight)) continue;
      *pvPoint = S_VECTOR4{afWeight[0] * v0.x + afWeight[1] * v1.x + afWeight[2] * v2.x,
                           afWeight[0] * v0.y + afWeight[1] * v1.y + afWeight[2] * v2.y,
                           afWeight[0] * v0.z + afWeight[1] * v1.z + afWeight[2] * v2.z, 1.0f};
      *pvNormal = Normalised(Cross3(Sub(v1, v0), Sub(v2, v0)));
      return true;
    }
  }
  return false;
}

// Clips a move against the walls of its start cell and of the cells it reaches. The wall tests
// work on one shared move record, whose start plus move is the clipped end after a hit. The
// outputs are written only when something was hit. pvPosition must not point at vFrom, which is
// read again after *pvPosition is written.
bool Landscape::ClipMoveToCellWalls(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, S_VECTOR4* pvPosition,
                                    S_VECTOR4* pvWall, float fRadius, bool bAlternativeMap) const {
  S_CELL_MOVE move;
  InitCellMove(&move, vFrom, vTo, fRadius);
  // Written as a negated comparison so that a not-a-number move is turned away along with one too
  // short to matter.
  if (!(std::fabs(move.vMove.x) + std::fabs(move.vMove.y) + std::fabs(move.vMove.z) >= 0.1f)) return false;
  const int32_t nHighX = m_nPatchesX * (m_nPatchVerts - 1);
  const int32_t nHighZ = m_nPatchesZ * (m_nPatchVerts - 1);
  auto cellX = [&](float x) { return ClampedCell(x * m_fInvCellSize, nHighX); };
  auto cellZ = [&](float z) { return ClampedCell(z * m_fInvCellSize, nHighZ); };
  // The cell a point reaches with the body pushed out along the move.
  auto pushedCellX = [&](float x) { return cellX(move.vDirection.x > 0.0f ? x + fRadius : x - fRadius); };
  auto pushedCellZ = [&](float z) { return cellZ(move.vDirection.z > 0.0f ? z + fRadius : z - fRadius); };
  // Only x and z are clipped; the height is always the one asked for in vTo.
  auto endOfMove = [&]() {
    return S_VECTOR4{move.vStart.x + move.vMove.x, vTo.y, move.vStart.z + move.vMove.z, 1.0f};
  };
  // A hit: hand out the record's end and wall, and go on from `from` to there (the
  // record keeps the wall of its last hit).
  auto takeHit = [&]() {
    *pvPosition = endOfMove();
    *pvWall = move.vWall;
    const S_VECTOR4 vWall = move.vWall;
    InitCellMove(&move, vFrom, *pvPosition, fRadius);
    move.vWall = vWall;
  };

  const int32_t sx = cellX(vFrom.x);
  const int32_t sz = cellZ(vFrom.z);
  // The start cell is the centre's, the end cell that of the body's leading side. With 250-unit
  // cells and radius 30, moving toward larger x to 480 gives 510 and so cell 2, although the
  // centre stays in cell 1. A zero direction component subtracts the radius.
  const int32_t ex = pushedCellX(vTo.x);
  const int32_t ez = pushedCellZ(vTo.z);
  // After a hit in the own cell: when the clipped move still leaves the cell, its new
  // end cell is tested once.
  auto afterOwnHit = [&]() {
    const S_VECTOR4 vEnd = endOfMove();
    const int32_t nx = pushedCellX(vEnd.x);
    const int32_t nz = pushedCellZ(vEnd.z);
    if (nx == sx && nz == sz) return;
    takeHit();
    TestNeighbourCellWall(nx, nz, &move, bAlternativeMap);
  };

  if (sx == ex && sz == ez) {
    if (!TestCellWall(sx, sz, &move, bAlternativeMap)) return false;
    afterOwnHit();
  } else if (sx == ex || sz == ez) {
    if (TestCellWall(sx, sz, &move, bAlternativeMap)) {
      afterOwnHit();
    } else if (!TestNeighbourCellWall(ex, ez, &move, bAlternativeMap)) {
      return false;
    }
  } else {
    bool bHit = false;
    if (TestCellWall(sx, sz, &move, bAlternativeMap)) {
      takeHit();
      bHit = true;
    }
    // Going from cell (1, 1) to (2, 2) tests (1, 2), (2, 1) and then (2, 2). The list is fixed by
    // the original move, but each hit shortens the move the next test sees.
    const int32_t anCells[3][2] = {{sx, ez}, {ex, sz}, {ex, ez}};
    for (const auto& cell : anCells) {
      if (!TestNeighbourCellWall(cell[0], cell[1], &move, bAlternativeMap)) continue;
      takeHit();
      bHit = true;
    }
    if (!bHit) return false;
  }
  *pvPosition = move.dwStopped != 0 ? S_VECTOR4{vFrom.x, vTo.y, vFrom.z, 1.0f} : endOfMove();
  *pvWall = move.vWall;
  return true;
}

}  // namespace Terrain
