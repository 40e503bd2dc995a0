// Effect expressions as the effect workers run them every step: a scalar stream of 12
// operators against a particle-sized context (target 150 ns), a vector rotation by
// opcode 17 with angle pair 1 (target 200 ns), and the load-time check over 1 KiB of
// streams (target 10 us). The evaluations report the heap bytes they took (mallinfo2):
// 0, since evaluation allocates nothing.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/effect/expression/effect_expression.h"
#include "engine/effect/expression/effect_expression_validator.h"
#include "tools/engine/effect/effect_expression_writer.h"

// Named, so that its helpers stay apart from other benchmarks in a unity build.
namespace effect_expression_bench {
namespace {

using W = tools::CEffectExpressionWriter;

// max(ctx0 ctx4 + (sin ctx8 - sqrt(ctx12 + 1) 0.5), 0): twelve operators.
void WriteScalar12(W& w) {
  w.Op(zeb2::kEffectScalarMaxImmediate).Op(zeb2::kEffectScalarAdd);
  w.Op(zeb2::kEffectScalarMultiply).ContextFloat(0).ContextFloat(4);
  w.Op(zeb2::kEffectScalarSubtract).Op(zeb2::kEffectScalarSin).ContextFloat(8);
  w.Op(zeb2::kEffectScalarMultiplyImmediate).Op(zeb2::kEffectScalarSqrt).Op(zeb2::kEffectScalarAddImmediate);
  w.ContextFloat(12).Float(1.0f).Float(0.5f);
  w.Float(0.0f);
}

// The context vector at 32 turned about the one at 48 by the angle at 24.
void WriteRotation(W& w) {
  w.Op(zeb2::kEffectVectorRotate).Op(zeb2::kEffectVectorContext).Word(32).Op(zeb2::kEffectVectorContext).Word(48);
  w.Word(zeb2::kEffectAnglePairAngle).ContextFloat(24);
}

void WriteMatrix(W& w) {
  w.Op(zeb2::kEffectMatrixProduct).Op(zeb2::kEffectMatrixRotation).Op(zeb2::kEffectVectorContext).Word(48);
  w.Word(zeb2::kEffectAnglePairAngle).ContextFloat(24);
  w.Op(zeb2::kEffectMatrixTranslate).Op(zeb2::kEffectMatrixIdentity).Op(zeb2::kEffectVectorContext).Word(32);
}

// A particle-sized context: a few floats, a position at 32 and a unit axis at 48.
struct SParticle {
  alignas(16) float af[64] = {1.5f, 2.0f, 0.7f, 3.0f, 0, 0, 0.3f, 0, 1, 2, 3, 1, 0, 1, 0, 0};
};

struct SStreams {
  std::vector<uint32_t> words;
  std::vector<size_t> starts;  // byte offsets
  zeb2::S_EFFECT_EXPRESSION_CONTEXT Context(const SParticle& p) const {
    const auto* pBegin = reinterpret_cast<const uint8_t*>(words.data());
    return {p.af, sizeof p.af, nullptr, pBegin, pBegin + 4 * words.size()};
  }
};

template <typename... F>
SStreams Build(F... writers) {
  std::vector<uint8_t> bytes;
  SStreams s;
  W w(&bytes);
  ((s.starts.push_back(w.Position()), writers(w)), ...);
  s.words.resize(bytes.size() / 4);
  std::memcpy(s.words.data(), bytes.data(), bytes.size());
  return s;
}

size_t HeapInUse() { return mallinfo2().uordblks; }

void BM_EffectScalarExpression12Operators(benchmark::State& state) {
  const SStreams s = Build(WriteScalar12);
  SParticle particle;
  const zeb2::S_EFFECT_EXPRESSION_CONTEXT context = s.Context(particle);
  const size_t nHeap = HeapInUse();
  for (auto _ : state) {
    benchmark::DoNotOptimize(zeb2::EvalScalarExpression(s.words.data(), context));
  }
  state.counters["heap_bytes"] = double(HeapInUse() - nHeap);
}
BENCHMARK(BM_EffectScalarExpression12Operators);

void BM_EffectVectorRotation(benchmark::State& state) {
  const SStreams s = Build(WriteRotation);
  SParticle particle;
  const zeb2::S_EFFECT_EXPRESSION_CONTEXT context = s.Context(particle);
  float afOut[4];
  const size_t nHeap = HeapInUse();
  for (auto _ : state) {
    benchmark::DoNotOptimize(zeb2::EvalVectorExpression(s.words.data(), context, afOut));
    benchmark::ClobberMemory();
  }
  state.counters["heap_bytes"] = double(HeapInUse() - nHeap);
}
BENCHMARK(BM_EffectVectorRotation);

void BM_EffectExpressionValidate1KiB(benchmark::State& state) {
  std::vector<uint8_t> bytes;
  std::vector<std::pair<size_t, zeb2::EEffectExpressionFamily>> streams;
  W w(&bytes);
  while (w.Position() < 1024) {
    streams.emplace_back(w.Position(), zeb2::EEffectExpressionFamily::Scalar);
    WriteScalar12(w);
    streams.emplace_back(w.Position(), zeb2::EEffectExpressionFamily::Vector);
    WriteRotation(w);
    streams.emplace_back(w.Position(), zeb2::EEffectExpressionFamily::Matrix);
    WriteMatrix(w);
  }
  std::vector<uint32_t> words(bytes.size() / 4);
  std::memcpy(words.data(), bytes.data(), bytes.size());
  const auto* pBegin = reinterpret_cast<const uint8_t*>(words.data());
  const uint8_t* pEnd = pBegin + 4 * words.size();
  for (auto _ : state) {
    bool bAll = true;
    for (const auto& [nAt, eFamily] : streams) {
      bAll &= zeb2::ValidateEffectExpression(words.data() + nAt / 4, pBegin, pEnd, eFamily);
    }
    benchmark::DoNotOptimize(bAll);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_EffectExpressionValidate1KiB);

}  // namespace
}  // namespace effect_expression_bench
