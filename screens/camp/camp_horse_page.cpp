/*
 * Runs the horse page as a small state machine that follows the state of the shared camp list from
 * opening through choosing to closed. BindHorsePage must come first, as the other methods use the
 * list and popup pointers without testing them, and OpenHorsePage then starts a visit. The page
 * only reads the list's progress and does not step it, while the information panel has a state and
 * counter of its own, stepped in UpdateHorsePage and turned by SelectHorseRow.
 */
#include "screens/camp/camp_horse_page.h"

#include "app/save/game_data.h"
#include "screens/camp/camp_input.h"
#include "screens/camp/camp_list.h"
#include "screens/front_end_pieces.h"
#include "screens/screen_helpers.h"
#include "ui/panels/bit_list_popup.h"
#include "ui/panels/info_panels.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/widgets/button_guide.h"
#include "ui/widgets/widget_cycle.h"

namespace {

constexpr int32_t kCampStalls = static_cast<int32_t>(kHorseRecordCount);
// The panels' player index without a player marker.
constexpr int32_t kCampHorsePanelNoMarker = 2;

const S_HORSE_RECORD* CampStall(int32_t nRow) {
  CGameData* pData = GetGameData();
  if (pData == nullptr) return nullptr;
  // A row outside the stalls reads stall 0, so null means only that there is no game data.
  return &pData->m_aHorseRecord[nRow >= 0 && nRow < kCampStalls ? nRow : 0];
}

bool HoldsHorse(const S_HORSE_RECORD* pHorse) {
  return pHorse != nullptr && pHorse->m_iBreed >= 0 && pHorse->m_iBreed < kHorseBreedCount;
}

}  // namespace

void StepCampPanel(int32_t* pnState, int32_t* pnCounter) {
  if (*pnState == kWidgetOpening) {
    // The counter rises before the strict comparison: opened at 0 with a limit of 12, the panel is
    // shown on the 13th step.
    if (++*pnCounter > kWidgetOpenFrames) *pnState = kWidgetShown;
  } else if (*pnState == kWidgetClosing) {
    if (++*pnCounter > kWidgetCloseFrames) *pnState = kWidgetHidden;
  }
}

void OpenCampPanel(int32_t* pnState, int32_t* pnCounter) {
  // Returning early keeps the counter, so moving from one horse to another does not replay the
  // opening.
  if (*pnState == kWidgetOpening || *pnState == kWidgetShown) return;
  *pnState = kWidgetOpening;
  *pnCounter = 0;
}

void CloseCampPanel(int32_t* pnState, int32_t* pnCounter) {
  if (*pnState == kWidgetHidden || *pnState == kWidgetClosing) return;
  *pnState = kWidgetClosing;
  *pnCounter = 0;
}

void CCampHorsePage::BindHorsePage(CCampList* pList, CBitListPopup* pPopup) {
  m_pList = pList;
  m_pPopup = pPopup;
  m_dwState = kClosed;
  m_nCursor = 0;
  m_nPanelState = kWidgetHidden;
  m_nPanelCounter = 0;
  m_pRecord = nullptr;
}

void CCampHorsePage::OpenHorsePage() {
  m_nPanelState = kWidgetHidden;
  m_nPanelCounter = 0;
  m_pRecord = nullptr;
  m_dwState = kOpening;
  m_nCursor = 0;
  m_pList->SetupCampList(CCampList::kKindHorses, kCampStalls, 0);
  m_pList->m_nState = kWidgetOpening;
  m_pList->m_nCounter = 0;
  SelectHorseRow(0);
  camp::PlaySe(camp::kSeOpen);
  if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->Show(kGuideText, false);
}

void CCampHorsePage::SelectHorseRow(int32_t nRow) {
  const S_HORSE_RECORD* pHorse = CampStall(nRow);
  if (HoldsHorse(pHorse)) {
    // Points into the game data and is not a copy, so the panel shows the record as it stands at
    // each layout.
    m_pRecord = pHorse;
    OpenCampPanel(&m_nPanelState, &m_nPanelCounter);
  } else {
    // m_pRecord keeps the previous horse, so the panel still has contents to show while it closes.
    CloseCampPanel(&m_nPanelState, &m_nPanelCounter);
  }
}

bool CCampHorsePage::UpdateHorsePage() {
  // Stepped ahead of the switch, so a panel opened or closed further down begins counting on the
  // next update.
  StepCampPanel(&m_nPanelState, &m_nPanelCounter);
  switch (m_dwState) {
    case kOpening:
      if (m_pList->m_nState == kWidgetShown) {
        m_dwState = kChoosing;
        m_pList->SetCursor(m_nCursor);
      }
      break;
    case kChoosing:
      if (m_pList->m_nState != kWidgetShown) break;
      // Leaving is tested before moving, so it wins when both come in the same frame.
      if (IsPadUpTriggered(0)) {
        camp::PlaySe(camp::kSeCancel);
        m_pList->SetCursor(-1);
        m_pList->m_nState = kWidgetClosing;
        m_pList->m_nCounter = 0;
        CloseCampPanel(&m_nPanelState, &m_nPanelCounter);
        HideButtonGuide();
        m_dwState = kClosing;
      } else if (camp::Repeated(camp::kBitUp) || camp::Repeated(camp::kBitDown)) {
        const int32_t nOld = m_nCursor;
        // Adding kCampStalls - 1 keeps the sum from going negative before the remainder: from row
        // 0, (0 + 8 - 1) % 8 gives 7. Up wins when both directions repeat.
        m_nCursor = camp::Repeated(camp::kBitUp) ? (m_nCursor + kCampStalls - 1) % kCampStalls
                                                 : (m_nCursor + 1) % kCampStalls;
        if (m_nCursor != nOld) {
          camp::PlaySe(camp::kSeCursor);
          m_pList->SetCursor(m_nCursor);
          SelectHorseRow(m_nCursor);
        }
      } else if (camp::Held(camp::kBitDescription) && m_nCursor < kCampStalls) {
        // Called again in each frame the button stays held without a cursor move, and for an empty
        // stall too.
        m_pPopup->OpenFromMask11(CampStall(m_nCursor));
      }
      break;
    case kClosing:
      if (m_pList->m_nState == kWidgetHidden) {
        m_dwState = kClosed;
        return true;
      }
      break;
    default:
      // A page that is already closed answers true at once, so a caller waiting for the end is not
      // held up.
      return m_dwState == kClosed;
  }
  return false;
}

void CCampHorsePage::Layout() {
  LayoutPausePanelTrans(&m_View.m_Trans, m_nPanelState, m_nPanelCounter, 1.15f, 0.0f);
  if (m_nPanelState == kWidgetHidden || m_pRecord == nullptr) return;
  BuildHorseInfoPanel(GetUiCommonResources(), &m_View.m_Body, *m_pRecord, kPanelX, kPanelY, kCampHorsePanelNoMarker);
}

void CCampHorsePage::Draw() {
  if (m_nPanelState != kWidgetHidden && m_pRecord != nullptr) m_View.Draw();
}
