/*
 * Reads actor assets from the archive into the resource set's tables and has device resources made
 * from them. For units and weapons these are separate stages: the Load functions only file raw
 * bytes, and the CreatePending functions later work through them inside one span of device access.
 * An item pack holds many entries in one file, so it is read whole, split through CPackView, and
 * freed once its entries have been made.
 */
#include "actor/resources/act_resource_loaders.h"

#include "actor/resources/act_file_ids.h"
#include "actor/resources/act_resource_set.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/scene/model/model_data.h"
#include "actor/resources/pack_view.h"
#include "app/archive/link_data_archive.h"
#include "app/core/background_job.h"
#include "app/core/game_heap.h"
#include "engine/system/debug_print.h"

namespace {

constexpr uint32_t kLastClampedUnitTexture = 161;
constexpr uint32_t kFirstBannerTexture = 192;

// Reads file dwFileId whole and stores it in the table under nId, unless the table
// holds the id already or the file is not there.
template <class T>
void LoadIntoTable(CResourceMgr<T>& table, int32_t nId, uint32_t dwFileId) {
  // Duplicates are judged by id, not by file: weapon models 54 to 56 share a file, yet each id
  // reads its own copy.
  if (dwFileId == kNoActFileId || table.Find(nId) != nullptr) return;
  uint8_t* pbyData = LoadLinkDataFile(dwFileId, nullptr, 0, 0);
  if (pbyData == nullptr) return;
  // The table is handed the buffer itself; nothing here frees it afterwards.
  table.AddEntry(nId, pbyData, GetLinkDataFileSize(dwFileId));
}

// The first 18 entries of an item pack, each made into the table under its slot; a pack
// of fewer entries leaves the other slots empty, as does an empty entry. A pack whose
// layout does not fit its file makes nothing.
template <class T>
void CreateItemEntries(CResourceMgr<T>& table, uint8_t* pbyPack, uint32_t dwSize, const char* pszName) {
  CPackView pack;
  if (!pack.Open(pbyPack, dwSize)) {
    zeb2::DebugPrintf("actor resources: the item pack \"%s\" is damaged; no item is made from it\n", pszName);
    return;
  }
  for (uint32_t i = 0; i < kItemSlotCount && i < pack.GetCount(); ++i) {
    const uint8_t* pbyEntry = nullptr;
    uint32_t dwEntrySize = 0;
    if (!pack.GetEntry(i, &pbyEntry, &dwEntrySize) || dwEntrySize == 0) continue;
    // CPackView returns a const pointer, so its offset is applied to the writable pack to reach
    // the same bytes. The slot is the pack index, so a skipped entry does not shift the later
    // ones.
    table.CreateEntry(static_cast<int32_t>(i), pbyPack + (pbyEntry - pbyPack), dwEntrySize);
  }
}

// Carries the pack's size from LoadItemModelPack to CreateItemModels, and is reset along with the
// pointer. There is one value for the whole program, so both calls must be given the same set,
// with no load for another set in between.
uint32_t g_dwItemModelPackSize = 0;

}  // namespace

void LoadUnitModel(CActResourceSet& set, uint32_t dwModel, uint32_t dwVariant) {
  if (dwModel >= kUnitModelCount) return;
  LoadIntoTable(set.m_UnitModels, static_cast<int32_t>(dwModel), GetUnitModelFileId(dwModel));
  // Runs even when the model is already held, so a second variant still gets its texture: model 41
  // in variant 3 asks for key 82 + 3 = 85.
  LoadUnitTexture(set, GetUnitTextureNumber(dwModel, dwVariant));
}

void LoadUnitTexture(CActResourceSet& set, uint32_t dwKey) {
  if (dwKey >= kUnitTextureCount) return;
  LoadIntoTable(set.m_UnitTextures, static_cast<int32_t>(dwKey), GetUnitTextureFileId(dwKey));
}

void LoadUnitMotion(CActResourceSet& set, uint32_t dwSet) {
  const uint32_t dwFile = GetUnitMotionFileId(dwSet);
  if (dwFile == kNoActFileId) return;
  LoadIntoTable(set.m_Motions, static_cast<int32_t>(dwSet), dwFile);
}

void LoadUnitMotionPack(CActResourceSet& set, uint32_t dwSet) {
  const uint32_t dwFile = GetUnitMotionPackFileId(dwSet);
  if (dwFile == kNoActFileId) return;
  LoadIntoTable(set.m_Motions, static_cast<int32_t>(dwSet), dwFile);
}

void LoadWeaponModel(CActResourceSet& set, uint32_t dwModel, uint32_t dwVariant) {
  if (dwModel >= kWeaponModelCount) return;
  LoadIntoTable(set.m_WeaponModels, static_cast<int32_t>(dwModel), GetWeaponModelFileId(dwModel));
  LoadWeaponTexture(set, dwModel, dwVariant);
}

void LoadWeaponTexture(CActResourceSet& set, uint32_t dwModel, uint32_t dwVariant) {
  const uint32_t dwKey = GetWeaponTextureKey(dwModel, dwVariant);
  // A banner loaded with the plain variant 18 ends here, as its designs stop at 17: it gets a
  // model but no texture.
  if (dwKey == kNoActTextureKey) return;
  LoadIntoTable(set.m_WeaponTextures, static_cast<int32_t>(dwKey), GetWeaponTextureFileId(dwKey));
}

void CreatePendingUnitResources(CActResourceSet& set) {
  BeginJobDeviceAccess();
  set.m_UnitModels.CreatePending();
  set.m_UnitTextures.CreatePending();
  EndJobDeviceAccess();
}

void CreatePendingWeaponResources(CActResourceSet& set) {
  BeginJobDeviceAccess();
  set.m_WeaponModels.CreatePending();
  set.m_WeaponTextures.CreatePending();
  EndJobDeviceAccess();
}

void LoadItemModelPack(CActResourceSet& set) {
  // A pack that was loaded but never made into items is released before its pointer is
  // overwritten.
  if (set.m_pItemModelPack != nullptr) GetGameHeap().Free(set.m_pItemModelPack);
  set.m_pItemModelPack = LoadLinkDataFile(kItemModelPackFileId, nullptr, 0, 0);
  g_dwItemModelPackSize = set.m_pItemModelPack != nullptr ? GetLinkDataFileSize(kItemModelPackFileId) : 0;
}

void CreateItemModels(CActResourceSet& set) {
  // Tested before device access begins, so this return leaves no Begin without its End. It also
  // makes a second call harmless, since the first one nulls the pointer.
  if (set.m_pItemModelPack == nullptr) return;
  BeginJobDeviceAccess();
  CreateItemEntries(set.m_ItemModels, set.m_pItemModelPack, g_dwItemModelPackSize, "action/item/item.bin");
  GetGameHeap().Free(set.m_pItemModelPack);
  set.m_pItemModelPack = nullptr;
  g_dwItemModelPackSize = 0;
  EndJobDeviceAccess();
}

void CreateItemTextures(CActResourceSet& set) {
  if (set.m_pItemTexturePack != nullptr) GetGameHeap().Free(set.m_pItemTexturePack);
  set.m_pItemTexturePack = LoadLinkDataFile(kItemTexturePackFileId, nullptr, 0, 0);
  if (set.m_pItemTexturePack == nullptr) return;
  // Access begins only after the archive read, so the device is not held during it, and a missing
  // file returns without taking it.
  BeginJobDeviceAccess();
  CreateItemEntries(set.m_ItemTextures, set.m_pItemTexturePack, GetLinkDataFileSize(kItemTexturePackFileId),
                    "action/item/item.bin2");
  EndJobDeviceAccess();
  GetGameHeap().Free(set.m_pItemTexturePack);
  set.m_pItemTexturePack = nullptr;
}

// Stops at key 161, the one key of model 59. Key 162 is the first of model 60, so the textures of
// horses, beasts and siege engines are left as they are.
void ClampUnitTextures(CActResourceSet& set) {
  for (uint32_t k = 0; k <= kLastClampedUnitTexture; ++k) {
    ClampTextureSet(set.m_UnitTextures.FindResource(static_cast<int32_t>(k)));
  }
}

// Covers keys 192 to 209, the banner designs; the side-coloured flags at 210 to 215 are not
// touched.
void ClampFlagTextures(CActResourceSet& set) {
  for (uint32_t d = 0; d < kBannerDesignCount; ++d) {
    ClampTextureSet(set.m_WeaponTextures.FindResource(static_cast<int32_t>(kFirstBannerTexture + d)));
  }
}
