// The atlases of the free mode's scenario select ("ui/snsel_r.lzp"), the save and load
// screen's pack and the campaign ending's ("ui/stend_r.lzp"). The sample data's builder
// paints packs after them.
#pragma once

#include <cstdint>

#include "ui/draw/ui_atlas.h"

constexpr uint32_t kSnSelAtlasEntryCount = 23;
// 0 background, 1 + b the picture of battle b (0 to 18), 20 the battles' header strip
// (19 cells of 392 x 40 in one column), 21 title, 22 the level stars (seven cells of
// 24 x 32 in one row: six lit, the unlit last).
extern const S_UI_ATLAS_ENTRY g_SnSelAtlas[kSnSelAtlasEntryCount];
constexpr uint32_t kSnSelPictureEntry = 1;
constexpr uint32_t kSnSelHeaderEntry = 20;
constexpr uint32_t kSnSelTitleEntry = 21;
constexpr uint32_t kSnSelStarEntry = 22;

constexpr uint32_t kSaveLoadAtlasEntryCount = 22;
// 0 background, 1 title strip (cell 0 save, cell 1 load), 2 empty-slot plate, 3 + c the
// plate image of story character c (320 x 120 cells of one 1024 x 2048 page), 20 the
// stage strip (six cells of 152 x 32 in one column), 21 the battle-name strip (19 cells
// of 256 x 32 in one column).
extern const S_UI_ATLAS_ENTRY g_SaveLoadAtlas[kSaveLoadAtlasEntryCount];
constexpr uint32_t kSaveLoadTitleEntry = 1;
constexpr uint32_t kSaveLoadEmptyEntry = 2;
constexpr uint32_t kSaveLoadPlateEntry = 3;
constexpr uint32_t kSaveLoadStageEntry = 20;
constexpr uint32_t kSaveLoadBattleEntry = 21;

constexpr uint32_t kCamEndAtlasEntryCount = 8;
// 0 background, 1 title, 2 the battle numbers (six cells in one column), 3 the rank
// pictures (16 cells in one column), 4 the labels (points, KOs, time, difficulty in one
// column), 5 the medals (lit, unlit in one row), 6 the arrows (left, right in one row),
// 7 the stage names (24 cells of 256 x 40 in four columns and six rows).
extern const S_UI_ATLAS_ENTRY g_CamEndAtlas[kCamEndAtlasEntryCount];
constexpr uint32_t kCamEndTitleEntry = 1;
constexpr uint32_t kCamEndNumberEntry = 2;
constexpr uint32_t kCamEndRankEntry = 3;
constexpr uint32_t kCamEndLabelEntry = 4;
constexpr uint32_t kCamEndMedalEntry = 5;
constexpr uint32_t kCamEndArrowEntry = 6;
constexpr uint32_t kCamEndStageEntry = 7;
