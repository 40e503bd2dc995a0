// One melee hit as the attack volumes apply it, and the damage calculation alone, on
// two officers of a battle. Budgets: Apply 2 µs, CCalcDamage 0.1 µs.

#include <benchmark/benchmark.h>

#include <memory>

#include "actor/combat/calc_damage.h"
#include "actor/combat/received_attack.h"
#include "actor/core/act_kinds.h"
#include "actor/action_mgr.h"
#include "actor/core/unit_motion_data.h"
#include "battle/core/battle_state.h"

namespace {

// An attacker 100 units behind its target, both officers of a battle with unit data
// whose target motion can be flinched; the attack row deals 30 from entry 0.
struct SRecvBenchPair {
  SRecvBenchPair()
      : pState(std::make_unique<CBattleState>()),
        pUnit(std::make_unique<CUnitMotionData>()),
        pAttacker(std::make_unique<CActData>()),
        pTarget(std::make_unique<CActData>()) {
    SetActBattleState(pState.get());
    Prepare(pAttacker.get(), 3, -100.0f);
    Prepare(pTarget.get(), 12, 0.0f);
    row.aHit[0].byBaseDamage = 30;
    row.aHit[0].abyFlinchMotion[0] = 40;
  }
  ~SRecvBenchPair() { SetActBattleState(nullptr); }
  void Prepare(CActData* pActor, int16_t nOfficer, float fZ) {
    pActor->SetOps(GetActKindOps(kActKindOfficer));
    pActor->Activate();
    pActor->m_nActKind = kActKindOfficer;
    pActor->m_nOfficer = nOfficer;
    pActor->m_bUnitClass = 10;
    pActor->m_fAttack = 100.0f;
    pActor->m_fDefense = 100.0f;
    pActor->m_pUnitData = pUnit.get();
    pActor->m_vPos[2] = fZ;
    pActor->m_vPos[3] = 1.0f;
  }
  std::unique_ptr<CBattleState> pState;
  std::unique_ptr<CUnitMotionData> pUnit;
  std::unique_ptr<CActData> pAttacker;
  std::unique_ptr<CActData> pTarget;
  S_ATTACK_ROW row{};
};

void BM_ReceivedAttackApply(benchmark::State& state) {
  SRecvBenchPair pair;
  const float vSource[4] = {0.0f, 0.0f, -100.0f, 1.0f};
  const float vPoint[4] = {0.0f, 100.0f, 0.0f, 1.0f};
  for (auto _ : state) {
    CReceivedAttack hit(pair.pAttacker.get(), pair.pTarget.get(), &pair.row, 0, vSource, kAttackKindMelee, 1, 3, 0,
                        vPoint);
    benchmark::DoNotOptimize(hit.Apply());
    // The target is healed so that every pass deals damage.
    pair.pTarget->m_Life.m_fLife = 200.0f;
  }
}
BENCHMARK(BM_ReceivedAttackApply);

void BM_CalcDamageNormalHit(benchmark::State& state) {
  SRecvBenchPair pair;
  for (auto _ : state) {
    const CCalcDamage calc(pair.pTarget.get(), 0, &pair.row, pair.pAttacker.get(), kAttackKindMelee, true);
    benchmark::DoNotOptimize(calc.m_fDamage);
  }
}
BENCHMARK(BM_CalcDamageNormalHit);

}  // namespace
