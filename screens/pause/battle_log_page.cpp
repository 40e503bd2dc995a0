/*
 * Shows a scrolling list of battle log entries and mirrors the selected one on the pause map. Step
 * selects the phase: 0 enters, 1 reads input, and later steps wait for the closing animation.
 * Update advances the state counter and rebuilds the primitives, which Draw then queues. m_nState
 * ties these together: input counts only in kStateShown, while opening, scrolling and closing end
 * by frame count in Update. Entry numbers run from the newest, and Enter fixes the entry count, so
 * it must run before there is anything to select or lay out.
 */
#include "screens/pause/battle_log_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/input/input_system.h"
#include "battle/core/battle_state.h"
#include "battle/records/battle_log.h"
#include "screens/pause/pause_menu.h"
#include "screens/pause/pause_panels.h"
#include "ui/draw/icon_setters.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_bars.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/draw/window_frames.h"
#include "ui/resources/officer_names.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/services/ui_sound_services.h"
#include "ui/text/font_set.h"
#include "ui/text/glyph_text.h"
#include "ui/widgets/button_guide.h"
#include "ui/widgets/widget_cycle.h"

namespace {

constexpr uint64_t kBlBitCancel = InputBit(2);
constexpr uint64_t kBlBitUp = InputBit(11);
constexpr uint64_t kBlBitDown = InputBit(12);

constexpr uint32_t kBlSeCursor = 1;
constexpr uint32_t kBlSeCancel = 3;
constexpr uint32_t kBlGuideChooseBack = 6;

constexpr int32_t kBlPointGroup = 4;  // the map view's eight point markers
constexpr uint32_t kBlNoPortrait = 72;
constexpr uint32_t kBlNoName = 394;
constexpr float kBlMarkerFade = 0.0625f;

constexpr float kBlRowTop = 417.0f;
constexpr float kBlTwoLines = 56.0f;

void BlQueue(CPrim* pFirst, size_t nBytes) {
  if (CPrimQueue* pQueue = GetPrimQueue(); pQueue != nullptr) pQueue->AddRange(pFirst, nBytes);
}

// Draw queues whole blocks, so an unused sprite has to be hidden or it would show its earlier
// content.
template <class T>
void BlHideAll(T* p, size_t n) {
  for (size_t i = 0; i < n; ++i) ui_prim::Hide(&p[i].m_Prim);
}

// A guide that is already hidden is left alone, so that it does not start closing from nothing.
void BlCloseGuide() {
  CButtonGuide* pGuide = GetButtonGuide();
  if (pGuide != nullptr && pGuide->m_nState != kWidgetHidden) {
    pGuide->m_nState = kWidgetClosing;
    pGuide->m_nCounter = 0;
  }
}

}  // namespace

CBattleLogPage::CBattleLogPage() {
  // The clip is 210 high, exactly three rows of 70, so the fourth row laid during a scroll is cut
  // at the box edges.
  m_ScissorOn.m_dwEnable = 1;
  m_ScissorOn.m_nX = 0;
  m_ScissorOn.m_nY = 410;
  m_ScissorOn.m_nWidth = 1280;
  m_ScissorOn.m_nHeight = 210;
  m_ScissorOff.m_dwEnable = 0;
  // Queued last in Draw, this ends the transform that m_Trans began, so later primitives are not
  // moved with the page.
  m_TransEnd.m_dwEnable = 0;
  ResetLogView(&m_View);
}

void CBattleLogPage::Setup(CPauseMenu* pOwner) {
  m_pOwner = pOwner;
  m_nState = kStateHidden;
  m_nCounter = 0;
  // With no entries counted, SelectEntry returns early and Layout places no rows until Enter has
  // read the log.
  m_nEntryCount = m_nVisibleRows = m_nFirst = m_nPreviousFirst = m_nSelected = 0;
  m_dwHighlight = 0;
  m_nRowsLaid = 0;
  m_fRockSpeed = 0.0f;
  ResetLogView(&m_View);
}

const CBattleLog* CBattleLogPage::Log() {
  const CBattleState* pState = GetBattleState();
  return pState != nullptr ? &pState->m_Log : nullptr;
}

int32_t CBattleLogPage::Enter() {
  if (m_pOwner != nullptr) {
    CPauseMapView& map = m_pOwner->m_Map;
    map.ShowOverview(0.0f, -150.0f, 0.0f);
    // Step and goal belong together: a negative step towards 0 here, and the opposite pair on
    // cancel. At 1/16 a step, a full fade takes 16 steps.
    map.m_fMarkerStep = -kBlMarkerFade;
    map.m_fMarkerGoal = 0.0f;
  }
  m_fRockSpeed = kRockSpeed;
  m_nSelected = 0;
  const CBattleLog* pLog = Log();
  // The count is capped at the ring's capacity before it becomes signed. Without a battle it is 0
  // and the page opens empty.
  m_nEntryCount = pLog != nullptr ? static_cast<int32_t>(std::min(pLog->CountEntries(), CBattleLog::kEntryCount)) : 0;
  m_nVisibleRows = std::min(m_nEntryCount, kMaxVisibleRows);
  m_nFirst = m_nPreviousFirst = 0;
  // With an empty log SelectEntry returns before it touches the markers, so they are hidden here
  // first. As m_nFirst is already 0, selecting entry 0 starts no scroll.
  HideMarkers();
  SelectEntry(0);
  m_nState = kStateOpening;
  m_nCounter = 0;
  if (CButtonGuide* pGuide = GetButtonGuide(); pGuide != nullptr) pGuide->Show(kBlGuideChooseBack, false);
  return 1;
}

void CBattleLogPage::HideMarkers() {
  if (m_pOwner == nullptr) return;
  for (int32_t i = 0; i < CPauseMapView::kGroupSize[kBlPointGroup]; ++i)
    if (S_MAP_MARKER* m = m_pOwner->m_Map.GetMarker(kBlPointGroup, i); m != nullptr) m->m_nLook = S_MAP_MARKER::kLookHidden;
}

// Fills m_View, moves the map markers, and slides the row window just far enough to contain the
// entry.
void CBattleLogPage::SelectEntry(int32_t nEntry) {
  const CBattleLog* pLog = Log();
  if (pLog == nullptr || m_nEntryCount <= 0) return;
  // The remainder of a negative number is negative in C++, hence the second step. With 5 entries,
  // -1 gives -1, then 4, which is the oldest entry.
  nEntry = ((nEntry % m_nEntryCount) + m_nEntryCount) % m_nEntryCount;
  BuildLogView(&m_View, pLog->GetNewestEntry(static_cast<uint32_t>(nEntry)));

  // The places up to the first unused one, on the map's point markers.
  if (m_pOwner != nullptr) {
    // Once a place is unused, bPlacing stays false for the rest. With places 0, 1 and 3 used, only
    // markers 0 and 1 are shown.
    bool bPlacing = true;
    for (int32_t i = 0; i < CPauseMapView::kGroupSize[kBlPointGroup]; ++i) {
      S_MAP_MARKER* m = m_pOwner->m_Map.GetMarker(kBlPointGroup, i);
      if (m == nullptr) continue;
      // The index test comes first, so a marker group larger than kPointCount never reads beyond
      // m_nPoint. A place needs both coordinates.
      const bool bUsed = static_cast<uint32_t>(i) < S_LOG_VIEW::kPointCount && m_View.m_nPoint[i][0] != S_LOG_VIEW::kNoPoint &&
                         m_View.m_nPoint[i][1] != S_LOG_VIEW::kNoPoint;
      bPlacing = bPlacing && bUsed;
      if (bPlacing) {
        m->m_fX = static_cast<float>(m_View.m_nPoint[i][0]);
        m->m_fZ = static_cast<float>(m_View.m_nPoint[i][1]);
        m->m_fAngle = 0.0f;
        m->m_nLook = S_MAP_MARKER::kLookHighlighted;
      } else {
        m->m_nLook = S_MAP_MARKER::kLookHidden;
      }
    }
  }

  // Keep the entry among the visible rows.
  const int32_t nOldFirst = m_nFirst;
  // With three visible rows and the window at 0, entry 3 moves it to 1. Wrapping from 0 to entry 9
  // of 10 moves it to 7.
  if (nEntry < m_nFirst) m_nFirst = nEntry;
  else if (nEntry >= m_nFirst + m_nVisibleRows) m_nFirst = nEntry - m_nVisibleRows + 1;
  // The move is animated only when the page is fully shown. In other states the window jumps, and
  // both firsts are made equal so that nothing is left to interpolate.
  if (m_nFirst != nOldFirst && m_nState == kStateShown) {
    m_nState = kStateScrolling;
    m_nCounter = 0;
    m_nPreviousFirst = nOldFirst;
  } else if (m_nFirst != nOldFirst) {
    m_nPreviousFirst = m_nFirst;
  }
  m_nSelected = nEntry;
  // The highlight animation restarts for the newly selected row.
  m_dwHighlight = 0;
}

int32_t CBattleLogPage::HandleInput() {
  // This comes before the state test, so the map keeps rocking while the page opens or scrolls.
  if (m_pOwner != nullptr) m_pOwner->m_Map.Rock(&m_fRockSpeed);
  if (m_nState != kStateShown) return 1;
  const S_INPUT_RECORD& r = GetInputRecord(m_pOwner != nullptr && m_pOwner->m_nChooser == 1 ? 1u : 0u);
  // Cancel is tested before the cursor keys and returns at once, so the selection cannot move in
  // the frame that closes the page.
  if ((r.pressed & kBlBitCancel) != 0) {
    PlayUiSe(kBlSeCancel, 1.0f);
    m_nState = kStateClosing;
    m_nCounter = 0;
    HideMarkers();
    if (m_pOwner != nullptr) {
      CPauseMapView& map = m_pOwner->m_Map;
      map.ResetView();
      map.m_fMarkerStep = kBlMarkerFade;
      map.m_fMarkerGoal = 1.0f;
    }
    BlCloseGuide();
    return 2;
  }
  // In an empty log, Up would give entry -1 and play the cursor sound with nothing to select.
  if (m_nEntryCount > 1) {
    int32_t nEntry = m_nSelected;
    // Up wins when both directions are set. Both ends wrap, so Up on the newest entry goes to the
    // oldest.
    if ((r.repeat & kBlBitUp) != 0) nEntry = m_nSelected == 0 ? m_nEntryCount - 1 : m_nSelected - 1;
    else if ((r.repeat & kBlBitDown) != 0) nEntry = m_nSelected == m_nEntryCount - 1 ? 0 : m_nSelected + 1;
    if (nEntry != m_nSelected) {
      PlayUiSe(kBlSeCursor, 1.0f);
      SelectEntry(nEntry);
    }
  }
  return 1;
}

int32_t CBattleLogPage::Step(int32_t nStep) {
  if (nStep == 0) return Enter();
  if (nStep == 1) return HandleInput();
  return m_nState == kStateHidden ? -1 : 2;
}

// Interpolates linearly over kScrollFrames. A scroll from 0 to 1 stands at 0.5 at counter 4, and a
// wrap from 0 to 7 stands at 3.5, so long jumps move faster but take no longer.
float CBattleLogPage::RowPosition() const {
  if (m_nState != kStateScrolling) return static_cast<float>(m_nFirst);
  return static_cast<float>(m_nPreviousFirst) +
         static_cast<float>(m_nFirst - m_nPreviousFirst) * static_cast<float>(m_nCounter) / static_cast<float>(kScrollFrames);
}

// Counts 60 frames to the second. 3725 frames give 1 minute, 2 seconds and 5 left-over frames,
// which become 5 * 100 / 60 = 8 hundredths. That fills the eight glyphs of m_aTime; negative times
// read as zero.
void CBattleLogPage::FormatTime(int32_t nFrames, char* pszOut, size_t nSize) {
  const int32_t t = std::max(nFrames, 0);
  std::snprintf(pszOut, nSize, "%2d'%02d\"%02d", t / 3600, (t / 60) % 60, (t % 60) * 100 / 60);
}

// A trial layout at width 16 gives the height. Lines are 28 high, so three lines make 84 and
// exceed 56. The text is not measured again at 14, so a long message may still need more than two
// lines.
float CBattleLogPage::MessageGlyphWidth(const char* pszText, float fWrapWidth) {
  S_TEXT_LAYOUT state;
  float fHeight = 0.0f;
  MeasureText(pszText, state, 16.0f, 28.0f, 0.0f, fWrapWidth, nullptr, &fHeight);
  return fHeight > kBlTwoLines ? 14.0f : 16.0f;
}

// Counters are raised before the test, so opening ends on the twelfth update. The closing update
// that reaches kStateHidden skips the layout, as Draw then queues nothing.
void CBattleLogPage::Update() {
  bool bLayout = true;
  switch (m_nState) {
    case kStateOpening:
      if (++m_nCounter >= kOpenFrames) {
        m_nState = kStateShown;
        m_nCounter = 0;
      }
      break;
    case kStateClosing:
      if (++m_nCounter >= kCloseFrames) {
        m_nState = kStateHidden;
        bLayout = false;
      }
      break;
    case kStateScrolling:
      if (++m_nCounter >= kScrollFrames) {
        m_nState = kStateShown;
        m_nCounter = 0;
        m_nPreviousFirst = m_nFirst;
      }
      break;
    case kStateShown:
      // This advances only in kStateShown, so the highlight stands still during a scroll.
      ++m_dwHighlight;
      break;
    default:
      bLayout = false;
      break;
  }
  if (bLayout) Layout();
}

void CBattleLogPage::Layout() {
  const CUiCommonResources* pHolder = GetUiCommonResources();
  // The panel itself is fully open while its rows scroll, so the shared transform is given
  // kStateShown.
  LayoutPausePanelTrans(&m_Trans, m_nState == kStateScrolling ? kStateShown : m_nState, m_nCounter, 1.15f, 0.0f);
  BuildSoftBoxQuadsAlt(pHolder, m_aFrame, 119.0f, 409.0f, 1042.0f, 212.0f, 48.0f, 48.0f);

  const float fPosition = RowPosition();
  // Splits the position into a whole entry and a pixel offset. Position 1.25 starts at entry 1
  // with a shift of -17.5, putting the first row at 399.5.
  const float fWhole = std::floor(fPosition);
  const float fShift = (fPosition - fWhole) * -kRowHeight;
  const int32_t nFirstRow = static_cast<int32_t>(fWhole);
  // Between two positions a part of one row leaves as a part of another enters, so a scroll needs
  // one block more than the visible rows.
  m_nRowsLaid = m_nState == kStateScrolling ? std::min(m_nVisibleRows + 1, kRowBlocks) : m_nVisibleRows;
  for (int32_t k = 0; k < m_nRowsLaid; ++k) {
    const int32_t e = nFirstRow + k;
    // The block is still queued, so each of its pieces is hidden instead of the row simply being
    // skipped.
    if (e < 0 || e >= m_nEntryCount) {
      BlHideAll(m_aRow[k].m_aPlate, 18);
      ui_prim::Hide(&m_aRow[k].m_Portrait.m_Prim);
      BlHideAll(m_aRow[k].m_aTime, S_LOG_PAGE_ROW::kTimeGlyphs);
      BlHideAll(m_aRow[k].m_aName, S_LOG_PAGE_ROW::kNameGlyphs);
      BlHideAll(m_aRow[k].m_aText, S_LOG_PAGE_ROW::kTextGlyphs);
      continue;
    }
    LayoutRow(&m_aRow[k], e, kBlRowTop + kRowHeight * static_cast<float>(k) + fShift);
  }
  // Draw repeats this test, so the bar is built under the same condition as it is queued.
  if (m_nEntryCount > m_nVisibleRows)
    BuildScrollBarSprites(pHolder, m_aScrollBar, 1161.0f, 410.0f, static_cast<uint32_t>(m_nVisibleRows), 210.0f, fPosition,
                          static_cast<uint32_t>(m_nEntryCount));
}

void CBattleLogPage::LayoutRow(S_LOG_PAGE_ROW* pRow, int32_t nEntry, float fY) {
  const CUiCommonResources* pHolder = GetUiCommonResources();
  const CBattleLog* pLog = Log();
  // Each row decodes its entry into a local view, because m_View belongs to the selected entry.
  S_LOG_VIEW view;
  ResetLogView(&view);
  if (pLog != nullptr) BuildLogView(&view, pLog->GetNewestEntry(static_cast<uint32_t>(nEntry)));

  const bool bHighlight = nEntry == m_nSelected && (m_nState == kStateShown || m_nState == kStateScrolling);
  BuildWindowFrameSprites(pHolder, pRow->m_aPlate, 144.0f, fY + 18.0f, 992.0f, 20.0f, bHighlight, m_dwHighlight);

  char szTime[16];
  FormatTime(view.m_nTime, szTime, sizeof szTime);
  BuildSmallFontText(pHolder, PrimHeader(&pRow->m_aTime[0]), szTime, S_LOG_PAGE_ROW::kTimeGlyphs, 0, 166.0f, fY, 14.0f,
                     28.0f);

  CUiFontSet* pFont = GetUiFontSet();
  float fTextX = 294.0f, fWrap = 824.0f;
  // With a portrait, the text starts after its 112 pixels, at 390. Both layouts end at the same
  // right edge: 294 + 824 and 390 + 728 are both 1118.
  if (view.m_dwWord72 != kBlNoPortrait) {
    SetIconSprite4x16(pHolder, &pRow->m_Portrait, static_cast<int32_t>(view.m_dwWord72), 278.0f, fY, 112.0f, 56.0f);
    if (pFont != nullptr) {
      CUiFontSet::SetTextStyle(&pFont->m_Text, 278.0f, fY + 28.0f, 18.0f, 28.0f);
      pFont->m_Text.m_fFitWidth = 128.0f;
      pFont->m_Text.m_nAlign = 2;
      pFont->m_Text.m_nColour = static_cast<int32_t>(view.m_dwWord3) + 1;
      pFont->m_Text.m_nDefaultColour = pFont->m_Text.m_nColour;
      BuildTextPrims(pFont, PrimHeader(&pRow->m_aName[0]),
                     view.m_dwWord394 < kBlNoName ? GetOfficerNameText(view.m_dwWord394) : "", S_LOG_PAGE_ROW::kNameGlyphs,
                     true);
    } else {
      BlHideAll(pRow->m_aName, S_LOG_PAGE_ROW::kNameGlyphs);
    }
    fTextX = 390.0f;
    fWrap = 728.0f;
  } else {
    // Row blocks are reused for different entries, so an earlier speaker's portrait and name must
    // be cleared.
    ui_prim::Hide(&pRow->m_Portrait.m_Prim);
    BlHideAll(pRow->m_aName, S_LOG_PAGE_ROW::kNameGlyphs);
  }

  if (pFont != nullptr) {
    // The wrap width measured here must be the one used for the layout below, or the chosen glyph
    // width would not fit the real line breaks.
    const float fGlyphW = MessageGlyphWidth(view.m_szText, fWrap);
    CUiFontSet::SetTextStyle(&pFont->m_Text, fTextX, fY, fGlyphW, 28.0f);
    pFont->m_Text.m_fWrapWidth = fWrap;
    BuildTextPrims(pFont, PrimHeader(&pRow->m_aText[0]), view.m_szText, S_LOG_PAGE_ROW::kTextGlyphs, true);
  } else {
    BlHideAll(pRow->m_aText, S_LOG_PAGE_ROW::kTextGlyphs);
  }
}

// Queue order matters: everything sits between the two transforms, and the clip is lifted before
// the scroll bar so that it affects the rows alone.
void CBattleLogPage::Draw() {
  if (m_nState == kStateHidden) return;
  BlQueue(PrimHeader(&m_Trans), sizeof(m_Trans));
  BlQueue(PrimHeader(&m_aFrame[0]), sizeof(m_aFrame));
  const bool bClip = m_nState == kStateScrolling;
  if (bClip) BlQueue(PrimHeader(&m_ScissorOn), sizeof(m_ScissorOn));
  // A row is one contiguous run starting at its first plate sprite, so the struct size is also the
  // byte count.
  for (int32_t k = 0; k < m_nRowsLaid; ++k) BlQueue(PrimHeader(&m_aRow[k].m_aPlate[0]), sizeof(S_LOG_PAGE_ROW));
  if (bClip) BlQueue(PrimHeader(&m_ScissorOff), sizeof(m_ScissorOff));
  if (m_nEntryCount > m_nVisibleRows) BlQueue(PrimHeader(&m_aScrollBar[0]), sizeof(m_aScrollBar));
  BlQueue(PrimHeader(&m_TransEnd), sizeof(m_TransEnd));
}
