// The stage visibility grid's per-view update over a stage of 3,000 pieces spread over
// the battlefield (sizes as a stage's: mostly small, some large), with a battle camera
// turning about a point in the field. The budget is 150 µs per update.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "view/stage_draw/hgrid_for_render.h"

namespace {

void BM_HGridUpdateView(benchmark::State& state) {
  auto grid = std::make_unique<CHGridForRender>();
  grid->Setup(30000.0f, false);
  std::mt19937 random(3000);
  std::uniform_real_distribution<float> field(0.0f, 80000.0f);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<S_STAGE_PIECE> pieces(3000);
  for (S_STAGE_PIECE& p : pieces) {
    p = S_STAGE_PIECE::Make();
    const float fSize = unit(random) < 0.9f ? 200.0f + 1800.0f * unit(random) : 2000.0f + 10000.0f * unit(random);
    const float x = field(random), z = field(random), h = 0.5f * fSize;
    p.vMin = {x - h, 0.0f, z - h, 1.0f};
    p.vMax = {x + h, fSize, z + h, 1.0f};
    p.vCentre = {x, h, z, 1.0f};
    p.fSize = fSize;
    p.fVerticalExtent = p.fHorizontalExtent = fSize;
    grid->AddPiece(&p);
  }
  float fYaw = 0.0f;
  size_t nListed = 0;
  for (auto _ : state) {
    fYaw += 0.01f;
    if (fYaw > 3.14159f) fYaw = -3.14159f;
    const S_VECTOR4 vEye = {40000.0f, 600.0f, 40000.0f, 1.0f};
    const S_VECTOR4 vTarget = {vEye.x + 1000.0f * std::sin(fYaw), 450.0f, vEye.z + 1000.0f * std::cos(fYaw), 1.0f};
    grid->UpdateView(0, vEye, vTarget);
    for (const S_STAGE_PIECE* p = grid->GetVisibleHead(0); p != nullptr; p = p->apVisibleNext[0]) ++nListed;
    benchmark::DoNotOptimize(nListed);
  }
  state.counters["listed"] = benchmark::Counter(static_cast<double>(nListed), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_HGridUpdateView)->Unit(benchmark::kMicrosecond);

}  // namespace
