/*
 * Runs two browsing pages as state machines that are updated once a frame. Update steps the page's
 * panel, then offers the frame to StepLinks, which handles the link list and popup states for both
 * pages; the page's own switch runs only when StepLinks declines. Opening and closing states time
 * nothing themselves: they wait until the item list, panel, link list or popup reports that it has
 * arrived, so those widgets must be stepped too. Init has to supply the lists and the popup before
 * Enter or Update. Changing the record loads its links first, because the guide text depends on
 * the link count.
 */
#include "screens/dictionary/dic_pages.h"

#include "app/input/input_system.h"
#include "screens/dictionary/dic_detail_popup.h"
#include "screens/dictionary/dic_list.h"
#include "screens/dictionary/dictionary_data.h"
#include "screens/front_end_pieces.h"
#include "screens/screen_helpers.h"
#include "ui/widgets/button_guide.h"
#include "ui/widgets/menu_sound.h"
#include "ui/widgets/widget_cycle.h"

namespace {

constexpr uint32_t kSoundOpen = 0;
constexpr uint32_t kGuideBack = 0;
constexpr uint32_t kGuideLinks = 4;
constexpr uint32_t kGuideSelect = 6;
constexpr uint32_t kGuideSelectRecords = 52;

// The shift binds tighter than the mask, so this tests the single bit dwBit of the first input
// record.
bool Pressed(uint32_t dwBit) { return (GetInputRecord(0).pressed >> dwBit & 1u) != 0; }

// The item list's cursor off and the plate closing.
void CloseItemList(CDicList* pList) {
  pList->m_nCursor = -1;
  pList->m_dwCursorFrames = 0;
  pList->m_byFreeze = 0;
  // State and counter are set together so that the closing starts from its first frame. The page
  // then waits in kClosing until the list is kWidgetHidden.
  pList->m_nState = kWidgetClosing;
  pList->m_nCounter = 0;
}

void FreezeBlink(CDicList* pList, bool bFreeze) {
  pList->m_byFreeze = bFreeze ? 1 : 0;
  // The blink count restarts on freezing and on release alike, so the cursor resumes from the
  // start of its blink.
  pList->m_dwCursorFrames = 0;
}

}  // namespace

// Records reacts to the press alone, while up and down read the repeat word, so holding a
// direction can keep the cursor moving.
bool IsDicRecordsPressed() { return Pressed(1); }
bool IsDicUpRepeated() { return IsDicRepeated(11); }
bool IsDicDownRepeated() { return IsDicRepeated(12); }
bool IsDicRepeated(uint32_t dwBit) { return (GetInputRecord(0).repeat >> dwBit & 1u) != 0; }

void ShowDicGuide(uint32_t dwGuide, bool bAtOnce) {
  if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->Show(dwGuide, bAtOnce);
}

// Returns true for the whole of states 2 to 7, including the frame that goes back to kBrowsing, so
// the page reads no input of its own until the next frame. In kLinks the tests are chained:
// confirm comes before back, then up, then down, and one of them acts in a frame.
bool CDicLinkBrowser::StepLinks(uint32_t dwGuide) {
  switch (m_dwState) {
    case kLinks:
      // The cursor must be on an existing row; with no rows a confirm is passed over and the other
      // inputs are still tested.
      if (IsPadDownTriggered(0) && m_pLinkList->m_dwCursor < m_pLinkList->m_dwRowCount) {
        const S_DIC_LINK link = m_pLinkList->GetSelectedLink();
        // A page link or a record past its section has no panel: nothing happens and
        // the page stays in its link list.
        if (!IsDicLinkOpenable(link)) return true;
        PlayMenuConfirmSound();
        // The list's mode and the page's state change together: the list goes to popup shown while
        // the page waits in kPopupOpening for the popup to arrive.
        m_pLinkList->m_dwMode = CDicList::kModePopup;
        m_pLinkList->m_dwCounter = 0;
        m_pPopup->OpenLink(link.wKind, link.wIndex);
        ShowDicGuide(kGuideBack, false);
        m_dwState = kPopupOpening;
      } else if (IsPadUpTriggered(0)) {
        PlayMenuCancelSound();
        m_dwState = kLinksClosing;
        m_pLinkList->CloseLinks();
        ShowDicGuide(dwGuide, false);
      } else if (IsDicUpRepeated()) {
        m_pLinkList->MoveCursor(0);
      } else if (IsDicDownRepeated()) {
        m_pLinkList->MoveCursor(1);
      }
      return true;
    case kLinksOpening:
      // The list moves from open requested to open in its own StepLinkMode, so without that step
      // the page would stay here.
      if (m_pLinkList->m_dwMode == CDicList::kModeOpen) m_dwState = kLinks;
      return true;
    case kLinksClosing:
      if (m_pLinkList->m_dwMode == CDicList::kModeHidden) {
        // Undoes the freezes made when the links were opened. Waiting for the hidden mode keeps
        // the blink and the map's pulse still until the link list is gone.
        if (m_pItemList != nullptr) FreezeBlink(m_pItemList, false);
        if (m_pMapPlate != nullptr) m_pMapPlate->m_bFrozen = false;
        m_dwState = kBrowsing;
      }
      return true;
    case kPopup:
      if (IsPadUpTriggered(0)) {
        PlayMenuCancelSound();
        m_dwState = kPopupClosing;
        // The list is marked open at once, but its input stays blocked until the popup is hidden
        // and the state returns to kLinks.
        m_pLinkList->m_dwMode = CDicList::kModeOpen;
        m_pLinkList->m_dwCounter = 0;
        m_pPopup->Close();
        ShowDicGuide(kGuideLinks, false);
      }
      return true;
    case kPopupOpening:
      if (m_pPopup->GetState() == CDicPanelBase::kShown) m_dwState = kPopup;
      return true;
    case kPopupClosing:
      if (m_pPopup->GetState() == CDicPanelBase::kHidden) m_dwState = kLinks;
      return true;
    default:
      return false;
  }
}

// --- picture-entry page -------------------------------------------------------------

void CDicPicturePage::Init(CDicList* pItemList, CDicDetailPopup* pPopup, CDicList* pLinkList) {
  m_pItemList = pItemList, m_pPopup = pPopup, m_pLinkList = pLinkList;
  // Points into this page's own panel, so the page must stay at the same address after Init; a
  // copy would still freeze the first object's map.
  m_pMapPlate = &m_Panel.m_MapPlate;
  m_dwState = kInactive;
  m_dwRecord = kDicPictureCount;
  m_Panel.Init(544.0f, 164.0f);
}

void CDicPicturePage::Enter() {
  m_dwState = kOpening;
  m_dwRecord = 0;
  SelectRecord(0, true);
}

uint32_t CDicPicturePage::Guide() const {
  // Reads the link list's current count, so the record's SetLinks has to run before this.
  return m_pLinkList->m_dwLinkCount != 0 ? kGuideSelectRecords : kGuideSelect;
}

void CDicPicturePage::SelectRecord(uint32_t dwRecord, bool bOpen) {
  m_dwRecord = dwRecord;
  m_pLinkList->SetLinks(dwRecord, kDicLinkPicture);
  // Opening rebuilds the list with 10 visible rows and starts both animations, leaving the cursor
  // to Update once the list is shown. Stepping to another record swaps the panel's contents and
  // moves the cursor without any animation.
  if (bOpen) {
    m_pItemList->SetupPlate(CDicList::kKindPictures, kDicPictureCount, 10);
    m_pItemList->m_nState = kWidgetOpening;
    m_pItemList->m_nCounter = 0;
    m_Panel.Open(dwRecord);
    PlayMenuSound(kSoundOpen);
  } else {
    m_Panel.SetRecord(dwRecord);
    m_pItemList->SetCursor(static_cast<int32_t>(dwRecord));
  }
  ShowDicGuide(Guide(), !bOpen);
}

bool CDicPicturePage::Update() {
  // Comes before StepLinks, whose early return would otherwise skip the panel's step.
  m_Panel.StepState();
  if (StepLinks(Guide())) return false;
  switch (m_dwState) {
    case kOpening:
      // List and panel are animated separately, so browsing waits for both.
      if (m_pItemList->m_nState == kWidgetShown && m_Panel.m_dwState == CDicPanelBase::kShown) {
        m_dwState = kBrowsing;
        m_pItemList->SetCursor(static_cast<int32_t>(m_dwRecord));
      }
      break;
    case kBrowsing:
      if (m_pItemList->m_nState != kWidgetShown) break;
      if (IsPadUpTriggered(0)) {
        PlayMenuCancelSound();
        m_dwState = kClosing;
        CloseItemList(m_pItemList);
        m_Panel.StartClosing();
        HideButtonGuide();
      } else if (IsDicRecordsPressed() && m_pLinkList->m_dwLinkCount != 0) {
        PlayMenuConfirmSound();
        m_pLinkList->OpenLinks();
        FreezeBlink(m_pItemList, true);
        ShowDicGuide(kGuideLinks, false);
        // The map's pulse and the list's blink stand still while the links are open; StepLinks
        // releases both when the link list is hidden.
        m_Panel.m_MapPlate.m_bFrozen = true;
        m_dwState = kLinksOpening;
      } else if (IsDicUpRepeated() || IsDicDownRepeated()) {
        const uint32_t dwLast = kDicPictureCount - 1;
        // Wraps at both ends: up from record 0 gives the last, down from the last gives 0. Up wins
        // when both repeat.
        const uint32_t dwNext = IsDicUpRepeated() ? (m_dwRecord == 0 ? dwLast : m_dwRecord - 1)
                                                  : (m_dwRecord >= dwLast ? 0 : m_dwRecord + 1);
        if (dwNext != m_dwRecord) {
          PlayMenuCursorSound();
          SelectRecord(dwNext, false);
        }
      }
      break;
    case kClosing:
      if (m_pItemList->m_nState == kWidgetHidden && m_Panel.m_dwState == CDicPanelBase::kHidden) {
        m_dwState = kInactive;
        // Reported in one frame only, since kInactive falls to the default branch afterwards.
        return true;
      }
      break;
    default:
      break;
  }
  return false;
}

// --- term page ------------------------------------------------------------------------

void CDicTermPage::Init(CDicList* pItemList, CDicDetailPopup* pPopup, CDicList* pLinkList) {
  m_pItemList = pItemList, m_pPopup = pPopup, m_pLinkList = pLinkList;
  // This page has no map, and the null tells StepLinks to skip the map's release.
  m_pMapPlate = nullptr;
  m_dwState = kInactive;
  m_dwTerm = kDicTermCount;
  m_Panel.Init(544.0f, 220.0f);
}

void CDicTermPage::Enter() {
  m_dwState = kOpening;
  m_dwTerm = 0;
  Open(true, 0);
}

uint32_t CDicTermPage::Guide() const {
  return m_pLinkList->m_dwLinkCount != 0 ? kGuideSelectRecords : kGuideSelect;
}

void CDicTermPage::ShowGuide(bool bAtOnce) { ShowDicGuide(Guide(), bAtOnce); }

void CDicTermPage::Open(bool bFirst, uint32_t dwTerm) {
  m_dwTerm = dwTerm;
  m_pLinkList->SetLinks(dwTerm, kDicLinkTerm);
  // The panel's record is written directly rather than through a setter, so the range is limited
  // here; a number past the end becomes kDicTermCount.
  m_Panel.m_dwRecord = dwTerm < kDicTermCount ? dwTerm : kDicTermCount;
  if (bFirst) {
    m_pItemList->SetupPlate(CDicList::kKindTerms, kDicTermCount, 10);
    m_pItemList->m_nState = kWidgetOpening;
    m_pItemList->m_nCounter = 0;
    m_Panel.StartOpening();
    m_Panel.m_bDarkText = false;
    PlayMenuSound(kSoundOpen);
    ShowGuide(false);
  } else {
    // The cursor is set only when stepping between terms. On the first opening Update sets it,
    // once the list is shown.
    m_pItemList->SetCursor(static_cast<int32_t>(dwTerm));
    ShowGuide(true);
  }
}

bool CDicTermPage::Update() {
  m_Panel.StepState();
  if (StepLinks(Guide())) return false;
  switch (m_dwState) {
    case kOpening:
      if (m_pItemList->m_nState == kWidgetShown && m_Panel.m_dwState == CDicPanelBase::kShown) {
        m_dwState = kBrowsing;
        m_pItemList->SetCursor(static_cast<int32_t>(m_dwTerm));
      }
      break;
    case kBrowsing:
      if (m_pItemList->m_nState != kWidgetShown) break;
      if (IsPadUpTriggered(0)) {
        PlayMenuCancelSound();
        m_dwState = kClosing;
        CloseItemList(m_pItemList);
        m_Panel.StartClosing();
        HideButtonGuide();
      } else if (IsDicRecordsPressed()) {
        if (m_pLinkList->m_dwLinkCount != 0) {
          PlayMenuConfirmSound();
          m_pLinkList->OpenLinks();
          ShowDicGuide(kGuideLinks, false);
          FreezeBlink(m_pItemList, true);
          m_dwState = kLinksOpening;
        }
      } else if (IsDicUpRepeated() || IsDicDownRepeated()) {
        const uint32_t dwLast = kDicTermCount - 1;
        // Same wrap as on the picture page, so a single-entry list would give back m_dwTerm and
        // stay silent.
        const uint32_t dwNext = IsDicUpRepeated() ? (m_dwTerm == 0 ? dwLast : m_dwTerm - 1)
                                                  : (m_dwTerm >= dwLast ? 0 : m_dwTerm + 1);
        if (dwNext != m_dwTerm) {
          PlayMenuCursorSound();
          Open(false, dwNext);
        }
      }
      break;
    case kClosing:
      if (m_pItemList->m_nState == kWidgetHidden && m_Panel.m_dwState == CDicPanelBase::kHidden) {
        m_dwState = kInactive;
        return true;
      }
      break;
    default:
      break;
  }
  return false;
}
