// The panels' text rows. Their constant tables hold CP1251 texts as
// plat::kCp1251<"...">.m_chars (platform/text_cp1251.h).
#pragma once

#include "platform/text_cp1251.h"

#include <cstdint>

struct CPrimSprt;

constexpr int32_t kPanelAlignLeft = 0;
constexpr int32_t kPanelAlignRight = 2;

// Lays a text out with the font set into dwGlyphs glyph sprites from pGlyphs: pen (x,
// y), the glyph size, no line spacing, the wrap and fit widths (0: no fitting), colour
// index 0, no shadow, the alignment; the unused glyphs padded. All of them are shown;
// without a font set none is laid and all are hidden.
void LayPanelText(CPrimSprt* pGlyphs, uint32_t dwGlyphs, const char* pszText, float fX, float fY, float fGlyphW,
                  float fGlyphH, float fWrapWidth, float fFitWidth, int32_t nAlign);
