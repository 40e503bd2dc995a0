// The timed battle menu: what a challenge battle shows when the player pauses. Four
// commands (restart, back to character select, leave for the title, back to the
// battle), the challenge's score beside them (the time left, this run's value and the
// course record) and the last battle frame shrunk into an inset over a fog backdrop.
//
// Update answers 0 while the menu runs, 1 back to the battle, 2 restart, 3 leave for
// the title (also when the application asks to leave), 4 back to character select.
//
// Main thread only. One menu exists per battle, in one game-heap block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "screens/sprite_sets.h"
#include "ui/draw/prim.h"
#include "ui/draw/ui_particle_emitter.h"
#include "ui/widgets/command_menu.h"
#include "ui/widgets/menu_frame.h"
#include "ui/widgets/select_info_panel.h"

// The clock and the two score rows (this run, the record), queued as one range.
struct alignas(kPrimAlign) CChallengeScorePanel {
  static constexpr uint32_t kRowGlyphs = 8;

  CPrimVSTrans2D m_Trans;
  CPrimSprtSet9 m_Clock;
  CQuadBlock9 m_aRowFrame[2];
  CPrimSprt m_aLabel[2];
  CPrimSprt m_aGlyph[2 * kRowGlyphs];
  CPrimVSTrans2D m_TransEnd;
};
static_assert(offsetof(CChallengeScorePanel, m_TransEnd) ==
              PrimRunBytes<CPrimVSTrans2D>() + sizeof(CPrimSprtSet9) + 2 * sizeof(CQuadBlock9) +
                  PrimRunBytes<CPrimSprt>() * (2 + 2 * CChallengeScorePanel::kRowGlyphs));

// The captured battle frame as an inset with a soft shadow; the shadow strips are
// queued first, so only their offset parts show.
struct alignas(kPrimAlign) CBattlePictureInset {
  CPrimQuad m_aShadow[4];
  CPrimSprt m_Picture;
};
static_assert(sizeof(CBattlePictureInset) == PrimRunBytes<CPrimQuad, CPrimQuad, CPrimQuad, CPrimQuad, CPrimSprt>());

class CTimedBattleMenu {
 public:
  // Command ids: rows of the common sheet's command label strips.
  enum : int32_t { kCmdLeave = 9, kCmdBack = 11, kCmdRestart = 17, kCmdCharacterSelect = 18, kCmdNone = 19 };
  enum : int32_t { kStateOpening = 0, kStateSelecting = 1, kStateConfirming = 2, kStateFading = 3, kStateClosing = 4,
                   kStateFinished = 5 };
  // Score panel and picture states beside the widget states.
  static constexpr int32_t kPictureClosed = 10;
  static constexpr int32_t kCommandCount = 4;
  static constexpr int32_t kOpenAfterFrames = 14;
  static constexpr int32_t kPictureOpenFrames = 30;
  static constexpr int32_t kPictureCloseFrames = 15;
  // The fog of the backdrop.
  static const S_UI_PARTICLE_PARAMS kFog;

  CTimedBattleMenu() = default;
  ~CTimedBattleMenu() = default;
  CTimedBattleMenu(const CTimedBattleMenu&) = delete;
  CTimedBattleMenu& operator=(const CTimedBattleMenu&) = delete;

  void Open();
  int32_t Update();
  void Draw();

  // The places of the score panel and the inset for their states (run by Update).
  void LayoutScorePanel();
  void LayoutPicture();

  bool m_bRestart = false;
  bool m_bCharacterSelect = false;
  bool m_bQuit = false;
  bool m_bPictureOnTop = false;
  int32_t m_nCourse = 5;  // 0..4, 5 no course
  int32_t m_nRemaining = 0;
  int32_t m_nValue = 0;
  int32_t m_nRecord = 0;
  int32_t m_nState = kStateFinished;
  int32_t m_nStateFrames = 0;
  int32_t m_nCommandCount = kCommandCount;
  int32_t m_anCommand[kCommandCount] = {kCmdRestart, kCmdCharacterSelect, kCmdLeave, kCmdBack};
  int32_t m_nCursor = kCommandCount - 1;
  int32_t m_nChosen = kCmdNone;
  int32_t m_nStep = 0;
  CMenuFrame m_Frame;
  CCommand m_Command;
  CPrimSprt m_Backdrop;
  CUiParticleEmitter m_Fog;
  CChallengeScorePanel m_Score;
  int32_t m_nScoreState = 11;
  int32_t m_nScoreFrames = 0;
  CBattlePictureInset m_Picture;
  int32_t m_nPictureState = kPictureClosed;
  int32_t m_nPictureFrames = 0;
  // The score texts as last laid out (kept for the glyphs and for tests).
  char m_aszValue[2][16] = {};

 private:
  void SetState(int32_t nState);
  void StepOpening();
  void StepSelecting();
  void CommandInput();
  void StepConfirming();
  void UpdateScorePanel();
  void UpdatePicture();
};

// The one menu of the battle; null when none was made.
CTimedBattleMenu* GetTimedBattleMenuObject();
// Makes the menu on the game heap; true when it exists afterwards (false: the heap had
// no room and no menu was made).
bool CreateTimedBattleMenuObject();
// Destroys the menu and frees its block; nothing without a menu.
void DestroyTimedBattleMenuObject();
