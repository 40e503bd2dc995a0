// Rigid debris boxes: their mass and corners, coming to rest on the ground, the
// torque limit, the angle and normalising helpers they use, and a box dropped on a
// built ground that settles on it.
#include "stage/managers/rigid_piece.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tests/view/terrain/landscape_fixture.h"

namespace {

S_RIGID_PIECE Piece(const S_VECTOR4& vPosition, const S_VECTOR4& vMin, const S_VECTOR4& vMax,
                    const S_VECTOR4& vVelocity = {}, const S_VECTOR4& vAngles = {}) {
  S_RIGID_PIECE piece;
  RigidPieceInit(&piece, vPosition, vMin, vMax, vVelocity, vAngles);
  return piece;
}

TEST(RigidPiece, SmallBoxesAreWidenedAndCornersFollowTheBox) {
  const S_RIGID_PIECE cube = Piece({100, 200, 300, 1}, {0, 0, 0, 1}, {5, 5, 5, 1});
  EXPECT_NEAR(cube.fMass, 3.375f, 1e-5f) << "each 0.05 edge gains 0.1";
  EXPECT_NEAR(cube.fRadius, 0.075f, 1e-6f);
  EXPECT_FLOAT_EQ(cube.vCentre.x, 1.0f);
  EXPECT_FLOAT_EQ(cube.vCentre.y, 2.0f);
  EXPECT_FLOAT_EQ(cube.vCentre.z, 3.0f);
  EXPECT_EQ(cube.byResting, 0);
  EXPECT_EQ(cube.fAge, 0.0f);

  // A wide box keeps its edges; the corners come in x, z, y order.
  const S_RIGID_PIECE box = Piece({0, 0, 0, 1}, {-20, -10, -30, 1}, {20, 10, 30, 1});
  EXPECT_NEAR(box.fMass, 1000.0f * 0.4f * 0.2f * 0.6f, 1e-3f);
  EXPECT_NEAR(box.fRadius, 0.3f, 1e-6f);
  EXPECT_NEAR(box.mInertia.m[0], 2.0f * box.fMass * (0.04f + 0.36f) / 12.0f, 1e-4f);
  EXPECT_NEAR(box.mInvInertia.m[0] * box.mInertia.m[0], 1.0f, 1e-5f);
  const S_VECTOR4& c1 = box.avLocalCorners[1];
  const S_VECTOR4& c2 = box.avLocalCorners[2];
  const S_VECTOR4& c4 = box.avLocalCorners[4];
  EXPECT_FLOAT_EQ(c1.x, 0.2f);
  EXPECT_FLOAT_EQ(c1.y, -0.1f);
  EXPECT_FLOAT_EQ(c1.z, -0.3f);
  EXPECT_FLOAT_EQ(c2.x, -0.2f);
  EXPECT_FLOAT_EQ(c2.y, -0.1f);
  EXPECT_FLOAT_EQ(c2.z, 0.3f);
  EXPECT_FLOAT_EQ(c4.x, -0.2f);
  EXPECT_FLOAT_EQ(c4.y, 0.1f);
  EXPECT_FLOAT_EQ(c4.z, -0.3f);

  // Turned a quarter about y, corner 1 (+x) lies along -z.
  S_RIGID_PIECE turned = Piece({0, 0, 0, 1}, {0, 0, 0, 1}, {20, 20, 20, 1}, {},
                               {0, static_cast<float>(std::numbers::pi / 2), 0, 0});
  RigidPieceUpdateCorners(&turned);
  EXPECT_NEAR(turned.avWorldCorners[1].x, 0.0f, 1e-4f);
  EXPECT_NEAR(turned.avWorldCorners[1].z, -0.2f, 1e-4f);
}

TEST(RigidPiece, ContactBringsASlowPieceToRest) {
  const S_VECTOR4 up{0, 1, 0, 0};
  // Two slow corners (all eight, in fact) within 1.0 above the ground: stopped at once.
  S_RIGID_PIECE hover = Piece({0, 50, 0, 1}, {-10, -10, -10, 1}, {10, 10, 10, 1}, {0.05f, 0, 0, 0});
  hover.vSpin = {0.01f, 0, 0, 0};
  RigidPieceUpdateCorners(&hover);
  RigidPieceContactPlane(&hover, 0.0f, up);
  EXPECT_EQ(hover.byResting, 1);
  EXPECT_EQ(hover.vVelocity.x, 0.0f);
  EXPECT_EQ(hover.vSpin.x, 0.0f);

  // Fast corners do not count, nor do corners beyond the rest height.
  S_RIGID_PIECE fast = Piece({0, 50, 0, 1}, {-10, -10, -10, 1}, {10, 10, 10, 1}, {0.5f, 0, 0, 0});
  RigidPieceUpdateCorners(&fast);
  RigidPieceContactPlane(&fast, 0.0f, up);
  EXPECT_EQ(fast.byResting, 0);
  S_RIGID_PIECE high = Piece({0, 150, 0, 1}, {-10, -10, -10, 1}, {10, 10, 10, 1});
  RigidPieceUpdateCorners(&high);
  RigidPieceContactPlane(&high, 0.0f, up);
  EXPECT_EQ(high.byResting, 0);

  // Corners below the ground leaving it slowly count, and push the centre out.
  S_RIGID_PIECE sunk = Piece({0, -5, 0, 1}, {-10, -10, -10, 1}, {10, 10, 10, 1}, {0, 0.05f, 0, 0});
  RigidPieceUpdateCorners(&sunk);
  RigidPieceContactPlane(&sunk, 0.0f, up);
  EXPECT_EQ(sunk.byResting, 1);
  EXPECT_NEAR(sunk.vCentre.y, 0.1f, 1e-5f) << "lowest corners lifted onto the ground";

  // A corner falling into the ground gets an impulse: the fall slows and the box
  // starts to turn about the corner.
  S_RIGID_PIECE falling = Piece({0, -5, 0, 1}, {-10, -10, -10, 1}, {10, 10, 10, 1}, {0, -2.0f, 0, 0});
  RigidPieceUpdateCorners(&falling);
  EXPECT_EQ(RigidPieceImpulse(&falling, falling.avWorldCorners[0], up), kRigidImpulseApplied);
  EXPECT_GT(falling.vVelocity.y, -2.0f);
  EXPECT_NE(falling.vSpin.x, 0.0f);
  EXPECT_NE(falling.vSpin.z, 0.0f);
  S_RIGID_PIECE leaving = falling;
  leaving.vVelocity = {0, 1.0f, 0, 0};
  leaving.vWorldSpin = {};
  EXPECT_EQ(RigidPieceImpulse(&leaving, leaving.avWorldCorners[0], up), kRigidSeparatingFast);
}

TEST(RigidPiece, TorqueIsLimitedPerComponent) {
  // Angular drag |spin|^2 x 1.225 x 1200 x r^2 against the spin; with r = 0.5 the
  // factor is 367.5.
  struct S_CASE {
    float fSpinX;
    float fTorqueX;
  };
  const S_CASE kCases[] = {{-0.6388766f, 100.0f}, {0.8247861f, -100.0f}, {0.3f, -33.075f}, {0.0f, 0.0f}};
  for (const S_CASE& c : kCases) {
    S_RIGID_PIECE piece = Piece({0, 0, 0, 1}, {0, 0, 0, 1}, {10, 10, 10, 1});
    piece.fRadius = 0.5f;
    piece.vSpin = {c.fSpinX, 0, 0, 0};
    RigidPieceLoads(&piece);
    EXPECT_NEAR(piece.vTorque.x, c.fTorqueX, 1e-3f) << "spin " << c.fSpinX;
    EXPECT_NEAR(piece.vLoad.y, -piece.fMass * rigid_piece::kGravity, 1e-4f) << "gravity alone at rest";
  }
  // The unclamped values of the first two cases.
  EXPECT_NEAR(0.6388766f * 0.6388766f * 367.5f, 150.0f, 1e-3f);
  EXPECT_NEAR(0.8247861f * 0.8247861f * 367.5f, 250.0f, 1e-3f);
}

TEST(RigidPiece, AnglesAndNormalising) {
  const S_QUATERNION identity{0, 0, 0, 1};
  S_VECTOR4 a{9, 9, 9, 9};
  QuatToAngles(&a, &identity);
  EXPECT_EQ(a.x, 0.0f);
  EXPECT_EQ(a.y, 0.0f);
  EXPECT_EQ(a.z, 0.0f);
  // 2(xz - wy) = 1.
  const float h = std::sqrt(0.5f);
  const S_QUATERNION edge{0, -h, 0, h};
  QuatToAngles(&a, &edge);
  EXPECT_EQ(a.x, 0.0f);
  EXPECT_NEAR(a.y, -std::numbers::pi / 2, 1e-6);

  S_VECTOR4 small{0.005f, 0, 0, 1};
  NormaliseOrZero(&small);
  EXPECT_EQ(small.x, 0.0f);
  EXPECT_EQ(small.w, 0.0f);

  // Integration keeps the angles in step with a unit orientation.
  S_RIGID_PIECE piece = Piece({0, 0, 0, 1}, {0, 0, 0, 1}, {20, 20, 20, 1}, {}, {0.2f, 0.4f, 0.1f, 0});
  piece.vSpin = {1.0f, 2.0f, 0.5f, 0};
  for (int i = 0; i < 30; ++i) RigidPieceIntegrate(&piece, rigid_piece::kTimeStep);
  const S_QUATERNION& q = piece.qOrientation;
  EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-5f);
  S_QUATERNION back;
  QuatFromAngles(&back, &piece.vAngles);
  const float dot = back.x * q.x + back.y * q.y + back.z * q.z + back.w * q.w;
  EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-4f);
  EXPECT_LT(piece.vVelocity.y, 0.0f) << "falls";
}

class RigidPieceGroundTest : public landscape_test::LandscapeTest {};

TEST_F(RigidPieceGroundTest, ADroppedBoxComesToRestOnTheGround) {
  tools::SdfGround g = landscape_test::MakeGround(8, 8, 5, 2);
  for (uint16_t& h : g.awHeights) h = 300;
  g_pLandscape = Ground(g);
  ASSERT_NE(g_pLandscape, nullptr);
  float fGround = 0.0f;
  S_VECTOR4 n{};
  ASSERT_TRUE(g_pLandscape->GetGroundPlane({1000, 0, 1000, 1}, &fGround, &n));

  S_RIGID_PIECE piece =
      Piece({1000, fGround + 400, 1000, 1}, {-20, -10, -15, 1}, {20, 10, 15, 1}, {0.5f, 0, 0, 0}, {0.3f, 0.2f, 0.1f, 0});
  int nFrames = 0;
  for (; nFrames < 600 && piece.byResting == 0; ++nFrames) RigidPieceStep(&piece);
  EXPECT_EQ(piece.byResting, 1) << "after " << nFrames << " frames";
  float fLowest = 1e9f;
  RigidPieceUpdateCorners(&piece);
  for (const S_VECTOR4& c : piece.avWorldCorners) fLowest = std::min(fLowest, c.y * 100.0f);
  EXPECT_GT(fLowest, fGround - 5.0f);
  EXPECT_LT(fLowest, fGround + 100.0f);
  EXPECT_TRUE(std::isfinite(piece.vCentre.x) && std::isfinite(piece.vCentre.z));

  // Without a ground, a piece keeps falling.
  g_pLandscape = nullptr;
  S_RIGID_PIECE free = Piece({1000, 0, 1000, 1}, {-20, -10, -15, 1}, {20, 10, 15, 1});
  for (int i = 0; i < 60; ++i) RigidPieceStep(&free);
  EXPECT_EQ(free.byResting, 0);
  EXPECT_LT(free.vCentre.y, -4.0f);
}

}  // namespace
