/*
 * Fills arrays of sprites or quads owned by the caller so that together they frame an inner
 * rectangle. The borders lie outside that rectangle and keep their thickness, while the pieces
 * that span it stretch or repeat. The nine-piece builders number their pieces row by row, so piece
 * 5 is row 1, column 2. No array length is checked, so the caller has to pass as many elements as
 * the builder fills.
 */
#include "ui/draw/window_frames.h"

#include "ui/draw/ui_bars.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/draw/ui_prim_helpers.h"

using namespace ui_prim;

namespace {


// Column (or row) texel ranges of a 64-texel nine-piece cut: ends of 28, a 4-texel middle.
constexpr float kCut64[3][2] = {{0, 28}, {30, 34}, {36, 64}};

void SoftBox(const CUiCommonResources* pHolder, CPrimQuad* pQuads9, float fX, float fY, float fW, float fH, float fA,
             float fB, uint32_t dwEdgePage, uint32_t dwMiddlePage, bool bRepeatMiddle) {
  const float afX[3] = {fX - fA, fX, fX + fW};
  const float afW[3] = {fA, fW, fB};
  const float afY[3] = {fY - 8.0f, fY, fY + fH};
  const float afH[3] = {8.0f, fH, 8.0f};
  // The outer rows share one page, its upper half above and its lower half below. In the repeating
  // look a height of 40 ends the middle row at V = 5, which needs wrapped sampling.
  const float afV[3][2] = {{0.0f, 0.5f}, {0.0f, bRepeatMiddle ? fH * 0.125f : 1.0f}, {0.5f, 1.0f}};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      CPrimQuad* pQuad = &pQuads9[r * 3 + c];
      SetPrimPicture(pQuad, PageTexture(pHolder, r == 1 ? dwMiddlePage : dwEdgePage));
      SetQuadUV(pQuad, 0.0f, afV[r][0], 1.0f, afV[r][1]);
      SetQuadRect(pQuad, afX[c], afY[r], afX[c] + afW[c], afY[r] + afH[r]);
      // Only the outer corners are cleared. The inner corners keep the colour the quad already
      // has, so the caller's tint decides what the ends fade from.
      if (c == 0) pQuad->m_adwColor[0] = pQuad->m_adwColor[2] = kClearWhite;
      if (c == 2) pQuad->m_adwColor[1] = pQuad->m_adwColor[3] = kClearWhite;
      Show(&pQuad->m_Prim);
    }
  }
}

}  // namespace

void BuildWindowFrameSprites(const CUiCommonResources* pHolder, CPrimSprt* pSprites18, float fX, float fY, float fW,
                             float fH, bool bHighlight, uint32_t dwCounter) {
  // Neighbouring pieces share the same edge value, so no gap opens between them. With fX = 100 and
  // fW = 200 the columns are 72 to 100, 100 to 300 and 300 to 328.
  const float afX[3][2] = {{fX - 28.0f, fX}, {fX, fX + fW}, {fX + fW, fX + fW + 28.0f}};
  const float afY[3][2] = {{fY - 28.0f, fY}, {fY, fY + fH}, {fY + fH, fY + fH + 28.0f}};
  // The middle row has no range here because its pieces come from page 7, not from kPage28.
  const float afRowV[3][2] = {{1440, 1468}, {0, 0}, {1476, 1504}};
  for (int piece = 0; piece < 9; ++piece) {
    const int c = piece % 3;
    const int r = piece / 3;
    CPrimSprt* pSprite = &pSprites18[piece];
    if (r == 1) {
      SetPrimPicture(pSprite, PageTexture(pHolder, 7));
      SetUV(pSprite, kCut64[c][0] / 64.0f, 0.0f, kCut64[c][1] / 64.0f, fH * 0.125f);
    } else {
      SetPrimPicture(pSprite, PageTexture(pHolder, kPage28));
      SetTexelUV(pSprite, 960.0f + kCut64[c][0], afRowV[r][0], 960.0f + kCut64[c][1], afRowV[r][1], kPage28Width, kPage28Height);
    }
    SetRect(pSprite, afX[c][0], afY[r][0], afX[c][1], afY[r][1]);
    Show(&pSprite->m_Prim);
  }
  // An earlier call may have left the highlight visible, so it is hidden again and not just left
  // alone.
  if (!bHighlight) {
    for (int i = 9; i < 18; ++i) Hide(&pSprites18[i].m_Prim);
    return;
  }
  // One alpha for all nine pieces, so the highlight pulses as a whole.
  const uint32_t dwAlpha = GetPulseAlpha(dwCounter);
  for (int piece = 0; piece < 9; ++piece) {
    const int c = piece % 3;
    const int r = piece / 3;
    CPrimSprt* pSprite = &pSprites18[9 + piece];
    SetPrimPicture(pSprite, PageTexture(pHolder, kPage28));
    // The highlight is one complete 64 by 64 cut, so kCut64 serves the rows as well and the middle
    // row is stretched, not repeated.
    SetTexelUV(pSprite, 64.0f + kCut64[c][0], 1972.0f + kCut64[r][0], 64.0f + kCut64[c][1], 1972.0f + kCut64[r][1],
               kPage28Width, kPage28Height);
    SetRect(pSprite, afX[c][0], afY[r][0], afX[c][1], afY[r][1]);
    pSprite->m_dwColor = WithAlpha(pSprite->m_dwColor, dwAlpha);
    Show(&pSprite->m_Prim);
  }
}

// Takes the same array as BuildWindowFrameSprites and hides frame and highlight alike; the next
// build shows the frame again.
void HideFrame9Quads(CPrimSprt* pSprites18) {
  for (int i = 0; i < 18; ++i) Hide(&pSprites18[i].m_Prim);
}

void BuildSoftBoxQuads(const CUiCommonResources* pHolder, CPrimQuad* pQuads9, float fX, float fY, float fW, float fH,
                       float fA, float fB) {
  SoftBox(pHolder, pQuads9, fX, fY, fW, fH, fA, fB, 13, 12, true);
}

void BuildSoftBoxQuadsAlt(const CUiCommonResources* pHolder, CPrimQuad* pQuads9, float fX, float fY, float fW,
                          float fH, float fA, float fB) {
  SoftBox(pHolder, pQuads9, fX, fY, fW, fH, fA, fB, 15, 14, false);
}

void BuildMessageBoxFrame(const CUiCommonResources* pHolder, CPrimSprt* pSprites11, float fX, float fY, float fW,
                          float fH) {
  CPrimSprt* pBack = &pSprites11[0];
  SetPrimPicture(pBack, PageTexture(pHolder, 6));
  SetRect(pBack, fX - 19.0f, fY - 19.0f, fX + fW + 19.0f, fY + fH + 19.0f);
  // The 38 is the 19-unit overhang on both sides. The page repeats every 64 units, so an inner
  // width of 602 gives U = 10.
  SetUV(pBack, 0.0f, 0.0f, (fW + 38.0f) / 64.0f, (fH + 38.0f) / 64.0f);
  Show(&pBack->m_Prim);

  struct SPiece {
    float fX0, fY0, fX1, fY1;  // rectangle
    float fU0, fU1, fV0, fV1;  // texels from (0, 1972)
  };
  // Left and top pieces are 24 units thick, right and bottom ones 32, the same as their texel
  // sizes, so the corners are not scaled. The strips from 26 to 30 stretch along the sides.
  const SPiece kPieces[8] = {
      {fX - 24, fY - 24, fX, fY, 0, 24, 0, 24},
      {fX, fY - 24, fX + fW, fY, 26, 30, 0, 24},
      {fX + fW, fY - 24, fX + fW + 32, fY, 32, 64, 0, 24},
      {fX - 24, fY, fX, fY + fH, 0, 24, 26, 30},
      {fX + fW, fY, fX + fW + 32, fY + fH, 32, 64, 26, 30},
      {fX - 24, fY + fH, fX, fY + fH + 32, 0, 24, 32, 64},
      {fX, fY + fH, fX + fW, fY + fH + 32, 26, 30, 32, 64},
      {fX + fW, fY + fH, fX + fW + 32, fY + fH + 32, 32, 64, 32, 64},
  };
  for (int i = 0; i < 8; ++i) {
    const SPiece& p = kPieces[i];
    CPrimSprt* pSprite = &pSprites11[1 + i];
    SetPrimPicture(pSprite, PageTexture(pHolder, kPage28));
    // The table keeps both U values before both V values, unlike its rectangles, so they are
    // reordered for this call.
    SetTexelUV(pSprite, p.fU0, 1972.0f + p.fV0, p.fU1, 1972.0f + p.fV1, kPage28Width, kPage28Height);
    SetRect(pSprite, p.fX0, p.fY0, p.fX1, p.fY1);
    Show(&pSprite->m_Prim);
  }
  CPrimSprt* pOrnament = &pSprites11[9];
  SetPrimPicture(pOrnament, PageTexture(pHolder, kPage28));
  SetTexelUV(pOrnament, 328.0f, 1952.0f, 400.0f, 2032.0f, kPage28Width, kPage28Height);
  SetRect(pOrnament, fX - 15.0f, fY - 15.0f, fX + 57.0f, fY + 65.0f);
  Show(&pOrnament->m_Prim);
  CPrimSprt* pTurned = &pSprites11[10];
  SetPrimPicture(pTurned, PageTexture(pHolder, kPage28));
  // Both texel pairs are swapped, which turns the first ornament's picture by 180 degrees for the
  // opposite corner.
  SetTexelUV(pTurned, 400.0f, 2032.0f, 328.0f, 1952.0f, kPage28Width, kPage28Height);
  SetRect(pTurned, fX + fW + 15.0f - 72.0f, fY + fH + 15.0f - 80.0f, fX + fW + 15.0f, fY + fH + 15.0f);
  Show(&pTurned->m_Prim);
}
