// One frame of the title menu (update, layouts, queue), the ring stepping down every 16
// frames so its steps, the picture slides and the description fades all run. No
// texture pack and no device: the layouts do the same arithmetic on primitives
// without textures, and the queue is emptied without drawing (the flush has its own
// benchmark). The "heap_bytes" and "malloc_bytes" counters are what the steady frames
// left taken of the game heap and of the C heap: both must stay 0.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <new>

#include "app/core/game_heap.h"
#include "app/input/input_system.h"
#include "screens/title/title_routine.h"
#include "ui/draw/prim_queue.h"

namespace {

constexpr size_t kTitleBenchHeapSize = 4u << 20;

void BM_TitleMenuFrame(benchmark::State& state) {
  void* pRegion = std::aligned_alloc(4096, kTitleBenchHeapSize);
  GetGameHeap().LayRegion(pRegion, kTitleBenchHeapSize);
  CPrimQueue* pQueue = CPrimQueue::Create();
  // Routines are made in blocks, never with the global new.
  constexpr size_t kBlock = (sizeof(CTitleRoutine) + 15) / 16 * 16;
  void* pBlock = std::aligned_alloc(16, kBlock);
  auto* pTitle = new (pBlock) CTitleRoutine;
  S_TITLE_ARGS args;
  args.skipIntro = true;
  args.previousState = 3;
  if (pQueue == nullptr) {
    state.SkipWithError("no queue");
  } else {
    pTitle->m_pArgs = &args;
    pTitle->m_iPreviousState = args.previousState;
    pTitle->m_bySkipPressStart = 1;
    pTitle->m_iResult = 1;
    pTitle->Begin();
    for (int32_t i = 0; i < 200 && pTitle->m_iState != CTitleRoutine::kMenu; ++i) {
      pTitle->Update();
      pTitle->Draw();
    }
    if (pTitle->m_iState != CTitleRoutine::kMenu) state.SkipWithError("the menu was not reached");
    const uint32_t dwHeapBefore = GetGameHeap().GetFreeBytes();
    const size_t nMallocBefore = mallinfo2().uordblks;
    uint32_t dwFrame = 0;
    for (auto _ : state) {
      GetInputRecord(0).held = dwFrame % 16 == 0 ? InputBit(12) : 0;
      pTitle->Update();
      pTitle->Draw();
      benchmark::DoNotOptimize(pQueue->GetRangeCount());
      pQueue->Flush();
      ++dwFrame;
    }
    state.counters["heap_bytes"] = static_cast<double>(dwHeapBefore) - GetGameHeap().GetFreeBytes();
    state.counters["malloc_bytes"] = static_cast<double>(mallinfo2().uordblks) - static_cast<double>(nMallocBefore);
    if (GetGameHeap().GetFreeBytes() != dwHeapBefore) state.SkipWithError("the steady frames took game-heap bytes");
    ResetInputRecords();
  }
  pTitle->~CTitleRoutine();
  std::free(pBlock);
  CPrimQueue::Destroy();
  GetGameHeap().ForgetRegion();
  std::free(pRegion);
}
BENCHMARK(BM_TitleMenuFrame);

}  // namespace
