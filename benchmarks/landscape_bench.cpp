// The ground's patch builder: a patch's lists at the finest level when its level
// changes (budget 20 µs), the window strips of the 25 patches around the camera
// (budget 0.5 ms), and loading and building a battle-sized ground (budget 200 ms).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "app/game_heap.h"
#include "benchmarks/bench_headless_device.h"
#include "engine/render/byte_array_stream.h"
#include "tools/sdf_builder.h"
#include "view/landscape.h"
#include "view/landscape_patch_indices.h"

namespace {

// 321 × 321 vertices in 33-vertex patches with hills, two texture groups, split cells
// and a few holes.
std::vector<uint8_t> BuildGround(uint32_t dwMode) {
  tools::SdfGround g;
  g.dwMode = dwMode;
  g.nCellsX = 320;
  g.nCellsZ = 320;
  g.nPatchVerts = 33;
  g.nLevels = 5;
  g.aLayers = {tools::SdfLayer{500.0f, 500.0f}, tools::SdfLayer{800.0f, 800.0f}, tools::SdfLayer{900.0f, 900.0f},
               tools::SdfLayer{1200.0f, 1200.0f}};
  g.awHeights.resize(static_cast<size_t>(g.VertsX() * g.VertsZ()));
  for (int32_t z = 0; z < g.VertsZ(); ++z) {
    for (int32_t x = 0; x < g.VertsX(); ++x) {
      const double h =
          900.0 + 400.0 * std::sin(x * 0.045) * std::cos(z * 0.031) + 150.0 * std::sin(x * 0.21 + z * 0.13);
      g.awHeights[static_cast<size_t>(z * g.VertsX() + x)] = static_cast<uint16_t>(h);
    }
  }
  g.awCellWords.resize(320 * 320);
  for (int32_t z = 0; z < 320; ++z) {
    for (int32_t x = 0; x < 320; ++x) {
      uint16_t w = tools::kSdfCellDrawn | tools::SdfLayerBit(0, (x / 7 + z / 5) % 3);
      if ((x + z) % 9 < 3) w |= tools::SdfLayerBit(1, 0);
      if ((x * 13 + z * 7) % 211 == 0) w &= static_cast<uint16_t>(~tools::kSdfCellDrawn);
      if ((x * 5 + z * 11) % 127 == 0) w |= tools::SdfSpecialCode(2);
      g.awCellWords[static_cast<size_t>(z * 320 + x)] = w;
    }
  }
  for (int32_t p = 0; p < 100; ++p) g.aTiles.push_back({0, 1, 2, 3});
  return tools::BuildSdfFile(g);
}

// The device, the game heap and its engine allocator.
class CGroundBench {
 public:
  CGroundBench() {
    m_Device.StartDevice();
    m_pRegion = std::aligned_alloc(4096, kRegionSize);
    m_pEngineBlock = std::aligned_alloc(4096, CGameHeap::kEngineHeapBlockSize + 4084);
    GetGameHeap().LayRegion(m_pRegion, kRegionSize);
    GetGameHeap().InitEngineAllocator(m_pEngineBlock);
  }
  ~CGroundBench() {
    GetGameHeap().ReleaseEngineAllocator();
    GetGameHeap().ForgetRegion();
    std::free(m_pEngineBlock);
    std::free(m_pRegion);
    m_Device.StopDevice();
  }
  // Loads and builds a ground; null when it could not be loaded.
  Terrain::Landscape* Load(const std::vector<uint8_t>& abyFile, bool bClearMarks = true) {
    Terrain::Landscape* pLand = Terrain::Landscape::Create();
    zeb2::CByteArrayInputStream stream;
    stream.Open(abyFile.data(), 0, static_cast<uint32_t>(abyFile.size()));
    if (pLand == nullptr || !pLand->LoadSdf(&stream, m_Device.pDevice)) {
      Terrain::Landscape::Delete(pLand);
      return nullptr;
    }
    if (bClearMarks) pLand->ClearPatchMarks();
    pLand->BuildPatchBuffers();
    pLand->ResetPatchState();
    return pLand;
  }

 private:
  static constexpr size_t kRegionSize = 64u << 20;
  bench::SHeadlessDevice m_Device;
  void* m_pRegion = nullptr;
  void* m_pEngineBlock = nullptr;
};

// The lists of a patch fully detailed at its finest level (its mark still set), in
// every group that has triangles, alternating streams as level changes do.
void BM_RebuildPatchIndexListsFinest(benchmark::State& state) {
  CGroundBench bench;
  Terrain::Landscape* pLand = bench.Load(BuildGround(1), false);
  if (pLand == nullptr) {
    state.SkipWithError("the ground did not load");
    return;
  }
  Terrain::S_LANDSCAPE_PATCH* pPatch = pLand->GetPatch(4, 5);
  const int32_t nLevel = pLand->m_nLevels - 1;
  for (auto _ : state) {
    Terrain::RebuildPatchIndexLists(pPatch, 4 * 32, 5 * 32, nLevel);
    benchmark::DoNotOptimize(pPatch->m_nGroupIndexCount[0]);
  }
  state.counters["indices"] = static_cast<double>(pPatch->m_nGroupIndexCount[0] + pPatch->m_nGroupIndexCount[1]);
  Terrain::Landscape::Delete(pLand);
}
BENCHMARK(BM_RebuildPatchIndexListsFinest)->Unit(benchmark::kMicrosecond);

// One window computation's strips: 5 × 5 patches around the camera, each with the cells
// of the 61 × 61 detail window that fall in it.
void BM_BuildWindowStrips25(benchmark::State& state) {
  CGroundBench bench;
  Terrain::Landscape* pLand = bench.Load(BuildGround(0));
  if (pLand == nullptr) {
    state.SkipWithError("the ground did not load");
    return;
  }
  const int32_t kx = 160;
  const int32_t kz = 160;
  for (auto _ : state) {
    pLand->m_nLastSlot = -1;
    pLand->m_nBufferSel = 1 - pLand->m_nBufferSel;
    for (int32_t r = 3; r <= 7; ++r) {
      for (int32_t c = 3; c <= 7; ++c) {
        const int32_t x0 = c * 32;
        const int32_t z0 = r * 32;
        Terrain::BuildWindowStrips(pLand->GetPatch(c, r), pLand->m_nLevels - 1, x0, z0,
                                   std::max(kz - 30, z0), std::max(kx - 30, x0), std::min(kz + 30, z0 + 32),
                                   std::min(kx + 30, x0 + 32));
      }
    }
    benchmark::DoNotOptimize(pLand->m_nSharedIndexCount[12][0]);
  }
  Terrain::Landscape::Delete(pLand);
}
BENCHMARK(BM_BuildWindowStrips25)->Unit(benchmark::kMicrosecond);

// The near ground's creation on the job, without the hand-over waits: load the file,
// clear the marks, build the patch buffers, then release it all.
void BM_LoadAndBuildBattleGround(benchmark::State& state) {
  CGroundBench bench;
  const std::vector<uint8_t> abyFile = BuildGround(0);
  for (auto _ : state) {
    Terrain::Landscape* pLand = bench.Load(abyFile);
    if (pLand == nullptr) {
      state.SkipWithError("the ground did not load");
      return;
    }
    benchmark::DoNotOptimize(pLand->m_ppPatches);
    Terrain::Landscape::Delete(pLand);
  }
  state.counters["file bytes"] = static_cast<double>(abyFile.size());
}
BENCHMARK(BM_LoadAndBuildBattleGround)->Unit(benchmark::kMillisecond);

}  // namespace
