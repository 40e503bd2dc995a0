/*
 * Runs the mission and objective pages as small step machines: step 0 opens two panels and moves
 * the map, step 1 handles input until cancel closes them, and step 2 waits until both are hidden
 * and then answers -1. Setup copies the battle's records into the page, and later layouts read
 * those copies instead of the battle. Update has to run every frame, because it advances the panel
 * counters that Step waits on and rebuilds the primitives of panels that are not hidden. Draw
 * queues those primitives as contiguous memory runs, so the order of members in the header
 * matters.
 */
#include "screens/pause/mission_pages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/input/input_system.h"
#include "battle/core/battle_state.h"
#include "battle/troops/player_info.h"
#include "screens/pause/pause_map_view.h"
#include "screens/pause/pause_menu.h"
#include "screens/pause/pause_panels.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_atlas.h"
#include "ui/draw/ui_bars.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/draw/window_frames.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/services/ui_sound_services.h"
#include "ui/text/font_set.h"
#include "ui/text/glyph_text.h"
#include "ui/widgets/button_guide.h"
#include "ui/widgets/widget_cycle.h"

namespace {

constexpr uint64_t kMpBitCancel = InputBit(2);
constexpr uint64_t kMpBitUp = InputBit(11);
constexpr uint64_t kMpBitDown = InputBit(12);

constexpr uint32_t kMpSeCursor = 1;
constexpr uint32_t kMpSeCancel = 3;
constexpr uint32_t kMpGuideBack = 0;
constexpr uint32_t kMpGuideChooseBack = 6;

constexpr uint32_t kMpStateIconEntry = 33;  // 3 x 1 cells
constexpr uint32_t kMpLabelEntry = 87;      // 1 x 11 cells
constexpr float kMpMinLabelWidth = 264.0f;
constexpr float kMpRockSpeed = 0.00306796f;  // pi / 1024 a frame

// Takes the first primitive and the byte size of a gapless run; without a queue nothing is queued.
void MpQueue(CPrim* pFirst, size_t nBytes) {
  if (CPrimQueue* pQueue = GetPrimQueue(); pQueue != nullptr) pQueue->AddRange(pFirst, nBytes);
}

template <class T>
void MpHideAll(T* p, size_t n) {
  for (size_t i = 0; i < n; ++i) ui_prim::Hide(&p[i].m_Prim);
}

// Restarts the guide's counter with the closing state; a hidden guide is skipped, as the new state
// would take it out of hidden.
void MpCloseGuide() {
  CButtonGuide* pGuide = GetButtonGuide();
  if (pGuide != nullptr && pGuide->m_nState != kWidgetHidden) {
    pGuide->m_nState = kWidgetClosing;
    pGuide->m_nCounter = 0;
  }
}
void MpShowGuide(uint32_t dwText) {
  if (CButtonGuide* pGuide = GetButtonGuide(); pGuide != nullptr) pGuide->Show(dwText, false);
}

// Input record 1 is read only for chooser 1; another chooser value, or no owner, falls back to
// record 0.
uint64_t MpPressed(const CPauseMenu* pOwner) {
  return GetInputRecord(pOwner != nullptr && pOwner->m_nChooser == 1 ? 1u : 0u).pressed;
}
uint64_t MpRepeat(const CPauseMenu* pOwner) {
  return GetInputRecord(pOwner != nullptr && pOwner->m_nChooser == 1 ? 1u : 0u).repeat;
}

// Cell k of a grid over a common-sheet atlas entry, stretched over a rectangle.
void MpSetCell(const CUiCommonResources* pHolder, CPrimSprt* p, uint32_t dwEntry, uint32_t dwColumns, uint32_t dwRows,
               uint32_t k, float fX0, float fY0, float fX1, float fY1) {
  // The entry and k index the atlas without a check here, so callers keep k below columns times
  // rows.
  SetPrimPicture(p, ui_prim::EntryTexture(pHolder, dwEntry));
  SetSpriteAtlasCellUV(g_UiAtlas[dwEntry], p, dwColumns, dwRows, k);
  ui_prim::SetRect(p, fX0, fY0, fX1, fY1);
  p->m_dwColor = 0xFFFFFFFFu;
  ui_prim::Show(&p->m_Prim);
}

// The opening look of the pages' panels: grows out of scale (1 - f, fOpenY); closing
// shrinks to (0, 1).
void MpLayoutTrans(CPrimVSTrans2D* pTrans, const S_PAGE_PANEL& panel, int32_t nCounter, float fOpenY) {
  LayoutPausePanelTrans(pTrans, panel.m_nState, nCounter, fOpenY, 0.0f);
}

// Measures at the 28-unit glyph height that LayoutMarkLabel draws with, so the width fits the
// label built later.
float MpMeasureWidth(const char* pszText, float fGlyphW) {
  S_TEXT_LAYOUT state;
  float fWidth = 0.0f;
  MeasureText(pszText, state, fGlyphW, 28.0f, 0.0f, 1280.0f, &fWidth, nullptr);
  return fWidth;
}

void MpLayoutLabel(S_TARGET_LABELS* pLabels, int32_t k, const S_MISSION_MARK& mark, const CPauseMapView* pMap, float fX,
                   float fY, float fGlyphW, float fFit, int32_t nAlign, float fAnchorX, bool bUnderRight) {
  LayoutMarkLabel(pLabels->m_aLabel[k], pLabels->m_aLine[k], mark, pMap, fX, fY, fGlyphW, fFit, nAlign, fAnchorX,
                  bUnderRight);
  // A place that is hidden later keeps its old position here, so m_anSlot tells whether the values
  // are current.
  pLabels->m_afLabelX[k] = fX;
  pLabels->m_afLabelY[k] = fY;
}

}  // namespace

// ---- shared parts ----

void S_PAGE_PANEL::Open() {
  // A shown panel stays as it is, but one that is closing turns round and opens again from count
  // 0.
  if (m_nState == kWidgetShown) return;
  m_nState = kWidgetOpening;
  m_nCounter = 0;
}

void S_PAGE_PANEL::Close() {
  // A hidden panel must stay hidden, or it would reappear to play its closing phase.
  if (m_nState == kWidgetHidden) return;
  m_nState = kWidgetClosing;
  m_nCounter = 0;
}

// Advances the phase by one frame. With nOpenFrames 18 the eighteenth call makes the panel shown
// and sets the counter back to 0; after that the counter keeps rising, and LayoutCards passes it
// to the window frame builder.
void S_PAGE_PANEL::Step(int32_t nOpenFrames, int32_t nCloseFrames) {
  if (m_nState == kWidgetHidden) return;
  ++m_nCounter;
  if (m_nState == kWidgetOpening && m_nCounter >= nOpenFrames) {
    m_nState = kWidgetShown;
    m_nCounter = 0;
  } else if (m_nState == kWidgetClosing && m_nCounter >= nCloseFrames) {
    m_nState = kWidgetHidden;
    m_nCounter = 0;
  }
}

void LayoutMarkLabel(CPrimSprt (&aGlyph)[S_TARGET_LABELS::kLabelGlyphs], CPrimQuad (&aLine)[3], const S_MISSION_MARK& mark,
                     const CPauseMapView* pMap, float fX, float fY, float fGlyphW, float fFit, int32_t nAlign,
                     float fAnchorX, bool bUnderRight) {
  const CUiCommonResources* pHolder = GetUiCommonResources();
  if (CUiFontSet* pFont = GetUiFontSet(); pFont != nullptr) {
    // The text state belongs to the shared font set, so each label writes its own style before
    // building.
    CUiFontSet::SetTextStyle(&pFont->m_Text, fX, fY, fGlyphW, 28.0f);
    pFont->m_Text.m_fFitWidth = fFit;
    pFont->m_Text.m_nAlign = nAlign;
    // Colours start at index 8, so kind 2 gives 10; callers test IsShownMark first, which keeps
    // the kind in range.
    pFont->m_Text.m_nColour = pFont->m_Text.m_nDefaultColour = 8 + mark.m_nKind;
    pFont->m_Text.m_nShadow = 2;
    BuildTextPrims(pFont, PrimHeader(&aGlyph[0]), mark.m_szText, S_TARGET_LABELS::kLabelGlyphs, true);
  } else {
    // Draw queues the whole glyph array, so glyphs of an earlier frame have to be hidden when no
    // font can rebuild them.
    MpHideAll(aGlyph, S_TARGET_LABELS::kLabelGlyphs);
  }
  float fQX = 640.0f, fQY = 360.0f;
  if (pMap != nullptr) pMap->ProjectToScreen(static_cast<float>(mark.m_nX), static_cast<float>(mark.m_nZ), &fQX, &fQY);
  // fY + 28 is the text's top plus its glyph height, which puts the underline directly beneath the
  // label.
  BuildLeaderLineQuads(pHolder, aLine, fAnchorX, fY + 28.0f, fQX, fQY, fFit, 64.0f, bUnderRight);
}

// The upper bound leaves out kKindNone itself, and a negative x alone marks a missing position; z
// is not tested.
bool IsShownMark(const S_MISSION_MARK& mark) {
  return mark.m_nKind >= 0 && mark.m_nKind < S_MISSION_MARK::kKindNone && mark.m_nX >= 0;
}

void S_TARGET_LABELS::HideAll() {
  for (int32_t k = 0; k < kPoints; ++k) {
    MpHideAll(m_aLabel[k], kLabelGlyphs);
    MpHideAll(m_aLine[k], 3);
    m_anSlot[k] = -1;
  }
}

// The transform has to precede the labels and lines it scales, and the disabled one after them
// keeps it off whatever is queued next.
void S_TARGET_LABELS::Draw() {
  if (m_Panel.m_nState == kWidgetHidden) return;
  MpQueue(PrimHeader(&m_Trans), sizeof(m_Trans));
  MpQueue(PrimHeader(&m_aLabel[0][0]), sizeof(m_aLabel));
  MpQueue(PrimHeader(&m_aLine[0][0]), sizeof(m_aLine));
  MpQueue(PrimHeader(&m_TransEnd), sizeof(m_TransEnd));
}

// ---- mission page ----

void CMissionPage::Setup(CPauseMenu* pOwner) {
  m_pOwner = pOwner;
  m_nSelected = 0;
  for (int32_t i = 0; i < kMissions; ++i) {
    m_aView[i] = S_MISSION_VIEW{};
    // Kind 0 with x 0 passes IsShownMark, so a cleared mark needs kKindNone to stay off the map.
    for (S_MISSION_MARK& mark : m_aView[i].m_Mark) mark.m_nKind = S_MISSION_MARK::kKindNone;
    m_anState[i] = 0;
  }
  // Without a battle the cleared views and state 0 remain, and the page can still be opened.
  if (const CBattleState* pState = GetBattleState(); pState != nullptr) {
    const S_BATTLE_PLAYERS players = GetBattlePlayers(GetPlayerInfo());
    for (int32_t i = 0; i < kMissions; ++i) {
      pState->m_Mission.BuildMissionView(*pState, players, pState->m_Mission.m_Mission[i], &m_aView[i]);
      m_anState[i] = pState->m_Mission.m_nMissionDone[i];
    }
  }
  // Assigning fresh panels hides them at once, without a closing phase left over from the previous
  // opening.
  m_Cards = S_PAGE_PANEL{};
  m_Targets.m_Panel = S_PAGE_PANEL{};
  m_Targets.HideAll();
  // The end transforms are disabled only here; the layouts never touch them.
  m_CardsEnd.m_dwEnable = 0;
  m_Targets.m_TransEnd.m_dwEnable = 0;
}

int32_t CMissionPage::Enter() {
  if (m_pOwner != nullptr) m_pOwner->m_Map.ShowOverview(-400.0f, 200.0f, 0.0f);
  m_nSelected = 0;
  m_Cards.Open();
  m_Targets.m_Panel.Open();
  MpShowGuide(kMpGuideChooseBack);
  return 1;
}

int32_t CMissionPage::HandleInput() {
  // Input is ignored until both panels have finished opening, so a cancel cannot interrupt the
  // opening phase.
  if (m_Cards.m_nState != kWidgetShown || m_Targets.m_Panel.m_nState != kWidgetShown) return 1;
  if ((MpPressed(m_pOwner) & kMpBitCancel) != 0) {
    PlayUiSe(kMpSeCancel, 1.0f);
    m_Cards.Close();
    m_Targets.m_Panel.Close();
    if (m_pOwner != nullptr) m_pOwner->m_Map.ResetView();
    MpCloseGuide();
    return 2;
  }
  const uint64_t qwRepeat = MpRepeat(m_pOwner);
  int32_t nNext = m_nSelected;
  // The cursor wraps: with three missions, up from 0 gives 2 and down from 2 gives 0. Up wins when
  // both bits are set.
  if ((qwRepeat & kMpBitUp) != 0) nNext = m_nSelected == 0 ? kMissions - 1 : m_nSelected - 1;
  else if ((qwRepeat & kMpBitDown) != 0) nNext = m_nSelected == kMissions - 1 ? 0 : m_nSelected + 1;
  if (nNext != m_nSelected) {
    PlayUiSe(kMpSeCursor, 1.0f);
    m_nSelected = nNext;
  }
  return 1;
}

int32_t CMissionPage::Step(int32_t nStep) {
  if (nStep == 0) return Enter();
  if (nStep == 1) return HandleInput();
  // Update moves the panels to hidden; until both are, the page stays in step 2.
  return m_Cards.m_nState == kWidgetHidden && m_Targets.m_Panel.m_nState == kWidgetHidden ? -1 : 2;
}

// Staggers the cards by three frames each. At counter 4, card 0 gets 4, card 1 gets 1, and card 2
// gets 4 - 6 = -2, clamped to 0 so that it waits in its starting pose.
int32_t CMissionPage::CardCounter(int32_t nCard) const {
  const int32_t nLimit = m_Cards.m_nState == kWidgetClosing ? kWidgetCloseFrames : kWidgetOpenFrames;
  return std::clamp(m_Cards.m_nCounter - kCardDelay * nCard, 0, nLimit);
}

void CMissionPage::Update() {
  // The cards use longer counts than the labels because the last card starts six frames late.
  // Stepping comes before layout, so a panel that becomes hidden now is no longer laid out.
  m_Cards.Step(kCardOpenFrames, kCardCloseFrames);
  m_Targets.m_Panel.Step(kWidgetOpenFrames, kWidgetCloseFrames);
  if (m_Cards.m_nState != kWidgetHidden) LayoutCards();
  if (m_Targets.m_Panel.m_nState != kWidgetHidden) LayoutTargets();
}

void CMissionPage::LayoutCards() {
  const CUiCommonResources* pHolder = GetUiCommonResources();
  CUiFontSet* pFont = GetUiFontSet();
  for (int32_t i = 0; i < kMissions; ++i) {
    S_MISSION_CARD& card = m_aCard[i];
    // Card tops fall at 180, 334 and 488, leaving 54 units between the 100-unit frames.
    const float y = 180.0f + 154.0f * static_cast<float>(i);
    MpLayoutTrans(&card.m_Trans, m_Cards, CardCounter(i), 1.15f);
    // The selection is marked only while the panel is shown, not while the cards open or close.
    const bool bSelected = i == m_nSelected && m_Cards.m_nState == kWidgetShown;
    BuildWindowFrameSprites(pHolder, card.m_aFrame, 128.0f, y, 480.0f, 100.0f, bSelected,
                            static_cast<uint32_t>(m_Cards.m_nCounter));
    const int32_t nState = m_anState[i];
    // States 1 and 2 have their own icon cells and grey text; other values use cell 0, which keeps
    // the index inside the three cells.
    const bool bDone = nState == 1 || nState == 2;
    MpSetCell(pHolder, &card.m_Icon, kMpStateIconEntry, 3, 1, bDone ? static_cast<uint32_t>(nState) : 0u, 128.0f, y - 8.0f,
              128.0f + 40.0f, y - 8.0f + 32.0f);
    // Missions 0 to 2 use cells 8 to 10, the last three of the eleven.
    MpSetCell(pHolder, &card.m_CardLabel, kMpLabelEntry, 1, 11, 8u + static_cast<uint32_t>(i), 160.0f, y - 8.0f, 288.0f,
              y + 24.0f);
    MpSetCell(pHolder, &card.m_ValueLabel, kMpLabelEntry, 1, 11, 0u, 400.0f, y - 8.0f, 528.0f, y + 24.0f);
    char szValue[16];
    std::snprintf(szValue, sizeof szValue, "%d", m_aView[i].m_nReward);
    BuildSmallFontText(pHolder, PrimHeader(&card.m_aValue[0]), szValue, S_MISSION_CARD::kValueGlyphs, 2, 608.0f, y - 8.0f,
                       16.0f, 32.0f);
    if (pFont != nullptr) {
      CUiFontSet::SetTextStyle(&pFont->m_Text, 128.0f, y + 30.0f, 16.0f, 28.0f);
      pFont->m_Text.m_fWrapWidth = 480.0f;
      const uint32_t n =
          BuildTextPrims(pFont, PrimHeader(&card.m_aText[0]), m_aView[i].m_szText, S_MISSION_CARD::kTextGlyphs, true);
      // Grey is written after the build, over whatever colours the glyphs received, and only on
      // the glyphs produced.
      if (bDone)
        for (uint32_t g = 0; g < n && g < S_MISSION_CARD::kTextGlyphs; ++g) card.m_aText[g].m_dwColor = kGrey;
    } else {
      MpHideAll(card.m_aText, S_MISSION_CARD::kTextGlyphs);
    }
  }
}

void CMissionPage::LayoutTargets() {
  S_TARGET_LABELS& t = m_Targets;
  MpLayoutTrans(&t.m_Trans, t.m_Panel, t.m_Panel.m_nCounter, 1.0f);
  const S_MISSION_VIEW& view = m_aView[std::clamp(m_nSelected, 0, kMissions - 1)];
  // The record's count is clamped to the six places the label arrays can hold.
  const int32_t nLeading = std::clamp(view.m_nMarkCount, 0, S_TARGET_LABELS::kPoints);

  // The label width: the widest shown name at 20-unit glyphs, at least 264; a wider
  // one is measured again at 18 and every label then uses 18.
  float fWidth = 0.0f;
  // Stays -1 when no mark is shown; the width is then 0, so the second measurement below never
  // indexes with it.
  int32_t nWidest = -1;
  for (int32_t k = 0; k < nLeading; ++k) {
    if (!IsShownMark(view.m_Mark[k])) continue;
    const float w = MpMeasureWidth(view.m_Mark[k].m_szText, 20.0f);
    if (nWidest < 0 || w > fWidth) {
      fWidth = w;
      nWidest = k;
    }
  }
  float fGlyphW = 20.0f;
  if (fWidth > kMpMinLabelWidth) {
    fGlyphW = 18.0f;
    fWidth = MpMeasureWidth(view.m_Mark[nWidest].m_szText, 18.0f);
  }
  // The minimum applies again after the second measurement: a name of 280 that shrinks to 252 is
  // raised to 264.
  fWidth = std::max(fWidth, kMpMinLabelWidth);
  t.m_fLabelWidth = fWidth;
  t.m_fGlyphWidth = fGlyphW;

  const CPauseMapView* pMap = m_pOwner != nullptr ? &m_pOwner->m_Map : nullptr;
  int32_t nRow = 0;
  for (int32_t k = 0; k < S_TARGET_LABELS::kPoints; ++k) {
    if (k >= nLeading || !IsShownMark(view.m_Mark[k])) {
      MpHideAll(t.m_aLabel[k], S_TARGET_LABELS::kLabelGlyphs);
      MpHideAll(t.m_aLine[k], 3);
      t.m_anSlot[k] = -1;
      continue;
    }
    // Labels end at x 1184, so a width of 264 starts them at 920. Rows are packed: if only marks 0
    // and 2 are shown, they get y 160 and 192.
    const float x = 1184.0f - fWidth, y = 160.0f + 32.0f * static_cast<float>(nRow);
    MpLayoutLabel(&t, k, view.m_Mark[k], pMap, x, y, fGlyphW, fWidth, 0, x - 32.0f, true);
    t.m_anSlot[k] = nRow++;
  }
}

void CMissionPage::Draw() {
  m_Targets.Draw();
  if (m_Cards.m_nState == kWidgetHidden) return;
  // Each card is queued as one run starting at its transform; the size assertion in the header
  // guards against padding or extra members that would break the run.
  for (S_MISSION_CARD& card : m_aCard) MpQueue(PrimHeader(&card.m_Trans), sizeof(card));
  MpQueue(PrimHeader(&m_CardsEnd), sizeof(m_CardsEnd));
}

// ---- objective page ----

void CObjectivePage::Setup(CPauseMenu* pOwner) {
  m_pOwner = pOwner;
  m_View = S_MISSION_VIEW{};
  for (S_MISSION_MARK& mark : m_View.m_Mark) mark.m_nKind = S_MISSION_MARK::kKindNone;
  if (const CBattleState* pState = GetBattleState(); pState != nullptr)
    pState->m_Mission.BuildHintView(*pState, GetBattlePlayers(GetPlayerInfo()), &m_View);
  m_Text = S_PAGE_PANEL{};
  m_Targets.m_Panel = S_PAGE_PANEL{};
  m_Targets.HideAll();
  m_TransEnd.m_dwEnable = 0;
  m_Targets.m_TransEnd.m_dwEnable = 0;
  m_fRockSpeed = 0.0f;
}

int32_t CObjectivePage::Enter() {
  // Each entry restarts the rocking at the same speed; Rock gets the address and can change the
  // value.
  m_fRockSpeed = kMpRockSpeed;
  if (m_pOwner != nullptr) m_pOwner->m_Map.ShowOverview(0.0f, -50.0f, 0.0f);
  m_Text.Open();
  m_Targets.m_Panel.Open();
  MpShowGuide(kMpGuideBack);
  return 1;
}

int32_t CObjectivePage::HandleInput() {
  // Runs before the panel test so that the map already rocks while the panels open; it stops once
  // cancel leads to step 2.
  if (m_pOwner != nullptr) m_pOwner->m_Map.Rock(&m_fRockSpeed);
  if (m_Text.m_nState != kWidgetShown || m_Targets.m_Panel.m_nState != kWidgetShown) return 1;
  if ((MpPressed(m_pOwner) & kMpBitCancel) != 0) {
    PlayUiSe(kMpSeCancel, 1.0f);
    m_Text.Close();
    m_Targets.m_Panel.Close();
    if (m_pOwner != nullptr) m_pOwner->m_Map.ResetView();
    MpCloseGuide();
    return 2;
  }
  return 1;
}

int32_t CObjectivePage::Step(int32_t nStep) {
  if (nStep == 0) return Enter();
  if (nStep == 1) return HandleInput();
  return m_Text.m_nState == kWidgetHidden && m_Targets.m_Panel.m_nState == kWidgetHidden ? -1 : 2;
}

void CObjectivePage::Update() {
  m_Text.Step(kWidgetOpenFrames, kWidgetCloseFrames);
  m_Targets.m_Panel.Step(kWidgetOpenFrames, kWidgetCloseFrames);
  if (m_Text.m_nState != kWidgetHidden) LayoutText();
  if (m_Targets.m_Panel.m_nState != kWidgetHidden) LayoutTargets();
}

void CObjectivePage::LayoutText() {
  MpLayoutTrans(&m_Trans, m_Text, m_Text.m_nCounter, 1.15f);
  BuildSoftBoxQuads(GetUiCommonResources(), m_aFrame, 128.0f, 430.0f, 1024.0f, 188.0f, 48.0f, 48.0f);
  if (CUiFontSet* pFont = GetUiFontSet(); pFont != nullptr) {
    CUiFontSet::SetTextStyle(&pFont->m_Text, 128.0f, 435.0f, 18.0f, 30.0f);
    // The wrap width equals the box width, so lines break at the box's right edge.
    pFont->m_Text.m_fWrapWidth = 1024.0f;
    BuildTextPrims(pFont, PrimHeader(&m_aText[0]), m_View.m_szText, kTextGlyphs, true);
  } else {
    MpHideAll(m_aText, kTextGlyphs);
  }
}

void CObjectivePage::LayoutTargets() {
  S_TARGET_LABELS& t = m_Targets;
  MpLayoutTrans(&t.m_Trans, t.m_Panel, t.m_Panel.m_nCounter, 1.0f);
  // Widths are fixed here and passed as the fit width, so names are not measured as on the mission
  // page.
  t.m_fLabelWidth = 256.0f;
  t.m_fGlyphWidth = 20.0f;
  const CPauseMapView* pMap = m_pOwner != nullptr ? &m_pOwner->m_Map : nullptr;
  // Each place keeps the slot of its own index, in two columns; a hidden place
  // leaves its slot empty.
  for (int32_t k = 0; k < S_TARGET_LABELS::kPoints; ++k) {
    if (!IsShownMark(m_View.m_Mark[k])) {
      MpHideAll(t.m_aLabel[k], S_TARGET_LABELS::kLabelGlyphs);
      MpHideAll(t.m_aLine[k], 3);
      t.m_anSlot[k] = -1;
      continue;
    }
    // Even places go left and odd ones right: place 3 is on the right at y 160 + 32 = 192. The
    // columns mirror each other about x 640, at 352 and 928, with their anchors 32 units nearer
    // the centre.
    const bool bLeft = k % 2 == 0;
    const float y = 160.0f + 32.0f * static_cast<float>(k / 2);
    if (bLeft) MpLayoutLabel(&t, k, m_View.m_Mark[k], pMap, 352.0f, y, 20.0f, 256.0f, 2, 352.0f + 32.0f, false);
    else MpLayoutLabel(&t, k, m_View.m_Mark[k], pMap, 928.0f, y, 20.0f, 256.0f, 0, 928.0f - 32.0f, true);
    t.m_anSlot[k] = k;
  }
}

void CObjectivePage::Draw() {
  m_Targets.Draw();
  if (m_Text.m_nState == kWidgetHidden) return;
  // One run covers everything from m_Trans through m_TransEnd; the offset assertion in the header
  // fails if a member is put between them.
  MpQueue(PrimHeader(&m_Trans), PrimRunBytes<CPrimVSTrans2D>() + sizeof(m_aFrame) + sizeof(m_aText) + sizeof(m_TransEnd));
}
