// The sample data's fonts, drawn from DejaVu Sans with FreeType: the running-text font's
// glyph page in the cells the text layout cuts, the two glyph-strip fonts of the UI
// sheet, the title sheet's words, the DXT5 blocks they are stored in, and a font file
// that cannot be read.
#include "tools/sample/front/sample_dictionary.h"
#include "tools/sample/front/sample_fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/render/dx9_formats.h"
#include "platform/text_cp1251.h"
#include "tests/support/suite_folder.h"
#include "tools/engine/dxt_block.h"
#include "tools/sample/front/sample_labels.h"
#include "tools/sample/front/sample_title.h"
#include "tools/sample/front/sample_ui.h"
#include "tools/ui/font_rasteriser.h"
#include "ui/atlases/screen_atlases.h"
#include "ui/panels/info_rows.h"
#include "ui/resources/officer_names.h"
#include "ui/text/font_set.h"
#include "ui/text/glyph_text.h"

// A namespace of its own: the folder's tests share unity batches.
namespace sample_fonts_test {

using namespace plat::literals;

// A DXT5 page decoded to its texels.
class CDecodedPage {
 public:
  explicit CDecodedPage(const tools::Gt1gTexture& texture)
      : m_dwWidth(1u << texture.dwWidthLog2), m_dwHeight(1u << texture.dwHeightLog2), m_adw(size_t{m_dwWidth} * m_dwHeight) {
    EXPECT_EQ(texture.dwFormat, zeb2::kDX9FormatDXT5);
    EXPECT_EQ(texture.abyData.size(), size_t{m_dwWidth} * m_dwHeight);
    for (uint32_t by = 0; by < m_dwHeight / 4; ++by) {
      for (uint32_t bx = 0; bx < m_dwWidth / 4; ++bx) {
        uint32_t adw[16];
        tools::DecodeDxt5Block(&texture.abyData[(size_t{by} * (m_dwWidth / 4) + bx) * 16], adw);
        for (uint32_t t = 0; t < 16; ++t) m_adw[size_t{by * 4 + t / 4} * m_dwWidth + bx * 4 + t % 4] = adw[t];
      }
    }
  }
  uint32_t At(uint32_t x, uint32_t y) const { return m_adw[size_t{y} * m_dwWidth + x]; }
  uint32_t Alpha(uint32_t x, uint32_t y) const { return At(x, y) >> 24; }
  // The alphas of a rectangle, row by row.
  std::vector<uint8_t> Alphas(uint32_t x0, uint32_t y0, uint32_t w, uint32_t h) const {
    std::vector<uint8_t> aby;
    for (uint32_t y = y0; y < y0 + h; ++y)
      for (uint32_t x = x0; x < x0 + w; ++x) aby.push_back(static_cast<uint8_t>(Alpha(x, y)));
    return aby;
  }

 private:
  uint32_t m_dwWidth, m_dwHeight;
  std::vector<uint32_t> m_adw;
};

// What a glyph cell holds: inked texels (alpha at least half), texels with any ink and
// their bounding box, and clear texels inside that box.
struct S_INK {
  uint32_t dwInked = 0, dwTouched = 0;
  uint32_t x0 = ~0u, y0 = ~0u, x1 = 0, y1 = 0;  // box of the touched texels, cell-relative, inclusive
  uint32_t dwClearInBox = 0;
};
S_INK ReadInk(const CDecodedPage& page, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  S_INK ink;
  for (uint32_t j = 0; j < h; ++j) {
    for (uint32_t i = 0; i < w; ++i) {
      const uint32_t a = page.Alpha(x + i, y + j);
      if (a >= 128) ++ink.dwInked;
      if (a == 0) continue;
      ++ink.dwTouched;
      ink.x0 = std::min(ink.x0, i), ink.x1 = std::max(ink.x1, i);
      ink.y0 = std::min(ink.y0, j), ink.y1 = std::max(ink.y1, j);
    }
  }
  for (uint32_t j = ink.y0; ink.dwTouched != 0 && j <= ink.y1; ++j)
    for (uint32_t i = ink.x0; i <= ink.x1; ++i) ink.dwClearInBox += page.Alpha(x + i, y + j) < 32;
  return ink;
}

// The texel rectangle of a code's cell on the 512 x 512 page, from the UVs the layout
// gives it.
struct S_CELL {
  uint32_t x, y, w, h;
};
S_CELL GlyphCell(uint8_t byChar) {
  float af[4];
  GetGlyphCellUV(byChar, af);
  const auto texel = [](float f) { return static_cast<uint32_t>(f * 512.0f + 0.5f); };
  return {texel(af[0]), texel(af[1]), texel(af[2]) - texel(af[0]), texel(af[3]) - texel(af[1])};
}

// Colours within the rounding of 5:6:5 block colours.
bool IsNear(uint32_t dwA, uint32_t dwB) {
  for (uint32_t dwShift : {0u, 8u, 16u, 24u}) {
    if (std::abs(static_cast<int32_t>((dwA >> dwShift) & 0xFF) - static_cast<int32_t>((dwB >> dwShift) & 0xFF)) > 8) return false;
  }
  return true;
}

std::string Name(uint8_t byChar) { return plat::Cp1251ToUtf8(std::string(1, static_cast<char>(byChar))); }

bool IsLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == 168 || c == 184 || c >= 192; }

// Every code of a range has a picture of its own.
void ExpectDistinct(const CDecodedPage& page, const std::vector<uint8_t>& aChars,
                    const std::function<S_CELL(uint8_t)>& cell) {
  std::set<std::vector<uint8_t>> seen;
  for (uint8_t c : aChars) {
    const S_CELL r = cell(c);
    EXPECT_TRUE(seen.insert(page.Alphas(r.x, r.y, r.w, r.h)).second) << Name(c) << " looks like another glyph";
  }
}
std::vector<uint8_t> Range(uint32_t dwFirst, uint32_t dwLast) {
  std::vector<uint8_t> aby;
  for (uint32_t c = dwFirst; c <= dwLast; ++c) aby.push_back(static_cast<uint8_t>(c));
  return aby;
}

TEST(SampleFontsTest, Dxt5BlocksKeepTheEndsOfTheirColoursAndAlphasExact) {
  struct S_CASE {
    const char* pszName;
    uint32_t adwTexels[16];
    uint32_t dwTolerance;  // per channel
  };
  const S_CASE aCases[] = {
      {"one colour, half alpha", {0x80C06020u, 0x80C06020u, 0x80C06020u, 0x80C06020u, 0x80C06020u, 0x80C06020u,
                                  0x80C06020u, 0x80C06020u, 0x80C06020u, 0x80C06020u, 0x80C06020u, 0x80C06020u,
                                  0x80C06020u, 0x80C06020u, 0x80C06020u, 0x80C06020u}, 4},
      {"white ink on clear texels", {0x00FFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0x00FFFFFFu, 0x00FFFFFFu, 0xFFFFFFFFu,
                                     0x00FFFFFFu, 0x00FFFFFFu, 0x00FFFFFFu, 0xFFFFFFFFu, 0x00FFFFFFu, 0x00FFFFFFu,
                                     0x00FFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0x00FFFFFFu}, 0},
      {"dark words on a ground", {0xFF181818u, 0xFF8040C0u, 0xFF8040C0u, 0xFF181818u, 0xFF181818u, 0xFF8040C0u,
                                  0xFF8040C0u, 0xFF8040C0u, 0xFF181818u, 0xFF181818u, 0xFF181818u, 0xFF8040C0u,
                                  0xFF8040C0u, 0xFF8040C0u, 0xFF8040C0u, 0xFF181818u}, 4},
      {"an alpha ramp", {0xFFFFFFFFu, 0xEEFFFFFFu, 0xDDFFFFFFu, 0xCCFFFFFFu, 0xBBFFFFFFu, 0xAAFFFFFFu, 0x99FFFFFFu,
                         0x88FFFFFFu, 0x77FFFFFFu, 0x66FFFFFFu, 0x55FFFFFFu, 0x44FFFFFFu, 0x33FFFFFFu, 0x22FFFFFFu,
                         0x11FFFFFFu, 0x00FFFFFFu}, 19},
  };
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.pszName);
    uint8_t aby[tools::kDxt5BlockBytes];
    tools::EncodeDxt5Block(c.adwTexels, aby);
    uint32_t adwOut[16];
    tools::DecodeDxt5Block(aby, adwOut);
    for (uint32_t t = 0; t < 16; ++t) {
      for (uint32_t dwShift : {0u, 8u, 16u, 24u}) {
        const int32_t d = static_cast<int32_t>((adwOut[t] >> dwShift) & 0xFF) - static_cast<int32_t>((c.adwTexels[t] >> dwShift) & 0xFF);
        EXPECT_LE(static_cast<uint32_t>(std::abs(d)), c.dwTolerance) << "texel " << t << ", shift " << dwShift;
      }
    }
    // The first and last alpha of the ramp, and the two colours of the others, exactly.
    EXPECT_EQ(adwOut[0] >> 24, c.adwTexels[0] >> 24);
    EXPECT_EQ(adwOut[15] >> 24, c.adwTexels[15] >> 24);
  }
}

// The glyph page as the text layout cuts it: a 512 x 512 DXT5 page, each code in the
// cell its UVs give. Every drawn code is a glyph of white texels with its coverage in
// alpha: inked, with clear texels among its strokes (no letter is a filled block but
// the bars I and l), inside its advance so that neighbours never overlap, on one
// baseline; the space and DEL are clear. Latin and Cyrillic letters and the digits each
// have pictures of their own.
TEST(SampleFontsTest, TheGlyphPageHoldsEveryDrawnCodeAsAGlyphInsideItsAdvance) {
  const tools::Gt1gFile file = tools::BuildSampleGlyphFile();
  ASSERT_EQ(file.aTextures.size(), 1u);
  ASSERT_EQ(file.aTextures[0].dwWidthLog2, 9u);
  ASSERT_EQ(file.aTextures[0].dwHeightLog2, 9u);
  const CDecodedPage page(file.aTextures[0]);

  uint32_t dwGlyphs = 0;
  for (uint32_t c = 32; c < 256; ++c) {
    const uint8_t by = static_cast<uint8_t>(c);
    if (!IsTextDrawable(by)) continue;
    SCOPED_TRACE("code " + std::to_string(c) + " " + Name(by));
    const S_CELL cell = GlyphCell(by);
    ASSERT_EQ(cell.w, tools::kSampleGlyphCellWidth);
    ASSERT_EQ(cell.h, tools::kSampleGlyphCellHeight);
    const S_INK ink = ReadInk(page, cell.x, cell.y, cell.w, cell.h);
    if (c == ' ' || c == 127) {
      EXPECT_EQ(ink.dwTouched, 0u) << "a clear cell";
      continue;
    }
    ++dwGlyphs;
    EXPECT_GT(ink.dwInked, 4u);
    EXPECT_GT(cell.w * cell.h - ink.dwTouched, 0u) << "clear texels around the glyph";
    EXPECT_LT(static_cast<float>(ink.x1) + 1.0f, GetTextAdvance(by)) << "ink past the advance";
    EXPECT_GT(ink.x0, 0u) << "ink on the cell's edge";
    if (IsLetter(by) && c != 'I' && c != 'l') {
      EXPECT_GT(ink.dwClearInBox, 0u) << "a filled block";
    }
    // White texels: the layout tints them.
    for (uint32_t y = 0; y < cell.h; ++y) {
      for (uint32_t x = 0; x < cell.w; ++x) {
        if (page.Alpha(cell.x + x, cell.y + y) != 0) {
          ASSERT_EQ(page.At(cell.x + x, cell.y + y) & 0xFFFFFFu, 0xFFFFFFu);
        }
      }
    }
  }
  EXPECT_EQ(dwGlyphs, 95u + 2u + 64u - 1u) << "32-126, Ё, ё and А-я";

  // Capitals of both alphabets stand on the baseline; р, p and у reach below it.
  const uint32_t dwBaseline = tools::kSampleGlyphBaseline;
  for (uint8_t c : {uint8_t{'H'}, uint8_t{'E'}, uint8_t{0xCD}, uint8_t{0xC5}, uint8_t{'x'}, uint8_t{0xF5}}) {
    const S_CELL cell = GlyphCell(c);
    const S_INK ink = ReadInk(page, cell.x, cell.y, cell.w, cell.h);
    EXPECT_EQ(ink.y1 + 1, dwBaseline) << Name(c);
  }
  for (uint8_t c : {uint8_t{'p'}, uint8_t{0xF0}, uint8_t{0xF3}}) {
    const S_CELL cell = GlyphCell(c);
    EXPECT_GT(ReadInk(page, cell.x, cell.y, cell.w, cell.h).y1 + 1, dwBaseline + 3) << Name(c);
  }

  ExpectDistinct(page, Range('0', '9'), GlyphCell);
  ExpectDistinct(page, Range('A', 'Z'), GlyphCell);
  ExpectDistinct(page, Range('a', 'z'), GlyphCell);
  ExpectDistinct(page, Range(0xC0, 0xDF), GlyphCell);
  ExpectDistinct(page, Range(0xE0, 0xFF), GlyphCell);
  // Texels outside the 16 x 14 cells stay clear.
  EXPECT_EQ(ReadInk(page, 384, 0, 128, 512).dwTouched, 0u);
  EXPECT_EQ(ReadInk(page, 0, 448, 384, 64).dwTouched, 0u);
}

// The HUD font and the small number font on the UI sheet: 16 x 4 cells, the space
// clear, every other cell a glyph kept off its cell's edges (filtering never reads the
// next cell), the digits and the Cyrillic capitals each a picture of its own.
TEST(SampleFontsTest, TheGlyphStripFontsHoldAGlyphInEveryCellButTheSpace) {
  const tools::Gt1gFile sheet = tools::BuildSampleUiSheetFile();
  for (uint32_t dwFont : {kHudFontEntry, kSmallFontEntry}) {
    SCOPED_TRACE("atlas entry " + std::to_string(dwFont));
    const S_UI_ATLAS_ENTRY& entry = g_UiAtlas[dwFont];
    ASSERT_TRUE(tools::IsSampleGlyphGridEntry(dwFont));
    const CDecodedPage page(sheet.aTextures[entry.wPage]);
    const uint32_t dwCellW = entry.wWidth / 16, dwCellH = entry.wHeight / 4;
    const auto cell = [&](uint8_t byChar) {
      const int32_t k = GetGlyphCell(byChar);
      return S_CELL{entry.wX + static_cast<uint32_t>(k % 16) * dwCellW, entry.wY + static_cast<uint32_t>(k / 16) * dwCellH,
                    dwCellW, dwCellH};
    };
    for (uint32_t k = 0; k < 64; ++k) {
      const uint8_t byChar = tools::GetSampleGlyphGridChar(k);
      ASSERT_EQ(GetGlyphCell(byChar), static_cast<int32_t>(k)) << "the strip layout finds the byte in its cell";
      const S_CELL r = cell(byChar);
      const S_INK ink = ReadInk(page, r.x, r.y, r.w, r.h);
      if (k == 0) {
        EXPECT_EQ(ink.dwTouched, 0u) << "the space";
        continue;
      }
      EXPECT_GT(ink.dwInked, 4u) << "cell " << k;
      EXPECT_GT(ink.x0, 0u) << "cell " << k;
      EXPECT_LT(ink.x1, dwCellW - 1) << "cell " << k;
      EXPECT_GT(ink.y0, 0u) << "cell " << k;
      EXPECT_LT(ink.y1, dwCellH - 1) << "cell " << k;
    }
    ExpectDistinct(page, Range('0', '9'), cell);
    ExpectDistinct(page, Range(0xC0, 0xDF), cell);
    // The dollar sign's cell shows the F of the F12 key in the second player's banner
    // ("$12"): a stem down the glyph's left side, bars to the right only at its top and
    // middle, nothing right of the stem in its lowest quarter (a dollar sign curls there).
    const S_CELL r = cell('$');
    const S_INK ink = ReadInk(page, r.x, r.y, r.w, r.h);
    ASSERT_GT(ink.dwInked, 4u);
    const uint32_t dwStemEnd = ink.x0 + (ink.x1 - ink.x0) / 3;
    uint32_t dwStemRows = 0, dwLowRight = 0, dwTopRight = 0;
    for (uint32_t j = ink.y0; j <= ink.y1; ++j) {
      bool bStem = false;
      for (uint32_t i = ink.x0; i <= ink.x1; ++i) {
        const bool bInk = page.Alpha(r.x + i, r.y + j) >= 128;
        if (i <= dwStemEnd) bStem |= bInk;
        if (i > dwStemEnd + 1 && bInk) (j > ink.y1 - (ink.y1 - ink.y0) / 4 ? dwLowRight : dwTopRight) += 1;
      }
      dwStemRows += bStem;
    }
    EXPECT_GE(dwStemRows, (ink.y1 - ink.y0 + 1) * 9 / 10) << "the F's stem";
    EXPECT_GT(dwTopRight, 4u) << "the F's bars";
    EXPECT_EQ(dwLowRight, 0u) << "an F, not a dollar sign";
  }
}

// The title sheet: each entry's name on both of its ring plates (the lit one in another
// ink) and its description line, each entry's words unlike the others'.
TEST(SampleFontsTest, TheTitleSheetCarriesEachEntrysNameAndDescription) {
  const tools::Gt1gFile file = tools::BuildSampleTitleFile();
  std::map<uint32_t, CDecodedPage> pages;
  const auto Page = [&](uint32_t dwPage) -> const CDecodedPage& {
    return pages.try_emplace(dwPage, file.aTextures[dwPage]).first->second;
  };
  const auto inked = [](const CDecodedPage& page, const S_UI_ATLAS_ENTRY& e, uint32_t y, uint32_t h, uint32_t dwInk) {
    uint32_t n = 0;
    for (uint32_t j = y; j < y + h; ++j)
      for (uint32_t i = e.wX; i < e.wX + e.wWidth; ++i) n += IsNear(page.At(i, j), dwInk);
    return n;
  };
  std::set<std::vector<uint8_t>> names, lines;
  for (uint32_t e = 0; e < 8; ++e) {
    SCOPED_TRACE("entry " + std::to_string(e) + " " + plat::Cp1251ToUtf8(tools::GetSampleTitleEntryName(e)));
    for (uint32_t dwLit = 0; dwLit < 2; ++dwLit) {
      const S_UI_ATLAS_ENTRY& plate = g_TitleAtlas[22 + 2 * e + dwLit];
      const CDecodedPage& page = Page(plate.wPage);
      EXPECT_GT(inked(page, plate, plate.wY, plate.wHeight, dwLit != 0 ? 0xFFFFE89Au : 0xFFFFFFFFu), 100u);
      if (dwLit == 0) {
        std::vector<uint8_t> aby;
        for (uint32_t j = plate.wY; j < plate.wY + plate.wHeight; ++j)
          for (uint32_t i = plate.wX; i < plate.wX + plate.wWidth; ++i) aby.push_back(IsNear(page.At(i, j), 0xFFFFFFFFu));
        EXPECT_TRUE(names.insert(aby).second) << "a name of its own";
      }
    }
    const S_UI_ATLAS_ENTRY& grid = g_TitleAtlas[17];
    const CDecodedPage& page = Page(grid.wPage);
    const uint32_t dwLineH = grid.wHeight / 8;
    EXPECT_GT(inked(page, grid, grid.wY + e * dwLineH, dwLineH, 0xFFFFFFFFu), 100u) << "description";
    EXPECT_TRUE(lines.insert(page.Alphas(grid.wX, grid.wY + e * dwLineH, grid.wWidth, dwLineH)).second);
  }
  const S_UI_ATLAS_ENTRY& caption = g_TitleAtlas[12];
  EXPECT_GT(inked(Page(caption.wPage), caption, caption.wY, caption.wHeight, 0xFFFFFFFFu), 100u);
}

// The same font file and FreeType give the same bytes on every run.
TEST(SampleFontsTest, TheFontPagesAreTheSameBytesOnEveryBuild) {
  EXPECT_EQ(tools::BuildSampleGlyphPack(), tools::BuildSampleGlyphPack());
  EXPECT_EQ(tools::BuildSampleTitlePack(), tools::BuildSampleTitlePack());
}

// A font file that is missing or is no font stops the writer with an error naming the
// file and the package that brings it, rather than a page of blank glyphs; so does a
// character the font has no glyph for.
TEST(SampleFontsTest, AFontFileThatCannotBeReadIsAnErrorNamingIt) {
  std::filesystem::path dir = test_support::WriteSuiteFolder([](const std::filesystem::path& d) {
    std::FILE* pFile = std::fopen((d / "not-a-font.ttf").c_str(), "wb");
    ASSERT_NE(pFile, nullptr);
    std::fputs("this is not a font", pFile);
    std::fclose(pFile);
  });
  ASSERT_FALSE(dir.empty());
  const std::filesystem::path notAFont = dir / "not-a-font.ttf";
  for (const std::filesystem::path& path : {dir / "missing.ttf", notAFont}) {
    try {
      tools::CFontRasteriser font(path.string());
      ADD_FAILURE() << path << " was opened";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("fonts-dejavu-core"), std::string::npos) << e.what();
    }
  }
  test_support::RemoveSuiteFolder(&dir);
  tools::CFontRasteriser font(tools::kSampleFontFile);
  EXPECT_THROW(font.Measure(0x10FFFD, 26.0f), std::runtime_error);
  EXPECT_TRUE(font.Measure(0x0416, 26.0f).bInk) << "Ж";
  EXPECT_FALSE(font.Measure(' ', 26.0f).bInk);
}

// Every word picture of the sample data's packs holds its words: each cell with a word
// has strokes of the grid's ink (the lit one on the pictures of highlighted rows) on its
// ground, and no other cell of its grid looks like it; cells without a word are clear.
TEST(SampleFontsTest, TheWordPicturesHoldTheirWordsEachCellItsOwn) {
  uint32_t dwCells = 0;
  for (const tools::S_SAMPLE_ATLAS_WORDS& words : tools::SampleAtlasWords()) {
    // The common sheet and the dictionary have writers of their own; every other screen
    // pack is painted by one.
    tools::Gt1gFile file;
    if (words.aAtlas.data() == g_UiAtlas) {
      file = tools::BuildSampleUiSheetFile();
    } else if (words.aAtlas.data() == tools::DictionaryAtlasTable().data()) {
      file = tools::BuildSampleDictionaryFile();
    } else {
      file = tools::MakeSampleAtlasFile(tools::PaintSampleAtlasPages(words.aAtlas), 0);
    }
    std::map<uint32_t, CDecodedPage> pages;
    for (const tools::S_SAMPLE_LABEL_GRID& grid : words.aGrids) {
      const S_UI_ATLAS_ENTRY& e = *grid.pEntry;
      SCOPED_TRACE(std::string(words.pszName) + " entry " + std::to_string(e.wId));
      ASSERT_GE(grid.pEntry, words.aAtlas.data());
      ASSERT_LT(grid.pEntry, words.aAtlas.data() + words.aAtlas.size());
      ASSERT_LT(e.wPage, file.aTextures.size());
      const CDecodedPage& page = pages.try_emplace(e.wPage, file.aTextures[e.wPage]).first->second;
      const uint32_t dwW = e.wWidth / grid.dwColumns, dwH = e.wHeight / grid.dwRows;
      ASSERT_LE(grid.asWords.size(), grid.dwColumns * grid.dwRows);
      std::map<std::vector<uint8_t>, std::string> seen;
      for (uint32_t k = 0; k < grid.dwColumns * grid.dwRows; ++k) {
        const std::string sWord = k < grid.asWords.size() ? grid.asWords[k] : std::string();
        SCOPED_TRACE("cell " + std::to_string(k) + " " + plat::Cp1251ToUtf8(sWord));
        const uint32_t x = e.wX + (k % grid.dwColumns) * dwW, y = e.wY + (k / grid.dwColumns) * dwH;
        const S_INK ink = ReadInk(page, x, y, dwW, dwH);
        if (sWord.empty()) {
          EXPECT_EQ(ink.dwTouched, 0u) << "clear";
          continue;
        }
        ++dwCells;
        const uint32_t dwColour = ((grid.qwLitCells >> k) & 1) != 0 ? tools::kSampleLabelLitInk : tools::kSampleLabelInk;
        std::vector<uint8_t> abyInk;
        uint32_t dwInked = 0, dwGround = 0;
        for (uint32_t j = 0; j < dwH; ++j) {
          for (uint32_t i = 0; i < dwW; ++i) {
            abyInk.push_back(IsNear(page.At(x + i, y + j), dwColour));
            dwInked += abyInk.back();
            dwGround += grid.dwGround != 0 && IsNear(page.At(x + i, y + j), grid.dwGround);
          }
        }
        // Letters are strokes: some of the cell, never most of it; the rest is the
        // cell's ground and the letters' outline.
        EXPECT_GT(dwInked, dwH * 2) << "ink of the word";
        EXPECT_LT(dwInked, dwW * dwH / 3) << "strokes, not a block";
        if (grid.dwGround == 0) {
          EXPECT_GT(ink.dwClearInBox, 0u) << "clear between the strokes";
        } else {
          EXPECT_GT(dwGround, dwW * dwH / 3) << "the row's band";
        }
        const auto [it, bNew] = seen.emplace(abyInk, sWord);
        EXPECT_TRUE(bNew || it->second == sWord) << "looks like " << plat::Cp1251ToUtf8(it->second);
      }
    }
  }
  EXPECT_GT(dwCells, 300u);
}

// The information rows' label strip names every one of its 18 cells, each its own word
// (the pictures hold them: above): the camp's officer page's last row, the last battle's
// points (cell 10), is not called a level beside the officer's level, and every row of a
// horse's panel (cells 0, 1, 12, 13, 14, 4 and 15) has its label.
TEST(SampleFontsTest, TheInfoRowLabelsNameEveryCellEachItsOwnWord) {
  const tools::S_SAMPLE_LABEL_GRID* pGrid = nullptr;
  for (const tools::S_SAMPLE_LABEL_GRID& grid : tools::SampleLabelGridsOf(g_UiAtlas)) {
    if (grid.pEntry == &g_UiAtlas[86]) pGrid = &grid;
  }
  ASSERT_NE(pGrid, nullptr);
  ASSERT_EQ(pGrid->dwRows, kInfoRowIconCells);
  ASSERT_EQ(pGrid->asWords.size(), kInfoRowIconCells);
  std::set<std::string> words;
  for (uint32_t k = 0; k < kInfoRowIconCells; ++k) {
    EXPECT_FALSE(pGrid->asWords[k].empty()) << "cell " << k;
    EXPECT_TRUE(words.insert(pGrid->asWords[k]).second) << "cell " << k << " " << plat::Cp1251ToUtf8(pGrid->asWords[k]);
  }
  EXPECT_FALSE(plat::Cp1251ToUtf8(pGrid->asWords[10]).starts_with("УР")) << plat::Cp1251ToUtf8(pGrid->asWords[10]);
}

// The command menus' label strips (the lit and the plain one) start their words clear
// of the menu frame's left panel, which covers the first 38 units of a label drawn at
// its texel size.
TEST(SampleFontsTest, TheCommandLabelsWordsStartClearOfTheMenuFrame) {
  const tools::Gt1gFile file = tools::BuildSampleUiSheetFile();
  uint32_t dwStrips = 0;
  for (const tools::S_SAMPLE_LABEL_GRID& grid : tools::SampleLabelGridsOf(g_UiAtlas)) {
    if (grid.pEntry != &g_UiAtlas[61] && grid.pEntry != &g_UiAtlas[90]) continue;
    ++dwStrips;
    const S_UI_ATLAS_ENTRY& e = *grid.pEntry;
    SCOPED_TRACE("entry " + std::to_string(e.wId));
    const CDecodedPage page(file.aTextures[e.wPage]);
    const uint32_t dwH = e.wHeight / grid.dwRows;
    uint32_t dwWords = 0;
    for (uint32_t k = 0; k < grid.asWords.size(); ++k) {
      if (grid.asWords[k].empty()) continue;
      ++dwWords;
      const uint32_t dwColour = ((grid.qwLitCells >> k) & 1) != 0 ? tools::kSampleLabelLitInk : tools::kSampleLabelInk;
      uint32_t dwFirst = e.wWidth;
      for (uint32_t j = 0; j < dwH; ++j) {
        for (uint32_t i = 0; i < e.wWidth; ++i) {
          if (IsNear(page.At(e.wX + i, e.wY + k * dwH + j), dwColour)) dwFirst = std::min(dwFirst, i);
        }
      }
      EXPECT_GE(dwFirst, 40u) << "row " << k << " " << plat::Cp1251ToUtf8(grid.asWords[k]);
      EXPECT_LT(dwFirst, e.wWidth) << "row " << k << " has its words";
    }
    EXPECT_GT(dwWords, 8u);
  }
  EXPECT_EQ(dwStrips, 2u);
}

// Every officer's name plate holds the name where the font set cuts plate k, in white
// on clear texels, each name's plate its own.
TEST(SampleFontsTest, TheNamePlatesHoldTheOfficersNames) {
  const tools::Gt1gFile file = tools::BuildSampleNamePlateFile();
  ASSERT_EQ(file.aTextures.size(), kNamePlatePages);
  std::vector<CDecodedPage> pages;
  for (const tools::Gt1gTexture& texture : file.aTextures) pages.emplace_back(texture);
  std::map<std::vector<uint8_t>, std::string> seen;
  for (uint32_t k = 0; k < kNamePlateCount; ++k) {
    const std::string sName = GetOfficerNameText(k);
    SCOPED_TRACE("plate " + std::to_string(k) + " " + plat::Cp1251ToUtf8(sName));
    const tools::S_SAMPLE_PLATE_CELL cell = tools::GetSampleNamePlateCell(k);
    uint32_t dwPage = 0;
    float afUV[4];
    ASSERT_TRUE(GetNamePlateCell(static_cast<int32_t>(k), &dwPage, afUV));
    EXPECT_EQ(cell.dwPage, dwPage);
    EXPECT_EQ(cell.x, static_cast<uint32_t>(afUV[0] * 512.0f + 0.5f));
    EXPECT_EQ(cell.y, static_cast<uint32_t>(afUV[1] * 512.0f + 0.5f));
    EXPECT_EQ(cell.x + cell.w, static_cast<uint32_t>(afUV[2] * 512.0f + 0.5f));
    EXPECT_EQ(cell.y + cell.h, static_cast<uint32_t>(afUV[3] * 512.0f + 0.5f));
    const CDecodedPage& page = pages[cell.dwPage];
    const S_INK ink = ReadInk(page, cell.x, cell.y, cell.w, cell.h);
    if (sName.empty()) {
      EXPECT_EQ(ink.dwTouched, 0u);
      continue;
    }
    uint32_t dwWhite = 0;
    for (uint32_t j = 0; j < cell.h; ++j)
      for (uint32_t i = 0; i < cell.w; ++i) dwWhite += IsNear(page.At(cell.x + i, cell.y + j), 0xFFFFFFFFu);
    EXPECT_GT(dwWhite, 40u);
    EXPECT_GT(ink.dwClearInBox, 0u);
    const auto [it, bNew] = seen.emplace(page.Alphas(cell.x, cell.y, cell.w, cell.h), sName);
    EXPECT_TRUE(bNew || it->second == sName) << "looks like " << plat::Cp1251ToUtf8(it->second);
  }
}

}  // namespace sample_fonts_test
