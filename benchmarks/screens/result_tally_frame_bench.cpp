// One counting frame of the battle result screen's tally: the count step (a level-up
// now and then), the four panels' layout with the character panel's stats, and their
// queueing. No texture pack, fonts or device: the layouts do the same arithmetic on
// primitives without textures, and the queue is emptied without drawing. Its budget is
// 100 microseconds. The "heap_bytes" and "malloc_bytes" counters are what the steady
// frames left taken of the game heap and of the C heap: both must stay 0.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <new>

#include "app/core/game_heap.h"
#include "app/game_flow.h"
#include "app/input/input_system.h"
#include "screens/result/result_routine.h"
#include "ui/draw/prim_queue.h"

namespace {

constexpr size_t kTallyBenchHeapSize = 4u << 20;

void BM_ResultTallyFrame(benchmark::State& state) {
  void* pRegion = std::aligned_alloc(4096, kTallyBenchHeapSize);
  GetGameHeap().LayRegion(pRegion, kTallyBenchHeapSize);
  CPrimQueue* pQueue = CPrimQueue::Create();
  // Routines live in blocks of their own: placed, never deleted through the base.
  void* pBlock = std::aligned_alloc(alignof(CResultRoutine), (sizeof(CResultRoutine) + 63) & ~size_t{63});
  auto* pRoutine = new (pBlock) CResultRoutine();
  CGameFlow& flow = *GetGameFlow();
  S_PLAYER_SCORE& score = flow.m_RewardsRecord.m_aScore[0];
  score = S_PLAYER_SCORE{};
  score.m_dwBonusExperience = kTallyMaxBonus;
  score.m_dwBattlePoints = 12000;
  score.m_dwBattleTime = 40000;
  flow.m_aiCharacterId[0] = 0;
  if (pQueue == nullptr) {
    state.SkipWithError("no queue");
  } else {
    CResultTallyPage& page = pRoutine->m_Tally;
    pRoutine->m_dwPlayer = 0;
    pRoutine->m_adwCharacter[0] = 0;
    pRoutine->m_aChara[0].Reset(0);
    page.Step(0);  // the page's start: counters, record and panels
    for (S_RESULT_PANEL& panel : page.m_aPanel) panel.m_nState = 2;
    page.m_aPanel[0].m_nState = page.m_aPanel[1].m_nState = 11;
    int32_t nSub = 4;
    auto frame = [&] {
      nSub = page.Step(nSub);
      page.Update();
      page.Draw();
      benchmark::DoNotOptimize(pQueue->GetRangeCount());
      pQueue->Flush();
    };
    for (int32_t i = 0; i < 10; ++i) frame();
    const uint32_t dwHeapBefore = GetGameHeap().GetFreeBytes();
    const size_t nMallocBefore = mallinfo2().uordblks;
    for (auto _ : state) {
      if (page.m_dwCounting != 0) {
        // Counted out: start again from level 0 so that the count and its level-ups go on.
        page.m_dwCounting = 0;
        page.m_Count.Start(score);
        pRoutine->m_aChara[0].Reset(0);
      }
      frame();
    }
    state.counters["heap_bytes"] = static_cast<double>(dwHeapBefore) - GetGameHeap().GetFreeBytes();
    state.counters["malloc_bytes"] = static_cast<double>(mallinfo2().uordblks) - static_cast<double>(nMallocBefore);
    if (GetGameHeap().GetFreeBytes() != dwHeapBefore) state.SkipWithError("the steady frames took game-heap bytes");
    ResetInputRecords();
  }
  pRoutine->~CResultRoutine();
  std::free(pBlock);
  CPrimQueue::Destroy();
  GetGameHeap().ForgetRegion();
  std::free(pRegion);
}
BENCHMARK(BM_ResultTallyFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
