#include "actor/resources/act_data_tables.h"

#include <cstring>

#include "actor/core/bullet_data.h"
#include "actor/resources/act_file_ids.h"
#include "app/archive/link_data_archive.h"
#include "app/core/game_heap.h"

namespace {

S_ACT_TABLE_FILE g_WeaponData;
S_ACT_TABLE_FILE g_WeaponModelData;
S_ACT_TABLE_FILE g_BulletData;

void FreeTable(S_ACT_TABLE_FILE* pTable) {
  if (pTable->pbyData != nullptr) GetGameHeap().Free(pTable->pbyData);
  *pTable = S_ACT_TABLE_FILE{};
}

// Frees what the table held and loads the file whole in its place.
bool ReloadTable(S_ACT_TABLE_FILE* pTable, uint32_t dwFileId) {
  FreeTable(pTable);
  uint8_t* pbyData = LoadLinkDataFile(dwFileId, nullptr, 0, 0);
  if (pbyData == nullptr) return false;
  pTable->pbyData = pbyData;
  pTable->dwSize = GetLinkDataFileSize(dwFileId);
  return true;
}

// Copies record i of a table of fixed-size records when the file holds it whole.
bool ReadRecord(const S_ACT_TABLE_FILE& table, uint32_t dwIndex, size_t nRecordSize, void* pOut) {
  if (table.pbyData == nullptr) return false;
  const uint64_t qwEnd = (uint64_t{dwIndex} + 1) * nRecordSize;
  if (qwEnd > table.dwSize) return false;
  std::memcpy(pOut, table.pbyData + (qwEnd - nRecordSize), nRecordSize);
  return true;
}

}  // namespace

bool LoadWeaponTables() {
  const bool bData = ReloadTable(&g_WeaponData, kWeaponDataFileId);
  const bool bModel = ReloadTable(&g_WeaponModelData, kWeaponModelDataFileId);
  return bData && bModel;
}

void FreeWeaponTables() {
  FreeTable(&g_WeaponData);
  FreeTable(&g_WeaponModelData);
}

bool LoadBulletData() {
  ClearBulletDataTable();
  if (!ReloadTable(&g_BulletData, kBulletDataFileId)) return false;
  SetBulletDataTable(g_BulletData.pbyData, g_BulletData.dwSize);
  return true;
}

void FreeBulletData() {
  ClearBulletDataTable();
  FreeTable(&g_BulletData);
}

const S_ACT_TABLE_FILE& GetWeaponDataTable() { return g_WeaponData; }
const S_ACT_TABLE_FILE& GetWeaponModelDataTable() { return g_WeaponModelData; }
const S_ACT_TABLE_FILE& GetBulletDataTable() { return g_BulletData; }

bool GetWeaponDataEntry(uint32_t dwWeapon, S_WEAPON_DATA_ENTRY* pOut) {
  return ReadRecord(g_WeaponData, dwWeapon, sizeof(S_WEAPON_DATA_ENTRY), pOut);
}

bool GetWeaponModelDataRow(uint32_t dwModel, S_WEAPON_MODEL_DATA_ROW* pOut) {
  return ReadRecord(g_WeaponModelData, dwModel, sizeof(S_WEAPON_MODEL_DATA_ROW), pOut);
}
