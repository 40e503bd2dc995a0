// The pages of the pause menu behind the menu's page protocol: each page state runs
// its page's steps, every page updates and draws each frame (the list plates with the
// menu's plates, the others after the information panels). A page state without a
// page closes at once.
//
// Main thread only; nothing is allocated after construction.
#pragma once

#include <cstdint>

#include "screens/pause/battle_info_page.h"
#include "screens/pause/battle_log_page.h"
#include "screens/pause/conditions_page.h"
#include "screens/pause/gear_pages.h"
#include "screens/pause/mission_pages.h"
#include "screens/pause/pause_menu.h"
#include "screens/pause/skill_page.h"

class CPauseMenuPages final : public IPauseMenuPages {
 public:
  // The page states of the menu's commands.
  enum : int32_t {
    kStateConditions = 7, kStateMissions = 8, kStateObjective = 9, kStateBattleInfo = 10, kStateBattleLog = 11, kStateWeapons = 12,
    kStateHorses = 13, kStateSkills = 14,
  };

  void Setup(CPauseMenu& menu) override;
  int32_t Step(CPauseMenu& menu, int32_t nState, int32_t nStep) override;
  void Update(CPauseMenu& menu) override;
  void DrawPlates(CPauseMenu& menu) override;
  void DrawPages(CPauseMenu& menu) override;

  // In the order of the menu's members: made in this order, destroyed in the reverse.
  CWeaponSelectPage m_Weapons;
  CHorsePage m_Horses;
  CSkillPage m_Skills;
  CBattleConditionsPage m_Conditions;
  CMissionPage m_Mission;
  CObjectivePage m_Objective;
  CBattleInfoPage m_Info;
  CBattleLogPage m_Log;
};
