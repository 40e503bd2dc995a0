/*
 * Drives the battle screen as a set of phases: briefing, loading, play, pause, movie and restart.
 * Init sets the battle up and picks the first phase, Run repeats the frame until a result is set
 * or the game quits, and Release waits for the load before the tear-down. Updates do not change
 * the phase themselves; they post requests on the game mode state, which Run commits once per
 * frame and SwitchPhase then carries out after the draw, with the work that belongs to each
 * transition. The heavier steps are called through a table of function pointers. While the
 * background load runs, the briefing and loading phases serve its access to the device, and code
 * here leaves the objects it is making alone.
 */
#include "game/battle/main_routine.h"

#include "app/archive/link_data_archive.h"
#include "app/core/background_job.h"
#include "app/display_mode.h"
#include "app/frame_timer.h"
#include "app/game_data_notice.h"
#include "app/game_flow.h"
#include "app/input/input_system.h"
#include "app/save/game_data.h"
#include "app/screen_fade.h"
#include "battle/core/game_mode_state.h"
#include "battle/results/battle_results.h"
#include "battle/rules/stage_start.h"
#include "battle/services/battle_effect_services.h"
#include "battle/services/battle_sound_services.h"
#include "battle/troops/player_info.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/debug_print.h"
#include "game/battle/battle_draw.h"
#include "game/battle/battle_setup_screen.h"
#include "platform/gfx.h"
#include "platform/os.h"
#include "screens/battle_menus.h"
#include "stage/world/stage_scene.h"
#include "ui/draw/prim_queue.h"
#include "ui/text/subtitle_layer.h"
#include "view/terrain/landscape.h"

namespace {

// Either player's pause bit pauses the battle, and closing the pause clears both, whoever opened
// it.
constexpr uint32_t kMainRoutinePauseBits = kGameModeFlagPause1 | kGameModeFlagPause2;
// Bits under which the battle keeps its own pace: catch-up is off in every phase but
// the battle.
constexpr uint32_t kMainRoutineNoCatchUpBits =
    kMainRoutinePauseBits | kGameModeFlagBriefing | kGameModeFlagLoading | kGameModeFlagMovie;
// The players read menu input while any of these (with their own pause bit) is set.
constexpr uint32_t kMainRoutineMenuInputBits =
    kGameModeFlagBriefing | kGameModeFlagLoading | kGameModeFlagMovie | kGameModeFlagFlyThrough;

// The briefing's music, and the movie number that keeps the one the event script set.
constexpr int32_t kMainRoutineBriefingMusicTrack = 29;
constexpr uint32_t kMainRoutineBriefingMusicRequestFlags = 1;
constexpr uint32_t kMainRoutineKeepEventMovie = 193;
// The challenge course timed from start to end: its score is the battle's frames.
constexpr int32_t kMainRoutineTimedChallengeScenario = 47;
constexpr int32_t kMainRoutineOutcomeWon = 2;

constexpr float kMainRoutineMenuVolumeFactor = 0.5f;
constexpr uint32_t kMainRoutineVolumeFadeMs = 200;
constexpr float kMainRoutineBattleFadeInSeconds = 0.25f;
constexpr uint32_t kMainRoutineAfterMovieSleepMs = 100;
constexpr int kMainRoutineAfterMovieSleeps = 3;
constexpr int kMainRoutineBattleBlackFrames = 3;

bool IsMainRoutineQuitting() {
  IRoutineHost* pHost = GetRoutineHost();
  // Without a routine host there is nobody to ask, which counts as not quitting.
  return pHost != nullptr && pHost->IsQuitRequested();
}

void ServiceMainRoutineSoundDevice() {
  if (IRoutineHost* pHost = GetRoutineHost()) pHost->ServiceSoundDevice();
}

bool IsMainRoutineChallenge() { return GetGameModeState().TestFlags(kGameModeFlagChallenge); }

bool IsMainRoutineBriefingMenu(int32_t nMode) { return nMode == kPauseMenuBriefing || nMode == kPauseMenuBriefingResume; }

// The battle sound at full volume again after a menu, a movie or a restart.
void MainRoutineRestoreVolume(IBattleSoundServices* pSound) {
  if (pSound == nullptr) return;
  pSound->SetBattleVolumeFactor(1.0f, kMainRoutineVolumeFadeMs);
  pSound->MuteGameSounds(false);
}

// The battle sound lowered under a menu or a movie.
void MainRoutineLowerVolume(IBattleSoundServices* pSound) {
  if (pSound == nullptr) return;
  pSound->SetBattleVolumeFactor(kMainRoutineMenuVolumeFactor, kMainRoutineVolumeFadeMs);
  pSound->MuteGameSounds(true);
  // MainRoutineRestoreVolume undoes the volume and the muting, but it does not start voices again:
  // a line cut off here stays cut off.
  pSound->StopVoices();
}

// The movie frame's contents: the movie, its subtitles when they are on, the fader.
void DrawMainRoutineMovieContents() {
  IBattleSoundServices* pSound = GetBattleSoundServices();
  if (pSound != nullptr) pSound->DrawMovie();
  if (pSound != nullptr && pSound->IsMovieSubtitleOn()) {
    CSubtitleLayer::Draw(GetSubtitleLayer());
    // The subtitles' queued primitives are flushed before the fader is drawn, which keeps the
    // fader on top of them.
    if (CPrimQueue* pQueue = GetPrimQueue()) pQueue->Flush();
  }
  DrawScreenFade();
}

// One of the black frames a battle leaves behind: whatever target and 2D batch the
// battle left pending is settled before the whole target is cleared.
void PresentMainRoutineBlackFrame(CFrameTimer* pTimer) {
  if (zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance()) {
    // If the scene cannot begin, the clear is skipped but the frame is still presented and the
    // timer still reset.
    if (pDevice->BeginScene(kRoutineClearColor, 1.0f)) {
      pDevice->ApplyRenderTargets();
      pDevice->FlushPrimitives();
      pDevice->Clear(zeb2::CDX9GraphicsDevice::kClearColor | zeb2::CDX9GraphicsDevice::kClearDepth,
                     kRoutineClearColor, 1.0f, 0);
      pDevice->EndScene();
    }
    pDevice->Present();
  }
  ResetFrameTimerPerFrame(pTimer);
}

// --- the real steps -----------------------------------------------------------------

void MainRoutineStepStartBattle(CMainRoutine& routine) { routine.StartBattle(); }
void MainRoutineStepRestartBattle(CMainRoutine& routine) { routine.RestartBattle(); }
void MainRoutineStepAcquireFrameResources(CMainRoutine& routine) { routine.AcquireFrameResources(); }
void MainRoutineStepReleaseFrameResources(CMainRoutine& routine) { routine.ReleaseFrameResources(); }
void MainRoutineStepUpdateBattlePhase(CMainRoutine& routine) { routine.UpdateBattlePhase(); }
void MainRoutineStepDrawBattle(CMainRoutine& routine) { routine.DrawBattle(); }
void MainRoutineStepComputeBattleResults() {
  // Without a game flow there is no rewards record to fill, and nothing is computed.
  if (CGameFlow* pFlow = GetGameFlow()) ComputeBattleResults(&pFlow->m_RewardsRecord);
}

// The entries are matched to the fields of S_MAIN_ROUTINE_STEPS by position alone. Several share a
// signature, so swapping, say, the start and restart steps would still compile and run the wrong
// one.
constexpr S_MAIN_ROUTINE_STEPS kDefaultMainRoutineSteps = {
    SetupBattleScreen,         MainRoutineStepStartBattle,   MainRoutineStepRestartBattle,          MainRoutineStepAcquireFrameResources,
    MainRoutineStepReleaseFrameResources, MainRoutineStepUpdateBattlePhase, MainRoutineStepDrawBattle,         TeardownBattle,
    MainRoutineStepComputeBattleResults,  ApplyStageVariantStart, RestoreCapturedFrame,
};

// The table in use is a changeable copy; the constant defaults stay as they are, so a replaced
// step can be put back from them.
S_MAIN_ROUTINE_STEPS g_MainRoutineSteps = kDefaultMainRoutineSteps;

}  // namespace

S_MAIN_ROUTINE_STEPS& GetMainRoutineSteps() { return g_MainRoutineSteps; }
const S_MAIN_ROUTINE_STEPS& GetDefaultMainRoutineSteps() { return kDefaultMainRoutineSteps; }

// --- the routine ----------------------------------------------------------------------

void CMainRoutine::Init(void* pArgs) {
  // From here on m_pArgs is never null: a caller without arguments gets the routine's own
  // m_NoArgs, so the results below can be written without a check.
  m_pArgs = pArgs != nullptr ? static_cast<S_BATTLE_ARGS*>(pArgs) : &m_NoArgs;
  m_pArgs->changeCharacter = false;
  m_pArgs->dropSecondPlayer = false;
  m_pArgs->won = false;
  // A score of -1 stands for no score; it remains unless Release fills in a challenge's score.
  m_pArgs->score = -1;

  m_iResult = kRoutineResultRunning;
  m_nDemoState = 4;
  // UpdateBattleOver does its one-time work when this counter is 0 and relies on the two flags
  // after it, so all three must be reset before each battle.
  m_dwEndFrame = 0;
  m_bEndFadeStarted = false;
  m_bEndVoicePlayed = false;
  m_bBattleStarted = false;
  m_bFrameResourcesHeld = false;
  m_bCaptureFrame = false;

  // A battle that could not be set up is left at once, once the player has been told;
  // the release still waits for a started load and frees what exists. An entry noted
  // unreadable before this battle is not its fault.
  TakeUnreadableLinkDataFile();
  if (!g_MainRoutineSteps.pfnSetupBattleScreen(m_pArgs)) {
    zeb2::DebugPrintf("battle screen: the battle could not be set up; leaving the battle\n");
    TellUnreadableGameData(EGameDataUse::kBattle, "battle", TakeUnreadableLinkDataFile());
    m_iResult = 2;
    return;
  }
  // The job was started by the set-up and may already have ended in failure, in which case no
  // phase is opened.
  if (EndIfSetupFailed()) return;
  // No phase is opened here either, and Run returns the quit result as soon as it is called.
  if (IsMainRoutineQuitting()) return;

  CGameModeState& mode = GetGameModeState();
  if (!mode.TestFlags(kGameModeFlagChallenge | kGameModeFlagDemo)) {
    // Story and free battles show the briefing while the battle loads.
    m_nPhase = kBattlePhaseBriefing;
    mode.SetFlagBits(kGameModeFlagBriefing);
    OpenPauseMenu(m_pArgs->resume ? kPauseMenuBriefingResume : kPauseMenuBriefing);
    StartScreenFade(0, kMainRoutineBattleFadeInSeconds);
    // The menu is asked for its mode after being opened; the briefing music belongs only to the
    // two briefing modes. OnBriefingClosed makes the same test before it stops that music.
    if (IsMainRoutineBriefingMenu(GetPauseMenuMode())) {
      if (IBattleSoundServices* pSound = GetBattleSoundServices()) {
        if (pSound->IsBattleMusicPlaying()) pSound->StopBattleMusic(0);
        pSound->RequestMusicTrack(kMainRoutineBriefingMusicTrack, kBattleMusicVolume, kMainRoutineBriefingMusicRequestFlags);
      }
      // Unlocked whether or not sound services exist to play the track.
      GetGameData()->UnlockMusic(kMainRoutineBriefingMusicTrack);
    }
  } else {
    m_nPhase = kBattlePhaseLoading;
    mode.SetFlagBits(kGameModeFlagLoading);
    BeginLoadingScreen();
  }
}

// Returns true when it has just ended the routine with result 2, so the caller must not go on to
// start a phase or the battle.
bool CMainRoutine::EndIfSetupFailed() {
  // What the load makes is read only once its job has ended.
  if (!IsBackgroundJobDone() || !GetBattleScreenObjects().bFailed) return false;
  zeb2::DebugPrintf("battle screen: an object of the battle could not be made; leaving the battle\n");
  TellUnreadableGameData(EGameDataUse::kBattle, "battle", TakeUnreadableLinkDataFile());
  m_iResult = 2;
  return true;
}

// The order matters: the sound is silenced, the results are read while the battle's objects still
// exist, the load is stopped, and only then are the frame resources and the battle freed.
void CMainRoutine::Release() {
  StopAllVibration();
  if (IBattleSoundServices* pSound = GetBattleSoundServices()) {
    pSound->StopBattleMusic(0);
    pSound->StopVoices();
  }
  ServiceMainRoutineSoundDevice();

  // Only result 0 carries an outcome. After any other result, such as leaving from a menu or
  // quitting, won stays false and score stays -1 from Init.
  if (m_iResult == 0) {
    const CGameModeState& mode = GetGameModeState();
    const int32_t nOutcome = mode.m_nOutcome;
    if (!mode.TestFlags(kGameModeFlagChallenge)) {
      m_pArgs->won = nOutcome == kMainRoutineOutcomeWon;
      if (m_pArgs->won) g_MainRoutineSteps.pfnComputeBattleResults();
    } else if (mode.m_nScenario != kMainRoutineTimedChallengeScenario) {
      m_pArgs->won = true;
      m_pArgs->score = GetPlayerInfo().m_Player[0].m_nKoCount;
    } else if (nOutcome == kMainRoutineOutcomeWon) {
      m_pArgs->won = true;
      m_pArgs->score = static_cast<int32_t>(mode.m_dwFrame);
    } else {
      m_pArgs->won = false;
    }
  }

  // Nothing is freed while the load may still touch it.
  StopBackgroundJob();
  // Frame resources are first acquired by StartBattle, so a battle left during the briefing or the
  // load has none to give back.
  if (m_bBattleStarted) g_MainRoutineSteps.pfnReleaseFrameResources(*this);
  g_MainRoutineSteps.pfnTeardownBattle();
}

void CMainRoutine::Update() {
  switch (m_nPhase) {
    case kBattlePhasePlay:
      g_MainRoutineSteps.pfnUpdateBattlePhase(*this);
      break;
    case kBattlePhaseBriefing:
      UpdateBriefing();
      break;
    case kBattlePhasePause:
      UpdatePause();
      break;
    case kBattlePhaseLoading:
      UpdateLoading();
      break;
    case kBattlePhaseMovie:
      UpdateMovie();
      break;
    case kBattlePhaseRestart:
      // The restart itself was done by SwitchPhase on entering this phase. Clearing the flag is
      // all that is left, and it lets the next commit move on to play.
      GetGameModeState().PostClearRequest(kGameModeFlagRestart);
      break;
    default:
      break;
  }
  if (IRoutineSoundStep* pStep = GetRoutineSoundStep()) pStep->UpdateFrame();
}

void CMainRoutine::UpdateBriefing() {
  CGameModeState& mode = GetGameModeState();
  const int32_t nAnswer = UpdatePauseMenu();
  if (nAnswer == 1) {
    // Both requests are posted in the same update and committed together, which takes the phase
    // straight from briefing to loading.
    mode.PostClearRequest(kGameModeFlagBriefing);
    mode.PostSetRequest(kGameModeFlagLoading);
  } else if (nAnswer == 3) {
    // Answers 3 and 4 both end with result 1; the flag in the arguments tells the caller which of
    // the two was chosen.
    m_pArgs->changeCharacter = true;
    m_iResult = 1;
  } else if (nAnswer == 4) {
    m_pArgs->dropSecondPlayer = true;
    m_iResult = 1;
  } else if (nAnswer != 0) {
    m_iResult = 2;
  }
  // The load runs behind the briefing too, so its device hand-overs are served in this phase as
  // well as in the loading phase, also on a frame whose answer ends the routine.
  ServeBackgroundJobDeviceAccess();
}

void CMainRoutine::UpdatePause() {
  CGameModeState& mode = GetGameModeState();
  if (!IsMainRoutineChallenge()) {
    const int32_t nAnswer = UpdatePauseMenu();
    if (nAnswer == 1) {
      mode.PostClearRequest(kMainRoutinePauseBits);
    } else if (nAnswer != 0) {
      m_iResult = 2;
    }
    return;
  }
  // The timed menu has answers of its own: 1 resumes, 2 restarts, 4 ends with result 1, and any
  // other answer but 0 ends with result 2.
  const int32_t nAnswer = UpdateTimedBattleMenu();
  if (nAnswer == 1) {
    mode.PostClearRequest(kMainRoutinePauseBits);
  } else if (nAnswer == 2) {
    mode.PostClearRequest(kMainRoutinePauseBits);
    // Posted together with the cleared pause bits so that SwitchPhase sees a direct change from
    // pause to restart, the only transition that runs the restart step.
    mode.PostSetRequest(kGameModeFlagRestart);
  } else if (nAnswer == 4) {
    m_iResult = 1;
  } else if (nAnswer != 0) {
    m_iResult = 2;
  }
}

void CMainRoutine::UpdateLoading() {
  const int32_t nAnswer = UpdateLoadingScreen();
  if (nAnswer == 1) {
    // A load that could not make what the battle needs does not start the battle.
    if (!EndIfSetupFailed()) GetGameModeState().PostClearRequest(kGameModeFlagLoading);
  } else if (nAnswer != 0) {
    m_iResult = 2;
  }
  ServeBackgroundJobDeviceAccess();
}

void CMainRoutine::UpdateMovie() {
  IBattleSoundServices* pSound = GetBattleSoundServices();
  if (pSound != nullptr) pSound->UpdateMovie();
  // Without a movie player the movie has ended at once.
  if (pSound == nullptr || !pSound->IsMovieRunning()) {
    CGameModeState& mode = GetGameModeState();
    // The cleared movie flag leads back to play, while the ended flag, posted with it, records
    // that the movie is over.
    mode.PostClearRequest(kGameModeFlagMovie);
    mode.PostSetRequest(kGameModeFlagMovieEnded);
  }
}

// Draws by m_nPhase, which SwitchPhase changes only afterwards, so the picture belongs to the
// phase that was just updated. The restart phase draws nothing.
void CMainRoutine::Draw() {
  switch (m_nPhase) {
    case kBattlePhasePlay:
      g_MainRoutineSteps.pfnDrawBattle(*this);
      break;
    case kBattlePhaseBriefing:
      DrawMenuPicture(DrawPauseMenu);
      break;
    case kBattlePhasePause:
      DrawMenuPicture(IsMainRoutineChallenge() ? DrawTimedBattleMenu : DrawPauseMenu);
      break;
    case kBattlePhaseLoading:
      DrawMenuPicture(DrawLoadingScreen);
      break;
    case kBattlePhaseMovie:
      DrawMoviePicture();
      break;
    default:
      break;
  }
}

// The common frame for menus, the loading screen and movies: it narrows the viewport to the game's
// resolution at the host's picture origin, calls the drawing function, and puts the old viewport
// back. If the scene cannot begin, nothing is drawn.
void CMainRoutine::DrawMenuPicture(void (*pfnDraw)()) {
  zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
  if (pDevice == nullptr || !pDevice->BeginScene(kRoutineClearColor, 1.0f)) return;

  plat::D3DVIEWPORT9 saved{};
  plat::IGfxDevice* pD3DDevice = pDevice->GetD3DDevice();
  // The old viewport is restored only when it could be read; otherwise the zeroed structure would
  // be set as the viewport.
  const bool bSaved = pD3DDevice != nullptr && plat::GfxSucceeded(pD3DDevice->GetViewport(&saved));
  int32_t nPictureX = 0;
  int32_t nPictureY = 0;
  // Without a host the picture starts at 0, 0.
  if (IRoutineHost* pHost = GetRoutineHost()) pHost->GetPictureOrigin(&nPictureX, &nPictureY);
  const CGameData* pData = GetGameData();
  pDevice->SetViewport(pData->GetResolutionWidth(), pData->GetResolutionHeight(), nPictureX, nPictureY, 0.0f, 1.0f);

  if (pfnDraw != nullptr) pfnDraw();

  if (bSaved) {
    pDevice->SetViewport(static_cast<int32_t>(saved.Width), static_cast<int32_t>(saved.Height),
                         static_cast<int32_t>(saved.X), static_cast<int32_t>(saved.Y), saved.MinZ, saved.MaxZ);
  }
  pDevice->EndScene();
}

void CMainRoutine::DrawMoviePicture() { DrawMenuPicture(DrawMainRoutineMovieContents); }

int32_t CMainRoutine::Run() {
  // Quitting before the first frame skips everything, including the black frames at the end.
  if (IsMainRoutineQuitting()) {
    m_iResult = kRoutineResultQuit;
    return m_iResult;
  }
  CFrameTimer* pTimer = &GetFrameTimer();

  // A battle that could not be set up has ended already: only the black frames.
  if (!IsFinished()) {
    ClearInputState();
    RefreshBattleModeSwitches();
    UpdateInput();
    CGameModeState& mode = GetGameModeState();

    for (;;) {
      // Each pass updates first and draws near its end, so PresentFrame shows the picture drawn in
      // the pass before.
      Update();
      // Cleared just before the wait and the presentation, so that the test after PresentFrame
      // reacts only to a reset reported since then.
      SetDeviceResetFlag(false);
      WaitForNextFrame(pTimer, true);
      // Catch-up runs only in the battle phase, and only while frame skipping is on.
      if (GetGameData()->m_Settings.m_iFrameSkipOff != 0 || mode.TestFlags(kMainRoutineNoCatchUpBits)) {
        ResetFrameTimerPerFrame(pTimer);
      }
      PresentFrame();
      if (GetDeviceResetFlag()) {
        RecoverFromDeviceReset();
        SetDeviceResetFlag(false);
      }
      pTimer->catchingUp = false;
      if (IRoutineHost* pHost = GetRoutineHost()) pHost->PumpMessages();
      // The switches are refreshed before UpdateInput so that the new input is read in the mode,
      // menu or battle, that the current flags call for.
      RefreshBattleModeSwitches();
      UpdateInput();
      if (IsMainRoutineQuitting()) {
        m_iResult = kRoutineResultQuit;
        break;
      }
      // A result set in Update leaves here, before the commit, so requests posted in that same
      // pass start no further transition.
      if (IsFinished()) break;
      const int32_t nWanted = CommitPhaseRequests();
      Draw();
      SwitchPhase(nWanted);
      // Asked again because a transition can take long, for instance the battle start or the
      // sleeps after a movie, and a quit may come in meanwhile.
      if (IsMainRoutineQuitting()) {
        m_iResult = kRoutineResultQuit;
        break;
      }
    }
  }

  for (int i = 0; i < kMainRoutineBattleBlackFrames; ++i) PresentMainRoutineBlackFrame(pTimer);
  return m_iResult;
}

// --- phase requests and transitions ----------------------------------------------------

int32_t CMainRoutine::CommitPhaseRequests() {
  CGameModeState& mode = GetGameModeState();
  // Requests posted since the last commit take effect together here, once per pass, so flags do
  // not change halfway through an update by way of a request.
  mode.CommitRequests();
  return mode.GetRequestedPhase();
}

// Runs the work tied to a pair of old and new phase. A pair not named here, such as play to
// restart, only changes m_nPhase.
void CMainRoutine::SwitchPhase(int32_t nWanted) {
  if (nWanted == m_nPhase) return;
  const int32_t nFrom = m_nPhase;
  if (nWanted == kBattlePhasePlay) {
    switch (nFrom) {
      case kBattlePhaseLoading:
        SetLinkDataLoadingFlag(0);
        g_MainRoutineSteps.pfnStartBattle(*this);
        // Input gathered during the loading screen is dropped so that it does not act in the
        // battle's first frame.
        ClearInputState();
        break;
      case kBattlePhasePause:
        OnPauseClosed();
        break;
      case kBattlePhaseMovie:
        OnMovieEnded();
        break;
      case kBattlePhaseRestart:
        OnRestartDone();
        break;
      default:
        break;
    }
  } else if (nFrom == kBattlePhasePlay && nWanted == kBattlePhaseMovie) {
    OnMovieStarts();
  } else if (nFrom == kBattlePhasePlay && nWanted == kBattlePhasePause) {
    OnPauseOpened();
  } else if (nFrom == kBattlePhaseBriefing && nWanted == kBattlePhaseLoading) {
    OnBriefingClosed();
  } else if (nFrom == kBattlePhasePause && nWanted == kBattlePhaseRestart) {
    g_MainRoutineSteps.pfnRestartBattle(*this);
  }
  // Set last: the steps above still see the phase that is being left.
  m_nPhase = nWanted;
}

void CMainRoutine::OnPauseOpened() {
  MainRoutineLowerVolume(GetBattleSoundServices());
  StopAllVibration();
  if (IsMainRoutineChallenge()) {
    OpenTimedBattleMenu();
  } else {
    OpenPauseMenu(kPauseMenuInBattle);
  }
}

void CMainRoutine::OnPauseClosed() {
  IBattleSoundServices* pSound = GetBattleSoundServices();
  // A challenge uses the timed menu, so the pause menu's mode is looked at only in other battles.
  if (!IsMainRoutineChallenge() && IsMainRoutineBriefingMenu(GetPauseMenuMode())) {
    if (pSound != nullptr) pSound->StopBattleMusic(0);
    ServiceMainRoutineSoundDevice();
  }
  // Presses that worked the menu are forgotten, the switches are set from the committed flags, and
  // input is then read afresh, in that order, so the battle does not start from menu input.
  ResetInputRecords();
  RefreshBattleModeSwitches();
  UpdateInput();
  MainRoutineRestoreVolume(pSound);
  StartScreenFade(0, 0.0f);
}

void CMainRoutine::OnBriefingClosed() {
  if (IsMainRoutineBriefingMenu(GetPauseMenuMode())) {
    if (IBattleSoundServices* pSound = GetBattleSoundServices()) pSound->StopBattleMusic(0);
    ServiceMainRoutineSoundDevice();
  }
  // The loading screen begins in any case; only the music stop above depends on the menu's mode.
  BeginLoadingScreen();
}

void CMainRoutine::OnMovieStarts() {
  IBattleSoundServices* pSound = GetBattleSoundServices();
  // Saved before anything else touches the sound; OnMovieEnded starts this music again once the
  // volume is restored.
  if (pSound != nullptr) pSound->SaveAndStopMusic();
  MainRoutineLowerVolume(pSound);
  // The battle gives up its frame resources for the length of the movie; OnMovieEnded acquires
  // them again before the battle is next drawn.
  g_MainRoutineSteps.pfnReleaseFrameResources(*this);
  if (pSound != nullptr) pSound->OpenMovie(kMainRoutineKeepEventMovie);
}

void CMainRoutine::OnMovieEnded() {
  IBattleSoundServices* pSound = GetBattleSoundServices();
  if (pSound != nullptr) pSound->CloseMovie();
  ResetInputRecords();
  RefreshBattleModeSwitches();
  UpdateInput();
  g_MainRoutineSteps.pfnAcquireFrameResources(*this);
  ResetGroundCameraCells(GetBattleScreenObjects().pStageScene);
  g_MainRoutineSteps.pfnApplyStageVariantStart();
  StartScreenFade(0, kMainRoutineBattleFadeInSeconds);
  MainRoutineRestoreVolume(pSound);
  if (pSound != nullptr) pSound->RestartSavedMusic();
  // Three sleeps of 100 ms hold the main thread for at least 300 ms before the battle goes on.
  for (int i = 0; i < kMainRoutineAfterMovieSleeps; ++i) plat::Sleep(kMainRoutineAfterMovieSleepMs);
}

void CMainRoutine::OnRestartDone() {
  StartScreenFade(0, kMainRoutineBattleFadeInSeconds);
  ClearInputState();
  // A restart goes from pause to restart to play and never passes through OnPauseClosed, so the
  // volume lowered when the pause opened has to be restored here.
  MainRoutineRestoreVolume(GetBattleSoundServices());
}

void CMainRoutine::RecoverFromDeviceReset() {
  if (IBattleEffectServices* pEffects = GetBattleEffectServices()) {
    const int32_t nViewMode = pEffects->GetEnginePostEffectViewMode();
    // The post effects are made again in the view mode they had; modes from 2 up are left as they
    // are.
    if (nViewMode < 2) {
      pEffects->ReleaseEnginePostEffects();
      pEffects->CreateEnginePostEffects(nViewMode);
    }
  }
  // While the battle load runs, the effect hub's battle resources, the stage and the
  // saved frame copy belong to the job and are not touched from here.
  if (!IsBackgroundJobDone()) return;
  if (IBattleEffectServices* pEffects = GetBattleEffectServices()) pEffects->RebuildEffectDeviceResources();
  // The stage scene pointer is read only after the job test above, because the load sets it on the
  // job's thread.
  ResetGroundCameraCells(GetBattleScreenObjects().pStageScene);
  g_MainRoutineSteps.pfnRestoreCapturedFrame();
}

// --- free functions --------------------------------------------------------------------

void RefreshBattleModeSwitches() {
  const uint32_t dwFlags = GetGameModeState().GetFlags();
  const bool bPlayer1Menu = (dwFlags & (kGameModeFlagPause1 | kMainRoutineMenuInputBits)) != 0;
  const bool bPlayer2Menu = (dwFlags & (kGameModeFlagPause2 | kMainRoutineMenuInputBits)) != 0;
  // One player's pause puts both players into menu mode: with only the first pause bit set,
  // bPlayer1Menu is true, nMode becomes 0 and both entries are written as 0. With no menu bit set
  // both get 1.
  const int32_t nMode = (bPlayer1Menu || bPlayer2Menu) ? 0 : 1;
  int32_t* pnBattleMode = GetBattleMode();
  for (uint32_t p = 0; p < kPlayerCount; ++p) pnBattleMode[p] = nMode;
}

void ResetGroundCameraCells(CStageScene* pScene) {
  if (pScene == nullptr) return;
  for (Terrain::Landscape* pGround : pScene->m_apNearGround) {
    if (pGround == nullptr) continue;
    // No real cell has the index -1, so the ground keeps no camera cell from before the movie or
    // the device reset.
    pGround->m_nCamCellX = -1;
    pGround->m_nCamCellZ = -1;
  }
}

// Ties this class to the battle's routine number; it has to run before a battle is asked for by
// that number.
void RegisterBattleScreen() { RegisterRoutine<CMainRoutine>(kRoutineBattle); }
