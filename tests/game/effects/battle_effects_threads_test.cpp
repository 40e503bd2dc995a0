// The effect hub in the sample battle: the effects updated and registered on both
// effect workers, frame after frame, none of their spawn tries cut in any frame, the
// busiest included, and everything the hub made for the battle given back at its end.
#include <string>

#include "tests/game/effects/battle_effects_fixture.h"

namespace battle_effects_test {
namespace {

TEST_F(BattleEffectsTest, TheSampleBattleRunsItsEffectsOnBothWorkersAndGivesBackWhatTheyHeld) {
  constexpr uint32_t kFrames = 600;
  SEffectWatch watch;
  game_test::SAttractDemoOptions options = Options(&watch);
  options.dwQuitAfterBattleFrames = kFrames;
  options.bDrawOnlyWatchedFrames = true;
  // A short window of drawn frames: the frames around it run without their draw.
  options.dwSteadyFrom = 120;
  options.dwSteadyFrames = 60;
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
  EXPECT_EQ(watch.fShimmerViewHeight, 720.0f) << "one view over the whole screen";
  // The battle's ordinary effects are never cut, its busiest frame included.
  EXPECT_GT(watch.nMostSpawnTries, 0u);
  EXPECT_FALSE(watch.bToldSpawnCut) << "busiest frame " << watch.dwMostSpawnFrame << ": " << watch.nMostSpawnTries
                                    << " tries among " << watch.dwMostSpawnEffects << " effects";
  RecordProperty("busiest_spawn_frame", std::to_string(watch.dwMostSpawnFrame));
  RecordProperty("busiest_spawn_tries", std::to_string(watch.nMostSpawnTries));
  RecordProperty("busiest_spawn_effects", std::to_string(watch.dwMostSpawnEffects));
}

// The hub's submissions and draws of each view, counted through its step observer.
uint32_t g_adwSubmitted[2] = {};
uint32_t g_adwDrawn[2] = {};
void CountViewSteps(const char* pszStep, uint32_t dwView) {
  const std::string step = pszStep;
  if (dwView > 1) return;
  if (step == "SubmitView") ++g_adwSubmitted[dwView];
  if (step == "DrawNormalEffects") ++g_adwDrawn[dwView];
}

TEST_F(BattleEffectsTest, ATwoPlayerBattleSubmitsAndDrawsBothViewsAndHalvesTheShimmerHeight) {
  constexpr uint32_t kFrames = 90;
  SEffectWatch watch;
  game_test::SAttractDemoOptions options = Options(&watch);
  options.dwQuitAfterBattleFrames = kFrames;
  options.atBattleStart = [] {
    if (CEffectHub* pHub = GetEffectHub()) pHub->SetStepObserver(&CountViewSteps);
    PlayAroundThePlayer();
  };
  const game_test::SAttractDemoRun run = game_test::RunAttractDemoStep(m_dir, 2, kDemoRowSampleBattle, options);
  if (CEffectHub* pHub = GetEffectHub()) pHub->SetStepObserver(nullptr);
  ASSERT_TRUE(run.bStarted);
  EXPECT_EQ(run.iPlayers, 2);
  EXPECT_GE(g_adwSubmitted[0], kFrames - 1);
  EXPECT_EQ(g_adwSubmitted[1], g_adwSubmitted[0]);
  EXPECT_GE(g_adwDrawn[0], kFrames - 1);
  EXPECT_EQ(g_adwDrawn[1], g_adwDrawn[0]);
  EXPECT_EQ(watch.fShimmerViewHeight, 360.0f) << "each view half the screen high";
  EXPECT_EQ(run.heapAfterTeardown, run.heapBeforeSetup);
}

}  // namespace
}  // namespace battle_effects_test
