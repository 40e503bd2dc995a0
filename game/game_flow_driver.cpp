#include "game/game_flow_driver.h"

#include <cstdio>

#include "app/core/game_random.h"
#include "app/game_flow.h"
#include "app/game_systems.h"
#include "app/routine.h"
#include "app/save/chara_record.h"
#include "app/save/game_data.h"
#include "app/save/interim_save.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/system/dx9_system.h"
#include "platform/os.h"
#include "ui/resources/ui_common_resources.h"

namespace {

CGameFlowDriver g_GameFlowDriverImpl;

void FlowDriverSay(const char* pszWhat) {
  char szLine[192];
  std::snprintf(szLine, sizeof(szLine), "game flow: %s\n", pszWhat);
  plat::OutputDebugStringA(szLine);
}

// Leaving a driver: the game's loading pictures go, and the title comes next.
int32_t LeaveFlowDriver() {
  ReleaseLoadingPictures();
  return kAppStateTitle;
}

void SelectFlowLoadingPictures() {
  // The pictures live in the common UI resources, which a flow may reach before its
  // first screen (a demo battle straight from the attract loop).
  StartDeferredGameSystems();
  if (CUiCommonResources* pUi = GetUiCommonResources()) pUi->SelectLoadingPictures(*GetGameFlow());
}

// A screen's character choice: 0 to 40, anything else is none (41).
int32_t FlowCharaChoice(int32_t iId) {
  return iId >= 0 && iId < static_cast<int32_t>(kCharaNone) ? iId : static_cast<int32_t>(kCharaNone);
}

// The campaign and step the campaign tables are read with: a campaign of none reads
// the last row, and a finished campaign (step 6) its last step.
int32_t FlowTableCampaign(const CGameFlow& flow) {
  const int32_t iCampaign = flow.m_SaveBlock.m_iCampaign;
  const int32_t iLast = static_cast<int32_t>(kCampaignCount) - 1;
  return iCampaign < 0 ? 0 : (iCampaign > iLast ? iLast : iCampaign);
}
int32_t FlowTableStep(const CGameFlow& flow) {
  const int32_t iStep = flow.m_SaveBlock.m_iStep;
  const int32_t iLast = kCampaignStepCount - 1;
  return iStep < 0 ? 0 : (iStep > iLast ? iLast : iStep);
}

// A fresh game of a mode: the flow reset, with the generator's seed kept for the
// battle rewards.
void StartFlowGame(int32_t iMode) {
  CGameFlow* pFlow = GetGameFlow();
  pFlow->Reset();
  pFlow->m_dwSeedCopy = GetRandomSeed();
  pFlow->m_iMode = iMode;
}

// A battle needs a scenario: a flow without one (a screen's choice out of range)
// leaves instead of setting up a battle from nothing.
bool FlowHasScenario() {
  const int32_t iScenario = GetGameFlow()->m_iScenario;
  if (iScenario >= 0 && iScenario < kFlowScenarioCount) return true;
  FlowDriverSay("no scenario chosen for the battle; back to the title");
  return false;
}

// The battle of the flow, after choosing its loading pictures.
int32_t RunFlowBattle(S_BATTLE_ARGS* pArgs, bool bResume) {
  SelectFlowLoadingPictures();
  *pArgs = S_BATTLE_ARGS{};
  pArgs->score = -1;
  pArgs->resume = bResume;
  pArgs->demo = false;
  return RunRoutineOfKind(kRoutineBattle, pArgs);
}

// A story movie; no movie (193) is passed over as if it had ended.
bool RunFlowMovie(uint32_t dwMovie) {
  if (dwMovie == kCampaignNoMovie) return true;
  int32_t iMovie = static_cast<int32_t>(dwMovie);
  const int32_t iResult = RunRoutineOfKind(kRoutineStoryMovie, &iMovie);
  return iResult == 0 || iResult == 1;
}

void DropSecondPlayer(CGameFlow* pFlow) {
  pFlow->m_aiCharacterId[1] = static_cast<int32_t>(kCharaNone);
  pFlow->LoadPlayerCharacter(1);
  pFlow->m_iPlayers = 1;
}

}  // namespace

// --- entry from the application states ---------------------------------------------------

int32_t AppStateCampaign(int32_t iState) {
  switch (iState) {
    case kAppStateCampaign:
      StartFlowGame(kFlowModeCampaign);
      return RunCampaignFlow(false);
    case kAppStateCampaignLoaded: {
      CGameFlow* pFlow = GetGameFlow();
      pFlow->SetupCampaign();
      pFlow->m_dwSeedCopy = GetRandomSeed();
      return RunCampaignFlow(false);
    }
    case kAppStateCampaignResume:
      return ResumeSavedFlow();
    default:
      return kAppStateTitle;
  }
}

int32_t AppStateFreeMode(int32_t iState) {
  switch (iState) {
    case kAppStateFreeMode:
      StartFlowGame(kFlowModeFreeMode);
      return RunFreeModeFlow(false);
    case kAppStateFreeModeResume:
      return ResumeSavedFlow();
    default:
      return kAppStateTitle;
  }
}

int32_t ResumeSavedFlow() {
  const CInterimSave& save = GetGameData()->m_InterimSave;
  if (!save.IsValid()) {
    FlowDriverSay("no interim save to resume; back to the title");
    return LeaveFlowDriver();
  }
  uint32_t dwSize = 0;
  const uint8_t* pbyImage = save.GetSection(kInterimSaveFlow, &dwSize);
  // Read into a copy first, so a save that cannot be resumed leaves the flow as it was.
  CGameFlow restored;
  if (!restored.RestoreImage(pbyImage, dwSize)) {
    FlowDriverSay("the interim save's game flow is short; back to the title");
    return LeaveFlowDriver();
  }
  if (restored.m_iMode == kFlowModeNone || restored.m_iScenario == kFlowScenarioNone) {
    FlowDriverSay("the interim save holds no game mode or no scenario; back to the title");
    return LeaveFlowDriver();
  }
  // The stage always follows the scenario; the stored one is not trusted.
  restored.m_iStage = GetScenarioStage(restored.m_iScenario);
  *GetGameFlow() = restored;
  return restored.m_iMode == kFlowModeCampaign ? RunCampaignFlow(true) : RunFreeModeFlow(true);
}

// --- the campaign ----------------------------------------------------------------------------

int32_t RunCampaignFlow(bool bResume) {
  CGameFlow* pFlow = GetGameFlow();
  int32_t iStep = bResume ? 4 : (pFlow->m_SaveBlock.m_iCampaign != kCampaignNone ? 11 : 0);
  bool bBattleSeen = false;
  for (;;) {
    switch (iStep) {
      case 0: {  // campaign select
        S_CAMPAIGN_SELECT_ARGS args;
        args.campaign = pFlow->m_SaveBlock.m_iCampaign;
        args.difficulty = pFlow->m_SaveBlock.m_iDifficulty;
        if (RunRoutineOfKind(kRoutineCampaignSelect, &args) != 0) return LeaveFlowDriver();
        pFlow->StartCampaign(args.campaign, args.difficulty);
        pFlow->SetupCampaign();
        iStep = args.twoPlayers ? 1 : 2;
        break;
      }
      case 1: {  // the second player's character
        S_CHARA_SELECT_ARGS args;
        args.mode = kFlowModeCampaign;
        args.choosing = 1;
        args.characterId[0] = pFlow->m_aiCharacterId[0];
        args.characterId[1] = static_cast<int32_t>(kCharaNone);
        args.keepMusic = !bBattleSeen;
        const int32_t iResult = RunRoutineOfKind(kRoutineCharaSelect, &args);
        if (iResult == 0) {
          pFlow->m_aiCharacterId[1] = FlowCharaChoice(args.characterId[1]);
          pFlow->LoadPlayerCharacter(1);
          // Two players only with a second character.
          pFlow->m_iPlayers = pFlow->m_aiCharacterId[1] != static_cast<int32_t>(kCharaNone) ? 2 : 1;
          iStep = bBattleSeen ? 4 : 2;
        } else if (iResult == 1) {
          iStep = bBattleSeen ? 4 : 0;
        } else {
          return LeaveFlowDriver();
        }
        break;
      }
      case 2: {  // narration of the step
        int32_t iNarration = FlowTableCampaign(*pFlow) * kCampaignStepCount + FlowTableStep(*pFlow);
        if (RunRoutineOfKind(kRoutineNarration, &iNarration) != 0) return LeaveFlowDriver();
        iStep = 3;
        break;
      }
      case 3:  // the movie before the battle
        if (!RunFlowMovie(GetCampaignMovieBeforeBattle(FlowTableCampaign(*pFlow), FlowTableStep(*pFlow)))) {
          return LeaveFlowDriver();
        }
        iStep = 4;
        break;
      case 4: {  // the battle
        if (!FlowHasScenario()) return LeaveFlowDriver();
        S_BATTLE_ARGS args;
        const int32_t iResult = RunFlowBattle(&args, bResume);
        bBattleSeen = true;
        if (iResult == 0) {
          // A battle that ended starts the next one fresh.
          bResume = false;
          iStep = args.won ? 5 : 10;
        } else if (iResult == 1 && args.changeCharacter) {
          iStep = 1;
        } else if (iResult == 1 && args.dropSecondPlayer) {
          DropSecondPlayer(pFlow);
          iStep = 4;
        } else {
          return LeaveFlowDriver();
        }
        break;
      }
      case 5:  // the movie after a won battle
        if (!RunFlowMovie(GetCampaignMovieAfterWin(FlowTableCampaign(*pFlow), FlowTableStep(*pFlow)))) {
          return LeaveFlowDriver();
        }
        iStep = 6;
        break;
      case 6:  // battle result
        if (RunRoutineOfKind(kRoutineResult, nullptr) != 0) return LeaveFlowDriver();
        iStep = 7;
        break;
      case 7:  // the movie after the result
        if (!RunFlowMovie(GetCampaignMovieAfterResult(FlowTableCampaign(*pFlow), FlowTableStep(*pFlow)))) {
          return LeaveFlowDriver();
        }
        iStep = 8;
        break;
      case 8:
        pFlow->AdvanceCampaign();
        iStep = 9;
        break;
      case 9: {  // save
        int32_t iMode = 0;
        const int32_t iResult = RunRoutineOfKind(kRoutineSaveLoad, &iMode);
        if (iResult != 0 && iResult != 1) return LeaveFlowDriver();
        iStep = 11;
        break;
      }
      case 10:  // game over
        RunRoutineOfKind(kRoutineGameover, nullptr);
        return LeaveFlowDriver();
      case 11:  // the next step, or the ending of a finished campaign
        if (pFlow->m_SaveBlock.m_iStep == kCampaignStepFinished) {
          if (!RunFlowMovie(GetCampaignEndingMovie(FlowTableCampaign(*pFlow)))) return LeaveFlowDriver();
          iStep = 12;
        } else {
          iStep = 2;
        }
        break;
      case 12:  // campaign ending
        SelectFlowLoadingPictures();
        if (RunRoutineOfKind(kRoutineCampaignEnd, nullptr) != 0) return LeaveFlowDriver();
        iStep = 13;
        break;
      default: {  // 13: staff roll
        bool bAfterEnding = true;
        RunRoutineOfKind(kRoutineStaff, &bAfterEnding);
        return LeaveFlowDriver();
      }
    }
  }
}

// --- the free mode ---------------------------------------------------------------------------

int32_t RunFreeModeFlow(bool bResume) {
  CGameFlow* pFlow = GetGameFlow();
  int32_t iStep = bResume ? 2 : 0;
  bool bBattleSeen = false;
  for (;;) {
    switch (iStep) {
      case 0: {  // scenario select
        S_SCENARIO_SELECT_ARGS args;
        args.scenario = pFlow->m_iScenario;
        args.difficulty = pFlow->m_iDifficulty;
        if (RunRoutineOfKind(kRoutineScenarioSelect, &args) != 0) return LeaveFlowDriver();
        pFlow->m_iScenario = args.scenario;
        pFlow->m_iStage = GetScenarioStage(args.scenario);
        pFlow->m_iDifficulty = args.difficulty;
        iStep = 1;
        break;
      }
      case 1: {  // characters: both players at first, the second may join or change later
        S_CHARA_SELECT_ARGS args;
        args.mode = kFlowModeFreeMode;
        args.choosing = bBattleSeen ? 1 : 2;
        args.characterId[0] = pFlow->m_aiCharacterId[0];
        args.characterId[1] = pFlow->m_aiCharacterId[1];
        args.keepMusic = !bBattleSeen;
        const int32_t iResult = RunRoutineOfKind(kRoutineCharaSelect, &args);
        if (iResult == 0) {
          pFlow->m_aiCharacterId[0] = FlowCharaChoice(args.characterId[0]);
          pFlow->LoadPlayerCharacter(0);
          pFlow->m_iPlayers = 1;
          // No second character means no second player: the last game's one is dropped,
          // so the battle does not set up a player nobody chose.
          pFlow->m_aiCharacterId[1] = FlowCharaChoice(args.characterId[1]);
          pFlow->LoadPlayerCharacter(1);
          if (pFlow->m_aiCharacterId[1] != static_cast<int32_t>(kCharaNone)) pFlow->m_iPlayers = 2;
          iStep = 2;
        } else if (iResult == 1) {
          iStep = bBattleSeen ? 2 : 0;
        } else {
          return LeaveFlowDriver();
        }
        break;
      }
      case 2: {  // the battle; a repeated battle of the same game keeps the resume flag
        if (!FlowHasScenario()) return LeaveFlowDriver();
        S_BATTLE_ARGS args;
        const int32_t iResult = RunFlowBattle(&args, bResume);
        bBattleSeen = true;
        if (iResult == 0) {
          iStep = args.won ? 3 : 5;
        } else if (iResult == 1 && args.changeCharacter) {
          iStep = 1;
        } else if (iResult == 1 && args.dropSecondPlayer) {
          DropSecondPlayer(pFlow);
          iStep = 2;
        } else {
          return LeaveFlowDriver();
        }
        break;
      }
      case 3:  // battle result
        RunRoutineOfKind(kRoutineResult, nullptr);
        return LeaveFlowDriver();
      default:  // 5: game over
        RunRoutineOfKind(kRoutineGameover, nullptr);
        return LeaveFlowDriver();
    }
  }
}

// --- the challenge mode -----------------------------------------------------------------------

int32_t RunChallengeFlow() {
  StartFlowGame(kFlowModeChallenge);
  CGameFlow* pFlow = GetGameFlow();
  int32_t iScore = 0;
  int32_t iStep = 0;
  for (;;) {
    switch (iStep) {
      case 0: {  // course select
        int32_t iScenario = pFlow->m_iScenario;
        if (RunRoutineOfKind(kRoutineCourseSelect, &iScenario) != 0) return LeaveFlowDriver();
        pFlow->m_iScenario = iScenario;
        pFlow->m_iStage = GetScenarioStage(iScenario);
        pFlow->m_iDifficulty = 1;
        iStep = 1;
        break;
      }
      case 1: {  // the character, played with a record of its own rather than the saved one
        S_CHARA_SELECT_ARGS args;
        args.mode = kFlowModeChallenge;
        args.choosing = 0;
        args.characterId[0] = pFlow->m_aiCharacterId[0];
        args.characterId[1] = static_cast<int32_t>(kCharaNone);
        args.keepMusic = true;
        const int32_t iResult = RunRoutineOfKind(kRoutineCharaSelect, &args);
        if (iResult == 0) {
          const int32_t iChara = FlowCharaChoice(args.characterId[0]);
          pFlow->m_aiCharacterId[0] = iChara;
          BuildDefaultCharaRecord(&pFlow->m_aCharacter[0], static_cast<uint32_t>(iChara),
                                  GetGameData()->m_aCharaRecord);
          pFlow->m_iPlayers = 1;
          iStep = 2;
        } else if (iResult == 1) {
          iStep = 0;
        } else {
          return LeaveFlowDriver();
        }
        break;
      }
      case 2: {  // the battle
        if (!FlowHasScenario()) return LeaveFlowDriver();
        S_BATTLE_ARGS args;
        const int32_t iResult = RunFlowBattle(&args, false);
        if (iResult == 0) {
          iScore = args.score;
          iStep = 3;
        } else if (iResult == 1) {
          iStep = 1;
        } else {
          return LeaveFlowDriver();
        }
        break;
      }
      default: {  // 3: challenge result
        S_CHALLENGE_RESULT_ARGS args;
        args.score = iScore;
        args.choice = 0;
        if (RunRoutineOfKind(kRoutineChallengeResult, &args) != 0) return LeaveFlowDriver();
        if (args.choice == 1) {
          iStep = 2;
        } else if (args.choice == 2) {
          iStep = 1;
        } else {
          return LeaveFlowDriver();
        }
        break;
      }
    }
  }
}

// --- the attract loop's demo game and the loading pictures ------------------------------------------

void PrepareDemoBattle(uint32_t dwScenario, uint32_t dwChara1, uint32_t dwChara2, int32_t iPlayers) {
  StartFlowGame(kFlowModeFreeMode);
  CGameFlow* pFlow = GetGameFlow();
  const uint32_t dwScenarios = static_cast<uint32_t>(kFlowScenarioCount);
  pFlow->m_iScenario = dwScenario < dwScenarios ? static_cast<int32_t>(dwScenario) : kFlowScenarioNone;
  pFlow->m_iStage = GetScenarioStage(pFlow->m_iScenario);
  pFlow->m_iDifficulty = 0;
  pFlow->m_aiCharacterId[0] = dwChara1 < kCharaNone ? static_cast<int32_t>(dwChara1) : static_cast<int32_t>(kCharaNone);
  pFlow->m_iPlayers = 1;
  pFlow->LoadPlayerCharacter(0);
  if (iPlayers == 2) {
    pFlow->m_aiCharacterId[1] =
        dwChara2 < kCharaNone ? static_cast<int32_t>(dwChara2) : static_cast<int32_t>(kCharaNone);
    pFlow->m_iPlayers = 2;
    pFlow->LoadPlayerCharacter(1);
  }
  SelectFlowLoadingPictures();
}

void ReleaseLoadingPictures() {
  if (CUiCommonResources* pUi = GetUiCommonResources()) pUi->ReleaseLoadingPictures();
}

// --- the driver object ------------------------------------------------------------------------

int32_t CGameFlowDriver::RunCampaignState(int32_t iState) { return AppStateCampaign(iState); }
int32_t CGameFlowDriver::RunFreeModeState(int32_t iState) { return AppStateFreeMode(iState); }
int32_t CGameFlowDriver::RunChallengeFlow() { return ::RunChallengeFlow(); }
void CGameFlowDriver::PrepareDemoBattle(uint32_t dwScenario, uint32_t dwChara1, uint32_t dwChara2, int32_t iPlayers) {
  ::PrepareDemoBattle(dwScenario, dwChara1, dwChara2, iPlayers);
}
void CGameFlowDriver::ReleaseLoadingPictures() { ::ReleaseLoadingPictures(); }

CGameFlowDriver* GetGameFlowDriverImpl() { return &g_GameFlowDriverImpl; }
void RegisterGameFlowDriver() { SetGameFlowDriver(&g_GameFlowDriverImpl); }
