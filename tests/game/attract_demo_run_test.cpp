// The attract loop's demo step in a whole run of the game on the sample data: the demo
// game is prepared by the real flow driver, the battle screen sets up, loads and runs
// the demo battle (or leaves when its stage is not in the data), the attract loop goes
// on to the title, which is still missing, and everything is shut down.
#include "tests/game/attract_demo_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/game_flow.h"
#include "app/routine.h"
#include "game/battle/battle_frame.h"
#include "tests/support/gl_picture_support.h"
#include "tools/sample/sample_ground.h"
#include "tools/sample/sample_sky.h"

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

using Steps = std::vector<std::string>;

// The shut-down left nothing: engine, devices, window, memory blocks.
void ExpectCompleteShutDown(const game_test::SAttractDemoRun& run) {
  EXPECT_TRUE(Logged(run, "shut-down: complete"));
  EXPECT_FALSE(run.bEngineLeft);
  EXPECT_FALSE(run.bGraphicsDeviceLeft);
  EXPECT_FALSE(run.bSoundDeviceLeft);
  EXPECT_EQ(run.dwGfxObjectsLeft, 0u) << "the loading pictures, the battle's and everything else were released";
  EXPECT_EQ(run.nSoundObjectsLeft, 0);
  EXPECT_FALSE(run.bWindowLeft);
  EXPECT_FALSE(run.bHeapRegionLeft);
}

// The battle's tear-down gave back every block of the game heap and of the engine
// allocators that its set-up, load and frames took.
void ExpectHeapsAtBaseline(const game_test::SAttractDemoRun& run) {
  ASSERT_TRUE(run.heapBeforeSetup.bValid);
  EXPECT_EQ(run.heapAfterTeardown, run.heapBeforeSetup)
      << "before the set-up: " << game_test::Describe(run.heapBeforeSetup)
      << "\nafter the tear-down: " << game_test::Describe(run.heapAfterTeardown);
  EXPECT_EQ(run.sGameHeapCheck, "");
}

// The stop reason of the title screen, which the attract loop reaches after the demo.
constexpr const char* kTitleMissing = "routine kind 1 (CTitleRoutine): its screen is not built into this program";

// Demo row 5: scenario 13 on stage 6 with characters 0, 1 and 3, of which a new game
// has 0 and 1. The sample data holds stage 0 alone.
constexpr uint8_t kDemoRowOtherStage = 5;
// Demo row 0: scenario 0 on stage 0, the sample battle.
constexpr uint8_t kDemoRowSampleBattle = 0;
// A battle frame after the opening camera has come down to the field.
constexpr uint32_t kPictureFrame = 60;

TEST_F(AttractDemoRunTest, ADemoOnAStageMissingFromTheDataLeavesTheBattleForTheTitle) {
  for (int32_t iAttractStep : {1, 2}) {
    SCOPED_TRACE(iAttractStep);
    const game_test::SAttractDemoRun run = game_test::RunAttractDemoStep(m_dir, iAttractStep, kDemoRowOtherStage);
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

    // The stage's files are not there: the battle leaves with result 2 and the
    // attract loop shows the title, the first screen still missing.
    EXPECT_EQ(run.battleSteps, (Steps{"set-up failed", "tear-down"}));
    EXPECT_EQ(run.iBattleResult, 2);
    EXPECT_EQ(run.iFailedKind, kRoutineTitle);
    EXPECT_EQ(run.sStopReason, kTitleMissing);
    EXPECT_EQ(run.nExitCode, 2);
    EXPECT_TRUE(Logged(run, "state machine: start in state 0"));
    EXPECT_TRUE(Logged(run, "state machine: state 0 -> 1"));
    ExpectHeapsAtBaseline(run);
    ExpectCompleteShutDown(run);
  }
}

// Headless with a 600-frame limit: the sample battle is set up, loaded and started
// within the limit; the limit's close, answered Yes, quits the battle (result 3), the
// battle is torn down and the game ends with exit code 0.
TEST_F(AttractDemoRunTest, AFrameLimitQuitsTheRunningSampleBattleAndTheGameEndsWith0) {
  for (int32_t iAttractStep : {1, 2}) {
    SCOPED_TRACE(iAttractStep);
    game_test::SAttractDemoOptions options;
    options.dwFrameLimit = 600;
    const game_test::SAttractDemoRun run =
        game_test::RunAttractDemoStep(m_dir, iAttractStep, kDemoRowSampleBattle, options);
    ASSERT_TRUE(run.bStarted);
    EXPECT_EQ(run.iScenario, 0);
    EXPECT_EQ(run.iStage, 0);
    EXPECT_EQ(run.iPlayers, iAttractStep);

    EXPECT_EQ(run.battleSteps, (Steps{"set-up", "start", "tear-down"}));
    EXPECT_LT(run.dwPresentedAtStart, 600u);
    EXPECT_GT(run.dwBattleFrames, 0u);
    EXPECT_EQ(run.iBattleResult, kRoutineResultQuit);
    EXPECT_FALSE(run.bBattleWon);
    EXPECT_EQ(run.sStopReason, "");
    EXPECT_EQ(run.iFailedKind, -1);
    EXPECT_EQ(run.nExitCode, 0);
    EXPECT_TRUE(Logged(run, "state machine: state 0 -> 8")) << "the quit ends the machine";
    ExpectHeapsAtBaseline(run);
    ExpectCompleteShutDown(run);
  }
}

// The demo battle runs its minute to the end (result 0), the attract loop goes on to
// the missing title, and the game shuts down completely. Once the battle is under way
// its frames take and give back as much as they hold: 600 frames leave the heaps as
// they found them.
TEST_F(AttractDemoRunTest, TheSampleDemoBattleRunsItsMinuteThenTheLoopGoesOnToTheTitle) {
  game_test::SAttractDemoOptions options;
  options.dwSteadyFrom = 300;
  options.dwSteadyFrames = 600;
  const game_test::SAttractDemoRun run = game_test::RunAttractDemoStep(m_dir, 1, kDemoRowSampleBattle, options);
  ASSERT_TRUE(run.bStarted);
  EXPECT_EQ(run.iScenario, 0);
  EXPECT_EQ(run.iStage, 0);

  EXPECT_EQ(run.battleSteps, (Steps{"set-up", "start", "tear-down"}));
  EXPECT_EQ(run.iBattleResult, 0);
  EXPECT_EQ(run.nDemoState, 0) << "ended by time, not by a key";
  EXPECT_FALSE(run.bBattleWon);
  // The end begins at the minute's last frame; the fade to black takes a few more.
  EXPECT_GE(run.dwBattleClock, kDemoBattleFrames);
  EXPECT_LT(run.dwBattleClock, kDemoBattleFrames + 60);
  EXPECT_GE(run.dwBattleFrames, kDemoBattleFrames);

  EXPECT_EQ(run.iFailedKind, kRoutineTitle);
  EXPECT_EQ(run.sStopReason, kTitleMissing);
  EXPECT_TRUE(Logged(run, "state machine: state 0 -> 1"));

  ASSERT_TRUE(run.heapSteadyFrom.bValid);
  ASSERT_TRUE(run.heapSteadyTo.bValid);
  EXPECT_EQ(run.heapSteadyTo, run.heapSteadyFrom) << "battle frame 300: " << game_test::Describe(run.heapSteadyFrom)
                                                  << "\nbattle frame 900: " << game_test::Describe(run.heapSteadyTo);
  ExpectHeapsAtBaseline(run);
  ExpectCompleteShutDown(run);
}

// The share of the pixels of rows [y0, y1), columns [x0, x1), that lie within
// nTolerance of one of the colours in every channel.
double ShareNear(const std::vector<uint32_t>& argb, uint32_t w, uint32_t y0, uint32_t y1, uint32_t x0, uint32_t x1,
                 const std::vector<uint32_t>& colours, int nTolerance) {
  uint32_t dwNear = 0;
  uint32_t dwAll = 0;
  for (uint32_t y = y0; y < y1; ++y) {
    for (uint32_t x = x0; x < x1; ++x) {
      const plat_test::SRgba p = plat_test::Unpack(argb[size_t{y} * w + x]);
      ++dwAll;
      for (uint32_t c : colours) {
        const plat_test::SRgba q = plat_test::Unpack(c);
        if (std::abs(p.r - q.r) <= nTolerance && std::abs(p.g - q.g) <= nTolerance &&
            std::abs(p.b - q.b) <= nTolerance) {
          ++dwNear;
          break;
        }
      }
    }
  }
  return dwAll != 0 ? static_cast<double>(dwNear) / dwAll : 0.0;
}

// Drawn with OpenGL offscreen, a battle frame of the sample demo shows the stage: the
// cloud backdrop's sky colours across the top rows (the far view distance draws it),
// the ground's layer colours across the bottom rows, and a picture of many colours
// rather than one plane filling it.
TEST_F(AttractDemoRunTest, AnOffscreenBattleFrameShowsTheSampleSkyAboveAndTheSampleGroundBelow) {
  TV_REQUIRE_OFFSCREEN_GL();
  game_test::SAttractDemoOptions options;
  options.dirScreenshots = m_dir / "pictures";
  options.iViewDistance = 0;
  // Past the opening camera, which looks steeply down at the ground.
  options.dwQuitAfterBattleFrames = kPictureFrame + 1;
  options.dwScreenshotEvery = kPictureFrame;
  const game_test::SAttractDemoRun run = game_test::RunAttractDemoStep(m_dir, 1, kDemoRowSampleBattle, options);
  ASSERT_TRUE(run.bStarted);
  EXPECT_EQ(run.battleSteps, (Steps{"set-up", "start", "tear-down"}));
  ASSERT_GE(run.dwScreenshotsWritten, 1u);

  std::vector<fs::path> pictures;
  for (const fs::directory_entry& e : fs::directory_iterator(options.dirScreenshots)) pictures.push_back(e.path());
  ASSERT_FALSE(pictures.empty());
  std::sort(pictures.begin(), pictures.end());
  uint32_t w = 0;
  uint32_t h = 0;
  std::vector<uint32_t> argb;
  ASSERT_TRUE(plat_test::ReadPngFile(pictures.back().string(), &w, &h, &argb)) << pictures.back();
  ASSERT_GE(w, 64u);
  ASSERT_GE(h, 64u);

  std::set<uint32_t> distinct;
  for (uint32_t p : argb) distinct.insert(p & 0xFFFFFFu);
  EXPECT_GE(distinct.size(), 100u) << "a flat picture";

  // The top twentieth: the sky (point-sampled cloud texels). The bottom fifth, left of
  // the mini-map: the near ground, whose colour map and layers share the layer colours.
  EXPECT_GE(ShareNear(argb, w, 0, h / 20, 0, w, tools::SampleCloudColours(), 3), 0.95) << pictures.back();
  EXPECT_GE(ShareNear(argb, w, h * 4 / 5, h, 0, w / 2, tools::SampleGroundColours(), 6), 0.9) << pictures.back();
  EXPECT_LT(ShareNear(argb, w, h * 4 / 5, h, 0, w / 2, tools::SampleCloudColours(), 6), 0.05) << "sky below";
}

}  // namespace
