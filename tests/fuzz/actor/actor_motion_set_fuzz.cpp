// Motion set creation as the battle load runs it: the input is a pack of the pattern
// table "PtnData.bin", a unit motion file and the pattern motion file of group 0,
// written into an archive; the motion table is set up (reading the pattern table),
// the unit file is created as a computer's set and as a player's set, resolving every
// row through the patterns, and the table is shut down. Heap and engine allocator must
// be back where they were, and every resolved pointer must be a motion of the scene.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "actor/resources/motion_data_mgr.h"
#include "actor/resources/pack_view.h"
#include "app/archive/link_data_archive.h"
#include "app/core/background_job.h"
#include "app/core/game_heap.h"
#include "engine/scene/motion/motion_data.h"
#include "engine/scene/scene.h"
#include "tests/fuzz/support/fuzz_support.h"
#include "tools/link_data_writer.h"
#include "view/core/view_set.h"

namespace {

constexpr uint32_t kSceneHeapSize = 4u << 20;
zeb2::CScene* g_pScene = nullptr;

void CheckUnit(const CUnitMotionSet* pUnit) {
  if (pUnit == nullptr) return;
  for (int32_t i = 0; i < static_cast<int32_t>(kMotionRowCount); ++i) {
    for (const zeb2::CMotionData* p : {pUnit->GetRowMotion(i), pUnit->GetRowModelMotion(i, 0), pUnit->GetRowModelMotion(i, 1)}) {
      if (p != nullptr) fuzz::Require(p->GetScene() == g_pScene, "a row points at something not a motion of the scene");
    }
    fuzz::Require(pUnit->GetMotionRow(i)->dwSourceSet <= 64, "a source set past 64");
  }
}

uint8_t* Copy(const uint8_t* p, uint32_t dwSize) {
  auto* pCopy = static_cast<uint8_t*>(GameHeapAlloc(16, dwSize));
  if (pCopy != nullptr) std::memcpy(pCopy, p, dwSize);
  return pCopy;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv) {
  fuzz::UseGameHeap();
  fuzz::EnterWorkFolder(pArgc, pArgv);
  fuzz::Require(CBackgroundJob::GetInstance().Create(), "background job object not created");
  SetLinkDataStartupMode(true);
  g_pScene = zeb2::CScene::Create(nullptr, kSceneHeapSize, GetGameHeap().GetEngineAllocator());
  fuzz::Require(g_pScene != nullptr, "scene not created");
  CBattleViewSet* pSet = CreateBattleViewSet();
  fuzz::Require(pSet != nullptr, "view set not created");
  pSet->m_pBattleScene = g_pScene;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  CPackView input;
  if (!input.Open(pData, nSize) || input.GetCount() < 3) return 0;
  const uint8_t* apEntry[3] = {};
  uint32_t adwSize[3] = {};
  for (uint32_t i = 0; i < 3; ++i) input.GetEntry(i, &apEntry[i], &adwSize[i]);

  CLinkDataWriter writer;
  writer.SetPlain(kPatternDataFile, std::span<const uint8_t>(apEntry[0], adwSize[0]));
  writer.SetPlain(kUnitMotionFileBase + 5, std::span<const uint8_t>(apEntry[1], adwSize[1]));
  writer.SetPlain(kPatternMotionFileBase, std::span<const uint8_t>(apEntry[2], adwSize[2]));
  writer.Write(".");
  fuzz::Require(GetLinkDataArchive()->Open(), "archive not opened");

  const uint32_t dwHeapFree = GetGameHeap().GetFreeBytes();
  const uint32_t dwEngineUsed = GetGameHeap().GetEngineAllocator()->GetUsedSize();
  const uint32_t dwSceneUsed = g_pScene->GetHeap()->GetUsedSize();
  {
    CMotionDataMgr mgr;
    mgr.Init();
    mgr.m_abyPlayerSet[0] = 6;
    mgr.GetPatternMgr()->m_byTemporaryBuffer = 1;
    for (int32_t nSet : {5, 6}) {
      if (uint8_t* p = Copy(apEntry[1], adwSize[1])) {
        mgr.AddEntry(nSet, p, adwSize[1]);
        mgr.CreatePending();
        CheckUnit(mgr.FindResource(nSet));
      }
    }
    mgr.GetPatternMgr()->DropPatternFile();
    mgr.Shutdown();
  }
  fuzz::Require(GetGameHeap().GetFreeBytes() == dwHeapFree, "game heap memory leaked");
  fuzz::Require(GetGameHeap().GetEngineAllocator()->GetUsedSize() == dwEngineUsed, "engine allocator memory leaked");
  fuzz::Require(g_pScene->GetHeap()->GetUsedSize() == dwSceneUsed, "scene heap memory leaked");
  GetLinkDataArchive()->Close();
  return 0;
}
