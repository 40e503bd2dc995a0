// The sample battle's event views drawn with OpenGL offscreen, in whole runs of the game
// in this process: the opening fly-through looks down at the battlefield, and the
// closing views of a won and a lost battle (one and two players) show the sky above the
// ground, whichever way up the camera could have been placed; the sample story's lost
// battle closes above the grounds with its officer in view for the closing's whole run;
// the won and the lost battle announce their outcome in words of their own; and the HUD's
// side strength bar shows the sides' colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/app_states.h"
#include "app/routine.h"
#include "battle/core/game_mode_state.h"
#include "screens/battle_menus.h"
#include "stage/world/stage_scene.h"
#include "tests/game/sample_game_run_fixture.h"
#include "tests/support/gl_picture_support.h"
#include "tests/support/picture_strokes.h"
#include "tools/sample/battle/sample_actor_figures.h"
#include "tools/sample/battle/sample_actors.h"
#include "tools/sample/stage/sample_ground.h"
#include "ui/hud/hud_battle_announce.h"
#include "ui/hud/hud_side_bars.h"
#include "ui/hud/base/hud_colours.h"
#include "view/camera/game_over_view_control.h"
#include "view/camera/view_control_manager.h"
#include "view/core/view_set.h"
#include "view/terrain/landscape.h"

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
  uint32_t dwFrame = 0;  // the battle frame pictured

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

// The battle a run plays and how it is ended.
struct SBattle {
  int32_t iPlayers = 1;
  uint32_t dwScenario = 0;  // 0: the sample battle
  int32_t iFirst = tools::kSampleDemoCharacters[0];
  // The test decides the battle with the outcome on that frame (0: the battle's own
  // events decide it).
  int32_t nOutcome = 0;
  uint32_t dwDecideFrame = 0;
  // The window is closed two frames after the last picture (false: the battle runs
  // until it ends by itself).
  bool bQuitAfterPictures = true;
  // The kept pictures' names start "battle_views_<sName>_" ("<players>p" when empty).
  std::string sName = {};
};

class BattleViewsPictureTest : public game_test::SampleDataTest {
 protected:
  // Runs the battle and pictures the listed battle frames (each picture's frame in its
  // dwFrame), calling atFrame at the end of every battle frame.
  std::vector<SPicture> Run(const SBattle& battle, std::vector<uint32_t> adwPictureFrames,
                            std::function<void(uint32_t)> atFrame = {}) {
    game_test::SAttractDemoOptions options = SampleOptions();
    options.play = [battle] {
      RegisterBattleLoadingScreen(nullptr);
      RegisterBattlePauseMenu(nullptr);
      S_BATTLE_ARGS args;
      if (IGameFlowDriver* pDriver = GetGameFlowDriver()) {
        pDriver->PrepareDemoBattle(battle.dwScenario, static_cast<uint32_t>(battle.iFirst),
                                   static_cast<uint32_t>(tools::kSampleDemoCharacters[1]), battle.iPlayers);
      }
      RunRoutineOfKind(kRoutineBattle, &args);
    };
    options.bDrawOnlyWatchedFrames = true;
    options.iViewDistance = 0;  // the far setting draws the cloud backdrop
    options.dirScreenshots = m_dir / "pictures";
    options.adwPictureFrames = adwPictureFrames;
    if (battle.bQuitAfterPictures) options.dwQuitAfterBattleFrames = adwPictureFrames.back() + 2;
    options.atBattleFrame = [=](uint32_t dwFrame) {
      if (atFrame) atFrame(dwFrame);
      if (battle.dwDecideFrame != 0 && dwFrame == battle.dwDecideFrame) GetGameModeState().DecideOutcome(battle.nOutcome);
    };
    const game_test::SAttractDemoRun run = game_test::RunSampleGame(m_dir, options);
    EXPECT_TRUE(run.bStarted);
    std::vector<SPicture> pictures;
    if (battle.bQuitAfterPictures) {
      EXPECT_EQ(run.pictures.size(), adwPictureFrames.size());
    }
    for (const fs::path& taken : run.pictures) {
      game_test::SKeptPicture kept;
      const std::string sTaken = taken.filename().string();
      const std::string sName = battle.sName.empty() ? std::to_string(battle.iPlayers) + "p" : battle.sName;
      const fs::path name = "battle_views_" + sName + "_" + sTaken;
      EXPECT_TRUE(game_test::KeepPicture(taken, m_dir / name, &kept));
      const uint32_t dwFrame = static_cast<uint32_t>(std::stoul(sTaken.substr(sTaken.find_first_of("0123456789"))));
      pictures.push_back(SPicture{kept.w, kept.h, kept.argb, dwFrame});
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
  const std::vector<SPicture> pictures = Run({.nOutcome = kOutcomeWon, .dwDecideFrame = kDecideFrame},
                                             {kFlightFrame, kClosingFrame}, [&](uint32_t dwFrame) {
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
  const std::vector<SPicture> pictures =
      Run({.iPlayers = 2, .nOutcome = kOutcomeLost, .dwDecideFrame = kDecideFrame}, {kClosingFrame}, [&](uint32_t dwFrame) {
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

// The sample story's lost battle: free mode's fifth (scenario 15), lost on its clock
// when the first player plays character 10.
constexpr uint32_t kLostScenario = 15;
constexpr int32_t kLosingCharacter = 10;
// Battle frames: the opening fly-through is skipped on the second (as a press would skip
// it), then the clock runs.
constexpr uint32_t kSkipFlightFrame = 2;

void SkipFlight(uint32_t dwFrame) {
  if (dwFrame != kSkipFlightFrame) return;
  CGameModeState& mode = GetGameModeState();
  mode.PostClearRequest(kGameModeFlagFlyThrough);
  mode.PostSetRequest(kGameModeFlagOpeningCamera);
}

// The grounds under a point of the battle: the near ground's height (the landscape's own
// query) and the highest the far ground is drawn there (its cell's highest corner, from
// the sample's far ground where the stage placed it).
class CGroundHeights {
 public:
  CGroundHeights() : m_Far(tools::MakeSampleFarGround()) {}
  float Near(float x, float z) const {
    float fHeight = 0.0f;
    return g_pLandscape != nullptr && g_pLandscape->GetHeightAt(S_VECTOR4{x, 0.0f, z, 1.0f}, &fHeight) ? fHeight : 0.0f;
  }
  float Far(float x, float z) const {
    const CStageScene* pScene = CStageScene::Get();
    const Terrain::Landscape* pFar = pScene != nullptr ? pScene->m_apFarGround[0] : nullptr;
    if (pFar == nullptr) return 0.0f;
    const float gx = (x - pFar->m_vOrigin.x) / pFar->m_fCellSize, gz = (z - pFar->m_vOrigin.z) / pFar->m_fCellSize;
    if (!(gx >= 0.0f && gz >= 0.0f && gx < m_Far.nCellsX && gz < m_Far.nCellsZ)) return 0.0f;
    const int32_t i = static_cast<int32_t>(gx), j = static_cast<int32_t>(gz), n = m_Far.VertsX();
    float fHigh = 0.0f;
    for (int32_t dj = 0; dj < 2; ++dj) {
      for (int32_t di = 0; di < 2; ++di) {
        fHigh = std::max(fHigh, static_cast<float>(m_Far.awHeights[static_cast<size_t>((j + dj) * n + i + di)]));
      }
    }
    return fHigh * pFar->m_fHeightScale;
  }

 private:
  tools::SdfGround m_Far;
};

// How far a pixel of an officer may lie from its model's colours: the stage's fog mixes
// a little of its colour in.
constexpr int kOfficerTolerance = 10;

// The pixels of the picture near the main colour of a character's costumes.
uint32_t CountOfficer(const SPicture& p, int32_t iCharacter, double* pfMeanX) {
  std::vector<uint32_t> shades;
  for (uint32_t v : {0u, 1u}) {
    for (uint32_t c : tools::ActorFigureShades(tools::SampleUnitColours(static_cast<uint32_t>(iCharacter), v).dwMain)) {
      shades.push_back(c);
    }
  }
  uint32_t dwCount = 0;
  double fSumX = 0.0;
  for (size_t i = 0; i < p.argb.size(); ++i) {
    for (uint32_t c : shades) {
      if (plat_test::IsColourNear(p.argb[i], plat_test::Unpack(c), kOfficerTolerance)) {
        ++dwCount;
        fSumX += static_cast<double>(i % p.w);
        break;
      }
    }
  }
  *pfMeanX = dwCount != 0 ? fSumX / dwCount : 0.0;
  return dwCount;
}

// The share of the pixels of rows [y0, y1) and columns [x0, x1) that differ from the
// picture's most common colour.
double ShareUnlikeMostCommon(const SPicture& p, uint32_t y0, uint32_t y1, uint32_t x0, uint32_t x1) {
  std::vector<uint32_t> sorted(p.argb);
  std::sort(sorted.begin(), sorted.end());
  uint32_t dwCommon = sorted.front();
  size_t nBest = 0;
  for (size_t i = 0; i < sorted.size();) {
    size_t j = i;
    while (j < sorted.size() && sorted[j] == sorted[i]) ++j;
    if (j - i > nBest) {
      nBest = j - i;
      dwCommon = sorted[i];
    }
    i = j;
  }
  return p.Share(y0, y1, x0, x1, [&](uint32_t c) { return !plat_test::IsColourNear(c, plat_test::Unpack(dwCommon), 8); });
}

// One battle frame of the closing, as the test saw it.
struct SClosingFrame {
  uint32_t dwFrame = 0;
  float afEye[3] = {};
  float fNear = 0.0f, fFar = 0.0f;
  bool bAnnounced = false;  // the announcement on screen
};

// The lost battle's closing from its first frame to the battle's end: the closing
// camera rises behind the officer for four seconds and holds there until the screen
// fades out. On every frame its eye stands above both grounds under it; and every
// picture, taken every tenth frame of the move and every sixtieth after it, shows the
// officer near the middle: the view neither enters the ground nor looks at the inside
// of a hill.
TEST_F(BattleViewsPictureTest, TheLostBattlesClosingViewStaysAboveTheGroundsForItsWholeRun) {
  TV_REQUIRE_OFFSCREEN_GL();
  std::vector<uint32_t> adwFrames;
  for (uint32_t f = 200; f <= 470; f += 10) adwFrames.push_back(f);
  for (uint32_t f = 500; f <= 1160; f += 60) adwFrames.push_back(f);
  const CGroundHeights grounds;
  std::vector<SClosingFrame> closing;
  uint32_t dwFirstFrame = 0, dwLastFrame = 0;
  int32_t nOutcome = kOutcomeUndecided;
  const std::vector<SPicture> pictures = Run(
      {.dwScenario = kLostScenario, .iFirst = kLosingCharacter, .bQuitAfterPictures = false, .sName = "lost_closing"},
      adwFrames,
      [&](uint32_t dwFrame) {
        SkipFlight(dwFrame);
        dwLastFrame = dwFrame;
        const CGameModeState& mode = GetGameModeState();
        const CViewControlManager* pCameras = GetViewControlManager();
        if (!mode.TestFlags(kGameModeFlagBattleOver) || pCameras == nullptr ||
            pCameras->m_aGameOver[0].m_nState == kGameOverIdle) {
          return;
        }
        if (dwFirstFrame == 0) dwFirstFrame = dwFrame;
        nOutcome = mode.m_nOutcome;
        const S_VECTOR4& eye = GetPlayerView(0)->m_vEye;
        const CHudBattleAnnounce* pAnnounce = GetHudBattleAnnounce();
        closing.push_back({dwFrame, {eye.x, eye.y, eye.z}, grounds.Near(eye.x, eye.z), grounds.Far(eye.x, eye.z),
                           pAnnounce != nullptr && pAnnounce->IsShown()});
      });
  ASSERT_NE(dwFirstFrame, 0u) << "the battle was not lost";
  EXPECT_EQ(nOutcome, kOutcomeLost);
  // The closing ran to the battle's end: fifteen seconds before the screen fades.
  EXPECT_GE(dwLastFrame - dwFirstFrame, 900u);
  ASSERT_FALSE(closing.empty());
  EXPECT_EQ(closing.back().dwFrame, dwLastFrame);

  // Every frame: the eye above both grounds, by more than a person's head.
  constexpr float kClearance = 50.0f;
  uint32_t dwBelow = 0;
  std::string sFirstBelow;
  for (const SClosingFrame& c : closing) {
    if (c.afEye[1] > std::max(c.fNear, c.fFar) + kClearance) continue;
    if (dwBelow++ == 0) {
      sFirstBelow = "frame " + std::to_string(c.dwFrame) + ": eye at height " + std::to_string(c.afEye[1]) +
                    ", near ground " + std::to_string(c.fNear) + ", far ground up to " + std::to_string(c.fFar);
    }
  }
  EXPECT_EQ(dwBelow, 0u) << "closing frames with the eye in or near a ground; the first: " << sFirstBelow;

  // The pictures cover the move every ten frames from its start, and the hold after it.
  std::vector<const SPicture*> shown;
  for (const SPicture& p : pictures) {
    if (p.dwFrame >= dwFirstFrame) shown.push_back(&p);
  }
  ASSERT_GE(shown.size(), 30u);
  EXPECT_LE(shown.front()->dwFrame, dwFirstFrame + 10);
  EXPECT_GE(shown.back()->dwFrame, dwLastFrame - 60);
  for (const SPicture* p : shown) {
    SCOPED_TRACE(testing::Message() << "battle frame " << p->dwFrame);
    ASSERT_EQ(p->w, 800u);
    ASSERT_EQ(p->h, 450u);
    const SClosingFrame& c = closing[p->dwFrame - dwFirstFrame];
    ASSERT_EQ(c.dwFrame, p->dwFrame);
    if (!c.bAnnounced) {
      // The officer in its own colours, in the middle.
      double fMeanX = 0.0;
      EXPECT_GE(CountOfficer(*p, kLosingCharacter, &fMeanX), p->w * p->h / 100) << "the officer in view";
      EXPECT_NEAR(fMeanX, p->w / 2.0, p->w / 8.0);
    } else {
      // Behind the announcement the picture turns grey and dark, the ground and the
      // officer's dark costume alike: the officer's head and shoulders, above the
      // announcement's band, stand out from the ground.
      EXPECT_GE(ShareUnlikeMostCommon(*p, 120, 190, 360, 440), 0.1) << "the officer's head above the announcement";
    }
  }
}

// The sample battle decided by the test once the fly-through is skipped, and the frame
// its announcement has come to rest by (it starts three seconds after the decision and
// runs about two).
constexpr uint32_t kAnnouncedDecideFrame = 100;
constexpr uint32_t kAnnouncedFrame = kAnnouncedDecideFrame + 330;
// Where the outcome's word picture rests on the 800 x 450 picture (its 400 x 152 at
// (636, 261) of the 1280 x 720 layout), a little inside.
constexpr uint32_t kWordX0 = 400, kWordY0 = 166, kWordX1 = 645, kWordY1 = 256;

// The ink of the word pictures: white, and the victory's warm yellow.
bool IsWordInk(uint32_t argb) {
  return plat_test::IsColourNear(argb, {255, 255, 255}, 40) || plat_test::IsColourNear(argb, {255, 232, 154}, 40);
}

// The won and the lost sample battle, each pictured once its announcement rests: each
// word picture holds letters (strokes a few pixels wide with gaps between them, not a
// filled box), and the two words differ, so the player can tell a win from a loss.
TEST_F(BattleViewsPictureTest, TheWonAndTheLostBattlesAnnounceTheirOutcomesInWordsOfTheirOwn) {
  TV_REQUIRE_OFFSCREEN_GL();
  std::vector<std::vector<bool>> aInk;
  for (const int32_t nOutcome : {kOutcomeWon, kOutcomeLost}) {
    SCOPED_TRACE(testing::Message() << "outcome " << nOutcome);
    int32_t nKind = -1;
    bool bResting = false;
    const std::vector<SPicture> pictures =
        Run({.nOutcome = nOutcome,
             .dwDecideFrame = kAnnouncedDecideFrame,
             .sName = nOutcome == kOutcomeWon ? "won_announced" : "lost_announced"},
            {kAnnouncedFrame}, [&](uint32_t dwFrame) {
          SkipFlight(dwFrame);
          const CHudBattleAnnounce* pAnnounce = GetHudBattleAnnounce();
          if (dwFrame != kAnnouncedFrame || pAnnounce == nullptr) return;
          nKind = pAnnounce->m_nKind;
          bResting = pAnnounce->IsShown() && !pAnnounce->IsRunning();
        });
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(nKind, nOutcome == kOutcomeWon ? 0 : 1) << "the victory's or the defeat's announcement";
    EXPECT_TRUE(bResting);
    const SPicture& p = pictures[0];
    ASSERT_EQ(p.w, 800u);
    const test_support::S_STROKES word =
        test_support::ReadStrokes(p.w, kWordX0, kWordY0, kWordX1, kWordY1, [&](size_t i) { return IsWordInk(p.argb[i]); });
    EXPECT_GT(word.dwInk, 600u) << "the word's ink";
    EXPECT_GT(word.dwRowRuns, 150u) << "the word's strokes";
    EXPECT_LE(word.dwMedianRow, 8u) << "strokes, not a filled box";
    aInk.push_back(word.abMask);
  }
  ASSERT_EQ(aInk.size(), 2u);
  ASSERT_EQ(aInk[0].size(), aInk[1].size());
  uint32_t dwEither = 0, dwOne = 0;
  for (size_t i = 0; i < aInk[0].size(); ++i) {
    dwEither += aInk[0][i] || aInk[1][i];
    dwOne += aInk[0][i] != aInk[1][i];
  }
  EXPECT_GT(dwOne, dwEither / 2) << "the victory's and the defeat's words look alike";
}

// In a battle picture the side strength bar, upper right, shows each side's segment in
// its colour, as long as the sides' strengths share it out: the bar's overlay lets them
// through.
TEST_F(BattleViewsPictureTest, TheSideStrengthBarShowsEachSidesColour) {
  TV_REQUIRE_OFFSCREEN_GL();
  constexpr uint32_t kFrame = 90;
  int32_t anLength[CHudSideBars::kSlotCount] = {};
  const std::vector<SPicture> pictures = Run({.sName = "strength_bar"}, {kFrame}, [&](uint32_t dwFrame) {
    SkipFlight(dwFrame);
    if (dwFrame != kFrame) return;
    for (uint32_t k = 0; k < CHudSideBars::kSlotCount; ++k) anLength[k] = CHudSideBars::GetLength(k);
  });
  ASSERT_EQ(pictures.size(), 1u);
  const SPicture& p = pictures[0];
  ASSERT_EQ(p.w, 800u);
  // The segments' rows: 5 units from (944, 63) of the layout, 224 wide.
  constexpr uint32_t kY0 = 40, kY1 = 42, kX0 = 591, kX1 = 729;
  int32_t nTotal = 0;
  for (int32_t n : anLength) nTotal += n;
  ASSERT_GT(nTotal, 0);
  uint32_t dwSides = 0;
  double fCovered = 0.0;
  for (uint32_t k = 0; k < CHudSideBars::kSlotCount; ++k) {
    const double fShare = static_cast<double>(anLength[k]) / nTotal;
    // The HUD's colour words hold red in their lowest byte.
    const uint32_t dwRing = GetHudRingColour(k);
    const plat_test::SRgba ring{static_cast<int>(dwRing & 0xFF), static_cast<int>((dwRing >> 8) & 0xFF),
                                static_cast<int>((dwRing >> 16) & 0xFF)};
    const double fShown = p.Share(kY0, kY1, kX0, kX1, [&](uint32_t c) { return plat_test::IsColourNear(c, ring, 12); });
    fCovered += fShown;
    if (fShare < 0.1) continue;
    ++dwSides;
    EXPECT_NEAR(fShown, fShare, 0.1) << "slot " << k << " of length " << anLength[k] << " of " << nTotal;
  }
  EXPECT_GE(dwSides, 2u) << "the sample battle's sides share the bar";
  EXPECT_GE(fCovered, 0.9) << "the bar shows nothing but the sides' colours";
}

}  // namespace
