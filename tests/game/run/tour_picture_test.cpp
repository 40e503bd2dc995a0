// The tour's pictures: each leg runs the built game with OpenGL offscreen from the
// title (or the attract loop) to one screen and closes the run on it; the screen's
// picture shows more than a few colours and differs from the screen before it. The legs
// run when pictures are asked for (a folder in TV_SCREENSHOT_DIR, which gets one picture
// of each screen, named after it): drawing takes tens of seconds a screen, so the
// headless tour runs without them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/game/run/game_key_scripts.h"
#include "tests/game/run/game_process_run.h"
#include "tests/game/run/tour_saves.h"
#include "tests/support/gl_picture_support.h"
#include "tools/sample/front/sample_story.h"

// A namespace of its own: the tour's files share one unity batch.
namespace tour_picture {

namespace fs = std::filesystem;
using game_test::InOrder;
using game_test::Keys;
using game_test::S_RUN;

// One picture leg: the keys from the start to the screen and the close on it, the lines
// the run's log shows in order, and how many frames the screen had been shown when the
// close came (counted from its routine's visit, or from the key that opened it inside
// the visit, as for the pause menu): the pictures from before that belong to the screen
// before it.
struct S_PICTURE_LEG {
  const char* pszName;
  std::string sKeys;
  std::vector<std::string> shown;
  uint32_t dwShownFrames;
  // Writes the save file the leg starts from, when it needs one.
  void (*pfnPrepare)(const fs::path& dirData, const fs::path& dirGame) = nullptr;
  // The attract loop's movies stay: the leg pictures one of them.
  bool bAttractMovies = false;
};

// Free mode's first scenario (scenario 0 at difficulty 1) and the first character.
const std::string kFreeScenarioKeys = "1.60:Return,1.200:Down,1.240:Return,4.80:Return,4.120:Return,4.160:Return";
const std::string kFreeBattleKeys = kFreeScenarioKeys + ",3.100:Return";

// The briefing's start row, then a press every half second: the loading screen ends on
// the first once the battle's load behind it is done. Drawing with OpenGL makes each
// frame slow, so the load ends early in frames.
std::string BriefingStartKeys() {
  std::string sKeys = "12.300:Up,12.310:Return";
  for (int32_t iFrame = 340; iFrame <= 700; iFrame += 30) sKeys += ",12." + std::to_string(iFrame) + ":Return";
  return sKeys;
}

// The battle after its opening view: the pause menu opened (the closes count from here),
// or the battle closed as it goes on.
constexpr uint32_t kBattleShownFrame = 1300;

std::string PauseKeys() {
  return kFreeBattleKeys + "," + BriefingStartKeys() + ",12." + std::to_string(kBattleShownFrame) + ":Escape,12." +
         std::to_string(kBattleShownFrame + 150) + ":Close";
}

// Free mode's last battle (scenario 15, one up from the first, which wraps) with the
// first character, who loses it on the clock: the briefing, the battle; the game-over
// screen, which ends with its music (a short one in the sample data).
std::string GameOverKeys() {
  return "1.60:Return,1.200:Down,1.240:Return,4.70:Up,4.100:Return,4.140:Return,4.180:Return,3.100:Return," +
         BriefingStartKeys() + ",7.90:Close";
}

// Free mode's second battle (scenario 1, won on the clock) to its result screen.
std::string ResultKeys() {
  return "1.60:Return,1.200:Down,1.240:Return,4.70:Down,4.100:Return,4.140:Return,4.180:Return,3.100:Return," +
         BriefingStartKeys() + ",11.300:Close";
}

// The challenge's course 2 (won on the clock) to its result screen: the battle's
// loading screen is decided by a press every half second once its load is done.
std::string ChallengeResultKeys() {
  std::string sKeys = "1.60:Return,1.200:Down,1.240:Down,1.280:Return,14.100:Down,14.140:Down,14.200:Return,3.100:Return";
  for (int32_t iFrame = 200; iFrame <= 560; iFrame += 30) sKeys += ",12." + std::to_string(iFrame) + ":Return";
  return sKeys + ",17.300:Close";
}

// The finished campaign continued from the save: the ending movie, then its screens.
const std::string& kEndingStartKeys = game_test::kStoryLoadKeys;

const std::vector<S_PICTURE_LEG>& PictureLegs() {
  static const std::vector<S_PICTURE_LEG> legs = {
      {"AttractMovie", "0.150:Close", {"routine kind 0 (CSimpleMovieRoutine): movie 192, result 3"}, 150, nullptr, true},
      {"Title", "1.300:Close", {"routine kind 1 (CTitleRoutine): result 3"}, 300},
      {"Options",
       "1.60:Return,1.200:Up,1.240:Up,1.280:Return,10.400:Close",
       {"routine kind 10 (COptionRoutine): result 3"},
       400},
      {"Dictionary",
       "1.60:Return,1.200:Up,1.240:Up,1.280:Up,1.320:Return,16.400:Close",
       {"routine kind 16 (CDictionaryRoutine): result 3"},
       400},
      {"Camp",
       "1.60:Return,1.200:Up,1.240:Up,1.280:Up,1.320:Up,1.360:Return,15.400:Close",
       {"routine kind 15 (CCampRoutine): result 3"},
       400},
      {"CampaignSelect", "1.60:Return,1.200:Return,2.400:Close", {"routine kind 2 (CCamSelRoutine): result 3"}, 400},
      {"Narration",
       "1.60:Return,1.200:Return,2.80:Return,2.100:Return,5.300:Close",
       {"routine kind 2 (CCamSelRoutine): result 0", "routine kind 5 (CNarrationRoutine): result 3"},
       300},
      {"ScenarioSelect",
       "1.60:Return,1.200:Down,1.240:Return,4.400:Close",
       {"routine kind 4 (CSnSelRoutine): result 3"},
       400},
      {"CharacterSelect",
       kFreeScenarioKeys + ",3.400:Close",
       {"routine kind 4 (CSnSelRoutine): result 0", "routine kind 3 (CCharaSelRoutine): result 3"},
       400},
      {"SaveLoad",
       "1.60:Return,1.200:Return,1.300:Return,9.400:Close",
       {"routine kind 9 (CRavokSaveLoadRoutine): result 3"},
       400,
       &game_test::WriteUsedStorySlot},
      {"Briefing",
       kFreeBattleKeys + ",12.250:Close",
       {"routine kind 3 (CCharaSelRoutine): result 0", "routine kind 12 (CMainRoutine): result 3"},
       250},
      {"Battle",
       kFreeBattleKeys + "," + BriefingStartKeys() + ",12." + std::to_string(kBattleShownFrame) + ":Close",
       {"battle: scenario 0 started at battle frame 0", "routine kind 12 (CMainRoutine): result 3"},
       kBattleShownFrame},
      {"BattlePause",
       PauseKeys(),
       {"battle: scenario 0 started at battle frame 0", "routine kind 12 (CMainRoutine): result 3"},
       150},
      {"Result",
       ResultKeys(),
       {"routine kind 12 (CMainRoutine): result 0", "routine kind 11 (CResultRoutine): result 3"},
       300},
      {"GameOver",
       GameOverKeys(),
       {"battle: scenario " + std::to_string(tools::kSampleLostScenario[0]) + " started at battle frame 0",
        "routine kind 12 (CMainRoutine): result 0", "routine kind 7 (CGameoverRoutine): result 3"},
       90},
      {"CourseSelect",
       "1.60:Return,1.200:Down,1.240:Down,1.280:Return,14.400:Close",
       {"routine kind 14 (CCourseSelRoutine): result 3"},
       400},
      {"ChallengeResult",
       ChallengeResultKeys(),
       {"routine kind 12 (CMainRoutine): result 0", "routine kind 17 (CChallengeResultRoutine): result 3"},
       300},
      {"StoryMovie",
       kEndingStartKeys + ",6.200:Close",
       {"routine kind 6 (CImsMovieRoutine): movie 112, result 3"},
       200,
       &game_test::WriteFinishedSampleCampaignSlot},
      {"CampaignEnding",
       kEndingStartKeys + ",8.300:Close",
       {"routine kind 6 (CImsMovieRoutine): movie 112, result 0", "routine kind 8 (CCamEndRoutine): result 3"},
       300,
       &game_test::WriteFinishedSampleCampaignSlot},
      {"StaffRoll",
       kEndingStartKeys + ",8.300:Return,18.300:Close",
       {"routine kind 8 (CCamEndRoutine): result 0", "routine kind 18 (CStaffRoutine): result 3"},
       300,
       &game_test::WriteFinishedSampleCampaignSlot},
  };
  return legs;
}

struct S_PICTURE {
  uint32_t dwNumber = 0;  // the presented frame it shows
  fs::path file;
  std::vector<uint32_t> argb;
};

bool IsBlack(const std::vector<uint32_t>& argb) {
  return std::all_of(argb.begin(), argb.end(), [](uint32_t pixel) { return (pixel & 0xFFFFFFu) == 0; });
}

::testing::AssertionResult NotFlat(const S_PICTURE& picture) {
  const std::set<uint32_t> colours(picture.argb.begin(), picture.argb.end());
  if (colours.size() > 16) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << picture.file << " is flat: " << colours.size() << " colours";
}

// The run's pictures in the order presented.
std::vector<S_PICTURE> ReadPictures(const fs::path& dir) {
  std::vector<S_PICTURE> pictures;
  if (!fs::exists(dir)) return pictures;
  for (const auto& entry : fs::directory_iterator(dir)) {
    S_PICTURE picture;
    picture.file = entry.path();
    if (std::sscanf(entry.path().filename().c_str(), "frame_%u.png", &picture.dwNumber) != 1) continue;
    uint32_t uWidth = 0, uHeight = 0;
    EXPECT_TRUE(plat_test::ReadPngFile(picture.file.string(), &uWidth, &uHeight, &picture.argb)) << picture.file;
    pictures.push_back(std::move(picture));
  }
  std::sort(pictures.begin(), pictures.end(),
            [](const S_PICTURE& a, const S_PICTURE& b) { return a.dwNumber < b.dwNumber; });
  return pictures;
}

// Every fifth frame is pictured.
constexpr uint32_t kPictureEvery = 5;
// After the close, the game presents black frames while it leaves the screen and shuts
// down: at most this many pictures of them end the run.
constexpr size_t kShutDownPictures = 2;
// The close comes on a frame the run's last pictures lie within.
constexpr uint32_t kCloseMargin = kPictureEvery * (kShutDownPictures + 2);

class TourPictureTest : public game_test::CGameProcessTest, public testing::WithParamInterface<S_PICTURE_LEG> {};

// The screen's picture is the last before the shut-down's black frames; the screen
// before it is the last picture that is not black from before the screen was opened
// (black pictures between them are the fades from one screen to the next).
TEST_P(TourPictureTest, ScreenIsPicturedNotFlatAndUnlikeTheOneBefore) {
  const char* pszPictures = std::getenv("TV_SCREENSHOT_DIR");
  if (pszPictures == nullptr || *pszPictures == '\0') GTEST_SKIP() << "pictures not asked for (TV_SCREENSHOT_DIR)";
  TV_REQUIRE_OFFSCREEN_GL();
  const S_PICTURE_LEG& leg = GetParam();
  if (!leg.bAttractMovies) {
    // The run reaches the title at once; the story's movies stay.
    for (const char* pszMovie : {"movie000_00.wmv", "movie000.wmv", "movie001.wmv", "movie002_00.wmv"}) {
      fs::remove(m_dir / "data" / "movie" / pszMovie);
    }
  }
  if (leg.pfnPrepare != nullptr) leg.pfnPrepare(m_dir / "data", GameFolder());
  const fs::path shots = m_dir / "shots";
  // The smallest desktop that takes the game's smallest window whole (800 x 450 in
  // a window): a smaller one would leave the frames cut to the desktop's size.
  const S_RUN run = Run({"TV_HEADLESS_DESKTOP=800x600", "TV_HEADLESS_FRAMES=6000", Keys(leg.sKeys),
                         "TV_SCREENSHOT_DIR=" + shots.string(), "TV_SCREENSHOT_EVERY=" + std::to_string(kPictureEvery),
                         "TV_HEADLESS_ANSWERS=yes"});
  EXPECT_EQ(run.nExit, 0) << run.sErr;
  std::vector<std::string> shown = {"back end: offscreen"};
  shown.insert(shown.end(), leg.shown.begin(), leg.shown.end());
  shown.push_back("exit code 0");
  ASSERT_TRUE(InOrder(run, shown));

  std::vector<S_PICTURE> pictures = ReadPictures(shots);
  size_t nShutDown = 0;
  while (!pictures.empty() && IsBlack(pictures.back().argb) && nShutDown <= kShutDownPictures) {
    pictures.pop_back();
    ++nShutDown;
  }
  ASSERT_LE(nShutDown, kShutDownPictures) << "the screen was black when the run was closed";
  ASSERT_FALSE(pictures.empty());
  const S_PICTURE& screen = pictures.back();
  EXPECT_TRUE(NotFlat(screen));
  // The last picture from before the screen opened that is not black; before the first
  // movie (or the title, without the movies) only the start-up screen's black ones.
  const uint32_t dwOpened = screen.dwNumber > leg.dwShownFrames ? screen.dwNumber - leg.dwShownFrames : 0;
  const S_PICTURE* pBefore = nullptr;
  for (const S_PICTURE& picture : pictures) {
    if (picture.dwNumber + kCloseMargin > dwOpened) break;
    if (pBefore == nullptr || !IsBlack(picture.argb)) pBefore = &picture;
  }
  ASSERT_NE(pBefore, nullptr) << "no picture from before the screen";
  EXPECT_NE(screen.argb, pBefore->argb) << screen.file << " and " << pBefore->file;

  std::error_code ec;
  fs::create_directories(pszPictures, ec);
  fs::copy_file(screen.file, fs::path(pszPictures) / (std::string("tour_") + leg.pszName + ".png"),
                fs::copy_options::overwrite_existing, ec);
  EXPECT_FALSE(ec) << ec.message();
  // The screen before it, for whoever looks at the pictures.
  fs::copy_file(pBefore->file, fs::path(pszPictures) / (std::string("tour_") + leg.pszName + "_before.png"),
                fs::copy_options::overwrite_existing, ec);
  EXPECT_FALSE(ec) << ec.message();
}

INSTANTIATE_TEST_SUITE_P(Tour, TourPictureTest, testing::ValuesIn(PictureLegs()),
                         [](const testing::TestParamInfo<S_PICTURE_LEG>& info) { return info.param.pszName; });

}  // namespace tour_picture
