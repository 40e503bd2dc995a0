// The two glyph-strip fonts of the common UI sheet (the HUD font and the small number
// font): each an atlas entry cut into 16 x 4 cells laid out with a fixed advance, for
// numbers, times, levels and short capital words. Builders fill glyph primitives the
// caller owns (all sprites or all quads, back to back); they never allocate or queue.
#pragma once

#include <cstdint>

#include "ui/draw/prim.h"
#include "ui/draw/ui_atlas.h"

class CUiCommonResources;

// Atlas entries of the two fonts.
constexpr uint32_t kHudFontEntry = 76;
constexpr uint32_t kSmallFontEntry = 77;

// Filled by the caller; the layout advances the pen x in place.
struct S_GLYPH_STRIP_STYLE {
  const S_UI_ATLAS_ENTRY* pFont = nullptr;  // the font's 16 x 4 glyph grid
  float fPenX = 0.0f, fPenY = 0.0f;
  float fGlyphWidth = 0.0f, fGlyphHeight = 0.0f;  // the width is also the advance
  uint32_t dwColour = 0xFFFFFFFFu;
  int32_t nAlignment = 0;  // 0 left, 1 centre, 2 right (others: left)
  uint8_t byPad = 0;       // non-zero: unused primitives get blank glyphs
  uint8_t bySlant = 0;     // non-zero: quad glyphs lean by fSlant (sprites never do)
  float fSlant = 0.0f;
};

// The glyph cell of a text byte: 0x20-0x5F give cells 0-63, the CP1251 capitals
// 0xC0-0xDF cells 32-63; -1 for a byte the fonts skip.
int32_t GetGlyphCell(uint8_t byChar);

// One glyph of cell k at the pen; returns the primitive after it.
CPrimSprt* SetGlyphSprite(const CUiCommonResources* pHolder, CPrimSprt* pSprite, uint32_t k,
                          const S_GLYPH_STRIP_STYLE& style);
CPrimQuad* SetGlyphQuad(const CUiCommonResources* pHolder, CPrimQuad* pQuad, uint32_t k,
                        const S_GLYPH_STRIP_STYLE& style);

// Lays out a zero-terminated CP1251 text into at most dwMaxGlyphs glyphs from pFirst
// (sprites or quads by its kind; 0 for any other kind); returns the glyphs drawn, pad
// glyphs not counted.
uint32_t BuildGlyphStripText(const CUiCommonResources* pHolder, CPrim* pFirst, const char* pszText,
                             uint32_t dwMaxGlyphs, S_GLYPH_STRIP_STYLE* pStyle);
// The width a text takes in a glyph-strip font: its drawable glyphs (at most
// dwMaxGlyphs) times the advance, as BuildGlyphStripText lays it out.
float MeasureGlyphStripText(const char* pszText, uint32_t dwMaxGlyphs, float fGlyphWidth);
// The HUD font (padded, slant of a third of the glyph width when asked for).
uint32_t BuildHudFontText(const CUiCommonResources* pHolder, CPrim* pFirst, const char* pszText, uint32_t dwMaxGlyphs,
                          uint32_t dwColour, int32_t nAlignment, bool bSlant, float fX, float fY, float fGlyphWidth,
                          float fGlyphHeight);
// The small number font in white (padded, no slant).
uint32_t BuildSmallFontText(const CUiCommonResources* pHolder, CPrim* pFirst, const char* pszText,
                            uint32_t dwMaxGlyphs, int32_t nAlignment, float fX, float fY, float fGlyphWidth,
                            float fGlyphHeight);

// "УР." and level index + 1, right-aligned to x, in five sprites, all shown.
void BuildLevelText(const CUiCommonResources* pHolder, CPrimSprt* pSprites5, int32_t nLevel, float fX, float fY,
                    float fGlyphWidth, float fGlyphHeight, uint8_t byAlpha);
// The width BuildLevelText's text takes with glyphs fGlyphWidth wide: where it starts
// left of its x.
float MeasureLevelText(int32_t nLevel, float fGlyphWidth);
// The same with 24 x 36 glyphs, 5 units higher.
void BuildLevelTextAt(const CUiCommonResources* pHolder, CPrimSprt* pSprites5, int32_t nLevel, float fX, float fY,
                      uint8_t byAlpha);
// A label and a time of frames (clamped to 0 and 90 minutes) as m'ss"hh in nine sprites.
void BuildTimeText(const CUiCommonResources* pHolder, CPrimSprt* pSprites9, int32_t nFrames, float fX, float fY);
