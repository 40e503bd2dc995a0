// The player camera's record, entry step, mode selection, dispatch and end of frame:
// the look-at point, the requested mode and how modes end, the frozen camera while
// time stops, the look-at blend, the post effect, the ship follow, the obstacle pass
// and which stage pieces block the camera.
#include "view/camera/player_camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "tests/view/camera/player_camera_fixture.h"
#include "view/camera/camera_obstacle_list.h"
#include "view/stage_draw/stage_piece.h"
#include "view/core/view_set.h"

namespace {
// A namespace of its own: its file-local names are also its unity batch neighbours'.
namespace player_camera_test {

using view_test::PlayerCameraTest;
using view_test::ViewTest;

// pi / 180, radians in one degree.
constexpr float kDegree = 0.017453292f;

// --- the record ---------------------------------------------------------------------------------

TEST_F(ViewTest, ResetGivesEveryFieldItsDefaultAndBindsThePlayerView) {
  // The set has to exist before Reset, which takes the address of one of its player views.
  CBattleViewSet* pSet = CreateBattleViewSet();
  ASSERT_NE(pSet, nullptr);
  ASSERT_TRUE(pSet->Setup(kSceneBytes, false));

  CPlayerCamera camera;
  EXPECT_EQ(camera.m_PostEffect.m_dwKind, Effect::CPostEffectDispCtrl::kInactiveKind);
  // These fields are given values other than their defaults first, so that the checks below prove
  // Reset wrote them and not the constructor.
  camera.m_dwMode = 3;
  camera.m_nCrowdZoom = 77;
  camera.m_fManualPitch = 0.5f;
  camera.m_dwStateFlags = 0xff;
  camera.m_PostEffect.m_fValue = 4.0f;
  camera.Reset(1);
  // The player index picks the view: Reset(1) must bind the second entry.
  EXPECT_EQ(camera.m_pView, &pSet->m_aPlayerView[1]);
  EXPECT_EQ(camera.m_dwPlayer, 1u);
  EXPECT_EQ(camera.m_dwMode, kCameraModeNormal);
  EXPECT_EQ(camera.m_dwStateFlags, 0u);
  EXPECT_EQ(camera.m_nCrowdZoom, 0);
  // FLT_MAX marks a setting the player has not chosen, here and in the swing fields; 0 could not
  // serve because it is a valid pitch.
  EXPECT_EQ(camera.m_fManualPitch, FLT_MAX);
  EXPECT_EQ(camera.m_fSwingDistance, FLT_MAX);
  EXPECT_EQ(camera.m_fBandPosition, 0.5f);
  // A negative distance keeps the look-at blend off at first; AdjustLookAt has to bring it up to 0
  // before a jump of the point is smoothed.
  EXPECT_EQ(camera.m_fLookAtDistance, -1.0f);
  EXPECT_EQ(camera.m_vLastLookAt.w, 1.0f);
  EXPECT_EQ(camera.m_PostEffect.m_dwKind, 1u);
  EXPECT_EQ(camera.m_PostEffect.m_fValue, 0.0f);
  EXPECT_EQ(camera.m_pImpactTrigger, nullptr);
}

// --- the look-at point and the requested mode ----------------------------------------------------

TEST(CameraFollowUpMotion, TenLinksFrom418CountTheEleventhDoesNot) {
  // 418 -> 1000 -> 1001 -> ... -> 1010 -> 0.
  std::map<int32_t, int32_t> next{{418, 1000}};
  // 418 to 1000 is the first link, so 1009 is reached by the tenth and 1010 by the eleventh. That
  // puts the limit exactly between the last accepted motion and the first refused one.
  for (int32_t m = 1000; m < 1010; ++m) next[m] = m + 1;
  next[1010] = 0;
  // The lambda captures nothing, so it converts to a plain function pointer; the table travels
  // through pContext instead. A motion that is not in the table answers -1, as a motion with no
  // successor.
  auto pfnNext = [](const void* pContext, int32_t m) {
    const auto& table = *static_cast<const std::map<int32_t, int32_t>*>(pContext);
    const auto it = table.find(m);
    return it == table.end() ? -1 : it->second;
  };
  EXPECT_TRUE(TestCameraFollowUpMotion(418, pfnNext, &next));
  for (int32_t m = 1000; m <= 1009; ++m) {
    EXPECT_TRUE(TestCameraFollowUpMotion(m, pfnNext, &next)) << m;
  }
  EXPECT_FALSE(TestCameraFollowUpMotion(1010, pfnNext, &next));
  EXPECT_FALSE(TestCameraFollowUpMotion(0, pfnNext, &next));
  EXPECT_FALSE(TestCameraFollowUpMotion(5, pfnNext, &next));
  // A loop of next motions ends after ten links.
  std::map<int32_t, int32_t> loop{{418, 7}, {7, 418}};
  // Motion 9 is in neither entry of the loop, and 418 and 7 lead to each other for ever, so the
  // cap on links is what ends this search.
  EXPECT_FALSE(TestCameraFollowUpMotion(9, pfnNext, &loop));
}

// Requests are ranked: opening camera, motion 416, follow-up of 418, impact trigger, then the
// swing behind. When several hold at once the first in that order must win.
TEST_F(PlayerCameraTest, TheSituationPicksTheMode) {
  struct S_CASE {
    const char* pName;
    int16_t nMotion;
    uint8_t bFollowUp;
    uint32_t dwActorFlags;
    uint32_t dwGameFlags;
    bool bImpact;
    uint32_t dwMode;
  };
  static int kTrigger;
  // Each of the rows from the opening camera down to the impact trigger leaves the lower ranked
  // requests switched on, so a row passes just when its own request outranks them. Keep that
  // pattern when adding a mode.
  const S_CASE cases[] = {
      {"nothing asks", 1, 0, 0, 0, false, kCameraModeNormal},
      {"opening camera", 416, 1, 4, kGameModeFlagOpeningCamera, true, kCameraModeArrivalView},
      {"motion 416", 416, 1, 4, 0, true, kCameraModePairView},
      {"follow-up of 418", 5, 1, 4, 0, true, kCameraModeNodePairView},
      {"impact trigger", 5, 0, 4, 0, true, kCameraModeImpactView},
      {"actor flag bit 2", 5, 0, 4, 0, false, kCameraModeSwingBehind},
      {"motion 130", 130, 0, 0, 0, false, kCameraModeSwingBehind},
      {"motion 133", 133, 0, 0, 0, false, kCameraModeSwingBehind},
  };
  for (const S_CASE& c : cases) {
    m_Camera.Reset(0);
    m_Camera.m_pView = &m_View;
    m_Actor.snapshot.nMotion = c.nMotion;
    m_Actor.snapshot.bFollowUp418 = c.bFollowUp;
    m_Actor.snapshot.dwActorFlags = c.dwActorFlags;
    m_Camera.m_pImpactTrigger = c.bImpact ? &kTrigger : nullptr;
    // The flags are global and outlast a row; without this the opening camera bit of an earlier
    // row would win in all the later ones.
    GetGameModeState().ClearFlagBits(~0u);
    GetGameModeState().SetFlagBits(c.dwGameFlags);
    m_Camera.Update();
    EXPECT_EQ(m_Camera.m_dwMode, c.dwMode) << c.pName;
    // The global pointer is set for the duration of a camera step. It must be null again
    // afterwards, because stage code uses it to tell whether a camera step is running.
    EXPECT_EQ(g_pCurrentPlayerCamera, nullptr);
  }
}

TEST_F(PlayerCameraTest, MotionRowBit17OfTheMountStopsTheSwingBehind) {
  m_Actor.snapshot.nMotion = 5;
  m_Actor.snapshot.bHasMount = 1;
  // The rider's own flags stay clear, so the request for the swing behind can come just from bit 2
  // of the mount's flags.
  m_Actor.snapshot.mount.dwActorFlags = 4;
  m_Camera.Update();
  EXPECT_EQ(m_Camera.m_dwMode, kCameraModeSwingBehind);
  m_Actor.snapshot.mount.dwMotionFlagsA = 1u << 17;
  m_Camera.Update();
  EXPECT_EQ(m_Camera.m_dwMode, kCameraModeNormal);
  // Compared as a whole word: riding is the one bit set, and the mount's row bit 17 does not show
  // up in the actor's motion flags.
  EXPECT_EQ(m_Camera.m_dwMotionFlags, kCameraMotionRiding);
  m_Actor.snapshot.nMotion = 65;  // getting on or off: not riding
  // The mount is still present here, so it is motion 65 that removes the riding bit, while bit 16
  // of the actor's own row now appears.
  m_Actor.snapshot.dwMotionFlagsA = 1u << 16;
  m_Camera.Update();
  EXPECT_EQ(m_Camera.m_dwMotionFlags, kCameraMotionRowBit16);
}

// The pair view leaves the look-at point as it comes, so the obstacle pass stores it.
TEST_F(PlayerCameraTest, TheLookAtPointComesFromTheMotionAndStaysAboveTheGround) {
  // Each source has its own lift. The anchor rows expect 200 + 117.8 = 317.8, row bit 11 expects
  // 100 + 117.8 = 217.8 from the position, and the mounted bit 18 row 100 + 193.8 = 293.8. Node 1
  // and the bare position are used without a lift.
  struct S_CASE {
    const char* pName;
    int16_t nMotion;
    uint8_t byThirdType;
    uint32_t dwRowA;
    uint8_t bMount;
    uint8_t bPosed;
    float fGround;
    S_VECTOR4 vExpected;
  };
  // Position (10, 100, 20), anchor (30, 200, 40), node 1 at (50, 300, 60).
  const S_CASE cases[] = {
      {"anchor motion 0", 0, 0, 0, 0, 1, 0.0f, {30.0f, 317.8f, 40.0f, 1.0f}},
      {"anchor motion 358 of type 5", 358, 5, 0, 0, 1, 0.0f, {30.0f, 317.8f, 40.0f, 1.0f}},
      {"row bit 11", 358, 0, 1u << 11, 0, 1, 0.0f, {10.0f, 217.8f, 20.0f, 1.0f}},
      {"row bit 18, mounted", 5, 0, 1u << 18, 1, 1, 0.0f, {10.0f, 293.8f, 20.0f, 1.0f}},
      {"row bit 18 in motion 66: node", 66, 0, 1u << 18, 0, 1, 0.0f, {50.0f, 300.0f, 60.0f, 1.0f}},
      {"posed model: node 1", 5, 0, 0, 0, 1, 0.0f, {50.0f, 300.0f, 60.0f, 1.0f}},
      {"unposed model: position", 5, 0, 0, 0, 0, 0.0f, {10.0f, 100.0f, 20.0f, 1.0f}},
      {"ground above: 58.9 over it", 5, 0, 0, 0, 0, 500.0f, {10.0f, 558.9f, 20.0f, 1.0f}},
  };
  for (const S_CASE& c : cases) {
    m_Camera.Reset(0);
    m_Camera.m_pView = &m_View;
    S_VIEW_ACTOR_SNAPSHOT& a = m_Actor.snapshot;
    a.vPosition = S_VECTOR4{10.0f, 100.0f, 20.0f, 1.0f};
    a.vAnchor = S_VECTOR4{30.0f, 200.0f, 40.0f, 1.0f};
    a.mNode1 = S_MATRIX44{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 50, 300, 60, 1}};
    // Present in each row, so in the plain motion 5 rows it is the posed flag alone that decides
    // between the node and the position.
    a.bHasNode1 = 1;
    a.bModelPosed = c.bPosed;
    a.nMotion = c.nMotion;
    a.byThirdType = c.byThirdType;
    a.dwMotionFlagsA = c.dwRowA;
    a.bHasMount = c.bMount;
    // The ground sets a lower limit of 58.9 above itself. At ground 0 the unposed height of 100 is
    // over the limit and stays; at ground 500 it is raised to 558.9.
    a.fGroundHeight = c.fGround;
    // The pair view (requested by 416) would hide the point's source; ask it through a
    // motion-independent request: the opening camera.
    GetGameModeState().SetFlagBits(kGameModeFlagOpeningCamera);
    m_Camera.Update();
    // The obstacle pass stores the point it used, which makes the look-at point of the last frame
    // readable here.
    const S_VECTOR4& l = m_Camera.m_vLastLookAt;
    EXPECT_FLOAT_EQ(l.x, c.vExpected.x) << c.pName;
    EXPECT_FLOAT_EQ(l.y, c.vExpected.y) << c.pName;
    EXPECT_FLOAT_EQ(l.z, c.vExpected.z) << c.pName;
    EXPECT_FLOAT_EQ(l.w, c.vExpected.w) << c.pName;
  }
}

// --- how modes run and end -----------------------------------------------------------------------

TEST_F(PlayerCameraTest, AStoppedTimeFreezesTheCameraWhileCountersAndTheBoxGrow) {
  PlaceCamera(S_VECTOR4{0, 300, -800, 1}, S_VECTOR4{0, 200, 0, 1});
  // This frame supplies the reference values below; without it the mode, counters and walk count
  // would be those of a fresh reset.
  m_Camera.Update();  // one normal frame first
  ASSERT_EQ(m_Camera.m_dwMode, kCameraModeNormal);
  const S_VECTOR4 vEye = m_View.m_vEye;
  const S_VECTOR4 vTarget = m_View.m_vTarget;
  const uint32_t dwModeFrames = m_Camera.m_dwModeFrames;
  const uint32_t dwPartyFrames = m_Camera.m_dwPartyFrames;
  const size_t nWalks = m_Stage.walks.size();
  // Five widenings of 7.5 bring this to 77.5, so the growth can be followed frame by frame from a
  // known start.
  m_View.m_fHalfExtentX = 40.0f;

  GetGameModeState().SetFlagBits(kGameModeFlagTimeStop);
  m_Actor.snapshot.nMotion = 416;  // asks for mode 2, which must not start
  // Moved far away so that a camera that still followed the actor would visibly move its eye or
  // target.
  m_Actor.snapshot.vPosition = S_VECTOR4{900, 0, 900, 1};
  for (int i = 1; i <= 5; ++i) {
    m_Camera.Update();
    EXPECT_EQ(m_Camera.m_dwMode, kCameraModeNormal);
    EXPECT_EQ(m_Camera.m_dwModeFrames, dwModeFrames + i);
    EXPECT_EQ(m_Camera.m_dwPartyFrames, dwPartyFrames + i);
    EXPECT_FLOAT_EQ(m_View.m_fHalfExtentX, 40.0f + 7.5f * i);
  }
  EXPECT_TRUE(Vec4Equal(&m_View.m_vEye, &vEye));
  EXPECT_TRUE(Vec4Equal(&m_View.m_vTarget, &vTarget));
  EXPECT_EQ(m_Stage.walks.size(), nWalks) << "no stage walk while time stops";
}

// The loop covers counts 0 to 200; the update after it runs count 201 and ends the view. Since
// motion 416 goes on asking, the following update starts a new pair view.
TEST_F(PlayerCameraTest, APairViewRunsFrameCounts0To201ThenStartsAgain) {
  PlaceCamera(S_VECTOR4{0, 300, -800, 1}, S_VECTOR4{0, 200, 0, 1});
  m_Actor.snapshot.nMotion = 416;
  for (uint32_t k = 0; k <= 200; ++k) {
    m_Camera.Update();
    ASSERT_EQ(m_Camera.m_dwMode, kCameraModePairView) << k;
    ASSERT_EQ(m_Camera.m_dwModeFrames, k + 1);
  }
  const S_VECTOR4 vEye = m_View.m_vEye;
  m_Camera.Update();  // runs count 201, then the mode ends
  EXPECT_EQ(m_Camera.m_dwMode, kCameraModeNormal);
  // The mode change sets the count to 0 and the end of the same frame adds 1, so a mode that has
  // just been entered reads 1 after the update.
  EXPECT_EQ(m_Camera.m_dwModeFrames, 1u);
  EXPECT_TRUE(Vec4Equal(&m_View.m_vEye, &vEye)) << "the normal camera must not run in that frame";
  m_Camera.Update();
  EXPECT_EQ(m_Camera.m_dwMode, kCameraModePairView);
  EXPECT_EQ(m_Camera.m_dwModeFrames, 1u);
}

TEST_F(PlayerCameraTest, TheArrivalViewEndsAfter61FramesAndAsksToClearItsBit) {
  GetGameModeState().SetFlagBits(kGameModeFlagOpeningCamera);
  const uint32_t dwSavedClears = GetGameModeState().m_dwClearRequests;
  // Zeroed so that the check after 61 frames shows no early request, and the last one can compare
  // the whole word with the single opening camera bit.
  GetGameModeState().m_dwClearRequests = 0;
  // Updates 1 to 61 run counts 0 to 60. The next one meets count 61 and ends the mode.
  for (int i = 0; i < 61; ++i) {
    m_Camera.Update();
    ASSERT_EQ(m_Camera.m_dwMode, kCameraModeArrivalView);
  }
  EXPECT_EQ(GetGameModeState().m_dwClearRequests, 0u);
  m_Camera.Update();  // count 61
  EXPECT_EQ(m_Camera.m_dwMode, kCameraModeNormal);
  EXPECT_EQ(GetGameModeState().m_dwClearRequests, kGameModeFlagOpeningCamera);
  GetGameModeState().m_dwClearRequests = dwSavedClears;
}

// The camera drops its trigger within frame 31 while the mode still reads as impact view. With
// nothing left to ask for that view, the next update falls back to normal.
TEST_F(PlayerCameraTest, TheImpactViewRuns31FramesThenLetsGo) {
  static int kTrigger;
  m_Actor.snapshot.nMotion = 5;
  m_Camera.StartImpactView(&kTrigger);
  for (int i = 0; i < 31; ++i) {
    m_Camera.Update();
    ASSERT_EQ(m_Camera.m_dwMode, kCameraModeImpactView);
  }
  EXPECT_EQ(m_Camera.m_pImpactTrigger, nullptr);
  m_Camera.Update();
  EXPECT_EQ(m_Camera.m_dwMode, kCameraModeNormal);
}

// Swing settings belong to one stay in the mode. Entering a mode sets them to FLT_MAX and clears
// the settled flag, so choices from an earlier swing do not carry over; setting the mode that
// already runs must leave them alone.
TEST_F(PlayerCameraTest, AModeChangeUnsetsTheSwingSettings) {
  m_Camera.m_fSwingDistance = 400.0f;
  m_Camera.m_fSwingYawOffset = 0.2f;
  m_Camera.m_dwStateFlags |= kCameraStateSwingSettled;
  m_Camera.SetMode(kCameraModeNormal);  // unchanged: nothing
  EXPECT_EQ(m_Camera.m_fSwingDistance, 400.0f);
  m_Camera.SetMode(kCameraModeSwingBehind);
  EXPECT_EQ(m_Camera.m_fSwingDistance, FLT_MAX);
  EXPECT_EQ(m_Camera.m_fSwingYawOffset, FLT_MAX);
  EXPECT_EQ(m_Camera.m_dwStateFlags & kCameraStateSwingSettled, 0u);
  EXPECT_EQ(m_Camera.m_dwModeFrames, 0u);
}

// --- look-at lift and blend ----------------------------------------------------------------------

TEST_F(PlayerCameraTest, ALookAtJumpBlendsOverTwentyFrames) {
  m_Camera.m_dwMode = kCameraModeSwingBehind;  // no lift
  // At 0 the blend is armed; a negative value would let the jump through unchanged.
  m_Camera.m_fLookAtDistance = 0.0f;
  m_Camera.m_vLastLookAt = S_VECTOR4{0, 0, 0, 1};
  for (int n = 20; n >= 1; --n) {
    S_VECTOR4 l{100.0f, 0.0f, 0.0f, 1.0f};
    m_Camera.AdjustLookAt(&l);
    // The weight starts at 0.1 and grows by 0.045 a frame: x is 10 in the first frame, 55 in the
    // eleventh and 95.5 in the twentieth. The start point stays at the origin because AdjustLookAt
    // does not move m_vLastLookAt.
    const float t = 0.1f + static_cast<float>(20 - n) * 0.9f / 20.0f;
    EXPECT_NEAR(l.x, 100.0f * t, 1e-3f) << "blend frame " << 20 - n;
  }
  // The twenty blend frames are used up, so the point passes through exactly, without a last small
  // step.
  S_VECTOR4 l{100.0f, 0.0f, 0.0f, 1.0f};
  m_Camera.AdjustLookAt(&l);
  EXPECT_EQ(l.x, 100.0f);
}

// The distance starts at -1 and rises by about 0.1 a call. Rounding can leave it a hair below 0
// after ten calls, so an eleventh is allowed. The cap of 20 ends the loop should it never reach 0.
TEST_F(PlayerCameraTest, TheLookAtDistanceClimbsToZeroBeforeBlendingStarts) {
  m_Camera.m_dwMode = kCameraModeSwingBehind;
  int nWaits = 0;
  while (m_Camera.m_fLookAtDistance < 0.0f && nWaits < 20) {
    S_VECTOR4 l{500.0f, 0.0f, 0.0f, 1.0f};
    m_Camera.AdjustLookAt(&l);
    EXPECT_EQ(l.x, 500.0f);
    ++nWaits;
  }
  EXPECT_GE(nWaits, 10);
  EXPECT_LE(nWaits, 11);
}

TEST_F(PlayerCameraTest, TheLiftFadesAsTheCameraLooksUp) {
  m_Camera.m_fLookAtDistance = -1.0f;
  const struct {
    float fPitch;
    float fLift;
  } cases[] = {{-0.5f, 60.0f}, {0.0f, 60.0f}, {7.5f * kDegree, 30.0f}, {15.0f * kDegree, 0.0f}, {0.6f, 0.0f}};
  for (const auto& c : cases) {
    m_View.m_vAngles.x = c.fPitch;
    S_VECTOR4 l{0.0f, 100.0f, 0.0f, 1.0f};
    m_Camera.AdjustLookAt(&l);
    EXPECT_NEAR(l.y, 100.0f + c.fLift, 1e-3f) << c.fPitch;
  }
  m_Actor.snapshot.nMotion = 33;
  m_Camera.Update();  // takes the snapshot; motions 31 to 36 add 50
  // At this pitch the ordinary lift is 0, so the 50 found below comes from the motion alone.
  m_View.m_vAngles.x = 0.6f;
  S_VECTOR4 l{0.0f, 100.0f, 0.0f, 1.0f};
  // Update may have moved the distance on; back at -1 the blend cannot disturb the height that is
  // checked.
  m_Camera.m_fLookAtDistance = -1.0f;
  m_Camera.AdjustLookAt(&l);
  EXPECT_NEAR(l.y, 150.0f, 1e-3f);
}

// --- end of frame, post effect, ship -------------------------------------------------------------

TEST_F(PlayerCameraTest, TheLookAtBoxNarrowsInFramesThatMovedAndWidensOtherwise) {
  m_View.m_vAngles.x = -0.2f;
  m_View.m_fHalfExtentX = 100.0f;
  m_View.m_fHalfExtentY = 100.0f;
  // The moved flag is set by hand and FinishFrame called directly, so one end of frame is tested
  // without a mode moving the eye.
  m_Camera.m_dwStateFlags = kCameraStateMoved;
  m_Camera.FinishFrame();
  EXPECT_FLOAT_EQ(m_View.m_fHalfExtentX, 97.5f);
  EXPECT_FLOAT_EQ(m_View.m_fHalfExtentY, 98.75f);
  EXPECT_FLOAT_EQ(m_View.m_fHalfExtentYMax, 160.0f);
  m_Camera.m_dwStateFlags = 0;
  m_Camera.FinishFrame();
  // Widening goes three times as fast as narrowing: x lost 2.5 and gains 7.5, from 97.5 to 105,
  // and y lost 1.25 and gains 3.75, from 98.75 to 102.5.
  EXPECT_FLOAT_EQ(m_View.m_fHalfExtentX, 105.0f);
  EXPECT_FLOAT_EQ(m_View.m_fHalfExtentY, 102.5f);
  // Looking 55 degrees down halves the maximum.
  m_View.m_vAngles.x = -1.2f;
  // The pitch of -1.2 is about 69 degrees down, past the 55 where the halving is complete, so the
  // maximum is 160 / 2 = 80.
  m_Camera.UpdateHalfExtentYMaximum();
  EXPECT_NEAR(m_View.m_fHalfExtentYMax, 80.0f, 1e-3f);
  // A count as high as 12 is dropped to 0 at once, while 5 counts down by one. Where between them
  // the limit lies is not pinned here.
  m_Camera.m_byWallTurnFrames = 12;
  m_Camera.FinishFrame();
  EXPECT_EQ(m_Camera.m_byWallTurnFrames, 0);
  m_Camera.m_byWallTurnFrames = 5;
  m_Camera.FinishFrame();
  EXPECT_EQ(m_Camera.m_byWallTurnFrames, 4);
}

TEST_F(PlayerCameraTest, ThePostEffectEasesToItsLevelOverSixtyFrames) {
  m_Camera.m_dwPartyFlag = 1;
  m_Camera.m_dwPartyFrames = 480;
  // The first call sends the starting value 0, so it takes 61 calls to see all sixty steps. Going
  // to 3 is 0.05 a frame: 1.5 at index 30 and 3 at index 60.
  for (int i = 0; i < 61; ++i) m_Camera.UpdatePostEffect();
  ASSERT_EQ(m_Effects.values.size(), 61u);
  EXPECT_EQ(m_Effects.values[0].dwKind, 1u);
  EXPECT_EQ(m_Effects.values[0].dwPlayer, 0u);
  EXPECT_FLOAT_EQ(m_Effects.values[0].fValue, 0.0f);
  EXPECT_FLOAT_EQ(m_Effects.values[30].fValue, 1.5f);
  EXPECT_FLOAT_EQ(m_Effects.values[60].fValue, 3.0f);
  // Mode 2 goes on to 7 from where the value stands.
  m_Camera.m_dwMode = kCameraModePairView;
  // A new level restarts the sixty frames from the current 3. The first of these calls sends 3
  // again, and thirty steps later the value is 3 + (7 - 3) * 30 / 60 = 5.
  for (int i = 0; i < 31; ++i) m_Camera.UpdatePostEffect();
  EXPECT_FLOAT_EQ(m_Effects.values.back().fValue, 5.0f);
  // Split screen: nothing.
  m_Effects.values.clear();
  SetTwoPlayers(true);
  m_Camera.UpdatePostEffect();
  EXPECT_TRUE(m_Effects.values.empty());
}

// Of the argument pairs tried, just true with false holds the effect back. The other two updates
// send one value each, which makes the total 2.
TEST_F(PlayerCameraTest, AStoppedTimeScaleHoldsThePostEffect) {
  m_Camera.Update(true, false);
  EXPECT_TRUE(m_Effects.values.empty());
  m_Camera.Update(true, true);
  m_Camera.Update(false, false);
  EXPECT_EQ(m_Effects.values.size(), 2u);
}

TEST_F(PlayerCameraTest, TheCameraRidesWithTheShip) {
  PlaceCamera(S_VECTOR4{0, 300, -800, 1}, S_VECTOR4{0, 200, 0, 1});
  m_Actor.vShipMove = S_VECTOR4{5.0f, 0.0f, -3.0f, 0.0f};
  m_Camera.Update();  // on no ship: the snapshot says 63
  const S_VECTOR4 vEye = m_View.m_vEye;
  const S_VECTOR4 vTarget = m_View.m_vTarget;
  // Called on its own after the update, so that what changes between the saved eye and the view is
  // the ship follow and nothing else.
  m_Camera.FollowShip();
  EXPECT_TRUE(Vec4Equal(&m_View.m_vEye, &vEye));
  // The ship number is in the low six bits: 66 & 63 = 2. All six bits set, 63, means no ship, so
  // 63 itself can never be a ship number.
  m_Actor.snapshot.byShipBinding = 64 + 2;  // ship 2; the high bits are not the ship's
  m_Camera.Update();
  const S_VECTOR4 vEye2 = m_View.m_vEye;
  const S_VECTOR4 vTarget2 = m_View.m_vTarget;
  m_Camera.FollowShip();
  // Eye and target get the same move, which keeps the viewing direction and distance while the
  // ship travels.
  EXPECT_FLOAT_EQ(m_View.m_vEye.x, vEye2.x + 5.0f);
  EXPECT_FLOAT_EQ(m_View.m_vEye.z, vEye2.z - 3.0f);
  EXPECT_FLOAT_EQ(m_View.m_vTarget.x, vTarget2.x + 5.0f);
  EXPECT_FLOAT_EQ(m_View.m_vTarget.z, vTarget2.z - 3.0f);
  (void)vTarget;
}

// --- the obstacle pass and the obstacle note ------------------------------------------------------

TEST_F(PlayerCameraTest, TheObstaclePassWalksLookAtToEyeAndBack) {
  PlaceCamera(S_VECTOR4{0, 300, -800, 1}, S_VECTOR4{0, 200, 0, 1});
  GetGameModeState().SetFlagBits(kGameModeFlagOpeningCamera);  // a mode that moves nothing
  m_Camera.Update();
  // Exactly two walks, so the mode itself added none and the indexes below belong to the obstacle
  // pass.
  ASSERT_EQ(m_Stage.walks.size(), 2u);
  EXPECT_TRUE(m_Stage.walks[0].bObstaclePass);
  EXPECT_TRUE(m_Stage.walks[1].bObstaclePass);
  EXPECT_TRUE(Vec4Equal(&m_Stage.walks[0].vFrom, &m_Camera.m_vLastLookAt));
  EXPECT_TRUE(Vec4Equal(&m_Stage.walks[0].vTo, &m_View.m_vEye));
  EXPECT_TRUE(Vec4Equal(&m_Stage.walks[1].vFrom, &m_View.m_vEye));
  EXPECT_TRUE(Vec4Equal(&m_Stage.walks[1].vTo, &m_Camera.m_vLastLookAt));
  // The flag is up just while the two walks run; left set, it would make later stage hits count as
  // obstacles of this pass.
  EXPECT_EQ(m_Camera.m_dwStateFlags & kCameraStateObstaclePass, 0u);
}

TEST_F(PlayerCameraTest, OnlyCameraClassZeroBlocks) {
  // Any non-null address will do, because the class and the see-through value arrive as arguments
  // and the piece is just passed along.
  S_STAGE_PIECE* pPiece = reinterpret_cast<S_STAGE_PIECE*>(&m_Camera);  // never read
  // No camera step running.
  EXPECT_FALSE(NoteCameraObstacleIfCurrent(pPiece, 0, 0));
  // No Update runs here, so the state a camera step would set up is made by hand: the current
  // camera and the obstacle pass flag.
  g_pCurrentPlayerCamera = &m_Camera;
  m_Camera.m_dwStateFlags = kCameraStateObstaclePass;
  const struct {
    int32_t nClass;
    int32_t nSeeThrough;
    bool bBlocks;
  } cases[] = {{0, 0, true}, {0, 1, true}, {1, 0, false}, {1, 1, false}, {2, 0, false}, {2, 1, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(NoteCameraObstacle(pPiece, c.nClass, c.nSeeThrough), c.bBlocks) << c.nClass;
    EXPECT_EQ(NoteCameraObstacleIfCurrent(pPiece, c.nClass, c.nSeeThrough), c.bBlocks) << c.nClass;
  }
  // A collision piece without a stage piece still blocks by its class.
  EXPECT_TRUE(NoteCameraObstacle(nullptr, 0, 0));
  EXPECT_FALSE(NoteCameraObstacle(nullptr, 1, 0));
  // The global must not go on pointing at the fixture's camera once the test is over.
  g_pCurrentPlayerCamera = nullptr;
}

// The stage's walk during the obstacle pass meets one piece of each class; the list shows
// which were noted for fading.
TEST_F(PlayerCameraTest, TheObstaclePassNotesClassOnePiecesForFading) {
  ASSERT_NE(CreateCameraObstacleList(), nullptr);
  // Static because the walk below is a plain function pointer and its lambda cannot capture
  // locals. Statics keep their values between runs of the test, hence the explicit setup of the
  // pieces and of s_nSeeThrough.
  static S_STAGE_PIECE s_aPiece[3];
  static bool s_abBlocks[3];
  for (S_STAGE_PIECE& piece : s_aPiece) piece = S_STAGE_PIECE::Make();
  static int32_t s_nSeeThrough;
  s_nSeeThrough = 0;
  m_Stage.pfnWalk = [](view_test::StageDouble*) {
    for (int32_t nClass = 0; nClass < 3; ++nClass) {
      s_abBlocks[nClass] = NoteCameraObstacleIfCurrent(&s_aPiece[nClass], nClass, s_nSeeThrough);
    }
  };
  // Searches by address, so an entry counts for the very piece the walk reported.
  auto listed = [](const S_STAGE_PIECE* pPiece) {
    for (const S_CAMERA_OBSTACLE& entry : GetCameraObstacleList()->aEntry) {
      if (entry.pPiece == pPiece) return true;
    }
    return false;
  };
  PlaceCamera(S_VECTOR4{0, 300, -800, 1}, S_VECTOR4{0, 200, 0, 1});
  GetGameModeState().SetFlagBits(kGameModeFlagOpeningCamera);  // a mode without walks of its own
  m_Camera.Update();
  // Blocking and fading exclude each other here: class 0 stops the camera and is not listed, class
  // 1 lets it through and is listed, class 2 does neither.
  EXPECT_TRUE(s_abBlocks[0]);
  EXPECT_FALSE(s_abBlocks[1]);
  EXPECT_FALSE(s_abBlocks[2]);
  EXPECT_FALSE(listed(&s_aPiece[0]));
  EXPECT_TRUE(listed(&s_aPiece[1]));
  EXPECT_FALSE(listed(&s_aPiece[2]));

  // A see-through piece is not noted while the motion row has bit 16; outside a camera
  // step nothing is.
  DestroyCameraObstacleList();
  // A fresh list is needed because the entry from the first update would otherwise still be found
  // and hide the result of this case.
  ASSERT_NE(CreateCameraObstacleList(), nullptr);
  s_nSeeThrough = 1;
  m_Actor.snapshot.dwMotionFlagsA = 1u << 16;
  m_Camera.Update();
  EXPECT_FALSE(listed(&s_aPiece[1]));
  // The same piece with bit 16 off must be listed again, which shows that the bit, and not the
  // see-through value alone, kept it out.
  m_Actor.snapshot.dwMotionFlagsA = 0;
  m_Camera.Update();
  EXPECT_TRUE(listed(&s_aPiece[1]));
  DestroyCameraObstacleList();
  ASSERT_NE(CreateCameraObstacleList(), nullptr);
  // The walk is called directly, with no camera step around it, so the current camera is null and
  // the report must have no effect on the new list.
  m_Stage.pfnWalk(&m_Stage);
  EXPECT_FALSE(listed(&s_aPiece[1]));
  DestroyCameraObstacleList();
}

}  // namespace player_camera_test
}  // namespace
