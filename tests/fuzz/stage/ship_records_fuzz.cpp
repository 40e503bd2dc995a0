// The ship records of the stage's interim section as a resumed battle reads them from
// the save file: restored into five started ship frames, every frame must keep a mode
// of 0 to 3 and finite poses (a damaged record is refused whole), and what was restored
// must save and restore again to the same bytes. Every run gives its heap memory back.
//
// Input: the records' bytes (five of 192); what the input does not hold is not read.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/core/game_heap.h"
#include "stage/managers/stage_ship_manager.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {

uint32_t g_dwHeapFree = 0;

CStageShipManager* StartedShips() {
  CStageShipManager* pShips = CStageShipManager::Create();
  fuzz::Require(pShips != nullptr, "ship manager not made");
  pShips->m_nShipCapacity = CStageShipManager::kShipCount;
  fuzz::Require(pShips->AllocateShips(), "ship frames not made");
  pShips->StartShips();
  return pShips;
}

void Check(const CStageShipManager& ships) {
  for (uint32_t i = 0; i < ships.m_nShipCount; ++i) {
    const CShip& ship = ships.m_pShips[i];
    fuzz::Require(ship.m_nMode <= 3 && ship.m_nPart == i, "a ship's mode or part out of range");
    const float* pf = ship.m_mtxPrevious.m;
    for (int k = 0; k < 16; ++k) fuzz::Require(std::isfinite(pf[k]), "a non-finite previous matrix");
    for (const S_VECTOR4* v : {&ship.m_vInversePosition, &ship.m_vInverseAngles, &ship.m_vPosition, &ship.m_vAngles,
                               &ship.m_vLocalMotion, &ship.m_vVelocity, &ship.m_vAngularVelocity})
      fuzz::Require(std::isfinite(v->x) && std::isfinite(v->y) && std::isfinite(v->z) && std::isfinite(v->w),
                    "a non-finite pose");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*pArgc*/, char*** /*pArgv*/) {
  fuzz::UseGameHeap();
  g_dwHeapFree = GetGameHeap().GetFreeBytes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  const uint32_t dwSize = static_cast<uint32_t>(nSize < UINT32_MAX ? nSize : UINT32_MAX);
  CStageShipManager* pShips = StartedShips();
  pShips->RestoreShips(pData, dwSize);
  Check(*pShips);

  const uint32_t dwRecords = kShipSaveCount * sizeof(S_SHIP_SAVE_RECORD);
  std::vector<uint8_t> abyFirst(dwRecords, 0), abySecond(dwRecords, 0);
  pShips->SaveShips(abyFirst.data(), dwRecords);
  CStageShipManager::Destroy();

  pShips = StartedShips();
  pShips->RestoreShips(abyFirst.data(), dwRecords);
  pShips->SaveShips(abySecond.data(), dwRecords);
  fuzz::Require(std::memcmp(abyFirst.data(), abySecond.data(), dwRecords) == 0,
                "restored ships do not save as they were restored");
  CStageShipManager::Destroy();

  fuzz::Require(GetGameHeap().GetFreeBytes() == g_dwHeapFree, "game heap memory leaked");
  return 0;
}
