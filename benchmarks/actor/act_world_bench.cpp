// The actor world's battle start and end, and the afterimage trails' frame step.
// Budgets: ResetAll followed by DeactivateAll 0.5 ms (every pool of a battle, with the
// officers active); UpdateBlink of five trails of four afterimages 50 µs.

#include <benchmark/benchmark.h>

#include <memory>

#include "actor/scene/act_model_world.h"
#include "actor/scene/act_reserve.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"

namespace {

// The model world as the afterimages see it: nothing bound, nothing drawn.
class CQuietModelWorld final : public CActModelWorld {
 public:
  void ReleaseActorModel(CActData* pActor) override { pActor->m_pModelObj = nullptr; }
  void ReleaseModelObject(CModelObj*) override {}
  void DrawActorCopy(CActData*, uint32_t, float, uint32_t, uint32_t, uint32_t) override {}
};

void BM_ActWorldResetAndDeactivate(benchmark::State& state) {
  auto pWorld = std::make_unique<CActWorld>();
  CActionMgr mgr;
  mgr.m_pActWorld = pWorld.get();
  SetBattleActionMgr(&mgr);
  for (auto _ : state) {
    pWorld->ResetAll();
    for (uint32_t i = 0; i < kOfficerSlotCount; ++i) {
      if (CActData* pActor = pWorld->CreateKindInOfficerSlot(i, kActKindOfficer)) pActor->Activate();
    }
    pWorld->DeactivateAll();
    benchmark::DoNotOptimize(pWorld->m_aOfficer[0].m_bActive);
  }
  SetBattleActionMgr(nullptr);
}
BENCHMARK(BM_ActWorldResetAndDeactivate)->Unit(benchmark::kMicrosecond);

// dwTrails trails of four afterimages after dwWarmup frames: with five the reserve is
// full and the trails wait for copies; with two each frame releases the oldest
// snapshot of each trail and takes a new one.
void RunUpdateBlink(benchmark::State& state, uint32_t dwTrails, uint32_t dwWarmup) {
  auto pWorld = std::make_unique<CActWorld>();
  auto pReserve = std::make_unique<CActReserve>();
  CQuietModelWorld models;
  CActionMgr mgr;
  mgr.m_pActWorld = pWorld.get();
  mgr.m_pReserve = pReserve.get();
  mgr.m_pModelWorld = &models;
  SetBattleActionMgr(&mgr);
  pWorld->ResetAll();
  pReserve->ResetAll();
  for (uint32_t i = 0; i < dwTrails; ++i) {
    CActData* pOwner = pWorld->CreateKindInOfficerSlot(i, kActKindOfficer);
    pOwner->Activate();
    pOwner->m_pWeapon = &pWorld->m_aWeapon[2 * i];
    pOwner->m_pWeapon2 = &pWorld->m_aWeapon[2 * i + 1];
    pOwner->m_pWeapon->Activate();
    pOwner->m_pWeapon2->Activate();
    pReserve->StartBlink(pOwner, 4, 1.0e9f);
  }
  for (uint32_t f = 0; f < dwWarmup; ++f) pReserve->UpdateBlink();
  for (auto _ : state) {
    pReserve->UpdateBlink();
    benchmark::DoNotOptimize(pReserve->m_aBlink[0].m_apHistory[0]);
  }
  pReserve->ClearBlink();
  pWorld->DeactivateAll();
  SetBattleActionMgr(nullptr);
}
void BM_UpdateBlinkFiveTrailsOfFour(benchmark::State& state) { RunUpdateBlink(state, kBlinkTrailCount, 60); }
BENCHMARK(BM_UpdateBlinkFiveTrailsOfFour)->Unit(benchmark::kMicrosecond);

void BM_UpdateBlinkTwoFullTrails(benchmark::State& state) { RunUpdateBlink(state, 2, 60); }
BENCHMARK(BM_UpdateBlinkTwoFullTrails)->Unit(benchmark::kMicrosecond);

}  // namespace
