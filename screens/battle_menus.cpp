#include "screens/battle_menus.h"

#include "app/archive/link_data_archive.h"
#include "app/core/background_job.h"
#include "engine/system/debug_print.h"

namespace {

IBattleMenus* g_pBattleMenus = nullptr;
// The last mode asked of the pause menu, answered when no menu is registered.
int32_t g_nPauseMenuMode = kPauseMenuInBattle;
bool g_bSaidMissing = false;

IBattleMenus* Menus() {
  if (!g_pBattleMenus && !g_bSaidMissing) {
    g_bSaidMissing = true;
    zeb2::DebugPrintf("battle menus: none are registered; the loading screen ends with the load and menus go on at once\n");
  }
  return g_pBattleMenus;
}

}  // namespace

void RegisterBattleMenus(IBattleMenus* pMenus) {
  g_pBattleMenus = pMenus;
  g_bSaidMissing = false;
}

IBattleMenus* GetBattleMenus() { return g_pBattleMenus; }

bool CreateLoadingScreen() {
  IBattleMenus* p = Menus();
  return p ? p->CreateLoadingScreen() : true;
}
// Without a loading screen the loading phase still keeps the archive's loading flag, so
// the load's reads rest 1 ms between chunks rather than 50 ms, and the flag does not
// outlive the battle.
void DestroyLoadingScreen() {
  if (IBattleMenus* p = Menus()) {
    p->DestroyLoadingScreen();
  } else {
    SetLinkDataLoadingFlag(0);
  }
}
void BeginLoadingScreen() {
  if (IBattleMenus* p = Menus()) {
    p->BeginLoadingScreen();
  } else {
    SetLinkDataLoadingFlag(1);
  }
}
int32_t UpdateLoadingScreen() {
  if (IBattleMenus* p = Menus()) return p->UpdateLoadingScreen();
  return (!IsBackgroundJobRegistered() || IsBackgroundJobDone()) ? 1 : 0;
}
void DrawLoadingScreen() {
  if (IBattleMenus* p = Menus()) p->DrawLoadingScreen();
}
bool CreatePauseMenu() {
  IBattleMenus* p = Menus();
  return p ? p->CreatePauseMenu() : true;
}
void ReleasePauseMenu() {
  if (IBattleMenus* p = Menus()) p->ReleasePauseMenu();
}
void OpenPauseMenu(int32_t nMode) {
  g_nPauseMenuMode = nMode;
  if (IBattleMenus* p = Menus()) p->OpenPauseMenu(nMode);
}
int32_t GetPauseMenuMode() {
  IBattleMenus* p = Menus();
  return p ? p->GetPauseMenuMode() : g_nPauseMenuMode;
}
int32_t UpdatePauseMenu() {
  IBattleMenus* p = Menus();
  return p ? p->UpdatePauseMenu() : 1;
}
void DrawPauseMenu() {
  if (IBattleMenus* p = Menus()) p->DrawPauseMenu();
}
bool CreateTimedBattleMenu() {
  IBattleMenus* p = Menus();
  return p ? p->CreateTimedBattleMenu() : true;
}
void DestroyTimedBattleMenu() {
  if (IBattleMenus* p = Menus()) p->DestroyTimedBattleMenu();
}
void OpenTimedBattleMenu() {
  if (IBattleMenus* p = Menus()) p->OpenTimedBattleMenu();
}
int32_t UpdateTimedBattleMenu() {
  IBattleMenus* p = Menus();
  return p ? p->UpdateTimedBattleMenu() : 1;
}
void DrawTimedBattleMenu() {
  if (IBattleMenus* p = Menus()) p->DrawTimedBattleMenu();
}
