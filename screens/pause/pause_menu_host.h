// The pause part of the battle screen's menus over the one pause menu: made at the
// battle's set-up, opened in a mode, stepped and drawn by the battle screen's phases,
// released at the tear-down. Registered at start-up with the other menu parts.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "screens/battle_menus.h"

class CPauseMenuPages;

class CPauseMenuHost final : public IBattlePauseMenu {
 public:
  // The menu on the game heap and, when the host makes the pages, the pages right
  // after it (without room for them the menu runs without pages).
  bool CreatePauseMenu() override;
  // The pages, then the menu.
  void ReleasePauseMenu() override;
  void OpenPauseMenu(int32_t nMode) override;
  // The mode the menu was last opened in (kept here when the heap refused the menu).
  int32_t GetPauseMenuMode() override;
  // Without a menu: 2, the battle cannot run its briefing or pause.
  int32_t UpdatePauseMenu() override;
  void DrawPauseMenu() override;

  // Set by RegisterPauseMenu: the host makes the pages with the menu.
  bool m_bMakesPages = false;
  CPauseMenuPages* m_pPages = nullptr;

 private:
  int32_t m_nMode = kPauseMenuBriefing;
};

// The host the start-up registers.
CPauseMenuHost& GetPauseMenuHost();
// The pause part of the battle screen's menus: the host, making the menu with its
// pages.
void RegisterPauseMenu();
