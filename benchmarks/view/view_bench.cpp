// A player view's per-frame update: the look target from the angles, the camera's
// matrices, camera to world, viewport and world to screen. The budget is 1 µs.
#include <benchmark/benchmark.h>

#include "view/core/view.h"

namespace {

void BM_ViewUpdateMatrices(benchmark::State& state) {
  CView view;
  const S_VIEW_PARAMS params = {35.0f, 64.0f, 150000.0f, 0.0f, 0.0f, 1280.0f, 720.0f};
  view.Setup(&params);
  float fYaw = 0.0f;
  for (auto _ : state) {
    // A turning camera, so every update has new angles to follow.
    fYaw += 0.001f;
    if (fYaw > 3.0f) fYaw = -3.0f;
    view.m_vAngles.y = fYaw;
    view.m_vAngles.x = -0.2f;
    view.UpdateMatrices();
    benchmark::DoNotOptimize(view.m_mWorldToScreen);
  }
}
BENCHMARK(BM_ViewUpdateMatrices);

}  // namespace
