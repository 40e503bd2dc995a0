// The dictionary's picture-entry page (category 3) and term page (category 4): a name
// list on the left and the entry's panel beside it; the records input opens the shown
// entry's link list and a link opens the detail popup. Each page's update takes one
// input a frame and returns true once the page has closed.
//
// Page states: 9 inactive -> 0 (list and panel opening) -> 1 (browsing) <-> 3 -> 2
// (links) <-> 6 -> 5 (popup) -> 7 -> 2; 2 -> 4 -> 1; 1 -> 8 (closing) -> 9.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "screens/dictionary/dic_panels.h"

class CDicList;
class CDicDetailPopup;

class CDicLinkBrowser {
 public:
  static constexpr uint32_t kOpening = 0, kBrowsing = 1, kLinks = 2, kLinksOpening = 3, kLinksClosing = 4,
                            kPopup = 5, kPopupOpening = 6, kPopupClosing = 7, kClosing = 8, kInactive = 9;

  // The states shared by every page once the link list is involved (2 to 7); false in
  // the others. dwGuide is the page's own guide, shown again when the links close.
  bool StepLinks(uint32_t dwGuide);

  CDicList* m_pItemList = nullptr;  // its blink freezes while the links are open, or null
  CDicDetailPopup* m_pPopup = nullptr;
  CDicList* m_pLinkList = nullptr;
  CDicMapPlate* m_pMapPlate = nullptr;  // frozen while the links are open, or null
  uint32_t m_dwState = kInactive;
};

class CDicPicturePage : public CDicLinkBrowser {
 public:
  void Init(CDicList* pItemList, CDicDetailPopup* pPopup, CDicList* pLinkList);
  // The screen's entry into category 3: record 0, opening.
  void Enter();
  void SelectRecord(uint32_t dwRecord, bool bOpen);
  bool Update();
  // Guide 52 with links, else 6.
  uint32_t Guide() const;

  CDicPicturePanel m_Panel;
  uint32_t m_dwRecord = kDicPictureCount;
};

class CDicTermPage : public CDicLinkBrowser {
 public:
  void Init(CDicList* pItemList, CDicDetailPopup* pPopup, CDicList* pLinkList);
  void Enter();
  void Open(bool bFirst, uint32_t dwTerm);
  bool Update();
  void ShowGuide(bool bAtOnce);
  uint32_t Guide() const;

  CDicTermPanel m_Panel;
  uint32_t m_dwTerm = kDicTermCount;
};

// The first player's menu inputs of this frame beyond confirm and back (those are the
// front end's IsPadDownTriggered and IsPadUpTriggered).
bool IsDicRecordsPressed();
bool IsDicUpRepeated();
bool IsDicDownRepeated();
// The first player's input bit dwBit repeated in this frame.
bool IsDicRepeated(uint32_t dwBit);
// Shows guide text dwGuide on the shared button guide (nothing without one).
void ShowDicGuide(uint32_t dwGuide, bool bAtOnce);
