/*
 * Fans the menu's page calls out to the eight page objects. Setup hands each of them the menu,
 * Step runs only the page of the given state and returns its answer, and the updates and draws
 * reach the pages whatever the state is.
 */
#include "screens/pause/pause_menu_pages.h"

void CPauseMenuPages::Setup(CPauseMenu& menu) {
  m_Weapons.Setup(&menu);
  m_Horses.Setup(&menu);
  m_Skills.Setup(&menu);
  m_Conditions.Setup(&menu);
  m_Mission.Setup(&menu);
  m_Objective.Setup(&menu);
  m_Info.Setup(&menu);
  m_Log.Setup(&menu);
}

int32_t CPauseMenuPages::Step(CPauseMenu&, int32_t nState, int32_t nStep) {
  switch (nState) {
    case kStateConditions:
      return m_Conditions.Step(nStep);
    case kStateMissions:
      return m_Mission.Step(nStep);
    case kStateObjective:
      return m_Objective.Step(nStep);
    case kStateBattleInfo:
      return m_Info.Step(nStep);
    case kStateBattleLog:
      return m_Log.Step(nStep);
    case kStateWeapons:
      return m_Weapons.Step(nStep);
    case kStateHorses:
      return m_Horses.Step(nStep);
    case kStateSkills:
      return m_Skills.Step(nStep);
    default:
      return -1;
  }
}

// Step reaches one page at a time, so this call is what keeps the others moving. The skill page
// goes last here, unlike in Setup.
void CPauseMenuPages::Update(CPauseMenu&) {
  m_Weapons.Update();
  m_Horses.Update();
  m_Conditions.Update();
  m_Mission.Update();
  m_Objective.Update();
  m_Info.Update();
  m_Log.Update();
  m_Skills.Update();
}

void CPauseMenuPages::DrawPlates(CPauseMenu&) {
  m_Weapons.Draw();
  m_Horses.Draw();
}

void CPauseMenuPages::DrawPages(CPauseMenu&) {
  m_Conditions.Draw();
  m_Mission.Draw();
  m_Objective.Draw();
  m_Info.Draw();
  m_Log.Draw();
  m_Skills.Draw();
}
