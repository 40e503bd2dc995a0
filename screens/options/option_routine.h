// The options screen (routine kind 10): a top menu of pages (game settings, key
// configuration, sound, save and load, display, and the staff roll once a story has
// been completed, run in place), one shared command menu, the menu frame, the button
// guide, the message box and the screen fader. Every setting is written into the game
// data the moment it changes; leaving the screen writes nothing to disk. It ends with
// result 0 (also when its pack cannot be had); the options state then goes on to the
// title.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <type_traits>

#include "app/routine.h"
#include "screens/options/opt_command.h"
#include "screens/options/opt_detail_page.h"
#include "screens/options/opt_display_page.h"
#include "screens/options/opt_key_config_page.h"
#include "screens/options/opt_pages.h"
#include "screens/options/opt_sound_page.h"
#include "ui/draw/prim.h"
#include "ui/widgets/menu_frame.h"

class COptionRoutine;

// Page states of the screen.
enum EOptPageState : int32_t {
  kOptPageGame = 0,
  kOptPageKeyConfig = 1,
  kOptPageSound = 2,
  kOptPageSave = 3,
  kOptPageDisplay = 4,
  kOptPageDetails = 5,
  kOptPageReturn = 6,
  kOptPageTopMenu = 7,
  kOptPageNone = 8,
};

class COptTopMenu {
 public:
  enum : int32_t { kOpening = 0, kActive = 2, kClosing = 3, kStaffRoll = 4, kAfterStaffRoll = 5, kDone = 6 };
  static constexpr int32_t kMaxItems = 7;

  void Link(COptionRoutine* pOwner, COptCommand* pCommand);
  // Items 0 to 4, and 6 (the staff roll) when a story has been completed; the cursor on
  // item iCursor (kept to the list); bFadeIn fades the screen in over 15 frames.
  void Enter(int32_t iCursor, bool bFadeIn);
  // True once it is done: the leave flag and the chosen page are handed out.
  bool Update(uint8_t* pbyLeave, int32_t* piPage);

  COptionRoutine* m_pOwner = nullptr;
  COptCommand* m_pCommand = nullptr;
  int32_t m_iState = kDone;
  uint8_t m_byLeave = 0;
  int32_t m_iChosenPage = kOptPageTopMenu;
  int32_t m_iCursor = 0;
  int32_t m_aiItem[kMaxItems] = {};
  int32_t m_iItemCount = 0;
  uint8_t m_byStaffRoll = 0;

 private:
  void RunStaffRoll();
};

// The screen's backdrop: the picture, a pulsing overlay that writes the destination's
// alpha and a scrolling overlay added where that alpha lets it through.
struct alignas(kPrimAlign) S_OPT_BACKGROUND_SPRITES {
  CPrimSprt m_aSprt[3];
};
static_assert(std::is_standard_layout_v<S_OPT_BACKGROUND_SPRITES> &&
              sizeof(S_OPT_BACKGROUND_SPRITES) == PrimRunBytes<CPrimSprt>() * 3);
class COptBackground {
 public:
  void Setup();
  // The overlays for the frame counter.
  void Animate();
  void Draw();

  uint32_t m_dwFrame = 0;
  S_OPT_BACKGROUND_SPRITES m_Sprites;
};

class COptionRoutine final : public IRoutine {
 public:
  void Init(void* pArgs) override;
  void Release() override;
  bool IsFinished() override;
  void Update() override;
  void Draw() override;

  // Opens a page with its title cell; 7 re-opens the top menu on iCursor, 6 only sets
  // the page state.
  void EnterPage(int32_t iPage, int32_t iCursor);
  // The per-frame tail: background, the sound page's panel, the return to the top
  // menu, the menu frame and the button guide.
  void UpdateCommon();
  // Back to the top menu with the cursor on the page's item.
  void ReturnToTopMenu(int32_t iPage);
  void ShowTitle(uint32_t dwCell);

  int32_t m_iPageState = kOptPageNone;
  COptTopMenu m_TopMenu;
  COptGamePage m_GamePage;
  COptSoundPage m_SoundPage;
  COptSavePage m_SavePage;
  COptDisplayPage m_DisplayPage;
  COptDetailPage m_DetailPage;
  COptKeyConfigPage m_KeyConfigPage;
  COptCommand m_Command;
  COptBackground m_Background;
  CMenuFrame m_Frame;
  CKeyConfigList m_KeyList;
  uint8_t m_byFinished = 0;
  // The page whose item the top menu comes back to from page state 6.
  int32_t m_iReturnPage = kOptPageGame;
};

// Registers the options screen (kind 10).
void RegisterOptionScreen();
