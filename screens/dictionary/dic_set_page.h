// The dictionary's set list (category 5): the 155 set entries as one-line rows (the
// entry's number, printed only where it differs from the row above, and its text),
// narrowed by a faction filter (five tabs) and a category filter (four tabs). The links
// of the rows on screen feed the shared link list, from which a link opens the detail
// popup.
//
// Page states: 9 inactive -> 0 (opening) -> 1 (browsing) <-> 3 -> 2 (links) <-> 6 -> 5
// (popup) -> 7 -> 2; 2 -> 4 -> 1; 1 -> 8 (closing) -> 9.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "screens/dictionary/dic_pages.h"
#include "ui/draw/prim.h"
#include "ui/resources/dictionary_format.h"

class CDicList;
class CDicDetailPopup;

constexpr uint32_t kDicSetEntryCount = kDicSetCount * kDicSetEntries;  // 155
constexpr uint32_t kDicSetEntryNone = kDicSetEntryCount;

// One row: its bar, the entry number's glyphs and the text's.
struct alignas(kPrimAlign) CDicSetRow {
  static constexpr uint32_t kNumberGlyphs = 3, kTextGlyphs = 160;
  CDicSetRow();
  ~CDicSetRow() = default;
  CPrimQuad m_aBar[3];
  CPrimSprt m_aNumber[kNumberGlyphs];
  CPrimSprt m_aText[kTextGlyphs];
};
static_assert(sizeof(CDicSetRow) == PrimRunBytes<CPrimQuad, CPrimQuad, CPrimQuad>() + PrimRunBytes<CPrimSprt>() * 163);

class CDicSetList {
 public:
  static constexpr int32_t kOpening = 0, kClosing = 1, kShown = 2, kScrolling = 10, kHidden = 11;
  static constexpr uint32_t kVisibleRows = 8, kRowBlocks = 9;
  static constexpr uint32_t kFactionTabs = 5, kCategoryTabs = 4;

  void Init();
  void Open(const uint32_t* pdwEntries, uint32_t dwCount);
  void SetEntries(const uint32_t* pdwEntries, uint32_t dwCount);
  // Scrolls to the top row over 4 frames; nothing with fewer than 8 entries.
  void ScrollTo(uint32_t dwRow);
  void Step();
  void Layout();
  void Draw();
  // The scroll position: fractional while scrolling.
  float GetPosition() const;

  CPrimSprt m_Backdrop;
  CPrimSprt m_TabMark;
  CPrimQuad m_aFrame[9];
  CPrimSprt m_aFactionTab[kFactionTabs];
  CPrimSprt m_aFactionLabel[kFactionTabs];
  CPrimQuad m_aCategoryBar[9];
  CPrimSprt m_aCategoryTab[kCategoryTabs];
  CDicSetRow m_aRow[kRowBlocks];
  CPrimSprt m_aArrow[2];
  CPrimVSTrans2D m_aTrans[2];
  CPrimSprt m_aGauge[6];
  CPrimScissor m_ClipOn;
  CPrimScissor m_ClipOff;

  int32_t m_nState = kHidden;
  int32_t m_nFrames = 0;
  uint32_t m_dwBlinkFrames = 0;
  uint32_t m_adwEntry[kDicSetEntryCount] = {};
  uint32_t m_dwTop = 0;
  uint32_t m_dwTarget = 0;
  uint32_t m_dwCount = 0;
  uint32_t m_dwFactionTab = 0;
  uint32_t m_dwCategoryTab = 0;
  uint32_t m_dwRowsInUse = 0;
  uint32_t m_adwShownNumber[kRowBlocks] = {};  // the number a row prints; 0 none
  bool m_bFrozen = false;
};

// The link states are the other pages' (no item list: the set list's blink freezes
// while the links are open).
class CDicSetPage : public CDicLinkBrowser {
 public:
  static constexpr uint32_t kMaxLinks = 64;

  void Init(CDicDetailPopup* pPopup, CDicList* pLinkList);
  void Open();
  // One frame; true once the page has closed.
  bool Update();
  // The entries of the category (0 every one, 1..3 filter bit 0..2) and faction (0
  // every one, 1..4 filter bit 3..6), in order.
  void Filter();
  // The link list from the rows on screen: each link once, first seen first, at most 64.
  void CollectLinks();
  // Guide 53 with links, else 54.
  uint32_t Guide() const;
  void ShowGuide(bool bAtOnce);
  void Layout();
  void Draw();

  uint32_t m_dwTop = 0;
  uint32_t m_dwCount = 0;
  uint32_t m_dwCategory = 0;
  uint32_t m_dwFaction = 0;
  uint32_t m_adwEntry[kDicSetEntryCount] = {};
  CDicSetList m_View;

 private:
  void StepBrowsing();
  void FiltersChanged();
};
