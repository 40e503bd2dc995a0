// The officers' waypoint chain once a think (budget 5 us): a far target across nodes,
// a target in the own node behind a wall (the navigation detour), and a horse's chain.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "battle/ai/action/move_waypoints.h"
#include "battle/ai/battle_world.h"
#include "battle/ai/officer/horse_ai_record.h"
#include "battle/ai/officer/officer_ai_record.h"
#include "battle/ai/route/route_search.h"
#include "battle/state/core/battle_state.h"
#include "benchmarks/bench_battle_block.h"

namespace {

// A 4 x 4 grid of area nodes of 10 x 10 plain cells, linked along x and z with their
// border cells as the ways through, a wall of navigation cells in node 0 and the route
// search built.
class CMoveWaypointBenchWorld : public CBenchBattleBlock {
 public:
  static constexpr uint32_t kSide = 4;
  static constexpr uint32_t kNodeCells = 10;

  // The base class provides the battle state and world that are filled here. The nodes attach
  // their cell lists before the cell loop appends to them, and the route search is built only once
  // nodes, links, cells and the wall are in place.
  CMoveWaypointBenchWorld() : CBenchBattleBlock(256 * 1024) {
    // Start of the next node's run in the shared cell pool. Runs are 100 entries long and must not
    // overlap: node 3 starts at 300, and the 16 nodes take 1600 entries.
    uint32_t dwPool = 0;
    for (uint32_t n = 0; n < kSide * kSide; ++n) {
      S_AREA_NODE& node = m_pState->m_AreaNode[n];
      const uint32_t dwNx = n % kSide, dwNz = n / kSide;
      node.m_nStatus = 0;
      // The middle of the node's cell block, with cells 1000 wide: node 0 gets 5500, node 3 gets
      // (30 + 5) * 1000 + 500 = 35500 in x.
      node.m_vPos[0] = static_cast<float>((dwNx * kNodeCells + kNodeCells / 2) * 1000 + 500);
      node.m_vPos[2] = static_cast<float>((dwNz * kNodeCells + kNodeCells / 2) * 1000 + 500);
      node.m_Cells.Attach(m_pState->m_awAreaCellPool + dwPool, kNodeCells * kNodeCells);
      dwPool += kNodeCells * kNodeCells;
      // Slots 0 to 3 lead to lower x, higher x, lower z and higher z. Node 5 links to 4, 6, 1 and
      // 9, while nodes on the grid's edge leave the outward slots unset.
      if (dwNx > 0) node.m_Link[0] = {static_cast<uint8_t>(n - 1), 2, 2};
      if (dwNx + 1 < kSide) node.m_Link[1] = {static_cast<uint8_t>(n + 1), 2, 2};
      if (dwNz > 0) node.m_Link[2] = {static_cast<uint8_t>(n - kSide), 2, 2};
      if (dwNz + 1 < kSide) node.m_Link[3] = {static_cast<uint8_t>(n + kSide), 2, 2};
    }
    for (uint32_t z = 0; z < kSide * kNodeCells; ++z) {
      for (uint32_t x = 0; x < kSide * kNodeCells; ++x) {
        const uint32_t n = (z / kNodeCells) * kSide + x / kNodeCells;
        // The cell array is indexed by x first, but the number appended to the node's list below
        // puts z first, so the two indices are not interchangeable.
        S_AREA_CELL& cell = m_pState->m_AreaCell[x * kAreaGridSize + z];
        cell.m_byFirstNode = 128;
        cell.m_byDefaultNode = static_cast<uint8_t>(n);
        cell.m_bySplit = 0;
        const uint32_t lx = x % kNodeCells, lz = z % kNodeCells;
        // The border bits follow the order of the link slots; a corner cell carries two, so lx 0
        // with lz 9 gives 1 | 8 = 9.
        cell.m_byFlags = static_cast<uint8_t>((lx == 0 ? 1u : 0u) | (lx == kNodeCells - 1 ? 2u : 0u) |
                                              (lz == 0 ? 4u : 0u) | (lz == kNodeCells - 1 ? 8u : 0u));
        m_pState->m_AreaNode[n].m_Cells.Append(static_cast<uint16_t>(z * kAreaGridSize + x));
      }
    }
    // The wall is column 12 of the navigation grid, rows 4 to 19, stored one bit per cell with the
    // lowest bit of a byte first.
    for (uint32_t z = 4; z < 20; ++z) {
      const uint32_t dwBit = z * kNavGridSize + 12;
      m_pWorld->m_NavMap.m_byPlane0[dwBit / 8] |= static_cast<uint8_t>(1u << (dwBit % 8));
    }
    CRouteSearch::Create();
    g_pRouteSearch->BuildAll();
    // Ending the region list at its first entry leaves it empty.
    m_pWorld->m_Region[0].m_byKind = kRegionListEnd;
    // The context points into the world block, so it must not outlive this object.
    m_Context = {&m_pWorld->m_NavMap, &m_pWorld->m_RouteCache, m_pWorld->m_Region, {}};
  }
  // Runs before the base class's destructor, so the route search goes first.
  ~CMoveWaypointBenchWorld() { CRouteSearch::Destroy(); }

  S_WAYPOINT_CONTEXT m_Context;
};

S_OFFICER_AI MoveWaypointBenchOfficer(float fX, float fZ, uint8_t byArea) {
  S_OFFICER_AI officer{};
  InitOfficerAiRecord(&officer, 7);
  officer.m_vPos[0] = fX;
  officer.m_vPos[2] = fZ;
  officer.m_nAreaId = byArea;
  return officer;
}

// From the middle of node 0 to the middle of node 15: without diagonal links that is at least six
// links, three along each axis.
void BM_ChooseMoveWaypointAcrossNodes(benchmark::State& state) {
  CMoveWaypointBenchWorld bench;
  S_OFFICER_AI officer = MoveWaypointBenchOfficer(5500.0f, 5500.0f, 0);
  const float vTarget[4] = {35500.0f, 0.0f, 35500.0f, 1.0f};
  float vWay[4];
  uint32_t dwArea = 0;
  for (auto _ : state) {
    // Clears the flags a previous pass may have set; dwArea and the route cache carry over.
    officer.m_dwFlags = 0;
    benchmark::DoNotOptimize(ChooseMoveWaypoint(bench.m_Context, &officer, vWay, &dwArea, vTarget, 15));
    benchmark::DoNotOptimize(vWay);
  }
}
BENCHMARK(BM_ChooseMoveWaypointAcrossNodes);

// Both ends lie in node 0 at the same z, so no link between nodes has to be crossed.
void BM_ChooseMoveWaypointNavDetour(benchmark::State& state) {
  CMoveWaypointBenchWorld bench;
  S_OFFICER_AI officer = MoveWaypointBenchOfficer(1625.0f, 2625.0f, 0);
  const float vTarget[4] = {4625.0f, 0.0f, 2625.0f, 1.0f};
  float vWay[4];
  uint32_t dwArea = 0;
  for (auto _ : state) {
    officer.m_dwFlags = 0;
    benchmark::DoNotOptimize(ChooseMoveWaypoint(bench.m_Context, &officer, vWay, &dwArea, vTarget, 0));
    benchmark::DoNotOptimize(vWay);
  }
}
BENCHMARK(BM_ChooseMoveWaypointNavDetour);

// From node 1 to node 8, at least three links.
void BM_ChooseMoveWaypointHorse(benchmark::State& state) {
  CMoveWaypointBenchWorld bench;
  S_HORSE_AI horse{};
  InitHorseAiRecord(&horse, 3);
  horse.m_vPos[0] = 15500.0f;
  horse.m_vPos[2] = 5500.0f;
  const float vTarget[4] = {5500.0f, 0.0f, 25500.0f, 1.0f};
  float vWay[4];
  uint32_t dwArea = 0;
  for (auto _ : state) {
    horse.m_dwFlags = 0;
    // Built inside the loop, so its cost is part of the measured time.
    S_WAYPOINT_MOVER mover = MakeHorseWaypointMover(&horse);
    benchmark::DoNotOptimize(ChooseMoveWaypoint(bench.m_Context, mover, vWay, &dwArea, vTarget, 8));
    benchmark::DoNotOptimize(vWay);
  }
}
BENCHMARK(BM_ChooseMoveWaypointHorse);

}  // namespace
