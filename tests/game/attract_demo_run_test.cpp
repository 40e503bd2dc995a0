// The attract loop's demo step in a whole run of the game on the sample data: the demo
// game is prepared by the real flow driver, the run stops where the battle screen is
// still missing, and everything is shut down.
#include "tests/game/attract_demo_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "app/game_flow.h"

namespace {

namespace fs = std::filesystem;

class AttractDemoRunTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tv_demo_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(m_dir, ec);
  }
  fs::path m_dir;
};

bool Logged(const game_test::SAttractDemoRun& run, const std::string& line) {
  return std::find(run.log.begin(), run.log.end(), line) != run.log.end();
}

// Demo row 5: scenario 13 with characters 0, 1 and 3, of which a new game has 0 and 1.
constexpr uint8_t kDemoRow = 5;

TEST_F(AttractDemoRunTest, TheDemoGameIsPreparedAndTheRunStopsAtTheMissingBattleScreen) {
  for (int32_t iAttractStep : {1, 2}) {
    SCOPED_TRACE(iAttractStep);
    const game_test::SAttractDemoRun run = game_test::RunAttractDemoStep(m_dir, iAttractStep, kDemoRow);
    ASSERT_TRUE(run.bStarted);

    EXPECT_EQ(run.iMode, kFlowModeFreeMode);
    EXPECT_EQ(run.iScenario, 13);
    EXPECT_EQ(run.iStage, 6);
    EXPECT_EQ(run.iDifficulty, 0);
    EXPECT_EQ(run.iPlayers, iAttractStep);
    EXPECT_TRUE(run.aiCharacterId[0] == 0 || run.aiCharacterId[0] == 1) << run.aiCharacterId[0];
    if (iAttractStep == 2) {
      EXPECT_EQ(run.aiCharacterId[0] + run.aiCharacterId[1], 1) << "the row's other unlocked character";
    } else {
      EXPECT_EQ(run.aiCharacterId[1], 41);
    }

    EXPECT_EQ(run.iFailedKind, 12);
    EXPECT_EQ(run.sStopReason, "routine kind 12 (CMainRoutine): its screen is not built into this program");
    EXPECT_TRUE(Logged(run, "state machine: start in state 0"));
    EXPECT_TRUE(Logged(run, "state machine: state 0 -> 8"));

    EXPECT_TRUE(Logged(run, "shut-down: complete"));
    EXPECT_FALSE(run.bEngineLeft);
    EXPECT_FALSE(run.bGraphicsDeviceLeft);
    EXPECT_FALSE(run.bSoundDeviceLeft);
    EXPECT_EQ(run.dwGfxObjectsLeft, 0u) << "the loading pictures and everything else were released";
    EXPECT_EQ(run.nSoundObjectsLeft, 0);
    EXPECT_FALSE(run.bWindowLeft);
    EXPECT_FALSE(run.bHeapRegionLeft);
  }
}

}  // namespace
