#include "engine/scene/cloth/cloth_collision.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/system/math_values.h"
#include "tests/engine/scene/cloth/cloth_sheet_fixture.h"

namespace zeb2 {
namespace cloth_sheet_test {
namespace {


float Len(const S_VECTOR4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
S_VECTOR4 P(float x, float y, float z) { return {x, y, z, 1.0f}; }

S_MATRIX44 Inverse(const S_MATRIX44& m) {
  S_MATRIX44 out = kIdentity;
  Matrix44InverseAffine(&out, &m);
  return out;
}

// A prepared shape that moves from one pose to another over one sub-step; advancing it
// once makes the second pose current.
S_CLOTH_PREPARED_SHAPE Moving(uint32_t dwType, const S_MATRIX44& from, const S_MATRIX44& to) {
  S_CLOTH_PREPARED_SHAPE s{};
  s.dwRemaining = 1;
  s.dwType = dwType;
  s.fEnable = 1.0f;
  s.aPose[0] = s.aPose[1] = from;
  s.aInverse[0] = s.aInverse[1] = Inverse(from);
  Matrix44TransposeRotation(&s.normalMatrix, &s.aInverse[0]);
  s.finalPose = to;
  s.stepRotation = kIdentity;
  AdvanceCollisionShape(&s);
  return s;
}

S_MATRIX44 Sphere(float x, float y, float z, float r) { return {{r, 0, 0, 0, 0, r, 0, 0, 0, 0, r, 0, x, y, z, 1}}; }

S_CLOTH_CONTACT Collide(const S_CLOTH_PREPARED_SHAPE& s, const S_VECTOR4& p0, const S_VECTOR4& p1, float fGlide) {
  S_CLOTH_CONTACT c{};
  CollidePoint(s, p0, p1, fGlide, &c);
  return c;
}

// --- swept tests ------------------------------------------------------------------------------------

TEST(ClothCollision, AMoveThatStartsAndEndsInsideGoesToTheSurfaceTowardItsStart) {
  const S_CLOTH_PREPARED_SHAPE s = Moving(kClothShapeEllipsoid, Sphere(0, 0, 0, 10), Sphere(0, 0, 0, 10));
  const S_CLOTH_CONTACT c = Collide(s, P(0, 5, 0), P(1, 4, 0), 0.0f);
  ASSERT_NE(c.vPoint.w, 0.0f);
  EXPECT_EQ(c.vNormal.w, 0.0f);  // time 0
  EXPECT_NEAR(c.vNormal.y, 1.0f, 1e-6f);
  // A static shape and glide 0: the particle stays on the surface point.
  EXPECT_NEAR(c.vPoint.y, 10.0f, 1e-5f);
  EXPECT_NEAR(Len(c.vMove), 0.0f, 1e-5f);
}

TEST(ClothCollision, OnlyMovesThatEndInsideAreSweptBack) {
  const S_CLOTH_PREPARED_SHAPE s = Moving(kClothShapeEllipsoid, Sphere(0, 0, 0, 1), Sphere(0, 0, 0, 1));
  // Straight through a thin sphere: no contact.
  EXPECT_EQ(Collide(s, P(-5, 0, 0), P(5, 0, 0), 1.0f).vPoint.w, 0.0f);
  // From outside to inside: the entry at x = -1 after 4/4.5 of the move.
  const S_CLOTH_CONTACT c = Collide(s, P(-5, 0, 0), P(-0.5f, 0, 0), 0.0f);
  ASSERT_NE(c.vPoint.w, 0.0f);
  EXPECT_NEAR(c.vNormal.w, 4.0f / 4.5f, 1e-5f);
  EXPECT_NEAR(c.vNormal.x, -1.0f, 1e-6f);
  EXPECT_NEAR(c.vPoint.x, -1.0f, 1e-5f);  // head-on: stopped on the surface
}

TEST(ClothCollision, GlideZeroMovesWithTheSurfaceAndGlideOneKeepsAGrazingMove) {
  // The sphere moves up by 2 during the sub-step; the particle was resting on its top.
  const S_CLOTH_PREPARED_SHAPE up = Moving(kClothShapeEllipsoid, Sphere(0, 0, 0, 10), Sphere(0, 2, 0, 10));
  S_CLOTH_CONTACT c = Collide(up, P(0, 10, 0), P(0, 10, 0), 0.0f);
  ASSERT_NE(c.vPoint.w, 0.0f);
  EXPECT_NEAR(c.vMove.y, 2.0f, 1e-5f);  // D = m: the surface's own move
  EXPECT_NEAR(c.vMove.x, 0.0f, 1e-5f);
  EXPECT_GE(c.vPoint.y, 12.0f - 1e-4f);  // never inside the moved sphere

  // A static half-space z < 0, a particle sliding along it and sinking slightly.
  const S_CLOTH_PREPARED_SHAPE plane = Moving(kClothShapeHalfSpace, kIdentity, kIdentity);
  c = Collide(plane, P(0, 0, 0.0f), P(3, 1, -0.0005f), 1.0f);
  ASSERT_NE(c.vPoint.w, 0.0f);
  EXPECT_NEAR(c.vMove.x, 3.0f, 1e-5f);  // the tangential move is kept
  EXPECT_NEAR(c.vMove.y, 1.0f, 1e-5f);
  EXPECT_NEAR(c.vMove.z, 0.0f, 1e-6f);
  EXPECT_NEAR(c.vPoint.z, 0.0f, 1e-6f);
  // The same move with glide 0 stops where it met the plane.
  c = Collide(plane, P(0, 0, 0.0f), P(3, 1, -0.0005f), 0.0f);
  EXPECT_NEAR(Len(c.vMove), 0.0f, 1e-6f);
  // A steep approach with glide 1 keeps only part of its tangential move.
  c = Collide(plane, P(0, 0, 1), P(1, 0, -1), 1.0f);
  ASSERT_NE(c.vPoint.w, 0.0f);
  EXPECT_NEAR(c.vNormal.w, 0.5f, 1e-6f);
  EXPECT_NEAR(c.vMove.x, 1.0f * (1.0f - 4.0f / 5.0f), 1e-5f);
  EXPECT_NEAR(c.vPoint.x, 0.5f + 0.5f * c.vMove.x, 1e-5f);
}

TEST(ClothCollision, CylinderSidesAndEnds) {
  // Unit cylinder along x scaled by 3 (radius 3, ends at x = ±3).
  const S_CLOTH_PREPARED_SHAPE s = Moving(kClothShapeCylinder, Sphere(0, 0, 0, 3), Sphere(0, 0, 0, 3));
  S_CLOTH_CONTACT c = Collide(s, P(1, 5, 0), P(1, 1, 0), 0.0f);  // through the side
  ASSERT_NE(c.vPoint.w, 0.0f);
  EXPECT_NEAR(c.vNormal.y, 1.0f, 1e-6f);
  EXPECT_NEAR(c.vNormal.w, 0.5f, 1e-6f);
  EXPECT_NEAR(c.vPoint.x, 1.0f, 1e-5f);
  EXPECT_NEAR(c.vPoint.y, 3.0f, 1e-5f);
  c = Collide(s, P(7, 1, 0), P(2, 1, 0), 0.0f);  // through the end
  ASSERT_NE(c.vPoint.w, 0.0f);
  EXPECT_NEAR(c.vNormal.x, 1.0f, 1e-6f);
  EXPECT_NEAR(c.vNormal.w, 0.8f, 1e-6f);
  EXPECT_NEAR(c.vPoint.x, 3.0f, 1e-5f);
  EXPECT_NEAR(c.vPoint.y, 1.0f, 1e-5f);
  EXPECT_EQ(Collide(s, P(7, 1, 0), P(3.5f, 1, 0), 0.0f).vPoint.w, 0.0f);  // ends outside
}

TEST(ClothCollision, TheEarlierOfTwoContactsWinsAndInactiveShapesAreSkipped) {
  // The plane is tested first; its contact point lies inside the sphere, whose entry
  // comes earlier.
  S_CLOTH_PREPARED_SHAPE shapes[2] = {
      Moving(kClothShapeHalfSpace, kIdentity, kIdentity),
      Moving(kClothShapeEllipsoid, Sphere(0, 0, 0.5f, 1), Sphere(0, 0, 0.5f, 1)),
  };
  // Prepared shapes are advanced inside CollideParticles: give them their start state.
  for (S_CLOTH_PREPARED_SHAPE& s : shapes) {
    s.dwHalf = 0;
    s.dwRemaining = 1;
  }
  std::vector<S_VECTOR4> start = {P(0, 0, 5)};
  std::vector<S_VECTOR4> end = {P(0, 0, -1)};
  std::vector<S_CLOTH_CONTACT> contacts(1);
  CollideParticles(0, 1, start.data(), end.data(), 2, shapes, 0.0f, contacts.data());
  EXPECT_NEAR(end[0].z, 1.5f, 1e-5f);  // the sphere's top
  EXPECT_NEAR(start[0].z, 1.5f, 1e-5f);  // start = point - D, D = 0
  EXPECT_NEAR(contacts[0].vNormal.z, 1.0f, 1e-6f);

  for (S_CLOTH_PREPARED_SHAPE& s : shapes) {
    s.dwHalf = 0;
    s.dwRemaining = 1;
  }
  shapes[1].fEnable = -1.0f;
  start = {P(0, 0, 5)};
  end = {P(0, 0, -1)};
  CollideParticles(0, 1, start.data(), end.data(), 2, shapes, 0.0f, contacts.data());
  EXPECT_NEAR(end[0].z, 0.0f, 1e-5f);  // the plane only
}

// --- push-out -------------------------------------------------------------------------------------------

TEST(ClothCollision, PushOutAlongADirection) {
  S_CLOTH_PREPARED_SHAPE shapes[3] = {
      Moving(kClothShapeEllipsoid, Sphere(0, 0, 0, 2), Sphere(0, 0, 0, 2)),
      Moving(kClothShapeCylinder, Sphere(10, 0, 0, 1), Sphere(10, 0, 0, 1)),
      Moving(kClothShapeHalfSpace, Translation(0, 0, -20), Translation(0, 0, -20)),
  };
  std::vector<S_VECTOR4> x = {P(0, 1, 0), P(10, 0.5f, 0), P(0, 5, -21), P(5, 5, -20.5f), P(30, 0, 0)};
  const std::vector<S_VECTOR4> d = {{0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, -1, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}};
  PushOutParticles(0, 5, x.data(), d.data(), 3, shapes);
  EXPECT_NEAR(x[0].y, 2.0f, 1e-5f);  // out of the sphere along +y
  EXPECT_NEAR(std::sqrt(x[1].y * x[1].y + x[1].z * x[1].z), 1.0f, 1e-5f);
  EXPECT_NEAR(x[1].y, 0.5f, 1e-5f);  // along +z only
  EXPECT_NEAR(x[2].z, -20.0f, 1e-5f);  // a direction into the plane is turned round
  EXPECT_NEAR(x[2].y, 5.0f, 1e-5f);
  EXPECT_NEAR(x[3].z, -20.0f, 1e-5f);  // a direction along the plane is tilted to 45°
  EXPECT_NEAR(x[3].x, 5.5f, 1e-3f);
  EXPECT_EQ(x[4].x, 30.0f);  // outside everything
}

// --- preparation -----------------------------------------------------------------------------------------

class ClothCollisionPrepareTest : public ClothSheetTest {};

TEST_F(ClothCollisionPrepareTest, SubStepPosesTurnInEqualStepsAndEndOnThisFramesPose) {
  SheetModel m;
  m.ownShapes = {Shape(kClothShapeEllipsoid, 1, 10, 0, 0, 2)};
  ASSERT_TRUE(LoadSheetModel(m));
  CClothObject* p = MakeSheetObject();
  ASSERT_NE(p, nullptr);
  p->ResetRoot(nullptr);
  S_CLOTH_PREPARED_SHAPE prepared[1];
  ObjectLock guard(*p);
  PrepareCollisionShapes(p, 1, prepared, 0.0f, 1, nullptr);  // shape matrix = this pose
  EXPECT_FLOAT_EQ(p->GetCollisionBindings()[0].shapeMatrix.m[12], 10.0f);

  // Node 1 turns by 90 degrees about z and moves up by 6 over a frame of n sub-steps.
  for (uint32_t n : {2u, 3u}) {
    SCOPED_TRACE(n);
    Pose(kIdentity);
    PrepareCollisionShapes(p, 1, prepared, 0.0f, 1, nullptr);
    m_aNodes[1] = RotationZ(kHalfPi, 0, 6, 0);
    PrepareCollisionShapes(p, 1, prepared, 0.0f, n, nullptr);
    EXPECT_FLOAT_EQ(prepared[0].fEnable, 1.0f);
    S_VECTOR4 centre = {};
    for (uint32_t k = 1; k <= n; ++k) {
      AdvanceCollisionShape(&prepared[0]);
      const S_MATRIX44& pose = prepared[0].aPose[prepared[0].dwHalf];
      centre = {pose.m[12], pose.m[13], pose.m[14], 1};
      if (k < n) {
        // The rotation part has turned by k/n of the quarter turn, the centre risen by k/n of 6.
        const float fAngle = std::atan2(pose.m[1], pose.m[0]);
        EXPECT_NEAR(fAngle, kHalfPi * k / n, 1e-4f);
        EXPECT_NEAR(pose.m[0] * pose.m[0] + pose.m[1] * pose.m[1], 4.0f, 1e-3f);  // scale kept
        EXPECT_NEAR(centre.y, 16.0f * k / n, 1e-4f);  // the translation in equal steps
      }
    }
    EXPECT_TRUE(model_object_test::MatrixEq(prepared[0].aPose[prepared[0].dwHalf], prepared[0].finalPose));
    EXPECT_NEAR(centre.x, 0.0f, 1e-4f);  // (10, 0, 0) turned onto +y, then up by 6
    EXPECT_NEAR(centre.y, 16.0f, 1e-4f);
  }
  // An inactive binding is prepared but disabled.
  p->GetCollisionBindings()[0].dwActive = 0;
  PrepareCollisionShapes(p, 1, prepared, 0.0f, 1, nullptr);
  EXPECT_EQ(prepared[0].fEnable, -1.0f);
}

}  // namespace
}  // namespace cloth_sheet_test
}  // namespace zeb2
