// The navigation map and the probes as the AI's searches and frames use them: one cell
// test (budget 10 ns), the top surface height over the stage (0.3 us), the occupancy
// rebuild with 100 horses (10 us), the units-per-cell count (10 us) and one node's side
// mask (5 us).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "app/core/game_heap.h"
#include "ai/battle_world.h"
#include "ai/route/stage_probes.h"
#include "ai/route/unit_presence.h"
#include "battle/core/battle_state.h"
#include "tests/support/flat_landscape.h"

namespace {

// Times lookups in the navigation data and rebuilds of what is derived from it, with a new
// CNavigationBench for each benchmark function. Its constructor lays the heap region, creates the
// battle state, and then fills cells, routes, map planes and records. Next supplies the scattered
// values: a linear congruential generator that drops its low eight bits, since those repeat after
// short periods. The seed starts at 7 and is passed through the whole setup, so runs see the same
// data, but an added or moved draw changes all later ones.
uint32_t Next(uint32_t& dwSeed) {
  dwSeed = dwSeed * 1103515245u + 12345u;
  return dwSeed >> 8;
}

// A battle block, a battle world whose planes have a fifth of their cells set, shared
// cells spread over the grid, 300 active units and 150 active officers over the
// battlefield, and a flat near ground.
class CNavigationBench {
 public:
  CNavigationBench() {
    // std::aligned_alloc wants a size that is a multiple of the alignment, so this rounds down to
    // 16. At most 15 bytes of the 64 KiB margin are lost.
    m_nRegionSize = (sizeof(CBattleState) + 64 * 1024) / 16 * 16;
    m_pRegion = std::aligned_alloc(16, m_nRegionSize);
    GetGameHeap().LayRegion(m_pRegion, m_nRegionSize);
    m_pState = CreateBattleState();
    m_pWorld = std::make_unique<CBattleWorld>();
    uint32_t dwSeed = 7;
    for (uint32_t i = 0; i < kAreaCellCount; ++i) {
      S_AREA_CELL& cell = m_pState->m_AreaCell[i];
      // Filled by pattern, without draws. Cell 700 gets first node 60 (700 % 128), default node
      // 100 (700 / 7) and split 5, as 700 divides by 7.
      cell.m_byFirstNode = static_cast<uint8_t>(i % 128);
      cell.m_byDefaultNode = static_cast<uint8_t>((i / 7) % 128);
      cell.m_bySplit = static_cast<uint8_t>(i % 7 == 0 ? 5 : 0);
    }
    for (uint32_t n = 0; n < kAreaNodeCount; ++n) {
      m_pState->m_AreaNode[n].m_nStatus = 0;
      for (auto& row : m_pState->m_AreaNode[n].m_wRoute)
        for (uint32_t t = 0; t < kAreaNodeCount; ++t) row[t] = static_cast<uint16_t>(Next(dwSeed) % 4000);
    }
    std::vector<uint8_t> plane0(kNavPlaneBytes), plane1(kNavPlaneBytes);
    for (uint32_t i = 0; i < kNavPlaneBytes * 8; ++i) {
      // Bit i lives in byte i / 8, lowest bit first: bit 13 is mask 0x20 of byte 1. A separate
      // draw for each plane keeps their patterns independent.
      if (Next(dwSeed) % 5 == 0) plane0[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
      if (Next(dwSeed) % 5 == 0) plane1[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
    }
    m_pWorld->m_NavMap.Build(std::span<const uint8_t, kNavPlaneBytes>(plane0.data(), kNavPlaneBytes),
                             std::span<const uint8_t, kNavPlaneBytes>(plane1.data(), kNavPlaneBytes));
    // Units have no side of their own here; it is reached through their troop. With 80 troops,
    // unit 85 belongs to troop 5, which is on side 2.
    for (uint32_t t = 0; t < kTroopCount; ++t) {
      m_pWorld->m_TroopAi[t].m_dwTroop = t;
      m_pState->m_Troop[t].m_dwSide = t % 3;
    }
    for (uint32_t u = 0; u < kUnitCount; ++u) {
      S_UNIT_AI& unit = m_pWorld->m_UnitAi[u];
      unit.m_dwFlags = kUnitAiActive;
      unit.m_vPos[0] = static_cast<float>(Next(dwSeed) % 96000);
      unit.m_vPos[2] = static_cast<float>(Next(dwSeed) % 96000);
      // Drawn apart from the position, so a unit's node need not be the one its position lies in.
      unit.m_byNode = static_cast<uint8_t>(Next(dwSeed) % 128);
      unit.m_pTroopAi = &m_pWorld->m_TroopAi[u % kTroopCount];
    }
    for (uint32_t o = 0; o < kOfficerAiCount; ++o) {
      m_pWorld->m_OfficerAi[o].m_dwFlags = kOfficerAiActive;
      m_pWorld->m_OfficerAi[o].m_nAreaId = static_cast<uint8_t>(Next(dwSeed) % 128);
      m_pState->m_OfficerEntry[o].m_dwSide = o % 3;
    }
    for (uint32_t h = 0; h < kHorseAiCount; ++h) {
      m_pWorld->m_HorseAi[h].m_vPos[0] = static_cast<float>(Next(dwSeed) % 96000);
      m_pWorld->m_HorseAi[h].m_vPos[2] = static_cast<float>(Next(dwSeed) % 96000);
    }
    // The queries are drawn ahead so that the timed loops don't pay for Next. The count is a power
    // of two, which lets the loops wrap their index with & 4095. Braced initialisers are evaluated
    // left to right, so the order of the draws is fixed.
    for (int i = 0; i < 4096; ++i) {
      m_aCells.push_back({Next(dwSeed) % kNavGridSize, Next(dwSeed) % kNavGridSize, Next(dwSeed) % 128});
      m_aPositions.push_back({static_cast<float>(Next(dwSeed) % 8000), 0.0f, static_cast<float>(Next(dwSeed) % 8000), 1.0f});
    }
    m_Ground.Lay(40);
  }
  // The battle state must go while the heap still has its region, and the region's memory is freed
  // only after the heap has forgotten it.
  ~CNavigationBench() {
    m_Ground.Remove();
    m_pWorld.reset();
    DestroyBattleState();
    GetGameHeap().ForgetRegion();
    std::free(m_pRegion);
  }

  struct S_CELL {
    uint32_t x, z, node;
  };
  struct S_POSITION {
    float v[4];
  };
  std::unique_ptr<CBattleWorld> m_pWorld;
  std::vector<S_CELL> m_aCells;
  std::vector<S_POSITION> m_aPositions;

 private:
  size_t m_nRegionSize = 0;
  void* m_pRegion = nullptr;
  CBattleState* m_pState = nullptr;
  CFlatLandscape m_Ground;
};

void BM_IsCellBlocked(benchmark::State& state) {
  CNavigationBench bench;
  const CNavigationMap& map = bench.m_pWorld->m_NavMap;
  size_t i = 0;
  for (auto _ : state) {
    // Walks through the prepared cells, so the result is an average over many places, not the time
    // of one repeated test.
    const auto& c = bench.m_aCells[i++ & 4095];
    benchmark::DoNotOptimize(map.IsCellBlocked(c.x, c.z, c.node));
  }
}
BENCHMARK(BM_IsCellBlocked);

void BM_GetTopSurfaceHeight(benchmark::State& state) {
  CNavigationBench bench;
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(GetTopSurfaceHeight(bench.m_aPositions[i++ & 4095].v));
}
BENCHMARK(BM_GetTopSurfaceHeight);

void BM_MarkHorseOccupancy100(benchmark::State& state) {
  CNavigationBench bench;
  // CNavigationBench has no actor world, so one is hooked up here for the horse list. The manager
  // and the actors are locals, hence the unhooking after the loop, before they go out of scope.
  auto pActors = std::make_unique<CActWorld>();
  CActionMgr mgr;
  mgr.m_pActWorld = pActors.get();
  SetBattleActionMgr(&mgr);
  for (uint32_t h = 0; h < kWorldHorseCount; ++h) pActors->m_HorseList.Append(&pActors->m_aHorse[h]);
  CBattleWorld& world = *bench.m_pWorld;
  for (auto _ : state) {
    world.m_NavMap.MarkHorseOccupancy(world.m_HorseAi, world.m_TroopAi, world.m_UnitAi);
    // Makes the compiler assume that all memory is read here, so the stores of a call with no used
    // result can't be dropped.
    benchmark::ClobberMemory();
  }
  SetBattleActionMgr(nullptr);
}
BENCHMARK(BM_MarkHorseOccupancy100);

void BM_CountUnitsPerAreaCell(benchmark::State& state) {
  CNavigationBench bench;
  CBattleWorld& world = *bench.m_pWorld;
  for (auto _ : state) {
    CountUnitsPerAreaCell(world.m_NavMap.GetHash(), world.m_UnitAi);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CountUnitsPerAreaCell);

void BM_UpdateSidesNearOneNode(benchmark::State& state) {
  CNavigationBench bench;
  CBattleWorld& world = *bench.m_pWorld;
  uint32_t dwNode = 0;
  for (auto _ : state) {
    // The mask steps through nodes 0 to 127, the same range the units' and officers' nodes were
    // drawn from, so the time is an average over nodes.
    UpdateSidesNear(world.m_NavMap.GetHash(), dwNode++ & 127, world.m_UnitAi, world.m_OfficerAi);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_UpdateSidesNearOneNode);

}  // namespace
