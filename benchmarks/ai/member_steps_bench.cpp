// The troop member steps: the per-frame copy of the 80 troops' leaders into their troops
// (budget 2 us), and one second's member steps for 300 units in 30 troops of ten
// (budget 0.1 ms): half the units without their leader and no mate near enough to take
// their fighters (every candidate tested), half with a gap below a fighter of another
// kind (the compaction's lists built, nothing moves), so each run sees the same state.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "ai/battle_world.h"
#include "ai/unit/member_steps.h"
#include "battle/core/battle_state.h"
#include "battle/tables/param_tables.h"
#include "benchmarks/bench_battle_block.h"
#include "tools/battle/param_table_writer.h"

namespace {

constexpr uint32_t kMemberBenchJob = 1;
constexpr uint32_t kMemberBenchTypeA = 340;
constexpr uint32_t kMemberBenchTypeB = 341;
constexpr uint32_t kMemberBenchTroops = 30;
constexpr uint32_t kMemberBenchPerTroop = 10;

class CMemberStepsBench : public CBenchBattleBlock {
 public:
  CMemberStepsBench() : CBenchBattleBlock(sizeof(CBattleWorld) + 1024 * 1024) {
    CBattleWorld::Create();
    // Job 1: four fighters; slot 2 holds a fighter of another kind than slots 1 and 3.
    std::vector<JobFileRecord> aJobs(kJobCount, JobFileRecord{});
    for (JobFileRecord& job : aJobs) job[0] = 1;
    JobFileRecord& job = aJobs[kMemberBenchJob];
    job[0] = 4;
    job[1] = 300;
    for (uint32_t i = 0; i < 29; ++i) job[69 + i] = static_cast<int32_t>(kMemberBenchTypeA);
    job[69 + 1] = static_cast<int32_t>(kMemberBenchTypeB);
    const std::vector<uint8_t> abyJobs = BuildJobFile(aJobs);
    ParseJobFile(abyJobs.data(), abyJobs.size());
    GetUnitTypeData(kMemberBenchTypeB)->m_nWord[S_UNIT_TYPE::kWordKind] = 1;

    uint32_t dwUnit = 0;
    for (uint32_t t = 0; t < kTroopCount; ++t) {
      S_TROOP& troop = m_pState->m_Troop[t];
      InitTroopRecord(&troop, t);
      troop.m_dwSide = t % 3;
      if (t >= kMemberBenchTroops) continue;
      for (uint32_t m = 0; m < kMemberBenchPerTroop; ++m, ++dwUnit) {
        S_UNIT& unit = m_pState->m_Unit[dwUnit];
        InitUnitRecord(&unit, dwUnit);
        unit.m_dwTroop = t;
        unit.m_dwWord5 = m;
        unit.m_dwJob = kMemberBenchJob;
        unit.m_dwUnitType = kMemberBenchTypeA;
        unit.m_dwWord7 = 4;
        unit.m_dwWord14 = unit.m_dwWord13 = 300;
        unit.m_vPos[0] = static_cast<float>(m * 4000);
        unit.m_vPos[2] = static_cast<float>(t * 3000);
        if (m % 2 == 0) {
          unit.m_byFlags = 1u << 1;  // without leader, mates 4,000 apart
          unit.m_dwFirstMask = 0xe;
          unit.m_dwWord8 = 3;
        } else {
          unit.m_dwFirstMask = 0xb;  // slot 2 free, of the other kind
          unit.m_dwWord8 = 3;
        }
        troop.m_Members.Append(static_cast<uint16_t>(dwUnit));
      }
    }
  }
  ~CMemberStepsBench() {
    CBattleWorld::Destroy();
    ParseJobFile(nullptr, 0);
    GetUnitTypeData(kMemberBenchTypeB)->m_nWord[S_UNIT_TYPE::kWordKind] = 0;
  }
};

void BM_TrackTroopLeaders(benchmark::State& state) {
  CMemberStepsBench bench;
  for (auto _ : state) {
    TrackTroopLeaders();
    benchmark::DoNotOptimize(bench.m_pState->m_Troop[0].m_vPos[0]);
  }
}
BENCHMARK(BM_TrackTroopLeaders)->Unit(benchmark::kMicrosecond);

void BM_MemberStepsOf300Units(benchmark::State& state) {
  CMemberStepsBench bench;
  CBattleState& battle = *bench.m_pState;
  for (auto _ : state) {
    for (uint32_t u = 0; u < kMemberBenchTroops * kMemberBenchPerTroop; ++u) {
      HandOverUnitFighters(u);
      if ((battle.m_Unit[u].m_byFlags & S_UNIT::kFlagsOutOfPlay) == 0) CompactFighterSlots(u);
    }
    benchmark::DoNotOptimize(battle.m_Unit[0].m_dwFirstMask);
  }
}
BENCHMARK(BM_MemberStepsOf300Units)->Unit(benchmark::kMicrosecond);

}  // namespace
