/*
 * Steps a grid cursor over one officer's skill tree as a small state machine on top of m_Panel.
 * UpdateSkillScreen steps the panel first and reads the panel's state to pass from opening to
 * choosing and from closing to closed, so input counts only while the panel is shown or scrolling
 * freely. The position has two forms, column and row for the keys and m_afScroll for the stick,
 * and is converted where one hands over to the other. BindSkillScreen has to come first, as
 * opening writes through m_pPage.
 */
#include "screens/camp/camp_skill_screen.h"

#include "app/input/input_system.h"
#include "app/save/game_data.h"
#include "screens/camp/camp_input.h"
#include "screens/camp/camp_officer_page.h"
#include "screens/screen_helpers.h"
#include "screens/skilltree/skill_tree_data.h"
#include "ui/widgets/button_guide.h"

namespace {

constexpr uint64_t kSkStickRest = 127;

}  // namespace

void CCampSkillScreen::BindSkillScreen(CCampOfficerPage* pPage) {
  m_pPage = pPage;
  m_dwState = kClosed;
  m_dwOfficer = kCharaNone;
  m_dwColumn = m_dwRow = 0;
  m_dwZoom = 0;
  m_afScroll[0] = m_afScroll[1] = 0.0f;
  m_dwRest = 0;
  m_Panel.Init();
}

uint64_t CCampSkillScreen::LearnedMask() const {
  const CGameData* pData = GetGameData();
  // An id out of range, such as kCharaNone after binding, reads record 0; without game data no
  // skill counts as learned.
  return pData != nullptr ? pData->m_aCharaRecord[m_dwOfficer < kCharaCount ? m_dwOfficer : 0].m_qwSkills : 0;
}

// Looks the node up by m_dwOfficer, which the caller must have set already.
void CCampSkillScreen::CursorToFirstNode() {
  const CSkillTreeData* pData = GetSkillTreeData();
  GetSkillNodeGrid(pData, m_dwOfficer, FindFirstSkillNode(pData, m_dwOfficer), &m_dwColumn, &m_dwRow);
  m_afScroll[0] = m_afScroll[1] = 0.0f;
}

void CCampSkillScreen::OpenSkillScreen(uint32_t dwOfficer) {
  m_dwState = kOpening;
  m_dwOfficer = dwOfficer < kCharaCount ? dwOfficer : 0;
  m_dwZoom = 1;
  m_dwRest = 0;
  CursorToFirstNode();
  m_Panel.Open(CSkillTreePanel::kModeView, m_dwOfficer, LearnedMask());
  camp::PlaySe(camp::kSeOpen);
  ClearInputState();
  m_pPage->m_byPanelReady = 0;
  m_pPage->m_byModelVisible = 0;
  m_pPage->m_byLoadBlocked = 0;
  if (CButtonGuide* pGuide = GetButtonGuide()) pGuide->Show(kGuideText, false);
}

// Leaves m_dwState and m_dwZoom as they are. The cursor is reset before ScrollToGrid, which would
// otherwise go to the former officer's cell.
void CCampSkillScreen::RefreshSkillScreen(uint32_t dwOfficer) {
  m_dwOfficer = dwOfficer < kCharaCount ? dwOfficer : 0;
  m_dwRest = 0;
  const uint32_t dwMode = m_Panel.m_dwMode != CSkillTreePanel::kModeNone ? m_Panel.m_dwMode : CSkillTreePanel::kModeView;
  m_Panel.Reopen(dwMode, m_dwOfficer, LearnedMask());
  CursorToFirstNode();
  m_Panel.ScrollToGrid(m_dwColumn, m_dwRow);
}

bool CCampSkillScreen::UpdateSkillScreen() {
  m_Panel.Update();
  switch (m_dwState) {
    case kOpening:
      if (m_Panel.m_dwState == CSkillTreePanel::kStateShown) m_dwState = kChoosing;
      return false;
    case kClosing:
      if (m_Panel.m_dwState == CSkillTreePanel::kStateHidden) {
        m_dwState = kClosed;
        return true;
      }
      return false;
    case kChoosing:
      break;
    default:
      return true;
  }
  const S_INPUT_RECORD& r = GetInputRecord(0);
  const bool bStickAway = r.moveX != kSkStickRest || r.moveY != kSkStickRest;
  float afStep[2] = {};
  auto stickStep = [&] {
    GetSkillTreeStickScroll(static_cast<uint32_t>(r.moveX), static_cast<uint32_t>(r.moveY), afStep);
    m_afScroll[0] += afStep[0];
    m_afScroll[1] += afStep[1];
    ClampSkillTreeScroll(m_afScroll);
    m_Panel.ScrollTo(m_afScroll[0], m_afScroll[1]);
  };
  if (m_Panel.m_dwState == CSkillTreePanel::kStateFreeScroll) {
    if (bStickAway) {
      m_dwRest = 0;
      stickStep();
    } else if (++m_dwRest >= kSnapFrames) {
      // The count is raised before the test, so the fifth still frame in a row gets here; stick
      // movement in between starts it again.
      m_dwRest = 0;
      m_Panel.EndFreeScroll();
      const CSkillTreeData* pData = GetSkillTreeData();
      GetSkillNodeGrid(pData, m_dwOfficer, FindNearestSkillNode(pData, m_dwOfficer, m_afScroll[0], m_afScroll[1]),
                       &m_dwColumn, &m_dwRow);
      m_Panel.ScrollToGrid(m_dwColumn, m_dwRow);
    }
    return false;
  }
  if (m_Panel.m_dwState != CSkillTreePanel::kStateShown) return false;
  if (camp::Pressed(camp::kBitCancel)) {
    camp::PlaySe(camp::kSeCancel);
    m_Panel.Close();
    m_dwState = kClosing;
    // The page is told while the panel is still closing; updates must go on until the panel is
    // hidden for the state to reach kClosed.
    m_pPage->LeaveToSubMenu();
  } else if (m_pPage->StepOfficerOnInput()) {
    // another officer's page (the same screen)
  } else if (camp::Pressed(camp::kBitZoom)) {
    camp::PlaySe(camp::kSeOpen);
    m_dwZoom = (m_dwZoom + 1) & 1;
    m_Panel.SetZoom(m_dwZoom);
  } else if (bStickAway) {
    m_Panel.BeginFreeScroll();
    m_dwRest = 0;
    // Key moves do not touch m_afScroll, so it is set from the cursor's cell here; otherwise the
    // view would jump to where the last free scroll ended.
    SkillGridToPosition(m_dwColumn, m_dwRow, m_afScroll);
    stickStep();
  } else {
    uint32_t c = m_dwColumn, w = m_dwRow;
    // Adding the size less one steps back without going below zero: up from row 0 gives (0 + 7) %
    // 8 = 7.
    if (camp::Repeated(camp::kBitUp)) w = (w + kRows - 1) % kRows;
    else if (camp::Repeated(camp::kBitDown)) w = (w + 1) % kRows;
    else if (camp::Repeated(camp::kBitLeft)) c = (c + kColumns - 1) % kColumns;
    else if (camp::Repeated(camp::kBitRight)) c = (c + 1) % kColumns;
    if (c != m_dwColumn || w != m_dwRow) {
      m_dwColumn = c;
      m_dwRow = w;
      camp::PlaySe(camp::kSeCursor);
      m_Panel.ScrollToGrid(m_dwColumn, m_dwRow);
    }
  }
  return false;
}

void CCampSkillScreen::Layout() {
  if (m_dwState != kClosed && m_Panel.m_dwState != CSkillTreePanel::kStateHidden) m_Panel.Layout();
}

void CCampSkillScreen::Draw() {
  if (m_dwState != kClosed && m_Panel.m_dwState != CSkillTreePanel::kStateHidden) m_Panel.Draw();
}
