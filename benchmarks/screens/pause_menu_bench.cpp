// One frame of the in-battle pause menu (mode 1) at rest on its main list: the state
// machine, the map view's camera and markers, the backdrop's 128 mist particles, the
// header, the command menu and the frame, then the draw into the queue, which is
// emptied without a device. Its budget is 100 us. The "allocations" and "heap_bytes"
// counters are what the steady frames took of operator new and of the game heap: both
// must stay 0.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

#include "app/core/game_heap.h"
#include "app/input/input_system.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "benchmarks/bench_allocations.h"
#include "screens/pause/pause_menu.h"
#include "ui/draw/prim_queue.h"

namespace {

constexpr size_t kPauseBenchHeapSize = 96u << 20;

void BM_PauseMenuFrame(benchmark::State& state) {
  void* pRegion = std::aligned_alloc(4096, kPauseBenchHeapSize);
  GetGameHeap().LayRegion(pRegion, kPauseBenchHeapSize);
  CPrimQueue* pQueue = CPrimQueue::Create();
  CBattleState* pBattle = CreateBattleState();
  GetGameModeState().m_nSavesLeft = 2;
  if (pQueue == nullptr || pBattle == nullptr || !CreatePauseMenuObject()) {
    state.SkipWithError("no queue, battle or menu");
  } else {
    CPauseMenu& menu = *GetPauseMenu();
    menu.Open(1);
    for (int32_t i = 0; i < 300 && !(menu.m_nState == CPauseMenu::kStateMainMenu && menu.m_nStep == 1); ++i) {
      menu.Update();
      menu.Draw();
      pQueue->Flush();
    }
    if (menu.m_nState != CPauseMenu::kStateMainMenu) state.SkipWithError("the main list was not reached");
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
  ReleasePauseMenuObject();
  DestroyBattleState();
  CPrimQueue::Destroy();
  GetGameHeap().ForgetRegion();
  std::free(pRegion);
}
BENCHMARK(BM_PauseMenuFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
