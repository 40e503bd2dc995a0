// The normal follow camera: the profile rows and the attack-party blend, the crowd zoom,
// the horizontal distance limits, the height and pitch easing, the look-at box and the
// distance band.
#include <gtest/gtest.h>

#include <cmath>

#include "battle/troops/player_info.h"
#include "tests/view/camera/player_camera_fixture.h"
#include "view/camera/player_camera.h"

namespace {

using view_test::CrowdDouble;
using view_test::PlayerCameraTest;

// Multiplies degrees into radians (pi / 180). The camera and view keep their angles in radians,
// while the tables below are written in degrees to stay readable.
constexpr float kDegree = 0.017453292f;

// Leaves y out on purpose: the distance limits act in the ground plane only, so a change of eye
// height must not show up in this measure.
float HorizontalDistance(const S_VECTOR4& a, const S_VECTOR4& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z));
}

// --- profiles -------------------------------------------------------------------------------------

TEST_F(PlayerCameraTest, TheAttackPartyBlendsIntoTheHighViewAndDownIntoTheLowOne) {
  // The rows sample two ramps and the hold between them. Frame 45 is halfway through the first 90
  // frames: near 500 + 0.5 x 400 = 700, pitch -11 - 0.5 x 30 = -26. Frame 390 lies halfway between
  // the high view and the low one: near 900 - 0.5 x 500 = 650, pitch -41 + 0.5 x 36 = -23. bBlend
  // is true only for rows on a ramp, where the profile is still changing.
  PlaceCamera(S_VECTOR4{0, 300, -600, 1}, S_VECTOR4{0, 200, 0, 1});
  const S_VECTOR4 l{0, 100, 0, 1};
  const struct {
    uint32_t dwFrames;
    float fNear, fFar, fPitchDegrees;
    bool bBlend;
  } cases[] = {
      {0, 500, 700, -11, true},   {45, 700, 900, -26, true},    {90, 900, 1100, -41, false},
      {299, 900, 1100, -41, false}, {390, 650, 850, -23, true}, {480, 400, 600, -5, false},
  };
  for (const auto& c : cases) {
    // Every input is set again for each row, because UpdateProfile itself clears the manual pitch
    // and raises the moved flag; a leftover from the previous row would hide a failure.
    m_Camera.m_dwPartyFlag = 1;
    m_Camera.m_dwPartyFrames = c.dwFrames;
    m_Camera.m_dwStateFlags = 0;
    m_Camera.m_fManualPitch = 0.3f;
    m_Camera.m_fManualHeight = 200.0f;
    m_Camera.UpdateProfile(l);
    EXPECT_NEAR(m_Camera.m_Profile.fNear, c.fNear, 1e-3f) << c.dwFrames;
    EXPECT_NEAR(m_Camera.m_Profile.fFar, c.fFar, 1e-3f) << c.dwFrames;
    // From frame 480 the manual settings survive and decide height and pitch again, so that row's
    // -5 degrees is not compared; only its band is.
    if (c.dwFrames < 480) {
      EXPECT_NEAR(m_Camera.m_Profile.fPitch, c.fPitchDegrees * kDegree, 1e-5f) << c.dwFrames;
      // The profile height follows from the band's middle and the pitch. For frame 0 that is 600 x
      // tan(11 degrees), about 116.6 above the look-at point.
      EXPECT_NEAR(m_Camera.m_Profile.fHeight, (c.fNear + c.fFar) * 0.5f * std::tan(-c.fPitchDegrees * kDegree), 1e-2f);
      EXPECT_EQ(m_Camera.m_fManualPitch, FLT_MAX) << "the party start clears the manual pitch";
    } else {
      EXPECT_EQ(m_Camera.m_fManualPitch, 0.3f);
    }
    EXPECT_EQ((m_Camera.m_dwStateFlags & kCameraStateMoved) != 0, c.bBlend) << c.dwFrames;
  }
}

// Both cases shift the ordinary 500 to 700 band as a whole: riding adds 150 to each end, and
// motion 36 takes 100 off each end. The width stays 200.
TEST_F(PlayerCameraTest, RidingAndLowMotionsMoveTheBand) {
  const S_VECTOR4 l{0, 100, 0, 1};
  PlaceCamera(S_VECTOR4{0, 300, -600, 1}, S_VECTOR4{0, 200, 0, 1});
  m_Camera.m_dwMotionFlags = kCameraMotionRiding;
  m_Camera.UpdateProfile(l);
  EXPECT_EQ(m_Camera.m_Profile.fNear, 650.0f);
  EXPECT_EQ(m_Camera.m_Profile.fFar, 850.0f);
  m_Camera.m_dwMotionFlags = 0;
  // The motion number is set on the actor double, not on the camera, so Update() has to run before
  // UpdateProfile can see it.
  m_Actor.snapshot.nMotion = 36;
  GetGameModeState().SetFlagBits(kGameModeFlagOpeningCamera);
  m_Camera.Update();  // takes the snapshot
  m_Camera.UpdateProfile(l);
  EXPECT_EQ(m_Camera.m_Profile.fNear, 400.0f);
  EXPECT_EQ(m_Camera.m_Profile.fFar, 600.0f);
}

// The expected pitch comes from the manual height over the eye's horizontal distance, 500 / 500,
// hence atan(1). Neither the stored -0.3 nor the eye's real height of 300 over the look-at point
// enters the result.
TEST_F(PlayerCameraTest, TheManualPitchSetsHeightAndPitch) {
  PlaceCamera(S_VECTOR4{0, 400, -500, 1}, S_VECTOR4{0, 200, 0, 1});
  m_Camera.m_fManualPitch = -0.3f;
  m_Camera.m_fManualHeight = 500.0f;
  m_Camera.UpdateProfile(S_VECTOR4{0, 100, 0, 1});
  EXPECT_EQ(m_Camera.m_Profile.fHeight, 500.0f);
  EXPECT_NEAR(m_Camera.m_Profile.fPitch, -std::atan(1.0f), 1e-6f);
  // An eye straight above the look-at point looks straight down, not NaN.
  PlaceCamera(S_VECTOR4{0, 600, 0, 1}, S_VECTOR4{0, 200, 10, 1});
  m_Camera.UpdateProfile(S_VECTOR4{0, 100, 0, 1});
  EXPECT_NEAR(m_Camera.m_Profile.fPitch, -1.5707964f, 1e-6f);
}

// --- crowd zoom -----------------------------------------------------------------------------------

TEST_F(PlayerCameraTest, ACrowdOfEnemiesPullsTheCameraBack) {
  CrowdDouble crowd;
  crowd.adwCount[0] = 500;  // the player's own side does not count
  crowd.adwCount[1] = 20;
  crowd.adwCount[2] = 20;
  RegisterViewCrowdQuery(&crowd);
  // The side is kept in the global player info, so the old value is saved here and written back at
  // the end of the test. With side 0 for the player, sides 1 and 2 are the enemies.
  S_PLAYER_RECORD& record = GetPlayerInfo().m_Player[0];
  const int32_t nSavedSide = record.m_nSide;
  record.m_nSide = 0;
  PlaceCamera(S_VECTOR4{0, 300, -600, 1}, S_VECTOR4{0, 200, 0, 1});
  const S_VECTOR4 l{0, 100, 0, 1};

  // The crowd is looked at only when the frame number is a multiple of five, so frame 4 must leave
  // the zoom alone even with 40 enemies registered.
  GetGameModeState().m_dwFrame = 4;  // not a fifth frame
  m_Camera.UpdateProfile(l);
  EXPECT_EQ(m_Camera.m_nCrowdZoom, 0);
  GetGameModeState().m_dwFrame = 5;
  m_Camera.UpdateProfile(l);
  EXPECT_EQ(m_Camera.m_nCrowdZoom, 100);
  // Each zoom unit moves both band ends by 0.3 and the pitch by -0.06 degrees. A zoom of 100 gives
  // 500 + 30 = 530 and -11 - 6 = -17; the cap of 150 gives 545 and -20 further down.
  EXPECT_NEAR(m_Camera.m_Profile.fNear, 530.0f, 1e-3f);
  EXPECT_NEAR(m_Camera.m_Profile.fFar, 730.0f, 1e-3f);
  EXPECT_NEAR(m_Camera.m_Profile.fPitch, -17.0f * kDegree, 1e-5f);
  // While the crowd stays, the zoom grows by one every fifth frame: 101 at frame 10, 150 at frame
  // 255. The loop runs on to frame 305 to show that it stops there.
  for (uint32_t f = 6; f <= 5 + 5 * 60; ++f) {
    GetGameModeState().m_dwFrame = f;
    m_Camera.UpdateProfile(l);
    ASSERT_EQ(m_Camera.m_nCrowdZoom, std::min<int32_t>(150, 100 + static_cast<int32_t>(f - 5) / 5)) << f;
  }
  EXPECT_NEAR(m_Camera.m_Profile.fNear, 545.0f, 1e-3f);
  EXPECT_NEAR(m_Camera.m_Profile.fPitch, -20.0f * kDegree, 1e-5f);

  // The crowd gone: back to 0 at once; then a still look-at point creeps up by one and
  // drops again, a moving one lowers the zoom to -50.
  crowd.adwCount[1] = crowd.adwCount[2] = 0;
  // 400 is again a multiple of five, so this call recounts and finds nobody. The frame number then
  // stays put, which makes each call in the loop below a counting one too.
  GetGameModeState().m_dwFrame = 400;
  m_Camera.UpdateProfile(l);
  EXPECT_EQ(m_Camera.m_nCrowdZoom, 0);
  // A stored point 100 away from l makes the look-at point appear to be moving. Sixty calls are
  // enough to get down to -50 and show that the zoom holds there.
  m_Camera.m_vLastLookAt = S_VECTOR4{100, 100, 0, 1};
  for (int i = 0; i < 60; ++i) m_Camera.UpdateProfile(l);
  EXPECT_EQ(m_Camera.m_nCrowdZoom, -50);
  record.m_nSide = nSavedSide;
}

// The fixture registers no crowd query in SetUp, so this runs the path with a null query.
TEST_F(PlayerCameraTest, WithoutACrowdQueryNoOfficerIsCounted) {
  EXPECT_EQ(CountNearbyEnemyOfficers(m_Camera), 0u);
}

// --- distance and height ---------------------------------------------------------------------------

TEST_F(PlayerCameraTest, AFarEyeClosesInFiftyUnitsAFrameToTwoThousand) {
  const S_VECTOR4 l{0, 100, 0, 1};
  PlaceCamera(S_VECTOR4{0, 250, -2600, 1}, S_VECTOR4{0, 200, -2300, 1});
  for (int i = 1; i <= 12; ++i) {
    // Cleared before each call so that the check below proves this very step raised the flag.
    m_Camera.m_dwStateFlags = 0;
    m_Camera.ClampHorizontalDistance(300.0f, 2000.0f, l);
    EXPECT_NEAR(HorizontalDistance(m_View.m_vEye, l), 2600.0f - 50.0f * i, 1e-2f) << i;
    EXPECT_EQ(m_View.m_vEye.y, 250.0f);
    EXPECT_NE(m_Camera.m_dwStateFlags & kCameraStateMoved, 0u);
  }
  // The twelve steps above have used up the 600 units of excess. One more call must stay on the
  // limit and not step past it.
  m_Camera.ClampHorizontalDistance(300.0f, 2000.0f, l);
  EXPECT_NEAR(HorizontalDistance(m_View.m_vEye, l), 2000.0f, 1e-2f);
  // A near eye steps out; a wall-corner swing holds the distance.
  PlaceCamera(S_VECTOR4{0, 250, -295, 1}, S_VECTOR4{0, 200, 0, 1});
  m_Camera.m_dwStateFlags = 0;
  m_Camera.ClampHorizontalDistance(300.0f, 2000.0f, l);
  EXPECT_NEAR(HorizontalDistance(m_View.m_vEye, l), 300.0f, 1e-2f);
  EXPECT_EQ(m_Camera.m_dwStateFlags & kCameraStateMoved, 0u) << "a step of 5 does not count as a move";
  PlaceCamera(S_VECTOR4{0, 250, -2600, 1}, S_VECTOR4{0, 200, 0, 1});
  // A nonzero count of wall-turn frames suspends the clamp; without it this call would bring the
  // eye to 2550.
  m_Camera.m_byWallTurnFrames = 3;
  m_Camera.ClampHorizontalDistance(300.0f, 2000.0f, l);
  EXPECT_NEAR(HorizontalDistance(m_View.m_vEye, l), 2600.0f, 1e-2f);
}

// Either error alone is enough to start a correction. The rows sit just on each side of the
// tolerances, 14 against 16 units and 0.9 against 1.1 degrees.
TEST_F(PlayerCameraTest, SmallHeightAndPitchErrorsLeaveTheEye) {
  const S_VECTOR4 l{0, 100, 0, 1};
  m_Camera.UpdateProfile(l);
  const float fHeight = m_Camera.m_Profile.fHeight;
  const struct {
    float fHeightError;
    float fPitchError;
    bool bMoves;
  } cases[] = {{14.0f, 0.9f * kDegree, false}, {16.0f, 0.0f, true}, {0.0f, 1.1f * kDegree, true}};
  for (const auto& c : cases) {
    PlaceCamera(S_VECTOR4{0, 100 + fHeight + c.fHeightError, -600, 1}, S_VECTOR4{0, 0, 0, 1});
    // PlaceCamera derived the pitch from its target, so the wanted error is written over it
    // afterwards, and UpdateLookTarget then brings the target in line with the new angle.
    m_View.m_vAngles.x = m_Camera.m_Profile.fPitch + c.fPitchError;
    m_View.UpdateLookTarget();
    const S_VECTOR4 vEye = m_View.m_vEye;
    m_Camera.AdjustHeight(fHeight, 30, l);
    if (!c.bMoves) {
      EXPECT_TRUE(Vec4Equal(&m_View.m_vEye, &vEye)) << c.fHeightError;
      EXPECT_EQ(m_Camera.m_byHeightStepCount, 0);
    } else {
      // One call takes off a thirtieth of the error: 16 units lower the eye by about 0.53, and 1.1
      // degrees shrink to about 1.06.
      EXPECT_NEAR(m_View.m_vEye.y, vEye.y - c.fHeightError / 30.0f, 1e-3f) << c.fHeightError;
      EXPECT_NEAR(m_View.GetPitch(), m_Camera.m_Profile.fPitch + c.fPitchError * 29.0f / 30.0f, 1e-6f);
      EXPECT_EQ(m_Camera.m_byHeightStepCount, 29);
    }
  }
}

TEST_F(PlayerCameraTest, AHeightStepIntoTheStageIsDropped) {
  const S_VECTOR4 l{0, 100, 0, 1};
  m_Camera.UpdateProfile(l);
  PlaceCamera(S_VECTOR4{0, 600, -600, 1}, S_VECTOR4{0, 0, 0, 1});
  const S_VECTOR4 vEye = m_View.m_vEye;
  m_Stage.nHitCount = 1;
  // The eye is about 383 too high, so a thirtieth would lower it by some 12.8 to about 587, past
  // this hit at 590. The whole step is dropped and the step count returns to 0.
  m_Stage.vHitPoint = S_VECTOR4{0, 590, -600, 1};
  m_Camera.AdjustHeight(m_Camera.m_Profile.fHeight, 30, l);
  EXPECT_TRUE(Vec4Equal(&m_View.m_vEye, &vEye));
  EXPECT_EQ(m_Camera.m_byHeightStepCount, 0);
}

// --- the look-at box -------------------------------------------------------------------------------

// Angles of a point off the view's forward line, as the box measures them.
void BoxAngles(CView& view, const S_VECTOR4& l, float* pfH, float* pfE) {
  // The view matrix has to be rebuilt first, or the angles would belong to the camera before its
  // turn. The view looks along -z, so -v.z is the forward part; the elevation is taken over the
  // horizontal length, which keeps it independent of the sideways angle.
  view.Update(true, false);
  S_VECTOR4 v;
  Vec4Transform(&v, &view.m_mView, &l);
  *pfH = -std::atan2(v.x, -v.z);
  *pfE = std::atan2(v.y, std::sqrt(v.x * v.x + v.z * v.z));
}

TEST_F(PlayerCameraTest, TheBoxTurnsTheCameraJustEnoughToHoldTheLookAtPoint) {
  m_View.m_fViewportHeight = 720.0f;
  m_View.m_fHalfExtentX = 100.0f;
  m_View.m_fHalfExtentY = 80.0f;
  // Half the viewport height over the tangent of half the field of view is the focal length in
  // pixels. It turns the box's half extents, 100 and 80 pixels, into the largest angles allowed.
  const float f = 360.0f / std::tan((m_View.m_fBaseFieldOfView + m_View.m_fFieldOfViewOffset) * kDegree * 0.5f);
  const float aX = std::atan2(100.0f, f);
  const float aY = std::atan2(80.0f, f);
  // The points lie 800 in front of the eye, one past each side of the box and one past a corner,
  // where both axes must turn together. The first is atan(600 / 800), about 37 degrees, off the
  // axis.
  const S_VECTOR4 points[] = {{600, 0, 0, 1}, {-600, 0, 0, 1}, {0, 500, 0, 1}, {0, -500, 0, 1}, {400, 400, 0, 1}};
  for (const S_VECTOR4& l : points) {
    PlaceCamera(S_VECTOR4{0, 0, -800, 1}, S_VECTOR4{0, 0, 0, 1});
    const S_VECTOR4 vEye = m_View.m_vEye;
    m_Camera.m_dwStateFlags = 0;
    m_Camera.KeepLookAtInBox(l);
    float h;
    float e;
    BoxAngles(m_View, l, &h, &e);
    EXPECT_LE(std::fabs(h), aX + 2e-3f) << l.x << "," << l.y;
    EXPECT_LE(std::fabs(e), aY + 2e-3f) << l.x << "," << l.y << " e " << e;
    EXPECT_TRUE(Vec4Equal(&m_View.m_vEye, &vEye)) << "only the target moves";
    EXPECT_NE(m_Camera.m_dwStateFlags & kCameraStateMoved, 0u);
  }
  // Inside the box: no turn at all.
  PlaceCamera(S_VECTOR4{0, 0, -800, 1}, S_VECTOR4{0, 0, 0, 1});
  m_View.UpdateLookTarget();
  // Recorded after UpdateLookTarget, so that a mere re-placing of the target along the same
  // direction is not taken for a turn.
  const S_VECTOR4 vTarget = m_View.m_vTarget;
  m_Camera.m_dwStateFlags = 0;
  m_Camera.KeepLookAtInBox(S_VECTOR4{40, 30, 0, 1});
  EXPECT_NEAR(m_View.m_vTarget.x, vTarget.x, 1e-3f);
  EXPECT_NEAR(m_View.m_vTarget.y, vTarget.y, 1e-3f);
  EXPECT_EQ(m_Camera.m_dwStateFlags, 0u);
  // A look-at point with w = 0 is skipped, not divided by.
  m_Camera.KeepLookAtInBox(S_VECTOR4{600, 0, 0, 0});
  EXPECT_TRUE(std::isfinite(m_View.m_vTarget.x));
}

TEST_F(PlayerCameraTest, QuietFramesWidenTheBoxUntilTheCameraStopsTurning) {
  PlaceCamera(S_VECTOR4{0, 300, -800, 1}, S_VECTOR4{0, 200, 0, 1});
  for (int i = 0; i < 100; ++i) m_Camera.Update();
  EXPECT_EQ(m_View.m_fHalfExtentX, 200.0f);
  EXPECT_EQ(m_View.m_fHalfExtentY, m_View.m_fHalfExtentYMax);
  // The actor wanders a little: the camera does not turn.
  const float fYaw = m_View.GetYaw();
  // The actor swings between 0 and 8 units sideways and jumps back every fifth frame. At this
  // distance that is about half a degree, well inside the widened box.
  for (int i = 0; i < 20; ++i) {
    m_Actor.snapshot.vPosition.x = 2.0f * static_cast<float>(i % 5);
    m_Camera.Update();
  }
  EXPECT_NEAR(m_View.GetYaw(), fYaw, 1e-4f);
}

// --- the distance band ------------------------------------------------------------------------------

TEST_F(PlayerCameraTest, TheBandHoldsTheEyeAndRemembersWhereItSat) {
  const S_VECTOR4 l{0, 100, 0, 1};
  m_Camera.UpdateProfile(l);
  // Looking 30 degrees down: ideal = (0.5 x 0.6 + 1) x 600 x 0.9 = 702; band 632 to 732.
  PlaceCamera(S_VECTOR4{0, 100, -2000, 1}, S_VECTOR4{0, 0, 0, 1});
  m_View.m_vAngles.x = -0.5235988f;
  m_Camera.FitDistanceBand(false, 0.0f, FLT_MAX, l);
  // The eye covers 30 percent of the way to the nearest band edge in one call: 1400 + 219.6 =
  // 1619.6. Coming from outside the far edge is remembered as position 1.
  EXPECT_NEAR(Vec3Distance(&m_View.m_vEye, &l), 0.7f * 2000.0f + 0.3f * 732.0f, 0.05f);
  EXPECT_EQ(m_Camera.m_fBandPosition, 1.0f);
  PlaceCamera(S_VECTOR4{0, 100, -650, 1}, S_VECTOR4{0, 0, 0, 1});
  m_View.m_vAngles.x = -0.5235988f;
  m_Camera.FitDistanceBand(false, 0.0f, FLT_MAX, l);
  // Inside the band the position is stored as a fraction of its width, here 18 / 100 = 0.18. The
  // restore below depends on this value, so the order of the three parts matters.
  EXPECT_NEAR(m_Camera.m_fBandPosition, (650.0f - 632.0f) / 100.0f, 1e-3f);
  // Restore: back toward the remembered place in the band.
  PlaceCamera(S_VECTOR4{0, 100, -900, 1}, S_VECTOR4{0, 0, 0, 1});
  m_View.m_vAngles.x = -0.5235988f;
  m_Camera.FitDistanceBand(true, 0.0f, FLT_MAX, l);
  // The goal is 632 + 0.18 x 100 = 650, which gives 630 + 195 = 825. Without the restore the goal
  // would be the far edge at 732 and the result about 849.6.
  EXPECT_NEAR(Vec3Distance(&m_View.m_vEye, &l), 0.7f * 900.0f + 0.3f * 650.0f, 0.05f);
}

TEST_F(PlayerCameraTest, ABandStepIntoTheStageIsUndone) {
  const S_VECTOR4 l{0, 100, 0, 1};
  m_Camera.UpdateProfile(l);
  PlaceCamera(S_VECTOR4{0, 100, -2000, 1}, S_VECTOR4{0, 0, 0, 1});
  const S_VECTOR4 vEye = m_View.m_vEye;
  m_Stage.nHitCount = 1;
  m_Camera.FitDistanceUnlessBlocked(false, l);
  EXPECT_TRUE(Vec4Equal(&m_View.m_vEye, &vEye));
  // The same call with the hit removed must move the eye, which shows that the stage alone held it
  // before.
  m_Stage.nHitCount = 0;
  m_Camera.FitDistanceUnlessBlocked(false, l);
  EXPECT_LT(Vec3Distance(&m_View.m_vEye, &l), 2000.0f);
}

// The three eyes give a zero distance, a zero horizontal distance, and squares that overflow a
// float to infinity, from which a division or subtraction could make a NaN.
TEST_F(PlayerCameraTest, DegenerateEyesAndPointsLeaveNoNaN) {
  // The eye on the look-at point, straight over it, and a look-at point far away.
  const S_VECTOR4 l{0, 100, 0, 1};
  const S_VECTOR4 eyes[] = {{0, 100, 0, 1}, {0, 900, 0, 1}, {1e30f, 0, 0, 1}};
  for (const S_VECTOR4& vEye : eyes) {
    m_View.SetEye(&vEye);
    // The steps run on one another's results without a reset, so a NaN from an early one would
    // normally carry through to the checks at the end. Those reject NaN only; an infinite value
    // would pass.
    m_Camera.UpdateProfile(l);
    m_Camera.ShortenForSlope(l);
    m_Camera.ClampHorizontalDistance(300.0f, 2000.0f, l);
    m_Camera.AdjustHeight(m_Camera.m_Profile.fHeight, 30, l);
    m_Camera.SmoothTargetToward(0.1f, l);
    m_Camera.SmoothDistance(500.0f, l);
    m_Camera.FitDistanceUnlessBlocked(true, l);
    m_Camera.KeepLookAtInBox(l);
    EXPECT_FALSE(std::isnan(m_View.m_vEye.x) || std::isnan(m_View.m_vEye.y) || std::isnan(m_View.m_vEye.z)) << vEye.x;
    EXPECT_FALSE(std::isnan(m_View.m_vEye.x) || std::isnan(m_View.m_vEye.y) || std::isnan(m_View.m_vEye.z));
    EXPECT_FALSE(std::isnan(m_View.m_vTarget.x) || std::isnan(m_View.m_vTarget.y) ||
                 std::isnan(m_View.m_vTarget.z));
  }
}

}  // namespace
