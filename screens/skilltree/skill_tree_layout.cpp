// The skill-tree panel's pictures: the static set-up at Open and the layout of every
// frame (window, view, icons, links, rings, sparkles, cursor, information window, points
// box, arrows and the learning burst). All positions are layout units of the 1280 x 720
// screen; a tree point P is drawn at ((P - V) x z) + (640, 389) for the view centre V and
// the zoom z.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "app/core/game_random.h"
#include "screens/skilltree/skill_tree_data.h"
#include "screens/skilltree/skill_tree_panel.h"
#include "ui/draw/icon_setters.h"
#include "ui/draw/ui_bars.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/draw/window_frames.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/text/font_set.h"
#include "ui/text/glyph_text.h"

namespace {

using namespace ui_prim;

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kCentreX = 640.0f, kCentreY = 389.0f;
// The window's middle is the view's centre on screen: 115 + 1050 / 2 = 640 and 164 + 450 / 2 =
// 389.
constexpr float kWindowX = 115.0f, kWindowY = 164.0f, kWindowW = 1050.0f, kWindowH = 450.0f;

// Pages of the common UI sheet the panel cuts its pictures from.
constexpr uint32_t kBurstPage = 17;
constexpr uint32_t kBackgroundPage = 18;
constexpr uint32_t kLitLinkPage = 19;
constexpr uint32_t kLinkPage = 20;

// Indexed by skill, giving the icon's cell number on the sheet. Skills may share a cell: 0 and 5
// both use cell 0, and 33 and 34 both use cell 29.
constexpr int8_t kSkillIcon[66] = {0,  1,  2,  3,  4,  0,  1,  2,  3,  5,  6,  7,  8,  9,  10, 11, 12,
                                   13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29,
                                   29, 30, 31, 31, 32, 32, 33, 33, 33, 34, 35, 36, 37, 38, 39, 40, 41,
                                   41, 42, 42, 43, 43, 44, 44, 45, 45, 46, 46, 47, 47, 48, 49};

const CUiCommonResources* Holder() { return GetUiCommonResources(); }

bool IsRingedSkill(uint32_t dwSkill) { return dwSkill == 28 || dwSkill == 31 || dwSkill == 32; }
// Skills 0 to 3 have the smaller icon: at zoom 0.5 they measure 28 units and the others 40.
float IconSize(uint32_t dwSkill, float fZoom) { return fZoom * (dwSkill <= 3 ? 56.0f : 80.0f); }

void SetPage28Texels(CPrimSprt* p, float fX, float fY, float fW, float fH) {
  SetTexelUV(p, fX, fY, fX + fW, fY + fH, kPage28Width, kPage28Height);
}

// Cells are 80 texels square, six to a row, starting at y 916. Cell 13 is column 1 of row 2, so
// its corner is (80, 1076). For a skill without an icon the sprite keeps its old texture window.
void SetIconCell(CPrimSprt* p, uint32_t dwSkill) {
  const int32_t i = GetSkillIconIndex(dwSkill);
  if (i < 0) return;
  SetPage28Texels(p, static_cast<float>(i % 6 * 80), static_cast<float>(i / 6 * 80 + 916), 80.0f, 80.0f);
}

void CentreRect(CPrimSprt* p, float fCX, float fCY, float fSize) {
  SetRect(p, fCX - fSize * 0.5f, fCY - fSize * 0.5f, fCX + fSize * 0.5f, fCY + fSize * 0.5f);
}

void SetQuadAlpha(CPrimQuad* p, uint32_t dwColour, uint32_t dwAlpha) {
  for (uint32_t& dw : p->m_adwColor) dw = WithAlpha(dwColour, dwAlpha);
}

void DisableTrans(CPrimVSTrans2D* p) {
  p->m_dwEnable = 0;
  p->m_fScaleX = p->m_fScaleY = 1.0f;
  p->m_fOffsetX = p->m_fOffsetY = 0.0f;
}

void EnableTransX(CPrimVSTrans2D* p, float fScaleX) {
  p->m_dwEnable = 1;
  p->m_fScaleX = fScaleX;
  p->m_fScaleY = 1.0f;
  p->m_fOffsetX = p->m_fOffsetY = 0.0f;
}

// The frame's view: centre and zoom.
struct S_VIEW {
  // The tree point shown at the middle of the window. With 300 here and zoom 0.5, a point at x 500
  // is drawn at (500 - 300) x 0.5 + 640 = 740.
  float afV[2];
  float fZoom;
  float ScreenX(float fX) const { return (fX - afV[0]) * fZoom + kCentreX; }
  float ScreenY(float fY) const { return (fY - afV[1]) * fZoom + kCentreY; }
};

// Finds a start point, an end point and a fraction for the panel's state and blends between them.
// Both points are clamped before the blend, so the movement runs between two views that the clamp
// allows.
S_VIEW ComputeView(const CSkillTreePanel& panel) {
  const float fT = static_cast<float>(panel.m_dwStateTimer);
  S_VIEW view;
  float afA[2] = {panel.m_afScrollFrom[0], panel.m_afScrollFrom[1]};
  float afB[2] = {panel.m_afScrollFrom[0], panel.m_afScrollFrom[1]};
  float fT01 = 0.0f;
  if (panel.m_dwState == CSkillTreePanel::kStateScrolling) {
    // A scroll of zero frames counts as finished, which also avoids a division by zero. Frame 4 of
    // 8 gives 0.5.
    fT01 = panel.m_dwScrollDuration != 0 ? fT / static_cast<float>(panel.m_dwScrollDuration) : 1.0f;
    view.fZoom = panel.m_fZoom;
    afB[0] = panel.m_afScrollTo[0], afB[1] = panel.m_afScrollTo[1];
    ClampSkillViewPoint(afA, view.fZoom);
    ClampSkillViewPoint(afB, view.fZoom);
  } else if (panel.m_dwState == CSkillTreePanel::kStateZooming) {
    fT01 = fT / static_cast<float>(CSkillTreePanel::kZoomFrames);
    view.fZoom = panel.m_fZoom + (panel.m_fZoomTarget - panel.m_fZoom) * fT01;
    // The start is clamped for this frame's zoom and the end for the target zoom, so the last
    // frame arrives at the view the target zoom allows.
    ClampSkillViewPoint(afA, view.fZoom);
    ClampSkillViewPoint(afB, panel.m_fZoomTarget);
  } else {
    view.fZoom = panel.m_fZoom;
    ClampSkillViewPoint(afA, view.fZoom);
    // With both ends equal the blend returns the clamped point whatever the fraction is.
    afB[0] = afA[0], afB[1] = afA[1];
  }
  view.afV[0] = afA[0] + (afB[0] - afA[0]) * fT01;
  view.afV[1] = afA[1] + (afB[1] - afA[1]) * fT01;
  return view;
}

// A link quad between two tree points (from a toward b for the fraction given).
void BuildLinkBetween(CPrimQuad* pQuad, const S_VIEW& view, float fLength, float fAngle, const float* pMid2) {
  // BuildSkillLinkQuad wants the link's middle relative to the view centre and still in tree
  // units; it applies the zoom itself.
  BuildSkillLinkQuad(pQuad, view.fZoom, fLength, fAngle, pMid2[0] - view.afV[0], pMid2[1] - view.afV[1]);
}

}  // namespace

int32_t GetSkillIconIndex(uint32_t dwSkill) { return dwSkill < 66 ? kSkillIcon[dwSkill] : -1; }

// Sets what stays the same from frame to frame: textures, most texture windows and some colours.
// The panel's nodes must be filled in before this call, because the icon cells are chosen from
// their skills. Layout later supplies positions, visibility and changing alphas.
void SetupSkillTreePrims(CSkillTreePanel* pPanel) {
  CSkillTreePanel& p = *pPanel;
  const zeb2::S_DX9_GD_TEX_CTX* pSheet = PageTexture(Holder(), kPage28);
  for (CPrimSprt& s : p.m_aWindowFrame) SetPrimPicture(&s, pSheet);
  SetPrimPicture(&p.m_Background, PageTexture(Holder(), kBackgroundPage));
  p.m_Background.m_dwColor = Rgba(255, 255, 255, 229);
  SetRect(&p.m_Background, kWindowX, kWindowY, kWindowX + kWindowW, kWindowY + kWindowH);
  for (uint32_t n = 0; n < kSkillTreeNodes; ++n) {
    CPrimSprt& icon = p.m_aIcon[n];
    CPrimSprt& shade = p.m_aIconShade[n];
    SetPrimPicture(&icon, pSheet);
    SetPrimPicture(&shade, pSheet);
    SetIconCell(&icon, p.m_aNode[n].dwSkill);
    // The shade shows the same cell as its icon; Layout places it on the icon while the node is
    // not learned.
    SetIconCell(&shade, p.m_aNode[n].dwSkill);
    shade.m_Prim.SetCombineMode(4);
    shade.m_dwColor = Rgba(128, 128, 128, 255);
    Hide(&shade.m_Prim);
  }
  // No texture window is set for these, since Layout scrolls it in each frame. The lit links below
  // keep one whole picture, stretched over the length of the link.
  for (CPrimQuad& q : p.m_aLink) SetPrimPicture(&q, PageTexture(Holder(), kLinkPage));
  for (CPrimQuad& q : p.m_aLitLink) {
    SetPrimPicture(&q, PageTexture(Holder(), kLitLinkPage));
    SetQuadUV(&q, 0.0f, 0.0f, 1.0f, 1.0f);
    SetQuadAlpha(&q, Rgba(192, 192, 192, 0), 255);
  }
  for (CPrimSprt& s : p.m_aSpecialRing) {
    SetPrimPicture(&s, pSheet);
    SetPage28Texels(&s, 776, 1760, 88, 88);
    Hide(&s.m_Prim);
  }
  for (CPrimSprt& s : p.m_aLearnRing) {
    SetPrimPicture(&s, pSheet);
    SetPage28Texels(&s, 904, 1976, 48, 48);
  }
  for (CPrimQuad& q : p.m_aSparkle) {
    SetPrimPicture(&q, pSheet);
    const float fU0 = 760.0f / kPage28Width, fV0 = 664.0f / kPage28Height;
    SetQuadUV(&q, fU0, fV0, fU0 + 40.0f / kPage28Width, fV0 + 40.0f / kPage28Height);
  }
  SetPrimPicture(&p.m_Cursor, pSheet);
  SetPage28Texels(&p.m_Cursor, 616, 1912, 128, 128);
  SetPrimPicture(&p.m_PointsLabel, pSheet);
  SetPage28Texels(&p.m_PointsLabel, 256, 1680, 256, 32);
  // Layout rewrites entry 0 of the clip and of the panel transform in each frame; entry 1 of both
  // is switched off here and left alone by it.
  p.m_aClip[1].m_dwEnable = 0;
  DisableTrans(&p.m_aPanelTrans[1]);
  DisableTrans(&p.m_InfoTransEnd);
}

void SetupSkillBurstPrims(CSkillTreePanel* pPanel) {
  for (CPrimSprt& s : pPanel->m_aBurst) {
    SetPrimPicture(&s, PageTexture(Holder(), kBurstPage));
    SetUV(&s, 0.0f, 0.0f, 1.0f, 1.0f);
    // The colour set here lasts: BuildSkillBurst replaces the alpha alone.
    s.m_dwColor = Rgba(248, 224, 136, 0);
    Hide(&s.m_Prim);
  }
  SetPrimPicture(&pPanel->m_BurstIcon, PageTexture(Holder(), kPage28));
  Hide(&pPanel->m_BurstIcon.m_Prim);
}

// Draws a border as a 3 x 3 grid without its middle: corners of 10 x 10 units keep their size and
// the edges between them stretch. pSprites8 must have room for eight sprites.
void BuildSkillTreeFrame(CPrimSprt* pSprites8, float fX, float fY, float fW, float fH) {
  // The four cut lines across. For x 115 and width 1050 they are 108, 118, 1162 and 1172, so the
  // border reaches 7 units outside the window and 3 inside; down the screen it is 8 and 2.
  const float afX[4] = {fX - 7.0f, fX + 3.0f, fX + fW - 3.0f, fX + fW + 7.0f};
  const float afY[4] = {fY - 8.0f, fY + 2.0f, fY + fH - 2.0f, fY + fH + 8.0f};
  // Texel starts of the three source pieces, 10, 2 and 10 wide. This leaves one texel unused on
  // either side of the thin middle piece.
  constexpr float kOffset[3] = {0.0f, 11.0f, 14.0f};
  uint32_t k = 0;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      // The sprite index does not advance here, so the eight sprites are used without a gap.
      if (r == 1 && c == 1) continue;
      CPrimSprt* p = &pSprites8[k++];
      SetRect(p, afX[c], afY[r], afX[c + 1], afY[r + 1]);
      SetPage28Texels(p, 760.0f + kOffset[c], 728.0f + kOffset[r], c == 1 ? 2.0f : 10.0f, r == 1 ? 2.0f : 10.0f);
      Show(&p->m_Prim);
    }
  }
}

void ShowSkillInfo(CSkillTreePanel* pPanel, uint32_t dwSkill, float fX, float fY, float fFade) {
  const char* pszText = GetSkillDescription(dwSkill);
  // Leaves the window as it was, so a caller that wants it gone must hide it, as Layout does.
  if (pszText == nullptr) return;
  CSkillTreePanel& p = *pPanel;
  // Below 1 the fade is a horizontal squeeze and not a transparency: 0.5 draws the window at half
  // its width.
  if (fFade < 1.0f) {
    EnableTransX(&p.m_InfoTrans, fFade);
  } else {
    DisableTrans(&p.m_InfoTrans);
  }
  BuildWindowFrameSprites(Holder(), p.m_aInfoFrame, fX, fY, 468.0f, 88.0f, false, 0);
  SetLabelSprite4x23(Holder(), &p.m_InfoName, static_cast<int32_t>(dwSkill) + 5, fX, fY - 13.0f);
  CUiFontSet* pFont = GetUiFontSet();
  if (pFont == nullptr) {
    // Without a font the frame and the name are still shown, and the glyphs of an earlier
    // description must not stay with them.
    for (CPrimSprt& s : p.m_aInfoText) Hide(&s.m_Prim);
    return;
  }
  float fGlyphW = 18.0f, fHeight = 0.0f;
  MeasureText(pszText, pFont->m_Text, fGlyphW, 28.0f, -2.0f, 468.0f, nullptr, &fHeight);
  // The text is first measured with glyphs 18 wide. If it wraps to more than the window's 88
  // units, it is set with glyphs 12 wide, which puts more on a line; it is not measured a second
  // time.
  if (fHeight > 88.0f) fGlyphW = 12.0f;
  CUiFontSet::SetTextStyle(&pFont->m_Text, fX, fY + 19.0f, fGlyphW, 28.0f);
  pFont->m_Text.m_fLineSpacing = -2.0f;
  pFont->m_Text.m_fWrapWidth = 468.0f;
  for (CPrimSprt& s : p.m_aInfoText) Show(&s.m_Prim);
  BuildTextPrims(pFont, &p.m_aInfoText[0].m_Prim, pszText, CSkillTreePanel::kGlyphCount, true);
}

void ShowSkillPoints(CSkillTreePanel* pPanel, uint32_t dwPoints, float fX, float fY) {
  CSkillTreePanel& p = *pPanel;
  BuildSoftBoxQuads(Holder(), p.m_aPointsFrame, fX, fY, 312.0f, 36.0f, 32.0f, 32.0f);
  SetRect(&p.m_PointsLabel, fX, fY + 2.0f, fX + 256.0f, fY + 34.0f);
  Show(&p.m_PointsLabel.m_Prim);
  // Room enough: a 32-bit number has at most ten digits.
  char szFigure[16];
  std::snprintf(szFigure, sizeof(szFigure), "%u", dwPoints);
  BuildHudFontText(Holder(), &p.m_aPointsDigit[0].m_Prim, szFigure, 2, Rgba(235, 235, 235, 255), 0, false, fX,
                   fY - 4.0f, 24.0f, 40.0f);
}

// Turns a rectangle about its middle; the corners go top left, top right, bottom left, bottom
// right, the order the texture coordinates follow. A link is 16 tree units thick. Length 100 at
// zoom 0.5, angle 0 and no offset spans x 615 to 665 and y 385 to 393.
void BuildSkillLinkQuad(CPrimQuad* pQuad, float fZoom, float fLength, float fAngle, float fDX, float fDY) {
  const float fA = fLength * fZoom * 0.5f, fB = 16.0f * fZoom * 0.5f;
  const float fCX = fDX * fZoom + kCentreX, fCY = fDY * fZoom + kCentreY;
  const float fCos = std::cos(fAngle), fSin = std::sin(fAngle);
  const float afLocal[4][2] = {{-fA, -fB}, {fA, -fB}, {-fA, fB}, {fA, fB}};
  for (int k = 0; k < 4; ++k) {
    pQuad->m_afPos[k * 2] = fCX + afLocal[k][0] * fCos - afLocal[k][1] * fSin;
    pQuad->m_afPos[k * 2 + 1] = fCY + afLocal[k][0] * fSin + afLocal[k][1] * fCos;
  }
}

// The same rotation as for a link, but the size and the centre are already in screen units, so the
// caller applies the zoom.
void BuildSparkleQuad(CPrimQuad* pQuad, float fSize, float fAngle, float fCX, float fCY) {
  const float fH = fSize * 0.5f;
  const float fCos = std::cos(fAngle), fSin = std::sin(fAngle);
  const float afLocal[4][2] = {{-fH, -fH}, {fH, -fH}, {-fH, fH}, {fH, fH}};
  for (int k = 0; k < 4; ++k) {
    pQuad->m_afPos[k * 2] = fCX + afLocal[k][0] * fCos - afLocal[k][1] * fSin;
    pQuad->m_afPos[k * 2 + 1] = fCY + afLocal[k][0] * fSin + afLocal[k][1] * fCos;
  }
}

// Describes the first part of a link, anchored at dwFrom, so a rising fT makes it grow toward
// dwTo. From x 100 to x 300 with fT 0.5 the middle is 150 and the length 100, which covers 100 to
// 200.
void GetPartialLink(const CSkillTreePanel& panel, uint32_t dwFrom, uint32_t dwTo, float fT, float* pMid2,
                    float* pfLength, float* pfAngle) {
  // An index outside the tree is read as node 0, which keeps the access inside the array.
  const S_SKILL_PANEL_NODE& from = panel.m_aNode[dwFrom < kSkillTreeNodes ? dwFrom : 0];
  const S_SKILL_PANEL_NODE& to = panel.m_aNode[dwTo < kSkillTreeNodes ? dwTo : 0];
  fT = std::clamp(fT, 0.0f, 1.0f);
  const float fDX = to.fX - from.fX, fDY = to.fY - from.fY;
  pMid2[0] = from.fX + fDX * fT * 0.5f;
  pMid2[1] = from.fY + fDY * fT * 0.5f;
  *pfLength = std::sqrt(fDX * fDX + fDY * fDY) * fT;
  *pfAngle = std::atan2(fDY, fDX);
}

bool CanScrollFurther(const CSkillTreePanel& panel, uint32_t dwDirection, const float* pView2) {
  // The zoom is still changing, so the limits are not settled and no direction is offered.
  if (panel.m_dwState == CSkillTreePanel::kStateZooming) return false;
  // Points far outside the tree go through the clamp and come back as the limits of the view at
  // this zoom.
  float afLow[2] = {-1e30f, -1e30f}, afHigh[2] = {1e30f, 1e30f};
  ClampSkillViewPoint(afLow, panel.m_fZoom);
  ClampSkillViewPoint(afHigh, panel.m_fZoom);
  switch (dwDirection) {
    case 0: return pView2[1] > afLow[1];
    case 1: return pView2[1] < afHigh[1];
    case 2: return pView2[0] > afLow[0];
    case 3: return pView2[0] < afHigh[0];
    default: return false;
  }
}

void HideSkillBurst(CSkillTreePanel* pPanel) {
  for (CPrimSprt& s : pPanel->m_aBurst) Hide(&s.m_Prim);
  Hide(&pPanel->m_BurstIcon.m_Prim);
}

// Three rings of eight sprites close in on the node while they turn, and the icon then fades in at
// the middle. Sprite r + 3k belongs to ring r and spoke k. The movement depends on dwTimer alone,
// so each call places the sprites afresh.
void BuildSkillBurst(CSkillTreePanel* pPanel, uint32_t dwNode, float fZoom, uint32_t dwTimer, float fX, float fY) {
  CSkillTreePanel& p = *pPanel;
  if (dwNode >= kSkillTreeNodes) return;
  // The new icon sparkles 3 frames after it turns learned.
  if (dwTimer == 42) p.m_awSparkleTimer[dwNode] = 34;
  for (uint32_t r = 0; r < 3; ++r) {
    // Ring r starts r frames after the first, and its sprites stay hidden until then.
    if (dwTimer <= r) {
      for (uint32_t k = 0; k < 8; ++k) Hide(&p.m_aBurst[r + 3 * k].m_Prim);
      continue;
    }
    const float fE = static_cast<float>(std::min<uint32_t>(dwTimer - r, 40));
    // A quarter sine wave, fast at first and slow at the end. After 20 of the 40 frames it is
    // about 0.71, so at zoom 1 the radius has shrunk from 180 to about 53.
    const float fS = std::sin(fE / 40.0f * kPi / 2.0f);
    const float fR = 180.0f * fZoom * (1.0f - fS);
    const float fA = fS < 0.2f ? std::trunc(128.0f * fS / 0.2f) : 128.0f;
    // The later rings are smaller and fainter: factors 1, 0.8 and 0.6 for both size and alpha.
    const float fF = 1.0f - 0.2f * static_cast<float>(r);
    const float fSize = (20.0f * fZoom + 12.0f * fZoom * fS) * fF;
    for (uint32_t k = 0; k < 8; ++k) {
      CPrimSprt& s = p.m_aBurst[r + 3 * k];
      // The spokes stand 45 degrees apart, and the whole ring makes a quarter turn on its way in.
      const float fAngle = static_cast<float>(k) * kPi / 4.0f + fS * kPi / 2.0f;
      CentreRect(&s, fX + fR * std::sin(fAngle), fY + fR * std::cos(fAngle), fSize);
      s.m_dwColor = WithAlpha(s.m_dwColor, static_cast<uint32_t>(fA * fF));
      Show(&s.m_Prim);
    }
  }
  const uint32_t dwSkill = p.m_aNode[dwNode].dwSkill;
  // The icon starts at timer 20. Its alpha is 127 at timer 31 and reaches 255 at 43.
  if (dwTimer > 19 && GetSkillIconIndex(dwSkill) >= 0) {
    SetIconCell(&p.m_BurstIcon, dwSkill);
    CentreRect(&p.m_BurstIcon, fX, fY, IconSize(dwSkill, fZoom));
    p.m_BurstIcon.m_dwColor = WithAlpha(kWhite, static_cast<uint32_t>(255.0f * static_cast<float>(dwTimer - 19) / 24.0f));
    Show(&p.m_BurstIcon.m_Prim);
  } else {
    Hide(&p.m_BurstIcon.m_Prim);
  }
}

// Rebuilds the whole picture from the panel's state. It also moves state on: the sparkle timers,
// the hold and side of the information window and the node it shows. It should therefore run once
// per frame; a second call would speed these up.
void CSkillTreePanel::Layout() {
  const float fT = static_cast<float>(m_dwStateTimer);
  // 1-2. The window and its opening or closing squeeze.
  float fW = kWindowW, fH = kWindowH;
  DisableTrans(&m_aPanelTrans[0]);
  if (m_dwState == kStateOpening) {
    if (m_dwStateTimer < 12) {
      fW = kWindowW * fT / 12.0f, fH = 0.0f;
      // The transform eases along a sine while the frame widens evenly: at frame 6 it is about
      // 0.71 against 0.5.
      EnableTransX(&m_aPanelTrans[0], std::sin(fT / 12.0f * kPi / 2.0f));
    } else {
      fH = kWindowH * (fT - 12.0f) / 16.0f;
    }
  } else if (m_dwState == kStateClosing) {
    // Closing runs the other way round: 16 frames for the height, then 12 for the width.
    if (m_dwStateTimer < 16) {
      fH = kWindowH - kWindowH * fT / 16.0f;
    } else {
      fW = kWindowW - kWindowW * (fT - 16.0f) / 12.0f, fH = 0.0f;
      const float afNoOffset[2] = {0.0f, 0.0f};
      SetTransZoomToTarget(&m_aPanelTrans[0], afNoOffset, static_cast<int32_t>(m_dwStateTimer) - 16, 12, 0.0f, 1.0f);
    }
  }
  // Both sizes shrink toward the middle of the window; with height 0 the top is 225 + 164 = 389.
  const float fX = (kLayoutWidth - fW) / 2.0f, fY = (kWindowH - fH) / 2.0f + kWindowY;
  BuildSkillTreeFrame(m_aWindowFrame, fX, fY, fW, fH);
  // The clip follows the window's current size, so it opens and closes together with the frame.
  m_aClip[0].m_dwEnable = 1;
  m_aClip[0].m_nX = static_cast<int32_t>(fX), m_aClip[0].m_nY = static_cast<int32_t>(fY);
  m_aClip[0].m_nWidth = static_cast<int32_t>(fW), m_aClip[0].m_nHeight = static_cast<int32_t>(fH);

  // 3-4. The view and the background's texture window (one repeat per grid cell).
  const S_VIEW view = ComputeView(*this);
  const float fZ = view.fZoom;
  // The window's left edge in tree units, reduced to one 100-unit cell because the picture
  // repeats. For view x 700 at zoom 1 it is 175, so 75 remains and the texture starts at (96 + 64)
  // / 128 = 1.25. The 64 shifts the picture by half a repeat.
  const int32_t nMX = static_cast<int32_t>(view.afV[0] - 525.0f / fZ) % 100;
  const int32_t nMY = static_cast<int32_t>(view.afV[1] - 225.0f / fZ) % 100;
  const float fU0 = (static_cast<float>(nMX) * 128.0f / 100.0f + 64.0f) / 128.0f;
  const float fV0 = (static_cast<float>(nMY) * 128.0f / 100.0f + 64.0f) / 128.0f;
  // 1344 and 576 are the window's 1050 x 450 units at 128 texels per 100 units. Dividing by the
  // zoom shows more repeats when the view is zoomed out.
  SetUV(&m_Background, fU0, fV0, fU0 + 1344.0f / fZ / 128.0f, fV0 + 576.0f / fZ / 128.0f);
  Show(&m_Background.m_Prim);

  // 5. Nodes: icons, sparkles, special rings, learnable rings, links.
  uint32_t dwLinks = 0, dwLit = 0, dwRings = 0, dwSparkles = 0, dwSpecial = 0;
  const bool bLearning = m_dwState == kStateLearning;
  // Runs from 0 to -1 in steps of 1/30. Both ends show the same phase of the repeating picture,
  // and the pattern drifts from a node toward its prerequisite.
  const float fLinkU0 = -static_cast<float>(m_dwFrameCounter % 31) / 30.0f;
  for (uint32_t n = 0; n < m_dwNodeCount; ++n) {
    const S_SKILL_PANEL_NODE& node = m_aNode[n];
    const float fSX = view.ScreenX(node.fX), fSY = view.ScreenY(node.fY);
    const float fSize = IconSize(node.dwSkill, fZ);
    CPrimSprt& icon = m_aIcon[n];
    CPrimSprt& shade = m_aIconShade[n];
    CentreRect(&icon, fSX, fSY, fSize);
    if (GetSkillIconIndex(node.dwSkill) < 0) {
      // A node without an icon is skipped here only; its links are still drawn below.
      Hide(&icon.m_Prim), Hide(&shade.m_Prim);
    } else if (node.byLearned != 0) {
      icon.m_dwColor = kWhite;
      Show(&icon.m_Prim), Hide(&shade.m_Prim);
    } else {
      icon.m_dwColor = Rgba(128, 128, 128, 128);
      CentreRect(&shade, fSX, fSY, fSize);
      Show(&icon.m_Prim), Show(&shade.m_Prim);
    }
    if (node.byLearned != 0) {
      uint16_t& wTimer = m_awSparkleTimer[n];
      // The timer counts down to the next sparkle, and its last 32 values play it: fP rises from
      // near 0 to 1 while the quad grows and turns by up to 45 degrees.
      if (wTimer > 0) --wTimer;
      if (wTimer < 32 && dwSparkles < kSkillTreeNodes) {
        CPrimQuad& q = m_aSparkle[dwSparkles++];
        const float fP = 1.0f - static_cast<float>(wTimer) / 32.0f;
        const bool bSmall = node.dwSkill <= 3;
        const float fS = std::sin(fP * kPi / 2.0f) * (bSmall ? 39.2f : 56.0f) * fZ;
        const float fOX = (bSmall ? 13.0f : 18.0f) * fZ, fOY = (bSmall ? 11.0f : 16.0f) * fZ;
        BuildSparkleQuad(&q, fS, fP * kPi / 4.0f, fSX - fOX, fSY - fOY);
        // The alpha rises during the first tenth, holds 224 up to 0.6 and then falls to 0, so
        // nothing is visible when the timer is set anew.
        const float fAlpha = fP < 0.1f ? std::trunc(fP * 224.0f / 0.1f)
                                       : (fP > 0.6f ? std::trunc((1.0f - fP) * 224.0f / 0.4f) : 224.0f);
        SetQuadAlpha(&q, kWhite, static_cast<uint32_t>(fAlpha));
      }
      // Waits from 80 to 879 frames, drawn for each node by itself, so that the nodes do not
      // sparkle in step.
      if (wTimer == 0) wTimer = static_cast<uint16_t>(DrawRandom() % 800 + 80);
    }
    // More ringed skills than rings: the first three get them.
    if (IsRingedSkill(node.dwSkill) && dwSpecial < CSkillTreePanel::kSpecialCount) {
      CPrimSprt& ring = m_aSpecialRing[dwSpecial++];
      CentreRect(&ring, fSX, fSY, fZ * 88.0f);
      Show(&ring.m_Prim);
    }
    if (m_dwMode == kModeLearn && m_dwShownPoints > 0 && node.byLearnable != 0 &&
        !(bLearning && n == m_dwLearningNode)) {
      for (uint32_t k : {0u, 90u}) {
        // Two rings half a cycle apart. The second waits until the counter passes 90: at 91 its
        // phase is (91 + 90) % 180 = 1, so it starts small and faint instead of appearing in
        // mid-cycle.
        if (m_dwShownCounter <= k) continue;
        CPrimSprt& ring = m_aLearnRing[dwRings++];
        const float fRT = static_cast<float>((m_dwShownCounter + k) % 180) / 180.0f;
        const float fBase = IsRingedSkill(node.dwSkill) ? fZ * 88.0f : fSize;
        // The ring grows from 0.7 to 2 times the base size. A ringed skill starts from its 88-unit
        // ring, so the pulse is not hidden inside it.
        CentreRect(&ring, fSX, fSY, fBase * (0.7f + 1.3f * fRT));
        const float fAlpha = fRT < 0.2f ? std::trunc(fRT * 80.0f / 0.2f)
                                        : (fRT > 0.5f ? std::trunc((1.0f - fRT) * 80.0f * 2.0f) : 80.0f);
        ring.m_dwColor = Rgba(255, 244, 208, static_cast<uint32_t>(fAlpha));
        Show(&ring.m_Prim);
      }
    }
    for (uint32_t dwPrereq : node.adwPrereq) {
      // This also passes over empty entries, as kSkillNodeNone is larger than any node index.
      if (dwPrereq >= m_dwNodeCount) continue;
      const S_SKILL_PANEL_NODE& pre = m_aNode[dwPrereq];
      const float fDX = pre.fX - node.fX, fDY = pre.fY - node.fY;
      const float fLength = std::sqrt(fDX * fDX + fDY * fDY);
      const float fAngle = std::atan2(fDY, fDX);
      const float afMid[2] = {node.fX + fDX / 2.0f, node.fY + fDY / 2.0f};
      CPrimQuad& q = m_aLink[dwLinks++];
      BuildLinkBetween(&q, view, fLength, fAngle, afMid);
      // One repeat for every 16 tree units, so a link of 100 shows 6.25. The length is taken
      // before the zoom, which keeps the number of repeats the same at any zoom.
      const float afUV[8] = {fLinkU0, 0.0f, fLinkU0 + fLength / 16.0f, 0.0f, fLinkU0, 1.0f,
                             fLinkU0 + fLength / 16.0f, 1.0f};
      std::copy(afUV, afUV + 8, q.m_afUV);
      // A lit link covers the plain one where both ends are learned. The link of a node being
      // learned is added further down, while it grows.
      if (node.byLearned != 0 && pre.byLearned != 0 && dwLit < CSkillTreePanel::kLinkCount) {
        BuildLinkBetween(&m_aLitLink[dwLit++], view, fLength, fAngle, afMid);
      }
    }
  }

  // 6. The cursor, 255 down to 63 and back every 90 frames.
  const float fCX = view.ScreenX(m_afCursor[0]), fCY = view.ScreenY(m_afCursor[1]);
  CentreRect(&m_Cursor, fCX, fCY, 128.0f * fZ);
  const float fPulse = std::fabs(static_cast<float>(m_dwFrameCounter % 90) - 45.0f) / 45.0f * 192.0f;
  m_Cursor.m_dwColor = WithAlpha(kWhite, 63 + static_cast<uint32_t>(fPulse));
  Show(&m_Cursor.m_Prim);

  // 7-8. The information window follows the node under the cursor, changing sides
  // before it would cover the cursor.
  const uint32_t dwNear = m_dwNodeCount != 0
                              ? FindSkillNodeNear(GetSkillTreeData(), m_dwCharacter, m_afCursor[0], m_afCursor[1])
                              : kSkillNodeNone;
  // During a scroll of more than 8 frames the cursor counts as being on no node, so the window
  // does not flicker through the nodes it passes.
  if (dwNear < m_dwNodeCount && !(m_dwState == kStateScrolling && m_dwScrollDuration > 8)) {
    const float fQX = fCX - kWindowX, fQY = fCY - kWindowY;
    // Side 0 is the right and side 1 the left. The window changes sides in the lower part at 550
    // going right and at 450 going left, so a cursor moving between the two does not make it jump
    // back and forth.
    if (m_byInfoSide == 0 && fQX >= 550.0f && fQX <= 1050.0f && fQY >= 250.0f && fQY <= 450.0f) {
      m_byInfoSide = 1;
    } else if (m_byInfoSide == 1 && fQX >= 0.0f && fQX <= 450.0f && fQY >= 250.0f && fQY <= 450.0f) {
      m_byInfoSide = 0;
    }
    m_dwInfoNode = dwNear;
    // Renewed while a node is near. Afterwards it counts down and narrows the window by an eighth
    // per frame, still showing the last node until it reaches 0.
    m_dwInfoHold = 8;
  } else if (m_dwInfoHold > 0 && --m_dwInfoHold == 0) {
    m_dwInfoNode = kSkillNodeNone;
  }
  if (m_dwInfoNode < m_dwNodeCount && GetSkillDescription(m_aNode[m_dwInfoNode].dwSkill) != nullptr) {
    ShowSkillInfo(this, m_aNode[m_dwInfoNode].dwSkill, m_byInfoSide == 0 ? 716.0f : 96.0f, 508.0f,
                  static_cast<float>(m_dwInfoHold) * 0.125f);
  } else {
    DisableTrans(&m_InfoTrans);
    HideFrame9Quads(m_aInfoFrame);
    Hide(&m_InfoName.m_Prim);
    for (CPrimSprt& s : m_aInfoText) Hide(&s.m_Prim);
  }

  // 9. The learning animation: links grow toward the node, the burst, then links grow
  // from the node toward its learned followers.
  if (bLearning && m_dwLearningNode < m_dwNodeCount) {
    const uint32_t dwN = m_dwLearningNode;
    const S_SKILL_PANEL_NODE& node = m_aNode[dwN];
    // In the first phase the links grow over 12 frames; in the later ones they stay at full
    // length.
    const float fGrow = m_dwLearnPhase == 0 ? fT / 12.0f : 1.0f;
    for (uint32_t dwPrereq : node.adwPrereq) {
      // These links follow the ones already lit in the same array, so both share the limit
      // kLinkCount.
      if (dwPrereq >= m_dwNodeCount || m_aNode[dwPrereq].byLearned == 0 || dwLit >= CSkillTreePanel::kLinkCount) continue;
      float afMid[2], fLength, fAngle;
      GetPartialLink(*this, dwPrereq, dwN, fGrow, afMid, &fLength, &fAngle);
      BuildLinkBetween(&m_aLitLink[dwLit++], view, fLength, fAngle, afMid);
    }
    if (m_dwLearnPhase == 0) {
      HideSkillBurst(this);
    } else if (m_dwLearnPhase == 1) {
      BuildSkillBurst(this, dwN, fZ, m_dwStateTimer, view.ScreenX(node.fX), view.ScreenY(node.fY));
    } else if (m_dwLearnPhase == 2) {
      for (uint32_t dwFollower : node.adwFollower) {
        if (dwFollower >= m_dwNodeCount || m_aNode[dwFollower].byLearned == 0 ||
            dwLit >= CSkillTreePanel::kLinkCount) {
          continue;
        }
        float afMid[2], fLength, fAngle;
        // Here the new node is the starting end, so the link grows away from it.
        GetPartialLink(*this, dwN, dwFollower, fT / 12.0f, afMid, &fLength, &fAngle);
        BuildLinkBetween(&m_aLitLink[dwLit++], view, fLength, fAngle, afMid);
      }
    }
  }

  // 10-12. Counts, the points box and the arrows.
  m_dwLinkCount = dwLinks, m_dwRingCount = dwRings, m_dwLitLinkCount = dwLit, m_dwSparkleCount = dwSparkles;
  // Like the other counts, this says how many entries were filled in this frame; entries past it
  // may still hold an earlier frame's picture.
  m_bySpecialCount = static_cast<uint8_t>(dwSpecial);
  if (m_dwMode == kModeLearn) ShowSkillPoints(this, m_dwShownPoints, 184.0f, 116.0f);
  // Top, bottom, left and right, in the order of the directions of CanScrollFurther.
  constexpr float kArrow[4][2] = {{640.0f, 170.0f}, {640.0f, 608.0f}, {123.0f, 389.0f}, {1157.0f, 389.0f}};
  for (uint32_t d = 0; d < 4; ++d) {
    // Tested with the view being drawn, not with the scroll's target, so an arrow disappears when
    // the view actually reaches the limit.
    if (CanScrollFurther(*this, d, view.afV)) {
      BuildBobbingArrowSprite(Holder(), &m_aArrow[d], static_cast<int32_t>(d), kArrow[d][0], kArrow[d][1],
                              m_dwFrameCounter);
    } else {
      Hide(&m_aArrow[d].m_Prim);
    }
  }
}
