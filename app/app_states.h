// The application state machine: which screens run, from the attract loop and the
// title to the three game modes, the camp, the dictionary and the options. The
// application owns one CAppStateMachine and runs it after a complete start-up.
//
// States:
//   0 attract loop (one item)        -> 1, or 8 on quit
//   1 title                           -> the title's choice
//   2 new campaign, 9 loaded campaign, 10 campaign interim-save resume   -> 1
//   3 new free-mode game, 11 free-mode interim-save resume               -> 1
//   4 challenge mode                                                      -> 1
//   5 camp, 6 dictionary, 7 options                                      -> 1
//   8 (and anything above 11) ends the machine.
// The machine also ends when the quit flag is set or when a screen it asked for could
// not be made (GetFailedRoutineKind names it).
//
// The game flow drivers (campaign, free mode, challenge) and the demo battle's game
// set-up belong to the game flow, which registers itself through IGameFlowDriver.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "app/save/game_data.h"

// Application states.
enum EAppState : int32_t {
  kAppStateAttract = 0,
  kAppStateTitle = 1,
  kAppStateCampaign = 2,
  kAppStateFreeMode = 3,
  kAppStateChallenge = 4,
  kAppStateCamp = 5,
  kAppStateDictionary = 6,
  kAppStateOptions = 7,
  kAppStateEnd = 8,
  kAppStateCampaignLoaded = 9,
  kAppStateCampaignResume = 10,
  kAppStateFreeModeResume = 11,
};

// Movies of the attract loop: the maker's logo (never skippable), then three openings.
constexpr int32_t kAttractLogoMovie = 192;

// The game flow's drivers, registered by the game flow at start-up. Each driver
// returns the next application state.
class IGameFlowDriver {
 public:
  virtual ~IGameFlowDriver() = default;
  // States 2 (new campaign), 9 (after a load) and 10 (interim-save resume).
  virtual int32_t RunCampaignState(int32_t iState) = 0;
  // States 3 (new free-mode game) and 11 (interim-save resume).
  virtual int32_t RunFreeModeState(int32_t iState) = 0;
  // State 4.
  virtual int32_t RunChallengeFlow() = 0;
  // The demo battle's game: the flow reset with the generator's seed, free mode, the
  // drawn scenario and its stage, difficulty 0, the drawn characters for one or two
  // players with their records loaded, and the loading pictures chosen from it.
  virtual void PrepareDemoBattle(uint32_t dwScenario, uint32_t dwChara1, uint32_t dwChara2, int32_t iPlayers) = 0;
  // Releases the loading pictures chosen for the game.
  virtual void ReleaseLoadingPictures() = 0;
};
// Null: none; a state that needs the game flow then ends the machine with a diagnostic.
void SetGameFlowDriver(IGameFlowDriver* pDriver);
IGameFlowDriver* GetGameFlowDriver();

class CAppStateMachine {
 public:
  CAppStateMachine();
  CAppStateMachine(const CAppStateMachine&) = delete;
  CAppStateMachine& operator=(const CAppStateMachine&) = delete;

  // Runs state handlers until the next state is 8 or above 11, the quit flag is set
  // or a screen could not be made.
  void Run();
  // One handler: runs the current state and returns the next one (no transition made).
  int32_t RunState(int32_t iState);

  // The handlers.
  int32_t AppStateAttract();
  int32_t RunOpeningMovies();
  int32_t RunDemoBattle(int32_t iPlayers);
  int32_t AppStateTitle();
  int32_t AppStateCamp();
  int32_t AppStateDictionary();
  int32_t AppStateOptions();

  // Why the last Run ended: a screen or a driver that does not exist (the text names it),
  // or null when it ended normally (state 8, a state above 11, or quit).
  const char* GetStopReason() const { return m_pszStopReason; }

  // Observer of every transition (state, next state), for the run log; null: none.
  using PFN_STATE_OBSERVER = void (*)(int32_t iState, int32_t iNextState);
  void SetStateObserver(PFN_STATE_OBSERVER pfnObserver) { m_pfnObserver = pfnObserver; }

  // The application's fields of the machine.
  int32_t m_iState = kAppStateAttract;
  int32_t m_iPreviousState = kAppStateAttract;
  int32_t m_iAttractStep = 0;   // 0 movies, 1 one-player demo, 2 two-player demo
  bool m_bOpeningSeen = false;  // the second opening movie has run once
  bool m_bSkipIntro = false;    // handed to the title; set after the first title visit
  // Rows of the attract demo not yet shown.
  S_DEMO_DECK m_DemoDeck;

 private:
  bool IsQuitRequested() const;
  // Ends the machine after the current handler with a diagnostic.
  int32_t StopWith(const char* pszReason);
  bool HasStopped() const;

  uint8_t m_abyDemoRows[kDemoRowCount] = {};
  const char* m_pszStopReason = nullptr;
  char m_szStopReason[160] = {};
  PFN_STATE_OBSERVER m_pfnObserver = nullptr;
};
