// One page-turn frame of the dictionary's chronicle on the sample file: the chapter
// page's input handler turns to the next page (wrapping to page 0 after the last), and
// the selector and page view step, lay out and queue. No texture pack, fonts or device:
// the layouts do the same arithmetic on primitives without textures, and the queue is
// emptied without drawing. Its budget is 100 microseconds. The "heap_bytes" and
// "malloc_bytes" counters are what the steady frames left taken of the game heap and of
// the C heap: both must stay 0.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/core/game_heap.h"
#include "app/input/input_system.h"
#include "screens/dictionary/dic_chronicle.h"
#include "screens/dictionary/dic_detail_popup.h"
#include "screens/dictionary/dic_dimmer.h"
#include "screens/dictionary/dic_list.h"
#include "screens/dictionary/dictionary_data.h"
#include "tools/sample/front/sample_dictionary.h"
#include "ui/draw/prim_queue.h"

namespace {

constexpr size_t kChronicleBenchHeapSize = 4u << 20;

struct SChronicleMembers {
  CDicDimmer dimmer;
  CDicList links;
  CDicDetailPopup popup;
  CDicChapterPage page;
};

void BM_ChroniclePageTurnFrame(benchmark::State& state) {
  void* pRegion = std::aligned_alloc(4096, kChronicleBenchHeapSize);
  GetGameHeap().LayRegion(pRegion, kChronicleBenchHeapSize);
  CPrimQueue* pQueue = CPrimQueue::Create();
  const std::vector<uint8_t> abyFile = tools::BuildSampleDictionary().Build();
  CDictionaryData* pData = CDictionaryData::Create();
  auto p = std::make_unique<SChronicleMembers>();
  if (pQueue == nullptr || pData == nullptr ||
      !pData->LoadImage(abyFile.data(), static_cast<uint32_t>(abyFile.size()))) {
    state.SkipWithError("no queue or no data");
  } else {
    p->dimmer.Init();
    p->links.Init(nullptr, &p->dimmer);
    p->popup.Init();
    p->page.Init(&p->popup, &p->links);
    p->page.Enter();
    S_INPUT_RECORD& input = GetInputRecord(0);
    auto frame = [&](uint64_t qwPressed) {
      input.pressed = qwPressed;
      p->page.Update();
      input.pressed = 0;
      p->page.Layout();
      p->page.Draw();
      benchmark::DoNotOptimize(pQueue->GetRangeCount());
      pQueue->Flush();
    };
    for (int32_t i = 0; i < 60 && p->page.m_dwState != CDicChapterPage::kChoosing; ++i) frame(0);
    frame(InputBit(kMenuBitConfirm));
    for (int32_t i = 0; i < 60 && p->page.m_dwState != CDicChapterPage::kReading; ++i) frame(0);
    if (p->page.m_dwState != CDicChapterPage::kReading) state.SkipWithError("the pages were not reached");
    const uint32_t dwHeapBefore = GetGameHeap().GetFreeBytes();
    const size_t nMallocBefore = mallinfo2().uordblks;
    for (auto _ : state) {
      // Next page; from the last page back to the first through the chapter change.
      if (p->page.m_View.m_dwPage >= kDicPageCount - 1) p->page.m_View.TurnTo(0);
      frame(InputBit(4));
    }
    state.counters["heap_bytes"] = static_cast<double>(dwHeapBefore) - GetGameHeap().GetFreeBytes();
    state.counters["malloc_bytes"] = static_cast<double>(mallinfo2().uordblks) - static_cast<double>(nMallocBefore);
    if (GetGameHeap().GetFreeBytes() != dwHeapBefore) state.SkipWithError("the steady frames took game-heap bytes");
    ResetInputRecords();
  }
  p.reset();
  CDictionaryData::Destroy();
  CPrimQueue::Destroy();
  GetGameHeap().ForgetRegion();
  std::free(pRegion);
}
BENCHMARK(BM_ChroniclePageTurnFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
