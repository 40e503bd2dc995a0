// The sample battle's event views drawn with OpenGL offscreen, in whole runs of the game
// in this process: the opening fly-through looks down at the battlefield, and the
// closing views of a won and a lost battle (one and two players) show the sky above the
// ground, whichever way up the camera could have been placed.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "battle/core/game_mode_state.h"
#include "tests/game/sample_game_run_fixture.h"
#include "tests/support/gl_picture_support.h"
#include "tools/sample/stage/sample_ground.h"
#include "view/camera/game_over_view_control.h"
#include "view/camera/view_control_manager.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kOutcomeWon = 2;
constexpr int32_t kOutcomeLost = 3;

// How far a pixel may lie from the sample ground's colours: the sample stage's fog and
// sand storm tint them a little.
constexpr int kGroundTolerance = 12;

// The sky as drawn: the cloud backdrop's blues, whitened by the stage's haze, always
// bright and bluer than red. The ground (layer colours, the far hills, the storm's grey
// smoke over them) is darker or redder.
bool IsSkyLike(uint32_t argb) {
  const int r = static_cast<int>((argb >> 16) & 0xFF), g = static_cast<int>((argb >> 8) & 0xFF);
  const int b = static_cast<int>(argb & 0xFF);
  return b >= r + 15 && b >= g + 5 && 3 * r + 6 * g + b >= 1300;
}

struct SPicture {
  uint32_t w = 0;
  uint32_t h = 0;
  std::vector<uint32_t> argb;

  // The share of the pixels of rows [y0, y1) and columns [x0, x1) that pass the test.
  template <class TTest>
  double Share(uint32_t y0, uint32_t y1, uint32_t x0, uint32_t x1, TTest test) const {
    uint32_t dwPassed = 0, dwAll = 0;
    for (uint32_t y = y0; y < y1; ++y) {
      for (uint32_t x = x0; x < x1; ++x, ++dwAll) dwPassed += test(argb[size_t{y} * w + x]) ? 1 : 0;
    }
    return dwAll != 0 ? static_cast<double>(dwPassed) / dwAll : 0.0;
  }
  double SkyShare(uint32_t y0, uint32_t y1, uint32_t x0, uint32_t x1) const { return Share(y0, y1, x0, x1, IsSkyLike); }
  double GroundShare(uint32_t y0, uint32_t y1, uint32_t x0, uint32_t x1) const {
    const std::vector<uint32_t> ground = tools::SampleGroundColours();
    return Share(y0, y1, x0, x1, [&](uint32_t c) {
      for (uint32_t colour : ground) {
        if (plat_test::IsColourNear(c, plat_test::Unpack(colour | 0xFF000000u), kGroundTolerance)) return true;
      }
      return false;
    });
  }
};

// In the rectangle (clear of the HUD and the officer): the sky across its top rows and
// none in its bottom rows, which show the ground.
void ExpectSkyAboveGround(const SPicture& p, uint32_t y0, uint32_t y1, uint32_t x0, uint32_t x1) {
  const uint32_t dwRows = (y1 - y0) / 8;
  EXPECT_GE(p.SkyShare(y0, y0 + dwRows, x0, x1), 0.7) << "sky at the top";
  EXPECT_LE(p.SkyShare(y1 - dwRows, y1, x0, x1), 0.05) << "no sky at the bottom";
}

class BattleViewsPictureTest : public game_test::SampleDataTest {
 protected:
  // Runs the sample battle for the players given, decides it with the outcome on
  // dwDecideFrame and pictures the listed battle frames.
  std::vector<SPicture> Run(int32_t iPlayers, int32_t nOutcome, uint32_t dwDecideFrame,
                            std::vector<uint32_t> adwPictureFrames,
                            std::function<void(uint32_t)> atFrame = {}) {
    game_test::SAttractDemoOptions options = SampleOptions();
    options.play = [iPlayers] { game_test::PlaySampleBattleAtOnce(iPlayers); };
    options.bDrawOnlyWatchedFrames = true;
    options.iViewDistance = 0;  // the far setting draws the cloud backdrop
    options.dirScreenshots = m_dir / "pictures";
    options.adwPictureFrames = adwPictureFrames;
    options.dwQuitAfterBattleFrames = adwPictureFrames.back() + 2;
    options.atBattleFrame = [=](uint32_t dwFrame) {
      if (atFrame) atFrame(dwFrame);
      if (dwFrame == dwDecideFrame) GetGameModeState().DecideOutcome(nOutcome);
    };
    const game_test::SAttractDemoRun run = game_test::RunSampleGame(m_dir, options);
    EXPECT_TRUE(run.bStarted);
    std::vector<SPicture> pictures;
    EXPECT_EQ(run.pictures.size(), adwPictureFrames.size());
    for (const fs::path& taken : run.pictures) {
      game_test::SKeptPicture kept;
      const fs::path name = "battle_views_" + std::to_string(iPlayers) + "p_" + taken.filename().string();
      EXPECT_TRUE(game_test::KeepPicture(taken, m_dir / name, &kept));
      pictures.push_back(SPicture{kept.w, kept.h, kept.argb});
    }
    return pictures;
  }
};

// One player: the fly-through high over the field, ended early as a skip would end it,
// then the battle won and its closing view.
TEST_F(BattleViewsPictureTest, TheFlyThroughLooksDownAtTheFieldAndTheWonBattlesViewShowsSkyAboveGround) {
  TV_REQUIRE_OFFSCREEN_GL();
  constexpr uint32_t kFlightFrame = 120;
  constexpr uint32_t kDecideFrame = 200;
  constexpr uint32_t kClosingFrame = kDecideFrame + 60;
  bool bClosing = false;
  const std::vector<SPicture> pictures = Run(1, kOutcomeWon, kDecideFrame, {kFlightFrame, kClosingFrame},
                                             [&](uint32_t dwFrame) {
    CGameModeState& mode = GetGameModeState();
    if (dwFrame == kFlightFrame + 1) {
      EXPECT_TRUE(mode.TestFlags(kGameModeFlagFlyThrough)) << "the flight pictured";
      mode.PostClearRequest(kGameModeFlagFlyThrough);
      mode.PostSetRequest(kGameModeFlagOpeningCamera);
    }
    if (dwFrame == kClosingFrame) {
      const CViewControlManager* pCameras = GetViewControlManager();
      bClosing = pCameras != nullptr && pCameras->m_aGameOver[0].m_nState == kGameOverMotion0;
    }
  });
  ASSERT_EQ(pictures.size(), 2u);
  EXPECT_TRUE(bClosing) << "the won battle's move pictured";
  const SPicture& flight = pictures[0];
  ASSERT_EQ(flight.w, 800u);
  ASSERT_EQ(flight.h, 450u);
  EXPECT_GE(flight.GroundShare(0, flight.h, 0, flight.w), 0.6) << "the ground fills the picture";
  EXPECT_LE(flight.SkyShare(0, flight.h, 0, flight.w), 0.05) << "looking down, no sky";
  // Right of the officer in the middle, left of the HUD's gauges.
  const SPicture& closing = pictures[1];
  ExpectSkyAboveGround(closing, 0, closing.h, 470, 590);
}

// Two players, the battle lost: each half of the picture is one player's closing move.
TEST_F(BattleViewsPictureTest, TheLostBattlesViewsOfTwoPlayersShowSkyAboveGround) {
  TV_REQUIRE_OFFSCREEN_GL();
  // Early in the move, while the eye is low enough to see the horizon.
  constexpr uint32_t kDecideFrame = 60;
  constexpr uint32_t kClosingFrame = kDecideFrame + 12;
  bool bClosing = false;
  const std::vector<SPicture> pictures = Run(2, kOutcomeLost, kDecideFrame, {kClosingFrame}, [&](uint32_t dwFrame) {
    const CViewControlManager* pCameras = GetViewControlManager();
    if (dwFrame == kClosingFrame && pCameras != nullptr) {
      bClosing = pCameras->m_aGameOver[0].m_nState == kGameOverMotion1 &&
                 pCameras->m_aGameOver[1].m_nState == kGameOverMotion1;
    }
  });
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_TRUE(bClosing) << "both lost moves pictured";
  const SPicture& p = pictures[0];
  ASSERT_EQ(p.w, 800u);
  ASSERT_EQ(p.h, 450u);
  for (uint32_t v = 0; v < 2; ++v) {
    SCOPED_TRACE(testing::Message() << "view " << v);
    // Right of the HUD's panel, left of the officer in the middle.
    ExpectSkyAboveGround(p, p.h / 2 * v, p.h / 2 * (v + 1), 200, 360);
  }
}

}  // namespace
