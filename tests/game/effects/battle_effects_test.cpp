// A picture of the sample battle, written as battle_effects.png, taken while the
// officers' rally cry runs in front of the player: its textured quads stand in the
// picture's middle, over the player's head.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "app/app_states.h"
#include "app/routine.h"
#include "screens/battle_menus.h"
#include "tests/game/effects/battle_effects_fixture.h"
#include "tests/support/gl_picture_support.h"
#include "tools/sample/battle/sample_actors.h"

namespace battle_effects_test {
namespace {

TEST_F(BattleEffectsTest, AScreenshotIsWrittenWhileTheRallyCryRuns) {
  TV_REQUIRE_OFFSCREEN_GL();
  constexpr uint32_t kPictureFrame = 615;
  SEffectWatch watch;
  game_test::SAttractDemoOptions options = Options(&watch);
  options.bDrawOnlyWatchedFrames = true;
  options.dirScreenshots = m_dir / "pictures";
  options.adwPictureFrames = {kPictureFrame};
  options.dwQuitAfterBattleFrames = kPictureFrame + 2;
  options.play = [] { game_test::PlaySampleBattleAtOnce(1); };
  // The rally cry runs in the pictured frame.
  uint32_t dwRallyCryRunning = 0;
  options.atBattleFrame = [&watch, &dwRallyCryRunning](uint32_t dwFrame) {
    if (dwFrame % 60 == 0) PlayAroundThePlayer();
    Watch(&watch);
    CEffectHub* pHub = GetEffectHub();
    if (dwFrame != kPictureFrame || pHub == nullptr) return;
    for (uint32_t i = 0; i < pHub->GetInstanceCount(kRallyCry); ++i)
      dwRallyCryRunning += IsNormalEffectPlaying(pHub->GetInstances(kRallyCry)[i]) ? 1 : 0;
  };
  const game_test::SAttractDemoRun run = game_test::RunSampleGame(m_dir, options);
  ASSERT_TRUE(run.bStarted);
  ASSERT_EQ(run.pictures.size(), 1u);
  game_test::SKeptPicture picture;
  ASSERT_TRUE(game_test::KeepPicture(run.pictures[0], m_dir / "battle_effects.png", &picture));
  const auto& [w, h, argb] = picture;
  EXPECT_EQ(w, 800u);
  EXPECT_EQ(h, 450u);
  EXPECT_GT(watch.dwPostedOnChannel[0] + watch.dwPostedOnChannel[1], 0u);
  EXPECT_GT(dwRallyCryRunning, 0u);
  // The sample effect texture's cells are strong colours, where the ground and the sky
  // behind are pale: most of the box over the player's head shows them.
  const uint32_t dwStrong = game_test::CountStrongColours(picture, 375, 180, 428, 225);
  const uint32_t dwAll = (428 - 375) * (225 - 180);
  EXPECT_GE(dwStrong * 2, dwAll) << dwStrong << " of " << dwAll << " pixels in strong colours";
}

}  // namespace
}  // namespace battle_effects_test
