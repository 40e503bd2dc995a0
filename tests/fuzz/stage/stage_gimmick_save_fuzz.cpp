// The gimmick manager's part of the interim save as a resumed battle reads it from the
// save file: restored into a freshly built stage, every state must be one the game
// reaches, every base index a base, every kept float finite; a restored stage saved,
// restored into a fresh stage and saved again must give the same bytes; and every run
// gives its heap memory back.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "app/core/game_heap.h"
#include "stage/managers/stage_gimmick_manager.h"
#include "stage/managers/stage_gimmick_save.h"
#include "stage/world/opl.h"
#include "tests/fuzz/support/fuzz_support.h"
#include "tests/fuzz/stage/stage_gimmick_save_seed.h"

namespace {

// Filled once at start-up and not changed afterwards; Build takes the instance and group member of
// its placed objects from the data bound from these bytes.
std::vector<uint8_t> g_Placement;
uint32_t g_dwHeapFree = 0;

// Looks at x, y and z only; w plays no part in the result.
bool Finite(const S_VECTOR4& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Walks the record arrays by the manager's own counts and tests the single records for null first,
// so a record the manager does not hold is skipped. The first value out of range ends the process
// through Require.
void Check(const CStageGimmickManager& m) {
  for (uint32_t i = 0; i < m.m_nGateCount; ++i) fuzz::Require(m.m_pGates[i].m_nState <= 4, "a gate state");
  if (m.m_pVessel != nullptr)
    fuzz::Require(m.m_pVessel->m_nState <= 5 && Finite(m.m_pVessel->m_vPosition), "the vessel");
  for (uint32_t s = 0; s < m.m_nShipCount; ++s) {
    const S_GIMMICK_SHIP& ship = m.m_pShips[s];
    fuzz::Require(ship.m_nState >= 0 && ship.m_nState <= 8 && Finite(ship.m_vPosition) && Finite(ship.m_vAngles),
                  "a ship");
    for (const S_VECTOR4& v : ship.m_avRampAngles) fuzz::Require(Finite(v), "a ramp");
  }
  for (uint32_t t = 0; t < m.m_nTurretCount; ++t) {
    const S_GIMMICK_TURRET& turret = m.m_pTurrets[t];
    // The side sits in the group entry of the placed object, so this relies on Build having given
    // every turret an object. Sides 0, 1 and 2 pass.
    fuzz::Require(turret.m_nState >= 0 && turret.m_nState <= 6 && std::isfinite(turret.m_fTargetYaw) &&
                      turret.m_pObject->pGroup->dwSide < 3,
                  "a turret");
  }
  for (uint32_t k = 0; k < 2; ++k) {
    for (uint32_t c = 0; c < m.m_anCartCount[k]; ++c) {
      const S_GIMMICK_CART& cart = m.m_apCarts[k][c];
      fuzz::Require(cart.m_nState <= 8 && cart.m_nRouteIndex <= 31 && Finite(cart.m_vPosition), "a cart");
    }
  }
  if (m.m_pHazard != nullptr)
    fuzz::Require(m.m_pHazard->m_nState <= 10 && m.m_pHazard->m_nLevel <= 3 &&
                      std::isfinite(m.m_pHazard->m_fAmplitude),
                  "the hazard");
  for (uint32_t i = 0; i < m.m_nMoverCount; ++i) fuzz::Require(m.m_pMovers[i].m_nState <= 3, "a mover");
  for (uint32_t i = 0; i < m.m_nBreakableCount; ++i) fuzz::Require(m.m_pBreakables[i].m_nState <= 2, "a breakable");
  for (uint32_t i = 0; i < m.m_nMarkerCount; ++i) fuzz::Require(m.m_pMarkers[i].m_nState <= 4, "a marker");
  for (uint32_t i = 0; i < m.m_nGroupSwitchCount; ++i) fuzz::Require(m.m_pGroupSwitches[i] <= 4, "a group switch");
  for (uint32_t i = 0; i < m.m_nBaseSwitchCount; ++i)
    fuzz::Require(m.m_pBaseSwitches[i].m_nState <= 4 && m.m_pBaseSwitches[i].m_nBase < 20, "a base switch");
  if (m.m_pVolley != nullptr) {
    fuzz::Require(m.m_pVolley->m_nState <= 2 && std::isfinite(m.m_pVolley->m_fSweep), "the volley");
    for (const S_COLL_PIECE* pLauncher : m.m_pVolley->m_apLaunchers)
      fuzz::Require(pLauncher->pGroup->dwSide < 3, "a launcher's side");
  }
  for (uint32_t i = 0; i < m.m_nVariantCount; ++i) fuzz::Require(m.m_pVariants[i].m_nState <= 2, "a variant");
  // The mode is judged only while the water level flag is set.
  if (m.m_bWaterLevel != 0) fuzz::Require(m.m_nWaterMode <= 3, "the water mode");
  if (m.m_pAppear != nullptr) fuzz::Require(m.m_pAppear[0].m_nState <= 1, "the appearing object");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*pArgc*/, char*** /*pArgv*/) {
  fuzz::UseGameHeap();
  g_Placement = fuzz::BuildGimmickSavePlacement();
  fuzz::Require(COpl::Create() != nullptr && COpl::Get()->BindSections(g_Placement.data(), g_Placement.size()),
                "placement data not bound");
  // Read after the placement data is bound, so whatever that binding takes from the game heap
  // belongs to the baseline and is not reported as a leak by the first run.
  g_dwHeapFree = GetGameHeap().GetFreeBytes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  // The stage choice needs one byte, and nSize - 1 below would wrap round for an empty input.
  if (nSize == 0) return 0;
  constexpr size_t kStages = sizeof(fuzz::kGimmickSaveStages) / sizeof(fuzz::kGimmickSaveStages[0]);
  // The remainder keeps every byte value usable: 11 % 8 is 3, which picks stage 5.
  const uint32_t nStage = fuzz::kGimmickSaveStages[pData[0] % kStages];
  std::vector<uint8_t> image(kGimmickSaveSize, 0);
  // Input beyond the image size is dropped.
  std::memcpy(image.data(), pData + 1, std::min(nSize - 1, image.size()));

  // The manager's records point at the placed objects in here, so it has to live until the manager
  // is destroyed.
  auto pStage = std::make_unique<fuzz::SGimmickSaveStage>();
  CStageGimmickManager* pManager = pStage->Build(nStage);
  fuzz::Require(pManager != nullptr, "no manager");
  pManager->RestoreInterim(image.data(), kGimmickSaveSize);
  Check(*pManager);
  std::vector<uint8_t> first(kGimmickSaveSize, 0);
  // The comparison starts from this save and not from the input, because a restore may turn down
  // or change what it was given; only the saved form has to be stable.
  pManager->SaveInterim(first.data(), kGimmickSaveSize);

  // Build destroys the first manager and hands out its objects again from the start, each cleared,
  // so nothing of the first restore reaches the second except through the saved bytes. The old
  // pointer is dead from here on.
  pManager = pStage->Build(nStage);
  pManager->RestoreInterim(first.data(), kGimmickSaveSize);
  std::vector<uint8_t> second(kGimmickSaveSize, 0);
  pManager->SaveInterim(second.data(), kGimmickSaveSize);
  fuzz::Require(first == second, "a restored stage does not save as it was restored");

  // The manager must be gone before the free bytes are compared, or what it still holds would
  // count as a leak.
  CStageGimmickManager::Destroy();
  fuzz::Require(GetGameHeap().GetFreeBytes() == g_dwHeapFree, "game heap memory leaked");
  return 0;
}
