// The officer page's weapon screen: the officer's eight weapon slots in the camp list,
// the information panel of the weapon under the cursor beside it (with the equipped
// mark on the equipped slot), and the weapon's effects in the description popup while
// the description button is held. Next and previous step through the officers that
// have the screen. Nothing can be changed here.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "app/save/chara_record.h"
#include "screens/pause/pause_panels.h"

class CCampList;
class CBitListPopup;
class CCampOfficerPage;

class CCampWeaponScreen {
 public:
  enum : uint32_t { kOpening = 0, kChoosing = 1, kClosing = 2, kClosed = 3 };
  static constexpr float kPanelX = 672.0f, kPanelY = 256.0f;
  static constexpr uint32_t kGuideText = 59;
  static constexpr int32_t kSlots = static_cast<int32_t>(kCharaWeaponSlotCount);

  void BindWeaponScreen(CCampOfficerPage* pPage, CCampList* pList, CBitListPopup* pPopup);
  void OpenWeaponScreen(uint32_t dwOfficer);
  // The officer's slots again with the cursor on the first; a shown list is rebuilt in
  // place without its opening animation.
  void RefreshWeaponScreen(uint32_t dwOfficer);
  // The panel follows the row's slot: it opens on a weapon and closes on an empty slot.
  void SelectWeaponRow(int32_t nRow);
  // True once the screen has closed.
  bool UpdateWeaponScreen();
  void CloseWeaponPanel();
  // The panel's transform and body, while the panel is not hidden.
  void Layout();
  void Draw();

  CWeaponInfoView m_View;
  int32_t m_nPanelState = 11;
  int32_t m_nPanelCounter = 0;
  const S_WEAPON_SLOT* m_pSlot = nullptr;
  uint8_t m_byEquipped = 0;
  CCampOfficerPage* m_pPage = nullptr;
  CCampList* m_pList = nullptr;
  CBitListPopup* m_pPopup = nullptr;
  uint32_t m_dwState = kClosed;
  uint32_t m_dwOfficer = kCharaNone;
  int32_t m_nCursor = 0;
};
