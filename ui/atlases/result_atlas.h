// The texture pack of the battle result screen ("ui/result_r.lzp", archive file 34):
// the page titles (five rows of 680 x 64, one per page) and the labels of the tally
// rows (ten rows of 256 x 32).
#pragma once

#include <cstdint>

#include "ui/draw/ui_atlas.h"

constexpr uint32_t kResultPackFileId = 34;
constexpr uint32_t kResultAtlasEntryCount = 2;
constexpr uint32_t kResultTitleRows = 5;
constexpr uint32_t kResultLabelRows = 10;
inline constexpr S_UI_ATLAS_ENTRY g_ResultAtlas[kResultAtlasEntryCount] = {
    {0, 0, 0, 0, 680, 320, 1024, 512},  // page titles
    {1, 1, 0, 0, 256, 320, 256, 512},   // tally labels
};
