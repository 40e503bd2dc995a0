// The whole-file tables the actors read, loaded at start-up and kept for the run: the
// weapon data table ("WeaponData.bin"), the weapon model data table
// ("WeaponModelData.bin") and the bullet table ("BulletData.bin"). Each is kept as the
// archive delivered it, with its size; readers get only entries the file holds whole.
#pragma once

#include <cstddef>
#include <cstdint>

// One weapon number's entry of "WeaponData.bin" (16 bytes): the weapon's two model
// numbers; the rest belongs to the weapon's other readers.
struct S_WEAPON_DATA_ENTRY {
  uint8_t abyModel[2];
  uint8_t abyReserved[14];
};
static_assert(sizeof(S_WEAPON_DATA_ENTRY) == 16);

// One weapon model number's row of "WeaponModelData.bin" (32 bytes): the weapon's
// volume parameters.
struct S_WEAPON_MODEL_DATA_ROW {
  float afVolume[8];
};
static_assert(sizeof(S_WEAPON_MODEL_DATA_ROW) == 32);

// The weapon number that carries no weapon.
inline constexpr uint32_t kNoWeaponNumber = 174;

// A table file as loaded: game-heap bytes (null when absent) and their count.
struct S_ACT_TABLE_FILE {
  uint8_t* pbyData = nullptr;
  uint32_t dwSize = 0;
};

// Loads "WeaponData.bin" and "WeaponModelData.bin", each replacing and freeing a copy
// held before. True when both arrived.
bool LoadWeaponTables();
void FreeWeaponTables();
// Loads "BulletData.bin" (replacing a copy held before) and hands it to the bullet
// rows (actor/core/bullet_data.h). True when it arrived.
bool LoadBulletData();
// Frees the bullet table and forgets its rows.
void FreeBulletData();

const S_ACT_TABLE_FILE& GetWeaponDataTable();
const S_ACT_TABLE_FILE& GetWeaponModelDataTable();
const S_ACT_TABLE_FILE& GetBulletDataTable();

// The entry of a weapon number; false (and *pOut untouched) when no table is loaded or
// the file does not hold the entry whole.
bool GetWeaponDataEntry(uint32_t dwWeapon, S_WEAPON_DATA_ENTRY* pOut);
// The row of a weapon model number; false when no table is loaded or the file does not
// hold the row whole.
bool GetWeaponModelDataRow(uint32_t dwModel, S_WEAPON_MODEL_DATA_ROW* pOut);
