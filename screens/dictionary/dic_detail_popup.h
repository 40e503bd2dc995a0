// The window in front of a dictionary page that shows a linked entry with the panel of
// its kind (person, picture entry or term), all three placed at (324, 196) with dark
// body text. The page that opens it closes it again and waits on its state; the popup
// reads no input. A page link, an empty slot or a record past its section selects no
// panel: the popup stays hidden.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "screens/dictionary/dic_panels.h"

class CDicDetailPopup {
 public:
  static constexpr uint32_t kSelectorNone = 5;
  static constexpr float kX = 324.0f, kY = 196.0f;

  void Init();
  // Selects the panel of the link's kind and starts opening it on the record, dark;
  // false (nothing selected, nothing opens) for a link that leads nowhere.
  bool OpenLink(uint32_t dwKind, uint32_t dwIndex);
  // The selected panel's state; hidden (11) when none is selected.
  uint32_t GetState() const;
  void Close();
  // Once a frame: the selected panel's state step unless it is hidden.
  void Step();
  void Layout();
  void Draw();

  CDicPersonPanel m_Person;
  CDicPicturePanel m_Picture;
  CDicTermPanel m_Term;
  uint32_t m_dwSelector = kSelectorNone;

 private:
  CDicPanelBase* Selected();
  const CDicPanelBase* Selected() const;
};
