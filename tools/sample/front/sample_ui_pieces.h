// The pictures of the common UI sheet that the game reads by texels rather than through
// an atlas entry (effect icons, horse markers, list plate rows, skill icons, the menu
// header strip, the ring selector's pictures and the like), where it reads them. The
// sample sheet paints each one like an entry so a screen shows which picture it cut.
// Pictures read by texels inside an atlas entry (the speaker window frame inside its
// entry, the progress bar, the window frame corners...) are painted with their entry
// and are not listed.
#pragma once

#include <cstdint>
#include <span>

namespace tools {

struct S_SAMPLE_SHEET_PIECE {
  uint16_t wPage;
  uint16_t wX, wY, wWidth, wHeight;    // texels
  uint16_t wPageWidth, wPageHeight;    // the page's size as the reader takes it
  const char* pszName;
};

std::span<const S_SAMPLE_SHEET_PIECE> SampleSheetPieces();

// The colour piece k of that list is painted in.
uint32_t SampleSheetPieceColour(uint32_t k);

// The grid of cells an atlas entry of the common sheet is read as (1 x 1: whole).
struct S_SAMPLE_ICON_GRID {
  uint32_t dwColumns, dwRows;
};
S_SAMPLE_ICON_GRID SampleIconGridOf(uint32_t dwEntry);

}  // namespace tools
