// One frame of the camp's officer page (update, layouts, queue) with the ring stepping
// along its group every 16 frames, so the officer changes, the data panel is laid out
// for each officer and the ring turns. No texture pack, no device and no menu scene:
// the layouts do the same arithmetic on primitives without textures, and the queue is
// emptied without drawing. Its budget is 300 microseconds. The "heap_bytes" and
// "malloc_bytes" counters are what the steady frames left taken of the game heap and of
// the C heap: both must stay 0.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <new>

#include "app/core/game_heap.h"
#include "app/input/input_system.h"
#include "app/save/game_data.h"
#include "screens/camp/camp_routine.h"
#include "ui/draw/prim_queue.h"
#include "ui/widgets/widget_cycle.h"

namespace {

constexpr size_t kCampBenchHeapSize = 4u << 20;

void BM_CampOfficerPageFrame(benchmark::State& state) {
  void* pRegion = std::aligned_alloc(4096, kCampBenchHeapSize);
  GetGameHeap().LayRegion(pRegion, kCampBenchHeapSize);
  CPrimQueue* pQueue = CPrimQueue::Create();
  CGameData* pData = GetGameData();
  for (uint32_t c = 0; c < kCharaCount; ++c) {
    pData->m_aCharaRecord[c].Reset(c);
    pData->m_aCharaRecord[c].m_byUnlocked = c >= 10 && c <= 14 ? 1 : 0;
    pData->m_aCharaRecord[c].m_dwLevel = 30;
  }
  // Routines are made in blocks, never with the global new.
  constexpr size_t kBlock = (sizeof(CCampRoutine) + 63) / 64 * 64;
  void* pBlock = std::aligned_alloc(64, kBlock);
  auto* pCamp = new (pBlock) CCampRoutine;
  if (pQueue == nullptr) {
    state.SkipWithError("no queue");
  } else {
    // The camp's set-up without its pack: the widgets and the page bound, the officer
    // page entered.
    pCamp->m_Command.Setup(nullptr, nullptr, nullptr, 7, 0.0f);
    pCamp->m_List.m_nState = kWidgetHidden;
    pCamp->m_Popup.m_dwState = CBitListPopup::kStateHidden;
    pCamp->m_OfficerPage.OpenOfficerPage(pCamp);
    pCamp->m_HorsePage.BindHorsePage(&pCamp->m_List, &pCamp->m_Popup);
    pCamp->m_dwTopState = CCampRoutine::kTopIdle;
    pCamp->EnterMode(CCampRoutine::kModeOfficer);
    for (int32_t i = 0; i < 200 && pCamp->m_OfficerPage.m_dwSelState != CCampOfficerPage::kSelChoosing; ++i) {
      pCamp->Update();
      pCamp->Draw();
      pQueue->Flush();
    }
    if (pCamp->m_OfficerPage.m_dwSelState != CCampOfficerPage::kSelChoosing) {
      state.SkipWithError("the selection was not reached");
    }
    const uint32_t dwHeapBefore = GetGameHeap().GetFreeBytes();
    const size_t nMallocBefore = mallinfo2().uordblks;
    uint32_t dwFrame = 0;
    for (auto _ : state) {
      // Right along the group and back at its end.
      const bool bRight = (dwFrame / 64) % 2 == 0;
      GetInputRecord(0).repeat = dwFrame % 16 == 0 ? InputBit(bRight ? 14 : 13) : 0;
      pCamp->Update();
      pCamp->Draw();
      benchmark::DoNotOptimize(pQueue->GetRangeCount());
      pQueue->Flush();
      ++dwFrame;
    }
    state.counters["heap_bytes"] = static_cast<double>(dwHeapBefore) - GetGameHeap().GetFreeBytes();
    state.counters["malloc_bytes"] = static_cast<double>(mallinfo2().uordblks) - static_cast<double>(nMallocBefore);
    if (GetGameHeap().GetFreeBytes() != dwHeapBefore) state.SkipWithError("the steady frames took game-heap bytes");
    ResetInputRecords();
  }
  pCamp->m_OfficerPage.CloseOfficerPage();
  pCamp->~CCampRoutine();
  std::free(pBlock);
  CPrimQueue::Destroy();
  GetGameHeap().ForgetRegion();
  std::free(pRegion);
}
BENCHMARK(BM_CampOfficerPageFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
