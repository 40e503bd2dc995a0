// The horse panel's build and one frame of the horse selection page (budget 40 us
// each, no allocation): the panel of a horse with every row filled, and the page in
// its choosing state with the offered horse, the notice and a cursor moving every 8
// frames, updated, laid out and queued; the queue is then emptied without a device.
// The font set runs without its packs: the layout's arithmetic is the same. Each
// benchmark counts the allocations made inside its loop and fails when there is one.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "benchmarks/bench_allocations.h"
#include "app/core/game_heap.h"
#include "app/save/horse_record.h"
#include "ui/draw/prim_queue.h"
#include "ui/panels/info_panels.h"
#include "ui/panels/sel_pages.h"
#include "ui/text/font_set.h"
#include "ui/widgets/widget_cycle.h"

namespace {

constexpr size_t kPanelsBenchHeapSize = 4u << 20;

S_HORSE_RECORD PanelsBenchHorse(int32_t n) {
  S_HORSE_RECORD h;
  h.m_iBreed = n % 6;
  h.m_iNameAdjective = (7 * n) % 32;
  h.m_iNameNoun = (11 * n) % 32;
  h.m_iGrowthType = n % 4;
  h.m_iAptitude = n % 16;
  h.m_iType = (5 * n) % 36;
  h.m_iExperience = 600 * n;
  h.m_iModel = 60 + n % 5;
  h.m_iTemperament = n % 3;
  h.m_iSkills = 0x7FF;
  for (int32_t i = 0; i < 5; ++i) h.m_iStat[i] = 90 * (i + 1);
  return h;
}

// The heap, the queue and the font set the panels use, for one benchmark.
struct SPanelsBenchWorld {
  void* pRegion = nullptr;
  CPrimQueue* pQueue = nullptr;
  SPanelsBenchWorld() {
    pRegion = std::aligned_alloc(4096, kPanelsBenchHeapSize);
    GetGameHeap().LayRegion(pRegion, kPanelsBenchHeapSize);
    pQueue = CPrimQueue::Create();
    CUiFontSet::Create();
  }
  ~SPanelsBenchWorld() {
    CUiFontSet::Destroy();
    CPrimQueue::Destroy();
    GetGameHeap().ForgetRegion();
    std::free(pRegion);
  }
};

void CheckNoAllocation(benchmark::State& state, uint64_t qwBefore) {
  const uint64_t qwMade = BenchAllocationCount() - qwBefore;
  state.counters["allocations"] = static_cast<double>(qwMade);
  if (qwMade != 0) state.SkipWithError("the loop allocated");
}

void BM_BuildHorseInfoPanel(benchmark::State& state) {
  SPanelsBenchWorld world;
  auto pBlock = std::make_unique<S_HORSE_PANEL_BLOCK>();
  int32_t n = 0;
  const uint64_t qwBefore = BenchAllocationCount();
  for (auto _ : state) {
    BuildHorseInfoPanel(nullptr, pBlock.get(), PanelsBenchHorse(n % 8), 688.0f, 226.0f, n % 3);
    ++n;
    benchmark::ClobberMemory();
  }
  CheckNoAllocation(state, qwBefore);
}
BENCHMARK(BM_BuildHorseInfoPanel);

void BM_SelHrsPageFrame(benchmark::State& state) {
  SPanelsBenchWorld world;
  auto pPage = std::make_unique<CSelHrsPage>();
  S_HORSE_RECORD stable[kHorseRecordCount];
  for (int32_t i = 0; i < 8; ++i) stable[i] = PanelsBenchHorse(i + 1);
  pPage->Setup(stable, 1, 4);
  pPage->m_Plate.m_nState = kWidgetShown;
  pPage->Offer(PanelsBenchHorse(20), true);
  for (int32_t f = 0; f < 12; ++f) pPage->Update();
  if (world.pQueue == nullptr) {
    state.SkipWithError("no queue");
    return;
  }
  uint32_t dwFrame = 0;
  const uint64_t qwBefore = BenchAllocationCount();
  for (auto _ : state) {
    if (++dwFrame % 8 == 0) pPage->SetCursor(static_cast<int32_t>(dwFrame / 8 % kSelListItems));
    pPage->Update();
    pPage->Draw();
    benchmark::DoNotOptimize(world.pQueue->GetRangeCount());
    world.pQueue->Flush();
  }
  CheckNoAllocation(state, qwBefore);
}
BENCHMARK(BM_SelHrsPageFrame);

}  // namespace
