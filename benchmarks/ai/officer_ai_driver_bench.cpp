// The officer action AI's frame: the header, the parties, the special flag, the
// think-now and hash phases and the step of 150 active officer records, a twelfth of
// them thinking in each frame (budget 0.25 ms a frame). Each round is one frame; the
// records whose phase it is are made to think, the others decay their commands and hand
// them to their actors.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "ai/driver/officer_action_table.h"
#include "ai/driver/officer_ai_driver.h"
#include "ai/battle_world.h"
#include "ai/world/ai_world_parts.h"
#include "battle/core/battle_state.h"
#include "benchmarks/bench_battle_block.h"

namespace {

constexpr uint32_t kDriverBenchPhases = 12;

class COfficerAiDriverBench : public CBenchBattleBlock {
 public:
  COfficerAiDriverBench() {
    m_pActors = std::make_unique<CActWorld>();
    m_pActors->ResetAll();
    m_ActionMgr.m_pActWorld = m_pActors.get();
    SetBattleActionMgr(&m_ActionMgr);
    m_pState->m_Side[0].m_dwHostileMask = 0x2;
    m_pState->m_Side[1].m_dwHostileMask = 0x1;
    BindWorldParts();
    CBattleWorld& world = *m_pWorld;
    RegisterOfficerActions();
    for (uint32_t i = 0; i < kOfficerAiCount; ++i) {
      S_OFFICER_AI& r = world.m_OfficerAi[i];
      InitOfficerAiRecord(&r, i);
      r.m_dwFlags = kOfficerAiActive | kOfficerAiKeepMovement;
      r.m_pUnitAi = &world.m_UnitAi[i];
      world.m_UnitAi[i].m_pTroopAi = &world.m_TroopAi[i % 40];
      r.m_vPos[0] = 10000.0f + static_cast<float>(i % 15) * 300.0f;
      r.m_vPos[2] = 10000.0f + static_cast<float>(i / 15) * 300.0f;
      CActData& actor = m_pActors->m_aOfficer[i];
      actor.m_vPos[0] = r.m_vPos[0];
      actor.m_vPos[2] = r.m_vPos[2];
      actor.m_vPos[3] = 1.0f;
      actor.m_Life.m_fLife = 100.0f;
      actor.m_Life.m_fLifeMax = 100.0f;
      m_pState->m_OfficerEntry[i].m_dwSide = i % 2;
      m_pState->m_OfficerEntry[i].m_dwUnit = i;
    }
  }
  ~COfficerAiDriverBench() {
    BindAiWorldParts(nullptr);
    SetBattleActionMgr(nullptr);
    m_pActors.reset();
  }

 private:
  std::unique_ptr<CActWorld> m_pActors;
  CActionMgr m_ActionMgr;
};

void BM_OfficerAiDriverFrame(benchmark::State& state) {
  COfficerAiDriverBench bench;
  CBattleWorld& world = *bench.m_pWorld;
  uint32_t dwThinks = 0;
  for (auto _ : state) {
    const uint32_t dwPhase = world.m_dwFrameCounter % kDriverBenchPhases;
    for (uint32_t i = 0; i < kOfficerAiCount; ++i) {
      S_OFFICER_AI& r = world.m_OfficerAi[i];
      r.m_dwThinkTimer = i % kDriverBenchPhases == dwPhase ? 1 : 5;
      if (r.m_dwThinkTimer == 1) ++dwThinks;
    }
    world.m_AttackParties.UpdateOfficerAi();
    ++world.m_dwFrameCounter;
    benchmark::DoNotOptimize(world.m_OfficerAi);
  }
  state.counters["thinks_per_frame"] =
      benchmark::Counter(static_cast<double>(dwThinks) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_OfficerAiDriverFrame);

}  // namespace
