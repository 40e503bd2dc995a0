// The officers' waypoint chain once a think (budget 5 us): a far target across nodes,
// a target in the own node behind a wall (the navigation detour), and a horse's chain.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "ai/movers/move_waypoints.h"
#include "ai/battle_world.h"
#include "ai/officer/horse_ai_record.h"
#include "ai/officer/officer_ai_record.h"
#include "ai/route/route_search.h"
#include "battle/core/battle_state.h"
#include "benchmarks/bench_node_grid.h"

namespace {

// A 4 x 4 grid of area nodes of 10 x 10 plain cells, linked along x and z with their
// border cells as the ways through, a wall of navigation cells in node 0 and the route
// search built.
class CMoveWaypointBenchWorld : public CBenchNodeGrid {
 public:
  CMoveWaypointBenchWorld() {
    for (uint32_t z = 4; z < 20; ++z) {
      const uint32_t dwBit = z * kNavGridSize + 12;
      m_pWorld->m_NavMap.m_byPlane0[dwBit / 8] |= static_cast<uint8_t>(1u << (dwBit % 8));
    }
    BuildRoutes();
    m_pWorld->m_Region[0].m_byKind = kRegionListEnd;
    m_Context = {&m_pWorld->m_NavMap, &m_pWorld->m_RouteCache, m_pWorld->m_Region, {}};
  }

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

void BM_ChooseMoveWaypointAcrossNodes(benchmark::State& state) {
  CMoveWaypointBenchWorld bench;
  S_OFFICER_AI officer = MoveWaypointBenchOfficer(5500.0f, 5500.0f, 0);
  const float vTarget[4] = {35500.0f, 0.0f, 35500.0f, 1.0f};
  float vWay[4];
  uint32_t dwArea = 0;
  for (auto _ : state) {
    officer.m_dwFlags = 0;
    benchmark::DoNotOptimize(ChooseMoveWaypoint(bench.m_Context, &officer, vWay, &dwArea, vTarget, 15));
    benchmark::DoNotOptimize(vWay);
  }
}
BENCHMARK(BM_ChooseMoveWaypointAcrossNodes);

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
    S_WAYPOINT_MOVER mover = MakeHorseWaypointMover(&horse);
    benchmark::DoNotOptimize(ChooseMoveWaypoint(bench.m_Context, mover, vWay, &dwArea, vTarget, 8));
    benchmark::DoNotOptimize(vWay);
  }
}
BENCHMARK(BM_ChooseMoveWaypointHorse);

}  // namespace
