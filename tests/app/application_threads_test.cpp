// Whole runs of the application in this process, on the sample game data: start-up,
// state machine, shut-down (the start-up starts the file workers and the save-data
// worker's thread).
#include "app/application.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/game_data_notice.h"
#include "app/save/game_data.h"
#include "app/game_systems.h"
#include "app/routine.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/sound/objects/sound_device.h"
#include "engine/system/dx9_system.h"
#include "platform/gfx.h"
#include "platform/headless/headless_script.h"
#include "platform/message_box.h"
#include "platform/shell.h"
#include "platform/sound.h"
#include "platform/window.h"
#include "tests/support/sample_entries.h"
#include "tools/sample/sample_data.h"

namespace {

namespace fs = std::filesystem;

// Stands in for the start-up screen (kind 13), which lives above this library: it
// ends on its first frame, optionally changing the game data as a save file would.
int g_nStartupRuns = 0;
int32_t g_iSavedWindowed = 1;
class CStartupStandIn final : public IRoutine {
 public:
  void Init(void*) override {}
  void Release() override {}
  // Becomes true after Update has set a result. Run below does not ask for it, as it makes a
  // single pass without a frame loop.
  bool IsFinished() override { return m_iResult != kRoutineResultRunning; }
  void Update() override {
    // The start-up reads the display settings after this screen has ended, so a value written here
    // decides between window and full screen for the rest of the run.
    GetGameData()->m_Settings.m_iWindowed = g_iSavedWindowed;
    m_iResult = 0;
  }
  void Draw() override {}
  int32_t Run() override {
    // Counted so that a test can tell whether the start-up got as far as this screen.
    ++g_nStartupRuns;
    Update();
    return m_iResult;
  }
};

class ApplicationRunTest : public testing::Test {
 protected:
  // The sample game data is built once for the suite (building it costs more than a
  // run); each test runs on a copy of its own, as a run may write beside its data.
  static void SetUpTestSuite() {
    std::string pattern = (fs::temp_directory_path() / "tv_apprun_data_XXXXXX").string();
    // If this fails, s_sampleFolder stays empty and the first check in SetUp stops each test
    // before it copies anything.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    s_sampleFolder = pattern;
    test_support::WriteSampleGameData(s_sampleFolder);
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(s_sampleFolder, ec);
    s_sampleFolder.clear();
  }

  void SetUp() override {
    ASSERT_FALSE(s_sampleFolder.empty());
    std::string pattern = (fs::temp_directory_path() / "tv_apprun_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_folder = pattern;
    fs::copy(s_sampleFolder, m_folder + "/data", fs::copy_options::recursive);
    fs::create_directories(m_folder + "/docs");
    // Remembered before the change below, because the working directory belongs to the whole
    // process and later tests depend on it.
    m_oldCwd = fs::current_path();
    fs::current_path(m_folder + "/data");
    // Documents and instance registry both point into the test's own folder, so runs do not meet
    // each other's files and TearDown removes everything at once.
    plat::SetDocumentsFolderOverride((m_folder + "/docs").c_str());
    plat::SetInstanceRegistryFolder((m_folder + "/instances").c_str());
    plat::ClearMessageBoxRecords();
    plat::ResetWindowRecords();
    plat::GfxResetHostConfig();
    plat::sound::Script().Reset();
    plat::ClearHeadlessScript();
    ClearApplicationStepLog();
    DestroyApplication();
    ClearRoutineRegistry();
    // The one screen that is registered. A run that completes its start-up therefore stops at the
    // first movie of the attract state, which is why such runs end with kExitCodeScreenMissing.
    ASSERT_TRUE(RegisterRoutine<CStartupStandIn>(kRoutineSysUtil));
    g_nStartupRuns = 0;
    g_iSavedWindowed = 1;
    *GetGameData() = CGameData();
  }
  void TearDown() override {
    // The application goes first, while the registries, the platform settings and the working
    // directory are still those of the run.
    DestroyApplication();
    ClearRoutineRegistry();
    ClearFailedRoutine();
    ClearGameSystemRegistry();
    ClearGameSystemStepLog();
    ClearApplicationStepLog();
    *GetGameData() = CGameData();
    plat::ClearHeadlessScript();
    plat::sound::Script().Reset();
    plat::GfxResetHostConfig();
    plat::ClearMessageBoxRecords();
    plat::ResetWindowRecords();
    plat::SetInstanceRegistryFolder(nullptr);
    plat::SetDocumentsFolderOverride(nullptr);
    // Leaves the folder before it is deleted; some systems refuse to remove the current directory
    // of a process.
    fs::current_path(m_oldCwd);
    std::error_code ec;
    fs::remove_all(m_folder, ec);
  }

  // Nothing of the run may be left: no engine system, device, sound or window.
  static void ExpectEverythingReleased() {
    // Called after ApplicationMain has returned and before TearDown resets anything, so what it
    // finds is the work of the application's own shut-down.
    EXPECT_EQ(zeb2::CDX9System::GetInstance(), nullptr);
    EXPECT_EQ(zeb2::CDX9GraphicsDevice::GetInstance(), nullptr);
    EXPECT_EQ(GetSoundDevice(), nullptr);
    EXPECT_EQ(GetSoundDeviceObject(), nullptr);
    EXPECT_EQ(zeb2::CSoundDevice::Find(0), nullptr);
    EXPECT_EQ(plat::GfxLiveObjectCount(), 0u);
    EXPECT_EQ(plat::sound::Script().LiveObjectCount(), 0);
    EXPECT_EQ(plat::FindWindowA(kApplicationWindowClass, nullptr), nullptr);
    EXPECT_EQ(GetApplication()->m_pHeapRegion, nullptr);
  }

  static std::vector<std::string> Log() { return GetApplicationStepLog(); }
  static bool LogHas(const std::string& line) {
    for (const std::string& l : GetApplicationStepLog()) {
      if (l == line) return true;
    }
    return false;
  }
  static size_t IndexOf(const std::string& line) {
    const auto& log = GetApplicationStepLog();
    for (size_t i = 0; i < log.size(); ++i) {
      if (log[i] == line) return i;
    }
    // A missing line gives the size of the log, which compares as later than every real line.
    // Callers check the index against the size before they rely on an order.
    return log.size();
  }

  static inline std::string s_sampleFolder;
  std::string m_folder;
  fs::path m_oldCwd;
};

TEST_F(ApplicationRunTest, StartsInOrderStopsAtTheMissingScreenAndShutsDownInMirrorOrder) {
  // The start-up completes, and the run then ends at the movie screen that is not registered.
  EXPECT_EQ(ApplicationMain(nullptr), kExitCodeScreenMissing);
  EXPECT_EQ(g_nStartupRuns, 1);

  // Some values here follow from others: a 16:9 picture in a window 800 wide is 800 * 9 / 16 = 450
  // high. The game systems stop in the reverse of their start order with one exception: the sound
  // managers, started first of them, stop right after the skill-tree data. The archive's start-up
  // mode encloses all the starts and has no stop line.
  const std::vector<std::string> expected = {
      "start-up: memory blocks",
      "start-up: window",
      "start-up: block heap",
      "start-up: message pump",
      "start-up: platform: device capabilities",
      "start-up: platform: input and key maps",
      "start-up: platform: engine system",
      "start-up: platform: save-data worker",
      "start-up: platform: graphics device",
      "start-up: platform: display-mode check",
      "start-up: platform: device reset",
      "start-up: platform: sound device",
      "start-up: platform: sound device: pool of 50855936 bytes",
      "start-up: platform: graphics tier",
      "start-up: frame timer",
      "start-up: game: random seed",
      "start-up: game: block-heap allocators",
      "start-up: game: input records",
      "start-up: game: background job",
      "start-up: game: archive",
      "start-up: game: start-up screen (kind 13, CSysUtilRoutine)",
      "routine kind 13 (CSysUtilRoutine): result 0",
      "start-up: first-run defaults",
      "start-up: first run: display defaults chosen for the hardware",
      "start-up: display settings: 800x600, window: a 16:9 picture of 800x450",
      "start-up: message pump",
      "start-up: game systems",
      "  game systems: start archive start-up mode on: archive",
      "  game systems: start sound managers: not built",
      "  game systems: start scene render targets: scene target record",
      "  game systems: start 2D layer: not built",
      "  game systems: start message box and button guide: not built",
      "  game systems: start parameter tables and player records: not built",
      "  game systems: start message table: not built",
      "  game systems: start movie player: not built",
      "  game systems: start gimmick packs: not built",
      "  game systems: start post-effect control: not built",
      "  game systems: start skill-tree data: not built",
      "  game systems: start actor resources: not built",
      "  game systems: start view control: not built",
      "  game systems: start effect hub: not built",
      "  game systems: start archive start-up mode off: archive",
      "start-up: complete",
      "state machine: start in state 0",
      "state machine: state 0 -> 8",
      "state machine stopped: routine kind 0 (CSimpleMovieRoutine): its screen is not built into this program",
      "shut-down: background job stopped",
      "shut-down: game systems",
      "  game systems: stop effect hub: not built",
      "  game systems: stop view control: not built",
      "  game systems: stop actor resources: not built",
      "  game systems: stop skill-tree data: not built",
      "  game systems: stop sound managers: not built",
      "  game systems: stop post-effect control: not built",
      "  game systems: stop gimmick packs: not built",
      "  game systems: stop movie player: not built",
      "  game systems: stop message table: not built",
      "  game systems: stop parameter tables and player records: not built",
      "  game systems: stop message box and button guide: not built",
      "  game systems: stop 2D layer: not built",
      "  game systems: stop scene render targets: scene target record",
      "shut-down: save-data worker, archive, block-heap allocators",
      "shut-down: last present",
      "shut-down: sound device, graphics device, engine system",
      "shut-down: sound device: the engine allocator is back at its baseline",
      "shut-down: every device object released",
      "shut-down: block heap: back at its baseline",
      "shut-down: memory blocks",
      "shut-down: window class, COM",
      "shut-down: complete",
  };
  // Compares the whole list, so a line that is added, dropped or moved fails the test. A change to
  // the start-up or shut-down steps has to be made in the list as well.
  EXPECT_EQ(Log(), expected);
  ExpectEverythingReleased();
}

TEST_F(ApplicationRunTest, NoSoundDeviceShowsItsMessageAndEndsWithTheStartUpsExitCode) {
  // An empty device list. The graphics device comes earlier in the start-up, so the shut-down has
  // a half-built application to take apart.
  plat::sound::Script().SetDevices({});
  EXPECT_EQ(ApplicationMain(nullptr), kExitCodeStartupIncomplete);

  const auto boxes = plat::GetMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Звуковое устройство не обнаружено.");
  EXPECT_EQ(boxes[0].caption, "TORVALEN 6");
  EXPECT_EQ(boxes[0].uType, plat::MB_ICONEXCLAMATION | plat::MB_OK);
  EXPECT_TRUE(LogHas("start-up: no sound device"));
  EXPECT_FALSE(LogHas("start-up: frame timer")) << "the start-up ends at the sound device";
  EXPECT_FALSE(LogHas("state machine: start in state 0"));
  // The start-up screen comes after the sound device and is not reached.
  EXPECT_EQ(g_nStartupRuns, 0);
  EXPECT_TRUE(LogHas("start-up did not complete"));
  EXPECT_TRUE(LogHas("shut-down: complete"));
  ExpectEverythingReleased();
}

// Every start-up that stops without the player asking to quit ends with its own exit
// code, not with the 0 of a game that ran and quit; the step that stopped it comes
// right before "start-up did not complete" (scripts/run names it).
TEST_F(ApplicationRunTest, AStartUpThatCannotCompleteEndsWithItsOwnExitCode) {
  struct SCase {
    const char* pszName;
    // A plain function pointer, so the lambdas in the table cannot capture anything and work on
    // global platform state.
    void (*pfnArrange)();
    const char* pszSaid;  // the step that stopped it
  };
  const SCase aCases[] = {
      {"no sound device", [] { plat::sound::Script().SetDevices({}); }, "start-up: no sound device"},
      {"no graphics device",
       [] {
         plat::GfxHostConfig config = plat::GfxDefaultHostConfig();
         // Refuses the graphics object itself, so the start-up ends before a device exists.
         config.bRefuseObject = true;
         plat::GfxSetHostConfig(config);
       },
       "start-up: no graphics device"},
      {"the device reset refused: no display mode the game knows",
       [] {
         plat::GfxHostConfig config = plat::GfxDefaultHostConfig();
         // The device can still be made here; without any display mode it is the later reset that
         // fails.
         config.adapters[0].modes.clear();
         plat::GfxSetHostConfig(config);
       },
       "start-up: the device could not be reset for the display settings"},
      {"the start-up screen cannot be made", [] { ClearRoutineRegistry(); },
       "start-up: the start-up screen could not be shown"},
  };
  for (const SCase& c : aCases) {
    SCOPED_TRACE(c.pszName);
    // SetUp runs once for the whole table, so each case first undoes the one before. The routine
    // registry is not filled again, which is why the case that clears it stands last.
    plat::GfxResetHostConfig();
    plat::sound::Script().Reset();
    ClearApplicationStepLog();
    DestroyApplication();
    c.pfnArrange();
    EXPECT_EQ(ApplicationMain(nullptr), kExitCodeStartupIncomplete);
    const size_t nSaid = IndexOf(c.pszSaid);
    // Without this check a missing line would go unnoticed as an index equal to the log's size.
    ASSERT_LT(nSaid, Log().size());
    EXPECT_EQ(IndexOf("start-up did not complete"), nSaid + 1);
    EXPECT_FALSE(LogHas("state machine: start in state 0"));
    EXPECT_TRUE(LogHas("shut-down: complete"));
    ExpectEverythingReleased();
  }
}

TEST_F(ApplicationRunTest, CloseAnsweredNoKeepsRunningAndYesQuitsWithExitCode0) {
  plat::SHeadlessScript script;
  // The numbers count pump passes from 1. Each of the two closes opens a box, and the answers are
  // used in the same order.
  script.closeAtPumpPasses = {1, 2};  // the start-up's first pump pass, and the next one
  script.messageBoxAnswers = {plat::IDNO, plat::IDYES};
  plat::SetHeadlessScript(script);
  // The state machine has not started by then, but a stop the player asked for still counts as a
  // normal end and gives 0, not kExitCodeStartupIncomplete.
  EXPECT_EQ(ApplicationMain(nullptr), 0);

  const size_t nNo = IndexOf("window close answered No: the game goes on");
  const size_t nYes = IndexOf("window close: quitting");
  ASSERT_LT(nNo, Log().size());
  ASSERT_LT(nYes, Log().size());
  // The first pass comes right after the block heap and before the platform steps, which gives the
  // upper bound for No. The line for Yes has to come after the sound device step.
  EXPECT_LT(nNo, IndexOf("start-up: platform: device capabilities")) << "the first pass is the start-up's first";
  EXPECT_GT(nYes, IndexOf("start-up: platform: sound device")) << "the game went on after No";
  EXPECT_EQ(plat::GetMessageBoxRecords().size(), 2u);
  EXPECT_FALSE(LogHas("state machine: start in state 0"));
  EXPECT_TRUE(LogHas("shut-down: complete"));
  ExpectEverythingReleased();
}

TEST_F(ApplicationRunTest, FullScreenSettingSwitchesTheWindowMadeWindowed) {
  g_iSavedWindowed = 0;  // the save file asks for full screen
  EXPECT_EQ(ApplicationMain(nullptr), kExitCodeScreenMissing);
  std::vector<uint32_t> styles;
  for (const auto& call : plat::GetWindowCallRecords()) {
    // For this call the record holds the index in nArgs[0] and the new value in nArgs[1]. Other
    // window longs, such as the extended style, are passed over.
    if (call.eCall == plat::EWindowCall::SetWindowLong && call.nArgs[0] == plat::GWL_STYLE) {
      styles.push_back(static_cast<uint32_t>(call.nArgs[1]));
    }
  }
  ASSERT_FALSE(styles.empty());
  // The style may be set several times on the way; the last value is the one the window was left
  // with.
  EXPECT_EQ(styles.back(), kFullScreenStyle);
  // The application object is still there after ApplicationMain returns, until DestroyApplication
  // is called, so its final settings can be read.
  EXPECT_FALSE(GetApplication()->m_Display.m_bWindowed);
  ExpectEverythingReleased();
}

TEST_F(ApplicationRunTest, NoGraphicsDeviceEndsTheStartUpWithoutABox) {
  plat::GfxHostConfig config = plat::GfxDefaultHostConfig();
  config.bRefuseObject = true;
  plat::GfxSetHostConfig(config);
  EXPECT_EQ(ApplicationMain(nullptr), kExitCodeStartupIncomplete);
  EXPECT_TRUE(LogHas("start-up: no graphics device"));
  // Unlike a missing sound device, which shows a message, this failure is told by the log and the
  // exit code alone.
  EXPECT_TRUE(plat::GetMessageBoxRecords().empty());
  EXPECT_TRUE(LogHas("shut-down: complete"));
  ExpectEverythingReleased();
}

// The window closed while the start-up screen runs: the start-up stops there, and the
// run is a quit.
TEST_F(ApplicationRunTest, StartUpScreenQuittingStopsTheStartUpAndTheRunIsAQuit) {
  ClearRoutineRegistry();
  struct CQuitting final : IRoutine {
    void Init(void*) override {}
    void Release() override {}
    bool IsFinished() override { return true; }
    void Update() override {}
    void Draw() override {}
    int32_t Run() override {
      // The request to the host marks the run as ended by the player. With it the exit code is 0,
      // although the start-up did not complete.
      GetRoutineHost()->RequestQuit();
      return kRoutineResultQuit;
    }
  };
  ASSERT_TRUE(RegisterRoutine<CQuitting>(kRoutineSysUtil));
  EXPECT_EQ(ApplicationMain(nullptr), 0);
  // This step comes directly after the start-up screen in a full run, so its absence shows that
  // the start-up stopped right there.
  EXPECT_FALSE(LogHas("start-up: first-run defaults"));
  EXPECT_TRUE(LogHas("start-up did not complete"));
  ExpectEverythingReleased();
}

// Told that a screen could not be made (no room, no textures) and choosing to quit ends
// the run as a screen that could not be made, not as a quit over the game's data.
TEST_F(ApplicationRunTest, QuittingOverAScreenThatCouldNotBeMadeEndsWithTheScreensExitCode) {
  ClearRoutineRegistry();
  // Returns the same quit result as the screen in the test before, but does not call RequestQuit
  // itself; the player's choice is made in the question asked by TellScreenCannotBeMade.
  struct CWithoutRoom final : IRoutine {
    void Init(void*) override {}
    void Release() override {}
    bool IsFinished() override { return true; }
    void Update() override {}
    void Draw() override {}
    int32_t Run() override {
      // Nobody answers: No.
      return TellScreenCannotBeMade(EScreenFault::kMemory, "start-up", 1) ? 0 : kRoutineResultQuit;
    }
  };
  ASSERT_TRUE(RegisterRoutine<CWithoutRoom>(kRoutineSysUtil));
  // Neither 0 nor kExitCodeStartupIncomplete: the screen fault decides the exit code, even though
  // the run stopped during the start-up and by the player's choice.
  EXPECT_EQ(ApplicationMain(nullptr), kExitCodeScreenMissing);
  EXPECT_TRUE(LogHas("screen: the player chose to quit"));
  ExpectEverythingReleased();
}

}  // namespace
