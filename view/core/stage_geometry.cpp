/*
 * Answers two separate geometric questions and supplies two floor functions. GridLineCells lists
 * the grid cells a line passes through in the x-z plane, with CellIndex turning coordinates into
 * cell numbers. SegmentTriangleIntersect tests a segment against the front of a triangle, built on
 * Minus, Cross and Dot, which compute in double and round their results to float.
 */
#include "view/core/stage_geometry.h"

#include <algorithm>
#include <cmath>

namespace {

// Cells farther out than this are nowhere near a battlefield and would not fit the walk's
// integer arithmetic.
constexpr float kCellIndexLimit = 1073741824.0f;  // 2^30

// Floor of coordinate / cell size (the division in double precision, rounded to single);
// false when the cell lies beyond the limit.
bool CellIndex(float fCoordinate, float fCellSize, int32_t* pnIndex) {
  // Flooring keeps negative cells apart from cell 0: -250 with size 100 gives -2.5 and so cell -3,
  // where a plain cast would give -2.
  const float q = FloorF(static_cast<float>(static_cast<double>(fCoordinate) / static_cast<double>(fCellSize)));
  // Written as a negated test so that not-a-number fails too. The limit also leaves room for the
  // c0 + 1 and r0 + 1 of the walk.
  if (!(std::fabs(q) <= kCellIndexLimit)) return false;
  *pnIndex = static_cast<int32_t>(q);
  return true;
}

// A dot product with its tolerance, products and sum in double precision.
struct SDot {
  float fValue;
  float fTolerance;
};

SDot Dot(const S_VECTOR4& a, const S_VECTOR4& b) {
  const double px = static_cast<double>(a.x) * b.x;
  const double py = static_cast<double>(a.y) * b.y;
  const double pz = static_cast<double>(a.z) * b.z;
  // The tolerance grows with the largest product, since cancelling big terms leaves a bigger
  // error: products 2000, -1999 and 0 give value 1 with tolerance 0.002. It is never below 1e-6.
  const double largest = std::max({1.0, std::fabs(px), std::fabs(py), std::fabs(pz)});
  return {static_cast<float>(px + py + pz), static_cast<float>(1e-6 * largest)};
}

S_VECTOR4 Cross(const S_VECTOR4& a, const S_VECTOR4& b) {
  return {static_cast<float>(static_cast<double>(a.y) * b.z - static_cast<double>(a.z) * b.y),
          static_cast<float>(static_cast<double>(a.z) * b.x - static_cast<double>(a.x) * b.z),
          static_cast<float>(static_cast<double>(a.x) * b.y - static_cast<double>(a.y) * b.x), 0.0f};
}

S_VECTOR4 Minus(const S_VECTOR4& a, const S_VECTOR4& b) {
  return {static_cast<float>(static_cast<double>(a.x) - b.x), static_cast<float>(static_cast<double>(a.y) - b.y),
          static_cast<float>(static_cast<double>(a.z) - b.z), 0.0f};
}

}  // namespace

float FloorF(float x) { return static_cast<float>(std::floor(static_cast<double>(x))); }

float FloorFFast(float x) {
  constexpr double kTwo52 = 4503599627370496.0;
  const double d = x;
  // Not-a-number, infinities and values this large are already whole.
  if (!(std::fabs(d) < kTwo52)) return x;
  // At a magnitude of 2^52 a double has no fraction bits, so the addition itself rounds. The sign
  // follows d to keep the sum from dropping below that magnitude. The compiler must not simplify
  // (d + m) - m.
  const double m = d < 0.0 ? -kTwo52 : kTwo52;
  double r = (d + m) - m;  // d rounded to a whole number
  // Rounding may have gone up: 2.7 becomes 3 and is brought back to 2, -1.25 becomes -1 and then
  // -2.
  if (r > d) r -= 1.0;
  return static_cast<float>(r);
}

int32_t GridLineCells(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, float fCellSize, int32_t* pCells,
                      uint32_t uCapacity) {
  if (pCells == nullptr || uCapacity == 0) return 0;
  uint32_t k = 0;
  auto put = [&](int32_t c, int32_t r) {
    // The capacity counts integers, not cells. With 5 there is room for two pairs and the closing
    // -1; with 4 the two pairs fill the array and no -1 follows, so callers need the returned
    // count.
    if (k + 1 >= uCapacity) return false;
    pCells[k] = c;
    pCells[k + 1] = r;
    k += 2;
    return true;
  };
  auto finish = [&]() {
    if (k < uCapacity) pCells[k] = -1;
    return static_cast<int32_t>(k / 2);
  };

  int32_t c0 = 0, r0 = 0, c1 = 0, r1 = 0;
  // The size is checked before the first CellIndex call, which divides by it. Bad input yields a
  // count of 0 and a leading -1.
  if (!std::isfinite(vFrom.x) || !std::isfinite(vFrom.z) || !std::isfinite(vTo.x) || !std::isfinite(vTo.z) ||
      !std::isfinite(fCellSize) || !(fCellSize > 0.0f) || !CellIndex(vFrom.x, fCellSize, &c0) ||
      !CellIndex(vFrom.z, fCellSize, &r0) || !CellIndex(vTo.x, fCellSize, &c1) || !CellIndex(vTo.z, fCellSize, &r1)) {
    return finish();
  }

  if (c0 == c1 && r0 == r1) {
    put(c0, r0);
    return finish();
  }
  // Runs along one column or row are listed from the lower index up, whatever the line's
  // direction; only the general walk below goes from start to end.
  if (c0 == c1) {
    for (int32_t r = std::min(r0, r1); r <= std::max(r0, r1) && put(c0, r); ++r) {
    }
    return finish();
  }
  if (r0 == r1) {
    for (int32_t c = std::min(c0, c1); c <= std::max(c0, c1) && put(c, r0); ++c) {
    }
    return finish();
  }

  const float dx = vTo.x - vFrom.x;
  const float dz = vTo.z - vFrom.z;
  const int32_t sx = dx > 0.0f ? 1 : (dx < 0.0f ? -1 : 0);
  const int32_t sz = dz > 0.0f ? 1 : (dz < 0.0f ? -1 : 0);
  const float adx = std::fabs(dx);
  const float adz = std::fabs(dz);
  const float fBorderX = static_cast<float>(sx > 0 ? c0 + 1 : c0) * fCellSize;
  const float fBorderZ = static_cast<float>(sz > 0 ? r0 + 1 : r0) * fCellSize;
  // Both indices differ here, so neither divisor is zero. tx and tz are the fractions of the line
  // at which the next column and row borders are met. With size 10 from (5, 5) to (25, 15), tx is
  // 0.25 and tz 0.5, with steps 0.5 and 1; the walk gives (0, 0), (1, 0), (1, 1), (2, 1).
  float tx = std::fabs(fBorderX - vFrom.x) / adx;
  float tz = std::fabs(fBorderZ - vFrom.z) / adz;
  const float dtx = fCellSize / adx;
  const float dtz = fCellSize / adz;
  int32_t c = c0;
  int32_t r = r0;
  // Each step moves one index towards its end and never past it, so the walk ends.
  while (put(c, r)) {
    // The nearer border is crossed first. On a tie, at a cell corner, the column moves first, so a
    // side neighbour is listed as well.
    if (tz >= tx) {
      if (c == c1) break;
      c += sx;
      tx += dtx;
    } else {
      if (r == r1) break;
      r += sz;
      tz += dtz;
    }
  }
  return finish();
}

int32_t SegmentTriangleIntersect(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, const S_VECTOR4& vA,
                                 const S_VECTOR4& vB, const S_VECTOR4& vC, float* pfWeightA, float* pfWeightB,
                                 float* pfWeightC, float* pfT) {
  // Points from the end back to the start, so a positive den means the segment runs into the front
  // face.
  const S_VECTOR4 d = Minus(vFrom, vTo);
  const S_VECTOR4 e1 = Minus(vB, vA);
  const S_VECTOR4 e2 = Minus(vC, vA);
  const S_VECTOR4 n = Cross(e1, e2);
  // The segment must run against the winding's normal: from front to back.
  const SDot den = Dot(n, d);
  // Also turns away parallel segments and triangles without area, whose den is 0, so the later
  // division is defined. The output pointers stay untouched on each return of 0.
  if (!(den.fValue > den.fTolerance)) return 0;
  const S_VECTOR4 w = Minus(vFrom, vA);
  const SDot tn = Dot(w, n);
  // The fraction along the segment is tn / den; comparing tn with den directly puts off the
  // division until a hit is certain.
  if (!(tn.fValue >= -tn.fTolerance && tn.fValue <= den.fValue)) return 0;
  // One cross product serves both weights: e2 . e is B's weight times den, and -(e1 . e) is C's.
  const S_VECTOR4 e = Cross(d, w);
  const SDot v = Dot(e2, e);
  if (!(v.fValue >= -v.fTolerance && v.fValue <= den.fValue + v.fTolerance)) return 0;
  const SDot u = Dot(e1, e);
  const float wn = -u.fValue;
  // The upper bound on the sum keeps A's weight from going negative beyond the tolerance.
  if (!(wn >= -u.fTolerance && v.fValue + wn <= den.fValue + u.fTolerance)) return 0;
  const float fInverse = 1.0f / den.fValue;
  const float fWeightB = v.fValue * fInverse;
  const float fWeightC = wn * fInverse;
  if (pfT != nullptr) *pfT = tn.fValue * fInverse;
  if (pfWeightB != nullptr) *pfWeightB = fWeightB;
  if (pfWeightC != nullptr) *pfWeightC = fWeightC;
  // The three weights add up to 1. For A (0, 0, 0), B (1, 0, 0), C (0, 1, 0) and a segment from
  // (0.25, 0.5, 1) to (0.25, 0.5, -1), den is 2, t is 0.5, and the weights are 0.25, 0.25 and 0.5.
  if (pfWeightA != nullptr) *pfWeightA = 1.0f - fWeightB - fWeightC;
  return 1;
}
