// One frame of the battle's light-space perspective shadow fit: the sun and the
// camera, one receiver box around the view, 256 caster boxes through the caster test,
// then the fit. Budget: 0.5 ms.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/shader/lsp_shadow_mapper.h"
#include "tests/engine/shader/shadow_frame_stack.h"

namespace {

using namespace zeb2;

void BM_LspShadowFit256Casters(benchmark::State& state) {
  CLSPShadowMapper mapper(nullptr, nullptr);
  TestFrameStack stack(256 * 1024);
  S_CAMERA camera{};
  camera.m_vEye = {0, 300, -1200, 1};
  camera.m_vTarget = {0, 0, 0, 1};
  camera.m_vUp = {0, 1, 0, 0};
  camera.m_fNear = 100.0f;
  camera.m_fFar = 7500.0f;
  camera.m_fFieldOfView = 0.785398f;
  camera.m_fAspect = 16.0f / 9.0f;
  const S_VECTOR4 sun[2] = {{-0.219491f, -0.529919f, -0.819152f, 0}, {0.996094f, 0.971191f, 0.84668f, 1}};
  const S_BOUND_BOX receiver = {{-5000, -5000, -6200, 1}, {5000, 5300, 5000, 1}, nullptr};
  // Units and stage objects: a 16 x 16 grid of boxes, some placed by a world matrix.
  std::vector<S_MATRIX44> matrices(256);
  std::vector<S_BOUND_BOX> casters;
  for (int i = 0; i < 256; ++i) {
    const float x = -3000.0f + 400.0f * static_cast<float>(i % 16);
    const float z = -3000.0f + 400.0f * static_cast<float>(i / 16);
    Matrix44RotationY(&matrices[i], 0.1f * static_cast<float>(i));
    matrices[i].m[12] = x;
    matrices[i].m[14] = z;
    if (i % 2 == 0) {
      casters.push_back({{-60, 0, -60, 1}, {60, 200, 60, 1}, &matrices[i]});
    } else {
      casters.push_back({{x - 60, 0, z - 60, 1}, {x + 60, 180, z + 60, 1}, nullptr});
    }
  }
  uint32_t dwAccepted = 0;
  for (auto _ : state) {
    stack.Reset();
    mapper.SetDirectionalLight(sun, camera, &stack);
    mapper.AddReceiver(&receiver);
    mapper.ComputeLightSpace();
    mapper.BeginCasters(&stack);
    dwAccepted = 0;
    for (const S_BOUND_BOX& b : casters) dwAccepted += mapper.TestCaster(b) ? 1 : 0;
    mapper.FitProjection();
    benchmark::DoNotOptimize(mapper.GetLightViewProjection());
  }
  state.counters["accepted"] = dwAccepted;
  state.counters["warped"] = mapper.IsFallback() ? 0 : 1;
}
BENCHMARK(BM_LspShadowFit256Casters)->Unit(benchmark::kMicrosecond);

}  // namespace
