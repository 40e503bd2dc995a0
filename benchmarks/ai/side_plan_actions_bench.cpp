// The task actions' share of a battle frame: 150 officers of two hostile sides, each
// linked to an opponent 300 to 900 away, in one of the side-plan task actions 122..144
// (with a plan side) or the parameter-set-B actions 110..121 (around a running ring
// stand-off), a twelfth of them thinking each frame as the driver spreads them. One
// iteration is one frame (budget 0.3 ms).

#include <benchmark/benchmark.h>

#include <cstdint>

#include "ai/driver/officer_action_table.h"
#include "ai/battle_world.h"
#include "benchmarks/bench_officer_pairs.h"

namespace {

constexpr int32_t kSidePlanBenchFirstId = 110;
constexpr int32_t kSidePlanBenchIds = 35;  // 110..144
constexpr int32_t kSidePlanBenchFirstPlanId = 122;

void BM_SidePlanActionsTwelfthThinking(benchmark::State& state) {
  CBenchOfficerPairs bench(kSidePlanBenchFirstId, kSidePlanBenchIds);
  S_STANDOFF_HEADER& header = GetBattleWorld()->m_AttackParties.m_Header;
  header.m_vPos[0] = 40000.0f;
  header.m_vPos[2] = 20500.0f;
  header.m_vPos[3] = 1.0f;
  header.m_nState = kStandoffRing;
  header.m_nSide = 0;
  for (uint32_t i = 0; i < kOfficerAiCount; ++i) {
    S_OFFICER_AI& r = bench.Record(i);
    const bool bPlan = bench.Action(i) >= kSidePlanBenchFirstPlanId;
    const bool bSecond = i >= CBenchOfficerPairs::kHalf;
    if (!bPlan) r.m_dwFlags |= kOfficerAiParameterSetB;
    r.m_nPlanSide = static_cast<uint8_t>(bPlan ? (bSecond ? 1 : 0) : kOfficerAiNoPlanSide);
    r.m_nRole = static_cast<uint8_t>(i % 3);
    r.m_nStance = static_cast<uint8_t>(i % 4);
  }
  if (CountMissingOfficerActions() != 0) {
    state.SkipWithError("an action id has no handler");
    return;
  }
  for (uint32_t f = 0; f < 120; ++f) bench.Frame();
  for (auto _ : state) bench.Frame();
}
BENCHMARK(BM_SidePlanActionsTwelfthThinking);

}  // namespace
