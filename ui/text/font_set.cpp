/*
 * Turns CP1251 strings with inline commands into sprite or quad primitives, and maps name plate
 * numbers to texture cells. BuildTextPrims settles the glyph width, origin, scale and pen in the
 * shared S_TEXT_LAYOUT, then LayOut walks the bytes and a writer class fills one primitive per
 * glyph or button. MeasureText makes the same walk without writing, and its widths drive the
 * squeezing and the alignment, so the wrap, escape and advance rules of the two walks must change
 * together. A layout leaves its moved origin, colour and shadow in the state, so callers set those
 * again before the next one. Without the glyph texture the layout still runs, but its glyphs are
 * hidden.
 */
#include "ui/text/font_set.h"

#include <algorithm>

#include "app/core/game_heap.h"
#include "app/archive/link_data_archive.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/system/debug_print.h"
#include "engine/system/dx9_system.h"
#include "ui/draw/ui_atlas.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/resources/ui_texture_pack.h"

namespace {

CUiFontSet* g_pUiFontSet = nullptr;

// Advance widths of the codes 32..255 at scale 1.0.
constexpr uint8_t kAdvance[224] = {
    8,  6,  10, 23, 19, 24, 22, 6,  13, 13, 13, 22, 6,  22, 6,  18,  // 32
    24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 6,  6,  22, 22, 22, 16,  // 48
    22, 23, 21, 21, 22, 22, 22, 23, 22, 5,  14, 22, 21, 23, 23, 21,  // 64
    21, 23, 23, 19, 23, 20, 23, 24, 22, 22, 22, 13, 22, 12, 17, 17,  // 80
    13, 17, 17, 16, 17, 15, 14, 15, 15, 6,  12, 17, 5,  21, 15, 16,  // 96
    16, 15, 13, 14, 15, 17, 17, 23, 18, 17, 17, 15, 4,  14, 13, 8,   // 112
    8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,   // 128
    8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,   // 144
    8,  8,  8,  8,  8,  8,  8,  8,  22, 8,  8,  8,  8,  8,  8,  8,   // 160
    8,  8,  8,  8,  8,  8,  8,  8,  17, 8,  8,  8,  8,  8,  8,  8,   // 176
    23, 22, 21, 21, 23, 22, 23, 19, 21, 21, 21, 23, 23, 22, 21, 23,  // 192
    21, 21, 23, 22, 23, 23, 23, 21, 23, 23, 23, 23, 21, 21, 23, 22,  // 208
    18, 17, 16, 15, 17, 17, 23, 15, 16, 16, 17, 19, 19, 16, 17, 17,  // 224
    17, 17, 17, 17, 21, 18, 19, 16, 23, 23, 20, 20, 16, 16, 21, 16,  // 240
};

// ESC C reaches only the first eight, because LayOut clamps its digit to 0..7. The second eight
// need an index set by the caller: m_nColour, m_nDefaultColour or a name plate's nColour.
constexpr uint32_t kColour[kTextColourCount] = {
    0xff181818u, 0xffc03800u, 0xff201cbau, 0xff0058d0u, 0xff007490u, 0xff008000u, 0xff6c6c6cu, 0xffebebebu,
    0xff181818u, 0xffffd0d0u, 0xffd0d0ffu, 0xffd0f0f0u, 0xffa8e0e0u, 0xffd0ffd0u, 0xff909090u, 0xffebebebu,
};

// Indexes into g_UiAtlas, parallel to kButtonWidth: buttons 11, 12 and 14 share entry 52, yet 14
// is drawn 48 wide and the other two 32.
constexpr uint8_t kButtonEntry[kTextButtonCount] = {34, 37, 40, 41, 42, 43, 44, 45, 46, 47, 48, 52, 52, 49, 52};
constexpr uint8_t kButtonWidth[kTextButtonCount] = {32, 32, 32, 62, 32, 32, 32, 62, 62, 62, 62, 32, 32, 48, 48};

// Sixteen glyph columns of this width cover 0.75 of the texture (16 * 0.046875); sixteen rows of
// kCellV cover its full height.
constexpr float kCellU = 0.046875f;
constexpr float kCellV = 0.0625f;
constexpr float kPlateCellU = 0.1953125f;
constexpr float kPlateWideCellU = 0.25f;
// Plates below this lie 80 to a page (5 columns, 16 rows), so page 4 holds only 320..331. The
// remaining 64, 332..395, fill the 4 by 16 cells of page 5 exactly.
constexpr uint32_t kFirstWidePlate = 332;
// Texts are never wrapped at this width: fitting measures the longest line with it.
constexpr float kNoWrapWidth = 10240.0f;
// The wrap tests use >=, so without this slack a word that ends exactly on the right edge would be
// pushed to the next line.
constexpr float kWrapSlack = 0.001f;

// These two get 2 units of extra space in front, scaled with the text. WordWidth, LayOut and
// MeasureText each add it, and must agree for wrapping and alignment to match what is drawn.
bool IsColon(uint8_t c) { return c == ':' || c == ';'; }

// One escape command at p (p[0] is ESC). kEnd: the text ends inside it, so the layout
// stops there without reading past the terminator.
struct SEscape {
  // kEnd comes with length 0, so a caller has to leave its loop on it; adding the length and going
  // on would read the same escape forever.
  enum EKind { kEnd, kColour, kRestore, kButton, kSkip } eKind;
  int32_t nValue;  // colour digit value, or the button (-1: none)
  size_t nLength;
};

// Each byte is tested for zero before the next is read. An unknown command letter is skipped with
// its ESC (2 bytes). ESC P with a character below 'A' still takes 3 bytes but yields button -1,
// which draws nothing; 'C' yields button 2.
SEscape ReadEscape(const uint8_t* p, const S_TEXT_LAYOUT& state) {
  const uint8_t c = p[1];
  if (c == 0) return {SEscape::kEnd, 0, 0};
  if (c == 'R') return {SEscape::kRestore, 0, 2};
  if (c != 'C' && c != 'P') return {SEscape::kSkip, 0, 2};
  const uint8_t x = p[2];
  if (x == 0) return {SEscape::kEnd, 0, 0};
  // The value is not checked here and can be negative or above 9 ('/' gives -1, 'A' gives 17);
  // LayOut clamps it.
  if (c == 'C') return {SEscape::kColour, static_cast<int32_t>(x) - '0', 3};
  int32_t nButton = -1;
  if (x >= 'A' && x <= 'O') {
    nButton = x - 'A';
  } else if (x == 'P') {
    nButton = state.m_nButtonP;
  } else if (x > 'P') {
    nButton = state.m_nButtonQ;
  }
  return {SEscape::kButton, nButton, 3};
}

// Width of the button, 0 for a number outside the table (such a button is not drawn).
float ButtonWidth(int32_t nButton) {
  float fWidth = 0.0f;
  return GetTextButton(nButton, nullptr, &fWidth) ? fWidth : 0.0f;
}

// Width of the word starting at p: up to the next space, line feed or end.
float WordWidth(const uint8_t* p, const S_TEXT_LAYOUT& state, float fScale) {
  // Callers wrap only on a width above 0, so the end of the text and a line feed never cause a
  // wrap themselves.
  if (*p == 0 || *p == '\n') return 0.0f;
  // A space counts as a word of its own, so a line can also break at the space, which
  // SkipLineBreak then drops.
  if (*p == ' ') return 8.0f * fScale;
  float fWidth = 0.0f;
  // Commands inside a word do not split it, and a button counts as part of the word it touches.
  // The callers measure again at each step, so from the middle of a word this gives the width of
  // what is left of it.
  while (*p != 0 && *p != ' ' && *p != '\n') {
    if (*p == kLayoutEscape) {
      const SEscape e = ReadEscape(p, state);
      if (e.eKind == SEscape::kEnd) break;
      // Button widths are not multiplied by the scale, here as in LayOut and MeasureText: a button
      // stays as wide when the glyphs around it are squeezed.
      if (e.eKind == SEscape::kButton) fWidth += ButtonWidth(e.nValue);
      p += e.nLength;
      continue;
    }
    if (IsTextDrawable(*p)) {
      if (IsColon(*p)) fWidth += 2.0f * fScale;
      fWidth += GetTextAdvance(*p) * fScale;
    }
    ++p;
  }
  return fWidth;
}

// After a line ended: one line feed and then one space are passed over.
const uint8_t* SkipLineBreak(const uint8_t* p) {
  // After a wrap at a space, that space is swallowed and the next line starts flush at the origin;
  // a wrap in front of a visible character skips nothing.
  if (*p == '\n') ++p;
  if (*p == ' ') ++p;
  return p;
}

const zeb2::CDX9TexContext* UiSheet() { return GetUiSheet(GetUiCommonResources()); }

// Used by the sprite paths only; SQuadWriter stores the depth as given.
float SpriteDepth(float fDepth) { return fDepth == 1.0f ? 1.0f - 0.0001f : fDepth; }

// Writes glyphs and buttons of one kind; the kinds differ only in how a rectangle,
// its UVs and its colour are stored.
struct SSpriteWriter {
  using Prim = CPrimSprt;
  static void Glyph(CPrimSprt* p, const zeb2::S_DX9_GD_TEX_CTX* pTexture, const float* pUV, float fX, float fY,
                    float fW, float fH, uint32_t dwColour, uint32_t dwShadow, float fDepth) {
    SetPrimPicture(p, pTexture);
    ui_prim::SetUV(p, pUV[0], pUV[1], pUV[2], pUV[3]);
    ui_prim::SetRect(p, fX, fY, fX + fW, fY + fH);
    p->m_dwColor = dwColour;
    p->m_Prim.SetShadow(dwShadow);
    p->m_fDepth = SpriteDepth(fDepth);
    // Set both ways on each write, so a primitive hidden by an earlier layout shows again, and a
    // glyph without a texture keeps its place in the array and in the count.
    p->m_Prim.SetHidden(pTexture == nullptr);
  }
  static void Button(CPrimSprt* p, const S_UI_ATLAS_ENTRY& entry, float fX, float fY, float fW, float fH, float fDepth) {
    SetSpriteAtlasEntry(entry, p, UiSheet());
    ui_prim::SetRect(p, fX, fY, fX + fW, fY + fH);
    // White rather than the text colour, so colour commands do not tint button pictures; the
    // shadow mode is likewise left out for them.
    p->m_dwColor = ui_prim::kWhite;
    p->m_Prim.SetShadow(0);
    p->m_fDepth = SpriteDepth(fDepth);
    p->m_Prim.SetHidden(false);
  }
};

struct SQuadWriter {
  using Prim = CPrimQuad;
  static void Glyph(CPrimQuad* p, const zeb2::S_DX9_GD_TEX_CTX* pTexture, const float* pUV, float fX, float fY,
                    float fW, float fH, uint32_t dwColour, uint32_t dwShadow, float fDepth) {
    SetPrimPicture(p, pTexture);
    ui_prim::SetQuadUV(p, pUV[0], pUV[1], pUV[2], pUV[3]);
    ui_prim::SetQuadRect(p, fX, fY, fX + fW, fY + fH);
    // A quad carries a colour for each corner, so they are set alike to match the single colour of
    // a sprite.
    for (uint32_t& dw : p->m_adwColor) dw = dwColour;
    p->m_Prim.SetShadow(dwShadow);
    p->m_fDepth = fDepth;
    p->m_Prim.SetHidden(pTexture == nullptr);
  }
  static void Button(CPrimQuad* p, const S_UI_ATLAS_ENTRY& entry, float fX, float fY, float fW, float fH, float fDepth) {
    SetQuadAtlasEntry(entry, p, UiSheet());
    ui_prim::SetQuadRect(p, fX, fY, fX + fW, fY + fH);
    for (uint32_t& dw : p->m_adwColor) dw = ui_prim::kWhite;
    p->m_Prim.SetShadow(0);
    p->m_fDepth = fDepth;
    p->m_Prim.SetHidden(false);
  }
};

// Expects the scale, pen and current glyph size already set by BuildTextPrims. pPrim and dwCount
// move together, one step per glyph or button, which is what keeps the writes within dwCapacity.
template <class TWriter>
uint32_t LayOut(const CUiFontSet& fonts, S_TEXT_LAYOUT& s, typename TWriter::Prim* pPrim, const uint8_t* p,
                uint32_t dwCapacity, bool bFill) {
  // An absolute position, since the pen is absolute too. The origin already includes the shift for
  // alignment.
  const float fRight = s.m_fWrapWidth + s.m_fOriginX;
  const float fLineStep = s.m_fLineSpacing + s.m_fCurGlyphH;
  const auto NewLine = [&] {
    s.m_fCursorX = s.m_fOriginX;
    s.m_fCursorY += fLineStep;
  };
  // Draws the full cell at the pen, whatever the character's advance, so neighbouring rectangles
  // may overlap. It does not move the pen; the caller does.
  const auto Glyph = [&](uint8_t c) {
    float afUV[4];
    GetGlyphCellUV(c, afUV);
    TWriter::Glyph(pPrim++, fonts.m_pGlyphTexture, afUV, s.m_fCursorX, s.m_fCursorY, s.m_fCurGlyphW, s.m_fCurGlyphH,
                   GetTextColour(s.m_nColour), static_cast<uint32_t>(s.m_nShadow), s.m_fDepth);
  };

  uint32_t dwCount = 0;
  while (*p != 0 && dwCount < dwCapacity) {
    const float fWord = WordWidth(p, s, s.m_fScale);
    // With origin 100 and wrap width 1280 the edge is 1380: a 48 wide word at pen 1332 ends on
    // 1380 and stays, while at pen 1333 it goes to the next line.
    if (fWord > 0.0f && s.m_fCursorX + fWord >= fRight + kWrapSlack) {
      NewLine();
      p = SkipLineBreak(p);
      // The skipped space may have been the last character. Going on would treat the terminator as
      // a character and step past it.
      if (*p == 0) break;
    }
    const uint8_t c = *p;
    if (c == '\n') {
      NewLine();
      ++p;
      if (*p == ' ') ++p;
      continue;
    }
    if (c == kLayoutEscape) {
      const SEscape e = ReadEscape(p, s);
      if (e.eKind == SEscape::kEnd) break;
      p += e.nLength;
      if (e.eKind == SEscape::kColour) {
        // '9' becomes colour 7, and a character below '0' becomes colour 0.
        s.m_nColour = std::clamp(e.nValue, 0, 7);
      } else if (e.eKind == SEscape::kRestore) {
        s.m_nColour = s.m_nDefaultColour;
      } else if (e.eKind == SEscape::kButton) {
        uint32_t dwEntry = 0;
        float fWidth = 0.0f;
        // A button outside the table uses no primitive and leaves the pen alone, in line with the
        // width 0 that WordWidth counts for it.
        if (GetTextButton(e.nValue, &dwEntry, &fWidth)) {
          TWriter::Button(pPrim++, g_UiAtlas[dwEntry], s.m_fCursorX, s.m_fCursorY, fWidth, s.m_fCurGlyphH,
                          s.m_fDepth);
          s.m_fCursorX += fWidth;
          ++dwCount;
        }
      }
      continue;
    }
    ++p;
    if (!IsTextDrawable(c)) continue;
    // The gap goes in front of the glyph: at scale 1.0 a colon is drawn 2 units in and the pen
    // moves 2 + 6 = 8 in total.
    if (IsColon(c)) s.m_fCursorX += 2.0f * s.m_fScale;
    Glyph(c);
    s.m_fCursorX += GetTextAdvance(c) * s.m_fScale;
    ++dwCount;
  }

  // Blanks overwrite what a longer earlier text left in the rest of the array. They stack at the
  // final pen and are not counted. The shadow is cleared in the shared state, so it stays 0 after
  // this call.
  if (bFill) {
    s.m_nShadow = 0;
    for (uint32_t i = dwCount; i < dwCapacity; ++i) Glyph(' ');
  }
  return dwCount;
}

}  // namespace

// The drawable test also guards the table: a byte below 32 would index in front of it. 'A' (65)
// reads entry 33, an advance of 23.
float GetTextAdvance(uint8_t byChar) { return IsTextDrawable(byChar) ? static_cast<float>(kAdvance[byChar - 32]) : 0.0f; }

// In CP1251, 168 and 184 are the capital and small Yo, which lie outside the run 192..255 of the
// other Russian letters.
bool IsTextDrawable(uint8_t byChar) {
  return (byChar >= 32 && byChar <= 127) || byChar == 168 || byChar == 184 || byChar >= 192;
}

uint32_t GetTextColour(int32_t nIndex) {
  return nIndex >= 0 && nIndex < static_cast<int32_t>(kTextColourCount) ? kColour[nIndex] : kColour[0];
}

// Either output may be null, and on false neither is written.
bool GetTextButton(int32_t nButton, uint32_t* pdwAtlasEntry, float* pfWidth) {
  if (nButton < 0 || nButton >= static_cast<int32_t>(kTextButtonCount)) return false;
  if (pdwAtlasEntry != nullptr) *pdwAtlasEntry = kButtonEntry[nButton];
  if (pfWidth != nullptr) *pfWidth = static_cast<float>(kButtonWidth[nButton]);
  return true;
}

// 'A' (65) gives n = 33, so column 1 and row 2: u 0.046875 to 0.09375, v 0.125 to 0.1875. Bytes
// below 32 fall back to the cell of the space.
void GetGlyphCellUV(uint8_t byChar, float* pRect4) {
  const uint32_t n = byChar >= 32 ? byChar - 32u : 0u;
  pRect4[0] = static_cast<float>(n % 16) * kCellU;
  pRect4[1] = static_cast<float>(n / 16) * kCellV;
  pRect4[2] = pRect4[0] + kCellU;
  pRect4[3] = pRect4[1] + kCellV;
}

// Plate 100 is on page 1 with remainder 20, so column 0 and row 4; plate 335 is on page 5, column
// 3 and row 0. On false the outputs are left unwritten.
bool GetNamePlateCell(int32_t nPlate, uint32_t* pdwPage, float* pRect4) {
  if (nPlate < 0 || nPlate >= static_cast<int32_t>(kNamePlateCount)) return false;
  const uint32_t k = static_cast<uint32_t>(nPlate);
  uint32_t dwColumn, dwRow;
  float fCellU;
  if (k < kFirstWidePlate) {
    *pdwPage = k / 80;
    dwColumn = (k % 80) % 5;
    dwRow = (k % 80) / 5;
    fCellU = kPlateCellU;
  } else {
    *pdwPage = 5;
    dwColumn = (k - kFirstWidePlate) % 4;
    dwRow = (k - kFirstWidePlate) / 4;
    fCellU = kPlateWideCellU;
  }
  pRect4[0] = static_cast<float>(dwColumn) * fCellU;
  pRect4[1] = static_cast<float>(dwRow) * kCellV;
  pRect4[2] = pRect4[0] + fCellU;
  pRect4[3] = pRect4[1] + kCellV;
  return true;
}

CUiFontSet* GetUiFontSet() { return g_pUiFontSet; }

CUiFontSet* CUiFontSet::Create() {
  // A repeated call hands back the existing set without loading its packs again.
  if (g_pUiFontSet != nullptr) return g_pUiFontSet;
  if (GetGameHeap().GetFreeBytes() < sizeof(CUiFontSet) || (g_pUiFontSet = MakeInHeap<CUiFontSet>()) == nullptr) {
    zeb2::DebugPrintf("font set: no room in the game heap; no text is laid out\n");
    return nullptr;
  }
  g_pUiFontSet->Load();
  return g_pUiFontSet;
}

void CUiFontSet::Destroy() {
  if (g_pUiFontSet == nullptr) return;
  g_pUiFontSet->ReleasePacks();
  DestroyInHeap(&g_pUiFontSet);
}

// The texture pointers are entries of the packs and hold no reference of their own, so they are
// cleared together with the packs.
void CUiFontSet::ReleasePacks() {
  for (zeb2::CDX9TexContext** ppPack : {&m_pNamePlatePack, &m_pGlyphPack}) {
    if (*ppPack != nullptr) zeb2::CDX9System::ReleaseResource(*ppPack);
    *ppPack = nullptr;
  }
  m_pGlyphTexture = nullptr;
  for (auto& pPage : m_apNamePlatePage) pPage = nullptr;
}

// May be called again on a loaded set: the old packs are released first, and the shared text state
// returns to its defaults.
void CUiFontSet::Load() {
  ReleasePacks();
  // The defaults hold whatever loads: text is still laid out (and measured) without
  // its textures.
  m_Text = S_TEXT_LAYOUT{};
  m_pGlyphPack = LoadUiTexturePack(kUiGlyphFileId);
  // A pack refused because the game quits says nothing of the file.
  if (m_pGlyphPack == nullptr) {
    if (!IsLinkDataLoadRefused()) {
      zeb2::DebugPrintf("font set: the glyph pack (file %u) did not load; text is not drawn\n", kUiGlyphFileId);
    }
    // The name plate pack is not tried after this, so the plates stay hidden as well.
    return;
  }
  m_pGlyphTexture = m_pGlyphPack->GetEntry(0);
  // Unlike a missing pack, a missing glyph texture does not stop the load; the name plates are
  // still fetched.
  if (m_pGlyphTexture == nullptr) zeb2::DebugPrintf("font set: the glyph pack holds no texture; text is not drawn\n");
  m_pNamePlatePack = LoadUiTexturePack(kUiNamePlateFileId);
  if (m_pNamePlatePack == nullptr) {
    if (!IsLinkDataLoadRefused()) {
      zeb2::DebugPrintf("font set: the name plate pack (file %u) did not load; name plates are not drawn\n",
                        kUiNamePlateFileId);
    }
    return;
  }
  uint32_t dwPages = 0;
  for (uint32_t i = 0; i < kNamePlatePages; ++i) {
    m_apNamePlatePage[i] = m_pNamePlatePack->GetEntry(i);
    dwPages += m_apNamePlatePage[i] != nullptr ? 1 : 0;
  }
  if (dwPages < kNamePlatePages) {
    zeb2::DebugPrintf("font set: the name plate pack holds %u of its %u pages; plates of the others are not drawn\n",
                      dwPages, kNamePlatePages);
  }
}

// Since this resets alignment, fit width, wrap width and colours, set special values after the
// call. The button fields keep their values; the pen, scale and current glyph size are worked out
// by BuildTextPrims.
void CUiFontSet::SetTextStyle(S_TEXT_LAYOUT* pState, float fX, float fY, float fGlyphW, float fGlyphH) {
  pState->m_fOriginX = fX;
  pState->m_fOriginY = fY;
  pState->m_fGlyphW = fGlyphW;
  pState->m_fGlyphH = fGlyphH;
  pState->m_fLineSpacing = 0.0f;
  pState->m_fWrapWidth = kTextDefaultWrapWidth;
  pState->m_fDepth = 0.0f;
  pState->m_fFitWidth = 0.0f;
  pState->m_nDefaultColour = 0;
  pState->m_nColour = 0;
  pState->m_nShadow = 0;
  pState->m_nAlign = 0;
}

void CUiFontSet::SetNamePlateSprite(CPrimSprt* pSprite, int32_t nPlate, float fX, float fY, float fW, float fH,
                                    int32_t nColour, uint8_t byAlpha, uint32_t dwShadow, float fDepth) const {
  uint32_t dwPage = 0;
  float afUV[4];
  // The cell lookup must come first: only when it succeeds is dwPage a valid index into the page
  // array.
  if (!GetNamePlateCell(nPlate, &dwPage, afUV) || m_apNamePlatePage[dwPage] == nullptr) {
    pSprite->m_Prim.SetHidden(true);
    return;
  }
  SetPrimPicture(pSprite, m_apNamePlatePage[dwPage]);
  ui_prim::SetUV(pSprite, afUV[0], afUV[1], afUV[2], afUV[3]);
  ui_prim::SetRect(pSprite, fX, fY, fX + fW, fY + fH);
  pSprite->m_dwColor = ui_prim::WithAlpha(GetTextColour(nColour), byAlpha);
  pSprite->m_Prim.SetShadow(dwShadow);
  pSprite->m_fDepth = SpriteDepth(fDepth);
  pSprite->m_Prim.SetHidden(false);
}

// Follows the steps of LayOut with the line starting at 0 instead of the origin, and with no
// capacity limit. The scale comes from the fGlyphW argument, not from the state, so a size can be
// tried before it is used.
uint32_t MeasureText(const char* pszText, const S_TEXT_LAYOUT& state, float fGlyphW, float fGlyphH,
                     float fLineSpacing, float fWrapWidth, float* pfWidth, float* pfHeight) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(pszText != nullptr ? pszText : "");
  const float fScale = fGlyphW / kTextBaseGlyphWidth;
  float fWidest = 0.0f, fLine = 0.0f, fY = 0.0f;
  uint32_t dwCount = 0;
  const auto EndLine = [&] {
    fWidest = std::max(fWidest, fLine);
    fY += fGlyphH + fLineSpacing;
    fLine = 0.0f;
  };
  while (*p != 0) {
    const float fWord = WordWidth(p, state, fScale);
    if (fWord > 0.0f && fLine + fWord >= fWrapWidth + kWrapSlack) {
      EndLine();
      p = SkipLineBreak(p);
      // As in LayOut, this keeps the walk from stepping past the terminator when the wrap
      // swallowed the last space.
      if (*p == 0) break;
    }
    const uint8_t c = *p;
    if (c == '\n') {
      EndLine();
      ++p;
      if (*p == ' ') ++p;
      continue;
    }
    if (c == kLayoutEscape) {
      const SEscape e = ReadEscape(p, state);
      if (e.eKind == SEscape::kEnd) break;
      if (e.eKind == SEscape::kButton && GetTextButton(e.nValue, nullptr, nullptr)) {
        fLine += ButtonWidth(e.nValue);
        ++dwCount;
      }
      p += e.nLength;
      continue;
    }
    ++p;
    if (!IsTextDrawable(c)) continue;
    fLine += (IsColon(c) ? 2.0f * fScale : 0.0f) + GetTextAdvance(c) * fScale;
    ++dwCount;
  }
  fWidest = std::max(fWidest, fLine);
  if (pfWidth != nullptr) *pfWidth = fWidest;
  // fY counts only the finished lines, so the last one is added here: two lines of height 32 with
  // spacing 4 give 36 + 32 = 68. An empty text has width 0 and the height of one line.
  if (pfHeight != nullptr) *pfHeight = fY + fGlyphH;
  return dwCount;
}

// Knows nothing of wrapping, so spaces that a layout drops at a line break remain: a line feed
// followed by a space gives two spaces.
std::string GetShownText(const char* pszText, const S_TEXT_LAYOUT& state) {
  std::string sShown;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(pszText != nullptr ? pszText : "");
  while (*p != 0) {
    const uint8_t c = *p;
    if (c == kLayoutEscape) {
      const SEscape e = ReadEscape(p, state);
      if (e.eKind == SEscape::kEnd) break;
      if (e.eKind == SEscape::kButton && GetTextButton(e.nValue, nullptr, nullptr)) {
        sShown += "[button " + std::to_string(e.nValue) + "]";
      }
      p += e.nLength;
      continue;
    }
    ++p;
    if (c == '\n') {
      sShown += ' ';
    } else if (IsTextDrawable(c)) {
      sShown += static_cast<char>(c);
    }
  }
  return sShown;
}

uint32_t BuildTextPrims(CPrim* pFirst, const char* pszText, uint32_t dwCapacity, bool bFill) {
  return BuildTextPrims(g_pUiFontSet, pFirst, pszText, dwCapacity, bFill);
}

uint32_t BuildTextPrims(CUiFontSet* pFontSet, CPrim* pFirst, const char* pszText, uint32_t dwCapacity, bool bFill) {
  if (pFontSet == nullptr || pFirst == nullptr || dwCapacity == 0) return 0;
  // Only the first primitive is examined; the whole array is then cast to that type, so the caller
  // must supply one kind throughout.
  const uint32_t dwKind = pFirst->GetKind();
  if (dwKind != kPrimSprt && dwKind != kPrimQuad) return 0;
  if (pszText == nullptr) pszText = "";
  S_TEXT_LAYOUT& s = pFontSet->m_Text;

  // Starts again from the requested size, as an earlier fit may have left a squeezed width here.
  s.m_fCurGlyphW = s.m_fGlyphW;
  s.m_fCurGlyphH = s.m_fGlyphH;
  if (s.m_fFitWidth > 0.0f) {
    float fWidth = 0.0f;
    // Measured without wrapping; with the wrap width, a long line would be broken up and its true
    // length never seen. A text 400 wide with fit width 300 turns a glyph width of 24 into 18. The
    // height is not changed.
    MeasureText(pszText, s, s.m_fCurGlyphW, s.m_fCurGlyphH, s.m_fLineSpacing, kNoWrapWidth, &fWidth, nullptr);
    if (fWidth > s.m_fFitWidth) s.m_fCurGlyphW = s.m_fGlyphW * s.m_fFitWidth / fWidth;
  }
  // Runs after the squeeze so that it measures the final width. The block moves as a whole by its
  // widest line, and shorter lines keep the same left edge: origin 640 and width 200 give 540
  // centred or 440 right-aligned. The moved origin stays in the state, so a second layout without
  // a new origin would shift again.
  if (s.m_nAlign == 1 || s.m_nAlign == 2) {
    float fWidth = 0.0f;
    MeasureText(pszText, s, s.m_fCurGlyphW, s.m_fCurGlyphH, s.m_fLineSpacing, s.m_fWrapWidth, &fWidth, nullptr);
    s.m_fOriginX -= s.m_nAlign == 1 ? fWidth * 0.5f : fWidth;
  }
  // Has to follow the fitting, since the advances must shrink along with the glyph width: 18 / 24
  // gives 0.75.
  s.m_fScale = s.m_fCurGlyphW / kTextBaseGlyphWidth;
  s.m_fCursorX = s.m_fOriginX;
  s.m_fCursorY = s.m_fOriginY;

  const uint8_t* p = reinterpret_cast<const uint8_t*>(pszText);
  if (dwKind == kPrimSprt) {
    return LayOut<SSpriteWriter>(*pFontSet, s, reinterpret_cast<CPrimSprt*>(pFirst), p, dwCapacity, bFill);
  }
  return LayOut<SQuadWriter>(*pFontSet, s, reinterpret_cast<CPrimQuad*>(pFirst), p, dwCapacity, bFill);
}
