// The camp's atlas: where each picture of the camp's texture pack ("ui/camp_r.lzp",
// archive file 40) lies. Entries: 0 the backdrop, 1 and 2 the top menu's entry images
// (seven rows each: officers, horses, the four sub-menu kinds from row 3), 3 the
// sound-list category headers, 4 the title strip (eight cells), 5 the movie cursor's
// pieces, 6 a movie cell's back plate, 7 + w the picture of weapon w (0 to 122, three to
// a page on pages 3 to 43), 130 + s the movie thumbnails (0 to 170, page 44; 300 is the
// locked picture). The sample data's builder paints the pack after this table.
#pragma once

#include <array>
#include <cstdint>

#include "ui/draw/ui_atlas.h"

constexpr uint32_t kCampPackFileId = 40;  // "ui/camp_r.lzp"
constexpr uint32_t kCampAtlasEntryCount = 301;
constexpr uint32_t kCampAtlasBackdrop = 0;
constexpr uint32_t kCampAtlasMenuImages = 1;
constexpr uint32_t kCampAtlasMenuImagesOther = 2;
constexpr uint32_t kCampAtlasSoundHeaders = 3;
constexpr uint32_t kCampAtlasTitles = 4;
constexpr uint32_t kCampAtlasMoviePieces = 5;
constexpr uint32_t kCampAtlasMoviePlate = 6;
constexpr uint32_t kCampAtlasWeaponFirst = 7;
constexpr uint32_t kCampAtlasWeaponCount = 123;  // weapons 123 and above have no picture
constexpr uint32_t kCampAtlasThumbnailFirst = 130;
constexpr uint32_t kCampAtlasLocked = 300;
constexpr uint32_t kCampMenuImageRows = 7;
constexpr uint32_t kCampTitleCells = 8;

extern const std::array<S_UI_ATLAS_ENTRY, kCampAtlasEntryCount> g_CampAtlas;

// The picture entry of weapon id w, or null for an id without a picture (123 and above:
// their entries would be the movie thumbnails').
const S_UI_ATLAS_ENTRY* GetCampWeaponPicture(uint32_t dwWeaponId);
