// The order texts of all 36 scenario troops, as the battle set-up builds them (budget
// 40 us). Every troop takes a named text: a quarter fight a troop's unit, a quarter
// hunt a troop, a quarter head for a hostile base and a quarter for a census spot.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/core/game_heap.h"
#include "benchmarks/bench_battle_block.h"
#include "ai/battle_world.h"
#include "ai/rules/battle_requests.h"
#include "battle/core/battle_state.h"

namespace {

// Times BuildTroopOrderTexts over all scenario troops. The fixture creates the request block that
// receives the texts, names the bases, gives census spots and area nodes their values, and sets up
// each troop with one member unit of the same index. The troop index modulo 4 picks what the order
// refers to, so the four kinds of text come in equal shares. The benchmark then passes the troop,
// unit and census records to the builder and rewrites the same block on every iteration.
class COrderTextsBench : public CBenchBattleBlock {
 public:
  COrderTextsBench() {
    CBattleRequestBlock::Create();
    m_pState->m_Side[0].m_dwHostileMask = 0x2;
    m_pState->m_Side[1].m_dwHostileMask = 0x1;
    m_pState->m_Side[0].m_dwTeam = 0;
    m_pState->m_Side[1].m_dwTeam = 1;
    for (uint32_t b = 0; b < kBaseCount; ++b) {
      std::strcpy(m_pState->m_Base[b].m_szName, "Base of the long river crossing");
      m_pState->m_Base[b].m_dwSide = b % 2;
    }
    // Census entries from 20 up point at the node of their own number, which the spot orders below
    // make use of.
    for (uint32_t g = 20; g < kCensusCount; ++g) m_pWorld->m_Census[g].m_byNode = static_cast<uint8_t>(g);
    for (uint32_t n = 0; n < kAreaNodeCount; ++n) m_pState->m_AreaNode[n].m_byOwner = static_cast<uint8_t>(n % 3);
    for (uint32_t t = 0; t < kScenarioTroopCount; ++t) {
      S_TROOP& troop = m_pState->m_Troop[t];
      troop.m_dwIndex = t;
      troop.m_dwSide = t % 2;
      troop.m_wFlags = 0;
      troop.m_dwTypeWord = t;
      troop.m_dwUnitType = 400;
      troop.m_vPos[0] = static_cast<float>(t * 1000);
      troop.m_Members.Append(static_cast<uint16_t>(t));
      S_UNIT& unit = m_pState->m_Unit[t];
      unit.m_dwTroop = t;
      unit.m_dwAreaNode = t;
      unit.m_vPos[0] = troop.m_vPos[0];
      S_UNIT_AI& unitAi = m_pWorld->m_UnitAi[t];
      unitAi.m_dwUnit = t;
      unitAi.m_dwFlags = kUnitAiActive;
      S_TROOP_AI& ai = m_pWorld->m_TroopAi[t];
      ai.m_dwTroop = t;
      ai.m_dwFlags = kTroopAiActive;
      switch (t % 4) {
        case 0:
          unitAi.m_dwFlags |= kUnitAiHasTarget;
          // Sides alternate with the troop index, so the next unit is always an enemy: troop 4 on
          // side 0 targets unit 5 of side 1. The last such troop is 32, so t + 1 stays within the
          // filled units.
          unitAi.m_pTarget = &m_pWorld->m_UnitAi[t + 1];
          break;
        case 1:
          ai.m_dwTacticalOrder = 3;
          // The previous troop has an even index and is therefore on the opposing side; t is at
          // least 1 here, so the subtraction cannot wrap.
          ai.m_dwTacticalTroop = t - 1;
          break;
        case 2:
          ai.m_dwTacticalOrder = 4;
          ai.m_byTacticalSpot = static_cast<uint8_t>(t % kBaseCount);
          break;
        default:
          ai.m_dwTacticalOrder = 5;
          // Troop 3 gets spot 23, clear of the entries below 20, whose node is not set here.
          ai.m_byTacticalSpot = static_cast<uint8_t>(20 + t);
          break;
      }
    }
  }
  ~COrderTextsBench() {
    CBattleRequestBlock::Destroy();
  }


 private:
};

void BM_OrderTextsOfAllScenarioTroops(benchmark::State& state) {
  COrderTextsBench bench;
  CBattleWorld& world = *bench.m_pWorld;
  const S_ORDER_TEXT_RECORDS records{world.m_TroopAi, world.m_UnitAi, world.m_Census};
  CBattleRequestBlock* pBlock = GetBattleRequestBlock();
  for (auto _ : state) {
    for (uint32_t t = 0; t < kScenarioTroopCount; ++t) BuildTroopOrderTexts(t, pBlock, records);
    // Entry 35 belongs to the last of the 36 troops, so reading it follows a complete pass.
    benchmark::DoNotOptimize(pBlock->m_szOrderText[35][0]);
  }
}
BENCHMARK(BM_OrderTextsOfAllScenarioTroops)->Unit(benchmark::kMicrosecond);

}  // namespace
