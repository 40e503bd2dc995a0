/*
 * Forwards the pause calls to the one menu object. The object is looked up afresh on each call and
 * not kept here, so a call after the destroy or a failed create finds null and opens or draws
 * nothing.
 */
#include "screens/pause/timed_battle_menu_host.h"

#include "screens/pause/timed_battle_menu.h"

bool CTimedBattleMenuHost::CreateTimedBattleMenu() { return CreateTimedBattleMenuObject(); }

void CTimedBattleMenuHost::DestroyTimedBattleMenu() { DestroyTimedBattleMenuObject(); }

void CTimedBattleMenuHost::OpenTimedBattleMenu() {
  if (CTimedBattleMenu* pMenu = GetTimedBattleMenuObject(); pMenu != nullptr) pMenu->Open();
}

int32_t CTimedBattleMenuHost::UpdateTimedBattleMenu() {
  CTimedBattleMenu* pMenu = GetTimedBattleMenuObject();
  return pMenu != nullptr ? pMenu->Update() : 3;
}

void CTimedBattleMenuHost::DrawTimedBattleMenu() {
  if (CTimedBattleMenu* pMenu = GetTimedBattleMenuObject(); pMenu != nullptr) pMenu->Draw();
}

CTimedBattleMenuHost& GetTimedBattleMenuHost() {
  static CTimedBattleMenuHost s_Host;
  return s_Host;
}
