// The base AI rows over the stage's real base manager: a broken gate's repair progress
// from the workers at it, the entry turning idle once the gate object stands again,
// damage that breaks the gate, and a busy gate object that no crossing troop opens.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ai/troop/base_ai_gates.h"
#include "ai/troop/base_ai_row.h"
#include "ai/world/side_workers.h"
#include "battle/records/base_record.h"
#include "stage/managers/base_post_operations.h"
#include "stage/managers/stage_base_manager.h"
#include "stage/world/opl.h"
#include "stage/world/register_pieces_manager.h"
#include "stage/world/stage_object.h"
#include "tests/ai/ai_units_fixture.h"
#include "tests/ai/base_gate_stage.h"
#include "tests/battle/services/battle_actor_double.h"

namespace {

using ai_test::AiUnitsTest;

constexpr uint32_t kRepairBase = 3;
constexpr uint32_t kRepairGate = 2;  // the base manager's gate number 3
constexpr uint8_t kRepairBaseNode = 5;
constexpr uint8_t kRepairGateNode = 6;
constexpr uint32_t kRepairWorkerUnit = 12;
constexpr uint32_t kRepairWorkerType = 300;

// Base 3 of side 0 with its gate 2 a stage object (life 300 of 300) of the placement
// file's gate type, broken and busy; unit 12 has four abstract members of the worker
// class.
class BaseAiStageTest : public AiUnitsTest {
 protected:
  void SetUp() override {
    AiUnitsTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(m_Stage.Build(kRepairBase, kRepairGate, 300.0f, 300.0f));

    SetHostile(0, 1);
    SetHostile(1, 0);
    S_BASE& base = Base();
    base.m_dwIndex = kRepairBase;
    ASSERT_EQ(GetBasePostObject(base, kRepairGate), &m_Gate);
    base.m_dwSide = 0;
    base.m_dwKind = 0;
    base.m_dwPlaceNode = kRepairBaseNode;
    m_pState->m_AreaNode[kRepairBaseNode].m_byBaseIndex = kRepairBase;
    S_BASE::S_POST& post = base.m_Post[kRepairGate];
    post.m_dwState = 3;
    post.m_dwAreaNode = kRepairGateNode;
    post.m_vPos[0] = 10000.0f;
    StartBaseAiRow(&Row(), kRepairBase);
    m_Gate.dwDamageState = 2;

    UnitType(kRepairWorkerType).m_nWord[S_UNIT_TYPE::kWordVariant] = kSlotWorkerClass;
    JobFileRecord job{};
    job[0] = 4;
    job[69] = job[70] = job[71] = kRepairWorkerType;  // members 1-3
    WriteJobs({{1, job}});
    PlaceTroop(0, 0, kRepairBaseNode, 0.0f, 0.0f);
    PlaceUnit(kRepairWorkerUnit, 0, kRepairBaseNode, 0.0f, 0.0f);
    S_UNIT& unit = m_pState->m_Unit[kRepairWorkerUnit];
    unit.m_dwJob = 1;
    unit.m_dwUnitType = kRepairWorkerType;
    unit.m_dwWord7 = 4;
    unit.m_dwFirstMask = 0xf;
    unit.m_dwSecondMask = 0;
  }
  void TearDown() override {
    ai_test::CBaseGateStage::Destroy();
    AiUnitsTest::TearDown();
  }
  S_BASE& Base() { return m_pState->m_Base[kRepairBase]; }
  S_BASE_AI& Row() { return World().m_BaseAi[kRepairBase]; }
  S_BASE_GATE_AI& Entry() { return Row().m_Gate[kRepairGate]; }
  S_BASE_AI_STEP Step(uint32_t dwFrame) {
    return {World().m_TroopAi, World().m_UnitAi, World().m_OfficerAi, dwFrame};
  }

  ai_test::CBaseGateStage m_Stage;
  S_STAGE_GROUP_STATE& m_Group = m_Stage.m_Group;
  S_COLL_PIECE& m_Gate = m_Stage.m_Gate;
};

TEST_F(BaseAiStageTest, FourWorkersAddFourASecondUpToAHundred) {
  UpdateBaseAiGate(&Entry(), Step(1));
  ASSERT_EQ(Entry().m_byIdle, 0) << "a busy broken gate is under repair";
  for (uint32_t m = 0; m < 4; ++m) ASSERT_EQ(ClaimGateWorker(&Row(), kRepairWorkerUnit, m, 150), int32_t(kRepairBase * 256 + kRepairGate));
  // One second of frames: progress only on the gate's own frame (frame mod 60 = 2).
  for (uint32_t f = 3; f < 63; ++f) UpdateBaseAiGate(&Entry(), Step(f));
  EXPECT_EQ(m_Group.nPercent, 4);
  for (uint32_t s = 1; s < 30; ++s) UpdateBaseAiGate(&Entry(), Step(62 + 60 * s));
  EXPECT_EQ(m_Group.nPercent, 100) << "held at 100";
  // A player near the gate sends the abstract workers away: nothing more is added.
  CBattleActorDouble actors;
  SetUpPlayer(0, 0, 40);
  actors.m_Actors[40].m_vPos[0] = 12999.0f;
  m_Group.nPercent = 10;
  UpdateBaseAiGate(&Entry(), Step(122));
  EXPECT_EQ(m_Group.nPercent, 10);
  EXPECT_EQ(Entry().m_Worker[0].m_wUnit, kAiNoUnit);
}

TEST_F(BaseAiStageTest, TheEntryTurnsIdleOnceTheGateObjectStandsAgain) {
  UpdateBaseAiGate(&Entry(), Step(1));
  ASSERT_EQ(ClaimGateWorker(&Row(), kRepairWorkerUnit, 1, 150), int32_t(kRepairBase * 256 + kRepairGate));
  m_Gate.dwDamageState = 0;
  UpdateBaseAiGate(&Entry(), Step(2));
  EXPECT_EQ(Entry().m_byIdle, 1);
  EXPECT_EQ(Entry().m_Worker[3].m_wUnit, kAiNoUnit);
  EXPECT_EQ(ClaimGateWorker(&Row(), kRepairWorkerUnit, 1, 150), kNoGateClaim);
}

TEST_F(BaseAiStageTest, DamageTakesTheValueAndBreaksTheGateAtZero) {
  m_Gate.dwDamageState = 0;
  DamageBaseGate(Entry(), 100);
  EXPECT_EQ(GetBaseObjectValue(Base(), kRepairGate), 200);
  EXPECT_EQ(m_Gate.dwDamageState, 0u);
  DamageBaseGate(Entry(), 200);
  EXPECT_EQ(m_Gate.dwDamageState, 2u) << "nothing would be left: broken";
  EXPECT_EQ(m_Group.fHitPoints, 0.0f);
}

TEST_F(BaseAiStageTest, ABusyGateObjectOpensForNobody) {
  Base().m_Post[kRepairGate].m_dwState = 1;
  PlaceTroop(2, 0, kRepairGateNode, 0.0f, 0.0f);
  OnTroopCrossesArea(World().m_BaseAi, kRepairGateNode, kRepairBaseNode, 2, 0);
  EXPECT_EQ(Base().m_Post[kRepairGate].m_dwWord, 0u);
  EXPECT_FALSE(IsBaseGateIdleClosed(Entry()));
  m_Gate.dwDamageState = 0;
  OnTroopCrossesArea(World().m_BaseAi, kRepairGateNode, kRepairBaseNode, 2, 0);
  EXPECT_EQ(Base().m_Post[kRepairGate].m_dwWord, kGateCommandOpen);
  EXPECT_TRUE(IsBaseGateIdleClosed(Entry()));
}

}  // namespace
