/*
 * Geometry for fitting a view around boxes and frusta. A view volume holds eight corners and six
 * planes whose normals point inward, numbered alike by the box and frustum setters so that the
 * shared edge and face tables fit them. Intersecting two volumes yields a list of points, and such
 * points can be gathered into an axis-aligned bound or into frustum extents, which start out
 * inverted and grow with each point. Extents turn themselves into a perspective projection, and
 * free functions build the frame, look-at and orthographic matrices. Matrices are laid out for row
 * vectors, with translation in elements 12 to 14.
 */
#include "engine/shader/view_volume.h"

#include <algorithm>
#include <cmath>

#include "engine/system/math_values.h"

namespace zeb2 {

// The two corners of an edge differ in one index bit: bit 2 (value 4) picks the x side, bit 1 the
// y side and bit 0 the z side. Edge 0 joins corners 0 and 1 and so runs along z.
const uint8_t kVolumeEdgeCorners[12][2] = {{0, 1}, {2, 3}, {0, 2}, {1, 3}, {4, 5}, {6, 7},
                                           {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
const uint8_t kVolumeFaceCorners[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 4, 5},
                                          {2, 3, 6, 7}, {0, 2, 4, 6}, {1, 3, 5, 7}};
// The two planes that meet in each edge, in the order of kVolumeEdgeCorners. Edge 0 lies at
// minimum x and minimum y, hence planes 0 and 2; reordering one table means reordering the other.
const uint8_t kVolumeEdgePlanes[12][2] = {{0, 2}, {0, 3}, {0, 4}, {0, 5}, {1, 2}, {1, 3},
                                          {1, 4}, {1, 5}, {2, 4}, {2, 5}, {3, 4}, {3, 5}};

namespace {

// Corners that stay real when the plane is missing.
constexpr uint32_t kCornersKeptWithoutPlane[6] = {0xF0, 0x0F, 0xCC, 0x33, 0xAA, 0x55};

// Positive on the inner side. It is a true distance only for a unit normal and a point with w = 1.
float PlaneDistance(const S_VECTOR4& plane, const S_VECTOR4& p) {
  return plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w * p.w;
}

S_VECTOR4 Add3(const S_VECTOR4& a, const S_VECTOR4& b, float s) {
  return {a.x + b.x * s, a.y + b.y * s, a.z + b.z * s, a.w};
}

// A plane with normal n (scaled to unit length) through point p.
S_VECTOR4 PlaneThrough(S_VECTOR4 n, const S_VECTOR4& p) {
  n.w = 0.0f;
  Vec4NormalizeXYZ(&n, &n);
  // Makes the distance of p itself zero: normal (1, 0, 0) through x = 3 gives w = -3, and a point
  // at x = 5 then has distance 2.
  n.w = -Dot3(n, p);
  return n;
}

void OrientedCorners(S_VECTOR4 aOut[8], const S_VECTOR4& vMin, const S_VECTOR4& vMax, const S_MATRIX44& m) {
  CViewVolume v;
  v.SetOrientedBox(vMin, vMax, m);
  for (int i = 0; i < 8; ++i) aOut[i] = v.m_avCorner[i];
}

}  // namespace

// --- view volumes -------------------------------------------------------------------------

void CViewVolume::SetBox(const S_VECTOR4& vMin, const S_VECTOR4& vMax) {
  // Corner 5 is binary 101, so it takes maximum x, minimum y and maximum z.
  for (int i = 0; i < 8; ++i) {
    m_avCorner[i] = {(i & 4) ? vMax.x : vMin.x, (i & 2) ? vMax.y : vMin.y, (i & 1) ? vMax.z : vMin.z, 1.0f};
  }
  // Even planes are the minimum sides and odd planes the maximum sides. With vMax.x = 10, a point
  // at x = 4 is 6 inside plane 1.
  m_avPlane[0] = {1, 0, 0, -vMin.x};
  m_avPlane[1] = {-1, 0, 0, vMax.x};
  m_avPlane[2] = {0, 1, 0, -vMin.y};
  m_avPlane[3] = {0, -1, 0, vMax.y};
  m_avPlane[4] = {0, 0, 1, -vMin.z};
  m_avPlane[5] = {0, 0, -1, vMax.z};
}

void CViewVolume::SetOrientedBox(const S_VECTOR4& vMin, const S_VECTOR4& vMax, const S_MATRIX44& m) {
  S_VECTOR4 vBase = {vMin.x, vMin.y, vMin.z, 1.0f};
  Vec4Transform(&m_avCorner[0], &m, &vBase);
  // Only the minimum corner goes through the full transform. The other seven are reached by adding
  // matrix rows scaled by the box's size, which is exact for an affine matrix but not for a
  // projective one.
  const float d[3] = {vMax.x - vMin.x, vMax.y - vMin.y, vMax.z - vMin.z};
  S_VECTOR4 aAxis[3];
  for (int k = 0; k < 3; ++k) {
    aAxis[k] = {m.m[4 * k] * d[k], m.m[4 * k + 1] * d[k], m.m[4 * k + 2] * d[k], 0.0f};
  }
  for (int i = 1; i < 8; ++i) {
    S_VECTOR4 c = m_avCorner[0];
    if (i & 4) c = Add3(c, aAxis[0], 1.0f);
    if (i & 2) c = Add3(c, aAxis[1], 1.0f);
    if (i & 1) c = Add3(c, aAxis[2], 1.0f);
    m_avCorner[i] = c;
  }
  // The rows serve as face normals, which holds while the three are perpendicular to each other;
  // scaling is fine because PlaneThrough normalizes. Corner 0 lies on the three minimum faces and
  // corner 7 on the three maximum ones.
  for (int k = 0; k < 3; ++k) {
    const S_VECTOR4 row = {m.m[4 * k], m.m[4 * k + 1], m.m[4 * k + 2], 0.0f};
    const S_VECTOR4 neg = {-row.x, -row.y, -row.z, 0.0f};
    m_avPlane[2 * k] = PlaneThrough(row, m_avCorner[0]);
    m_avPlane[2 * k + 1] = PlaneThrough(neg, m_avCorner[7]);
  }
}

void CViewVolume::SetFrustum(const S_VECTOR4& vPosition, const S_VECTOR4& vForward, const S_VECTOR4& vUp,
                             const S_VECTOR4& vRight, float fNear, float fFar, float fTanH, float fTanV) {
  // Half sizes grow with distance: with fTanH 0.5, the half width is 0.5 at distance 1 and 50 at
  // distance 100. Bit 0 selects far, bit 1 up and bit 2 right.
  for (int i = 0; i < 8; ++i) {
    const float t = (i & 1) ? fFar : fNear;
    S_VECTOR4 c = Add3(vPosition, vForward, t);
    c = Add3(c, vUp, (i & 2) ? t * fTanV : -t * fTanV);
    c = Add3(c, vRight, (i & 4) ? t * fTanH : -t * fTanH);
    c.w = 1.0f;
    m_avCorner[i] = c;
  }
  // The side planes pass through the eye. With unit, perpendicular axes, a point on the left edge
  // at distance t has -t * fTanH along vRight and t along vForward, so its product with vRight +
  // vForward * fTanH is zero.
  m_avPlane[0] = PlaneThrough(Add3(vRight, vForward, fTanH), vPosition);
  m_avPlane[1] = PlaneThrough(Add3({-vRight.x, -vRight.y, -vRight.z, 0.0f}, vForward, fTanH), vPosition);
  m_avPlane[2] = PlaneThrough(Add3(vUp, vForward, fTanV), vPosition);
  m_avPlane[3] = PlaneThrough(Add3({-vUp.x, -vUp.y, -vUp.z, 0.0f}, vForward, fTanV), vPosition);
  m_avPlane[4] = PlaneThrough(vForward, m_avCorner[0]);
  m_avPlane[5] = PlaneThrough({-vForward.x, -vForward.y, -vForward.z, 0.0f}, m_avCorner[7]);
}

// Planes do not transform like points: to stay on the moved faces they need the inverse transpose
// of mCorners, which the caller passes as mPlanes.
void CViewVolume::SetTransformedBox(const S_VECTOR4& vMin, const S_VECTOR4& vMax, const S_MATRIX44& mCorners,
                                    const S_MATRIX44& mPlanes) {
  SetBox(vMin, vMax);
  for (S_VECTOR4& c : m_avCorner) {
    S_VECTOR4 t;
    Vec4Transform(&t, &mCorners, &c);
    if (t.w != 0.0f) {
      const float r = 1.0f / t.w;
      t = {t.x * r, t.y * r, t.z * r, 1.0f};
    }
    c = t;
  }
  for (S_VECTOR4& p : m_avPlane) {
    S_VECTOR4 t;
    Vec4Transform(&t, &mPlanes, &p);
    const float fLength = std::sqrt(Dot3(t, t));
    // Dividing w along with the normal keeps the plane in place while making PlaneDistance a real
    // distance. A zero normal is left as it is.
    if (fLength != 0.0f) t = {t.x / fLength, t.y / fLength, t.z / fLength, t.w / fLength};
    p = t;
  }
}

// Dropping a plane opens the volume on that side. Without plane 5 (mask 0x1F), corners 0, 2, 4 and
// 6 stay real (0x55), and edges 3, 7, 9 and 11 disappear because they lie in the missing face.
void CViewVolume::SetPlaneMask(uint32_t dwMask) {
  m_dwPlaneMask = dwMask & kAllPlanes;
  m_dwCornerMask = kAllCorners;
  for (int p = 0; p < 6; ++p) {
    if ((m_dwPlaneMask & (1u << p)) == 0) m_dwCornerMask &= kCornersKeptWithoutPlane[p];
  }
  m_dwEdgeMask = 0;
  for (int e = 0; e < 12; ++e) {
    const uint32_t dwPair = (1u << kVolumeEdgePlanes[e][0]) | (1u << kVolumeEdgePlanes[e][1]);
    if ((m_dwPlaneMask & dwPair) == dwPair) m_dwEdgeMask |= 1u << e;
  }
}

// A box without a matrix of its own is taken to be in the space pMatrix starts from; with neither
// matrix it keeps its coordinates.
void BuildBoundVolume(CViewVolume* pVolume, const S_BOUND_BOX& bound, const S_MATRIX44* pMatrix) {
  S_MATRIX44 m = kIdentity;
  if (bound.pMatrix != nullptr && pMatrix != nullptr) {
    m = Then(*bound.pMatrix, *pMatrix);
  } else if (bound.pMatrix != nullptr) {
    m = *bound.pMatrix;
  } else if (pMatrix != nullptr) {
    m = *pMatrix;
  }
  pVolume->SetOrientedBox(bound.vMin, bound.vMax, m);
}

// --- intersection -----------------------------------------------------------------------------

namespace {

// The distances are kept beside the inside bits because ClipEdge interpolates crossing points from
// them.
struct S_CORNER_TEST {
  float afDistance[8][6];
  uint32_t adwInside[8];
};

// Corners of a against the planes of b. A plane b does not use counts as passed.
void TestCorners(S_CORNER_TEST* pTest, const CViewVolume& a, const CViewVolume& b) {
  for (int i = 0; i < 8; ++i) {
    uint32_t dwInside = 0;
    for (int j = 0; j < 6; ++j) {
      const float d = PlaneDistance(b.m_avPlane[j], a.m_avCorner[i]);
      pTest->afDistance[i][j] = d;
      // A corner exactly on a plane is inside. Since an unused plane sets the bit for every
      // corner, ClipEdge later sees no crossing there.
      if (d >= 0.0f || (b.m_dwPlaneMask & (1u << j)) == 0) dwInside |= 1u << j;
    }
    pTest->adwInside[i] = dwInside;
  }
}

bool IsInside(const S_CORNER_TEST& test, int i) { return test.adwInside[i] == CViewVolume::kAllPlanes; }

// Every corner is real and inside: the whole (closed) volume lies in the other one. An
// open volume reaches beyond its corners and is never wholly inside.
bool AllInside(const S_CORNER_TEST& test, const CViewVolume& v) {
  if (v.m_dwCornerMask != CViewVolume::kAllCorners) return false;
  for (int i = 0; i < 8; ++i) {
    if (!IsInside(test, i)) return false;
  }
  return true;
}

// Edge e of a crossing plane p of b. False when the list is full.
bool ClipEdge(CVolumeClipPoints* pOut, const CViewVolume& a, const S_CORNER_TEST& test, const CViewVolume& b,
              int e, int p) {
  if ((a.m_dwEdgeMask & (1u << e)) == 0) return true;
  const int c0 = kVolumeEdgeCorners[e][0];
  const int c1 = kVolumeEdgeCorners[e][1];
  const uint32_t dwBit = 1u << p;
  // The edge crosses the plane only when its ends have different inside bits, which also
  // guarantees that d0 - d1 below is not zero.
  if (((test.adwInside[c0] ^ test.adwInside[c1]) & dwBit) == 0) return true;
  const float d0 = test.afDistance[c0][p];
  const float d1 = test.afDistance[c1][p];
  // Distances 3 and -1 give t = 0.75, three quarters of the way from c0 to c1.
  const float t = d0 / (d0 - d1);
  // t is 0 when c0 lies on the plane; that point is a corner, which Intersect handles itself. The
  // negated form also rejects a NaN.
  if (!(t > 0.0f && t <= 1.0f)) return true;
  const S_VECTOR4& p0 = a.m_avCorner[c0];
  const S_VECTOR4& p1 = a.m_avCorner[c1];
  const float s = 1.0f - t;
  const S_VECTOR4 q = {p0.x * s + p1.x * t, p0.y * s + p1.y * t, p0.z * s + p1.z * t, p0.w * s + p1.w * t};
  for (int j = 0; j < 6; ++j) {
    // q lies on plane p by construction, and testing it there could reject it through rounding.
    if (j == p || (b.m_dwPlaneMask & (1u << j)) == 0) continue;
    if (PlaneDistance(b.m_avPlane[j], q) < 0.0f) return true;
  }
  if (pOut->m_dwCount >= CVolumeClipPoints::kMaxPoints) return false;
  pOut->m_avPoint[pOut->m_dwCount++] = q;
  // Reports false as soon as the last place is taken, so the caller stops without trying further
  // edges.
  return pOut->m_dwCount < CVolumeClipPoints::kMaxPoints;
}

}  // namespace

void CVolumeClipPoints::Intersect(const CViewVolume& a, const CViewVolume& b) {
  m_dwCount = 0;
  S_CORNER_TEST testA;  // corners of a against the planes of b
  S_CORNER_TEST testB;  // corners of b against the planes of a
  TestCorners(&testA, a, b);
  TestCorners(&testB, b, a);

  // This loop can store 16 points, as two identical closed boxes do, and has no capacity test, so
  // kMaxPoints must not be lower than that.
  for (int i = 0; i < 8; ++i) {
    if ((a.m_dwCornerMask & (1u << i)) != 0 && IsInside(testA, i)) m_avPoint[m_dwCount++] = a.m_avCorner[i];
    if ((b.m_dwCornerMask & (1u << i)) != 0 && IsInside(testB, i)) m_avPoint[m_dwCount++] = b.m_avCorner[i];
  }
  // When one closed volume lies wholly in the other, its corners already describe the intersection
  // and no edge needs clipping.
  if (AllInside(testA, a) || AllInside(testB, b)) return;

  for (int e = 0; e < 12; ++e) {
    for (int p = 0; p < 6; ++p) {
      if (!ClipEdge(this, a, testA, b, e, p)) return;
      if (!ClipEdge(this, b, testB, a, e, p)) return;
    }
  }
}

// --- bounds -----------------------------------------------------------------------------------

void S_AABB::SetEmpty() {
  // Inverted limits let the first point set both ends, and merging an empty bound into another
  // changes nothing.
  vMin = {kShadowHuge, kShadowHuge, kShadowHuge, 1.0f};
  vMax = {-kShadowHuge, -kShadowHuge, -kShadowHuge, 1.0f};
}

// Disjoint inputs give an inverted result: x ranges 0 to 1 and 3 to 4 yield minimum 3 and maximum
// 1. Callers have to check for that themselves.
void S_AABB::Intersect(const S_AABB& a, const S_AABB& b) {
  const S_AABB ca = a;
  const S_AABB cb = b;
  vMin = {std::max(ca.vMin.x, cb.vMin.x), std::max(ca.vMin.y, cb.vMin.y), std::max(ca.vMin.z, cb.vMin.z), 1.0f};
  vMax = {std::min(ca.vMax.x, cb.vMax.x), std::min(ca.vMax.y, cb.vMax.y), std::min(ca.vMax.z, cb.vMax.z), 1.0f};
}

void S_AABB::Merge(const S_AABB& other) {
  vMin = {std::min(vMin.x, other.vMin.x), std::min(vMin.y, other.vMin.y), std::min(vMin.z, other.vMin.z), 1.0f};
  vMax = {std::max(vMax.x, other.vMax.x), std::max(vMax.y, other.vMax.y), std::max(vMax.z, other.vMax.z), 1.0f};
}

void S_AABB::AddPoint(const S_VECTOR4& p) {
  vMin = {std::min(vMin.x, p.x), std::min(vMin.y, p.y), std::min(vMin.z, p.z), 1.0f};
  vMax = {std::max(vMax.x, p.x), std::max(vMax.y, p.y), std::max(vMax.z, p.z), 1.0f};
}

void S_AABB::AddPoints(const S_VECTOR4* pPoints, uint32_t dwCount) {
  for (uint32_t i = 0; i < dwCount; ++i) AddPoint(pPoints[i]);
}

void S_AABB::AddTransformedPoints(const S_VECTOR4* pPoints, uint32_t dwCount, const S_MATRIX44& m) {
  for (uint32_t i = 0; i < dwCount; ++i) {
    S_VECTOR4 t;
    Vec4Transform(&t, &m, &pPoints[i]);
    AddPoint(t);
  }
}

void S_AABB::AddProjectedPoints(const S_VECTOR4* pPoints, uint32_t dwCount, const S_MATRIX44& m) {
  for (uint32_t i = 0; i < dwCount; ++i) {
    S_VECTOR4 t;
    Vec4Transform(&t, &m, &pPoints[i]);
    // A point with w = 0 cannot be divided and is added with its undivided coordinates.
    if (t.w != 0.0f) {
      const float r = 1.0f / t.w;
      t = {t.x * r, t.y * r, t.z * r, 1.0f};
    }
    AddPoint(t);
  }
}

void S_AABB::AddBound(const S_BOUND_BOX& bound) {
  if (bound.pMatrix == nullptr) {
    AddPoint(bound.vMin);
    AddPoint(bound.vMax);
    return;
  }
  // After a rotation any of the eight corners can be the extreme one, so the two stored points are
  // no longer enough.
  S_VECTOR4 aCorners[8];
  OrientedCorners(aCorners, bound.vMin, bound.vMax, *bound.pMatrix);
  AddPoints(aCorners, 8);
}

void S_AABB::SetFromBound(const S_BOUND_BOX& bound, const S_MATRIX44* pMatrix) {
  SetEmpty();
  CViewVolume v;
  BuildBoundVolume(&v, bound, pMatrix);
  AddPoints(v.m_avCorner, 8);
}

// The limits differ by axis: x is held to -1 to 1, y to -0.5 to 0.5 and z to 0 to 2. A z range of
// -1 to 5 becomes 0 to 2, or stays unchanged with bKeepDepth.
void S_AABB::ClampToUnitCube(bool bKeepDepth) {
  vMin.x = std::max(vMin.x, -1.0f);
  vMin.y = std::max(vMin.y, -0.5f);
  vMax.x = std::min(vMax.x, 1.0f);
  vMax.y = std::min(vMax.y, 0.5f);
  if (!bKeepDepth) {
    vMin.z = std::max(vMin.z, 0.0f);
    vMax.z = std::min(vMax.z, 2.0f);
  }
}

void S_AABB::GetCorners(S_VECTOR4 aCorners[8]) const {
  for (int i = 0; i < 8; ++i) {
    aCorners[i] = {(i & 4) ? vMax.x : vMin.x, (i & 2) ? vMax.y : vMin.y, (i & 1) ? vMax.z : vMin.z, 1.0f};
  }
}

// --- frustum extents --------------------------------------------------------------------------

void S_FRUSTUM_EXTENTS::SetEmpty() {
  // The tangents are largest absolute values, so they start at zero, while the depths start
  // inverted like an empty bound.
  fTanH = 0.0f;
  fTanV = 0.0f;
  fNear = kShadowHuge;
  fFar = -kShadowHuge;
}

void S_FRUSTUM_EXTENTS::AddPoint(const S_VECTOR4& p) {
  // The extents are symmetric about the axis: point (-3, 1, 2) raises fTanH to at least 1.5 and
  // fTanV to 0.5. At z = 0 there is no slope, but the point still counts for near and far.
  if (p.z != 0.0f) {
    fTanH = std::max(fTanH, std::fabs(p.x / p.z));
    fTanV = std::max(fTanV, std::fabs(p.y / p.z));
  }
  fNear = std::min(fNear, p.z);
  fFar = std::max(fFar, p.z);
}

void S_FRUSTUM_EXTENTS::AddTransformedPoints(const S_VECTOR4* pPoints, uint32_t dwCount, const S_MATRIX44& m) {
  for (uint32_t i = 0; i < dwCount; ++i) {
    S_VECTOR4 t;
    Vec4Transform(&t, &m, &pPoints[i]);
    AddPoint(t);
  }
}

void S_FRUSTUM_EXTENTS::AddBoxCorners(const S_VECTOR4& vMin, const S_VECTOR4& vMax, const S_MATRIX44& m) {
  S_VECTOR4 aCorners[8];
  OrientedCorners(aCorners, vMin, vMax, m);
  for (const S_VECTOR4& c : aCorners) AddPoint(c);
}

void S_FRUSTUM_EXTENTS::Intersect(const S_FRUSTUM_EXTENTS& a, const S_FRUSTUM_EXTENTS& b) {
  const S_FRUSTUM_EXTENTS ca = a;
  const S_FRUSTUM_EXTENTS cb = b;
  fTanH = std::min(ca.fTanH, cb.fTanH);
  fTanV = std::min(ca.fTanV, cb.fTanV);
  fNear = std::max(ca.fNear, cb.fNear);
  fFar = std::min(ca.fFar, cb.fFar);
}

// The index bits differ from those of a view volume: here bit 0 is x, bit 1 is y and bit 2 is
// depth, so kVolumeEdgePlanes does not apply to these corners.
void S_FRUSTUM_EXTENTS::Corners(S_VECTOR4 aOut[8]) const {
  for (int i = 0; i < 8; ++i) {
    const float d = (i & 4) ? fFar : fNear;
    const float sx = (i & 1) ? 1.0f : -1.0f;
    const float sy = (i & 2) ? 1.0f : -1.0f;
    aOut[i] = {sx * fTanH * d, sy * fTanV * d, d, 1.0f};
  }
}

void S_FRUSTUM_EXTENTS::Perspective(S_MATRIX44* pOut, float fAspect) const {
  const float fRatio = fTanV != 0.0f ? fTanH / fTanV : 1.0f;
  *pOut = {};
  pOut->m[0] = 1.0f / (fTanV * fRatio * fAspect);
  pOut->m[5] = 1.0f / fTanV;
  // Maps near to 0 and far to 1 after the divide: near 1 and far 5 give 1.25 here and -1.25 in
  // element 14, so z = 5 becomes 5 / 5. Near and far must differ.
  pOut->m[10] = fFar / (fFar - fNear);
  pOut->m[11] = 1.0f;
  pOut->m[14] = fFar * fNear / (fNear - fFar);
}

void S_FRUSTUM_EXTENTS::PerspectiveDepthScaled(S_MATRIX44* pOut, float fAspect) const {
  Perspective(pOut, fAspect);
  const float s = 1.0f / fFar;
  // Scales the depth column alone, so depth before the divide runs linearly from 0 to 1: with near
  // 1 and far 5, z = 3 gives 0.5.
  for (int r = 0; r < 4; ++r) pOut->m[4 * r + 2] *= s;
}

// --- matrices ---------------------------------------------------------------------------------

S_MATRIX44* BuildFrameMatrix(S_MATRIX44* pOut, const S_VECTOR4& vDirection, const S_VECTOR4& vUp,
                             const S_VECTOR4& vPosition) {
  S_VECTOR4 r0;
  S_VECTOR4 r1;
  Vec3Cross(&r0, &vUp, &vDirection);
  Vec4NormalizeXYZ(&r0, &r0);
  Vec3Cross(&r1, &vDirection, &r0);
  Vec4NormalizeXYZ(&r1, &r1);
  // vDirection goes in as given, so it must already have unit length, and it must not be parallel
  // to vUp or the cross product vanishes. The w values of direction and position are copied too.
  const S_VECTOR4 rows[4] = {r0, r1, vDirection, vPosition};
  for (int r = 0; r < 4; ++r) {
    pOut->m[4 * r] = rows[r].x;
    pOut->m[4 * r + 1] = rows[r].y;
    pOut->m[4 * r + 2] = rows[r].z;
    pOut->m[4 * r + 3] = rows[r].w;
  }
  return pOut;
}

S_MATRIX44* BuildLookAtMatrix(S_MATRIX44* pOut, const S_VECTOR4& vDirection, const S_VECTOR4& vUp,
                              const S_VECTOR4& vPosition) {
  S_MATRIX44 frame;
  BuildFrameMatrix(&frame, vDirection, vUp, vPosition);
  // The frame leads from the view's space to the world, so its inverse is the view matrix. The
  // rigid inverse relies on unit, perpendicular rows.
  return Matrix44InverseRigid(pOut, &frame);
}

S_MATRIX44* BuildOrthoProjection(S_MATRIX44* pOut, float fHalfWidth, float fHalfHeight, float fNear, float fFar) {
  // A flat extent leaves pOut untouched, so the caller must have a valid matrix in it beforehand.
  if (fHalfWidth == 0.0f || fHalfHeight == 0.0f) return pOut;
  float fRange = fFar - fNear;
  // Keeps the depth division finite when near equals far.
  if (fRange == 0.0f) fRange = 0.01f;
  *pOut = {};
  pOut->m[0] = 1.0f / fHalfWidth;
  pOut->m[5] = 1.0f / fHalfHeight;
  pOut->m[10] = 1.0f / fRange;
  pOut->m[14] = -fNear / fRange;
  pOut->m[15] = 1.0f;
  return pOut;
}

S_MATRIX44* InvertPerspective(S_MATRIX44* pOut, const S_MATRIX44& p) {
  // The copy lets pOut and p be the same matrix, which the clearing below would otherwise wipe
  // before it is read.
  const S_MATRIX44 src = p;
  *pOut = {};
  pOut->m[0] = 1.0f / src.m[0];
  pOut->m[5] = 1.0f / src.m[5];
  // Solves z' = z * m10 + m14 and w' = z * m11 for z and 1, so it fits only matrices shaped like
  // those of Perspective. With near 1 and far 5, (z', w') = (5, 5) returns z = 5 and w = -4 + 5 =
  // 1.
  pOut->m[11] = 1.0f / src.m[14];
  pOut->m[14] = 1.0f / src.m[11];
  pOut->m[15] = -src.m[10] / (src.m[14] * src.m[11]);
  return pOut;
}

float ProjectedAreaMeasure(const S_AABB& bound, const S_MATRIX44& p) {
  // A single w, taken at the bound's maximum y, divides both sides, so the measure approximates
  // the projected size; that w must not be zero.
  const float w = (bound.vMax.y + 0.5f) * p.m[11] + p.m[15];
  const float fX = (bound.vMax.x - bound.vMin.x) * p.m[0] / w;
  const float fZ = (bound.vMax.z - bound.vMin.z) * p.m[5] / w;
  const float a = fX * fZ;
  // Squaring removes the sign: projected sides of 2 and 3 give 36.
  return a * a;
}

}  // namespace zeb2
