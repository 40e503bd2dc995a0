// The atlases of the story mode's screens: the campaign select's pack
// ("ui/stsel_r.lzp"), the character select's ("ui/charasel_r.lzp") and the narration's
// pack ("ui/narration/narration_r.lzp"). The sample data's builder paints packs after
// them.
#pragma once

#include <cstdint>

#include "ui/draw/ui_atlas.h"

constexpr uint32_t kCamSelAtlasEntryCount = 37;
// 0 background, 1 title, 2k + 2 and 2k + 3 campaign k's second image and portrait, 36
// the carousel's backdrop; entry k on page k.
extern const S_UI_ATLAS_ENTRY g_CamSelAtlas[kCamSelAtlasEntryCount];

constexpr uint32_t kCharaSelAtlasEntryCount = 43;
// 0 background, 1 title, c + 2 the portrait of character c (680 x 512, six to a page in
// three columns and two rows, pages 2 to 8).
extern const S_UI_ATLAS_ENTRY g_CharaSelAtlas[kCharaSelAtlasEntryCount];

constexpr uint32_t kNarrationAtlasEntryCount = 8;
// 0 map, 1 spotlight, 2 title, 3 name plates, 4 pointer, 5 ring, 6 trail dot, 7 side panel.
extern const S_UI_ATLAS_ENTRY g_NarrationAtlas[kNarrationAtlasEntryCount];
