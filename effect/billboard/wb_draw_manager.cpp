/*
 * Draws one actor's model into a capture texture, using a coordinator and a one-model scratch list
 * that belong to this pass alone. Create allocates both and Release returns them. DrawModel begins
 * a coordinator frame on the scratch list, binds and clears the texture, then lets DrawIntoScene
 * render through the battle scene. Each early exit after the frame has begun abandons it, and the
 * target set that the clear pushed is popped again before DrawModel returns.
 */
#include "effect/billboard/wb_draw_manager.h"

#include "actor/action_mgr.h"
#include "actor/core/act_base.h"
#include "actor/core/model_obj.h"
#include "actor/scene/act_model_world.h"
#include "app/core/game_heap.h"
#include "app/game_systems.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/scene/battle_light_set.h"
#include "engine/scene/scene.h"
#include "engine/system/memory_allocator.h"
#include "stage/stage_lifecycle.h"
#include "view/core/view.h"
#include "view/core/view_set.h"

namespace Effect {

CWBDrawManager::~CWBDrawManager() { Release(); }

bool CWBDrawManager::Create() { return Create(GetGameHeap().GetEngineAllocator()); }

bool CWBDrawManager::Create(zeb2::IMemoryAllocator* pAllocator) {
  // Releasing first lets Create run again without leaking the earlier block.
  Release();
  zeb2::SetupSceneCoordinatorBuffers(&m_Coordinator, pAllocator, kBuckets, kDrawEntryCapacity, kModelCapacity);
  m_Scratch = zeb2::S_SG_ENTRY_BUFFER{};
  void* pBlock = pAllocator != nullptr ? pAllocator->AllocAligned(kScratchWords * sizeof(uint32_t), 16) : nullptr;
  // Without a block the scratch list stays zeroed, and DrawModel sees its null cursor and reserves
  // nothing.
  if (pBlock != nullptr) {
    m_pScratchBlock = pBlock;
    m_pScratchAllocator = pAllocator;
    zeb2::InitEntryBuffer(&m_Scratch, pBlock, kScratchWords * sizeof(uint32_t));
  }
  return true;
}

bool CWBDrawManager::Release() {
  zeb2::TakeBackEntryBuffer(&m_Scratch);
  // The block goes back to the allocator that made it. Both pointers are cleared afterwards, so a
  // second Release, such as the destructor's, frees nothing twice.
  if (m_pScratchBlock != nullptr && m_pScratchAllocator != nullptr) m_pScratchAllocator->Free(m_pScratchBlock);
  m_pScratchBlock = nullptr;
  m_pScratchAllocator = nullptr;
  m_Scratch = zeb2::S_SG_ENTRY_BUFFER{};
  zeb2::ReleasePrimSetBuffers(&m_Coordinator.GetPrimSet());
  return true;
}

bool CWBDrawManager::DrawModel(uint32_t dwView, CActData* pActor) {
  CModelObj* pEntry = pActor != nullptr ? pActor->m_pModelObj : nullptr;
  if (dwView > 1 || pEntry == nullptr) return true;

  // The reserved words ahead of the model's entry, given back once it is added.
  uint32_t* const pCursor = m_Scratch.pCursor;
  // Cursor and count are saved so that each call starts from the same place in the list.
  const uint32_t dwUsed = m_Scratch.dwUsed;
  if (pCursor != nullptr && dwUsed + kReservedStep <= m_Scratch.dwCapacity) {
    // With the cursor at word n, word n+1 gets 3, word n+3 gets 0, and cursor and count move on by
    // 4.
    pCursor[1] = kReservedWords;
    pCursor[kReservedWords] = 0;
    m_Scratch.pCursor = pCursor + kReservedStep;
    m_Scratch.dwUsed = dwUsed + kReservedStep;
    *m_Scratch.pCursor = 0;
  }
  zeb2::SceneCoordinatorBeginFrame(&m_Coordinator, &m_Scratch);
  zeb2::SceneCoordinatorInsertModel(&m_Coordinator, &pEntry->m_Model, 0.0f, 0, nullptr);
  // Only the cursor and count go back; the words written stay in the block until the next call
  // overwrites them.
  m_Scratch.pCursor = pCursor;
  m_Scratch.dwUsed = dwUsed;

  const S_SCENE_TARGETS* pTargets = GetSceneTargets();
  zeb2::CDX9Texture* pTexture = pTargets != nullptr ? pTargets->apTarget[kTarget] : nullptr;
  zeb2::CDX9Surface* pSurface = pTexture != nullptr ? pTexture->GetSurface(0) : nullptr;
  zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
  if (pSurface == nullptr || pDevice == nullptr) {
    zeb2::SceneCoordinatorAbandonFrame(&m_Coordinator);
    return true;
  }
  // The earlier target set supplies the depth surface and later shows whether a failed clear had
  // already pushed.
  const zeb2::S_DX9_GD_TARGET_SET* pBefore = pDevice->GetCurrentTargetSet();
  zeb2::CDX9Surface* pDepth = pBefore != nullptr ? pBefore->pDepth : nullptr;
  if (!pDevice->ClearTargets(&pSurface, pDepth, 1, true, kClearFlags, 0, 1.0f, 0)) {
    // The clear pushes the targets before it clears: a failed clear may have pushed.
    if (pDevice->GetCurrentTargetSet() != pBefore) pDevice->PopRenderTargets();
    zeb2::SceneCoordinatorAbandonFrame(&m_Coordinator);
    return true;
  }
  DrawIntoScene(dwView);
  pDevice->PopRenderTargets();
  return true;
}

void CWBDrawManager::DrawIntoScene(uint32_t dwView) {
  CBattleViewSet* pViews = GetBattleViewSet();
  zeb2::CScene* pScene = pViews != nullptr ? pViews->m_pBattleScene : nullptr;
  const S_VECTOR4* pViewRecord = m_pViewLights != nullptr ? m_pViewLights->GetViewLight(dwView) : nullptr;
  // GetPlayerView is reached only with a scene, which also proves pViews is not null.
  if (pScene == nullptr || !pScene->Begin(pViews->GetPlayerView(dwView), reinterpret_cast<const uint32_t*>(pViewRecord),
                                          pViews->m_pBattleContext)) {
    zeb2::SceneCoordinatorAbandonFrame(&m_Coordinator);
    return;
  }
  CActionMgr* pMgr = GetActiveActionMgr();
  if (const CActModelWorld* pWorld = pMgr != nullptr ? pMgr->m_pModelWorld : nullptr)
    pWorld->SetActorDrawStates(pScene->GetDevice(), GetStageRender().pTable);
  zeb2::SceneCoordinatorBuildDrawList(&m_Coordinator);
  m_Coordinator.Render(pScene);
  pScene->End();
}

}  // namespace Effect
