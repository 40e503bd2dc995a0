/*
 * Runs the application as a chain of states: each handler shows its screens through
 * RunRoutineOfKind and returns the next state, which Run stores before it calls the next handler.
 * The campaign, free and challenge modes are handed to the registered game flow driver, and
 * without one the machine stops with a text reason. Handlers leave hints for later ones in members
 * of the machine, such as the previous state, the attract step and the skip-intro flag.
 */
#include "app/app_states.h"

#include <cstdio>

#include "app/routine.h"
#include "platform/os.h"

namespace {

IGameFlowDriver* g_pGameFlowDriver = nullptr;

// The three openings after the logo; skippable once the first has been seen.
constexpr int32_t kOpeningMovies[3] = {0, 1, 2};

// The states that go on are not one unbroken range: 8 ends the machine, while 9 to 11 above it are
// the load and resume states, so a plain "8 or more" test would end a loaded campaign.
bool EndsMachine(int32_t iState) { return iState == kAppStateEnd || iState > kAppStateFreeModeResume || iState < 0; }

// The stop reason of a state whose mode needs the game flow while none is registered.
struct SNoGameFlowReason {
  SNoGameFlowReason(int32_t iState, const char* pszMode) {
    std::snprintf(sz, sizeof(sz), "state %d: %s needs the game flow, which is not built in", static_cast<int>(iState),
                  pszMode);
  }
  char sz[96];
};

}  // namespace

void SetGameFlowDriver(IGameFlowDriver* pDriver) { g_pGameFlowDriver = pDriver; }
IGameFlowDriver* GetGameFlowDriver() { return g_pGameFlowDriver; }

CAppStateMachine::CAppStateMachine() {
  // The deck works on the machine's own row array, so its pointer holds only while the machine
  // stays at its address; the deleted copy operations keep it there.
  m_DemoDeck.m_pbyRows = m_abyDemoRows;
  m_DemoDeck.m_dwCapacity = kDemoRowCount;
}

bool CAppStateMachine::IsQuitRequested() const {
  IRoutineHost* pHost = GetRoutineHost();
  return pHost != nullptr && pHost->IsQuitRequested();
}

int32_t CAppStateMachine::StopWith(const char* pszReason) {
  // The text is copied because callers pass one held in a temporary SNoGameFlowReason, which is
  // gone once their return statement ends.
  std::snprintf(m_szStopReason, sizeof(m_szStopReason), "%s", pszReason);
  m_pszStopReason = m_szStopReason;
  char szLine[sizeof(m_szStopReason) + 2];
  std::snprintf(szLine, sizeof(szLine), "%s\n", m_szStopReason);
  plat::OutputDebugStringA(szLine);
  return kAppStateEnd;
}

bool CAppStateMachine::HasStopped() const { return m_pszStopReason != nullptr; }

void CAppStateMachine::Run() {
  // The reason and the failed routine are cleared together, so that one left by an earlier run
  // cannot end this run after its first handler.
  m_pszStopReason = nullptr;
  ClearFailedRoutine();
  for (;;) {
    const int32_t iNext = RunState(m_iState);
    // Stored before the next handler runs, so the title finds here the state that led to it.
    m_iPreviousState = m_iState;
    m_iState = iNext;
    if (m_pfnObserver != nullptr) m_pfnObserver(m_iPreviousState, iNext);
    // A screen that could not be made ends the machine whatever its caller made of it.
    if (!HasStopped() && GetFailedRoutineKind() >= 0) StopWith(GetFailedRoutineReason());
    // The state number alone is not enough: a camp screen that could not be made still returns the
    // title state, and only the stop reason ends the loop then.
    if (HasStopped() || EndsMachine(iNext) || IsQuitRequested()) break;
  }
}

int32_t CAppStateMachine::RunState(int32_t iState) {
  switch (iState) {
    case kAppStateAttract:
      return AppStateAttract();
    case kAppStateTitle:
      return AppStateTitle();
    case kAppStateCampaign:
    case kAppStateCampaignLoaded:
    case kAppStateCampaignResume:
      if (g_pGameFlowDriver == nullptr) return StopWith(SNoGameFlowReason(iState, "the campaign").sz);
      return g_pGameFlowDriver->RunCampaignState(iState);
    case kAppStateFreeMode:
    case kAppStateFreeModeResume:
      if (g_pGameFlowDriver == nullptr) return StopWith(SNoGameFlowReason(iState, "the free mode").sz);
      return g_pGameFlowDriver->RunFreeModeState(iState);
    case kAppStateChallenge:
      if (g_pGameFlowDriver == nullptr) return StopWith(SNoGameFlowReason(iState, "the challenge mode").sz);
      return g_pGameFlowDriver->RunChallengeFlow();
    case kAppStateCamp:
      return AppStateCamp();
    case kAppStateDictionary:
      return AppStateDictionary();
    case kAppStateOptions:
      return AppStateOptions();
    default:
      return kAppStateEnd;
  }
}

// --- attract loop --------------------------------------------------------------------------

int32_t CAppStateMachine::AppStateAttract() {
  int32_t iNext = kAppStateEnd;
  switch (m_iAttractStep) {
    case 0:
      iNext = RunOpeningMovies();
      break;
    case 1:
      iNext = RunDemoBattle(1);
      break;
    default:
      iNext = RunDemoBattle(2);
      break;
  }
  // Moves on whatever the result was, so the next visit shows the next item: movies, one-player
  // demo, two-player demo, then movies again.
  m_iAttractStep = (m_iAttractStep + 1) % 3;
  return iNext;
}

int32_t CAppStateMachine::RunOpeningMovies() {
  // The logo cannot be skipped; only a quit leaves it early.
  S_MOVIE_ARGS logo{kAttractLogoMovie, false};
  if (RunRoutineOfKind(kRoutineSimpleMovie, &logo) == kRoutineResultQuit) return kAppStateEnd;

  m_bSkipIntro = false;
  for (int32_t iMovie : kOpeningMovies) {
    // The first opening can be skipped only after it has run once.
    S_MOVIE_ARGS args{iMovie, iMovie == kOpeningMovies[0] ? m_bOpeningSeen : true};
    const int32_t iResult = RunRoutineOfKind(kRoutineSimpleMovie, &args);
    m_bOpeningSeen = true;
    if (iResult == kRoutineResultQuit) return kAppStateEnd;
    // Result 1 drops the remaining openings and has the title skip its intro; openings that run to
    // their end lead to the title with the flag still false.
    if (iResult == 1) {
      m_bSkipIntro = true;
      return kAppStateTitle;
    }
  }
  return kAppStateTitle;
}

int32_t CAppStateMachine::RunDemoBattle(int32_t iPlayers) {
  uint32_t dwScenario = 0;
  uint32_t dwChara1 = 0;
  uint32_t dwChara2 = 0;
  PickDemoBattle(&m_DemoDeck, *GetGameData(), &dwScenario, &dwChara1, &dwChara2);

  IGameFlowDriver* pDriver = g_pGameFlowDriver;
  if (pDriver == nullptr) return StopWith(SNoGameFlowReason(kAppStateAttract, "the demo battle").sz);
  pDriver->PrepareDemoBattle(dwScenario, dwChara1, dwChara2, iPlayers);

  S_BATTLE_ARGS args;
  args.score = -1;
  args.resume = false;
  args.demo = true;
  const int32_t iResult = RunRoutineOfKind(kRoutineBattle, &args);

  int32_t iNext = kAppStateEnd;
  // Results other than 0, 1 and 2 keep the end state set above.
  if (iResult == 0) {
    m_bSkipIntro = false;
    iNext = kAppStateTitle;
  } else if (iResult == 1 || iResult == 2) {
    m_bSkipIntro = true;
    iNext = kAppStateTitle;
  }
  // Reached on every battle result, so the pictures chosen by PrepareDemoBattle are released even
  // when the machine is about to end.
  pDriver->ReleaseLoadingPictures();
  return iNext;
}

// --- title and the single-screen states --------------------------------------------------------

int32_t CAppStateMachine::AppStateTitle() {
  S_TITLE_ARGS args;
  args.previousState = m_iPreviousState;
  // Starts as the title itself, so a result of 0 without a choice written shows the title again.
  args.chosenState = kAppStateTitle;
  args.skipIntro = m_bSkipIntro;
  const int32_t iResult = RunRoutineOfKind(kRoutineTitle, &args);

  int32_t iNext = kAppStateTitle;
  switch (iResult) {
    case kRoutineResultQuit:
      iNext = kAppStateEnd;
      break;
    case 1:
      iNext = kAppStateAttract;
      break;
    case 2:
      iNext = kAppStateTitle;
      break;
    case 0:
      iNext = args.chosenState;
      if (iNext == kAppStateCampaignLoaded) {
        // Loading goes through the load screen; cancelling it shows the title again.
        int32_t iMode = 1;
        iNext = RunRoutineOfKind(kRoutineSaveLoad, &iMode) == 0 ? kAppStateCampaignLoaded : kAppStateTitle;
      }
      break;
    default:
      // A result the title does not give: show it again.
      iNext = kAppStateTitle;
      break;
  }
  // Later visits skip the intro until a new round of openings or a demo battle with result 0
  // clears the flag.
  m_bSkipIntro = true;
  return iNext;
}

int32_t CAppStateMachine::AppStateCamp() {
  // The result is not needed: Run tests the quit flag itself once the handler has returned.
  RunRoutineOfKind(kRoutineCamp, nullptr);
  return kAppStateTitle;
}

int32_t CAppStateMachine::AppStateDictionary() {
  RunRoutineOfKind(kRoutineDictionary, nullptr);
  return kAppStateTitle;
}

int32_t CAppStateMachine::AppStateOptions() {
  RunRoutineOfKind(kRoutineOption, nullptr);
  return kAppStateTitle;
}
