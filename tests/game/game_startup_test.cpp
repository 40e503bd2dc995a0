#include "game/game_startup.h"

#include <gtest/gtest.h>

#include <cstring>

#include "app/save/game_data.h"
#include "app/game_flow.h"
#include "app/save/interim_save.h"
#include "stage/view_stage_services_impl.h"
#include "view/core/view_stage_services.h"

namespace {

TEST(GameStartup, TheInterimSaveCarriesTheGameFlowOnceTheGameIsWired) {
  RegisterGameStartup();
  CGameFlow* pFlow = GetGameFlow();
  const CGameFlow kept = *pFlow;
  pFlow->Reset();
  pFlow->m_iMode = kFlowModeFreeMode;
  pFlow->m_iScenario = 31;
  pFlow->m_iStage = 12;

  CInterimSave& save = GetGameData()->m_InterimSave;
  save.Capture();
  pFlow->Reset();
  ASSERT_TRUE(save.Restore(kInterimSaveFlow));
  EXPECT_EQ(pFlow->m_iMode, kFlowModeFreeMode);
  EXPECT_EQ(pFlow->m_iScenario, 31);
  EXPECT_EQ(pFlow->m_iStage, 12);

  *pFlow = kept;
  std::memset(static_cast<void*>(&save), 0, sizeof(save));
}

}  // namespace

namespace {

TEST(GameStartup, TheStageAnswersTheBattleSceneAndKeepsItsObjectsInTheInterimSave) {
  RegisterGameStartup();
  EXPECT_EQ(GetViewStageServices(), GetStageViewServices());
  // Without a stage built the stage section's objects capture nothing and restore
  // nothing.
  CInterimSave& save = GetGameData()->m_InterimSave;
  save.Capture();
  EXPECT_TRUE(save.Restore(kInterimSaveStage));
  // The stage managers' part is wired too (with no stage it has nothing to restore).
  EXPECT_TRUE(save.Restore(kInterimSaveStageFurtherManager));
  std::memset(static_cast<void*>(&save), 0, sizeof(save));
}

}  // namespace
