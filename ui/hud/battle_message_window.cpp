/*
 * Shows one message at a time by stepping a window through opening, open and closing. The two show
 * calls measure the text, build its glyphs once at their final place and restart the cycle; Update
 * counts the frames of each phase; Prepare turns phase and count into the band or the sliding
 * frame; Draw queues the result. All text passes through the font set's one shared text state, so
 * the style has to be written again before each build.
 */
#include "ui/hud/battle_message_window.h"

#include <algorithm>
#include <numbers>

#include "battle/events/event_manager.h"
#include "engine/system/math_helpers.h"
#include "ui/text/font_set.h"
#include "ui/hud/base/hud_element_heap.h"
#include "ui/draw/icon_setters.h"
#include "ui/resources/officer_names.h"
#include "ui/draw/prim_queue.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/draw/ui_prim_helpers.h"

namespace {

CBattleMessageWindow* g_pBattleMessageWindow = nullptr;

constexpr float kMsgGlyphW = 16.8f;
constexpr float kMsgSmallGlyphW = 14.4f;
constexpr float kMsgGlyphH = 32.0f;
constexpr float kMsgBannerWrap = 896.0f;
constexpr float kMsgSpeakerWrap = 784.0f;
constexpr float kMsgBannerCentreY = 524.0f;
constexpr float kMsgBannerCentreY2P = 374.0f;
constexpr float kMsgSpeakerMinWidth = 608.0f;
// Two players: the name and the line share one row, the name at 192 and the line at 360.
// A longer name is squeezed into the space between, a small gap kept before the line.
constexpr float kMsgNameX2P = 192.0f;
constexpr float kMsgTextX2P = 360.0f;
constexpr float kMsgNameFit2P = GetFitWidthBefore(kMsgNameX2P, kMsgTextX2P);
// Texel columns of the frame pieces on page 26, all rows 836 to 988.
constexpr float kMsgFramePieceTexels[CBattleMessageWindow::kFramePieces][2] = {
    {642.0f, 650.0f}, {648.0f, 672.0f}, {672.0f, 680.0f}, {680.0f, 760.0f}, {760.0f, 768.0f}, {768.0f, 880.0f},
};
// The fixed pieces add up to 8 + 24 + 384 + 80 + 112 = 608, the minimum window width; the
// extension before the last piece takes up whatever a longer line needs.
constexpr float kMsgFramePieceWidths[4] = {8.0f, 24.0f, 384.0f, 80.0f};  // then the extension and 112

const char* MessageWindowText(const char* pszText) { return pszText != nullptr ? pszText : ""; }

// Writes the layout fields the message text needs into the font set's text state.
void SetMessageWindowTextStyle(S_TEXT_LAYOUT* s, float fX, float fY, float fGlyphW, float fWrap, int32_t nColour) {
  // The wrap width and both colours are written after SetTextStyle, so they replace whatever it
  // leaves in those fields.
  CUiFontSet::SetTextStyle(s, fX, fY, fGlyphW, kMsgGlyphH);
  s->m_fWrapWidth = fWrap;
  s->m_nColour = s->m_nDefaultColour = nColour;
}

}  // namespace

CBattleMessageWindow* GetBattleMessageWindow() { return g_pBattleMessageWindow; }

void CBattleMessageWindow::Create(bool bTwoPlayers) {
  // A second call keeps the existing window and its layout flag, even when bTwoPlayers differs.
  if (g_pBattleMessageWindow != nullptr) return;
  g_pBattleMessageWindow = hud_detail::MakeHudElement<CBattleMessageWindow>(bTwoPlayers);
  if (g_pBattleMessageWindow == nullptr) return;
  g_pBattleMessageWindow->Reset();
  g_pBattleMessageWindow->Setup();
}

void CBattleMessageWindow::Release() { DestroyInHeap(&g_pBattleMessageWindow); }

// Clears the message and prepares the banner's picture and colours. The phase is left alone;
// Restart is what closes the window.
void CBattleMessageWindow::Reset() {
  m_nGlyphCount = 0;
  m_fBannerHeight = 24.0f;
  const zeb2::S_DX9_GD_TEX_CTX* pPage = ui_prim::PageTexture(GetUiCommonResources(), ui_prim::kPage28);
  for (CPrimQuad& q : m_aBanner) {
    SetPrimPicture(&q, pPage);
    // All corners turn white first, then the outer ones are overwritten: 0 and 2 of the left quad,
    // 1 and 3 of the right.
    for (uint32_t& c : q.m_adwColor) c = ui_prim::kWhite;
  }
  // The band fades out at both ends.
  m_aBanner[0].m_adwColor[0] = m_aBanner[0].m_adwColor[2] = ui_prim::kClearWhite;
  m_aBanner[2].m_adwColor[1] = m_aBanner[2].m_adwColor[3] = ui_prim::kClearWhite;
}

void CBattleMessageWindow::Setup() {
  m_nIcon = kNoIcon;
  m_nSpeaker = kNoSpeaker;
  m_nNameColour = 3;
  m_nNameGlyphCount = 0;
  m_fRightEdge = m_fTextTop = 0.0f;
  const zeb2::S_DX9_GD_TEX_CTX* pPage = ui_prim::PageTexture(GetUiCommonResources(), ui_prim::kPage26);
  for (uint32_t i = 0; i < kFramePieces; ++i) {
    CPrimSprt& s = m_aFrame[i];
    SetPrimPicture(&s, pPage);
    ui_prim::SetTexelUV(&s, kMsgFramePieceTexels[i][0], 836.0f, kMsgFramePieceTexels[i][1], 988.0f,
                        ui_prim::kPage26Size, ui_prim::kPage26Size);
    // Two players see only the window's right end.
    s.m_Prim.SetHidden(m_byTwoPlayers != 0 && i < 4);
  }
}

// Closes at once, without the closing phase.
void CBattleMessageWindow::Restart() {
  m_nState = kClosed;
  m_nCounter = 0;
  m_bySpeakerStyle = 0;
  Reset();
  Setup();
}

void CBattleMessageWindow::ShowText(int32_t nColour, const char* pszText) {
  pszText = MessageWindowText(pszText);
  m_nBannerColour = nColour >= 0 && nColour <= 3 ? nColour : 0;
  // The colour strips lie 8 texels apart and 4 texels of each are used: colour 2 takes columns 778
  // to 782.
  const float fU0 = (762.0f + 8.0f * static_cast<float>(m_nBannerColour)) / ui_prim::kPage28Width;
  const float fU1 = (766.0f + 8.0f * static_cast<float>(m_nBannerColour)) / ui_prim::kPage28Width;
  for (CPrimQuad& q : m_aBanner) {
    ui_prim::SetQuadUV(&q, fU0, 608.0f / ui_prim::kPage28Height, fU1, 664.0f / ui_prim::kPage28Height);
  }
  m_nGlyphCount = 0;
  // Without a font set the glyph count stays 0 and the band opens empty at its previous height.
  if (CUiFontSet* pFonts = GetUiFontSet()) {
    float fW = 0.0f, fH = 0.0f;
    MeasureText(pszText, pFonts->m_Text, kMsgGlyphW, kMsgGlyphH, 0.0f, kMsgBannerWrap, &fW, &fH);
    // A text measuring 400 by 32 gives a band 56 high, and for one player starts at x 440, y 508.
    m_fBannerHeight = fH + 24.0f;
    const float fCentre = m_byTwoPlayers != 0 ? kMsgBannerCentreY2P : kMsgBannerCentreY;
    SetMessageWindowTextStyle(&pFonts->m_Text, (1280.0f - fW) / 2.0f, fCentre - fH / 2.0f, kMsgGlyphW, kMsgBannerWrap,
                        0);
    m_nGlyphCount = static_cast<int32_t>(BuildTextPrims(pFonts, PrimHeader(&m_aGlyph[0]), pszText, kGlyphs, false));
  }
  m_nCounter = 0;
  m_bySpeakerStyle = 0;
  m_nState = kOpening;
}

void CBattleMessageWindow::ShowSpeakerText(int32_t nIcon, int32_t nSpeaker, int32_t nNameColour, const char* pszText) {
  pszText = MessageWindowText(pszText);
  m_nIcon = nIcon;
  m_nSpeaker = nSpeaker;
  // Selectors 0, 1 and 2 name text colours 1, 2 and 3.
  m_nNameColour = (nNameColour >= 0 && nNameColour <= 2 ? nNameColour : 1) + 1;
  m_nGlyphCount = 0;
  if (CUiFontSet* pFonts = GetUiFontSet()) {
    float fGlyphW = kMsgGlyphW, fW = 0.0f, fH = 0.0f;
    MeasureText(pszText, pFonts->m_Text, fGlyphW, kMsgGlyphH, 0.0f, kMsgSpeakerWrap, &fW, &fH);
    // More than two rows of 32 switches to the narrower glyph. The text is measured again because
    // its wrapping changes: at full width a row holds 46 glyphs of 16.8 but 54 of 14.4. A text
    // still too tall keeps this size.
    if (fH > 64.0f) {
      fGlyphW = kMsgSmallGlyphW;
      MeasureText(pszText, pFonts->m_Text, fGlyphW, kMsgGlyphH, 0.0f, kMsgSpeakerWrap, &fW, &fH);
    }
    float fX = 288.0f;
    if (m_byTwoPlayers == 0) {
      m_fTextTop = 518.0f - fH / 2.0f;
      // The 400 is the text's left edge at 288 plus the 112-wide end piece, which so begins where
      // the text ends. A width of 500 gives 900; a width of 100 gives 500 and is raised to 608.
      // For two players the same sum is 360 + 112 = 472.
      m_fRightEdge = std::max(fW + 400.0f, kMsgSpeakerMinWidth);
    } else {
      fX = kMsgTextX2P;
      m_fTextTop = 374.0f - fH / 2.0f;
      m_fRightEdge = fW + 472.0f;
    }
    SetMessageWindowTextStyle(&pFonts->m_Text, fX, m_fTextTop, fGlyphW, kMsgSpeakerWrap, 0);
    m_nGlyphCount = static_cast<int32_t>(BuildTextPrims(pFonts, PrimHeader(&m_aGlyph[0]), pszText, kGlyphs, false));
  }
  m_nCounter = 0;
  m_bySpeakerStyle = 1;
  m_nState = kOpening;
}

void CBattleMessageWindow::Update() {
  switch (m_nState) {
    case kOpening:
      // The counter restarts with each phase, so Prepare sees 0 to 7 while opening or closing.
      if (++m_nCounter >= kOpeningFrames) m_nState = kOpen, m_nCounter = 0;
      break;
    case kOpen: {
      ++m_nCounter;
      // A voiced line keeps its window open while the event manager still shows it.
      CEventManager* pEvents = GetEventManager();
      const bool bHeld = m_bySpeakerStyle != 0 && pEvents != nullptr &&
                         pEvents->GetVoice().m_dwState == S_EVENT_VOICE_MESSAGE::kShown;
      // The counter runs on during a hold, so a window held past 128 frames starts closing on the
      // first update after the hold ends.
      if (m_nCounter >= kOpenFrames && !bHeld) m_nState = kClosing, m_nCounter = 0;
      break;
    }
    case kClosing:
      if (++m_nCounter >= kClosingFrames) m_nState = kClosed, m_nCounter = 0;
      break;
    default:
      break;
  }
}

void CBattleMessageWindow::Prepare() {
  if (m_nState == kClosed) return;
  const float c = static_cast<float>(m_nCounter);
  if (m_bySpeakerStyle == 0) {
    float h = 1.0f, v = 1.0f;
    if (m_nState == kOpening) {
      // Opening widens the line for three counts, then raises it for five; closing runs the two in
      // reverse. At count 5 of the opening v is 0.4, so a band 56 high shows 54 * 0.4 + 2 = 23.6.
      if (m_nCounter < 3) h = c / 3.0f, v = 0.0f;
      else v = (c - 3.0f) / 5.0f;
    } else if (m_nState == kClosing) {
      if (m_nCounter < 5) v = (5.0f - c) / 5.0f;
      else h = (8.0f - c) / 3.0f, v = 0.0f;
    }
    // A 2-unit line spreads sideways, then opens up and down.
    const float fH = (m_fBannerHeight - 2.0f) * v + 2.0f;
    const float fTop = (m_byTwoPlayers != 0 ? kMsgBannerCentreY2P : kMsgBannerCentreY) - fH / 2.0f;
    // Fully open, the edges are -32, 192, 1088 and 1312: the middle is as wide as the wrap width
    // and the fading ends run past the 1280-wide screen.
    const float afX[4] = {640.0f - 672.0f * h, 640.0f - 448.0f * h, 640.0f + 448.0f * h, 640.0f + 672.0f * h};
    for (uint32_t i = 0; i < 3; ++i) ui_prim::SetQuadRect(&m_aBanner[i], afX[i], fTop, afX[i + 1], fTop + fH);
    return;
  }

  // Counts 0 to 8 map to a quarter turn. With a right edge of 900, count 4 puts r near 264 in both
  // directions: the opening gathers speed and the closing starts fast and slows down.
  const float fQuarter = c / 8.0f * std::numbers::pi_v<float> / 2.0f;
  float r = m_fRightEdge;
  if (m_nState == kOpening) r = m_fRightEdge * (1.0f - Cosf(fQuarter));
  else if (m_nState == kClosing) r = m_fRightEdge * (1.0f - Sinf(fQuarter));
  const CUiCommonResources* pHolder = GetUiCommonResources();
  float fNameX = 0.0f, fNameY = 0.0f, fNameFit = 0.0f;
  if (m_byTwoPlayers == 0) {
    const float d = r - kMsgSpeakerMinWidth;
    // Below 608 the whole frame shifts left by the shortfall with no extension; above it the shift
    // is 0 and the extension grows. At r 900 the extension is 292.
    const float fShift = std::min(d, 0.0f);
    const float afWidth[kFramePieces] = {kMsgFramePieceWidths[0], kMsgFramePieceWidths[1], kMsgFramePieceWidths[2],
                                         kMsgFramePieceWidths[3], std::max(d, 0.0f), 112.0f};
    float fX = fShift;
    for (uint32_t i = 0; i < kFramePieces; ++i) {
      ui_prim::SetRect(&m_aFrame[i], fX, 420.0f, fX + afWidth[i], 572.0f);
      fX += afWidth[i];
    }
    SetIconSprite4x16(pHolder, &m_Icon, m_nIcon, fShift + 32.0f, 424.0f, 256.0f, 128.0f);
    fNameX = fShift + 272.0f, fNameY = 436.0f;
  } else {
    // For two players the width stays fixed and both pieces slide together, from fully off the
    // left edge to a shift of 0.
    const float fShift = r - m_fRightEdge;
    const float fSplit = fShift + m_fRightEdge - 112.0f;
    ui_prim::SetRect(&m_aFrame[4], fShift, 276.0f, fSplit, 428.0f);
    ui_prim::SetRect(&m_aFrame[5], fSplit, 276.0f, fShift + m_fRightEdge, 428.0f);
    SetIconSprite4x16(pHolder, &m_Icon, m_nIcon, fShift + 64.0f, 340.0f, 136.0f, 68.0f);
    fNameX = fShift + kMsgNameX2P, fNameY = m_fTextTop, fNameFit = kMsgNameFit2P;
  }
  // The name moves with the frame, so it is built again at each call. Zeroing the count first
  // leaves no old name when there is no font set.
  m_nNameGlyphCount = 0;
  if (CUiFontSet* pFonts = GetUiFontSet()) {
    const char* pszName = m_nSpeaker >= 0 ? GetOfficerNameText(static_cast<uint32_t>(m_nSpeaker)) : "";
    SetMessageWindowTextStyle(&pFonts->m_Text, fNameX, fNameY, kMsgGlyphW, kTextDefaultWrapWidth, m_nNameColour);
    pFonts->m_Text.m_fFitWidth = fNameFit;
    m_nNameGlyphCount =
        static_cast<int32_t>(BuildTextPrims(pFonts, PrimHeader(&m_aName[0]), pszName, kNameGlyphs, false));
  }
}

void CBattleMessageWindow::Draw() {
  CPrimQueue* pQueue = GetPrimQueue();
  if (pQueue == nullptr || m_nState == kClosed) return;
  if (m_bySpeakerStyle == 0) {
    pQueue->AddRange(PrimHeader(&m_aBanner[0]), PrimRunBytes<CPrimQuad>() * 3);
  } else {
    // Frame, icon and name lie next to each other in the class and go out as one run: a name of 10
    // glyphs makes 6 + 1 + 10 = 17 sprites. A member placed between them would break the run.
    const size_t nSprites = kFramePieces + 1 + static_cast<size_t>(m_nNameGlyphCount);
    pQueue->AddRange(PrimHeader(&m_aFrame[0]), PrimRunBytes<CPrimSprt>() * nSprites);
  }
  // The message glyphs do not follow the animation, so they wait until the window is fully open.
  // They are queued after the background to lie over it.
  if (m_nState == kOpen && m_nGlyphCount > 0) {
    pQueue->AddRange(PrimHeader(&m_aGlyph[0]), PrimRunBytes<CPrimSprt>() * static_cast<size_t>(m_nGlyphCount));
  }
}
