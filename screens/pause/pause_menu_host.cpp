/*
 * Passes the battle screen's pause calls to the single pause menu and owns the pages object behind
 * it. Creation makes the menu first, then builds the pages in a game-heap block and registers them
 * so that the menu can reach them. Release goes the other way round. Opening, updating and drawing
 * look the menu up on each call and cope with there being none.
 */
#include "screens/pause/pause_menu_host.h"

#include <new>

#include "app/core/game_heap.h"
#include "screens/pause/pause_menu.h"
#include "screens/pause/pause_menu_pages.h"

bool CPauseMenuHost::CreatePauseMenu() {
  if (!CreatePauseMenuObject()) return false;
  if (m_bMakesPages && m_pPages == nullptr) {
    if (void* pBlock = GetGameHeap().AllocAligned(sizeof(CPauseMenuPages), 16); pBlock != nullptr) {
      m_pPages = new (pBlock) CPauseMenuPages();
      RegisterPauseMenuPages(m_pPages);
    }
  }
  return true;
}

void CPauseMenuHost::ReleasePauseMenu() {
  if (m_pPages != nullptr) {
    // Cleared only while these pages are the registered ones, and before their destructor runs, so
    // no pointer to a destroyed object stays registered.
    if (GetPauseMenuPages() == m_pPages) RegisterPauseMenuPages(nullptr);
    m_pPages->~CPauseMenuPages();
    GetGameHeap().Free(m_pPages);
    m_pPages = nullptr;
  }
  ReleasePauseMenuObject();
}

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

void RegisterPauseMenu() {
  GetPauseMenuHost().m_bMakesPages = true;
  RegisterBattlePauseMenu(&GetPauseMenuHost());
}
