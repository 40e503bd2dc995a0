// The route search over a full graph of 128 area nodes: one frame's incremental step
// (budget 30 us; every row settles all 128 nodes, so every call is a full one), the
// full build at battle load (40 ms) and the route step (100 ns).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/core/game_heap.h"
#include "ai/route/route_search.h"
#include "battle/core/battle_state.h"

namespace {

// A battle block on a heap region of its own: 128 usable nodes on an 8 x 16 lattice of
// area cells two apart, each linked to its up to eight lattice neighbours, statuses
// mixed, and a route search made the battle's.
class CRouteSearchBench {
 public:
  static constexpr uint32_t kColumns = 8;

  CRouteSearchBench() {
    m_nRegionSize = (sizeof(CBattleState) + 64 * 1024) / 16 * 16;
    m_pRegion = std::aligned_alloc(16, m_nRegionSize);
    GetGameHeap().LayRegion(m_pRegion, m_nRegionSize);
    m_pState = CreateBattleState();
    for (uint32_t n = 0; n < kAreaNodeCount; ++n) {
      S_AREA_NODE& node = m_pState->m_AreaNode[n];
      node.m_vPos[0] = static_cast<float>((n % kColumns) * 2000 + 500);
      node.m_vPos[2] = static_cast<float>((n / kColumns) * 2000 + 500);
      node.m_nStatus = static_cast<int32_t>(n % 6);
      uint32_t dwSlot = 0;
      for (int32_t dz = -1; dz <= 1; ++dz) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
          const int32_t nX = static_cast<int32_t>(n % kColumns) + dx;
          const int32_t nZ = static_cast<int32_t>(n / kColumns) + dz;
          if ((dx == 0 && dz == 0) || nX < 0 || nZ < 0 || nX >= static_cast<int32_t>(kColumns) ||
              nZ >= static_cast<int32_t>(kAreaNodeCount / kColumns)) {
            continue;
          }
          node.m_Link[dwSlot++] = S_AREA_LINK{static_cast<uint8_t>(nZ * kColumns + nX), 2, 2};
        }
      }
    }
    g_pRouteSearch = &m_Search;
    uint32_t dwSeed = 7;
    for (int i = 0; i < 4096; ++i) {
      dwSeed = dwSeed * 1103515245u + 12345u;
      const uint32_t a = (dwSeed >> 8) % kAreaNodeCount;
      dwSeed = dwSeed * 1103515245u + 12345u;
      m_aPairs.push_back({a, (dwSeed >> 8) % kAreaNodeCount});
    }
  }
  ~CRouteSearchBench() {
    g_pRouteSearch = nullptr;
    DestroyBattleState();
    GetGameHeap().ForgetRegion();
    std::free(m_pRegion);
  }

  struct S_PAIR {
    uint32_t m_dwFrom, m_dwTo;
  };
  CRouteSearch m_Search;
  std::vector<S_PAIR> m_aPairs;

 private:
  size_t m_nRegionSize = 0;
  void* m_pRegion = nullptr;
  CBattleState* m_pState = nullptr;
};

void BM_RouteSearchStep(benchmark::State& state) {
  CRouteSearchBench bench;
  bench.m_Search.Invalidate(nullptr);
  for (auto _ : state) {
    bench.m_Search.Step(nullptr);
    if (bench.m_Search.m_byPublished != 0) bench.m_Search.Invalidate(nullptr);
  }
}
BENCHMARK(BM_RouteSearchStep);

void BM_RouteSearchBuildAll(benchmark::State& state) {
  CRouteSearchBench bench;
  for (auto _ : state) {
    bench.m_Search.BuildAll();
    benchmark::DoNotOptimize(bench.m_Search.m_byPublished);
  }
}
BENCHMARK(BM_RouteSearchBuildAll)->Unit(benchmark::kMillisecond);

void BM_NextAreaNodeOnRoute(benchmark::State& state) {
  CRouteSearchBench bench;
  bench.m_Search.BuildAll();
  while (!IsRouteSearchComplete(&bench.m_Search)) bench.m_Search.Step(nullptr);
  size_t i = 0;
  for (auto _ : state) {
    const CRouteSearchBench::S_PAIR& pair = bench.m_aPairs[i++ % bench.m_aPairs.size()];
    benchmark::DoNotOptimize(GetNextAreaNodeOnRoute(pair.m_dwFrom, pair.m_dwTo, (i & 1) != 0, false));
  }
}
BENCHMARK(BM_NextAreaNodeOnRoute);

}  // namespace
