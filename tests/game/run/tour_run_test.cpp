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
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/game_flow.h"
#include "app/routine.h"
#include "app/save/game_data.h"
#include "tests/game/run/game_key_scripts.h"
#include "tests/game/run/game_process_run.h"
#include "tests/game/run/tour_saves.h"
#include "tools/sample/front/sample_challenge.h"
#include "tools/sample/front/sample_story.h"

namespace {

namespace fs = std::filesystem;
using game_test::Has;
using game_test::InOrder;
using game_test::Keys;
using game_test::ShownValue;
using game_test::kNarrationKeys;
using game_test::WriteSampleCampaignSlot;
using game_test::WriteUsedStorySlot;

using game_test::S_RUN;

// What a run left for a leg's own checks: its output, what the savedata tool shows of
// the save file after it (empty when there is none), and a text the leg's runs hand on
// from one to the next.
struct S_TOUR_SEEN {
  const S_RUN& run;
  const std::string& sSave;
  const fs::path& dirGame;
  std::string* pCarried;
};

// None of the texts appears on the run's stderr.
void ExpectUnsaid(const S_RUN& run, const std::vector<const char*>& texts) {
  for (const char* pszText : texts) EXPECT_EQ(run.sErr.find(pszText), std::string::npos) << pszText << "\n" << run.sErr;
}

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

// The campaign's last battle: the pause comes 40 frames into the battle's clock, well
// before the battle is won.
constexpr int32_t kLastBattlePauseFrame = game_test::kBattleClockFrame + 40;

// The campaign's last battle continued from the save, the attract movies skipped (the
// title's menu at once: the story entry, its load row, the slot): the narration, the
// pre-battle menu, the flight skipped, the pause, the interim save (yes, its notice),
// then quit; on the title (its cursor on the continue entry) up to quit.
std::string LastBattleInterimSaveKeys() {
  const auto At = [](int32_t iAfterPause, const char* pszKey) {
    return ",12." + std::to_string(kLastBattlePauseFrame + iAfterPause) + ":" + pszKey;
  };
  std::string sKeys = game_test::kSkipAttractMoviesKeys + ",1.60:Return,1.160:Return,9.80:Return," + kNarrationKeys +
                      "," + game_test::PreBattleStartOnTheLoadedFrameKeys() + "," + game_test::FlightSkippedKeys() +
                      At(0, "Escape");
  for (int32_t iFrame = 100; iFrame <= 116; iFrame += 4) sKeys += At(iFrame, "Down");
  sKeys += At(130, "Return") + At(200, "Return") + At(300, "Return");
  for (int32_t iFrame = 400; iFrame <= 416; iFrame += 4) sKeys += At(iFrame, "Down");
  sKeys += At(430, "Return") + At(480, "Left") + At(500, "Return") + ",1.60:Up,1.100:Return";
  return Keys(sKeys);
}

// The interim save continued from the title (its first entry; the attract movies
// skipped): the resumed battle's pre-battle menu, the battle to its win, whose closing
// is cut short by a press past its first 300 frames, the result's pages, the save into
// the slot (the slot, overwrite yes, its notice); the window is closed on the campaign
// ending.
std::string ResumedLastBattleKeys() {
  const int32_t iWonFrame = game_test::kBattleStartFrame +
                            static_cast<int32_t>(tools::kSampleStoryLastBattleWonSeconds) * 60 -
                            (kLastBattlePauseFrame - game_test::kBattleClockFrame);
  std::string sKeys = game_test::kSkipAttractMoviesKeys + ",1.60:Return," +
                      game_test::PreBattleStartOnTheLoadedFrameKeys() + ",12." + std::to_string(iWonFrame + 340) + ":R";
  for (int32_t iFrame = 100; iFrame <= 340; iFrame += 30) sKeys += ",11." + std::to_string(iFrame) + ":Return";
  sKeys += ",9.100:Return,9.160:Return,9.220:Return,8.300:Close";
  return Keys(sKeys);
}

// The finished campaign continued from the save, the attract movies skipped: the ending
// movie, the campaign ending left with confirm, the staff roll skipped; the title quits.
const std::string kEndingKeys = game_test::kSkipAttractMoviesKeys +
                                ",1.60:Return,1.160:Return,9.80:Return,8.300:Return,18.300:Escape,1.60:Up,1.100:Return";

// Free mode's scenarios a game offers (a new game's by default), in the order of the
// scenario select's list (each its battle's only one).
std::vector<int32_t> OfferedFreeScenarios(const CGameData& data) {
  std::vector<int32_t> scenarios;
  for (int32_t n = 0; n < static_cast<int32_t>(kScenarioCount); ++n) {
    if (data.m_aScenarioRecord[n].m_byAvailable != 0) scenarios.push_back(n);
  }
  return scenarios;
}
std::vector<int32_t> OfferedFreeScenarios() { return OfferedFreeScenarios(*std::make_unique<CGameData>()); }

// A free battle from the title's free mode entry (the cursor on it, taken on the title's
// iTitleFrame): the scenario select's list moved down to the nIndex-th battle, its
// scenario and the difficulty taken, and the character select's first character.
std::string FreeBattleChoiceKeys(size_t nIndex, int32_t iTitleFrame = 100) {
  std::string sKeys = "1." + std::to_string(iTitleFrame) + ":Return";
  int32_t iFrame = 70;
  for (size_t i = 0; i < nIndex; ++i, iFrame += 30) sKeys += ",4." + std::to_string(iFrame) + ":Down";
  for (int32_t k = 0; k < 3; ++k) sKeys += ",4." + std::to_string(iFrame + 40 * k) + ":Return";
  return sKeys + ",3.100:Return";
}

// A battle left from its pause menu once its clock runs: the pause 40 frames into the
// clock, the quit row (six down), its question turned to yes; the battle ends with 2 and
// the game goes back to the title.
std::string QuitFromThePauseKeys() {
  const auto At = [](int32_t iAfterPause, const char* pszKey) {
    return ",12." + std::to_string(game_test::kBattleClockFrame + 40 + iAfterPause) + ":" + pszKey;
  };
  std::string sKeys = At(0, "Escape");
  for (int32_t iFrame = 100; iFrame <= 120; iFrame += 4) sKeys += At(iFrame, "Down");
  return sKeys + At(130, "Return") + At(180, "Left") + At(200, "Return");
}

// The camp from the title (the attract movies skipped) and back; then every scenario
// free mode offers a new game, one after the other, each from the title's free mode
// entry (five down from the camp the first time; the cursor stays on it), with the
// character select's first character, its battle started from the pre-battle menu and
// its opening flight skipped. Each is left from the pause, but the one that character
// loses (scenario 15), which is played on: lost on the clock, its closing cut short,
// the game-over screen left with cancel. At the end the title goes up twice to quit.
std::string CampThenEveryFreeScenarioKeys() {
  std::string sKeys = game_test::kCampFromTheTitleKeys + ",1.60:Down,1.100:Down,1.140:Down,1.180:Down,1.220:Down";
  const std::vector<int32_t> scenarios = OfferedFreeScenarios();
  for (size_t i = 0; i < scenarios.size(); ++i) {
    sKeys += "," + FreeBattleChoiceKeys(i, i == 0 ? 260 : 100) + "," + game_test::PreBattleStartOnTheLoadedFrameKeys() +
             "," + game_test::FlightSkippedKeys();
    sKeys += scenarios[i] == tools::kSampleLostScenario[0]
                 ? "," + game_test::ClosingCutKeys(tools::kSampleBattleWonSeconds) + ",7.100:Escape"
                 : QuitFromThePauseKeys();
  }
  return Keys(sKeys + ",1.100:Up,1.140:Up,1.180:Return");
}

std::vector<std::string> CampThenEveryFreeScenarioShown() {
  std::vector<std::string> shown = {"state machine: state 1 -> 5", "routine kind 15 (CCampRoutine): result 0",
                                    "state machine: state 5 -> 1"};
  for (int32_t iScenario : OfferedFreeScenarios()) {
    shown.insert(shown.end(), {"state machine: state 1 -> 3", "routine kind 4 (CSnSelRoutine): result 0",
                               "routine kind 3 (CCharaSelRoutine): result 0",
                               "battle: scenario " + std::to_string(iScenario) + " started at battle frame 0"});
    if (iScenario == tools::kSampleLostScenario[0]) {
      shown.insert(shown.end(),
                   {"routine kind 12 (CMainRoutine): result 0", "routine kind 7 (CGameoverRoutine): result 1"});
    } else {
      shown.push_back("routine kind 12 (CMainRoutine): result 2");
    }
    shown.push_back("state machine: state 3 -> 1");
  }
  shown.insert(shown.end(), {"routine kind 1 (CTitleRoutine): result 3", "shut-down: complete", "exit code 0"});
  return shown;
}

// Every course of the challenge, one after the other (the attract movies skipped): the
// title's challenge entry (two down, then the cursor stays on it), the course select
// turned down to the course (it starts on the first each time), the first character,
// the battle's loading screen confirmed; 143 frames into the battle the timed battle
// menu is opened, its leave row (one up from its last) taken and its question turned
// to yes, which ends the battle with 2 and goes back to the title; at the end the title
// goes up three times to quit.
std::string EveryCourseKeys() {
  std::string sKeys = game_test::kSkipAttractMoviesKeys + ",1.60:Down,1.100:Down";
  for (int32_t iCourse = 0; iCourse < tools::kSampleCourseCount; ++iCourse) {
    sKeys += iCourse == 0 ? ",1.140:Return" : ",1.100:Return";
    int32_t iFrame = 100;
    for (int32_t i = 0; i < iCourse; ++i, iFrame += 40) sKeys += ",14." + std::to_string(iFrame) + ":Down";
    sKeys += ",14." + std::to_string(iFrame + 60) + ":Return,3.100:Return,12." +
             std::to_string(game_test::kChallengeLoadedFrame) + ":Return,12.500:Escape,12.600:Up,12.620:Return,"
             "12.680:Left,12.700:Return";
  }
  return Keys(sKeys + ",1.100:Up,1.140:Up,1.180:Up,1.240:Return");
}

std::vector<std::string> EveryCourseShown() {
  std::vector<std::string> shown;
  for (int32_t iCourse = 0; iCourse < tools::kSampleCourseCount; ++iCourse) {
    shown.insert(shown.end(),
                 {"state machine: state 1 -> 4", "routine kind 14 (CCourseSelRoutine): result 0",
                  "routine kind 3 (CCharaSelRoutine): result 0",
                  "battle: scenario " + std::to_string(tools::kSampleCourseScenario + iCourse) +
                      " started at battle frame 0",
                  "routine kind 12 (CMainRoutine): result 2", "state machine: state 4 -> 1"});
  }
  shown.insert(shown.end(), {"routine kind 1 (CTitleRoutine): result 3", "shut-down: complete", "exit code 0"});
  return shown;
}

// The stages that flood (2 and 12) read high-water cell maps besides the normal ones. A
// save whose free mode offers two of their battles besides a new game's (scenarios 4
// and 30) and whose first slot holds campaign 0 at its second step, whose battle
// (scenario 3) is on stage 2 too.
constexpr int32_t kHighWaterFreeScenarios[] = {4, 30};
constexpr int32_t kHighWaterCampaign = 0;
constexpr int32_t kHighWaterCampaignStep = 1;
const CGameData& HighWaterSave() {
  static const std::unique_ptr<CGameData> pSaved = [] {
    auto p = std::make_unique<CGameData>();
    for (int32_t iScenario : kHighWaterFreeScenarios) p->m_aScenarioRecord[iScenario].m_byAvailable = 1;
    p->m_aSaveSlot[0].m_iCampaign = kHighWaterCampaign;
    p->m_aSaveSlot[0].m_iDifficulty = 1;
    p->m_aSaveSlot[0].m_iStep = kHighWaterCampaignStep;
    p->m_dwLastSlot = 0;
    return p;
  }();
  return *pSaved;
}
void WriteHighWaterSave(const fs::path&, const fs::path& dirGame) { game_test::WriteSaveImage(dirGame, HighWaterSave()); }

// The campaign's second battle continued from the slot (the attract movies skipped: the
// story entry, its load row, the slot; the narration, the pre-battle menu, the flight
// skipped), left from the pause; back on the title (the cursor on the story entry) free
// mode, and each of the two flooding battles from its list, left from the pause; then
// the title quits.
std::string HighWaterBattlesKeys() {
  const auto BattleThenPause = [] {
    return "," + game_test::PreBattleStartOnTheLoadedFrameKeys() + "," + game_test::FlightSkippedKeys() +
           QuitFromThePauseKeys();
  };
  std::string sKeys = game_test::kSkipAttractMoviesKeys + ",1.60:Return,1.160:Return,9.80:Return," + kNarrationKeys +
                      BattleThenPause() + ",1.60:Down";
  const std::vector<int32_t> offered = OfferedFreeScenarios(HighWaterSave());
  for (int32_t iScenario : kHighWaterFreeScenarios) {
    const size_t nIndex = static_cast<size_t>(std::find(offered.begin(), offered.end(), iScenario) - offered.begin());
    sKeys += "," + FreeBattleChoiceKeys(nIndex) + BattleThenPause();
  }
  return Keys(sKeys + ",1.100:Up,1.140:Up,1.180:Return");
}

std::vector<std::string> HighWaterBattlesShown() {
  std::vector<std::string> shown = {"state machine: state 1 -> 9", "routine kind 5 (CNarrationRoutine): result 0"};
  const uint32_t dwMovie = GetCampaignMovieBeforeBattle(kHighWaterCampaign, kHighWaterCampaignStep);
  if (dwMovie != kCampaignNoMovie) {
    shown.push_back("routine kind 6 (CImsMovieRoutine): movie " + std::to_string(dwMovie) + ", result 0");
  }
  shown.insert(shown.end(), {"battle: scenario " +
                                 std::to_string(GetCampaignScenario(kHighWaterCampaign, kHighWaterCampaignStep)) +
                                 " started at battle frame 0",
                             "routine kind 12 (CMainRoutine): result 2", "state machine: state 9 -> 1"});
  for (int32_t iScenario : kHighWaterFreeScenarios) {
    shown.insert(shown.end(), {"state machine: state 1 -> 3", "routine kind 4 (CSnSelRoutine): result 0",
                               "routine kind 3 (CCharaSelRoutine): result 0",
                               "battle: scenario " + std::to_string(iScenario) + " started at battle frame 0",
                               "routine kind 12 (CMainRoutine): result 2", "state machine: state 3 -> 1"});
  }
  shown.insert(shown.end(), {"routine kind 1 (CTitleRoutine): result 3", "shut-down: complete", "exit code 0"});
  return shown;
}

// The decides each result screen of the sample story takes, step by step: the first
// battle's items fill pages of rewards, and the levels each battle brings are learned
// on the skill page (two on the fourth battle's).
constexpr int32_t kStoryResultDecides[kCampaignStepCount] = {18, 10, 10, 12, 10, 16};

// A result screen's pages: a decide every 30 frames from its 100th; before each decide
// but the first, three steps right, which on the skill page take the cursor from the
// node just learned to the one after it in its row (learnable, as it follows that
// node), and elsewhere do nothing.
std::string ResultDecideKeys(int32_t nDecides) {
  std::string sKeys;
  for (int32_t i = 0; i < nDecides; ++i) {
    const int32_t iFrame = 100 + 30 * i;
    if (i > 0) {
      for (int32_t iAhead : {15, 11, 7}) sKeys += ",11." + std::to_string(iFrame - iAhead) + ":Right";
    }
    sKeys += ",11." + std::to_string(iFrame) + ":Return";
  }
  return sKeys;
}

// The sample story from a new game to its end (the attract movies skipped): the story
// entry, the campaign select's first campaign and difficulty; then for every step the
// narration's two pages, the battle started from the pre-battle menu with its opening
// flight skipped, won on the clock and its closing cut short, the result's pages and the
// save into the first slot (the slot, yes, its notice); after the last, the ending
// screen left with confirm, the staff roll skipped, and the title quits.
std::string StoryFromANewGameKeys() {
  std::string sKeys = game_test::kSkipAttractMoviesKeys + ",1.60:Return,2.80:Return,2.100:Return";
  for (int32_t iStep = 0; iStep < kCampaignStepCount; ++iStep) {
    const int32_t iScenario = GetCampaignScenario(tools::kSampleStoryCampaign, iStep);
    const uint32_t dwWon = iScenario == 1                                  ? tools::kSampleStoryBattleWonSeconds
                           : iScenario == tools::kSampleStoryLastScenario[0] ? tools::kSampleStoryLastBattleWonSeconds
                                                                           : tools::kSampleBattleWonSeconds;
    sKeys += "," + kNarrationKeys + "," + game_test::PreBattleStartOnTheLoadedFrameKeys() + "," +
             game_test::FlightSkippedKeys() + "," + game_test::ClosingCutKeys(dwWon) +
             ResultDecideKeys(kStoryResultDecides[iStep]) + ",9.100:Return,9.160:Return,9.220:Return";
  }
  return Keys(sKeys + ",8.300:Return,18.300:Escape,1.60:Up,1.100:Return");
}

// What the story shows, from the game's own campaign table: each step's narration, its
// movies, its battle, result and save; then the ending movie, the ending and the staff
// roll.
std::vector<std::string> StoryFromANewGameShown() {
  const int32_t c = tools::kSampleStoryCampaign;
  const auto Movie = [](uint32_t dwMovie) {
    return "routine kind 6 (CImsMovieRoutine): movie " + std::to_string(dwMovie) + ", result 0";
  };
  std::vector<std::string> shown = {"state machine: state 1 -> 2", "routine kind 2 (CCamSelRoutine): result 0"};
  for (int32_t iStep = 0; iStep < kCampaignStepCount; ++iStep) {
    shown.push_back("routine kind 5 (CNarrationRoutine): result 0");
    if (GetCampaignMovieBeforeBattle(c, iStep) != kCampaignNoMovie) shown.push_back(Movie(GetCampaignMovieBeforeBattle(c, iStep)));
    shown.push_back("battle: scenario " + std::to_string(GetCampaignScenario(c, iStep)) + " started at battle frame 0");
    shown.push_back("routine kind 12 (CMainRoutine): result 0");
    if (GetCampaignMovieAfterWin(c, iStep) != kCampaignNoMovie) shown.push_back(Movie(GetCampaignMovieAfterWin(c, iStep)));
    shown.push_back("routine kind 11 (CResultRoutine): result 0");
    if (GetCampaignMovieAfterResult(c, iStep) != kCampaignNoMovie) {
      shown.push_back(Movie(GetCampaignMovieAfterResult(c, iStep)));
    }
    shown.push_back("routine kind 9 (CRavokSaveLoadRoutine): result 0");
  }
  shown.insert(shown.end(), {Movie(GetCampaignEndingMovie(c)), "routine kind 8 (CCamEndRoutine): result 0",
                             "routine kind 18 (CStaffRoutine): result 1", "state machine: state 2 -> 1",
                             "routine kind 1 (CTitleRoutine): result 3", "shut-down: complete", "exit code 0"});
  return shown;
}

// The interim save's battle frame as the savedata tool shows it; empty without one.
std::string InterimBattleFrame(const std::string& sSave) {
  const std::string sInterim = ShownValue(sSave, "interim");
  const size_t nAt = sInterim.find(", battle frame ");
  return nAt == std::string::npos ? "" : sInterim.substr(nAt + 15);
}

const std::string kFrames = "TV_HEADLESS_FRAMES=12000";
// For the legs that play many battles: twice the frames they present.
const std::string kLongFrames = "TV_HEADLESS_FRAMES=60000";
const std::string kYes = "TV_HEADLESS_ANSWERS=yes";

// The legs, cheapest first.
const std::vector<S_TOUR_LEG>& Legs() {
  static const std::vector<S_TOUR_LEG> legs = {
      {"AttractMoviesToTheTitle",
       {{{kFrames, Keys("1.30:Close")},
         {"start-up: memory blocks",
          "start-up: window",
          "start-up: platform: engine system",
          "start-up: platform: graphics device",
          "start-up: platform: sound device",
          "start-up: platform: sound device: pool of 50855936 bytes",
          "start-up: game: archive",
          "start-up: game: start-up screen (kind 13, CSysUtilRoutine)",
          "routine kind 13 (CSysUtilRoutine): result 0",
          "start-up: first-run defaults",
          "start-up: first run: display defaults chosen for the hardware",
          "start-up: display settings: 800x600, window: a 16:9 picture of 800x450",
          "start-up: game systems",
          "  game systems: start sound managers: sound managers",
          "  game systems: start 2D layer: 2D primitive queue",
          "  game systems: defer 2D layer: common UI resources",
          "  game systems: defer 2D layer: font set",
          "  game systems: defer message box and button guide: message box",
          "  game systems: defer message box and button guide: button guide",
          "  game systems: start parameter tables and player records: parameter tables",
          "  game systems: start parameter tables and player records: player records",
          "  game systems: start movie player: subtitle file",
          "  game systems: start gimmick packs: gimmick packs",
          "  game systems: defer actor resources: common resources",
          "  game systems: start view control: event-view manager",
          "  game systems: defer effect hub: effect hub",
          "start-up: complete",
          "state machine: start in state 0",
          "routine kind 0 (CSimpleMovieRoutine): movie 192, result 0",
          "routine kind 0 (CSimpleMovieRoutine): movie 0, result 0",
          "routine kind 0 (CSimpleMovieRoutine): movie 1, result 0",
          "routine kind 0 (CSimpleMovieRoutine): movie 2, result 0",
          "state machine: state 0 -> 1",
          // The movies need none of these: the title, the first other screen, has them.
          "  game systems: start 2D layer: common UI resources",
          "  game systems: start 2D layer: font set",
          "  game systems: start message box and button guide: message box",
          "  game systems: start message box and button guide: button guide",
          "  game systems: start actor resources: common resources",
          "  game systems: start effect hub: effect hub",
          "routine kind 1 (CTitleRoutine): result 3",
          "shut-down: background job stopped",
          "  game systems: stop effect hub: effect hub",
          "  game systems: stop view control: event-view manager",
          "  game systems: stop actor resources: common resources",
          "  game systems: stop sound managers: sound managers",
          "  game systems: stop movie player: subtitle file",
          "  game systems: stop parameter tables and player records: player records",
          "  game systems: stop parameter tables and player records: parameter tables",
          "  game systems: stop message box and button guide: button guide",
          "  game systems: stop message box and button guide: message box",
          "  game systems: stop 2D layer: font set",
          "  game systems: stop 2D layer: common UI resources",
          "  game systems: stop 2D layer: 2D primitive queue",
          "shut-down: sound device, graphics device, engine system",
          "shut-down: sound device: the engine allocator is back at its baseline",
          "shut-down: memory blocks",
          "shut-down: complete",
          "exit code 0"},
         0,
         "save file read",
         nullptr,
         [](const S_TOUR_SEEN& seen) {
           // The start-up screen ran its frames and found no save file.
           bool bScreen = false;
           for (const std::string& line : seen.run.lines) {
             unsigned uFrames = 0;
             if (std::sscanf(line.c_str(), "start-up screen: %u frames presented; save file not read", &uFrames) == 1) {
               bScreen = true;
               EXPECT_GE(uFrames, 4u);
             }
           }
           EXPECT_TRUE(bScreen) << seen.run.sOut;
           // The common UI sheet, the tips, the font packs, the battle message file, the
           // subtitle file and the movies are in the sample data.
           ExpectUnsaid(seen.run, {"title: texture pack", "UI texture pack", "font set:", "battle messages:",
                                   "subtitles:", "cannot be played"});
         }}}},
      {"OptionsEveryPageSavedThenReadByTheNextStart",
       {{{kFrames, game_test::OptionsKeys(), kYes},
         {"start-up: display settings: 800x600, window: a 16:9 picture of 800x450", "routine kind 0 (CSimpleMovieRoutine): movie 1, result 1",
          "routine kind 1 (CTitleRoutine): result 0", "state machine: state 1 -> 7",
          "routine kind 10 (COptionRoutine): result 0", "state machine: state 7 -> 1",
          "routine kind 1 (CTitleRoutine): result 3", "exit code 0"},
         0,
         "save file read",
         nullptr,
         [](const S_TOUR_SEEN& seen) {
           ExpectUnsaid(seen.run, {"options:"});
           EXPECT_FALSE(seen.sSave.empty()) << "save.dat was written whole";
           // Player 1's map: the key list's first row edits entry 2, whose keyboard
           // default is A (scan code 0x1E); the record's keyboard source follows the
           // entry index and the binding's flag and analog sign.
           const std::string sMap = game_test::ReadText(seen.dirGame / "inputmap1.dat");
           ASSERT_EQ(sMap.size(), 20u + 44u * 20u);
           int32_t aiKeyboard[4] = {};
           std::memcpy(aiKeyboard, sMap.data() + 20 + 44 * 2 + 4 + 8, sizeof(aiKeyboard));
           EXPECT_EQ(aiKeyboard[0], 8) << "the keyboard";
           EXPECT_EQ(aiKeyboard[3], 0x10) << "Q";
         }},
        // The next start reads the save file the options wrote and starts in the chosen
        // mode.
        {{"TV_HEADLESS_FRAMES=30"}, {"start-up: display settings: 640x480, window: a 16:9 picture of 640x360", "exit code 0"}}}},
      {"DictionaryEveryCategoryFromTheTitle",
       {{{kFrames, game_test::DictionaryKeys(), kYes},
         {"routine kind 1 (CTitleRoutine): result 0", "state machine: state 1 -> 6",
          "routine kind 16 (CDictionaryRoutine): result 0", "state machine: state 6 -> 1",
          "routine kind 1 (CTitleRoutine): result 3", "shut-down: complete", "exit code 0"},
         0,
         "save file read",
         nullptr,
         [](const S_TOUR_SEEN& seen) { ExpectUnsaid(seen.run, {"dictionary:"}); }}}},
      {"CampFromTheTitle",
       {{{kFrames, game_test::CampKeys(), kYes},
         {"routine kind 1 (CTitleRoutine): result 0", "state machine: state 1 -> 5",
          "routine kind 15 (CCampRoutine): result 0", "state machine: state 5 -> 1",
          "routine kind 1 (CTitleRoutine): result 3", "shut-down: complete", "exit code 0"},
         0,
         "save file read",
         nullptr,
         [](const S_TOUR_SEEN& seen) { ExpectUnsaid(seen.run, {"camp:"}); }}}},
      {"StoryOffersTheLoadScreenWithAUsedSlotAndComesBack",
       {{{kFrames, game_test::LoadScreenAndBackKeys(), kYes},
         {"routine kind 1 (CTitleRoutine): result 0", "routine kind 9 (CRavokSaveLoadRoutine): result 1",
          "state machine: state 1 -> 1", "routine kind 1 (CTitleRoutine): result 3", "exit code 0"},
         0,
         "save file read",
         nullptr,
         [](const S_TOUR_SEEN& seen) { ExpectUnsaid(seen.run, {"save and load:"}); }}},
       &WriteUsedStorySlot},
      {"ASaveFileCutShortIsLeftAsItWasAndTheGameKeepsItsDefaults",
       {{{kFrames, Keys(game_test::kSkipAttractMoviesKeys + ",1.30:Close")},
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
       {{{kFrames, Keys(game_test::kSkipAttractMoviesKeys + ",1.30:Close")},
         {"routine kind 1 (CTitleRoutine): result 3", "exit code 0"}}},
       [](const fs::path&, const fs::path& dirGame) {
         fs::create_directories(dirGame);
         std::ofstream(dirGame / "inputmap1.dat", std::ios::binary) << "not a key map: the header and rows are gone";
       },
       {"inputmap1.dat"}},
      {"StoryCampaignSelectNarrationIntoTheFirstBattle",
       {{{kFrames, game_test::StoryIntoTheFirstBattleKeys()},
         {"routine kind 1 (CTitleRoutine): result 0", "state machine: state 1 -> 2",
          "routine kind 2 (CCamSelRoutine): result 0", "routine kind 3 (CCharaSelRoutine): result 0",
          "routine kind 5 (CNarrationRoutine): result 0", "routine kind 6 (CImsMovieRoutine): movie 103, result 0",
          "window close: quitting", "routine kind 12 (CMainRoutine): result 3", "exit code 0"},
         0,
         "save file read",
         nullptr,
         [](const S_TOUR_SEEN& seen) {
           ExpectUnsaid(seen.run,
                        {"campaign select:", "character select:", "narration:", "could not be set up", "does not load"});
         }}}},
      {"FreeModePauseInterimSaveQuitThenTheNextStartReadsIt",
       {{{kFrames, game_test::InterimSaveKeys(), kYes},
         {"routine kind 1 (CTitleRoutine): result 0", "state machine: state 1 -> 3",
          "routine kind 4 (CSnSelRoutine): result 0", "routine kind 3 (CCharaSelRoutine): result 0",
          // The question shows the saves left (in colour) as the player reads it.
          "message box: Осталось промежуточных сохранений: 3Битва будет сохранена на этом моменте. Вы хотите "
          "продолжить?",
          "message box: Данные  сохранены.", "routine kind 12 (CMainRoutine): result 2", "state machine: state 3 -> 1",
          "routine kind 1 (CTitleRoutine): result 3", "shut-down: complete", "exit code 0"},
         0,
         "save file read",
         nullptr,
         [](const S_TOUR_SEEN& seen) {
           ExpectUnsaid(seen.run, {"scenario select:"});
           // save.dat holds a valid interim save of that game.
           EXPECT_TRUE(ShownValue(seen.sSave, "interim")
                           .starts_with("valid 1, mode 3, scenario 0, stage 0, difficulty 1, players 1, chara "))
               << seen.sSave;
         }},
        {{"TV_HEADLESS_FRAMES=30"}, {"exit code 0"}}}},
      {"ChallengeCourseBattleResultRanking",
       {{{kFrames, game_test::ChallengeKeys(tools::kSampleTimeCourseWonSeconds), kYes},
         {"state machine: state 1 -> 4", "routine kind 14 (CCourseSelRoutine): result 0",
          "routine kind 3 (CCharaSelRoutine): result 0", "routine kind 12 (CMainRoutine): result 0",
          "routine kind 17 (CChallengeResultRoutine): result 0", "state machine: state 4 -> 1",
          "routine kind 1 (CTitleRoutine): result 3", "shut-down: complete", "exit code 0"},
         0,
         "save file read",
         nullptr,
         [](const S_TOUR_SEEN& seen) {
           ASSERT_FALSE(seen.sSave.empty()) << "save.dat was written";
           // The sample course is won by the clock, so the time enters the record table
           // at its top, the victory's closing sequence counted in.
           const std::string sRecord = ShownValue(seen.sSave, "ranking.2.0");
           unsigned uValue = 0, uChara = 99, uFlag = 9;
           ASSERT_EQ(std::sscanf(sRecord.c_str(), "value %u, chara %u, flag %u", &uValue, &uChara, &uFlag), 3)
               << sRecord;
           // The battle's time and the closing up to its cut (a press past its first 300
           // frames).
           EXPECT_GE(uValue, tools::kSampleTimeCourseWonSeconds * 60 + 300);
           EXPECT_LT(uValue, 210u * 60) << "faster than the old record";
           EXPECT_LT(uChara, 41u);
           EXPECT_EQ(uFlag, 0u);
           // The old table moved down one place, its last row gone; the other courses
           // kept theirs.
           EXPECT_EQ(ShownValue(seen.sSave, "ranking.2.1"), "value 12600, chara 20, flag 0");
           EXPECT_EQ(ShownValue(seen.sSave, "ranking.2.9"), "value 22200, chara 40, flag 0");
           EXPECT_EQ(ShownValue(seen.sSave, "ranking.0.0"), "value 1500, chara 16, flag 0");
         }}}},
      {"FreeModeWonResultPagesSaved",
       {{{kFrames, game_test::FreeWinKeys(), kYes},
         {"state machine: state 1 -> 3", "routine kind 4 (CSnSelRoutine): result 0",
          "routine kind 3 (CCharaSelRoutine): result 0", "routine kind 12 (CMainRoutine): result 0",
          "routine kind 11 (CResultRoutine): result 0", "state machine: state 3 -> 1",
          "routine kind 1 (CTitleRoutine): result 3", "shut-down: complete", "exit code 0"},
         0,
         "save file read",
         nullptr,
         [](const S_TOUR_SEEN& seen) {
           ASSERT_FALSE(seen.sSave.empty()) << "save.dat was written";
           // A new game's character 10 (the character select's first): a level gained
           // with the points' experience, the skill learned, the reward weapon in the
           // second slot.
           const std::string sChara = ShownValue(seen.sSave, "chara.10");
           unsigned uLevel = 0, uExperience = 0;
           ASSERT_EQ(std::sscanf(sChara.c_str(), "id 10, unlocked 1, level %u, experience %u", &uLevel, &uExperience),
                     2)
               << sChara;
           EXPECT_GE(uLevel, 1u);
           EXPECT_GE(uExperience, 1000u);
           EXPECT_NE(sChara.find("skills 0x0000000000001"), std::string::npos) << sChara;
           const std::string sWeapons = ShownValue(seen.sSave, "chara.10.weapons");
           EXPECT_TRUE(sWeapons.starts_with("30/0/3/0x000, ")) << sWeapons;
           EXPECT_FALSE(sWeapons.substr(14).starts_with("174/")) << "a reward weapon in slot 1: " << sWeapons;
           // The ridden horse grew; the reward horse stands in the first free stall.
           EXPECT_EQ(ShownValue(seen.sSave, "horse.0").find("experience 0,"), std::string::npos)
               << ShownValue(seen.sSave, "horse.0");
           EXPECT_TRUE(ShownValue(seen.sSave, "horse.4").starts_with("breed ")) << ShownValue(seen.sSave, "horse.4");
           EXPECT_FALSE(ShownValue(seen.sSave, "horse.4").starts_with("breed 6")) << ShownValue(seen.sSave, "horse.4");
           EXPECT_TRUE(ShownValue(seen.sSave, "scenario.1").starts_with("available 1, cleared 1,"))
               << ShownValue(seen.sSave, "scenario.1");
           EXPECT_EQ(ShownValue(seen.sSave, "interim"), "valid 0");
         }}}},
      {"StoryLastBattleInterimSaveResumedFromTheTitleAndWon",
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
           EXPECT_TRUE(ShownValue(seen.sSave, "interim")
                           .starts_with("valid 1, mode 2, scenario 36, stage 14, difficulty 1, players 1, chara 10/41,"))
               << seen.sSave;
           *seen.pCarried = InterimBattleFrame(seen.sSave);
           EXPECT_GT(std::atoi(seen.pCarried->c_str()), 0) << seen.sSave;
           EXPECT_LT(std::atoi(seen.pCarried->c_str()), static_cast<int>(tools::kSampleStoryLastBattleWonSeconds * 60))
               << "saved before the battle is won: " << seen.sSave;
           EXPECT_EQ(ShownValue(seen.sSave, "slot.0.step"), "5");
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
           EXPECT_TRUE(Has(seen.run, "battle: scenario 36 resumed from the interim save at battle frame " +
                                                    *seen.pCarried))
               << seen.run.sOut;
           EXPECT_FALSE(Has(seen.run, "battle: scenario 36 started at battle frame 0")) << seen.run.sOut;
           EXPECT_EQ(ShownValue(seen.sSave, "interim"), "valid 0") << "a resumed battle's save is used up";
           EXPECT_EQ(ShownValue(seen.sSave, "slot.0.step"), "6");
           EXPECT_TRUE(ShownValue(seen.sSave, "slot.0.stage.5").ends_with(", cleared 1, objectives 0"))
               << seen.sSave;
           EXPECT_EQ(ShownValue(seen.sSave, "campaign.10"), "available 1, completed 1");
         }},
       },
       [](const fs::path&, const fs::path& dirGame) {
         WriteSampleCampaignSlot(dirGame, tools::kSampleStoryLastScenario[2]);
       }},
      // A campaign saved at its end (as the leg before leaves it: the last step cleared,
      // the campaign completed) continued: its ending movie, the campaign ending and the
      // staff roll, then the title.
      {"AFinishedCampaignContinuedShowsItsEndingAndTheStaffRoll",
       {{{kFrames, Keys(kEndingKeys), kYes},
         {"state machine: state 1 -> 9", "routine kind 6 (CImsMovieRoutine): movie 112, result 0",
          "routine kind 8 (CCamEndRoutine): result 0", "routine kind 18 (CStaffRoutine): result 1",
          "state machine: state 9 -> 1", "routine kind 1 (CTitleRoutine): result 3", "shut-down: complete",
          "exit code 0"}}},
       &game_test::WriteFinishedSampleCampaignSlot},
      // Every scenario free mode offers a new game is in the data: each battle is set up,
      // loaded and started, then left for the title; the one the character select's
      // first character loses goes on to the game-over screen and back to the title,
      // with no result and no save.
      {"CampThenEveryFreeModeScenarioOfANewGameAndALostOne",
       {{{kLongFrames, CampThenEveryFreeScenarioKeys(), kYes},
         CampThenEveryFreeScenarioShown(),
         0,
         "save file read",
         nullptr,
         [](const S_TOUR_SEEN& seen) {
           ExpectUnsaid(seen.run, {"does not load", "could not be set up"});
           EXPECT_FALSE(Has(seen.run, "routine kind 11 (CResultRoutine): result 0")) << seen.run.sOut;
         }}},
       &WriteUsedStorySlot,
       {"Savedata/save.dat"}},
      // The battles of the flooding stages start: the campaign's second battle from a
      // saved slot, and two of free mode's, each left for the title from its pause.
      {"TheFloodingStagesBattlesStartFromTheStoryAndFreeMode",
       {{{kLongFrames, HighWaterBattlesKeys(), kYes},
         HighWaterBattlesShown(),
         0,
         "save file read",
         nullptr,
         [](const S_TOUR_SEEN& seen) {
           ExpectUnsaid(seen.run, {"does not load", "could not be set up", "did not load", "could not be made"});
         }}},
       &WriteHighWaterSave},
      {"EveryChallengeCourseStarts",
       {{{kLongFrames, EveryCourseKeys(), kYes},
         EveryCourseShown(),
         0,
         "save file read",
         nullptr,
         [](const S_TOUR_SEEN& seen) {
           ExpectUnsaid(seen.run, {"does not load", "could not be set up"});
         }}}},
      // The sample story played from a new game to its ending by keys alone: every
      // battle of the campaign is in the data, each won battle is saved by the game
      // into the slot the next continues from, and the finished campaign shows its
      // ending and the staff roll.
      {"TheSampleStoryFromANewGameToItsEnding",
       {{{kLongFrames, StoryFromANewGameKeys(), kYes},
         StoryFromANewGameShown(),
         0,
         "save file read",
         nullptr,
         [](const S_TOUR_SEEN& seen) {
           ExpectUnsaid(seen.run, {"does not load", "could not be set up", "cannot be played"});
           EXPECT_EQ(ShownValue(seen.sSave, "slot.0.campaign"), std::to_string(tools::kSampleStoryCampaign));
           EXPECT_EQ(ShownValue(seen.sSave, "slot.0.step"), std::to_string(kCampaignStepFinished));
           for (int32_t iStep = 0; iStep < kCampaignStepCount; ++iStep) {
             const std::string sStage = ShownValue(seen.sSave, "slot.0.stage." + std::to_string(iStep));
             EXPECT_TRUE(sStage.ends_with(", cleared 1, objectives 0")) << iStep << ": " << sStage;
           }
           EXPECT_EQ(ShownValue(seen.sSave, "campaign." + std::to_string(tools::kSampleStoryCampaign)),
                     "available 1, completed 1");
         }}}},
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

// Every run of the leg shows its lines in order and ends with its exit code, and its
// shut-down finds every device object released and the heaps back at their baselines; a
// run that finds a save file (the leg's own, or one the run before wrote) reads it and
// leaves it whole; a save file a run writes is one the game's load takes.
TEST_P(TourRunTest, LegShowsItsScreensAndEnds) {
  if (GetParam().pfnPrepare != nullptr) GetParam().pfnPrepare(m_dir / "data", GameFolder());
  std::vector<std::string> keptBytes;
  for (const std::string& sFile : GetParam().kept) keptBytes.push_back(game_test::ReadText(GameFolder() / sFile));
  size_t nSaveSize = fs::exists(SaveFile()) ? fs::file_size(SaveFile()) : 0;
  std::string sCarried;
  for (const S_TOUR_RUN& step : GetParam().runs) {
    const std::string sSaveBefore = fs::exists(SaveFile()) ? game_test::ReadText(SaveFile()) : "";
    const S_RUN run = Run(step.env);
    // A save the run wrote is one the next start takes.
    if (fs::exists(SaveFile()) && game_test::ReadText(SaveFile()) != sSaveBefore) {
      EXPECT_TRUE(game_test::LoadsAsTheGameReadsIt(SaveFile()));
    }
    if (step.pfnCheck != nullptr) {
      const std::string sSave = ShowSave();
      step.pfnCheck({run, sSave, GameFolder(), &sCarried});
    }
    EXPECT_EQ(run.nExit, step.nExit) << run.sErr;
    EXPECT_TRUE(InOrder(run, step.shown));
    if (step.pszSaid != nullptr) {
      EXPECT_NE(run.sErr.find(step.pszSaid), std::string::npos) << run.sErr;
    }
    for (int32_t nKind : KindsEntered(run)) s_kinds.insert(nKind);
    // A run that shuts down has given back every device object and every heap block.
    if (Has(run, "shut-down: complete")) {
      EXPECT_TRUE(InOrder(run, {"shut-down: sound device: the engine allocator is back at its baseline",
                                "shut-down: every device object released", "shut-down: block heap: back at its baseline",
                                "shut-down: complete"}));
    }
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

}  // namespace
