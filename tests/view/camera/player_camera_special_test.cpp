// The player camera's special modes run through the camera's frame step: the swing
// behind, the pair and node-pair views, the arrival view and the impact view.
#include <gtest/gtest.h>

#include <cmath>

#include "app/screen_fade.h"
#include "battle/core/game_mode_state.h"
#include "engine/system/math_values.h"
#include "tests/view/camera/player_camera_fixture.h"
#include "view/camera/player_camera.h"
#include "view/camera/player_camera_math.h"

namespace {
// A namespace of its own: its file-local names are also its unity batch neighbours'.
namespace player_camera_special_test {

using camera_math::HorizontalDistance;
using camera_math::Length3;
using camera_math::Sub;
using camera_math::WrapAngle;
using view_test::PlayerCameraTest;

using zeb2::kPi;
// Where the look-at point of an actor at rest on flat ground at the origin lies.
constexpr float kRestLookAtY = 58.9f;

// Heading of b seen from a.
float Heading(const S_VECTOR4& a, const S_VECTOR4& b) { return std::atan2(b.x - a.x, b.z - a.z); }

// Builds the matrix for row vectors: the diagonal is 1 and the translation sits in elements 12 to
// 14. v.w goes to the corner, so callers pass a point with w 1 to get a plain translation.
S_MATRIX44 TranslationMatrix(const S_VECTOR4& v) {
  S_MATRIX44 m{};
  m.m[0] = m.m[5] = m.m[10] = 1.0f;
  m.m[12] = v.x;
  m.m[13] = v.y;
  m.m[14] = v.z;
  m.m[15] = v.w;
  return m;
}

// Effects that count weather respawns and hand out a fixed instance for type 123.
class ImpactEffects : public view_test::EffectDouble {
 public:
  // Handles name the type in the low 16 bits and the instance in the high 16.
  uint32_t AcquireEffect(uint32_t dwType) override {
    // Counted before the answer is chosen, so a failed request counts too. Instance 4 of type 123
    // gives 4 * 65536 + 123 = 262267; a negative nInstance gives all bits set, the answer for no
    // free instance.
    ++nAcquired;
    EXPECT_EQ(dwType, 123u);
    return nInstance < 0 ? 0xFFFFFFFFu : (static_cast<uint32_t>(nInstance) << 16) | dwType;
  }
  // Rebuilds the expected handle from nInstance. With nInstance at -1 that is 0xFFFF007B, not the
  // 0xFFFFFFFF that AcquireEffect returned, so starting a failed handle trips this check as well
  // as the count.
  void StartAcquiredEffectForPlayer(uint32_t dwHandle, float fScale, uint32_t dwPlayer) override {
    ++nStartedCount;
    EXPECT_EQ(dwHandle, (static_cast<uint32_t>(nInstance) << 16) | 123u);
    EXPECT_EQ(fScale, 1.0f);
    EXPECT_EQ(dwPlayer, 0u);
  }
  void RespawnWeatherParticles() override { ++nRespawns; }
  int32_t nInstance = -1;
  int nAcquired = 0;
  int nStartedCount = 0;
  int nRespawns = 0;
};

// A screen fade that records the fades started.
class FadeRecorder : public IScreenFade {
 public:
  void StartFade(int32_t nDirection, float fSeconds) override {
    ++nStarts;
    nLastDirection = nDirection;
    fLastSeconds = fSeconds;
  }
  void Update() override {}
  void Draw() override {}
  // Reports a finished fade at once, so code that polls the fade has nothing to wait for.
  bool IsFinished() override { return true; }
  int nStarts = 0;
  // Starts at -1 because 0 is the direction the arrival test expects; a fade that was never
  // started cannot pass for a fade-in.
  int32_t nLastDirection = -1;
  float fLastSeconds = 0.0f;
};

using PlayerCameraSpecialTest = PlayerCameraTest;

// --- mode 0: swing behind --------------------------------------------------------------------------

TEST_F(PlayerCameraSpecialTest, TheSwingBehindClosesTo500BehindAndThenHoldsTheChosenView) {
  m_Actor.snapshot.dwActorFlags = 1u << 2;  // the actor asks for the swing behind
  m_Actor.snapshot.vRotation = S_VECTOR4{0.0f, 0.5f, 0.0f, 0.0f};
  // Seen from the actor the eye lies at heading atan2(300, 848.5), about 0.34, close to the facing
  // of 0.5. The goal behind is 0.5 - pi, so the camera has nearly a half turn to make besides
  // closing from 900 to 500.
  PlaceCamera(S_VECTOR4{300.0f, 400.0f, 848.5f, 1.0f}, S_VECTOR4{0.0f, 60.0f, 0.0f, 1.0f});  // 900 away, in front
  const S_VECTOR4 vActor = m_Actor.snapshot.vPosition;
  int nFrames = 0;
  for (; nFrames < 60; ++nFrames) {
    m_Camera.Update();
    ASSERT_EQ(m_Camera.m_dwMode, kCameraModeSwingBehind);
    // Both distance and heading must be near their goals before the loop stops. The heading
    // difference is wrapped because headings near pi and -pi are the same direction. If the goal
    // is never met, nFrames reaches 60 and the check after the loop fails.
    if (std::fabs(HorizontalDistance(m_View.m_vEye, vActor) - 500.0f) < 5.0f &&
        std::fabs(WrapAngle(Heading(vActor, m_View.m_vEye) - (0.5f - kPi))) < 0.02f) {
      break;
    }
  }
  EXPECT_LT(nFrames, 48) << "a few dozen frames";
  // The loop stopped at a tolerance of 5 units; these extra frames let the remaining error die out
  // so the checks below can ask for 1 unit and for the settled flag.
  for (int i = 0; i < 20; ++i) m_Camera.Update();
  EXPECT_NEAR(HorizontalDistance(m_View.m_vEye, vActor), 500.0f, 1.0f);
  EXPECT_NEAR(m_View.m_vEye.y, kRestLookAtY + 70.0f, 1.0f);
  EXPECT_NE(m_Camera.m_dwStateFlags & kCameraStateSwingSettled, 0u);
  // The target is pulled toward the look-at point: it lies between eye and actor.
  EXPECT_LT(HorizontalDistance(m_View.m_vTarget, vActor), 500.0f);

  // What the stick stored is held instead of the default.
  m_Camera.m_fSwingDistance = 800.0f;
  // The three settings are written while the mode is running, since a mode change would set them
  // back to FLT_MAX, which stands for unset.
  m_Camera.m_fSwingHeight = 250.0f;
  m_Camera.m_fSwingYawOffset = 0.4f;
  for (int i = 0; i < 60; ++i) m_Camera.Update();
  EXPECT_EQ(m_Camera.m_dwMode, kCameraModeSwingBehind);
  EXPECT_NEAR(HorizontalDistance(m_View.m_vEye, vActor), 800.0f, 1.0f);
  EXPECT_NEAR(m_View.m_vEye.y, kRestLookAtY + 250.0f, 1.0f);
  // The yaw offset adds to the actor's facing: 0.5 + 0.4 - pi is about -2.24, the heading of the
  // eye seen from the actor.
  EXPECT_NEAR(WrapAngle(Heading(vActor, m_View.m_vEye) - (0.5f + 0.4f - kPi)), 0.0f, 0.02f);
}

// --- mode 2: pair view -------------------------------------------------------------------------------

TEST_F(PlayerCameraSpecialTest, ThePairViewTurnsFor20FramesThenClosesBy3UntilFrame159) {
  m_Actor.snapshot.nMotion = 416;
  m_Actor.snapshot.bHasParent = 1;
  m_Actor.snapshot.parent.vPosition = S_VECTOR4{200.0f, 0.0f, 0.0f, 1.0f};
  PlaceCamera(S_VECTOR4{0.0f, 300.0f, -1200.0f, 1.0f}, S_VECTOR4{0.0f, 100.0f, 0.0f, 1.0f});
  // Halfway between the actor at the origin and the parent at x 200, lifted by 100. The eye starts
  // sqrt(100 * 100 + 1200 * 1200), about 1204, away from it horizontally.
  const S_VECTOR4 vCentre{100.0f, 100.0f, 0.0f, 1.0f};
  // The centre's distance keeps during the turn; the eye ends looking across the pair's
  // line (heading pi from the eye to the centre, for a parent along +x).
  const float fRadius = HorizontalDistance(m_View.m_vEye, vCentre);
  for (uint32_t k = 0; k < 20; ++k) {
    m_Camera.Update();
    ASSERT_NEAR(HorizontalDistance(m_View.m_vEye, vCentre), fRadius, 0.05f) << k;
    ASSERT_NEAR(m_View.m_vEye.y, 300.0f, 1e-3f) << k;
  }
  EXPECT_NEAR(m_Camera.m_vPairCentre.x, 100.0f, 1e-4f);
  EXPECT_NEAR(m_Camera.m_vPairCentre.y, 100.0f, 1e-4f);
  // The absolute value is taken because pi and -pi are the same heading and rounding may give
  // either. The centre then lies toward -z from the eye, so the eye has moved to the +z side of
  // the pair.
  EXPECT_NEAR(std::fabs(WrapAngle(Heading(m_View.m_vEye, vCentre))), kPi, 1e-3f);

  // Closing in: each frame 3 units nearer the look-at point (taken from the actor at
  // rest: the origin lifted to kRestLookAtY) while farther than 200, until frame 159.
  const S_VECTOR4 vLookAt{0.0f, kRestLookAtY, 0.0f, 1.0f};
  for (uint32_t k = 20; k < 160; ++k) {
    // Measured before the step, so each frame is compared with the one before it and errors do not
    // add up. The turn leaves the eye about 1232 away; 140 steps of 3 take off 420, so the limit
    // of 200 is not reached here.
    const float d = Length3(Sub(vLookAt, m_View.m_vEye));
    m_Camera.Update();
    ASSERT_NEAR(Length3(Sub(vLookAt, m_View.m_vEye)), d - 3.0f, 1e-2f) << k;
  }
  const S_VECTOR4 vEye = m_View.m_vEye;
  // These updates bring the total to 200, which is still within the run of the pair view; that is
  // why the mode can be checked again below.
  for (uint32_t k = 160; k < 200; ++k) m_Camera.Update();
  EXPECT_NEAR(Length3(Sub(m_View.m_vEye, vEye)), 0.0f, 1e-3f) << "still after frame 159";
  EXPECT_EQ(m_Camera.m_dwMode, kCameraModePairView);
}

// The turn keeps the eye 350 from a centre that is 50 off the actor, so closing starts at most 400
// from the look-at point. The 200 units left need at most 67 steps of 3, well within the 140
// closing frames.
TEST_F(PlayerCameraSpecialTest, ThePairViewStopsClosingAt200) {
  m_Actor.snapshot.nMotion = 416;
  m_Actor.snapshot.bHasParent = 1;
  m_Actor.snapshot.parent.vPosition = S_VECTOR4{0.0f, 0.0f, 100.0f, 1.0f};
  PlaceCamera(S_VECTOR4{0.0f, kRestLookAtY, -300.0f, 1.0f}, S_VECTOR4{0.0f, 100.0f, 0.0f, 1.0f});
  const S_VECTOR4 vLookAt{0.0f, kRestLookAtY, 0.0f, 1.0f};
  for (uint32_t k = 0; k < 160; ++k) m_Camera.Update();
  const float d = Length3(Sub(vLookAt, m_View.m_vEye));
  EXPECT_LE(d, 200.0f);
  // A step is taken while the distance is above 200, so the last one starts just above 200 and
  // ends above 197. The two bounds together show that closing stopped at the limit and not earlier
  // or later.
  EXPECT_GT(d, 197.0f);
}

// Three updates but two ship moves: the first frame sets the centre at (100, 100, 0), and the next
// two each add (10, 0, -4), giving x 120 and z -8 with the height unchanged.
TEST_F(PlayerCameraSpecialTest, ThePairCentreRidesWithTheShipFromTheSecondFrame) {
  m_Actor.snapshot.nMotion = 416;
  m_Actor.snapshot.bHasParent = 1;
  m_Actor.snapshot.parent.vPosition = S_VECTOR4{200.0f, 0.0f, 0.0f, 1.0f};
  m_Actor.snapshot.byShipBinding = 5;
  m_Actor.vShipMove = S_VECTOR4{10.0f, 0.0f, -4.0f, 0.0f};
  PlaceCamera(S_VECTOR4{0.0f, 300.0f, -1200.0f, 1.0f}, S_VECTOR4{0.0f, 100.0f, 0.0f, 1.0f});
  for (int i = 0; i < 3; ++i) m_Camera.Update();
  EXPECT_NEAR(m_Camera.m_vPairCentre.x, 120.0f, 1e-3f);
  EXPECT_NEAR(m_Camera.m_vPairCentre.z, -8.0f, 1e-3f);
  EXPECT_NEAR(m_Camera.m_vPairCentre.y, 100.0f, 1e-3f);
}

// --- mode 3: node pair view --------------------------------------------------------------------------

TEST_F(PlayerCameraSpecialTest, TheNodePairViewFramesThePairFromItsRowsAngleAndHeight) {
  // One row of expected framing: the angle in radians is added to the heading of the line between
  // the nodes, and the height is measured from the actor's node to the eye.
  struct S_CASE {
    uint8_t byThirdType;
    float fAngle;
    float fEyeHeight;
  };
  const S_CASE aCases[] = {{13, -0.34906584f, 0.0f}, {5, 0.78539819f, 200.0f}};
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(static_cast<int>(c.byThirdType));
    m_Camera.Reset(0);
    // Reset binds the camera to a view of the battle view set, so the fixture's own view has to be
    // bound again before the next Update.
    m_Camera.m_pView = &m_View;
    const S_VECTOR4 vNode{0.0f, 150.0f, 0.0f, 1.0f};
    m_Actor.snapshot.byThirdType = c.byThirdType;
    m_Actor.snapshot.bFollowUp418 = 1;
    m_Actor.snapshot.bModelPosed = 1;
    m_Actor.snapshot.bHasNode1 = 1;
    m_Actor.snapshot.mNode1 = TranslationMatrix(vNode);
    m_Actor.snapshot.bHasParent = 1;
    m_Actor.snapshot.parent.bHasNode1 = 1;
    m_Actor.snapshot.parent.vNode1 = S_VECTOR4{100.0f, 150.0f, 0.0f, 1.0f};  // along +x
    PlaceCamera(S_VECTOR4{0.0f, 400.0f, -700.0f, 1.0f}, vNode);
    // The turn has to be over after these frames. The expected headings are pi/2 - 0.349, about
    // 1.22, for the first row and pi/2 + 0.785, about 2.36, for the second.
    for (int i = 0; i < 36; ++i) {
      m_Camera.Update();
      ASSERT_EQ(m_Camera.m_dwMode, kCameraModeNodePairView);
    }
    // After the turn the heading from the eye to the node is the line's heading (+x:
    // pi/2) plus the row's angle; it then stays.
    EXPECT_NEAR(WrapAngle(Heading(m_View.m_vEye, vNode) - (kPi / 2.0f + c.fAngle)), 0.0f, 1e-3f);
    // Distance and height take longer than the turn. The eye starts 700 away at height 400 and
    // must come to about 450 away, at height 150 for the first row and 350 for the second.
    for (int i = 0; i < 150; ++i) m_Camera.Update();
    EXPECT_NEAR(WrapAngle(Heading(m_View.m_vEye, vNode) - (kPi / 2.0f + c.fAngle)), 0.0f, 1e-3f);
    EXPECT_NEAR(HorizontalDistance(m_View.m_vEye, vNode), 450.0f, 10.0f);
    EXPECT_NEAR(m_View.m_vEye.y, vNode.y + c.fEyeHeight, 0.5f);
  }
}

// Actor and parent stand on the same spot, so the line between them has no length and no heading
// of its own. The turn step and the eye must still come out finite.
TEST_F(PlayerCameraSpecialTest, NodeViewsWithoutNodeMatricesUseTheActorsPosition) {
  m_Actor.snapshot.vPosition = S_VECTOR4{10.0f, 0.0f, 20.0f, 1.0f};
  m_Actor.snapshot.bFollowUp418 = 1;
  m_Actor.snapshot.bHasParent = 1;
  m_Actor.snapshot.parent.vPosition = S_VECTOR4{10.0f, 0.0f, 20.0f, 1.0f};  // same spot
  PlaceCamera(S_VECTOR4{0.0f, 300.0f, -600.0f, 1.0f}, S_VECTOR4{0.0f, 60.0f, 0.0f, 1.0f});
  m_Camera.Update();
  EXPECT_FLOAT_EQ(m_Camera.m_vNodePoint.x, 10.0f);
  EXPECT_FLOAT_EQ(m_Camera.m_vNodePoint.z, 20.0f);
  EXPECT_TRUE(std::isfinite(m_Camera.m_fNodeStep));
  EXPECT_TRUE(camera_math::IsFinite(m_View.m_vEye));

  // Just the address matters as a trigger. It is static so that it stays valid for as long as the
  // camera holds the pointer.
  static int kTrigger;
  m_Camera.StartImpactView(&kTrigger);
  // The impact offsets are kept relative to the actor at (10, 0, 20). As differences of two points
  // they carry w 0.
  EXPECT_FLOAT_EQ(m_Camera.m_vImpactEyeOffset.x, m_View.m_vEye.x - 10.0f);
  EXPECT_FLOAT_EQ(m_Camera.m_vImpactTargetOffset.z, m_View.m_vTarget.z - 20.0f);
  EXPECT_FLOAT_EQ(m_Camera.m_vImpactEyeOffset.w, 0.0f);
}

// --- mode 10: arrival view ---------------------------------------------------------------------------

TEST_F(PlayerCameraSpecialTest, TheArrivalViewAtFrame30Is800Behind525AboveAnd850WhenRiding) {
  ImpactEffects effects;
  RegisterViewEffectServices(&effects);
  FadeRecorder fade;
  IScreenFade* pSavedFade = GetScreenFade();
  RegisterScreenFade(&fade);
  // The end of the arrival view writes to this global request word, so it is saved here and put
  // back with the fade and the effect services. Those hold pointers to locals of this test and
  // must not outlive it.
  const uint32_t dwSavedClears = GetGameModeState().m_dwClearRequests;
  struct S_CASE {
    bool bRiding;
    float fBehind;
  };
  for (const S_CASE c : {S_CASE{false, 800.0f}, S_CASE{true, 850.0f}}) {
    SCOPED_TRACE(c.bRiding);
    effects.nRespawns = 0;
    fade.nStarts = 0;
    GetGameModeState().SetFlagBits(kGameModeFlagOpeningCamera);
    m_Camera.Reset(0);
    m_Camera.m_pView = &m_View;
    m_Actor.snapshot.bHasMount = c.bRiding ? 1 : 0;
    m_Actor.snapshot.vPosition = S_VECTOR4{100.0f, 200.0f, 50.0f, 1.0f};
    m_Actor.snapshot.vRotation = S_VECTOR4{0.0f, kPi / 2.0f, 0.0f, 0.0f};  // facing +x
    // The eye starts far from the expected path, so the first frame's checks show that the view
    // places the eye itself instead of easing from where it was.
    PlaceCamera(S_VECTOR4{0.0f, 5000.0f, 0.0f, 1.0f}, S_VECTOR4{0.0f, 0.0f, 0.0f, 1.0f});
    m_Camera.Update();
    EXPECT_NEAR(m_View.m_vEye.x, 100.0f - 1000.0f, 1e-2f);
    EXPECT_NEAR(m_View.m_vEye.y, 200.0f + 1500.0f, 1e-2f);
    EXPECT_EQ(effects.nRespawns, 1) << "weather placed anew at the first frame only";
    EXPECT_EQ(fade.nStarts, 1);
    EXPECT_EQ(fade.nLastDirection, 0) << "a fade-in";
    EXPECT_FLOAT_EQ(fade.fLastSeconds, 0.5f);
    for (int i = 1; i <= 30; ++i) m_Camera.Update();
    // The distance behind falls evenly: 1000, 800, 600 at frames 0, 30 and 60, or 1000, 850, 700
    // when riding. The height over the actor does not: 1500, 525, 200, so halfway a quarter of the
    // 1300 drop is left.
    EXPECT_NEAR(m_View.m_vEye.x, 100.0f - c.fBehind, 1e-2f);
    EXPECT_NEAR(m_View.m_vEye.z, 50.0f, 1e-2f);
    EXPECT_NEAR(m_View.m_vEye.y, 200.0f + 525.0f, 1e-2f);
    EXPECT_FLOAT_EQ(m_View.m_vTarget.y, 260.0f);
    // Frame 60 is the last one of this view; a further update would end it and change the mode.
    for (int i = 31; i <= 60; ++i) m_Camera.Update();
    EXPECT_NEAR(m_View.m_vEye.x, 100.0f - (c.bRiding ? 700.0f : 600.0f), 1e-2f);
    EXPECT_NEAR(m_View.m_vEye.y, 400.0f, 1e-2f);
    EXPECT_EQ(effects.nRespawns, 1);
    EXPECT_EQ(fade.nStarts, 1);
  }
  RegisterScreenFade(pSavedFade);
  GetGameModeState().ClearFlagBits(kGameModeFlagOpeningCamera);
  GetGameModeState().m_dwClearRequests = dwSavedClears;
  RegisterViewEffectServices(&m_Effects);
}

// --- mode 11: impact view ----------------------------------------------------------------------------

TEST_F(PlayerCameraSpecialTest, TheImpactViewCloses30AFrameFor20FramesThenHolds11) {
  ImpactEffects effects;
  RegisterViewEffectServices(&effects);
  for (const int32_t nInstance : {-1, 4}) {
    SCOPED_TRACE(nInstance);
    effects.nInstance = nInstance;
    effects.nAcquired = effects.nStartedCount = 0;
    m_Camera.Reset(0);
    m_Camera.m_pView = &m_View;
    m_Actor.snapshot.nMotion = 5;
    // Level with the look-at point (the full 60 lift), 1000 away.
    const float fLookAtY = kRestLookAtY + 60.0f;
    // With eye and look-at point at the same height and x, the whole approach runs along z, so the
    // step can be read from z alone. Twenty steps of 30 end at -400, still outside the 350 limit.
    PlaceCamera(S_VECTOR4{0.0f, fLookAtY, -1000.0f, 1.0f}, S_VECTOR4{0.0f, fLookAtY, 0.0f, 1.0f});
    static int kTrigger;
    m_Camera.StartImpactView(&kTrigger);
    for (int k = 0; k < 20; ++k) {
      const float z = m_View.m_vEye.z;
      m_Camera.Update();
      ASSERT_NEAR(m_View.m_vEye.z - z, 30.0f, 1e-3f) << k;
    }
    const S_VECTOR4 vEye = m_View.m_vEye;
    // Frames 20 to 30 complete the 31 frames of the view. The mode is still the impact view after
    // the last of them, though the trigger has been let go by then.
    for (int k = 20; k < 31; ++k) {
      m_Camera.Update();
      ASSERT_EQ(m_Camera.m_dwMode, kCameraModeImpactView);
      ASSERT_NEAR(Length3(Sub(m_View.m_vEye, vEye)), 0.0f, 1e-3f) << k;
    }
    EXPECT_EQ(m_Camera.m_pImpactTrigger, nullptr);
    // A w of 1 in place of the 0 of a running view shows that the offset was put back when the
    // view ended.
    EXPECT_EQ(m_Camera.m_vImpactEyeOffset.w, 1.0f);
    EXPECT_EQ(effects.nAcquired, 1);
    EXPECT_EQ(effects.nStartedCount, nInstance >= 0 ? 1 : 0) << "no free instance starts no effect";
  }
  RegisterViewEffectServices(&m_Effects);
}

// The eye starts 340 from the look-at point, already inside the limit, so frames that would
// otherwise each move it 30 must leave it where it is.
TEST_F(PlayerCameraSpecialTest, TheImpactViewDoesNotCloseWithin350) {
  const float fLookAtY = kRestLookAtY + 60.0f;
  PlaceCamera(S_VECTOR4{0.0f, fLookAtY, -340.0f, 1.0f}, S_VECTOR4{0.0f, fLookAtY, 0.0f, 1.0f});
  static int kTrigger;
  m_Camera.StartImpactView(&kTrigger);
  for (int k = 0; k < 5; ++k) m_Camera.Update();
  EXPECT_NEAR(m_View.m_vEye.z, -340.0f, 1e-3f);
}

}  // namespace player_camera_special_test
}  // namespace
