/*
 * Draws the sorted records of a coordinator's set, once for the colour pass and once for the
 * shadow pass. The set keeps its opaque records first and its translucent ones behind them in one
 * array. Helpers turn each part's start and limit into a window, and both render functions draw
 * the opaque window before the translucent one, so blended surfaces land over solid ones.
 */
#include "actor/scene/act_scene_coordinators.h"

#include <algorithm>

#include "engine/render/dx9_graphics_device.h"
#include "platform/gfx.h"

namespace {

struct SRange {
  uint32_t dwFirst;
  uint32_t dwCount;
};

// The early return keeps the unsigned subtraction from wrapping. With a total of 10, a start of 8
// and a size of 5 the window is {8, 2}.
SRange OpaqueRange(const zeb2::S_SG_PRIMSET_BASE& set) {
  if (set.dwOpaqueTotal <= set.dwOpaqueStart) return {0, 0};
  return {set.dwOpaqueStart, std::min(set.dwOpaqueTotal - set.dwOpaqueStart, set.dwOpaqueSize)};
}

// The translucent start counts from the first translucent record, so the opaque total is added: 10
// opaque, 6 translucent, start 2 and size 100 give {12, 4}.
SRange TranslucentRange(const zeb2::S_SG_PRIMSET_BASE& set) {
  if (set.dwTranslucentTotal <= set.dwTranslucentStart) return {0, 0};
  return {set.dwOpaqueTotal + set.dwTranslucentStart,
          std::min(set.dwTranslucentTotal - set.dwTranslucentStart, set.dwTranslucentSize)};
}

// The entry count is negative once the set's frame has stopped collecting; at 0 or above nothing
// may be drawn from it.
bool CanRender(const zeb2::S_SG_PRIMSET_BASE* pSet, const zeb2::CScene* pScene) {
  return pSet != nullptr && pScene != nullptr && pScene->GetDevice() != nullptr && pSet->pRecords != nullptr &&
         pSet->nEntryCount < 0;
}

void DrawRange(zeb2::S_SG_PRIMSET_BASE* pSet, zeb2::CScene* pScene, const SRange& range, uint32_t dwPassKind) {
  zeb2::S_SG_DRAW_CONTEXT context;
  context.dwPassKind = dwPassKind;
  zeb2::SceneCoordinatorDrawRange(pScene, &context, pSet->pRecords + range.dwFirst, range.dwCount);
}

}  // namespace

void RenderActorCoordinator(zeb2::S_SG_PRIMSET_BASE* pSet, zeb2::CScene* pScene, bool bAlphaRef, bool bKeepCull) {
  if (!CanRender(pSet, pScene)) return;
  zeb2::CDX9GraphicsDevice* pDevice = pScene->GetDevice();
  if (const SRange range = OpaqueRange(*pSet); range.dwCount != 0) {
    pDevice->SetAlphaTestEnable(false);
    pDevice->SetAlphaBlendEnable(false);
    pDevice->SetCullMode(plat::D3DCULL_CW);
    DrawRange(pSet, pScene, range, zeb2::kPrimSetPassOpaque);
  }
  // States are set only for a window that has records, and they stay on the device afterwards.
  if (const SRange range = TranslucentRange(*pSet); range.dwCount != 0) {
    pDevice->SetAlphaTestEnable(true);
    pDevice->SetAlphaBlendEnable(true);
    pDevice->SetAlphaFunc(zeb2::kPrimSetCompareGreater, bAlphaRef ? zeb2::kPrimSetTranslucentAlphaRef : 0u);
    if (!bKeepCull) pDevice->SetCullMode(plat::D3DCULL_NONE);
    DrawRange(pSet, pScene, range, zeb2::kPrimSetPassTranslucent);
  }
}

void RenderActorShadowCoordinator(zeb2::S_SG_PRIMSET_BASE* pSet, zeb2::CScene* pScene) {
  if (!CanRender(pSet, pScene)) return;
  if (const SRange range = OpaqueRange(*pSet); range.dwCount != 0) {
    DrawRange(pSet, pScene, range, zeb2::kPrimSetPassOpaque);
  }
  if (const SRange range = TranslucentRange(*pSet); range.dwCount != 0) {
    DrawRange(pSet, pScene, range, zeb2::kPrimSetPassTranslucent);
  }
}
