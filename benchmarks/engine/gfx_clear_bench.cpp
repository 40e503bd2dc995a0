// Clears on the headless device at 1920 x 1080, each timed against a memset of the
// same bytes within the same iteration: the colour target with depth and stencil (the
// clear of the black frame the game shows before every file read), the colour target
// alone, and depth alone (which keeps the stencil bits of every pixel). Last, that
// black frame whole, through the engine's device: begin with the clear, end, present.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "benchmarks/bench_headless_device.h"
#include "platform/gfx.h"

namespace {

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;
constexpr uint32_t kBlack = 0xFF000000u;

struct SDevice {
  plat::IGfxObject* pObject = nullptr;
  plat::IGfxDevice* pDevice = nullptr;

  bool Start() {
    plat::GfxHostConfig config = plat::GfxDefaultHostConfig();
    config.dwLogLimit = 1024;  // keep the call log bounded over many clears
    plat::GfxSetHostConfig(config);
    pObject = plat::GfxCreateObject(plat::D3D_SDK_VERSION);
    if (pObject == nullptr) return false;
    const plat::HWND hWindow = reinterpret_cast<plat::HWND>(static_cast<uintptr_t>(0x1000));
    plat::D3DPRESENT_PARAMETERS params{};
    params.BackBufferWidth = kWidth;
    params.BackBufferHeight = kHeight;
    params.BackBufferFormat = plat::D3DFMT_A8R8G8B8;
    params.BackBufferCount = 1;
    params.SwapEffect = plat::D3DSWAPEFFECT_DISCARD;
    params.hDeviceWindow = hWindow;
    params.Windowed = 1;
    params.EnableAutoDepthStencil = 1;
    params.AutoDepthStencilFormat = plat::D3DFMT_D24S8;
    params.PresentationInterval = plat::D3DPRESENT_INTERVAL_IMMEDIATE;
    return pObject->CreateDevice(0, plat::D3DDEVTYPE_HAL, hWindow, plat::D3DCREATE_HARDWARE_VERTEXPROCESSING, &params,
                                 &pDevice) == plat::D3D_OK;
  }

  ~SDevice() {
    if (pDevice != nullptr) pDevice->Release();
    if (pObject != nullptr) pObject->Release();
    plat::GfxResetHostConfig();
  }
};

// Times one clear per iteration and a memset of `byteCount` bytes right after it;
// x_memset is the clear's time over the memset's.
void ClearBenchmark(benchmark::State& state, uint32_t flags, size_t byteCount) {
  using Clock = std::chrono::steady_clock;
  SDevice device;
  if (!device.Start()) {
    state.SkipWithError("no device");
    return;
  }
  std::vector<uint8_t> abyPlain(byteCount, 1);  // touched once, so its pages are in place
  double dClearSeconds = 0;
  double dMemsetSeconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const plat::HRESULT hr = device.pDevice->Clear(0, nullptr, flags, kBlack, 1.0f, 0);
    benchmark::ClobberMemory();
    const auto t1 = Clock::now();
    std::memset(abyPlain.data(), 0, byteCount);
    benchmark::ClobberMemory();
    const auto t2 = Clock::now();
    if (hr != plat::D3D_OK) {
      state.SkipWithError("clear refused");
      break;
    }
    const double dClear = std::chrono::duration<double>(t1 - t0).count();
    dClearSeconds += dClear;
    dMemsetSeconds += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(dClear);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(byteCount));
  if (dClearSeconds > 0 && dMemsetSeconds > 0) {
    const double dPixels = double(state.iterations()) * kWidth * kHeight;
    state.counters["ns_per_pixel"] = dClearSeconds * 1e9 / dPixels;
    state.counters["x_memset"] = dClearSeconds / dMemsetSeconds;
  }
}

constexpr size_t kColourBytes = size_t(kWidth) * kHeight * 4;  // A8R8G8B8
constexpr size_t kDepthBytes = size_t(kWidth) * kHeight * 4;   // D24S8

void BM_Clear1080TargetDepthStencil(benchmark::State& state) {
  ClearBenchmark(state, plat::D3DCLEAR_TARGET | plat::D3DCLEAR_ZBUFFER | plat::D3DCLEAR_STENCIL,
                 kColourBytes + kDepthBytes);
}
void BM_Clear1080Target(benchmark::State& state) { ClearBenchmark(state, plat::D3DCLEAR_TARGET, kColourBytes); }
void BM_Clear1080DepthKeepStencil(benchmark::State& state) {
  ClearBenchmark(state, plat::D3DCLEAR_ZBUFFER, kDepthBytes);
}

void BM_BlackFrame1080(benchmark::State& state) {
  bench::SHeadlessDevice device;
  if (!device.StartDevice(kWidth, kHeight)) {
    state.SkipWithError("no device");
  } else {
    for (auto _ : state) {
      if (device.pDevice->BeginScene(kBlack, 1.0f)) device.pDevice->EndScene();
      device.pDevice->Present();
      benchmark::ClobberMemory();
    }
  }
  device.StopDevice();
  plat::GfxResetHostConfig();
}

}  // namespace

BENCHMARK(BM_Clear1080TargetDepthStencil)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Clear1080Target)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Clear1080DepthKeepStencil)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlackFrame1080)->Unit(benchmark::kMillisecond);
