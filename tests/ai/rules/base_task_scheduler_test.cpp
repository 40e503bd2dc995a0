// The base task as the battle runs it: the battle's set-up registers it for each owned
// base, the scheduler calls it once a second, and the battle AI's services run it.
#include <gtest/gtest.h>

#include "ai/battle_ai_services_impl.h"
#include "battle/core/battle_task_scheduler.h"
#include "battle/services/battle_ai_services.h"
#include "tests/ai/ai_battle_fixture.h"

namespace ai_test {
namespace {

constexpr uint32_t kSchedBase = 0;
constexpr uint8_t kSchedBaseNode = 4;

class BaseTaskSchedulerTest : public AiBattleTest {
 protected:
  void TearDown() override {
    RegisterBattleAiServices(nullptr);
    AiBattleTest::TearDown();
  }

  // The fixture's battle with base 0 (kind 1) on node 4, held by side 0.
  void OpenBattleWithBase() {
    CBattleTaskScheduler& scheduler = CBattleTaskScheduler::GetInstance();
    ASSERT_TRUE(scheduler.SetStorage(scheduler.GetBuiltInEntries(), CBattleTaskScheduler::kBuiltInCount));
    CScenarioFileWriter scenario;
    SetSides(&scenario);
    scenario.m_Troops[0] = MakeTroopDefinition(0, 10, 5, 0, {3, 335});
    scenario.m_Troops[1] = MakeTroopDefinition(1, 50, 5, 0, {7, 335});
    scenario.m_Troops[2] = MakeTroopDefinition(0, 90, 5, 0, {9, 335});
    for (int32_t& nWord : scenario.m_anWords) nWord = -1;
    scenario.m_anWords[2 + kSchedBase] = 0;
    CAreaFileWriter area;
    for (uint8_t n = 0; n < kNodeCount; ++n) {
      area.m_Nodes[n] = {0, static_cast<uint8_t>(2 * n), 0, static_cast<uint8_t>(n % 2), {0, 0, 0}};
      area.Cell(2 * n, 0) = {128, n, 0, 0, 0};
      area.Cell(2 * n + 1, 0) = {128, n, 0, 0, 0};
      if (n > 0) area.m_Links[n][0] = {static_cast<uint8_t>(n - 1), 1, 1};
      if (n + 1u < kNodeCount) area.m_Links[n][1] = {static_cast<uint8_t>(n + 1), 1, 1};
    }
    area.m_Bases[kSchedBase] = {1, kSchedBaseNode, 24};
    CLinkDataWriter writer;
    writer.SetPlain(kScenarioFileId + kScenario, scenario.Build());
    writer.SetPlain(kAreaFileId + kStage, area.Build());
    writer.SetPlain(kAiParamFileId, m_ParamFile.Write());
    writer.SetPlain(kStageAiFileId + kStage, m_StageFile.Write());
    WriteArchive(writer);
    ASSERT_TRUE(OpenLinkDataArchive());
    ASSERT_NE(CreateBattleState(), nullptr);
    ASSERT_TRUE(SetupBattle());
    ASSERT_TRUE(CBattleWorld::Create());
    World().Init();
  }

  static void RunSeconds(uint32_t dwSeconds) {
    for (uint32_t f = 0; f < 60 * dwSeconds; ++f) CBattleTaskScheduler::GetInstance().Run();
  }

  CBattleAiServices m_Services;
};

// Side 1's named leader (troop 1, unit type 7) walks into side 0's base, whose strength
// has run out: within a second of battle the scheduler's base task hands the base to
// side 1 and rebuilds its garrison there.
TEST_F(BaseTaskSchedulerTest, TheScheduledTaskHandsAnEmptyBaseToTheHostileOfficersInside) {
  OpenBattleWithBase();
  RegisterBattleAiServices(&m_Services);
  CBattleState& state = State();
  S_BASE& base = state.m_Base[kSchedBase];
  ASSERT_EQ(base.m_dwSide, 0u);
  ASSERT_EQ(state.m_AreaNode[kSchedBaseNode].m_byBaseIndex, kSchedBase);
  const S_TROOP& attacker = state.m_Troop[1];
  ASSERT_EQ(attacker.m_dwSide, 1u);
  ASSERT_GT(attacker.m_Members.m_dwCount, 0u);

  // Two garrison slots in the base's node.
  for (uint32_t i = 0; i < 2; ++i) {
    S_BASE::S_POINT& slot = base.m_Point[i];
    slot.m_vPos[0] = 8300.0f + 400.0f * static_cast<float>(i);
    slot.m_vPos[2] = 500.0f;
    slot.m_dwState = 0;
  }
  RunSeconds(1);
  EXPECT_EQ(base.m_dwSide, 0u) << "a full base holds";
  ASSERT_EQ(state.m_Troop[kFirstBaseTroop + kSchedBase].m_wFlags & S_TROOP::kFlagsOutOfPlay, 0)
      << "the garrison was set up";

  // Losses have left the base's value deep below what its garrison holds: the
  // strength reads 0, the deficit paid from the value.
  base.m_nValue = -10;
  RunSeconds(1);
  EXPECT_EQ(base.m_dwSide, 0u) << "nobody hostile inside";
  EXPECT_GE(base.m_nValue, 0);
  base.m_nValue = -10;
  state.m_Unit[attacker.m_Members.m_pElement[attacker.m_dwLeaderPosition]].m_dwAreaNode = kSchedBaseNode;
  RunSeconds(1);
  EXPECT_EQ(base.m_dwSide, 1u);
  EXPECT_EQ(base.m_nValue, 15);
  EXPECT_EQ(state.m_Troop[1].m_dwBase, kSchedBase);
  EXPECT_EQ(base.m_dwKind, 1u) << "waiting for its new garrison";

  // The old garrison stands for the officer-clear countdown (30 seconds, the first
  // counted in the capture's own second), then its members leave play and the
  // garrison is rebuilt for the new owner, who then holds the base.
  const S_TROOP& garrison = state.m_Troop[kFirstBaseTroop + kSchedBase];
  RunSeconds(29);
  EXPECT_EQ(garrison.m_dwSide, 0u);
  RunSeconds(1);
  EXPECT_EQ(garrison.m_dwSide, 1u) << "the garrison is rebuilt for the new owner";
  EXPECT_EQ(garrison.m_wFlags & S_TROOP::kFlagsOutOfPlay, 0);
  EXPECT_EQ(base.m_dwKind, 0u);
}

}  // namespace
}  // namespace ai_test
