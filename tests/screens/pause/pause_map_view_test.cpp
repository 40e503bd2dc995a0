// The pause map's camera and markers without a briefing scene: the fly-in, the canned
// moves, the control's clamps and the yaw wrap, the stage table and its bounds, the
// projection against a hand-computed camera, and the markers built from the lists.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/scene/camera.h"
#include "screens/pause/pause_map_view.h"

namespace pause_map_view_test {

constexpr float kPi = std::numbers::pi_v<float>;

TEST(PauseMapView, IntroFliesInOverSixtyFrames) {
  CPauseMapView view;
  view.Setup(nullptr, 0, 1, nullptr);
  view.StartIntro();
  EXPECT_FLOAT_EQ(view.m_Camera.m_fDistance, 6200.0f);
  for (int i = 0; i < 30; ++i) view.Update();
  // Ease 0 at t = 1/2: start + (end - start) x sin(pi/4).
  EXPECT_NEAR(view.m_Camera.m_fDistance, 6200.0f - 5000.0f * std::sin(kPi / 4.0f), 0.05f);
  EXPECT_TRUE(view.m_bMoving);
  for (int i = 0; i < 30; ++i) view.Update();
  EXPECT_FLOAT_EQ(view.m_Camera.m_fDistance, 1200.0f);
  EXPECT_NEAR(view.m_Camera.m_fYaw, 0.39269909f, 1e-5f);
  EXPECT_FALSE(view.m_bMoving);
}

TEST(PauseMapView, CannedMovesAndTheirEnds) {
  CPauseMapView view;
  view.Setup(nullptr, 4, 1, nullptr);  // 800 x 960: centre (400, 480)
  EXPECT_FLOAT_EQ(view.m_afCentre[0], 400.0f);
  EXPECT_FLOAT_EQ(view.m_afCentre[1], 480.0f);
  view.FocusOn(50000.0f, 20000.0f, -200.0f, 0.0f, 50.0f, 30);
  for (int i = 0; i < 15; ++i) view.Update();
  // Ease 1 at t = 1/2 for both parts.
  const float s = 1.0f - std::cos(kPi / 4.0f);
  EXPECT_NEAR(view.m_Camera.m_afTarget[0], (500.0f - 400.0f - 200.0f) * s, 1e-3f);
  for (int i = 0; i < 15; ++i) view.Update();
  EXPECT_FLOAT_EQ(view.m_Camera.m_fDistance, 600.0f);
  EXPECT_FLOAT_EQ(view.m_Camera.m_fHeight, 900.0f);
  EXPECT_FLOAT_EQ(view.m_Camera.m_afTarget[2], 200.0f - 480.0f + 50.0f);
  view.PullBack();
  for (int i = 0; i < 30; ++i) view.Update();
  EXPECT_FLOAT_EQ(view.m_Camera.m_afTarget[2], 200.0f - 480.0f + 50.0f - 1152.0f);
  view.ShowOverview(0.0f, 50.0f, 0.0f);
  for (int i = 0; i < 30; ++i) view.Update();
  EXPECT_FLOAT_EQ(view.m_Camera.m_fDistance, 1900.0f);
  EXPECT_FLOAT_EQ(view.m_Camera.m_afTarget[1], 50.0f);
  view.ResetView();
  for (int i = 0; i < 30; ++i) view.Update();
  EXPECT_FLOAT_EQ(view.m_Camera.m_fDistance, 1200.0f);
  EXPECT_FLOAT_EQ(view.m_Camera.m_afTarget[1], 0.0f);
}

TEST(PauseMapView, ControlClampsAndYawWraps) {
  CPauseMapView view;
  view.Setup(nullptr, 0, 1, nullptr);
  for (int i = 0; i < 100; ++i) view.Zoom(+1);
  EXPECT_FLOAT_EQ(view.m_Camera.m_fDistance, 1200.0f);
  EXPECT_FLOAT_EQ(view.m_Camera.m_fHeight, 500.0f);
  for (int i = 0; i < 10; ++i) view.Zoom(-1);
  EXPECT_FLOAT_EQ(view.m_Camera.m_fDistance, 1080.0f);
  EXPECT_FLOAT_EQ(view.m_Camera.m_fHeight, 760.0f);
  for (int i = 0; i < 100; ++i) view.Zoom(-1);
  EXPECT_FLOAT_EQ(view.m_Camera.m_fDistance, 600.0f);
  EXPECT_FLOAT_EQ(view.m_Camera.m_fHeight, 1800.0f);
  // 512 steps of pi/256 from pi/8 pass pi and come back around.
  for (int i = 0; i < 300; ++i) {
    view.Turn(CPauseMapView::kTurnStep);
    view.Update();
    EXPECT_LE(view.m_Camera.m_fYaw, kPi);
    EXPECT_GE(view.m_Camera.m_fYaw, -kPi);
  }
  EXPECT_NEAR(view.m_Camera.m_fYaw, 0.39269909f + 300.0f * kPi / 256.0f - 2.0f * kPi, 1e-3f);
}

TEST(PauseMapView, StagesOutsideTheTableHaveNoMap) {
  float x = 1.0f, z = 1.0f;
  EXPECT_TRUE(GetPauseMapCentre(17, &x, &z));
  EXPECT_FLOAT_EQ(x, 480.0f);
  EXPECT_FLOAT_EQ(z, 400.0f);
  for (int32_t s : {-1, 18, 22, 1000}) {
    EXPECT_FALSE(GetPauseMapCentre(s, &x, &z)) << s;
    CPauseMapView view;
    view.Setup(nullptr, s, 1, nullptr);
    float sx = 0.0f, sy = 0.0f;
    view.ProjectToScreen(1000.0f, 1000.0f, &sx, &sy);
    EXPECT_EQ(sx, 640.0f);
    EXPECT_EQ(sy, 360.0f);
    view.Update();
    view.Draw();  // nothing to draw, no scene touched
  }
}

TEST(PauseMapView, ProjectionThroughTheCamera) {
  zeb2::CCamera camera;
  const S_VECTOR4 vEye{0.0f, 0.0f, 10.0f, 1.0f};
  const S_VECTOR4 vTarget{0.0f, 0.0f, 0.0f, 1.0f};
  camera.Setup(&vEye, &vTarget, zeb2::GetVec4UnitY(), 0.0f, kPi / 2.0f, 1.0f, 100.0f, 16.0f / 9.0f, 0.0f);
  float sx = 0.0f, sy = 0.0f;
  ProjectMapPoint(camera, 0.0f, 0.0f, 0.0f, &sx, &sy);
  EXPECT_NEAR(sx, 640.0f, 1e-3f);
  EXPECT_NEAR(sy, 360.0f, 1e-3f);
  // (1, 1, 0) at depth 10: x 640 + 640 x (9/16) / 10, y 360 - 360 / 10.
  ProjectMapPoint(camera, 1.0f, 1.0f, 0.0f, &sx, &sy);
  EXPECT_NEAR(sx, 676.0f, 1e-3f);
  EXPECT_NEAR(sy, 324.0f, 1e-3f);
  // A point in the camera's plane has no position: the centre.
  ProjectMapPoint(camera, 1.0f, 0.0f, 10.0f, &sx, &sy);
  EXPECT_EQ(sx, 640.0f);
  EXPECT_EQ(sy, 360.0f);
}

TEST(PauseMapView, OpacityApproachesItsGoal) {
  CPauseMapView view;
  view.Setup(nullptr, 0, 1, nullptr);
  view.m_fMarkerStep = -0.0625f;
  view.m_fMarkerGoal = 0.35f;
  for (int i = 0; i < 10; ++i) view.Update();
  EXPECT_FLOAT_EQ(view.m_fMarkerOpacity, 0.375f);
  view.Update();  // would pass the goal: stops on it
  EXPECT_FLOAT_EQ(view.m_fMarkerOpacity, 0.35f);
  EXPECT_EQ(view.m_fMarkerStep, 0.0f);
}

TEST(PauseMapView, MarkerAccessIsBounded) {
  CPauseMapView view;
  view.Setup(nullptr, 0, 0, nullptr);
  EXPECT_EQ(view.GetMarker(4, 7), &view.m_aMarker[117]);
  EXPECT_EQ(view.GetMarker(4, 8), nullptr);
  EXPECT_EQ(view.GetMarker(6, 0), nullptr);
  EXPECT_EQ(view.GetMarker(-1, 0), nullptr);
  EXPECT_EQ(view.GetMarker(3, -1), nullptr);
  // Without lists only the hidden point markers exist.
  int nActive = 0;
  for (const S_MAP_MARKER& m : view.m_aMarker) nActive += m.m_bActive ? 1 : 0;
  EXPECT_EQ(nActive, 8);
  EXPECT_EQ(view.GetMarker(4, 0)->m_nLook, S_MAP_MARKER::kLookHidden);
}

}  // namespace pause_map_view_test
