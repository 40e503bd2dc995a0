// The atlas tables of the front-end screens' own texture packs: the title sheet, the
// game-over and background pictures, the staff roll and the options screen. The screens
// cut their pictures with them and the sample-data builder sizes and paints the packs'
// pages after them.
#pragma once

#include <cstdint>

#include "ui/draw/ui_atlas.h"

// Archive files of the packs.
constexpr uint32_t kTitlePackFileId = 28;      // "ui/title_r.lzp"
constexpr uint32_t kGameoverPackFileId = 35;   // "ui/gameover_r.lzp"
constexpr uint32_t kStaffRollPackFileId = 44;  // "ui/staff_r.lzp"
constexpr uint32_t kDisplayBgPackFileId = 46;  // "ui/displaybg.lzp"

// Title sheet: 0 to 2 the wide background layers, 3 the small tiled layer, 4 + id the
// entry pictures, 12 the press-start caption, 13 the darkening, 14 the ring highlight,
// 15 the continue panel's frame piece, 16 the sub-menu's background, 17 the description
// lines (one cell per entry id, eight rows), 18 the description bar, 19 the sub-menu's
// two options (two rows), 20 the sub-menu cursor, 21 the description shine, 22 + 2 id
// and 23 + 2 id the ring plates of entry id, 38, 39 and 42 the flare elements, 40 the
// difficulty strip (five rows), 41 the stage names (a 4 x 6 grid of cells).
constexpr uint32_t kTitleAtlasEntryCount = 43;
extern const S_UI_ATLAS_ENTRY g_TitleAtlas[kTitleAtlasEntryCount];
constexpr uint32_t kTitlePageCount = 10;

// The game-over and background pictures: one entry each, 1280 x 720 on a 2048 x 1024
// page.
extern const S_UI_ATLAS_ENTRY g_GameoverAtlas[1];
extern const S_UI_ATLAS_ENTRY g_DisplayBgAtlas[1];

// Staff roll: entry n on page n; 0 to 10 the credit pages, 11 to 14 the skies, 15 the
// logo, 16 to 18 the particles, 19 and 20 the flare elements, 21 the sun's core, 22 its
// halo.
constexpr uint32_t kStaffAtlasEntryCount = 23;
extern const S_UI_ATLAS_ENTRY g_StaffAtlas[kStaffAtlasEntryCount];

constexpr uint32_t kOptionPackFileId = 37;  // "ui/option_r.lzp"
// Options: 0 background picture, 1 pulsing overlay, 2 scrolling overlay, 3 page titles (one
// column of 6 cells), 4 the value gauge (the empty bar above the full one, 40 texels
// each), 5 and 6 the row labels (37 rows of 44 texels, normal and highlighted), 7 and 8
// the 7-word value strip, 9 and 10 the 20-word value strip (32 texels a word, normal
// and selected), 11 the now-playing icon (8 pictures of 56 texels side by side).
constexpr uint32_t kOptionAtlasEntryCount = 12;
extern const S_UI_ATLAS_ENTRY g_OptionAtlas[kOptionAtlasEntryCount];

constexpr uint32_t kOptionLabelRows = 37;
constexpr uint32_t kOptionTitleCells = 6;
constexpr uint32_t kOptionIconPictures = 8;
