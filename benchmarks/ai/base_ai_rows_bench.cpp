// The base AI rows: all 20 rows on their frames with every troop in play, half of them
// near the bases by route but too far from the gates to threaten them, so no row's scan
// stops early (budget 20 us for the 20 rows). Argument: 1 every troop hostile to the
// bases' owner (the worst case), 0 every second troop (two armies of equal size).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "app/core/game_heap.h"
#include "benchmarks/bench_battle_block.h"
#include "ai/battle_world.h"
#include "ai/troop/base_ai_gates.h"
#include "ai/troop/base_ai_row.h"
#include "battle/core/battle_state.h"
#include "battle/records/base_record.h"

namespace {

class CBaseAiRowsBench : public CBenchBattleBlock {
 public:
  explicit CBaseAiRowsBench(bool bAllHostile) {
    m_pState->m_Side[0].m_dwHostileMask = 0x2;
    m_pState->m_Side[1].m_dwHostileMask = 0x1;
    for (uint32_t n = 0; n < kAreaNodeCount; ++n) {
      for (uint32_t m = 0; m < kAreaNodeCount; ++m) m_pState->m_AreaNode[n].m_wRoute[2][m] = (n + m) % 2 ? 800 : 3000;
    }
    for (uint32_t b = 0; b < kBaseCount; ++b) {
      S_BASE& base = m_pState->m_Base[b];
      base.m_dwIndex = b;
      base.m_dwSide = 0;
      base.m_dwKind = 0;
      base.m_dwPlaceNode = b;
      for (uint32_t g = 0; g < 4; ++g) {
        base.m_Post[g].m_dwState = 1;
        base.m_Post[g].m_dwAreaNode = 20 + b * 4 + g;
        base.m_Post[g].m_vPos[0] = static_cast<float>(b * 4000 + g * 500);
        base.m_Post[g].m_vPos[2] = 0.0f;
      }
      StartBaseAiRow(&m_pWorld->m_BaseAi[b], b);
    }
    for (uint32_t t = 0; t < kTroopCount; ++t) {
      m_pState->m_Troop[t].m_dwSide = bAllHostile || t % 2 == 0 ? 1 : 0;
      S_TROOP_AI& troop = m_pWorld->m_TroopAi[t];
      troop.m_dwFlags = kTroopAiActive;
      troop.m_byNode = static_cast<uint8_t>(100 + t % 28);
      troop.m_vPos[0] = static_cast<float>(t * 1000);
      troop.m_vPos[2] = 90000.0f;
    }
  }
  ~CBaseAiRowsBench() {
  }


 private:
};

void BM_BaseAiTwentyRowsOnTheirFrames(benchmark::State& state) {
  CBaseAiRowsBench bench(state.range(0) != 0);
  CBattleWorld& world = *bench.m_pWorld;
  for (auto _ : state) {
    for (uint32_t b = 0; b < kBaseCount; ++b) {
      const S_BASE_AI_STEP step{world.m_TroopAi, world.m_UnitAi, world.m_OfficerAi, b};
      for (S_BASE_GATE_AI& entry : world.m_BaseAi[b].m_Gate) UpdateBaseAiGate(&entry, step);
      UpdateBaseAiRow(&world.m_BaseAi[b], step);
    }
    benchmark::DoNotOptimize(world.m_BaseAi[0].m_byThreatenedGates);
  }
}
BENCHMARK(BM_BaseAiTwentyRowsOnTheirFrames)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
