/*
 * Lays out a fixed list of texel rectangles on sheet pages and gives each a paint colour;
 * separately, it tells into how many cells an atlas entry is divided. The list is built on the
 * first request and shared by later ones. A piece is known by its position there, which also feeds
 * its colour, so a row inserted in the middle shifts the colours of the ordinary pieces after it.
 * Two pieces are coloured by name instead.
 */
#include "tools/sample/front/sample_ui_pieces.h"

#include <string_view>
#include <vector>

#include "tools/sample/front/sample_block_page.h"

namespace tools {

namespace {

constexpr uint16_t k26 = 26, k28 = 28;

std::vector<S_SAMPLE_SHEET_PIECE> MakePieces() {
  std::vector<S_SAMPLE_SHEET_PIECE> a;
  auto page26 = [&](uint16_t x, uint16_t y, uint16_t w, uint16_t h, const char* psz) {
    a.push_back({k26, x, y, w, h, 1024, 1024, psz});
  };
  auto page28 = [&](uint16_t x, uint16_t y, uint16_t w, uint16_t h, const char* psz) {
    a.push_back({k28, x, y, w, h, 1024, 2048, psz});
  };
  // Page 26.
  page26(392, 928, 32, 32, "effect back");
  for (uint16_t i = 1; i <= 5; ++i) page26(static_cast<uint16_t>(392 + 32 * i), 928, 32, 32, "effect icon");
  for (uint16_t p = 0; p < 2; ++p) page26(static_cast<uint16_t>(184 + 48 * p), 936, 48, 64, "horse marker");
  page26(608, 988, 32, 32, "scenario mark, unlit");
  page26(640, 988, 32, 32, "scenario mark, lit");
  page26(344, 1018, 48, 4, "set list row bar");
  page26(384, 736, 96, 48, "list plate row");
  page26(384, 784, 96, 48, "list plate row glow");
  // Page 28.
  page28(1010, 0, 4, 52, "command row base");
  page28(800, 864, 96, 32, "skill list label A");
  page28(800, 896, 96, 32, "skill list label B");
  page28(616, 1792, 160, 40, "score label, record");
  page28(616, 1832, 160, 40, "score label, this run");
  page28(512, 1680, 254, 112, "menu header strip");
  // Six icons to a row from y 916: icon 49 falls in column 1 of row 8, at (80, 1556).
  for (uint16_t i = 0; i < 50; ++i) {
    page28(static_cast<uint16_t>(i % 6 * 80), static_cast<uint16_t>(916 + i / 6 * 80), 80, 80, "skill icon");
  }
  page28(776, 1760, 88, 88, "skill tree special ring");
  page28(904, 1976, 48, 48, "skill tree learnable ring");
  page28(760, 664, 40, 40, "skill tree sparkle");
  page28(616, 1912, 128, 128, "skill tree cursor");
  page28(256, 1680, 256, 32, "skill points label");
  page28(760, 728, 24, 24, "skill tree frame");
  page28(480, 1584, 400, 96, "level-up banner");
  page28(776, 1872, 128, 128, "struggle gauge spark");
  page28(768, 1680, 104, 48, "base panel ornament");
  // Page 25: the notice word pieces fill its top; page 33 the ring selector's word
  // cells (4 across, 64 x 184) and the chosen word's frame; page 34 its pictures
  // (2 across, 4 down, 256 x 256).
  a.push_back({25, 0, 0, 256, 416, 256, 512, "notice word pieces"});
  // Ten rows of four: cell 39 sits at (192, 1656) and ends at y 1840, where the chosen frame's row
  // starts. The casts are needed because the arithmetic yields int, which a braced list refuses to
  // narrow to uint16_t.
  for (uint16_t k = 0; k < 40; ++k) {
    a.push_back({33, static_cast<uint16_t>(k % 4 * 64), static_cast<uint16_t>(k / 4 * 184), 64, 184, 256, 2048,
                 "ring selector word"});
  }
  a.push_back({33, 64, 1840, 64, 184, 256, 2048, "ring selector chosen frame"});
  for (uint16_t k = 0; k < 8; ++k) {
    a.push_back({34, static_cast<uint16_t>(k % 2 * 256), static_cast<uint16_t>(k / 2 * 256), 256, 256, 512, 1024,
                 "ring selector picture"});
  }
  return a;
}

}  // namespace

std::span<const S_SAMPLE_SHEET_PIECE> SampleSheetPieces() {
  // Built once and not changed afterwards, so the returned span stays valid until static objects
  // are destroyed.
  static const std::vector<S_SAMPLE_SHEET_PIECE> s_aPieces = MakePieces();
  return s_aPieces;
}

uint32_t SampleSheetPieceColour(uint32_t k) {
  // k must be below the list's length; the span's indexing does not report a larger one.
  const S_SAMPLE_SHEET_PIECE& piece = SampleSheetPieces()[k];
  // Comparing as string_view matches the text rather than the pointer, so renaming either piece in
  // the list must be repeated here.
  const std::string_view sName = piece.pszName;
  // The command rows' base lies under their words: a dark band. The menu header strip
  // lies over the top row of a menu: a faint tint.
  if (sName == "command row base") return 0xC0181410u;
  if (sName == "menu header strip") return 0x40406080u;
  return SampleIdColour(900 + k);
}

S_SAMPLE_ICON_GRID SampleIconGridOf(uint32_t dwEntry) {
  struct S_ROW {
    uint32_t dwEntry, dwColumns, dwRows;
  };
  constexpr S_ROW kGrids[] = {{30, 1, 5},  {31, 4, 1},   {33, 3, 1},  {53, 1, 2},  {54, 2, 1},  {55, 3, 1},
                              {56, 1, 3},  {57, 2, 1},   {59, 5, 1},  {60, 3, 1},  {62, 10, 1}, {68, 8, 2},
                              {73, 1, 8},  {74, 1, 8},   {93, 10, 1}, {101, 4, 1}, {115, 1, 3}, {116, 1, 3},
                              {117, 1, 6}, {138, 8, 8},  {139, 4, 16}, {141, 5, 3}, {144, 4, 11}, {145, 1, 19}};
  // Entry 68, for instance, gives 8 columns by 2 rows; an entry not in the table falls through to
  // one whole cell.
  for (const S_ROW& row : kGrids) {
    if (row.dwEntry == dwEntry) return {row.dwColumns, row.dwRows};
  }
  return {1, 1};
}

}  // namespace tools
