// The base task of one base (budget 20 us a call): 20 held bases on nodes 0-19, each
// with two closed gates and a garrison of four members in play, and the three sides' 36 troops each led by
// a named officer spread over the bases' nodes, so every call walks every troop, counts
// rivals inside and keeps the residences moving. The calls go round the 20 bases.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "ai/rules/base_task.h"
#include "battle/core/battle_state.h"
#include "battle/records/base_record.h"
#include "battle/tables/param_tables.h"
#include "benchmarks/bench_battle_block.h"

namespace {

constexpr uint32_t kBaseTaskBenchMembers = 4;
constexpr uint32_t kBaseTaskBenchNamedType = 7;

class CBaseTaskBench : public CBenchBattleBlock {
 public:
  CBaseTaskBench() {
    CBattleState& state = *m_pState;
    m_SavedType = *GetUnitTypeData(kBaseTaskBenchNamedType);
    GetUnitTypeData(kBaseTaskBenchNamedType)->m_nWord[S_UNIT_TYPE::kWordType] = kBaseTaskBenchNamedType;
    for (uint32_t s = 0; s < kSideCount; ++s) {
      state.m_Side[s].m_dwArmy = s;
      state.m_Side[s].m_dwHostileMask = 0x7 & ~(1u << s);
    }
    for (uint32_t b = 0; b < kBaseCount; ++b) {
      state.m_AreaNode[b].m_byBaseIndex = static_cast<uint8_t>(b);
      S_BASE& base = state.m_Base[b];
      base.m_dwIndex = b;
      base.m_dwSide = b % kSideCount;
      base.m_dwKind = 0;
      base.m_dwPlaceKind = 5;
      base.m_dwPlaceNode = b;
      base.m_nValue = 200;  // full: strength to spare, no capture
      base.m_Gauge = {1000, 1000};
      for (uint32_t g : {0u, 2u}) {
        base.m_Post[g].m_dwState = 1;  // closed
        base.m_Post[g].m_dwAreaNode = 20 + b % 4;
        base.m_Post[g].m_vPos[0] = static_cast<float>(b * 4000 + g * 500);
        base.m_Post[g].m_vPos[3] = 1.0f;
      }
      MakeTroop(kFirstBaseTroop + b, base.m_dwSide, b);
    }
    // Troops 0-59: 20 to each side, led onto the bases' nodes and next to them.
    for (uint32_t t = 0; t < kFirstBaseTroop; ++t) {
      const uint32_t s = t % kSideCount;
      MakeTroop(t, s, t % (kBaseCount + 4));
      state.m_Side[s].m_TroopList.Append(static_cast<uint8_t>(t));
    }
  }
  ~CBaseTaskBench() { *GetUnitTypeData(kBaseTaskBenchNamedType) = m_SavedType; }

  void MakeTroop(uint32_t t, uint32_t dwSide, uint32_t dwNode) {
    CBattleState& state = *m_pState;
    S_TROOP& troop = state.m_Troop[t];
    InitTroopRecord(&troop, t);
    troop.m_dwSide = dwSide;
    troop.m_dwUnitType = kBaseTaskBenchNamedType;
    troop.m_wFlags = 0;
    for (uint32_t m = 0; m < kBaseTaskBenchMembers; ++m) {
      const uint32_t u = state.m_SpawnPools.m_FreeUnits.Pop(kUnitCount);
      if (u >= kUnitCount) return;
      S_UNIT& unit = state.m_Unit[u];
      InitUnitRecord(&unit, u);
      unit.m_dwTroop = t;
      unit.m_dwWord5 = m;
      unit.m_dwUnitType = kBaseTaskBenchNamedType;
      unit.m_dwAreaNode = dwNode;
      unit.m_dwWord7 = unit.m_dwWord8 = 4;
      unit.m_byFlags = 0;
      troop.m_Members.Append(static_cast<uint16_t>(u));
    }
  }

  S_UNIT_TYPE m_SavedType{};
};

void BM_BaseThinkTask(benchmark::State& state) {
  CBaseTaskBench bench;
  uint32_t b = 0;
  for (auto _ : state) {
    BaseThinkTask(b);
    benchmark::DoNotOptimize(bench.m_pState->m_Base[b].m_nValue);
    b = (b + 1) % kBaseCount;
  }
}
BENCHMARK(BM_BaseThinkTask)->Unit(benchmark::kMicrosecond);

}  // namespace
