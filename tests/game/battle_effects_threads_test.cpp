// The effect hub in the sample battle with the game's effect services: the officers'
// rally cry and a burst of effects kept playing around the player, updated and
// registered on both effect workers, frame after frame, and everything the hub made
// for the battle given back at its end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "actor/core/act_base.h"
#include "actor/view_actor_services_impl.h"
#include "effect/effect_hub.h"
#include "effect/normal_effect_object.h"
#include "tests/game/attract_demo_run.h"
#include "tests/support/gl_picture_support.h"
#include "tests/support/sample_entries.h"

namespace {

namespace fs = std::filesystem;

// Demo row 0: scenario 0 on stage 0, the sample battle.
constexpr uint8_t kDemoRowSampleBattle = 0;
// The officers' rally cry, and two more types of the sample tables with instances.
constexpr uint32_t kRallyCry = 119;
constexpr uint32_t kOtherTypes[] = {7, 123};

// What the battle frames saw of the hub.
struct SEffectWatch {
  uint32_t dwFrames = 0;
  uint32_t dwPostedOnChannel[2] = {};  // frames in which an instance of the channel was posted
  uint32_t dwBattleReadyFrames = 0;
  uint32_t dwHubFramesFirst = 0;
  uint32_t dwHubFramesLast = 0;
};

// Starts the rally cry and the other types a little in front of the player.
void PlayAroundThePlayer() {
  CEffectHub* pHub = GetEffectHub();
  CActData* pPlayer = FindLivePlayerActor(0);
  if (pHub == nullptr || pPlayer == nullptr) return;
  const S_VECTOR4 vAt{pPlayer->m_vPos[0], pPlayer->m_vPos[1] + 120.0f, pPlayer->m_vPos[2] + 200.0f, 1.0f};
  uint32_t dwHandle = 0;
  pHub->PlayEffectInstance(kRallyCry, vAt, 1.0f, 0, &dwHandle);
  for (uint32_t dwType : kOtherTypes) pHub->PlayEffectInstance(dwType, vAt, 1.0f, 0, &dwHandle);
}

void Watch(SEffectWatch* pWatch) {
  CEffectHub* pHub = GetEffectHub();
  if (pHub == nullptr) return;
  ++pWatch->dwFrames;
  if (pHub->IsBattleReady()) ++pWatch->dwBattleReadyFrames;
  if (pWatch->dwHubFramesFirst == 0) pWatch->dwHubFramesFirst = pHub->GetFrameCounter();
  pWatch->dwHubFramesLast = pHub->GetFrameCounter();
  bool abPosted[2] = {};
  for (uint32_t t = 0; t < Effect::kEffectTypeCount; ++t) {
    Effect::CNormalEffectObject* const* ppInstances = pHub->GetInstances(t);
    for (uint32_t i = 0; i < pHub->GetInstanceCount(t); ++i) {
      const Effect::CNormalEffectObject* pInstance = ppInstances[i];
      if ((pInstance->m_dwFlags & Effect::kNormalEffectPosted) == 0) continue;
      for (uint32_t c = 0; c < 2; ++c) abPosted[c] |= pInstance->m_pChannel == pHub->GetChannel(c);
    }
  }
  for (uint32_t c = 0; c < 2; ++c) pWatch->dwPostedOnChannel[c] += abPosted[c] ? 1 : 0;
}

class BattleEffectsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string pattern = (fs::temp_directory_path() / "tv_effects_data_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    s_dirSuite = pattern;
    test_support::WriteSampleGameData(s_dirSuite / "data");
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(s_dirSuite, ec);
  }
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tv_effects_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(m_dir, ec);
  }
  static game_test::SAttractDemoOptions Options(SEffectWatch* pWatch) {
    game_test::SAttractDemoOptions options;
    options.dirSampleData = s_dirSuite / "data";
    options.atBattleStart = [] { PlayAroundThePlayer(); };
    options.atBattleFrame = [pWatch](uint32_t dwFrame) {
      // The effects play again every second, so that some always run.
      if (dwFrame % 60 == 0) PlayAroundThePlayer();
      Watch(pWatch);
    };
    return options;
  }

  fs::path m_dir;
  static fs::path s_dirSuite;
};
fs::path BattleEffectsTest::s_dirSuite;

TEST_F(BattleEffectsTest, TheSampleBattleRunsItsEffectsOnBothWorkersAndGivesBackWhatTheyHeld) {
  constexpr uint32_t kFrames = 600;
  SEffectWatch watch;
  game_test::SAttractDemoOptions options = Options(&watch);
  options.dwQuitAfterBattleFrames = kFrames;
  options.bDrawOnlyWatchedFrames = true;
  options.dwSteadyFrom = 120;
  options.dwSteadyFrames = 240;
  const game_test::SAttractDemoRun run = game_test::RunAttractDemoStep(m_dir, 1, kDemoRowSampleBattle, options);
  ASSERT_TRUE(run.bStarted);
  EXPECT_GE(run.dwBattleFrames, kFrames);
  EXPECT_GE(watch.dwFrames, kFrames);
  EXPECT_EQ(watch.dwBattleReadyFrames, watch.dwFrames) << "the hub's battle was set up for every frame";
  EXPECT_GE(watch.dwHubFramesLast - watch.dwHubFramesFirst, kFrames - 1) << "the hub updated once a frame";
  // Most frames hand instances to both workers.
  EXPECT_GE(watch.dwPostedOnChannel[0], kFrames / 2);
  EXPECT_GE(watch.dwPostedOnChannel[1], kFrames / 2);

  ASSERT_TRUE(run.heapSteadyFrom.bValid);
  ASSERT_TRUE(run.heapSteadyTo.bValid);
  EXPECT_EQ(run.heapSteadyTo, run.heapSteadyFrom) << "from: " << game_test::Describe(run.heapSteadyFrom)
                                                  << "\nto: " << game_test::Describe(run.heapSteadyTo);
  ASSERT_TRUE(run.heapBeforeSetup.bValid);
  EXPECT_EQ(run.heapAfterTeardown, run.heapBeforeSetup)
      << "before the set-up: " << game_test::Describe(run.heapBeforeSetup)
      << "\nafter the tear-down: " << game_test::Describe(run.heapAfterTeardown);
  EXPECT_EQ(run.sGameHeapCheck, "");
  EXPECT_FALSE(run.bEngineLeft);
  EXPECT_EQ(run.dwGfxObjectsLeft, 0u);
}

TEST_F(BattleEffectsTest, AScreenshotShowsTheRallyCry) {
  TV_REQUIRE_OFFSCREEN_GL();
  constexpr uint32_t kPictureFrame = 150;
  SEffectWatch watch;
  game_test::SAttractDemoOptions options = Options(&watch);
  options.bDrawOnlyWatchedFrames = true;
  options.dirScreenshots = m_dir / "pictures";
  options.adwPictureFrames = {kPictureFrame};
  options.dwQuitAfterBattleFrames = kPictureFrame + 2;
  const game_test::SAttractDemoRun run = game_test::RunAttractDemoStep(m_dir, 1, kDemoRowSampleBattle, options);
  ASSERT_TRUE(run.bStarted);
  ASSERT_EQ(run.pictures.size(), 1u);
  const fs::path kept = m_dir / "battle_effects.png";
  fs::copy_file(run.pictures[0], kept, fs::copy_options::overwrite_existing);
  if (const char* pszKeep = std::getenv("TV_KEEP_PICTURES")) {
    fs::copy_file(kept, fs::path(pszKeep) / kept.filename(), fs::copy_options::overwrite_existing);
  }
  uint32_t w = 0;
  uint32_t h = 0;
  std::vector<uint32_t> argb;
  ASSERT_TRUE(plat_test::ReadPngFile(kept.string(), &w, &h, &argb)) << kept;
  EXPECT_EQ(w, 800u);
  EXPECT_EQ(h, 450u);
  EXPECT_GT(watch.dwPostedOnChannel[0] + watch.dwPostedOnChannel[1], 0u);
  // The sample effects' light quads in a band in front of the player, where the ground
  // alone is brown.
  uint32_t dwLight = 0;
  uint32_t dwAll = 0;
  for (uint32_t y = 212; y < 236 && h == 450; ++y) {
    for (uint32_t x = 205; x < 600; ++x, ++dwAll) {
      const uint32_t c = argb[size_t{y} * w + x];
      const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
      dwLight += r > 170 && g > 170 && b > 170 ? 1 : 0;
    }
  }
  EXPECT_GE(dwLight * 5, dwAll) << dwLight << " of " << dwAll << " pixels light";
}

}  // namespace
