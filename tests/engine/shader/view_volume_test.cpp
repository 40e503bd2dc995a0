/*
 * Checks the geometry under the shadow code: box and frustum volumes, the points where two volumes
 * meet, bounds, frustum extents and the view and projection matrices. A volume is held as eight
 * corners, six inward planes and three masks that say which planes, edges and corners are real;
 * intersection reads these and collects points, which bounds can then gather. Corner indices are
 * bit patterns, and the plane checks and expected points rely on that numbering. Points are row
 * vectors, so a matrix keeps its translation in elements 12 to 14. The tests share no state, only
 * the small helpers at the top.
 */
#include "engine/shader/view_volume.h"
#include "engine/system/math_values.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zeb2 {
namespace {

// The last component decides how a matrix acts: a point has w = 1 and is moved by a translation, a
// direction from D has w = 0 and is not.
S_VECTOR4 P(float x, float y, float z) { return {x, y, z, 1.0f}; }
S_VECTOR4 D(float x, float y, float z) { return {x, y, z, 0.0f}; }

void ExpectNear4(const S_VECTOR4& a, const S_VECTOR4& b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
  EXPECT_NEAR(a.w, b.w, eps);
}

// Positive on the inner side, since the planes face inwards. It is a true distance only when the
// plane's normal has unit length; the sign holds either way.
float Dist(const S_VECTOR4& plane, const S_VECTOR4& p) {
  return plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w * p.w;
}

CViewVolume Box(S_VECTOR4 lo, S_VECTOR4 hi) {
  CViewVolume v;
  v.SetBox(lo, hi);
  return v;
}

// Every plane holds its face's four corners and has the other four on its inner side.
void ExpectConsistentPlanes(const CViewVolume& v) {
  for (int p = 0; p < 6; ++p) {
    // Planes come in pairs per axis, and the pair picks the index bit: 0 and 1 use bit 2 (x), 2
    // and 3 bit 1 (y), 4 and 5 bit 0 (z). The odd plane of a pair is the upper face. Plane 3 thus
    // holds the corners with bit 1 set: 2, 3, 6 and 7.
    const int bit = 2 - p / 2;
    for (int i = 0; i < 8; ++i) {
      const bool bOnFace = ((i >> bit) & 1) == (p & 1);
      const float d = Dist(v.m_avPlane[p], v.m_avCorner[i]);
      if (bOnFace) {
        EXPECT_NEAR(d, 0.0f, 1e-3f) << "plane " << p << " corner " << i;
      } else {
        // Strictly positive, so a volume that is flat along an axis would fail this check.
        EXPECT_GT(d, 0.0f) << "plane " << p << " corner " << i;
      }
    }
  }
}

TEST(ViewVolumeTest, BoxCornersFollowTheIndexBitsAndPlanesFaceInwards) {
  const CViewVolume v = Box(P(-1, -2, -3), P(4, 5, 6));
  ExpectNear4(v.m_avCorner[0], P(-1, -2, -3));
  // Index 1 sets bit 0 and so takes the upper z; index 2 takes the upper y and index 4 the upper
  // x.
  ExpectNear4(v.m_avCorner[1], P(-1, -2, 6));
  ExpectNear4(v.m_avCorner[2], P(-1, 5, -3));
  ExpectNear4(v.m_avCorner[4], P(4, -2, -3));
  ExpectNear4(v.m_avCorner[7], P(4, 5, 6));
  ExpectConsistentPlanes(v);
  // A new box is closed: six plane bits, twelve edge bits and eight corner bits are set.
  EXPECT_EQ(v.m_dwPlaneMask, 63u);
  EXPECT_EQ(v.m_dwEdgeMask, 4095u);
  EXPECT_EQ(v.m_dwCornerMask, 255u);
}

TEST(ViewVolumeTest, OrientedBoxPlacesEveryCornerByTheMatrix) {
  // A rotation about y by 30 degrees, a scale of 2 on x and a translation.
  const float c = std::cos(0.5235988f);
  const float s = std::sin(0.5235988f);
  const S_MATRIX44 m = {{2 * c, 0, -2 * s, 0, 0, 1, 0, 0, s, 0, c, 0, 10, 20, 30, 1}};
  CViewVolume v;
  v.SetOrientedBox(P(-1, 0, 1), P(2, 3, 4), m);
  CViewVolume plain = Box(P(-1, 0, 1), P(2, 3, 4));
  // The expected corners come from transforming a plain box one corner at a time, which also fixes
  // that the oriented box keeps the same corner numbering.
  for (int i = 0; i < 8; ++i) {
    S_VECTOR4 expected;
    Vec4Transform(&expected, &m, &plain.m_avCorner[i]);
    ExpectNear4(v.m_avCorner[i], expected);
  }
  ExpectConsistentPlanes(v);
}

TEST(ViewVolumeTest, FrustumCornersAndPlanes) {
  CViewVolume v;
  // The last two arguments are tangents of the half angles. Half sizes are distance times tangent:
  // 2 * 0.5 = 1 by 2 * 0.25 = 0.5 at the near plane, and 5 by 2.5 at the far plane. Depths count
  // from the eye, so z runs from 3 + 2 to 3 + 10.
  v.SetFrustum(P(1, 2, 3), D(0, 0, 1), D(0, 1, 0), D(1, 0, 0), 2.0f, 10.0f, 0.5f, 0.25f);
  ExpectNear4(v.m_avCorner[0], P(1 - 1.0f, 2 - 0.5f, 5));   // near, lower, left
  ExpectNear4(v.m_avCorner[7], P(1 + 5.0f, 2 + 2.5f, 13));  // far, upper, right
  ExpectNear4(v.m_avCorner[6], P(1 + 1.0f, 2 + 0.5f, 5));   // near, upper, right
  ExpectConsistentPlanes(v);
  // The side planes pass through the eye.
  for (int p = 0; p < 4; ++p) EXPECT_NEAR(Dist(v.m_avPlane[p], P(1, 2, 3)), 0.0f, 1e-5f);
}

TEST(ViewVolumeTest, PlaneMaskDerivesCornersAndEdges) {
  CViewVolume v = Box(P(0, 0, 0), P(1, 1, 1));
  // Opening a plane removes the corners and edges that lie on it. Plane 3 is the upper y face, so
  // corners 0, 1, 4 and 5 remain, which is 0x33.
  v.SetPlaneMask(63 & ~(1u << 3));
  EXPECT_EQ(v.m_dwCornerMask, 0x33u);  // corners 2, 3, 6, 7 lie on the open side
  // Edges on plane 3: (0,3), (1,3), (3,4), (3,5), numbers 1, 5, 10 and 11.
  EXPECT_EQ(v.m_dwEdgeMask, 4095u & ~((1u << 1) | (1u << 5) | (1u << 10) | (1u << 11)));

  v.SetPlaneMask(55);  // plane 3 open: the mask the shadow mapper uses
  EXPECT_EQ(v.m_dwCornerMask, 0x33u);
  // Opening plane 0 drops the corners with lower x and leaves 0xF0; opening plane 5 drops those
  // with upper z and leaves 0x55. A corner needs its planes closed, so only 4 and 6 satisfy both.
  v.SetPlaneMask(63 & ~1u & ~(1u << 5));
  EXPECT_EQ(v.m_dwCornerMask, 0xF0u & 0x55u);
}

TEST(VolumeIntersectTest, DisjointVolumesGiveNothing) {
  CVolumeClipPoints pts;
  pts.Intersect(Box(P(0, 0, 0), P(1, 1, 1)), Box(P(2, 0, 0), P(3, 1, 1)));
  EXPECT_EQ(pts.m_dwCount, 0u);
}

TEST(VolumeIntersectTest, VolumeInsideTheOtherGivesExactlyItsCorners) {
  const CViewVolume inner = Box(P(0.25f, 0.25f, 0.25f), P(0.75f, 0.75f, 0.75f));
  const CViewVolume outer = Box(P(0, 0, 0), P(1, 1, 1));
  for (int order = 0; order < 2; ++order) {
    CVolumeClipPoints pts;
    // Either argument may be the inner one. The result must be the eight corners in index order,
    // with no extra points from edges, whichever way round the call is made.
    if (order == 0) pts.Intersect(inner, outer); else pts.Intersect(outer, inner);
    ASSERT_EQ(pts.m_dwCount, 8u);
    for (int i = 0; i < 8; ++i) ExpectNear4(pts.m_avPoint[i], inner.m_avCorner[i]);
  }
}

TEST(VolumeIntersectTest, OverlappingBoxesGiveTheOverlapsCorners) {
  CVolumeClipPoints pts;
  pts.Intersect(Box(P(0, 0, 0), P(2, 2, 2)), Box(P(1, 1, 1), P(3, 3, 3)));
  ASSERT_GT(pts.m_dwCount, 0u);
  S_AABB bound;
  // Only the bounds of the points are compared, so the test does not depend on their order or on
  // repeated points. SetEmpty must come first, because AddPoints widens what is there.
  bound.SetEmpty();
  bound.AddPoints(pts.m_avPoint, pts.m_dwCount);
  ExpectNear4(bound.vMin, P(1, 1, 1));
  ExpectNear4(bound.vMax, P(2, 2, 2));
}

TEST(VolumeIntersectTest, OpenSideCountsPointsBeyondItAsInside) {
  // b is open above (plane 3): a box hovering over it still intersects it.
  CViewVolume b = Box(P(0, 0, 0), P(4, 1, 4));
  const CViewVolume a = Box(P(1, 5, 1), P(2, 6, 2));
  CVolumeClipPoints closed;
  closed.Intersect(a, b);
  EXPECT_EQ(closed.m_dwCount, 0u);

  // With the upper y plane open, b has no top, so the box at y 5 to 6 now lies wholly within it
  // and its eight corners come back unchanged.
  b.SetPlaneMask(55);
  CVolumeClipPoints open;
  open.Intersect(a, b);
  ASSERT_EQ(open.m_dwCount, 8u);
  for (int i = 0; i < 8; ++i) ExpectNear4(open.m_avPoint[i], a.m_avCorner[i]);

  // The open volume's unreal corners are never reported, and it is never "wholly
  // inside" another volume just because its real corners are.
  CViewVolume big = Box(P(-10, -10, -10), P(10, 10, 10));
  CVolumeClipPoints pts;
  pts.Intersect(b, big);
  EXPECT_EQ(pts.m_dwCount, 4u);  // b's four real corners; 2, 3, 6 and 7 are not reported
}

TEST(VolumeIntersectTest, EdgeTouchingAPlaneAtItsStartAddsNoPointButAtItsEndDoes) {
  // a = [0,1]^3 and b = [1,3]x[0,1]x[0,1] share the face x = 1. a's x edges end on
  // b's plane x >= 1 (t = 1: kept); b's x edges start on a's plane x <= 1 (t = 0: not).
  CVolumeClipPoints pts;
  pts.Intersect(Box(P(0, 0, 0), P(1, 1, 1)), Box(P(1, 0, 0), P(3, 1, 1)));
  // Eight corners lie on the shared face, four from each box, and the four x edges of a add their
  // end points again. Duplicates are therefore part of the result.
  EXPECT_EQ(pts.m_dwCount, 8u + 4u);
  for (uint32_t i = 0; i < pts.m_dwCount; ++i) EXPECT_FLOAT_EQ(pts.m_avPoint[i].x, 1.0f);
}

TEST(VolumeIntersectTest, StopsAtTwentyFourPoints) {
  // A cube and the same cube turned about its diagonal cross in more than 24 points.
  const CViewVolume a = Box(P(-1, -1, -1), P(1, 1, 1));
  S_MATRIX44 r;
  const S_VECTOR4 axis = D(1.0f, 1.0f, 1.0f);
  S_VECTOR4 n;
  Vec4NormalizeXYZ(&n, &axis);
  Matrix44RotationAxis(&r, &n, 0.7f);
  CViewVolume b;
  b.SetOrientedBox(P(-1, -1, -1), P(1, 1, 1), r);
  CVolumeClipPoints pts;
  // A marker in the last slot: if it has changed afterwards, the list was filled right up to its
  // limit and not merely counted so.
  pts.m_avPoint[23] = P(99, 99, 99);
  pts.Intersect(a, b);
  EXPECT_EQ(pts.m_dwCount, CVolumeClipPoints::kMaxPoints);
  EXPECT_NE(pts.m_avPoint[23].x, 99.0f);
  // Every reported point lies in both volumes.
  for (uint32_t i = 0; i < pts.m_dwCount; ++i) {
    for (int p = 0; p < 6; ++p) {
      // A small negative distance is allowed because crossing points are computed in floats and
      // may land just outside the plane that made them.
      EXPECT_GE(Dist(a.m_avPlane[p], pts.m_avPoint[i]), -1e-4f);
      EXPECT_GE(Dist(b.m_avPlane[p], pts.m_avPoint[i]), -1e-4f);
    }
  }
}

TEST(BoundsTest, EmptyMergeIntersectAndClamp) {
  S_AABB a;
  // An empty box has its limits inside out, minimum at +kShadowHuge and maximum at -kShadowHuge,
  // so the first added point replaces both.
  a.SetEmpty();
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_EQ(a.vMin.x, kShadowHuge);
  EXPECT_EQ(a.vMax.z, -kShadowHuge);
  a.AddPoint(P(1, 2, 3));
  a.AddPoint(P(-1, 5, 0));
  ExpectNear4(a.vMin, P(-1, 2, 0));
  ExpectNear4(a.vMax, P(1, 5, 3));

  S_AABB b;
  b.SetEmpty();
  b.AddPoint(P(0, 0, 0));
  b.AddPoint(P(4, 4, 4));
  S_AABB c;
  // Takes the larger minimum and the smaller maximum on each axis: on y, max(2, 0) = 2 and min(5,
  // 4) = 4.
  c.Intersect(a, b);
  ExpectNear4(c.vMin, P(0, 2, 0));
  ExpectNear4(c.vMax, P(1, 4, 3));
  b.Merge(a);
  ExpectNear4(b.vMin, P(-1, 0, 0));
  ExpectNear4(b.vMax, P(4, 5, 4));

  S_AABB k = {P(-3, -3, -3), P(3, 3, 3)};
  // The limits are 1 on x but 0.5 on y. Passing true leaves z as it was; passing false also brings
  // it into 0 to 2.
  k.ClampToUnitCube(true);
  ExpectNear4(k.vMin, P(-1, -0.5f, -3));
  ExpectNear4(k.vMax, P(1, 0.5f, 3));
  k.ClampToUnitCube(false);
  ExpectNear4(k.vMin, P(-1, -0.5f, 0));
  ExpectNear4(k.vMax, P(1, 0.5f, 2));
}

TEST(BoundsTest, BoundsWithAndWithoutMatrices) {
  const S_MATRIX44 m = {{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1}};  // 90 degrees about z, then x + 5
  const S_BOUND_BOX plain = {P(0, 0, 0), P(1, 2, 3), nullptr};
  const S_BOUND_BOX placed = {P(0, 0, 0), P(1, 2, 3), &m};
  S_AABB a;
  a.SetEmpty();
  a.AddBound(plain);
  ExpectNear4(a.vMin, P(0, 0, 0));
  ExpectNear4(a.vMax, P(1, 2, 3));
  a.SetEmpty();
  // The turn maps (x, y) to (-y, x) before the shift by 5, so (1, 2, 3) goes to (3, 1, 3) and the
  // origin to (5, 0, 0). Minimum and maximum swap on x, so the box has to be rebuilt from moved
  // corners.
  a.AddBound(placed);
  ExpectNear4(a.vMin, P(3, 0, 0));
  ExpectNear4(a.vMax, P(5, 1, 3));

  // First the bound's matrix, then the given one (a shift along z).
  const S_MATRIX44 shift = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1}};
  S_AABB b;
  b.SetFromBound(placed, &shift);
  ExpectNear4(b.vMin, P(3, 0, 10));
  ExpectNear4(b.vMax, P(5, 1, 13));

  const S_MATRIX44 proj = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0}};  // divide by z
  const S_VECTOR4 pts[2] = {P(2, 4, 2), P(0, 0, 0)};
  S_AABB c;
  c.SetEmpty();
  // The matrix copies z into w. The first point becomes (2, 4, 2) / 2 = (1, 2, 1), while the
  // second has w = 0 and must skip the division.
  c.AddProjectedPoints(pts, 2, proj);  // w = 0 for the second: taken as it is
  ExpectNear4(c.vMin, P(0, 0, 0));
  ExpectNear4(c.vMax, P(1, 2, 1));
}

TEST(FrustumExtentsTest, AddPointAndIntersect) {
  S_FRUSTUM_EXTENTS e;
  e.SetEmpty();
  e.AddPoint(P(5, 7, 0));  // z = 0: only the depth range moves
  EXPECT_EQ(e.fTanH, 0.0f);
  EXPECT_EQ(e.fTanV, 0.0f);
  EXPECT_EQ(e.fNear, 0.0f);
  EXPECT_EQ(e.fFar, 0.0f);
  // The tangents grow to the largest |x| / z and |y| / z seen. This point gives 2 / 4 = 0.5 and 1
  // / 4; the next gives 1 / 2 = 0.5 and 3 / 2 = 1.5.
  e.AddPoint(P(-2, 1, 4));
  e.AddPoint(P(1, -3, 2));
  EXPECT_FLOAT_EQ(e.fTanH, 0.5f);
  EXPECT_FLOAT_EQ(e.fTanV, 1.5f);
  EXPECT_FLOAT_EQ(e.fFar, 4.0f);

  const S_FRUSTUM_EXTENTS a = {1.0f, 0.2f, 1.0f, 50.0f};
  const S_FRUSTUM_EXTENTS b = {0.5f, 0.4f, 3.0f, 40.0f};
  S_FRUSTUM_EXTENTS c;
  // The overlap takes the smaller tangents, the larger near distance and the smaller far distance,
  // so each side supplies some of the result.
  c.Intersect(a, b);
  EXPECT_EQ(c.fTanH, 0.5f);
  EXPECT_EQ(c.fTanV, 0.2f);
  EXPECT_EQ(c.fNear, 3.0f);
  EXPECT_EQ(c.fFar, 40.0f);
}

TEST(FrustumExtentsTest, PerspectiveMapsTheCornersOntoTheUnitFrustum) {
  const S_FRUSTUM_EXTENTS e = {0.5f, 0.25f, 2.0f, 10.0f};
  S_VECTOR4 corners[8];
  e.Corners(corners);
  // Numbered differently from CViewVolume: here bit 0 is x, bit 1 is y and bit 2 is depth, so
  // indices 0 to 3 are the near face.
  ExpectNear4(corners[0], P(-1.0f, -0.5f, 2));
  ExpectNear4(corners[1], P(1.0f, -0.5f, 2));
  ExpectNear4(corners[2], P(-1.0f, 0.5f, 2));
  ExpectNear4(corners[7], P(5.0f, 2.5f, 10));
  S_MATRIX44 p;
  e.Perspective(&p, 1.0f);
  for (int i = 0; i < 8; ++i) {
    S_VECTOR4 c;
    Vec4Transform(&c, &p, &corners[i]);
    EXPECT_NEAR(std::fabs(c.x / c.w), 1.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(c.y / c.w), 1.0f, 1e-5f);
    EXPECT_NEAR(c.z / c.w, i < 4 ? 0.0f : 1.0f, 1e-5f);
  }
  S_MATRIX44 scaled;
  e.PerspectiveDepthScaled(&scaled, 1.0f);
  // Only the two elements that produce z are divided by the far distance of 10; the x scale stays
  // the same.
  EXPECT_FLOAT_EQ(scaled.m[10], p.m[10] / 10.0f);
  EXPECT_FLOAT_EQ(scaled.m[14], p.m[14] / 10.0f);
  EXPECT_FLOAT_EQ(scaled.m[0], p.m[0]);

  // The inverse takes the projection back.
  S_MATRIX44 inv;
  S_MATRIX44 prod;
  InvertPerspective(&inv, p);
  Matrix44Multiply(&prod, &inv, &p);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(prod.m[i], kIdentity.m[i], 1e-5f) << i;
}

TEST(FrustumExtentsTest, TransformedBoxTurnsAPostProjectiveBoxBackIntoTheFrustum) {
  const S_FRUSTUM_EXTENTS e = {0.5f, 0.25f, 2.0f, 10.0f};
  S_MATRIX44 p;
  S_MATRIX44 inv;
  S_MATRIX44 transposed;
  e.Perspective(&p, 1.0f);
  InvertPerspective(&inv, p);
  Matrix44Transpose(&transposed, &p);
  CViewVolume v;
  // Corners are carried by the inverse projection, and planes need the inverse transpose of the
  // matrix that moves the points. That is the transpose of the projection itself, hence the two
  // matrices.
  v.SetTransformedBox(P(-1, -1, 0), P(1, 1, 1), inv, transposed);
  CViewVolume f;
  f.SetFrustum(P(0, 0, 0), D(0, 0, 1), D(0, 1, 0), D(1, 0, 0), 2.0f, 10.0f, 0.5f, 0.25f);
  for (int i = 0; i < 8; ++i) ExpectNear4(v.m_avCorner[i], f.m_avCorner[i], 1e-3f);
  for (int i = 0; i < 6; ++i) ExpectNear4(v.m_avPlane[i], f.m_avPlane[i], 1e-4f);
}

TEST(ViewMatrixTest, FrameAndLookAt) {
  const S_VECTOR4 dir = D(1, 0, 0);
  const S_VECTOR4 up = D(0, 1, 0);
  const S_VECTOR4 eye = P(3, 4, 5);
  S_MATRIX44 frame;
  BuildFrameMatrix(&frame, dir, up, eye);
  // Rows: right = up x dir, up' = dir x right, dir, eye.
  ExpectNear4({frame.m[0], frame.m[1], frame.m[2], frame.m[3]}, D(0, 0, -1));
  ExpectNear4({frame.m[4], frame.m[5], frame.m[6], frame.m[7]}, D(0, 1, 0));
  ExpectNear4({frame.m[8], frame.m[9], frame.m[10], frame.m[11]}, dir);
  ExpectNear4({frame.m[12], frame.m[13], frame.m[14], frame.m[15]}, eye);
  S_MATRIX44 view;
  // The view matrix undoes the frame: the eye lands on the origin, and a point 10 units along dir
  // lands at z = 10.
  BuildLookAtMatrix(&view, dir, up, eye);
  S_VECTOR4 v;
  Vec4Transform(&v, &view, &eye);
  ExpectNear4(v, P(0, 0, 0));
  const S_VECTOR4 ahead = P(13, 4, 5);
  Vec4Transform(&v, &view, &ahead);
  ExpectNear4(v, P(0, 0, 10));
}

TEST(ViewMatrixTest, OrthoProjection) {
  S_MATRIX44 m = kIdentity;
  // A marker that a real build would overwrite with zero; as long as it stays 42, the call
  // returned without touching the matrix.
  m.m[1] = 42.0f;
  BuildOrthoProjection(&m, 0.0f, 2.0f, 1.0f, 5.0f);  // zero width: untouched
  EXPECT_EQ(m.m[1], 42.0f);
  BuildOrthoProjection(&m, 2.0f, 0.0f, 1.0f, 5.0f);
  EXPECT_EQ(m.m[1], 42.0f);

  // The scales are 1 / 2 and 1 / 4, so the first two arguments act as half extents. Depth is (z -
  // 1) / (5 - 1), which gives 0.25 and -0.25.
  BuildOrthoProjection(&m, 2.0f, 4.0f, 1.0f, 5.0f);
  EXPECT_EQ(m.m[1], 0.0f);
  EXPECT_FLOAT_EQ(m.m[0], 0.5f);
  EXPECT_FLOAT_EQ(m.m[5], 0.25f);
  EXPECT_FLOAT_EQ(m.m[10], 0.25f);
  EXPECT_FLOAT_EQ(m.m[14], -0.25f);
  EXPECT_FLOAT_EQ(m.m[15], 1.0f);

  // Equal near and far distances would divide by zero. The range becomes 0.01 instead, giving 1 /
  // 0.01 = 100 and -3 * 100.
  BuildOrthoProjection(&m, 1.0f, 1.0f, 3.0f, 3.0f);  // no depth range: 0.01
  EXPECT_FLOAT_EQ(m.m[10], 100.0f);
  EXPECT_FLOAT_EQ(m.m[14], -300.0f);
}

TEST(ViewMatrixTest, ProjectedAreaMeasure) {
  S_MATRIX44 p = {};
  p.m[0] = 2.0f;
  p.m[5] = 3.0f;
  p.m[11] = 1.0f;
  p.m[15] = 0.5f;
  const S_AABB b = {P(0, 0, 0), P(2, 1.5f, 4)};
  // w = (1.5 + 0.5) * 1 + 0.5 = 2.5; x = 2 * 2 / 2.5; z = 4 * 3 / 2.5
  const float a = (4.0f / 2.5f) * (12.0f / 2.5f);
  // The sides are 1.6 and 4.8, so a is 7.68 and the measure, its square, about 58.98. The vertical
  // scale m[5] is applied to the depth of the box, not to its height.
  EXPECT_NEAR(ProjectedAreaMeasure(b, p), a * a, 1e-3f);
}

}  // namespace
}  // namespace zeb2
