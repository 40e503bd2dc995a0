#include "tools/sample/front/sample_fonts.h"

#include <algorithm>

#include "engine/render/dx9_formats.h"
#include "platform/text_cp1251.h"
#include "tools/ui/font_rasteriser.h"
#include "tools/ui/ui_pack_writer.h"
#include "ui/text/font_set.h"
#include "ui/text/glyph_text.h"

namespace tools {

namespace {

constexpr uint32_t kGlyphInk = 0xFFFFFFFFu;
// Clear texels are white too, so filtering at a glyph's edge blends no dark fringe in.
constexpr uint32_t kGlyphClear = 0x00FFFFFFu;
// Texels kept clear at each side of the room a glyph is given, so glyphs laid side by
// side never touch and filtering at a cell's edge reads nothing of the next cell.
constexpr float kGlyphMargin = 1.0f;

// Draws a glyph with its ink inside (fX + margin, fX + fW - margin): the font's advance
// centred in the room, the glyph narrowed when its advance or its ink is wider.
void DrawGlyphInRoom(CFontRasteriser* pFont, CCoverageImage* pImage, uint32_t dwCodePoint, float fPixelSize, float fX,
                     float fW, float fBaseline) {
  const S_GLYPH_METRICS metrics = pFont->Measure(dwCodePoint, fPixelSize);
  if (!metrics.bInk) return;
  const float fRoom = fW - 2.0f * kGlyphMargin;
  const float fInk = metrics.fInkRight - metrics.fInkLeft;
  float fScaleX = metrics.fAdvance > fW ? fW / metrics.fAdvance : 1.0f;
  if (fInk * fScaleX > fRoom) fScaleX = fRoom / fInk;
  float fPen = fX + (fW - metrics.fAdvance * fScaleX) * 0.5f;
  const float fLeft = fPen + metrics.fInkLeft * fScaleX;
  const float fRight = fPen + metrics.fInkRight * fScaleX;
  if (fLeft < fX + kGlyphMargin) {
    fPen += fX + kGlyphMargin - fLeft;
  } else if (fRight > fX + fW - kGlyphMargin) {
    fPen -= fRight - (fX + fW - kGlyphMargin);
  }
  pFont->Draw(pImage, dwCodePoint, fPixelSize, fScaleX, fPen, fBaseline);
}

// The glyph-strip fonts: their sizes in texels by cell height.
struct S_GRID_FONT {
  float fPixelSize;
  float fBaseline;  // texel row of the baseline in a cell
};
S_GRID_FONT GridFont(uint32_t dwCellHeight) {
  return {static_cast<float>(dwCellHeight) * 0.8f, static_cast<float>(dwCellHeight) * 0.78f};
}

}  // namespace

Gt1gFile BuildSampleGlyphFile() {
  CFontRasteriser font(kSampleFontFile);
  CBlockPage page(9, 9, zeb2::kDX9FormatDXT5);
  for (uint32_t c = 32; c < 256; ++c) {
    const uint8_t byChar = static_cast<uint8_t>(c);
    if (!IsTextDrawable(byChar)) continue;
    const uint32_t n = c - 32;
    CCoverageImage cell(kSampleGlyphCellWidth, kSampleGlyphCellHeight);
    // DEL has a cell and an advance but no glyph: it stays clear, as the space does.
    if (c != 127) {
      const float fRoom = std::min(GetTextAdvance(byChar), static_cast<float>(kSampleGlyphCellWidth));
      DrawGlyphInRoom(&font, &cell, plat::Cp1251CodePoint(byChar), kSampleGlyphPixelSize, 0.0f, fRoom,
                      static_cast<float>(kSampleGlyphBaseline));
    }
    page.PaintCoverage((n % kSampleGlyphColumns) * kSampleGlyphCellWidth, (n / kSampleGlyphColumns) * kSampleGlyphCellHeight,
                       cell, kGlyphInk, kGlyphClear);
  }
  Gt1gFile file;
  file.aTextures.push_back(page.Texture());
  return file;
}

std::vector<uint8_t> BuildSampleGlyphPack() { return BuildUiTexturePack(BuildSampleGlyphFile()); }

bool IsSampleGlyphGridEntry(uint32_t dwEntry) { return dwEntry == kHudFontEntry || dwEntry == kSmallFontEntry; }

uint8_t GetSampleGlyphGridChar(uint32_t dwCell) {
  return static_cast<uint8_t>(dwCell < 32 ? 0x20 + dwCell : 0xC0 + (dwCell - 32));
}

uint32_t GetSampleGlyphGridCodePoint(uint32_t dwCell) {
  return dwCell == 4 ? uint32_t{'F'} : plat::Cp1251CodePoint(GetSampleGlyphGridChar(dwCell));
}

void PaintSampleGlyphGrid(CBlockPage* pPage, const S_UI_ATLAS_ENTRY& entry) {
  CFontRasteriser font(kSampleBoldFontFile);
  const uint32_t dwCellWidth = entry.wWidth / kSampleGlyphGridColumns;
  const uint32_t dwCellHeight = entry.wHeight / kSampleGlyphGridRows;
  const S_GRID_FONT size = GridFont(dwCellHeight);
  CCoverageImage image(entry.wWidth, entry.wHeight);
  for (uint32_t k = 1; k < kSampleGlyphGridColumns * kSampleGlyphGridRows; ++k) {
    const float fX = static_cast<float>((k % kSampleGlyphGridColumns) * dwCellWidth);
    const float fY = static_cast<float>((k / kSampleGlyphGridColumns) * dwCellHeight);
    CCoverageImage cell(dwCellWidth, dwCellHeight);
    DrawGlyphInRoom(&font, &cell, GetSampleGlyphGridCodePoint(k), size.fPixelSize, 0.0f,
                    static_cast<float>(dwCellWidth), size.fBaseline);
    for (uint32_t y = 0; y < dwCellHeight; ++y) {
      for (uint32_t x = 0; x < dwCellWidth; ++x) {
        image.Put(static_cast<int32_t>(fX) + static_cast<int32_t>(x), static_cast<int32_t>(fY) + static_cast<int32_t>(y),
                  cell.At(x, y));
      }
    }
  }
  pPage->PaintCoverage(entry.wX, entry.wY, image, kGlyphInk, kGlyphClear);
}

}  // namespace tools
