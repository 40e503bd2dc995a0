// Runs the built game headless on the sample data, in a folder of its own, and reads
// what it printed: its start-up and shut-down in the odd cases (no sound device, a
// second copy, a bad script value, the back ends), its screenshots and the camp's
// sub-screens. The runs through the screens a player goes through are the tour's legs
// (tour_run_test.cpp).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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
#include "tests/game/run/game_key_scripts.h"
#include "tests/game/run/game_process_run.h"
#include "tests/support/gl_picture_support.h"
#include "tests/support/suite_folder.h"
#include "tools/movie_writer.h"
#include "tests/support/sample_entries.h"
#include "tools/sample/sample_data.h"

namespace {

namespace fs = std::filesystem;

using game_test::Has;
using game_test::InOrder;
using game_test::Keys;
using game_test::kRunToTheTitle;
using game_test::ReadText;
using game_test::S_RUN;
using game_test::With;

class Torvalen6RunTest : public game_test::CGameProcessTest {};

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

// A game that could not start does not end as one that ran and quit.
TEST_F(Torvalen6RunTest, NoSoundDeviceShowsItsMessageAndExitsWithTheStartUpsCode) {
  const S_RUN run = Run({"TV_HEADLESS_NO_SOUND=1"});
  EXPECT_EQ(run.nExit, kExitCodeStartupIncomplete) << run.sErr;
  EXPECT_NE(run.sErr.find("Звуковое устройство не обнаружено."), std::string::npos) << run.sErr;
  EXPECT_TRUE(InOrder(run, {"start-up: platform: sound device", "start-up: no sound device",
                            "start-up did not complete", "shut-down: complete",
                            "exit code " + std::to_string(kExitCodeStartupIncomplete)}));
  EXPECT_FALSE(Has(run, "start-up: frame timer"));
}

// The window closed during the start-up: before the game systems start, while the
// sound managers load their banks, while the tables load. The archive refuses every
// read once quit is asked; that is no missing data, and stderr says nothing of any.
TEST_F(Torvalen6RunTest, WindowClosedDuringTheStartUpSaysNothingOfMissingData) {
  struct SCase {
    int nPumpPass;
    const char* pszAfter;   // the step log's line the close comes after
    const char* pszBefore;  // and before
  };
  const SCase aCases[] = {
      {3, "start-up: message pump", "start-up: game systems"},
      {30, "  game systems: start sound managers: sound managers", "start-up: complete"},
      {60, "  game systems: start parameter tables and player records: parameter tables", "start-up: complete"},
  };
  for (const SCase& c : aCases) {
    SCOPED_TRACE(c.nPumpPass);
    const S_RUN run = Run({"TV_HEADLESS_CLOSE_AT=" + std::to_string(c.nPumpPass), "TV_HEADLESS_ANSWERS=yes"});
    EXPECT_EQ(run.nExit, 0) << run.sErr;
    EXPECT_TRUE(InOrder(run, {c.pszAfter, "window close: quitting", c.pszBefore, "shut-down: complete",
                              "exit code 0"}));
    for (const char* pszSaid : {"missing", "did not load", "does not load", "could not be loaded", "cannot be read",
                                "game data:"}) {
      EXPECT_EQ(run.sErr.find(pszSaid), std::string::npos) << pszSaid << "\n" << run.sErr;
    }
  }
}

TEST_F(Torvalen6RunTest, CloseAnsweredNoKeepsRunningAndYesQuitsWith0) {
  const S_RUN run = Run({"TV_HEADLESS_CLOSE_AT=1,2", "TV_HEADLESS_ANSWERS=no,yes"});
  EXPECT_EQ(run.nExit, 0) << run.sErr;
  EXPECT_TRUE(InOrder(run, {"start-up: message pump", "window close answered No: the game goes on",
                            "start-up: platform: device capabilities", "window close: quitting",
                            "shut-down: complete", "exit code 0"}));
  EXPECT_FALSE(Has(run, "state machine: start in state 0"));
}

// The run's own close, by its frame limit or a Close entry, is answered Yes whatever
// answers are queued. When it took a queued "no", the run went on for ever: past its
// budget the run is killed and fails.
TEST_F(Torvalen6RunTest, AQueuedNoDoesNotHoldTheRunsOwnClose) {
  m_RunLimit = std::chrono::seconds(30);  // each run takes under a second
  for (const char* pszClose : {"TV_HEADLESS_FRAMES=30", "TV_HEADLESS_KEYS=13.3:Close"}) {
    SCOPED_TRACE(pszClose);
    const S_RUN run = Run({pszClose, "TV_HEADLESS_ANSWERS=no"});
    EXPECT_FALSE(run.bKilled) << "still running after " << m_RunLimit.count() << " s:\n" << run.sOut;
    EXPECT_EQ(run.nExit, 0) << run.sErr;
    EXPECT_TRUE(InOrder(run, {"window close: quitting", "shut-down: complete", "exit code 0"}));
    EXPECT_FALSE(Has(run, "window close answered No: the game goes on"));
  }
}

TEST_F(Torvalen6RunTest, FrameLimitEndsARunThatWaitsForItsArchive) {
  fs::remove(m_dir / "data" / "LINKDATA_RU.IDX");
  const S_RUN run = Run({"TV_HEADLESS_FRAMES=30"});
  EXPECT_EQ(run.nExit, 0) << run.sErr;
  EXPECT_TRUE(InOrder(run, {"start-up: game: archive", "window close: quitting",
                            "start-up: the archive could not be opened", "shut-down: complete", "exit code 0"}));
}

// The attract loop left to itself on the virtual clock: two demo battles end (a voice
// load may still be asleep in the archive's read when a battle is released), the loop
// comes round to the movies and the title again, and the frame limit ends the run in
// the third demo battle. A wait of the main thread for a job that only yielded once held
// virtual time still at a battle's end, and the run never ended: past its budget the run
// is killed and fails.
TEST_F(Torvalen6RunTest, AnUnattendedRunOf20000FramesPlaysTheDemoBattlesAndExitsWith0) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  m_RunLimit = std::chrono::seconds(240);  // about 50 s under AddressSanitizer
#else
  m_RunLimit = std::chrono::seconds(90);  // about 13 s in the release build
#endif
  const S_RUN run = Run({"TV_HEADLESS_FRAMES=20000"});
  EXPECT_FALSE(run.bKilled) << "still running after " << m_RunLimit.count() << " s:\n" << run.sOut;
  EXPECT_EQ(run.nExit, 0) << run.sErr;
  EXPECT_TRUE(InOrder(run, {"routine kind 1 (CTitleRoutine): result 1", "routine kind 12 (CMainRoutine): result 0",
                            "routine kind 1 (CTitleRoutine): result 1", "routine kind 12 (CMainRoutine): result 0",
                            "routine kind 0 (CSimpleMovieRoutine): movie 192, result 0", "window close: quitting",
                            "shut-down: complete", "exit code 0"}));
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

// Skipping the attract movies (Escape on the first opening movie that may be skipped)
// takes the title past its press-start stage, so the title's first Return already
// opens the story's campaign select: a script written for watched movies (a second
// Return on the title) never reaches the campaign select's close and keeps the screen
// up to the frame limit, which once looked like a costly screen. Closed on its own
// frames, the campaign select after skipped movies costs what a front-end frame may:
// 2,000 more of its frames add well under a millisecond of processor time each.
TEST_F(Torvalen6RunTest, AfterSkippedMoviesTheTitlesFirstReturnOpensTheCampaignSelectAndItsFramesStayCheap) {
  const std::string sSkip = game_test::kSkipAttractMoviesKeys + ",1.60:Return,";
  const S_RUN shortRun = Run({"TV_HEADLESS_FRAMES=60000", Keys(sSkip + "2.400:Close")});
  const S_RUN longRun = Run({"TV_HEADLESS_FRAMES=60000", Keys(sSkip + "2.2400:Close")});
  for (const S_RUN* pRun : {&shortRun, &longRun}) {
    EXPECT_EQ(pRun->nExit, 0) << pRun->sErr;
    EXPECT_TRUE(InOrder(*pRun, {"routine kind 0 (CSimpleMovieRoutine): movie 1, result 1", "state machine: state 0 -> 1",
                                "routine kind 1 (CTitleRoutine): result 0", "routine kind 2 (CCamSelRoutine): result 3",
                                "exit code 0"}));
    EXPECT_FALSE(Has(*pRun, "routine kind 0 (CSimpleMovieRoutine): movie 2, result 0")) << "the skip ends the movies";
  }
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  constexpr int64_t kFrameBudgetMicroseconds = 5000;  // the sanitizers' own cost
#else
  constexpr int64_t kFrameBudgetMicroseconds = 1000;
#endif
  const int64_t llPerFrame = (longRun.llCpuMicroseconds - shortRun.llCpuMicroseconds) / 2000;
  EXPECT_LT(llPerFrame, kFrameBudgetMicroseconds)
      << "processor time: " << shortRun.llCpuMicroseconds << " us with 400 campaign-select frames, "
      << longRun.llCpuMicroseconds << " us with 2,400";
}

}  // namespace
