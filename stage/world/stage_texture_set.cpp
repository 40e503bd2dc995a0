/*
 * Keeps one program-wide set of stage textures, with a flag telling whether it currently exists. A
 * load turns each slot and the stage number into an archive file id, reads that file into
 * game-heap memory, makes device textures from it in two passes and gives the result to the slot,
 * which then owns the reference. The set must be created before a load, or the load returns false.
 */
#include "stage/world/stage_texture_set.h"

#include <algorithm>

#include "app/core/background_job.h"
#include "app/save/game_data.h"
#include "app/game_flow.h"
#include "app/core/game_heap.h"
#include "app/archive/link_data_archive.h"
#include "app/loading_progress.h"
#include "engine/system/byte_array_stream.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"
#include "engine/render/texture_file.h"
#include "view/terrain/landscape_format.h"

namespace {

constexpr uint32_t kObjectTextureFileId = 434;       // "stage/obj/S00-Model.g1t"
constexpr uint32_t kStreamWaterTextureFileId = 302;  // "stage/obj/StreamWater.g1t"

CStageTextureSet g_StageTextureSet;
bool g_bStageTextureSetMade = false;

}  // namespace

void CStageTextureSet::Replace(uint32_t dwSlot, zeb2::CDX9TexContext* pSet) {
  if (dwSlot >= kSlotCount) {
    // The caller has already handed over its reference, so a refused slot must still release it or
    // the textures would leak.
    if (pSet != nullptr) zeb2::CDX9System::ReleaseResource(pSet);
    return;
  }
  if (m_apSlots[dwSlot] != nullptr) zeb2::CDX9System::ReleaseResource(m_apSlots[dwSlot]);
  m_apSlots[dwSlot] = pSet;
}

void CStageTextureSet::ReleaseAll() {
  for (uint32_t i = 0; i < kSlotCount; ++i) Replace(i, nullptr);
}

uint32_t GetStageTextureFileId(uint32_t dwSlot, int32_t nStage) {
  // Checked before the cast, which would turn a negative stage into a huge offset. Slot 0 of stage
  // 5 gives 434 + 5 = 439.
  if (nStage < 0 || nStage >= CStageTextureSet::kStageCount) return 0;
  const uint32_t s = static_cast<uint32_t>(nStage);
  switch (dwSlot) {
    case CStageTextureSet::kSlotObjects: return kObjectTextureFileId + s;
    case CStageTextureSet::kSlotStreamWater: return kStreamWaterTextureFileId;
    case CStageTextureSet::kSlotGround: return Terrain::kGroundTextureFileId + s;
    case CStageTextureSet::kSlotGroundLow: return Terrain::kGroundLowTextureFileId + s;
    default: return 0;
  }
}

CStageTextureSet* CreateStageTextureSet() {
  // Only raises the flag: a second call keeps the textures already held.
  g_bStageTextureSetMade = true;
  return &g_StageTextureSet;
}

CStageTextureSet* GetStageTextureSet() { return g_bStageTextureSetMade ? &g_StageTextureSet : nullptr; }

void ReleaseStageTextureSet() {
  g_StageTextureSet.ReleaseAll();
  g_bStageTextureSetMade = false;
}

bool LoadStageTextures() {
  const CGameFlow* pFlow = GetGameFlow();
  return pFlow != nullptr && LoadStageTexturesFor(pFlow->m_iStage);
}

bool LoadStageTexturesFor(int32_t nStage) {
  CStageTextureSet* pSet = GetStageTextureSet();
  // Slot 0 has a nonzero id for stages 0 to 22, so 0 here means a bad stage, refused before a slot
  // is emptied.
  if (pSet == nullptr || GetStageTextureFileId(0, nStage) == 0) return false;
  for (uint32_t dwSlot = 0; dwSlot < CStageTextureSet::kSlotCount; ++dwSlot) {
    if (dwSlot == CStageTextureSet::kSlotGroundLow) SetLoadingProgress(4);
    // Emptied first, so the slot gives up its old textures before the new ones are made and a
    // failed load leaves it null.
    pSet->Replace(dwSlot, nullptr);
    zeb2::CDX9TexContext* pTextures = LoadStageTexture(GetStageTextureFileId(dwSlot, nStage));
    if (pTextures == nullptr) return false;
    pSet->Replace(dwSlot, pTextures);
    if (dwSlot == CStageTextureSet::kSlotObjects) SetLoadingProgress(2);
    if (dwSlot == CStageTextureSet::kSlotStreamWater) SetLoadingProgress(3);
  }
  return true;
}

zeb2::CDX9TexContext* LoadStageTexture(uint32_t dwFileId) {
  const uint32_t dwSize = GetLinkDataFileSize(dwFileId);
  if (dwSize == 0) return nullptr;
  uint8_t* pbyFile = LoadLinkDataFile(dwFileId, nullptr, 0, 0);
  if (pbyFile == nullptr) return nullptr;
  zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
  const int32_t nDetail = GetGameData()->m_Settings.m_iTextureDetail;
  // A negative setting counts as 0; cast directly, it would ask to drop billions of levels.
  const uint32_t dwDropLevels = static_cast<uint32_t>(std::max(nDetail, 0));
  zeb2::CDX9TexContext* pResult = nullptr;
  zeb2::CByteArrayInputStream stream;
  if (pDevice != nullptr && stream.Open(pbyFile, 0, dwSize)) {
    // Both passes make or fill device textures, so both run inside the hand-over.
    BeginJobDeviceAccess();
    zeb2::CDX9TexContext* pSet = nullptr;
    zeb2::CreateTextureFileTextures(dwDropLevels, &pSet, &stream, pDevice);
    stream.Close();
    // The second pass reads the same bytes from offset 0 again, so the stream is closed and
    // reopened.
    if (pSet != nullptr && stream.Open(pbyFile, 0, dwSize)) {
      pResult = zeb2::FillTextureFileTextures(&stream, pDevice, pSet);
    } else if (pSet != nullptr) {
      // Without a second pass the textures have no pixels, so they are released and the result
      // stays null.
      zeb2::CDX9System::ReleaseResource(pSet);
    }
    EndJobDeviceAccess();
    stream.Close();
  }
  GetGameHeap().Free(pbyFile);
  return pResult;
}
