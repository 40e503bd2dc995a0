// The battle screen's menus: the loading screen shown while the battle loads, the
// pause menu (also the briefing before a story or free battle) and the timed battle
// menu of the challenge mode. The menus are screens of their own, built by their
// subsystem and registered at start-up; until one is registered the battle still runs:
// the loading screen ends as soon as the battle load has finished and draws nothing
// (its begin and destroy still set and clear the archive's loading flag), and the
// briefing, the pause menu and the timed battle menu answer 1 (go on) at once.
//
// Update answers: 0 while the menu runs; the loading screen gives 1 when the load is
// done and anything else when it failed; the pause menu gives 1 to go on, 3 to change
// the character, 4 to drop the second player and anything else to leave; the timed
// battle menu gives 1 to go on, 2 to restart, 4 for its choice 4 and anything else to
// leave.
//
// Main thread only.
#pragma once

#include <cstdint>

// Pause menu modes: the two briefing modes and the in-battle pause.
inline constexpr int32_t kPauseMenuBriefing = 0;
inline constexpr int32_t kPauseMenuInBattle = 1;
inline constexpr int32_t kPauseMenuBriefingResume = 2;

// The loading screen: made at the battle set-up, begun when the loading phase starts,
// destroyed at the tear-down.
class IBattleLoadingScreen {
 public:
  virtual ~IBattleLoadingScreen() = default;
  virtual bool CreateLoadingScreen() = 0;
  virtual void DestroyLoadingScreen() = 0;
  virtual void BeginLoadingScreen() = 0;
  virtual int32_t UpdateLoadingScreen() = 0;
  virtual void DrawLoadingScreen() = 0;
};

// The pause menu: made at the set-up of a battle outside the challenge mode, opened in
// a mode, released at the tear-down.
class IBattlePauseMenu {
 public:
  virtual ~IBattlePauseMenu() = default;
  virtual bool CreatePauseMenu() = 0;
  virtual void ReleasePauseMenu() = 0;
  virtual void OpenPauseMenu(int32_t nMode) = 0;
  virtual int32_t GetPauseMenuMode() = 0;
  virtual int32_t UpdatePauseMenu() = 0;
  virtual void DrawPauseMenu() = 0;
};

// The timed battle menu of the challenge mode, which shows the captured frame.
class ITimedBattleMenu {
 public:
  virtual ~ITimedBattleMenu() = default;
  virtual bool CreateTimedBattleMenu() = 0;
  virtual void DestroyTimedBattleMenu() = 0;
  virtual void OpenTimedBattleMenu() = 0;
  virtual int32_t UpdateTimedBattleMenu() = 0;
  virtual void DrawTimedBattleMenu() = 0;
};

// All three menus in one object, registered whole.
class IBattleMenus : public IBattleLoadingScreen, public IBattlePauseMenu, public ITimedBattleMenu {};

// Each menu is registered alone, each slot answering as below while it is empty; null
// empties the slot. RegisterBattleMenus fills (or, with null, empties) all three.
void RegisterBattleLoadingScreen(IBattleLoadingScreen* pScreen);
void RegisterBattlePauseMenu(IBattlePauseMenu* pMenu);
void RegisterTimedBattleMenu(ITimedBattleMenu* pMenu);
void RegisterBattleMenus(IBattleMenus* pMenus);
IBattleLoadingScreen* GetBattleLoadingScreen();
IBattlePauseMenu* GetBattlePauseMenu();
ITimedBattleMenu* GetTimedBattleMenu();
// The object registered whole, while all three slots still hold it; else null.
IBattleMenus* GetBattleMenus();

// Whether the battle's load is over: its background job has finished, or none runs.
// The loading phase ends on it when no loading screen shows the load.
bool IsBattleLoadOver();

// Calls through the registered menus, with the answers above when there are none.
bool CreateLoadingScreen();
void DestroyLoadingScreen();
void BeginLoadingScreen();
// Without a loading screen: 1 once the background job has finished (or none runs), else 0.
int32_t UpdateLoadingScreen();
void DrawLoadingScreen();
bool CreatePauseMenu();
void ReleasePauseMenu();
void OpenPauseMenu(int32_t nMode);
// The mode the pause menu was last opened in, kept here when there is no menu.
int32_t GetPauseMenuMode();
int32_t UpdatePauseMenu();
void DrawPauseMenu();
bool CreateTimedBattleMenu();
void DestroyTimedBattleMenu();
void OpenTimedBattleMenu();
int32_t UpdateTimedBattleMenu();
void DrawTimedBattleMenu();
