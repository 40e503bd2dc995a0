/*
 * Shows the lists of troops and bases gathered by the pause menu as tabs of a scrolling plate,
 * with a detail panel and a map marker for the row under the cursor. Setup must come first, since
 * it turns the non-empty lists into tabs; Step then runs entering, input and the wait for closing,
 * while Update and Draw move and show the plate and the panel. The current tab and its cursor are
 * the shared state: marker, row and panel contents are looked up from them again through the
 * menu's lists, with out-of-range numbers standing for "nothing there". Layouts write into fixed
 * blocks of primitives that are queued whole, so a part with nothing to show has to be hidden
 * explicitly.
 */
#include "screens/pause/battle_info_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ai/rules/battle_requests.h"
#include "ai/troop/base_strength.h"
#include "app/input/input_system.h"
#include "battle/core/battle_state.h"
#include "battle/tables/battle_texts.h"
#include "battle/tables/param_tables.h"
#include "screens/pause/pause_battle_lists.h"
#include "screens/pause/pause_menu.h"
#include "screens/pause/pause_panels.h"
#include "ui/draw/icon_setters.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_atlas.h"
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

using namespace pause_reads;

constexpr uint64_t kBiBitCancel = InputBit(2);
constexpr uint64_t kBiBitUp = InputBit(11);
constexpr uint64_t kBiBitDown = InputBit(12);
constexpr uint64_t kBiBitLeft = InputBit(13);
constexpr uint64_t kBiBitRight = InputBit(14);

constexpr uint32_t kBiSeCursor = 1;
constexpr uint32_t kBiSeCancel = 3;
constexpr uint32_t kBiGuide = 23;
constexpr uint32_t kBiBaseTitleRow = 8;  // "База"

constexpr uint32_t kBiStateEntry = 59;  // 5 x 1 cells of 40 x 32
constexpr uint32_t kBiLabelEntry = 87;  // 1 x 11 cells of 128 x 32
constexpr uint32_t kBiStateCells = 5;
constexpr uint32_t kBiNameCount = 394;  // name numbers at or above: no name
// Troops numbered from here up get an empty order text.
constexpr uint32_t kBiOrderTroops = 36;
constexpr int32_t kBiPortraitCells = 72;
constexpr int32_t kBiPointGroup = 4;   // the map's point markers
constexpr int32_t kBiPlayerGroup = 3;  // the players' troops

// Entering fades the markers by this step down to the dim level, and cancelling uses the same step
// upwards to 1.0; the sign of the step has to match the direction of the goal.
constexpr float kBiMarkerFade = 0.0625f;
constexpr float kBiMarkerDim = 0.35f;

template <class T>
void BiHide(T* p, size_t n) {
  for (size_t i = 0; i < n; ++i) ui_prim::Hide(&p[i].m_Prim);
}

// Takes a size in bytes, not a count, so a whole struct of adjacent primitives goes in with one
// call. Without a queue nothing is drawn.
void BiQueue(CPrim* pFirst, size_t nBytes) {
  if (CPrimQueue* pQueue = GetPrimQueue(); pQueue != nullptr) pQueue->AddRange(pFirst, nBytes);
}

// A text in one colour: pen, glyph size, fit width (0 none), alignment (0 left, 1
// centred, 2 right-aligned to the pen); without a font set all glyphs hide.
uint32_t BiText(CPrimSprt* pGlyphs, uint32_t dwGlyphs, const char* pszText, float fX, float fY, float fGlyphW,
                float fGlyphH, float fFit, int32_t nAlign, int32_t nColour) {
  CUiFontSet* pFont = GetUiFontSet();
  if (pFont == nullptr) {
    BiHide(pGlyphs, dwGlyphs);
    return 0;
  }
  S_TEXT_LAYOUT& s = pFont->m_Text;
  CUiFontSet::SetTextStyle(&s, fX, fY, fGlyphW, fGlyphH);
  s.m_fWrapWidth = 1280.0f;
  s.m_fFitWidth = fFit;
  s.m_nAlign = nAlign;
  // Both the current and the default colour are set, so that the text does not take up a colour
  // left in the shared layout by an earlier caller.
  s.m_nColour = s.m_nDefaultColour = nColour;
  return BuildTextPrims(pFont, PrimHeader(pGlyphs), pszText, dwGlyphs, true);
}

// Cell k of a grid over a common-sheet atlas entry, over a rectangle.
void BiCell(CPrimSprt* p, uint32_t dwEntry, uint32_t dwColumns, uint32_t dwRows, uint32_t k, float fX, float fY, float fW,
            float fH) {
  SetPrimPicture(p, ui_prim::EntryTexture(GetUiCommonResources(), dwEntry));
  SetSpriteAtlasCellUV(g_UiAtlas[dwEntry], p, dwColumns, dwRows, k);
  ui_prim::SetRect(p, fX, fY, fX + fW, fY + fH);
  p->m_dwColor = 0xFFFFFFFFu;
  // The same primitives are laid out again and again, so a cell hidden by an earlier layout has to
  // be shown again here.
  ui_prim::Show(&p->m_Prim);
}
// Of the eleven labels this page uses 1 and 2 on the base panel and 3 to 5 on the troop panel.
void BiLabel(CPrimSprt* p, uint32_t k, float fX, float fY) { BiCell(p, kBiLabelEntry, 1, 11, k, fX, fY, 128.0f, 32.0f); }

const char* BiName(uint32_t dwName) { return dwName < kBiNameCount ? GetOfficerNameText(dwName) : ""; }

// Null for a number out of range or without a battle. BiListTroop answers kTroopCount for a
// missing row, so its result can be passed straight in and only the pointer needs testing.
const S_TROOP* BiTroop(uint32_t t) {
  const CBattleState* pState = GetBattleState();
  return pState != nullptr && t < kTroopCount ? &pState->m_Troop[t] : nullptr;
}

const S_PAUSE_BATTLE_LISTS* BiLists(const CPauseMenu* pOwner) { return pOwner != nullptr ? &pOwner->m_Lists : nullptr; }

// Troop of row n of list k; 80 outside.
uint32_t BiListTroop(const S_PAUSE_BATTLE_LISTS* l, int32_t k, int32_t n) {
  if (l == nullptr || k < 0 || k >= static_cast<int32_t>(S_PAUSE_BATTLE_LISTS::kListCount) || n < 0) return kTroopCount;
  // The stored count is held to the array's capacity, so a larger count can't lead to a read past
  // the list.
  const uint32_t dwCount = std::min(l->m_adwCount[k], S_PAUSE_BATTLE_LISTS::kListCapacity);
  return static_cast<uint32_t>(n) < dwCount ? l->m_adwTroop[k][n] : kTroopCount;
}
uint32_t BiListBase(const S_PAUSE_BATTLE_LISTS* l, int32_t n) {
  if (l == nullptr || n < 0) return kBaseCount;
  const uint32_t dwCount = std::min(l->m_dwBaseCount, kBaseCount);
  return static_cast<uint32_t>(n) < dwCount ? l->m_adwBase[n] : kBaseCount;
}
// The player (0 or 1) whose troop t is; -1 for none.
int32_t BiPlayerOf(const S_PAUSE_BATTLE_LISTS* l, uint32_t t) {
  if (l == nullptr || t >= kTroopCount) return -1;
  for (int32_t p = 0; p < 2; ++p)
    if (l->m_anPlayerTroop[p] == static_cast<int32_t>(t)) return p;
  return -1;
}

}  // namespace

// ---- the list plate ----

CBrBInfoListPlate::CBrBInfoListPlate() {
  // Everything starts hidden, because a draw queues whole blocks and would otherwise include
  // primitives that no layout has filled yet.
  InitRows();
  BiHide(m_Plate.m_aFrame, 9);
  BiHide(m_Plate.m_aHeader, 9);
  BiHide(m_Plate.m_aTitle, kTitleGlyphs);
  BiHide(m_Plate.m_aArrow, 2);
  // A troop row consists of CPrimSprt members only, which is why it can be hidden as one array: 40
  // name glyphs and the icon make 41. A member of another type in the struct would break this
  // cast.
  for (CBInfoTroopRow& row : m_aTroopRow) BiHide(reinterpret_cast<CPrimSprt*>(&row), sizeof(row) / sizeof(CPrimSprt));
  for (CBInfoBaseRow& row : m_aBaseRow) BiHide(row.m_aName, kBaseNameGlyphs);
}

// The counter only drives the bobbing of the two header arrows.
void CBrBInfoListPlate::OnUpdate(uint32_t) { ++m_dwFrames; }

void CBrBInfoListPlate::LayoutPlate(uint32_t dwPhase) {
  // The phase is 0xFFFFFFFF while no tab is set, and this test turns it away.
  if (dwPhase > kPhaseBases) return;
  const CUiCommonResources* pHolder = GetUiCommonResources();
  BuildSoftBoxQuads(pHolder, m_Plate.m_aFrame, 112.0f, 160.0f, 418.0f, 452.0f, 64.0f, 64.0f);
  BuildSoftBandQuads(pHolder, m_Plate.m_aHeader, 197.0f, 168.0f, 32.0f, 32.0f, 248.0f - 64.0f, 32.0f);
  const char* pszTitle = "";
  if (dwPhase == kPhaseBases) {
    pszTitle = GetSystemMessageText(kBiBaseTitleRow);
  } else if (const CBattleState* pState = GetBattleState(); pState != nullptr) {
    // The army of the side of the list's first troop.
    const S_TROOP* pFirst = BiTroop(BiListTroop(BiLists(m_pOwner), static_cast<int32_t>(dwPhase), 0));
    if (pFirst != nullptr && pFirst->m_dwSide < kSideCount) pszTitle = GetArmyName(SideArmy(pState->m_Side[pFirst->m_dwSide]));
  }
  // The pen is the middle of the frame, 112 + 418 / 2 = 321, as the title is centred on it. The
  // colour follows the phase: 9 to 11 for the troop lists, 12 for the bases.
  BiText(m_Plate.m_aTitle, kTitleGlyphs, pszTitle, 321.0f, 168.0f, 24.0f, 32.0f, 0.0f, 1,
         9 + static_cast<int32_t>(dwPhase));
  BuildBobbingArrowSprite(pHolder, &m_Plate.m_aArrow[0], 2, 184.0f, 168.0f, m_dwFrames);
  BuildBobbingArrowSprite(pHolder, &m_Plate.m_aArrow[1], 3, 445.0f, 168.0f, m_dwFrames);
}

// Fills the block nSlot with the list entry nItem. The two differ once the list scrolls: the slot
// picks the primitives, the item picks the troop or base.
void CBrBInfoListPlate::LayoutRow(uint32_t dwPhase, int32_t nSlot, int32_t nItem, float fX, float fY, bool) {
  if (nSlot < 0 || nSlot >= kRowBlocks) return;
  const S_PAUSE_BATTLE_LISTS* l = BiLists(m_pOwner);
  if (dwPhase < kPhaseBases) {
    CBInfoTroopRow& row = m_aTroopRow[nSlot];
    const uint32_t t = BiListTroop(l, static_cast<int32_t>(dwPhase), nItem);
    const S_TROOP* pTroop = BiTroop(t);
    if (pTroop == nullptr) {
      BiHide(reinterpret_cast<CPrimSprt*>(&row), sizeof(row) / sizeof(CPrimSprt));
      return;
    }
    BiText(row.m_aName, kTroopNameGlyphs, BiName(TroopLeaderName(*pTroop)), fX + 46.0f, fY + 5.0f, 20.0f, 32.0f, 0.0f, 0,
           0);
    const uint32_t s = TroopActionState(*pTroop);
    // The state icon is left out for a player's troop, for state 2 and for states outside the five
    // cells of the strip.
    if (BiPlayerOf(l, t) < 0 && s < kBiStateCells && s != 2) {
      BiCell(&row.m_Icon, kBiStateEntry, 5, 1, s, fX + 314.0f, fY + 5.0f, 40.0f, 32.0f);
    } else {
      ui_prim::Hide(&row.m_Icon.m_Prim);
    }
  } else if (dwPhase == kPhaseBases) {
    CBInfoBaseRow& row = m_aBaseRow[nSlot];
    const CBattleState* pState = GetBattleState();
    const uint32_t b = BiListBase(l, nItem);
    if (pState == nullptr || b >= kBaseCount) {
      BiHide(row.m_aName, kBaseNameGlyphs);
      return;
    }
    char szName[S_BASE::kNameSize];
    // The precision stops reading after kNameSize - 1 characters, so a name that fills its field
    // without a terminating zero is still cut and ended properly.
    std::snprintf(szName, sizeof szName, "%.*s", static_cast<int>(S_BASE::kNameSize - 1), BaseName(pState->m_Base[b]));
    BiText(row.m_aName, kBaseNameGlyphs, szName, fX + 46.0f, fY + 5.0f, 20.0f, 32.0f, 0.0f, 0, 0);
  }
}

void CBrBInfoListPlate::DrawPlate(uint32_t dwPhase) {
  // The size is that of the whole part, so frame, header, title and arrows go out together in the
  // order of their declaration; moving a member changes what lies on top.
  if (dwPhase <= kPhaseBases) BiQueue(PrimHeader(&m_Plate.m_aFrame[0]), sizeof(m_Plate));
}

void CBrBInfoListPlate::DrawRow(uint32_t dwPhase, int32_t nSlot) {
  if (nSlot < 0 || nSlot >= kRowBlocks) return;
  if (dwPhase < kPhaseBases) BiQueue(PrimHeader(&m_aTroopRow[nSlot].m_aName[0]), sizeof(CBInfoTroopRow));
  else if (dwPhase == kPhaseBases) BiQueue(PrimHeader(&m_aBaseRow[nSlot].m_aName[0]), sizeof(CBInfoBaseRow));
}

// ---- the page ----

void CBattleInfoPage::Setup(CPauseMenu* pOwner) {
  m_pOwner = pOwner;
  m_Plate.m_pOwner = pOwner;
  m_nTabCount = 0;
  const S_PAUSE_BATTLE_LISTS* l = BiLists(pOwner);
  if (l != nullptr) {
    // Tabs are packed without gaps and keep the list identifier. With lists 0 and 2 filled, list 1
    // empty and some bases, m_anTab becomes 0, 2, 3, -1 and the count is 3. kMaxTabs has to cover
    // the troop lists plus the bases.
    for (int32_t k = 0; k < static_cast<int32_t>(S_PAUSE_BATTLE_LISTS::kListCount); ++k)
      if (l->m_adwCount[k] > 0) m_anTab[m_nTabCount++] = k;
    if (l->m_dwBaseCount > 0) m_anTab[m_nTabCount++] = kTabBases;
  }
  for (int32_t i = m_nTabCount; i < kMaxTabs; ++i) m_anTab[i] = -1;
  m_nTab = 0;
  // Cursor and top row are stored by tab position, not by list identifier.
  for (int32_t i = 0; i < kMaxTabs; ++i) m_anCursor[i] = m_anTop[i] = 0;
  m_Plate.InitRows();  // the row plates on the common sheet as it is now
  // This phase matches no list, so the plate's layout and draw methods do nothing until ShowTab
  // sets a real one.
  m_Plate.Setup(0xFFFFFFFFu, 0, 0, 308.0f, 0, 112.0f, 208.0f);
  m_Plate.m_nState = kWidgetHidden;
  m_nPanelState = kWidgetHidden;
  m_nPanelCounter = 0;
  m_nPanelTab = -1;
  m_nPanelRow = 0;
  m_dwShownOfficers = 0;
}

int32_t CBattleInfoPage::TabId() const {
  return m_nTab >= 0 && m_nTab < m_nTabCount ? m_anTab[m_nTab] : -1;
}

// Uses the same limits as BiListTroop and BiListBase, so a row below this count is one those two
// can read. An unknown tab has no rows.
int32_t CBattleInfoPage::RowCount(int32_t nTabId) const {
  const S_PAUSE_BATTLE_LISTS* l = BiLists(m_pOwner);
  if (l == nullptr || nTabId < 0) return 0;
  if (nTabId == kTabBases) return static_cast<int32_t>(std::min(l->m_dwBaseCount, kBaseCount));
  if (nTabId >= static_cast<int32_t>(S_PAUSE_BATTLE_LISTS::kListCount)) return 0;
  return static_cast<int32_t>(std::min(l->m_adwCount[nTabId], S_PAUSE_BATTLE_LISTS::kListCapacity));
}

S_MAP_MARKER* CBattleInfoPage::RowMarker(int32_t nTabId, int32_t nRow) const {
  if (m_pOwner == nullptr || nTabId < 0) return nullptr;
  CPauseMapView& map = m_pOwner->m_Map;
  // The bases share a single marker, whatever the row; Focus moves it to the chosen base.
  if (nTabId == kTabBases) return map.GetMarker(kBiPointGroup, 0);
  const uint32_t t = BiListTroop(BiLists(m_pOwner), nTabId, nRow);
  const int32_t nPlayer = BiPlayerOf(BiLists(m_pOwner), t);
  // A player's troop is found under the player's number in the players' group. For other troops
  // the group is the list and the index is the row, so the map's markers must stand in the same
  // order as the lists.
  return nPlayer >= 0 ? map.GetMarker(kBiPlayerGroup, nPlayer) : map.GetMarker(nTabId, nRow);
}

// Highlights the marker of the current row and sends the map to it within nFrames. Tab and cursor
// must already hold the new choice, because the marker is looked up from them.
void CBattleInfoPage::Focus(int32_t nFrames) {
  const int32_t nId = TabId();
  // The clamp keeps the array index valid even if m_nTab is not; in that case TabId is -1 and
  // RowMarker returns null.
  S_MAP_MARKER* m = RowMarker(nId, m_anCursor[std::clamp(m_nTab, 0, kMaxTabs - 1)]);
  if (m == nullptr) return;
  if (nId == kTabBases) {
    const CBattleState* pState = GetBattleState();
    const uint32_t b = BiListBase(BiLists(m_pOwner), m_anCursor[std::clamp(m_nTab, 0, kMaxTabs - 1)]);
    if (pState == nullptr || b >= kBaseCount) return;
    const uint32_t dwNode = BaseNode(pState->m_Base[b]);
    if (dwNode < kAreaNodeCount) {
      m->m_fX = pState->m_AreaNode[dwNode].m_vPos[0];
      m->m_fZ = pState->m_AreaNode[dwNode].m_vPos[2];
    }
    m->m_fAngle = 0.0f;
  }
  // An inactive marker is neither highlighted nor flown to, so the view stays where it was.
  if (!m->m_bActive) return;
  m->m_nLook = S_MAP_MARKER::kLookHighlighted;
  m_pOwner->m_Map.FocusOn(m->m_fX, m->m_fZ, -200.0f, 0.0f, 50.0f, nFrames);
}

// Has to run before the tab or cursor changes: it finds the marker through them, and called later
// it would reset the new row's marker and leave the old one highlighted.
void CBattleInfoPage::Unfocus() {
  const int32_t nId = TabId();
  S_MAP_MARKER* m = RowMarker(nId, m_anCursor[std::clamp(m_nTab, 0, kMaxTabs - 1)]);
  if (m == nullptr) return;
  // The shared base marker belongs to no base once the cursor leaves, so it is hidden, while a
  // troop's marker goes back to its normal look.
  m->m_nLook = nId == kTabBases ? S_MAP_MARKER::kLookHidden : S_MAP_MARKER::kLookNormal;
}

// Loads the current tab into the plate and points the panel at its row. Animated, as on entering,
// both open over several frames; otherwise both are shown at once, so input goes on without a
// pause when tabs are switched.
void CBattleInfoPage::ShowTab(bool bAnimated) {
  const int32_t nId = TabId();
  const int32_t nTab = std::clamp(m_nTab, 0, kMaxTabs - 1);
  m_Plate.Setup(nId >= 0 ? static_cast<uint32_t>(nId) : 0xFFFFFFFFu, RowCount(nId), kVisibleRows, 308.0f,
                m_anTop[nTab], 112.0f, 208.0f);
  if (bAnimated) {
    m_Plate.m_nState = kWidgetOpening;
    m_Plate.m_nCounter = 0;
    // A panel already open or opening keeps its state, so it does not start its opening again.
    if (m_nPanelState != kWidgetShown && m_nPanelState != kWidgetOpening) {
      m_nPanelState = kWidgetOpening;
      m_nPanelCounter = 0;
    }
  } else {
    m_Plate.m_nState = kWidgetShown;
    m_nPanelState = kWidgetShown;
    m_nPanelCounter = 0;
  }
  m_nPanelTab = nId;
  m_nPanelRow = m_anCursor[nTab];
  // SetCursor may scroll the plate, so the top row it returns is kept for the next time this tab
  // is shown.
  m_anTop[nTab] = m_Plate.SetCursor(m_anCursor[nTab]);
}

// Goes back to the first tab and the first rows, so cursors are remembered between tabs but not
// between visits. The result 1 sends Step on to HandleInput.
int32_t CBattleInfoPage::Enter() {
  m_nTab = 0;
  for (int32_t i = 0; i < kMaxTabs; ++i) m_anCursor[i] = m_anTop[i] = 0;
  if (m_pOwner != nullptr) {
    m_pOwner->m_Map.m_fMarkerStep = -kBiMarkerFade;
    m_pOwner->m_Map.m_fMarkerGoal = kBiMarkerDim;
  }
  Focus(30);
  ShowTab(true);
  if (CButtonGuide* pGuide = GetButtonGuide(); pGuide != nullptr) pGuide->Show(kBiGuide, false);
  return 1;
}

// Returns the next step: 1 to go on taking input, 2 once cancel has started the closing. Cancel
// comes before a tab change, and a tab change before a row change; one call handles just one of
// them.
int32_t CBattleInfoPage::HandleInput() {
  // Input is ignored while the plate or the panel is still moving, so a closing or opening cannot
  // be interrupted halfway.
  if (m_Plate.m_nState != kWidgetShown || m_nPanelState != kWidgetShown) return 1;
  // The second pad is read only if player 1 is the menu's chooser; any other value falls back to
  // pad 0.
  const uint32_t dwPad = m_pOwner != nullptr && m_pOwner->m_nChooser == 1 ? 1u : 0u;
  const S_INPUT_RECORD& in = GetInputRecord(dwPad);
  if ((in.pressed & kBiBitCancel) != 0) {
    PlayUiSe(kBiSeCancel, 1.0f);
    m_Plate.m_nState = kWidgetClosing;
    m_Plate.m_nCounter = 0;
    m_nPanelState = kWidgetClosing;
    m_nPanelCounter = 0;
    Unfocus();
    if (m_pOwner != nullptr) {
      m_pOwner->m_Map.m_fMarkerStep = kBiMarkerFade;
      m_pOwner->m_Map.m_fMarkerGoal = 1.0f;
      m_pOwner->m_Map.ResetView();
    }
    CButtonGuide* pGuide = GetButtonGuide();
    // A guide that is already hidden is left alone, as setting it to closing would bring it back
    // into its animation.
    if (pGuide != nullptr && pGuide->m_nState != kWidgetHidden) {
      pGuide->m_nState = kWidgetClosing;
      pGuide->m_nCounter = 0;
    }
    return 2;
  }
  if ((in.repeat & (kBiBitLeft | kBiBitRight)) != 0 && m_nTabCount > 0) {
    PlayUiSe(kBiSeCursor, 1.0f);
    Unfocus();
    // Wraps at both ends: with three tabs, left from tab 0 goes to 2 and right from 2 goes to 0.
    // Left wins if both directions are held.
    if ((in.repeat & kBiBitLeft) != 0) m_nTab = m_nTab == 0 ? m_nTabCount - 1 : m_nTab - 1;
    else m_nTab = m_nTab == m_nTabCount - 1 ? 0 : m_nTab + 1;
    Focus(15);
    ShowTab(false);
    return 1;
  }
  const int32_t nRows = RowCount(TabId());
  if ((in.repeat & (kBiBitUp | kBiBitDown)) != 0 && nRows > 0) {
    const int32_t nTab = std::clamp(m_nTab, 0, kMaxTabs - 1);
    const int32_t nOld = m_anCursor[nTab];
    int32_t nRow = nOld;
    if ((in.repeat & kBiBitUp) != 0) nRow = nRow <= 0 ? nRows - 1 : nRow - 1;
    else nRow = nRow >= nRows - 1 ? 0 : nRow + 1;
    // In a list of one row the wrap leads back to the same row, and then there is neither a sound
    // nor a new flight of the map.
    if (nRow != nOld) {
      PlayUiSe(kBiSeCursor, 1.0f);
      Unfocus();
      m_anCursor[nTab] = nRow;
      m_anTop[nTab] = m_Plate.SetCursor(nRow);
      Focus(15);
      m_nPanelRow = nRow;
      m_nPanelState = kWidgetShown;
    }
  }
  return 1;
}

// Steps 0 and 1 are entering and input. Any other step waits, answering 2 until both plate and
// panel are hidden and then -1, so the page is not left before both animations have ended.
int32_t CBattleInfoPage::Step(int32_t nStep) {
  if (nStep == 0) return Enter();
  if (nStep == 1) return HandleInput();
  return m_Plate.m_nState == kWidgetHidden && m_nPanelState == kWidgetHidden ? -1 : 2;
}

void CBattleInfoPage::Update() {
  // The plate runs its own animation; the panel's is counted below. The panel is laid out afresh
  // on each update while visible, so changes in the battle data show up without any notice.
  m_Plate.Update();
  if (m_nPanelState == kWidgetHidden) return;
  if (m_nPanelState == kWidgetOpening && ++m_nPanelCounter >= kWidgetOpenFrames) {
    m_nPanelState = kWidgetShown;
    m_nPanelCounter = 0;
  } else if (m_nPanelState == kWidgetClosing && ++m_nPanelCounter >= kWidgetCloseFrames) {
    m_nPanelState = kWidgetHidden;
    m_nPanelCounter = 0;
    // The panel has just become hidden, so there is nothing left to lay out.
    return;
  }
  if (m_nPanelTab == kTabBases) {
    LayoutPausePanelTrans(&m_Base.m_Trans, m_nPanelState, m_nPanelCounter, 1.0f, 32.0f);
    LayoutBase();
  } else {
    LayoutPausePanelTrans(&m_Troop.m_Trans, m_nPanelState, m_nPanelCounter, 1.0f, 32.0f);
    LayoutTroop();
  }
}

void CBattleInfoPage::LayoutTroop() {
  S_TROOP_PANEL& p = m_Troop;
  // The block ends with a transform that is switched off, so the panel's sliding does not carry
  // over to what is queued after it.
  p.m_TransEnd.m_dwEnable = 0;
  m_dwShownOfficers = 0;
  m_dwShownOrderGlyphs = 0;
  const CUiCommonResources* pHolder = GetUiCommonResources();
  const CBattleState* pState = GetBattleState();
  const S_PAUSE_BATTLE_LISTS* l = BiLists(m_pOwner);
  const uint32_t t = BiListTroop(l, m_nPanelTab, m_nPanelRow);
  const S_TROOP* pTroop = BiTroop(t);
  // Also the way taken without any tab: m_nPanelTab is then -1, which gives no troop. All parts
  // are hidden one by one since Draw still queues the whole block, including what an earlier troop
  // left in it.
  if (pTroop == nullptr || pState == nullptr) {
    // Nothing to describe: the panel stays empty.
    BiHide(&p.m_aFrame[0][0], 18);
    BiHide(&p.m_Portrait, 1);
    BiHide(p.m_aName, 40);
    BiHide(&p.m_Badge, 1);
    BiHide(&p.m_StateIcon, 1);
    BiHide(&p.m_StateLabel, 1);
    BiHide(p.m_aBar, 3);
    BiHide(&p.m_OrderLabel, 1);
    BiHide(p.m_aOrder, kOrderGlyphs);
    BiHide(&p.m_OfficerLabel, 1);
    BiHide(&p.m_aOfficer[0][0], kOfficers * 40);
    return;
  }
  BuildSoftBoxQuads(pHolder, p.m_aFrame[0], 588.0f, 468.0f, 692.0f, 40.0f, 56.0f, 0.0f);
  const S_UNIT_TYPE* pType = GetUnitTypeData(TroopLeaderCharacter(*pTroop));
  // Without type data the number becomes 72, just past the last portrait, and the test below hides
  // the picture.
  const int32_t nPortrait = pType != nullptr ? pType->m_nWord[S_UNIT_TYPE::kWordModel] : kBiPortraitCells;
  if (nPortrait >= 0 && nPortrait < kBiPortraitCells) {
    SetIconSprite8x8(pHolder, &p.m_Portrait, nPortrait, 572.0f, 384.0f, 128.0f, 128.0f, 255);
  } else {
    ui_prim::Hide(&p.m_Portrait.m_Prim);
  }
  BiText(p.m_aName, 40, BiName(TroopLeaderName(*pTroop)), 716.0f, 472.0f, 20.0f, 32.0f, 160.0f, 0, 0);

  const int32_t nPlayer = BiPlayerOf(l, t);
  // A player's troop shows only portrait, name and badge, so the second frame and the remaining
  // parts are hidden before leaving.
  if (nPlayer >= 0) {
    SetStateBadgeSpriteA(pHolder, &p.m_Badge, nPlayer, 884.0f, 472.0f, 255);
    BiHide(&p.m_StateIcon, 1);
    BiHide(&p.m_StateLabel, 1);
    BiHide(p.m_aBar, 3);
    BiHide(p.m_aFrame[1], 9);
    BiHide(&p.m_OrderLabel, 1);
    BiHide(p.m_aOrder, kOrderGlyphs);
    BiHide(&p.m_OfficerLabel, 1);
    BiHide(&p.m_aOfficer[0][0], kOfficers * 40);
    return;
  }
  ui_prim::Hide(&p.m_Badge.m_Prim);
  const uint32_t s = TroopActionState(*pTroop);
  if (s < kBiStateCells && s != 2) BiCell(&p.m_StateIcon, kBiStateEntry, 5, 1, s, 884.0f, 472.0f, 40.0f, 32.0f);
  else ui_prim::Hide(&p.m_StateIcon.m_Prim);
  BiLabel(&p.m_StateLabel, 3, 928.0f, 472.0f);
  // The bar is full at 100 members: a total of 40 gives 0.4, and 250 is held to 1.0.
  const float fTotal = static_cast<float>(std::min<uint32_t>(TroopMemberTotal(*pTroop), 100u));
  BuildStatBar(pHolder, p.m_aBar, 1056.0f, 480.0f, 128.0f, 16.0f, 5, fTotal / 100.0f);

  BuildSoftBoxQuads(pHolder, p.m_aFrame[1], 588.0f, 516.0f, 692.0f, 104.0f, 56.0f, 0.0f);
  BiLabel(&p.m_OrderLabel, 4, 584.0f, 520.0f);
  m_dwShownOrderGlyphs = BiText(p.m_aOrder, kOrderGlyphs, t < kBiOrderTroops ? GetTroopOrderText(t) : "", 716.0f, 522.0f,
                                18.0f, 28.0f, 464.0f, 0, 0);

  BiLabel(&p.m_OfficerLabel, 5, 584.0f, 552.0f);
  // The officers: members in play other than the leader whose type is a named one.
  const uint32_t dwLeader = TroopLeaderUnit(*pTroop);
  const uint32_t dwMembers = TroopMemberCount(*pTroop);
  uint32_t k = 0;
  // Stops at five officers even if more members qualify. Skipped members take no place, as k
  // counts only the names shown.
  for (uint32_t i = 0; i < dwMembers && k < kOfficers; ++i) {
    const uint32_t u = pTroop->m_Members.m_pElement[i];
    if (u >= kUnitCount || u == dwLeader) continue;
    const S_UNIT& unit = pState->m_Unit[u];
    if (IsUnitOutOfPlay(unit)) continue;
    const S_UNIT_TYPE* pMemberType = GetUnitTypeData(UnitType(unit));
    if (pMemberType == nullptr) continue;
    // The type number serves as the name number too, which holds only below
    // kNamedOfficerTypeLimit.
    const int32_t nName = pMemberType->m_nWord[S_UNIT_TYPE::kWordType];
    if (nName < 0 || nName >= kNamedOfficerTypeLimit) continue;
    // Three names to a line: officer 2 stands at x 716 + 2 * 152 = 1020, y 554, and officer 4 at x
    // 868, y 586. The fit width of 144 leaves 8 between columns.
    BiText(p.m_aOfficer[k], 40, BiName(static_cast<uint32_t>(nName)), 716.0f + static_cast<float>(k % 3) * 152.0f,
           554.0f + static_cast<float>(k / 3) * 32.0f, 18.0f, 28.0f, 144.0f, 0, 0);
    m_adwShownOfficer[k] = u;
    ++k;
  }
  m_dwShownOfficers = k;
  // Places left over are cleared of names from the troop shown before.
  for (; k < kOfficers; ++k) BiHide(p.m_aOfficer[k], 40);
}

void CBattleInfoPage::LayoutBase() {
  S_BASE_PANEL& p = m_Base;
  p.m_TransEnd.m_dwEnable = 0;
  const CUiCommonResources* pHolder = GetUiCommonResources();
  const CBattleState* pState = GetBattleState();
  const uint32_t b = BiListBase(BiLists(m_pOwner), m_nPanelRow);
  // A row without a base leaves the panel empty; as with the troop panel, each part must be hidden
  // because the block is queued whole.
  if (pState == nullptr || b >= kBaseCount) {
    BiHide(&p.m_aFrame[0][0], 18);
    BiHide(&p.m_KindIcon, 1);
    BiHide(p.m_aName, 48);
    BiHide(&p.m_OwnerLabel, 1);
    BiHide(p.m_aOwner, 32);
    BiHide(&p.m_StrengthLabel, 1);
    BiHide(p.m_aStrength, 4);
    return;
  }
  const S_BASE& base = pState->m_Base[b];
  BuildSoftBoxQuads(pHolder, p.m_aFrame[0], 848.0f, 468.0f, 432.0f, 40.0f, 64.0f, 0.0f);
  const uint32_t dwKind = BaseKind(base);
  // Kind 1 takes cell 1, kind 4 takes cell 2 and all other kinds share cell 0.
  SetIconSprite3x1(pHolder, &p.m_KindIcon, dwKind == 1 ? 1 : dwKind == 4 ? 2 : 0, 848.0f, 472.0f);
  char szName[S_BASE::kNameSize];
  std::snprintf(szName, sizeof szName, "%.*s", static_cast<int>(S_BASE::kNameSize - 1), BaseName(base));
  BiText(p.m_aName, 48, szName, 896.0f, 472.0f, 20.0f, 32.0f, 288.0f, 0, 0);

  BuildSoftBoxQuads(pHolder, p.m_aFrame[1], 848.0f, 516.0f, 432.0f, 72.0f, 64.0f, 0.0f);
  BiLabel(&p.m_OwnerLabel, 1, 848.0f, 520.0f);
  const uint32_t dwOwner = BaseOwner(base);
  const char* pszOwner = "";
  int32_t nColour = 1;
  if (dwOwner < kSideCount) {
    pszOwner = GetArmyName(SideArmy(pState->m_Side[dwOwner]));
    // The colour follows the owner's side slot, starting at 1 for slot 0. A base without a valid
    // owner keeps an empty name.
    nColour = 1 + static_cast<int32_t>(SideSlot(pState->m_Side[dwOwner]));
  }
  BiText(p.m_aOwner, 32, pszOwner, 1184.0f, 522.0f, 18.0f, 28.0f, 200.0f, 2, nColour);

  BiLabel(&p.m_StrengthLabel, 2, 848.0f, 552.0f);
  // Held to 9999 because the field has four glyphs; a strength of 12000 is shown as 9999.
  m_nShownStrength = std::min(GetBaseStrength(b), kShownStrength);
  char szStrength[16];
  std::snprintf(szStrength, sizeof szStrength, "%d", m_nShownStrength);
  BuildSmallFontText(pHolder, PrimHeader(&p.m_aStrength[0]), szStrength, 4, 2, 1184.0f, 552.0f, 16.0f, 32.0f);
}

void CBattleInfoPage::Draw() {
  m_Plate.Draw();
  if (m_nPanelState == kWidgetHidden) return;
  // Picks the panel by the same test as Update, so the one queued is the one just laid out. The
  // size of the struct covers everything from the opening to the closing transform, so both have
  // to stay its first and last members.
  if (m_nPanelTab == kTabBases) BiQueue(PrimHeader(&m_Base.m_Trans), sizeof(m_Base));
  else BiQueue(PrimHeader(&m_Troop.m_Trans), sizeof(m_Troop));
}
