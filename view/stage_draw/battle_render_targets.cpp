/*
 * Fills and empties the caller's S_SCENE_TARGETS record at the resolution held in the game data.
 * Creation starts with a release, so a set can be made again at another size. Each slot is made on
 * its own: a failure leaves that slot null and the others usable, and nothing is reported to the
 * caller.
 */
#include "view/stage_draw/battle_render_targets.h"

#include "app/save/game_data.h"
#include "app/game_systems.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_formats.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"

namespace {

constexpr uint32_t kColourTargets = 5;
constexpr uint32_t kExtraSlot = 5;

// Takes the slot by reference so that it is null afterwards; a second release of the set then
// frees nothing twice.
template <class T>
void ReleaseSlot(T*& p) {
  if (p != nullptr) zeb2::CDX9System::ReleaseResource(p);
  p = nullptr;
}

}  // namespace

void CreateBattleRenderTargets(S_SCENE_TARGETS* pSet, bool bHalfHeight) {
  if (pSet == nullptr) return;
  // A second creation without a release in between would lose the first set.
  ReleaseBattleRenderTargets(pSet);
  // Set before the device test: without a device the layout reads 0 or 1 while the slots are null,
  // so it does not prove that targets exist.
  pSet->dwLayout = bHalfHeight ? 1 : 0;
  zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
  if (pDevice == nullptr) return;
  const CGameData* pData = GetGameData();
  const auto dwWidth = static_cast<uint32_t>(pData->GetResolutionWidth());
  const auto dwFullHeight = static_cast<uint32_t>(pData->GetResolutionHeight());
  // Integer halving: 1080 gives 540, and so does 1081.
  const uint32_t dwHeight = bHalfHeight ? dwFullHeight / 2 : dwFullHeight;

  for (uint32_t i = 0; i < kColourTargets; ++i) {
    if (pDevice->IsRenderTargetFormatSupported(0, zeb2::kDX9FormatA8R8G8B8, 0)) {
      pSet->apTarget[i] = pDevice->CreateRenderTargetTexture(dwWidth, dwHeight, 1, zeb2::kDX9FormatA8R8G8B8, 0);
    }
  }
  if (pDevice->IsMultiSampleSupported(zeb2::kDX9FormatD24S8, 0)) {
    plat::IGfxSurface* pSurface = pDevice->CreateD3DSurface(dwWidth, dwHeight, zeb2::kDX9FormatD24S8, 0);
    if (pSurface != nullptr) pSet->pDepth = pDevice->CreateSurface(zeb2::kDX9FormatD24S8, 0, pSurface, false);
  }
}

void ReleaseBattleRenderTargets(S_SCENE_TARGETS* pSet) {
  if (pSet == nullptr) return;
  ReleaseSlot(pSet->pDepth);
  ReleaseSlot(pSet->apTarget[kExtraSlot]);
  for (uint32_t i = 0; i < kColourTargets; ++i) ReleaseSlot(pSet->apTarget[i]);
  pSet->dwLayout = kSceneTargetLayoutNone;
}
