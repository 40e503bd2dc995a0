// The model world's draw pass: each view's entries sorted into its coordinators, the
// coordinators rendered inside the battle scene, and the render states of the actor
// draws.
#include <cmath>
#include <cstdint>

#include "actor/scene/act_model_world.h"
#include "actor/core/action_mgr_state.h"
#include "actor/core/act_kinds.h"
#include "actor/bullets/bullet_world.h"
#include "actor/scene/model_entry.h"
#include "app/save/game_data.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/scene/material_shader_table.h"
#include "engine/scene/scene.h"
#include "platform/gfx.h"
#include "stage/stage_lifecycle.h"
#include "stage/world/stage_scene.h"
#include "view/stage_draw/battle_shadow_map.h"

namespace {

constexpr uint32_t kActCompareLessEqual = 3;
constexpr uint32_t kActCompareGreater = 4;
constexpr uint32_t kActCompareAlways = 7;
constexpr uint32_t kActStencilKeep = 0;
// Blending ADD with source alpha and inverse source alpha.
constexpr uint32_t kActBlendAddAlpha = 0x14510400u;
// The plain entries' layer offset without shadow maps: from the shadowed kinds to the
// plain ones (0 to 2, 4 to 6).
constexpr int16_t kPlainLayerOffset = 2;

bool StageShadowMapOn() {
  const CStageScene* pScene = CStageScene::Get();
  return pScene != nullptr && pScene->m_byStageShadow != 0;
}

// Turns away the -1 that FreeActionShaderFiles leaves for a shader that did not load. The sign is
// tested separately because the slots are signed here.
bool IsTableSlot(int32_t nSlot) {
  return nSlot >= 0 && nSlot < static_cast<int32_t>(zeb2::CMaterialShaderTable::kSlotCount);
}

// Whether the owner of a plain entry shows it in the view.
bool IsPlainEntryShown(const CModelObjUnunit& entry, uint32_t v) {
  // The kind decides which type the owner pointer is cast to: 0 means an actor object, anything
  // else a bullet. A new kind with another owner type needs its own branch before the last cast.
  if (entry.m_pOwner == nullptr) return false;
  if (entry.m_bKind == 0) return static_cast<const CActBase*>(entry.m_pOwner)->m_abDisplayFlag[v] != 0;
  return static_cast<const CBullet*>(entry.m_pOwner)->m_abVisible[v] != 0;
}

// Shared by the colour and the shadow passes, which differ here only in the cull mode, so each
// drops the faces the other keeps.
void SetCommonActorStates(zeb2::CDX9GraphicsDevice* pDevice, uint32_t dwCull) {
  pDevice->SetZFunc(kActCompareLessEqual);
  pDevice->SetStencilFunc(kActCompareAlways, 0, 0xffffffffu);
  pDevice->SetAlphaBlendEnable(true);
  pDevice->SetAlphaTestEnable(true);
  pDevice->SetColorWriteEnable(0, true, true);
  pDevice->SetZWriteEnable(true);
  pDevice->SetScissorTestEnable(false);
  pDevice->SetStencilEnable(false);
  pDevice->SetZEnable(true);
  pDevice->SetFillMode(plat::D3DFILL_SOLID);
  pDevice->SetBlendMode(kActBlendAddAlpha);
  // Depth writing is on even for blended draws; pixels with alpha 0 fail this test and so leave no
  // depth behind.
  pDevice->SetAlphaFunc(kActCompareGreater, 0);
  pDevice->SetShadeMode(plat::D3DSHADE_GOURAUD);
  pDevice->SetStencilOps(kActStencilKeep, kActStencilKeep, kActStencilKeep);
  pDevice->SetRenderState(plat::D3DRS_STENCILWRITEMASK, 0xffffffffu);
  pDevice->SetCullMode(dwCull);
}

// Gives the scratch words back to where they stood when the mark was taken.
struct SScratchMark {
  // Saves the used count and the word under the cursor before taking words there, since those may
  // overwrite it. The destructor moves the cursor back and restores both. With no cursor, or when
  // no words are given, the mark stays null and the destructor does nothing.
  explicit SScratchMark(zeb2::S_SG_ENTRY_BUFFER* pBuffer) : m_pBuffer(pBuffer) {
    if (pBuffer->pCursor == nullptr) return;
    m_dwUsed = pBuffer->dwUsed;
    m_dwTaken = *pBuffer->pCursor;
    m_pMark = zeb2::TakeEntryWords(pBuffer, CActModelWorld::kScratchMarkWords);
  }
  ~SScratchMark() {
    if (m_pMark == nullptr) return;
    m_pBuffer->pCursor = m_pMark;
    *m_pMark = m_dwTaken;
    m_pBuffer->dwUsed = m_dwUsed;
  }
  // A copy would rewind the same buffer a second time when it is destroyed.
  SScratchMark(const SScratchMark&) = delete;
  SScratchMark& operator=(const SScratchMark&) = delete;

  zeb2::S_SG_ENTRY_BUFFER* m_pBuffer;
  uint32_t* m_pMark = nullptr;
  uint32_t m_dwUsed = 0;
  uint32_t m_dwTaken = 0;
};

}  // namespace

// Walks the entry list three times, for opaque bodies, opaque weapons and translucent entries,
// then the plain list once. Each coordinator is begun, filled and built here, and the Draw methods
// only render the result, so this has to run for a view before they do.
void CActModelWorld::SubmitView(uint32_t dwView) {
  const uint32_t v = dwView & 1u;
  const bool bShadowMap = StageShadowMapOn();
  const CGameData* pGameData = GetGameData();
  const bool bCrowdLimit = pGameData != nullptr && pGameData->m_Settings.m_iActorDetailLimit != 0;
  const S_ACT_NEAR_LIST& nearList = m_aNearList[v];
  const float fStep = GetActFrameStep();
  const CActionMgrState* pMgr = GetActiveActionMgrState();
  const float fClock = pMgr != nullptr ? pMgr->m_fFrameClock : 0.0f;

  auto& A = m_aOpaqueCloth[v];
  auto& B = m_aTranslucentCloth[v];
  auto& C = m_aWeaponCloth[v];
  auto& S = m_aShadowCloth[v];
  auto& N = m_aPlainCoordinator[v];
  auto& SN = m_aPlainShadow[v];

  // Declared ahead of the first BeginFrame, so the scratch buffer is rewound only on return, after
  // the last draw list is built.
  const SScratchMark mark(&m_Scratch);
  // The shadow coordinator stays open across the body and weapon passes, because both add casters
  // to it, and is built after them. The translucent pass adds none, so a see-through model entry
  // casts no shadow in the map.
  zeb2::SceneCoordinatorBeginFrame(&S, &m_Scratch);
  zeb2::SceneCoordinatorBeginFrame(&A, &m_Scratch);

  // What every pass asks of an entry: drawn at all, shown in the view; the opacity of
  // the view is computed (and kept for the draw) on the way.
  auto shown = [v](CModelObj* p) {
    return (p->m_wFlags & (kEntryHidden | kEntryFaint)) == 0 && p->m_afFade[v] > 0.0f;
  };
  auto receives = [bShadowMap](const CModelObj* p) {
    return bShadowMap && (p->m_wFlags & kEntryReceivesShadow) != 0;
  };
  auto addShadow = [&](CModelObj* p) {
    if (bShadowMap && (p->m_wFlags & kEntryShadowCaster) != 0 && p->m_Model.pModelData != nullptr) {
      AddDrawRecord(&S.GetPrimSet(), &p->m_Model, p->m_abDistance[v], true, false, true, 0, p->m_avColour[v]);
    }
  };
  // A null entry counts as not near, so with the limit on, a separately drawn weapon without a
  // parent is left out.
  auto inNearList = [&](const CModelObj* p) { return p != nullptr && nearList.Contains(p); };

  // Opaque bodies (and the weapons drawn with them).
  for (CModelObj* p = m_pHead; p != nullptr; p = p->m_pNext) {
    if (!shown(p)) continue;
    // The kEntryWithBodies flag splits the weapons between this pass and the next, so an opaque
    // weapon is submitted in just one of them.
    if (p->m_bKind == kEntryKindWeapon && (p->m_wFlags & kEntryWithBodies) == 0) continue;
    // True means translucent: the entry is left to the third pass, which makes the opposite test.
    // The call also has to precede the submission, which uses the opacity it stores.
    if (ComputeEntryAlpha(p, v)) continue;
    if (bCrowdLimit && p->m_bKind == kEntryKindBody && !inNearList(p)) continue;
    SubmitModelEntry(p, &A.GetPrimSet(), v, true, receives(p), fStep, fClock);
    addShadow(p);
  }
  zeb2::SceneCoordinatorBuildDrawList(&A);

  // Opaque weapons.
  zeb2::SceneCoordinatorBeginFrame(&C, &m_Scratch);
  for (CModelObj* p = m_pHead; p != nullptr; p = p->m_pNext) {
    if (p->m_bKind != kEntryKindWeapon || (p->m_wFlags & kEntryWithBodies) != 0 || !shown(p)) continue;
    if (ComputeEntryAlpha(p, v)) continue;
    // A weapon is judged by its parent entry, so it disappears together with the body that the
    // limit removes.
    if (bCrowdLimit && !inNearList(p->m_pParentEntry)) continue;
    SubmitModelEntry(p, &C.GetPrimSet(), v, true, receives(p), fStep, fClock);
    addShadow(p);
  }
  zeb2::SceneCoordinatorBuildDrawList(&C);

  // Translucent entries of every kind.
  zeb2::SceneCoordinatorBeginFrame(&B, &m_Scratch);
  for (CModelObj* p = m_pHead; p != nullptr; p = p->m_pNext) {
    // The visibility test comes first, so no opacity is worked out for hidden entries.
    if (!shown(p) || !ComputeEntryAlpha(p, v)) continue;
    if (bCrowdLimit) {
      if (p->m_bKind == kEntryKindWeapon && !inNearList(p->m_pParentEntry)) continue;
      if (p->m_bKind == kEntryKindBody && !inNearList(p)) continue;
    }
    SubmitModelEntry(p, &B.GetPrimSet(), v, false, receives(p), fStep, fClock);
  }
  zeb2::SceneCoordinatorBuildDrawList(&B);
  zeb2::SceneCoordinatorBuildDrawList(&S);

  // Plain entries: items and projectiles.
  zeb2::SceneCoordinatorBeginFrame(&SN, &m_Scratch);
  zeb2::SceneCoordinatorBeginFrame(&N, &m_Scratch);
  for (CModelObjUnunit* p = m_pPlainHead; p != nullptr; p = p->m_pNext) {
    if (!IsPlainEntryShown(*p, v) || p->m_Model.pModelData == nullptr) continue;
    // The place in the pool also picks the colour slot. A pointer before the pool gives a negative
    // difference, which turns into a huge unsigned number and fails the range test as well.
    const auto i = static_cast<uint32_t>(p - m_aPlain);
    if (i >= kPlainCount) continue;
    // The colour sits in a member array rather than a local, so the pointer given to AddDrawRecord
    // stays valid after this method returns.
    float* pColour = m_avPlainColour[i][v];
    pColour[0] = pColour[1] = pColour[2] = 1.0f;
    pColour[3] = p->m_fOpacity;
    // Written as a negation so that a NaN opacity counts as translucent.
    const bool bTranslucent = !(p->m_fOpacity >= 1.0f);
    const bool bCaster = bShadowMap && (p->m_bFlags & 2) != 0;
    AddDrawRecord(&N.GetPrimSet(), &p->m_Model, p->m_abDistance[v], !bTranslucent, bTranslucent, bCaster,
                  bCaster ? 0 : kPlainLayerOffset, pColour);
    // A plain caster gets a second record for the shadow map, always as opaque, so unlike a model
    // entry it casts there even while translucent.
    if (bCaster) AddDrawRecord(&SN.GetPrimSet(), &p->m_Model, p->m_abDistance[v], true, false, true, 0, pColour);
  }
  zeb2::SceneCoordinatorBuildDrawList(&N);
  zeb2::SceneCoordinatorBuildDrawList(&SN);
}

void CActModelWorld::SetActorDrawStates(zeb2::CDX9GraphicsDevice* pDevice, zeb2::CMaterialShaderTable* pTable) const {
  if (pDevice != nullptr) SetCommonActorStates(pDevice, plat::D3DCULL_CW);
  if (pTable == nullptr) return;
  for (const int32_t nSlot : m_anShaderSlot) {
    if (IsTableSlot(nSlot)) pTable->Bind(static_cast<uint32_t>(nSlot));
  }
}

void CActModelWorld::SetActorShadowStates(zeb2::CDX9GraphicsDevice* pDevice, zeb2::CMaterialShaderTable* pTable,
                                          const CBattleShadowMap* pShadowMap) {
  if (pDevice != nullptr) SetCommonActorStates(pDevice, plat::D3DCULL_CCW);
  // Without a mapper the states above are still set, but no shader is bound.
  if (pTable == nullptr || pShadowMap == nullptr || pShadowMap->GetMapper() == nullptr) return;
  for (const uint32_t i : {CBattleShadowMap::kSlotActionStd, CBattleShadowMap::kSlotActionCloth}) {
    const uint32_t dwSlot = pShadowMap->GetSlot(i);
    // Slots are unsigned here, so the upper bound alone rejects an invalid one.
    if (dwSlot < zeb2::CMaterialShaderTable::kSlotCount) pTable->Bind(dwSlot);
  }
}

// End is called only after a Begin that succeeded. The plain coordinator holds translucent items
// and projectiles too, so those are drawn here and not in DrawTranslucent.
void CActModelWorld::DrawOpaque(uint32_t dwView, const S_ACT_VIEW_DRAW& draw) {
  const S_STAGE_RENDER& render = GetStageRender();
  zeb2::CScene* pScene = render.pScene;
  const uint32_t v = dwView & 1u;
  if (pScene == nullptr || !pScene->Begin(draw.pCamera, draw.pPassConstants, draw.pContext)) return;
  SetActorDrawStates(pScene->GetDevice(), render.pTable);
  m_aOpaqueCloth[v].Render(pScene);
  m_aWeaponCloth[v].Render(pScene);
  m_aPlainCoordinator[v].Render(pScene);
  pScene->End();
}

// Belongs after DrawOpaque for the same view, since blending needs the colours behind the entry to
// be in the target already.
void CActModelWorld::DrawTranslucent(uint32_t dwView, const S_ACT_VIEW_DRAW& draw) {
  const S_STAGE_RENDER& render = GetStageRender();
  zeb2::CScene* pScene = render.pScene;
  if (pScene == nullptr || !pScene->Begin(draw.pCamera, draw.pPassConstants, draw.pContext)) return;
  SetActorDrawStates(pScene->GetDevice(), render.pTable);
  m_aTranslucentCloth[dwView & 1u].Render(pScene);
  pScene->End();
}

// Calls neither Begin nor End, unlike the other draws, so it sets no camera of its own and relies
// on what the caller has set up.
void CActModelWorld::DrawShadowMap(uint32_t dwView) {
  const S_STAGE_RENDER& render = GetStageRender();
  zeb2::CScene* pScene = render.pScene;
  if (pScene == nullptr) return;
  const uint32_t v = dwView & 1u;
  SetActorShadowStates(pScene->GetDevice(), render.pTable, render.pShadowMap);
  m_aShadowCloth[v].Render(pScene);
  m_aPlainShadow[v].Render(pScene);
}

// Uses the lists of view 0 whatever is being shown, so SubmitView must have run for view 0. Opaque
// entries go before translucent ones within one scene, and plain entries are not drawn.
void CActModelWorld::DrawInterface(const S_ACT_VIEW_DRAW& draw) {
  const S_STAGE_RENDER& render = GetStageRender();
  zeb2::CScene* pScene = render.pScene;
  if (pScene == nullptr || !pScene->Begin(draw.pCamera, draw.pPassConstants, draw.pContext)) return;
  SetActorDrawStates(pScene->GetDevice(), render.pTable);
  m_aOpaqueCloth[0].Render(pScene);
  m_aWeaponCloth[0].Render(pScene);
  m_aTranslucentCloth[0].Render(pScene);
  pScene->End();
}
