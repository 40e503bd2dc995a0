/*
 * Draws CP1251 text into a coverage image through FreeType, placing pens at fractions of a pixel
 * and squeezing lines that are too wide for their box. Box drawing splits the text into lines,
 * measures each one and passes it on to be drawn glyph by glyph. Every measurement or drawing goes
 * through one load step that sets size, transform and glyph on the shared face. The face's glyph
 * slot is overwritten by the next load, so results are used or copied before then.
 */
#include "tools/ui/font_rasteriser.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/text_cp1251.h"

namespace tools {

namespace {

// FreeType's 26.6 fixed point counts 64ths of a pixel: 12.5 becomes 800.
FT_F26Dot6 To26Dot6(float f) { return static_cast<FT_F26Dot6>(std::lround(f * 64.0f)); }

}  // namespace

// Texels outside the image are dropped, so callers need not clip. The larger coverage wins rather
// than the sum: where glyphs overlap, 200 and 90 give 200.
void CCoverageImage::Put(int32_t x, int32_t y, uint8_t byCoverage) {
  if (x < 0 || y < 0 || static_cast<uint32_t>(x) >= m_dwWidth || static_cast<uint32_t>(y) >= m_dwHeight) return;
  uint8_t& by = m_aby[static_cast<size_t>(y) * m_dwWidth + static_cast<size_t>(x)];
  by = std::max(by, byCoverage);
}

// Spreads each texel over a disc, keeping the strongest coverage that reaches a place. With radius
// 2 the offset (1, 1) counts, as 2 <= 4, but (2, 1) does not, as 5 > 4. The result goes to a
// second image so that grown texels do not grow again; the size stays the same, so growth past the
// edge is cut off.
CCoverageImage CCoverageImage::Grown(uint32_t dwRadius) const {
  CCoverageImage grown(m_dwWidth, m_dwHeight);
  const int32_t r = static_cast<int32_t>(dwRadius);
  for (uint32_t y = 0; y < m_dwHeight; ++y) {
    for (uint32_t x = 0; x < m_dwWidth; ++x) {
      const uint8_t by = At(x, y);
      if (by == 0) continue;
      for (int32_t dy = -r; dy <= r; ++dy) {
        for (int32_t dx = -r; dx <= r; ++dx) {
          if (dx * dx + dy * dy <= r * r) grown.Put(static_cast<int32_t>(x) + dx, static_cast<int32_t>(y) + dy, by);
        }
      }
    }
  }
  return grown;
}

CFontRasteriser::CFontRasteriser(const std::string& sFontFile) : m_sFontFile(sFontFile) {
  if (FT_Init_FreeType(&m_pLibrary) != 0) {
    m_pLibrary = nullptr;
    throw std::runtime_error("FreeType could not start, so no glyph of " + sFontFile + " can be drawn");
  }
  if (FT_New_Face(m_pLibrary, sFontFile.c_str(), 0, &m_pFace) != 0) {
    m_pFace = nullptr;
    // A destructor does not run for an object whose constructor throws, so the library is released
    // here.
    FT_Done_FreeType(m_pLibrary);
    m_pLibrary = nullptr;
    throw std::runtime_error("font file " + sFontFile +
                             " cannot be read as a font (Debian's fonts-dejavu-core brings it: scripts/deps.sh installs it)");
  }
}

CFontRasteriser::~CFontRasteriser() {
  // The face goes first, because closing the library also destroys the faces that belong to it.
  if (m_pFace != nullptr) FT_Done_Face(m_pFace);
  if (m_pLibrary != nullptr) FT_Done_FreeType(m_pLibrary);
}

// Leaves the glyph in the face's slot, as an outline or, with bRender, as a bitmap. Size and
// transform stay on the face between calls, so both are set each time; otherwise a measurement
// could inherit the squeeze of the last drawing.
void CFontRasteriser::Load(uint32_t dwCodePoint, float fPixelSize, float fScaleX, float fPenFractionX, bool bRender) {
  // At 72 dots an inch a point is a pixel, so the size may be fractional.
  if (FT_Set_Char_Size(m_pFace, 0, To26Dot6(fPixelSize), 72, 72) != 0) {
    throw std::runtime_error("font file " + m_sFontFile + " cannot be drawn at " + std::to_string(fPixelSize) + " pixels");
  }
  FT_Matrix matrix;
  // Matrix entries are 16.16 fixed point, so a scale of 0.5 is 32768. Only x is scaled, and the
  // height stays.
  matrix.xx = static_cast<FT_Fixed>(std::lround(fScaleX * 65536.0f));
  matrix.xy = 0;
  matrix.yx = 0;
  matrix.yy = 0x10000;
  FT_Vector delta;
  delta.x = To26Dot6(fPenFractionX);
  delta.y = 0;
  FT_Set_Transform(m_pFace, &matrix, &delta);
  const FT_UInt uGlyph = FT_Get_Char_Index(m_pFace, dwCodePoint);
  // Index 0 is the font's missing-glyph shape, which would otherwise be drawn without an error.
  if (uGlyph == 0) {
    throw std::runtime_error("font file " + m_sFontFile + " has no glyph for U+" + std::to_string(dwCodePoint));
  }
  // Unhinted, so a squeezed glyph keeps its shapes and the sizes scale evenly.
  const FT_Int32 nFlags = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | (bRender ? FT_LOAD_RENDER : 0);
  if (FT_Load_Glyph(m_pFace, uGlyph, nFlags) != 0) {
    throw std::runtime_error("font file " + m_sFontFile + ": the glyph for U+" + std::to_string(dwCodePoint) +
                             " cannot be drawn");
  }
}

S_GLYPH_METRICS CFontRasteriser::Measure(uint32_t dwCodePoint, float fPixelSize) {
  Load(dwCodePoint, fPixelSize, 1.0f, 0.0f, false);
  const FT_GlyphSlot pSlot = m_pFace->glyph;
  S_GLYPH_METRICS metrics;
  metrics.fAdvance = static_cast<float>(pSlot->advance.x) / 64.0f;
  // A glyph without points, such as a space, has an advance but no ink, and keeps the default ink
  // fields. The box encloses the curves' control points, so it can be somewhat larger than the
  // ink; y grows upwards from the baseline.
  if (pSlot->format == FT_GLYPH_FORMAT_OUTLINE && pSlot->outline.n_points > 0) {
    FT_BBox box;
    FT_Outline_Get_CBox(&pSlot->outline, &box);
    metrics.fInkLeft = static_cast<float>(box.xMin) / 64.0f;
    metrics.fInkRight = static_cast<float>(box.xMax) / 64.0f;
    metrics.fInkBottom = static_cast<float>(box.yMin) / 64.0f;
    metrics.fInkTop = static_cast<float>(box.yMax) / 64.0f;
    metrics.bInk = true;
  }
  return metrics;
}

void CFontRasteriser::Draw(CCoverageImage* pImage, uint32_t dwCodePoint, float fPixelSize, float fScaleX, float fPenX,
                           float fBaseline) {
  // The whole part moves the bitmap and the rest shifts the outline before rendering. Floor keeps
  // that rest in 0 to 1 for negative pens too: -0.25 splits into -1 and 0.75.
  const float fWhole = std::floor(fPenX);
  Load(dwCodePoint, fPixelSize, fScaleX, fPenX - fWhole, true);
  const FT_GlyphSlot pSlot = m_pFace->glyph;
  const FT_Bitmap& bitmap = pSlot->bitmap;
  // Must precede the format check, since an empty bitmap may have a pitch of 0.
  if (bitmap.rows == 0 || bitmap.width == 0) return;
  if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.pitch <= 0 || bitmap.num_grays != 256) {
    throw std::runtime_error("FreeType drew the glyph for U+" + std::to_string(dwCodePoint) + " of " + m_sFontFile +
                             " in a form other than one byte a texel");
  }
  const int32_t x0 = static_cast<int32_t>(fWhole) + pSlot->bitmap_left;
  // Image rows grow downwards while bitmap_top counts up from the baseline: baseline 20 and top 9
  // start at row 11.
  const int32_t y0 = static_cast<int32_t>(std::lround(fBaseline)) - pSlot->bitmap_top;
  for (uint32_t r = 0; r < bitmap.rows; ++r) {
    const uint8_t* pRow = bitmap.buffer + static_cast<size_t>(r) * static_cast<size_t>(bitmap.pitch);
    for (uint32_t c = 0; c < bitmap.width; ++c) {
      if (pRow[c] != 0) pImage->Put(x0 + static_cast<int32_t>(c), y0 + static_cast<int32_t>(r), pRow[c]);
    }
  }
}

float CFontRasteriser::MeasureLine(std::string_view sCp1251, float fPixelSize) {
  float fWidth = 0.0f;
  for (char c : sCp1251) {
    const uint8_t by = static_cast<uint8_t>(c);
    if (by >= 32) fWidth += Measure(plat::Cp1251CodePoint(by), fPixelSize).fAdvance;
  }
  return fWidth;
}

// Returns the pen after the last character, so more text can follow. The pen is never rounded
// here, which keeps rounding errors from adding up along the line. Control bytes neither draw nor
// advance, matching MeasureLine, and a space just advances.
float CFontRasteriser::DrawLine(CCoverageImage* pImage, std::string_view sCp1251, float fPixelSize, float fScaleX,
                                float fPenX, float fBaseline) {
  for (char c : sCp1251) {
    const uint8_t by = static_cast<uint8_t>(c);
    if (by < 32) continue;
    const uint32_t dwCodePoint = plat::Cp1251CodePoint(by);
    const float fAdvance = Measure(dwCodePoint, fPixelSize).fAdvance * fScaleX;
    if (by != ' ') Draw(pImage, dwCodePoint, fPixelSize, fScaleX, fPenX, fBaseline);
    fPenX += fAdvance;
  }
  return fPenX;
}

void CFontRasteriser::DrawCentred(CCoverageImage* pImage, std::string_view sCp1251, float fPixelSize, float fX,
                                  float fY, float fW, float fH) {
  DrawInBox(pImage, sCp1251, fPixelSize, fX, fY, fW, fH, true);
}

void CFontRasteriser::DrawLeftAligned(CCoverageImage* pImage, std::string_view sCp1251, float fPixelSize, float fX,
                                      float fY, float fW, float fH) {
  DrawInBox(pImage, sCp1251, fPixelSize, fX, fY, fW, fH, false);
}

void CFontRasteriser::DrawInBox(CCoverageImage* pImage, std::string_view sCp1251, float fPixelSize, float fX, float fY,
                                float fW, float fH, bool bCentreLines) {
  std::vector<std::string_view> asLines;
  for (size_t dwStart = 0;;) {
    const size_t dwEnd = sCp1251.find('\n', dwStart);
    // An empty text still yields one line, so size() - 1 below cannot wrap; a trailing newline
    // adds an empty line that takes up height.
    asLines.push_back(sCp1251.substr(dwStart, dwEnd == std::string_view::npos ? std::string_view::npos : dwEnd - dwStart));
    if (dwEnd == std::string_view::npos) break;
    dwStart = dwEnd + 1;
  }
  // The capitals' height centres a line: accents above and tails below even out.
  const S_GLYPH_METRICS capital = Measure('H', fPixelSize);
  const float fLineHeight = fPixelSize * 1.2f;
  // The block runs from the first line's capital tops to the last baseline. At size 20 with two
  // lines and capitals 14 high it is 24 + 14 = 38; in a box 58 high at fY 0 the baselines are 24
  // and 48.
  const float fBlock = fLineHeight * static_cast<float>(asLines.size() - 1) + capital.fInkTop;
  float fBaseline = fY + (fH - fBlock) * 0.5f + capital.fInkTop;
  for (std::string_view sLine : asLines) {
    const float fWidth = MeasureLine(sLine, fPixelSize);
    // Each line is squeezed on its own and never stretched: 200 wide in a box of 150 gives 0.75.
    const float fScaleX = fWidth > fW ? fW / fWidth : 1.0f;
    const float fPen = bCentreLines ? fX + (fW - fWidth * fScaleX) * 0.5f : fX;
    DrawLine(pImage, sLine, fPixelSize, fScaleX, fPen, fBaseline);
    fBaseline += fLineHeight;
  }
}

}  // namespace tools
