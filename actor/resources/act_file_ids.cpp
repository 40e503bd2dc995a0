/*
 * Maps model, texture, motion-set and weapon numbers to archive file numbers by range checks and
 * arithmetic. Textures take two steps: a model and variant first give a key, and the key then
 * gives the file. The unit keys rest on a base table and a variant rule that must agree with each
 * other.
 */
#include "actor/resources/act_file_ids.h"

#include <array>

namespace {

constexpr uint32_t kFirstUnitModelFile = 934;
constexpr uint32_t kFirstUnitTextureFile = 1006;
constexpr uint32_t kFirstUnitMotionPackFile = 1256;
constexpr uint32_t kSoldierPackSet = 47;
constexpr uint32_t kSoldierPackFile = 1295;

// First texture key of each unit model.
constexpr std::array<uint8_t, kUnitModelCount> kUnitTextureBase = [] {
  std::array<uint8_t, kUnitModelCount> a{};
  for (uint32_t m = 0; m <= 41; ++m) a[m] = static_cast<uint8_t>(2 * m);
  constexpr uint8_t kRest[] = {88,  94,  100, 106, 112, 118, 122, 123, 124, 130, 134, 135, 136, 142, 148,
                               154, 160, 161, 162, 168, 174, 175, 176, 177, 178, 180, 181, 182, 183, 184};
  // The gap to the next base is the number of keys the model's variant rule can reach: six from 88
  // to 94 (model 42), four from 118 to 122 (model 47), one from 122 to 123 (model 48). Changing a
  // rule without the bases would make models share keys.
  for (uint32_t i = 0; i < std::size(kRest); ++i) a[42 + i] = kRest[i];
  return a;
}();

// How a model's variants map to texture keys.
enum class EVariantRule : uint8_t {
  Single,     // one texture whatever the variant
  TwoPlain,   // variants 0 and 1
  SixPlain,   // variants 0-5
  ZeroOr3To5  // variant 0, or 3-5 stored two keys lower
};

EVariantRule VariantRuleOf(uint32_t m) {
  if (m <= kLastNamedOfficerModel || m == 66) return EVariantRule::TwoPlain;
  if (m == 47 || m == 51) return EVariantRule::ZeroOr3To5;
  if ((m >= 41 && m <= 46) || m == 50 || (m >= 54 && m <= 57) || m == 60 || m == 61) return EVariantRule::SixPlain;
  return EVariantRule::Single;
}

}  // namespace

uint32_t GetUnitModelFileId(uint32_t dwModel) {
  return dwModel < kUnitModelCount ? kFirstUnitModelFile + dwModel : kNoActFileId;
}

uint32_t GetUnitTextureFileId(uint32_t dwKey) {
  return dwKey < kUnitTextureCount ? kFirstUnitTextureFile + dwKey : kNoActFileId;
}

uint32_t GetUnitMotionFileId(uint32_t dwSet) {
  return dwSet < kMotionSetCount ? kUnitMotionFileBase + dwSet : kNoActFileId;
}

uint32_t GetUnitMotionPackFileId(uint32_t dwSet) {
  if (dwSet <= kLastNamedOfficerModel) return kFirstUnitMotionPackFile + dwSet;
  // Set 47 reads the same file as set 39, since 1256 + 39 is 1295.
  return dwSet == kSoldierPackSet ? kSoldierPackFile : kNoActFileId;
}

uint32_t GetUnitTextureNumber(uint32_t dwModel, uint32_t dwVariant) {
  if (dwModel >= kUnitModelCount) return kNoActTextureKey;
  const uint32_t dwBase = kUnitTextureBase[dwModel];
  switch (VariantRuleOf(dwModel)) {
    case EVariantRule::Single:
      return dwBase;
    case EVariantRule::TwoPlain:
      return dwBase + (dwVariant < 2 ? dwVariant : 0);
    case EVariantRule::SixPlain:
      return dwBase + (dwVariant < 6 ? dwVariant : 0);
    case EVariantRule::ZeroOr3To5:
      // Variants 1 and 2 fall back to the base. For model 47 (base 118), variant 3 gives 119 and
      // variant 5 gives 121.
      return (dwVariant >= 3 && dwVariant <= 5) ? dwBase + dwVariant - 2 : dwBase;
  }
  return dwBase;
}

uint32_t GetWeaponModelFileId(uint32_t w) {
  if (w >= kWeaponModelCount) return kNoActFileId;
  if (w < 54) return 1308 + w;
  if (w >= 180 && w <= 182) return w + 1224;
  if (w >= 183 && w <= 191) return (w - 183) / 3 + 1407;
  if (w == kBannerWeaponModel) return 1410;
  if (w == kFlagWeaponModelA || w == kFlagWeaponModelB) return w + 1218;
  // Only 54 to 179 get here. Integer division puts three numbers on one file: 54 to 56 give 1362,
  // and 179 gives 41 + 1362 = 1403, just below weapon 180's 1404.
  return (w - 54) / 3 + 1362;
}

uint32_t GetWeaponTextureKey(uint32_t dwModel, uint32_t dwVariant) {
  if (dwModel >= kWeaponModelCount) return kNoActTextureKey;
  if (dwModel == kBannerWeaponModel) return dwVariant < kBannerDesignCount ? 192 + dwVariant : kNoActTextureKey;
  // A flag cannot use its own number as key, because 193 and 194 are banner designs 1 and 2.
  // Designs fill 192 to 209, the flags 210 to 212 and 213 to 215.
  if (dwModel == kFlagWeaponModelA) return dwVariant < kSideColourCount ? 210 + dwVariant : kNoActTextureKey;
  if (dwModel == kFlagWeaponModelB) return dwVariant < kSideColourCount ? 213 + dwVariant : kNoActTextureKey;
  return dwModel;
}

uint32_t GetWeaponTextureFileId(uint32_t k) {
  if (k >= kWeaponTextureKeyCount) return kNoActFileId;
  if (k < 54) return 1413 + k;
  if (k >= 180 && k <= 182) return k + 1329;
  if (k >= 192) return k + 1323;
  // Keys 183 to 185 share 1512 and 189 to 191 share 1514, right before the 1515 of key 192.
  if (k >= 183 && k <= 191) return (k - 183) / 3 + 1512;
  return (k - 54) / 3 + 1467;
}
