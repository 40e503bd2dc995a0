// The actor tick of one battle frame with real ground queries: 600 officers and soldiers
// on the shared battle-sized stage (half standing on collision pieces, half on the open
// hills), walking a few units back and forth between frames, a quarter of them against a
// piece. Their model entries come from the model world's visibility pass: a third
// unseen, a third near and a third far, so the throttle runs its full ticks every 13th,
// 4th and 7th frame. Every actor asks the ground each frame; a full tick also pushes the
// move out of stage collision. Budget: 0.2 ms.
#include <benchmark/benchmark.h>

#include <deque>
#include <memory>
#include <vector>

#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/scene/act_model_world.h"
#include "actor/core/act_world.h"
#include "actor/core/unit_motion_data.h"
#include "actor/action/act_frame.h"
#include "actor/services/act_ground_query.h"
#include "actor/action/actor_ground_query.h"
#include "benchmarks/bench_ground_stage.h"
#include "stage/collision/coll_piece.h"

namespace {

constexpr int kTickedActors = 600;

struct S_TICK_FIELD {
  bench::SGroundStage& stage = bench::GroundStage();
  std::unique_ptr<CActWorld> pWorld = std::make_unique<CActWorld>();
  std::unique_ptr<CActModelWorld> pModels = std::make_unique<CActModelWorld>();
  std::unique_ptr<CUnitMotionData> pUnit = std::make_unique<CUnitMotionData>();
  std::vector<std::unique_ptr<CActData>> actors;
  // The walking step of each actor along x, flipped every frame.
  std::vector<float> afStep;
  bool bReady = false;

  S_TICK_FIELD() {
    if (!stage.bReady) return;
    SetActGroundQuery(GetActorGroundQuery());
    const std::deque<S_COLL_PIECE>& pieces = stage.pieces;
    for (int i = 0; i < kTickedActors; ++i) {
      const S_COLL_PIECE& p = pieces[static_cast<size_t>(i * 37) % pieces.size()];
      float fX = p.vPosition.x + 900.0f;
      float fZ = p.vPosition.z + 900.0f;
      float fStep = 3.0f;
      if (i % 4 == 0) {
        fX = p.vPosition.x - 185.0f;  // at the piece's side, walking into it and out
        fZ = p.vPosition.z;
        fStep = 30.0f;
      } else if (i % 2 == 0) {
        fX = p.vPosition.x + 20.0f;  // on top of the piece
        fZ = p.vPosition.z - 30.0f;
      }
      actors.push_back(std::make_unique<CActData>());
      CActData& a = *actors.back();
      a.SetOps(GetActKindOps(kActKindOfficer));
      a.Activate();
      a.m_nOfficer = static_cast<int16_t>(i);
      a.m_nActKind = kActKindOfficer;
      a.m_bUnitType = static_cast<uint8_t>(47 + i % 13);
      a.m_pUnitData = pUnit.get();
      a.m_nMotion = 1;
      a.m_fTickTimer = static_cast<float>(i % 13);  // the throttle's phases spread
      const float vAbove[4] = {fX, 900.0f, fZ, 1.0f};
      S_GROUND_HIT hit{};
      GetActorGroundQuery()->GetGroundAt(vAbove, &hit);
      a.SetPosition(fX, hit.fHeight, fZ, 1.0f);
      for (int c = 0; c < 4; ++c) a.m_vPrevPos[c] = a.m_vPos[c];
      pWorld->m_ActorList.Append(&a);
      afStep.push_back(fStep);
      const int nClass = i % 3;
      pModels->UpdateActor(&a, 0, nClass == 2 ? 3000.0f : nClass == 1 ? 600.0f : 1200.0f, false, nClass != 0, false);
    }
    bReady = true;
  }
  ~S_TICK_FIELD() { SetActGroundQuery(nullptr); }

  void Walk() {
    for (size_t i = 0; i < actors.size(); ++i) {
      actors[i]->m_vPos[0] += afStep[i];
      afStep[i] = -afStep[i];
    }
  }
};

void BM_TickActorsOnTheBattleStage(benchmark::State& state) {
  S_TICK_FIELD field;
  if (!field.bReady) {
    state.SkipWithError("the ground did not load");
    return;
  }
  for (auto _ : state) {
    field.Walk();
    TickActors(field.pWorld.get());
    benchmark::DoNotOptimize(field.actors[0]->m_fGroundHeight);
  }
  // How many actors ran the full tick on one frame: a step to places not stood on
  // before, and the full tick copies the position into the previous one.
  for (const auto& pActor : field.actors) pActor->m_vPos[2] += 0.5f;
  TickActors(field.pWorld.get());
  uint32_t dwFull = 0;
  for (const auto& pActor : field.actors) dwFull += pActor->m_vPrevPos[2] == pActor->m_vPos[2] ? 1 : 0;
  state.counters["full_ticks"] = static_cast<double>(dwFull);
}
BENCHMARK(BM_TickActorsOnTheBattleStage)->Unit(benchmark::kMicrosecond);

}  // namespace
