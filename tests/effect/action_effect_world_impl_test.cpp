// The running game's answers to the action effects where the battle has nothing to give:
// no hub, stage, battle state or placement data, and an actor whose model has no nodes.
#include "effect/action_effect_world_impl.h"

#include <gtest/gtest.h>

#include "actor/core/act_base.h"
#include "actor/core/model_obj.h"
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

}  // namespace
