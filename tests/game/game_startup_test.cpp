#include "game/game_startup.h"

#include <gtest/gtest.h>

#include <cstring>

#include "actor/battle_actor_services_impl.h"
#include "actor/hud_actor_services_impl.h"
#include "actor/core/act_base.h"
#include "actor/action_mgr.h"
#include "actor/services/act_ground_query.h"
#include "actor/action/actor_ground_query.h"
#include "actor/view_actor_services_impl.h"
#include "ai/hud_ai_services_impl.h"
#include "app/save/game_data.h"
#include "app/game_flow.h"
#include "app/save/interim_save.h"
#include "app/routine.h"
#include "stage/view_stage_services_impl.h"
#include "ui/services/hud_services.h"
#include "battle/services/battle_actor_services.h"
#include "view/core/view_actor_services.h"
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

namespace {

TEST(GameStartup, TheActorsAnswerTheBattleStateTheViewAndTheGroundQueries) {
  RegisterGameStartup();
  ASSERT_EQ(GetActiveActionMgr(), nullptr);
  EXPECT_NE(dynamic_cast<CBattleActorServices*>(GetBattleActorServices()), nullptr);
  EXPECT_NE(dynamic_cast<CViewActorServices*>(GetViewActorServices()), nullptr);
  EXPECT_NE(dynamic_cast<CHudActorServices*>(GetHudActorServices()), nullptr);
  // The battle AI answers the HUD; with no battle the player stands nowhere.
  EXPECT_NE(dynamic_cast<CHudAiServices*>(GetHudAiServices()), nullptr);
  EXPECT_FALSE(HudFindPlayerSiegeTarget(0, nullptr));
  EXPECT_FALSE(HudFindPlayerStageObject(0, nullptr));
  EXPECT_EQ(GetActGroundQuery(), GetActorGroundQuery());
  // The actors' piece of the interim save is wired: with no manager it keeps an empty
  // battle and restores it.
  CInterimSave& save = GetGameData()->m_InterimSave;
  save.Capture();
  EXPECT_TRUE(save.Restore(kInterimSaveActors));
  std::memset(static_cast<void*>(&save), 0, sizeof(save));

  // Without a manager (and without a stage or a near ground) nothing is there.
  float vPos[4] = {1.0f, 2.0f, 3.0f, 1.0f};
  float fValue = 5.0f;
  EXPECT_FALSE(GetActorPosition(0, vPos));
  EXPECT_FALSE(GetActorLife(0, &fValue));
  EXPECT_FALSE(IsExemptFromAttrition(0));
  EXPECT_FALSE(GetGroundAt(vPos, &fValue));
  EXPECT_EQ(fValue, 5.0f);
  S_VIEW_ACTOR_SNAPSHOT snapshot{};
  EXPECT_FALSE(GetViewActorServices()->GetPlayerActorSnapshot(0, &snapshot));
  S_GROUND_HIT hit{};
  ::GetGroundAt(vPos, &hit);
  EXPECT_EQ(hit.fHeight, 0.0f);
  EXPECT_EQ(hit.bKind, 0x3f);
  CActData actor;
  S_STAGE_PUSH_OUT push{};
  EXPECT_FALSE(StageCollPushOut(&actor, vPos, vPos, &push));
}

}  // namespace

namespace {

// The battle screen is a screen of the game; the screens still missing are not.
TEST(GameStartup, TheBattleScreenIsRegistered) {
  ClearRoutineRegistry();
  RegisterGameStartup();
  EXPECT_TRUE(IsRoutineRegistered(kRoutineBattle));
  EXPECT_TRUE(IsRoutineRegistered(kRoutineSysUtil));
  EXPECT_FALSE(IsRoutineRegistered(kRoutineSimpleMovie));
  EXPECT_FALSE(IsRoutineRegistered(kRoutineTitle));
  ClearRoutineRegistry();
}

}  // namespace
