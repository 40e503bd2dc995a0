/*
 * Presents two condition records as a text box at the bottom and two columns of place labels
 * joined to the map. Setup copies the records and resets both panels, Enter opens them,
 * HandleInput closes them on cancel, and Step gives -1 once both are hidden. Update advances the
 * panel states before laying out what is still visible. Draw queues each panel as one byte range
 * from its opening to its closing transform, so the order of the class members is part of how the
 * page is drawn.
 */
#include "screens/pause/conditions_page.h"

#include <algorithm>
#include <cstddef>

#include "app/input/input_system.h"
#include "battle/core/battle_state.h"
#include "battle/troops/player_info.h"
#include "screens/pause/pause_map_view.h"
#include "screens/pause/pause_menu.h"
#include "screens/pause/pause_panels.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_atlas.h"
#include "ui/draw/ui_prim_helpers.h"
#include "ui/draw/window_frames.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/services/ui_sound_services.h"
#include "ui/text/font_set.h"
#include "ui/text/glyph_text.h"
#include "ui/widgets/button_guide.h"
#include "ui/widgets/widget_cycle.h"

namespace {

constexpr uint64_t kCpBitCancel = InputBit(2);
constexpr uint32_t kCpSeCancel = 3;
constexpr uint32_t kCpGuideBack = 0;
constexpr uint32_t kCpLabelEntry = 87;  // 1 x 11 cells of 128 x 32

template <class T>
void CpHide(T* p, size_t n) {
  for (size_t i = 0; i < n; ++i) ui_prim::Hide(&p[i].m_Prim);
}

void CpQueue(CPrim* pFirst, size_t nBytes) {
  if (CPrimQueue* pQueue = GetPrimQueue(); pQueue != nullptr) pQueue->AddRange(pFirst, nBytes);
}

// Resetting the record is not enough for the marks: an empty one is told by coordinates of -1 and
// kKindNone.
void CpClearList(S_MISSION_VIEW* pList) {
  *pList = S_MISSION_VIEW{};
  for (S_MISSION_MARK& mark : pList->m_Mark) {
    mark.m_nX = mark.m_nZ = -1;
    mark.m_nKind = S_MISSION_MARK::kKindNone;
  }
}

}  // namespace

CBattleConditionsPage::CBattleConditionsPage() {
  for (S_MISSION_VIEW& list : m_aList) CpClearList(&list);
}

void CBattleConditionsPage::Setup(CPauseMenu* pOwner) {
  m_pOwner = pOwner;
  // Clearing first keeps the conditions of an earlier battle from staying when there is no battle
  // state now.
  for (S_MISSION_VIEW& list : m_aList) CpClearList(&list);
  if (const CBattleState* pState = GetBattleState(); pState != nullptr)
    pState->m_Mission.BuildObjectivePages(*pState, GetBattlePlayers(GetPlayerInfo()), &m_aList[0], &m_aList[1]);
  m_Box = S_PAGE_PANEL{};
  m_Points = S_PAGE_PANEL{};
  // These close the two queued ranges and end the transforms that the ranges begin with.
  m_BoxTransEnd.m_dwEnable = 0;
  m_PointTransEnd.m_dwEnable = 0;
  // The nested arrays are contiguous, so they are hidden in one run from the first element; the
  // size quotient counts the primitives across all dimensions.
  CpHide(&m_aLine[0][0][0], sizeof(m_aLine) / sizeof(CPrimQuad));
  CpHide(&m_aLabel[0][0][0], sizeof(m_aLabel) / sizeof(CPrimSprt));
  for (auto& anRow : m_anRow) std::fill(std::begin(anRow), std::end(anRow), -1);
  m_fSwingSpeed = 0.0f;
}

int32_t CBattleConditionsPage::Enter() {
  m_fSwingSpeed = kSwingSpeed;
  if (m_pOwner != nullptr) m_pOwner->m_Map.ShowOverview(0.0f, 50.0f, 0.0f);
  m_Box.Open();
  m_Points.Open();
  if (CButtonGuide* pGuide = GetButtonGuide(); pGuide != nullptr) pGuide->Show(kCpGuideBack, false);
  return 1;
}

int32_t CBattleConditionsPage::HandleInput() {
  if (m_pOwner != nullptr) m_pOwner->m_Map.Rock(&m_fSwingSpeed);
  // Cancel is ignored until both panels are fully open, while the map already swings during the
  // opening.
  if (m_Box.m_nState != kWidgetShown || m_Points.m_nState != kWidgetShown) return 1;
  // Any chooser other than 1, or no owner, reads pad 0.
  const uint32_t dwPad = m_pOwner != nullptr && m_pOwner->m_nChooser == 1 ? 1u : 0u;
  if ((GetInputRecord(dwPad).pressed & kCpBitCancel) == 0) return 1;
  PlayUiSe(kCpSeCancel, 1.0f);
  m_Box.Close();
  m_Points.Close();
  if (m_pOwner != nullptr) m_pOwner->m_Map.ResetView();
  CButtonGuide* pGuide = GetButtonGuide();
  if (pGuide != nullptr && pGuide->m_nState != kWidgetHidden) {
    pGuide->m_nState = kWidgetClosing;
    pGuide->m_nCounter = 0;
  }
  return 2;
}

int32_t CBattleConditionsPage::Step(int32_t nStep) {
  if (nStep == 0) return Enter();
  if (nStep == 1) return HandleInput();
  return m_Box.m_nState == kWidgetHidden && m_Points.m_nState == kWidgetHidden ? -1 : 2;
}

void CBattleConditionsPage::Update() {
  // Stepping comes first, so a panel that becomes hidden in this frame is not laid out again.
  m_Box.Step(kWidgetOpenFrames, kWidgetCloseFrames);
  m_Points.Step(kWidgetOpenFrames, kWidgetCloseFrames);
  if (m_Box.m_nState != kWidgetHidden) LayoutBox();
  if (m_Points.m_nState != kWidgetHidden) LayoutPoints();
}

void CBattleConditionsPage::LayoutBox() {
  LayoutPausePanelTrans(&m_BoxTrans, m_Box.m_nState, m_Box.m_nCounter, 1.15f, 0.0f);
  const CUiCommonResources* pHolder = GetUiCommonResources();
  BuildSoftBoxQuads(pHolder, m_aBoxFrame, 272.0f, 544.0f, 736.0f, 76.0f, 64.0f, 64.0f);
  CUiFontSet* pFont = GetUiFontSet();
  for (int32_t c = 0; c < kConditions; ++c) {
    S_CONDITION_TEXT& text = m_aText[c];
    const float y = 548.0f + 36.0f * static_cast<float>(c);
    CPrimSprt& label = text.m_Label;
    SetPrimPicture(&label, ui_prim::EntryTexture(pHolder, kCpLabelEntry));
    // The first condition uses cell 6 of the label strip and the second cell 7.
    SetSpriteAtlasCellUV(g_UiAtlas[kCpLabelEntry], &label, 1, 11, 6u + static_cast<uint32_t>(c));
    ui_prim::SetRect(&label, 272.0f, y, 272.0f + 128.0f, y + 32.0f);
    label.m_dwColor = 0xFFFFFFFFu;
    ui_prim::Show(&label.m_Prim);
    if (pFont != nullptr) {
      CUiFontSet::SetTextStyle(&pFont->m_Text, 408.0f, y + 1.0f, 20.0f, 30.0f);
      // The text starts at 408 and wraps at 600, so it ends at 1008, the right edge of the box
      // (272 + 736).
      pFont->m_Text.m_fWrapWidth = 600.0f;
      BuildTextPrims(pFont, PrimHeader(&text.m_aText[0]), m_aList[c].m_szText, kTextGlyphs, true);
    } else {
      CpHide(text.m_aText, kTextGlyphs);
    }
  }
}

void CBattleConditionsPage::LayoutPoints() {
  LayoutPausePanelTrans(&m_PointTrans, m_Points.m_nState, m_Points.m_nCounter, 1.0f, 0.0f);
  const CPauseMapView* pMap = m_pOwner != nullptr ? &m_pOwner->m_Map : nullptr;
  for (int32_t c = 0; c < kConditions; ++c) {
    const S_MISSION_VIEW& list = m_aList[c];
    // The clamp keeps a negative or too large mark count within the label arrays.
    const int32_t nLeading = std::clamp(list.m_nMarkCount, 0, kPoints);
    int32_t nRow = 0;
    for (int32_t k = 0; k < kPoints; ++k) {
      // Skipped places use up no row: if places 0 and 2 are shown, they take rows 0 and 1, at y
      // 160 and 192. Their sprites are hidden because the arrays are queued whole.
      if (k >= nLeading || !IsShownMark(list.m_Mark[k])) {
        CpHide(m_aLabel[c][k], kLabelGlyphs);
        CpHide(m_aLine[c][k], 3);
        m_anRow[c][k] = -1;
        continue;
      }
      const float y = 160.0f + 32.0f * static_cast<float>(nRow);
      // The columns mirror each other on a 1280-wide screen: 352 + 928 and 384 + 896 both make
      // 1280.
      if (c == 0) {
        LayoutMarkLabel(m_aLabel[c][k], m_aLine[c][k], list.m_Mark[k], pMap, 352.0f, y, 20.0f, 256.0f, 2, 384.0f, false);
      } else {
        LayoutMarkLabel(m_aLabel[c][k], m_aLine[c][k], list.m_Mark[k], pMap, 928.0f, y, 20.0f, 256.0f, 0, 896.0f, true);
      }
      m_anRow[c][k] = nRow++;
    }
  }
}

void CBattleConditionsPage::Draw() {
  // The byte count must name everything from the first transform to the last. A member added
  // between them has to be added here and to the header's size checks.
  if (m_Points.m_nState != kWidgetHidden)
    CpQueue(PrimHeader(&m_PointTrans), PrimRunBytes<CPrimVSTrans2D>() + sizeof(m_aLine) + sizeof(m_aLabel) +
                                           PrimRunBytes<CPrimVSTrans2D>());
  if (m_Box.m_nState != kWidgetHidden)
    CpQueue(PrimHeader(&m_BoxTrans), PrimRunBytes<CPrimVSTrans2D>() + sizeof(m_aBoxFrame) + sizeof(m_aText) +
                                         PrimRunBytes<CPrimVSTrans2D>());
}
