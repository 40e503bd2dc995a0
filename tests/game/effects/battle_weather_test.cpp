// The weather in the attract loop's sample battle (stage 0, the weak sand storm): picked
// at the battle's start for the player's view, its sand smoke and dust spawning around
// the player and written into the view's display list frame after frame, steady frames
// allocating nothing, and a picture of a battle frame with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "effect/effect_hub.h"
#include "tests/game/sample_game_run_fixture.h"
#include "tests/support/gl_picture_support.h"
#include "tests/support/sample_entries.h"

namespace {

namespace fs = std::filesystem;

constexpr uint8_t kDemoRowSampleBattle = 0;

struct SWeatherWatch {
  uint32_t dwFrames = 0;
  uint32_t dwSandFrames = 0;     // frames with the view's sand storm running
  uint32_t dwOtherFrames = 0;    // frames with any other set of view 0 running
  uint32_t dwMostAlive = 0;      // the sand storm's most live particles
  uint32_t dwQuadFrames = 0;     // frames whose drawn list of view 0 held quads
};

void Watch(SWeatherWatch* pWatch) {
  CEffectHub* pHub = GetEffectHub();
  if (pHub == nullptr || !pHub->IsBattleReady()) return;
  Effect::CWeatherEffectManager* pWeather = pHub->GetWeather();
  ++pWatch->dwFrames;
  for (uint32_t i = 0; i < Effect::kWeatherSetCount; ++i) {
    const Effect::CWeatherEffectSet* pSet = pWeather->GetSet(0, i);
    if (pSet == nullptr || !pSet->IsActive()) continue;
    if (i != Effect::kWeatherSetSandStormWeak) {
      ++pWatch->dwOtherFrames;
      continue;
    }
    ++pWatch->dwSandFrames;
    uint32_t dwAlive = 0;
    for (uint32_t e = 0; e < pSet->GetEntryCount(); ++e) dwAlive += pSet->GetEffect(e)->CountAlive();
    pWatch->dwMostAlive = std::max(pWatch->dwMostAlive, dwAlive);
  }
  // The list the last draw filled (the update that follows it flips the pair).
  for (uint32_t k = 0; k < 2; ++k) {
    if (pWeather->GetDisplayList(k).GetUsed() > 0) {
      ++pWatch->dwQuadFrames;
      break;
    }
  }
}

class BattleWeatherTest : public game_test::SampleDataTest {
 protected:
  static game_test::SAttractDemoOptions Options(SWeatherWatch* pWatch) {
    game_test::SAttractDemoOptions options = SampleOptions();
    options.atBattleFrame = [pWatch](uint32_t) { Watch(pWatch); };
    return options;
  }
};

TEST_F(BattleWeatherTest, TheSampleBattleRunsItsSandStormAroundThePlayer) {
  constexpr uint32_t kFrames = 240;
  SWeatherWatch watch;
  game_test::SAttractDemoOptions options = Options(&watch);
  options.dwQuitAfterBattleFrames = kFrames;
  options.bDrawOnlyWatchedFrames = true;
  options.dwSteadyFrom = 120;
  options.dwSteadyFrames = 100;
  const game_test::SAttractDemoRun run = game_test::RunAttractDemoStep(m_dir, 1, kDemoRowSampleBattle, options);
  ASSERT_TRUE(run.bStarted);
  EXPECT_GE(watch.dwFrames, kFrames);
  EXPECT_EQ(watch.dwSandFrames, watch.dwFrames) << "stage 0's sand storm from the battle's start";
  EXPECT_EQ(watch.dwOtherFrames, 0u);
  EXPECT_GE(watch.dwMostAlive, 40u) << "sand smoke and dust spawned";
  EXPECT_GE(watch.dwQuadFrames, 100u) << "the view's drawn list holds its quads";
  ASSERT_TRUE(run.heapSteadyFrom.bValid);
  ASSERT_TRUE(run.heapSteadyTo.bValid);
  EXPECT_EQ(run.heapSteadyTo, run.heapSteadyFrom) << "from: " << game_test::Describe(run.heapSteadyFrom)
                                                  << "\nto: " << game_test::Describe(run.heapSteadyTo);
  EXPECT_EQ(run.dwGfxObjectsLeft, 0u);
}

TEST_F(BattleWeatherTest, APictureOfTheSandStorm) {
  TV_REQUIRE_OFFSCREEN_GL();
  // Below the player the sand's quads cover the ground more at some frames than at
  // others (7 to 12 colours between frames 150 and 156); this one shows them well.
  constexpr uint32_t kPictureFrame = 153;
  SWeatherWatch watch;
  game_test::SAttractDemoOptions options = Options(&watch);
  options.bDrawOnlyWatchedFrames = true;
  options.dirScreenshots = m_dir / "pictures";
  options.adwPictureFrames = {kPictureFrame};
  options.dwQuitAfterBattleFrames = kPictureFrame + 2;
  const game_test::SAttractDemoRun run = game_test::RunAttractDemoStep(m_dir, 1, kDemoRowSampleBattle, options);
  ASSERT_TRUE(run.bStarted);
  ASSERT_EQ(run.pictures.size(), 1u);
  game_test::SKeptPicture picture;
  ASSERT_TRUE(game_test::KeepPicture(run.pictures[0], m_dir / "battle_weather.png", &picture));
  const auto& [w, h, argb] = picture;
  ASSERT_EQ(w, 800u);
  ASSERT_EQ(h, 450u);
  EXPECT_GT(watch.dwSandFrames, 0u);
  // Below the player the ground alone is one flat colour; the sand quads lay their
  // translucent, tinted atlas cells over it.
  std::set<uint32_t> colours;
  for (uint32_t y = 360; y < 440; ++y) {
    for (uint32_t x = 20; x < 340; ++x) colours.insert(argb[size_t{y} * w + x] & 0xFFFFFFu);
  }
  EXPECT_GE(colours.size(), 12u) << "the sand storm's quads over the ground";
}

}  // namespace
