// One view's shadow frame of the battle: the shadow camera with its focus box, then 256
// stage casters outside the view, the player's box and the nine camera boxes through
// the mapper's caster test and the fit. The budget is 0.2 ms.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/system/memory_allocator.h"
#include "engine/scene/battle_light_set.h"
#include "view/stage_draw/battle_shadow_map.h"

namespace {

// Times one pass of shadow camera setup and caster submission. Before the loop, an allocator is
// laid over a local buffer, the map gets its context, mapper and scratch, and the casters' boxes
// are placed. The map holds the allocator and lights by pointer, so both are declared before it
// and outlive it.
void BM_BattleShadowFrame256Casters(benchmark::State& state) {
  std::vector<uint8_t> region(8u << 20);
  zeb2::CMemoryAllocator allocator;
  allocator.Initialize(region.data(), region.size(), 4, 4, 16);
  zeb2::CBattleLightSet lights;
  lights.Setup(2);
  auto map = std::make_unique<CBattleShadowMap>();
  map->SetContext({nullptr, nullptr, &allocator, nullptr, &lights, 3});
  map->CreateMapper();
  map->CreateScratch();
  map->m_fShadowNear = 100.0f;
  map->m_fShadowFar = 7500.0f;
  map->m_fFocusMargin = 5000.0f;
  map->m_fPlayerHalfWidth = map->m_fPlayerHalfHeight = 1000.0f;

  std::vector<S_STAGE_PIECE> pieces(256);
  auto casters = std::make_unique<S_STAGE_CASTER_LIST>();
  // A 16 by 16 grid with 800 between centres, from -6000 to 6000 on both axes. Piece 37 is column
  // 5, row 2, so its centre is x = -2000, z = -4400.
  for (int i = 0; i < 256; ++i) {
    const float x = -6000.0f + 800.0f * static_cast<float>(i % 16);
    const float z = -6000.0f + 800.0f * static_cast<float>(i / 16);
    pieces[i] = S_STAGE_PIECE::Make();
    pieces[i].vMin = {x - 200.0f, 0.0f, z - 200.0f, 1.0f};
    pieces[i].vMax = {x + 200.0f, 600.0f, z + 200.0f, 1.0f};
  }
  zeb2::S_CAMERA camera{};
  camera.m_vEye = {0, 300, -1200, 1};
  camera.m_vTarget = {0, 0, 0, 1};
  camera.m_vUp = {0, 1, 0, 0};
  camera.m_fNear = 64.0f;
  camera.m_fFar = 30000.0f;
  camera.m_fFieldOfView = 0.61086524f;
  camera.m_fAspect = 1400.0f / 720.0f;
  const S_VECTOR4 vPlayer = {0, 0, 0, 1};
  uint32_t dwKept = 0;
  for (auto _ : state) {
    // Submission can leave null entries in the list, so it is refilled each pass to give every
    // pass the same 256 casters. The refill is part of the measured time.
    for (int i = 0; i < 256; ++i) {
      casters->apPiece[i] = &pieces[i];
      casters->abyFlag[i] = 1;
    }
    casters->dwCount = 256;
    map->SetupShadowCamera(camera);
    map->SubmitCasters(casters.get(), &vPlayer, camera);
    dwKept = 0;
    for (int i = 0; i < 256; ++i) dwKept += casters->apPiece[i] != nullptr ? 1 : 0;
    benchmark::DoNotOptimize(dwKept);
  }
  // The count restarts in each pass, so this is the last pass's result and not a sum.
  state.counters["kept"] = dwKept;
  map->Release();
}
BENCHMARK(BM_BattleShadowFrame256Casters)->Unit(benchmark::kMicrosecond);

}  // namespace
