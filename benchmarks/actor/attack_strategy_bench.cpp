// The attack strategy of a battle's 600 humans mid-string: normal strings chaining at
// their chain frame (each searching the attack rows for its follow-up), presses buffered
// by attacks without a chain frame, held charges, and riders in the mounted string. Its
// share of the frame's budget is 0.15 ms.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "actor/core/act_kinds.h"
#include "actor/core/unit_motion_data.h"
#include "actor/action/update_action_attack.h"

namespace atk_bench {

constexpr int kStrategyBenchActors = 600;

void AtkBenchSetBits(uint32_t (&adw)[2], std::initializer_list<uint32_t> bits) {
  adw[0] = adw[1] = 0;
  for (const uint32_t b : bits) adw[b >> 5] |= 1u << (b & 31);
}

struct SAtkBenchField {
  SAtkBenchField() {
    for (S_MOTION_ROW& row : unit->m_aMotionRows) row.wNextMotion = 511;
    for (S_ATTACK_ROW& row : unit->m_aAttackRows) {
      row.byChainFrame = 0xff;
      row.byEntryFrame = 0xff;
      row.wLinkMotion = 0xffff;
    }
    // A four-step string 330 → 331 → 332 → 333 near the end of the rows, so that each
    // chain scans most of them; 340 buffers (no chain frame); 339 is a held charge; the
    // mounted string 385-387.
    for (int n : {330, 331, 332, 333, 340, 339, 385, 386, 387}) {
      AtkBenchSetBits(unit->m_aMotionRows[n].adwFlags, {0, 21});
    }
    for (int n : {385, 386, 387}) AtkBenchSetBits(unit->m_aMotionRows[n].adwFlags, {0, 18, 21});
    for (int n : {330, 331, 332}) {
      S_ATTACK_ROW& row = Attack(n);
      AtkBenchSetBits(row.adwFlags, {24, 4});
      row.byChainFrame = 24;
    }
    S_ATTACK_ROW* pNext[] = {&Attack(500), &Attack(505), &Attack(510)};
    for (int i = 0; i < 3; ++i) {
      AtkBenchSetBits(pNext[i]->adwFlags, {0, 1, 2, 3});
      pNext[i]->wLinkMotion = static_cast<uint16_t>(330 + i);
    }
    AtkBenchSetBits(Attack(340).adwFlags, {24, 4});
    AtkBenchSetBits(Attack(339).adwFlags, {24, 7});
    for (int n : {385, 386, 387}) {
      AtkBenchSetBits(Attack(n).adwFlags, {24, 4});
      Attack(n).byChainFrame = 20;
    }
    const int16_t anMotions[] = {330, 331, 332, 340, 339, 386};
    actors.resize(kStrategyBenchActors);
    for (int i = 0; i < kStrategyBenchActors; ++i) {
      CActData& a = actors[i];
      a.SetOps(GetActKindOps(1 + i % 5));
      a.Activate();
      a.m_nActKind = 1 + i % 5;
      a.m_pUnitData = unit.get();
      a.m_nMotion = anMotions[i % 6];
      a.m_fMotionFrame = static_cast<float>(i % 30);
      a.m_fMotionEnd = 40.0f;
      a.m_fMotionSpeed = 1.0f;
      a.m_fPresetYaw = kActTwoPi;
      a.m_Charge.m_cCharge = static_cast<int8_t>(i % 4);
      a.m_adwStateFlags[0] = (a.m_nMotion == 339) ? (1u << 1) : 1u;
    }
  }
  S_ATTACK_ROW& Attack(int n) { return unit->m_aAttackRows[n - kFirstAttackMotion]; }
  std::unique_ptr<CUnitMotionData> unit = std::make_unique<CUnitMotionData>();
  std::vector<CActData> actors;
};

void BM_AttackStrategy600MidString(benchmark::State& state) {
  SAtkBenchField field;
  for (auto _ : state) {
    for (CActData& a : field.actors) {
      // Each actor stays in its string motion, its buffered flags as the frame left them.
      const int16_t nMotion = a.m_nMotion;
      CUpdateActionAttack attack(&a);
      bool bStage1 = false;
      benchmark::DoNotOptimize(attack.Update(&bStage1));
      a.m_nMotion = nMotion;
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_AttackStrategy600MidString)->Unit(benchmark::kMicrosecond);

}  // namespace atk_bench
