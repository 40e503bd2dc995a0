// The battle frame with its steps replaced by loggers: the catch-up driver's frame
// counts and flags, the frame's three orders, the effects step and the exits (the
// battle's end, movies, pauses and the end of a demo battle).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/frame_timer.h"
#include "app/input/input_system.h"
#include "app/save/game_data.h"
#include "app/screen_fade.h"
#include "battle/core/game_mode_state.h"
#include "game/battle/battle_frame.h"
#include "game/battle/main_routine.h"
#include "tests/support/doubles/battle_screen_seam_doubles.h"

namespace {

using battle_screen_test::CEffectRecordingDouble;
using battle_screen_test::CSeamLog;
using battle_screen_test::CSoundRecordingDouble;
using Lines = std::vector<std::string>;

// A fader that takes 60 updates a second of fade and logs its calls.
class CFrameFadeDouble final : public IScreenFade {
 public:
  // Borrows the log without owning it, so the log must outlive the double.
  explicit CFrameFadeDouble(CSeamLog* pLog) : m_pLog(pLog) {}
  // Turns the length into a count of updates: 0.25 s gives 15, and 2/60 s gives 2. The direction
  // is only logged and does not change the countdown.
  void StartFade(int32_t nDirection, float fSeconds) override {
    m_pLog->Addf("fade: StartFade %d %g", nDirection, static_cast<double>(fSeconds));
    m_nLeft = static_cast<int32_t>(std::lround(fSeconds * 60.0f));
  }
  // Stops at zero, so extra updates after the end do no harm and IsFinished stays true. Tests that
  // compare only other calls turn the logging off, but the countdown still runs.
  void Update() override {
    if (m_bLogUpdate) m_pLog->Add("fade: Update");
    if (m_nLeft > 0) --m_nLeft;
  }
  void Draw() override {}
  // Also true for a fader that was never started, which lets tests that ignore fading run with an
  // idle one.
  bool IsFinished() override { return m_nLeft == 0; }

  CSeamLog* m_pLog;
  int32_t m_nLeft = 0;
  bool m_bLogUpdate = true;
};

// What the frame saw at its HUD step (the last step before the exits).
struct S_FRAME_SEEN {
  // The effect double's shown flag, which the catch-up driver is expected to clear for each frame
  // that is not displayed.
  bool bShown;
  bool bCatchingUp;
  bool bLast;
  // The timer's catchUpCount as the frame saw it, fraction included: 2.5 owed frames read as 2.5
  // in both frames that run.
  float fCount;
};

// The step loggers capture nothing, so they reach the running fixture through these globals. SetUp
// points them at its members and TearDown sets them back to null; a logger called outside that
// span would dereference null.
CSeamLog* g_pFrameLog = nullptr;
CEffectRecordingDouble* g_pFrameEffects = nullptr;
std::vector<S_FRAME_SEEN>* g_pFramesSeen = nullptr;
// Called at the HUD step of each frame with the frame's index (from 0).
void (*g_pfnOnFrame)(int nFrame) = nullptr;
// Answer given by the pfnIsAnyInputPressed logger. It is read at the time of the call, so a test
// may change it between frames.
bool g_bAnyInput = false;

// The "frame: " prefix sets steps apart from the "sound: ", "effect: " and "fade: " lines, and
// several tests filter on it.
void LogStep(const char* pszName) { g_pFrameLog->Add(std::string("frame: ") + pszName); }

// Loggers for every step of the table.
S_BATTLE_FRAME_STEPS LoggingSteps() {
  S_BATTLE_FRAME_STEPS s{};
  s.pfnUpdateBattleOver = [](CMainRoutine&) { LogStep("UpdateBattleOver"); };
  s.pfnCheckUnitsNearPlayers = [] { LogStep("CheckUnitsNearPlayers"); };
  s.pfnUpdateActionAi = [] { LogStep("UpdateActionAi"); };
  s.pfnUpdateWorldObjects = [] { LogStep("UpdateWorldObjects"); };
  s.pfnUpdatePlayers = [] { LogStep("UpdatePlayers"); };
  s.pfnUpdateActions = [] { LogStep("UpdateActions"); };
  s.pfnStartModelFrame = [] { LogStep("StartModelFrame"); };
  s.pfnResolveActorContacts = [] { LogStep("ResolveActorContacts"); };
  s.pfnTickActors = [] { LogStep("TickActors"); };
  s.pfnStepModelWorld = [] { LogStep("StepModelWorld"); };
  s.pfnUpdateBattleWorld = [] { LogStep("UpdateBattleWorld"); };
  s.pfnStepRouteSearch = [] { LogStep("StepRouteSearch"); };
  s.pfnUpdateUnitStrategyAi = [] { LogStep("UpdateUnitStrategyAi"); };
  s.pfnUpdateViewControl = [] { LogStep("UpdateViewControl"); };
  s.pfnStageUpdateVisibility = [] { LogStep("StageUpdateVisibility"); };
  s.pfnUpdateHits = [] { LogStep("UpdateHits"); };
  s.pfnEndActorFrame = [] { LogStep("EndActorFrame"); };
  s.pfnStepEnvironment = [] { LogStep("StepEnvironment"); };
  // The flag becomes part of the text, so an exact comparison of lines also checks which frame was
  // passed as the last.
  s.pfnStageUpdate = [](bool bLast) { LogStep(bLast ? "StageUpdate last" : "StageUpdate"); };
  s.pfnBattleRulesStep = [] {
    LogStep("BattleRulesStep");
    ++GetGameModeState().m_dwFrame;  // the rules step's battle clock
  };
  s.pfnUpdateEventManager = [] { LogStep("UpdateEventManager"); };
  // Records the timer and the shown flag while the frame is still running, because the driver
  // changes them again before RunBattleFrames returns.
  s.pfnUpdateBattleHud = [] {
    LogStep("UpdateBattleHud");
    const CFrameTimer& timer = GetFrameTimer();
    if (g_pFramesSeen != nullptr) {
      // The size before the push is the frame's index, so numbering restarts at 0 whenever a test
      // clears m_Seen.
      const int nFrame = static_cast<int>(g_pFramesSeen->size());
      g_pFramesSeen->push_back({g_pFrameEffects->m_bFrameShown, timer.catchingUp, timer.lastCatchUpUpdate,
                                timer.catchUpCount});
      // Runs after the record is stored, so a frame that asks for a stop is still counted. The
      // exits come later in the same frame and can already react to what the callback set.
      if (g_pfnOnFrame != nullptr) g_pfnOnFrame(nFrame);
    }
  };
  s.pfnPrepareBattleView = [](int32_t nView) { g_pFrameLog->Addf("frame: PrepareBattleView %d", nView); };
  s.pfnPrepareBattleHud = [] { LogStep("PrepareBattleHud"); };
  // Logs nothing, so polling the input never shows up in the expected step orders.
  s.pfnIsAnyInputPressed = [] { return g_bAnyInput; };
  return s;
}

class BattleFrameStepsTest : public ::testing::Test {
 protected:
  // Frames work on process-wide state (mode flags, settings, timer, input, registered services).
  // What has to survive is saved before it is overwritten, then each test starts from no flags, no
  // requests, an idle fader and a running routine.
  void SetUp() override {
    CGameModeState& mode = GetGameModeState();
    m_dwSavedFlags = mode.m_dwFlags;
    m_dwSavedFrame = mode.m_dwFrame;
    // Pending requests are cleared along with the flags; a leftover one could be committed between
    // two catch-up frames and change the mode in the middle of a test.
    mode.m_dwFlags = mode.m_dwSetRequests = mode.m_dwClearRequests = 0;
    mode.m_dwFrame = 0;
    m_nSavedSkipOff = GetGameData()->m_Settings.m_iFrameSkipOff;
    // Zero allows catch-up. A stored nonzero setting would make the driver run a single frame
    // whatever is owed.
    GetGameData()->m_Settings.m_iFrameSkipOff = 0;
    m_SavedTimer = GetFrameTimer();
    ResetFrameTimerPerFrame(&GetFrameTimer());
    GetApplication()->m_bQuit = false;
    GetInputRecord(0) = S_INPUT_RECORD{};
    GetInputRecord(1) = S_INPUT_RECORD{};
    g_pFrameLog = &m_Log;
    g_pFrameEffects = &m_Effects;
    g_pFramesSeen = &m_Seen;
    g_pfnOnFrame = nullptr;
    g_bAnyInput = false;
    // Changes of the shown flag stay out of the log so that it holds just the calls being ordered;
    // tests read m_bFrameShown directly instead.
    m_Effects.m_bLogFrameShown = false;
    RegisterBattleEffectServices(&m_Effects);
    RegisterBattleSoundServices(&m_Sound);
    RegisterScreenFade(&m_Fade);
    // Replaces the whole table before any frame runs, so the order tests see the loggers rather
    // than the game's steps.
    GetBattleFrameSteps() = LoggingSteps();
    m_Routine.m_iResult = kRoutineResultRunning;
    m_Routine.m_nPhase = 0;
  }
  // The registered doubles are members of the fixture, so they are unregistered here, before they
  // are destroyed. The saved global state goes back so that the next test in the process is not
  // affected.
  void TearDown() override {
    ResetBattleFrameSteps();
    RegisterScreenFade(nullptr);
    RegisterBattleSoundServices(nullptr);
    RegisterBattleEffectServices(nullptr);
    g_pFrameLog = nullptr;
    g_pFrameEffects = nullptr;
    g_pFramesSeen = nullptr;
    g_pfnOnFrame = nullptr;
    GetApplication()->m_bQuit = false;
    GetInputRecord(0) = S_INPUT_RECORD{};
    GetInputRecord(1) = S_INPUT_RECORD{};
    GetFrameTimer() = m_SavedTimer;
    GetGameData()->m_Settings.m_iFrameSkipOff = m_nSavedSkipOff;
    CGameModeState& mode = GetGameModeState();
    mode.m_dwFlags = m_dwSavedFlags;
    mode.m_dwSetRequests = mode.m_dwClearRequests = 0;
    mode.m_dwFrame = m_dwSavedFrame;
  }

  // The log of one battle frame under the given flag word.
  Lines OneFrame(uint32_t dwFlags) {
    // Sets the flags directly, without going through a request. Requests the frame posts are
    // neither committed nor cleared here, so a caller can inspect them afterwards and must reset
    // them between cases.
    GetGameModeState().m_dwFlags = dwFlags;
    m_Log.m_Lines.clear();
    RunBattleFrame(m_Routine);
    // Returns a copy, so a later call does not change a result the test already holds.
    return m_Log.m_Lines;
  }

  // Declared before the doubles that keep its address, so it is built first and destroyed last.
  CSeamLog m_Log;
  CEffectRecordingDouble m_Effects{&m_Log};
  CSoundRecordingDouble m_Sound{&m_Log};
  CFrameFadeDouble m_Fade{&m_Log};
  CMainRoutine m_Routine;
  std::vector<S_FRAME_SEEN> m_Seen;

 private:
  uint32_t m_dwSavedFlags = 0;
  uint32_t m_dwSavedFrame = 0;
  int32_t m_nSavedSkipOff = 0;
  CFrameTimer m_SavedTimer;
};

// --- catch-up ------------------------------------------------------------------------

TEST_F(BattleFrameStepsTest, CatchUpRunsTheOwedFramesAndShowsOnlyTheLast) {
  // Each row sets the owed time, runs one display frame and checks how many battle frames ran,
  // what each of them saw and what is left. For 2.5 owed, two frames run, only the second is
  // shown, and 0.5 is carried on.
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  const float kInf = std::numeric_limits<float>::infinity();
  struct S_CASE {
    float fOwed;
    int nFrames;
    bool bCatchUp;  // run by the catch-up path
    bool bReset;    // the owed time was dropped
    float fLeft;    // owed frames afterwards
  };
  // The rows sit around the limits: 1.00001 still counts as on time while 1.5 takes the catch-up
  // path; 5.9 runs five frames and keeps 0.9, while 6.0 runs three and drops the rest. A frame on
  // time leaves the owed count as it was.
  const S_CASE aCases[] = {
      {0.2f, 1, false, false, 0.2f},
      {1.00001f, 1, false, false, 1.00001f},
      {1.5f, 1, true, false, 0.5f},
      {2.5f, 2, true, false, 0.5f},
      {5.9f, 5, true, false, 0.9f},
      {6.0f, 3, true, true, 0.0f},
      {40.0f, 3, true, true, 0.0f},
      // A count too big for an integer still drops the owed time.
      {1e30f, 3, true, true, 0.0f},
      // A broken reading counts as one frame on time and is not carried on.
      {kNaN, 1, false, false, 0.0f},
      {kInf, 1, false, false, 0.0f},
      {-kInf, 1, false, false, 0.0f},
  };
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(testing::Message() << "owed " << c.fOwed);
    CFrameTimer& timer = GetFrameTimer();
    ResetFrameTimerPerFrame(&timer);
    timer.accumulatedFrames = c.fOwed;
    // A nonzero start value, so that the zero expected at the end shows the seconds were really
    // cleared, in on-time rows too.
    timer.accumulatedSeconds = 0.5f;
    m_Seen.clear();
    RunBattleFrames(m_Routine);

    // Must be an ASSERT: the loop below indexes m_Seen up to nFrames and would read past its end
    // if fewer frames had run.
    ASSERT_EQ(static_cast<int>(m_Seen.size()), c.nFrames);
    for (int f = 0; f < c.nFrames; ++f) {
      SCOPED_TRACE(testing::Message() << "frame " << f);
      const bool bLast = f == c.nFrames - 1;
      EXPECT_EQ(m_Seen[f].bShown, bLast) << "hub bit 1 only in the shown frame";
      EXPECT_EQ(m_Seen[f].bCatchingUp, c.bCatchUp);
      EXPECT_EQ(m_Seen[f].bLast, c.bCatchUp && bLast);
      // Three outcomes: 1 for a frame on time, 3 once the owed time is dropped, otherwise the owed
      // time unrounded. For 6.0 owed the frames see 3, not 6.
      const float fCount = !c.bCatchUp ? 1.0f : c.bReset ? 3.0f : c.fOwed;
      EXPECT_EQ(m_Seen[f].fCount, fCount);
    }
    // The driver must leave its flags at rest, since code that runs after the frames would
    // otherwise still take the display frame for a hidden or catch-up one.
    EXPECT_TRUE(m_Effects.m_bFrameShown);
    EXPECT_FALSE(timer.catchingUp);
    EXPECT_FALSE(timer.lastCatchUpUpdate);
    EXPECT_FALSE(timer.resetAfterCall);
    // Compared with a tolerance because taking 5 from 5.9 in float does not give exactly 0.9.
    EXPECT_NEAR(timer.accumulatedFrames, c.fLeft, 1e-5f);
    EXPECT_EQ(timer.accumulatedSeconds, 0.0f);
  }
}

// With 4.0 owed, one ordinary frame runs and takes one from the count, leaving 3.0. The rest is
// neither run nor dropped within this call.
TEST_F(BattleFrameStepsTest, FrameSkippingOffRunsOneFrameWhateverIsOwed) {
  GetGameData()->m_Settings.m_iFrameSkipOff = 1;
  GetFrameTimer().accumulatedFrames = 4.0f;
  RunBattleFrames(m_Routine);
  ASSERT_EQ(m_Seen.size(), 1u);
  EXPECT_TRUE(m_Seen[0].bShown);
  EXPECT_FALSE(m_Seen[0].bCatchingUp);
  EXPECT_EQ(GetFrameTimer().accumulatedFrames, 3.0f);
}

// Only the last frame of a display frame tells the stage that the catch-up ends.
TEST_F(BattleFrameStepsTest, TheStageHearsOfTheLastCatchUpFrame) {
  // 3.2 owed frames give three battle frames, so two plain stage updates come before the one
  // marked last.
  GetFrameTimer().accumulatedFrames = 3.2f;
  RunBattleFrames(m_Routine);
  Lines stage;
  for (const std::string& line : m_Log.m_Lines) {
    if (line == "frame: StageUpdate" || line == "frame: StageUpdate last") stage.push_back(line);
  }
  EXPECT_EQ(stage, (Lines{"frame: StageUpdate", "frame: StageUpdate", "frame: StageUpdate last"}));
}

// A stop must break off the catch-up loop, and the shown flag must be set again even though the
// frame that would have set it never ran.
TEST_F(BattleFrameStepsTest, APauseQuitOrEndInACatchUpFrameStopsTheRest) {
  struct S_CASE {
    const char* pName;
    // Called from the HUD step with the frame's index, before that frame's exits.
    void (*pfnStop)(int nFrame);
    // Frames expected to run in full: indices 0 and 1 give 2. A posted leave request takes one
    // more, since the flag has to be committed before a frame can see it.
    size_t nFrames;
  };
  // Each stopper acts in frame 1 (of five owed); the battle's end is committed after
  // frame 1 and ends the routine in frame 2.
  const S_CASE aCases[] = {
      {"player 1's pause",
       [](int nFrame) {
         if (nFrame == 1) GetInputRecord(0).pressed = InputBit(kInputBitPause);
       },
       2},
      {"the application quits",
       [](int nFrame) {
         if (nFrame == 1) GetApplication()->m_bQuit = true;
       },
       2},
      {"the routine ends",
       [](int nFrame) {
         if (nFrame == 1) GetGameModeState().PostSetRequest(kGameModeFlagLeaveBattle);
       },
       3},
  };
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.pName);
    CGameModeState& mode = GetGameModeState();
    mode.m_dwFlags = mode.m_dwSetRequests = mode.m_dwClearRequests = 0;
    ResetFrameTimerPerFrame(&GetFrameTimer());
    GetFrameTimer().accumulatedFrames = 5.5f;
    GetApplication()->m_bQuit = false;
    // The rows share one routine, so its result is put back to running before each of them.
    m_Routine.m_iResult = kRoutineResultRunning;
    m_Seen.clear();
    g_pfnOnFrame = c.pfnStop;
    RunBattleFrames(m_Routine);
    EXPECT_EQ(m_Seen.size(), c.nFrames);
    for (const S_FRAME_SEEN& seen : m_Seen) EXPECT_FALSE(seen.bLast) << "no frame was run as the last";
    EXPECT_TRUE(m_Effects.m_bFrameShown) << "hub bit 1 is set again";
  }
  // Checks only the last row, as each row resets the result; there the leave flag ends the routine
  // with 0.
  EXPECT_EQ(m_Routine.m_iResult, 0);
}

// --- the frame's orders ----------------------------------------------------------------

TEST_F(BattleFrameStepsTest, FullFrameOrder) {
  // The baseline the other orders differ from, 25 lines. The cameras and the visibility come
  // before the hits here, and the player and action updates come before the actors tick.
  const Lines expected = {
      "frame: CheckUnitsNearPlayers",
      "frame: UpdateActionAi",
      "frame: UpdateWorldObjects",
      "frame: UpdatePlayers",
      "frame: UpdateActions",
      "frame: StartModelFrame",
      "frame: ResolveActorContacts",
      "frame: TickActors",
      "frame: StepModelWorld",
      "frame: UpdateBattleWorld",
      "frame: StepRouteSearch",
      "frame: UpdateUnitStrategyAi",
      "frame: UpdateViewControl",
      "frame: StageUpdateVisibility",
      "frame: UpdateHits",
      "frame: EndActorFrame",
      "frame: StepEnvironment",
      "frame: StageUpdate",
      "frame: BattleRulesStep",
      "sound: UpdateBattleSoundManager",
      "effect: UpdateEffectHub",
      "effect: StepPostEffectControl",
      "effect: StepEffectView 0",
      "frame: UpdateBattleHud",
      "fade: Update",
  };
  EXPECT_EQ(OneFrame(0), expected);
}

TEST_F(BattleFrameStepsTest, BattleOverFrameRunsTheSequenceAndMovesTheCamerasAfterTheHits) {
  // UpdateBattleOver takes the place of the two leading steps, CheckUnitsNearPlayers and
  // UpdateActionAi, giving 24 lines. The camera and visibility steps move behind EndActorFrame.
  const Lines expected = {
      "frame: UpdateBattleOver",
      "frame: UpdateWorldObjects",
      "frame: UpdatePlayers",
      "frame: UpdateActions",
      "frame: StartModelFrame",
      "frame: ResolveActorContacts",
      "frame: TickActors",
      "frame: StepModelWorld",
      "frame: UpdateBattleWorld",
      "frame: StepRouteSearch",
      "frame: UpdateUnitStrategyAi",
      "frame: UpdateHits",
      "frame: EndActorFrame",
      "frame: UpdateViewControl",
      "frame: StageUpdateVisibility",
      "frame: StepEnvironment",
      "frame: StageUpdate",
      "frame: BattleRulesStep",
      "sound: UpdateBattleSoundManager",
      "effect: UpdateEffectHub",
      "effect: StepPostEffectControl",
      "effect: StepEffectView 0",
      "frame: UpdateBattleHud",
      "fade: Update",
  };
  EXPECT_EQ(OneFrame(kGameModeFlagBattleOver), expected);
}

TEST_F(BattleFrameStepsTest, TimeStopFrameRunsTheActorsWithoutAiOrRules) {
  // Beside the AI and the rules, the battle world, the route search and the post-effect control
  // are left out. Visibility still comes before the hits, but the camera step follows
  // EndActorFrame.
  const Lines expected = {
      "frame: UpdateWorldObjects",
      "frame: UpdatePlayers",
      "frame: UpdateActions",
      "frame: StartModelFrame",
      "frame: ResolveActorContacts",
      "frame: TickActors",
      "frame: StepModelWorld",
      "frame: StageUpdateVisibility",
      "frame: UpdateHits",
      "frame: EndActorFrame",
      "frame: UpdateViewControl",
      "frame: StepEnvironment",
      "frame: StageUpdate",
      "sound: UpdateBattleSoundManager",
      "effect: UpdateEffectHub",
      "effect: StepEffectView 0",
      "frame: UpdateBattleHud",
      "fade: Update",
  };
  EXPECT_EQ(OneFrame(kGameModeFlagTimeStop), expected);
  // The battle-over sequence still runs in a time stop.
  const Lines over = OneFrame(kGameModeFlagTimeStop | kGameModeFlagBattleOver);
  ASSERT_FALSE(over.empty());
  EXPECT_EQ(over[0], "frame: UpdateBattleOver");
  EXPECT_EQ(over.size(), expected.size() + 1);
}

TEST_F(BattleFrameStepsTest, FlyThroughFrameMovesOnlyCameraAndScenery) {
  // The environment steps before the visibility update here, the reverse of the full frame.
  const Lines expected = {
      "frame: UpdateViewControl",
      "frame: StepEnvironment",
      "frame: StageUpdateVisibility",
      "frame: StageUpdate",
      "sound: UpdateBattleSoundManager",
      "effect: UpdateEffectHub",
      "effect: StepPostEffectControl",
      "effect: StepEffectView 0",
      "frame: UpdateBattleHud",
      "fade: Update",
  };
  EXPECT_EQ(OneFrame(kGameModeFlagFlyThrough), expected);
  // Bit 21 wins over bit 20.
  EXPECT_EQ(OneFrame(kGameModeFlagFlyThrough | kGameModeFlagTimeStop).size(), expected.size() - 1);
}

TEST_F(BattleFrameStepsTest, OpeningCameraFrameRunsOnlyTheEventManagerOfTheRules) {
  // Two players are set as well, so the second effect view is checked too. The total of 26 is the
  // full frame's 25 plus that view; UpdateEventManager replaces BattleRulesStep one for one.
  const Lines lines = OneFrame(kGameModeFlagOpeningCamera | kGameModeFlagTwoPlayers);
  const Lines tail(lines.end() - 9, lines.end());
  const Lines expected = {
      "frame: StageUpdate",
      "frame: UpdateEventManager",
      "sound: UpdateBattleSoundManager",
      "effect: UpdateEffectHub",
      "effect: StepPostEffectControl",
      "effect: StepEffectView 0",
      "effect: StepEffectView 1",
      "frame: UpdateBattleHud",
      "fade: Update",
  };
  EXPECT_EQ(tail, expected);
  EXPECT_EQ(lines.size(), 26u) << "the rest is the full frame";
}

// Calls the effects step alone with the timer flags set by hand. A frame counts as shown when it
// is not catching up or is the last of the catch-up; the hub and the view step in every row.
TEST_F(BattleFrameStepsTest, PostEffectControlStepsOnlyInAShownFrameOutsideATimeStop) {
  struct S_CASE {
    bool bCatchingUp;
    bool bLast;
    uint32_t dwFlags;
    bool bStepped;
  };
  const S_CASE aCases[] = {
      {false, false, 0, true},
      {true, false, 0, false},
      {true, true, 0, true},
      {false, false, kGameModeFlagTimeStop, false},
      {true, true, kGameModeFlagTimeStop, false},
  };
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(testing::Message() << c.bCatchingUp << c.bLast << " flags " << c.dwFlags);
    GetFrameTimer().catchingUp = c.bCatchingUp;
    GetFrameTimer().lastCatchUpUpdate = c.bLast;
    GetGameModeState().m_dwFlags = c.dwFlags;
    m_Log.m_Lines.clear();
    UpdateBattleEffects();
    Lines expected = {"effect: UpdateEffectHub"};
    if (c.bStepped) expected.push_back("effect: StepPostEffectControl");
    expected.push_back("effect: StepEffectView 0");
    EXPECT_EQ(m_Log.m_Lines, expected);
  }
}

TEST_F(BattleFrameStepsTest, BattlePhaseUpdateRunsTheFramesThenPreparesEachView) {
  GetGameModeState().m_dwFlags = kGameModeFlagTwoPlayers;
  // Two frames run but the views are prepared once, after both, so hidden frames cost no view
  // preparation.
  GetFrameTimer().accumulatedFrames = 2.5f;
  m_Sound.m_bLogSoundStep = false;
  m_Fade.m_bLogUpdate = false;
  m_Routine.UpdateBattlePhase();
  Lines tail;
  for (const std::string& line : m_Log.m_Lines) {
    // rfind with position 0 tests for a prefix, which takes in both the view lines and the HUD
    // line.
    if (line == "frame: UpdateBattleHud" || line.rfind("frame: Prepare", 0) == 0) tail.push_back(line);
  }
  EXPECT_EQ(tail, (Lines{"frame: UpdateBattleHud", "frame: UpdateBattleHud", "frame: PrepareBattleView 0",
                         "frame: PrepareBattleView 1", "frame: PrepareBattleHud"}));
  // Without the two-player flag only view 0 is prepared. The 0.5 frame left over is not enough for
  // a catch-up, so this pass is a single frame on time.
  GetGameModeState().m_dwFlags = 0;
  m_Log.m_Lines.clear();
  m_Routine.UpdateBattlePhase();
  EXPECT_EQ(Lines(m_Log.m_Lines.end() - 2, m_Log.m_Lines.end()),
            (Lines{"frame: PrepareBattleView 0", "frame: PrepareBattleHud"}));
}

// --- exits -----------------------------------------------------------------------------

TEST_F(BattleFrameStepsTest, DemoBattleEndsAfterAMinuteWithResultZero) {
  GetGameModeState().m_dwFlags = kGameModeFlagDemo;
  m_Seen.clear();
  int nFadeFrame = -1;
  int nFrames = 0;
  // The bound stops the loop if the exit never comes; it lies well above the 3,615 frames
  // expected.
  while (!m_Routine.IsFinished() && nFrames < 5000) {
    // Cleared every frame, so a match below belongs to the current frame and the log does not grow
    // over thousands of frames.
    m_Log.m_Lines.clear();
    RunBattleFrame(m_Routine);
    ++nFrames;
    for (const std::string& line : m_Log.m_Lines) {
      if (line == "fade: StartFade 1 0.25") nFadeFrame = nFrames;
    }
  }
  EXPECT_EQ(nFadeFrame, 3600) << "the fade starts on the battle's 3,600th frame";
  EXPECT_EQ(m_Routine.m_nDemoState, 0);
  EXPECT_EQ(m_Routine.m_iResult, 0);
  EXPECT_EQ(nFrames, 3600 + 15) << "the result once the quarter-second fade is over";
}

TEST_F(BattleFrameStepsTest, DemoBattleEndsByAKeyOnlyAfterTheOpeningFade) {
  GetGameModeState().m_dwFlags = kGameModeFlagDemo;
  m_Fade.m_bLogUpdate = false;
  // Lasts 15 updates, so the key that is down from the start has to be ignored for the first 15
  // frames.
  m_Fade.StartFade(0, 0.25f);  // the opening fade-in
  g_bAnyInput = true;
  // The sound and fade calls of the frames, without the steps.
  const auto Ends = [this] {
    // Empties the log as it reads it, so each call returns only what was logged since the previous
    // one.
    Lines ends;
    for (const std::string& line : m_Log.m_Lines) {
      const bool bStep = line.rfind("frame: ", 0) == 0 || line.rfind("effect: ", 0) == 0;
      if (!bStep && line != "sound: UpdateBattleSoundManager") {
        ends.push_back(line);
      }
    }
    m_Log.m_Lines.clear();
    return ends;
  };
  // Throws away the line logged by the test's own StartFade, which would otherwise be taken for a
  // call made by the frames.
  Ends();
  for (int f = 0; f < 15; ++f) RunBattleFrame(m_Routine);
  EXPECT_EQ(m_Routine.m_nDemoState, 4) << "a key during the opening fade is not taken";
  EXPECT_TRUE(Ends().empty());
  // The 16th frame is the first to find the opening fade over, and it takes the key at once.
  RunBattleFrame(m_Routine);
  EXPECT_EQ(Ends(), (Lines{"sound: PlaySoundEffect 16 1 60", "fade: StartFade 1 0.25"}));
  EXPECT_EQ(m_Routine.m_nDemoState, 1);
  int nFrames = 0;
  while (!m_Routine.IsFinished() && nFrames < 100) {
    RunBattleFrame(m_Routine);
    ++nFrames;
  }
  // The result equals the demo state set when the end began: 1 by a key, 0 by the time limit. It
  // arrives 15 frames later, when the 0.25 s fade has run out.
  EXPECT_EQ(m_Routine.m_iResult, 1);
  EXPECT_EQ(nFrames, 15);
  EXPECT_TRUE(Ends().empty()) << "the sound plays once";
}

TEST_F(BattleFrameStepsTest, DemoBattleEndsWhenHaltedOrDecided) {
  for (uint32_t dwBit : {kGameModeFlagHaltAll, kGameModeFlagBattleOver, kGameModeFlagLeaveBattle}) {
    SCOPED_TRACE(dwBit);
    // The previous bit left the state at 0 and the routine finished, so both are put back to their
    // starting values before the next.
    m_Routine.m_nDemoState = 4;
    m_Routine.m_iResult = kRoutineResultRunning;
    GetGameModeState().m_dwFlags = kGameModeFlagDemo | dwBit;
    RunBattleFrame(m_Routine);
    EXPECT_EQ(m_Routine.m_nDemoState, 0);
    // Twenty frames leave room for the 15-frame fade, while a missing exit still fails the check
    // below instead of hanging.
    for (int f = 0; f < 20 && !m_Routine.IsFinished(); ++f) RunBattleFrame(m_Routine);
    EXPECT_EQ(m_Routine.m_iResult, 0);
  }
}

// Outside a demo battle no fade is awaited: one frame with both flags set is enough to end the
// routine.
TEST_F(BattleFrameStepsTest, TheEndedBattleOverSequenceEndsTheRoutine) {
  OneFrame(kGameModeFlagBattleOver | kGameModeFlagLeaveBattle);
  EXPECT_EQ(m_Routine.m_iResult, 0);
}

TEST_F(BattleFrameStepsTest, AWantedMovieStartsOnceTheFadeEnds) {
  CGameModeState& mode = GetGameModeState();
  // Two updates long. The first frame leaves one, the second brings it to zero, and the third
  // finds the fade finished.
  m_Fade.StartFade(1, 2.0f / 60.0f);
  OneFrame(kGameModeFlagMovieWanted);
  EXPECT_EQ(mode.m_dwSetRequests, 0u) << "the fade is still running";
  OneFrame(kGameModeFlagMovieWanted);
  OneFrame(kGameModeFlagMovieWanted);
  // The frame only posts requests and the mode flags stay as they were; CommitPhaseRequests below
  // applies them and returns the phase to switch to.
  EXPECT_EQ(mode.m_dwSetRequests, kGameModeFlagMovie);
  EXPECT_EQ(mode.m_dwClearRequests, kGameModeFlagMovieWanted);
  EXPECT_EQ(m_Routine.CommitPhaseRequests(), 4) << "the movie phase";

  mode.m_dwSetRequests = mode.m_dwClearRequests = 0;
  // One update is used up by the first frame, yet that frame asks for nothing: a fade that ends
  // during a frame is noticed in the next one.
  m_Fade.StartFade(0, 1.0f / 60.0f);
  OneFrame(kGameModeFlagMovieEnded);
  EXPECT_EQ(mode.m_dwClearRequests, 0u);
  OneFrame(kGameModeFlagMovieEnded);
  EXPECT_EQ(mode.m_dwClearRequests, kGameModeFlagMovieEnded);
  EXPECT_EQ(mode.m_dwSetRequests, 0u);
}

TEST_F(BattleFrameStepsTest, PauseButtonsAskForTheirPause) {
  constexpr uint64_t kPause = InputBit(kInputBitPause);
  struct S_CASE {
    const char* pName;
    uint32_t dwFlags;
    uint64_t qwPressed1;
    uint64_t qwPressed2;
    uint32_t dwRequest;
    bool bCapture;
  };
  // Rows with a request cover who may pause and who goes first; the others cover the modes that
  // block a pause. A press by both players asks for player 1's pause alone, and only the challenge
  // row captures the frame.
  const S_CASE aCases[] = {
      {"player 1", 0, kPause, 0, kGameModeFlagPause1, false},
      {"player 1 in challenge captures the frame", kGameModeFlagChallenge, kPause, 0, kGameModeFlagPause1, true},
      {"player 2", kGameModeFlagTwoPlayers, 0, kPause, kGameModeFlagPause2, false},
      {"player 2 without two players", 0, 0, kPause, 0, false},
      {"both: player 1 first", kGameModeFlagTwoPlayers, kPause, kPause, kGameModeFlagPause1, false},
      {"held only", 0, 0, 0, 0, false},
      {"another button", 0, InputBit(kInputBitJump), 0, 0, false},
      {"halted", kGameModeFlagHaltAll, kPause, 0, 0, false},
      {"battle over", kGameModeFlagBattleOver, kPause, 0, 0, false},
      {"movie", kGameModeFlagMovie, kPause, 0, 0, false},
      {"time stop", kGameModeFlagTimeStop, kPause, 0, 0, false},
      {"fly-through", kGameModeFlagFlyThrough, kPause, 0, 0, false},
      {"opening camera", kGameModeFlagOpeningCamera | kGameModeFlagTwoPlayers, kPause, kPause, 0, false},
  };
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.pName);
    CGameModeState& mode = GetGameModeState();
    // OneFrame leaves requests pending, so without this a pause from an earlier row would still be
    // there in the rows that expect none.
    mode.m_dwSetRequests = mode.m_dwClearRequests = 0;
    m_Routine.m_bCaptureFrame = false;
    GetInputRecord(0) = S_INPUT_RECORD{};
    GetInputRecord(1) = S_INPUT_RECORD{};
    GetInputRecord(0).pressed = c.qwPressed1;
    GetInputRecord(1).pressed = c.qwPressed2;
    GetInputRecord(0).held = kPause;  // held without a press asks for nothing
    OneFrame(c.dwFlags);
    EXPECT_EQ(mode.m_dwSetRequests, c.dwRequest);
    EXPECT_EQ(m_Routine.m_bCaptureFrame, c.bCapture);
    // Asking for a pause must not end the routine, nor may a blocked press.
    EXPECT_EQ(m_Routine.m_iResult, kRoutineResultRunning);
  }
  // The movie bits keep their own exits: no pause is asked beside them.
  for (uint32_t dwBit : {kGameModeFlagMovieWanted, kGameModeFlagMovieEnded}) {
    GetGameModeState().m_dwSetRequests = 0;
    GetInputRecord(0).pressed = kPause;
    OneFrame(dwBit);
    // Masked to the two pause bits because the fader is idle here, so a wanted movie posts its own
    // request in the same word.
    EXPECT_EQ(GetGameModeState().m_dwSetRequests & (kGameModeFlagPause1 | kGameModeFlagPause2), 0u);
  }
}

}  // namespace
