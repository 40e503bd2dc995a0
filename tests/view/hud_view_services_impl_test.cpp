// The views' side of the battle HUD's view services: a player view's size and turn,
// and the stage's moving gimmicks passed through from the stage services.
#include "view/hud_view_services_impl.h"

#include <gtest/gtest.h>

#include "tests/support/doubles/view_stage_services_double.h"
#include "tests/view/view_fixture.h"

namespace view_test {
namespace {

// Answers for gimmick 3 alone and leaves both outputs untouched for other numbers, so a test can
// tell that the number, the two values and the return all pass through.
class GimmickStageDouble final : public CViewStageServicesDouble {
 public:
  bool GetGimmickProgress(uint32_t k, float* pfRatio, int32_t* pnState) override {
    if (k != 3) return false;
    *pfRatio = 0.5f;
    *pnState = 2;
    return true;
  }
};

class HudViewServicesTest : public ViewTest {
 protected:
  void TearDown() override {
    // The stage double is a local of the test body and is already gone here, so both registrations
    // are cleared before the base fixture tears down.
    RegisterHudViewServices(nullptr);
    RegisterViewStageServices(nullptr);
    ViewTest::TearDown();
  }
};

TEST_F(HudViewServicesTest, CameraOfAPlayerView) {
  RegisterHudViewServicesImpl();
  S_HUD_VIEW_CAMERA camera;
  EXPECT_FALSE(HudGetViewCamera(0, &camera)) << "no view set";
  CBattleViewSet* pSet = CreateBattleViewSet();
  ASSERT_NE(pSet, nullptr);
  SetTwoPlayers(true);
  ASSERT_TRUE(pSet->Setup(kSceneBytes, true));
  pSet->m_aPlayerView[1].m_vAngles.y = 1.25f;
  // Two players split the 1280 x 720 picture one above the other, so view 1 keeps the full width
  // and gets 720 / 2 = 360 lines.
  ASSERT_TRUE(HudGetViewCamera(1, &camera));
  EXPECT_EQ(camera.m_fWidth, 1280.0f);
  EXPECT_EQ(camera.m_fHeight, 360.0f);
  EXPECT_EQ(camera.m_fYaw, 1.25f);
  EXPECT_FALSE(HudGetViewCamera(2, &camera));
}

TEST_F(HudViewServicesTest, StageGimmicksPassThrough) {
  RegisterHudViewServicesImpl();
  float fRatio = 0.0f;
  int32_t nState = 0;
  EXPECT_FALSE(HudGetStageGimmickProgress(3, &fRatio, &nState)) << "no stage services";
  GimmickStageDouble stage;
  // The same call failed before this registration, so the stage services are looked up at each
  // call.
  RegisterViewStageServices(&stage);
  ASSERT_TRUE(HudGetStageGimmickProgress(3, &fRatio, &nState));
  EXPECT_EQ(fRatio, 0.5f);
  EXPECT_EQ(nState, 2);
  EXPECT_FALSE(HudGetStageGimmickProgress(4, &fRatio, &nState));
}

}  // namespace
}  // namespace view_test
