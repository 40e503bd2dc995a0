// The battle AI's data files as the battle load takes them: the input is both files
// (a u32 length, that many bytes of "algo/algdata.bin", then "algo/alg00.bin"), loaded
// and reloaded into one battle world. Each load either fails or leaves every region
// entry on the grid, and both files always go back to the game heap.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "app/archive/link_data_archive.h"
#include "app/core/background_job.h"
#include "app/core/game_heap.h"
#include "ai/ai_data_files.h"
#include "ai/battle_world.h"
#include "tests/fuzz/ai/ai_data_input.h"
#include "tests/fuzz/support/fuzz_support.h"
#include "tools/link_data_writer.h"

namespace {

CBattleWorld* g_pWorld = nullptr;

void RequireRegionsOnGrid() {
  for (const S_REGION_ENTRY& entry : g_pWorld->m_Region) {
    for (uint8_t by : entry.m_byRectA) fuzz::Require(by <= kRegionCellMax, "a region rectangle off the grid");
    for (uint8_t by : entry.m_byRectB) fuzz::Require(by <= kRegionCellMax, "a region rectangle off the grid");
    for (uint16_t w : entry.m_wPointA) fuzz::Require(w <= kRegionPointMax, "a region point off the world");
    for (uint16_t w : entry.m_wPointB) fuzz::Require(w <= kRegionPointMax, "a region point off the world");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv) {
  fuzz::UseGameHeap();
  fuzz::EnterWorkFolder(pArgc, pArgv);
  fuzz::Require(CBackgroundJob::GetInstance().Create(), "background job object not created");
  SetLinkDataStartupMode(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  const fuzz::SAiDataInput input = fuzz::SplitAiDataInput(pData, nSize);
  CLinkDataWriter writer;
  writer.SetPlain(kAiParamFileId, input.params);
  writer.SetPlain(kStageAiFileId, input.stage);
  writer.Write(".");
  fuzz::Require(GetLinkDataArchive()->Open(), "archive not opened");
  const uint32_t dwHeapFree = GetGameHeap().GetFreeBytes();
  auto pWorld = std::make_unique<CBattleWorld>();
  g_pWorld = pWorld.get();
  if (LoadAiData(*g_pWorld, 0)) RequireRegionsOnGrid();
  if (ReloadAiData(*g_pWorld, 0)) RequireRegionsOnGrid();
  fuzz::Require(GetGameHeap().GetFreeBytes() == dwHeapFree, "game heap memory leaked");
  GetLinkDataArchive()->Close();
  return 0;
}
