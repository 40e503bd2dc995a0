// Archive file identifiers of the actors' assets, and the rules that turn a model,
// texture, motion-set or weapon number into one. Numbers come from tables and save
// data, so every rule checks its range first: a number outside it names no file
// (kNoActFileId) rather than another asset's.
#pragma once

#include <cstdint>

inline constexpr uint32_t kNoActFileId = 0xFFFFFFFFu;
// A texture key or variant that names nothing.
inline constexpr uint32_t kNoActTextureKey = 0xFFFFFFFFu;

// Unit model numbers 0-71: 0-40 named officers, 41-46 generic officers, 47-59 foot kinds,
// 60-64 horses, 65 wolf, 66 tiger, 67-71 siege engines.
inline constexpr uint32_t kUnitModelCount = 72;
inline constexpr uint32_t kLastNamedOfficerModel = 40;
inline constexpr uint32_t kUnitTextureCount = 185;  // keys 0-184
inline constexpr uint32_t kHorseMotionSet = 56;
// Motion sets 0-64; the unit motion file of set s is kUnitMotionFileBase + s.
inline constexpr uint32_t kMotionSetCount = 65;
inline constexpr uint32_t kUnitMotionFileBase = 1191;
inline constexpr uint32_t kWeaponModelCount = 195;  // weapon model numbers 0-194
inline constexpr uint32_t kWeaponTextureKeyCount = 216;  // keys 0-215
inline constexpr uint32_t kItemSlotCount = 18;

// Weapon models with texture variants: the banner (designs 0-17) and two flag kinds
// (side colours 0-2). Ordinary weapons are loaded with variant 18, which keeps their key.
inline constexpr uint32_t kBannerWeaponModel = 192;
inline constexpr uint32_t kFlagWeaponModelA = 193;
inline constexpr uint32_t kFlagWeaponModelB = 194;
inline constexpr uint32_t kBannerDesignCount = 18;
inline constexpr uint32_t kSideColourCount = 3;
inline constexpr uint32_t kPlainWeaponVariant = 18;

// Whole files (the pattern data and pattern motion files are the motion table's).
inline constexpr uint32_t kWeaponDataFileId = 1539;
inline constexpr uint32_t kWeaponModelDataFileId = 1540;
inline constexpr uint32_t kItemModelPackFileId = 1564;
inline constexpr uint32_t kItemTexturePackFileId = 19;
inline constexpr uint32_t kBulletDataFileId = 1565;

// Unit model m: 934 + m.
uint32_t GetUnitModelFileId(uint32_t dwModel);
// Unit texture key t: 1006 + t.
uint32_t GetUnitTextureFileId(uint32_t dwKey);
// Unit motion file of motion set s: 1191 + s.
uint32_t GetUnitMotionFileId(uint32_t dwSet);
// Second motion file of officer motion set s (0-40): 1256 + s; set 47 reads 1295.
uint32_t GetUnitMotionPackFileId(uint32_t dwSet);

// The texture key of unit model m worn in variant v. A variant the model does not
// have (0xff after a reset, say) counts as variant 0; a model past 71 has no key.
uint32_t GetUnitTextureNumber(uint32_t dwModel, uint32_t dwVariant);

// The file of weapon model number w (three numbers share a file in places).
uint32_t GetWeaponModelFileId(uint32_t dwModel);
// The texture key of weapon model w in variant v: the banner's design, a flag's side
// colour, or w itself for any other weapon. A design or colour out of range has none.
uint32_t GetWeaponTextureKey(uint32_t dwModel, uint32_t dwVariant);
// The file of weapon texture key w'.
uint32_t GetWeaponTextureFileId(uint32_t dwKey);
