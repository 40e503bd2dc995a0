// The whole-file tables the actors read, loaded at start-up and kept in the resource set
// for the run: the weapon data table ("WeaponData.bin"), the weapon model data table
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

class CActResourceSet;

// Loads "WeaponData.bin" and "WeaponModelData.bin" into the set, each replacing and
// freeing a copy held before. True when both arrived.
bool LoadWeaponTables(CActResourceSet& set);
void FreeWeaponTables(CActResourceSet& set);
// Loads "BulletData.bin" into the set (replacing a copy held before) and hands it to
// the bullet rows (actor/bullets/bullet_data.h). True when it arrived.
bool LoadBulletData(CActResourceSet& set);
// Frees the bullet table and forgets its rows.
void FreeBulletData(CActResourceSet& set);

// The entry of a weapon number; false (and *pOut untouched) when no table is loaded or
// the file does not hold the entry whole.
bool GetWeaponDataEntry(const CActResourceSet& set, uint32_t dwWeapon, S_WEAPON_DATA_ENTRY* pOut);
// The row of a weapon model number; false when no table is loaded or the file does not
// hold the row whole.
bool GetWeaponModelDataRow(const CActResourceSet& set, uint32_t dwModel, S_WEAPON_MODEL_DATA_ROW* pOut);
