// Runs the built game headless on the sample data, in a folder of its own, and reads
// what it printed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/save/game_data.h"
#include "platform/window.h"
#include "tests/game/game_process_run.h"
#include "tests/support/gl_picture_support.h"
#include "tests/support/suite_folder.h"
#include "tools/movie_writer.h"
#include "tests/support/sample_entries.h"
#include "tools/sample/front/sample_challenge.h"
#include "tools/sample/sample_data.h"
#include "tools/savedata/savedata_tool.h"

namespace {

namespace fs = std::filesystem;

// A run through the attract loop's movies into the title, closed on the title's 30th
// frame. The movies present a frame about every millisecond of their length (the run is
// on the virtual clock), so they take thousands of frames; a close counted in the
// title's own frames ends every run at the same point. The frame limit only stops a run
// that never reaches the title.
const std::vector<std::string> kRunToTheTitle = {"TV_HEADLESS_FRAMES=6000", "TV_HEADLESS_KEYS=1.30:Close"};

using game_test::Has;
using game_test::InOrder;
using game_test::ReadText;
using game_test::S_RUN;
using game_test::ShownValue;
using game_test::With;

class Torvalen6RunTest : public game_test::CGameProcessTest {};

TEST_F(Torvalen6RunTest, FirstRunPlaysTheAttractLoopsMoviesAndRunsTheTitleUntilTheWindowCloses) {
  const S_RUN run = Run(kRunToTheTitle);
  EXPECT_EQ(run.nExit, 0) << run.sErr;
  EXPECT_TRUE(InOrder(run, {
                               "start-up: memory blocks",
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
                               "start-up: display settings: 800x600, window",
                               "start-up: game systems",
                               "  game systems: start sound managers: sound managers",
                               "  game systems: start 2D layer: 2D primitive queue",
                               "  game systems: start 2D layer: common UI resources",
                               "  game systems: start 2D layer: font set",
                               "  game systems: start message box and button guide: message box",
                               "  game systems: start message box and button guide: button guide",
                               "  game systems: start parameter tables and player records: parameter tables",
                               "  game systems: start parameter tables and player records: player records",
                               "  game systems: start movie player: subtitle file",
                               "  game systems: start gimmick packs: gimmick packs",
                               "  game systems: start actor resources: common resources",
                               "  game systems: start view control: event-view manager",
                               "  game systems: start effect hub: effect hub",
                               "start-up: complete",
                               "state machine: start in state 0",
                               "routine kind 0 (CSimpleMovieRoutine): movie 192, result 0",
                               "routine kind 0 (CSimpleMovieRoutine): movie 0, result 0",
                               "routine kind 0 (CSimpleMovieRoutine): movie 1, result 0",
                               "routine kind 0 (CSimpleMovieRoutine): movie 2, result 0",
                               "state machine: state 0 -> 1",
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
                               "exit code 0",
                           }));
  // The start-up screen ran its frames and found no save file.
  bool bScreen = false;
  for (const std::string& line : run.lines) {
    unsigned uFrames = 0;
    if (std::sscanf(line.c_str(), "start-up screen: %u frames presented; save file not read", &uFrames) == 1) {
      bScreen = true;
      EXPECT_GE(uFrames, 4u);
    }
  }
  EXPECT_TRUE(bScreen) << run.sOut;
  EXPECT_EQ(run.sErr.find("title: texture pack"), std::string::npos) << run.sErr;
  // The common UI sheet, the tips, the font packs, the battle message file, the
  // subtitle file and the movies are in the sample data.
  EXPECT_EQ(run.sErr.find("UI texture pack"), std::string::npos) << run.sErr;
  EXPECT_EQ(run.sErr.find("font set:"), std::string::npos) << run.sErr;
  EXPECT_EQ(run.sErr.find("battle messages:"), std::string::npos) << run.sErr;
  EXPECT_EQ(run.sErr.find("subtitles:"), std::string::npos) << run.sErr;
  EXPECT_EQ(run.sErr.find("cannot be played"), std::string::npos) << run.sErr;
}

// Keys scripted for the title's first visit: press start, then up from the story to
// the quit entry and confirm; the close question is answered yes and the game quits
// before the frame limit.
TEST_F(Torvalen6RunTest, ScriptedKeysQuitThroughTheTitlesQuitEntry) {
  const S_RUN quit = Run({"TV_HEADLESS_FRAMES=6000", "TV_HEADLESS_KEYS=1.60:Return,1.200:Up,1.240:Return",
                          "TV_HEADLESS_ANSWERS=yes"});
  EXPECT_EQ(quit.nExit, 0) << quit.sErr;
  EXPECT_TRUE(InOrder(quit, {"state machine: state 0 -> 1", "routine kind 1 (CTitleRoutine): result 3",
                             "state machine: state 1 -> 8", "shut-down: complete", "exit code 0"}));
  EXPECT_FALSE(Has(quit, "routine kind 1 (CTitleRoutine): result 1")) << "no idle timeout before the quit";
}

// The options from the title, page by page: the sound page's music test plays track 25
// (list entry 29, eleven steps left of the first); the display page steps the resolution
// down from the first run's 800x600 and keeps it at the confirmation; on the key
// configuration page player 1 declines the gamepad auto-setup and binds Q to the first
// action of the key list; the save page saves; the screen ends with 0 and the title
// quits. The next start reads the save file the options wrote and starts in the chosen
// mode, and the key map file holds the new binding.
TEST_F(Torvalen6RunTest, ScriptedKeysRunTheOptionsPagesWhoseChoicesTheNextStartUses) {
  // Back skips the second opening movie (the logo and the first one cannot be skipped);
  // the title then opens on its ring.
  std::string sKeys = "TV_HEADLESS_KEYS=0.20:Escape,0.20:Escape,0.20:Escape,1.100:Up,1.140:Up,1.180:Return,"
                      "10.60:Down,10.62:Down,10.64:Return,10.110:Down,10.112:Down,10.114:Down";
  for (int32_t iFrame = 116; iFrame <= 136; iFrame += 2) sKeys += ",10." + std::to_string(iFrame) + ":Left";
  // Sound page left; the display page: the resolution one step down, the box's yes, back.
  sKeys += ",10.140:Return,10.200:Escape,10.245:Down,10.247:Down,10.249:Return,10.301:Left,10.351:Left,10.356:Return,"
           "10.401:Escape";
  // Key configuration: player 1, the key list row, no to the auto-setup, its notice, the
  // first action captured as Q; back to the player choice and the top menu.
  sKeys += ",10.451:Up,10.453:Up,10.455:Up,10.457:Return,10.511:Return,10.561:Down,10.563:Down,10.565:Down,"
           "10.567:Return,10.621:Return,10.671:Return,10.731:Return,10.751:Q,10.801:Escape,10.871:Escape,10.951:Escape";
  // The save page saves; the options are left and the title quits.
  sKeys += ",10.1011:Down,10.1013:Down,10.1015:Return,10.1058:Return,10.1063:Return,10.1088:Return,10.1103:Escape,"
           "10.1151:Escape,1.120:Down,1.150:Return";
  const fs::path folder = m_dir / "docs" / "VARNEK" / "TORVALEN 6";
  const S_RUN options = Run({"TV_HEADLESS_FRAMES=6000", sKeys, "TV_HEADLESS_ANSWERS=yes"});
  EXPECT_EQ(options.nExit, 0) << options.sErr;
  EXPECT_TRUE(InOrder(options, {"start-up: display settings: 800x600, window",
                                "routine kind 0 (CSimpleMovieRoutine): movie 1, result 1",
                                "routine kind 1 (CTitleRoutine): result 0", "state machine: state 1 -> 7",
                                "routine kind 10 (COptionRoutine): result 0", "state machine: state 7 -> 1",
                                "routine kind 1 (CTitleRoutine): result 3", "exit code 0"}));
  EXPECT_EQ(options.sErr.find("options:"), std::string::npos) << options.sErr;
  ASSERT_TRUE(fs::exists(folder / "Savedata" / "save.dat"));
  EXPECT_EQ(fs::file_size(folder / "Savedata" / "save.dat"), kGameDataImageSize);

  // Player 1's map: the key list's first row edits entry 2, whose keyboard default is A
  // (scan code 0x1E); the record's keyboard source follows the entry index and the
  // binding's flag and analog sign.
  const std::string sMap = ReadText(folder / "inputmap1.dat");
  ASSERT_EQ(sMap.size(), 20u + 44u * 20u);
  int32_t aiKeyboard[4] = {};
  std::memcpy(aiKeyboard, sMap.data() + 20 + 44 * 2 + 4 + 8, sizeof(aiKeyboard));
  EXPECT_EQ(aiKeyboard[0], 8) << "the keyboard";
  EXPECT_EQ(aiKeyboard[3], 0x10) << "Q";

  const S_RUN next = Run({"TV_HEADLESS_FRAMES=30"});
  bool bRead = false;
  for (const std::string& line : next.lines) bRead = bRead || line.ends_with("frames presented; save file read");
  EXPECT_TRUE(bRead) << next.sOut;
  EXPECT_TRUE(Has(next, "start-up: display settings: 640x480, window")) << next.sOut;
}

// Choosing the story runs the campaign select (a second player joins with F12, then a
// campaign and a difficulty are confirmed), the character select for the second player
// (confirmed), the narration (both pages typed out and turned), the campaign's movie (a
// missing movie ends with 0) and its first battle, which is set up on the sample data
// and runs until the window is closed on the battle screen's 600th frame (the loading
// takes about 200 of them); the game quits with 0. The frame limit only stops a run
// that never gets there.
TEST_F(Torvalen6RunTest, ScriptedKeysRunTheStoryFromTheTitleIntoItsFirstBattle) {
  const S_RUN story = Run({"TV_HEADLESS_FRAMES=8000",
                           "TV_HEADLESS_KEYS=1.60:Return,1.200:Return,2.70:F12,2.80:Return,2.100:Return,3.120:Return,"
                           "5.200:Return,5.204:Return,5.212:Return,5.216:Return,12.600:Close"});
  EXPECT_EQ(story.nExit, 0) << story.sErr;
  EXPECT_TRUE(InOrder(story, {"routine kind 1 (CTitleRoutine): result 0", "state machine: state 1 -> 2",
                              "routine kind 2 (CCamSelRoutine): result 0", "routine kind 3 (CCharaSelRoutine): result 0",
                              "routine kind 5 (CNarrationRoutine): result 0",
                              "routine kind 6 (CImsMovieRoutine): movie 103, result 0", "window close: quitting",
                              "routine kind 12 (CMainRoutine): result 3", "exit code 0"}));
  EXPECT_EQ(story.sErr.find("campaign select:"), std::string::npos) << story.sErr;
  EXPECT_EQ(story.sErr.find("character select:"), std::string::npos) << story.sErr;
  EXPECT_EQ(story.sErr.find("narration:"), std::string::npos) << story.sErr;
  EXPECT_EQ(story.sErr.find("could not be set up"), std::string::npos) << story.sErr;
  EXPECT_EQ(story.sErr.find("does not load"), std::string::npos) << story.sErr;
}

// The title's camp entry (four up from the story) runs the camp: the officer page is
// opened and left, the top menu is left for the title (the camp on the title's cursor),
// whose quit entry, three down, ends the game with a complete shut-down.
TEST_F(Torvalen6RunTest, ScriptedKeysRunTheCampFromTheTitleAndComeBack) {
  const std::string sKeys =
      "TV_HEADLESS_KEYS=1.60:Return,1.200:Up,1.240:Up,1.280:Up,1.320:Up,1.360:Return,"
      "15.100:Return,15.300:Escape,15.400:Down,15.440:Escape,1.60:Down,1.100:Down,1.140:Down,1.180:Return";
  const S_RUN run = Run({"TV_HEADLESS_FRAMES=6000", sKeys, "TV_HEADLESS_ANSWERS=yes"});
  EXPECT_EQ(run.nExit, 0) << run.sErr;
  EXPECT_TRUE(InOrder(run, {"routine kind 1 (CTitleRoutine): result 0", "state machine: state 1 -> 5",
                            "routine kind 15 (CCampRoutine): result 0", "state machine: state 5 -> 1",
                            "routine kind 1 (CTitleRoutine): result 3", "shut-down: complete", "exit code 0"}))
      << run.sOut;
  EXPECT_EQ(run.sErr.find("camp:"), std::string::npos) << run.sErr;
}

// A tour of the camp with a save in which officer 0 alone is available with every
// sub-screen (level 49, its first movie slot seen): the costume is changed on the ring,
// then the weapons, the skill tree, the movie gallery (the slot's movie 3, a sample
// movie, plays in place to its end) and the voice and sound test are opened and left;
// the save owns one horse (the sample's first run owns none), whose page is opened and
// left; the camp is left for the title, whose quit entry ends the game. The camp saves
// nothing: the save file is the same bytes.
TEST_F(Torvalen6RunTest, ScriptedKeysTourTheCampsOfficerSubScreensAndLeaveTheSaveAsItWas) {
  CGameData saved;
  for (S_CHARA_RECORD& record : saved.m_aCharaRecord) record.m_byUnlocked = 0;
  S_CHARA_RECORD& officer = saved.m_aCharaRecord[0];
  officer.m_byUnlocked = 1;
  officer.m_dwLevel = kCharaMaxLevel;
  officer.m_dwVariant = 0;
  saved.UnlockEvent(3);
  S_HORSE_RECORD& horse = saved.m_aHorseRecord[0];
  horse.m_iBreed = 2;
  horse.m_iNameAdjective = 3;
  horse.m_iNameNoun = 4;
  horse.m_iExperience = 1500;
  const fs::path folder = m_dir / "docs" / "VARNEK" / "TORVALEN 6" / "Savedata";
  fs::create_directories(folder);
  const std::string sBefore(reinterpret_cast<const char*>(saved.GetImage()), kGameDataImageSize);
  std::ofstream(folder / "save.dat", std::ios::binary).write(sBefore.data(), static_cast<std::streamsize>(sBefore.size()));
  std::string sKeys = "TV_HEADLESS_KEYS=1.60:Return,1.200:Up,1.240:Up,1.280:Up,1.320:Up,1.360:Return";
  // The ring: the costume, then the sub-menu; the weapons, back.
  sKeys += ",15.100:Return,15.200:Tab,15.240:Return,15.320:Return,15.400:Escape";
  // The skill tree, back; the movie gallery, its first slot played (the camp's frames
  // count again from the movie's end), back.
  sKeys += ",15.480:Down,15.500:Return,15.600:Escape,15.700:Down,15.720:Return,15.800:Return,15.100:Escape";
  // The voices: an entry played, back; the sub-menu and the ring left; the horse page,
  // back; the camp is left for the title, which quits.
  sKeys += ",15.180:Down,15.200:Return,15.300:Return,15.350:Escape,15.450:Escape,15.550:Escape,15.650:Down,"
           "15.680:Return,15.780:Escape,15.880:Escape,1.60:Down,1.100:Down,1.140:Down,1.180:Return";
  const S_RUN run = Run({"TV_HEADLESS_FRAMES=8000", sKeys, "TV_HEADLESS_ANSWERS=yes"});
  EXPECT_EQ(run.nExit, 0) << run.sErr;
  EXPECT_TRUE(InOrder(run, {"routine kind 1 (CTitleRoutine): result 0", "state machine: state 1 -> 5",
                            "routine kind 15 (CCampRoutine): result 0", "state machine: state 5 -> 1",
                            "routine kind 1 (CTitleRoutine): result 3", "shut-down: complete", "exit code 0"}))
      << run.sOut;
  EXPECT_TRUE(InOrder(run, {"state machine: state 1 -> 5", "camp gallery: movie 3, result 0",
                            "routine kind 15 (CCampRoutine): result 0"}))
      << run.sErr;
  EXPECT_EQ(run.sErr.find("cannot be played"), std::string::npos) << run.sErr;
  EXPECT_EQ(run.sErr.find("camp:"), std::string::npos) << run.sErr;
  EXPECT_EQ(ReadText(folder / "save.dat"), sBefore) << "the camp saves nothing";
}

// The title's dictionary entry (three up from the story) runs the dictionary through
// every category in menu order: the chronicle (a chapter chosen), the persons (the second
// person, the first has no links), the picture entries, the terms and the sets; on each
// page the link list opens, its first link's popup opens and closes, the list closes and
// the page is left for the top menu. Then back to the title, whose quit entry ends the
// game. A page that did not follow its keys would leave the rest of the script astray
// and the screen would not end with 0.
TEST_F(Torvalen6RunTest, ScriptedKeysTourEveryDictionaryCategoryWithAPopupAndComeBackToTheTitle) {
  std::string sKeys = "TV_HEADLESS_KEYS=1.60:Return,1.200:Up,1.240:Up,1.280:Up,1.320:Return";
  // The chronicle: the chapter selector, its first chapter, the links, the popup, back.
  sKeys += ",16.90:Return,16.200:Return,16.300:Tab,16.330:Return,16.360:Escape,16.390:Escape,16.420:Escape,16.480:Escape";
  // The persons.
  sKeys += ",16.560:Down,16.570:Return,16.640:Down,16.670:Tab,16.700:Return,16.730:Escape,16.760:Escape,16.790:Escape";
  // The picture entries.
  sKeys += ",16.870:Down,16.880:Return,16.990:Tab,16.1020:Return,16.1050:Escape,16.1080:Escape,16.1110:Escape";
  // The terms.
  sKeys += ",16.1190:Down,16.1200:Return,16.1280:Tab,16.1310:Return,16.1340:Escape,16.1370:Escape,16.1400:Escape";
  // The sets; then the dictionary is left and the title quits.
  sKeys += ",16.1480:Down,16.1490:Return,16.1600:Tab,16.1630:Return,16.1660:Escape,16.1690:Escape,16.1720:Escape,"
           "16.1800:Escape,1.60:Down,1.100:Down,1.140:Return";
  const S_RUN run = Run({"TV_HEADLESS_FRAMES=6000", sKeys, "TV_HEADLESS_ANSWERS=yes"});
  EXPECT_EQ(run.nExit, 0) << run.sErr;
  EXPECT_TRUE(InOrder(run, {"routine kind 1 (CTitleRoutine): result 0", "state machine: state 1 -> 6",
                            "routine kind 16 (CDictionaryRoutine): result 0", "state machine: state 6 -> 1",
                            "routine kind 1 (CTitleRoutine): result 3", "shut-down: complete", "exit code 0"}));
  EXPECT_EQ(run.sErr.find("dictionary:"), std::string::npos) << run.sErr;
}

// The title's free mode entry (one down from the story) runs the scenario select (a
// battle, its scenario and a difficulty confirmed), the character select and the
// chosen battle's screen on the sample data until a close on its 300th frame (the
// pre-battle menu waits for its start) quits the game with 0.
TEST_F(Torvalen6RunTest, ScriptedKeysRunTheFreeModeFromTheTitleIntoItsBattle) {
  const S_RUN run = Run({"TV_HEADLESS_FRAMES=20000",
                         "TV_HEADLESS_KEYS=1.60:Return,1.200:Down,1.240:Return,4.80:Return,4.120:Return,4.160:Return,"
                         "3.100:Return,12.300:Close"});
  EXPECT_EQ(run.nExit, 0) << run.sErr;
  EXPECT_TRUE(InOrder(run, {"routine kind 1 (CTitleRoutine): result 0", "state machine: state 1 -> 3",
                            "routine kind 4 (CSnSelRoutine): result 0", "routine kind 3 (CCharaSelRoutine): result 0",
                            "routine kind 12 (CMainRoutine): result 3", "exit code 0"}));
  EXPECT_EQ(run.sErr.find("scenario select:"), std::string::npos) << run.sErr;
}

// The free mode's interim save from the title: scenario 0 at difficulty 1 and a
// character chosen, the pre-battle menu left open long enough for the battle's load to
// end behind it (the loading screen then takes decide a few frames after start, and
// the battle's frames follow from there), start, the pause once the battle's opening is
// over, the interim save (row 5, yes, its notice), then quit (row 5 of the list without
// the save, no moved to yes) ends the battle with 2; back on the title (its cursor on
// the story) the quit entry ends the game. save.dat holds a valid interim save of that
// game, as the savedata tool prints it.
TEST_F(Torvalen6RunTest, ScriptedKeysMakeAFreeModeInterimSaveThenQuit) {
  std::string sKeys = "TV_HEADLESS_KEYS=1.60:Return,1.200:Down,1.240:Return,4.80:Return,4.120:Return,4.160:Return,"
                      "3.100:Return,12.700:Up,12.710:Return";
  for (int32_t iFrame = 780; iFrame <= 1080; iFrame += 30) sKeys += ",12." + std::to_string(iFrame) + ":Return";
  sKeys += ",12.1700:Escape";
  for (int32_t iFrame = 1800; iFrame <= 1816; iFrame += 4) sKeys += ",12." + std::to_string(iFrame) + ":Down";
  sKeys += ",12.1830:Return,12.1900:Return,12.2000:Return";
  for (int32_t iFrame = 2100; iFrame <= 2116; iFrame += 4) sKeys += ",12." + std::to_string(iFrame) + ":Down";
  sKeys += ",12.2130:Return,12.2180:Left,12.2200:Return,1.60:Up,1.100:Return";
  const S_RUN run = Run({"TV_HEADLESS_FRAMES=6000", sKeys, "TV_HEADLESS_ANSWERS=yes"});
  EXPECT_EQ(run.nExit, 0) << run.sErr;
  EXPECT_TRUE(InOrder(run, {"state machine: state 1 -> 3", "routine kind 4 (CSnSelRoutine): result 0",
                            "routine kind 3 (CCharaSelRoutine): result 0", "routine kind 12 (CMainRoutine): result 2",
                            "state machine: state 3 -> 1", "routine kind 1 (CTitleRoutine): result 3",
                            "shut-down: complete", "exit code 0"}));
  const fs::path save = m_dir / "docs" / "VARNEK" / "TORVALEN 6" / "Savedata" / "save.dat";
  ASSERT_TRUE(fs::exists(save));
  std::string sPath = save.string();
  char szProgram[] = "savedata", szShow[] = "show";
  char* argv[] = {szProgram, szShow, sPath.data()};
  std::FILE* pOut = std::tmpfile();
  ASSERT_NE(pOut, nullptr);
  EXPECT_EQ(RunSaveDataTool(3, argv, pOut, stderr), kSaveDataExitOk);
  std::rewind(pOut);
  std::string sShown;
  for (int c = std::fgetc(pOut); c != EOF; c = std::fgetc(pOut)) sShown += static_cast<char>(c);
  std::fclose(pOut);
  EXPECT_NE(sShown.find("\ninterim = valid 1, mode 3, scenario 0, stage 0, difficulty 1, players 1, chara "),
            std::string::npos)
      << sShown;
}

// The challenge from the title: the course select turned down twice to course 2 (ranked
// by the time a win takes), the first character, the battle's loading screen decided;
// the sample course is won by the clock, so the time enters the record table at its
// top. The challenge result counts it, saves it (yes), and its menu's leave row (three
// down) returns to the title, whose quit entry (three up from the challenge) ends the
// game. save.dat holds the new record above the table's old rows.
TEST_F(Torvalen6RunTest, ScriptedKeysSetAChallengeRecordSaveItAndQuit) {
  const S_RUN run =
      Run({"TV_HEADLESS_FRAMES=12000",
           "TV_HEADLESS_KEYS=1.60:Return,1.200:Down,1.240:Down,1.280:Return,14.100:Down,14.140:Down,14.200:Return,"
           "3.100:Return,12.300:Return,12.320:Return,12.340:Return,17.100:Return,17.160:Return,17.220:Return,"
           "17.280:Return,17.400:Return,17.480:Down,17.500:Down,17.520:Down,17.560:Return,1.100:Up,1.140:Up,"
           "1.180:Up,1.240:Return",
           "TV_HEADLESS_ANSWERS=yes"});
  EXPECT_EQ(run.nExit, 0) << run.sErr;
  EXPECT_TRUE(InOrder(run, {"state machine: state 1 -> 4", "routine kind 14 (CCourseSelRoutine): result 0",
                            "routine kind 3 (CCharaSelRoutine): result 0", "routine kind 12 (CMainRoutine): result 0",
                            "routine kind 17 (CChallengeResultRoutine): result 0", "state machine: state 4 -> 1",
                            "routine kind 1 (CTitleRoutine): result 3", "shut-down: complete", "exit code 0"}));
  const std::string sShown = ShowSave();
  ASSERT_FALSE(sShown.empty()) << "save.dat was written";
  // The new record: a win on the clock, the victory's closing sequence counted in.
  const std::string sRecord = ShownValue(sShown, "ranking.2.0");
  unsigned uValue = 0, uChara = 99, uFlag = 9;
  ASSERT_EQ(std::sscanf(sRecord.c_str(), "value %u, chara %u, flag %u", &uValue, &uChara, &uFlag), 3) << sRecord;
  EXPECT_GE(uValue, tools::kSampleTimeCourseWonSeconds * 60);
  EXPECT_LT(uValue, 210u * 60) << "faster than the old record";
  EXPECT_LT(uChara, 41u);
  EXPECT_EQ(uFlag, 0u);
  // The old table moved down one place, its last row gone; the other courses kept theirs.
  EXPECT_EQ(ShownValue(sShown, "ranking.2.1"), "value 12600, chara 20, flag 0");
  EXPECT_EQ(ShownValue(sShown, "ranking.2.9"), "value 22200, chara 40, flag 0");
  EXPECT_EQ(ShownValue(sShown, "ranking.0.0"), "value 1500, chara 16, flag 0");
}

// Free mode's second battle (scenario 1, one down in the battle list) with the first
// character: in the pre-battle menu the character's horse page (character, one down)
// gives the player the first horse, the menus are left and the battle started. The
// sample scenario gives the player two collection items and points, and is won by the
// clock; the result screen's pages (tally with a level gained, skills with a node
// learned, the weapon, the horse's growth, the new horse) and its save question take
// decide, and the title's quit entry (two up from free mode) ends the game. save.dat
// holds what the result screen committed.
TEST_F(Torvalen6RunTest, ScriptedKeysWinAFreeBattleTakeItsRewardsAndSave) {
  std::string sKeys =
      "TV_HEADLESS_KEYS=1.60:Return,1.200:Down,1.240:Return,4.70:Down,4.100:Return,4.140:Return,4.180:Return,"
      "3.100:Return,12.300:Return,12.360:Down,12.400:Return,12.460:Return,12.520:Escape,12.580:Escape,12.640:Up,"
      "12.650:Return";
  for (int32_t iFrame = 720; iFrame <= 1020; iFrame += 30) sKeys += ",12." + std::to_string(iFrame) + ":Return";
  // Decide through every page, the save question and its notice: the screen ends after
  // the 24th.
  for (int32_t iFrame = 100; iFrame <= 790; iFrame += 30) sKeys += ",11." + std::to_string(iFrame) + ":Return";
  sKeys += ",1.100:Up,1.140:Up,1.180:Return";
  const S_RUN run = Run({"TV_HEADLESS_FRAMES=12000", sKeys, "TV_HEADLESS_ANSWERS=yes"});
  EXPECT_EQ(run.nExit, 0) << run.sErr;
  EXPECT_TRUE(InOrder(run, {"state machine: state 1 -> 3", "routine kind 4 (CSnSelRoutine): result 0",
                            "routine kind 3 (CCharaSelRoutine): result 0", "routine kind 12 (CMainRoutine): result 0",
                            "routine kind 11 (CResultRoutine): result 0", "state machine: state 3 -> 1",
                            "routine kind 1 (CTitleRoutine): result 3", "shut-down: complete", "exit code 0"}));
  const std::string sShown = ShowSave();
  ASSERT_FALSE(sShown.empty()) << "save.dat was written";
  // A new game's character 10 (the character select's first): a level gained with the
  // points' experience, the skill learned, the reward weapon in the second slot.
  const std::string sChara = ShownValue(sShown, "chara.10");
  unsigned uLevel = 0, uExperience = 0;
  ASSERT_EQ(std::sscanf(sChara.c_str(), "id 10, unlocked 1, level %u, experience %u", &uLevel, &uExperience), 2)
      << sChara;
  EXPECT_GE(uLevel, 1u);
  EXPECT_GE(uExperience, 1000u);
  EXPECT_NE(sChara.find("skills 0x0000000000001"), std::string::npos) << sChara;
  const std::string sWeapons = ShownValue(sShown, "chara.10.weapons");
  EXPECT_TRUE(sWeapons.starts_with("30/0/3/0x000, ")) << sWeapons;
  EXPECT_FALSE(sWeapons.substr(14).starts_with("174/")) << "a reward weapon in slot 1: " << sWeapons;
  // The ridden horse grew; the reward horse stands in the first free stall.
  EXPECT_EQ(ShownValue(sShown, "horse.0").find("experience 0,"), std::string::npos) << ShownValue(sShown, "horse.0");
  EXPECT_TRUE(ShownValue(sShown, "horse.4").starts_with("breed ")) << ShownValue(sShown, "horse.4");
  EXPECT_FALSE(ShownValue(sShown, "horse.4").starts_with("breed 6")) << ShownValue(sShown, "horse.4");
  EXPECT_TRUE(ShownValue(sShown, "scenario.1").starts_with("available 1, cleared 1,")) << ShownValue(sShown, "scenario.1");
  EXPECT_EQ(ShownValue(sShown, "interim"), "valid 0");
}

// With a used save slot the story entry offers loading: the load screen (kind 9) opens,
// back returns to the title, whose quit entry ends the game.
TEST_F(Torvalen6RunTest, ScriptedKeysOpenTheLoadScreenFromTheStoryAndComeBack) {
  CGameData saved;
  saved.m_aSaveSlot[0].m_iCampaign = 3;
  saved.m_aSaveSlot[0].m_iDifficulty = 2;
  saved.m_aSaveSlot[0].m_iStep = 2;
  saved.m_dwLastSlot = 0;
  const fs::path folder = m_dir / "docs" / "VARNEK" / "TORVALEN 6" / "Savedata";
  fs::create_directories(folder);
  std::ofstream(folder / "save.dat", std::ios::binary)
      .write(reinterpret_cast<const char*>(saved.GetImage()), kGameDataImageSize);
  const S_RUN run = Run({"TV_HEADLESS_FRAMES=6000",
                         "TV_HEADLESS_KEYS=1.60:Return,1.200:Return,1.300:Return,9.80:Escape,1.60:Up,1.100:Return",
                         "TV_HEADLESS_ANSWERS=yes"});
  EXPECT_EQ(run.nExit, 0) << run.sErr;
  EXPECT_TRUE(InOrder(run, {"routine kind 1 (CTitleRoutine): result 0",
                            "routine kind 9 (CRavokSaveLoadRoutine): result 1", "state machine: state 1 -> 1",
                            "routine kind 1 (CTitleRoutine): result 3", "exit code 0"}));
  EXPECT_EQ(run.sErr.find("save and load:"), std::string::npos) << run.sErr;
}

// A movie that is missing ends its screen with 0: the attract loop goes on to the title.
TEST_F(Torvalen6RunTest, AMissingMovieEndsItsScreenAndTheLoopGoesOn) {
  fs::remove(m_dir / "data" / "movie" / "movie001.wmv");
  const S_RUN run = Run(kRunToTheTitle);
  EXPECT_EQ(run.nExit, 0) << run.sErr;
  EXPECT_TRUE(InOrder(run, {"routine kind 0 (CSimpleMovieRoutine): movie 0, result 0",
                            "routine kind 0 (CSimpleMovieRoutine): movie 1, result 0",
                            "routine kind 0 (CSimpleMovieRoutine): movie 2, result 0", "state machine: state 0 -> 1"}));
  EXPECT_NE(run.sErr.find("movie 1: cannot be played"), std::string::npos) << run.sErr;
}

// Screenshots of a short run: the smallest desktop (whose display defaults give the
// smallest picture the game makes) and a frame limit that ends the run after the
// start-up screen, so the few frames drawn and written are all the proof needs.
const std::vector<std::string> kShortPictureRun = {"TV_HEADLESS_DESKTOP=640x480", "TV_HEADLESS_FRAMES=4"};

// Without a display, asking for screenshots draws the picture with OpenGL offscreen;
// the start-up screen's frames are black over the whole back buffer.
TEST_F(Torvalen6RunTest, ScreenshotsWithoutADisplayWriteTheStartUpScreenDrawnWithOpenGl) {
  TV_REQUIRE_OFFSCREEN_GL();
  const fs::path shots = m_dir / "shots";
  std::vector<std::string> env = kShortPictureRun;
  env.push_back("TV_SCREENSHOT_DIR=" + shots.string());
  const S_RUN run = Run(env);
  EXPECT_EQ(run.nExit, 0) << run.sErr;
  EXPECT_TRUE(InOrder(run, {"back end: offscreen", "start-up: game: start-up screen (kind 13, CSysUtilRoutine)",
                            "window close: quitting", "shut-down: complete"}));
  EXPECT_NE(run.sErr.find("graphics device: picture drawn with"), std::string::npos) << run.sErr;
  EXPECT_EQ(run.sErr.find("no OpenGL picture"), std::string::npos) << run.sErr;
  unsigned uFrames = 0;
  for (const std::string& line : run.lines) {
    std::sscanf(line.c_str(), "start-up screen: %u frames presented", &uFrames);
  }
  ASSERT_GE(uFrames, 4u) << run.sOut;

  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(shots)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), uFrames);
  for (size_t i = 0; i < files.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof(name), "frame_%06zu.png", i + 1);
    EXPECT_EQ(files[i].filename().string(), name);
  }
  for (const fs::path& file : files) {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> argb;
    ASSERT_TRUE(plat_test::ReadPngFile(file.string(), &width, &height, &argb)) << file;
    EXPECT_EQ(width, 640u) << file;
    EXPECT_EQ(height, 360u) << file;
    size_t notBlack = 0;
    for (uint32_t pixel : argb) notBlack += plat_test::IsColourNear(pixel, {0, 0, 0}) ? 0 : 1;
    EXPECT_EQ(notBlack, 0u) << file << ": pixels that are not black";
  }
}

// A frame inside the first movie shows its bars drawn with OpenGL offscreen: the lower
// row names movie 192, the upper row a frame of it. The movie plays on the wall clock
// while each frame is drawn and written, so every frame is written (a slow machine
// presents few of them), and the attract loop's other movies are left out: their
// screens end at once. The run is closed on the title's first frame; the frame limit
// only stops a run that never gets there.
TEST_F(Torvalen6RunTest, ScreenshotsInsideTheFirstMovieShowItsBars) {
  TV_REQUIRE_OFFSCREEN_GL();
  for (const char* pszMovie : {"movie000.wmv", "movie001.wmv", "movie002_00.wmv"}) {
    ASSERT_TRUE(fs::remove(m_dir / "data" / "movie" / pszMovie)) << pszMovie;
  }
  const fs::path shots = m_dir / "shots";
  // The movie presents a frame per millisecond of its run: every 20th is enough.
  const S_RUN run =
      Run({"TV_HEADLESS_DESKTOP=640x480", "TV_HEADLESS_FRAMES=4000", "TV_HEADLESS_KEYS=1.1:Close",
           "TV_SCREENSHOT_DIR=" + shots.string(), "TV_SCREENSHOT_EVERY=20"});
  EXPECT_EQ(run.nExit, 0) << run.sErr;
  EXPECT_TRUE(InOrder(run, {"back end: offscreen", "routine kind 0 (CSimpleMovieRoutine): movie 192, result 0",
                            "state machine: state 0 -> 1"}));
  unsigned uFrames = 0;
  for (const std::string& line : run.lines) {
    std::sscanf(line.c_str(), "start-up screen: %u frames presented", &uFrames);
  }
  ASSERT_GE(uFrames, 4u) << run.sOut;

  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(shots)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  size_t nMovieFrames = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof(name), "frame_%06zu.png", 20 * (i + 1));
    EXPECT_EQ(files[i].filename().string(), name);
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> argb;
    ASSERT_TRUE(plat_test::ReadPngFile(files[i].string(), &width, &height, &argb)) << files[i];
    EXPECT_EQ(width, 640u) << files[i];
    EXPECT_EQ(height, 360u) << files[i];
    size_t notBlack = 0;
    for (uint32_t pixel : argb) notBlack += plat_test::IsColourNear(pixel, {0, 0, 0}) ? 0 : 1;
    if (20 * (i + 1) <= uFrames) {
      EXPECT_EQ(notBlack, 0u) << files[i] << ": pixels that are not black";
    }
    if (notBlack == 0) continue;
    const auto* pPixels = reinterpret_cast<const uint8_t*>(argb.data());
    // The title's frames follow the movie's.
    if (nMovieFrames > 0 && tools::ReadMovieBars(pPixels, width, height, width * 4, 4, 1) != 192u) break;
    EXPECT_EQ(tools::ReadMovieBars(pPixels, width, height, width * 4, 4, 1), 192u) << files[i];
    EXPECT_LT(tools::ReadMovieBars(pPixels, width, height, width * 4, 4, 0), 30u) << files[i];
    ++nMovieFrames;
  }
  EXPECT_GT(nMovieFrames, 0u) << "no frame of movie 192 among the screenshots";
}

// Every n-th presented frame alone is written: frames 2, 4, 6 ... without a gap.
TEST_F(Torvalen6RunTest, ScreenshotStepWritesEveryNthFrame) {
  TV_REQUIRE_OFFSCREEN_GL();
  const fs::path shots = m_dir / "shots";
  std::vector<std::string> env = kShortPictureRun;
  env.push_back("TV_SCREENSHOT_DIR=" + shots.string());
  env.push_back("TV_SCREENSHOT_EVERY=2");
  const S_RUN run = Run(env);
  EXPECT_EQ(run.nExit, 0) << run.sErr;
  std::vector<unsigned> numbers;
  for (const auto& entry : fs::directory_iterator(shots)) {
    unsigned uNumber = 0;
    ASSERT_EQ(std::sscanf(entry.path().filename().c_str(), "frame_%06u.png", &uNumber), 1) << entry.path();
    numbers.push_back(uNumber);
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> argb;
    ASSERT_TRUE(plat_test::ReadPngFile(entry.path().string(), &width, &height, &argb)) << entry.path();
    for (uint32_t pixel : argb) ASSERT_TRUE(plat_test::ColourNear(pixel, {0, 0, 0})) << entry.path();
  }
  std::sort(numbers.begin(), numbers.end());
  ASSERT_GE(numbers.size(), 2u);
  for (size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], 2 * (i + 1));
}

TEST_F(Torvalen6RunTest, ASaveFileIsReadAndItsSettingsApply) {
  // A save left by an earlier run, with a brightness of its own.
  CGameData saved;
  saved.m_Settings.m_iBrightness = 9;
  const fs::path folder = m_dir / "docs" / "VARNEK" / "TORVALEN 6" / "Savedata";
  fs::create_directories(folder);
  std::ofstream(folder / "save.dat", std::ios::binary)
      .write(reinterpret_cast<const char*>(saved.GetImage()), kGameDataImageSize);
  const S_RUN run = Run(kRunToTheTitle);
  EXPECT_EQ(run.nExit, 0) << run.sErr;
  bool bRead = false;
  for (const std::string& line : run.lines) bRead = bRead || line.ends_with("frames presented; save file read");
  EXPECT_TRUE(bRead) << run.sOut;
  EXPECT_FALSE(Has(run, "start-up: first run: display defaults chosen for the hardware"));
}

TEST_F(Torvalen6RunTest, NoSoundDeviceShowsItsMessageAndExitsWith0) {
  const S_RUN run = Run({"TV_HEADLESS_NO_SOUND=1"});
  EXPECT_EQ(run.nExit, 0) << run.sErr;
  EXPECT_NE(run.sErr.find("Звуковое устройство не обнаруженно."), std::string::npos) << run.sErr;
  EXPECT_TRUE(InOrder(run, {"start-up: platform: sound device", "start-up: no sound device",
                            "start-up did not complete", "shut-down: complete", "exit code 0"}));
  EXPECT_FALSE(Has(run, "start-up: frame timer"));
}

TEST_F(Torvalen6RunTest, CloseAnsweredNoKeepsRunningAndYesQuitsWith0) {
  const S_RUN run = Run({"TV_HEADLESS_CLOSE_AT=1,2", "TV_HEADLESS_ANSWERS=no,yes"});
  EXPECT_EQ(run.nExit, 0) << run.sErr;
  EXPECT_TRUE(InOrder(run, {"start-up: message pump", "window close answered No: the game goes on",
                            "start-up: platform: device capabilities", "window close: quitting",
                            "shut-down: complete", "exit code 0"}));
  EXPECT_FALSE(Has(run, "state machine: start in state 0"));
}

TEST_F(Torvalen6RunTest, FrameLimitEndsARunThatWaitsForItsArchive) {
  fs::remove(m_dir / "data" / "LINKDATA_RU.IDX");
  const S_RUN run = Run({"TV_HEADLESS_FRAMES=30"});
  EXPECT_EQ(run.nExit, 0) << run.sErr;
  EXPECT_TRUE(InOrder(run, {"start-up: game: archive", "window close: quitting",
                            "start-up: the archive could not be opened", "shut-down: complete", "exit code 0"}));
}

TEST_F(Torvalen6RunTest, SecondCopyExitsWith0AndRaisesTheFirst) {
  // The first copy: a window of the game's class, registered where the game looks.
  plat::SetInstanceRegistryFolder((m_dir / "runtime" / "torvalen6").c_str());
  plat::WNDCLASSEXA wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &plat::DefWindowProcA;
  wc.lpszClassName = kApplicationWindowClass;
  ASSERT_NE(plat::RegisterClassExA(&wc), 0);
  plat::HWND hFirst = plat::CreateWindowExA(0, kApplicationWindowClass, kApplicationTitle, 0x10CA0000u, 0, 0, 640,
                                            360, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hFirst, nullptr);

  const S_RUN run = Run();
  plat::DestroyWindow(hFirst);
  plat::UnregisterClassA(kApplicationWindowClass, nullptr);
  plat::SetInstanceRegistryFolder(nullptr);

  EXPECT_EQ(run.nExit, 0) << run.sErr;
  EXPECT_TRUE(Has(run, "another copy is running: its window was restored and brought to the front")) << run.sOut;
  EXPECT_FALSE(Has(run, "start-up: memory blocks"));
}

TEST_F(Torvalen6RunTest, BadScriptValueIsRefused) {
  const S_RUN run = Run({"TV_HEADLESS_FRAMES=many"});
  EXPECT_EQ(run.nExit, 1);
  EXPECT_NE(run.sErr.find("TV_HEADLESS_FRAMES"), std::string::npos) << run.sErr;
  EXPECT_TRUE(run.lines.empty());
}

// A display for the windowed back end without a screen or sound hardware: SDL's dummy
// drivers, and a session bus address that leads nowhere (without one, the message bus
// library would try to launch a bus for the display, which does not exist).
const std::vector<std::string> kFakeDisplay = {"DISPLAY=:99", "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                                               "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/tv6-bus"};

TEST_F(Torvalen6RunTest, WithADisplayTheGameRunsWindowedAndEndsAsHeadless) {
  // The start-up shows a black frame before each file it reads on the main thread (the
  // game systems read dozens): the run goes on into the title before it is closed.
  const S_RUN run = Run(With(kFakeDisplay, kRunToTheTitle));
  EXPECT_EQ(run.nExit, 0) << run.sErr;
  EXPECT_TRUE(InOrder(run, {"back end: windowed", "start-up: window", "start-up: platform: sound device",
                            "start-up: complete", "shut-down: complete", "exit code 0"}));
}

TEST_F(Torvalen6RunTest, WithoutADisplayOrWhenAskedTheGameRunsHeadless) {
  const S_RUN run = Run(kRunToTheTitle);
  EXPECT_TRUE(InOrder(run, {"back end: headless", "start-up: memory blocks"}));
  const S_RUN asked = Run(With(kFakeDisplay, kRunToTheTitle), {"--headless"});
  EXPECT_EQ(asked.nExit, 0) << asked.sErr;
  EXPECT_TRUE(InOrder(asked, {"back end: headless", "start-up: complete"}));
  // A display that cannot be opened: said on stderr, and the run goes on headless.
  const S_RUN broken =
      Run(With({"DISPLAY=:99", "SDL_VIDEODRIVER=no-such-driver", kFakeDisplay.back()}, kRunToTheTitle));
  EXPECT_EQ(broken.nExit, 0) << broken.sErr;
  EXPECT_TRUE(InOrder(broken, {"back end: headless", "start-up: complete"}));
  EXPECT_NE(broken.sErr.find("the display cannot be opened"), std::string::npos) << broken.sErr;
}

}  // namespace
