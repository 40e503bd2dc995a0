// The game-mode drivers: each runs the screens of one game of a mode in sequence
// (RunRoutineOfKind) and steps by each screen's result and outputs, carrying the
// choices in the game flow (app/game_flow.h). Every driver returns the application
// state to go to next, the title, and on leaving releases the loading pictures chosen
// for the game. Also here: the set-up of the attract loop's demo game.
//
// The drivers reach the application state machine through IGameFlowDriver, which the
// game entry registers (RegisterGameFlowDriver).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "app/app_states.h"

// States 2 (new campaign), 9 (a campaign loaded from a slot) and 10 (interim-save
// resume).
int32_t AppStateCampaign(int32_t iState);
// States 3 (new free-mode game) and 11 (interim-save resume).
int32_t AppStateFreeMode(int32_t iState);
// The game flow of the interim save copied over the game flow, then the campaign or the
// free mode resumed at its battle. A save with no game in it (not valid, mode none or
// scenario none) goes back to the title with a diagnostic.
int32_t ResumeSavedFlow();
// The campaign from its first step: the campaign select for a new one, the current
// step's narration for one loaded from a slot, the battle when resuming.
int32_t RunCampaignFlow(bool bResume);
// The free mode from the scenario select, or from the battle when resuming.
int32_t RunFreeModeFlow(bool bResume);
// The challenge mode (state 4), from the course select.
int32_t RunChallengeFlow();

// The demo game of the attract loop: the flow reset with the generator's seed, free
// mode, the scenario and its stage, difficulty 0, the first character (and the second
// for two players) with their records loaded, and the loading pictures chosen from it.
void PrepareDemoBattle(uint32_t dwScenario, uint32_t dwChara1, uint32_t dwChara2, int32_t iPlayers);
// Releases the three loading pictures and forgets their numbers, so the next choice
// loads them again. Nothing without the common UI resources.
void ReleaseLoadingPictures();

// The drivers as the application state machine calls them.
class CGameFlowDriver final : public IGameFlowDriver {
 public:
  int32_t RunCampaignState(int32_t iState) override;
  int32_t RunFreeModeState(int32_t iState) override;
  int32_t RunChallengeFlow() override;
  void PrepareDemoBattle(uint32_t dwScenario, uint32_t dwChara1, uint32_t dwChara2, int32_t iPlayers) override;
  void ReleaseLoadingPictures() override;
};

// The one driver object, registered with the state machine.
CGameFlowDriver* GetGameFlowDriverImpl();
void RegisterGameFlowDriver();
