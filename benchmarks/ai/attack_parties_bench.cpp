// The officer action AI's per-frame share of the attack parties: the stand-off header
// and the 12 parties over 150 active officer records (budget 10 us). The worst frame:
// a line stand-off on its once-a-second step (the formation scan and the holds over every
// record, several officers of parameter set B near it) and every party open with five
// members. The parties' timers and the away count are put back each round so every
// round steps the same state.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "actor/core/act_world.h"
#include "benchmarks/bench_battle_block.h"
#include "actor/action_mgr.h"
#include "app/core/game_heap.h"
#include "ai/battle_world.h"
#include "ai/side/attack_parties.h"
#include "battle/core/battle_state.h"

namespace {

constexpr uint8_t kPartyBenchNode = 5;

class CAttackPartiesBench : public CBenchBattleBlock {
 public:
  CAttackPartiesBench() {
    m_pActors = std::make_unique<CActWorld>();
    m_pActors->ResetAll();
    m_ActionMgr.m_pActWorld = m_pActors.get();
    SetBattleActionMgr(&m_ActionMgr);
    m_pState->m_Side[0].m_dwHostileMask = 0x2;
    m_pState->m_Side[1].m_dwHostileMask = 0x1;
    for (uint32_t i = 0; i < kOfficerAiCount; ++i) {
      InitOfficerAiRecord(&m_pWorld->m_OfficerAi[i], i);
      S_OFFICER_AI& r = m_pWorld->m_OfficerAi[i];
      r.m_dwFlags = kOfficerAiActive;
      r.m_nStance = 4;
      r.m_nAreaId = kPartyBenchNode;
      // Officers 0-9 near the point, half of them of parameter set B; the rest soldiers.
      r.m_nRole = i < 10 ? 1 : 0;
      if (i >= 2 && i < 10 && i % 2 == 0) r.m_dwFlags |= kOfficerAiParameterSetB;
      r.m_vPos[0] = 12500.0f + static_cast<float>(i % 10) * 50.0f;
      r.m_vPos[2] = 12500.0f + static_cast<float>(i / 10) * 50.0f;
      m_pState->m_OfficerEntry[i].m_dwSide = i == 0 || i >= 80 ? 1 : 0;
      m_pActors->m_aOfficer[i].m_Life.m_fLife = 100.0f;
    }
    S_STANDOFF_HEADER& h = m_pWorld->m_AttackParties.m_Header;
    h.m_nState = kStandoffLine;
    h.m_nSide = 0;
    h.m_nFocusOfficer = 0;
    h.m_nAreaId = kPartyBenchNode;
    h.m_vPos[0] = 12500.0f;
    h.m_vPos[2] = 12500.0f;
    h.m_dwStartFrame = 0;
    for (uint32_t k = 0; k < kAttackPartyCount; ++k) {
      S_ATTACK_PARTY& p = m_pWorld->m_AttackParties.m_Party[k];
      for (uint32_t s = 0; s < kAttackPartySlotCount; ++s) p.m_nMember[s] = 10 + k * kAttackPartySlotCount + s;
      p.m_nMemberCount = kAttackPartySlotCount;
      p.m_nTarget = 0;
      p.m_bySide = 0;
    }
  }
  ~CAttackPartiesBench() {
    SetBattleActionMgr(nullptr);
    m_pActors.reset();
  }


 private:
  std::unique_ptr<CActWorld> m_pActors;
  CActionMgr m_ActionMgr;
};

void BM_AttackPartyHeaderAndTwelveParties(benchmark::State& state) {
  CAttackPartiesBench bench;
  CBattleWorld& world = *bench.m_pWorld;
  CAttackPartyTable& table = world.m_AttackParties;
  constexpr uint32_t kStepFrame = 60 * 1000;
  for (auto _ : state) {
    table.m_Header.m_byAwayCount = 0;
    for (S_ATTACK_PARTY& p : table.m_Party) p.m_dwTimer = 0;
    table.UpdateHeader(world.m_OfficerAi, kStepFrame);
    for (S_ATTACK_PARTY& p : table.m_Party) UpdateAttackParty(&p, world.m_OfficerAi);
    benchmark::DoNotOptimize(table);
  }
  if (table.m_Header.m_byFinished != 0 || table.m_Party[11].m_nMemberCount != kAttackPartySlotCount) {
    state.SkipWithError("the stand-off or a party ended: the rounds did not step the worst frame");
  }
}
BENCHMARK(BM_AttackPartyHeaderAndTwelveParties);

}  // namespace
