// The event script's frame: 128 normal events whose three-level condition trees
// (an AND of ORs of troop, timer, counter and area conditions, the last part false)
// are all tested every frame and none fires (budget 0.1 ms).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/core/game_heap.h"
#include "battle/core/battle_state.h"
#include "battle/events/event_manager.h"
#include "battle/troops/player_info.h"
#include "tools/battle/event_script_writer.h"

namespace {

// Times CEventManager::Update over a script built in memory. A battle state on its own heap region
// and a single player with troop 5 give the conditions something to read. The script is written
// and loaded before the loop, so only the updates are timed. After the loop the normal list is
// counted to confirm the load stayed the same, and then the globals are put back.
void BM_EventManagerUpdate(benchmark::State& state) {
  const size_t nRegionSize = (sizeof(CBattleState) + (1u << 20)) / 16 * 16;
  void* pRegion = std::aligned_alloc(16, nRegionSize);
  GetGameHeap().LayRegion(pRegion, nRegionSize);
  CBattleState* pState = CreateBattleState();
  for (uint32_t t = 0; t < kTroopCount; ++t) {
    pState->m_Troop[t].m_dwIndex = t;
    pState->m_Troop[t].m_dwSide = t % 3;
  }
  GetPlayerInfo().m_dwPlayerCount = 1;
  GetPlayerInfo().m_Player[0].m_nTroop = 5;

  CEventScriptWriter writer;
  for (uint32_t n = 0; n < 128; ++n) {
    S_EVENT_SOURCE event;
    event.m_dwNumber = n;
    event.m_dwId = 100 + n;
    event.m_Trigger = EventAnd({
        EventOr({EventCondition(80, {36, 0}), EventCondition(10, {0, 5, 0, 3})}),
        EventOr({EventAnd({EventCondition(20, {n % 16, 0, 3}), EventCondition(90, {n % 80, 50, 1})}),
                 EventCondition(100, {36, n % 80, 20, 0})}),
        EventCondition(30, {n % 32, 1}),
    });
    event.m_Then = {EventAction(120, {0, 1})};
    writer.Add(event);
  }
  // Declared outside the manager's block, so the bytes outlive the manager that loads them.
  const std::vector<uint8_t> section = writer.Build();
  {
    // The inner block destroys the manager before the battle state and its region go.
    CEventManager manager;
    SetEventManager(&manager);
    manager.Init();
    manager.LoadEvents(section);
    for (auto _ : state) {
      manager.Update();
      benchmark::DoNotOptimize(manager.GetVariables().m_adwTimer[0]);
    }
    // A count other than 128 would mean the timed frames tested a different load, so the result is
    // reported as an error.
    if (manager.GetListCount(CEventManager::kListNormal) != 128) state.SkipWithError("an event fired");
    manager.EndBattle();
    SetEventManager(nullptr);
  }
  GetPlayerInfo().m_dwPlayerCount = 0;
  DestroyBattleState();
  GetGameHeap().ForgetRegion();
  std::free(pRegion);
}

}  // namespace

BENCHMARK(BM_EventManagerUpdate)->Unit(benchmark::kMicrosecond);
