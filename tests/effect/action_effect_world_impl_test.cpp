// The running game's answers to the action effects where the battle has nothing to give:
// no hub, stage, battle state or placement data, and an actor whose model has no nodes.
#include "effect/action_effect_world_impl.h"

#include <gtest/gtest.h>

#include "actor/action/act_lookups.h"
#include "actor/core/act_base.h"
#include "actor/core/model_obj.h"
#include "app/game_flow.h"
#include "effect/effect_hub.h"

namespace {

TEST(RunningActionEffectWorldTest, AnswersNothingWhereNothingIsBuilt) {
  ASSERT_EQ(GetEffectHub(), nullptr);
  Effect::IActionEffectWorld& world = *Effect::GetRunningActionEffectWorld();
  CModelObj model;
  CActData actor;
  actor.m_pModelObj = &model;
  const S_VECTOR4 v{1.0f, 2.0f, 3.0f, 1.0f};
  const float f4[4] = {1.0f, 2.0f, 3.0f, 1.0f};

  EXPECT_FALSE(world.PlayEffect(59, v));
  EXPECT_FALSE(world.IsLiveHandle(59));
  world.StopInstance(59, true);
  world.DetachInstance(59, false);
  S_VECTOR4 vNode{};
  for (uint32_t dwNode : {0u, 16u, 0xFFFFu}) EXPECT_FALSE(world.GetNodePosition(&actor, dwNode, &vNode)) << dwNode;
  actor.m_pModelObj = nullptr;
  EXPECT_FALSE(world.GetNodePosition(&actor, 1, &vNode));
  EXPECT_EQ(world.GetAuraLevel(&actor), 0);
  EXPECT_EQ(world.GetCharacterNumber(&actor), 0u);
  EXPECT_FALSE(world.IsBulletFlag12(40));
  EXPECT_FALSE(world.HasBattleState());
  EXPECT_EQ(world.GetOfficerActor(3), nullptr);
  EXPECT_EQ(world.GetStageObjectType(nullptr), nullptr);
  EXPECT_EQ(world.GetStageObjectNumber(nullptr), 0u);
  EXPECT_FALSE(world.IsAreaPositionBlocked(f4));
  float fWater = 0.0f;
  EXPECT_FALSE(world.GetWaterHeight(v, &fWater));
  uint8_t byMaterial = 0xEE;
  EXPECT_TRUE(world.GetGroundMaterialByte(f4, false, &byMaterial));
  EXPECT_EQ(byMaterial, 0) << "no ground: material 0";
  world.StartImpactView(0, &actor);
}

// The player services' four inputs: the stage environment follows the game flow's
// stage through the stage environment's table (record 1 on stages 3, 5 and 19, where
// the officers' node effects run); without an actor manager no cut-in runs and nothing
// is at hand; the glow goes onto the actor's model entry.
TEST(RunningActionEffectWorldTest, EnvironmentCutInContextAndGlowComeFromTheirOwners) {
  Effect::IActionEffectWorld& world = *Effect::GetRunningActionEffectWorld();
  CGameFlow* pFlow = GetGameFlow();
  const int32_t iStageBefore = pFlow->m_iStage;
  struct SStage {
    int32_t iStage;
    uint32_t dwEnvironment;
  };
  for (const SStage& c : {SStage{0, 0}, SStage{3, 1}, SStage{5, 1}, SStage{19, 1}, SStage{1, 2}, SStage{14, 9},
                          SStage{23, 0}}) {
    pFlow->m_iStage = c.iStage;
    EXPECT_EQ(world.GetStageEnvironment(), c.dwEnvironment) << "stage " << c.iStage;
  }
  pFlow->m_iStage = iStageBefore;

  EXPECT_EQ(world.GetActorManagerLevel(), uint32_t{kCutInNone}) << "no manager: no cut-in";
  CModelObj model;
  CActData actor;
  actor.m_pModelObj = &model;
  EXPECT_EQ(world.GetSurfaceCode(&actor), 0u) << "no actor world: nothing at hand";
  EXPECT_EQ(world.GetSurfaceCode(nullptr), 0u);
  world.SetModelGlow(&actor, 0.5f);
  EXPECT_EQ(model.m_fSpare, 0.5f);
  world.SetModelGlow(&actor, 0.0f);
  EXPECT_EQ(model.m_fSpare, 0.0f);
  actor.m_pModelObj = nullptr;
  world.SetModelGlow(&actor, 0.5f);
  world.SetModelGlow(nullptr, 0.5f);
}

}  // namespace
