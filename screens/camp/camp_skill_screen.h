// The officer page's skill-tree view: the officer's tree in view mode on the page's
// skill-tree panel. A grid cursor moves with the keys, the stick scrolls freely (the
// cursor snaps to the nearest node once the stick has rested five frames) and the zoom
// toggles between 1.0 and 0.5. Next and previous step through the officers; the new
// tree shows at once at the zoom in use. Nothing is learned here.
//
// Main thread only; nothing is allocated after construction.
#pragma once

#include <cstdint>

#include "app/save/chara_record.h"
#include "screens/skilltree/skill_tree_panel.h"

class CCampOfficerPage;

class CCampSkillScreen {
 public:
  enum : uint32_t { kOpening = 0, kChoosing = 1, kClosing = 2, kClosed = 3 };
  static constexpr uint32_t kColumns = 20;
  static constexpr uint32_t kRows = 8;
  // Still frames after which a free scroll snaps to the nearest node.
  static constexpr uint32_t kSnapFrames = 5;
  static constexpr uint32_t kGuideText = 60;

  // The camp's Init: closed, no officer, the panel hidden.
  void BindSkillScreen(CCampOfficerPage* pPage);
  // Opens zoomed out (0.5) with the cursor on the officer's first node.
  void OpenSkillScreen(uint32_t dwOfficer);
  // The new officer's tree at once (no opening), keeping the zoom.
  void RefreshSkillScreen(uint32_t dwOfficer);
  // The panel's step and the input; true once closed.
  bool UpdateSkillScreen();
  // Each frame while the screen is open and the panel not hidden.
  void Layout();
  void Draw();

  CCampOfficerPage* m_pPage = nullptr;
  CSkillTreePanel m_Panel;
  uint32_t m_dwState = kClosed;
  uint32_t m_dwOfficer = kCharaNone;
  uint32_t m_dwColumn = 0;
  uint32_t m_dwRow = 0;
  uint32_t m_dwZoom = 0;  // 0: 1.0, 1: 0.5
  float m_afScroll[2] = {};
  // Frames the stick has rested during a free scroll.
  uint32_t m_dwRest = 0;

 private:
  void CursorToFirstNode();
  uint64_t LearnedMask() const;
};
