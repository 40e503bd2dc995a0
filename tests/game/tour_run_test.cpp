// A tour of the built game as a player goes through it: legs from the attract movies
// through the title into each mode and back, each leg one or more runs of the real
// executable (headless, on the virtual clock, keys from the headless script) with the
// screens, states and exit code its log must show. With pictures asked for and offscreen
// OpenGL, a picture leg writes one picture of each screen it stops on.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/routine.h"
#include "app/save/game_data.h"
#include "tests/game/game_process_run.h"
#include "tests/support/gl_picture_support.h"
#include "tools/sample/front/sample_story.h"

namespace {

namespace fs = std::filesystem;
using game_test::InOrder;

using game_test::S_RUN;

// What a run left for a leg's own checks: its output, what the savedata tool shows of
// the save file after it (empty when there is none), and a text the leg's runs hand on
// from one to the next.
struct S_TOUR_SEEN {
  const S_RUN& run;
  const std::string& sSave;
  std::string* pCarried;
};

// One run of a leg: its keys and answers, the lines its log shows in this order, its
// exit code.
struct S_TOUR_RUN {
  std::vector<std::string> env;
  std::vector<std::string> shown;
  int nExit = 0;
  // How the start-up screen ends its line when the run finds a save file.
  const char* pszSaveFound = "save file read";
  // What the run says on stderr, when it must say something.
  const char* pszSaid = nullptr;
  // The leg's own checks of the run, when it has some.
  void (*pfnCheck)(const S_TOUR_SEEN&) = nullptr;
};

struct S_TOUR_LEG {
  const char* pszName;
  std::vector<S_TOUR_RUN> runs;
  // Changes the game data or the game's folder before the leg's first run.
  void (*pfnPrepare)(const fs::path& dirData, const fs::path& dirGame) = nullptr;
  // Files of the game's folder the leg leaves byte for byte as it found them.
  std::vector<std::string> kept = {};
};

// A save file left by an earlier story game: its first slot used.
void WriteUsedStorySlot(const fs::path&, const fs::path& dirGame) {
  const fs::path dirSave = dirGame / "Savedata";
  CGameData saved;
  saved.m_aSaveSlot[0].m_iCampaign = 3;
  saved.m_aSaveSlot[0].m_iDifficulty = 2;
  saved.m_aSaveSlot[0].m_iStep = 2;
  saved.m_dwLastSlot = 0;
  fs::create_directories(dirSave);
  std::ofstream(dirSave / "save.dat", std::ios::binary)
      .write(reinterpret_cast<const char*>(saved.GetImage()), kGameDataImageSize);
}

// A save file whose first slot holds the sample campaign at a step: a story game
// continued from it plays that step's battle.
void WriteSampleCampaignSlot(const fs::path& dirGame, int32_t iStep) {
  const fs::path dirSave = dirGame / "Savedata";
  CGameData saved;
  saved.m_aSaveSlot[0].m_iCampaign = tools::kSampleStoryCampaign;
  saved.m_aSaveSlot[0].m_iDifficulty = 1;
  saved.m_aSaveSlot[0].m_iStep = iStep;
  saved.m_dwLastSlot = 0;
  fs::create_directories(dirSave);
  std::ofstream(dirSave / "save.dat", std::ios::binary)
      .write(reinterpret_cast<const char*>(saved.GetImage()), kGameDataImageSize);
}

// A save file cut short: the first half of a whole one.
void WriteCutSave(const fs::path&, const fs::path& dirGame) {
  const fs::path dirSave = dirGame / "Savedata";
  CGameData saved;
  saved.m_Settings.m_iBrightness = 9;
  fs::create_directories(dirSave);
  std::ofstream(dirSave / "save.dat", std::ios::binary)
      .write(reinterpret_cast<const char*>(saved.GetImage()), kGameDataImageSize / 2);
}

// The routine kinds a run's log says were entered.
std::set<int32_t> KindsEntered(const S_RUN& run) {
  std::set<int32_t> kinds;
  for (const std::string& line : run.lines) {
    int32_t nKind = -1;
    if (std::sscanf(line.c_str(), "routine kind %d (", &nKind) == 1) kinds.insert(nKind);
    if (std::sscanf(line.c_str(), "start-up: game: start-up screen (kind %d,", &nKind) == 1) kinds.insert(nKind);
  }
  return kinds;
}

std::string Keys(const std::string& sKeys) { return "TV_HEADLESS_KEYS=" + sKeys; }

// Options from the title: the display page steps the resolution down from the first
// run's 800x600, player 1's key list binds Q to its first action, the save page saves.
std::string OptionsKeys() {
  std::string sKeys = "0.20:Escape,0.20:Escape,0.20:Escape,1.100:Up,1.140:Up,1.180:Return,"
                      "10.60:Down,10.62:Down,10.64:Return,10.110:Down,10.112:Down,10.114:Down";
  for (int32_t iFrame = 116; iFrame <= 136; iFrame += 2) sKeys += ",10." + std::to_string(iFrame) + ":Left";
  sKeys += ",10.140:Return,10.200:Escape,10.245:Down,10.247:Down,10.249:Return,10.301:Left,10.351:Left,10.356:Return,"
           "10.401:Escape";
  sKeys += ",10.451:Up,10.453:Up,10.455:Up,10.457:Return,10.511:Return,10.561:Down,10.563:Down,10.565:Down,"
           "10.567:Return,10.621:Return,10.671:Return,10.731:Return,10.751:Q,10.801:Escape,10.871:Escape,10.951:Escape";
  sKeys += ",10.1011:Down,10.1013:Down,10.1015:Return,10.1058:Return,10.1063:Return,10.1088:Return,10.1103:Escape,"
           "10.1151:Escape,1.120:Down,1.150:Return";
  return Keys(sKeys);
}

// Free mode's interim save: scenario 0, the pause once the battle's opening is over,
// the interim save (yes, its notice), then quit back to the title, whose quit entry
// ends the game.
std::string InterimSaveKeys() {
  std::string sKeys = "1.60:Return,1.200:Down,1.240:Return,4.80:Return,4.120:Return,4.160:Return,"
                      "3.100:Return,12.700:Up,12.710:Return";
  for (int32_t iFrame = 780; iFrame <= 1080; iFrame += 30) sKeys += ",12." + std::to_string(iFrame) + ":Return";
  sKeys += ",12.1700:Escape";
  for (int32_t iFrame = 1800; iFrame <= 1816; iFrame += 4) sKeys += ",12." + std::to_string(iFrame) + ":Down";
  sKeys += ",12.1830:Return,12.1900:Return,12.2000:Return";
  for (int32_t iFrame = 2100; iFrame <= 2116; iFrame += 4) sKeys += ",12." + std::to_string(iFrame) + ":Down";
  sKeys += ",12.2130:Return,12.2180:Left,12.2200:Return,1.60:Up,1.100:Return";
  return Keys(sKeys);
}

// Free mode's second battle won by the clock; every result page decided, the save
// answered yes; the title's quit entry ends the game.
std::string FreeWinKeys() {
  std::string sKeys = "1.60:Return,1.200:Down,1.240:Return,4.70:Down,4.100:Return,4.140:Return,4.180:Return,"
                      "3.100:Return,12.300:Return,12.360:Down,12.400:Return,12.460:Return,12.520:Escape,12.580:Escape,"
                      "12.640:Up,12.650:Return";
  for (int32_t iFrame = 720; iFrame <= 1020; iFrame += 30) sKeys += ",12." + std::to_string(iFrame) + ":Return";
  for (int32_t iFrame = 100; iFrame <= 790; iFrame += 30) sKeys += ",11." + std::to_string(iFrame) + ":Return";
  sKeys += ",1.100:Up,1.140:Up,1.180:Return";
  return Keys(sKeys);
}

// The battle's pre-battle menu left for the battle: its start row (one up), then a
// press every half second until the load behind it has ended and the battle starts.
std::string PreBattleStartKeys() {
  std::string sKeys = "12.700:Up,12.710:Return";
  for (int32_t iFrame = 780; iFrame <= 1080; iFrame += 30) sKeys += ",12." + std::to_string(iFrame) + ":Return";
  return sKeys;
}

// The story continued from the save's used slot: start pressed, the story entry, its
// load row, the slot.
const std::string kStoryLoadKeys = "1.60:Return,1.200:Return,1.300:Return,9.80:Return";
// The narration's two pages typed out and turned.
const std::string kNarrationKeys = "5.200:Return,5.204:Return,5.212:Return,5.216:Return";

// The campaign's last battle continued from the save: the narration, the pre-battle
// menu, the pause once the battle's opening view is over (the battle is won a while
// later), the interim save (yes, its notice), then quit; on the title (its cursor on the
// continue entry) up to quit.
std::string LastBattleInterimSaveKeys() {
  std::string sKeys = kStoryLoadKeys + "," + kNarrationKeys + "," + PreBattleStartKeys() + ",12.3100:Escape";
  for (int32_t iFrame = 3200; iFrame <= 3216; iFrame += 4) sKeys += ",12." + std::to_string(iFrame) + ":Down";
  sKeys += ",12.3230:Return,12.3300:Return,12.3400:Return";
  for (int32_t iFrame = 3500; iFrame <= 3516; iFrame += 4) sKeys += ",12." + std::to_string(iFrame) + ":Down";
  sKeys += ",12.3530:Return,12.3580:Left,12.3600:Return,1.60:Up,1.100:Return";
  return Keys(sKeys);
}

// The interim save continued from the title (its first entry): the resumed battle's
// pre-battle menu, the battle to its win, the result's pages, the save into the slot
// (the slot, overwrite yes, its notice); the window is closed on the campaign ending.
std::string ResumedLastBattleKeys() {
  std::string sKeys = "1.60:Return,1.200:Return," + PreBattleStartKeys();
  for (int32_t iFrame = 100; iFrame <= 340; iFrame += 30) sKeys += ",11." + std::to_string(iFrame) + ":Return";
  sKeys += ",9.100:Return,9.160:Return,9.220:Return,8.300:Close";
  return Keys(sKeys);
}

// The finished campaign continued from the save: the ending movie, the campaign ending
// left with confirm, the staff roll skipped; the title quits.
const std::string kEndingKeys = "1.60:Return,1.200:Return,1.300:Return,9.80:Return,8.300:Return,18.300:Escape,"
                                "1.60:Up,1.100:Return";

// The camp from the title and back, then the story continued from the save (four down
// from the camp): the narration, the battle, which the players lose; the game-over
// screen left with cancel, and the title quits.
std::string CampThenLostBattleKeys() {
  return Keys("1.60:Return,1.200:Up,1.240:Up,1.280:Up,1.320:Up,1.360:Return,15.100:Return,15.300:Escape,15.400:Down,"
              "15.440:Escape,1.60:Down,1.100:Down,1.140:Down,1.180:Down,1.220:Return,1.320:Return,9.80:Return," +
              kNarrationKeys + "," + PreBattleStartKeys() + ",7.100:Escape,1.60:Up,1.100:Return");
}

// The interim save's battle frame as the savedata tool shows it; empty without one.
std::string InterimBattleFrame(const std::string& sSave) {
  const std::string sInterim = game_test::ShownValue(sSave, "interim");
  const size_t nAt = sInterim.find(", battle frame ");
  return nAt == std::string::npos ? "" : sInterim.substr(nAt + 15);
}

const std::string kFrames = "TV_HEADLESS_FRAMES=12000";
const std::string kYes = "TV_HEADLESS_ANSWERS=yes";

// The legs, cheapest first.
const std::vector<S_TOUR_LEG>& Legs() {
  static const std::vector<S_TOUR_LEG> legs = {
      {"AttractMoviesToTheTitle",
       {{{kFrames, Keys("1.30:Close")},
         {"routine kind 13 (CSysUtilRoutine): result 0", "state machine: start in state 0",
          "routine kind 0 (CSimpleMovieRoutine): movie 192, result 0", "state machine: state 0 -> 1",
          "routine kind 1 (CTitleRoutine): result 3", "shut-down: complete", "exit code 0"}}}},
      {"OptionsEveryPageSavedThenReadByTheNextStart",
       {{{kFrames, OptionsKeys(), kYes},
         {"start-up: display settings: 800x600, window", "state machine: state 1 -> 7",
          "routine kind 10 (COptionRoutine): result 0", "state machine: state 7 -> 1",
          "routine kind 1 (CTitleRoutine): result 3", "exit code 0"}},
        {{"TV_HEADLESS_FRAMES=30"}, {"start-up: display settings: 640x480, window", "exit code 0"}}}},
      {"DictionaryFromTheTitle",
       {{{kFrames, Keys("1.60:Return,1.200:Up,1.240:Up,1.280:Up,1.320:Return,16.90:Return,16.200:Escape,"
                        "16.300:Escape,1.60:Down,1.100:Down,1.140:Return"),
          kYes},
         {"state machine: state 1 -> 6", "routine kind 16 (CDictionaryRoutine): result 0", "state machine: state 6 -> 1",
          "routine kind 1 (CTitleRoutine): result 3", "shut-down: complete", "exit code 0"}}}},
      {"CampFromTheTitle",
       {{{kFrames, Keys("1.60:Return,1.200:Up,1.240:Up,1.280:Up,1.320:Up,1.360:Return,15.100:Return,15.300:Escape,"
                        "15.400:Down,15.440:Escape,1.60:Down,1.100:Down,1.140:Down,1.180:Return"),
          kYes},
         {"state machine: state 1 -> 5", "routine kind 15 (CCampRoutine): result 0", "state machine: state 5 -> 1",
          "routine kind 1 (CTitleRoutine): result 3", "shut-down: complete", "exit code 0"}}}},
      {"StoryOffersTheLoadScreenWithAUsedSlotAndComesBack",
       {{{kFrames, Keys("1.60:Return,1.200:Return,1.300:Return,9.80:Escape,1.60:Up,1.100:Return"), kYes},
         {"routine kind 1 (CTitleRoutine): result 0", "routine kind 9 (CRavokSaveLoadRoutine): result 1",
          "state machine: state 1 -> 1", "routine kind 1 (CTitleRoutine): result 3", "exit code 0"}}},
       &WriteUsedStorySlot},
      {"ASaveFileCutShortIsLeftAsItWasAndTheGameKeepsItsDefaults",
       {{{kFrames, Keys("1.30:Close")},
         {"start-up: first-run defaults", "routine kind 1 (CTitleRoutine): result 3", "exit code 0"},
         0,
         "save file not read (none or unreadable): the game data keeps its defaults"}},
       &WriteCutSave,
       {"Savedata/save.dat"}},
      {"AMissingMovieEndsItsScreenAndTheAttractLoopGoesOn",
       {{{kFrames, Keys("1.30:Close")},
         {"routine kind 0 (CSimpleMovieRoutine): movie 0, result 0",
          "routine kind 0 (CSimpleMovieRoutine): movie 1, result 0",
          "routine kind 0 (CSimpleMovieRoutine): movie 2, result 0", "state machine: state 0 -> 1", "exit code 0"},
         0,
         "save file read",
         "movie 1: cannot be played"}},
       [](const fs::path& dirData, const fs::path&) { fs::remove(dirData / "movie" / "movie001.wmv"); }},
      {"ACorruptedKeyMapStillReachesTheTitleAndIsLeftAsItWas",
       {{{kFrames, Keys("1.30:Close")}, {"routine kind 1 (CTitleRoutine): result 3", "exit code 0"}}},
       [](const fs::path&, const fs::path& dirGame) {
         fs::create_directories(dirGame);
         std::ofstream(dirGame / "inputmap1.dat", std::ios::binary) << "not a key map: the header and rows are gone";
       },
       {"inputmap1.dat"}},
      {"StoryCampaignSelectNarrationIntoTheFirstBattle",
       {{{kFrames, Keys("1.60:Return,1.200:Return,2.70:F12,2.80:Return,2.100:Return,3.120:Return,5.200:Return,"
                        "5.204:Return,5.212:Return,5.216:Return,12.600:Close")},
         {"state machine: state 1 -> 2", "routine kind 2 (CCamSelRoutine): result 0",
          "routine kind 3 (CCharaSelRoutine): result 0", "routine kind 5 (CNarrationRoutine): result 0",
          "routine kind 6 (CImsMovieRoutine): movie 103, result 0", "routine kind 12 (CMainRoutine): result 3",
          "exit code 0"}}}},
      {"FreeModePauseInterimSaveQuitThenTheNextStartReadsIt",
       {{{kFrames, InterimSaveKeys(), kYes},
         {"state machine: state 1 -> 3", "routine kind 4 (CSnSelRoutine): result 0",
          "routine kind 3 (CCharaSelRoutine): result 0", "routine kind 12 (CMainRoutine): result 2",
          "routine kind 1 (CTitleRoutine): result 3", "shut-down: complete", "exit code 0"}},
        {{"TV_HEADLESS_FRAMES=30"}, {"exit code 0"}}}},
      {"ChallengeCourseBattleResultRanking",
       {{{kFrames,
          Keys("1.60:Return,1.200:Down,1.240:Down,1.280:Return,14.100:Down,14.140:Down,14.200:Return,3.100:Return,"
               "12.300:Return,12.320:Return,12.340:Return,17.100:Return,17.160:Return,17.220:Return,17.280:Return,"
               "17.400:Return,17.480:Down,17.500:Down,17.520:Down,17.560:Return,1.100:Up,1.140:Up,1.180:Up,"
               "1.240:Return"),
          kYes},
         {"state machine: state 1 -> 4", "routine kind 14 (CCourseSelRoutine): result 0",
          "routine kind 3 (CCharaSelRoutine): result 0", "routine kind 12 (CMainRoutine): result 0",
          "routine kind 17 (CChallengeResultRoutine): result 0", "state machine: state 4 -> 1",
          "routine kind 1 (CTitleRoutine): result 3", "shut-down: complete", "exit code 0"}}}},
      {"FreeModeWonResultPagesSaved",
       {{{kFrames, FreeWinKeys(), kYes},
         {"state machine: state 1 -> 3", "routine kind 12 (CMainRoutine): result 0",
          "routine kind 11 (CResultRoutine): result 0", "state machine: state 3 -> 1",
          "routine kind 1 (CTitleRoutine): result 3", "shut-down: complete", "exit code 0"}}}},
      {"StoryLastBattleInterimSaveResumedFromTheTitleThenTheEndingAndTheStaffRoll",
       {{{kFrames, LastBattleInterimSaveKeys(), kYes},
         {"state machine: state 1 -> 9", "routine kind 5 (CNarrationRoutine): result 0",
          "routine kind 6 (CImsMovieRoutine): movie 111, result 0", "battle: scenario 36 started at battle frame 0",
          "routine kind 12 (CMainRoutine): result 2", "state machine: state 9 -> 1",
          "routine kind 1 (CTitleRoutine): result 3", "shut-down: complete", "exit code 0"},
         0,
         "save file read",
         nullptr,
         [](const S_TOUR_SEEN& seen) {
           // The interim save holds the battle the pause left, after its opening view.
           EXPECT_TRUE(game_test::ShownValue(seen.sSave, "interim")
                           .starts_with("valid 1, mode 2, scenario 36, stage 14, difficulty 1, players 1, chara 10/41,"))
               << seen.sSave;
           *seen.pCarried = InterimBattleFrame(seen.sSave);
           EXPECT_GT(std::atoi(seen.pCarried->c_str()), 0) << seen.sSave;
           EXPECT_EQ(game_test::ShownValue(seen.sSave, "slot.0.step"), "5");
         }},
        // The next start offers the interim save first and goes on with the same battle
        // from the frame it was saved on; won, its result and the campaign's save follow,
        // and the finished campaign's ending starts.
        {{kFrames, ResumedLastBattleKeys(), kYes},
         {"routine kind 1 (CTitleRoutine): result 0", "state machine: state 1 -> 10",
          "routine kind 12 (CMainRoutine): result 0", "routine kind 11 (CResultRoutine): result 0",
          "routine kind 9 (CRavokSaveLoadRoutine): result 0", "routine kind 6 (CImsMovieRoutine): movie 112, result 0",
          "routine kind 8 (CCamEndRoutine): result 3", "state machine: state 10 -> 1", "exit code 0"},
         0,
         "save file read",
         nullptr,
         [](const S_TOUR_SEEN& seen) {
           ASSERT_FALSE(seen.pCarried->empty());
           EXPECT_TRUE(game_test::Has(seen.run, "battle: scenario 36 resumed from the interim save at battle frame " +
                                                    *seen.pCarried))
               << seen.run.sOut;
           EXPECT_FALSE(game_test::Has(seen.run, "battle: scenario 36 started at battle frame 0")) << seen.run.sOut;
           EXPECT_EQ(game_test::ShownValue(seen.sSave, "interim"), "valid 0") << "a resumed battle's save is used up";
           EXPECT_EQ(game_test::ShownValue(seen.sSave, "slot.0.step"), "6");
           EXPECT_TRUE(game_test::ShownValue(seen.sSave, "slot.0.stage.5").ends_with(", cleared 1, objectives 0"))
               << seen.sSave;
           EXPECT_EQ(game_test::ShownValue(seen.sSave, "campaign.10"), "available 1, completed 1");
         }},
        // The next start continues the finished campaign: its ending and the staff roll.
        {{kFrames, Keys(kEndingKeys), kYes},
         {"state machine: state 1 -> 9", "routine kind 6 (CImsMovieRoutine): movie 112, result 0",
          "routine kind 8 (CCamEndRoutine): result 0", "routine kind 18 (CStaffRoutine): result 1",
          "state machine: state 9 -> 1", "routine kind 1 (CTitleRoutine): result 3", "shut-down: complete",
          "exit code 0"}}},
       [](const fs::path&, const fs::path& dirGame) {
         WriteSampleCampaignSlot(dirGame, tools::kSampleStoryLastScenario[2]);
       }},
      {"CampThenTheStoryContinuedIntoALostBattleAndTheGameOverScreen",
       {{{kFrames, CampThenLostBattleKeys(), kYes},
         {"state machine: state 1 -> 5", "routine kind 15 (CCampRoutine): result 0", "state machine: state 5 -> 1",
          "routine kind 9 (CRavokSaveLoadRoutine): result 0", "state machine: state 1 -> 9",
          "routine kind 5 (CNarrationRoutine): result 0", "battle: scenario 18 started at battle frame 0",
          "routine kind 12 (CMainRoutine): result 0", "routine kind 7 (CGameoverRoutine): result 1",
          "state machine: state 9 -> 1", "routine kind 1 (CTitleRoutine): result 3", "shut-down: complete",
          "exit code 0"},
         0,
         "save file read",
         nullptr,
         [](const S_TOUR_SEEN& seen) {
           // A lost battle goes to the game-over screen and back to the title: no result,
           // no save.
           EXPECT_FALSE(game_test::Has(seen.run, "routine kind 11 (CResultRoutine): result 0")) << seen.run.sOut;
         }}},
       [](const fs::path&, const fs::path& dirGame) {
         WriteSampleCampaignSlot(dirGame, tools::kSampleStoryLostScenario[2]);
       },
       {"Savedata/save.dat"}},
  };
  return legs;
}

class TourRunTest : public game_test::CGameProcessTest, public testing::WithParamInterface<S_TOUR_LEG> {
 protected:
  static void TearDownTestSuite() {
    // Which routine kinds the legs that ran entered, and which none did.
    // The background screen (kind 19) is offered by the routine factory alone: no
    // sequence of the game runs it, so no play reaches it.
    std::string sEntered, sMissing;
    for (int32_t nKind = 0; nKind < kRoutineDisplayBg; ++nKind) {
      (s_kinds.contains(nKind) ? sEntered : sMissing) += " " + std::to_string(nKind);
    }
    std::printf("tour: routine kinds entered:%s; not entered:%s; kind %d (%s) is run by no sequence of the game\n",
                sEntered.c_str(), sMissing.empty() ? " none" : sMissing.c_str(), kRoutineDisplayBg,
                GetRoutineClassName(kRoutineDisplayBg));
    game_test::CGameProcessTest::TearDownTestSuite();
  }
  static inline std::set<int32_t> s_kinds;
};

// Every run of the leg shows its lines in order and ends with its exit code; a run that
// finds a save file (the leg's own, or one the run before wrote) reads it and leaves it
// whole.
TEST_P(TourRunTest, LegShowsItsScreensAndEnds) {
  if (GetParam().pfnPrepare != nullptr) GetParam().pfnPrepare(m_dir / "data", GameFolder());
  std::vector<std::string> keptBytes;
  for (const std::string& sFile : GetParam().kept) keptBytes.push_back(game_test::ReadText(GameFolder() / sFile));
  size_t nSaveSize = fs::exists(SaveFile()) ? fs::file_size(SaveFile()) : 0;
  std::string sCarried;
  for (const S_TOUR_RUN& step : GetParam().runs) {
    const S_RUN run = Run(step.env);
    if (step.pfnCheck != nullptr) {
      const std::string sSave = ShowSave();
      step.pfnCheck({run, sSave, &sCarried});
    }
    EXPECT_EQ(run.nExit, step.nExit) << run.sErr;
    EXPECT_TRUE(InOrder(run, step.shown));
    if (step.pszSaid != nullptr) {
      EXPECT_NE(run.sErr.find(step.pszSaid), std::string::npos) << run.sErr;
    }
    for (int32_t nKind : KindsEntered(run)) s_kinds.insert(nKind);
    if (nSaveSize != 0) {
      ASSERT_TRUE(fs::exists(SaveFile()));
      EXPECT_EQ(fs::file_size(SaveFile()), nSaveSize) << "the save file the run before wrote";
      bool bFound = false;
      for (const std::string& line : run.lines) {
        bFound = bFound || line.ends_with(std::string("frames presented; ") + step.pszSaveFound);
      }
      EXPECT_TRUE(bFound) << run.sOut;
    }
    if (fs::exists(SaveFile())) nSaveSize = fs::file_size(SaveFile());
  }
  for (size_t i = 0; i < keptBytes.size(); ++i) {
    EXPECT_EQ(game_test::ReadText(GameFolder() / GetParam().kept[i]), keptBytes[i]) << GetParam().kept[i];
  }
}

INSTANTIATE_TEST_SUITE_P(Tour, TourRunTest, testing::ValuesIn(Legs()),
                         [](const testing::TestParamInfo<S_TOUR_LEG>& info) { return info.param.pszName; });

// A picture leg: keys from the title to one front-end screen, closed on that screen's
// 400th frame (the title's 300th), and the line its log shows. A screen shows black
// until the background job has loaded it, which takes a number of frames that depends
// on the machine's load: the close leaves a wide margin.
struct S_PICTURE_LEG {
  const char* pszName;
  std::string sKeys;
  std::string sShown;
};

const std::vector<S_PICTURE_LEG>& PictureLegs() {
  static const std::vector<S_PICTURE_LEG> legs = {
      {"Title", "1.300:Close", "routine kind 1 (CTitleRoutine): result 3"},
      {"Options", "1.60:Return,1.200:Up,1.240:Up,1.280:Return,10.400:Close", "routine kind 10 (COptionRoutine): result 3"},
      {"Dictionary", "1.60:Return,1.200:Up,1.240:Up,1.280:Up,1.320:Return,16.400:Close",
       "routine kind 16 (CDictionaryRoutine): result 3"},
      {"Camp", "1.60:Return,1.200:Up,1.240:Up,1.280:Up,1.320:Up,1.360:Return,15.400:Close",
       "routine kind 15 (CCampRoutine): result 3"},
  };
  return legs;
}

bool ReadPicture(const fs::path& file, std::vector<uint32_t>* pArgb) {
  uint32_t uWidth = 0, uHeight = 0;
  return plat_test::ReadPngFile(file.string(), &uWidth, &uHeight, pArgb);
}

::testing::AssertionResult NotFlat(const std::vector<uint32_t>& argb) {
  const std::set<uint32_t> colours(argb.begin(), argb.end());
  if (colours.size() > 16) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "a flat picture: " << colours.size() << " colours";
}

class TourPictureTest : public game_test::CGameProcessTest, public testing::WithParamInterface<S_PICTURE_LEG> {};

// A front-end screen pictured with OpenGL offscreen, a picture every fifth frame: the
// screen's picture (the run's last) shows more than a few colours and differs from the
// screen before it (the start-up screen for the title, else the title, seven pictures
// back). The attract movies are taken away so the run reaches the title at once. The
// pictures are asked for by giving the tour a folder in TV_SCREENSHOT_DIR, which gets
// one picture of each screen, named after it: drawing takes tens of seconds a screen
// under the sanitizers, so the headless tour runs without them.
TEST_P(TourPictureTest, ScreenIsPicturedNotFlatAndUnlikeTheOneBefore) {
  const char* pszPictures = std::getenv("TV_SCREENSHOT_DIR");
  if (pszPictures == nullptr || *pszPictures == '\0') GTEST_SKIP() << "pictures not asked for (TV_SCREENSHOT_DIR)";
  TV_REQUIRE_OFFSCREEN_GL();
  for (const auto& entry : fs::directory_iterator(m_dir / "data" / "movie")) fs::remove(entry.path());
  const fs::path shots = m_dir / "shots";
  const S_RUN run = Run({"TV_HEADLESS_DESKTOP=640x480", "TV_HEADLESS_FRAMES=3000", Keys(GetParam().sKeys),
                         "TV_SCREENSHOT_DIR=" + shots.string(), "TV_SCREENSHOT_EVERY=5"});
  EXPECT_EQ(run.nExit, 0) << run.sErr;
  EXPECT_TRUE(InOrder(run, {"back end: offscreen", GetParam().sShown, "exit code 0"}));
  std::vector<fs::path> files;
  if (fs::exists(shots)) {
    for (const auto& entry : fs::directory_iterator(shots)) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), 8u);
  const bool bTitle = GetParam().sShown.starts_with("routine kind 1 ");
  const fs::path fileBefore = bTitle ? files.front() : files[files.size() - 8];
  std::vector<uint32_t> screen, before;
  ASSERT_TRUE(ReadPicture(files.back(), &screen)) << files.back();
  ASSERT_TRUE(ReadPicture(fileBefore, &before)) << fileBefore;
  EXPECT_TRUE(NotFlat(screen)) << files.back();
  if (!bTitle) {
    EXPECT_TRUE(NotFlat(before)) << fileBefore;
  }
  EXPECT_NE(screen, before) << files.back() << " and " << fileBefore;
  std::error_code ec;
  fs::create_directories(pszPictures, ec);
  fs::copy_file(files.back(), fs::path(pszPictures) / (std::string("tour_") + GetParam().pszName + ".png"),
                fs::copy_options::overwrite_existing, ec);
  EXPECT_FALSE(ec) << ec.message();
}

INSTANTIATE_TEST_SUITE_P(Tour, TourPictureTest, testing::ValuesIn(PictureLegs()),
                         [](const testing::TestParamInfo<S_PICTURE_LEG>& info) { return info.param.pszName; });

}  // namespace
