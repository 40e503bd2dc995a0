/*
 * Shows an officer's weapon slots in the shared camp list and keeps an information panel in step
 * with the row under the cursor. List and panel animate separately: the list's state drives
 * m_dwState, while the panel has its own state and counter, stepped at the start of each update.
 * Row changes go through SelectWeaponRow, which points m_pSlot into the officer's record for
 * Layout and Draw to read. BindWeaponScreen must run before the screen is opened, since page, list
 * and popup are used without a check.
 */
#include "screens/camp/camp_weapon_screen.h"

#include "app/save/game_data.h"
#include "screens/camp/camp_horse_page.h"
#include "screens/camp/camp_input.h"
#include "screens/camp/camp_list.h"
#include "screens/camp/camp_officer_page.h"
#include "screens/camp/camp_routine.h"
#include "screens/screen_helpers.h"
#include "ui/atlases/camp_atlas.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/panels/bit_list_popup.h"
#include "ui/panels/info_panels.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/widgets/button_guide.h"
#include "ui/widgets/widget_cycle.h"

namespace {

// The officer's record; ids of 41 or more read record 0.
S_CHARA_RECORD* CampOfficerRecord(uint32_t dwOfficer) {
  CGameData* pData = GetGameData();
  return pData != nullptr ? &pData->m_aCharaRecord[dwOfficer < kCharaCount ? dwOfficer : 0] : nullptr;
}

}  // namespace

void CCampWeaponScreen::BindWeaponScreen(CCampOfficerPage* pPage, CCampList* pList, CBitListPopup* pPopup) {
  m_pPage = pPage;
  m_pList = pList;
  m_pPopup = pPopup;
  m_dwState = kClosed;
  m_dwOfficer = kCharaNone;
  m_nCursor = 0;
  m_nPanelState = kWidgetHidden;
  m_nPanelCounter = 0;
  m_pSlot = nullptr;
}

void CCampWeaponScreen::OpenWeaponScreen(uint32_t dwOfficer) {
  m_dwState = kOpening;
  // Makes RefreshWeaponScreen see a list that is not shown, so it leaves it hidden and the opening
  // can start below.
  m_pList->m_nState = kWidgetHidden;
  RefreshWeaponScreen(dwOfficer);
  m_pList->m_nState = kWidgetOpening;
  m_pList->m_nCounter = 0;
  camp::PlaySe(camp::kSeOpen);
  m_pPage->m_byPanelReady = 0;
  m_pPage->m_byModelVisible = 0;
  m_pPage->m_byLoadBlocked = 0;
  if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->Show(kGuideText, false);
}

void CCampWeaponScreen::RefreshWeaponScreen(uint32_t dwOfficer) {
  m_dwOfficer = dwOfficer;
  m_nCursor = 0;
  // Read before the state is overwritten; a list in the middle of a scroll counts as shown.
  const bool bShown = m_pList->m_nState == kWidgetShown || m_pList->m_nState == CListPlate::kScrolling;
  m_pList->m_nState = kWidgetHidden;
  m_pList->SetupCampList(CCampList::kKindWeapons, kSlots, 0);
  m_pList->m_dwOfficer = dwOfficer;
  m_pList->SetCursor(0);
  if (bShown) m_pList->m_nState = kWidgetShown;
  SelectWeaponRow(0);
}

void CCampWeaponScreen::SelectWeaponRow(int32_t nRow) {
  S_CHARA_RECORD* pRecord = CampOfficerRecord(m_dwOfficer);
  // A row outside 0 to 7 falls back to slot 0, which keeps the index inside the record.
  const uint32_t dwRow = nRow >= 0 && nRow < kSlots ? static_cast<uint32_t>(nRow) : 0;
  if (pRecord != nullptr && pRecord->m_weaponSlots[dwRow].m_dwWeaponId < kWeaponIdEmpty) {
    // Points at the live slot, not a copy. The mark beside it is worked out only here, so it holds
    // for the moment of selection.
    m_pSlot = &pRecord->m_weaponSlots[dwRow];
    m_byEquipped = pRecord->m_dwCurrentSlot == dwRow ? 1 : 0;
    OpenCampPanel(&m_nPanelState, &m_nPanelCounter);
  } else {
    CloseWeaponPanel();
  }
}

// Leaves m_pSlot set, so the panel goes on showing the last weapon while it closes.
void CCampWeaponScreen::CloseWeaponPanel() { CloseCampPanel(&m_nPanelState, &m_nPanelCounter); }

bool CCampWeaponScreen::UpdateWeaponScreen() {
  StepCampPanel(&m_nPanelState, &m_nPanelCounter);
  switch (m_dwState) {
    case kOpening:
      if (m_pList->m_nState == kWidgetShown) m_dwState = kChoosing;
      break;
    case kChoosing:
      if (m_pList->m_nState != kWidgetShown) break;
      if (camp::Pressed(camp::kBitCancel)) {
        camp::PlaySe(camp::kSeCancel);
        m_pList->SetCursor(-1);
        m_pList->m_nState = kWidgetClosing;
        m_pList->m_nCounter = 0;
        CloseWeaponPanel();
        m_dwState = kClosing;
        m_pPage->LeaveToSubMenu();
      } else if (m_pPage->StepOfficerOnInput()) {
        // another officer's page (the same screen)
      } else if (camp::Repeated(camp::kBitUp) || camp::Repeated(camp::kBitDown)) {
        const int32_t nOld = m_nCursor;
        // Wraps at both ends: up from slot 0 gives (0 + 7) % 8 = 7, down from slot 7 gives 0.
        m_nCursor = camp::Repeated(camp::kBitUp) ? (m_nCursor + kSlots - 1) % kSlots : (m_nCursor + 1) % kSlots;
        if (m_nCursor != nOld) {
          camp::PlaySe(camp::kSeCursor);
          m_pList->SetCursor(m_nCursor);
          SelectWeaponRow(m_nCursor);
        }
      } else if (camp::Held(camp::kBitDescription) && m_nCursor < kSlots) {
        if (S_CHARA_RECORD* pRecord = CampOfficerRecord(m_dwOfficer)) {
          m_pPopup->OpenFromMask10(&pRecord->m_weaponSlots[m_nCursor]);
        }
      }
      break;
    case kClosing:
      // Only the list is waited for; the panel's own closing does not hold the screen open.
      if (m_pList->m_nState == kWidgetHidden) {
        m_dwState = kClosed;
        return true;
      }
      break;
    default:
      return true;
  }
  return false;
}

void CCampWeaponScreen::Layout() {
  LayoutPausePanelTrans(&m_View.m_Trans, m_nPanelState, m_nPanelCounter, 1.15f, 0.0f);
  if (m_nPanelState == kWidgetHidden || m_pSlot == nullptr) return;
  // Weapons above 122 have no picture: their entries would be the movie thumbnails.
  const S_UI_ATLAS_ENTRY* pPicture = GetCampWeaponPicture(m_pSlot->m_dwWeaponId);
  // The builder takes a picture entry in every case, so a weapon without one is given the first
  // weapon's, and that picture is hidden once the panel is built.
  BuildWeaponInfoPanel(GetUiCommonResources(), &m_View.m_Body, *m_pSlot,
                       pPicture != nullptr ? *pPicture : g_CampAtlas[kCampAtlasWeaponFirst], kPanelX, kPanelY,
                       m_byEquipped != 0, GetCampTexturePack());
  if (pPicture == nullptr) ui_prim::Hide(&m_View.m_Body.m_Picture.m_Prim);
}

void CCampWeaponScreen::Draw() {
  if (m_nPanelState != kWidgetHidden && m_pSlot != nullptr) m_View.Draw();
}
