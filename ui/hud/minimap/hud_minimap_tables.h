// The minimap's constant tables: one row per stage, and the pictures of every stage's
// minimap pack (background, gimmick overlays, base icons) with where each lies on its
// map. A stage's entries follow one another: background, overlays, bases.
#pragma once

#include <array>
#include <cstdint>

#include "ui/draw/ui_atlas.h"

constexpr uint32_t kMinimapStageCount = 23;
constexpr uint32_t kMinimapPictureCount = 272;
// Archive file of stage 0's pack ("ui/minimap/mm00.lzp"); stage s is this + s.
constexpr uint32_t kMinimapFirstFileId = 155;
// The pack's one page, and the texels of the render target the picture is painted into.
constexpr uint32_t kMinimapPageSize = 512;
// World units to map texels.
constexpr float kMinimapWorldScale = 0.004f;

struct S_MINIMAP_STAGE_ROW {
  int32_t m_nOverlays;
  int32_t m_nBases;
  int32_t m_nBackground;
  int32_t m_nFirstOverlay;
  int32_t m_nFirstBase;
  float m_fMapWidth;  // map texels
  float m_fMapHeight;
};

struct S_MINIMAP_POINT {
  float x;
  float y;
};

inline constexpr S_MINIMAP_STAGE_ROW g_MinimapStages[kMinimapStageCount] = {
    {2, 12, 0, 1, 3, 256, 256},        {0, 12, 15, 16, 16, 320, 320},     {1, 10, 28, 29, 30, 256, 256},
    {1, 9, 40, 41, 42, 320, 320},      {0, 11, 51, 52, 52, 320, 384},     {0, 14, 63, 64, 64, 256, 320},
    {0, 9, 78, 79, 79, 320, 320},      {5, 10, 88, 89, 104, 320, 320},    {0, 20, 114, 115, 115, 320, 320},
    {0, 11, 135, 136, 136, 320, 256},  {2, 12, 147, 148, 150, 320, 320},  {0, 12, 162, 163, 163, 320, 320},
    {1, 8, 175, 176, 177, 320, 256},   {1, 12, 185, 186, 187, 320, 384},  {1, 9, 199, 200, 201, 320, 320},
    {0, 12, 210, 211, 211, 256, 256},  {0, 15, 223, 224, 224, 320, 320},  {0, 19, 239, 240, 240, 384, 320},
    {0, 0, 259, 260, 260, 128, 128},   {0, 0, 260, 261, 261, 128, 128},   {0, 8, 261, 262, 262, 256, 256},
    {0, 0, 270, 271, 271, 256, 320},   {0, 0, 271, 272, 272, 128, 128},
};
// Page 0 of the stage's pack; ids count from 0 within each stage.
extern const std::array<S_UI_ATLAS_ENTRY, kMinimapPictureCount> g_MinimapPictures;
// The top-left corner of each picture on its map, in map texels (backgrounds at 0, 0).
extern const std::array<S_MINIMAP_POINT, kMinimapPictureCount> g_MinimapPositions;

// The stage's row; null for a stage outside 0 to 22.
inline const S_MINIMAP_STAGE_ROW* FindMinimapStage(int32_t nStage) {
  return nStage >= 0 && nStage < static_cast<int32_t>(kMinimapStageCount) ? &g_MinimapStages[nStage] : nullptr;
}
