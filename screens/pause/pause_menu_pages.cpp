#include "screens/pause/pause_menu_pages.h"

void CPauseMenuPages::Setup(CPauseMenu& menu) {
  m_Mission.Setup(&menu);
  m_Objective.Setup(&menu);
  m_Log.Setup(&menu);
  m_Skills.Setup(&menu);
}

int32_t CPauseMenuPages::Step(CPauseMenu&, int32_t nState, int32_t nStep) {
  switch (nState) {
    case kStateMissions:
      return m_Mission.Step(nStep);
    case kStateObjective:
      return m_Objective.Step(nStep);
    case kStateBattleLog:
      return m_Log.Step(nStep);
    case kStateSkills:
      return m_Skills.Step(nStep);
    default:
      return -1;
  }
}

void CPauseMenuPages::Update(CPauseMenu&) {
  m_Mission.Update();
  m_Objective.Update();
  m_Log.Update();
  m_Skills.Update();
}

void CPauseMenuPages::DrawPlates(CPauseMenu&) {}

void CPauseMenuPages::DrawPages(CPauseMenu&) {
  m_Mission.Draw();
  m_Objective.Draw();
  m_Log.Draw();
  m_Skills.Draw();
}
