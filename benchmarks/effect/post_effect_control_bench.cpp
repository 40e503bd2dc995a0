// The post-effect control's share of a two-view battle frame with every effect requested
// in both views: the state step, and per view the focus, the capture and the render
// (bloom star, feedback blur, sepia and the colour filter's copy), CPU time on the
// headless device. Budget: a small part of the 2.1 ms battle frame. A steady frame takes
// nothing from the game heap or the engine allocator: their counts at frame 60 and 600
// are reported and must match.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/core/game_heap.h"
#include "app/game_systems.h"
#include "app/save/game_data.h"
#include "effect/post/custom_post_effect_manager.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"
#include "platform/gfx.h"
#include "platform/headless/gfx_log.h"
#include "platform/memory.h"
#include "view/core/view_set.h"

namespace {

constexpr size_t kPostSystemBlockSize = 8u << 20;
constexpr size_t kPostHeapRegionSize = size_t{64} << 20;

struct S_POST_BENCH {
  zeb2::CDX9GraphicsDevice* pDevice = nullptr;
  S_SCENE_TARGETS* pTargets = nullptr;
  Effect::CCustomPostEffectManager* pManager = nullptr;
};

// The engine, a headless device, the game heap, two views' scene targets at 1280 x 360,
// the control with its engine effects for two views and every state requested; made
// once.
S_POST_BENCH* UsePostBench() {
  static S_POST_BENCH* s_pBench = []() -> S_POST_BENCH* {
    void* pBlock = std::aligned_alloc(4096, kPostSystemBlockSize);
    zeb2::CDX9System* pSystem = zeb2::CDX9System::Create(pBlock, kPostSystemBlockSize);
    if (!GetGameHeap().LayRegion(plat::GlobalAlloc(0, kPostHeapRegionSize), kPostHeapRegionSize) ||
        !GetGameHeap().InitEngineAllocator(plat::GlobalAlloc(0, CGameHeap::kEngineHeapBlockSize + 4096)))
      return nullptr;
    const plat::HWND hWindow = reinterpret_cast<plat::HWND>(static_cast<uintptr_t>(0x1000));
    zeb2::S_DX9_GD_CREATE_PARAM param =
        *zeb2::MakeDeviceCreateParam(hWindow, hWindow, plat::D3DCREATE_HARDWARE_VERTEXPROCESSING, nullptr);
    zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::Create(nullptr, &param, pSystem);
    const zeb2::S_DX9_GD_DISPLAY_MODE mode{1280, 720, 2, zeb2::kDX9FormatA8R8G8B8, zeb2::kDX9FormatD24S8, 0, 0, 0,
                                           1280, 720, 0};
    if (pDevice == nullptr || !pDevice->CreateOrResetDevice(mode, true) || !pDevice->BeginScene(0xFF000000u, 1.0f))
      return nullptr;
    // The device keeps its last calls only.
    plat::GfxGetLog(pDevice->GetD3DDevice()).SetLimit(256);
    CGameData* pData = GetGameData();
    pData->m_Settings.m_iResolution = 3;  // 1280 x 720
    pData->m_Settings.m_iFloatTargetOff = 0;
    auto* pBench = new S_POST_BENCH;
    pBench->pDevice = pDevice;
    pBench->pTargets = CreateSceneTargets();
    if (pBench->pTargets == nullptr || CreateBattleViewSet() == nullptr) return nullptr;
    for (uint32_t i = 0; i < 5; ++i) {
      pBench->pTargets->apTarget[i] =
          pDevice->CreateRenderTargetTexture(1280, 360, 1, zeb2::kDX9FormatA8R8G8B8, 0);
      if (pBench->pTargets->apTarget[i] == nullptr) return nullptr;
    }
    plat::IGfxSurface* pSurface = pDevice->CreateD3DSurface(1280, 360, zeb2::kDX9FormatD24S8, 0);
    pBench->pTargets->pDepth = pDevice->CreateSurface(zeb2::kDX9FormatD24S8, 0, pSurface, false);
    Effect::CreatePostEffectControl();
    pBench->pManager = Effect::GetCustomPostEffectManager();
    if (pBench->pManager == nullptr) return nullptr;
    pBench->pManager->CreateEngineEffects(Effect::kPostLayoutTwoViews, Effect::S_EFFECT_DRAW_RESOURCES{});
    for (uint32_t k = 0; k < Effect::kPostEffectKindCount; ++k)
      pBench->pManager->SetEffectState(2, k, true, 0.5f);
    pBench->pManager->SetColorFilter(0, 0.05f);
    pBench->pManager->SetColorFilter(1, 0.05f);
    return pBench;
  }();
  return s_pBench;
}

// One frame: the state step, then each view as the battle screen draws it.
void RunPostFrame(S_POST_BENCH* pBench) {
  pBench->pManager->UpdateEffectStates(1);
  for (uint32_t v = 0; v < 2; ++v) {
    zeb2::CDX9Surface* pColour = pBench->pTargets->apTarget[3 + v]->GetSurface(0);
    pBench->pDevice->ClearTargets(&pColour, pBench->pTargets->pDepth, 1, true, 0x18, 0xFF323232u, 1.0f, 0);
    pBench->pManager->UpdateFocus(v);
    pBench->pManager->BeginCapture(1.0f, v);
    pBench->pManager->Render(GetPlayerView(v));
    pBench->pDevice->PopRenderTargets();
  }
}

struct S_POST_COUNTS {
  uint32_t dwGameHeapFree;
  uint32_t dwEngineUsed;
  bool operator==(const S_POST_COUNTS&) const = default;
};

S_POST_COUNTS TakePostCounts() {
  zeb2::IMemoryAllocator* pEngine = GetGameHeap().GetEngineAllocator();
  return {GetGameHeap().GetFreeBytes(), pEngine != nullptr ? pEngine->GetUsedSize() : 0};
}

void BM_PostEffectControlTwoViews(benchmark::State& state) {
  S_POST_BENCH* pBench = UsePostBench();
  if (pBench == nullptr) {
    state.SkipWithError("no device or control");
    return;
  }
  S_POST_COUNTS at60{};
  for (uint32_t dwFrame = 1; dwFrame <= 600; ++dwFrame) {
    RunPostFrame(pBench);
    if (dwFrame == 60) at60 = TakePostCounts();
  }
  const S_POST_COUNTS at600 = TakePostCounts();
  state.counters["game_heap_free_60"] = at60.dwGameHeapFree;
  state.counters["game_heap_free_600"] = at600.dwGameHeapFree;
  state.counters["engine_used_60"] = at60.dwEngineUsed;
  state.counters["engine_used_600"] = at600.dwEngineUsed;
  if (!(at60 == at600)) {
    static char s_szError[160];
    std::snprintf(s_szError, sizeof s_szError, "a steady frame allocated: game heap free %u -> %u, engine %u -> %u",
                  at60.dwGameHeapFree, at600.dwGameHeapFree, at60.dwEngineUsed, at600.dwEngineUsed);
    state.SkipWithError(s_szError);
    return;
  }
  for (auto _ : state) RunPostFrame(pBench);
}
BENCHMARK(BM_PostEffectControlTwoViews)->Unit(benchmark::kMicrosecond);

// The control's own step without the device: the state step and both views' pick of
// the capture texture's effect, every state requested.
void BM_PostEffectStates(benchmark::State& state) {
  Effect::CCustomPostEffectManager manager;
  for (uint32_t k = 0; k < Effect::kPostEffectKindCount; ++k) manager.SetEffectState(2, k, true, 0.5f);
  for (auto _ : state) {
    manager.UpdateEffectStates(1);
    manager.PickActiveEffect(0);
    manager.PickActiveEffect(1);
    benchmark::DoNotOptimize(manager.GetState(1, Effect::kPostEffectSepia));
  }
}
BENCHMARK(BM_PostEffectStates)->Unit(benchmark::kNanosecond);

}  // namespace
