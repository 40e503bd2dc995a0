// One battle frame of the weather for two views: the update and, per view, the fill and
// draw of its display list, with heavy rain, its mist and sparks running in both (about
// 460 particles a view) on the headless device. The budget is 0.2 ms a frame, and a
// steady frame of the weather allocates nothing (weather_allocations stays 0).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "app/core/game_random.h"
#include "benchmarks/bench_allocations.h"
#include "benchmarks/bench_headless_device.h"
#include "effect/weather/weather_manager.h"
#include "effect/weather/weather_world.h"
#include "engine/render/camera_record.h"
#include "engine/shader/shader.h"
#include "engine/system/byte_array_stream.h"
#include "engine/system/memory_allocator.h"
#include "tools/engine/lhsz_builder.h"
#include "tools/shader_assembler.h"

namespace {

// Stage 12, both players in a marked area, cameras behind them.
class CBenchWeatherWorld final : public Effect::IWeatherWorld {
 public:
  CBenchWeatherWorld() : m_Region(size_t{4} << 20) {
    m_Heap.Initialize(m_Region.data(), m_Region.size(), 4, 4, 16);
    for (uint32_t v = 0; v < 2; ++v) {
      m_aCamera[v].m_vEye = S_VECTOR4{300.0f * v, 500.0f, -1000.0f, 1.0f};
      m_aCamera[v].m_vTarget = S_VECTOR4{300.0f * v, 100.0f, 0.0f, 1.0f};
      for (int i = 0; i < 16; ++i) m_aCamera[v].m_mView.m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    }
  }
  uint32_t GetGameModeFlags() override { return 0; }
  int32_t GetStage() override { return 12; }
  float GetFrameStep() override { return 1.0f; }
  const zeb2::S_CAMERA* GetViewCamera(uint32_t v) override { return &m_aCamera[v & 1]; }
  bool GetPlayerPosition(uint32_t v, S_VECTOR4* pv) override {
    *pv = S_VECTOR4{300.0f * v, 0.0f, 0.0f, 1.0f};
    return true;
  }
  bool IsInMarkedArea(const S_VECTOR4&) override { return true; }
  bool GetGroundHeight(const S_VECTOR4&, float* pf) override {
    *pf = 0.0f;
    return true;
  }
  void StartSplash(const S_VECTOR4&) override {}
  uint32_t ApplyStageTint(uint32_t dwColour) override { return dwColour; }
  zeb2::S_DX9_GD_TEX_CTX* GetTextureEntry(uint32_t) override { return nullptr; }
  zeb2::IMemoryAllocator* GetAllocator() override { return &m_Heap; }
  void SetColorFilter(uint32_t, float) override {}

 private:
  std::vector<uint8_t> m_Region;
  zeb2::CMemoryAllocator m_Heap;
  zeb2::S_CAMERA m_aCamera[2]{};
};

// A one-pass shader that draws what it is given.
zeb2::CShader* MakeShader(zeb2::CDX9GraphicsDevice* pDevice) {
  tools::SLhszLibrary lib;
  lib.aVertexPrograms.push_back(tools::AssembleShaderProgram(
      "vs_2_0\ndcl_position v0\ndcl_texcoord v1\nm4x4 oPos, v0, c0\nmov oT0, v1\n",
      {tools::ShaderColumnMatrix4x4("mW2P", 0)}));
  lib.aPixelPrograms.push_back(tools::AssembleShaderProgram("ps_2_0\nmov oC0, c0\n", {tools::ShaderFloat4("cDiff", 0)}));
  lib.aPasses.push_back({});
  zeb2::S_SHADER_KEY4_RECORD k4{};
  k4.dwChannelCount = 1;
  lib.aKey4 = {k4};
  const std::vector<uint8_t> bytes = tools::BuildLhszLibrary(lib);
  zeb2::CByteArrayInputStream stream;
  stream.Open(bytes.data(), 0, static_cast<uint32_t>(bytes.size()));
  return zeb2::LoadStandardShader(pDevice, &stream);
}

void BM_WeatherFrameTwoViews(benchmark::State& state) {
  bench::SHeadlessDevice device;
  if (!device.StartDevice()) {
    state.SkipWithError("no device");
    device.StopDevice();
    return;
  }
  zeb2::CShader* pShader = MakeShader(device.pDevice);
  SetRandomSeed(1);
  CBenchWeatherWorld world;
  auto* pManager = new Effect::CWeatherEffectManager();
  pManager->Setup(&world, pShader);
  pManager->PickWeather(0);
  pManager->PickWeather(1);
  device.pDevice->BeginScene(0xFF000000u, 1.0f);
  // The weather's own allocations are counted apart from the draw calls', whose
  // records the headless device's call log keeps.
  uint64_t qwWeatherAllocations = 0;
  const auto Frame = [&] {
    const uint64_t qwBefore = BenchAllocationCount();
    pManager->Update();
    for (uint32_t v = 0; v < 2; ++v) pManager->Draw(v);
    qwWeatherAllocations += BenchAllocationCount() - qwBefore;
    for (uint32_t v = 0; v < 2; ++v) pManager->DrawList(v);
  };
  for (int i = 0; i < 300; ++i) Frame();  // the boxes fill up
  qwWeatherAllocations = 0;
  const uint64_t qwAllocations = BenchAllocationCount();
  for (auto _ : state) Frame();
  state.counters["weather_allocations"] = static_cast<double>(qwWeatherAllocations);
  state.counters["all_allocations"] = static_cast<double>(BenchAllocationCount() - qwAllocations);
  state.counters["quads_view0"] = pManager->GetCurrentList(0).GetUsed();
  device.pDevice->EndScene();
  pManager->Release();
  delete pManager;
  if (pShader != nullptr) zeb2::CDX9System::ReleaseResource(pShader);
  device.StopDevice();
}
BENCHMARK(BM_WeatherFrameTwoViews)->Unit(benchmark::kMicrosecond);

}  // namespace
