// Element records as the effect workers use them every step: one Sample of a shell
// sector (kind 0, target 120 ns), one ApplyTrack of a curve track (target 25 ns) and of
// an expression track whose stream has six operators (target 100 ns). Each reports the
// heap bytes its loop took (mallinfo2): 0, since none of them allocates.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/effect/element/effect_shape.h"
#include "engine/effect/element/effect_track.h"
#include "tools/engine/effect/effect_element_writer.h"
#include "tools/engine/effect/effect_expression_writer.h"

// Named, so that its helpers stay apart from other benchmarks in a unity build.
namespace effect_element_bench {
namespace {

using W = tools::CEffectElementWriter;

// The writer's bytes as word-aligned effect data.
struct SRecords {
  std::vector<uint32_t> words;
  explicit SRecords(const std::vector<uint8_t>& bytes) : words((bytes.size() + 3) / 4) {
    std::memcpy(words.data(), bytes.data(), bytes.size());
  }
  uint8_t* Begin() { return reinterpret_cast<uint8_t*>(words.data()); }
  uint8_t* End() { return Begin() + 4 * words.size(); }
};

// A particle-sized record: its age at 0, the animated float at 16.
struct SParticle {
  alignas(16) float af[64] = {0.4f, 0, 0, 0, 1.0f, 0.5f, 2.0f, 3.0f};
};

size_t HeapInUse() { return mallinfo2().uordblks; }

void BM_EffectShapeSampleShell(benchmark::State& state) {
  std::vector<uint8_t> bytes;
  const tools::EffectMatrix m = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
  W(&bytes).Shape(0, std::vector<float>{0.5f, 1.0f, -1.0f, 2.0f, 0.3f, 2.5f}, m);
  SRecords records(bytes);
  const zeb2::S_EFFECT_SHAPE_OPS& ops = zeb2::EffectShapeOps(records.Begin());
  float afOut[4];
  const size_t nHeap = HeapInUse();
  for (auto _ : state) {
    ops.pSample(records.Begin(), afOut);
    benchmark::DoNotOptimize(afOut);
  }
  state.counters["heap_bytes"] = double(HeapInUse() - nHeap);
}
BENCHMARK(BM_EffectShapeSampleShell);

void RunTrack(benchmark::State& state, SRecords& records) {
  SParticle particle;
  const zeb2::S_EFFECT_EXPRESSION_CONTEXT context{particle.af, sizeof particle.af, nullptr, records.Begin(),
                                                  records.End()};
  zeb2::TrackInitialiseOnce(records.Begin());
  const size_t nHeap = HeapInUse();
  for (auto _ : state) {
    zeb2::ApplyTrack(records.Begin(), reinterpret_cast<uint8_t*>(particle.af), sizeof particle.af, context, 1.0f / 60);
    benchmark::ClobberMemory();
  }
  state.counters["heap_bytes"] = double(HeapInUse() - nHeap);
}

void BM_EffectCurveTrackApply(benchmark::State& state) {
  std::vector<uint8_t> bytes;
  W(&bytes).CurveTrack(0, 16, 0, {5, {0, 2, 0.2f, 1, 1, 3, 2}});
  SRecords records(bytes);
  RunTrack(state, records);
}
BENCHMARK(BM_EffectCurveTrackApply);

// age 2 + ctx4 ctx8: six operators (context reads count).
void BM_EffectExpressionTrackApply6Operators(benchmark::State& state) {
  std::vector<uint8_t> bytes;
  W w(&bytes);
  const size_t nAt = w.BeginTrack(4, 16);
  tools::CEffectExpressionWriter e(&bytes);
  e.Op(zeb2::kEffectScalarAdd).Op(zeb2::kEffectScalarMultiplyImmediate).ContextFloat(0).Float(2.0f);
  e.Op(zeb2::kEffectScalarMultiply).ContextFloat(4).ContextFloat(8);
  w.EndTrack(nAt);
  SRecords records(bytes);
  RunTrack(state, records);
}
BENCHMARK(BM_EffectExpressionTrackApply6Operators);

}  // namespace
}  // namespace effect_element_bench
