// The movers as the action handlers call them once per think, over the real waypoint
// chain, navigation map and route search: an officer walking toward a far node with
// the steering search running (budget 8 us), and a horse moved to a far node (8 us).

#include <benchmark/benchmark.h>

#include <cstdint>

#include "ai/horses/horse_movers.h"
#include "ai/movers/move_waypoints.h"
#include "ai/movers/mover_probes.h"
#include "ai/movers/officer_movers.h"
#include "ai/battle_world.h"
#include "ai/route/route_search.h"
#include "battle/core/battle_state.h"
#include "benchmarks/bench_node_grid.h"

namespace {

// A battle block and world over a 4 x 4 grid of area nodes, each 10 x 10 plain cells,
// linked to their neighbours along x and z, with the route search built and the world
// bound as the movers' waypoint context.
class CMoverBenchWorld : public CBenchNodeGrid {
 public:
  CMoverBenchWorld() {
    BuildRoutes();
    m_Context.m_pNavMap = &m_pWorld->m_NavMap;
    m_Context.m_pRouteCache = &m_pWorld->m_RouteCache;
    BindMoverWaypointContext(&m_Context);
  }
  ~CMoverBenchWorld() { BindMoverWaypointContext(nullptr); }

  // Sets the static plane-1 bit of navigation cell (x, z): an obstacle the steering sees.
  void BlockNavCell(uint32_t dwX, uint32_t dwZ) {
    const uint32_t dwBit = dwZ * kNavGridSize + dwX;
    m_pWorld->m_NavMap.m_byPlane1[dwBit >> 3] |= static_cast<uint8_t>(1u << (dwBit & 7));
  }

  S_WAYPOINT_CONTEXT m_Context;
};

void MoverBenchPlace(float (&vPos)[4], float fX, float fZ) {
  vPos[0] = fX;
  vPos[1] = 0.0f;
  vPos[2] = fZ;
  vPos[3] = 1.0f;
}

// An officer in node 0 heading for node 15 from a navigation cell marked as an obstacle
// (so the chain leaves the run to the steering), with the cells ahead and to one side
// blocked too: each think runs the chain and a steering search over four headings.
void BM_MoveTowardPositionSteering(benchmark::State& state) {
  CMoverBenchWorld bench;
  S_OFFICER_AI& officer = bench.m_pWorld->m_OfficerAi[0];
  InitOfficerAiRecord(&officer, 0);
  MoverBenchPlace(officer.m_vPos, 5230.0f, 5230.0f);
  officer.m_nAreaId = 0;
  bench.BlockNavCell(20, 20);
  bench.BlockNavCell(21, 21);
  bench.BlockNavCell(21, 20);
  float vTarget[4];
  MoverBenchPlace(vTarget, 35500.0f, 35500.0f);
  uint64_t qwSteered = 0;
  for (auto _ : state) {
    officer.m_dwFlags = kOfficerAiActive;
    benchmark::DoNotOptimize(MoveTowardPosition(&officer, vTarget, 15, 50.0f));
    qwSteered += (officer.m_dwFlags & kOfficerAiSteered) != 0 ? 1 : 0;
  }
  state.counters["steered"] = benchmark::Counter(static_cast<double>(qwSteered), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MoveTowardPositionSteering);

// A horse in node 0 moved toward node 15.
void BM_MoveHorseTo(benchmark::State& state) {
  CMoverBenchWorld bench;
  S_HORSE_AI& horse = bench.m_pWorld->m_HorseAi[0];
  InitHorseAiRecord(&horse, 0);
  MoverBenchPlace(horse.m_vPos, 5125.0f, 5125.0f);
  CHorseActions context;
  context.m_pCurrent = &horse;
  float vTarget[4];
  MoverBenchPlace(vTarget, 35500.0f, 35500.0f);
  for (auto _ : state) {
    horse.m_dwFlags = 0;
    benchmark::DoNotOptimize(MoveHorseTo(&context, vTarget, 15, 100.0f));
  }
}
BENCHMARK(BM_MoveHorseTo);

}  // namespace
