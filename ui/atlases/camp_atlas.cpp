/*
 * Computes the camp's picture table from a few fixed entries and two regular grids, weapons and
 * thumbnails. Together they fill every index once, and each entry's id equals its index.
 */
#include "ui/atlases/camp_atlas.h"

#include <array>

namespace {

// Takes the id before the page, while the record stores the page first. The casts are needed
// because braces refuse narrowing.
constexpr S_UI_ATLAS_ENTRY CampEntry(uint32_t id, uint32_t page, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                                     uint32_t pw, uint32_t ph) {
  return {static_cast<uint16_t>(page), static_cast<uint16_t>(id), static_cast<uint16_t>(x), static_cast<uint16_t>(y),
          static_cast<uint16_t>(w),    static_cast<uint16_t>(h),  static_cast<uint16_t>(pw), static_cast<uint16_t>(ph)};
}

constexpr std::array<S_UI_ATLAS_ENTRY, kCampAtlasEntryCount> BuildCampAtlas() {
  std::array<S_UI_ATLAS_ENTRY, kCampAtlasEntryCount> a{};
  a[0] = CampEntry(0, 0, 0, 0, 1280, 720, 2048, 1024);
  a[1] = CampEntry(1, 1, 0, 0, 288, 308, 1024, 512);
  a[2] = CampEntry(2, 1, 288, 0, 288, 308, 1024, 512);
  a[3] = CampEntry(3, 1, 576, 0, 144, 128, 1024, 512);
  a[4] = CampEntry(4, 2, 0, 0, 680, 512, 1024, 512);
  a[5] = CampEntry(5, 2, 872, 0, 40, 40, 1024, 512);
  a[6] = CampEntry(6, 2, 680, 0, 192, 128, 1024, 512);
  for (uint32_t w = 0; w < kCampAtlasWeaponCount; ++w) {
    // Weapon 4 is entry 11, on page 3 + 4 / 3 = 4 at y 168.
    a[kCampAtlasWeaponFirst + w] = CampEntry(kCampAtlasWeaponFirst + w, 3 + w / 3, 0, 168 * (w % 3), 256, 168, 256, 512);
  }
  // The bound is inclusive, so the locked picture takes the last cell: s = 170 lies at x 184 * 5 =
  // 920, y 120 * 15 = 1800.
  for (uint32_t s = 0; s <= kCampAtlasLocked - kCampAtlasThumbnailFirst; ++s) {
    a[kCampAtlasThumbnailFirst + s] =
        CampEntry(kCampAtlasThumbnailFirst + s, 44, 184 * (s % 11), 120 * (s / 11), 184, 120, 2048, 2048);
  }
  return a;
}

}  // namespace

const std::array<S_UI_ATLAS_ENTRY, kCampAtlasEntryCount> g_CampAtlas = BuildCampAtlas();

// Ids from the weapon count on must be refused here, as their index would run into the thumbnails.
const S_UI_ATLAS_ENTRY* GetCampWeaponPicture(uint32_t dwWeaponId) {
  return dwWeaponId < kCampAtlasWeaponCount ? &g_CampAtlas[kCampAtlasWeaponFirst + dwWeaponId] : nullptr;
}
