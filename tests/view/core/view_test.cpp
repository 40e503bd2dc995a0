// The view set and its cameras: the player views' rectangles and planes for one and two
// players, the briefing view, what set-up does when memory runs out, and the per-view
// camera: look target from the angles and back, matrices, viewport and the look-at box.
#include "engine/system/math_values.h"
#include "view/core/view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/render/dx9_graphics_device.h"
#include "engine/scene/scene.h"
#include "platform/headless/gfx_log.h"
#include "tests/view/view_fixture.h"
#include "view/core/view_set.h"

namespace {

using view_test::ViewTest;

using zeb2::kPi;

// Checks the battle view set and the camera in each view. The set's tests change the display,
// settings or player count first, because Setup reads them, then compare the resulting views and
// the heap's free bytes before and after release. The camera tests work on a CView of their own:
// angles or a target lead through UpdateLookTarget to the look vectors, and UpdateMatrices then
// derives the focal length and matrices. ExpectRect compares exactly, so it suits only rectangles
// whose values are representable without rounding.
void ExpectRect(const CView& view, float x, float y, float w, float h) {
  EXPECT_EQ(view.m_fViewportX, x);
  EXPECT_EQ(view.m_fViewportY, y);
  EXPECT_EQ(view.m_fViewportWidth, w);
  EXPECT_EQ(view.m_fViewportHeight, h);
}

// --- the view set ------------------------------------------------------------------------------

TEST_F(ViewTest, OneAndTwoPlayerViewsCoverThePicture) {
  GetApplication()->m_Display.m_nPictureX = 10;
  GetApplication()->m_Display.m_nPictureY = 20;
  CBattleViewSet* pSet = CreateBattleViewSet();
  ASSERT_NE(pSet, nullptr);

  ASSERT_TRUE(pSet->Setup(kSceneBytes, false));
  ExpectRect(pSet->m_aPlayerView[0], 10, 20, 1280, 720);
  // With one player the second view is still set up at full size, but does not take the picture's
  // offset.
  ExpectRect(pSet->m_aPlayerView[1], 0, 0, 1280, 720);
  EXPECT_EQ(pSet->m_aPlayerView[0].m_fHalfExtentY, 80.0f);
  EXPECT_EQ(pSet->m_aPlayerView[0].m_fHalfExtentYMax, 160.0f);
  EXPECT_FLOAT_EQ(pSet->m_aPlayerView[0].m_fAspect, 1280.0f / 720.0f);

  SetTwoPlayers(true);
  ASSERT_TRUE(pSet->Setup(kSceneBytes, true));
  ExpectRect(pSet->m_aPlayerView[0], 10, 20, 1280, 360);
  // The picture is split into halves of 720 / 2 = 360 rows, so the lower one starts at 20 + 360 =
  // 380. Both keep the full width, which doubles the aspect, while the vertical half extents drop
  // to half.
  ExpectRect(pSet->m_aPlayerView[1], 10, 380, 1280, 360);
  for (const CView& view : pSet->m_aPlayerView) {
    EXPECT_EQ(view.m_fHalfExtentY, 40.0f);
    EXPECT_EQ(view.m_fHalfExtentYMax, 80.0f);
    EXPECT_FLOAT_EQ(view.m_fAspect, 1280.0f / 360.0f);
  }
  EXPECT_EQ(GetPlayerView(1), &pSet->m_aPlayerView[1]);
  EXPECT_EQ(GetPlayerView(0), &pSet->m_aPlayerView[0]);
  // An index that is not a player's falls back to the first view instead of giving null.
  EXPECT_EQ(GetPlayerView(7), &pSet->m_aPlayerView[0]);
}

TEST_F(ViewTest, TheDrawDistanceSettingChoosesTheFarPlane) {
  // Only 0 and 1 select the longer distances; the out-of-range -1 gets the same 10000 as setting
  // 2.
  const struct {
    int32_t iSetting;
    float fFar;
  } kCases[] = {{0, 150000.0f}, {1, 50000.0f}, {2, 10000.0f}, {-1, 10000.0f}};
  CBattleViewSet* pSet = CreateBattleViewSet();
  ASSERT_NE(pSet, nullptr);
  for (const auto& c : kCases) {
    GetGameData()->m_Settings.m_iViewDistance = c.iSetting;
    // The far plane is chosen during Setup, so each setting needs a new one. Both views take it,
    // even with one player.
    ASSERT_TRUE(pSet->Setup(kSceneBytes, false));
    for (const CView& view : pSet->m_aPlayerView) {
      EXPECT_EQ(view.m_fFar, c.fFar) << c.iSetting;
      EXPECT_EQ(view.m_fNear, 64.0f);
      EXPECT_FLOAT_EQ(view.m_fFieldOfView, 35.0f * kViewDegreesToRadians);
    }
  }
}

TEST_F(ViewTest, TheBattleSceneHasItsLightsAndGoesBackToTheHeap) {
  CBattleViewSet* pSet = CreateBattleViewSet();
  ASSERT_NE(pSet, nullptr);
  // Measured after the set exists, so that the set's own memory does not count towards the
  // scene's.
  const uint32_t dwFree = GetGameHeap().GetFreeBytes();
  ASSERT_TRUE(pSet->Setup(kSceneBytes, false));
  ASSERT_NE(pSet->m_pBattleScene, nullptr);
  ASSERT_NE(pSet->m_pBattleContext, nullptr);
  // The + 1 turns the strict comparison into at most dwFree - kSceneBytes: the scene's block must
  // take at least the bytes asked for.
  EXPECT_LT(GetGameHeap().GetFreeBytes(), dwFree - kSceneBytes + 1);
  zeb2::CSceneContext* pContext = pSet->m_pBattleContext;
  EXPECT_EQ(pContext->GetConfig(), 0x80A2u);
  EXPECT_EQ(pContext->GetCount(zeb2::kLightGroupDirectional), 2u);
  EXPECT_EQ(pContext->GetCount(zeb2::kLightGroupPoint), 0u);
  const S_VECTOR4* pLights = pContext->GetGroupRecords(zeb2::kLightGroupDirectional);
  EXPECT_FLOAT_EQ(pLights[0].y, -0.707107f);
  EXPECT_FLOAT_EQ(pLights[1].x, 1.0f);
  EXPECT_FLOAT_EQ(pLights[2].x, 0.85f);
  EXPECT_FLOAT_EQ(pLights[3].x, 0.0f);
  const S_VECTOR4* pAmbient = pContext->GetAmbientRecord();
  ASSERT_NE(pAmbient, nullptr);
  EXPECT_FLOAT_EQ(pAmbient->y, 0.47f);
  EXPECT_TRUE(pContext->HasAmbient());

  // Releasing clears the pointers as well as freeing the block, which is what lets the second call
  // below find nothing to do.
  pSet->ReleaseBattleScene();
  EXPECT_EQ(pSet->m_pBattleScene, nullptr);
  EXPECT_EQ(pSet->m_pBattleBlock, nullptr);
  EXPECT_EQ(GetGameHeap().GetFreeBytes(), dwFree);
  pSet->ReleaseBattleScene();  // nothing left to release
}

TEST_F(ViewTest, ASetUpThatCannotGetItsSceneKeepsNothing) {
  CBattleViewSet* pSet = CreateBattleViewSet();
  ASSERT_NE(pSet, nullptr);
  const uint32_t dwFree = GetGameHeap().GetFreeBytes();
  // No block that large.
  EXPECT_FALSE(pSet->Setup(kHeapSize, false));
  EXPECT_EQ(pSet->m_pBattleBlock, nullptr);
  EXPECT_EQ(GetGameHeap().GetFreeBytes(), dwFree);
  // A block too small for the scene and its heap.
  EXPECT_FALSE(pSet->Setup(2100, false));
  EXPECT_FALSE(pSet->Setup(2048, false));
  // Each failed Setup must leave all three pointers null and the heap as it was, including any
  // block it had already obtained before the scene failed.
  EXPECT_EQ(pSet->m_pBattleScene, nullptr);
  EXPECT_EQ(pSet->m_pBattleContext, nullptr);
  EXPECT_EQ(pSet->m_pBattleBlock, nullptr);
  EXPECT_EQ(GetGameHeap().GetFreeBytes(), dwFree);
  // A set-up after a good one replaces it.
  ASSERT_TRUE(pSet->Setup(kSceneBytes, false));
  zeb2::CScene* pFirst = pSet->m_pBattleScene;
  ASSERT_TRUE(pSet->Setup(kSceneBytes, false));
  EXPECT_NE(pSet->m_pBattleScene, nullptr);
  (void)pFirst;
  // One release brings the heap back to its starting level after two successful set-ups, so the
  // second Setup must have given back the first one's block.
  pSet->ReleaseBattleScene();
  EXPECT_EQ(GetGameHeap().GetFreeBytes(), dwFree);
}

TEST_F(ViewTest, TheBriefingViewKeepsItsFirstFarPlaneAndFollowsThePicture) {
  CBattleViewSet* pSet = CreateBattleViewSet();
  ASSERT_NE(pSet, nullptr);
  ASSERT_TRUE(pSet->SetupBriefingView());
  const float fFar = pSet->m_BriefingView.m_fFar;
  EXPECT_NE(pSet->m_pBriefingScene, nullptr);
  EXPECT_EQ(pSet->m_pBriefingContext->GetCount(zeb2::kLightGroupDirectional), 2u);

  // Picks a setting whose far plane differs from the first: 150000 if that was 10000, otherwise
  // 10000. Without this the check below could pass even if the plane were chosen anew.
  GetGameData()->m_Settings.m_iViewDistance = fFar == 10000.0f ? 0 : 2;
  GetGameData()->m_Settings.m_iResolution = 0;
  GetApplication()->m_Display.m_nPictureX = 5;
  GetApplication()->m_Display.m_nPictureY = 7;
  ASSERT_TRUE(pSet->SetupBriefingView());  // the pause menu opens again
  EXPECT_EQ(pSet->m_BriefingView.m_fFar, fFar);
  // Unlike the far plane, the rectangle is taken again on each set-up: the new offset and the 640
  // by 360 picture of resolution 0.
  ExpectRect(pSet->m_BriefingView, 5, 7, 640, 360);
  pSet->ReleaseBriefingScene();
  EXPECT_EQ(pSet->m_pBriefingBlock, nullptr);
}

TEST_F(ViewTest, DestroyingTheSetReleasesWhatItStillHolds) {
  // Taken before the set is created, so the final comparison covers the set itself as well as both
  // scenes.
  const uint32_t dwFree = GetGameHeap().GetFreeBytes();
  CBattleViewSet* pSet = CreateBattleViewSet();
  ASSERT_NE(pSet, nullptr);
  // Creating the set while one exists returns the existing one, so there is a single set to
  // destroy.
  EXPECT_EQ(CreateBattleViewSet(), pSet);
  ASSERT_TRUE(pSet->Setup(kSceneBytes, false));
  ASSERT_TRUE(pSet->SetupBriefingView());
  DestroyBattleViewSet();
  EXPECT_EQ(GetBattleViewSet(), nullptr);
  // Without a set there is no first view to fall back to, and the result is null.
  EXPECT_EQ(GetPlayerView(0), nullptr);
  EXPECT_EQ(GetGameHeap().GetFreeBytes(), dwFree);
}

// --- the camera -------------------------------------------------------------------------------

class CameraTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    // Null parameters select the default view, whose values the first camera test lists. Tests
    // that need another view call Setup again with their own.
    m_View.Setup(nullptr);
  }
  CView m_View;
};

TEST_F(CameraTest, SetUpStartsBehindTheOriginLookingAlongZ) {
  EXPECT_EQ(m_View.m_vEye.z, -600.0f);
  EXPECT_EQ(m_View.m_vTarget.y, 116.0f);
  EXPECT_EQ(m_View.m_fFocalLength, 843.758667f);
  EXPECT_EQ(m_View.m_fHalfExtentX, 40.0f);
  // Half an extent over the focal length is the tangent of the half angle: 40 / 843.76 gives about
  // 0.0474 radians. The angle has to follow whenever either value changes.
  EXPECT_FLOAT_EQ(m_View.m_fHalfViewAngleX, std::atan(40.0f / 843.758667f));
  EXPECT_EQ(m_View.m_vForward.z, 1.0f);
  EXPECT_EQ(m_View.m_fExtra, 1.0f);
  EXPECT_EQ(m_View.m_pPlayerCamera, nullptr);
  ExpectRect(m_View, 0, 0, 1280, 720);
}

TEST_F(CameraTest, PitchWrapsIntoMinusPiToPi) {
  // The range excludes -π and includes π, so -π comes back as π. An angle just past π loses a full
  // turn: π + 0.001 becomes about -3.1406.
  const struct {
    float fIn;
    float fOut;
  } kCases[] = {
      {kPi, kPi},
      {kPi + 0.001f, kPi + 0.001f - 2 * kPi},
      {-kPi, kPi},
      {-kPi + 0.001f, -kPi + 0.001f},
      {0.5f, 0.5f},
  };
  for (const auto& c : kCases) {
    m_View.SetPitchWrapped(c.fIn);
    EXPECT_FLOAT_EQ(m_View.GetPitch(), c.fOut) << c.fIn;
  }
}

TEST_F(CameraTest, TheLookAtBoxStaysWithinItsLimits) {
  // Widen and Narrow take a change, not a new value, and the result is held between 40 and 200: 40
  // + 500 stops at 200, 200 - 30 gives 170, and 170 - 500 stops at 40.
  m_View.WidenHalfExtentX(500.0f);
  EXPECT_EQ(m_View.m_fHalfExtentX, 200.0f);
  EXPECT_FLOAT_EQ(m_View.m_fHalfViewAngleX, std::atan(200.0f / m_View.m_fFocalLength));
  m_View.NarrowHalfExtentX(30.0f);
  EXPECT_EQ(m_View.m_fHalfExtentX, 170.0f);
  m_View.NarrowHalfExtentX(500.0f);
  EXPECT_EQ(m_View.m_fHalfExtentX, 40.0f);

  // SetHalfExtentY takes the new value itself and holds it between 80 and 160.
  m_View.SetHalfExtentY(10.0f);
  EXPECT_EQ(m_View.m_fHalfExtentY, 80.0f);
  m_View.SetHalfExtentY(500.0f);
  EXPECT_EQ(m_View.m_fHalfExtentY, 160.0f);
  EXPECT_FLOAT_EQ(m_View.m_fHalfViewAngleY, std::atan(160.0f / m_View.m_fFocalLength));
  EXPECT_EQ(m_View.GetHalfExtentYStep(), 1.25f);

  // With two players both vertical limits and the step are halved. Setup runs again after the
  // switch, before the new limits are tried.
  SetTwoPlayers(true);
  m_View.Setup(nullptr);
  m_View.SetHalfExtentY(10.0f);
  EXPECT_EQ(m_View.m_fHalfExtentY, 40.0f);
  m_View.SetHalfExtentY(100.0f);
  EXPECT_EQ(m_View.m_fHalfExtentY, 80.0f);
  EXPECT_EQ(m_View.GetHalfExtentYStep(), 0.625f);
}

TEST_F(CameraTest, AnglesFromATargetLeadBackToThatTarget300UnitsOut) {
  const S_VECTOR4 kTargets[] = {
      {0, 116, 0, 1},        // the set-up's target, straight ahead
      {500, 200, -100, 1},   // right, up and back
      {-30, -400, -900, 1},  // left and down
      {0, 5000, -600, 1},    // straight above the eye
  };
  for (const S_VECTOR4& target : kTargets) {
    // A new Setup for each target puts the eye and angles back, so no case depends on the one
    // before.
    m_View.Setup(nullptr);
    m_View.SetTarget(&target);
    m_View.SetAnglesFromTarget();
    // Only the direction survives the trip through pitch and yaw, not the distance. A target 600
    // units straight ahead of the eye therefore comes back 300 units ahead, on the same line.
    m_View.UpdateLookTarget();
    const S_VECTOR4& e = m_View.m_vEye;
    const S_VECTOR4& t = m_View.m_vTarget;
    const float d[3] = {target.x - e.x, target.y - e.y, target.z - e.z};
    const float fLength = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    EXPECT_NEAR(t.x, e.x + 300.0f * d[0] / fLength, 0.02f) << target.x;
    EXPECT_NEAR(t.y, e.y + 300.0f * d[1] / fLength, 0.02f) << target.x;
    EXPECT_NEAR(t.z, e.z + 300.0f * d[2] / fLength, 0.02f) << target.x;
    EXPECT_EQ(t.w, 1.0f);
    EXPECT_TRUE(m_View.IsViewDirty());
  }
  // Straight up: pitch π/2, yaw -atan2(0, 0).
  EXPECT_FLOAT_EQ(m_View.GetPitch(), kPi / 2);
  EXPECT_EQ(m_View.GetYaw(), 0.0f);
}

TEST_F(CameraTest, RollTurnsOnlyTheUpVector) {
  // The angles are pitch, yaw and roll in x, y and z. The first pass has no roll and serves as the
  // baseline for the second.
  m_View.m_vAngles = S_VECTOR4{0.3f, -0.7f, 0.0f, 0.0f};
  m_View.UpdateLookTarget();
  const S_VECTOR4 vForward = m_View.m_vForward;
  // (-cos pitch sin yaw, sin pitch, cos pitch cos yaw), to the precision of the
  // program's own sine and cosine.
  EXPECT_NEAR(vForward.x, -std::cos(0.3f) * std::sin(-0.7f), 1e-4f);
  EXPECT_NEAR(vForward.y, std::sin(0.3f), 1e-4f);
  EXPECT_NEAR(vForward.z, std::cos(0.3f) * std::cos(-0.7f), 1e-4f);
  const S_VECTOR4 vUp = m_View.m_vUp;
  m_View.m_vAngles.z = 0.5f;
  m_View.UpdateLookTarget();
  EXPECT_NEAR(m_View.m_vForward.x, vForward.x, 1e-6f);
  EXPECT_NEAR(m_View.m_vForward.z, vForward.z, 1e-6f);
  EXPECT_GT(std::fabs(m_View.m_vUp.x - vUp.x), 0.1f);
  // The up vector is a direction, so its w is 0 and a translation does not move it, whereas the
  // target is a point with w = 1.
  EXPECT_EQ(m_View.m_vUp.w, 0.0f);
}

TEST_F(CameraTest, UpdateMatricesBuildsTheScreenMatricesFromTheView) {
  SetTwoPlayers(true);
  // The fields are field of view in degrees, near, far, then x, y, width and height: the lower
  // view of a split picture.
  const S_VIEW_PARAMS params = {35.0f, 64.0f, 10000.0f, 0.0f, 360.0f, 1280.0f, 360.0f};
  m_View.Setup(&params);
  m_View.m_vAngles = S_VECTOR4{-0.2f, 0.4f, 0.0f, 0.0f};
  // The offset is in degrees and is added to the view's own field of view when the matrices are
  // built: 35 + 5 = 40.
  m_View.m_fFieldOfViewOffset = 5.0f;
  m_View.UpdateMatrices();

  EXPECT_FLOAT_EQ(m_View.m_fFieldOfView, 40.0f * kViewDegreesToRadians);
  // The display's width (1280), not the view's.
  EXPECT_FLOAT_EQ(m_View.m_fFocalLength, 640.0f / std::tan(20.0f * kViewDegreesToRadians));
  EXPECT_FLOAT_EQ(m_View.m_fHalfViewAngleY, std::atan(40.0f / m_View.m_fFocalLength));
  // UpdateLookTarget leaves the view dirty; building the matrices clears that.
  EXPECT_FALSE(m_View.IsViewDirty());
  // Camera to world: the eye is its translation.
  EXPECT_NEAR(m_View.m_mCameraToWorld.m[12], m_View.m_vEye.x, 1e-2f);
  EXPECT_NEAR(m_View.m_mCameraToWorld.m[13], m_View.m_vEye.y, 1e-2f);
  EXPECT_NEAR(m_View.m_mCameraToWorld.m[14], m_View.m_vEye.z, 1e-2f);
  // Half the width and half the height scale the unit range to pixels, and the minus sign turns y
  // downwards. The centre is (640, 180), not (640, 540), because the view's own y of 360 is not
  // part of this matrix.
  EXPECT_EQ(m_View.m_mViewport.m[0], 640.0f);
  EXPECT_EQ(m_View.m_mViewport.m[5], -180.0f);
  EXPECT_EQ(m_View.m_mViewport.m[12], 640.0f);
  EXPECT_EQ(m_View.m_mViewport.m[13], 180.0f);
  // The look target lands in the middle of the view's own rectangle.
  S_VECTOR4 vScreen;
  Vec4Transform(&vScreen, &m_View.m_mWorldToScreen, &m_View.m_vTarget);
  // The transform gives homogeneous coordinates, so x and y become pixels only after division by
  // w.
  EXPECT_NEAR(vScreen.x / vScreen.w, 640.0f, 0.05f);
  EXPECT_NEAR(vScreen.y / vScreen.w, 180.0f, 0.05f);
}

TEST_F(CameraTest, AViewWithoutFieldOfViewHasAnInfiniteFocalLength) {
  const S_VIEW_PARAMS params = {35.0f, 64.0f, 10000.0f, 0.0f, 0.0f, 1280.0f, 720.0f};
  m_View.Setup(&params);
  // The offset cancels the field of view, 35 - 35 = 0, so the focal length is 640 / tan 0, which
  // floating point makes infinity. The half angles then become atan(40 / infinity) and the like,
  // exactly 0.
  m_View.m_fFieldOfViewOffset = -35.0f;
  m_View.UpdateMatrices();
  EXPECT_EQ(m_View.m_fFocalLength, std::numeric_limits<float>::infinity());
  EXPECT_EQ(m_View.m_fHalfViewAngleX, 0.0f);
  EXPECT_EQ(m_View.m_fHalfViewAngleY, 0.0f);
}

TEST_F(CameraTest, ApplyViewportSetsTheDeviceViewportInWholePixels) {
  const S_VIEW_PARAMS params = {35.0f, 64.0f, 10000.0f, 10.7f, 100.2f, 300.9f, 200.5f};
  m_View.Setup(&params);
  ASSERT_TRUE(m_pDevice->BeginScene(kBlack, 1.0f));
  m_pDevice->ApplyRenderTargets();
  // Clears what beginning the scene and applying the render targets logged, so that exactly one
  // viewport call remains to be counted.
  Log().Clear();
  m_View.ApplyViewport();
  m_pDevice->EndScene();
  const std::vector<plat::GfxLogRecord> calls = Calls(plat::GfxCall::SetViewport);
  ASSERT_EQ(calls.size(), 1u);
  // Fractions are cut off, not rounded: 10.7 becomes 10 and 300.9 becomes 300. Position and size
  // are each cut on their own.
  EXPECT_EQ(calls[0].a[0], 10u);
  EXPECT_EQ(calls[0].a[1], 100u);
  EXPECT_EQ(calls[0].a[2], 300u);
  EXPECT_EQ(calls[0].a[3], 200u);
  EXPECT_EQ(calls[0].hr, plat::D3D_OK);
}

}  // namespace
