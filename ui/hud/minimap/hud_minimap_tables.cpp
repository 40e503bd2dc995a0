#include "ui/hud/minimap/hud_minimap_tables.h"

#include <cstddef>

namespace {

// Every stage's page is laid out alike: the background from texel (0, 0) at its map
// size, the overlays as 64 x 64 cells in the two columns right of the widest map, the
// base icons as 16 x 16 cells in a row below the tallest one.
constexpr uint16_t kTableOverlayCell = 64;
constexpr uint16_t kTableOverlayColumnX = 384;
constexpr uint16_t kTableIconCell = 16;
constexpr uint16_t kTableIconRowY = 448;

// Stage 7's overlays move between two places: position A, the in-between picture and
// position B, each a group of as many entries as the stage has overlays.
constexpr int32_t kTableMovingStage = 7;

struct S_MINIMAP_TABLES {
  std::array<S_UI_ATLAS_ENTRY, kMinimapPictureCount> pictures{};
  std::array<S_MINIMAP_POINT, kMinimapPictureCount> positions{};
};

// Map positions are 4 x a whole number of texels.
constexpr float TableTexel4(int32_t n) { return 4.0f * static_cast<float>(n); }

constexpr S_MINIMAP_TABLES BuildMinimapTables() {
  S_MINIMAP_TABLES t{};
  for (int32_t s = 0; s < static_cast<int32_t>(kMinimapStageCount); ++s) {
    const S_MINIMAP_STAGE_ROW& row = g_MinimapStages[s];
    const int32_t nEnd = s + 1 < static_cast<int32_t>(kMinimapStageCount) ? g_MinimapStages[s + 1].m_nBackground
                                                                          : static_cast<int32_t>(kMinimapPictureCount);
    const int32_t nW4 = static_cast<int32_t>(row.m_fMapWidth) / 4;
    const int32_t nH4 = static_cast<int32_t>(row.m_fMapHeight) / 4;
    for (int32_t i = row.m_nBackground; i < nEnd; ++i) {
      S_UI_ATLAS_ENTRY& e = t.pictures[static_cast<size_t>(i)];
      S_MINIMAP_POINT& p = t.positions[static_cast<size_t>(i)];
      e.wPage = 0;
      e.wId = static_cast<uint16_t>(i - row.m_nBackground);
      e.wPageWidth = kMinimapPageSize;
      e.wPageHeight = kMinimapPageSize;
      if (i == row.m_nBackground) {
        e.wWidth = static_cast<uint16_t>(row.m_fMapWidth);
        e.wHeight = static_cast<uint16_t>(row.m_fMapHeight);
        p = {0.0f, 0.0f};
      } else if (i < row.m_nFirstBase) {
        const int32_t j = i - row.m_nFirstOverlay;
        e.wX = static_cast<uint16_t>(kTableOverlayColumnX + kTableOverlayCell * (j % 2));
        e.wY = static_cast<uint16_t>(kTableOverlayCell * (j / 2));
        e.wWidth = kTableOverlayCell;
        e.wHeight = kTableOverlayCell;
        if (s == kTableMovingStage) {
          const int32_t nGroup = j / row.m_nOverlays;  // 0 A, 1 in between, 2 B
          const int32_t k = j % row.m_nOverlays;
          p = {TableTexel4(4 + 14 * k), TableTexel4(12 + 16 * nGroup)};
        } else {
          p = {TableTexel4(12 + 20 * j), TableTexel4(20)};
        }
      } else {
        const int32_t k = i - row.m_nFirstBase;
        e.wX = static_cast<uint16_t>(kTableIconCell * k);
        e.wY = kTableIconRowY;
        e.wWidth = kTableIconCell;
        e.wHeight = kTableIconCell;
        p = {TableTexel4(6 + (k % 5) * ((nW4 - 12) / 4)), TableTexel4(6 + (k / 5) * ((nH4 - 12) / 4))};
      }
    }
  }
  return t;
}

constexpr S_MINIMAP_TABLES kTableTables = BuildMinimapTables();

}  // namespace

const std::array<S_UI_ATLAS_ENTRY, kMinimapPictureCount> g_MinimapPictures = kTableTables.pictures;
const std::array<S_MINIMAP_POINT, kMinimapPictureCount> g_MinimapPositions = kTableTables.positions;
