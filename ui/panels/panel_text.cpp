/*
 * Lays a text by filling the font set's shared layout state and running the glyph builder on it.
 */
#include "ui/panels/panel_text.h"

#include "ui/text/font_set.h"

void LayPanelText(CPrimSprt* pGlyphs, uint32_t dwGlyphs, const char* pszText, float fX, float fY, float fGlyphW,
                  float fGlyphH, float fWrapWidth, float fFitWidth, int32_t nAlign) {
  CUiFontSet* pFonts = GetUiFontSet();
  if (pFonts != nullptr) {
    S_TEXT_LAYOUT& s = pFonts->m_Text;
    CUiFontSet::SetTextStyle(&s, fX, fY, fGlyphW, fGlyphH);
    s.m_fWrapWidth = fWrapWidth;
    s.m_fFitWidth = fFitWidth;
    s.m_nAlign = nAlign;
    BuildTextPrims(pFonts, PrimHeader(pGlyphs), pszText, dwGlyphs, true);
  }
  // Without a font set the sprites keep their old contents, so hiding them keeps a stale text off
  // the screen.
  for (uint32_t i = 0; i < dwGlyphs; ++i) pGlyphs[i].m_Prim.SetHidden(pFonts == nullptr);
}
