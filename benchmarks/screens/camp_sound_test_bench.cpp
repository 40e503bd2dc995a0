// One frame of the camp's voice and sound test (budget 100 us): the sound test's step
// with the cursor moving down a category every fourth frame and across the categories
// every 40th (the list rebuilt), then the camp list's update, layout of its nine rows
// of labels, header and arrows, and queueing; the queue is emptied without a device.
// Without a font set the labels are formatted but not laid out in glyphs (the text
// layout has its own benchmark).
// Steady frames allocate nothing: the count of operator new calls over the frames is
// reported and must stay 0.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "app/core/game_heap.h"
#include "app/input/input_system.h"
#include "benchmarks/bench_allocations.h"
#include "screens/camp/camp_list.h"
#include "screens/camp/camp_officer_page.h"
#include "screens/camp/camp_sound_test.h"
#include "ui/draw/prim_queue.h"

namespace {

constexpr size_t kSoundTestBenchHeapSize = 4u << 20;
constexpr uint64_t kSoundTestBenchDown = InputBit(12), kSoundTestBenchRight = InputBit(14);

void BM_CampSoundTestFrame(benchmark::State& state) {
  void* pRegion = std::aligned_alloc(4096, kSoundTestBenchHeapSize);
  GetGameHeap().LayRegion(pRegion, kSoundTestBenchHeapSize);
  CPrimQueue* pQueue = CPrimQueue::Create();
  auto pPage = std::make_unique<CCampOfficerPage>();
  auto pList = std::make_unique<CCampList>();
  auto pTest = std::make_unique<CCampSoundTest>();
  if (pQueue == nullptr) {
    state.SkipWithError("no queue");
  } else {
    pPage->m_dwModelState = CCampOfficerPage::kModelAside;
    pTest->BindSoundTest(nullptr, pPage.get(), pList.get());
    pTest->OpenSoundTest(4);
    S_INPUT_RECORD& input = GetInputRecord(0);
    for (int i = 0; i < 40 && pTest->m_dwState != CCampSoundTest::kChoosing; ++i) {
      pTest->UpdateSoundTest();
      pList->Update();
    }
    uint32_t dwFrame = 0;
    uint64_t qwAllocations = 0;
    for (auto _ : state) {
      const uint64_t qwBefore = BenchAllocationCount();
      input = S_INPUT_RECORD{};
      if (dwFrame % 40 == 39) {
        input.repeat = kSoundTestBenchRight;
      } else if (dwFrame % 4 == 0) {
        input.repeat = kSoundTestBenchDown;
      }
      ++dwFrame;
      pTest->UpdateSoundTest();
      pList->Update();
      pList->Draw();
      benchmark::DoNotOptimize(pQueue->GetRangeCount());
      pQueue->Flush();
      qwAllocations += BenchAllocationCount() - qwBefore;
    }
    state.counters["allocations"] = static_cast<double>(qwAllocations);
    if (qwAllocations != 0) state.SkipWithError("a steady frame allocated");
    input = S_INPUT_RECORD{};
  }
  pTest.reset();
  pList.reset();
  pPage.reset();
  CPrimQueue::Destroy();
  GetGameHeap().ForgetRegion();
  std::free(pRegion);
}
BENCHMARK(BM_CampSoundTestFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
