// The two officer queries the action AI asks most, each looking the officer's actor
// up in the battle's actor world: IsRiding and IsStunned (budget 20 ns each).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "actor/core/act_kinds.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/core/unit_motion_data.h"
#include "ai/officer/officer_ai_record.h"
#include "ai/officer/officer_queries.h"

namespace {

// 150 officers of one unit data playing varied motions, every third one riding a
// horse of its own unit data; some rows carry the riding and stun flags.
class CQueriesBench {
 public:
  CQueriesBench() {
    m_pWorld->ResetAll();
    m_Mgr.m_pActWorld = m_pWorld.get();
    SetBattleActionMgr(&m_Mgr);
    for (uint32_t m = 0; m < kMotionRowCount; m += 7) m_pUnit->m_aMotionRows[m].adwFlags[0] |= 1u << 18;
    for (uint32_t m = 0; m < kMotionRowCount; m += 11) m_pUnit->m_aMotionRows[m].adwFlags[0] |= 1u << 17;
    for (uint32_t m = 0; m < kMotionRowCount; m += 5) m_pHorseUnit->m_aMotionRows[m].adwFlags[0] |= 1u << 17;
    for (uint32_t i = 0; i < kOfficerAiCount; ++i) {
      InitOfficerAiRecord(&m_aOfficer[i], i);
      m_aOfficer[i].m_dwFlags = kOfficerAiActive;
      CActData& actor = m_pWorld->m_aOfficer[i];
      actor.m_pUnitData = m_pUnit.get();
      actor.m_nMotion = static_cast<int16_t>((i * 37) % kMotionRowCount);
      if (i % 3 == 0) {
        CActHorse& horse = m_pWorld->m_aHorse[i / 3];
        horse.m_pUnitData = m_pHorseUnit.get();
        horse.m_nMotion = static_cast<int16_t>(i % 40);
        actor.m_pMount = &horse;
      }
    }
  }
  ~CQueriesBench() { SetBattleActionMgr(nullptr); }
  CQueriesBench(const CQueriesBench&) = delete;
  CQueriesBench& operator=(const CQueriesBench&) = delete;

  S_OFFICER_AI m_aOfficer[kOfficerAiCount] = {};

 private:
  std::unique_ptr<CActWorld> m_pWorld = std::make_unique<CActWorld>();
  CActionMgr m_Mgr;
  std::unique_ptr<CUnitMotionData> m_pUnit = std::make_unique<CUnitMotionData>();
  std::unique_ptr<CUnitMotionData> m_pHorseUnit = std::make_unique<CUnitMotionData>();
};

void BM_IsRiding(benchmark::State& state) {
  CQueriesBench bench;
  uint32_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(IsRiding(&bench.m_aOfficer[i]));
    i = i + 1 < kOfficerAiCount ? i + 1 : 0;
  }
}
BENCHMARK(BM_IsRiding);

void BM_IsStunned(benchmark::State& state) {
  CQueriesBench bench;
  uint32_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(IsStunned(&bench.m_aOfficer[i]));
    i = i + 1 < kOfficerAiCount ? i + 1 : 0;
  }
}
BENCHMARK(BM_IsStunned);

}  // namespace
