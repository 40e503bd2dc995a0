/*
 * Animates the decoration around a menu screen from a few frame counters and queues it for
 * drawing. The setters only choose pictures and set states and counters; Update steps the
 * counters, and Layout turns them into places, alphas and texture coordinates, which Draw then
 * queues. The intro counter drives the backdrop, the title counter drives both title pictures at
 * once, and the caption and the banner each run on a widget cycle of their own. While the frame is
 * hidden Update returns at once, so a caption or banner opened early does not advance until the
 * frame itself opens.
 */
#include "ui/widgets/menu_frame.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/text_cp1251.h"
#include "ui/text/glyph_text.h"
#include "ui/draw/icon_setters.h"
#include "ui/draw/prim_queue.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/widgets/widget_cycle.h"

using namespace ui_prim;
using namespace plat::literals;

namespace {

constexpr float kFrameHalfPi = std::numbers::pi_v<float> / 2.0f;

constexpr uint32_t kSidePanelEntry = 80;
constexpr uint32_t kCornerPlateEntry = 78;
constexpr uint32_t kSectionLabelEntry = 79;  // one column of six 320 x 40 cells, one per layout mode

// The header strip's pieces are cut from page 28 from this texel on.
constexpr float kStripU = 512.0f;
constexpr float kStripV = 1680.0f;

constexpr float kTitleX = 78.0f;
constexpr float kTitleY = 48.0f;
constexpr float kTitleHeight = 64.0f;
constexpr int32_t kTitleFadeFrames = 15;
constexpr float kCaptionY = 72.0f;

// Gives the converted text static storage, so the pointers taken from it below stay valid and can
// be constants.
template <auto kText>
constexpr auto kFrameCp = kText;
constexpr const char* kBannerJoin = kFrameCp<"И2 НАЖМИТЕ $12"_cp1251>.c_str();
constexpr const char* kBannerWaiting = kFrameCp<"И2 ОЖИДАНИЕ"_cp1251>.c_str();
constexpr float kBannerX = 1184.0f;  // the text's right end
constexpr float kBannerY = 107.0f;
constexpr uint32_t kBannerWave[4] = {0xffa0e0f4u, 0xffdca0f4u, 0xffa0f0acu, 0xfff0f0a0u};

// Progress of a 30-frame sub-animation at counter t: p = t / 30 and s = sin(p × π/2).
float Progress(int32_t t) { return static_cast<float>(t) / 30.0f; }
float Ease(int32_t t) { return std::sin(Progress(t) * kFrameHalfPi); }
// Starts slowly where Ease starts fast: half way, at p = 0.5, the alpha is 255 × (1 − 0.707) = 74
// while Ease has already covered 0.707 of the way, so a piece is mostly in place before it is
// clearly seen.
uint32_t FadeInAlpha(float fP) { return static_cast<uint32_t>(255.0f * (1.0f - std::cos(fP * kFrameHalfPi))); }

// The four corners of a w × h rectangle around its centre, scaled, turned by the angle
// (x' = x cos − y sin, y' = x sin + y cos) and moved to (cx, cy).
void SetTurnedRect(CPrimQuad* pQuad, float fCX, float fCY, float fHalfW, float fHalfH, float fAngle) {
  const float fCos = std::cos(fAngle);
  const float fSin = std::sin(fAngle);
  // Corners go top left, top right, bottom left, bottom right, two floats each in m_afPos;
  // LayoutBackdrop relies on this order when it moves index 6, the bottom right x.
  const float afCorner[4][2] = {{-fHalfW, -fHalfH}, {fHalfW, -fHalfH}, {-fHalfW, fHalfH}, {fHalfW, fHalfH}};
  for (int i = 0; i < 4; ++i) {
    pQuad->m_afPos[2 * i] = fCX + afCorner[i][0] * fCos - afCorner[i][1] * fSin;
    pQuad->m_afPos[2 * i + 1] = fCY + afCorner[i][0] * fSin + afCorner[i][1] * fCos;
  }
}

void SetQuadAlpha(CPrimQuad* pQuad, uint32_t dwAlpha) {
  for (uint32_t& dwColour : pQuad->m_adwColor) dwColour = WithAlpha(dwColour, dwAlpha);
}

// Colour of banner glyph g while waiting: a wave over the four table colours that runs
// along the first glyphs every 128 frames.
uint32_t WaveColour(uint32_t dwFrames, uint32_t dwGlyph, uint32_t dwAlpha) {
  // Each glyph runs 2 frames behind the one before it. The unsigned sum may wrap without a jump
  // because 128 divides 2^32. At frame 0 glyph 0 has phase 26, which gives k = 1 and r = 10: ten
  // sixteenths of the way from the second colour to the third.
  const uint32_t dwPhase = (dwFrames + 26u - 2u * dwGlyph) % 128u;
  // The second half of the period rests on the first colour. The blend before it ends on that same
  // colour, since k = 3 wraps to entry 0, so the rest begins without a step.
  if (dwPhase >= 64u) return WithAlpha(kBannerWave[0], dwAlpha);
  const uint32_t k = dwPhase / 16u;
  const int32_t r = static_cast<int32_t>(dwPhase % 16u);
  const uint32_t dwFrom = kBannerWave[k];
  const uint32_t dwTo = kBannerWave[(k + 1u) % 4u];
  uint32_t dwColour = 0;
  for (uint32_t dwShift = 0; dwShift < 24; dwShift += 8) {
    // Signed, because a channel may fall: from 220 to 160 at r = 10 gives 220 − 600 / 16 = 183,
    // which unsigned arithmetic would get wrong.
    const int32_t nFrom = static_cast<int32_t>((dwFrom >> dwShift) & 0xFFu);
    const int32_t nTo = static_cast<int32_t>((dwTo >> dwShift) & 0xFFu);
    dwColour |= static_cast<uint32_t>(nFrom + (nTo - nFrom) * r / 16) << dwShift;
  }
  return WithAlpha(dwColour, dwAlpha);
}

}  // namespace

void CMenuFrame::Reset(int32_t nMode) {
  // Has to be stored before ResetBackdrop runs, which picks the section label's cell by it.
  m_nMode = nMode;
  m_nState = kWidgetHidden;
  m_nTitle = 0;
  m_abyTitleVisible[0] = m_abyTitleVisible[1] = 0;
  m_nIntro = 0;
  m_nTitleCounter = 0;
  // The caption and banner counters are left alone: SetCaptionId and SetSubValue zero them when
  // they open the part.
  m_nCaptionState = kWidgetHidden;
  m_nCaptionId = kCaptionNone;
  m_nBannerState = kWidgetHidden;
  ResetBackdrop();
}

void CMenuFrame::ResetBackdrop() {
  const CUiCommonResources* pHolder = GetUiCommonResources();
  const zeb2::CDX9TexContext* pSheet = GetUiSheet(pHolder);
  SetQuadAtlasEntry(g_UiAtlas[kSidePanelEntry], &m_SidePanel, pSheet);
  SetQuadAtlasEntry(g_UiAtlas[kCornerPlateEntry], &m_CornerPlate, pSheet);
  // Only the picture is set for the strip here; its texture coordinates follow the wipe and are
  // worked out in LayoutBackdrop.
  const zeb2::S_DX9_GD_TEX_CTX* pStrip = PageTexture(pHolder, kPage28);
  for (CPrimSprt& sprite : m_aHeaderSprt) SetPrimPicture(&sprite, pStrip);
  SetPrimPicture(&m_HeaderHead, pStrip);
  SetQuadColours(&m_HeaderHead, kWhite, kClearWhite);
  // A mode outside the label's cells shows no label rather than a cell below the entry.
  if (m_nMode >= 0 && m_nMode < kLayoutModes) {
    SetSpriteAtlasCell(g_UiAtlas[kSectionLabelEntry], &m_SectionLabel, pSheet, 1, kLayoutModes,
                       static_cast<uint32_t>(m_nMode));
    Show(&m_SectionLabel.m_Prim);
  } else {
    Hide(&m_SectionLabel.m_Prim);
  }
}

void CMenuFrame::SetTitleImage(const S_UI_ATLAS_ENTRY* pEntry, uint32_t dwRows, const zeb2::CDX9TexContext* pPack,
                               uint32_t dwCell) {
  // Flipping the index first turns the old current title into the previous one, with its picture
  // and width kept, so it can fade out while the other slot is filled.
  m_nTitle ^= 1;
  if (pEntry != nullptr && pPack != nullptr) {
    // A row count of 0 reads the entry as one cell rather than dividing by it.
    const uint32_t dwRowCount = dwRows != 0 ? dwRows : 1;
    CPrimSprt* pTitle = &m_aTitle[m_nTitle];
    SetSpriteAtlasCell(*pEntry, pTitle, pPack, 1, dwRowCount, dwCell);
    const float fCellHeight = static_cast<float>(pEntry->wHeight) / static_cast<float>(dwRowCount);
    // Scales the cell to 64 units high: an entry of 320 x 192 in 4 rows has cells 48 high, so the
    // title is 320 × 64 / 48 = 426.7 wide. A cell without height gives width 0 instead of a
    // division by zero.
    m_afTitleWidth[m_nTitle] = fCellHeight > 0.0f ? pEntry->wWidth * kTitleHeight / fCellHeight : 0.0f;
    m_abyTitleVisible[m_nTitle] = 1;
    // Set at intro frame 20, the counter starts at −30 and reaches 0 just as the intro reaches 50.
    // From frame 50 on the title starts moving at once.
    m_nTitleCounter = m_nIntro < kTitleDelayUntil ? m_nIntro - kTitleDelayUntil : 0;
  } else {
    m_abyTitleVisible[m_nTitle] = 0;
    // The end value is past the 15 fade frames, so LayoutTitles hides the old title without fading
    // it.
    m_nTitleCounter = kTitleFrames;
  }
  // Also wakes a hidden frame. The intro counter is not restarted, so a title changed on a shown
  // frame animates alone while the backdrop stays in place.
  m_nState = kWidgetOpening;
}

void CMenuFrame::SetCaptionId(int32_t nId, float fX) {
  // Owners can therefore ask for the same caption each frame without restarting its fade.
  if (nId == m_nCaptionId) return;
  m_nCaptionId = nId;
  m_fCaptionX = fX;
  m_nCaptionCounter = 0;
  m_nCaptionState = kWidgetOpening;
}

void CMenuFrame::CloseCaption() {
  if (m_nCaptionState == kWidgetHidden) return;
  m_nCaptionState = kWidgetClosing;
  m_nCaptionCounter = 0;
}

void CMenuFrame::SetSubValue(uint8_t byWaiting) {
  // Stored before the early return, so a shown banner changes its text at the next layout without
  // fading in again. In any other state the fade starts from 0, and a repeated call while opening
  // starts it over.
  m_byBannerWaiting = byWaiting;
  if (m_nBannerState == kWidgetShown) return;
  m_nBannerState = kWidgetOpening;
  m_nBannerCounter = 0;
  m_dwBannerFrames = 0;
}

void CMenuFrame::Update() {
  if (m_nState == kWidgetHidden) return;
  if (m_nState == kWidgetOpening) {
    m_nIntro = std::min(m_nIntro + 1, kIntroFrames);
    m_nTitleCounter = std::min(m_nTitleCounter + 1, kTitleFrames);
    // Both counters must finish. A title set at intro frame 0 starts at −50 and needs 80 updates,
    // so the frame stays in the opening state 10 frames after the backdrop is done.
    if (m_nIntro >= kIntroFrames && m_nTitleCounter >= kTitleFrames) m_nState = kWidgetShown;
  }
  // Forgetting the id once the caption has closed lets SetCaptionId open the same one again
  // instead of returning early.
  if (StepWidgetCycle(&m_nCaptionState, &m_nCaptionCounter)) m_nCaptionId = kCaptionNone;
  if (m_nBannerState != kWidgetHidden) {
    ++m_dwBannerFrames;
    StepWidgetCycle(&m_nBannerState, &m_nBannerCounter);
  }
  Layout();
}

void CMenuFrame::Layout() {
  LayoutBackdrop();
  LayoutTitles();
  LayoutCaption();
  LayoutBanner();
}

// The pieces overlap on the one intro counter, 30 frames each: the side panel starts at 0, the
// header strip at 20, the corner plate at 30 and the section label at 40, which ends at
// kIntroFrames. Nothing is carried over from the previous frame's places, so a layout may be
// repeated freely.
void CMenuFrame::LayoutBackdrop() {
  // Side panel: turns in about (614, 446) from a quarter turn back.
  {
    const int32_t t = m_nIntro;
    if (t <= 0) {
      // All corners in one point leave the panel without area, so nothing of it shows before the
      // first step.
      for (float& f : m_SidePanel.m_afPos) f = 0.0f;
    } else {
      const float fAngle = t < 30 ? (Ease(t) - 1.0f) * kFrameHalfPi : 0.0f;
      const float fCos = std::cos(fAngle);
      const float fSin = std::sin(fAngle);
      const float afFinal[4][2] = {{0, 112}, {144, 112}, {0, 720}, {144, 720}};
      for (int i = 0; i < 4; ++i) {
        const float fX = afFinal[i][0] - 614.0f;
        const float fY = afFinal[i][1] - 446.0f;
        m_SidePanel.m_afPos[2 * i] = 614.0f + fX * fCos - fY * fSin;
        m_SidePanel.m_afPos[2 * i + 1] = 446.0f + fX * fSin + fY * fCos;
      }
    }
  }
  // Corner plate: shrinks from one and a half times its size while turning from 45°
  // and fading in.
  {
    const int32_t t = m_nIntro - 30;
    if (t <= 0) {
      SetQuadRect(&m_CornerPlate, 28, 4, 220, 180);
      SetQuadAlpha(&m_CornerPlate, 0);
    } else if (t < 30) {
      const float fS = Ease(t);
      // At t = 15 the ease is 0.707, so the plate is 1.15 times its size, turned by 13 degrees and
      // at alpha 74. The centre (124, 92) and half sizes 96 and 88 match the final rectangle, so
      // the last step does not jump.
      const float fK = 1.5f - 0.5f * fS;
      SetTurnedRect(&m_CornerPlate, 124.0f, 92.0f, 96.0f * fK, 88.0f * fK, (1.0f - fS) * kFrameHalfPi * 0.5f);
      SetQuadAlpha(&m_CornerPlate, FadeInAlpha(Progress(t)));
    } else {
      SetQuadRect(&m_CornerPlate, 28, 4, 220, 180);
      SetQuadAlpha(&m_CornerPlate, 255);
    }
  }
  // Header strip: a wipe across the screen; the block, the thin line behind it and the
  // head that leads it.
  {
    const int32_t t = m_nIntro - 20;
    // fP is the wipe's right edge in screen units. At t = 15 it is 640: the block is full at 224,
    // the line runs from 224 to 610 and the head covers the last 30 units, 610 to 640.
    const float fP = t <= 0 ? 0.0f : (t >= 30 ? 1280.0f : 1280.0f * static_cast<float>(t) / 30.0f);
    const float fW1 = std::clamp(fP - 30.0f, 0.0f, 224.0f);
    CPrimSprt* pBlock = &m_aHeaderSprt[0];
    SetRect(pBlock, 0, 96, fW1, 208);
    SetTexelUV(pBlock, kStripU, kStripV, kStripU + fW1, kStripV + 112.0f, kPage28Width, kPage28Height);
    const float fLine = std::max(fP - 254.0f, 0.0f);
    CPrimSprt* pLine = &m_aHeaderSprt[1];
    SetRect(pLine, 224, 96, 224.0f + std::min(fLine, 864.0f), 112);
    // The line uses at most 24 texels and stretches them over up to 864 units, so it needs no long
    // picture.
    SetTexelUV(pLine, kStripU + 224.0f, kStripV, kStripU + 224.0f + std::min(fLine, 24.0f), kStripV + 16.0f,
               kPage28Width, kPage28Height);
    const float fLeft = std::clamp(fP - 30.0f, 0.0f, 1088.0f);
    // The head grows to 30 units, travels at that width, and from 1118 on stays at x 1088 and
    // widens to 192, reaching the screen's edge at 1280. The pieces meet at both limits, where
    // each gives 30.
    const float fWidth = fP < 30.0f ? fP : (fP < 1118.0f ? 30.0f : std::min(fP - 1088.0f, 192.0f));
    const float fHeight = fP < 254.0f ? 112.0f : 16.0f;
    SetQuadRect(&m_HeaderHead, fLeft, 96.0f, fLeft + fWidth, 96.0f + fHeight);
    // Pulls the bottom right corner in as the head widens, so it ends in a slant; at the end that
    // corner is at 1280 − 144 = 1136.
    if (fWidth > 30.0f) m_HeaderHead.m_afPos[6] -= std::min(fWidth - 30.0f, 144.0f);
    const float fU0 = kStripU + std::clamp(fP - 30.0f, 0.0f, 248.0f);
    // Between 254 and 278 the width shrinks as fast as fU0 advances, which holds the right texel
    // edge at 254 from the strip's start; after that a 6-texel piece is stretched.
    const float fUW = fP < 30.0f ? fP : (fP < 254.0f ? 30.0f : std::max(284.0f - fP, 6.0f));
    SetQuadUV(&m_HeaderHead, fU0 / kPage28Width, kStripV / kPage28Height, (fU0 + fUW) / kPage28Width,
              (kStripV + fHeight) / kPage28Height);
  }
  // Section label: slides in from 64 units to the left while fading in.
  {
    const int32_t t = m_nIntro - 40;
    const float fOffset = t > 0 && t < 30 ? 64.0f * Ease(t) - 64.0f : 0.0f;
    const uint32_t dwAlpha = t <= 0 ? 0u : (t < 30 ? FadeInAlpha(Progress(t)) : 255u);
    SetRect(&m_SectionLabel, 880.0f + fOffset, 66, 1200.0f + fOffset, 106);
    m_SectionLabel.m_dwColor = WithAlpha(m_SectionLabel.m_dwColor, dwAlpha);
  }
}

void CMenuFrame::LayoutTitles() {
  const int32_t nB = m_nTitleCounter;
  // The previous title slides out to the left and fades over 15 frames; it stays put
  // while a new title still waits for the intro.
  CPrimSprt* pPrevious = &m_aTitle[m_nTitle ^ 1];
  if (m_abyTitleVisible[m_nTitle ^ 1] != 0 && nB < kTitleFadeFrames) {
    // A negative counter is held at 0, where the cosine is 1: full alpha at the resting place. At
    // counter 5 the cosine is 0.866, giving x 69.4 and alpha 220.
    const float fC = std::cos(static_cast<float>(std::max(nB, 0)) / kTitleFadeFrames * kFrameHalfPi);
    const float fX = kTitleX - 64.0f * (1.0f - fC);
    SetRect(pPrevious, fX, kTitleY, fX + m_afTitleWidth[m_nTitle ^ 1], kTitleY + kTitleHeight);
    pPrevious->m_dwColor = WithAlpha(pPrevious->m_dwColor, static_cast<uint32_t>(255.0f * fC));
    Show(&pPrevious->m_Prim);
  } else {
    // Draw goes by the visible flag, which stays set after the fade, so the old picture is taken
    // off here.
    Hide(&pPrevious->m_Prim);
  }
  CPrimSprt* pCurrent = &m_aTitle[m_nTitle];
  if (m_abyTitleVisible[m_nTitle] != 0 && nB >= 0) {
    const bool bMoving = nB < kTitleFrames;
    // Enters from x −50, 128 units left of its place.
    const float fX = kTitleX + (bMoving ? 128.0f * Ease(nB) - 128.0f : 0.0f);
    SetRect(pCurrent, fX, kTitleY, fX + m_afTitleWidth[m_nTitle], kTitleY + kTitleHeight);
    pCurrent->m_dwColor = WithAlpha(pCurrent->m_dwColor, bMoving ? FadeInAlpha(Progress(nB)) : 255u);
    Show(&pCurrent->m_Prim);
  } else {
    Hide(&pCurrent->m_Prim);
  }
}

void CMenuFrame::LayoutCaption() {
  if (m_nCaptionState == kWidgetHidden) return;
  int32_t nAlpha = 255;
  if (m_nCaptionState == kWidgetOpening) nAlpha = m_nCaptionCounter * 255 / kWidgetOpenFrames;
  if (m_nCaptionState == kWidgetClosing) nAlpha = 255 - m_nCaptionCounter * 255 / kWidgetCloseFrames;
  SetStateBadgeSpriteA(GetUiCommonResources(), &m_Caption, m_nCaptionId, m_fCaptionX, kCaptionY,
                       static_cast<uint8_t>(std::clamp(nAlpha, 0, 255)));
}

void CMenuFrame::LayoutBanner() {
  if (m_nBannerState == kWidgetHidden) return;
  float fFade = 1.0f;
  if (m_nBannerState == kWidgetOpening) fFade = static_cast<float>(m_nBannerCounter) / kWidgetOpenFrames;
  if (m_nBannerState == kWidgetClosing) fFade = 1.0f - static_cast<float>(m_nBannerCounter) / kWidgetCloseFrames;
  const bool bWaiting = m_byBannerWaiting != 0;
  uint32_t dwAlpha = static_cast<uint32_t>(255.0f * fFade);
  if (!bWaiting) {
    // The invitation pulses once every 60 frames between alpha 63 and 255: 255 at frame 15, 63 at
    // frame 45. The waiting text keeps a steady alpha and moves its colours instead.
    const float fPulse =
        96.0f * std::sin(2.0f * std::numbers::pi_v<float> * static_cast<float>(m_dwBannerFrames % 60) / 60.0f) + 159.0f;
    dwAlpha = static_cast<uint32_t>(fFade * fPulse);
  }
  // Right-aligned to x 1184, so the longer text ends on screen.
  BuildHudFontText(GetUiCommonResources(), &m_aBanner[0].m_Prim, bWaiting ? kBannerWaiting : kBannerJoin,
                   kBannerGlyphs, WithAlpha(kWhite, dwAlpha), 2, false, kBannerX, kBannerY, 20.0f, 31.0f);
  for (CPrimQuad& quad : m_aBanner) Show(&quad.m_Prim);
  if (!bWaiting) return;
  // Comes after the text is built, since that sets the glyphs' colours to white.
  for (uint32_t g = 0; g < kBannerWaveGlyphs; ++g) {
    const uint32_t dwColour = WaveColour(m_dwBannerFrames, g, dwAlpha);
    for (uint32_t& dwCorner : m_aBanner[g].m_adwColor) dwCorner = dwColour;
  }
}

void CMenuFrame::Draw() {
  CPrimQueue* pQueue = GetPrimQueue();
  if (m_nState == kWidgetHidden || pQueue == nullptr) return;
  // One byte range from the side panel up to the titles, so these members must stay adjacent and
  // in drawing order.
  pQueue->AddRange(&m_SidePanel.m_Prim, offsetof(CMenuFrame, m_aTitle) - offsetof(CMenuFrame, m_SidePanel));
  // The titles swap slots, so they are queued one by one, the previous first, to keep the current
  // one on top.
  if (m_abyTitleVisible[m_nTitle ^ 1] != 0) pQueue->AddRange(&m_aTitle[m_nTitle ^ 1].m_Prim, sizeof(CPrimSprt));
  if (m_abyTitleVisible[m_nTitle] != 0) pQueue->AddRange(&m_aTitle[m_nTitle].m_Prim, sizeof(CPrimSprt));
  if (m_nCaptionState != kWidgetHidden) pQueue->AddRange(&m_Caption.m_Prim, sizeof(CPrimSprt));
  if (m_nBannerState != kWidgetHidden) pQueue->AddRange(&m_aBanner[0].m_Prim, sizeof(m_aBanner));
}
