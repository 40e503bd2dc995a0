// The post-effect control's services to the layers below: the HUD's requests, the
// stage's bloom, the cameras' display control, the weather's colour filter and the
// battle screen's state step, each
// against the control made as the start-up makes it, and each harmless without it.

#include <gtest/gtest.h>

#include "app/save/game_data.h"
#include "effect/effect_services_impl.h"
#include "effect/hud_effect_services_impl.h"
#include "effect/post/custom_post_effect_manager.h"
#include "tests/support/scoped_game_heap.h"
#include "view/camera/post_effect_disp_ctrl.h"
#include "view/core/view_effect_services.h"

namespace {

using Effect::CCustomPostEffectManager;

// The fixture makes a real post-effect control on a scoped game heap and registers the view
// services with it. The HUD and battle services are called directly, while camera and weather code
// reaches the control through the registered services. Tests may destroy the control halfway,
// because TearDown's own destroy call then finds nothing to do.
class PostEffectServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Effect::CreatePostEffectControl();
    m_pPost = Effect::GetCustomPostEffectManager();
    ASSERT_NE(m_pPost, nullptr);
    RegisterViewEffectServices(&m_View);
  }
  void TearDown() override {
    // The registration holds the address of a fixture member, so it has to go before the fixture
    // does, or later view code would call through a dangling pointer.
    RegisterViewEffectServices(nullptr);
    Effect::DestroyPostEffectControl();
    GetGameData()->m_Settings = m_Saved;
  }

  // Declared first, so the heap exists before the other members are constructed and outlives them
  // on destruction.
  test_support::CScopedGameHeap m_Heap;
  // Copied while the fixture is constructed, before a test body can change the global settings.
  // TearDown writes the copy back.
  S_GAME_SETTINGS m_Saved = GetGameData()->m_Settings;
  CHudEffectServices m_Hud;
  CBattleEffectServices m_Battle;
  CViewEffectServices m_View;
  CCustomPostEffectManager* m_pPost = nullptr;
};

TEST_F(PostEffectServicesTest, TheHudsRequestsAreStatesWithTheirIndexAsCountdownAndItsResetClearsThem) {
  m_Hud.SetPostEffectRequest(1, Effect::kPostEffectSepia, true, -1, 0.75f);
  m_Hud.SetPostEffectRequest(0, Effect::kPostEffectMonotone, true, 12, 0.5f);
  // Requests name the effect by constant, the checks by state index: sepia is read back at 5 and
  // monotone at 4.
  const Effect::S_POST_EFFECT_SLOT& sepia = m_pPost->GetState(1, 5);
  EXPECT_EQ(sepia.byRequested, 1);
  EXPECT_EQ(sepia.nCountdown, -1);
  EXPECT_EQ(sepia.fValue, 0.75f);
  EXPECT_EQ(m_pPost->GetState(0, 4).nCountdown, 12);
  // A request alone does not make an effect active. The battle screen's step turns the requested
  // state into an active one.
  m_Battle.StepPostEffectControl();
  EXPECT_EQ(m_pPost->GetState(1, 5).byActive, 1);
  m_Hud.ResetPostEffectRequests();
  // The loop covers six states in both views, beyond the two that were requested, so a reset that
  // cleared just those two would not be told apart by luck.
  for (uint32_t v = 0; v < 2; ++v) {
    for (uint32_t k = 0; k < 6; ++k) {
      EXPECT_EQ(m_pPost->GetState(v, k).byActive + m_pPost->GetState(v, k).byRequested, 0);
      EXPECT_EQ(m_pPost->GetState(v, k).fValue, 0.0f);
    }
  }
}

TEST_F(PostEffectServicesTest, TheStagesBloomSetsFourValuesBothBytesAndBothViewsBloomStar) {
  const float vColour[4] = {2.0f, 0.25f, 0.75f, 1.5f};
  EXPECT_TRUE(m_Battle.SetPostEffectTint(vColour, 0, 1, true));
  const zeb2::S_BLOOM_STAR_PARAM& bloom = m_pPost->GetBloomParam();
  EXPECT_EQ(bloom.fBrightScale, 2.0f);
  EXPECT_EQ(bloom.fBrightThreshold, 0.25f);
  EXPECT_EQ(bloom.fBloomScale, 0.75f);
  EXPECT_EQ(bloom.fStarScale, 1.5f);
  EXPECT_EQ(bloom.fSceneScale, 1.0f) << "the fifth value is not the stage's";
  EXPECT_EQ(bloom.bBloomOn, 0);
  EXPECT_EQ(bloom.bStarOn, 1);
  for (uint32_t v = 0; v < 2; ++v) {
    EXPECT_EQ(m_pPost->GetState(v, 0).byRequested, 1);
    EXPECT_EQ(m_pPost->GetState(v, 0).fValue, 1.0f);
    EXPECT_EQ(m_pPost->GetState(v, 0).nCountdown, -1);
  }
  // The last argument decides the request: true asks for the bloom in both views, false takes it
  // back.
  EXPECT_TRUE(m_Battle.SetPostEffectTint(vColour, 0, 0, false));
  EXPECT_EQ(m_pPost->GetState(1, 0).byRequested, 0);

  // From here the same services run without a control. The setter reports false, the view mode
  // reads 2, and the remaining calls only have to return without touching the destroyed object.
  Effect::DestroyPostEffectControl();
  EXPECT_FALSE(m_Battle.SetPostEffectTint(vColour, 1, 1, true)) << "no control";
  EXPECT_EQ(m_Battle.GetEnginePostEffectViewMode(), 2);
  m_Battle.StepPostEffectControl();
  m_Battle.BeginPostEffectView(0);
  m_Battle.SetPostEffectViewFactor(0, 1.0f);
  m_Battle.ApplyPostEffectView(0);
  m_Hud.SetPostEffectRequest(0, 4, true, -1, 1.0f);
}

TEST_F(PostEffectServicesTest, ADisplayControlWithoutDurationRequestsNothingAndARampRequestsItsStrength) {
  GetGameData()->m_Settings.m_iFloatTargetOff = 0;
  GetGameData()->m_Settings.m_iViewDistance = 0;
  Effect::CPostEffectDispCtrl ctrl;
  ctrl.m_dwKind = Effect::kPostEffectDOF;
  ctrl.m_fGoal = 3.0f;
  ctrl.Step(1);
  EXPECT_EQ(ctrl.m_fValue, 0.0f) << "duration 0 keeps strength 0";
  EXPECT_EQ(m_pPost->GetState(1, 1).byRequested, 0);
  EXPECT_EQ(m_pPost->GetFocus(1).fStrength, 0.0f);

  // Halfway through the ramp the strength is goal times frame over duration: 3.0 * 30 / 60 = 1.5.
  // The same number must arrive as the state's value and as the focus strength of view 1.
  ctrl.m_dwDuration = 60;
  ctrl.m_dwFrame = 30;
  ctrl.Step(1);
  EXPECT_EQ(ctrl.m_fValue, 1.5f);
  EXPECT_EQ(m_pPost->GetState(1, 1).byRequested, 1);
  EXPECT_EQ(m_pPost->GetState(1, 1).fValue, 1.5f);
  EXPECT_EQ(m_pPost->GetFocus(1).fFar, 150000.0f);
  EXPECT_EQ(m_pPost->GetFocus(1).fStrength, 1.5f);
  EXPECT_EQ(m_pPost->GetState(0, 1).byRequested, 0);

  // Goal and duration carry over from the ramp above. Only the setting, the kind and the view
  // change.
  GetGameData()->m_Settings.m_iFloatTargetOff = 1;
  ctrl.m_dwKind = Effect::kPostEffectMonotone;
  ctrl.Step(0);
  EXPECT_EQ(m_pPost->GetState(0, 4).byRequested, 1) << "monotone under the reduced option";
}

TEST_F(PostEffectServicesTest, TheWeathersTintReachesTheViewsColourFilter) {
  CWeatherWorld world;
  world.SetColorFilter(1, 0.1f);
  EXPECT_EQ(m_pPost->GetViewFlags(1), Effect::kPostViewColorFilter);
  EXPECT_EQ(m_pPost->GetColorFilter(1)[3], 0.1f);
  EXPECT_EQ(m_pPost->GetViewFlags(0), 0u);
  // A strength of 0 takes the filter flag off again, so the view does not keep a filter that has
  // no effect.
  world.SetColorFilter(1, 0.0f);
  EXPECT_EQ(m_pPost->GetViewFlags(1), 0u);
  Effect::DestroyPostEffectControl();
  world.SetColorFilter(0, 0.1f);  // without the control: nothing
}

}  // namespace
