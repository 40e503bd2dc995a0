#include <gtest/gtest.h>

#include <cmath>

#include "app/save/game_data.h"
#include "app/input/input_system.h"
#include "battle/core/game_mode_state.h"
#include "engine/system/math_values.h"
#include "tests/view/camera/camera_box_world_fixture.h"
#include "view/camera/player_camera.h"

namespace view_test {
namespace {
// A namespace of its own: its file-local names are also its unity batch neighbours'.
namespace player_camera_input_test {

using zeb2::kPi;
constexpr float kYawSpeed = 0.069813170f;
constexpr float kPitchSpeed = 0.034906585f;
constexpr float kDegree = 0.017453292f;
const S_VECTOR4 kLookAt{0.0f, 100.0f, 0.0f, 1.0f};
const S_VECTOR4 kFacingPlusZ{0.0f, 0.0f, 0.0f, 0.0f};

float Heading(const S_VECTOR4& vEye, const S_VECTOR4& vLookAt) {
  return std::atan2(vEye.x - vLookAt.x, vEye.z - vLookAt.z);
}
float Wrap(float f) {
  f = std::remainder(f, 2.0f * kPi);
  return f <= -kPi ? f + 2.0f * kPi : f;
}
bool Finite(const S_VECTOR4& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

using PlayerCameraInputTest = CameraBoxWorldTest;

// The stick acts past 64 from rest, at deflection / 127 of the row's speed; each axis in
// its own direction, and the other way round when the player's setting inverts it.
TEST_F(PlayerCameraInputTest, TheStickActsPastItsDeadZoneAtItsDeflectionAndHonoursInversion) {
  struct S_CASE {
    uint64_t qwX, qwY;
    int32_t iInvertH, iInvertV;
    bool bActs;
    float fYaw, fPitch;  // expected heading and pitch changes
  };
  const S_CASE aCases[] = {
      {127 + 64, 127, 0, 0, false, 0.0f, 0.0f},
      {127 - 64, 127 + 64, 0, 0, false, 0.0f, 0.0f},
      {127 + 65, 127, 0, 0, true, 65.0f / 127.0f * kYawSpeed, 0.0f},
      {127 - 65, 127, 0, 0, true, -65.0f / 127.0f * kYawSpeed, 0.0f},
      {127 + 65, 127, 1, 0, true, -65.0f / 127.0f * kYawSpeed, 0.0f},
      {127, 127 + 65, 0, 0, true, 0.0f, 65.0f / 127.0f * kPitchSpeed},
      {127, 0, 0, 0, true, 0.0f, -kPitchSpeed},  // stick pushed up raises the eye
      {127, 0, 0, 1, true, 0.0f, kPitchSpeed},   // inverted: pushed up lowers it
  };
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(::testing::Message() << "stick " << c.qwX << "," << c.qwY << " invert " << c.iInvertH << c.iInvertV);
    GetGameData()->m_Settings.m_aiCameraInvertH[0] = c.iInvertH;
    GetGameData()->m_Settings.m_aiCameraInvertV[0] = c.iInvertV;
    m_Camera.Reset(0);
    m_Camera.m_Profile = kOrdinaryProfile;
    Place(S_VECTOR4{0.0f, 300.0f, -600.0f, 1.0f}, kLookAt);
    const S_VECTOR4 vEye = View().m_vEye;
    const float fPitch = View().GetPitch();
    SetStick(c.qwX, c.qwY);
    EXPECT_EQ(m_Camera.HandleInput(kLookAt, kFacingPlusZ), c.bActs);
    if (!c.bActs) {
      EXPECT_TRUE(Vec4Equal(&View().m_vEye, &vEye));
      EXPECT_EQ(m_Camera.m_dwStateFlags & kCameraStateMoved, 0u);
      continue;
    }
    EXPECT_NEAR(Wrap(Heading(View().m_vEye, kLookAt) - Heading(vEye, kLookAt)), c.fYaw, 1e-4f);
    EXPECT_NEAR(View().GetPitch() - fPitch, c.fPitch, 1e-4f);
    EXPECT_NEAR(Vec3Distance(&View().m_vEye, &kLookAt), Vec3Distance(&vEye, &kLookAt), 0.05f);
    EXPECT_NE(m_Camera.m_dwStateFlags & kCameraStateMoved, 0u);
    if (c.fPitch != 0.0f) {  // the stick's choice is kept for the automatic steps
      EXPECT_FLOAT_EQ(m_Camera.m_fManualPitch, View().GetPitch());
      EXPECT_FLOAT_EQ(m_Camera.m_fManualHeight, View().m_vEye.y - kLookAt.y);
    } else {
      EXPECT_EQ(m_Camera.m_fManualPitch, kCameraUnset);
    }
  }
}

TEST_F(PlayerCameraInputTest, ADemonstrationBattleReadsNoInput) {
  Place(S_VECTOR4{0.0f, 300.0f, -600.0f, 1.0f}, kLookAt);
  const S_VECTOR4 vEye = View().m_vEye;
  GetGameModeState().SetFlagBits(kGameModeFlagDemo);
  SetStick(254, 0);
  GetInputRecord(0).pressed = InputBit(kInputBitResetCamera);
  GetInputRecord(0).held = InputBit(kInputBitBlock);
  EXPECT_FALSE(m_Camera.HandleInput(kLookAt, kFacingPlusZ));
  EXPECT_FALSE(m_Camera.HandleSwingInput(kLookAt, kFacingPlusZ));
  EXPECT_TRUE(Vec4Equal(&View().m_vEye, &vEye));
  EXPECT_EQ(m_Camera.m_dwStateFlags, 0u);
  GetGameModeState().ClearFlagBits(kGameModeFlagDemo);
  EXPECT_TRUE(m_Camera.HandleInput(kLookAt, kFacingPlusZ));  // the reset button, first in line
  EXPECT_NE(m_Camera.m_dwStateFlags & kCameraStatePitchReset, 0u);
}

// With the motion row's bit 16 the stick keeps the eye within 80 degrees of behind the
// player, and a camera that is already outside is brought back to the nearer limit.
TEST_F(PlayerCameraInputTest, AYawLimitedRowKeepsTheEyeWithinEightyDegreesOfBehind) {
  m_Camera.m_dwMotionFlags = kCameraMotionRowBit16;
  Place(S_VECTOR4{0.0f, 300.0f, -600.0f, 1.0f}, kLookAt);  // straight behind a player facing +z
  const float fLimit = 80.0f * kDegree;
  for (const uint64_t qwX : {uint64_t{254}, uint64_t{0}}) {
    float fWidest = 0.0f;
    for (int i = 0; i < 60; ++i) {
      SetStick(qwX, 127);
      ASSERT_TRUE(m_Camera.HandleInput(kLookAt, kFacingPlusZ));
      const float fAround = Wrap(Heading(View().m_vEye, kLookAt) - kPi);
      EXPECT_LE(std::fabs(fAround), fLimit + 1e-3f);
      fWidest = std::fmax(fWidest, std::fabs(fAround));
    }
    EXPECT_NEAR(fWidest, fLimit, 1e-3f);
  }
  // Without the row bit the stick goes all the way round.
  m_Camera.m_dwMotionFlags = 0;
  for (int i = 0; i < 60; ++i) {
    SetStick(254, 127);
    m_Camera.HandleInput(kLookAt, kFacingPlusZ);
  }
  EXPECT_GT(std::fabs(Wrap(Heading(View().m_vEye, kLookAt) - kPi)), fLimit + 0.1f);
  // Outside the limit: the first limited step returns to it.
  m_Camera.m_dwMotionFlags = kCameraMotionRowBit16;
  SetStick(127 + 70, 127);
  ASSERT_TRUE(m_Camera.HandleInput(kLookAt, kFacingPlusZ));
  EXPECT_NEAR(std::fabs(Wrap(Heading(View().m_vEye, kLookAt) - kPi)), fLimit, 1e-3f);
}

TEST_F(PlayerCameraInputTest, DuringThePartysFirstFramesTheVerticalAxisIsIdleAndManualSettingsClear) {
  Place(S_VECTOR4{0.0f, 300.0f, -600.0f, 1.0f}, kLookAt);
  m_Camera.m_dwPartyFlag = 1;
  m_Camera.m_dwPartyFrames = 479;
  m_Camera.m_fManualPitch = -0.3f;
  m_Camera.m_fManualHeight = 200.0f;
  const S_VECTOR4 vEye = View().m_vEye;
  SetStick(127, 0);
  EXPECT_FALSE(m_Camera.HandleInput(kLookAt, kFacingPlusZ));
  EXPECT_TRUE(Vec4Equal(&View().m_vEye, &vEye));
  SetStick(254, 0);  // the horizontal axis still turns, and the manual settings clear
  EXPECT_TRUE(m_Camera.HandleInput(kLookAt, kFacingPlusZ));
  EXPECT_NEAR(View().m_vEye.y, vEye.y, 0.05f);
  EXPECT_EQ(m_Camera.m_fManualPitch, kCameraUnset);
  EXPECT_EQ(m_Camera.m_fManualHeight, kCameraUnset);
  m_Camera.m_dwPartyFrames = 480;
  SetStick(127, 0);
  EXPECT_TRUE(m_Camera.HandleInput(kLookAt, kFacingPlusZ));
  EXPECT_GT(View().m_vEye.y, vEye.y + 1.0f);
}

// In the swing behind the stick sets the swing's distance, height and yaw offset.
TEST_F(PlayerCameraInputTest, TheSwingInputSetsTheSwingAndItsResetUnsetsDistanceAndHeight) {
  m_Camera.SetMode(kCameraModeSwingBehind);
  Place(S_VECTOR4{0.0f, 150.0f, -500.0f, 1.0f}, kLookAt);
  SetStick(254, 0);
  ASSERT_TRUE(m_Camera.HandleSwingInput(kLookAt, kFacingPlusZ));
  EXPECT_NEAR(m_Camera.m_fSwingDistance,
              std::hypot(View().m_vEye.x - kLookAt.x, View().m_vEye.z - kLookAt.z), 1e-3f);
  EXPECT_NEAR(m_Camera.m_fSwingHeight, View().m_vEye.y - kLookAt.y, 1e-3f);
  EXPECT_NEAR(m_Camera.m_fSwingYawOffset, Wrap(-View().GetYaw()), 1e-5f);
  EXPECT_GT(m_Camera.m_fSwingYawOffset, 0.0f);
  SetStick(127, 127);
  GetInputRecord(0).pressed = InputBit(kInputBitResetCamera);
  ASSERT_TRUE(m_Camera.HandleSwingInput(kLookAt, kFacingPlusZ));
  EXPECT_EQ(m_Camera.m_fSwingDistance, kCameraUnset);
  EXPECT_EQ(m_Camera.m_fSwingHeight, kCameraUnset);
  EXPECT_NE(m_Camera.m_fSwingYawOffset, kCameraUnset);
}

// A stick turn that would put the stage close in front of the look-at point is undone;
// one that hides it behind something farther away stands.
TEST_F(PlayerCameraInputTest, AStickTurnThatHidesTheLookAtCloseInFrontIsUndone) {
  struct S_CASE {
    float fWallZ;
    bool bUndone;
  };
  for (const S_CASE c : {S_CASE{-90.0f, true}, S_CASE{-290.0f, false}}) {
    SCOPED_TRACE(c.fWallZ);
    m_World.Clear();
    m_World.AddBox(-300.0f, 0.0f, c.fWallZ - 10.0f, -3.0f, 1000.0f, c.fWallZ);
    m_Camera.Reset(0);
    Place(S_VECTOR4{0.0f, 200.0f, -600.0f, 1.0f}, kLookAt);
    const S_VECTOR4 vEye = View().m_vEye;
    SetStick(254, 127);
    EXPECT_TRUE(m_Camera.HandleInput(kLookAt, kFacingPlusZ));
    EXPECT_EQ(Vec4Equal(&View().m_vEye, &vEye), c.bUndone);
  }
}

// A turn that brings a wall close beside the near plane, on the side the eye is
// turning toward, is undone without counting as input.
TEST_F(PlayerCameraInputTest, ATurnIntoAWallBesideTheNearPlaneIsUndone) {
  m_World.AddBox(-90.0f, 0.0f, -700.0f, -60.0f, 1000.0f, -400.0f);
  struct S_CASE {
    uint64_t qwX;
    bool bActs;
  };
  for (const S_CASE c : {S_CASE{254, false}, S_CASE{0, true}}) {
    SCOPED_TRACE(c.qwX);
    m_Camera.Reset(0);
    Place(S_VECTOR4{0.0f, 200.0f, -600.0f, 1.0f}, kLookAt);
    const S_VECTOR4 vEye = View().m_vEye;
    SetStick(c.qwX, 127);
    EXPECT_EQ(m_Camera.HandleInput(kLookAt, kFacingPlusZ), c.bActs);
    EXPECT_EQ(Vec4Equal(&View().m_vEye, &vEye), !c.bActs);
  }
}

// The reset button brings the pitch back toward the profile's, 3 degrees a frame,
// until it is within 5 degrees; the manual settings are forgotten.
TEST_F(PlayerCameraInputTest, TheResetButtonStepsThePitchBackToTheProfile) {
  const float fDown = 41.0f * kDegree;
  Place(S_VECTOR4{0.0f, 100.0f + 600.0f * std::tan(fDown), -600.0f, 1.0f}, kLookAt);
  m_Camera.m_fManualPitch = -fDown;
  m_Camera.m_fManualHeight = 500.0f;
  GetInputRecord(0).pressed = InputBit(kInputBitResetCamera);
  ASSERT_TRUE(m_Camera.HandleInput(kLookAt, kFacingPlusZ));
  EXPECT_EQ(m_Camera.m_fManualPitch, kCameraUnset);
  EXPECT_EQ(m_Camera.m_fManualHeight, kCameraUnset);
  EXPECT_FLOAT_EQ(m_Camera.m_fPitchResetGoal, kOrdinaryProfile.fPitch);
  int nFrames = 0;
  float fPitch = View().GetPitch();
  while (!m_Camera.StepPitchReset(kLookAt) && nFrames < 30) {
    EXPECT_NEAR(View().GetPitch() - fPitch, 3.0f * kDegree, 1e-4f);
    fPitch = View().GetPitch();
    ++nFrames;
  }
  EXPECT_EQ(nFrames, 9);  // 30 degrees off: nine steps leave 3
  EXPECT_NEAR(View().GetPitch(), kOrdinaryProfile.fPitch - 3.0f * kDegree, 1e-4f);
  EXPECT_EQ(m_Camera.m_dwStateFlags & kCameraStatePitchReset, 0u);
  EXPECT_TRUE(m_Camera.StepPitchReset(kLookAt));
}

TEST_F(PlayerCameraInputTest, TheOrbitKeepsTheEyeAboveTheGroundAndBelowTheRoof) {
  // Flat ground at 0: the eye stops 30 above it.
  Place(S_VECTOR4{0.0f, 60.0f, -600.0f, 1.0f}, kLookAt);
  m_Camera.OrbitEye(kLookAt, 0.5f, 0.0f);
  EXPECT_NEAR(View().GetPitch(), std::atan2(100.0f - 30.0f, 600.0f), 1e-4f);
  EXPECT_GE(View().m_vEye.y, 30.0f);
  // A roof at 400 over the look-at point: the eye stops 50 below it.
  m_World.AddBox(-2000.0f, 400.0f, -2000.0f, 2000.0f, 420.0f, 2000.0f);
  Place(S_VECTOR4{0.0f, 300.0f, -600.0f, 1.0f}, kLookAt);
  m_Camera.OrbitEye(kLookAt, -0.8f, 0.0f);
  EXPECT_NEAR(View().GetPitch(), std::atan2(100.0f - 350.0f, 600.0f), 1e-4f);
  EXPECT_LE(View().m_vEye.y, 350.0f);
  EXPECT_NEAR(Vec3Distance(&View().m_vEye, &kLookAt), std::hypot(200.0f, 600.0f), 0.05f);
}

TEST_F(PlayerCameraInputTest, AnEyeStraightAboveTheLookAtTurnsWithoutNaN) {
  Place(S_VECTOR4{0.0f, 700.0f, 0.0f, 1.0f}, S_VECTOR4{0.0f, 700.0f, 300.0f, 1.0f});
  m_Camera.OrbitEye(kLookAt, 0.2f, 0.3f);
  EXPECT_TRUE(Finite(View().m_vEye));
  EXPECT_TRUE(Finite(View().m_vTarget));
  EXPECT_TRUE(std::isfinite(View().GetPitch()));
}

// The turn-behind button swings the eye behind the player in twelve even steps and
// blocks all other input meanwhile; it ends at once when the eye is already there.
TEST_F(PlayerCameraInputTest, TheTurnBehindTakesTwelveFramesAndEndsEarlyWhenAlreadyBehind) {
  Place(S_VECTOR4{600.0f, 300.0f, 0.0f, 1.0f}, kLookAt);  // beside a player facing +z
  GetInputRecord(0).held = InputBit(kInputBitBlock);
  ASSERT_TRUE(m_Camera.HandleInput(kLookAt, kFacingPlusZ));
  EXPECT_NE(m_Camera.m_dwStateFlags & kCameraStateTurnBehind, 0u);
  EXPECT_NEAR(m_Camera.m_fTurnStep, kPi / 2.0f / 12.0f, 1e-5f);
  SetStick(254, 0);
  EXPECT_FALSE(m_Camera.HandleInput(kLookAt, kFacingPlusZ));  // blocked while turning
  int nFrames = 0;
  while (!m_Camera.StepTurnBehind(kLookAt) && nFrames < 20) ++nFrames;
  EXPECT_EQ(nFrames, 12);
  EXPECT_NEAR(Wrap(Heading(View().m_vEye, kLookAt) - kPi), 0.0f, kDegree);
  EXPECT_EQ(m_Camera.m_dwStateFlags & kCameraStateTurnBehind, 0u);

  // Already within a degree of behind: the first step ends it.
  m_Camera.Reset(0);
  Place(S_VECTOR4{5.0f, 300.0f, -600.0f, 1.0f}, kLookAt);
  m_Camera.StartTurnBehind(kLookAt, kFacingPlusZ);
  const S_VECTOR4 vEye = View().m_vEye;
  EXPECT_TRUE(m_Camera.StepTurnBehind(kLookAt));
  EXPECT_TRUE(Vec4Equal(&View().m_vEye, &vEye));
}

// The turn-behind button acts through the whole camera step, unless the actor's
// motion row holds the camera (flag word A bit 14 or flag word B bit 24).
TEST_F(PlayerCameraInputTest, MotionRowsThatHoldTheCameraRefuseTheTurnBehindButton) {
  struct S_CASE {
    uint32_t dwFlagsA, dwFlagsB;
    bool bTurns;
  };
  for (const S_CASE c : {S_CASE{0, 0, true}, S_CASE{1u << 14, 0, false}, S_CASE{0, 1u << 24, false},
                         S_CASE{1u << 13, 1u << 23, true}}) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.dwFlagsA << " " << c.dwFlagsB);
    CSnapshotActor actor;
    actor.m_Snapshot.dwMotionFlagsA = c.dwFlagsA;
    actor.m_Snapshot.dwMotionFlagsB = c.dwFlagsB;
    m_Camera.Reset(0);
    Place(S_VECTOR4{600.0f, 300.0f, 0.0f, 1.0f}, kLookAt);
    GetInputRecord(0).held = InputBit(kInputBitBlock);
    m_Camera.Update();
    EXPECT_EQ((m_Camera.m_dwStateFlags & kCameraStateTurnBehind) != 0, c.bTurns);
  }
}

TEST_F(PlayerCameraInputTest, MotionsThatAskForItTurnTheCameraBehindWhenItFacesAway) {
  Place(S_VECTOR4{600.0f, 300.0f, 100.0f, 1.0f}, kLookAt);  // looking across the player's facing
  m_Camera.CheckAutoTurnBehind(kLookAt, kFacingPlusZ);
  EXPECT_EQ(m_Camera.m_dwStateFlags & kCameraStateTurnBehind, 0u);  // no row bit 16
  m_Camera.m_dwMotionFlags = kCameraMotionRowBit16;
  m_Camera.CheckAutoTurnBehind(kLookAt, kFacingPlusZ);
  EXPECT_NE(m_Camera.m_dwStateFlags & kCameraStateTurnBehind, 0u);
  m_Camera.Reset(0);
  m_Camera.m_dwMotionFlags = kCameraMotionRowBit16;
  Place(S_VECTOR4{600.0f, 300.0f, -100.0f, 1.0f}, kLookAt);  // less than 90 degrees off
  m_Camera.CheckAutoTurnBehind(kLookAt, kFacingPlusZ);
  EXPECT_EQ(m_Camera.m_dwStateFlags & kCameraStateTurnBehind, 0u);
}

}  // namespace player_camera_input_test
}  // namespace
}  // namespace view_test
