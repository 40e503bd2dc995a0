// The skill page of the pause menu: the chooser's skill tree in view mode. The
// player moves a grid cursor with the keys, scrolls freely with the stick (the
// cursor snaps to the nearest node once the stick has rested five frames) and
// switches between the two zoom levels. Nothing can be learned here.
//
// Main thread only; nothing is allocated after construction.
#pragma once

#include <cstdint>

#include "screens/skilltree/skill_tree_panel.h"

class CPauseMenu;

class CSkillPage {
 public:
  static constexpr uint32_t kColumns = 20;
  static constexpr uint32_t kRows = 8;
  static constexpr uint32_t kSnapFrames = 5;

  void Setup(CPauseMenu* pOwner);
  int32_t Enter();
  int32_t HandleInput();
  int32_t Step(int32_t nStep);
  // The panel's step, and its layout unless hidden.
  void Update();
  void Draw();

  CPauseMenu* m_pOwner = nullptr;
  CSkillTreePanel m_Panel;
  uint32_t m_dwCharacter = 0;
  uint32_t m_dwColumn = 0;
  uint32_t m_dwRow = 0;
  uint32_t m_dwZoomLevel = 1;
  uint32_t m_dwIdle = 0;
  float m_afPoint[2] = {};
};
