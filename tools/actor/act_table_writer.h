// Writers of the actors' whole-file tables: "WeaponData.bin" (16-byte entries, one per
// weapon number), "WeaponModelData.bin" (32-byte rows, one per weapon model number) and
// "BulletData.bin" (96-byte rows, one per bullet type). Each is its records back to back
// with no header; tests that need a damaged table cut the built bytes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "actor/bullets/bullet_data.h"
#include "actor/resources/act_data_tables.h"

namespace tools {

std::vector<uint8_t> BuildWeaponDataFile(std::span<const S_WEAPON_DATA_ENTRY> aEntries);
std::vector<uint8_t> BuildWeaponModelDataFile(std::span<const S_WEAPON_MODEL_DATA_ROW> aRows);
std::vector<uint8_t> BuildBulletDataFile(std::span<const S_BULLET_DATA_ROW> aRows);

// An entry naming two weapon models (the rest zero).
S_WEAPON_DATA_ENTRY MakeWeaponDataEntry(uint8_t byModel0, uint8_t byModel1);

}  // namespace tools
