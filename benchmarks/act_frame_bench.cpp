// The actor frame over a full actor list. Budgets for 600 actors: UpdateTimers 0.3 ms;
// Move followed by Update (ground answered by a flat-ground double) 0.5 ms.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "actor/act_base.h"
#include "actor/act_ground_query.h"
#include "actor/act_kinds.h"
#include "actor/unit_motion_data.h"

namespace {

constexpr int kActorCount = 600;

// The height follows x, one unit up per 100, so an actor at x = 300 stands on 3. The normal's x
// and y parts, -0.01 and 1, are perpendicular to that slope and are not scaled to unit length.
class CFlatGround final : public IActGroundQuery {
 public:
  void GetGroundAt(const float (&vPos)[4], S_GROUND_HIT* pHit) override {
    pHit->fHeight = vPos[0] * 0.01f;
    pHit->vNormal[0] = -0.01f;
    pHit->vNormal[1] = 1.0f;
  }
  bool StageCollPushOut(const float (&)[4], const float (&)[4], S_STAGE_PUSH_OUT*) override { return false; }
  void ReactToWall(CActData*, const S_STAGE_PUSH_OUT&) override {}
  void ReactToPlatform(CActData*) override {}
};

// One CUnitMotionData serves all the actors, which hold it by raw pointer. It is declared before
// them, so it is destroyed after them.
struct S_ACTORS {
  std::unique_ptr<CUnitMotionData> pUnit = std::make_unique<CUnitMotionData>();
  std::vector<std::unique_ptr<CActData>> actors;
  S_ACTORS() {
    // Row 1 matches the m_nMotion = 1 that each actor gets below.
    pUnit->m_aMotionRows[1].adwFlags[0] = 1u << 11;  // walking rows
    for (int i = 0; i < kActorCount; ++i) {
      auto pActor = std::make_unique<CActData>();
      pActor->SetOps(GetActKindOps(kActKindOfficer));
      pActor->Activate();
      pActor->m_nActKind = kActKindOfficer;
      pActor->m_pUnitData = pUnit.get();
      pActor->m_nMotion = 1;
      // Yaws run from 0 to 5.99, so the actors do not all face one way.
      pActor->m_fYaw = static_cast<float>(i) * 0.01f;
      pActor->m_fSlopeAngle = 0.1f;
      // Phases 0, 1 and 2 get 200 actors each.
      pActor->m_bBlinkPhase = static_cast<uint8_t>(i % 3);
      pActor->m_fBlinkTimer = 5.0f;
      actors.push_back(std::move(pActor));
    }
  }
};

void BM_ActUpdateTimers(benchmark::State& state) {
  // Built once outside the timed loop, so timers carry on from one iteration to the next.
  S_ACTORS set;
  for (auto _ : state) {
    for (auto& pActor : set.actors) pActor->UpdateTimers();
    benchmark::DoNotOptimize(set.actors[0]->m_fBlinkTimer);
  }
}
BENCHMARK(BM_ActUpdateTimers)->Unit(benchmark::kMicrosecond);

void BM_ActMoveAndUpdate(benchmark::State& state) {
  S_ACTORS set;
  CFlatGround ground;
  SetActGroundQuery(&ground);
  for (auto _ : state) {
    // Every actor is moved before the first is updated.
    for (auto& pActor : set.actors) pActor->Move();
    for (auto& pActor : set.actors) pActor->Update();
    benchmark::DoNotOptimize(set.actors[0]->m_vPos[0]);
  }
  // The query is a local object, so the global pointer to it must be cleared before it goes out of
  // scope.
  SetActGroundQuery(nullptr);
}
BENCHMARK(BM_ActMoveAndUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
