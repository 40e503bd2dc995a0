// The waypoint finders and line walks as the unit and officer AI use them: a waypoint
// answered from the route query cache (budget 150 ns), one the cache misses (5 us), and
// a line walk over 96 cells (1 us).

#include <benchmark/benchmark.h>

#include <cstdint>

#include "ai/battle_world.h"
#include "ai/navigation/path_search.h"
#include "ai/route/route_search.h"
#include "ai/navigation/route_waypoints.h"
#include "battle/core/battle_state.h"
#include "benchmarks/bench_node_grid.h"

namespace {

// A battle block and world over a 4 x 4 grid of area nodes, each 10 x 10 plain cells,
// every node linked to its neighbours along x and z with the border cells marked as the
// ways through, and the route search built.
class CRouteWaypointBenchWorld : public CBenchNodeGrid {
 public:
  CRouteWaypointBenchWorld() {
    BuildRoutes();
  }

  CBattleWorld& World() { return *m_pWorld; }
};

// The same waypoint again and again: every call after the first a hit.
void BM_RouteWaypointCached(benchmark::State& state) {
  CRouteWaypointBenchWorld bench;
  CBattleWorld& world = bench.World();
  const S_WAYPOINT_QUERY query{{35, 35}, {2, 3}, 0, 15, false, false};
  S_AREA_CELL_COORDS cell{};
  uint32_t dwNode = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FindRouteWaypointByCells(&world.m_RouteCache, world.m_NavMap, query, &cell, &dwNode));
    benchmark::DoNotOptimize(cell);
  }
}
BENCHMARK(BM_RouteWaypointCached);

// Seventeen questions in turn into one list of 16 (targets in other nodes, over open or
// all links): every call a miss that runs the route step and the exit-cell finder over
// the from node's 100 cells.
void BM_RouteWaypointMiss(benchmark::State& state) {
  CRouteWaypointBenchWorld bench;
  CBattleWorld& world = bench.World();
  S_AREA_CELL_COORDS cell{};
  uint32_t dwNode = 0;
  uint32_t i = 0;
  for (auto _ : state) {
    const uint32_t k = i++ % 17;
    const uint32_t dwTo = 1 + k % 15;
    const S_AREA_CELL_COORDS target{dwTo % 4 * 10 + 5, dwTo / 4 * 10 + 5};
    const S_WAYPOINT_QUERY query{target, {2, 3}, 0, dwTo, k >= 15, false};
    benchmark::DoNotOptimize(FindRouteWaypointByCells(&world.m_RouteCache, world.m_NavMap, query, &cell, &dwNode));
  }
}
BENCHMARK(BM_RouteWaypointMiss);

// Lines over 96 cells inside one node that covers the map: area cells and navigation
// cells.
void RouteLineBenchOneNode() {
  for (uint32_t i = 0; i < kAreaCellCount; ++i) {
    GetBattleState()->m_AreaCell[i].m_byDefaultNode = 3;
    GetBattleState()->m_AreaCell[i].m_bySplit = 0;
  }
}

void BM_RouteAreaLine96(benchmark::State& state) {
  CRouteWaypointBenchWorld bench;
  RouteLineBenchOneNode();
  const CNavigationMap& map = bench.World().m_NavMap;
  for (auto _ : state) benchmark::DoNotOptimize(IsAreaLinePassable(map, 0, 10, 95, 50, true, 3));
}
BENCHMARK(BM_RouteAreaLine96);

void BM_RouteNavLineA96(benchmark::State& state) {
  CRouteWaypointBenchWorld bench;
  RouteLineBenchOneNode();
  const CNavigationMap& map = bench.World().m_NavMap;
  for (auto _ : state)
    benchmark::DoNotOptimize(TestNavLineA(map, S_NAV_CELL_COORDS{2, 3}, S_NAV_CELL_COORDS{97, 40}, 3));
}
BENCHMARK(BM_RouteNavLineA96);

}  // namespace
