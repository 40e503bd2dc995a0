// The sword trails in the sample battle with the game's effect hub: the officers'
// attacks open trail slots and run ribbons frame after frame on the real actors and
// models, the battle gives back everything at its end, and an offscreen frame of an
// attack is kept as a picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "effect/effect_hub.h"
#include "effect/trails/locus_effect_manager.h"
#include "tests/game/sample_game_run_fixture.h"
#include "tests/support/gl_picture_support.h"
#include "tests/support/sample_entries.h"

namespace {

namespace fs = std::filesystem;

constexpr uint8_t kDemoRowSampleBattle = 0;

struct STrailWatch {
  uint32_t dwFrames = 0;
  uint32_t dwSlotFrames = 0;     // frames with a held slot
  uint32_t dwRibbonFrames = 0;   // frames with a running ribbon
  uint32_t dwFirstRibbonFrame = 0;
};

void Watch(STrailWatch* pWatch, uint32_t dwFrame) {
  CEffectHub* pHub = GetEffectHub();
  if (pHub == nullptr) return;
  Effect::CLocusEffectManager* pTrails = pHub->GetTrails();
  ++pWatch->dwFrames;
  bool bSlot = false;
  for (uint32_t i = 0; i < Effect::kLocusSlotCount; ++i) bSlot |= pTrails->GetSlot(i).pOwner != nullptr;
  bool bRibbon = false;
  for (uint32_t i = 0; i < Effect::kLocusLineTrailCount; ++i) bRibbon |= pTrails->GetLineTrail(i).IsRunning();
  pWatch->dwSlotFrames += bSlot ? 1 : 0;
  pWatch->dwRibbonFrames += bRibbon ? 1 : 0;
  if (bRibbon && pWatch->dwFirstRibbonFrame == 0) pWatch->dwFirstRibbonFrame = dwFrame;
}

class BattleTrailsTest : public game_test::SampleDataTest {
 protected:
  static game_test::SAttractDemoOptions Options(STrailWatch* pWatch) {
    game_test::SAttractDemoOptions options = SampleOptions();
    options.atBattleFrame = [pWatch](uint32_t dwFrame) { Watch(pWatch, dwFrame); };
    return options;
  }
};

TEST_F(BattleTrailsTest, AttacksRunTrailsAndTheBattleGivesEverythingBack) {
  // The first trail of the seeded battle runs from frame 802 (its course follows every
  // draw of the game generator, the weather's among them).
  constexpr uint32_t kFrames = 900;
  STrailWatch watch;
  game_test::SAttractDemoOptions options = Options(&watch);
  options.dwQuitAfterBattleFrames = kFrames;
  options.bDrawOnlyWatchedFrames = true;
  options.dwSteadyFrom = 120;
  options.dwSteadyFrames = 240;
  const game_test::SAttractDemoRun run = game_test::RunAttractDemoStep(m_dir, 1, kDemoRowSampleBattle, options);
  ASSERT_TRUE(run.bStarted);
  EXPECT_GE(watch.dwFrames, kFrames);
  EXPECT_GT(watch.dwSlotFrames, 0u) << "no attack opened a trail slot";
  EXPECT_GT(watch.dwRibbonFrames, 0u) << "no ribbon ran";
  ASSERT_TRUE(run.heapSteadyFrom.bValid);
  EXPECT_EQ(run.heapSteadyTo, run.heapSteadyFrom) << "from: " << game_test::Describe(run.heapSteadyFrom)
                                                  << "\nto: " << game_test::Describe(run.heapSteadyTo);
  EXPECT_EQ(run.heapAfterTeardown, run.heapBeforeSetup);
  EXPECT_FALSE(run.bEngineLeft);
  EXPECT_EQ(run.dwGfxObjectsLeft, 0u);
}

TEST_F(BattleTrailsTest, AnOffscreenFrameOfAnAttackIsKept) {
  TV_REQUIRE_OFFSCREEN_GL();
  // The sample battle's first attack with a trail runs from frame 802 (a seeded run);
  // a few frames later the ribbon has its length.
  constexpr uint32_t kPictureFrame = 807;
  STrailWatch watch;
  game_test::SAttractDemoOptions options = Options(&watch);
  options.bDrawOnlyWatchedFrames = true;
  options.dirScreenshots = m_dir / "pictures";
  options.adwPictureFrames = {kPictureFrame};
  options.dwQuitAfterBattleFrames = kPictureFrame + 2;
  const game_test::SAttractDemoRun run = game_test::RunAttractDemoStep(m_dir, 1, kDemoRowSampleBattle, options);
  ASSERT_TRUE(run.bStarted);
  ASSERT_EQ(run.pictures.size(), 1u);
  EXPECT_GT(watch.dwRibbonFrames, 0u) << "a ribbon ran before the picture";
  game_test::SKeptPicture picture;
  ASSERT_TRUE(game_test::KeepPicture(run.pictures[0], m_dir / "battle_trails.png", &picture));
  const auto& [w, h, argb] = picture;
  EXPECT_EQ(w, 800u);
  EXPECT_EQ(h, 450u);
}

}  // namespace
