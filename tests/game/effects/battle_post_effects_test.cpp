// The post-effect control in the sample battle: stage 0's bloom star captured and
// rendered in every drawn frame of 600, for one and two players; the HUD's sepia and the
// action effects' motion blur reaching the views through their seams; the engine
// effects made with the battle and released with it, the heaps back where they were.
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app_states.h"
#include "app/game_systems.h"
#include "app/save/game_data.h"
#include "app/routine.h"
#include "effect/actions/action_effect_manager.h"
#include "effect/post/custom_post_effect_manager.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_graphics_device.h"
#include "platform/headless/gfx_log.h"
#include "screens/battle_menus.h"
#include "tests/game/effects/battle_effects_fixture.h"
#include "tests/support/gl_picture_support.h"
#include "tools/sample/battle/sample_actors.h"
#include "ui/services/hud_services.h"

namespace battle_effects_test {
namespace {

using Effect::CCustomPostEffectManager;

// What the drawn frames showed of the post effects, read from the device's log.
struct SPostWatch {
  uint32_t dwDrawnFrames = 0;        // frames whose views were drawn
  uint32_t dwBloomFrames = 0;        // of those, frames that captured into the bloom source
  uint32_t dwCaptureFrames = 0;      // frames that captured into the shared capture texture
  uint32_t dwSepiaFrames = 0;        // frames with view 0's sepia active
  uint32_t dwMotionBlurFrames = 0;   // frames with view 0's motion blur active
  bool bBloomRequested = true;       // both views' bloom star requested in every frame
  int32_t nLayout = -1;
};

// Reads the log of the frame drawn since the last call and clears it.
void ReadDrawnFrame(SPostWatch* pWatch, uint32_t dwFrame) {
  zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
  S_SCENE_TARGETS* pTargets = GetSceneTargets();
  if (pDevice == nullptr || pTargets == nullptr || pTargets->apTarget[1] == nullptr) return;
  plat::GfxLog& log = plat::GfxGetLog(pDevice->GetD3DDevice());
  const void* pBloom = pTargets->apTarget[1]->GetSurface(0)->GetD3DSurface();
  const void* pCapture = pTargets->apTarget[2]->GetSurface(0)->GetD3DSurface();
  bool bDrawn = false;
  bool bBloom = false;
  bool bCapture = false;
  for (const plat::GfxLogRecord& r : log.Records()) {
    if (r.eCall == plat::GfxCall::Clear && r.a[2] == Effect::kPostCaptureClearColour) bDrawn = true;
    if (r.eCall == plat::GfxCall::SetRenderTarget && r.a[0] == 0 && r.p[0] == pBloom) bBloom = true;
    if (r.eCall == plat::GfxCall::SetRenderTarget && r.a[0] == 0 && r.p[0] == pCapture) bCapture = true;
  }
  log.Clear();
  // The stage's request is made with the battle's first frame and turns the state on
  // at that frame's step: the frames drawn from the second on show it.
  if (!bDrawn || dwFrame < 3) return;
  ++pWatch->dwDrawnFrames;
  pWatch->dwBloomFrames += bBloom ? 1 : 0;

  pWatch->dwCaptureFrames += bCapture ? 1 : 0;
}

class BattlePostEffectsTest : public BattleEffectsTest, public testing::WithParamInterface<int32_t> {
 protected:
  game_test::SAttractDemoRun Run(SPostWatch* pWatch, uint32_t dwFrames, const std::filesystem::path& dirPictures,
                                 uint32_t dwPictureFrame) {
    const int32_t iPlayers = GetParam();
    game_test::SAttractDemoOptions options = SampleOptions();
    options.dwQuitAfterBattleFrames = dwFrames;
    if (!dirPictures.empty()) {
      options.dirScreenshots = dirPictures;
      options.adwPictureFrames = {dwPictureFrame};
      options.iViewDistance = 0;
    }
    options.play = [iPlayers] { game_test::PlaySampleBattleAtOnce(iPlayers); };
    // The first run's defaults for the headless device's facts choose the reduced post
    // effects; the battle runs with every effect, as on a device with float targets.
    options.atBattleSetup = [] { GetGameData()->m_Settings.m_iFloatTargetOff = 0; };
    options.atBattleFrame = [pWatch](uint32_t dwFrame) {
      ReadDrawnFrame(pWatch, dwFrame);
      CCustomPostEffectManager* pPost = Effect::GetCustomPostEffectManager();
      if (pPost == nullptr || dwFrame < 2) return;
      pWatch->nLayout = static_cast<int32_t>(pPost->GetLayout());
      for (uint32_t v = 0; v < 2; ++v)
        if (pPost->GetState(v, Effect::kPostEffectBloomStar).byRequested == 0) {
          pWatch->bBloomRequested = false;
        }
      // The announcement's sepia through the HUD's seam for frames 200 to 299.
      if (dwFrame == 200) {
        for (uint32_t v = 0; v < 2; ++v) HudSetPostEffectRequest(v, Effect::kPostEffectSepia, true, -1, 0.5f);
      }
      if (dwFrame == 300) {
        for (uint32_t v = 0; v < 2; ++v) HudSetPostEffectRequest(v, Effect::kPostEffectSepia, false, -1, 1.0f);
      }
      // A special motion's screen shot through the action effects at frame 400.
      if (dwFrame == 400) {
        if (CEffectHub* pHub = GetEffectHub()) pHub->GetActionEffects()->StartScreenShot(0, 45, 60, 12.0f);
      }
      pWatch->dwSepiaFrames += pPost->GetState(0, Effect::kPostEffectSepia).byActive;
      pWatch->dwMotionBlurFrames += pPost->GetState(0, Effect::kPostEffectMotionBlur).byActive;
    };
    return game_test::RunSampleGame(m_dir, options);
  }
};

TEST_P(BattlePostEffectsTest, TheStagesBloomStarRunsInEveryDrawnFrameAndTheSeamsReachTheViews) {
  SPostWatch watch;
  const game_test::SAttractDemoRun run = Run(&watch, 600, {}, 0);
  ASSERT_TRUE(run.bStarted);
  EXPECT_GE(run.dwBattleFrames, 600u);
  EXPECT_EQ(watch.nLayout, GetParam() == 2 ? 1 : 0);
  EXPECT_TRUE(watch.bBloomRequested) << "requested once by the stage, held for the battle";
  EXPECT_GT(watch.dwDrawnFrames, 500u);
  EXPECT_EQ(watch.dwBloomFrames, watch.dwDrawnFrames) << "captured into the bloom source in every drawn frame";
  // Counted at each frame's rules, before the frame's state step.
  EXPECT_NEAR(watch.dwSepiaFrames, 100u, 1u) << "the HUD's request, to its withdrawal";
  if (GetParam() == 1) {
    EXPECT_NEAR(watch.dwMotionBlurFrames, 60u, 1u) << "the screen shot's 60 frames";
  } else {
    EXPECT_EQ(watch.dwMotionBlurFrames, 0u) << "no screen shot in split screen";
  }
  EXPECT_GE(watch.dwCaptureFrames, 98u) << "sepia and motion blur captured";
  ASSERT_TRUE(run.heapBeforeSetup.bValid);
  EXPECT_EQ(run.heapAfterTeardown, run.heapBeforeSetup)
      << "before the set-up: " << game_test::Describe(run.heapBeforeSetup)
      << "; after the tear-down: " << game_test::Describe(run.heapAfterTeardown);
  CCustomPostEffectManager* pPost = Effect::GetCustomPostEffectManager();
  EXPECT_EQ(pPost, nullptr) << "the control goes with the game systems";
}

TEST_P(BattlePostEffectsTest, APictureOfTheBloomingBattleIsWritten) {
  TV_REQUIRE_OFFSCREEN_GL();
  SPostWatch watch;
  const game_test::SAttractDemoRun run = Run(&watch, 62, m_dir / "pictures", 60);
  ASSERT_TRUE(run.bStarted);
  ASSERT_EQ(run.pictures.size(), 1u);
  game_test::SKeptPicture picture;
  ASSERT_TRUE(game_test::KeepPicture(run.pictures[0], m_dir / (GetParam() == 2 ? "battle_bloom_two_players.png" : "battle_bloom.png"), &picture));
  const auto& [w, h, argb] = picture;
  // Not one colour: the bloom's passes land on the battle, not over it.
  uint32_t dwOther = 0;
  for (uint32_t c : argb) dwOther += c != argb[0] ? 1 : 0;
  EXPECT_GT(dwOther, argb.size() / 4);
  EXPECT_EQ(watch.dwBloomFrames, watch.dwDrawnFrames);
}

INSTANTIATE_TEST_SUITE_P(Players, BattlePostEffectsTest, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int32_t>& info) {
                           return info.param == 2 ? std::string("TwoPlayers") : std::string("OnePlayer");
                         });

}  // namespace
}  // namespace battle_effects_test
