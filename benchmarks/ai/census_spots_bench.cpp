// The census, spot and destination-choice steps of one battle frame on a full battle:
// 128 area nodes on an 8 x 16 lattice (each 2 x 2 area cells), 80 active troops with
// their leaders, 150 active officers, 100 census records and 16 battle spots.
// Budgets: one census record 2 us, the 16 spot updates of a counting frame 15 us, the
// capturable-spot search 2 us, the path point toward a node 2 us.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/core/game_heap.h"
#include "benchmarks/bench_battle_block.h"
#include "ai/battle_world.h"
#include "ai/navigation/battle_spot_places.h"
#include "ai/navigation/destination_choices.h"
#include "ai/navigation/goal_points.h"
#include "ai/route/route_search.h"
#include "ai/world/area_census.h"
#include "battle/core/battle_state.h"

namespace {

class CCensusSpotsBench : public CBenchBattleBlock {
 public:
  static constexpr uint32_t kLatticeColumns = 8;

  CCensusSpotsBench() {
    for (uint32_t n = 0; n < kAreaNodeCount; ++n) LayNode(n);
    m_pState->m_Side[0].m_dwHostileMask = 0x6;
    m_pState->m_Side[1].m_dwHostileMask = 0x1;
    m_pState->m_Side[2].m_dwHostileMask = 0x1;
    g_pRouteSearch = &m_Search;
    m_Search.BuildAll();
    uint32_t dwSeed = 11;
    auto Next = [&dwSeed](uint32_t n) {
      dwSeed = dwSeed * 1103515245u + 12345u;
      return (dwSeed >> 8) % n;
    };
    for (uint32_t t = 0; t < kTroopCount; ++t) {
      S_TROOP& troop = m_pState->m_Troop[t];
      troop.m_dwSide = t % kSideCount;
      troop.m_Members.Append(static_cast<uint16_t>(t));
      S_TROOP_AI& record = m_pWorld->m_TroopAi[t];
      record.m_dwFlags |= kTroopAiActive;
      record.m_byNode = static_cast<uint8_t>(Next(kAreaNodeCount));
      record.m_dwTacticalOrder = 1 + Next(6);
      record.m_byTacticalSpot = static_cast<uint8_t>(Next(kCensusCount));
      m_pWorld->m_UnitAi[t].m_dwFlags |= kUnitAiActive;
    }
    for (uint32_t i = 0; i < kCensusCount; ++i) {
      S_AREA_PRESENCE& record = m_pWorld->m_Census[i];
      record.m_byNode = static_cast<uint8_t>(Next(kAreaNodeCount));
      record.m_byBaseSide = static_cast<uint8_t>(i % 5 == 0 ? 0 : kSideCount);
      record.m_byHeading[0] = static_cast<uint8_t>(i % 3 == 0 ? 1 : 0);
    }
    for (uint32_t i = 0; i < kOfficerAiCount; ++i) {
      S_OFFICER_AI& officer = m_pWorld->m_OfficerAi[i];
      officer.m_dwFlags |= kOfficerAiActive;
      officer.m_vPos[0] = static_cast<float>(Next(16000));
      officer.m_vPos[2] = static_cast<float>(Next(32000));
      officer.m_nAction = static_cast<int32_t>(Next(30));
    }
    // Sixteen spots in use that all count on frame 0 (keys multiples of 60), with
    // officers near them.
    for (uint32_t k = 0; k < 16; ++k) {
      S_BATTLE_SPOT& spot = k < 8 ? m_Template.m_A[k] : m_Template.m_B[k - 8];
      spot.m_byNode = static_cast<uint8_t>(k * 8);
      spot.m_nKey = static_cast<int32_t>(60 * (k + 1));
      std::memcpy(spot.m_vPos, m_pState->m_AreaNode[k * 8].m_vPos, sizeof(spot.m_vPos));
      std::memcpy(m_pWorld->m_OfficerAi[k].m_vPos, spot.m_vPos, sizeof(spot.m_vPos));
    }
  }
  ~CCensusSpotsBench() {
    g_pRouteSearch = nullptr;
  }

  CRouteSearch m_Search;
  S_BATTLE_SPOT_TABLES m_Template;

 private:
  // Node n: the 2 x 2 cells at lattice place (n mod 8, n / 8), linked to its up to
  // eight lattice neighbours by open links.
  void LayNode(uint32_t n) {
    const uint32_t dwX = n % kLatticeColumns;
    const uint32_t dwZ = n / kLatticeColumns;
    S_AREA_NODE& node = m_pState->m_AreaNode[n];
    AreaCellToPosition(2 * dwX, 2 * dwZ, node.m_vPos);
    node.m_nStatus = 0;
    for (uint32_t c = 0; c < 4; ++c) {
      S_AREA_CELL& cell = m_pState->m_AreaCell[(2 * dwX + c % 2) * kAreaGridSize + 2 * dwZ + c / 2];
      cell.m_byDefaultNode = static_cast<uint8_t>(n);
      cell.m_bySplit = 0;
    }
    uint32_t dwSlot = 0;
    for (int32_t dz = -1; dz <= 1; ++dz) {
      for (int32_t dx = -1; dx <= 1; ++dx) {
        const int32_t nX = static_cast<int32_t>(dwX) + dx;
        const int32_t nZ = static_cast<int32_t>(dwZ) + dz;
        if ((dx == 0 && dz == 0) || nX < 0 || nZ < 0 || nX >= static_cast<int32_t>(kLatticeColumns) ||
            nZ >= static_cast<int32_t>(kAreaNodeCount / kLatticeColumns)) {
          continue;
        }
        node.m_Link[dwSlot++] = S_AREA_LINK{static_cast<uint8_t>(nZ * kLatticeColumns + nX), 2, 2};
      }
    }
  }

};

void BM_UpdateAreaPresence(benchmark::State& state) {
  CCensusSpotsBench bench;
  CBattleWorld& world = *bench.m_pWorld;
  uint32_t i = 0;
  for (auto _ : state) {
    const uint32_t r = i++ % kCensusCount;
    UpdateAreaPresence(&world.m_Census[r], r, world.m_TroopAi, world.m_UnitAi);
    benchmark::DoNotOptimize(world.m_Census[r].m_byPresent[0]);
  }
}
BENCHMARK(BM_UpdateAreaPresence);

// The sixteen spots on their counting frame: table A spots meet level ground (no
// stage) after their probes, table B spots count their officers and refill. The
// tables are put back each time.
void BM_UpdateBattleSpotsCountingFrame(benchmark::State& state) {
  CCensusSpotsBench bench;
  CBattleWorld& world = *bench.m_pWorld;
  for (auto _ : state) {
    world.m_Spots = bench.m_Template;
    UpdateBattleSpots(&world.m_Spots, 0, world.m_OfficerAi);
    benchmark::DoNotOptimize(world.m_Spots.m_B[0].m_byFirstCount);
  }
}
BENCHMARK(BM_UpdateBattleSpotsCountingFrame);

// All sixteen counting and refilling (the table B rule on every record).
void BM_SixteenSpotsCounting(benchmark::State& state) {
  CCensusSpotsBench bench;
  CBattleWorld& world = *bench.m_pWorld;
  S_BATTLE_SPOT aSpots[16];
  for (auto _ : state) {
    for (uint32_t k = 0; k < 8; ++k) {
      aSpots[k] = bench.m_Template.m_A[k];
      aSpots[8 + k] = bench.m_Template.m_B[k];
    }
    for (S_BATTLE_SPOT& spot : aSpots) UpdateBattleSpotB(&spot, 0, world.m_OfficerAi);
    benchmark::DoNotOptimize(aSpots[0].m_byFirstCount);
  }
}
BENCHMARK(BM_SixteenSpotsCounting);

void BM_FindNearestCapturableSpot(benchmark::State& state) {
  CCensusSpotsBench bench;
  const CBattleWorld& world = *bench.m_pWorld;
  uint32_t i = 0;
  for (auto _ : state) {
    // A node no record watches, so the whole census is weighed.
    const uint32_t a = 1 + (i++ % 127);
    benchmark::DoNotOptimize(FindNearestCapturableSpot(world.m_Census, i % kSideCount, a));
  }
}
BENCHMARK(BM_FindNearestCapturableSpot);

void BM_GetPathPointTowardNode(benchmark::State& state) {
  CCensusSpotsBench bench;
  const CBattleWorld& world = *bench.m_pWorld;
  uint32_t i = 0;
  for (auto _ : state) {
    // From the centre of node n toward its +x neighbour.
    const uint32_t dwRow = (i / 7) % 16;
    const uint32_t n = dwRow * 8 + i % 7;
    ++i;
    float vOut[4];
    uint32_t dwNode = 0;
    const float vFrom[4] = {static_cast<float>((n % 8) * 2000 + 500), 0.0f, static_cast<float>((n / 8) * 2000 + 500),
                            1.0f};
    benchmark::DoNotOptimize(GetPathPointTowardNode(world.m_NavMap, vFrom, n + 1, true, vOut, &dwNode));
  }
}
BENCHMARK(BM_GetPathPointTowardNode);

}  // namespace
