/*
 * Steps the pause menu's skill view and turns one player's input into cursor moves and scrolling
 * of the tree panel. Step takes a step number and returns the next: 0 sets the page up, 1 reads
 * input until cancel, and other values wait for the panel to hide and then give -1. The position
 * has two forms, a grid cell while the panel is shown and a point while it scrolls freely,
 * converted on the way in and out of free scrolling. Update lays out what Draw shows.
 */
#include "screens/pause/skill_page.h"

#include "app/game_flow.h"
#include "app/input/input_system.h"
#include "screens/pause/pause_menu.h"
#include "screens/skilltree/skill_tree_data.h"
#include "ui/services/ui_sound_services.h"
#include "ui/widgets/button_guide.h"
#include "ui/widgets/widget_cycle.h"

namespace {

constexpr uint64_t kSpBitZoom = InputBit(0);
constexpr uint64_t kSpBitCancel = InputBit(2);
constexpr uint64_t kSpBitUp = InputBit(11);
constexpr uint64_t kSpBitDown = InputBit(12);
constexpr uint64_t kSpBitLeft = InputBit(13);
constexpr uint64_t kSpBitRight = InputBit(14);

constexpr uint32_t kSpSeOpen = 0;
constexpr uint32_t kSpSeCursor = 1;
constexpr uint32_t kSpSeCancel = 3;
constexpr uint32_t kSpGuide = 20;
constexpr uint32_t kSpViewMode = 1;
// Both axes must read exactly this value to count as resting; the page adds no dead zone, so 128
// already starts a scroll.
constexpr uint64_t kSpStickRest = 127;

}  // namespace

void CSkillPage::Setup(CPauseMenu* pOwner) {
  m_pOwner = pOwner;
  if (m_Panel.m_dwState != CSkillTreePanel::kStateHidden) m_Panel.Init();
}

int32_t CSkillPage::Enter() {
  const int32_t p = m_pOwner != nullptr && m_pOwner->m_nChooser == 1 ? 1 : 0;
  const CGameFlow* pFlow = GetGameFlow();
  const int32_t nChara = pFlow->m_aiCharacterId[p];
  // An id outside the tree's characters falls back to 0; the sign is tested before the cast, which
  // would turn -1 into a huge index.
  m_dwCharacter = nChara >= 0 && nChara < static_cast<int32_t>(kSkillTreeCharacters) ? static_cast<uint32_t>(nChara) : 0;
  ClearInputState();
  const CSkillTreeData* pData = GetSkillTreeData();
  GetSkillNodeGrid(pData, m_dwCharacter, FindFirstSkillNode(pData, m_dwCharacter), &m_dwColumn, &m_dwRow);
  m_dwZoomLevel = 1;
  m_dwIdle = 0;
  m_afPoint[0] = m_afPoint[1] = 0.0f;
  PlayUiSe(kSpSeOpen, 1.0f);
  m_Panel.Open(kSpViewMode, m_dwCharacter, pFlow->m_aCharacter[p].m_qwSkills);
  if (CButtonGuide* pGuide = GetButtonGuide(); pGuide != nullptr) pGuide->Show(kSpGuide, false);
  return 1;
}

int32_t CSkillPage::HandleInput() {
  const S_INPUT_RECORD& r = GetInputRecord(m_pOwner != nullptr && m_pOwner->m_nChooser == 1 ? 1u : 0u);
  const bool bStickAway = r.moveX != kSpStickRest || r.moveY != kSpStickRest;
  float afStep[2] = {};
  if (m_Panel.m_dwState == CSkillTreePanel::kStateShown) {
    if ((r.pressed & kSpBitCancel) != 0) {
      PlayUiSe(kSpSeCancel, 1.0f);
      m_Panel.Close();
      CButtonGuide* pGuide = GetButtonGuide();
      if (pGuide != nullptr && pGuide->m_nState != kWidgetHidden) {
        pGuide->m_nState = kWidgetClosing;
        pGuide->m_nCounter = 0;
      }
      return 2;
    }
    if ((r.pressed & kSpBitZoom) != 0) {
      PlayUiSe(kSpSeOpen, 1.0f);
      m_dwZoomLevel = (m_dwZoomLevel + 1) % 2;
      m_Panel.SetZoom(m_dwZoomLevel);
      return 1;
    }
    // The point is seeded from the cursor's cell before the first step is added, so free scrolling
    // starts where the cursor stands.
    if (bStickAway) {
      m_Panel.BeginFreeScroll();
      SkillGridToPosition(m_dwColumn, m_dwRow, m_afPoint);
      GetSkillTreeStickScroll(static_cast<uint32_t>(r.moveX), static_cast<uint32_t>(r.moveY), afStep);
      m_afPoint[0] += afStep[0];
      m_afPoint[1] += afStep[1];
      ClampSkillTreeScroll(m_afPoint);
      m_dwIdle = 0;
      m_Panel.ScrollTo(m_afPoint[0], m_afPoint[1]);
      return 1;
    }
    uint32_t c = m_dwColumn, w = m_dwRow;
    // One direction is taken per frame, up first. The edge is tested before stepping because the
    // values are unsigned: up from row 0 gives row 7, and right from column 19 gives column 0.
    if ((r.repeat & kSpBitUp) != 0) w = w == 0 ? kRows - 1 : w - 1;
    else if ((r.repeat & kSpBitDown) != 0) w = w == kRows - 1 ? 0 : w + 1;
    else if ((r.repeat & kSpBitLeft) != 0) c = c == 0 ? kColumns - 1 : c - 1;
    else if ((r.repeat & kSpBitRight) != 0) c = c == kColumns - 1 ? 0 : c + 1;
    if (c != m_dwColumn || w != m_dwRow) {
      m_dwColumn = c;
      m_dwRow = w;
      PlayUiSe(kSpSeCursor, 1.0f);
      m_Panel.ScrollToGrid(m_dwColumn, m_dwRow);
    }
    return 1;
  }
  // Cancel and zoom are not read in this state; they work again once the panel is back in its
  // shown state.
  if (m_Panel.m_dwState == CSkillTreePanel::kStateFreeScroll) {
    if (!bStickAway) {
      // Counts rest frames in a row: the fifth ends the scroll and puts the cursor on the node
      // nearest the point, while stick movement before that restarts the count.
      if (++m_dwIdle >= kSnapFrames) {
        m_Panel.EndFreeScroll();
        const CSkillTreeData* pData = GetSkillTreeData();
        GetSkillNodeGrid(pData, m_dwCharacter, FindNearestSkillNode(pData, m_dwCharacter, m_afPoint[0], m_afPoint[1]),
                         &m_dwColumn, &m_dwRow);
        m_Panel.ScrollToGrid(m_dwColumn, m_dwRow);
      }
    } else {
      m_dwIdle = 0;
      GetSkillTreeStickScroll(static_cast<uint32_t>(r.moveX), static_cast<uint32_t>(r.moveY), afStep);
      m_afPoint[0] += afStep[0];
      m_afPoint[1] += afStep[1];
      ClampSkillTreeScroll(m_afPoint);
      m_Panel.ScrollTo(m_afPoint[0], m_afPoint[1]);
    }
  }
  return 1;
}

int32_t CSkillPage::Step(int32_t nStep) {
  if (nStep == 0) return Enter();
  if (nStep == 1) return HandleInput();
  return m_Panel.m_dwState == CSkillTreePanel::kStateHidden ? -1 : 2;
}

void CSkillPage::Update() {
  m_Panel.Update();
  if (m_Panel.m_dwState != CSkillTreePanel::kStateHidden) m_Panel.Layout();
}

void CSkillPage::Draw() {
  if (m_Panel.m_dwState != CSkillTreePanel::kStateHidden) m_Panel.Draw();
}
