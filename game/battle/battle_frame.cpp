#include "game/battle/battle_frame.h"

#include <cmath>

#include "actor/combat/actor_contacts.h"
#include "actor/scene/act_model_world.h"
#include "actor/action_mgr.h"
#include "app/application.h"
#include "app/frame_timer.h"
#include "app/input/input_system.h"
#include "app/save/game_data.h"
#include "app/screen_fade.h"
#include "ai/battle_world.h"
#include "ai/route/route_search.h"
#include "ai/unit_strategy_ai.h"
#include "battle/battle_setup.h"
#include "battle/core/game_mode_state.h"
#include "battle/events/event_manager.h"
#include "battle/services/battle_effect_services.h"
#include "battle/services/battle_sound_services.h"
#include "battle/troops/unit_member_spawner.h"
#include "game/battle/battle_draw.h"
#include "game/battle/battle_over.h"
#include "game/battle/battle_setup_screen.h"
#include "game/battle/main_routine.h"
#include "stage/stage_lifecycle.h"
#include "stage/world/stage_env.h"
#include "ui/hud/battle_hud_manager.h"
#include "view/camera/view_control_manager.h"
#include "view/core/view.h"
#include "view/core/view_set.h"

namespace {

// No pause may be asked while a demo, the battle's end, a movie, a time stop or an
// opening view runs.
constexpr uint32_t kFrameNoPauseFlags = kGameModeFlagDemo | kGameModeFlagHaltAll | kGameModeFlagBattleOver |
                                        kGameModeFlagMovie | kGameModeFlagMovieWanted | kGameModeFlagMovieEnded |
                                        kGameModeFlagTimeStop | kGameModeFlagFlyThrough |
                                        kGameModeFlagOpeningCamera;
// A demo battle also ends when the computer officers halt or the battle is decided.
constexpr uint32_t kFrameDemoEndFlags = kGameModeFlagHaltAll | kGameModeFlagBattleOver | kGameModeFlagLeaveBattle;
// The sound a key that ends a demo battle plays, and the fade to black after it.
constexpr uint32_t kFrameDemoKeySound = 16;
constexpr uint32_t kFrameSoundPriority = 60;
constexpr float kFrameDemoFadeSeconds = 0.25f;
constexpr int32_t kFrameFadeOut = 1;

bool FrameQuitting() {
  const CApplication* pApp = GetApplication();
  return pApp != nullptr && pApp->m_bQuit.load(std::memory_order_acquire);
}

bool FrameSkippingOff() {
  const CGameData* pData = GetGameData();
  return pData != nullptr && pData->m_Settings.m_iFrameSkipOff != 0;
}

bool TwoPlayers() { return GetGameModeState().TestFlags(kGameModeFlagTwoPlayers); }

// What is left owed after a battle frame ran.
void ConsumeOwedFrame(CFrameTimer& timer) {
  timer.accumulatedSeconds = 0.0f;
  if (timer.accumulatedFrames > kCatchUpThreshold) timer.accumulatedFrames -= 1.0f;
}

void SetFrameShown(bool bShown) {
  if (IBattleEffectServices* pEffects = GetBattleEffectServices()) pEffects->SetEffectFrameShown(bShown);
}

// --- the real steps ---------------------------------------------------------------

CActionMgr* FrameActionMgr() { return GetActiveActionMgr(); }

CActModelWorld* FrameModelWorld() {
  CActionMgr* pMgr = FrameActionMgr();
  return pMgr != nullptr ? pMgr->m_pModelWorld : nullptr;
}

void StepCheckUnitsNearPlayers() {
  if (CUnitMemberSpawner* pSpawner = GetUnitMemberSpawner()) pSpawner->Update();
}

void StepUpdateActionAi() {
  if (CBattleWorld* pWorld = GetBattleWorld()) pWorld->UpdateActionAi();
}

void StepUpdateWorldObjects() {
  if (CActionMgr* pMgr = FrameActionMgr()) pMgr->UpdateWorldObjects();
}

void StepUpdatePlayers() {
  if (CActionMgr* pMgr = FrameActionMgr()) pMgr->UpdatePlayers();
}

void StepUpdateActions() {
  if (CActionMgr* pMgr = FrameActionMgr()) pMgr->UpdateVisibility();
}

void StepStartModelFrame() {
  if (CActModelWorld* pModels = FrameModelWorld()) pModels->PostMotionUpdates();
}

void StepResolveActorContacts() {
  CActionMgr* pMgr = FrameActionMgr();
  if (pMgr == nullptr || pMgr->m_pModelWorld == nullptr || pMgr->m_pContacts == nullptr) return;
  const CActModelWorld& models = *pMgr->m_pModelWorld;
  ResolveActorContacts(pMgr->m_pContacts, models.m_pHead, models.m_pActorEnd, models.m_bPrevNear);
}

void StepTickActors() {
  if (CActionMgr* pMgr = FrameActionMgr()) pMgr->TickActors();
}

void StepModelWorld() {
  if (CActModelWorld* pModels = FrameModelWorld()) {
    pModels->PostNodeUpdates();
    pModels->PostRiderUpdates();
  }
}

void StepUpdateBattleWorld() {
  if (CBattleWorld* pWorld = GetBattleWorld()) pWorld->Update();
}

void StepRouteSearch() {
  if (g_pRouteSearch == nullptr) return;
  CBattleWorld* pWorld = GetBattleWorld();
  g_pRouteSearch->Step(pWorld != nullptr ? &pWorld->m_RouteCache : nullptr);
}

void StepUnitStrategyAi() { UpdateUnitStrategyAi(); }

void StepUpdateViewControl() {
  if (CViewControlManager* pCameras = GetViewControlManager()) pCameras->Update();
}

// The stage's visibility grid follows both players' cameras (the second only counts
// in split-screen play).
void StepStageUpdateVisibility() {
  CStageScene* pStage = GetBattleScreenObjects().pStageScene;
  CBattleViewSet* pViews = GetBattleViewSet();
  if (pStage == nullptr || pViews == nullptr) return;
  const CView* pView0 = pViews->GetPlayerView(0);
  const CView* pView1 = pViews->GetPlayerView(1);
  const S_VECTOR4 avEye[2] = {pView0->m_vEye, pView1->m_vEye};
  const S_VECTOR4 avTarget[2] = {pView0->m_vTarget, pView1->m_vTarget};
  StageUpdateVisibility(pStage, avEye, avTarget);
}

void StepUpdateHits() {
  if (CActionMgr* pMgr = FrameActionMgr()) pMgr->UpdateHits();
}

void StepEndActorFrame() {
  if (CActionMgr* pMgr = FrameActionMgr()) pMgr->EndFrame();
}

void StepEnvironment() {
  if (CStageEnvironment* pEnvironment = GetBattleScreenObjects().pEnvironment) pEnvironment->Step();
}

void StepStageUpdate(bool bLastCatchUp) {
  if (CStageScene* pStage = GetBattleScreenObjects().pStageScene) StageUpdate(pStage, bLastCatchUp);
}

void StepUpdateEventManager() {
  if (CEventManager* pManager = GetEventManager()) pManager->Update();
}

constexpr S_BATTLE_FRAME_STEPS kRealBattleFrameSteps = {
    &UpdateBattleOver,
    &StepCheckUnitsNearPlayers,
    &StepUpdateActionAi,
    &StepUpdateWorldObjects,
    &StepUpdatePlayers,
    &StepUpdateActions,
    &StepStartModelFrame,
    &StepResolveActorContacts,
    &StepTickActors,
    &StepModelWorld,
    &StepUpdateBattleWorld,
    &StepRouteSearch,
    &StepUnitStrategyAi,
    &StepUpdateViewControl,
    &StepStageUpdateVisibility,
    &StepUpdateHits,
    &StepEndActorFrame,
    &StepEnvironment,
    &StepStageUpdate,
    &BattleStateFrameStep,
    &StepUpdateEventManager,
    &UpdateBattleHud,
    &PrepareBattleView,
    &PrepareBattleHud,
    &IsAnyInputPressed,
};

S_BATTLE_FRAME_STEPS g_BattleFrameSteps = kRealBattleFrameSteps;

// The actors, the AI and the world of a frame that is neither frozen nor in a time
// stop.
void RunFullBattleFrame(CMainRoutine& routine, const S_BATTLE_FRAME_STEPS& s, uint32_t dwFlags) {
  const bool bOver = (dwFlags & kGameModeFlagBattleOver) != 0;
  PreUpdateBattle(routine);
  s.pfnUpdatePlayers();
  s.pfnUpdateActions();
  s.pfnStartModelFrame();
  s.pfnResolveActorContacts();
  s.pfnTickActors();
  s.pfnStepModelWorld();
  s.pfnUpdateBattleWorld();
  s.pfnStepRouteSearch();
  s.pfnUpdateUnitStrategyAi();
  // While the battle is over the cameras follow the actors' final poses, so they move
  // after the hits.
  if (!bOver) {
    s.pfnUpdateViewControl();
    s.pfnStageUpdateVisibility();
  }
  s.pfnUpdateHits();
  s.pfnEndActorFrame();
  if (bOver) {
    s.pfnUpdateViewControl();
    s.pfnStageUpdateVisibility();
  }
  s.pfnStepEnvironment();
  s.pfnStageUpdate(GetFrameTimer().lastCatchUpUpdate);
  if ((dwFlags & kGameModeFlagOpeningCamera) == 0) {
    s.pfnBattleRulesStep();
  } else {
    s.pfnUpdateEventManager();
  }
}

// A time stop: the actors move without the AI, the hits or the rules.
void RunTimeStopBattleFrame(CMainRoutine& routine, const S_BATTLE_FRAME_STEPS& s) {
  PreUpdateBattle(routine);
  s.pfnUpdatePlayers();
  s.pfnUpdateActions();
  s.pfnStartModelFrame();
  s.pfnResolveActorContacts();
  s.pfnTickActors();
  s.pfnStepModelWorld();
  s.pfnStageUpdateVisibility();
  s.pfnUpdateHits();
  s.pfnEndActorFrame();
  s.pfnUpdateViewControl();
  s.pfnStepEnvironment();
  s.pfnStageUpdate(GetFrameTimer().lastCatchUpUpdate);
}

// The exits of a player's battle: its end, the movie requests and the pause buttons.
void RunPlayBattleExits(CMainRoutine& routine, CGameModeState& mode) {
  const uint32_t dwFlags = mode.GetFlags();
  if ((dwFlags & kGameModeFlagLeaveBattle) != 0) {
    routine.m_iResult = 0;
  } else if ((dwFlags & kGameModeFlagMovieWanted) != 0) {
    if (IsScreenFadeFinished()) {
      mode.PostClearRequest(kGameModeFlagMovieWanted);
      mode.PostSetRequest(kGameModeFlagMovie);
    }
  } else if ((dwFlags & kGameModeFlagMovieEnded) != 0) {
    if (IsScreenFadeFinished()) mode.PostClearRequest(kGameModeFlagMovieEnded);
  } else if ((dwFlags & kFrameNoPauseFlags) == 0) {
    if ((GetInputRecord(0).pressed & InputBit(kInputBitPause)) != 0) {
      mode.PostSetRequest(kGameModeFlagPause1);
      // The timed battle menu shows this frame behind it.
      if ((dwFlags & kGameModeFlagChallenge) != 0) routine.m_bCaptureFrame = true;
    } else if ((dwFlags & kGameModeFlagTwoPlayers) != 0 &&
               (GetInputRecord(1).pressed & InputBit(kInputBitPause)) != 0) {
      mode.PostSetRequest(kGameModeFlagPause2);
    }
  }
}

// An attract-mode battle ends on a key once the opening fade is over (result 1) or
// after a minute of battle (result 0), each time after a short fade to black.
void RunDemoBattleExits(CMainRoutine& routine, const S_BATTLE_FRAME_STEPS& s, const CGameModeState& mode) {
  if (routine.m_nDemoState == 4) {
    if (IsScreenFadeFinished() && s.pfnIsAnyInputPressed()) {
      if (IBattleSoundServices* pSound = GetBattleSoundServices()) {
        pSound->PlaySoundEffect(kFrameDemoKeySound, 1.0f, kFrameSoundPriority);
      }
      StartScreenFade(kFrameFadeOut, kFrameDemoFadeSeconds);
      routine.m_nDemoState = 1;
    } else if (mode.m_dwFrame >= kDemoBattleFrames || mode.TestFlags(kFrameDemoEndFlags)) {
      StartScreenFade(kFrameFadeOut, kFrameDemoFadeSeconds);
      routine.m_nDemoState = 0;
    }
  } else if (IsScreenFadeFinished()) {
    routine.m_iResult = routine.m_nDemoState;
  }
}

}  // namespace

S_BATTLE_FRAME_STEPS& GetBattleFrameSteps() { return g_BattleFrameSteps; }
const S_BATTLE_FRAME_STEPS& GetDefaultBattleFrameSteps() { return kRealBattleFrameSteps; }
void ResetBattleFrameSteps() { g_BattleFrameSteps = kRealBattleFrameSteps; }

void CMainRoutine::UpdateBattlePhase() {
  const S_BATTLE_FRAME_STEPS& s = g_BattleFrameSteps;
  RunBattleFrames(*this);
  s.pfnPrepareBattleView(0);
  if (TwoPlayers()) s.pfnPrepareBattleView(1);
  s.pfnPrepareBattleHud();
}

void RunBattleFrames(CMainRoutine& routine) {
  CFrameTimer& timer = GetFrameTimer();
  float fOwed = timer.accumulatedFrames;
  timer.lastCatchUpUpdate = false;
  // A broken clock reading would never be paid off: it counts as one frame on time.
  if (!std::isfinite(fOwed)) {
    fOwed = 1.0f;
    timer.accumulatedFrames = 0.0f;
    timer.accumulatedSeconds = 0.0f;
  }

  if (FrameSkippingOff() || fOwed <= kCatchUpThreshold) {
    SetFrameShown(true);
    timer.catchUpCount = 1.0f;
    timer.catchingUp = false;
    timer.lastCatchUpUpdate = false;
    RunBattleFrame(routine);
    ConsumeOwedFrame(timer);
    return;
  }

  // Compared before the conversion so that a huge owed count never overflows it.
  int32_t nFrames = fOwed >= static_cast<float>(kCatchUpDropFrames) ? kCatchUpDropFrames
                                                                     : static_cast<int32_t>(fOwed);
  timer.catchUpCount = fOwed;
  timer.catchingUp = true;
  if (nFrames > kCatchUpDropFrames - 1) {
    // A long stall: the owed time is dropped rather than paid in a burst.
    const bool bResetAfterCall = timer.resetAfterCall;
    timer.resetAfterCall = true;
    WaitForNextFrame(&timer, false);
    timer.resetAfterCall = bResetAfterCall;
    timer.accumulatedSeconds = 0.0f;
    timer.accumulatedFrames = 0.0f;
    timer.lastCatchUpUpdate = false;
    timer.catchUpCount = static_cast<float>(kCatchUpBurstFrames);
    timer.catchingUp = true;
    nFrames = kCatchUpBurstFrames;
  }

  // The frames before the last are not shown: the effects skip what only a shown frame
  // needs.
  SetFrameShown(false);
  bool bStopped = false;
  for (int32_t i = 0; i < nFrames - 1; ++i) {
    RunBattleFrame(routine);
    UpdateInput();
    ConsumeOwedFrame(timer);
    if (FrameQuitting() || routine.IsFinished() || routine.CommitPhaseRequests() != routine.m_nPhase) {
      bStopped = true;
      break;
    }
  }
  SetFrameShown(true);
  if (bStopped) return;
  timer.lastCatchUpUpdate = true;
  RunBattleFrame(routine);
  ConsumeOwedFrame(timer);
  timer.catchingUp = false;
  timer.lastCatchUpUpdate = false;
}

void RunBattleFrame(CMainRoutine& routine) {
  const S_BATTLE_FRAME_STEPS& s = g_BattleFrameSteps;
  CGameModeState& mode = GetGameModeState();
  // The frame's kind is read once, so that a step changing the word cannot run the
  // cameras twice or not at all.
  const uint32_t dwFlags = mode.GetFlags();
  if ((dwFlags & kGameModeFlagFlyThrough) == 0) {
    if ((dwFlags & kGameModeFlagTimeStop) == 0) {
      RunFullBattleFrame(routine, s, dwFlags);
    } else {
      RunTimeStopBattleFrame(routine, s);
    }
  } else {
    // The opening fly-through: camera and scenery only.
    s.pfnUpdateViewControl();
    s.pfnStepEnvironment();
    s.pfnStageUpdateVisibility();
    s.pfnStageUpdate(GetFrameTimer().lastCatchUpUpdate);
  }
  if (IBattleSoundServices* pSound = GetBattleSoundServices()) pSound->UpdateBattleSoundManager();
  UpdateBattleEffects();
  s.pfnUpdateBattleHud();

  if (!mode.TestFlags(kGameModeFlagDemo)) {
    RunPlayBattleExits(routine, mode);
  } else {
    RunDemoBattleExits(routine, s, mode);
  }
  UpdateScreenFade();
}

void PreUpdateBattle(CMainRoutine& routine) {
  const S_BATTLE_FRAME_STEPS& s = g_BattleFrameSteps;
  const CGameModeState& mode = GetGameModeState();
  if (mode.TestFlags(kGameModeFlagBattleOver)) s.pfnUpdateBattleOver(routine);
  if (!mode.TestFlags(kGameModeFlagBattleOver | kGameModeFlagTimeStop | kGameModeFlagFlyThrough)) {
    s.pfnCheckUnitsNearPlayers();
    s.pfnUpdateActionAi();
  }
  if (!mode.TestFlags(kGameModeFlagFlyThrough)) s.pfnUpdateWorldObjects();
}

void UpdateBattleEffects() {
  IBattleEffectServices* pEffects = GetBattleEffectServices();
  if (pEffects == nullptr) return;
  pEffects->UpdateEffectHub();
  const CFrameTimer& timer = GetFrameTimer();
  const bool bShown = timer.lastCatchUpUpdate || !timer.catchingUp;
  if (!GetGameModeState().TestFlags(kGameModeFlagTimeStop) && bShown) pEffects->StepPostEffectControl();
  pEffects->StepEffectView(0);
  if (TwoPlayers()) pEffects->StepEffectView(1);
}
