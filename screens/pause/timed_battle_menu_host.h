// The timed part of the battle screen's menus over the one timed battle menu: made at
// a challenge battle's set-up, opened each time the player pauses, stepped and drawn by
// the battle screen's pause phase, destroyed at the tear-down. Registered at start-up.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "screens/battle_menus.h"

class CTimedBattleMenuHost final : public ITimedBattleMenu {
 public:
  // False when the game heap had no room for the menu.
  bool CreateTimedBattleMenu() override;
  void DestroyTimedBattleMenu() override;
  void OpenTimedBattleMenu() override;
  // Without a menu: 3, the battle cannot pause and is left.
  int32_t UpdateTimedBattleMenu() override;
  void DrawTimedBattleMenu() override;
};

// The host the start-up registers.
CTimedBattleMenuHost& GetTimedBattleMenuHost();
