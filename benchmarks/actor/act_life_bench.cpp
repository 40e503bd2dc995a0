// The two gauge operations every hit runs for the attacker and the target: a life
// change and a charge gain, on an officer of a battle. Budget: 50 ns each.

#include <benchmark/benchmark.h>

#include <memory>

#include "actor/core/act_kinds.h"
#include "actor/core/act_life.h"
#include "actor/action_mgr.h"
#include "battle/core/battle_state.h"

namespace {

// An officer of a battle whose troop has charge class 1, alternately hit and healed so
// that the life never runs out.
struct SOfficer {
  SOfficer() : pState(std::make_unique<CBattleState>()), pActor(std::make_unique<CActData>()) {
    pActor->SetOps(GetActKindOps(kActKindOfficer));
    pState->m_OfficerEntry[12].m_dwUnit = 40;
    pState->m_Unit[40].m_dwTroop = 7;
    pState->m_Troop[7].m_dwLevel = 1;
    SetActBattleState(pState.get());
    g_pBattleState = pState.get();
    pActor->Activate();
    pActor->m_nOfficer = 12;
    pActor->m_nActKind = 6;
  }
  ~SOfficer() {
    SetActBattleState(nullptr);
    g_pBattleState = nullptr;
  }
  std::unique_ptr<CBattleState> pState;
  std::unique_ptr<CActData> pActor;
};

void BM_ApplyLifeDamage(benchmark::State& state) {
  SOfficer officer;
  float fAmount = -20.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(officer.pActor->ApplyLifeDamage(fAmount, false));
    fAmount = -fAmount;
  }
}
BENCHMARK(BM_ApplyLifeDamage);

void BM_ChargeGaugeUnlessSpecial(benchmark::State& state) {
  SOfficer officer;
  float fAmount = 5.0f;
  for (auto _ : state) {
    officer.pActor->ChargeGaugeUnlessSpecial(fAmount);
    // Full gauges are emptied again so that every pass charges.
    if (officer.pActor->m_Charge.m_fChargeGauge >= 1000.0f) fAmount = -1000.0f;
    else if (officer.pActor->m_Charge.m_fChargeGauge <= 0.0f) fAmount = 5.0f;
    benchmark::DoNotOptimize(officer.pActor->m_Charge);
  }
}
BENCHMARK(BM_ChargeGaugeUnlessSpecial);

}  // namespace
