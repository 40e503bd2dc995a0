// The actors' ground and move-segment queries on a battle-sized stage: 2,000 collision
// pieces over the whole field with the stage-collision flag in every cell, and a near
// ground of 384 x 384 cells. Budgets per call: the highest ground 1.5 µs, the move
// segment 3 µs.
#include <benchmark/benchmark.h>

#include <deque>
#include <vector>

#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/core/unit_motion_data.h"
#include "actor/action/actor_ground_query.h"
#include "benchmarks/bench_ground_stage.h"
#include "stage/collision/coll_piece.h"

namespace {

constexpr int kQueries = 600;

// The actor and the points the queries ask about, on the shared stage.
struct SWorld {
  bench::SGroundStage& stage = bench::GroundStage();
  CUnitMotionData unit;
  CActData actor;
  std::vector<S_VECTOR4> at, from, to;
  bool bReady = false;

  SWorld() {
    if (!stage.bReady) return;
    actor.SetOps(GetActKindOps(kActKindOfficer));
    actor.Activate();
    actor.m_nActKind = kActKindOfficer;
    actor.m_pUnitData = &unit;
    actor.m_nMotion = 1;

    // Half the points on pieces (collision ground above the hills), half in the open;
    // a quarter of the moves walk into a piece.
    const std::deque<S_COLL_PIECE>& pieces = stage.pieces;
    for (int q = 0; q < kQueries; ++q) {
      const S_COLL_PIECE& p = pieces[static_cast<size_t>(q * 37) % pieces.size()];
      at.push_back(q % 2 == 0 ? S_VECTOR4{p.vPosition.x + 20, 900, p.vPosition.z - 30, 1}
                              : S_VECTOR4{p.vPosition.x + 900, 900, p.vPosition.z + 900, 1});
      if (q % 4 == 0) {
        from.push_back(S_VECTOR4{p.vPosition.x - 230.0f, 300, p.vPosition.z, 1});
        to.push_back(S_VECTOR4{p.vPosition.x - 170.0f, 300, p.vPosition.z + 10.0f, 1});
      } else {
        from.push_back(S_VECTOR4{p.vPosition.x + 900.0f, 300, p.vPosition.z + 900.0f, 1});
        to.push_back(S_VECTOR4{p.vPosition.x + 906.0f, 300, p.vPosition.z + 905.0f, 1});
      }
    }
    bReady = true;
  }
};

SWorld& World() {
  static SWorld s_World;
  return s_World;
}

void BM_ActorGetGroundAt(benchmark::State& state) {
  SWorld& w = World();
  if (!w.bReady) {
    state.SkipWithError("the ground did not load");
    return;
  }
  CActorGroundQuery* pQuery = GetActorGroundQuery();
  for (auto _ : state) {
    for (const S_VECTOR4& p : w.at) {
      const float v[4] = {p.x, p.y, p.z, p.w};
      S_GROUND_HIT hit{};
      pQuery->GetGroundAt(v, &hit);
      benchmark::DoNotOptimize(hit);
    }
  }
  state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_ActorGetGroundAt)->Unit(benchmark::kMicrosecond);

void BM_TestActorMoveSegment(benchmark::State& state) {
  SWorld& w = World();
  if (!w.bReady) {
    state.SkipWithError("the ground did not load");
    return;
  }
  CActorGroundQuery* pQuery = GetActorGroundQuery();
  for (auto _ : state) {
    for (int q = 0; q < kQueries; ++q) {
      S_VECTOR4 vStop, vNormal;
      uint8_t byKind = 0;
      benchmark::DoNotOptimize(
          pQuery->TestActorMoveSegment(&w.actor, w.from[q], w.to[q], 40.0f, &vStop, &vNormal, &byKind));
    }
  }
  state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_TestActorMoveSegment)->Unit(benchmark::kMicrosecond);

}  // namespace
