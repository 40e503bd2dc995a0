#include "game/battle/battle_setup_screen.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "actor/core/act_snapshot.h"
#include "actor/action_mgr.h"
#include "actor/kinds/act_items.h"
#include "actor/kinds/act_spawn.h"
#include "app/application.h"
#include "app/core/background_job.h"
#include "app/core/game_heap.h"
#include "app/routine.h"
#include "app/save/game_data.h"
#include "app/save/interim_save.h"
#include "app/screen_fade.h"
#include "ai/battle_ai_load.h"
#include "ai/battle_world.h"
#include "ai/battle_world_snapshot.h"
#include "ai/route/route_search.h"
#include "ai/rules/battle_requests.h"
#include "battle/battle_setup.h"
#include "battle/core/battle_state.h"
#include "battle/core/battle_task_scheduler.h"
#include "battle/core/game_mode_state.h"
#include "battle/events/event_manager.h"
#include "battle/events/gimmick_pack.h"
#include "battle/save/battle_snapshot.h"
#include "effect/effect_hub.h"
#include "battle/services/battle_effect_services.h"
#include "battle/services/battle_sound_services.h"
#include "battle/troops/player_info.h"
#include "battle/troops/unit_member_spawner.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/debug_print.h"
#include "game/battle/main_routine.h"
#include "screens/battle_menus.h"
#include "stage/stage_lifecycle.h"
#include "stage/world/stage_env.h"
#include "stage/world/stage_scene.h"
#include "stage/world/stage_texture_set.h"
#include "ui/hud/battle_hud_manager.h"
#include "ui/text/subtitle_layer.h"
#include "view/camera/view_control_manager.h"
#include "view/core/view_set.h"

namespace {

// The movie player's modes by battle kind.
constexpr int32_t kSetupMovieModeDemo = 0;
constexpr int32_t kSetupMovieModeOnePlayer = 1;
constexpr int32_t kSetupMovieModeTwoPlayers = 2;
constexpr float kStartFadeSeconds = 0.25f;
constexpr int32_t kStartFadeIn = 0;

CEventManager* g_pSetupEventManager = nullptr;

// The set-up's objects that live behind the menu and sound seams and so have no
// pointer here: the tear-down frees only those the set-up made.
struct S_SETUP_SEAM_OBJECTS {
  bool bMoviePlayer = false;
  bool bLoadingScreen = false;
  bool bPauseMenu = false;
  bool bTimedMenu = false;
};
S_SETUP_SEAM_OBJECTS g_SetupSeamObjects;

bool IsSetupQuitting() {
  const CApplication* pApp = GetApplication();
  return pApp != nullptr && pApp->m_bQuit.load(std::memory_order_acquire);
}

bool SetupFailed(const char* pszWhat) {
  zeb2::DebugPrintf("SetupBattleScreen: %s could not be made; the battle ends\n", pszWhat);
  GetBattleScreenObjects().bFailed = true;
  return false;
}

// The battle's action manager, never the menu scenes' one that GetActiveActionMgr
// falls back to.
CActionMgr* FindBattleActionMgr() {
  CActionMgr* pActive = GetActiveActionMgr();
  SetBattleActionMgr(nullptr);
  CActionMgr* pMenus = GetActiveActionMgr();
  SetBattleActionMgr(pActive == pMenus ? nullptr : pActive);
  return pActive == pMenus ? nullptr : pActive;
}

// The players' per-battle steps: the records refreshed, the players' officers entered
// (the actors' player step; nothing when resuming, the actors' restore brings them).
void RunPlayerBattleSteps() {
  CPlayerInfo& info = GetPlayerInfo();
  RefreshPlayerRecords(&info);
  EnterPlayerOfficers(&info);
}

void CheckUnitsNearPlayers() {
  if (CUnitMemberSpawner* pSpawner = GetUnitMemberSpawner()) pSpawner->CheckAllUnitsNearPlayers();
}

void RestoreStageObjectsStep() { GetGameData()->m_InterimSave.Restore(kInterimSaveStage); }

void RestoreStageManagersStep() {
  const CInterimSave& save = GetGameData()->m_InterimSave;
  save.Restore(kInterimSaveStageBaseManager);
  save.Restore(kInterimSaveStageBoatManager);
  save.Restore(kInterimSaveStageFurtherManager);
}

// The side events as saved with the AI world, each put in range: its own side, a kind
// of 1 to 7 (7 none), a gauge of at most 9,000.
void RestoreSideEventsStep() {
  CBattleWorld* pWorld = GetBattleWorld();
  const CInterimSave& save = GetGameData()->m_InterimSave;
  if (pWorld == nullptr || !save.IsValid()) return;
  uint32_t dwSize = 0;
  const uint8_t* pbySection = save.GetSection(kInterimSaveBattleWorld, &dwSize);
  if (pbySection == nullptr || dwSize < sizeof(S_BATTLE_WORLD_SNAPSHOT)) return;
  constexpr size_t kOffset = offsetof(S_BATTLE_WORLD_SNAPSHOT, m_SideEvent);
  for (uint32_t s = 0; s < kSideCount; ++s) {
    S_SIDE_EVENT event;
    std::memcpy(&event, pbySection + kOffset + s * sizeof(S_SIDE_EVENT), sizeof(event));
    event.m_bySide = static_cast<uint8_t>(s);
    if (event.m_byKind < 1 || event.m_byKind > kAiNoSideEvent) event.m_byKind = static_cast<uint8_t>(kAiNoSideEvent);
    if (event.m_dwGauge > 9000) event.m_dwGauge = 9000;
    pWorld->m_SideEvent[s] = event;
  }
}

void RestoreCountdownsStep() { CBattleTaskScheduler::GetInstance().RestoreCountdowns(); }

// The actors' piece read back, then the saved horses (a player's spawn mounts the horse
// saved under it and finds its own), the saved officers' bodies with the players among
// them (each takes its saved stats and gauges as it is spawned), then the items that lay
// on the field.
void RestoreActorsStep() {
  GetGameData()->m_InterimSave.Restore(kInterimSaveActors);
  const S_ACT_SNAPSHOT& piece = GetActSnapshot().m_Image;
  RestoreSavedHorses(piece);
  RestoreSavedOfficersFromInterimSave();
  RestoreSavedItems(piece);
  // The players come back with their saved charge and gauge: taken as already seen, so
  // that the resume shows no change effect.
  if (CEffectHub* pHub = GetEffectHub()) pHub->GetActionEffects()->SyncPlayerState();
}

S_BATTLE_RESUME_STEPS g_BattleResumeSteps = GetDefaultBattleResumeSteps();

void ReleaseSetupMenus() {
  S_SETUP_SEAM_OBJECTS& seam = g_SetupSeamObjects;
  if (seam.bTimedMenu) DestroyTimedBattleMenu();
  if (seam.bPauseMenu) ReleasePauseMenu();
  seam.bTimedMenu = seam.bPauseMenu = false;
}

// The geometry and programs the battle left bound on the device; texture stages stay.
void ReleaseBattleDeviceBindings() {
  zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
  if (pDevice == nullptr) return;
  pDevice->SetVertexDeclaration(nullptr);
  for (uint32_t i = 0; i < zeb2::CDX9GraphicsDevice::kMaxStreams; ++i) pDevice->SetStreamSource(i, nullptr, 0, 0);
  pDevice->SetIndexStream(nullptr);
  pDevice->SetPixelShader(nullptr);
  pDevice->SetVertexShader(nullptr);
}

}  // namespace

S_BATTLE_SCREEN_OBJECTS& GetBattleScreenObjects() {
  static S_BATTLE_SCREEN_OBJECTS objects;
  return objects;
}

CEventManager* CreateEventManager() {
  if (g_pSetupEventManager == nullptr) g_pSetupEventManager = MakeInHeap<CEventManager>();
  SetEventManager(g_pSetupEventManager);
  return g_pSetupEventManager;
}

void DestroyEventManager() {
  if (g_pSetupEventManager == nullptr) return;
  if (GetEventManager() == g_pSetupEventManager) SetEventManager(nullptr);
  g_pSetupEventManager->EndBattle();
  DestroyInHeap(&g_pSetupEventManager);
}

S_BATTLE_RESUME_STEPS GetDefaultBattleResumeSteps() {
  return S_BATTLE_RESUME_STEPS{&RestoreStageObjectsStep, &RestoreStageManagersStep, &RestoreSideEventsStep,
                               &RestoreCountdownsStep, &RestoreActorsStep};
}

S_BATTLE_RESUME_STEPS& GetBattleResumeSteps() { return g_BattleResumeSteps; }

bool SetupBattleScreen(S_BATTLE_ARGS* pArgs) {
  S_BATTLE_SCREEN_OBJECTS& objects = GetBattleScreenObjects();
  objects.bFailed = false;
  const bool bResume = pArgs != nullptr && pArgs->resume;
  const bool bDemo = pArgs != nullptr && pArgs->demo;
  CGameModeState& mode = GetGameModeState();
  mode.BeginBattle(bResume, bDemo);

  if (!CBattleWorld::Create()) return SetupFailed("the AI world");
  GetBattleWorld()->Init();
  if (!CBattleTaskScheduler::GetInstance().SetStorage(nullptr, CBattleTaskScheduler::kBuiltInCount)) {
    return SetupFailed("the battle task table");
  }
  GetGimmickPack().ClearPending();

  CEventManager* pEvents = CreateEventManager();
  if (pEvents == nullptr) return SetupFailed("the event manager");
  pEvents->Init();

  if (CreateBattleState() == nullptr) return SetupFailed("the battle state");
  // A battle without its scenario would have no sides, troops or bases.
  if (!SetupBattle()) return SetupFailed("the battle from its scenario and area files");

  const int32_t nMovieMode = mode.TestFlags(kGameModeFlagDemo)         ? kSetupMovieModeDemo
                             : mode.TestFlags(kGameModeFlagTwoPlayers) ? kSetupMovieModeTwoPlayers
                                                                       : kSetupMovieModeOnePlayer;
  const bool bSubtitles = GetGameData()->m_Settings.m_iSubtitlesOff == 0;
  if (IBattleSoundServices* p = GetBattleSoundServices()) p->ResetMoviePlayer(nMovieMode, bSubtitles);
  g_SetupSeamObjects.bMoviePlayer = true;

  if (CSubtitleLayer::Create() == nullptr) return SetupFailed("the subtitle layer");

  if (!CBattleRequestBlock::Create()) return SetupFailed("the request block");
  CBattleRequestBlock* pRequests = GetBattleRequestBlock();
  pRequests->ResetRequests();
  ClearTroopOrderTexts(pRequests);
  if (!IsSetupQuitting()) {
    const CBattleWorld& world = *GetBattleWorld();
    const S_ORDER_TEXT_RECORDS records{world.m_TroopAi, world.m_UnitAi, world.m_Census};
    for (uint32_t t = 0; t < CBattleRequestBlock::kTextCount; ++t) BuildTroopOrderTexts(t, pRequests, records);
    // A resumed battle shows its troops' actions from its restored records at once.
    for (uint32_t t = 0; t < kTroopCount; ++t) UpdateTroopActionState(t, records);
  }

  if (CreateBattleViewSet() == nullptr) return SetupFailed("the view set");

  if (!CreateLoadingScreen()) return SetupFailed("the loading screen");
  g_SetupSeamObjects.bLoadingScreen = true;
  if (mode.TestFlags(kGameModeFlagChallenge)) {
    if (!CreateTimedBattleMenu()) return SetupFailed("the timed battle menu");
    g_SetupSeamObjects.bTimedMenu = true;
  } else {
    if (!CreatePauseMenu()) return SetupFailed("the pause menu");
    g_SetupSeamObjects.bPauseMenu = true;
  }

  if (!StartBackgroundJob(&LoadBattleJob)) return SetupFailed("the battle load's job");
  return true;
}

void CMainRoutine::StartBattle() {
  CGameModeState& mode = GetGameModeState();
  const bool bResume = mode.TestFlags(kGameModeFlagResume);
  const bool bQuitting = IsSetupQuitting();
  mode.ClearFlagBits(kGameModeFlagSetup);

  RunPlayerBattleSteps();
  if (!bResume) {
    CheckUnitsNearPlayers();
  } else {
    const S_BATTLE_RESUME_STEPS& steps = g_BattleResumeSteps;
    steps.pfnStageObjects();
    steps.pfnStageManagers();
    steps.pfnSideEvents();
    steps.pfnCountdowns();
    steps.pfnActors();
  }
  // Which battle starts and from what frame: a resumed battle goes on from the frame its
  // interim save was made on.
  char szLine[96];
  std::snprintf(szLine, sizeof(szLine), "battle: scenario %d %s at battle frame %u", static_cast<int>(mode.m_nScenario),
                bResume ? "resumed from the interim save" : "started", static_cast<unsigned>(mode.m_dwFrame));
  LogApplicationStep(szLine);

  StartBattleHudMinimap();
  if (IBattleEffectServices* p = GetBattleEffectServices()) p->BeginBattleEffectSteps();
  if (!bQuitting) {
    if (IBattleSoundServices* p = GetBattleSoundServices()) p->UpdateBattleSoundManager();
  }

  if (CViewControlManager* pCameras = GetViewControlManager()) {
    for (uint32_t i = 0; i < 2; ++i) pCameras->m_aPlayerCamera[i].Reset(i);
    for (uint32_t i = 0; i < 2; ++i) pCameras->m_aGameOver[i].Load(i);
  }

  if (CBattleState* pState = GetBattleState()) pState->m_Mission.StartRequestedMusic();
  StartScreenFade(kStartFadeIn, kStartFadeSeconds);

  if (!mode.TestFlags(kGameModeFlagChallenge) && !bResume) {
    const bool bOpeningFlight = !mode.TestFlags(kGameModeFlagTwoPlayers) && !mode.TestFlags(kGameModeFlagDemo);
    mode.SetFlagBits(bOpeningFlight ? kGameModeFlagFlyThrough : kGameModeFlagOpeningCamera);
  }
  mode.ClearFlagBits(kGameModeFlagResume);
  if (!bQuitting) AcquireFrameResources();
  m_bBattleStarted = true;
}

void CMainRoutine::RestartBattle() {
  ReleaseFrameResources();
  CGameModeState& mode = GetGameModeState();
  mode.BeginRestart();

  CBattleTaskScheduler& scheduler = CBattleTaskScheduler::GetInstance();
  scheduler.SetStorage(scheduler.GetEntries(), CBattleTaskScheduler::kBuiltInCount);
  GetGimmickPack().ClearPending();

  if (CEventManager* pEvents = GetEventManager()) pEvents->Reset();
  ::RestartBattle();
  // The AI world made like a fresh one after the battle state's tasks are registered.
  RestartBattleAi();
  if (CActionMgr* pMgr = FindBattleActionMgr()) pMgr->RestartBattle();
  if (CStageScene* pStage = GetBattleScreenObjects().pStageScene) StageRestart(pStage);
  mode.SetFlagBits(kGameModeFlagStageLoaded);
  if (CUnitMemberSpawner* pSpawner = GetUnitMemberSpawner()) pSpawner->BuildSurfaceKindBitmaps();
  GetGimmickPack().RunPending();
  RestartBattleHud();
  if (CViewControlManager* pCameras = GetViewControlManager()) {
    for (uint32_t i = 0; i < 2; ++i) pCameras->m_aPlayerCamera[i].Reset(i);
  }
  if (IBattleEffectServices* p = GetBattleEffectServices()) p->RestartBattleEffects();

  mode.ClearFlagBits(kGameModeFlagSetup);
  // The restarted battle's players need their officers again, as at the start.
  RunPlayerBattleSteps();
  CheckUnitsNearPlayers();
  AcquireFrameResources();
}

void TeardownBattle() {
  S_BATTLE_SCREEN_OBJECTS& objects = GetBattleScreenObjects();

  if (IBattleEffectServices* p = GetBattleEffectServices()) p->EndBattleEffects();
  if (IBattleSoundServices* p = GetBattleSoundServices()) p->DestroyBattleSoundManager();
  if (CViewControlManager* pCameras = GetViewControlManager()) pCameras->EndBattle();
  ReleaseBattleHud();

  if (objects.pStageScene != nullptr) {
    StageTerm(objects.pStageScene);
    if (CStageScene::Get() == objects.pStageScene) CStageScene::Destroy();
    objects.pStageScene = nullptr;
  }
  // The stage's render record points at objects freed below.
  SetStageRender(S_STAGE_RENDER{});
  DestroyInHeap(&objects.pEnvironment);

  if (CActionMgr* pMgr = FindBattleActionMgr()) {
    pMgr->EndBattle();
    CActionMgr::Delete(pMgr);
  }
  // The actors' link to the battle state freed below.
  SetActBattleState(nullptr);
  SetActBattleRunning(false);
  CRouteSearch::Destroy();
  ReleaseBattleScene();
  ReleaseStageTextureSet();
  objects.pTextureSet = nullptr;

  ReleaseSetupMenus();
  if (g_SetupSeamObjects.bLoadingScreen) DestroyLoadingScreen();
  g_SetupSeamObjects.bLoadingScreen = false;
  DestroyBattleViewSet();
  CBattleRequestBlock::Destroy();
  if (g_SetupSeamObjects.bMoviePlayer) {
    if (IBattleSoundServices* p = GetBattleSoundServices()) p->CloseMovie();
  }
  g_SetupSeamObjects.bMoviePlayer = false;
  CSubtitleLayer::Release();

  if (GetBattleState() != nullptr) {
    ReleaseBattleWork();
    DestroyBattleState();
  }
  DestroyEventManager();
  CBattleTaskScheduler::GetInstance().ReleaseStorage();
  CBattleWorld::Destroy();
  ReleaseBattleDeviceBindings();
}
