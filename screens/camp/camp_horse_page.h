// The camp's horse page: the eight stalls of the game data in the camp list, the
// information panel of the horse under the cursor beside it, and its skills in the
// description popup while the description button is held. Nothing can be changed here.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "app/save/horse_record.h"
#include "screens/pause/pause_panels.h"

class CCampList;
class CBitListPopup;

class CCampHorsePage {
 public:
  enum : uint32_t { kOpening = 0, kChoosing = 1, kClosing = 2, kClosed = 6 };
  static constexpr float kPanelX = 688.0f, kPanelY = 192.0f;
  static constexpr uint32_t kGuideText = 63;

  void BindHorsePage(CCampList* pList, CBitListPopup* pPopup);
  void OpenHorsePage();
  // The panel follows the row's stall: it opens on a horse and closes on an empty stall.
  void SelectHorseRow(int32_t nRow);
  // True once the page has closed.
  bool UpdateHorsePage();
  // The panel's transform and body, while the panel is not hidden.
  void Layout();
  void Draw();

  CHorseInfoView m_View;
  int32_t m_nPanelState = 11;
  int32_t m_nPanelCounter = 0;
  const S_HORSE_RECORD* m_pRecord = nullptr;
  CCampList* m_pList = nullptr;
  CBitListPopup* m_pPopup = nullptr;
  uint32_t m_dwState = kClosed;
  int32_t m_nCursor = 0;
};

// Steps an information panel's state the camp's way: the counter rises by 1 a frame;
// opening ends (shown) once it exceeds 12, closing (hidden) once it exceeds 8.
void StepCampPanel(int32_t* pnState, int32_t* pnCounter);
// Starts opening unless opening or shown; starts closing unless hidden or closing.
void OpenCampPanel(int32_t* pnState, int32_t* pnCounter);
void CloseCampPanel(int32_t* pnState, int32_t* pnCounter);
