/*
 * Fills the sprite runs of rows made of an icon and a value. Each builder puts its icon cell in
 * the run's first sprite, then lays a text, number, bar or label picture into the sprites after
 * it. Texts and numbers end at x + 288, so rows stacked at one x line up on the right. The runs
 * belong to the caller and must hold as many sprites as the row kind needs.
 */
#include "ui/panels/info_rows.h"

#include <cstdio>

#include "ui/draw/icon_setters.h"
#include "ui/draw/ui_atlas.h"
#include "ui/draw/ui_bars.h"
#include "ui/panels/info_names.h"
#include "ui/panels/panel_text.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/text/glyph_text.h"

namespace {

constexpr uint32_t kInfoRowIconEntry = 86;
constexpr float kIconWidth = 96.0f;
constexpr float kIconHeight = 32.0f;

// A name row's text, right-aligned to x + 288.
void LayRowText(CPrimSprt* pGlyphs, uint32_t dwGlyphs, const char* pszText, float fX, float fY, float fGlyphW,
                float fWrapWidth, float fFitWidth) {
  // The 28-unit glyphs set 2 units down sit centred in the icon's 32-unit height (2 + 28 + 2).
  LayPanelText(pGlyphs, dwGlyphs, pszText, fX + kInfoRowValueOffset, fY + 2.0f, fGlyphW, 28.0f, fWrapWidth, fFitWidth,
               kPanelAlignRight);
}

// A small-number-font value ending at x + 288, all its glyphs shown.
void LayRowNumber(const CUiCommonResources* pHolder, CPrimSprt* pGlyphs, uint32_t dwGlyphs, const char* pszText,
                  float fX, float fY) {
  BuildSmallFontText(pHolder, PrimHeader(pGlyphs), pszText, dwGlyphs, kPanelAlignRight, fX + kInfoRowValueOffset, fY,
                     16.0f, 32.0f);
  // Clears the flag on the whole run, unused tail included, so a glyph hidden earlier can show
  // again.
  for (uint32_t i = 0; i < dwGlyphs; ++i) pGlyphs[i].m_Prim.SetHidden(false);
}

// The run is the icon at 0, the bar at 1 to 3 and the digits at 4 to 7. nRow picks the icon cell
// and, less 2, the bar colour, so rows 2 to 5 give colours 0 to 3.
void BuildValueRow(const CUiCommonResources* pHolder, CPrimSprt* pRow8, float fX, float fY, int32_t nValue,
                   int32_t nRow) {
  SetInfoRowIcon(pHolder, &pRow8[0], nRow, fX, fY);
  // The bar spans x + 104 to x + 216; four 16-unit digits ending at x + 288 start at x + 224, 8
  // units clear of it. A value of 250 gives the fraction 0.25.
  BuildStatBar(pHolder, &pRow8[1], fX + 104.0f, fY + 8.0f, 112.0f, 16.0f, nRow - 2,
               static_cast<float>(nValue) / 1000.0f);
  char szText[16];
  std::snprintf(szText, sizeof szText, "%d", nValue);
  LayRowNumber(pHolder, &pRow8[4], kInfoRowValueGlyphs, szText, fX, fY);
}

}  // namespace

void SetInfoRowIcon(const CUiCommonResources* pHolder, CPrimSprt* pSprite, int32_t k, float fX, float fY) {
  // The range is tested while k is still signed, so a negative cell is caught before the cast
  // below would turn it into a huge index.
  if (k < 0 || k >= static_cast<int32_t>(kInfoRowIconCells)) {
    pSprite->m_Prim.SetHidden(true);
    return;
  }
  SetSpriteAtlasCell(g_UiAtlas[kInfoRowIconEntry], pSprite, GetUiSheet(pHolder), 1, kInfoRowIconCells,
                     static_cast<uint32_t>(k));
  pSprite->m_fX0 = fX;
  pSprite->m_fY0 = fY;
  pSprite->m_fX1 = fX + kIconWidth;
  pSprite->m_fY1 = fY + kIconHeight;
  pSprite->m_Prim.SetHidden(false);
}

// The fit width of 184 is 288 - 104, so a narrowed title starts 8 units right of the 96-unit icon.
// The wrap width of 1280 exceeds 40 glyphs of 20 units (800), which keeps the title on one line.
void BuildInfoRowIcon0(const CUiCommonResources* pHolder, CPrimSprt* pRow41, float fX, float fY, int32_t nRank) {
  SetInfoRowIcon(pHolder, &pRow41[0], 0, fX, fY);
  // One line, as the other name rows: a longer title is narrowed to 184 units, so that
  // it keeps to its row rather than running into the next one.
  LayRowText(&pRow41[1], kInfoRowRankGlyphs, GetRankTitleText(nRank), fX, fY, 20.0f, 1280.0f, 184.0f);
}

void BuildInfoRowRatio(const CUiCommonResources* pHolder, CPrimSprt* pRow12, float fX, float fY, int32_t nValue,
                       int32_t nTotal) {
  SetInfoRowIcon(pHolder, &pRow12[0], 1, fX, fY);
  char szText[32];
  // Two int32_t values, the slash and the terminator need at most 24 bytes.
  std::snprintf(szText, sizeof szText, "%d/%d", nValue, nTotal);
  LayRowNumber(pHolder, &pRow12[1], kInfoRowRatioGlyphs, szText, fX, fY);
}

void BuildInfoRowValue2(const CUiCommonResources* pHolder, CPrimSprt* pRow8, float fX, float fY, int32_t nValue) {
  BuildValueRow(pHolder, pRow8, fX, fY, nValue, 2);
}
void BuildInfoRowValue3(const CUiCommonResources* pHolder, CPrimSprt* pRow8, float fX, float fY, int32_t nValue) {
  BuildValueRow(pHolder, pRow8, fX, fY, nValue, 3);
}
void BuildInfoRowValue4(const CUiCommonResources* pHolder, CPrimSprt* pRow8, float fX, float fY, int32_t nValue) {
  BuildValueRow(pHolder, pRow8, fX, fY, nValue, 4);
}
void BuildInfoRowValue5(const CUiCommonResources* pHolder, CPrimSprt* pRow8, float fX, float fY, int32_t nValue) {
  BuildValueRow(pHolder, pRow8, fX, fY, nValue, 5);
}

void BuildInfoRowHorseName(const CUiCommonResources* pHolder, CPrimSprt* pRow34, float fX, float fY,
                           int32_t nFirstWord, int32_t nSecondWord) {
  SetInfoRowIcon(pHolder, &pRow34[0], 6, fX, fY);
  char szName[kHorseNameBytes];
  FormatHorseName(szName, nFirstWord, nSecondWord);
  LayRowText(&pRow34[1], kInfoRowHorseNameGlyphs, szName, fX, fY, 20.0f, 1280.0f, 184.0f);
}

void BuildInfoRowWeaponName(const CUiCommonResources* pHolder, CPrimSprt* pRow41, float fX, float fY,
                            uint32_t dwWeaponId) {
  SetInfoRowIcon(pHolder, &pRow41[0], 7, fX, fY);
  LayRowText(&pRow41[1], kInfoRowWeaponNameGlyphs, GetWeaponNameText(dwWeaponId), fX, fY, 20.0f, 1280.0f, 184.0f);
}

void BuildInfoRowIcon8(const CUiCommonResources* pHolder, CPrimSprt* pRow2, float fX, float fY, int32_t k) {
  SetInfoRowIcon(pHolder, &pRow2[0], 8, fX, fY);
  // Starting at x + 160 leaves the label 128 units up to the shared right edge at x + 288.
  SetLabelSprite4x23(pHolder, &pRow2[1], k, fX + 160.0f, fY);
}

void BuildInfoRowNumber(const CUiCommonResources* pHolder, CPrimSprt* pRow9, float fX, float fY, int32_t nValue) {
  SetInfoRowIcon(pHolder, &pRow9[0], 10, fX, fY);
  char szText[16];
  std::snprintf(szText, sizeof szText, "%d", nValue);
  LayRowNumber(pHolder, &pRow9[1], kInfoRowNumberGlyphs, szText, fX, fY);
}
