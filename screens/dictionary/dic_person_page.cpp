/*
 * Runs the person page in three layers: the page owns the filter, the tab and a cursor for each
 * tab; the strip draws the filter buttons and tab row; the item list shows the matching persons.
 * Update steps the panel and strip, offers the frame to the link handling and otherwise reads
 * input; Layout then places the sprites and Draw queues them. A change of selection first rebuilds
 * the list and its count, then refreshes panel, links and guide, since the later steps read what
 * the earlier ones stored. The strip gates input: browsing reacts while it is shown and pauses
 * while a scroll runs.
 */
#include "screens/dictionary/dic_person_page.h"

#include <cmath>
#include <numbers>

#include "screens/dictionary/dic_list.h"
#include "screens/dictionary/dictionary_data.h"
#include "screens/dictionary/dictionary_pack.h"
#include "screens/front_end_pieces.h"
#include "screens/screen_helpers.h"
#include "ui/atlases/dictionary_atlas.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_atlas.h"
#include "ui/draw/ui_bars.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/draw/window_frames.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/widgets/button_guide.h"
#include "ui/widgets/menu_sound.h"
#include "ui/widgets/widget_cycle.h"

namespace {

using namespace ui_prim;

// Guide() chooses among the records, select and empty guides; the links guide goes up when the
// link list is opened.
constexpr uint32_t kPersonSoundOpen = 0;
constexpr uint32_t kPersonGuideLinks = 4;
constexpr uint32_t kPersonGuideRecords = 49;
constexpr uint32_t kPersonGuideSelect = 50;
constexpr uint32_t kPersonGuideEmpty = 51;

// Rows of the dictionary atlas. Tab, label and button come as plain and selected pairs, and Layout
// switches the row and keeps the cell.
constexpr uint32_t kPersonRowTab = 9, kPersonRowTabSelected = 10;
constexpr uint32_t kPersonRowLabel = 11, kPersonRowLabelSelected = 12;
constexpr uint32_t kPersonRowArrow = 14;
constexpr uint32_t kPersonRowButton = 17, kPersonRowButtonSelected = 18;

constexpr uint32_t kPersonListVisibleRows = 9;
constexpr float kPersonListRowWidth = 236.0f;
constexpr float kPersonListX = 146.0f, kPersonListY = 216.0f;

// The tab row's width follows from these: five tabs at pitch 60, less the 20 gap after the last,
// give 280, from x 178 to 458. The scissor width in Init is written out as 280, so it has to
// change with them.
constexpr float kPersonTabX = 178.0f, kPersonTabY = 176.0f, kPersonTabPitch = 60.0f;
constexpr float kPersonTabWidth = 40.0f, kPersonTabHeight = 32.0f;
// The pitch is smaller than the 96 wide buttons, so neighbours overlap by 9.
constexpr float kPersonButtonX = 178.0f, kPersonButtonPitch = 87.0f;

constexpr uint32_t kPersonArrowCycle = 60;

// Showing the sprite is part of placing it, because Layout hides tab sprites it has no tab for and
// may need them again on a later frame.
void PersonPlaceCell(CPrimSprt* pSprite, uint32_t dwRow, uint32_t dwColumns, uint32_t dwRows, uint32_t dwCell,
                     float fX0, float fY0, float fX1, float fY1) {
  SetSpriteAtlasCell(DictionaryAtlasRow(dwRow), pSprite, GetDictionaryTexturePack(), dwColumns, dwRows, dwCell);
  SetRect(pSprite, fX0, fY0, fX1, fY1);
  Show(&pSprite->m_Prim);
}

// The cursor frames restart on either change, so the blink resumes from its beginning and not from
// where it stopped.
void PersonFreezeBlink(CDicList* pList, bool bFreeze) {
  pList->m_byFreeze = bFreeze ? 1 : 0;
  pList->m_dwCursorFrames = 0;
}

}  // namespace

// Filter 0 stands for every faction and filter n for faction n - 1, so filter 3 gives faction 2.
// An index out of range, such as the kDicFilterCount held before the page is entered, also gives
// every faction.
uint32_t DicFilterFaction(uint32_t dwFilter) {
  constexpr uint32_t kFaction[kDicFilterCount] = {kDicFactionAll, 0, 1, 2, 3};
  return dwFilter < kDicFilterCount ? kFaction[dwFilter] : kDicFactionAll;
}

// The phase covers half a sine per cycle, so the arrow goes out and back without crossing its rest
// position. With fX 154 and direction 0 the centre is 154 at frame 0, 146 at frame 30 and near 154
// again at frame 59.
void BuildBobbingArrow(uint32_t dwCounter, CPrimSprt* pSprite, float fX, float fY, uint32_t dwDirection) {
  const uint32_t dwCell = dwDirection != 0 ? 1 : 0;
  SetSpriteAtlasCell(DictionaryAtlasRow(kPersonRowArrow), pSprite, GetDictionaryTexturePack(), 2, 1, dwCell);
  const float fPhase = static_cast<float>(dwCounter % kPersonArrowCycle) / kPersonArrowCycle;
  const float s = std::sin(fPhase * std::numbers::pi_v<float>);
  const float fCX = fX + (dwCell == 0 ? -8.0f : 8.0f) * s;
  SetRect(pSprite, fCX - 24.0f, fY - 20.0f, fCX + 24.0f, fY + 20.0f);
  Show(&pSprite->m_Prim);
}

// --- strip ----------------------------------------------------------------------------

void CDicPersonStrip::Init(CDicList* pItemList) {
  m_pItemList = pItemList;
  m_dwCounter = m_dwBlinkCounter = 0;
  m_dwState = kHidden;
  m_dwScrollKind = kScrollNone;
  m_dwCount = 0;
  m_bBlinkHold = false;
  // No button matches this index, so none is drawn selected until Open picks filter 0.
  m_dwFilter = kDicFilterCount;
  m_dwTab = 0;
  m_dwFirstTab = 0;
  m_dwPendingTab = m_dwPendingFirstTab = 0;
  m_dwTabSprites = kDicVisibleTabs;

  const CUiCommonResources* pCommon = GetUiCommonResources();
  InitPrimSprt(&m_Backdrop);
  m_Backdrop.m_dwColor = Rgba(0, 0, 0, 255);
  m_Backdrop.m_Prim.SetCombineMode(3);
  m_Backdrop.m_fDepth = 0.9999f;
  SetRect(&m_Backdrop, 114.0f, 168.0f, 1194.0f, 620.0f);
  BuildSoftBoxQuadsAlt(pCommon, m_aFrame, 178.0f, 168.0f, 952.0f, 452.0f, 64.0f, 64.0f);
  InitPrimSprt(&m_Underline);
  m_Underline.m_dwColor = Rgba(0, 0, 0, 255);
  m_Underline.m_Prim.SetCombineMode(3);
  SetRect(&m_Underline, 0.0f, 0.0f, 88.0f, 4.0f);
  for (CPrimSprt& sprite : m_aButton) InitPrimSprt(&sprite);
  for (CPrimSprt& sprite : m_aLabel) InitPrimSprt(&sprite);
  for (CPrimSprt& sprite : m_aTab) InitPrimSprt(&sprite);
  for (CPrimSprt& sprite : m_aCursor) InitPrimSprt(&sprite);
  for (CPrimSprt& sprite : m_aArrow) InitPrimSprt(&sprite);
  // The band behind the tab row.
  BuildSoftBandQuads(pCommon, m_aTabFrame, kPersonTabX, kPersonTabY, 16.0f, 16.0f,
                     kPersonTabPitch * kDicVisibleTabs - 20.0f, kPersonTabHeight);
  // The clip covers exactly the resting tab row, so a tab sliding in or out during a scroll is cut
  // at the row's ends.
  m_ScissorOn.m_nX = static_cast<int32_t>(kPersonTabX);
  m_ScissorOn.m_nY = static_cast<int32_t>(kPersonTabY);
  m_ScissorOn.m_nWidth = 280;
  m_ScissorOn.m_nHeight = 32;
  m_ScissorOn.m_dwEnable = 1;
  m_ScissorOff.m_dwEnable = 0;
  // The second transform stays disabled for good: Draw queues it after the strip's sprites to end
  // the first one.
  m_aTrans[0].m_dwEnable = 0;
  m_aTrans[1].m_dwEnable = 0;
}

// The count goes to 0 here, so the page has to call this before RebuildList, which stores the real
// count. In the other order the strip would take the list for empty and not draw it.
void CDicPersonStrip::Open() {
  m_dwState = kOpening;
  m_dwCounter = m_dwBlinkCounter = 0;
  m_dwScrollKind = kScrollNone;
  m_dwCount = 0;
  m_bBlinkHold = false;
  m_dwFilter = 0;
  m_dwTab = 0;
  m_dwFirstTab = 0;
  m_dwPendingTab = m_dwPendingFirstTab = 0;
}

void CDicPersonStrip::Close() {
  m_dwState = kClosing;
  m_dwCounter = 0;
  // The strip's closing ends when the list reports hidden, so a list with persons is started on
  // its own closing here.
  if (m_dwCount != 0) {
    m_pItemList->m_nCursor = -1;
    m_pItemList->m_dwCursorFrames = 0;
    m_pItemList->m_byFreeze = 0;
    m_pItemList->m_nState = kWidgetClosing;
    m_pItemList->m_nCounter = 0;
  }
}

// The list's state decides most of the transitions; the strip's own counter decides the tab scroll
// and the opening with an empty list.
void CDicPersonStrip::StepState() {
  ++m_dwCounter;
  if (!m_bBlinkHold) ++m_dwBlinkCounter;
  const int32_t nList = m_pItemList->m_nState;
  switch (m_dwState) {
    case kOpening:
      // An empty filter and tab has no list to wait for: the strip opens on its own.
      if (nList == kWidgetShown || (m_dwCount == 0 && m_dwCounter >= kOpenFrames)) m_dwState = kShown;
      break;
    case kClosing:
      if (nList == kWidgetHidden) m_dwState = kHidden;
      break;
    case kScrolling:
      // The window and the selected tab are committed together on the fourth frame, so until then
      // the old tab keeps the highlight.
      if (m_dwScrollKind == kScrollTabs) {
        if (m_dwCounter >= kTabScrollFrames) {
          m_dwState = kShown;
          m_dwFirstTab = m_dwPendingFirstTab;
          m_dwTab = m_dwPendingTab;
        }
      } else if (nList == kWidgetShown || m_dwCount == 0) {
        m_dwState = kShown;
      }
      break;
    default:
      break;
  }
}

// Moves the window by the least that brings the tab into view. From window 0, tab 3 is selected at
// once, tab 5 needs window 1 and tab 9 needs window 5. A tab that needs a scroll is ignored unless
// the strip is shown, which keeps a running scroll from being redirected.
void CDicPersonStrip::SelectTab(uint32_t dwTab) {
  if (dwTab >= kDicTabCount) return;
  const uint32_t f = m_dwFirstTab;
  const uint32_t dwFirst = dwTab < f ? dwTab : dwTab >= f + kDicVisibleTabs ? dwTab - (kDicVisibleTabs - 1) : f;
  if (dwFirst == f) {
    m_dwTab = dwTab;
  } else if (m_dwState == kShown) {
    m_dwPendingFirstTab = dwFirst;
    m_dwPendingTab = dwTab;
    m_dwState = kScrolling;
    m_dwCounter = 0;
    m_dwScrollKind = kScrollTabs;
  }
}

float CDicPersonStrip::GetTabWindow() const {
  const float f = static_cast<float>(m_dwFirstTab);
  // The scroll kind stays set after a scroll has ended, so the state has to be tested with it.
  if (m_dwState != kScrolling || m_dwScrollKind != kScrollTabs) return f;
  const float d = static_cast<float>(m_dwPendingFirstTab) - f;
  // The factor 0.25 is one over kTabScrollFrames and must change with it. Going from window 0 to
  // 5, frame 2 gives 2.5.
  return f + static_cast<float>(m_dwCounter) * 0.25f * d;
}

void CDicPersonStrip::Layout() {
  if (m_dwState == kHidden) return;
  CPrimVSTrans2D* pTrans = &m_aTrans[0];
  if (m_dwState == kOpening) {
    // The strip unfolds on a quarter sine: at frame 6 the scale is about 0.71 and the offset about
    // 19. The angle is capped because opening lasts until the list is shown, and past 12 frames
    // the sine would fall and fold the strip again.
    const float p = static_cast<float>(m_dwCounter) / 12.0f * std::numbers::pi_v<float> * 0.5f;
    const float f = 1.0f - std::sin(p < std::numbers::pi_v<float> * 0.5f ? p : std::numbers::pi_v<float> * 0.5f);
    pTrans->m_dwEnable = 1;
    pTrans->m_fScaleX = 1.0f - f;
    pTrans->m_fScaleY = 1.0f;
    pTrans->m_fOffsetX = 64.0f * f;
    pTrans->m_fOffsetY = 0.0f;
  } else if (m_dwState == kClosing) {
    constexpr float kTarget[2] = {-32.0f, 0.0f};
    SetTransZoomToTarget(pTrans, kTarget, static_cast<int32_t>(m_dwCounter), 8, 0.0f, 1.0f);
  } else {
    pTrans->m_dwEnable = 0;
    pTrans->m_fScaleX = pTrans->m_fScaleY = 1.0f;
    pTrans->m_fOffsetX = pTrans->m_fOffsetY = 0.0f;
  }
  // The list is updated here and not in StepState, so StepState tests the state left by the
  // previous layout. A page that stopped calling Layout would leave the strip waiting for the
  // list.
  m_pItemList->Update();

  for (uint32_t i = 0; i < kDicFilterCount; ++i) {
    const bool bSelected = i == m_dwFilter;
    const float x = kPersonButtonX + kPersonButtonPitch * static_cast<float>(i);
    PersonPlaceCell(&m_aButton[i], bSelected ? kPersonRowButtonSelected : kPersonRowButton, 1, 1, 0, x, 120.0f,
                    x + 96.0f, 168.0f);
    PersonPlaceCell(&m_aLabel[i], bSelected ? kPersonRowLabelSelected : kPersonRowLabel, 1, kDicFilterCount, i,
                    x + 23.0f, 124.0f, x + 87.0f, 164.0f);
  }
  // With no filter chosen yet the line rests under button 0. For filter 2 it runs from x 356 to
  // 444.
  const uint32_t dwUnder = m_dwFilter < kDicFilterCount ? m_dwFilter : 0;
  const float fUnder = kPersonButtonX + kPersonButtonPitch * static_cast<float>(dwUnder);
  SetRect(&m_Underline, fUnder + 4.0f, 161.0f, fUnder + 92.0f, 165.0f);

  const bool bTabScroll = m_dwState == kScrolling && m_dwScrollKind == kScrollTabs;
  // Halfway from window 0 to 5 the position is 2.5: sprite 0 takes tab 2 and the row shifts left
  // by 30. Rounding down keeps the shift leftwards for scrolls in both directions, so one extra
  // sprite on the right fills the gap.
  const float fWindow = GetTabWindow();
  const float fFirst = std::floor(fWindow);
  const float fShift = bTabScroll ? -(fWindow - fFirst) * kPersonTabPitch : 0.0f;
  m_dwTabSprites = bTabScroll ? kDicVisibleTabs + 1 : kDicVisibleTabs;
  for (uint32_t s = 0; s < kDicVisibleTabs + 1; ++s) {
    const uint32_t t = static_cast<uint32_t>(fFirst) + s;
    // Hides the sixth sprite at rest, and during a scroll a sprite that would stand past the last
    // tab.
    if (s >= m_dwTabSprites || t >= kDicTabCount) {
      Hide(&m_aTab[s].m_Prim);
      continue;
    }
    const float x = kPersonTabX + kPersonTabPitch * static_cast<float>(s) + fShift;
    PersonPlaceCell(&m_aTab[s], t == m_dwTab ? kPersonRowTabSelected : kPersonRowTab, 1, kDicTabCount, t, x,
                    kPersonTabY, x + kPersonTabWidth, kPersonTabY + kPersonTabHeight);
  }

  if (m_dwState == kShown || m_dwState == kScrolling) {
    const CUiCommonResources* pCommon = GetUiCommonResources();
    BuildBobbingArrowSprite(pCommon, &m_aCursor[0], 2, 162.0f, 194.0f, m_dwBlinkCounter);
    BuildBobbingArrowSprite(pCommon, &m_aCursor[1], 3, 474.0f, 194.0f, m_dwBlinkCounter);
    BuildBobbingArrow(m_dwCounter, &m_aArrow[0], 154.0f, 140.0f, 0);
    BuildBobbingArrow(m_dwCounter, &m_aArrow[1], 654.0f, 140.0f, 1);
  } else {
    // Draw queues these sprites in every visible state, so they have to be hidden here and not
    // just left unplaced.
    for (CPrimSprt& sprite : m_aCursor) Hide(&sprite.m_Prim);
    for (CPrimSprt& sprite : m_aArrow) Hide(&sprite.m_Prim);
  }
}

// The queue order matters: the first transform applies up to the second, and the scissor pair
// encloses just the tabs. The item list comes after the second transform, outside the strip's own
// zoom.
void CDicPersonStrip::Draw() {
  CPrimQueue* pQueue = GetPrimQueue();
  if (pQueue == nullptr || m_dwState == kHidden) return;
  QueueDicRun(pQueue, &m_aTrans[0], 1);
  QueueDicRun(pQueue, &m_Backdrop, 1);
  QueueDicRun(pQueue, m_aFrame, 9);
  QueueDicRun(pQueue, m_aButton, kDicFilterCount);
  QueueDicRun(pQueue, &m_Underline, 1);
  QueueDicRun(pQueue, m_aLabel, kDicFilterCount);
  QueueDicRun(pQueue, m_aTabFrame, 9);
  const bool bTabScroll = m_dwState == kScrolling && m_dwScrollKind == kScrollTabs;
  if (bTabScroll) QueueDicRun(pQueue, &m_ScissorOn, 1);
  QueueDicRun(pQueue, m_aTab, m_dwTabSprites);
  if (bTabScroll) QueueDicRun(pQueue, &m_ScissorOff, 1);
  QueueDicRun(pQueue, m_aCursor, 2);
  QueueDicRun(pQueue, m_aArrow, 2);
  QueueDicRun(pQueue, &m_aTrans[1], 1);
  if (m_dwCount != 0) m_pItemList->Draw();
}

// --- page -----------------------------------------------------------------------------

void CDicPersonPage::Init(CDicList* pItemList, CDicDetailPopup* pPopup, CDicList* pLinkList) {
  m_pItemList = pItemList, m_pPopup = pPopup, m_pLinkList = pLinkList;
  // This points into the page itself, so the page must stay at its address after Init; a copy
  // would still refer to the old panel's plate.
  m_pMapPlate = &m_Panel.m_MapPlate;
  m_dwState = kInactive;
  for (uint32_t t = 0; t < kDicTabCount; ++t) m_adwCursor[t] = m_adwTop[t] = 0;
  m_dwFilter = kDicFilterCount;
  m_dwTab = 0;
  m_dwCount = 0;
  m_Panel.Init(544.0f, 199.0f);
  m_Strip.Init(pItemList);
}

// Reads the link list's current count, so the links have to be set or cleared before the guide is
// shown.
uint32_t CDicPersonPage::Guide() const {
  if (m_dwCount == 0) return kPersonGuideEmpty;
  return m_pLinkList->m_dwLinkCount != 0 ? kPersonGuideRecords : kPersonGuideSelect;
}

// The cursor is a position within the filter and tab, and the data turns it into a person index.
// The result depends on m_dwCount, so call this after a recount.
uint32_t CDicPersonPage::CurrentPerson() const {
  const CDictionaryData* pData = GetDictionaryData();
  if (m_dwCount == 0 || pData == nullptr || m_dwTab >= kDicTabCount) return kDicPersonCount;
  return pData->NthPerson(DicFilterFaction(m_dwFilter), m_dwTab, m_adwCursor[m_dwTab]);
}

void CDicPersonPage::RebuildList(bool bOpening) {
  const CDictionaryData* pData = GetDictionaryData();
  const uint32_t dwTab = m_dwTab < kDicTabCount ? m_dwTab : 0;
  m_dwCount = pData != nullptr ? pData->GetPersonCount(DicFilterFaction(m_dwFilter), dwTab) : 0;
  // The strip keeps its own copy of the count, which decides whether it waits for, closes and
  // draws the list.
  m_Strip.m_dwCount = m_dwCount;
  CDicList* pList = m_pItemList;
  if (m_dwCount == 0) {
    if (pList->m_nState == kWidgetShown) pList->m_nState = kWidgetHidden;
  } else {
    if (pList->m_nState == kWidgetShown) {
      pList->m_nState = kWidgetHidden;
      pList->m_nCounter = 0;
    }
    // A stored position past the end falls back to the first row: with 12 persons, 11 is kept and
    // 12 becomes 0.
    if (m_adwCursor[dwTab] >= m_dwCount) m_adwCursor[dwTab] = 0;
    pList->Setup(CDicList::kKindPersons, static_cast<int32_t>(m_dwCount), kPersonListVisibleRows, kPersonListRowWidth,
                 static_cast<int32_t>(m_adwTop[dwTab]), kPersonListX, kPersonListY);
    pList->m_dwFaction = DicFilterFaction(m_dwFilter);
    pList->m_dwTab = dwTab;
    pList->SetCursor(static_cast<int32_t>(m_adwCursor[dwTab]));
    // Written after Setup and SetCursor so that it replaces whatever state they leave, and a
    // rebuilt list appears without scrolling to its cursor.
    pList->m_nState = bOpening ? kWidgetOpening : kWidgetShown;
    pList->m_nCounter = 0;
  }
  m_Panel.SetPerson(CurrentPerson());
}

void CDicPersonPage::Recount() { RebuildList(false); }

// The panel and links are brought to the current person first, because the guide is chosen by the
// link count.
void CDicPersonPage::Refresh() {
  const uint32_t dwPerson = CurrentPerson();
  if (dwPerson >= kDicPersonCount) {
    m_Panel.SetPerson(kDicPersonCount);
    m_pLinkList->ClearLinks();
  } else {
    m_Panel.SetPerson(dwPerson);
    m_pLinkList->SetLinks(dwPerson, kDicLinkPerson);
  }
  ShowDicGuide(Guide(), true);
}

void CDicPersonPage::Enter() {
  m_dwState = kOpening;
  m_dwFilter = 0;
  m_dwTab = 0;
  for (uint32_t t = 0; t < kDicTabCount; ++t) m_adwCursor[t] = m_adwTop[t] = 0;
  // The strip opens before the rebuild, which fills in its count, and the panel opens after it,
  // once the person at the cursor is known.
  m_Strip.Open();
  RebuildList(true);
  const uint32_t dwPerson = CurrentPerson();
  m_Panel.Open(dwPerson);
  if (dwPerson < kDicPersonCount) {
    m_pLinkList->SetLinks(dwPerson, kDicLinkPerson);
  } else {
    m_pLinkList->ClearLinks();
  }
  PlayMenuSound(kPersonSoundOpen);
  ShowDicGuide(Guide(), false);
}

void CDicPersonPage::FollowListScroll() {
  // Taking the strip out of its shown state blocks input in StepBrowsing until the list has
  // finished moving.
  if (m_pItemList->m_nState == CListPlate::kScrolling) {
    m_Strip.m_dwState = CDicPersonStrip::kScrolling;
    m_Strip.m_dwCounter = 0;
    m_Strip.m_dwScrollKind = CDicPersonStrip::kScrollList;
  }
}

void CDicPersonPage::ChangeFilter(uint32_t dwFilter) {
  if (dwFilter == m_dwFilter) return;
  PlayMenuCursorSound();
  // A stored position counts persons within the old filter and would mean someone else in the new
  // one, so every tab starts over. The tab itself is kept.
  for (uint32_t t = 0; t < kDicTabCount; ++t) m_adwCursor[t] = m_adwTop[t] = 0;
  m_dwFilter = dwFilter;
  m_Strip.m_dwFilter = dwFilter;
  Recount();
  Refresh();
}

void CDicPersonPage::ChangeTab(uint32_t dwTab) {
  PlayMenuCursorSound();
  // The page's tab changes at once, while the strip's may lag until its scroll ends; the list and
  // panel follow the page's.
  m_dwTab = dwTab;
  m_Strip.SelectTab(dwTab);
  Recount();
  Refresh();
}

void CDicPersonPage::MoveCursor(bool bUp) {
  const uint32_t dwOld = m_adwCursor[m_dwTab];
  // Needs at least one person, which StepBrowsing checks, or the subtraction would wrap. With 20
  // persons, up from 0 gives 19 and down from 19 gives 0; with one person the cursor stays and no
  // sound plays.
  const uint32_t dwLast = m_dwCount - 1;
  const uint32_t dwNew = bUp ? (dwOld == 0 ? dwLast : dwOld - 1) : (dwOld >= dwLast ? 0 : dwOld + 1);
  if (dwNew == dwOld) return;
  PlayMenuCursorSound();
  m_adwCursor[m_dwTab] = dwNew;
  // The list answers with its new top row, stored so that coming back to this tab restores the
  // view; a negative row is stored as 0.
  const int32_t nTop = m_pItemList->SetCursor(static_cast<int32_t>(dwNew));
  m_adwTop[m_dwTab] = nTop > 0 ? static_cast<uint32_t>(nTop) : 0;
  FollowListScroll();
  Refresh();
}

// The inputs form one chain, so a frame carries out a single action and the earlier test wins.
// Filter and tab wrap at both ends: filter 0 steps back to 4, and 4 steps on to 0.
void CDicPersonPage::StepBrowsing() {
  if (m_Strip.m_dwState != CDicPersonStrip::kShown) return;
  if (IsPadUpTriggered(0)) {
    PlayMenuCancelSound();
    m_dwState = kClosing;
    m_Strip.Close();
    m_Panel.StartClosing();
    HideButtonGuide();
  } else if (IsDicRecordsPressed() && m_dwCount != 0 && m_pLinkList->m_dwLinkCount != 0) {
    PlayMenuConfirmSound();
    m_pLinkList->OpenLinks();
    ShowDicGuide(kPersonGuideLinks, false);
    // Everything that blinks or moves behind the link list is held: the strip, the item list and
    // the map plate.
    m_Strip.m_bBlinkHold = true;
    PersonFreezeBlink(m_pItemList, true);
    m_Panel.m_MapPlate.m_bFrozen = true;
    m_dwState = kLinksOpening;
  } else if (IsDicRepeated(5)) {
    ChangeFilter(m_dwFilter == 0 ? kDicFilterCount - 1 : m_dwFilter - 1);
  } else if (IsDicRepeated(4)) {
    ChangeFilter(m_dwFilter + 1 >= kDicFilterCount ? 0 : m_dwFilter + 1);
  } else if (IsDicRepeated(13)) {
    ChangeTab(m_dwTab == 0 ? kDicTabCount - 1 : m_dwTab - 1);
  } else if (IsDicRepeated(14)) {
    ChangeTab(m_dwTab + 1 >= kDicTabCount ? 0 : m_dwTab + 1);
  } else if (IsDicRepeated(11) && m_dwCount != 0) {
    MoveCursor(true);
  } else if (IsDicRepeated(12) && m_dwCount != 0) {
    MoveCursor(false);
  }
}

bool CDicPersonPage::Update() {
  if (m_dwState == kInactive) return false;
  m_Panel.StepState();
  m_Strip.StepState();
  // Taken before StepLinks, which may change the state, so that the step from closing links to
  // browsing can be recognised.
  const uint32_t dwBefore = m_dwState;
  if (StepLinks(Guide())) {
    // The strip's blink runs again with the list's once the links have closed.
    if (dwBefore == kLinksClosing && m_dwState == kBrowsing) m_Strip.m_bBlinkHold = false;
    return false;
  }
  switch (m_dwState) {
    case kOpening:
      // The strip and the panel open at their own pace, so browsing waits for both.
      if (m_Strip.m_dwState == CDicPersonStrip::kShown && m_Panel.m_dwState == CDicPanelBase::kShown) {
        m_dwState = kBrowsing;
        if (m_dwCount != 0) {
          m_pItemList->SetCursor(0);
          FollowListScroll();
        }
      }
      break;
    case kBrowsing:
      StepBrowsing();
      break;
    case kClosing:
      // True is returned on one frame, when both parts are hidden; after that the page is inactive
      // and returns false.
      if (m_Strip.m_dwState == CDicPersonStrip::kHidden && m_Panel.m_dwState == CDicPanelBase::kHidden) {
        m_dwState = kInactive;
        return true;
      }
      break;
    default:
      break;
  }
  return false;
}

void CDicPersonPage::Layout() {
  if (m_dwState == kInactive) return;
  m_Strip.Layout();
  m_Panel.Layout();
}

void CDicPersonPage::Draw() {
  if (m_dwState == kInactive) return;
  m_Strip.Draw();
  m_Panel.Draw();
}
