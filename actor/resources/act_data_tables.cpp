/*
 * Loads whole tables from the archive into heap buffers held by the resource set, and copies
 * single records out of them under a size check. A reload frees the old buffer first, so pointer
 * and size change together and a failed load leaves an empty table. The bullet code is also given
 * the bullet buffer, so its table is cleared before that buffer is freed.
 */
#include "actor/resources/act_data_tables.h"

#include <cstring>

#include "actor/bullets/bullet_data.h"
#include "actor/resources/act_file_ids.h"
#include "actor/resources/act_resource_set.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/scene/model/model_data.h"
#include "app/archive/link_data_archive.h"
#include "app/core/game_heap.h"

namespace {

void FreeTable(uint8_t** ppData, uint32_t* pdwSize) {
  if (*ppData != nullptr) GetGameHeap().Free(*ppData);
  *ppData = nullptr;
  *pdwSize = 0;
}

// Frees what the table held and loads the file whole in its place.
bool ReloadTable(uint8_t** ppData, uint32_t* pdwSize, uint32_t dwFileId) {
  FreeTable(ppData, pdwSize);
  uint8_t* pbyData = LoadLinkDataFile(dwFileId, nullptr, 0, 0);
  if (pbyData == nullptr) return false;
  *ppData = pbyData;
  *pdwSize = GetLinkDataFileSize(dwFileId);
  return true;
}

// Copies record i of a table of fixed-size records when the file holds it whole.
bool ReadRecord(const uint8_t* pbyData, uint32_t dwSize, uint32_t dwIndex, size_t nRecordSize, void* pOut) {
  if (pbyData == nullptr) return false;
  // The end offset is computed in 64 bits so that a large index cannot wrap round and pass the
  // check. With 16-byte records, index 2 ends at 48: a 47-byte file refuses it, a 48-byte file
  // yields bytes 32 to 47.
  const uint64_t qwEnd = (uint64_t{dwIndex} + 1) * nRecordSize;
  if (qwEnd > dwSize) return false;
  std::memcpy(pOut, pbyData + (qwEnd - nRecordSize), nRecordSize);
  return true;
}

}  // namespace

bool LoadWeaponTables(CActResourceSet& set) {
  // Both loads run before their results are combined, so a missing first file does not keep the
  // second from loading.
  const bool bData = ReloadTable(&set.m_pWeaponData, &set.m_dwWeaponDataSize, kWeaponDataFileId);
  const bool bModel = ReloadTable(&set.m_pWeaponModelData, &set.m_dwWeaponModelDataSize, kWeaponModelDataFileId);
  return bData && bModel;
}

void FreeWeaponTables(CActResourceSet& set) {
  FreeTable(&set.m_pWeaponData, &set.m_dwWeaponDataSize);
  FreeTable(&set.m_pWeaponModelData, &set.m_dwWeaponModelDataSize);
}

bool LoadBulletData(CActResourceSet& set) {
  ClearBulletDataTable();
  if (!ReloadTable(&set.m_pBulletData, &set.m_dwBulletDataSize, kBulletDataFileId)) return false;
  SetBulletDataTable(set.m_pBulletData, set.m_dwBulletDataSize);
  return true;
}

void FreeBulletData(CActResourceSet& set) {
  ClearBulletDataTable();
  FreeTable(&set.m_pBulletData, &set.m_dwBulletDataSize);
}

bool GetWeaponDataEntry(const CActResourceSet& set, uint32_t dwWeapon, S_WEAPON_DATA_ENTRY* pOut) {
  return ReadRecord(set.m_pWeaponData, set.m_dwWeaponDataSize, dwWeapon, sizeof(S_WEAPON_DATA_ENTRY), pOut);
}

bool GetWeaponModelDataRow(const CActResourceSet& set, uint32_t dwModel, S_WEAPON_MODEL_DATA_ROW* pOut) {
  return ReadRecord(set.m_pWeaponModelData, set.m_dwWeaponModelDataSize, dwModel, sizeof(S_WEAPON_MODEL_DATA_ROW),
                    pOut);
}
