// One battle second of the troops' group tasks: 80 troops in play on two warring sides,
// 300 units as their members (three or four each), one player on side 0 leading troop 0,
// every other troop of player 0's side a scenario troop whose leader is hurt so that it
// weighs an alert, the anchors far enough to move. Budget: 0.3 ms for the 80 tasks.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "ai/battle_world.h"
#include "ai/orders/troop_group_task.h"
#include "ai/troop/troop_ai_orders.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/troops/player_info.h"
#include "benchmarks/bench_battle_block.h"

namespace {

constexpr uint32_t kGroupBenchSecondFrames = 60;

class CTroopGroupTaskBench : public CBenchBattleBlock {
 public:
  CTroopGroupTaskBench() : CBenchBattleBlock(sizeof(CBattleWorld) + 1024 * 1024) {
    CBattleWorld::Create();
    CBattleState& state = *m_pState;
    state.m_Side[0].m_dwHostileMask = 1u << 1;
    state.m_Side[1].m_dwHostileMask = 1u << 0;
    CBattleWorld& world = *GetBattleWorld();
    for (uint32_t t = 0; t < kTroopCount; ++t) {
      S_TROOP& troop = state.m_Troop[t];
      InitTroopRecord(&troop, t);
      troop.m_dwSide = t % 2;
      troop.m_wFlags = 0;
      troop.m_wFlags2 = 1u << 0;  // scenario troops
      troop.m_dwTypeWord = 500;   // generic officers: the encounter step stops early
      troop.m_dwLeaderPosition = 0;
      troop.m_vPos[0] = static_cast<float>(t * 1000);
      troop.m_vPos[2] = 2000.0f;
      troop.m_vGoal[0] = troop.m_vPos[0] - 1200.0f;
      troop.m_vGoal[2] = 2000.0f;
      if (t % 2 == 0 && t < kScenarioTroopCount) state.m_Side[0].m_TroopList.Append(static_cast<uint8_t>(t));
      if (t % 2 == 1 && t < kScenarioTroopCount) state.m_Side[1].m_TroopList.Append(static_cast<uint8_t>(t));
      InitTroopAiFromTroop(&world.m_TroopAi[t], t);
    }
    for (uint32_t u = 0; u < kUnitCount; ++u) {
      const uint32_t t = u % kTroopCount;
      S_UNIT& unit = state.m_Unit[u];
      InitUnitRecord(&unit, u);
      unit.m_dwTroop = t;
      unit.m_dwStrength = t % 2 == 0 ? 400 : 900;
      unit.m_dwFirstMask = 1;
      unit.m_dwSecondMask = 0;
      unit.m_dwWord7 = 4;
      unit.m_dwWord8 = 4;
      unit.m_byFlags = 0;
      unit.m_vPos[0] = state.m_Troop[t].m_vPos[0];
      unit.m_vPos[2] = 2000.0f;
      state.m_Troop[t].m_Members.Append(static_cast<uint16_t>(u));
      S_UNIT_AI& unitAi = world.m_UnitAi[u];
      unitAi.m_dwUnit = u;
      unitAi.m_dwFlags = kUnitAiActive;
      unitAi.m_pTroopAi = &world.m_TroopAi[t];
    }
    CPlayerInfo& players = GetPlayerInfo();
    players.m_dwPlayerCount = 1;
    players.m_Player[0].m_nSide = 0;
    players.m_Player[0].m_nTroop = 0;
    state.m_Troop[0].m_wFlags2 |= 1u << 3;

    m_World.m_pTroopAi = world.m_TroopAi;
    m_World.m_pUnitAi = world.m_UnitAi;
    m_World.m_pCensus = world.m_Census;
    m_World.m_pSideAi = world.m_SideAi;
    m_World.m_pSideEvent = world.m_SideEvent;
    m_World.m_pMessages = &world.m_Messages;
  }
  ~CTroopGroupTaskBench() {
    GetPlayerInfo().m_dwPlayerCount = 0;
    CBattleWorld::Destroy();
  }
  void Second() {
    CGameModeState& mode = GetGameModeState();
    mode.m_dwFrame += kGroupBenchSecondFrames;
    for (uint32_t t = 0; t < kTroopCount; ++t) TroopGroupThinkTask(m_World, t);
  }

  S_TROOP_THINK_WORLD m_World;
};

void BM_TroopGroupTaskSecond(benchmark::State& state) {
  CTroopGroupTaskBench bench;
  for (auto _ : state) {
    bench.Second();
    benchmark::DoNotOptimize(bench.m_pState->m_Troop[0].m_dwLevelCopy);
  }
}
BENCHMARK(BM_TroopGroupTaskSecond)->Unit(benchmark::kMicrosecond);

}  // namespace
