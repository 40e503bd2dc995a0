#include "screens/pause/pause_menu_host.h"

#include "screens/pause/pause_menu.h"

bool CPauseMenuHost::CreatePauseMenu() { return CreatePauseMenuObject(); }

void CPauseMenuHost::ReleasePauseMenu() { ReleasePauseMenuObject(); }

void CPauseMenuHost::OpenPauseMenu(int32_t nMode) {
  m_nMode = nMode;
  if (CPauseMenu* pMenu = GetPauseMenu(); pMenu != nullptr) pMenu->Open(nMode);
}

int32_t CPauseMenuHost::GetPauseMenuMode() {
  const CPauseMenu* pMenu = GetPauseMenu();
  return pMenu != nullptr ? pMenu->m_nOpenMode : m_nMode;
}

int32_t CPauseMenuHost::UpdatePauseMenu() {
  CPauseMenu* pMenu = GetPauseMenu();
  return pMenu != nullptr ? pMenu->Update() : 2;
}

void CPauseMenuHost::DrawPauseMenu() {
  if (CPauseMenu* pMenu = GetPauseMenu(); pMenu != nullptr) pMenu->Draw();
}

CPauseMenuHost& GetPauseMenuHost() {
  static CPauseMenuHost s_Host;
  return s_Host;
}
