// An announcement's runtime event built and added to the event manager: the 136-byte
// callout (troop-in-play condition, two pings, a speech line and a message) (budget
// 1 us). The manager is emptied outside the timing before its 10,240-byte region fills.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

#include "app/core/game_heap.h"
#include "ai/rules/runtime_event_builder.h"
#include "battle/core/battle_state.h"
#include "battle/events/event_manager.h"

namespace {

void BM_RuntimeEventBuildAndAdd(benchmark::State& state) {
  const size_t nRegionSize = (sizeof(CBattleState) + (1u << 20)) / 16 * 16;
  void* pRegion = std::aligned_alloc(16, nRegionSize);
  GetGameHeap().LayRegion(pRegion, nRegionSize);
  CBattleState* pState = CreateBattleState();
  pState->m_Troop[3].m_dwSide = 1;
  {
    CEventManager manager;
    SetEventManager(&manager);
    manager.Init();
    uint32_t dwTroop = 0;
    for (auto _ : state) {
      CRuntimeEventBuilder event(1000);
      event.AddTroopInPlay(dwTroop, 1);
      event.PingTroop(dwTroop);
      event.UnitLine(9, 1, 200);
      event.PingTroop(dwTroop);
      event.Message(11, 0, 100, 5, 0, 1, 3);
      if (!event.Post(&manager)) {
        state.SkipWithError("the event was not added");
        break;
      }
      dwTroop = (dwTroop + 1) % 36;
      if (manager.GetListCount(CEventManager::kListNormal) >= 32) {
        state.PauseTiming();
        manager.EndBattle();
        manager.Init();
        state.ResumeTiming();
      }
    }
    manager.EndBattle();
    SetEventManager(nullptr);
  }
  DestroyBattleState();
  GetGameHeap().ForgetRegion();
  std::free(pRegion);
}
BENCHMARK(BM_RuntimeEventBuildAndAdd);

}  // namespace
