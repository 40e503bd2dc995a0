/*
 * Computes the dictionary's picture table at compile time, with single rows listed and regular
 * groups worked out from their grids. Page sizes come from one function that serves both the table
 * and the callers asking for texture sizes, so the two cannot drift apart. Checks on sample rows
 * stop the build if the layout arithmetic changes them.
 */
#include "ui/atlases/dictionary_atlas.h"

#include <array>

namespace {

struct S_PAGE_SIZE {
  uint16_t wWidth, wHeight;
};

// There is no range check: any number not listed, even one past the pack, gets the banner size.
constexpr S_PAGE_SIZE PageSize(uint32_t dwTexture) {
  if (dwTexture == 0) return {2048, 1024};  // the backdrop
  if (dwTexture == 1 || dwTexture == 29) return {1024, 512};
  if (dwTexture == 2) return {1024, 1024};
  if (dwTexture == 3) return {2048, 2048};
  if (dwTexture == 4 || dwTexture == 5) return {2048, 1024};
  return {1024, 256};  // the banners, one a texture
}

// The map regions' pieces on texture 2 (rows 19 to 44).
constexpr uint16_t kRegion[26][4] = {
    {976, 264, 32, 32},  {952, 736, 64, 32}, {992, 360, 32, 32}, {976, 160, 32, 40}, {952, 768, 56, 24},
    {976, 200, 32, 40},  {992, 448, 32, 24}, {976, 128, 40, 32}, {976, 96, 40, 32},  {952, 704, 64, 32},
    {864, 576, 56, 40},  {992, 496, 32, 24}, {1008, 184, 16, 16}, {488, 872, 80, 48}, {952, 640, 64, 64},
    {1008, 160, 16, 24}, {992, 424, 32, 24}, {992, 328, 32, 32}, {976, 240, 48, 24}, {976, 0, 48, 48},
    {1000, 520, 24, 24}, {976, 48, 40, 48},  {992, 472, 32, 24}, {1000, 544, 24, 24}, {952, 576, 72, 64},
    {864, 520, 136, 56},
};

constexpr S_UI_ATLAS_ENTRY Row(uint32_t dwRow, uint32_t dwTexture, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  const S_PAGE_SIZE page = PageSize(dwTexture);
  return {static_cast<uint16_t>(dwTexture), static_cast<uint16_t>(dwRow), static_cast<uint16_t>(x),
          static_cast<uint16_t>(y),         static_cast<uint16_t>(w),     static_cast<uint16_t>(h),
          page.wWidth,                      page.wHeight};
}

// Expects r from 1 to 158. Rows that no case or range takes fall through to the last return, which
// is meant for 154 to 157 alone, so a new row needs its own branch before it.
constexpr S_UI_ATLAS_ENTRY MakeRow(uint32_t r) {
  switch (r) {
    case 1: return Row(1, 1, 680, 0, 320, 220);
    case 2: return Row(2, 1, 0, 0, 680, 384);
    case 3: return Row(3, 1, 0, 384, 256, 128);
    case 4: return Row(4, 2, 0, 0, 320, 220);
    case 9: return Row(9, 2, 320, 0, 56, 320);
    case 10: return Row(10, 2, 376, 0, 56, 320);
    case 11: return Row(11, 2, 432, 0, 64, 200);
    case 12: return Row(12, 2, 496, 0, 64, 200);
    case 13: return Row(13, 2, 200, 872, 288, 48);
    case 14: return Row(14, 2, 560, 0, 96, 40);
    case 15: return Row(15, 2, 992, 392, 32, 32);
    case 16: return Row(16, 2, 992, 296, 32, 32);
    case 17: return Row(17, 2, 656, 0, 96, 48);
    case 18: return Row(18, 2, 752, 0, 96, 48);
    case 52: return Row(52, 3, 1320, 1728, 264, 224);
    case 158: return Row(158, 29, 0, 0, 192, 160);  // the bare map
    default: break;
  }
  // Four rows stacked 40 texels apart: row 6 lies at y 264.
  if (r >= 5 && r <= 8) return Row(r, 2, 0, 224 + 40 * (r - 5), 64, 32);
  if (r >= 19 && r <= 44) {
    const uint16_t* p = kRegion[r - 19];
    return Row(r, 2, p[0], p[1], p[2], p[3]);
  }
  // Runs from right to left: row 45 is at x 1848 and row 48 at x 1512.
  if (r >= 45 && r <= 48) return Row(r, 3, 1848 - 112 * (r - 45), 1208, 112, 104);
  if (r >= 49 && r <= 51) return Row(r, 3, 1848 + 64 * (r - 49), 800, 64, 64);
  // Seven portraits to a line: row 60 starts the second line at x 0, y 224. Row 92 ends at y 1344,
  // where the larger portraits of rows 93 to 97 begin.
  if (r >= 53 && r <= 92) return Row(r, 3, 264 * ((r - 53) % 7), 224 * ((r - 53) / 7), 264, 224);
  if (r >= 93 && r <= 97) {
    const uint32_t i = r - 93;
    // Three pictures on the upper line and two below: row 96 has i = 3 and lies at x 0, y 1648.
    return Row(r, 3, 512 * (i < 3 ? i : i - 3), i < 3 ? 1344 : 1648, 512, 304);
  }
  if (r >= 98 && r <= 115) {
    // Nine pictures to a texture, four to a line: row 106 is the last on texture 4 at x 0, y 608,
    // and row 107 starts texture 5 at its corner.
    const uint32_t i = (r - 98) % 9;
    return Row(r, r < 107 ? 4 : 5, 512 * (i % 4), 304 * (i / 4), 512, 304);
  }
  // Each banner has its own texture, from 6 for row 116 to 28 for row 138.
  if (r >= 116 && r <= 138) return Row(r, 6 + (r - 116), 0, 0, 984, 248);
  if (r >= 139 && r <= 153) {
    const uint32_t i = r - 139;
    // The bands are not in order of height on the page: rows 139 to 143 lie at y 384, 144 to 148
    // at 160 and 149 to 153 at 272. The band at 160 starts just under the bare map.
    constexpr uint32_t kBand[3] = {384, 160, 272};
    return Row(r, 29, 192 * (i % 5), kBand[i / 5], 192, 112);
  }
  // Rows 154 to 157: the band beside the map.
  return Row(r, 29, 192 * (r - 153), 0, 192, 112);
}

constexpr std::array<S_UI_ATLAS_ENTRY, kDictionaryAtlasRows> MakeAtlas() {
  std::array<S_UI_ATLAS_ENTRY, kDictionaryAtlasRows> a{};
  // Rows count from 1 and the array from 0; each entry's id keeps the row number.
  for (uint32_t r = 1; r <= kDictionaryAtlasRows; ++r) a[r - 1] = MakeRow(r);
  return a;
}

constexpr std::array<S_UI_ATLAS_ENTRY, kDictionaryAtlasRows> kAtlas = MakeAtlas();

constexpr bool Same(const S_UI_ATLAS_ENTRY& e, std::array<uint16_t, 8> v) {
  return e.wPage == v[0] && e.wId == v[1] && e.wX == v[2] && e.wY == v[3] && e.wWidth == v[4] && e.wHeight == v[5] &&
         e.wPageWidth == v[6] && e.wPageHeight == v[7];
}
// These pin single rows and the first row of some groups; a deliberate move of one of them must be
// made here as well.
static_assert(Same(kAtlas[0], {1, 1, 680, 0, 320, 220, 1024, 512}));
static_assert(Same(kAtlas[1], {1, 2, 0, 0, 680, 384, 1024, 512}));
static_assert(Same(kAtlas[12], {2, 13, 200, 872, 288, 48, 1024, 1024}));
static_assert(Same(kAtlas[44], {3, 45, 1848, 1208, 112, 104, 2048, 2048}));
static_assert(Same(kAtlas[51], {3, 52, 1320, 1728, 264, 224, 2048, 2048}));
static_assert(Same(kAtlas[138], {29, 139, 0, 384, 192, 112, 1024, 512}));

}  // namespace

const S_UI_ATLAS_ENTRY& DictionaryAtlasRow(uint32_t dwRow) {
  return dwRow >= 1 && dwRow <= kDictionaryAtlasRows ? kAtlas[dwRow - 1] : kAtlas[0];
}

// Both pointers are written without a check, so neither may be null.
void GetDictionaryPackTextureSize(uint32_t dwTexture, uint32_t* pdwWidth, uint32_t* pdwHeight) {
  const S_PAGE_SIZE page = PageSize(dwTexture);
  *pdwWidth = page.wWidth;
  *pdwHeight = page.wHeight;
}
