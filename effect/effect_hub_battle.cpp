// The hub in a battle: set-up, the playing phases, restart and end, the frame's update,
// the hand-over of the normal effects to the two worker channels, and each view's draw.
#include <cstdio>
#include <cstring>

#include "actor/action_mgr.h"
#include "actor/core/act_world.h"
#include "app/application.h"
#include "app/game_flow.h"
#include "app/game_systems.h"
#include "app/save/game_data.h"
#include "battle/core/game_mode_state.h"
#include "effect/effect_hub.h"
#include "effect/effect_object_ops.h"
#include "engine/effect/effect_system.h"
#include "engine/effect/shader/zeb2_effect_shader.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/scene/battle_light_set.h"
#include "engine/scene/channels/effect_channel.h"
#include "engine/scene/material_shader_table.h"
#include "engine/scene/scene.h"
#include "view/core/view.h"
#include "view/core/view_set.h"

using Effect::CNormalEffectObject;
using Effect::kEffectTypeCount;

namespace {

// The display list a view's frame registers into and draws.
constexpr uint32_t kFrameList = 0;
// The stage whose weather is drawn through the effect render target.
constexpr int32_t kRenderTargetStage = 1;
// The shimmer shader's constants before the frame's time and the view height.
constexpr float kShimmerDefaults[kShimmerConstantCount] = {0.0f, 0.5f, 0.5f, 1.0f,  1.0f, 1.0f, 8.0f,
                                                           3.0f, 10.0f, 0.02f, 5.0f, 1.0f, 0.02f, 720.0f};
constexpr uint32_t kShimmerTime = 0;
constexpr uint32_t kShimmerViewHeight = 13;
// A two-player battle's views are each half the 720-unit screen high.
constexpr float kShimmerSplitHeight = 360.0f;

bool TwoViews() { return GetGameModeState().TestFlags(kGameModeFlagTwoPlayers); }

// The view an instance's camera comes from: view 0 for a view-0 start, else view 1 for
// a view-1 start, else view 0.
uint32_t InstanceView(const CNormalEffectObject* pInstance) {
  if ((pInstance->m_dwOptions & Effect::kEffectOptionView0Only) != 0) return 0;
  return (pInstance->m_dwOptions & Effect::kEffectOptionView1Only) != 0 ? 1 : 0;
}

bool SecondPlayerActive() {
  CActionMgr* pMgr = GetActiveActionMgr();
  const CActWorld* pWorld = pMgr != nullptr ? pMgr->m_pActWorld : nullptr;
  return pWorld != nullptr && pWorld->m_aPlayer[1].m_bActive != 0;
}

}  // namespace

struct CEffectHub::S_VIEW_SOURCE {
  const zeb2::S_CAMERA* pCamera = nullptr;
  // The view's fog record, as the effect frame and as the scene's pass constants.
  const zeb2::S_EFFECT_FOG_BLOCK* pFog = nullptr;
  const uint32_t* pPassConstants = nullptr;
  zeb2::CScene* pScene = nullptr;
  zeb2::CSceneContext* pContext = nullptr;
  const zeb2::S_SCENE_LIGHT_SET* pLights = nullptr;
};

bool CEffectHub::GetViewSource(uint32_t dwView, S_VIEW_SOURCE* pSource) const {
  *pSource = S_VIEW_SOURCE{};
  CBattleViewSet* pSet = GetBattleViewSet();
  if (pSet == nullptr || dwView >= kEffectViewCount) return false;
  pSource->pCamera = pSet->GetPlayerView(dwView);
  if (m_pViewLights != nullptr) {
    static_assert(sizeof(S_VECTOR4) * 4 == sizeof(zeb2::S_EFFECT_FOG_BLOCK), "a view light record is a fog block");
    if (const S_VECTOR4* pRecord = m_pViewLights->GetViewLight(dwView)) {
      pSource->pFog = reinterpret_cast<const zeb2::S_EFFECT_FOG_BLOCK*>(pRecord);
      pSource->pPassConstants = reinterpret_cast<const uint32_t*>(pRecord);
    }
  }
  pSource->pScene = pSet->m_pBattleScene;
  pSource->pContext = pSet->m_pBattleContext;
  pSource->pLights = pSet->m_pBattleScene != nullptr ? pSet->m_pBattleScene->GetLightSet() : nullptr;
  return true;
}

// --- set-up, restart, end -----------------------------------------------------------

bool CEffectHub::BeginBattle(zeb2::CMaterialShaderTable* pTable) {
  Step("LoadEffectShaders");
  if (!LoadEffectShaders(pTable)) return false;
  m_pShaderTable = pTable;
  Step("CreateDisplayLists");
  CreateDisplayLists();
  ResetEffectCamera();
  ResetProjectileRecords();
  ResetItemRecords();
  SetupTrails();
  ResetActionEffects();
  ResetStageEffects();
  BeginDeviceWork();
  LoadWeather();
  EndDeviceWork();
  if ((m_dwFlags & kEffectHubRestarting) == 0) CreateEffectRenderTarget();
  SetupCustomParticles();
  CreateClothDraw();
  Step("ResetOperations");
  m_OperateManager.Reset();
  m_dwOutsideSpawnTries = 0;
  m_dwStepReserve = 0;
  m_bToldSpawnCut = false;
  m_byBattleReady = 1;
  return true;
}

void CEffectHub::BeginPlay() {
  Step("BindScreenCopies");
  const uint32_t dwSlot = m_adwShaderSlot[1];
  auto* pShader = m_pShaderTable != nullptr && dwSlot < zeb2::CMaterialShaderTable::kSlotCount
                      ? dynamic_cast<zeb2::CZEB2EffectShader*>(m_pShaderTable->GetShader(dwSlot))
                      : nullptr;
  const S_SCENE_TARGETS* pTargets = GetSceneTargets();
  if (pShader != nullptr && pTargets != nullptr) {
    // The frame-buffer copy as the second texture, the depth copy as the main one, both
    // whole.
    pShader->SetSecondTexture(pTargets->apTarget[0], 1, nullptr, false);
    pShader->SetTexture(pTargets->apTarget[5], 1, nullptr, false, false);
  }
  CreateBillboards();
}

bool CEffectHub::RestartBattle() {
  // The reset below is for instances the main thread holds: a frame still on the
  // workers is finished first.
  CollectWorkers();
  m_dwFlags |= kEffectHubRestarting;
  ResetEffectCamera();
  ResetProjectileRecords();
  ResetItemRecords();
  EndTrails();
  SetupTrails();
  EndActionEffects();
  ResetActionEffects();
  ResetStageEffects();
  // The render target is kept over a restart.
  ReleaseWeather();
  LoadWeather();
  EndCustomParticles();
  SetupCustomParticles();
  m_dwFlags &= ~kEffectHubRestarting;
  return true;
}

bool CEffectHub::EndBattle() {
  // The display lists go below: no worker may still be registering into them.
  if (m_bWorkersHold) WaitForWorkers();
  ReleaseClothDraw();
  EndCustomParticles();
  if ((m_dwFlags & kEffectHubRestarting) == 0) ReleaseEffectRenderTarget();
  ReleaseWeather();
  ResetStageEffects();
  EndActionEffects();
  EndTrails();
  ResetItemRecords();
  ResetProjectileRecords();
  Step("ReleaseDisplayLists");
  ReleaseDisplayLists();
  ClearPostedFlags();
  ResetEffectCamera();
  Step("ReleaseEffectShaderFiles");
  ReleaseEffectShaderFiles();
  // The table's shaders go with the battle scene: no slot names one any more.
  for (uint32_t k = 0; k < Effect::kEffectShaderCount; ++k) {
    m_adwShaderSlot[k] = kEffectShaderSlotNone;
    m_apSlotEffectShader[k] = nullptr;
  }
  m_pShaderTable = nullptr;
  m_byBattleReady = 0;
  return true;
}

bool CEffectHub::ResetEffectCamera() {
  Step("ResetEffectCamera");
  if (!m_bCameraBlockMade) {
    m_afCameraBlock[0] = kViewFieldOfView;
    m_afCameraBlock[1] = kViewNearPlane;
    m_afCameraBlock[2] = GetViewFarPlane();
    m_bCameraBlockMade = true;
  }
  const CApplication* pApplication = GetApplication();
  const CGameData* pData = GetGameData();
  m_afCameraBlock[3] = static_cast<float>(pApplication->m_Display.m_nPictureX);
  m_afCameraBlock[4] = static_cast<float>(pApplication->m_Display.m_nPictureY);
  m_afCameraBlock[5] = static_cast<float>(pData->GetResolutionWidth());
  m_afCameraBlock[6] = static_cast<float>(pData->GetResolutionHeight()) * 0.5f;
  if (m_pSystem != nullptr) {
    const S_VIEW_PARAMS params = {m_afCameraBlock[0], m_afCameraBlock[1], m_afCameraBlock[2], m_afCameraBlock[3],
                                  m_afCameraBlock[4], m_afCameraBlock[5], m_afCameraBlock[6]};
    CView view;
    view.Setup(&params);
    zeb2::CEffectCamera camera;
    camera.SetFromCamera(&view);
    m_pSystem->GetCamera()->SetFromCamera(&camera);
  }
  for (uint32_t t = 0; t < kEffectTypeCount; ++t) {
    for (uint32_t i = 0; i < m_adwInstanceCount[t]; ++i) {
      if (m_appInstances[t][i] != nullptr) m_appInstances[t][i]->Reset();
    }
  }
  // A reset instance forgets its channel: the running channels take them back.
  if (m_apChannel[0] != nullptr && m_apChannel[1] != nullptr) AssignChannels();
  return true;
}

// --- the frame ----------------------------------------------------------------------

bool CEffectHub::Update() {
  // A frame handed to the workers but never drawn: they finish it before anything here
  // touches the instances again.
  CollectWorkers();
  UpdateTrails();
  UpdateActionEffects();
  UpdateStageEffects();
  UpdateWeather();
  UpdateProjectiles();
  UpdateItemEffects();
  UpdateShimmerConstants();
  AdvanceLinkEffects();
  Step("ExecuteOperations");
  m_OperateManager.Execute();
  UpdateNormalEffects();
  ++m_dwFrameCounter;
  return true;
}

void CEffectHub::StartChannelFrames(zeb2::CDX9EffectDisplayList* pList) {
  for (zeb2::CEffectChannel* pChannel : m_apChannel) {
    if (pChannel != nullptr) pChannel->StartFrame(pList);
  }
}

void CEffectHub::EndChannelFrames() {
  for (zeb2::CEffectChannel* pChannel : m_apChannel) {
    if (pChannel != nullptr) pChannel->PostFrameEnd();
  }
  m_bWorkersHold = true;
}

void CEffectHub::WaitForWorkers() {
  Step("WaitForWorkers");
  for (zeb2::CEffectChannel* pChannel : m_apChannel) {
    if (pChannel != nullptr) pChannel->WaitForFrames();
  }
}

void CEffectHub::CollectWorkers() {
  if (m_bWorkersHold) ClearPostedFlags();
}

template <typename F>
void CEffectHub::ForEachRunningEffect(F&& f) {
  for (uint32_t t = 0; t < kEffectTypeCount; ++t) {
    for (uint32_t i = 0; i < m_adwInstanceCount[t]; ++i) {
      CNormalEffectObject* pInstance = m_appInstances[t][i];
      if (!IsNormalEffectPlaying(pInstance)) continue;
      Effect::ForEachEffectObjectEffect(pInstance->m_pObject, [&](zeb2::CEffect& effect) { f(t, effect); });
    }
  }
}

void CEffectHub::UpdateNormalEffects() {
  Step("UpdateNormalEffects");
  TellNormalEffectWorkCuts();
  const bool bChannels = (m_dwFlags & kEffectHubChannels) != 0;
  if (bChannels) StartChannelFrames(nullptr);
  CBattleViewSet* pSet = GetBattleViewSet();
  // The frame's spawn tries and terms of work, decided here before any instance goes to
  // a worker, from what the effects' last steps and bursts did: which worker runs what
  // never changes a share. The bursts since the last update took their tries; the steps
  // share the rest by what each effect is likely to ask, and a step that ran out of a
  // share below its own bound was cut, and is told. The terms (kEffectHubWorkPerFrame)
  // are shared by what each effect's updates ask (CEffectHubWorkShare).
  const bool bWasShort = m_SpawnShare.IsShort();
  m_SpawnShare.Clear();
  CEffectHubWorkShare work;
  uint64_t nLastTries = m_dwOutsideSpawnTries;
  ForEachRunningEffect([&](uint32_t t, zeb2::CEffect& effect) {
    const zeb2::S_EFFECT_SPAWN_BUDGET& budget = effect.GetSpawnBudget();
    // Ran out of its share (a try the work budget refused is told with the work's cuts).
    if (budget.byStepped != 0 && budget.byStepRanOut != 0 && budget.dwAllowance < zeb2::kEffectSpawnsPerUpdate &&
        budget.dwStepSpent >= budget.dwAllowance)
      TellSpawnCut(t, "step", budget.dwAllowance, bWasShort);
    if (budget.byStepped != 0) nLastTries += budget.dwStepSpent;
    m_SpawnShare.Add(budget.GetWant());
    work.Add(CEffectHubWorkShare::Ask(effect.GetWorkBudget()));
  });
  const uint32_t dwOutside = m_dwOutsideSpawnTries < kEffectHubSpawnsPerFrame ? m_dwOutsideSpawnTries
                                                                                : kEffectHubSpawnsPerFrame;
  m_SpawnShare.Decide(kEffectHubSpawnsPerFrame - dwOutside);
  m_dwOutsideSpawnTries = 0;
  m_nLastFrameSpawnTries = nLastTries;
  m_dwStepReserve = static_cast<uint32_t>(
      m_SpawnShare.GetWantTotal() < kEffectHubStepReserveMost ? m_SpawnShare.GetWantTotal() : kEffectHubStepReserveMost);
  work.Settle([&](auto&& ask) {
    ForEachRunningEffect(
        [&](uint32_t, const zeb2::CEffect& effect) { ask(CEffectHubWorkShare::Ask(effect.GetWorkBudget())); });
  });
  // The view whose camera the effect system holds now; instances of one view share it.
  uint32_t dwCameraView = kEffectViewCount;
  for (uint32_t t = 0; t < kEffectTypeCount; ++t) {
    for (uint32_t i = 0; i < m_adwInstanceCount[t]; ++i) {
      CNormalEffectObject* pInstance = m_appInstances[t][i];
      if (!IsNormalEffectPlaying(pInstance)) continue;
      Effect::ForEachEffectObjectEffect(pInstance->m_pObject, [&](zeb2::CEffect& effect) {
        effect.SetSpawnAllowance(m_SpawnShare.GetShare(effect.GetSpawnBudget().GetWant()));
        effect.SetWorkAllowance(work.Allow(CEffectHubWorkShare::Ask(effect.GetWorkBudget())));
      });
      const uint32_t dwView = InstanceView(pInstance);
      if (pSet != nullptr && m_pSystem != nullptr && dwView != dwCameraView) {
        m_pSystem->GetCamera()->SetFromCamera(pSet->GetPlayerView(dwView));
        dwCameraView = dwView;
      }
      pInstance->Update(kEffectTimeStep);
    }
  }
  if (bChannels) EndChannelFrames();
}

bool CEffectHub::SubmitView(uint32_t dwView) {
  S_VIEW_SOURCE source;
  if (m_pSystem == nullptr || !GetViewSource(dwView, &source)) return false;
  zeb2::CDX9EffectDisplayList* pList = m_apDisplayList[dwView][kFrameList];
  if (pList == nullptr) return false;
  Step("SubmitView", dwView);
  const bool bChannels = (m_dwFlags & kEffectHubChannels) != 0;
  if (bChannels) {
    // The workers close the frame's two registration passes.
    if (zeb2::CEffectSystem::BeginFrame(2, pList, source.pCamera, source.pFog, source.pLights) == nullptr)
      return false;
    StartChannelFrames(pList);
  } else if (!m_pSystem->BeginFrameAndKeep(pList, source.pCamera, source.pFog, source.pLights)) {
    return false;
  }
  for (uint32_t t = 0; t < kEffectTypeCount; ++t) {
    for (uint32_t i = 0; i < m_adwInstanceCount[t]; ++i) {
      CNormalEffectObject* pInstance = m_appInstances[t][i];
      if (IsNormalEffectPlaying(pInstance)) pInstance->Submit(dwView);
    }
  }
  if (bChannels) {
    EndChannelFrames();
  } else if (zeb2::CDX9EffectDisplayList* pCurrent = m_pSystem->GetCurrentList()) {
    m_pSystem->EndRegistration(pCurrent);
    m_pSystem->ReleaseCurrentList();
  }
  return true;
}

bool CEffectHub::DrawView(uint32_t dwView) {
  if (m_byBattleReady == 0 || dwView >= kEffectViewCount) return false;
  DrawNormalEffects(dwView);
  // After the frame's last view the instances are the main thread's again, but only
  // once the workers say they are done: the draw gives up on a slow pass, the wait
  // in ClearPostedFlags does not.
  if (!TwoViews() || dwView == 1) ClearPostedFlags();
  const CGameFlow* pFlow = GetGameFlow();
  if (pFlow != nullptr && pFlow->m_iStage == kRenderTargetStage) {
    if (IsEffectRenderTargetReady()) {
      DrawWeather(dwView);
      DrawEffectRenderTarget(dwView);
    }
  } else {
    DrawWeather(dwView);
  }
  DrawTrails(dwView);
  DrawCustomParticles(dwView);
  return true;
}

void CEffectHub::DrawNormalEffects(uint32_t dwView) {
  S_VIEW_SOURCE source;
  if (m_pSystem == nullptr || !GetViewSource(dwView, &source) || source.pScene == nullptr) return;
  Step("DrawNormalEffects", dwView);
  if (!source.pScene->Begin(source.pCamera, source.pPassConstants, source.pContext)) return;
  const uint32_t dwSlot = m_adwShaderSlot[GetDisplayListShaderSlot(kFrameList)];
  if (m_pShaderTable != nullptr && dwSlot < zeb2::CMaterialShaderTable::kSlotCount) m_pShaderTable->Bind(dwSlot);
  if (zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance()) pDevice->ResetRenderStates();
  m_pSystem->DrawDisplayList(m_apDisplayList[dwView][kFrameList], source.pScene->GetLightSet(), 0);
  source.pScene->End();
}

void CEffectHub::UpdateShimmerConstants() {
  std::memcpy(m_afShimmer, kShimmerDefaults, sizeof m_afShimmer);
  m_afShimmer[kShimmerTime] = static_cast<float>(m_dwFrameCounter) * kEffectTimeStep;
  if (SecondPlayerActive()) m_afShimmer[kShimmerViewHeight] = kShimmerSplitHeight;
  WriteShimmerConstants();
}

uint32_t CEffectHub::GetDisplayListShaderSlot(uint32_t dwList) {
  constexpr uint32_t kListSlot[kEffectDisplayListCount] = {1, 1, 2, 3, 4};
  return dwList < kEffectDisplayListCount ? kListSlot[dwList] : 0;
}

void CEffectHub::ClearPostedFlags() {
  // The workers may still be updating or registering what the marks stand for (and the
  // last pass builds the view's slot from the particles' primitives): the instances go
  // back to the main thread only once both have finished.
  if (m_bWorkersHold) WaitForWorkers();
  Step("ClearPostedFlags");
  m_bWorkersHold = false;
  for (uint32_t t = 0; t < kEffectTypeCount; ++t) {
    for (uint32_t i = 0; i < m_adwInstanceCount[t]; ++i) {
      if (m_appInstances[t][i] != nullptr) m_appInstances[t][i]->m_dwFlags &= ~Effect::kNormalEffectPosted;
    }
  }
}

// --- the frame's spawn tries outside the steps ------------------------------------------

uint32_t CEffectHub::GetOutsideSpawnRoom() const {
  const uint32_t dwTaken = m_dwStepReserve + m_dwOutsideSpawnTries;
  return dwTaken < kEffectHubSpawnsPerFrame ? kEffectHubSpawnsPerFrame - dwTaken : 0;
}

void CEffectHub::BeginOutsideSpawns(zeb2::CEffectObject* pObject) {
  const uint32_t dwEffects = Effect::CountEffectObjectEffects(pObject);
  if (dwEffects == 0) return;
  // The object's effects take the burst one after another: each may take an equal part
  // of the room, so that together they stay within it.
  const uint32_t dwPart = GetOutsideSpawnRoom() / dwEffects;
  Effect::ForEachEffectObjectEffect(pObject, [&](zeb2::CEffect& effect) { effect.SetSpawnRoom(dwPart); });
}

void CEffectHub::EndOutsideSpawns(zeb2::CEffectObject* pObject, uint32_t dwType) {
  Effect::ForEachEffectObjectEffect(pObject, [&](zeb2::CEffect& effect) {
    const zeb2::S_EFFECT_SPAWN_BUDGET& budget = effect.GetSpawnBudget();
    const uint32_t dwTaken = budget.dwRoom - budget.dwLeft;
    m_dwOutsideSpawnTries += dwTaken;
    // Refused a try for want of a room the frame made smaller than the effect's own
    // bound left.
    if (budget.byRefused != 0 && budget.dwRoom < budget.OwnLeft() + dwTaken)
      TellSpawnCut(dwType, "burst", budget.dwRoom, true);
  });
}

void CEffectHub::TellSpawnCut(uint32_t dwType, const char* pszWhat, uint32_t dwGiven, bool bFrameShort) {
  if (m_bToldSpawnCut) return;
  m_bToldSpawnCut = true;
  const char* pszWhy = bFrameShort
                           ? "the frame's effects asked for more than it holds; the largest asks are cut first"
                           : "it asked for more than its last step let the frame expect";
  std::fprintf(stderr,
               "effect hub: frame %u: spawn tries cut: type %u's effect ran out of the %u tries its %s was given "
               "of the frame's %u (%s); later cuts in this battle are not told\n",
               m_dwFrameCounter, dwType, dwGiven, pszWhat, kEffectHubSpawnsPerFrame, pszWhy);
  std::fflush(stderr);
}
