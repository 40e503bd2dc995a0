// The camp (routine kind 15): a viewer of the officers (their data, model and weapons)
// and of the horses the player owns. A top menu with two entries opens the officer page
// or the horse page; back leaves for the title. The camp changes only an officer's
// costume and the unlock bit of its own music in the game data.
//
// Results: 0 left by the player, 1 the camp's pictures cannot be had, 2 the application
// quits.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>

#include "app/routine.h"
#include "screens/camp/camp_horse_page.h"
#include "screens/camp/camp_list.h"
#include "screens/camp/camp_officer_page.h"
#include "ui/draw/prim.h"
#include "ui/panels/bit_list_popup.h"
#include "ui/widgets/command_menu.h"
#include "ui/widgets/menu_frame.h"

namespace zeb2 {
class CDX9TexContext;
}

constexpr uint32_t kCampMusicTrack = 32;

// The camp's texture pack while a camp runs, else null.
zeb2::CDX9TexContext* GetCampTexturePack();

class CCampRoutine final : public IRoutine {
 public:
  static constexpr int32_t kResultLeft = 0, kResultFailed = 1, kResultQuit = 2;
  enum : uint32_t { kModeTop = 0, kModeOfficer = 1, kModeHorse = 2 };
  enum : uint32_t { kTopOpening = 0, kTopChoosing = 1, kTopClosing = 3, kTopIdle = 4 };
  enum : uint32_t { kEntryOfficer = 0, kEntryHorse = 1, kEntryBack = 2 };
  // Title cells of the title strip.
  enum : uint32_t { kTitleCamp = 0, kTitleOfficers = 1, kTitleHorses = 6 };
  static constexpr uint32_t kTopGuideText = 4;

  CCampRoutine();
  ~CCampRoutine() override = default;

  void Init(void* pArgs) override;
  void Release() override;
  bool IsFinished() override;
  void Update() override;
  void Draw() override;

  void EnterMode(uint32_t dwMode);
  void OpenTopMenu(uint32_t dwCursor);
  // The top menu's frame: true with the chosen entry once its command menu has closed.
  bool UpdateTopMenu(uint32_t* pdwEntry);
  void SetTitle(uint32_t dwCell);

  // The glows' half size and alpha for a counter (glow 0 or 1).
  static void GetGlowLook(uint32_t dwGlow, uint32_t dwCounter, float* pfHalf, uint32_t* pdwAlpha);

  // Top menu.
  uint32_t m_dwTopState = kTopIdle;
  CCommand m_Command;
  uint32_t m_dwChosen = kEntryOfficer;
  uint32_t m_dwCursor = kEntryOfficer;
  uint8_t m_byHorseEnabled = 0;

  CMenuFrame m_Frame;
  CCampOfficerPage m_OfficerPage;
  CCampHorsePage m_HorsePage;
  CCampList m_List;

  // Backdrop.
  uint32_t m_dwBackdropState = 0;
  uint32_t m_adwGlowCounter[2] = {};
  CPrimSprt m_Backdrop;
  CPrimSprt m_aGlow[2];

  CBitListPopup m_Popup;
  uint32_t m_dwMode = kModeTop;
  uint8_t m_byLeave = 0;
  bool m_bFailed = false;

 private:
  void LayoutBackdrop();
  void UpdateBackdrop();
};

