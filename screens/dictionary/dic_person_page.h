// The dictionary's person page (category 2): a strip at the top chooses a faction
// filter (every faction or one of four) and one of ten alphabet tabs; the item list
// below lists the persons of that filter and tab in name order, and the person panel
// beside it shows the person under the cursor. Each tab keeps its cursor and top row
// until the filter changes. The records input opens the person's link list and a link
// opens the detail popup, as on the other pages.
//
// Page states: 9 inactive -> 0 (strip and panel opening) -> 1 (browsing) <-> 3 -> 2
// (links) <-> 6 -> 5 (popup) -> 7 -> 2; 2 -> 4 -> 1; 1 -> 8 (closing) -> 9.
// Strip states: 11 hidden -> 0 opening -> 2 shown <-> 10 scrolling -> 1 closing -> 11.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "screens/dictionary/dic_pages.h"
#include "screens/dictionary/dic_panels.h"
#include "ui/draw/prim.h"

class CDicList;

constexpr uint32_t kDicFilterCount = 5;  // every faction, then factions 0 to 3
constexpr uint32_t kDicVisibleTabs = 5;

// The faction argument of CDictionaryData::NthPerson for filter index 0..4 (4: every
// faction).
uint32_t DicFilterFaction(uint32_t dwFilter);

// The dictionary's bobbing arrow: cell dwDirection (0 left, 1 right) of the pack's
// arrow row, 48 x 40 around the position, swinging 8 units outwards on a 60-frame cycle.
void BuildBobbingArrow(uint32_t dwCounter, CPrimSprt* pSprite, float fX, float fY, uint32_t dwDirection);

class CDicPersonStrip {
 public:
  static constexpr uint32_t kOpening = 0, kClosing = 1, kShown = 2, kScrolling = 10, kHidden = 11;
  static constexpr uint32_t kScrollList = 0, kScrollTabs = 1, kScrollNone = 2;
  static constexpr uint32_t kTabScrollFrames = 4;
  static constexpr uint32_t kOpenFrames = 12;

  // The fixed layout and the hidden state; the item list is the routine's.
  void Init(CDicList* pItemList);
  // Opening on filter 0, tab 0 and the first tabs.
  void Open();
  // Closing; the item list closes with it when it lists anyone.
  void Close();
  // Once a frame from the page: counters and the state's end.
  void StepState();
  // The tab becomes selected, scrolling the tab row over 4 frames when it lies outside
  // the five shown.
  void SelectTab(uint32_t dwTab);
  // Every frame unless hidden: the transforms, the item list's update, buttons, tabs,
  // cursors and arrows.
  void Layout();
  void Draw();
  // The position of the tab row's window (fractional during a tab scroll).
  float GetTabWindow() const;

  CPrimSprt m_Backdrop;
  CPrimSprt m_Underline;
  CPrimQuad m_aFrame[9];
  CPrimSprt m_aButton[kDicFilterCount];
  CPrimSprt m_aLabel[kDicFilterCount];
  CPrimQuad m_aTabFrame[9];
  CPrimScissor m_ScissorOn;
  CPrimScissor m_ScissorOff;
  CPrimSprt m_aTab[kDicVisibleTabs + 1];
  CPrimSprt m_aCursor[2];
  CPrimSprt m_aArrow[2];
  CPrimVSTrans2D m_aTrans[2];

  CDicList* m_pItemList = nullptr;
  uint32_t m_dwFilter = kDicFilterCount;
  uint32_t m_dwTab = 0;
  uint32_t m_dwScrollKind = kScrollNone;
  uint32_t m_dwCount = 0;
  uint32_t m_dwTabSprites = kDicVisibleTabs;
  uint32_t m_dwState = kHidden;
  uint32_t m_dwCounter = 0;
  uint32_t m_dwBlinkCounter = 0;
  uint32_t m_dwFirstTab = 0;
  uint32_t m_dwPendingTab = 0;
  uint32_t m_dwPendingFirstTab = 0;
  bool m_bBlinkHold = false;
};

class CDicPersonPage : public CDicLinkBrowser {
 public:
  void Init(CDicList* pItemList, CDicDetailPopup* pPopup, CDicList* pLinkList);
  // The screen's entry into category 2: every faction, tab 0, cursors back to 0.
  void Enter();
  // The input handler; true once the page has closed.
  bool Update();
  // The count of the selected filter and tab, and the item list rebuilt for it.
  void Recount();
  // The panel, the links and the guide for the tab's cursor.
  void Refresh();
  // Guide 51 without persons, 49 when the person has links, else 50.
  uint32_t Guide() const;
  // The person under the cursor; kDicPersonCount when the list is empty.
  uint32_t CurrentPerson() const;
  // What the routine's member step and draw call unless the page is inactive.
  void Layout();
  void Draw();

  CDicPersonPanel m_Panel;
  CDicPersonStrip m_Strip;
  uint32_t m_dwCount = 0;
  uint32_t m_adwCursor[kDicTabCount] = {};
  uint32_t m_adwTop[kDicTabCount] = {};
  uint32_t m_dwFilter = kDicFilterCount;
  uint32_t m_dwTab = 0;

 private:
  void RebuildList(bool bOpening);
  void StepBrowsing();
  void ChangeFilter(uint32_t dwFilter);
  void ChangeTab(uint32_t dwTab);
  void MoveCursor(bool bUp);
  // The strip takes the list's scroll while the list scrolls to the cursor.
  void FollowListScroll();
};
