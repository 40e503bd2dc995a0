// The battle conditions page of the pause menu: over the slowly swinging map, a box at
// the bottom shows the victory and the defeat condition, each beside its label, and
// the places of each condition are labelled in a column (victory on the left, defeat
// on the right) with connectors to the map. The two records are copied from the
// battle when the menu opens.
//
// Main thread only; nothing is allocated after construction.
#pragma once

#include <cstddef>
#include <cstdint>

#include "battle/core/battle_mission.h"
#include "screens/pause/mission_pages.h"
#include "ui/draw/prim.h"

class CPauseMenu;

class CBattleConditionsPage {
 public:
  static constexpr int32_t kConditions = 2;
  static constexpr int32_t kPoints = S_TARGET_LABELS::kPoints;
  static constexpr uint32_t kTextGlyphs = 224;
  static constexpr uint32_t kLabelGlyphs = S_TARGET_LABELS::kLabelGlyphs;
  static constexpr float kSwingSpeed = 0.0030679617f;  // pi / 1024 a frame

  // Both lists empty: no place (x and z -1, no kind, no label), no count, no text.
  CBattleConditionsPage();
  // At every menu opening: the two conditions from the battle (empty without one);
  // both parts hidden.
  void Setup(CPauseMenu* pOwner);
  int32_t Enter();
  int32_t HandleInput();
  int32_t Step(int32_t nStep);
  void Update();
  void Draw();

  CPauseMenu* m_pOwner = nullptr;
  S_MISSION_VIEW m_aList[kConditions] = {};

  // The text box, one range.
  CPrimVSTrans2D m_BoxTrans;
  CPrimQuad m_aBoxFrame[9];
  struct alignas(kPrimAlign) S_CONDITION_TEXT {
    CPrimSprt m_Label;
    CPrimSprt m_aText[kTextGlyphs];
  } m_aText[kConditions];
  CPrimVSTrans2D m_BoxTransEnd;
  S_PAGE_PANEL m_Box;

  // The point labels, one range.
  CPrimVSTrans2D m_PointTrans;
  CPrimQuad m_aLine[kConditions][kPoints][3];
  CPrimSprt m_aLabel[kConditions][kPoints][kLabelGlyphs];
  CPrimVSTrans2D m_PointTransEnd;
  S_PAGE_PANEL m_Points;
  // The column row each place took this frame; -1 = not shown.
  int32_t m_anRow[kConditions][kPoints] = {};

  float m_fSwingSpeed = 0.0f;

 private:
  void LayoutBox();
  void LayoutPoints();
};
static_assert(offsetof(CBattleConditionsPage, m_BoxTransEnd) ==
              offsetof(CBattleConditionsPage, m_BoxTrans) + sizeof(CPrimVSTrans2D) + sizeof(CPrimQuad) * 9 +
                  sizeof(CBattleConditionsPage::S_CONDITION_TEXT) * CBattleConditionsPage::kConditions);
static_assert(offsetof(CBattleConditionsPage, m_PointTransEnd) ==
              offsetof(CBattleConditionsPage, m_PointTrans) + sizeof(CPrimVSTrans2D) +
                  sizeof(CPrimQuad) * 3 * CBattleConditionsPage::kConditions * CBattleConditionsPage::kPoints +
                  sizeof(CPrimSprt) * CBattleConditionsPage::kLabelGlyphs * CBattleConditionsPage::kConditions *
                      CBattleConditionsPage::kPoints);
