// The area node of a position, as the AI, the actors and the rules ask it many times a
// frame: the cell of the position, then the cell's split test (budget 50 ns).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/core/game_heap.h"
#include "battle/core/area_grid.h"
#include "battle/core/battle_geometry.h"
#include "battle/core/battle_state.h"

namespace {

// A battle block on a heap region of its own, with every diagonal split kind spread
// over the grid and positions scattered over the battlefield.
class CAreaGridBench {
 public:
  CAreaGridBench() {
    m_nRegionSize = (sizeof(CBattleState) + 64 * 1024) / 16 * 16;
    m_pRegion = std::aligned_alloc(16, m_nRegionSize);
    GetGameHeap().LayRegion(m_pRegion, m_nRegionSize);
    m_pState = CreateBattleState();
    for (uint32_t i = 0; i < kAreaCellCount; ++i) {
      S_AREA_CELL& cell = m_pState->m_AreaCell[i];
      cell.m_byFirstNode = static_cast<uint8_t>(i % 128);
      cell.m_byDefaultNode = static_cast<uint8_t>((i / 7) % 128);
      cell.m_bySplit = static_cast<uint8_t>(i % 5);
    }
    uint32_t dwSeed = 1;
    for (int i = 0; i < 4096; ++i) {
      dwSeed = dwSeed * 1103515245u + 12345u;
      const float fX = static_cast<float>(dwSeed >> 8 & 0xffff) * 1.4648f;
      dwSeed = dwSeed * 1103515245u + 12345u;
      const float fZ = static_cast<float>(dwSeed >> 8 & 0xffff) * 1.4648f;
      m_aPositions.push_back({fX, 0.0f, fZ, 1.0f});
    }
  }
  ~CAreaGridBench() {
    DestroyBattleState();
    GetGameHeap().ForgetRegion();
    std::free(m_pRegion);
  }

  struct S_POSITION {
    float v[4];
  };
  std::vector<S_POSITION> m_aPositions;

 private:
  size_t m_nRegionSize = 0;
  void* m_pRegion = nullptr;
  CBattleState* m_pState = nullptr;
};

void BM_AreaIdOfAPosition(benchmark::State& state) {
  CAreaGridBench bench;
  size_t i = 0;
  for (auto _ : state) {
    const float(&vPosition)[4] = bench.m_aPositions[i++ & 4095].v;
    const S_AREA_CELL_COORDS cell = GetAreaCellOfPosition(vPosition);
    benchmark::DoNotOptimize(GetAreaIdAtPosition(GetAreaCell(cell), vPosition));
  }
}
BENCHMARK(BM_AreaIdOfAPosition);

void BM_GetAreaIdAt(benchmark::State& state) {
  CAreaGridBench bench;
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(GetAreaIdAt(bench.m_aPositions[i++ & 4095].v));
}
BENCHMARK(BM_GetAreaIdAt);

}  // namespace
