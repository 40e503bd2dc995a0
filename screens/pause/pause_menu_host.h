// The pause part of the battle screen's menus over the one pause menu: made at the
// battle's set-up, opened in a mode, stepped and drawn by the battle screen's phases,
// released at the tear-down. Registered at start-up with the other menu parts.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "screens/battle_menus.h"

class CPauseMenuHost final : public IBattlePauseMenu {
 public:
  bool CreatePauseMenu() override;
  void ReleasePauseMenu() override;
  void OpenPauseMenu(int32_t nMode) override;
  // The mode the menu was last opened in (kept here when the heap refused the menu).
  int32_t GetPauseMenuMode() override;
  // Without a menu: 2, the battle cannot run its briefing or pause.
  int32_t UpdatePauseMenu() override;
  void DrawPauseMenu() override;

 private:
  int32_t m_nMode = kPauseMenuBriefing;
};

// The host the start-up registers.
CPauseMenuHost& GetPauseMenuHost();
