#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "app/save/game_data.h"
#include "tests/view/camera/camera_box_world_fixture.h"
#include "view/camera/player_camera.h"

namespace view_test {
namespace {

const S_VECTOR4 kLookAt{0.0f, 100.0f, 0.0f, 1.0f};
const S_VECTOR4 kFacingPlusZ{0.0f, 0.0f, 0.0f, 0.0f};

bool Finite(const S_VECTOR4& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

using PlayerCameraCollisionTest = CameraBoxWorldTest;

TEST_F(PlayerCameraCollisionTest, HeightQueriesTakeWaterStageGroundAndRoofs) {
  const S_VECTOR4 p{0.0f, 100.0f, 0.0f, 1.0f};
  EXPECT_EQ(GetCameraSurfaceHeight(p), 0.0f);  // no stage ground and no terrain
  EXPECT_EQ(GetCameraRoofHeight(p), FLT_MAX);
  m_World.AddBox(-50.0f, 0.0f, -50.0f, 50.0f, 60.0f, 50.0f);      // a platform under p
  m_World.AddBox(-50.0f, 300.0f, -50.0f, 50.0f, 320.0f, 50.0f);   // and a roof over it
  EXPECT_EQ(GetCameraSurfaceHeight(p), 60.0f);
  EXPECT_EQ(GetCameraStageGroundHeight(p), 60.0f);
  EXPECT_EQ(GetCameraRoofHeight(p), 300.0f);
  m_World.SetWater(true, 80.0f);
  EXPECT_EQ(GetCameraSurfaceHeight(p), 80.0f);
  m_World.SetWater(true, 40.0f);
  EXPECT_EQ(GetCameraSurfaceHeight(p), 60.0f);
  EXPECT_EQ(GetCameraSurfaceHeight(S_VECTOR4{500.0f, 100.0f, 0.0f, 1.0f}), 0.0f);  // off the stage ground
}

// A wall between the look-at point and the eye: the eye goes one unit in front of it,
// and over the following frames, as the follow camera keeps pushing it back, settles
// 70 to 250 above the look-at point whether it came from below or above.
TEST_F(PlayerCameraCollisionTest, AWallBehindTheLookAtPutsTheEyeInFrontThenWithinItsHeightBand) {
  m_World.AddBox(-1000.0f, 0.0f, -420.0f, 1000.0f, 3000.0f, -400.0f);
  struct S_START {
    float fY, fZ;
  };
  for (const S_START start : {S_START{100.0f, -405.0f}, S_START{100.0f, -800.0f}}) {
    SCOPED_TRACE(start.fZ);
    m_Camera.Reset(0);
    Place(S_VECTOR4{0.0f, start.fY, start.fZ, 1.0f}, kLookAt);
    m_Camera.CollideLookAtSegment(kLookAt);
    const S_VECTOR4& vEye = View().m_vEye;
    EXPECT_GT(vEye.z, -400.0f);
    EXPECT_LE(vEye.z, -399.0f);
    EXPECT_NE(m_Camera.m_dwStateFlags & kCameraStateMoved, 0u);
    EXPECT_NE(m_Camera.m_dwStateFlags & kCameraStateWall, 0u);
    EXPECT_EQ(m_Camera.m_vWallNormal.z, 1.0f);
    EXPECT_EQ(m_Camera.m_vWallPoint.z, -400.0f);
    for (int i = 0; i < 120; ++i) {
      const S_VECTOR4 vPushed{0.0f, View().m_vEye.y, -405.0f, 1.0f};
      View().SetEye(&vPushed);
      m_Camera.CollideLookAtSegment(kLookAt);
    }
    EXPECT_GE(View().m_vEye.y - kLookAt.y, 70.0f);
    EXPECT_LE(View().m_vEye.y - kLookAt.y, 250.0f);
  }
}

// The same through the whole camera step: the follow camera wants the eye 500 to 700
// behind the player, the wall 400 behind keeps it in front.
TEST_F(PlayerCameraCollisionTest, TheFollowCameraSettlesInFrontOfAWallBehindThePlayer) {
  m_World.AddBox(-3000.0f, 0.0f, -420.0f, 3000.0f, 3000.0f, -400.0f);
  CSnapshotActor actor;
  Place(S_VECTOR4{0.0f, 300.0f, -600.0f, 1.0f}, S_VECTOR4{0.0f, 100.0f, 0.0f, 1.0f});
  for (int i = 0; i < 300; ++i) {
    m_Camera.Update();
    View().UpdateMatrices();
    ASSERT_GT(View().m_vEye.z, -400.0f) << "frame " << i;
  }
  const float fAbove = View().m_vEye.y - m_Camera.m_vLastLookAt.y;
  EXPECT_GE(fAbove, 70.0f);
  EXPECT_LE(fAbove, 250.0f);
  EXPECT_LT(View().m_vEye.z, -390.0f);  // pressed against the wall, not pulled in
}

TEST_F(PlayerCameraCollisionTest, ACeilingPutsTheEyeFiftyBelowItAndIsNotRemembered) {
  m_World.AddBox(-1000.0f, 300.0f, -1000.0f, 1000.0f, 320.0f, 1000.0f);
  Place(S_VECTOR4{0.0f, 500.0f, -600.0f, 1.0f}, kLookAt);
  m_Camera.CollideLookAtSegment(kLookAt);
  EXPECT_FLOAT_EQ(View().m_vEye.y, 250.0f);
  EXPECT_EQ(m_Camera.m_dwStateFlags & kCameraStateWall, 0u);
  EXPECT_NE(m_Camera.m_dwStateFlags & kCameraStateMoved, 0u);
  // A swing round a wall corner keeps the segment step out of the way.
  Place(S_VECTOR4{0.0f, 500.0f, -600.0f, 1.0f}, kLookAt);
  m_Camera.m_byWallTurnFrames = 3;
  m_Camera.CollideLookAtSegment(kLookAt);
  EXPECT_EQ(View().m_vEye.y, 500.0f);
}

TEST_F(PlayerCameraCollisionTest, ARoofOverTheLookAtLowersTheEyeAtMostTenAFrame) {
  m_World.AddBox(-1000.0f, 300.0f, -100.0f, 1000.0f, 320.0f, 100.0f);  // over L only
  Place(S_VECTOR4{0.0f, 335.0f, -600.0f, 1.0f}, kLookAt);
  std::vector<float> heights;
  while (m_Camera.KeepEyeBelowRoof(kLookAt) && heights.size() < 10) heights.push_back(View().m_vEye.y);
  EXPECT_EQ(heights, (std::vector<float>{325.0f, 315.0f, 305.0f, 295.0f}));
  EXPECT_NE(m_Camera.m_dwStateFlags & kCameraStateMoved, 0u);
  // Never more than 50 below the roof in one step.
  m_World.Clear();
  m_World.AddBox(-1000.0f, 300.0f, -100.0f, 1000.0f, 320.0f, 100.0f);
  Place(S_VECTOR4{0.0f, 305.0f, -600.0f, 1.0f}, kLookAt);
  EXPECT_TRUE(m_Camera.KeepEyeBelowRoof(kLookAt));
  EXPECT_EQ(View().m_vEye.y, 295.0f);
}

TEST_F(PlayerCameraCollisionTest, AThinWallIsAPlainWallButAPillarCornerSwingsTheEyeForTenFrames) {
  // A thin wall: seen from both ends through opposite faces.
  m_World.AddBox(-1000.0f, 0.0f, -310.0f, 1000.0f, 3000.0f, -300.0f);
  Place(S_VECTOR4{0.0f, 200.0f, -600.0f, 1.0f}, kLookAt);
  m_Camera.m_byWallTurnFrames = 4;
  m_Camera.TurnAroundWall(kLookAt, kFacingPlusZ);
  EXPECT_EQ(m_Camera.m_byWallTurnFrames, 0);
  EXPECT_EQ(View().m_vEye.x, 0.0f);
  EXPECT_EQ(View().m_vEye.z, -600.0f);

  // A pillar whose corner stands between them: the segment enters its front and the
  // way back its side.
  m_World.Clear();
  m_World.AddBox(-50.0f, 0.0f, -350.0f, 50.0f, 3000.0f, -250.0f);
  m_Camera.Reset(0);
  m_Camera.m_Profile = kOrdinaryProfile;
  m_Camera.m_vLastLookAt = kLookAt;
  Place(S_VECTOR4{-100.0f, 200.0f, -600.0f, 1.0f}, kLookAt);
  int nSinceStart = -1;
  int nMoves = 0;
  for (int i = 0; i < 60; ++i) {
    const S_VECTOR4 vBefore = View().m_vEye;
    m_Camera.TurnAroundWall(kLookAt, kFacingPlusZ);
    const bool bMoved = !Vec4Equal(&View().m_vEye, &vBefore);
    if (m_Camera.m_byWallTurnFrames == 10) {
      nSinceStart = 0;
      nMoves = 0;
    }
    if (bMoved) ++nMoves;
    if (nSinceStart >= 0) ++nSinceStart;
    m_Camera.FinishFrame();
  }
  EXPECT_GE(nSinceStart, 11) << "the pillar still hides the look-at point";
  EXPECT_EQ(nMoves, 10);
  EXPECT_EQ(m_Camera.m_byWallTurnFrames, 0);
  // The swing goes round the corner's open side, toward -x.
  EXPECT_LT(View().m_vEye.x, -100.0f);
  EXPECT_NEAR(m_Camera.m_vWallTurnGoal.y, 3.14159265f / 2.0f, 1e-5f);
  EXPECT_FLOAT_EQ(m_Camera.m_fWallTurnRate, 0.8f);
}

TEST_F(PlayerCameraCollisionTest, SideProbesPushTheEyeAwayFromAWallBeside) {
  // Looking along +z; the side axis forward x up is -x.
  m_World.AddBox(20.0f, 0.0f, -1000.0f, 40.0f, 3000.0f, 1000.0f);
  Place(S_VECTOR4{0.0f, 100.0f, -600.0f, 1.0f}, S_VECTOR4{0.0f, 100.0f, 0.0f, 1.0f});
  ASSERT_TRUE(m_Camera.KeepSideClearance());
  const float w = 1280.0f * 0.04f;
  EXPECT_NEAR(View().m_vEye.x, -(w - 20.0f) * 0.5f, 1e-3f);
  EXPECT_EQ(m_Camera.m_vWallNormal.x, -1.0f);
  EXPECT_NE(m_Camera.m_dwStateFlags & kCameraStateWall, 0u);
  // Walls on both sides: nothing moves.
  m_World.AddBox(-40.0f, 0.0f, -1000.0f, -20.0f, 3000.0f, 1000.0f);
  Place(S_VECTOR4{0.0f, 100.0f, -600.0f, 1.0f}, S_VECTOR4{0.0f, 100.0f, 0.0f, 1.0f});
  EXPECT_FALSE(m_Camera.KeepSideClearance());
}

// A remembered wall pulls the eye back in front of its plane until the eye leaves the
// plane or the look-at point passes behind it.
TEST_F(PlayerCameraCollisionTest, ARememberedWallKeepsTheEyeInFrontOfItsPlane) {
  Place(S_VECTOR4{0.0f, 200.0f, -450.0f, 1.0f}, kLookAt);
  m_Camera.RememberWall(S_VECTOR4{0.0f, 0.0f, -400.0f, 1.0f}, S_VECTOR4{0.0f, 0.0f, 1.0f, 0.0f});
  EXPECT_TRUE(m_Camera.KeepBehindWall(kLookAt));
  EXPECT_GT(View().m_vEye.z, -400.0f);
  EXPECT_LT(View().m_vEye.z, -398.0f);
  EXPECT_NE(m_Camera.m_dwStateFlags & kCameraStateWall, 0u);  // still close to the plane
  const S_VECTOR4 vAway{0.0f, 200.0f, -350.0f, 1.0f};
  View().SetEye(&vAway);
  EXPECT_TRUE(m_Camera.KeepBehindWall(kLookAt));
  EXPECT_EQ(m_Camera.m_dwStateFlags & kCameraStateWall, 0u);
  m_Camera.RememberWall(S_VECTOR4{0.0f, 0.0f, 50.0f, 1.0f}, S_VECTOR4{0.0f, 0.0f, 1.0f, 0.0f});
  EXPECT_FALSE(m_Camera.KeepBehindWall(kLookAt));  // the look-at point is behind it
  EXPECT_EQ(m_Camera.m_dwStateFlags & kCameraStateWall, 0u);
}

TEST_F(PlayerCameraCollisionTest, TheEyeStaysAboveTheGroundAndBelowTheRoof) {
  struct S_CASE {
    float fEyeY;
    float fEyeZ;
    float fExpected;
  };
  // Flat ground at 0, the look-at point 100 up: the eye's floor is 30, 130 once the eye
  // stands more than 15 degrees above the look-at point.
  for (const S_CASE c : {S_CASE{10.0f, -600.0f, 30.0f}, S_CASE{120.0f, -600.0f, 120.0f},
                         S_CASE{400.0f, -600.0f, 400.0f}, S_CASE{120.0f, -50.0f, 130.0f}}) {
    Place(S_VECTOR4{0.0f, c.fEyeY, c.fEyeZ, 1.0f}, kLookAt);
    m_Camera.KeepEyeAboveGround(kLookAt);
    EXPECT_EQ(View().m_vEye.y, c.fExpected) << c.fEyeY << " " << c.fEyeZ;
  }
  // The look-at point on a platform far above the eye's ground lifts the floor to 30 over it.
  m_World.AddBox(-100.0f, 0.0f, -100.0f, 100.0f, 400.0f, 100.0f);
  const S_VECTOR4 vHigh{0.0f, 500.0f, 0.0f, 1.0f};
  Place(S_VECTOR4{0.0f, 300.0f, -600.0f, 1.0f}, vHigh);
  m_Camera.KeepEyeAboveGround(vHigh);
  EXPECT_EQ(View().m_vEye.y, 430.0f);
  // A roof over the eye caps it 30 below.
  m_World.Clear();
  m_World.AddBox(-1000.0f, 250.0f, -1000.0f, 1000.0f, 270.0f, -500.0f);
  Place(S_VECTOR4{0.0f, 240.0f, -600.0f, 1.0f}, kLookAt);
  m_Camera.KeepEyeAboveGround(kLookAt);
  EXPECT_EQ(View().m_vEye.y, 220.0f);
}

// The view's lower corners must not dip into rising ground beside the eye; how far out
// they lie follows the resolution in use at each call.
TEST_F(PlayerCameraCollisionTest, SideGroundFollowsTheCurrentResolution) {
  m_World.AddBox(70.0f, 0.0f, -700.0f, 200.0f, 80.0f, -500.0f);  // beside the eye on -a
  const S_VECTOR4 vLevel{0.0f, 100.0f, 0.0f, 1.0f};
  GetGameData()->m_Settings.m_iResolution = 0;  // 640 x 360: corners 51.2 out
  Place(S_VECTOR4{0.0f, 100.0f, -600.0f, 1.0f}, vLevel);
  m_Camera.KeepEyeAboveGround(vLevel);
  EXPECT_EQ(View().m_vEye.y, 100.0f);
  GetGameData()->m_Settings.m_iResolution = 3;  // 1280 x 720: corners 102.4 out, 57.6 down
  Place(S_VECTOR4{0.0f, 100.0f, -600.0f, 1.0f}, vLevel);
  m_Camera.KeepEyeAboveGround(vLevel);
  EXPECT_EQ(View().m_vEye.y, 130.0f);
  GetGameData()->m_Settings.m_iResolution = 0;
  Place(S_VECTOR4{0.0f, 100.0f, -600.0f, 1.0f}, vLevel);
  m_Camera.KeepEyeAboveGround(vLevel);
  EXPECT_EQ(View().m_vEye.y, 100.0f);
}

// A stage double that reports one hit on every segment, with a normal by direction.
class CScriptedHits : public CBoxWorld {
 public:
  int32_t CameraCollideStage(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, S_VECTOR4* pvPoint,
                             S_VECTOR4* pvNormal) override {
    const bool bOut = Vec3Distance(&vFrom, &m_vLookAt) < Vec3Distance(&vTo, &m_vLookAt);
    *pvPoint = m_vPoint;
    *pvNormal = bOut ? m_vOut : m_vBack;
    return 1;
  }
  S_VECTOR4 m_vLookAt{};
  S_VECTOR4 m_vPoint{};
  S_VECTOR4 m_vOut{};
  S_VECTOR4 m_vBack{};
};

// Degenerate geometry never puts a NaN into eye or target: a hit on the look-at point
// itself, a zero wall normal, a floor seen at a corner from a level view.
TEST_F(PlayerCameraCollisionTest, DegenerateHitsAndNormalsLeaveEyeAndTargetFinite) {
  Place(S_VECTOR4{0.0f, 200.0f, -600.0f, 1.0f}, kLookAt);
  m_Camera.PlaceEyeAtHit(kLookAt, kLookAt, S_VECTOR4{0.0f, 0.0f, 1.0f, 0.0f});
  EXPECT_TRUE(Finite(View().m_vEye));
  EXPECT_TRUE(Finite(View().m_vTarget));

  Place(S_VECTOR4{0.0f, 200.0f, -600.0f, 1.0f}, kLookAt);
  m_Camera.RememberWall(S_VECTOR4{0.0f, 0.0f, -400.0f, 1.0f}, S_VECTOR4{0.0f, 0.0f, 0.0f, 0.0f});
  m_Camera.KeepBehindWall(kLookAt);
  EXPECT_TRUE(Finite(View().m_vEye));
  EXPECT_EQ(m_Camera.m_dwStateFlags & kCameraStateWall, 0u);

  CScriptedHits hits;  // registers itself in the box world's place
  hits.m_vLookAt = kLookAt;
  hits.m_vPoint = S_VECTOR4{0.0f, 100.0f, -300.0f, 1.0f};
  hits.m_vOut = S_VECTOR4{0.0f, 1.0f, 0.0f, 0.0f};  // a floor seen from the look-at point
  hits.m_vBack = S_VECTOR4{1.0f, 0.0f, 0.0f, 0.0f};
  Place(S_VECTOR4{0.0f, 100.0f, -600.0f, 1.0f}, kLookAt);  // level: up is +y
  m_Camera.TurnAroundWall(kLookAt, kFacingPlusZ);
  EXPECT_TRUE(Finite(View().m_vEye));
  EXPECT_TRUE(Finite(View().m_vTarget));
  EXPECT_EQ(m_Camera.m_byWallTurnFrames, 0);
  RegisterViewStageServices(&m_World);
}

}  // namespace
}  // namespace view_test
