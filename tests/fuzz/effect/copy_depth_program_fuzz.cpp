// The effect render target's depth-copy program: the input as the program file's bytes
// through Create on the headless device; when the target is made, a depth copy without
// and with a source texture, each followed by its composition. Every run gives back the
// device's objects and bytes, and leaves the target stack as it found it.
#include <cstddef>
#include <cstdint>

#include "effect/weather/effect_render_target.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_graphics_device.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {

zeb2::CDX9GraphicsDevice* g_pDevice = nullptr;
zeb2::CDX9Texture* g_pSource = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseGameHeap();
  g_pDevice = fuzz::UseDevice();
  fuzz::Require(g_pDevice != nullptr, "no device");
  g_pSource = g_pDevice->CreateTexture(16, 16, 1, 1);
  fuzz::Require(g_pSource != nullptr, "no source texture");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  if (nSize > (size_t{1} << 20)) return 0;
  const fuzz::SResourceMark mark = fuzz::MarkResources();
  {
    Effect::CEffectRenderTarget target;
    if (target.Create(pData, nSize)) {
      fuzz::Require(target.GetCopyProgram() != nullptr, "a target made without its program");
      fuzz::Require(g_pDevice->BeginScene(0, 1.0f), "no scene");
      const zeb2::S_DX9_GD_TARGET_SET* pBefore = g_pDevice->GetCurrentTargetSet();
      if (target.CopyDepth(nullptr)) target.Compose();
      fuzz::Require(g_pDevice->GetCurrentTargetSet() == pBefore, "the plain copy left its targets");
      if (target.CopyDepth(g_pSource->GetEntry())) target.Compose();
      fuzz::Require(g_pDevice->GetCurrentTargetSet() == pBefore, "the source copy left its targets");
      g_pDevice->SetTexture(0, nullptr, false);
      g_pDevice->EndScene();
    } else {
      fuzz::Require(target.GetColorTarget() == nullptr && target.GetDepthSurface() == nullptr,
                    "a refused program kept its targets");
    }
    target.Release();
  }
  fuzz::RequireResourcesBack(mark, "copy depth program");
  return 0;
}
