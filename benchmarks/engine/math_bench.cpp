// Cost of the hottest math helpers: the polynomial sine and cosine, the matrix
// product and the general inverse.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "engine/system/math_helpers.h"

namespace {

// The fixed seed gives every run the same angles. The count of 1,024 is a power of two because
// BM_SinCos wraps its index with the mask 1023.
std::vector<float> MakeAngles(float low, float high) {
  std::mt19937 random(42u);
  std::uniform_real_distribution<float> angle(low, high);
  std::vector<float> angles(1024);
  for (float& a : angles) a = angle(random);
  return angles;
}

std::vector<S_MATRIX44> MakeMatrices() {
  std::mt19937 random(7u);
  std::uniform_real_distribution<float> element(-1.0f, 1.0f);
  std::vector<S_MATRIX44> matrices(256);
  for (S_MATRIX44& m : matrices) {
    for (float& e : m.m) e = element(random);
    // Elements 0, 5, 10 and 15 are the diagonal. It ends up between 3 and 5 while the other
    // elements stay within 1 of zero, which keeps the matrices clear of singular ones for the
    // inverse.
    for (int i = 0; i < 4; ++i) m.m[i * 5] += 4.0f;
  }
  return matrices;
}

// Angles within one turn (the usual case) and over many turns (the reduction loop).
void BM_SinCos(benchmark::State& state) {
  const float range = static_cast<float>(state.range(0));
  const std::vector<float> angles = MakeAngles(-range, range);
  size_t i = 0;
  for (auto _ : state) {
    float fSine, fCosine;
    SinCos(angles[i++ & 1023], &fSine, &fCosine);
    benchmark::DoNotOptimize(fSine);
    benchmark::DoNotOptimize(fCosine);
  }
}
// Plus or minus 6 radians stays just inside one turn (6.28); 1,000 radians is about 159 turns.
BENCHMARK(BM_SinCos)->Arg(6)->Arg(1000);

void BM_Matrix44Multiply(benchmark::State& state) {
  const std::vector<S_MATRIX44> matrices = MakeMatrices();
  S_MATRIX44 out;
  size_t i = 0;
  for (auto _ : state) {
    // Multiplies neighbours in the list; the mask pairs matrix 255 with matrix 0.
    Matrix44Multiply(&out, &matrices[i & 255], &matrices[(i + 1) & 255]);
    ++i;
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_Matrix44Multiply);

void BM_Matrix44Inverse(benchmark::State& state) {
  const std::vector<S_MATRIX44> matrices = MakeMatrices();
  S_MATRIX44 out;
  size_t i = 0;
  for (auto _ : state) {
    Matrix44Inverse(&out, &matrices[i++ & 255]);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_Matrix44Inverse);

}  // namespace
