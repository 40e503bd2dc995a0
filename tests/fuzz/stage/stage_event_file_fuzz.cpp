// The stage event file as the stage load takes it, on the stages whose gimmick manager
// has records of its own (base switches, group switches, the water level, marked
// movers, the volley block): every event number is tested, run and tested again with
// frames of the gimmick manager between, and everything goes back to the heap.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "app/core/game_heap.h"
#include "stage/managers/stage_base_manager.h"
#include "stage/managers/stage_gimmick_manager.h"
#include "stage/managers/stage_scenario_manager.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {
uint32_t g_dwHeapFree = 0;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*pArgc*/, char*** /*pArgv*/) {
  fuzz::UseGameHeap();
  g_dwHeapFree = GetGameHeap().GetFreeBytes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  if (nSize > (1u << 16)) return 0;
  for (const uint32_t dwStage : {4u, 7u, 12u, 13u, 16u, 1u}) {
    CStageScenarioManager* pScenario = CStageScenarioManager::Create();
    CStageGimmickManager* pGimmicks = CStageGimmickManager::Create();
    CStageBaseManager* pBases = CStageBaseManager::Create();
    fuzz::Require(pScenario != nullptr && pGimmicks != nullptr && pBases != nullptr, "stage singletons not made");
    fuzz::Require(pBases->AllocateEntries(), "base entries not made");
    fuzz::Require(pGimmicks->Allocate(dwStage, S_STAGE_OBJECT_COUNTS{}), "gimmick records not made");

    auto* pbyImage = static_cast<uint8_t*>(GetGameHeap().AllocAligned(nSize + 1, 16));
    fuzz::Require(pbyImage != nullptr, "no heap room for the file");
    if (nSize != 0) std::memcpy(pbyImage, pData, nSize);
    fuzz::Require(pScenario->Adopt(pbyImage, static_cast<uint32_t>(nSize)), "image refused");
    fuzz::Require(pScenario->m_nRecordCount == nSize / 4, "record count is not the whole records");

    for (uint32_t dwEvent = 0; dwEvent <= 256; ++dwEvent) {
      const bool bFound = pScenario->FindRecord(dwEvent) != nullptr;
      const bool bDone = pScenario->TestEvent(dwEvent);
      if (!bFound && (bDone || pScenario->RunEvent(dwEvent))) fuzz::Fail("an event no record carries answered true");
      if (bFound && !bDone) pScenario->RunEvent(dwEvent);
      if (dwEvent % 32 == 31) pGimmicks->Update();
    }
    pGimmicks->Update();
    for (uint32_t dwEvent = 0; dwEvent < 256; ++dwEvent) pScenario->TestEvent(dwEvent);

    CStageScenarioManager::Destroy();
    CStageGimmickManager::Destroy();
    CStageBaseManager::Destroy();
  }
  fuzz::Require(GetGameHeap().GetFreeBytes() == g_dwHeapFree, "game heap memory leaked");
  return 0;
}
