/*
 * Turns a position, a size and a value into ready primitives by writing pictures, UVs, colours and
 * corners into arrays the caller owns. It keeps no state between calls: animated shapes take their
 * motion or alpha from a frame counter passed in, so equal arguments place and tint a shape alike.
 * Pictures come from the common UI sheet behind pHolder, by atlas entry or by a texel rectangle on
 * a page. Selectors such as a direction, colour or style are range-checked before they index a
 * table, and a bad one hides the sprites it governs. A plate takes two calls, one for textures and
 * one for layout, which need the same style.
 */
#include "ui/draw/ui_bars.h"

#include <cmath>
#include <numbers>

#include "ui/draw/ui_atlas.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/draw/ui_prim_helpers.h"

using namespace ui_prim;

namespace {

constexpr uint32_t kFadeBandEntry = 9;
constexpr uint32_t kSoftBandEntry = 16;
constexpr uint32_t kPulseBarEntry = 10;
constexpr uint32_t kLeaderLineEntry = 4;
constexpr uint32_t kArrowEntry = 31;
constexpr uint32_t kStatFillEntry = 1;
constexpr uint32_t kFadeMarkEntry = 85;
constexpr uint32_t kRatingLabelEntry = 88;
constexpr uint32_t kRatingMarkEntry = 57;
// First of six consecutive entries, 124 to 129, one for each plate style.
constexpr uint32_t kPlateEntry = 124;

constexpr uint32_t kStatFillColour[6] = {
    Rgba(117, 212, 216, 255), Rgba(248, 103, 168, 255), Rgba(233, 178, 111, 255),
    Rgba(158, 202, 98, 255),  Rgba(128, 185, 254, 255), Rgba(218, 90, 90, 255),
};
// Indexed by plate style; the layout takes this value less one off the inner width.
constexpr float kPlateAdjust[6] = {13, 7, 5, 3, 9, 5};
// Indexed by direction, as x and y at full swing; y grows downwards, so up is negative.
constexpr float kArrowOffset[4][2] = {{0, -8}, {0, 8}, {-8, 0}, {8, 0}};

// Runs from 0 to 59/60 and starts over, never reaching 1; a counter of 90 gives 0.5. The remainder
// is taken on the integer, so a large counter loses no precision in the float.
float Phase(uint32_t dwCounter) { return static_cast<float>(dwCounter % 60) / 60.0f; }

// Quad with the texture of an atlas entry and full UV.
void Textured(const CUiCommonResources* pHolder, CPrimQuad* pQuad, uint32_t dwEntry) {
  // A page that cannot be had marks the quad as missing its picture and it draws nothing, so Show
  // needs no condition.
  SetPrimPicture(pQuad, EntryTexture(pHolder, dwEntry));
  SetQuadUV(pQuad, 0.0f, 0.0f, 1.0f, 1.0f);
  Show(&pQuad->m_Prim);
}

// The three quads of a band: fade-in end, body, fade-out end.
void Band3(CPrimQuad* pQuads3, float fX, float fY, float fA, float fM, float fB, float fH, uint32_t dwColour) {
  // Only the alpha drops to zero; the colour stays, so the ends fade without shifting in tint.
  const uint32_t dwClear = WithAlpha(dwColour, 0);
  SetQuadRect(&pQuads3[0], fX - fA, fY, fX, fY + fH);
  SetQuadColours(&pQuads3[0], dwClear, dwColour);
  SetQuadRect(&pQuads3[1], fX, fY, fX + fM, fY + fH);
  SetQuadColours(&pQuads3[1], dwColour, dwColour);
  SetQuadRect(&pQuads3[2], fX + fM, fY, fX + fM + fB, fY + fH);
  SetQuadColours(&pQuads3[2], dwColour, dwClear);
}

void PlateHide(CPrimSprt* pSprites3) {
  for (int i = 0; i < 3; ++i) Hide(&pSprites3[i].m_Prim);
}

}  // namespace

// Counter 0 gives 160, 15 gives the peak of 208 and 45 the low of 112.
uint32_t GetPulseAlpha(uint32_t dwCounter) {
  return static_cast<uint32_t>(160.0f + 48.0f * std::sin(2.0f * std::numbers::pi_v<float> * Phase(dwCounter)));
}

void BuildFadeBandQuads(const CUiCommonResources* pHolder, CPrimQuad* pQuads3, float fX, float fY, float fA, float fM,
                        float fB, uint32_t dwColour) {
  for (int i = 0; i < 3; ++i) Textured(pHolder, &pQuads3[i], kFadeBandEntry);
  Band3(pQuads3, fX, fY, fA, fM, fB, 8.0f, dwColour);
}

// The widths come as left end, right end, middle, unlike BuildFadeBandQuads, which takes the
// middle second.
void BuildSoftBandQuads(const CUiCommonResources* pHolder, CPrimQuad* pQuads9, float fX, float fY, float fA, float fB,
                        float fM, float fH) {
  const float afX[3] = {fX - fA, fX, fX + fM};
  const float afW[3] = {fA, fM, fB};
  // The box itself is the middle row; rims 4 units high lie above and below it, outside fH.
  const float afY[3] = {fY - 4.0f, fY, fY + fH};
  const float afH[3] = {4.0f, fH, 4.0f};
  const float afV[3][2] = {{0.0f, 0.25f}, {0.375f, 0.625f}, {0.75f, 1.0f}};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      CPrimQuad* pQuad = &pQuads9[r * 3 + c];
      SetPrimPicture(pQuad, EntryTexture(pHolder, kSoftBandEntry));
      SetQuadUV(pQuad, 0.0f, afV[r][0], 1.0f, afV[r][1]);
      SetQuadRect(pQuad, afX[c], afY[r], afX[c] + afW[c], afY[r] + afH[r]);
      // Corners 0 and 2 are the left edge, 1 and 3 the right. Only the outer edges are written
      // here, so the remaining corners show whatever colour the owner put there.
      if (c == 0) pQuad->m_adwColor[0] = pQuad->m_adwColor[2] = kClearWhite;
      if (c == 2) pQuad->m_adwColor[1] = pQuad->m_adwColor[3] = kClearWhite;
      Show(&pQuad->m_Prim);
    }
  }
}

void BuildPulseBar(const CUiCommonResources* pHolder, CPrimQuad* pQuads3, float fX, float fY, float fW, float fH,
                   float fA, float fB, float fDepth, uint32_t dwCounter) {
  const uint32_t dwColour = WithAlpha(kWhite, GetPulseAlpha(dwCounter));
  for (int i = 0; i < 3; ++i) {
    Textured(pHolder, &pQuads3[i], kPulseBarEntry);
    pQuads3[i].m_fDepth = fDepth;
  }
  Band3(pQuads3, fX, fY, fA, fW, fB, fH, dwColour);
}

void BuildLeaderLineQuads(const CUiCommonResources* pHolder, CPrimQuad* pQuads3, float fPX, float fPY, float fQX,
                          float fQY, float fA, float fB, bool bRight) {
  for (int i = 0; i < 3; ++i) Textured(pHolder, &pQuads3[i], kLeaderLineEntry);
  // Negating both lengths mirrors the line: with P at x 100, lengths 20 and 30 reach 80 and then
  // 50. Each segment is still given from P outwards, so the fade below stays at the far end.
  if (!bRight) fA = -fA, fB = -fB;
  SetQuadRect(&pQuads3[0], fPX, fPY - 2.0f, fPX + fA, fPY + 2.0f);
  SetQuadRect(&pQuads3[1], fPX + fA, fPY - 2.0f, fPX + fA + fB, fPY + 2.0f);
  pQuads3[1].m_adwColor[1] = pQuads3[1].m_adwColor[3] = kClearWhite;
  const float fDX = fPX - fQX;
  const float fDY = fPY - fQY;
  const float fL = std::sqrt(fDX * fDX + fDY * fDY);
  // The normal to PQ scaled to 2 units, half the thickness. For P (0, 0) and Q (30, 40) the length
  // is 50 and the normal (-1.6, 1.2). When P and Q coincide it is zero and the quad collapses to a
  // point instead of dividing by zero.
  const float fNX = fL > 0.0f ? 2.0f * fDY / fL : 0.0f;
  const float fNY = fL > 0.0f ? -2.0f * fDX / fL : 0.0f;
  // Corner order is P and Q on one side, then P and Q on the other, as x, y pairs.
  const float afPos[8] = {fPX + fNX, fPY + fNY, fQX + fNX, fQY + fNY, fPX - fNX, fPY - fNY, fQX - fNX, fQY - fNY};
  for (int i = 0; i < 8; ++i) pQuads3[2].m_afPos[i] = afPos[i];
}

void BuildBobbingArrowSprite(const CUiCommonResources* pHolder, CPrimSprt* pSprite, int32_t nDirection, float fX,
                             float fY, uint32_t dwCounter) {
  if (nDirection < 0 || nDirection > 3) {
    Hide(&pSprite->m_Prim);
    return;
  }
  SetSpriteAtlasCell(g_UiAtlas[kArrowEntry], pSprite, GetUiSheet(pHolder), 4, 1, static_cast<uint32_t>(nDirection));
  // Half a sine wave, so never a swing to the opposite side: the offset is 0 at count 0, about 5.7
  // units at 15, 8 at 30, then back.
  const float fS = std::sin(std::numbers::pi_v<float> * Phase(dwCounter));
  const float fCX = fX + kArrowOffset[nDirection][0] * fS;
  const float fCY = fY + kArrowOffset[nDirection][1] * fS;
  SetRect(pSprite, fCX - 16.0f, fCY - 16.0f, fCX + 16.0f, fCY + 16.0f);
  Show(&pSprite->m_Prim);
}

void BuildScrollBarSprites(const CUiCommonResources* pHolder, CPrimSprt* pSprites6, float fX, float fY,
                           uint32_t dwVisible, float fH, float fFirst, uint32_t dwTotal) {
  // An empty list counts as one row to avoid dividing by zero. With fH 200, 10 visible rows of 40
  // and first row 5, the thumb starts 25 below fY and is 50 long. Nothing is clamped: the thumb
  // stays on the track only while fFirst + dwVisible is at most dwTotal.
  const float fN = static_cast<float>(dwTotal != 0 ? dwTotal : 1);
  const float afY0[2] = {fY, fY + fFirst * fH / fN};
  const float afL[2] = {fH, static_cast<float>(dwVisible) * fH / fN};
  const float afU[2][2] = {{760, 776}, {776, 792}};
  const float afV[3][2] = {{704, 712}, {714, 718}, {720, 728}};
  for (int c = 0; c < 2; ++c) {
    // The 8-unit caps lie outside the measured length, for track and thumb alike, so the bar
    // covers fY - 8 to fY + fH + 8.
    const float afTop[3] = {afY0[c] - 8.0f, afY0[c], afY0[c] + afL[c]};
    const float afBottom[3] = {afY0[c], afY0[c] + afL[c], afY0[c] + afL[c] + 8.0f};
    for (int p = 0; p < 3; ++p) {
      CPrimSprt* pSprite = &pSprites6[c * 3 + p];
      SetPrimPicture(pSprite, PageTexture(pHolder, kPage28));
      SetTexelUV(pSprite, afU[c][0], afV[p][0], afU[c][1], afV[p][1], kPage28Width, kPage28Height);
      SetRect(pSprite, fX, afTop[p], fX + 16.0f, afBottom[p]);
      Show(&pSprite->m_Prim);
    }
  }
}

void BuildProgressBar(const CUiCommonResources* pHolder, CPrimSprt* pSprites7, float fX, float fY, float fW, float fF) {
  // The ends keep a fixed 24 units and the middle takes the rest, so fW must be at least 48 or the
  // middle turns inside out.
  const float afX[3][2] = {{fX, fX + 24.0f}, {fX + 24.0f, fX + fW - 24.0f}, {fX + fW - 24.0f, fX + fW}};
  const float afU[3][2] = {{936, 960}, {962, 966}, {968, 992}};
  for (int layer = 0; layer < 2; ++layer) {
    const float fV0 = layer == 0 ? 344.0f : 376.0f;
    for (int p = 0; p < 3; ++p) {
      // Index 3 is left for the cover, between the empty bar (0 to 2) and the full bar (4 to 6).
      // The full bar is laid out at its whole width whatever the fraction; the cover alone marks
      // where the fill ends.
      CPrimSprt* pSprite = &pSprites7[layer == 0 ? p : 4 + p];
      SetPrimPicture(pSprite, PageTexture(pHolder, kPage26));
      SetTexelUV(pSprite, afU[p][0], fV0, afU[p][1], fV0 + 32.0f, kPage26Size, kPage26Size);
      SetRect(pSprite, afX[p][0], fY, afX[p][1], fY + 32.0f);
      pSprite->m_Prim.SetDepthFunc(layer == 0 ? 0 : 1);
      if (layer == 0) pSprite->m_fDepth = 0.1f;
      Show(&pSprite->m_Prim);
    }
  }
  CPrimSprt* pCover = &pSprites7[3];
  pCover->m_Prim.SetCombineMode(3);
  pCover->m_Prim.SetBlendIndex(6);
  pCover->m_Prim.SetDepthFunc(0);
  const float fClamped = fF < 0.0f ? 0.0f : (fF > 1.0f ? 1.0f : fF);
  // The cover grows leftwards from 7 units inside the right end. With fW 214 and a fraction of
  // 0.25 it is 150 wide, from fX + 57 to fX + 207, leaving 50 of the 200 inner units filled.
  const float fC = (fW - 14.0f) * (1.0f - fClamped);
  SetRect(pCover, fX + fW - 7.0f - fC, fY, fX + fW - 7.0f, fY + 32.0f);
  Show(&pCover->m_Prim);
}

void BuildStatBar(const CUiCommonResources* pHolder, CPrimSprt* pSprites3, float fX, float fY, float fW, float fH,
                  int32_t nColour, float fF) {
  SetRect(&pSprites3[0], fX, fY, fX + fW, fY + fH);
  pSprites3[0].m_Prim.SetCombineMode(3);
  pSprites3[0].m_dwColor = Rgba(234, 234, 234, 255);
  SetRect(&pSprites3[1], fX + 1.0f, fY + 1.0f, fX + fW - 1.0f, fY + fH - 1.0f);
  pSprites3[1].m_Prim.SetCombineMode(3);
  pSprites3[1].m_dwColor = Rgba(75, 75, 75, 255);
  Show(&pSprites3[0].m_Prim);
  Show(&pSprites3[1].m_Prim);
  CPrimSprt* pFill = &pSprites3[2];
  // The frame is already shown by now, so a bad colour leaves an empty gauge.
  if (nColour < 0 || nColour >= 6) {
    Hide(&pFill->m_Prim);
    return;
  }
  SetSpriteAtlasEntry(g_UiAtlas[kStatFillEntry], pFill, GetUiSheet(pHolder));
  // The whole entry is squeezed into the filled width, not cropped. With fW 102 and fF 0.5 the
  // fill is 50 wide; above 1 it runs past the frame.
  SetRect(pFill, fX + 1.0f, fY + 1.0f, fX + 1.0f + (fW - 2.0f) * fF, fY + fH - 1.0f);
  pFill->m_dwColor = kStatFillColour[nColour];
  Show(&pFill->m_Prim);
}

void SetFadeMarkSprite(const CUiCommonResources* pHolder, CPrimSprt* pSprite, uint32_t k, float fCX, float fCY) {
  if (k >= 8) {
    Hide(&pSprite->m_Prim);
    return;
  }
  SetSpriteAtlasEntry(g_UiAtlas[kFadeMarkEntry], pSprite, GetUiSheet(pHolder));
  SetRect(pSprite, fCX - 24.0f, fCY - 24.0f, fCX + 24.0f, fCY + 24.0f);
  // Equals 255 times the cosine of k/16 of a half turn: 255 at step 0, 180 at 4 and 49 at 7. Step
  // 8 would be zero, which is where the mark is hidden instead.
  const double dAlpha = 255.0 - 255.0 * (1.0 - std::cos(static_cast<double>(k) * std::numbers::pi / 16.0));
  pSprite->m_dwColor = WithAlpha(pSprite->m_dwColor, static_cast<uint32_t>(dAlpha));
  Show(&pSprite->m_Prim);
}

void BuildRatingMarks(const CUiCommonResources* pHolder, CPrimSprt* pSprites4, float fX, float fY, int32_t nRating) {
  if (nRating <= 0) {
    for (int i = 0; i < 4; ++i) Hide(&pSprites4[i].m_Prim);
    return;
  }
  const zeb2::CDX9TexContext* pSheet = GetUiSheet(pHolder);
  SetSpriteAtlasCell(g_UiAtlas[kRatingLabelEntry], &pSprites4[0], pSheet, 1, 2, 1);
  SetRect(&pSprites4[0], fX, fY, fX + 216.0f, fY + 40.0f);
  Show(&pSprites4[0].m_Prim);
  // Marks go at fX + 312, 264 and 216, the last touching the label's right edge. Hidden marks come
  // after the shown ones, so skipping the pen step for them leaves no gap.
  float fPen = fX + 312.0f;
  for (int j = 0; j < 3; ++j) {
    CPrimSprt* pMark = &pSprites4[1 + j];
    int32_t nCell = -1;
    // Rating 4 shows a single mark from cell 1; ratings above 4 look the same as 3, three marks
    // from cell 0.
    if (nRating == 4) {
      nCell = j == 0 ? 1 : -1;
    } else if (j < nRating) {
      nCell = 0;
    }
    if (nCell < 0) {
      Hide(&pMark->m_Prim);
      continue;
    }
    SetSpriteAtlasCell(g_UiAtlas[kRatingMarkEntry], pMark, pSheet, 2, 1, static_cast<uint32_t>(nCell));
    SetRect(pMark, fPen, fY, fPen + 48.0f, fY + 40.0f);
    Show(&pMark->m_Prim);
    fPen -= 48.0f;
  }
}

// Neither this nor LayoutPlate3Sprites calls Show for a valid style; that is left to the owner.
void SetPlate3Textures(const CUiCommonResources* pHolder, CPrimSprt* pSprites3, int32_t nStyle) {
  if (nStyle < 0 || nStyle > 5) {
    PlateHide(pSprites3);
    return;
  }
  const S_UI_ATLAS_ENTRY& e = g_UiAtlas[kPlateEntry + static_cast<uint32_t>(nStyle)];
  // Texel columns within the entry: two 24-texel ends and an 8-texel middle that the layout
  // stretches.
  const float afU[3][2] = {{0, 24}, {24, 32}, {32, 56}};
  for (int p = 0; p < 3; ++p) {
    SetPrimPicture(&pSprites3[p], GetAtlasPageTexture(e, GetUiSheet(pHolder)));
    SetTexelUV(&pSprites3[p], e.wX + afU[p][0], e.wY, e.wX + afU[p][1], static_cast<float>(e.wY + e.wHeight),
               e.wPageWidth, e.wPageHeight);
  }
}

void LayoutPlate3Sprites(CPrimSprt* pSprites3, float fX, float fY, float fW, int32_t nStyle) {
  if (nStyle < 0 || nStyle > 5) {
    PlateHide(pSprites3);
    return;
  }
  const float fH = g_UiAtlas[kPlateEntry + static_cast<uint32_t>(nStyle)].wHeight;
  // Style 0 takes off 12, so an fW of 100 gives a middle of 88; style 3 takes off 2. A width below
  // that amount makes the middle negative.
  const float fD = fW - (kPlateAdjust[nStyle] - 1.0f);
  SetRect(&pSprites3[0], fX - 24.0f, fY, fX, fY + fH);
  SetRect(&pSprites3[1], fX, fY, fX + fD, fY + fH);
  SetRect(&pSprites3[2], fX + fD, fY, fX + fD + 24.0f, fY + fH);
}
