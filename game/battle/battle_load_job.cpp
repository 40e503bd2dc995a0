#include "game/battle/battle_load_job.h"

#include "actor/action_mgr.h"
#include "app/core/background_job.h"
#include "app/core/game_heap.h"
#include "app/game_flow.h"
#include "app/game_systems.h"
#include "app/loading_progress.h"
#include "app/save/game_data.h"
#include "ai/battle_ai_load.h"
#include "ai/route/route_search.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/events/gimmick_pack.h"
#include "battle/rules/stage_start.h"
#include "battle/services/battle_effect_services.h"
#include "battle/services/battle_sound_services.h"
#include "battle/troops/unit_member_spawner.h"
#include "effect/effect_hub.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/scene/battle_light_set.h"
#include "engine/scene/material_shader_table.h"
#include "engine/system/debug_print.h"
#include "game/battle/battle_draw.h"
#include "game/battle/battle_setup_screen.h"
#include "game/battle/main_routine.h"
#include "stage/stage_lifecycle.h"
#include "stage/world/stage_env.h"
#include "stage/world/stage_scene.h"
#include "stage/world/stage_texture_set.h"
#include "ui/hud/battle_hud_manager.h"
#include "view/camera/view_control_manager.h"
#include "view/stage_draw/battle_render_targets.h"
#include "view/stage_draw/battle_shadow_map.h"

S_BATTLE_LOAD_OPTIONS& GetBattleLoadOptions() {
  static S_BATTLE_LOAD_OPTIONS options;
  return options;
}

namespace {

bool IsTwoPlayerBattle() { return GetGameModeState().TestFlags(kGameModeFlagTwoPlayers); }

// An object the battle needs could not be made: the load stops and the routine ends
// the battle with a failure.
bool FailBattleLoad(const char* pszWhat) {
  zeb2::DebugPrintf("battle load: %s could not be made; the battle is abandoned\n", pszWhat);
  GetBattleScreenObjects().bFailed = true;
  return false;
}

// --- the load's steps; false ends the load ------------------------------------------------

bool LoadStepGameFlow() {
  // The game flow is built on first use; the stage and scenario come from it.
  return GetGameFlow() != nullptr || FailBattleLoad("the game flow");
}

bool LoadStepStageTextures() {
  CStageTextureSet* pSet = CreateStageTextureSet();
  if (pSet == nullptr) return FailBattleLoad("the stage texture set");
  GetBattleScreenObjects().pTextureSet = pSet;
  // A texture file that does not load leaves its slot empty: the stage draws without
  // it, which is no reason to abandon the battle.
  if (!LoadStageTextures() && !IsBackgroundJobStopRequested()) {
    zeb2::DebugPrintf("battle load: the stage textures did not all load\n");
  }
  return true;
}

bool LoadStepScene() {
  if (!SetupBattleScene()) return false;
  if (IsBackgroundJobStopRequested()) return false;
  return CRouteSearch::Create() || FailBattleLoad("the route search");
}

bool LoadStepActorsAndStageObjects() {
  S_BATTLE_SCREEN_OBJECTS& objects = GetBattleScreenObjects();
  CActionMgr* pMgr = CActionMgr::Create();
  if (pMgr == nullptr) return FailBattleLoad("the action manager");
  SetActBattleState(GetBattleState());
  pMgr->StartBattle(zeb2::CDX9GraphicsDevice::GetInstance(), objects.pShaderTable);
  if (IsBackgroundJobStopRequested()) return false;
  if (objects.pEnvironment == nullptr) objects.pEnvironment = MakeInHeap<CStageEnvironment>();
  if (objects.pEnvironment == nullptr) return FailBattleLoad("the stage environment");
  if (objects.pStageScene == nullptr) {
    objects.pStageScene = CStageScene::Get() != nullptr ? CStageScene::Get() : CStageScene::Create();
  }
  return objects.pStageScene != nullptr || FailBattleLoad("the stage scene");
}

bool LoadStepEnvironment() {
  GetBattleScreenObjects().pEnvironment->Setup(GetGameFlow()->m_iStage);
  return true;
}

bool LoadStepStage() {
  S_BATTLE_SCREEN_OBJECTS& objects = GetBattleScreenObjects();
  CBattleViewSet* pViews = GetBattleViewSet();
  S_STAGE_RENDER render;
  render.pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
  render.pScene = pViews != nullptr ? pViews->m_pBattleScene : nullptr;
  render.pTable = objects.pShaderTable;
  render.pAllocator = GetGameHeap().GetEngineAllocator();
  render.apMaterials[0] = objects.pTextureSet->GetSlot(CStageTextureSet::kSlotObjects);
  render.apMaterials[1] = objects.pTextureSet->GetSlot(CStageTextureSet::kSlotStreamWater);
  render.pEnvironment = objects.pEnvironment;
  render.pShadowMap = objects.pShadowMap;
  SetStageRender(render);
  if (!StageInit(objects.pStageScene)) {
    if (IsBackgroundJobStopRequested()) return false;
    return FailBattleLoad("the stage");
  }
  // Written by the job while the main thread only serves the hand-overs.
  GetGameModeState().SetFlagBits(kGameModeFlagStageLoaded);
  return true;
}

bool LoadStepBattleStart() {
  InitStageGimmickValues();
  if (CUnitMemberSpawner* pSpawner = GetUnitMemberSpawner()) pSpawner->BuildSurfaceKindBitmaps();
  return true;
}

bool LoadStepGimmicks() {
  GetGimmickPack().RunPending();
  const CBattleState* pState = GetBattleState();
  if (GetGameModeState().TestFlags(kGameModeFlagResume) && pState != nullptr &&
      pState->m_Mission.m_bStageVariant != 0) {
    ApplyStageVariantStart();
  }
  return true;
}

// The AI's part in one: the routes built in full, the AI data (or the resumed battle's
// rebuild), the bases' gates and garrisons, the side plans and the rule tasks, in the
// order their readers need.
bool LoadStepAi() {
  LoadBattleAi();
  return true;
}

bool LoadStepHud() {
  InitBattleHud();
  return true;
}

bool LoadStepCameras() {
  if (CViewControlManager* pCameras = GetViewControlManager()) {
    pCameras->StartBattle();
  } else {
    zeb2::DebugPrintf("battle load: no camera control; the players' cameras stay unbound\n");
  }
  return true;
}

bool LoadStepSound() {
  if (IBattleSoundServices* p = GetBattleSoundServices()) p->CreateBattleSoundManager();
  return true;
}

bool LoadStepEffects() {
  if (IBattleEffectServices* p = GetBattleEffectServices()) p->StartBattleEffects();
  return true;
}

struct S_BATTLE_LOAD_STEP {
  bool (*pfnRun)();
  int32_t nProgress;  // the loading progress once the step has run
};
// Steps 9 to 11 (routes, bases and rule tasks, AI data) are the AI's one load call;
// the progress still passes through each of their values.
constexpr S_BATTLE_LOAD_STEP kBattleLoadSteps[] = {
    {&LoadStepGameFlow, 1},
    {&LoadStepStageTextures, 5},
    {&LoadStepScene, 6},
    {&LoadStepActorsAndStageObjects, 7},
    {&LoadStepEnvironment, 8},
    {&LoadStepStage, 23},
    {&LoadStepBattleStart, 24},
    {&LoadStepGimmicks, 25},
    {&LoadStepAi, 26},
    {nullptr, 27},
    {nullptr, 28},
    {&LoadStepHud, 29},
    {&LoadStepCameras, 30},
    {&LoadStepSound, 31},
    {&LoadStepEffects, kLoadingProgressComplete},
};

}  // namespace

void LoadBattleJob() {
  const S_BATTLE_LOAD_OPTIONS& options = GetBattleLoadOptions();
  int32_t nStep = 0;
  for (const S_BATTLE_LOAD_STEP& step : kBattleLoadSteps) {
    ++nStep;
    if (IsBackgroundJobStopRequested()) return;
    if (step.pfnRun != nullptr && !step.pfnRun()) return;
    if (IsBackgroundJobStopRequested()) return;
    SetLoadingProgress(step.nProgress);
    if (options.pfnStepDone != nullptr) options.pfnStepDone(nStep);
  }
}

bool SetupBattleScene() {
  S_BATTLE_SCREEN_OBJECTS& objects = GetBattleScreenObjects();
  CBattleViewSet* pViews = GetBattleViewSet();
  if (pViews == nullptr) return FailBattleLoad("the view set");
  // The scene takes a reference on the device object, which the main thread's drawing
  // counts too.
  BeginJobDeviceAccess();
  const bool bScene = pViews->Setup(GetBattleLoadOptions().dwSceneBytes, IsTwoPlayerBattle());
  EndJobDeviceAccess();
  if (!bScene) return FailBattleLoad("the battle scene");

  if (objects.pShaderTable == nullptr) objects.pShaderTable = MakeInHeap<zeb2::CMaterialShaderTable>();
  if (objects.pShaderTable == nullptr) return FailBattleLoad("the material shader table");
  objects.pShaderTable->Init(pViews->m_pBattleScene);

  if (objects.pLightSet == nullptr) objects.pLightSet = MakeInHeap<zeb2::CBattleLightSet>();
  if (objects.pLightSet == nullptr) return FailBattleLoad("the light set");
  const CGameData* pData = GetGameData();
  const int32_t nDistance = pData != nullptr ? pData->m_Settings.m_iViewDistance : 0;
  objects.pLightSet->Setup(static_cast<uint32_t>(nDistance < 0 ? 0 : nDistance));
  // The views' fog blocks the effects register and draw with.
  if (CEffectHub* pHub = GetEffectHub()) pHub->SetViewLightSet(objects.pLightSet);

  if (objects.pShadowMap == nullptr) objects.pShadowMap = MakeInHeap<CBattleShadowMap>();
  if (objects.pShadowMap == nullptr) return FailBattleLoad("the stage shadow map");
  S_BATTLE_SHADOW_CONTEXT shadow{};
  shadow.pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
  shadow.pScene = pViews->m_pBattleScene;
  shadow.pAllocator = GetGameHeap().GetEngineAllocator();
  shadow.pTable = objects.pShaderTable;
  shadow.pLights = objects.pLightSet;
  shadow.dwPixelShaderMajor = GetPixelShaderMajorVersion();
  // Loads the shadow libraries from file 298 on and enters their shaders in the table.
  objects.pShadowMap->Create(shadow);

  // A copy from an earlier battle's capture is not this battle's picture.
  ForgetSavedFrameCopy();
  return true;
}

void ReleaseBattleScene() {
  S_BATTLE_SCREEN_OBJECTS& objects = GetBattleScreenObjects();
  FreeSavedFrameCopy();
  // The stage no longer draws with what goes below.
  S_STAGE_RENDER render = GetStageRender();
  if (render.pShadowMap == objects.pShadowMap) render.pShadowMap = nullptr;
  if (render.pTable == objects.pShaderTable) render.pTable = nullptr;
  SetStageRender(render);
  DestroyInHeap(&objects.pShadowMap);
  if (CEffectHub* pHub = GetEffectHub()) pHub->SetViewLightSet(nullptr);
  DestroyInHeap(&objects.pLightSet);
  if (objects.pShaderTable != nullptr) objects.pShaderTable->Release();
  DestroyInHeap(&objects.pShaderTable);
  if (CBattleViewSet* pViews = GetBattleViewSet()) pViews->ReleaseBattleScene();
}

void CMainRoutine::AcquireFrameResources() {
  if (m_bFrameResourcesHeld) return;
  m_bFrameResourcesHeld = true;
  const bool bTwoPlayers = IsTwoPlayerBattle();
  if (CActionMgr* pMgr = GetActiveActionMgr(); pMgr != nullptr && !pMgr->CreateBattleBuffers(true)) {
    zeb2::DebugPrintf("battle: the action manager's frame buffers could not all be made\n");
  }
  if (CBattleState* pState = GetBattleState(); pState != nullptr && pState->m_Mission.m_pListBuffer == nullptr) {
    if (zeb2::IMemoryAllocator* pAllocator = GetGameHeap().GetEngineAllocator()) {
      pState->m_Mission.m_pListBuffer = static_cast<uint8_t*>(pAllocator->AllocAligned(kBattleListBufferBytes, 16));
    }
  }
  IBattleEffectServices* pEffects = GetBattleEffectServices();
  if (pEffects != nullptr) pEffects->CreateEffectChannels();
  S_SCENE_TARGETS* pTargets = GetSceneTargets();
  if (pTargets != nullptr) CreateBattleRenderTargets(pTargets, bTwoPlayers);
  if (pEffects != nullptr) {
    pEffects->CreateEnginePostEffects(bTwoPlayers ? 1 : 0);
    pEffects->SetupEffectTargets(pTargets != nullptr ? pTargets->apTarget[0] : nullptr);
  }
}

void CMainRoutine::ReleaseFrameResources() {
  if (!m_bFrameResourcesHeld) return;
  m_bFrameResourcesHeld = false;
  IBattleEffectServices* pEffects = GetBattleEffectServices();
  if (pEffects != nullptr) {
    pEffects->ReleaseEffectTargets();
    pEffects->ReleaseEnginePostEffects();
  }
  if (S_SCENE_TARGETS* pTargets = GetSceneTargets()) ReleaseBattleRenderTargets(pTargets);
  if (pEffects != nullptr) pEffects->ReleaseEffectChannels();
  if (CBattleState* pState = GetBattleState(); pState != nullptr && pState->m_Mission.m_pListBuffer != nullptr) {
    if (zeb2::IMemoryAllocator* pAllocator = GetGameHeap().GetEngineAllocator()) {
      pAllocator->Free(pState->m_Mission.m_pListBuffer);
    }
    pState->m_Mission.m_pListBuffer = nullptr;
  }
  // The contact tree, then the model world's buffers and channels.
  if (CActionMgr* pMgr = GetActiveActionMgr()) pMgr->ReleaseBattleBuffers();
}
