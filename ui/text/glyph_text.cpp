/*
 * Turns short texts into runs of textured rectangles in primitives the caller provides. The named
 * builders fill a style and hand it to BuildGlyphStripText, which shifts the pen for the
 * alignment, picks sprites or quads by the first primitive's kind and runs LayOut. LayOut maps
 * bytes to cells and has SetGlyphSprite or SetGlyphQuad write each one at the style's pen, which
 * moves along the run. Measuring and aligning share one count that follows the layout's skip and
 * limit rules, so widths agree with what is laid out.
 */
#include "ui/text/glyph_text.h"

#include <cstdio>

#include "ui/resources/ui_common_resources.h"
#include "ui/draw/ui_prim_helpers.h"

namespace {

// 16 x 4 gives 64 cells, which matches the range 0 to 63 that GetGlyphCell returns.
constexpr uint32_t kGlyphColumns = 16;
constexpr uint32_t kGlyphRows = 4;
constexpr uint32_t kTimeLabelEntry = 88;
// At this cap the time prints as 90'00"00, so the minutes fit the two digits that BuildTimeText
// has room for.
constexpr int32_t kMaxTimeFrames = 324000;  // 90 minutes
// BuildLevelText puts the caller's alpha in with WithAlpha before use.
constexpr uint32_t kLevelColour = ui_prim::Rgba(224, 224, 224, 0);
// Three glyphs of prefix and two digits, enough for level indices 0 to 98.
constexpr uint32_t kLevelGlyphs = 5;

// The limit counts drawable glyphs, not bytes: a skipped byte uses up none of dwMax. This must
// stop where LayOut stops, or centred and right-aligned text would shift.
uint32_t CountDrawable(const char* pszText, uint32_t dwMax) {
  uint32_t n = 0;
  for (const char* p = pszText; *p != '\0' && n < dwMax; ++p) n += GetGlyphCell(static_cast<uint8_t>(*p)) >= 0 ? 1 : 0;
  return n;
}

// "УР." in CP1251, then level index + 1.
void FormatLevelText(int32_t nLevel, char* pszText, size_t nSize) {
  // The sum is made in 64 bits because adding 1 to the largest int32_t would overflow. The longest
  // result, three prefix bytes, a sign and ten digits, fits the callers' 24-byte buffers.
  std::snprintf(pszText, nSize, "\xD3\xD0.%d", static_cast<int32_t>(static_cast<int64_t>(nLevel) + 1));
}

template <class TPrim, class FSet>
uint32_t LayOut(TPrim* pPrim, const char* pszText, uint32_t dwMax, S_GLYPH_STRIP_STYLE* pStyle, FSet set) {
  uint32_t n = 0;
  for (const char* p = pszText; *p != '\0' && n < dwMax; ++p) {
    const int32_t nCell = GetGlyphCell(static_cast<uint8_t>(*p));
    if (nCell < 0) continue;
    pPrim = set(pPrim, static_cast<uint32_t>(nCell), *pStyle);
    // A skipped byte never gets here, so it leaves no gap in the text.
    pStyle->fPenX += pStyle->fGlyphWidth;
    ++n;
  }
  if (pStyle->byPad != 0) {
    // The pen stands still here, so the pad glyphs of cell 0, the space, all lie on one spot after
    // the text. With padding on, dwMax primitives are written however short the text is, so the
    // caller must own that many.
    for (uint32_t i = n; i < dwMax; ++i) pPrim = set(pPrim, 0, *pStyle);
  }
  return n;
}

}  // namespace

int32_t GetGlyphCell(uint8_t byChar) {
  if (byChar >= 0x20 && byChar <= 0x5F) return byChar - 0x20;
  // The Cyrillic capitals share cells with the ASCII bytes 0x40-0x5F: 0xC0 gives 32, as 0x40 does.
  // A strip therefore holds one set or the other in its lower two rows.
  if (byChar >= 0xC0 && byChar <= 0xDF) return byChar - 0xA0;
  return -1;
}

CPrimSprt* SetGlyphSprite(const CUiCommonResources* pHolder, CPrimSprt* pSprite, uint32_t k,
                          const S_GLYPH_STRIP_STYLE& style) {
  // Without a font the sprite keeps the picture it has, and only its place and colour change.
  if (style.pFont != nullptr) SetSpriteAtlasCell(*style.pFont, pSprite, GetUiSheet(pHolder), kGlyphColumns, kGlyphRows, k);
  ui_prim::SetRect(pSprite, style.fPenX, style.fPenY, style.fPenX + style.fGlyphWidth,
                   style.fPenY + style.fGlyphHeight);
  pSprite->m_dwColor = style.dwColour;
  return pSprite + 1;
}

CPrimQuad* SetGlyphQuad(const CUiCommonResources* pHolder, CPrimQuad* pQuad, uint32_t k,
                        const S_GLYPH_STRIP_STYLE& style) {
  if (style.pFont != nullptr) SetQuadAtlasCell(*style.pFont, pQuad, GetUiSheet(pHolder), kGlyphColumns, kGlyphRows, k);
  ui_prim::SetQuadRect(pQuad, style.fPenX, style.fPenY, style.fPenX + style.fGlyphWidth,
                       style.fPenY + style.fGlyphHeight);
  if (style.bySlant != 0) {
    // Elements 0 and 2 are the x of the two top corners. Moving them alone leaves the bottom edge
    // in place, so a positive slant leans the glyph to the right.
    pQuad->m_afPos[0] += style.fSlant;
    pQuad->m_afPos[2] += style.fSlant;
  }
  for (uint32_t& dwColour : pQuad->m_adwColor) dwColour = style.dwColour;
  return pQuad + 1;
}

uint32_t BuildGlyphStripText(const CUiCommonResources* pHolder, CPrim* pFirst, const char* pszText,
                             uint32_t dwMaxGlyphs, S_GLYPH_STRIP_STYLE* pStyle) {
  if (pFirst == nullptr || pStyle == nullptr) return 0;
  // Only the first primitive is asked for its kind. The casts below treat the whole run as that
  // type, so a mixed run would be stepped through with the wrong size.
  const uint32_t dwKind = pFirst->GetKind();
  if (dwKind != kPrimSprt && dwKind != kPrimQuad) return 0;
  // An empty text still goes through the layout, so that padding blanks whatever the primitives
  // showed before.
  if (pszText == nullptr) pszText = "";
  if (pStyle->nAlignment == 1 || pStyle->nAlignment == 2) {
    const float fWidth = static_cast<float>(CountDrawable(pszText, dwMaxGlyphs)) * pStyle->fGlyphWidth;
    // Two glyphs of 24 right-aligned to x 100 start at 52 and leave the pen at 100; centred, they
    // start at 76. The caller's style is changed, so its pen must be set again before another
    // text.
    pStyle->fPenX -= pStyle->nAlignment == 1 ? fWidth * 0.5f : fWidth;
  }
  if (dwKind == kPrimSprt) {
    return LayOut(reinterpret_cast<CPrimSprt*>(pFirst), pszText, dwMaxGlyphs, pStyle,
                  [pHolder](CPrimSprt* p, uint32_t k, const S_GLYPH_STRIP_STYLE& s) { return SetGlyphSprite(pHolder, p, k, s); });
  }
  return LayOut(reinterpret_cast<CPrimQuad*>(pFirst), pszText, dwMaxGlyphs, pStyle,
                [pHolder](CPrimQuad* p, uint32_t k, const S_GLYPH_STRIP_STYLE& s) { return SetGlyphQuad(pHolder, p, k, s); });
}

float MeasureGlyphStripText(const char* pszText, uint32_t dwMaxGlyphs, float fGlyphWidth) {
  return static_cast<float>(CountDrawable(pszText != nullptr ? pszText : "", dwMaxGlyphs)) * fGlyphWidth;
}

uint32_t BuildHudFontText(const CUiCommonResources* pHolder, CPrim* pFirst, const char* pszText, uint32_t dwMaxGlyphs,
                          uint32_t dwColour, int32_t nAlignment, bool bSlant, float fX, float fY, float fGlyphWidth,
                          float fGlyphHeight) {
  S_GLYPH_STRIP_STYLE style;
  style.pFont = &g_UiAtlas[kHudFontEntry];
  style.fPenX = fX;
  style.fPenY = fY;
  style.fGlyphWidth = fGlyphWidth;
  style.fGlyphHeight = fGlyphHeight;
  style.dwColour = dwColour;
  style.nAlignment = nAlignment;
  style.byPad = 1;
  style.bySlant = bSlant ? 1 : 0;
  // Stored whether or not the slant is on, since SetGlyphQuad reads it only when bySlant is set:
  // glyphs 24 wide would lean by 8.
  style.fSlant = fGlyphWidth / 3.0f;
  return BuildGlyphStripText(pHolder, pFirst, pszText, dwMaxGlyphs, &style);
}

uint32_t BuildSmallFontText(const CUiCommonResources* pHolder, CPrim* pFirst, const char* pszText,
                            uint32_t dwMaxGlyphs, int32_t nAlignment, float fX, float fY, float fGlyphWidth,
                            float fGlyphHeight) {
  S_GLYPH_STRIP_STYLE style;
  style.pFont = &g_UiAtlas[kSmallFontEntry];
  style.fPenX = fX;
  style.fPenY = fY;
  style.fGlyphWidth = fGlyphWidth;
  style.fGlyphHeight = fGlyphHeight;
  style.dwColour = ui_prim::kWhite;
  style.nAlignment = nAlignment;
  style.byPad = 1;
  return BuildGlyphStripText(pHolder, pFirst, pszText, dwMaxGlyphs, &style);
}

void BuildLevelText(const CUiCommonResources* pHolder, CPrimSprt* pSprites5, int32_t nLevel, float fX, float fY,
                    float fGlyphWidth, float fGlyphHeight, uint8_t byAlpha) {
  char szText[24];
  FormatLevelText(nLevel, szText, sizeof(szText));
  BuildHudFontText(pHolder, &pSprites5->m_Prim, szText, kLevelGlyphs, ui_prim::WithAlpha(kLevelColour, byAlpha), 2,
                   false, fX, fY, fGlyphWidth, fGlyphHeight);
  // All five can be shown whatever the length of the number, because the padding has blanked the
  // unused ones.
  for (uint32_t i = 0; i < kLevelGlyphs; ++i) ui_prim::Show(&pSprites5[i].m_Prim);
}

float MeasureLevelText(int32_t nLevel, float fGlyphWidth) {
  char szText[24];
  FormatLevelText(nLevel, szText, sizeof(szText));
  return MeasureGlyphStripText(szText, kLevelGlyphs, fGlyphWidth);
}

void BuildLevelTextAt(const CUiCommonResources* pHolder, CPrimSprt* pSprites5, int32_t nLevel, float fX, float fY,
                      uint8_t byAlpha) {
  BuildLevelText(pHolder, pSprites5, nLevel, fX, fY - 5.0f, 24.0f, 36.0f, byAlpha);
}

void BuildTimeText(const CUiCommonResources* pHolder, CPrimSprt* pSprites9, int32_t nFrames, float fX, float fY) {
  SetSpriteAtlasCell(g_UiAtlas[kTimeLabelEntry], &pSprites9[0], GetUiSheet(pHolder), 1, 2, 0);
  ui_prim::Show(&pSprites9[0].m_Prim);
  ui_prim::SetRect(&pSprites9[0], fX, fY, fX + 216.0f, fY + 40.0f);

  const int32_t nClamped = nFrames < 0 ? 0 : (nFrames > kMaxTimeFrames ? kMaxTimeFrames : nFrames);
  const int32_t nSeconds = nClamped / 60;
  const int32_t nMinutes = nSeconds / 60;
  // Multiplying before dividing keeps the fraction in integers: 3725 frames are 62 seconds and 5
  // frames, 5 * 100 / 60 is 8, and the text reads 1'02"08 after a leading space.
  const int32_t nHundredths = (nClamped % 60) * 100 / 60;
  char szText[24];
  std::snprintf(szText, sizeof(szText), "%2d'%02d\"%02d", nMinutes, nSeconds % 60, nHundredths);
  // The format yields exactly eight glyphs, 160 units at this advance. Right-aligned to fX + 376
  // they begin at fX + 216, the label's right edge.
  BuildHudFontText(pHolder, &pSprites9[1].m_Prim, szText, 8, ui_prim::kWhite, 2, false, fX + 376.0f, fY, 20.0f, 36.0f);
  for (int i = 1; i < 9; ++i) ui_prim::Show(&pSprites9[i].m_Prim);
}
