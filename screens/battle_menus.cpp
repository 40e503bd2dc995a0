/*
 * Forwards each battle menu call to the object registered for that menu and supplies an answer of
 * its own when the slot is empty, so the battle can call these functions without testing for a
 * menu. The three slots are filled one by one or together, and a fourth pointer remembers an
 * object registered whole. Calls fetch their slot through Loading, Pause or Timed, which also log
 * an empty one. The slots are plain pointers that nothing here deletes, so a slot has to be
 * emptied before its object goes away.
 */
#include "screens/battle_menus.h"

#include "app/archive/link_data_archive.h"
#include "app/core/background_job.h"
#include "engine/system/debug_print.h"

namespace {

IBattleLoadingScreen* g_pLoadingScreen = nullptr;
IBattlePauseMenu* g_pPauseMenu = nullptr;
ITimedBattleMenu* g_pTimedMenu = nullptr;
// Single registrations leave this pointer alone, so it can differ from what the three slots hold;
// GetBattleMenus compares before it returns it.
IBattleMenus* g_pWholeMenus = nullptr;
// The last mode asked of the pause menu, answered when no menu is registered.
int32_t g_nPauseMenuMode = kPauseMenuInBattle;
bool g_bSaidLoadingMissing = false;
bool g_bSaidPauseMissing = false;
bool g_bSaidTimedMissing = false;

// Each empty slot says so once in debug output, until something is registered there.
template <typename T>
T* Slot(T* p, bool* pSaid, const char* pszWhat, const char* pszInstead) {
  // Each slot passes its own flag, so a message about one menu does not silence another, and a
  // call made every frame logs one line instead of one a frame.
  if (!p && !*pSaid) {
    *pSaid = true;
    zeb2::DebugPrintf("battle menus: no %s is registered; %s\n", pszWhat, pszInstead);
  }
  return p;
}

IBattleLoadingScreen* Loading() {
  return Slot(g_pLoadingScreen, &g_bSaidLoadingMissing, "loading screen", "the loading phase ends with the load");
}
IBattlePauseMenu* Pause() {
  return Slot(g_pPauseMenu, &g_bSaidPauseMissing, "pause menu", "the briefing and the pause go on at once");
}
ITimedBattleMenu* Timed() {
  return Slot(g_pTimedMenu, &g_bSaidTimedMissing, "timed battle menu", "it goes on at once");
}

}  // namespace

void RegisterBattleLoadingScreen(IBattleLoadingScreen* pScreen) {
  g_pLoadingScreen = pScreen;
  // Cleared on null too, so the message can appear once more after a slot is emptied again.
  g_bSaidLoadingMissing = false;
}
void RegisterBattlePauseMenu(IBattlePauseMenu* pMenu) {
  g_pPauseMenu = pMenu;
  g_bSaidPauseMissing = false;
}
void RegisterTimedBattleMenu(ITimedBattleMenu* pMenu) {
  g_pTimedMenu = pMenu;
  g_bSaidTimedMissing = false;
}
void RegisterBattleMenus(IBattleMenus* pMenus) {
  g_pWholeMenus = pMenus;
  // Each call converts the pointer to a different base class; a null stays null through the
  // conversion, which is how null empties all three slots.
  RegisterBattleLoadingScreen(pMenus);
  RegisterBattlePauseMenu(pMenus);
  RegisterTimedBattleMenu(pMenus);
}

IBattleLoadingScreen* GetBattleLoadingScreen() { return g_pLoadingScreen; }
IBattlePauseMenu* GetBattlePauseMenu() { return g_pPauseMenu; }
ITimedBattleMenu* GetTimedBattleMenu() { return g_pTimedMenu; }
IBattleMenus* GetBattleMenus() {
  IBattleMenus* p = g_pWholeMenus;
  if (!p) return nullptr;
  // The three bases can lie at different addresses inside one object, so each slot is compared
  // with its own cast. If only the pause menu is replaced after a whole registration, that
  // comparison fails and the answer is null.
  const bool bWhole = g_pLoadingScreen == static_cast<IBattleLoadingScreen*>(p) &&
                      g_pPauseMenu == static_cast<IBattlePauseMenu*>(p) &&
                      g_pTimedMenu == static_cast<ITimedBattleMenu*>(p);
  return bWhole ? p : nullptr;
}

bool IsBattleLoadOver() { return !IsBackgroundJobRegistered() || IsBackgroundJobDone(); }

bool CreateLoadingScreen() {
  IBattleLoadingScreen* p = Loading();
  // An empty slot counts as a successful creation, so a missing menu is not taken for a failed
  // set-up.
  return p ? p->CreateLoadingScreen() : true;
}
// Without a loading screen the loading phase still keeps the archive's loading flag, so
// the load's reads rest 1 ms between chunks rather than 50 ms, and the flag does not
// outlive the battle.
void DestroyLoadingScreen() {
  if (IBattleLoadingScreen* p = Loading()) {
    p->DestroyLoadingScreen();
  } else {
    SetLinkDataLoadingFlag(0);
  }
}
void BeginLoadingScreen() {
  if (IBattleLoadingScreen* p = Loading()) {
    p->BeginLoadingScreen();
  } else {
    SetLinkDataLoadingFlag(1);
  }
}
int32_t UpdateLoadingScreen() {
  if (IBattleLoadingScreen* p = Loading()) return p->UpdateLoadingScreen();
  // Gives only 0 or 1, so the answer for a failed load does not come from here.
  return IsBattleLoadOver() ? 1 : 0;
}
void DrawLoadingScreen() {
  if (IBattleLoadingScreen* p = Loading()) p->DrawLoadingScreen();
}
bool CreatePauseMenu() {
  IBattlePauseMenu* p = Pause();
  return p ? p->CreatePauseMenu() : true;
}
void ReleasePauseMenu() {
  if (IBattlePauseMenu* p = Pause()) p->ReleasePauseMenu();
}
void OpenPauseMenu(int32_t nMode) {
  // Stored whether or not a menu is registered, so the mode is still known if the menu is
  // unregistered later. While one is registered, its own answer is used instead.
  g_nPauseMenuMode = nMode;
  if (IBattlePauseMenu* p = Pause()) p->OpenPauseMenu(nMode);
}
int32_t GetPauseMenuMode() {
  IBattlePauseMenu* p = Pause();
  return p ? p->GetPauseMenuMode() : g_nPauseMenuMode;
}
int32_t UpdatePauseMenu() {
  IBattlePauseMenu* p = Pause();
  return p ? p->UpdatePauseMenu() : 1;
}
void DrawPauseMenu() {
  if (IBattlePauseMenu* p = Pause()) p->DrawPauseMenu();
}
bool CreateTimedBattleMenu() {
  ITimedBattleMenu* p = Timed();
  return p ? p->CreateTimedBattleMenu() : true;
}
void DestroyTimedBattleMenu() {
  if (ITimedBattleMenu* p = Timed()) p->DestroyTimedBattleMenu();
}
void OpenTimedBattleMenu() {
  if (ITimedBattleMenu* p = Timed()) p->OpenTimedBattleMenu();
}
int32_t UpdateTimedBattleMenu() {
  ITimedBattleMenu* p = Timed();
  return p ? p->UpdateTimedBattleMenu() : 1;
}
void DrawTimedBattleMenu() {
  if (ITimedBattleMenu* p = Timed()) p->DrawTimedBattleMenu();
}
