/*
 * Runs the application's state machine with scripted screens and checks which screens it visits,
 * which states it passes through and why it stops. The fixture registers one routine class for
 * every screen kind; each Run takes its answer from g_Script and notes the arguments it was given
 * in g_Visits. Campaign, free mode and challenge go to a flow double that logs the call and
 * answers with the title state. A test fills the script, runs the machine or a single step of it,
 * then compares the records. Script, visits and transitions are globals, so SetUp empties them
 * before each test.
 */
#include "app/app_states.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/core/game_heap.h"
#include "app/routine.h"

namespace {

// One visit of a screen as the scripted routine saw it.
struct SVisit {
  // The defaults mark what a visit did not fill: Run copies just the arguments that belong to its
  // own kind, so a title visit keeps iMovie and iMode at -1.
  int32_t iKind = -1;
  int32_t iMovie = -1;         // kind 0
  bool bMayBeSkipped = false;  // kind 0
  int32_t iPreviousState = -1;  // kind 1
  bool bSkipIntro = false;      // kind 1
  bool bDemo = false;           // kind 12
  int32_t iScore = 0;           // kind 12
  int32_t iMode = -1;           // kind 9
  // Noted for every kind before the arguments are read, so a test can see that a screen was
  // started with a null pointer.
  bool bArgs = false;
};

// What the next screen answers: its result and, for the title, the chosen state.
struct SStep {
  // Without a default, so a step should name its result: {1} is a plain answer, {0, kAppStateCamp}
  // a title answer with a choice. The choice counts just when a title answers 0.
  int32_t iResult;
  int32_t iChosen = 0;
};

// Used up from the front, one step per Run whatever the kind, so the steps must stand in the exact
// order in which the machine visits the screens.
std::deque<SStep> g_Script;
std::vector<SVisit> g_Visits;

// A screen that answers from the script at once (its own Run, no frames).
class CScriptedRoutine : public IRoutine {
 public:
  void Init(void* pArgs) override { m_pArgs = pArgs; }
  void Release() override {}
  bool IsFinished() override { return true; }
  void Update() override {}
  void Draw() override {}
  int32_t Run() override {
    SVisit visit;
    visit.iKind = m_iKind;
    visit.bArgs = m_pArgs != nullptr;
    // An empty script answers quit, so a machine that asks for more screens than the test foresaw
    // ends instead of circling through the attract loop for ever.
    SStep step{kRoutineResultQuit};
    if (!g_Script.empty()) {
      step = g_Script.front();
      g_Script.pop_front();
    }
    switch (m_iKind) {
      case kRoutineSimpleMovie: {
        const auto* pArgs = static_cast<const S_MOVIE_ARGS*>(m_pArgs);
        visit.iMovie = pArgs->movie;
        visit.bMayBeSkipped = pArgs->mayBeSkipped;
        break;
      }
      case kRoutineTitle: {
        auto* pArgs = static_cast<S_TITLE_ARGS*>(m_pArgs);
        visit.iPreviousState = pArgs->previousState;
        visit.bSkipIntro = pArgs->skipIntro;
        // With any other result the chosen state stays as the machine prepared it, so a test sees
        // how the machine treats the result alone.
        if (step.iResult == 0) pArgs->chosenState = step.iChosen;
        break;
      }
      case kRoutineBattle: {
        const auto* pArgs = static_cast<const S_BATTLE_ARGS*>(m_pArgs);
        visit.bDemo = pArgs->demo;
        visit.iScore = pArgs->score;
        break;
      }
      case kRoutineSaveLoad:
        // This kind gets a bare int32_t as its argument, not a struct, and the pointer must not be
        // null here.
        visit.iMode = *static_cast<const int32_t*>(m_pArgs);
        break;
      default:
        break;
    }
    g_Visits.push_back(visit);
    return step.iResult;
  }

 private:
  void* m_pArgs = nullptr;
};

class CHostDouble : public IRoutineHost {
 public:
  bool IsQuitRequested() override { return m_bQuit; }
  void PumpMessages() override {}
  void ServiceSoundDevice() override {}
  void GetPictureOrigin(int32_t* pnX, int32_t* pnY) override { *pnX = *pnY = 0; }
  bool m_bQuit = false;
};

class CFlowDouble : public IGameFlowDriver {
 public:
  // Answering with the title state means a flow call uses no script step: the next step in the
  // script belongs to the title visit that follows. The state number goes into the log because
  // several states share this entry, such as 2, 9 and 10.
  int32_t RunCampaignState(int32_t iState) override {
    m_Calls.push_back("campaign " + std::to_string(iState));
    return kAppStateTitle;
  }
  int32_t RunFreeModeState(int32_t iState) override {
    m_Calls.push_back("free " + std::to_string(iState));
    return kAppStateTitle;
  }
  int32_t RunChallengeFlow() override {
    m_Calls.push_back("challenge");
    return kAppStateTitle;
  }
  // Returns nothing and logs just the player count, which tells the one-player demo from the
  // two-player demo; scenario and characters are ignored.
  void PrepareDemoBattle(uint32_t /*dwScenario*/, uint32_t /*dwChara1*/, uint32_t /*dwChara2*/,
                         int32_t iPlayers) override {
    m_Calls.push_back("demo " + std::to_string(iPlayers));
  }
  void ReleaseLoadingPictures() override { m_Calls.push_back("release pictures"); }
  std::vector<std::string> m_Calls;
};

std::vector<std::pair<int32_t, int32_t>> g_Transitions;

constexpr size_t kHeapSize = 64 * 1024;

class AppStatesTest : public testing::Test {
 protected:
  void SetUp() override {
    // std::aligned_alloc wants a size that is a multiple of the alignment: 65536 is 4096 times 16.
    // The memory must go back through std::free, hence the deleter below.
    m_pHeapBlock.reset(static_cast<uint8_t*>(std::aligned_alloc(16, kHeapSize)));
    ASSERT_TRUE(GetGameHeap().LayRegion(m_pHeapBlock.get(), kHeapSize));
    g_Script.clear();
    g_Visits.clear();
    g_Transitions.clear();
    ClearRoutineRegistry();
    ClearFailedRoutine();
    // One class serves all kinds, so a visit is told apart by m_iKind alone.
    for (int32_t iKind = 0; iKind < kRoutineKindCount; ++iKind) ASSERT_TRUE(RegisterRoutine<CScriptedRoutine>(iKind));
    SetRoutineHost(&m_Host);
    SetGameFlowDriver(&m_Flow);
    // The lambda captures nothing and writes to the global list. Machines that a test makes for
    // itself have no observer and leave g_Transitions untouched.
    m_Machine.SetStateObserver([](int32_t iState, int32_t iNext) { g_Transitions.emplace_back(iState, iNext); });
  }
  void TearDown() override {
    // The flow and host doubles are members of the fixture, so the global pointers to them have to
    // be cleared before the fixture is destroyed.
    SetGameFlowDriver(nullptr);
    SetRoutineHost(nullptr);
    ClearRoutineRegistry();
    ClearFailedRoutine();
    EXPECT_EQ(GetCurrentRoutine(), nullptr);
    // Must happen here, while the block still exists: m_pHeapBlock frees it when the fixture is
    // destroyed, which comes after TearDown.
    EXPECT_TRUE(GetGameHeap().ForgetRegion());
  }

  std::vector<int32_t> VisitedKinds() const {
    std::vector<int32_t> kinds;
    for (const SVisit& v : g_Visits) kinds.push_back(v.iKind);
    return kinds;
  }

  struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t, FreeDeleter> m_pHeapBlock;
  CHostDouble m_Host;
  CFlowDouble m_Flow;
  CAppStateMachine m_Machine;
};

TEST_F(AppStatesTest, EntersTheAttractLoopWithTheLogoAndTheThreeOpeningsThenTheTitle) {
  g_Script = {{0}, {0}, {0}, {0}, {kRoutineResultQuit}};
  m_Machine.Run();

  ASSERT_EQ(g_Visits.size(), 5u);
  // Each pair is the movie number and whether it may be skipped. On a first showing the logo and
  // the first opening may not be skipped, the other two may.
  const std::vector<std::pair<int32_t, bool>> movies{{192, false}, {0, false}, {1, true}, {2, true}};
  for (size_t i = 0; i < movies.size(); ++i) {
    EXPECT_EQ(g_Visits[i].iKind, kRoutineSimpleMovie);
    EXPECT_EQ(g_Visits[i].iMovie, movies[i].first) << i;
    EXPECT_EQ(g_Visits[i].bMayBeSkipped, movies[i].second) << i;
  }
  EXPECT_EQ(g_Visits[4].iKind, kRoutineTitle);
  EXPECT_EQ(g_Visits[4].iPreviousState, kAppStateAttract);
  EXPECT_FALSE(g_Visits[4].bSkipIntro);
  // Four movies give a single transition, because the whole sequence plays inside state 0.
  EXPECT_EQ(g_Transitions, (std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {1, 8}}));
  EXPECT_EQ(m_Machine.m_iState, kAppStateEnd);
  EXPECT_EQ(m_Machine.m_iAttractStep, 1);
  EXPECT_TRUE(m_Machine.m_bOpeningSeen);
  // The title was handed false, yet the flag is true at the end, so it changes after the title's
  // arguments were filled.
  EXPECT_TRUE(m_Machine.m_bSkipIntro);
  EXPECT_EQ(m_Machine.GetStopReason(), nullptr);
}

TEST_F(AppStatesTest, AttractLoopCyclesMoviesOnePlayerDemoTwoPlayerDemoAndMoviesAgain) {
  g_Script = {
      {0}, {0}, {0}, {0},      // logo and openings
      {1},                     // title: back to the attract loop
      {0},                     // one-player demo ends normally
      {1},                     // title
      {1},                     // two-player demo left with a button
      {1},                     // title
      {0}, {1},                // logo, then the first opening skipped (seen before)
      {kRoutineResultQuit},    // title
  };
  m_Machine.Run();

  EXPECT_EQ(VisitedKinds(), (std::vector<int32_t>{0, 0, 0, 0, 1, 12, 1, 12, 1, 0, 0, 1}));
  EXPECT_EQ(m_Flow.m_Calls,
            (std::vector<std::string>{"demo 1", "release pictures", "demo 2", "release pictures"}));
  // Visits 5 and 7 are the two battles. The score of -1 differs from the 0 that SVisit starts
  // with, so it must have come from the arguments.
  for (size_t i : {5u, 7u}) {
    EXPECT_TRUE(g_Visits[i].bDemo);
    EXPECT_EQ(g_Visits[i].iScore, -1);
  }
  // skipIntro as each title visit saw it: after full openings, after a demo that ended,
  // after a demo left early, after a skipped opening.
  EXPECT_FALSE(g_Visits[4].bSkipIntro);
  EXPECT_FALSE(g_Visits[6].bSkipIntro);
  EXPECT_TRUE(g_Visits[8].bSkipIntro);
  EXPECT_TRUE(g_Visits[11].bSkipIntro);
  // Visit 10 is movie 0 again. It could not be skipped the first time round, but now the openings
  // have been seen.
  EXPECT_TRUE(g_Visits[10].bMayBeSkipped);
  // Movies, demo, demo, movies: after the fourth pass the step stands where it stood after the
  // first one.
  EXPECT_EQ(m_Machine.m_iAttractStep, 1);
}

TEST_F(AppStatesTest, OpeningMovieResults) {
  struct SCase {
    std::vector<SStep> script;
    std::vector<int32_t> movies;  // movies shown, in order
    int32_t iNext;
    bool bSkipIntro;
  };
  const SCase cases[] = {
      // A skip button during the logo does not skip the sequence.
      {{{1}, {0}, {0}, {0}}, {192, 0, 1, 2}, kAppStateTitle, false},
      // Skipping the second opening jumps to the title with skipIntro set.
      {{{0}, {0}, {1}}, {192, 0, 1}, kAppStateTitle, true},
      // A quit during the logo or an opening ends the machine.
      {{{kRoutineResultQuit}}, {192}, kAppStateEnd, false},
      {{{0}, {0}, {0}, {kRoutineResultQuit}}, {192, 0, 1, 2}, kAppStateEnd, false},
  };
  for (const SCase& c : cases) {
    g_Visits.clear();
    // Assigning also drops steps left over from the previous case, and the new machine below
    // starts with the openings not yet seen.
    g_Script.assign(c.script.begin(), c.script.end());
    CAppStateMachine machine;
    EXPECT_EQ(machine.RunOpeningMovies(), c.iNext);
    std::vector<int32_t> movies;
    for (const SVisit& v : g_Visits) movies.push_back(v.iMovie);
    EXPECT_EQ(movies, c.movies);
    EXPECT_EQ(machine.m_bSkipIntro, c.bSkipIntro);
  }
}

TEST_F(AppStatesTest, DemoBattleResults) {
  struct SCase {
    int32_t iResult;
    int32_t iNext;
    bool bSkipIntro;
  };
  for (const SCase& c : {SCase{0, kAppStateTitle, false}, SCase{1, kAppStateTitle, true},
                         SCase{2, kAppStateTitle, true}, SCase{kRoutineResultQuit, kAppStateEnd, false},
                         SCase{5, kAppStateEnd, false}}) {
    m_Flow.m_Calls.clear();
    g_Script = {{c.iResult}};
    CAppStateMachine machine;
    // Starts from the opposite of the expected value, so the check passes just when the demo
    // really writes the flag. For results that end the machine the flag is not checked.
    machine.m_bSkipIntro = !c.bSkipIntro;
    EXPECT_EQ(machine.RunDemoBattle(2), c.iNext) << c.iResult;
    if (c.iNext != kAppStateEnd) {
      EXPECT_EQ(machine.m_bSkipIntro, c.bSkipIntro) << c.iResult;
    }
    // The loading pictures are released whatever the battle answered.
    EXPECT_EQ(m_Flow.m_Calls, (std::vector<std::string>{"demo 2", "release pictures"}));
  }
}

TEST_F(AppStatesTest, TitleChoicesLeadToTheirStatesAndBackToTheTitle) {
  m_Machine.m_iState = kAppStateTitle;
  g_Script = {
      {0, kAppStateCampaign}, {0, kAppStateFreeMode}, {0, kAppStateChallenge},
      {0, kAppStateCamp},     {kRoutineResultQuit},   // camp answers quit: back to the title anyway
      {0, kAppStateDictionary}, {1},
      {0, kAppStateOptions},  {0},
      {2},                      // title again
      {kRoutineResultQuit},
  };
  m_Machine.Run();
  // Eleven visits for eleven script steps. Campaign, free mode and challenge leave no visit, so
  // the first four title visits follow one another directly.
  EXPECT_EQ(VisitedKinds(), (std::vector<int32_t>{1, 1, 1, 1, 15, 1, 16, 1, 10, 1, 1}));
  EXPECT_EQ(m_Flow.m_Calls, (std::vector<std::string>{"campaign 2", "free 3", "challenge"}));
  for (size_t i : {4u, 6u, 8u}) EXPECT_FALSE(g_Visits[i].bArgs);
  // The title learns where the player came from.
  EXPECT_EQ(g_Visits[1].iPreviousState, kAppStateCampaign);
  EXPECT_EQ(g_Visits[5].iPreviousState, kAppStateCamp);
}

TEST_F(AppStatesTest, LoadingFromTheTitleGoesThroughTheLoadScreen) {
  m_Machine.m_iState = kAppStateTitle;
  g_Script = {
      {0, kAppStateCampaignLoaded}, {1},  // load cancelled: the title again
      {0, kAppStateCampaignLoaded}, {0},  // loaded: the campaign continues
      {kRoutineResultQuit},
  };
  m_Machine.Run();
  EXPECT_EQ(VisitedKinds(), (std::vector<int32_t>{1, 9, 1, 9, 1}));
  EXPECT_EQ(g_Visits[1].iMode, 1);
  EXPECT_EQ(m_Flow.m_Calls, (std::vector<std::string>{"campaign 9"}));
  // The load screen runs inside the title state: cancelling it shows as 1 to 1, and state 9 is
  // entered just after a load that succeeded.
  EXPECT_EQ(g_Transitions,
            (std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {1, 9}, {9, 1}, {1, 8}}));
}

TEST_F(AppStatesTest, AStateAboveElevenEndsTheMachine) {
  m_Machine.m_iState = kAppStateTitle;
  g_Script = {{0, 12}};
  m_Machine.Run();
  EXPECT_EQ(g_Visits.size(), 1u);
  // The number chosen by the title is kept as it is, not replaced by kAppStateEnd, and no stop
  // reason is set.
  EXPECT_EQ(m_Machine.m_iState, 12);
  EXPECT_EQ(m_Machine.GetStopReason(), nullptr);
}

TEST_F(AppStatesTest, TheQuitFlagEndsTheMachineWhateverTheNextState) {
  m_Machine.m_iState = kAppStateTitle;
  g_Script = {{2}, {2}};
  // Raised before the run, yet one screen is still visited: the flag is looked at after a state
  // has run, so the second step stays unused.
  m_Host.m_bQuit = true;
  m_Machine.Run();
  EXPECT_EQ(g_Visits.size(), 1u);
  EXPECT_EQ(m_Machine.m_iState, kAppStateTitle);
}

TEST_F(AppStatesTest, AScreenThatDoesNotExistStopsTheMachineNamingIt) {
  ClearRoutineRegistry();
  m_Machine.Run();
  EXPECT_TRUE(g_Visits.empty());
  ASSERT_NE(m_Machine.GetStopReason(), nullptr);
  EXPECT_NE(std::string(m_Machine.GetStopReason()).find("routine kind 0 (CSimpleMovieRoutine)"), std::string::npos)
      << m_Machine.GetStopReason();
  EXPECT_EQ(g_Transitions, (std::vector<std::pair<int32_t, int32_t>>{{0, 8}}));

  // A missing screen further on stops the machine even where its result would be
  // taken as "go on" (the camp returns to the title whatever it answers).
  ASSERT_TRUE(RegisterRoutine<CScriptedRoutine>(kRoutineTitle));
  // A fresh machine, since m_Machine already carries a stop reason.
  CAppStateMachine machine;
  machine.m_iState = kAppStateTitle;
  g_Script = {{0, kAppStateCamp}};
  machine.Run();
  ASSERT_NE(machine.GetStopReason(), nullptr);
  EXPECT_NE(std::string(machine.GetStopReason()).find("routine kind 15 (CCampRoutine)"), std::string::npos);
  // The camp's answer had already led back to the title, so the stop comes from the missing screen
  // and not from the next state.
  EXPECT_EQ(machine.m_iState, kAppStateTitle);
}

TEST_F(AppStatesTest, StatesOfTheGameFlowStopTheMachineWhileTheFlowIsMissing) {
  SetGameFlowDriver(nullptr);
  for (int32_t iState : {2, 3, 4, 9, 10, 11}) {
    CAppStateMachine machine;
    machine.m_iState = iState;
    machine.Run();
    ASSERT_NE(machine.GetStopReason(), nullptr) << iState;
    EXPECT_NE(std::string(machine.GetStopReason()).find("game flow"), std::string::npos);
    if (iState == kAppStateCampaignLoaded) {
      EXPECT_STREQ(machine.GetStopReason(), "state 9: the campaign needs the game flow, which is not built in");
    }
  }
  // The demo battle too, before any battle screen is asked for.
  CAppStateMachine machine;
  // Step 1 makes state 0 prepare the one-player demo instead of playing the openings.
  machine.m_iAttractStep = 1;
  machine.Run();
  ASSERT_NE(machine.GetStopReason(), nullptr);
  EXPECT_STREQ(machine.GetStopReason(), "state 0: the demo battle needs the game flow, which is not built in");
  EXPECT_TRUE(g_Visits.empty());
}

TEST_F(AppStatesTest, ResumeStatesGoToTheirDrivers) {
  for (int32_t iState : {10, 11}) {
    CAppStateMachine machine;
    machine.m_iState = iState;
    // For the title visit that follows the driver's answer.
    g_Script = {{kRoutineResultQuit}};
    machine.Run();
  }
  EXPECT_EQ(m_Flow.m_Calls, (std::vector<std::string>{"campaign 10", "free 11"}));
}

}  // namespace
