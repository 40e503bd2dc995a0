// One frame of the skill-tree panel while it learns (budget 60 us): Update, Layout and
// Draw of a 49-node tree with 100 links, most nodes learned (links lit, sparkles), the
// learnable nodes ringed, the information window with its description laid out, and
// the learning animation running through its three phases again and again; the queue
// is then emptied without a device. Nothing is allocated per frame: every picture is a
// member of the panel.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/core/game_heap.h"
#include "screens/skilltree/skill_tree_data.h"
#include "screens/skilltree/skill_tree_panel.h"
#include "tools/ui/skill_tree_writer.h"
#include "ui/draw/prim_queue.h"
#include "ui/text/font_set.h"

namespace {

constexpr size_t kSkillTreeBenchHeapSize = 4u << 20;

// The writer's 7 x 7 grid: every node after the first column follows the node left of
// it and its neighbours above and below on some rows, 100 links in all.
std::vector<uint8_t> BenchTrees() {
  tools::CSkillTreeWriter writer;
  for (uint32_t n = 7; n < kSkillTreeNodes; ++n) {
    const uint32_t dwRow = n % 7, dwGroup = n / 7;
    const uint8_t byLeft = static_cast<uint8_t>(n - 7);
    if (dwRow == 0) {
      if (dwGroup <= 4) writer.SetPrereqs(0, n, {byLeft, static_cast<uint8_t>(n - 6)});
      else writer.SetPrereqs(0, n, {byLeft});
    } else if (dwRow == 6 || dwRow % 2 == 0) {
      writer.SetPrereqs(0, n, {byLeft, static_cast<uint8_t>(n - 8)});
    } else {
      writer.SetPrereqs(0, n, {byLeft, static_cast<uint8_t>(n - 8), static_cast<uint8_t>(n - 6)});
    }
  }
  return writer.Build();
}

void BM_SkillTreePanelLearningFrame(benchmark::State& state) {
  void* pRegion = std::aligned_alloc(4096, kSkillTreeBenchHeapSize);
  GetGameHeap().LayRegion(pRegion, kSkillTreeBenchHeapSize);
  CPrimQueue* pQueue = CPrimQueue::Create();
  // No archive: the font set has its defaults and no textures, and still lays text out.
  CUiFontSet::Create();
  CSkillTreeData* pData = CSkillTreeData::Create();
  const std::vector<uint8_t> abyTrees = BenchTrees();
  auto* pPanel = new CSkillTreePanel;
  if (pQueue == nullptr || pData == nullptr ||
      (pData->m_pbyImage = static_cast<uint8_t*>(GetGameHeap().AllocAligned(abyTrees.size(), 16))) == nullptr) {
    state.SkipWithError("no queue or tree");
  } else {
    std::memcpy(pData->m_pbyImage, abyTrees.data(), abyTrees.size());
    // Everything learned but node 24 (row 3 of the fourth column) and the last column.
    const uint64_t qwMask = ((uint64_t{1} << 42) - 1) & ~(uint64_t{1} << 24);
    pPanel->Init();
    pPanel->Open(CSkillTreePanel::kModeLearn, 0, qwMask);
    pPanel->m_dwShownPoints = 5;
    while (pPanel->m_dwState != CSkillTreePanel::kStateShown) pPanel->Update();
    pPanel->ScrollToGrid(9, 3);
    for (auto _ : state) {
      if (pPanel->m_dwState == CSkillTreePanel::kStateShown) {
        pPanel->RefreshLearned(qwMask);
        pPanel->BeginLearn(24, 4);
      }
      pPanel->Update();
      pPanel->Layout();
      pPanel->Draw();
      benchmark::DoNotOptimize(pQueue->GetRangeCount());
      pQueue->Flush();
    }
  }
  delete pPanel;
  CSkillTreeData::Destroy();
  CUiFontSet::Destroy();
  CPrimQueue::Destroy();
  GetGameHeap().ForgetRegion();
  std::free(pRegion);
}
BENCHMARK(BM_SkillTreePanelLearningFrame);

}  // namespace
