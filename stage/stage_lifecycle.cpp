#include "stage/stage_lifecycle.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "app/save/game_data.h"
#include "app/game_flow.h"
#include "app/core/game_heap.h"
#include "app/loading_progress.h"
#include "battle/core/game_mode_state.h"
#include "battle/troops/player_info.h"
#include "engine/shader/billboard_accessory.h"
#include "engine/system/debug_print.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/shader/texture_animation_accessory.h"
#include "engine/scene/material_shader_table.h"
#include "stage/collision/cell_maps.h"
#include "stage/collision/coll_hash.h"
#include "stage/managers/stage_action_manager.h"
#include "stage/managers/stage_base_manager.h"
#include "stage/managers/stage_gimmick_manager.h"
#include "stage/managers/stage_scenario_manager.h"
#include "stage/managers/stage_ship_manager.h"
#include "stage/managers/stage_siege_manager.h"
#include "stage/world/opl.h"
#include "stage/world/register_pieces_manager.h"
#include "stage/world/stage_object.h"
#include "stage/stage_build.h"
#include "stage/world/stage_ground_sky.h"
#include "stage/world/stage_scene.h"
#include "stage/world/stage_water_clock.h"
#include "view/terrain/landscape.h"
#include "view/sky/sky_plane.h"
#include "view/stage_draw/stage_render_utils.h"
#include "view/sky/sun_moon.h"
#include "view/core/view.h"
#include "view/core/view_set.h"

namespace {

// clang-format off
constexpr uint8_t kHasWater[kStageCount] =        {0,0,1,1,1,1,1,1,1,1,1,1,1,1,1,0,1,1,0,0,1,1,0};
constexpr uint8_t kHasFarGround[kStageCount] =    {0,1,0,1,1,1,1,1,1,0,1,1,0,1,1,1,0,1,0,0,0,0,0};
constexpr uint8_t kReflectionAllowed[kStageCount] = {0,0,1,1,0,1,1,0,1,0,1,1,0,1,1,0,0,0,0,0,1,0,0};
constexpr uint8_t kShadowsAllowed[kStageCount] =  {1,0,1,1,0,1,1,0,1,0,1,1,0,1,1,1,1,0,0,1,1,0,1};
constexpr uint8_t kBoundClass[kStageCount] =      {1,3,1,1,3,1,2,3,1,3,2,0,3,0,2,1,1,3,3,1,0,3,1};
// clang-format on

uint8_t StageFact(const uint8_t (&table)[kStageCount], int32_t nStage) {
  return nStage >= 0 && nStage < kStageCount ? table[nStage] : 0;
}

S_STAGE_RENDER g_StageRender;
S_STAGE_SHADER_SLOTS g_StageShaderSlots;

bool IsSplitScreen() { return GetGameModeState().TestFlags(kGameModeFlagTwoPlayers); }
// Pixel shaders below version 3 or the reduced-shader setting.
bool IsReducedDetail() { return GetPixelShaderMajorVersion() < 3 || GetGameData()->m_Settings.m_iReducedShaders != 0; }
bool IsStageDetailOff() { return GetGameData()->m_Settings.m_iStageDetailOff == 1; }

// The cell maps are not a stage heap object: their block comes from the game heap and
// is constructed in place.
CCellMaps* CreateCellMaps() {
  if (g_pCellMaps != nullptr) return g_pCellMaps;
  void* p = GameHeapAlloc(16, sizeof(CCellMaps));
  if (p != nullptr) g_pCellMaps = new (p) CCellMaps();
  return g_pCellMaps;
}
void DestroyCellMaps() {
  if (g_pCellMaps == nullptr) return;
  g_pCellMaps->~CCellMaps();
  GetGameHeap().Free(g_pCellMaps);
  g_pCellMaps = nullptr;
}

void RaiseProgress(int32_t n) { SetLoadingProgress(n); }

int32_t SlotOrNone(uint32_t dwSlot) {
  return dwSlot == S_STAGE_SHADER_SLOTS::kNone ? -1 : static_cast<int32_t>(dwSlot);
}

// The scene's shader-slot fields from the set's table slots.
void PublishShaderSlots(CStageScene* pScene, const S_STAGE_SHADER_SLOTS& slots) {
  for (uint32_t i = 0; i < CStageScene::kStageShaderSlotCount; ++i) {
    pScene->m_anStageShaderSlot[i] = SlotOrNone(slots.adwSlot[i]);
  }
  pScene->m_nLandscapeShaderSlot = SlotOrNone(slots.adwSlot[S_STAGE_SHADER_SLOTS::kNearGround]);
  pScene->m_nFarLandscapeShaderSlot = SlotOrNone(slots.adwSlot[S_STAGE_SHADER_SLOTS::kFarGround]);
  pScene->m_nLandscapeBlendShaderSlot = SlotOrNone(slots.adwSlot[S_STAGE_SHADER_SLOTS::kGroundBlendShadow]);
  pScene->m_nSunMoonShaderSlot = SlotOrNone(slots.adwSlot[S_STAGE_SHADER_SLOTS::kSunMoon]);
  pScene->m_nLandscapeAllLowShaderSlot = SlotOrNone(slots.adwSlot[S_STAGE_SHADER_SLOTS::kLowGround]);
  pScene->m_nSkyPlaneShaderSlot = SlotOrNone(slots.adwSlot[S_STAGE_SHADER_SLOTS::kSkyPlane]);
  pScene->m_nCloudBackdropShaderSlot = SlotOrNone(slots.adwSlot[S_STAGE_SHADER_SLOTS::kCloudBackdrop]);
}

S_STAGE_DRAW_MODE CurrentDrawMode() {
  S_STAGE_DRAW_MODE mode{};
  mode.dwGameModeFlags = GetGameModeState().GetFlags();
  mode.dwLodSetting = static_cast<uint32_t>(GetGameData()->m_Settings.m_iModelDetail);
  mode.dwDrawDistance = static_cast<uint32_t>(GetGameData()->m_Settings.m_iViewDistance);
  mode.bTwoPlayer = IsSplitScreen();
  return mode;
}

}  // namespace

bool StageHasWater(int32_t nStage) { return StageFact(kHasWater, nStage) != 0; }
bool StageHasFarGround(int32_t nStage) { return StageFact(kHasFarGround, nStage) != 0; }
bool StageAllowsWaterReflection(int32_t nStage) { return StageFact(kReflectionAllowed, nStage) != 0; }
bool StageAllowsShadows(int32_t nStage) { return StageFact(kShadowsAllowed, nStage) != 0; }
uint32_t StageBoundFactorClass(int32_t nStage) { return StageFact(kBoundClass, nStage); }
float StageBoundFactor(uint32_t dwClass) { return dwClass == 0 ? 3.7320509f : dwClass == 2 ? 2.7171774f : 1.0f; }

void SetStageRender(const S_STAGE_RENDER& render) { g_StageRender = render; }
const S_STAGE_RENDER& GetStageRender() { return g_StageRender; }
const S_STAGE_SHADER_SLOTS& GetStageShaderSlots() { return g_StageShaderSlots; }

bool StageInit(CStageScene* pScene) {
  if (pScene == nullptr) return false;
  const int32_t s = GetGameFlow()->m_iStage;
  const bool bSplit = IsSplitScreen();
  // 1. Stage number, water, clocks, model-set counts, no water surfaces yet.
  pScene->m_nStage = s;
  pScene->m_byWater = StageHasWater(s) ? 1 : 0;
  pScene->m_fStageTimeStep = 0.0f;
  pScene->m_dwStageFrameCounter = 0;
  std::fill(std::begin(pScene->m_adwModelSetCount), std::end(pScene->m_adwModelSetCount), 0u);
  pScene->m_bySplitScreen = bSplit ? 1 : 0;
  // 2. Water reflection: the stage allows it and the detail is not reduced.
  pScene->m_byWaterReflection = StageAllowsWaterReflection(s) && !IsReducedDetail() ? 1 : 0;
  // 3. Shadows: the stage allows them, one view, and stage detail not switched off.
  const bool bShadow = StageAllowsShadows(s) && !bSplit && !IsStageDetailOff();
  pScene->m_byStageShadow = bShadow ? 1 : 0;
  pScene->m_byShadowedModels = bShadow ? 1 : 0;
  // 4. Vertical bound factor.
  const uint32_t dwClass = StageBoundFactorClass(s);
  pScene->m_fVerticalBoundFactor = StageBoundFactor(dwClass);
  // 5, 6. Detail settings for one view or two, then the visibility grid.
  const S_STAGE_DRAW_PARAMS params = S_STAGE_DRAW_PARAMS::Make(bSplit, dwClass);
  pScene->m_Passes.Setup(params, CurrentDrawMode(), bShadow, bShadow);
  pScene->m_Passes.GetGrid().SetExtentScale(params.fExtentScale);
  pScene->m_Passes.GetGrid().Setup(params.fFarLimit, bSplit);
  // 7. The singletons, the stage's files and the built stage, each step only after the
  // one before it succeeded.
  return CreateStageSingletons(pScene) && LoadStageData(pScene) && BuildStage(pScene);
}

bool CreateStageSingletons(CStageScene* pScene) {
  if (pScene == nullptr) return false;
  // 1. The accessory kinds the stage's shader libraries name.
  zeb2::CBillboardAccessoryCreator::Register();
  zeb2::CTextureAnimationAccessoryCreator::RegisterAll();
  // 2. The stage managers, each on first use.
  CStageActionManager::Create();
  CStageBaseManager::Create();
  CStageSiegeManager::Create();
  CStageShipManager::Create();
  CStageBoatManager::Create();
  CStageGimmickManager::Create();
  CRegisterPiecesManager::Create();
  // 3. An empty collision hash for the stage's pieces.
  StageCollClearHash(&g_StageCollHash);
  // 4. Placement data, its tail and water part, the cell maps, the event file.
  COpl::Create();
  CFervr::Create();
  COplw::Create();
  CreateCellMaps();
  CStageScenarioManager::Create();
  // 5, 6. The shader set.
  ReleaseStageShaderFiles(&pScene->m_ShaderFiles);
  g_StageShaderSlots = S_STAGE_SHADER_SLOTS{};
  if (g_StageRender.pTable == nullptr || g_StageRender.pDevice == nullptr) {
    zeb2::DebugPrintf("stage: no device or stage shader table to make the stage shaders with\n");
    return false;
  }
  const S_STAGE_SHADER_TARGET target{g_StageRender.pTable, &pScene->m_ShaderFiles};
  const bool bShaders = LoadStageShaderSet(target, g_StageRender.pDevice, pScene->m_byStageShadow != 0,
                                           !IsReducedDetail(), &g_StageShaderSlots);
  PublishShaderSlots(pScene, g_StageShaderSlots);
  if (!bShaders) return false;
  // 7. The views' coordinators and record buffers; without memory they stay empty and
  // the views simply draw no stage pieces.
  S_STAGE_DRAW_CONTEXT context{};
  context.pDevice = g_StageRender.pDevice;
  context.pScene = g_StageRender.pScene;
  context.pAllocator =
      g_StageRender.pAllocator != nullptr ? g_StageRender.pAllocator : GetGameHeap().GetEngineAllocator();
  context.pTable = g_StageRender.pTable;
  context.pSlots = &g_StageShaderSlots;
  context.apMaterials[0] = g_StageRender.apMaterials[0];
  context.apMaterials[1] = g_StageRender.apMaterials[1];
  const int nViews = IsSplitScreen() ? 2 : 1;
  if (!pScene->m_Passes.CreateDrawBuffers(context, nViews, pScene->m_byWater != 0, !IsSplitScreen())) {
    zeb2::DebugPrintf("stage: the draw buffers could not be had; the stage pieces are not drawn\n");
  }
  // 8. The reflection texture, with water and full detail.
  if (pScene->m_byWater != 0 && !IsReducedDetail() && !pScene->m_Passes.CreateReflectionTarget()) {
    zeb2::DebugPrintf("stage: the water reflection texture could not be made\n");
  }
  // 9. The scene is ready for the stage's files.
  pScene->m_byReady = 1;
  return true;
}

bool LoadStageData(CStageScene* pScene) {
  if (pScene == nullptr) return false;
  const int32_t s = pScene->m_nStage;
  RaiseProgress(9);
  COpl* pOpl = COpl::Get();
  if (pOpl == nullptr || !pOpl->Load(s)) return false;
  if (CFervr* pTail = CFervr::Get(); pTail != nullptr) pTail->Clear();
  COplw* pWater = COplw::Get();
  if (pWater == nullptr || !pWater->Load(pScene->m_byWater != 0, s)) return false;
  if (g_pCellMaps == nullptr || !g_pCellMaps->Load(static_cast<uint32_t>(s))) return false;
  CStageScenarioManager* pEvents = CStageScenarioManager::Get();
  if (pEvents == nullptr || !pEvents->Load(static_cast<uint32_t>(s))) return false;
  if (!LoadStageCollisionFile(pScene, s)) {
    zeb2::DebugPrintf("stage: the collision file of stage %d did not load\n", s);
    return false;
  }
  return true;
}

bool BuildStage(CStageScene* pScene) {
  if (pScene == nullptr) return false;
  const int32_t s = pScene->m_nStage;
  // 1-3. Models, group table, placed objects, water surfaces. Everything that reads the
  // three blocks expects them whenever their counts are not zero, so a block the heap
  // cannot give fails the build.
  if (!LoadStageModels(s, pScene, g_StageRender.pScene)) {
    zeb2::DebugPrintf("stage: the model sets of stage %d did not load\n", s);
    return false;
  }
  if (!BuildGroupTable(pScene) || !BuildPlacedObjects(pScene, IsSplitScreen()) ||
      (pScene->m_byWater != 0 && !BuildWaterSurfaces(pScene))) {
    zeb2::DebugPrintf("stage: the placed objects of stage %d could not be had from the heap\n", s);
    return false;
  }
  // 4, 5. Counts, lists and the managers' records (a record block the heap cannot give
  // leaves its manager empty; the stage still plays).
  AllocateStageManagers(s);
  // 6. The stage actions start.
  if (CStageActionManager* pActions = CStageActionManager::Get(); pActions != nullptr) pActions->StartStage();
  // 7. The sky, each object left out when it cannot be made.
  RaiseProgress(14);
  CreateSunAndMoon(pScene, g_StageRender.pEnvironment);
  if (GetPixelShaderMajorVersion() >= 3) CreateLensFlare(pScene);
  CreateSkyPlane(pScene);
  CreateCloudBackdrop(pScene, g_StageRender.pEnvironment);
  // 8. The grounds; a ground that cannot be made is left out with its diagnostic and
  // the battle goes on without it.
  RaiseProgress(15);
  CreateNearGround(pScene, s);
  RaiseProgress(20);
  if (StageHasFarGround(s)) CreateFarGround(pScene, s);
  // 9. The near ground takes shadows unless stage detail is off.
  if (Terrain::Landscape* pGround = pScene->m_apNearGround[0]; pGround != nullptr) {
    pGround->m_nShadowMode = IsStageDetailOff() ? 0u : 1u;
  }
  return true;
}

bool StageUpdate(CStageScene* pScene, bool bCatchUp) {
  if (pScene == nullptr) return true;
  const float kStep = 1.0f / 60.0f;
  ++pScene->m_dwStageFrameCounter;
  pScene->m_fStageTimeStep = kStep;
  if (pScene->m_pCloudBackdrop != nullptr) pScene->m_pCloudBackdrop->Update(kStep);
  if (pScene->m_byWater != 0) {
    if (zeb2::CShaderStateManager* pManager = zeb2::CShaderStateManager::Get(); pManager != nullptr) {
      AdvanceWaterClock(pManager->GetSwitchBlock(), kStep);
    }
  }
  if (CStageActionManager* pActions = CStageActionManager::Get(); pActions != nullptr) pActions->Update();
  // The per-frame model cursor and pools start over; the parity flips. On the last
  // catch-up update, the stage effects not seen last frame end.
  pScene->m_dwFrameModelCursor = 0;
  pScene->m_dwFrameParity ^= 1u;
  pScene->m_Passes.BeginStageFrame(bCatchUp);
  return true;
}

void StageUpdateVisibility(CStageScene* pScene, const S_VECTOR4* pvEye, const S_VECTOR4* pvTarget) {
  if (pScene == nullptr || pvEye == nullptr || pvTarget == nullptr) return;
  pScene->m_Passes.GetGrid().UpdateView(0, pvEye[0], pvTarget[0]);
  if (IsSplitScreen()) pScene->m_Passes.GetGrid().UpdateView(1, pvEye[1], pvTarget[1]);
}

void StagePrepareDraw(CStageScene* pScene, int nView) {
  if (pScene == nullptr || nView < 0 || nView >= CStageScene::kViews) return;
  pScene->m_Passes.SetMode(CurrentDrawMode());
  pScene->m_Passes.PrepareGridView(nView);
  // The shadow mapper follows the view's camera and hears of the casters the grid walk
  // listed, before the caster pass draws from that list.
  CBattleShadowMap* pShadow = g_StageRender.pShadowMap;
  CView* pView = GetPlayerView(static_cast<uint32_t>(nView));
  if (pShadow != nullptr && pShadow->GetMapper() != nullptr && pView != nullptr) {
    pShadow->SetupShadowCamera(*pView);
    float afPlayer[4] = {};
    const bool bPlayer = GetPlayerInfo().m_dwPlayerCount > 0 && GetPlayerActorPosition(GetPlayerInfo().m_Player[0], afPlayer);
    const S_VECTOR4 vPlayer{afPlayer[0], afPlayer[1], afPlayer[2], 1.0f};
    pShadow->SubmitCasters(&pScene->m_Passes.GetCasters(nView), bPlayer ? &vPlayer : nullptr, *pView);
  }
  if (!IsSplitScreen() && pScene->m_byStageShadow != 0) pScene->m_Passes.BuildShadowCasterPass(nView);
  if (pScene->m_byWater != 0) pScene->m_Passes.BuildGridWaterPass(nView);
}

bool StageRestart(CStageScene* pScene) {
  if (pScene != nullptr) {
    pScene->m_fStageTimeStep = 0.0f;
    pScene->m_dwStageFrameCounter = 0;
    // The restarted battle's stage effects start afresh: the pieces in view attach them
    // again instead of holding slots whose effects the restart ends.
    pScene->m_Passes.EndAllStageEffects();
  }
  if (CStageActionManager* pActions = CStageActionManager::Get(); pActions != nullptr) {
    for (uint32_t i = 0; pActions->m_ppListB != nullptr && i < pActions->m_nListB; ++i) {
      RestoreStageObject(pActions->m_ppListB[i]);
    }
    for (uint32_t i = 0; pActions->m_ppListC != nullptr && i < pActions->m_nListC; ++i) {
      SetStageObjectClosed(pActions->m_ppListC[i]);
    }
    pActions->ClearPieces();
  }
  if (CStageGimmickManager* pGimmicks = CStageGimmickManager::Get(); pGimmicks != nullptr) {
    for (uint32_t i = 0; pGimmicks->m_pMovers != nullptr && i < pGimmicks->m_nMoverCount; ++i) {
      pGimmicks->m_pMovers[i].m_nState = 0;
    }
  }
  return true;
}

void StageTerm(CStageScene* pScene) {
  if (pScene != nullptr) {
    // 1-3. Stage number, grounds, sky.
    pScene->m_nStage = -1;
    ReleaseFarGround(pScene);
    ReleaseNearGround(pScene);
    ReleaseSkyObjects(pScene);
  }
  // The stage shaders leave the battle scene's layers and the table before the library
  // files they were made from are freed. The table stays tied to its scene for the next
  // battle's stage.
  if (g_StageRender.pTable != nullptr) {
    zeb2::CScene* pOwner = g_StageRender.pTable->GetOwner();
    g_StageRender.pTable->Release();
    if (pOwner != nullptr) g_StageRender.pTable->Init(pOwner);
  }
  g_StageShaderSlots = S_STAGE_SHADER_SLOTS{};
  if (pScene != nullptr) {
    // 4-8. Placed objects and their pieces, group table, water pieces, the model
    // objects' references, the model sets, the collision file, the shader files and the
    // reflection texture.
    pScene->Release();
    pScene->m_Passes.ReleaseReflectionTarget();
  }
  // 9. Event file, cell maps, placement data.
  if (CStageScenarioManager* p = CStageScenarioManager::Get(); p != nullptr) p->Release();
  if (g_pCellMaps != nullptr) g_pCellMaps->Release();
  if (COplw* p = COplw::Get(); p != nullptr) p->Release();
  if (CFervr* p = CFervr::Get(); p != nullptr) p->Clear();
  if (COpl* p = COpl::Get(); p != nullptr) p->Release();
  // 10. The managers' records.
  if (CStageGimmickManager* p = CStageGimmickManager::Get(); p != nullptr) p->Release();
  if (CStageBoatManager* p = CStageBoatManager::Get(); p != nullptr) p->ReleaseBoats();
  if (CStageShipManager* p = CStageShipManager::Get(); p != nullptr) p->ReleaseShips();
  if (CStageSiegeManager* p = CStageSiegeManager::Get(); p != nullptr) p->ReleaseObjects();
  if (CStageBaseManager* p = CStageBaseManager::Get(); p != nullptr) p->ReleaseEntries();
  if (CStageActionManager* p = CStageActionManager::Get(); p != nullptr) p->Release();
  // 11. The views' coordinator and record buffers.
  if (pScene != nullptr) pScene->m_Passes.ReleaseDrawBuffers();
  // 12. The singletons.
  CStageScenarioManager::Destroy();
  DestroyCellMaps();
  COplw::Destroy();
  CFervr::Destroy();
  COpl::Destroy();
  StageCollClearHash(&g_StageCollHash);
  CRegisterPiecesManager::Destroy();
  CStageGimmickManager::Destroy();
  CStageBoatManager::Destroy();
  CStageShipManager::Destroy();
  CStageSiegeManager::Destroy();
  CStageBaseManager::Destroy();
  CStageActionManager::Destroy();
  // 13. No model sets are left and the scene is no longer ready.
  if (pScene != nullptr) {
    for (uint32_t s = 0; s < 4; ++s) pScene->m_adwModelSetCount[s] = 0;
    pScene->m_byReady = 0;
  }
}

namespace {

// What the stage's own draw hooks inside the view's passes draw for: the stage and the
// view. The draw steps run on the main thread only, one at a time.
struct S_STAGE_HOOK_ARGUMENT {
  CStageScene* pStage;
  int nView;
  const zeb2::CSceneContext* pContext;
  const S_VIEW_FOG* pFog;
};
S_STAGE_HOOK_ARGUMENT g_HookArgument;
S_VIEW_FOG g_HookFog;

// The view's fog: the pass constants the scene takes are the view's fog record.
const S_VIEW_FOG* FogOf(const S_STAGE_VIEW_DRAW& draw) {
  if (draw.pPassConstants == nullptr) return nullptr;
  std::memcpy(&g_HookFog, draw.pPassConstants, sizeof g_HookFog);
  return &g_HookFog;
}

void BindStageShader(uint32_t dwRow) {
  if (g_StageRender.pTable == nullptr) return;
  const uint32_t dwSlot = g_StageShaderSlots.adwSlot[dwRow];
  if (dwSlot != S_STAGE_SHADER_SLOTS::kNone) g_StageRender.pTable->Bind(dwSlot);
}

void DrawSunMoonAndClouds(CStageScene* pStage, int nView, const zeb2::S_CAMERA& camera) {
  BindStageShader(S_STAGE_SHADER_SLOTS::kSunMoon);
  DrawSunAndMoon(pStage, static_cast<uint32_t>(nView), g_StageRender.pScene, camera);
  if (GetGameData()->m_Settings.m_iViewDistance == 0 && pStage->m_pCloudBackdrop != nullptr) {
    BindStageShader(S_STAGE_SHADER_SLOTS::kCloudBackdrop);
    DrawCloudBackdrop(pStage, g_StageRender.pScene);
  }
}

void ReflectSkyPlane(void* pArgument, const zeb2::S_CAMERA& mirror) {
  const auto* a = static_cast<const S_STAGE_HOOK_ARGUMENT*>(pArgument);
  DrawSkyPlane(a->pStage, g_StageRender.pScene, mirror, a->pContext, a->pFog);
}
void ReflectSunMoonClouds(void* pArgument, const zeb2::S_CAMERA& mirror) {
  const auto* a = static_cast<const S_STAGE_HOOK_ARGUMENT*>(pArgument);
  DrawSunMoonAndClouds(a->pStage, a->nView, mirror);
}
void ReflectGround(void* pArgument, const zeb2::S_CAMERA&) {
  const auto* a = static_cast<const S_STAGE_HOOK_ARGUMENT*>(pArgument);
  DrawNearGroundReflection(a->pStage, static_cast<uint32_t>(a->nView), g_StageRender.pScene);
}
void DrawStageLensFlare(void* pArgument, int) {
  const auto* a = static_cast<const S_STAGE_HOOK_ARGUMENT*>(pArgument);
  if (a->pStage->m_pSun == nullptr || a->pStage->m_pLensFlare == nullptr) return;
  BindStageShader(S_STAGE_SHADER_SLOTS::kSunMoon);
  DrawLensFlare(a->pStage, g_StageRender.pScene);
}

S_STAGE_HOOK_ARGUMENT* HookArgument(CStageScene* pStage, int nView, const S_STAGE_VIEW_DRAW& draw) {
  g_HookArgument = S_STAGE_HOOK_ARGUMENT{pStage, nView, draw.pContext, FogOf(draw)};
  return &g_HookArgument;
}

}  // namespace

void StageDrawScene(CStageScene* pScene, int nView, const S_STAGE_VIEW_DRAW& draw) {
  if (pScene == nullptr) return;
  S_STAGE_REFLECTION_DRAW reflection{};
  reflection.pViewCamera = draw.pCamera;
  reflection.pContext = draw.pContext;
  reflection.pfnSkyPlane = &ReflectSkyPlane;
  reflection.pfnSunMoonClouds = &ReflectSunMoonClouds;
  reflection.pfnGround = &ReflectGround;
  reflection.pArgument = HookArgument(pScene, nView, draw);
  S_STAGE_VIEW_DRAW stageDraw = draw;
  stageDraw.pReflection = &reflection;
  pScene->m_Passes.DrawStageViewScene(nView, stageDraw);
}

void StageDrawGroundAndSky(CStageScene* pScene, int nView, const S_STAGE_VIEW_DRAW& draw) {
  if (pScene == nullptr || nView < 0 || nView >= CStageScene::kViews) return;
  zeb2::CScene* pBattle = g_StageRender.pScene;
  if (pBattle == nullptr || draw.pCamera == nullptr || !pScene->m_Passes.SetStageDrawState(nView)) return;
  const zeb2::S_CAMERA& camera = *draw.pCamera;
  // (a) The near ground with the short low-texture blend, then the sky plane.
  if (pBattle->Begin(draw.pCamera, draw.pPassConstants, draw.pContext)) {
    if (Terrain::Landscape* pGround = pScene->m_apNearGround[nView]; pGround != nullptr) {
      pGround->m_bShortBlend = 1;
      pGround->Render(pBattle);
    }
    DrawSkyPlane(pScene, pBattle, camera, draw.pContext, FogOf(draw));
    pBattle->End();
  }
  // (b) Sun, moon and clouds at full colour.
  S_VECTOR4* pColour = GetPackedVariant(draw.pContext);
  S_VECTOR4 vSaved{};
  if (pColour != nullptr) {
    vSaved = *pColour;
    *pColour = S_VECTOR4{1.0f, 1.0f, 1.0f, 1.0f};
  }
  if (pBattle->Begin(draw.pCamera, draw.pPassConstants, draw.pContext)) {
    DrawSunMoonAndClouds(pScene, nView, camera);
    pBattle->End();
  }
  // (c) The far ground in the view's own colour.
  if (pColour != nullptr) *pColour = vSaved;
  if (StageHasFarGround(pScene->m_nStage) && pScene->m_apFarGround[nView] != nullptr &&
      pBattle->Begin(draw.pCamera, draw.pPassConstants, draw.pContext)) {
    pScene->m_apFarGround[nView]->Render(pBattle);
    pBattle->End();
  }
}

void StageDrawOverlay(CStageScene* pScene, int nView, const S_STAGE_VIEW_DRAW& draw) {
  if (pScene == nullptr) return;
  S_STAGE_VIEW_DRAW stageDraw = draw;
  stageDraw.pfnLensFlare = &DrawStageLensFlare;
  stageDraw.pArgument = HookArgument(pScene, nView, draw);
  pScene->m_Passes.DrawStageViewOverlay(nView, stageDraw);
}

void StageDrawShadowCasters(CStageScene* pScene, int nView) {
  if (pScene == nullptr || nView < 0 || nView >= CStageScene::kViews) return;
  // Pass 4 is the view's fifth stage coordinator, the casters the prepare step chose.
  pScene->m_Passes.DrawStageScenePass(nView, 4);
}
