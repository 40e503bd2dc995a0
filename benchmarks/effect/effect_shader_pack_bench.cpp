// The battle load's share of the effect shader pack: the ten game items of the sample
// pack (items 1 to 7 and 9 to 11) made by their creators from their libraries in
// memory, programs and all, and released again.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "benchmarks/bench_headless_device.h"
#include "effect/shaders/effect_shader_loaders.h"
#include "engine/system/byte_array_stream.h"
#include "engine/system/dx9_system.h"
#include "tools/effect/effect_pack_writer.h"

namespace {

constexpr uint32_t kGameItems[] = {1, 2, 3, 4, 5, 6, 7, 9, 10, 11};

void BM_CreateTheTenEffectShadersOfTheSamplePack(benchmark::State& state) {
  bench::SHeadlessDevice device;
  if (!device.StartDevice()) {
    state.SkipWithError("no device");
    device.StopDevice();
    return;
  }
  const std::vector<std::vector<uint8_t>> aItems = tools::SampleEffectShaderItems();
  zeb2::CShader* apMade[std::size(kGameItems)] = {};
  for (auto _ : state) {
    for (uint32_t i = 0; i < std::size(kGameItems); ++i) {
      const std::vector<uint8_t>& abyItem = aItems[kGameItems[i]];
      zeb2::CByteArrayInputStream stream;
      stream.Open(abyItem.data(), 0, static_cast<uint32_t>(abyItem.size()));
      apMade[i] = Effect::LoadEffectShaderItem(kGameItems[i], device.pDevice, &stream, nullptr);
    }
    state.PauseTiming();
    for (zeb2::CShader*& p : apMade) {
      if (p == nullptr) state.SkipWithError("a sample item was not built");
      if (p != nullptr) zeb2::CDX9System::ReleaseResource(p);
      p = nullptr;
    }
    state.ResumeTiming();
  }
  device.StopDevice();
}
BENCHMARK(BM_CreateTheTenEffectShadersOfTheSamplePack)->Unit(benchmark::kMicrosecond);

}  // namespace
