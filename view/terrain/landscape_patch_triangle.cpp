// The ground triangle lookup: which triangle of a patch's drawn mesh lies under a point,
// for the segment query that intersects flight paths with the ground as it is drawn.
#include <algorithm>
#include <limits>

#include "view/terrain/landscape.h"
#include "view/terrain/landscape_patch_indices.h"
#include "view/terrain/landscape_patch_vertices.h"

namespace Terrain {

namespace {

enum EEdge : int32_t { kRight, kTop, kLeft, kBottom };
enum EQuadrant : int32_t { kQuadTR, kQuadTL, kQuadBL, kQuadBR };

constexpr int32_t kEdgeDx[4] = {1, 0, -1, 0};
constexpr int32_t kEdgeDz[4] = {0, -1, 0, 1};
constexpr int32_t kQuadDx[4] = {1, -1, -1, 1};
constexpr int32_t kQuadDz[4] = {-1, -1, 1, 1};
constexpr EEdge kFirstEdge[4] = {kRight, kTop, kLeft, kBottom};
constexpr EEdge kSecondEdge[4] = {kTop, kLeft, kBottom, kRight};
constexpr int32_t kFirstFan[4] = {0, 2, 4, 6};
constexpr int32_t kSecondFan[4] = {1, 3, 5, 7};
constexpr int32_t kMerged[4] = {16, 17, 18, 19};
constexpr int32_t kPair[4][2] = {{0, 1}, {10, 11}, {4, 5}, {14, 15}};
constexpr int32_t kFlippedPair[4][2] = {{8, 9}, {2, 3}, {12, 13}, {6, 7}};
// The other quadrant along a quadrant's edge (the edge's two quadrants).
constexpr EQuadrant OtherQuadrantOn(EEdge e, EQuadrant q) {
  switch (e) {
    case kRight: return q == kQuadTR ? kQuadBR : kQuadTR;
    case kTop: return q == kQuadTR ? kQuadTL : kQuadTR;
    case kLeft: return q == kQuadTL ? kQuadBL : kQuadTL;
    default: return q == kQuadBL ? kQuadBR : kQuadBL;
  }
}
// The fan shape of a quadrant along one of its edges.
constexpr int32_t FanAlong(EEdge e, EQuadrant q) { return kFirstEdge[q] == e ? kFirstFan[q] : kSecondFan[q]; }

// How far inside the triangle the point lies: the smallest barycentric weight (negative
// outside).
double InsideScore(const S_SHAPE_CORNERS& t, double px, double pz) {
  const double ax = t.ai[0], az = t.aj[0], bx = t.ai[1], bz = t.aj[1], cx = t.ai[2], cz = t.aj[2];
  const double d = (bz - cz) * (ax - cx) + (cx - bx) * (az - cz);
  if (d == 0.0) return -std::numeric_limits<double>::infinity();
  const double l1 = ((bz - cz) * (px - cx) + (cx - bx) * (pz - cz)) / d;
  const double l2 = ((cz - az) * (px - cx) + (ax - cx) * (pz - cz)) / d;
  return std::min({l1, l2, 1.0 - l1 - l2});
}

}  // namespace

bool FindPatchTriangle(const S_LANDSCAPE_PATCH* pPatch, int32_t x0, int32_t z0, int32_t nLevel, float gx, float gz,
                       S_VECTOR4* pCornerA, S_VECTOR4* pCornerB, S_VECTOR4* pCornerC) {
  if (pPatch == nullptr || nLevel < 0 || nLevel >= kMaxLevels) return false;
  const Landscape* pLand = pPatch->m_pLandscape;
  const uint32_t* pEntries = PatchNodeEntries(pPatch);
  if (pLand == nullptr || pEntries == nullptr) return false;
  const int32_t n = pPatch->m_nVerts;
  const uint32_t uBit = 1u << nLevel;
  const int32_t c = n >> 1;

  int32_t anShape[2] = {-1, -1};
  int32_t cx = c, cz = c, h = c;
  if ((pEntries[c * n + c] & uBit) == 0) {
    anShape[0] = gx - static_cast<float>(x0) > gz - static_cast<float>(z0) ? 20 : 21;
  } else {
    int32_t s = n;
    EQuadrant q = kQuadTR;
    for (;;) {
      const bool bRight = gx > static_cast<float>(x0 + cx);
      const bool bBottom = gz >= static_cast<float>(z0 + cz);
      q = bRight ? (bBottom ? kQuadBR : kQuadTR) : (bBottom ? kQuadBL : kQuadTL);
      if (s <= 3) break;
      const int32_t q4 = s >> 2;
      const int32_t ci = cx + kQuadDx[q] * q4;
      const int32_t cj = cz + kQuadDz[q] * q4;
      if ((pEntries[cj * n + ci] & uBit) == 0) break;
      cx = ci;
      cz = cj;
      s = (s >> 1) + 1;
    }
    h = s >> 1;
    bool abSub[4];
    for (int32_t e = 0; e < 4; ++e) {
      uint32_t v = 0;
      abSub[e] = ReadNodeEntry(pPatch, x0, z0, cx + kEdgeDx[e] * (s - 1), cz + kEdgeDz[e] * (s - 1), &v) &&
                 (v & uBit) != 0;
    }
    const EEdge f = kFirstEdge[q];
    const EEdge t = kSecondEdge[q];
    if (s == 3) {
      if (abSub[f] && abSub[t]) {
        // The quadrant's cell, split on its own diagonal.
        const int32_t nCellX = x0 + cx + (kQuadDx[q] > 0 ? 0 : -1);
        const int32_t nCellZ = z0 + cz + (kQuadDz[q] > 0 ? 0 : -1);
        const uint16_t* pWord = pLand->GetCellWord(nCellX, nCellZ);
        const bool bFlipped = pWord != nullptr && (*pWord & kCellSpecialMask) == kCellFlipped;
        anShape[0] = bFlipped ? kFlippedPair[q][0] : kPair[q][0];
        anShape[1] = bFlipped ? kFlippedPair[q][1] : kPair[q][1];
      } else if (abSub[f]) {
        anShape[0] = kFirstFan[q];
        anShape[1] = kMerged[t];
      } else if (abSub[t]) {
        anShape[0] = kSecondFan[q];
        anShape[1] = kMerged[f];
      } else {
        anShape[0] = kMerged[f];
        anShape[1] = kMerged[t];
      }
    } else {
      // A leaf quadrant of a larger node: along each of its edges a fan, or the edge's
      // merged triangle when the quadrant beside it is a leaf too and the neighbour
      // across is coarse.
      const int32_t q4 = s >> 2;
      const EEdge aEdges[2] = {f, t};
      for (int32_t k = 0; k < 2; ++k) {
        const EEdge e = aEdges[k];
        const EQuadrant o = OtherQuadrantOn(e, q);
        const bool bOtherLeaf =
            (pEntries[(cz + kQuadDz[o] * q4) * n + cx + kQuadDx[o] * q4] & uBit) == 0;
        anShape[k] = abSub[e] || !bOtherLeaf ? FanAlong(e, q) : kMerged[e];
      }
    }
  }

  // The candidate that holds the point (the one it lies deepest in).
  const double px = static_cast<double>(gx) - x0;
  const double pz = static_cast<double>(gz) - z0;
  S_SHAPE_CORNERS best = GetShapeCorners(anShape[0], cx, cz, h);
  if (anShape[1] >= 0) {
    const S_SHAPE_CORNERS other = GetShapeCorners(anShape[1], cx, cz, h);
    if (InsideScore(other, px, pz) > InsideScore(best, px, pz)) best = other;
  }
  S_VECTOR4* apOut[3] = {pCornerA, pCornerB, pCornerC};
  for (int32_t k = 0; k < 3; ++k) {
    if (apOut[k] != nullptr) *apOut[k] = pLand->GetGridVertex(x0 + best.ai[k], z0 + best.aj[k]);
  }
  return true;
}

}  // namespace Terrain
