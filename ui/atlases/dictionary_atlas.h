// The dictionary atlas: where each picture of the dictionary's texture pack
// ("ui/dictionary_r.lzp", archive file 39) lies. Row r (1..158) is entry r - 1; the
// rows by use: 1 and 2 the top-menu items and the menu-frame titles, 4 the top-menu
// header, 9 to 18 the person strip's tabs, faction labels and buttons, the link list's
// header, the bobbing arrows, the map marker and ring, 19 to 44 the map regions, 45 to
// 48 the faction emblems, 52 to 92 the officer portraits, 93 to 115 the page view's
// portraits, 116 to 138 its banners, 139 to 158 the picture entries' pictures (158 is
// the bare map). The pack's texture sizes come from the same description, so the
// sample pack and the table agree.
#pragma once

#include <cstdint>

#include "ui/draw/ui_atlas.h"

constexpr uint32_t kDictionaryAtlasRows = 158;
constexpr uint32_t kDictionaryPackTextures = 30;

// Row r (1..158); a row outside the table gives row 1.
const S_UI_ATLAS_ENTRY& DictionaryAtlasRow(uint32_t dwRow);

// Texel size of texture k of the pack (0 the full-screen backdrop page).
void GetDictionaryPackTextureSize(uint32_t dwTexture, uint32_t* pdwWidth, uint32_t* pdwHeight);
