// The running-text font: one CP1251 glyph texture with proportional advances, the
// pages of pre-drawn officer and place name plates, and the one shared text state that
// callers fill in before laying a string out.
//
// Text is CP1251 bytes ending at a zero byte. Inline commands start with ESC (27):
// ESC C d sets colour index d (a digit, clamped to 0..7), ESC R restores the default
// colour, ESC P x shows the picture of a controller button (A..O are buttons 0..14, P
// the state's m_nButtonP, later letters its m_nButtonQ). An escape cut short by the
// end of the text ends the text.
//
// BuildTextPrims writes glyph primitives (all sprites or all quads, back to back) into
// an array the caller owns and queues; nothing is allocated per layout.
//
// Main thread only: the text state makes layout non-reentrant.
#pragma once

#include <cstdint>
#include <string>

#include "ui/draw/prim.h"

namespace zeb2 {
class CDX9TexContext;
struct S_DX9_GD_TEX_CTX;
}  // namespace zeb2

// Archive files of the font packs.
constexpr uint32_t kUiGlyphFileId = 7;      // "ui/cyrillic.lzp"
constexpr uint32_t kUiNamePlateFileId = 8;  // "ui/name_r.lzp"

constexpr uint8_t kLayoutEscape = 27;
constexpr uint32_t kNamePlatePages = 6;
constexpr uint32_t kNamePlateCount = 396;  // plates 0..395
constexpr uint32_t kTextColourCount = 16;
constexpr uint32_t kTextButtonCount = 15;
// Layout units of the glyph cell at scale 1.0.
constexpr float kTextBaseGlyphWidth = 24.0f;
constexpr float kTextDefaultGlyphHeight = 32.0f;
constexpr float kTextDefaultWrapWidth = 1280.0f;

// The shared text state. Callers write the fields they need right before each layout:
// the previous caller's values (a moved origin, the last colour) remain.
struct S_TEXT_LAYOUT {
  int32_t m_nButtonP = 0;  // button shown for ESC P P
  int32_t m_nButtonQ = 1;  // button shown for ESC P and a letter after P
  float m_fCursorX = 0.0f, m_fCursorY = 0.0f;  // the pen while laying out
  float m_fOriginX = 0.0f, m_fOriginY = 0.0f;  // top-left corner of the text block
  float m_fGlyphW = kTextBaseGlyphWidth, m_fGlyphH = kTextDefaultGlyphHeight;  // requested glyph cell
  float m_fCurGlyphW = kTextBaseGlyphWidth, m_fCurGlyphH = kTextDefaultGlyphHeight;  // in use, after fitting
  float m_fScale = 1.0f;  // current glyph width / 24: multiplies every advance
  float m_fLineSpacing = 0.0f;
  float m_fWrapWidth = kTextDefaultWrapWidth;
  float m_fDepth = 0.0f;
  float m_fFitWidth = 0.0f;  // above 0: the widest line is squeezed to this width
  int32_t m_nDefaultColour = 0;  // restored by ESC R
  int32_t m_nColour = 0;
  int32_t m_nShadow = 0;  // shadow mode written into each glyph's flags
  int32_t m_nAlign = 0;   // 0 left, 1 centred on the origin, 2 right-aligned to the origin
};

// A text that shares its row with a value drawn after it (a level, a time, a line) is
// squeezed to end this far before the value begins.
constexpr float kTextFitGap = 8.0f;
// The fit width (S_TEXT_LAYOUT::m_fFitWidth) of a text starting at fX that must end
// before fLimitX, where the value on its row begins: never 0, which would turn the
// squeeze off.
constexpr float GetFitWidthBefore(float fX, float fLimitX) {
  return fLimitX - fX - kTextFitGap > 1.0f ? fLimitX - fX - kTextFitGap : 1.0f;
}

// Advance width of a byte at scale 1.0 (0 for bytes that do not draw).
float GetTextAdvance(uint8_t byChar);
// Whether a byte has a glyph: 32..127, 168, 184, 192..255.
bool IsTextDrawable(uint8_t byChar);
// Colour word of text colour index i; indexes outside 0..15 give colour 0.
uint32_t GetTextColour(int32_t nIndex);
// UI atlas entry and drawn width of button picture b (0..14); false outside.
bool GetTextButton(int32_t nButton, uint32_t* pdwAtlasEntry, float* pfWidth);
// UV rectangle (u0, v0, u1, v1) of the glyph cell of byte c (c >= 32).
void GetGlyphCellUV(uint8_t byChar, float* pRect4);
// Page and UV rectangle of name plate k; false for k outside 0..395.
bool GetNamePlateCell(int32_t nPlate, uint32_t* pdwPage, float* pRect4);

class alignas(16) CUiFontSet {
 public:
  // Makes the font set in the game heap when there is none (no room: none, with a
  // diagnostic) and loads it.
  static CUiFontSet* Create();
  // Drops both packs and frees the object.
  static void Destroy();

  // Loads the glyph pack and the name plate pack and sets the text state's defaults.
  // The defaults are set whatever loads; a missing pack or page leaves its textures
  // null (glyphs or plates on them are hidden), each failure said in the debug output.
  void Load();

  // Sets the origin and the requested glyph size and resets the other layout fields
  // (spacing, wrap width, depth, fit width, colours, shadow, alignment) to defaults.
  static void SetTextStyle(S_TEXT_LAYOUT* pState, float fX, float fY, float fGlyphW, float fGlyphH);

  // Points a sprite at name plate k: its page and cell, the rectangle from the position
  // over the size, the colour of index nColour with the alpha byte replaced, the shadow
  // mode and the depth (exactly 1.0 becomes 0.9999). Plates outside 0..395, or on a
  // page that did not load, hide the sprite.
  void SetNamePlateSprite(CPrimSprt* pSprite, int32_t nPlate, float fX, float fY, float fW, float fH,
                          int32_t nColour, uint8_t byAlpha, uint32_t dwShadow, float fDepth) const;

  zeb2::CDX9TexContext* m_pGlyphPack = nullptr;      // counted reference
  zeb2::CDX9TexContext* m_pNamePlatePack = nullptr;  // counted reference
  const zeb2::S_DX9_GD_TEX_CTX* m_pGlyphTexture = nullptr;
  const zeb2::S_DX9_GD_TEX_CTX* m_apNamePlatePage[kNamePlatePages] = {};
  S_TEXT_LAYOUT m_Text;

 private:
  void ReleasePacks();
};

// The font set made at start-up, or null.
CUiFontSet* GetUiFontSet();

// Measures a text laid out with the given glyph size, line spacing and wrap width
// (only the state's button fields are read). Writes the width of the widest line and
// the height of the block (either pointer may be null); returns the glyphs and
// buttons it holds.
uint32_t MeasureText(const char* pszText, const S_TEXT_LAYOUT& state, float fGlyphW, float fGlyphH,
                     float fLineSpacing, float fWrapWidth, float* pfWidth, float* pfHeight);

// What a text shows once laid out, as CP1251 for logs and checks: its drawable bytes in
// order, a line feed as a space, each button picture as "[button n]"; colour commands,
// bytes without a glyph and the letter of an unknown escape leave nothing. Only the
// state's button fields are read.
std::string GetShownText(const char* pszText, const S_TEXT_LAYOUT& state);

// Lays a text out from pFirst on with the font set's text state, which it updates (pen,
// glyph size in use, scale, an aligned origin, the colour). The first primitive's kind
// (sprite or quad) decides the kind of all; another kind lays nothing. At most
// dwCapacity primitives are written; with bFill the rest of them become blank glyphs
// at the final pen. Returns the glyphs and buttons laid (without the fill); 0 without
// a font set.
uint32_t BuildTextPrims(CPrim* pFirst, const char* pszText, uint32_t dwCapacity, bool bFill);
uint32_t BuildTextPrims(CUiFontSet* pFontSet, CPrim* pFirst, const char* pszText, uint32_t dwCapacity, bool bFill);
