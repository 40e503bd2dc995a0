// One frame of the timed battle menu at rest on its commands: the state machine, the
// backdrop's 128 fog particles, the score panel's texts, the inset's layout, the command
// menu and the frame, then the draw into the queue, which is emptied without a device.
// Its budget is 100 us. The "allocations" and "heap_bytes" counters are what the steady
// frames took of operator new and of the game heap: both must stay 0.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

#include "app/core/game_heap.h"
#include "app/input/input_system.h"
#include "battle/core/game_mode_state.h"
#include "benchmarks/bench_allocations.h"
#include "screens/pause/timed_battle_menu.h"
#include "ui/draw/prim_queue.h"

namespace {

constexpr size_t kTimedMenuBenchHeapSize = 32u << 20;

void BM_TimedBattleMenuFrame(benchmark::State& state) {
  void* pRegion = std::aligned_alloc(4096, kTimedMenuBenchHeapSize);
  GetGameHeap().LayRegion(pRegion, kTimedMenuBenchHeapSize);
  CPrimQueue* pQueue = CPrimQueue::Create();
  CGameModeState& mode = GetGameModeState();
  mode.m_nScenario = 47;  // the time course: both values as times
  mode.m_dwFrame = 3725;
  mode.m_dwTimeLimit = 7200;
  if (pQueue == nullptr || !CreateTimedBattleMenuObject()) {
    state.SkipWithError("no queue or menu");
  } else {
    CTimedBattleMenu& menu = *GetTimedBattleMenuObject();
    menu.Open();
    for (int32_t i = 0; i < 300 && !(menu.m_nState == CTimedBattleMenu::kStateSelecting && menu.m_nStep == 1); ++i) {
      menu.Update();
      menu.Draw();
      pQueue->Flush();
    }
    if (menu.m_nState != CTimedBattleMenu::kStateSelecting) state.SkipWithError("the commands were not reached");
    const uint32_t dwHeapBefore = GetGameHeap().GetFreeBytes();
    uint64_t qwAllocations = 0;
    for (auto _ : state) {
      const uint64_t qwBefore = BenchAllocationCount();
      benchmark::DoNotOptimize(menu.Update());
      menu.Draw();
      benchmark::DoNotOptimize(pQueue->GetRangeCount());
      pQueue->Flush();
      qwAllocations += BenchAllocationCount() - qwBefore;
    }
    state.counters["allocations"] = static_cast<double>(qwAllocations);
    state.counters["heap_bytes"] = static_cast<double>(dwHeapBefore) - GetGameHeap().GetFreeBytes();
    if (qwAllocations != 0) state.SkipWithError("the steady frames allocated");
  }
  DestroyTimedBattleMenuObject();
  CPrimQueue::Destroy();
  mode.m_nScenario = 0;
  mode.m_dwFrame = 0;
  mode.m_dwTimeLimit = kDefaultTimeLimit;
  GetGameHeap().ForgetRegion();
  std::free(pRegion);
}
BENCHMARK(BM_TimedBattleMenuFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
