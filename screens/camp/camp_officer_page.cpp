/*
 * Drives the officer page of the camp: choosing an officer on a ring, a sub-menu, and four
 * sub-screens for weapons, skills, movies and voices. UpdateOfficerPage steps the screen named by
 * m_dwSubState; a screen that is done has put its successor in m_dwNext, and SwitchSubScreen opens
 * that one. UpdateWidgets then loads, moves and turns the officer's 3D model and lays out the
 * panels, and Draw queues them. The screens share m_dwOfficer, the model state and the routine's
 * list and command widgets. OpenOfficerPage comes before the rest, EnterOfficerPage starts a
 * visit, and CloseOfficerPage ends the model scene.
 */
#include "screens/camp/camp_officer_page.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "actor/interface_act_mgr.h"
#include "app/input/input_system.h"
#include "app/save/game_data.h"
#include "platform/os.h"
#include "screens/camp/camp_bank_switch.h"
#include "screens/camp/camp_input.h"
#include "screens/camp/camp_list.h"
#include "screens/camp/camp_routine.h"
#include "screens/screen_helpers.h"
#include "screens/story/charasel_lists.h"
#include "ui/atlases/camp_atlas.h"
#include "ui/draw/icon_setters.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/draw/window_frames.h"
#include "ui/panels/info_rows.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/text/glyph_text.h"
#include "ui/widgets/button_guide.h"
#include "ui/widgets/widget_cycle.h"

namespace {

constexpr uint32_t kKeyPageDown = 0xD1, kKeyDelete = 0xD3;
constexpr uint32_t kGuideSelectOne = 56, kGuideSelectTwo = 55, kGuideMenuOne = 58, kGuideMenuTwo = 57;
constexpr float kPanelX = 896.0f, kPanelW = 384.0f, kPanelHeadY = 270.0f, kPanelHeadH = 32.0f;
constexpr float kPanelBodyY = 308.0f, kPanelBodyH = 296.0f, kPanelRowX = 912.0f, kPanelRowH = 32.0f;
constexpr float kIconX = 1152.0f, kIconY = 104.0f, kIconSize = 96.0f;
constexpr float kPi = std::numbers::pi_v<float>;
// One past the faction rows 0 to 3; it is the ring's single entry when no officer is available.
constexpr uint32_t kRingNoFaction = 4;

// Tells whether the player is still flipping through officers, so that StepModelViewer does not
// load a model for each one passed. The keys differ by screen: directions on the ring, next and
// previous on the sub-screens. The sub-menu has no officer stepping, so nothing there holds a load
// back.
bool IsScrollHeld(uint32_t dwSubState) {
  if (dwSubState == CCampOfficerPage::kSelection) {
    return camp::Held(camp::kBitUp) || camp::Held(camp::kBitDown) || camp::Held(camp::kBitLeft) ||
           camp::Held(camp::kBitRight);
  }
  if (dwSubState == CCampOfficerPage::kSubMenu) return false;
  return camp::Held(camp::kBitNext) || camp::Held(camp::kBitPrevious);
}

// The officer's record; ids of 41 or more read record 0.
S_CHARA_RECORD* OfficerRecord(uint32_t dwOfficer) {
  CGameData* pData = GetGameData();
  return pData != nullptr ? &pData->m_aCharaRecord[dwOfficer < kCharaCount ? dwOfficer : 0] : nullptr;
}

}  // namespace

void SetMenuModelOffsetX(int32_t nValue) {
  if (CInterfaceActMgr* pScene = GetInterfaceActMgr()) {
    // The clamp comes before the narrowing cast, so a large offset cannot wrap to the other side
    // in 16 bits.
    pScene->m_nOffsetX = static_cast<int16_t>(std::clamp(nValue, -640, 640));
  }
}

// One row per faction, in ring order. 41 is no officer and pads the shorter rows; the ids 0 to 40
// each appear exactly once, which is what lets BuildOfficerOrder fill the whole order array.
const uint8_t CCampOfficerPage::kFactionTable[kFactionRows][kFactionWidth] = {
    {0, 1, 2, 3, 4, 17, 18, 19, 20, 21, 22, 38, 41},
    {5, 6, 7, 8, 9, 23, 24, 25, 26, 27, 28, 29, 39},
    {10, 11, 12, 13, 14, 30, 31, 32, 33, 34, 40, 41, 41},
    {15, 16, 35, 36, 37, 41, 41, 41, 41, 41, 41, 41, 41},
};

// Indexed by officer id. It has no entry for the value 41, so a reader must rule out kOfficerNone
// first, as LayoutDataPanel does.
const uint8_t CCampOfficerPage::kAttributeTable[kCharaCount] = {1, 1, 4, 0, 4, 0, 3, 2, 0, 1, 0, 1, 1, 3,
                                                                2, 0, 1, 1, 2, 0, 0, 1, 2, 1, 4, 1, 0, 0,
                                                                1, 2, 0, 2, 1, 0, 4, 1, 2, 3, 3, 0, 2};

// --- set-up -----------------------------------------------------------------------------

void CCampOfficerPage::OpenOfficerPage(CCampRoutine* pRoutine) {
  m_pRoutine = pRoutine;
  m_Ring.m_nState = kWidgetHidden;
  m_Ring.m_nEntryCount = 0;
  m_Ring.m_byWordRow = 1;
  m_nPanelState = kWidgetHidden;
  m_nIconState = kWidgetHidden;
  m_dwOfficer = kOfficerNone;
  m_dwPanelOfficer = kOfficerNone;
  m_dwSubState = kLeft;
  InitPrimSprt(&m_Icon);
  // The weapon screen and the sound test are given the same list widget of the routine, so they
  // cannot be up together. The screens keep pointers into the routine and this page.
  m_WeaponScreen.BindWeaponScreen(this, &pRoutine->m_List, &pRoutine->m_Popup);
  m_SoundTest.BindSoundTest(pRoutine, this, &pRoutine->m_List);
  m_SkillScreen.BindSkillScreen(this);
  m_Gallery.BindMovieGallery(pRoutine, this);
  m_dwMenuCount = 0;
  std::fill(std::begin(m_adwMenuKind), std::end(m_adwMenuKind), kEntryNone);
  m_dwModelState = kModelNone;
  m_byModelVisible = m_byPanelReady = m_byLoadBlocked = 0;

  m_pScene = CreateInterfaceActMgr();
  if (m_pScene == nullptr) {
    plat::OutputDebugStringA("camp: the menu scene cannot be made; no model is shown\n");
  } else if (!m_pScene->Init()) {
    plat::OutputDebugStringA("camp: the menu scene has no model buffers; no model is shown\n");
    // A scene whose Init failed is taken down at once and the pointer cleared. The other methods
    // test that pointer, so the page goes on working without a model.
    m_pScene->Term();
    DestroyInterfaceActMgr();
    m_pScene = nullptr;
  }
}

void CCampOfficerPage::CloseOfficerPage() {
  // A sound bank job is dropped first, then the model load is waited for, and after that the scene
  // it works on is ended. Calling this with no scene, or a second time, does nothing more.
  if (IsBankJobPending()) DropCharacterBank(true);
  if (m_pScene == nullptr) return;
  m_pScene->WaitForLoad(true);
  m_pScene->Term();
  DestroyInterfaceActMgr();
  m_pScene = nullptr;
}

// Flattens the faction table into one order for stepping and gives each officer a set of flags.
// Bit n of the flags means the officer can be viewed in sub-state n: StepOfficer tests it to skip
// officers, and BuildSubMenuEntries to choose the entries. A locked officer has flags 0 and
// appears nowhere.
void CCampOfficerPage::BuildOfficerOrder() {
  const CGameData* pData = GetGameData();
  uint32_t n = 0;
  for (const auto& row : kFactionTable) {
    for (uint8_t byOfficer : row) {
      if (byOfficer < kCharaCount && n < kCharaCount) m_adwOrder[n++] = byOfficer;
    }
  }
  for (uint32_t c = 0; c < kCharaCount; ++c) {
    const S_CHARA_RECORD* pRecord = pData != nullptr ? &pData->m_aCharaRecord[c] : nullptr;
    uint32_t dwFlags = 0;
    if (pRecord != nullptr && pRecord->m_byUnlocked != 0) {
      dwFlags = kFlagsAvailable;
      // Officers 0 to 16 have movies: 17 officers with ten slots each make the gallery's 170.
      if (c <= 16) dwFlags |= kFlagMovies;
      if (pRecord->m_dwLevel >= kCharaMaxLevel) dwFlags |= kFlagVoices;
    }
    m_adwFlags[c] = dwFlags;
  }
}

uint32_t CCampOfficerPage::OfficerLevel(uint32_t dwOfficer) const {
  const S_CHARA_RECORD* pRecord = OfficerRecord(dwOfficer);
  // Without game data the level is 0, which is below the two-costume level, so the guides fall
  // back to their one-costume text.
  return pRecord != nullptr ? pRecord->m_dwLevel : 0;
}

// --- page flow --------------------------------------------------------------------------

void CCampOfficerPage::EnterOfficerPage() {
  // The order matters. In kLeft, ChangeOfficer sets the officer, costume and model state without
  // refreshing a sub-screen, and the flags must exist before the switch opens the selection, which
  // groups officers by them. The selection replaces the first officer if that one is locked.
  m_dwSubState = kLeft;
  m_dwNext = kSelection;
  m_dwMenuCursor = 0;
  m_dwOfficer = kFirstOfficer;
  BuildOfficerOrder();
  ChangeOfficer(kFirstOfficer);
  SwitchSubScreen();
}

void CCampOfficerPage::SwitchSubScreen() {
  // The screen being left is kept so that the sub-menu can put its cursor on the entry the player
  // came from.
  const uint32_t dwLeft = m_dwSubState;
  m_dwSubState = m_dwNext;
  switch (m_dwNext) {
    case kSelection:
      OpenSelection();
      break;
    case kSubMenu:
      m_dwMenuCursor = SubMenuEntryOf(dwLeft);
      OpenSubMenu();
      m_pRoutine->SetTitle(1);
      break;
    case kWeapons:
      m_WeaponScreen.OpenWeaponScreen(m_dwOfficer);
      m_pRoutine->SetTitle(2);
      ShowOfficerIcon(m_dwOfficer);
      break;
    case kSkillTree:
      m_SkillScreen.OpenSkillScreen(m_dwOfficer);
      m_pRoutine->SetTitle(3);
      ShowOfficerIcon(m_dwOfficer);
      break;
    case kMovies:
      m_Gallery.OpenMovieGallery(m_dwOfficer);
      m_pRoutine->SetTitle(4);
      ShowOfficerIcon(m_dwOfficer);
      break;
    case kVoices:
      m_SoundTest.OpenSoundTest(m_dwOfficer);
      m_pRoutine->SetTitle(5);
      ShowOfficerIcon(m_dwOfficer);
      break;
    default:
      // kLeft ends up here; UpdateOfficerPage sees it right after the switch and reports the page
      // as left in the same frame.
      m_dwSubState = kLeft;
      break;
  }
}

uint32_t CCampOfficerPage::SubMenuEntryOf(uint32_t dwSubScreen) const {
  for (uint32_t e = 0; e < m_dwMenuCount; ++e) {
    // An entry's kind plus 2 is the sub-state it opens. A screen with no entry in the menu gives
    // the first one.
    if (m_adwMenuKind[e] + 2 == dwSubScreen) return e;
  }
  return 0;
}

// Returns true once the page has been left. The panel and icon counters are stepped before the
// screens, so a screen that starts an animation here has its first step in the next update.
bool CCampOfficerPage::UpdateOfficerPage() {
  StepWidgetCycle(&m_nPanelState, &m_nPanelCounter);
  StepIcon();
  switch (m_dwSubState) {
    case kSelection:
      StepSelection();
      break;
    case kSubMenu:
      StepSubMenu();
      break;
    case kWeapons:
      if (m_WeaponScreen.UpdateWeaponScreen()) SwitchSubScreen();
      break;
    case kSkillTree:
      if (m_SkillScreen.UpdateSkillScreen()) SwitchSubScreen();
      break;
    case kMovies:
      if (m_Gallery.UpdateMovieGallery()) SwitchSubScreen();
      break;
    case kVoices:
      if (m_SoundTest.UpdateSoundTest()) {
        // The bank is of no use past the sound test; a job still running is waited for.
        if (IsBankJobPending()) DropCharacterBank(true);
        SwitchSubScreen();
      }
      break;
    default:
      return true;
  }
  return m_dwSubState == kLeft;
}

void CCampOfficerPage::LeaveOfficerPage() {
  // Leaving hides the scene but keeps it, so the next visit needs no new buffers; CloseOfficerPage
  // is what ends it. The load is stopped or waited out before the state is cleared, since a later
  // visit starts its own request from kModelNone.
  if (IsBankJobPending()) DropCharacterBank(true);
  if (m_pScene != nullptr) {
    if (m_pScene->m_nLoadState == kInterfaceLoadRunning) {
      m_pScene->WaitForLoad(false);
    }
    m_pScene->m_bShown = 0;
  }
  m_dwModelState = kModelNone;
  m_byModelVisible = 0;
  m_byPanelReady = 0;
  m_fOffset = m_fStartOffset = 0.0f;
  m_dwModelFrames = 0;
}

void CCampOfficerPage::ChangeOfficer(uint32_t dwOfficer) {
  m_dwOfficer = dwOfficer;
  // Clearing the state is the whole request for a new model: StepModelViewer sees kModelNone and
  // loads it when the gates there allow. Until then the old model is hidden.
  m_dwModelState = kModelNone;
  m_byModelVisible = 0;
  // The costume button acts on the new officer's costume even before a load starts.
  if (const S_CHARA_RECORD* pRecord = OfficerRecord(dwOfficer)) m_dwCostume = pRecord->m_dwVariant;
  switch (m_dwSubState) {
    case kSelection:
      // The data panel follows the officer on the ring. On the other screens it keeps its officer
      // until OpenSubMenu or OpenSelection sets it again.
      m_dwPanelOfficer = dwOfficer;
      if (dwOfficer >= kOfficerNone) m_nPanelState = kWidgetHidden;
      ShowSelectionGuide(true);
      break;
    case kSubMenu:
      BuildSubMenuEntries();
      break;
    case kWeapons:
      m_WeaponScreen.RefreshWeaponScreen(dwOfficer);
      ShowOfficerIcon(dwOfficer);
      break;
    case kSkillTree:
      m_SkillScreen.RefreshSkillScreen(dwOfficer);
      ShowOfficerIcon(dwOfficer);
      break;
    case kMovies:
      m_Gallery.RefreshMovieGallery(dwOfficer);
      ShowOfficerIcon(dwOfficer);
      break;
    case kVoices:
      m_SoundTest.SetSoundTestOfficer(dwOfficer);
      ShowOfficerIcon(dwOfficer);
      break;
    default:
      break;
  }
}

// True while the voice bank is loading or waiting to be released. StepModelViewer starts no model
// load during that time.
bool CCampOfficerPage::IsBankJobPending() {
  const S_BANK_SWITCH* pBank = GetBankSwitch();
  return pBank != nullptr &&
         (pBank->m_dwState == S_BANK_SWITCH::kLoading || pBank->m_dwState == S_BANK_SWITCH::kReleasePending);
}

void CCampOfficerPage::MoveModelBack() {
  // Does nothing unless a model is on show. Starting from the present offset keeps a move that is
  // turned round halfway from jumping.
  if (m_byModelVisible == 0 || m_dwModelState < kModelCentred) return;
  m_dwModelState = kModelMovingBack;
  m_dwModelFrames = 0;
  m_fStartOffset = m_fOffset;
}

uint32_t CCampOfficerPage::StepOfficer(bool bForward) const {
  // Walks the order from the current officer, with wrapping, to the next one whose flags allow the
  // current screen. The loop ends at 40 steps and so never lands on the start; if nobody else
  // qualifies the officer stays the same.
  uint32_t dwPlace = 0;
  while (dwPlace < kCharaCount && m_adwOrder[dwPlace] != m_dwOfficer) ++dwPlace;
  if (dwPlace == kCharaCount) return m_dwOfficer;
  // Shifting a 32-bit value by 32 or more is undefined, so such a state gets an empty mask and
  // matches nobody.
  const uint32_t dwBit = m_dwSubState < 32 ? 1u << m_dwSubState : 0;
  for (uint32_t k = 1; k < kCharaCount; ++k) {
    // Adding the count before subtracting keeps the unsigned sum from going below zero: one step
    // back from place 0 is (0 + 41 - 1) % 41 = 40.
    const uint32_t p = bForward ? (dwPlace + k) % kCharaCount : (dwPlace + kCharaCount - k) % kCharaCount;
    const uint32_t c = m_adwOrder[p];
    if (c < kCharaCount && (m_adwFlags[c] & dwBit) != 0) return c;
  }
  return m_dwOfficer;
}

bool CCampOfficerPage::StepOfficerOnInput() {
  if (!camp::Repeated(camp::kBitPrevious) && !camp::Repeated(camp::kBitNext)) return false;
  const uint32_t dwOfficer = StepOfficer(camp::Repeated(camp::kBitNext));
  if (dwOfficer != m_dwOfficer) {
    camp::PlaySe(camp::kSeCursor);
    ChangeOfficer(dwOfficer);
  }
  // True even when no other officer was found: the key press is used up, and the gallery then
  // skips its own cursor keys for this frame. If both keys repeat at once, next wins.
  return true;
}

void CCampOfficerPage::LeaveToSubMenu() {
  // Names the next screen but does not switch. The calling screen plays its closing animation
  // first, and its update returning true lets UpdateOfficerPage do the switch.
  HideButtonGuide();
  CloseOfficerIcon();
  m_dwNext = kSubMenu;
}

void CCampOfficerPage::ShowOfficerIcon(uint32_t dwOfficer) {
  if (dwOfficer >= kOfficerNone) {
    m_nIconState = kWidgetHidden;
    return;
  }
  SetCharaIconSprite(GetUiCommonResources(), &m_Icon, static_cast<int32_t>(dwOfficer), kIconX, kIconY, kIconSize,
                     kIconSize);
  // The fade-in starts just from hidden, so stepping through officers swaps the picture without
  // the icon blinking out and in.
  if (m_nIconState == kWidgetHidden) {
    m_nIconState = kWidgetOpening;
    m_nIconCounter = 0;
  }
}

void CCampOfficerPage::CloseOfficerIcon() {
  if (m_nIconState == kWidgetHidden || m_nIconState == kWidgetClosing) return;
  m_nIconState = kWidgetClosing;
  m_nIconCounter = 0;
}

void CCampOfficerPage::StepIcon() {
  if (m_nIconState == kWidgetOpening) {
    if (++m_nIconCounter > kWidgetOpenFrames) m_nIconState = kWidgetShown;
  } else if (m_nIconState == kWidgetClosing) {
    if (++m_nIconCounter > kWidgetCloseFrames) m_nIconState = kWidgetHidden;
  }
}

void CCampOfficerPage::ShowSelectionGuide(bool bAtOnce) {
  if (CButtonGuide* pGuide = GetButtonGuide()) {
    pGuide->Show(OfficerLevel(m_dwOfficer) >= kTwoCostumeLevel ? kGuideSelectTwo : kGuideSelectOne, bAtOnce);
  }
}

// --- selection ----------------------------------------------------------------------------

void CCampOfficerPage::OpenSelection() {
  // Groups: the faction rows with an available officer, in row order, each with its
  // available officers in row order.
  m_nGroups = 0;
  m_nGroup = 0;
  int32_t nPlace = 0;
  bool bFound = false;
  for (int32_t r = 0; r < kFactionRows; ++r) {
    int32_t n = 0;
    for (uint8_t byOfficer : kFactionTable[r]) {
      // Empty rows make no group: n stays 0 and the same group slot is filled by the next row. If
      // just rows 0 and 2 have officers, they become groups 0 and 1, and m_anGroupRow holds 0 and
      // 2 for the ring.
      if (byOfficer < kCharaCount && m_adwFlags[byOfficer] != 0) {
        m_aanGroupOfficer[m_nGroups][n] = byOfficer;
        if (byOfficer == m_dwOfficer) {
          bFound = true;
          m_nGroup = m_nGroups;
          nPlace = n;
        }
        ++n;
      }
    }
    if (n == 0) continue;
    m_anGroupRow[m_nGroups] = r;
    m_anGroupSize[m_nGroups] = n;
    m_anPlace[m_nGroups] = 0;
    ++m_nGroups;
  }
  m_Ring.m_nEntryCount = 0;
  m_Ring.m_byWordRow = 1;
  if (m_nGroups == 0) {
    // Nobody to look at: an empty ring, no panel; only back leaves.
    plat::OutputDebugStringA("camp: no officer is available; only back leaves the page\n");
    const int32_t nNone = static_cast<int32_t>(kRingNoFaction);
    m_Ring.SetEntries(&nNone, 1);
    m_dwOfficer = m_dwPanelOfficer = kOfficerNone;
    m_nPanelState = kWidgetHidden;
  } else {
    // The officer of the last visit or the default may be locked. The first officer of the first
    // group then takes the place, so the ring and panel agree on somebody who can be viewed.
    if (!bFound) {
      m_nGroup = 0;
      nPlace = 0;
      m_dwOfficer = m_dwPanelOfficer = static_cast<uint32_t>(m_aanGroupOfficer[0][0]);
    }
    m_anPlace[m_nGroup] = nPlace;
    for (int32_t g = 0; g < m_nGroups; ++g) {
      m_Ring.AddEntry(m_anGroupRow[g], m_aanGroupOfficer[g], m_anGroupSize[g]);
    }
    m_dwPanelOfficer = m_dwOfficer;
    OpenCampPanel(&m_nPanelState, &m_nPanelCounter);
  }
  // Setup comes after the entries are in, as it is given a place and a group among them.
  m_Ring.Setup(m_anPlace[m_nGroup], m_nGroup);
  m_dwSelState = kSelOpening;
  m_byPanelReady = 1;
  ShowSelectionGuide(false);
}

// Waits on the ring's own animation, which UpdateWidgets advances, and takes input only while the
// ring is fully shown. Decide and back both close the ring first; the screen changes when it is
// hidden.
void CCampOfficerPage::StepSelection() {
  switch (m_dwSelState) {
    case kSelOpening:
      if (m_Ring.m_nState == kWidgetShown) m_dwSelState = kSelChoosing;
      return;
    case kSelClosing:
      if (m_Ring.m_nState == kWidgetHidden) SwitchSubScreen();
      return;
    default:
      break;
  }
  if (m_Ring.m_nState != kWidgetShown) return;
  auto closeRing = [this] {
    m_Ring.m_nState = kWidgetClosing;
    m_Ring.m_nCounter = 0;
    HideButtonGuide();
    m_dwSelState = kSelClosing;
  };
  // Decide needs an officer, but back is accepted on an empty ring too, or the player could not
  // get out.
  if (camp::Pressed(camp::kBitDecide) && m_nGroups > 0) {
    camp::PlaySe(camp::kSeDecide);
    closeRing();
    // The data panel is left up here because the sub-menu shows the same one; backing out of the
    // page closes it.
    m_dwNext = kSubMenu;
  } else if (IsPadUpTriggered(0)) {
    camp::PlaySe(camp::kSeCancel);
    closeRing();
    CloseCampPanel(&m_nPanelState, &m_nPanelCounter);
    m_dwNext = kLeft;
  } else if (m_nGroups == 0) {
    // Nothing to turn to.
  } else if (camp::Held(camp::kBitUp) || camp::Held(camp::kBitDown)) {
    // Groups wrap: with three groups, up from 0 gives (0 - 1 + 3) % 3 = 2. Each group keeps its
    // own place, so coming back to a faction finds the officer last chosen there.
    m_nGroup = camp::Held(camp::kBitUp) ? (m_nGroup - 1 + m_nGroups) % m_nGroups : (m_nGroup + 1) % m_nGroups;
    m_Ring.SetCursor(m_nGroup, m_anPlace[m_nGroup]);
    camp::PlaySe(camp::kSeOpen);
    ChangeOfficer(static_cast<uint32_t>(m_aanGroupOfficer[m_nGroup][m_anPlace[m_nGroup]]));
  } else if (camp::Repeated(camp::kBitLeft) || camp::Repeated(camp::kBitRight)) {
    const int32_t nOld = m_anPlace[m_nGroup];
    // Within a group the cursor stops at the ends. Pressing left at place 0 gives 0 again, and the
    // test below then skips the sound and the model reload.
    const int32_t nNew = std::clamp(nOld + (camp::Repeated(camp::kBitLeft) ? -1 : 1), 0, m_anGroupSize[m_nGroup] - 1);
    if (nNew != nOld) {
      m_anPlace[m_nGroup] = nNew;
      m_Ring.SetCursor(m_nGroup, nNew);
      camp::PlaySe(camp::kSeCursor);
      ChangeOfficer(static_cast<uint32_t>(m_aanGroupOfficer[m_nGroup][nNew]));
    }
  }
}

// --- sub-menu -----------------------------------------------------------------------------

void CCampOfficerPage::BuildSubMenuEntries() {
  const uint32_t dwFlags = m_dwOfficer < kCharaCount ? m_adwFlags[m_dwOfficer] : 0;
  m_dwMenuCount = 0;
  std::fill(std::begin(m_adwMenuKind), std::end(m_adwMenuKind), kEntryNone);
  for (uint32_t k = kEntryWeapons; k <= kEntryVoices; ++k) {
    // The entries close up: an officer without movies gets voices directly after the skill tree,
    // so a cursor position means nothing without m_adwMenuKind.
    if ((dwFlags & (1u << (k + 2))) != 0) m_adwMenuKind[m_dwMenuCount++] = k;
  }
  CCommand& command = m_pRoutine->m_Command;
  command.m_nItemCount = static_cast<int32_t>(m_dwMenuCount);
  for (uint32_t e = 0; e < m_dwMenuCount; ++e) {
    S_COMMAND_ITEM& item = command.m_aItem[e];
    item = S_COMMAND_ITEM{};
    item.m_nId = static_cast<int32_t>(m_adwMenuKind[e] + 3);
    item.m_fLabelWidth = item.m_fHighlightWidth = command.m_fLabelWidth;
    item.m_byEnabled = 1;
  }
  // Another officer may have fewer entries than the cursor was set for; the cursor then goes to
  // the first one.
  if (m_dwMenuCursor >= m_dwMenuCount) m_dwMenuCursor = 0;
}

void CCampOfficerPage::OpenSubMenu() {
  BuildSubMenuEntries();
  CCommand& command = m_pRoutine->m_Command;
  // The menu opens without a cursor. StepSubMenu sets it from m_dwMenuCursor once the widget is
  // shown.
  command.m_anCursor[0] = command.m_anCursor[1] = CCommand::kNoCursor;
  command.m_nState = kWidgetOpening;
  // Back from a sub-screen the data panel and the model return with the menu.
  m_dwPanelOfficer = m_dwOfficer;
  if (m_dwOfficer < kOfficerNone) OpenCampPanel(&m_nPanelState, &m_nPanelCounter);
  m_byPanelReady = 1;
  m_dwSelState = kMenuOpening;
  if (CButtonGuide* pGuide = GetButtonGuide()) {
    pGuide->Show(OfficerLevel(m_dwOfficer) >= kTwoCostumeLevel ? kGuideMenuTwo : kGuideMenuOne, false);
  }
}

void CCampOfficerPage::StepSubMenu() {
  CCommand& command = m_pRoutine->m_Command;
  // m_dwSelState is shared with the selection screen, so each of the two sets its own opening
  // value when it opens.
  switch (m_dwSelState) {
    case kMenuOpening:
      if (command.m_nState == kWidgetShown) {
        command.SetCursor(0, static_cast<int32_t>(m_dwMenuCursor));
        m_dwSelState = kMenuChoosing;
      }
      return;
    case kMenuClosing:
      if (command.m_nState == kWidgetHidden) {
        // Set before the switch, because going back to the selection writes its own opening state
        // into the same variable and must have the last word.
        m_dwSelState = kMenuDone;
        SwitchSubScreen();
      }
      return;
    case kMenuChoosing:
      break;
    default:
      return;
  }
  if (command.m_nState != kWidgetShown) return;
  if (camp::Pressed(camp::kBitDecide) && m_dwMenuCount > 0) {
    const uint32_t dwKind = m_adwMenuKind[m_dwMenuCursor];
    camp::PlaySe(camp::kSeDecide);
    command.m_nState = kWidgetClosing;
    CloseCampPanel(&m_nPanelState, &m_nPanelCounter);
    HideButtonGuide();
    m_dwNext = dwKind + 2;
    // The sound test wants the model at the side, so the move starts while the menu is closing. A
    // model still loading is not moved; StepModelViewer puts it aside when it arrives.
    if (m_dwNext == kVoices && m_byModelVisible != 0 && m_dwModelState >= kModelCentred) {
      m_dwModelState = kModelMovingAside;
      m_dwModelFrames = 0;
      m_fStartOffset = m_fOffset;
    }
    m_dwSelState = kMenuClosing;
  } else if (IsPadUpTriggered(0)) {
    camp::PlaySe(camp::kSeCancel);
    command.SetCursor(0, CCommand::kNoCursor);
    command.m_nState = kWidgetClosing;
    // Unlike decide, back leaves the data panel open, since the selection shows it as well.
    HideButtonGuide();
    m_dwNext = kSelection;
    m_dwSelState = kMenuClosing;
  } else if ((camp::Repeated(camp::kBitUp) || camp::Repeated(camp::kBitDown)) && m_dwMenuCount > 0) {
    m_dwMenuCursor = camp::Repeated(camp::kBitUp) ? (m_dwMenuCursor + m_dwMenuCount - 1) % m_dwMenuCount
                                                  : (m_dwMenuCursor + 1) % m_dwMenuCount;
    command.SetCursor(0, static_cast<int32_t>(m_dwMenuCursor));
    camp::PlaySe(camp::kSeCursor);
  }
}

// --- widgets ------------------------------------------------------------------------------

float CCampOfficerPage::GetModelOffset(uint32_t dwState, float fStart, uint32_t dwFrames) {
  // A straight-line move, with t held at 1 so that extra frames cannot overshoot. Moving aside
  // from 0, half the frames give half of kModelAsideOffset; moving back from that point, half the
  // frames give a quarter of it.
  const float t = std::min(1.0f, static_cast<float>(dwFrames) / static_cast<float>(kModelMoveFrames));
  switch (dwState) {
    case kModelAside:
      return kModelAsideOffset;
    case kModelMovingAside:
      return fStart + (kModelAsideOffset - fStart) * t;
    case kModelMovingBack:
      return fStart - fStart * t;
    default:
      return 0.0f;
  }
}

void CCampOfficerPage::StepModelViewer() {
  if (m_pScene == nullptr) return;
  S_CHARA_RECORD* pRecord = OfficerRecord(m_dwOfficer);
  // A load starts when no model is wanted yet, nothing blocks it and the player has stopped
  // scrolling. The gallery sets the block while it takes the scene down, and a bank job has to
  // finish first.
  if (m_dwModelState == kModelNone && m_byLoadBlocked == 0 && !IsBankJobPending() && m_dwSubState != kLeft &&
      m_dwOfficer < kOfficerNone && !IsScrollHeld(m_dwSubState)) {
    m_pScene->RequestModelLoad(static_cast<int32_t>(m_dwOfficer));
    m_dwModelState = kModelLoading;
    m_dwCostume = pRecord != nullptr ? pRecord->m_dwVariant : 0;
    m_fAngle = 0.0f;
  }
  if (m_dwModelState == kModelLoading && m_pScene->m_nLoadState == kInterfaceLoadDone) {
    // The costume is set before the actor is spawned. It may have changed since the request,
    // because the costume button works while the model is loading.
    m_pScene->m_nVariant = m_dwCostume;
    m_pScene->SpawnLoadedActor();
    // True also while the menu is still closing towards the sound test. The load was then too late
    // for the sliding move, so the model appears at the side straight away.
    const bool bSoundTestUp = (m_dwSubState == kVoices && m_SoundTest.m_dwState < CCampSoundTest::kClosing) ||
                              (m_dwSubState == kSubMenu && m_dwSelState == kMenuClosing && m_dwNext == kVoices);
    m_dwModelState = bSoundTestUp ? kModelAside : kModelCentred;
    m_byModelVisible = 0;
  }
  if (m_dwModelState == kModelMovingAside || m_dwModelState == kModelMovingBack) {
    ++m_dwModelFrames;
    m_fOffset = GetModelOffset(m_dwModelState, m_fStartOffset, m_dwModelFrames);
    if (m_dwModelFrames >= static_cast<uint32_t>(kModelMoveFrames)) {
      m_dwModelState = m_dwModelState == kModelMovingAside ? kModelAside : kModelCentred;
    }
  } else if (m_dwModelState >= kModelCentred) {
    // At rest the start and the frame count do not matter: the result is the side offset for
    // kModelAside and 0 for the centre.
    m_fOffset = GetModelOffset(m_dwModelState, m_fStartOffset, 0);
  }
  if ((m_dwSubState == kSelection || m_dwSubState == kSubMenu) && m_dwModelState >= kModelCentred) {
    const uint64_t qwStick = GetInputRecord(0).cameraX;
    // The stick value is limited before it is narrowed to a byte; 256 would otherwise turn into 0,
    // the opposite end.
    m_fAngle = StepCharaSelYaw(m_fAngle, static_cast<uint8_t>(std::min<uint64_t>(qwStick, 255)),
                               IsKeyDown(kKeyPageDown), IsKeyDown(kKeyDelete));
  }
  if ((m_dwSubState == kSelection || m_dwSubState == kSubMenu) && camp::Pressed(camp::kBitCostume) &&
      pRecord != nullptr && m_dwOfficer < kOfficerNone) {
    const uint32_t n = pRecord->m_dwLevel >= kTwoCostumeLevel ? 2 : 1;
    // With two costumes this toggles between 0 and 1. With one it gives (c + 1) % 1 = 0, so
    // nothing happens unless a stored 1 has to go back to 0.
    const uint32_t dwCostume = (m_dwCostume + 1) % n;
    if (dwCostume != m_dwCostume) {
      m_dwCostume = dwCostume;
      camp::PlaySe(camp::kSeDecide);
      // Written to the officer's record, so the data panel and the next load of this officer pick
      // it up.
      pRecord->m_dwVariant = dwCostume;
    }
  }
  // Screens hide the model through this flag without dropping it. The model state is kept, so
  // raising the flag again shows the same model with no new load.
  if (m_byPanelReady == 0) {
    m_byModelVisible = 0;
  } else if (m_dwModelState >= kModelCentred) {
    m_byModelVisible = 1;
  }
  m_pScene->m_bShown = m_byModelVisible;
  SetMenuModelOffsetX(static_cast<int32_t>(std::lround(m_fOffset)));
  // The scene's per-frame angle word: the model's turn, in radians.
  m_pScene->m_fMotionStep = m_fAngle;
  m_pScene->m_nVariant = m_dwCostume;
  m_pScene->Update();
}

// The model goes first, as it may change the costume in the record that LayoutDataPanel reads
// afterwards.
void CCampOfficerPage::UpdateWidgets() {
  StepModelViewer();
  if (m_nIconState != kWidgetHidden) {
    float fAlpha = 255.0f;
    if (m_nIconState == kWidgetOpening) fAlpha = static_cast<float>(m_nIconCounter) / 12.0f * 255.0f;
    if (m_nIconState == kWidgetClosing) fAlpha = (1.0f - static_cast<float>(m_nIconCounter) / 8.0f) * 255.0f;
    // Opening at counter 6 gives 127. StepIcon can count past the divisors 12 and 8, and the clamp
    // keeps the alpha in range; a negative float must not reach the unsigned cast.
    m_Icon.m_dwColor = ui_prim::WithAlpha(0xFFFFFFu, static_cast<uint32_t>(std::clamp(fAlpha, 0.0f, 255.0f)));
  }
  if (m_Ring.m_nState != kWidgetHidden) m_Ring.Update();
  LayoutDataPanel();
  m_WeaponScreen.Layout();
  m_SkillScreen.Layout();
  m_Gallery.Layout();
}

void CCampOfficerPage::LayoutDataPanel() {
  // The transform is set before the early returns below, so it matches the panel state even when
  // the contents are not rebuilt. Opening at counter 6 gives about 0.71 of the width, 1.03 of the
  // height and a shift of about 19.
  if (m_nPanelState == kWidgetOpening) {
    const float p = std::sin(static_cast<float>(m_nPanelCounter) / 12.0f * kPi / 2.0f);
    m_Panel.m_Trans.m_dwEnable = 1;
    m_Panel.m_Trans.m_fScaleX = p;
    m_Panel.m_Trans.m_fScaleY = 1.0f + 0.1f * (1.0f - p);
    m_Panel.m_Trans.m_fOffsetX = 64.0f * (1.0f - p);
    m_Panel.m_Trans.m_fOffsetY = 0.0f;
  } else if (m_nPanelState == kWidgetClosing) {
    const float afOffset[2] = {-32.0f, 0.0f};
    SetTransZoomToTarget(&m_Panel.m_Trans, afOffset, m_nPanelCounter, kWidgetCloseFrames, 0.0f, 1.0f);
  } else {
    m_Panel.m_Trans.m_dwEnable = 0;
    m_Panel.m_Trans.m_fScaleX = m_Panel.m_Trans.m_fScaleY = 1.0f;
    m_Panel.m_Trans.m_fOffsetX = m_Panel.m_Trans.m_fOffsetY = 0.0f;
  }
  m_Panel.m_TransEnd.m_dwEnable = 0;
  if (m_nPanelState == kWidgetHidden || m_dwPanelOfficer >= kOfficerNone) return;
  const S_CHARA_RECORD* pRecord = OfficerRecord(m_dwPanelOfficer);
  if (pRecord == nullptr) return;
  const CUiCommonResources* pHolder = GetUiCommonResources();
  S_CAMP_OFFICER_PANEL& panel = m_Panel.m_Body;
  BuildSoftBoxQuads(pHolder, panel.m_aFrame[0].m_aQuad, kPanelX, kPanelHeadY, kPanelW, kPanelHeadH, 48.0f, 48.0f);
  BuildSoftBoxQuads(pHolder, panel.m_aFrame[1].m_aQuad, kPanelX, kPanelBodyY, kPanelW, kPanelBodyH, 48.0f, 48.0f);
  SetCharaIconSprite(pHolder, &panel.m_Icon, static_cast<int32_t>(m_dwPanelOfficer), kPanelRowX, kPanelHeadY - 12.0f,
                     48.0f, 48.0f);
  ui_prim::Show(&panel.m_Icon.m_Prim);
  // The limited level serves both the number shown and the experience threshold, so the threshold
  // is not asked for a level above the maximum.
  const uint32_t dwLevel = std::min(pRecord->m_dwLevel, kCharaMaxLevel);
  BuildLevelText(pHolder, panel.m_aLevel, static_cast<int32_t>(dwLevel), kPanelRowX + 64.0f, kPanelHeadY, 20.0f,
                 32.0f, 255);
  const int32_t nCostumes = pRecord->m_dwLevel >= kTwoCostumeLevel ? 2 : 1;
  BuildIconGridSprites(pHolder, panel.m_aCostume, kPanelX + kPanelW - 16.0f, kPanelHeadY, nCostumes,
                       static_cast<int32_t>(std::min<uint32_t>(pRecord->m_dwVariant, 1)));
  // Row 0 starts at 308 + 4 = 312 and row 7 at 536, ending at 568, inside the body that reaches
  // down to 604.
  auto rowY = [](int32_t r) { return kPanelBodyY + 4.0f + kPanelRowH * static_cast<float>(r); };
  BuildInfoRowIcon0(pHolder, &panel.m_Rank.m_Head, kPanelRowX, rowY(0), static_cast<int32_t>(pRecord->m_dwGrowthIndex));
  // Limited to five digits, and the last row's number to eight, before the casts to signed.
  BuildInfoRowRatio(pHolder, &panel.m_Experience.m_Head, kPanelRowX, rowY(1),
                    static_cast<int32_t>(std::min<uint32_t>(pRecord->m_dwExperience, 99999)),
                    static_cast<int32_t>(GetExperienceThreshold(dwLevel)));
  const S_STAT_BLOCK stats = ComputeCharaStats(*pRecord);
  BuildInfoRowValue2(pHolder, &panel.m_aStat[0].m_Head, kPanelRowX, rowY(2), static_cast<int32_t>(stats.dwStat[0]));
  BuildInfoRowValue3(pHolder, &panel.m_aStat[1].m_Head, kPanelRowX, rowY(3), static_cast<int32_t>(stats.dwStat[1]));
  BuildInfoRowValue4(pHolder, &panel.m_aStat[2].m_Head, kPanelRowX, rowY(4), static_cast<int32_t>(stats.dwStat[2]));
  BuildInfoRowValue5(pHolder, &panel.m_aStat[3].m_Head, kPanelRowX, rowY(5), static_cast<int32_t>(stats.dwStat[3]));
  BuildInfoRowIcon8(pHolder, panel.m_aAttribute, kPanelRowX, rowY(6), kAttributeTable[m_dwPanelOfficer]);
  BuildInfoRowNumber(pHolder, &panel.m_BattleWord.m_Head, kPanelRowX, rowY(7),
                     static_cast<int32_t>(std::min<uint32_t>(pRecord->m_dwBattleWord, 99999999)));
}

void CCampOfficerPage::Draw() {
  // The model is drawn first and the officer icon queued last, with the ring, panel and
  // sub-screens between them.
  if (m_pScene != nullptr && m_byModelVisible != 0) m_pScene->Draw();
  m_Ring.Draw();
  if (m_nPanelState != kWidgetHidden && m_dwPanelOfficer < kOfficerNone) {
    camp::Queue(PrimHeader(&m_Panel.m_Trans), sizeof(m_Panel));
  }
  // The second test keeps the list and the screen drawn when the sub-state is no longer kWeapons
  // but the weapon screen has not reached its closed state.
  if (m_dwSubState == kWeapons || m_WeaponScreen.m_dwState != CCampWeaponScreen::kClosed) {
    m_pRoutine->m_List.Draw();
    m_WeaponScreen.Draw();
  }
  m_SkillScreen.Draw();
  m_Gallery.Draw();
  // The sound test shows its entries through the shared list, so the page draws that list for it.
  if (m_SoundTest.m_dwState != CCampSoundTest::kClosed) m_pRoutine->m_List.Draw();
  if (m_nIconState != kWidgetHidden) camp::Queue(PrimHeader(&m_Icon), sizeof(CPrimSprt));
}
