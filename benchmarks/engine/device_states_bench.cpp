// A storm of state-setter calls on the headless device, nine in ten of them setting the
// value the cache already holds, as the game's draw paths do when every draw sets its
// full state. Measures the cost of the compare-then-send setters.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"
#include "platform/gfx.h"

namespace {

using zeb2::CDX9GraphicsDevice;
using zeb2::CDX9System;

constexpr size_t kDeviceSystemBlockSize = 8u << 20;
constexpr int kCallsPerIteration = 1000;
constexpr int kSetters = 10;

// One setter call: which setter, and its value.
struct SCall {
  uint8_t bySetter;
  uint32_t dwValue;
};

void Call(CDX9GraphicsDevice* pDevice, const SCall& c) {
  switch (c.bySetter) {
    case 0: pDevice->SetAlphaBlendEnable(c.dwValue != 0); break;
    case 1: pDevice->SetAlphaTestEnable(c.dwValue != 0); break;
    case 2: pDevice->SetZEnable(c.dwValue != 0); break;
    case 3: pDevice->SetZWriteEnable(c.dwValue != 0); break;
    case 4: pDevice->SetZFunc(c.dwValue); break;
    case 5: pDevice->SetBlendMode(c.dwValue); break;
    case 6: pDevice->SetCullMode(c.dwValue); break;
    case 7: pDevice->SetAlphaFunc(4, c.dwValue); break;
    case 8: pDevice->SetColorWriteEnable(0, true, c.dwValue != 0); break;
    default: pDevice->SetScissorTestEnable(c.dwValue != 0); break;
  }
}

// A fixed script in which 90% of the calls repeat the value last set by that setter.
std::vector<SCall> MakeScript() {
  std::mt19937 rng(11);
  const uint32_t kValues[kSetters][2] = {{0, 1},          {0, 1}, {0, 1}, {0, 1}, {3, 1}, {0x14510400u, 0x10404100u},
                                         {1, 3},          {100, 50}, {0, 1}, {0, 1}};
  uint32_t uCurrent[kSetters] = {};
  std::vector<SCall> script;
  for (int i = 0; i < kCallsPerIteration; ++i) {
    const auto bySetter = static_cast<uint8_t>(rng() % kSetters);
    if (rng() % 10 == 0) uCurrent[bySetter] ^= 1;
    script.push_back({bySetter, kValues[bySetter][uCurrent[bySetter]]});
  }
  return script;
}

void BM_StateSetterStorm(benchmark::State& state) {
  void* pBlock = std::aligned_alloc(4096, kDeviceSystemBlockSize);
  CDX9System* pSystem = CDX9System::Create(pBlock, kDeviceSystemBlockSize);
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
    const std::vector<SCall> script = MakeScript();
    for (auto _ : state) {
      for (const SCall& c : script) Call(pDevice, c);
    }
    pDevice->EndScene();
    state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
  }
  if (pDevice != nullptr) pDevice->Release();
  plat::GfxResetHostConfig();
  while (CDX9System* p = CDX9System::GetInstance()) CDX9System::ReleaseResource(p);
  std::free(pBlock);
}
BENCHMARK(BM_StateSetterStorm);

}  // namespace
