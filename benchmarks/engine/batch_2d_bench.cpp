// One 2D pass of 1,000 sprites through the device's batch (four flushes' worth of
// quads), on the headless device. Measures the batch's own work: vertex writes,
// locks, flushes and the draws they end in.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"
#include "platform/gfx.h"

namespace {

using zeb2::CDX9GraphicsDevice;
using zeb2::CDX9System;

constexpr size_t kSystemBlockSize = 8u << 20;

void BM_Sprites1000(benchmark::State& state) {
  void* pBlock = std::aligned_alloc(4096, kSystemBlockSize);
  CDX9System* pSystem = CDX9System::Create(pBlock, kSystemBlockSize);
  plat::GfxHostConfig config = plat::GfxDefaultHostConfig();
  config.dwLogLimit = 1024;  // keep the call log bounded over millions of calls
  plat::GfxSetHostConfig(config);

  const plat::HWND hWindow = reinterpret_cast<plat::HWND>(static_cast<uintptr_t>(0x1000));
  zeb2::S_DX9_GD_CREATE_PARAM param =
      *zeb2::MakeDeviceCreateParam(hWindow, hWindow, plat::D3DCREATE_HARDWARE_VERTEXPROCESSING, nullptr);
  CDX9GraphicsDevice* pDevice = CDX9GraphicsDevice::Create(nullptr, &param, pSystem);
  const zeb2::S_DX9_GD_DISPLAY_MODE mode{1280, 720, 2, zeb2::kDX9FormatA8R8G8B8, zeb2::kDX9FormatD24S8, 0, 0, 0,
                                         1280, 720, 0};
  if (pDevice == nullptr || !pDevice->CreateOrResetDevice(mode, true)) {
    state.SkipWithError("no device");
  } else {
    pDevice->ResetRenderStates();
    pDevice->BeginScene(0xFF000000u, 1.0f);
    const zeb2::S_DX9_UVRECT uv{0.0f, 0.0f, 1.0f, 1.0f};
    for (auto _ : state) {
      pDevice->Begin2D();
      for (int32_t i = 0; i < 1000; ++i) {
        const int32_t x = (i * 37) % 1248;
        const int32_t y = (i * 11) % 688;
        pDevice->DrawSprite(zeb2::S_DX9_RECT{x, y, x + 32, y + 32}, uv, 0xFFFFFFFFu, 0.0f);
      }
      pDevice->End2D();
    }
    pDevice->EndScene();
    state.SetItemsProcessed(state.iterations() * 1000);
  }
  if (pDevice != nullptr) pDevice->Release();
  plat::GfxResetHostConfig();
  while (CDX9System* p = CDX9System::GetInstance()) CDX9System::ReleaseResource(p);
  std::free(pBlock);
}
BENCHMARK(BM_Sprites1000);

}  // namespace
