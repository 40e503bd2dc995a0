// The battle-state frame step: its rules run in their order, read through what each
// leaves behind for the next.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "battle/battle_setup.h"
#include "battle/core/battle_task_scheduler.h"
#include "battle/core/game_mode_state.h"
#include "battle/rules/survival_waves.h"
#include "battle/troops/record_operations.h"
#include "tests/battle/services/battle_actor_double.h"
#include "tests/battle/services/battle_ai_double.h"
#include "tests/battle/core/battle_block_fixture.h"
#include "tests/battle/services/battle_stage_double.h"

namespace {

CBattleAiDouble* g_pLog = nullptr;

// A scheduled task that writes what the rules before it have done this frame.
void RecordingTask(uint32_t) {
  const CBattleState& state = *GetBattleState();
  g_pLog->m_aSetupLog.push_back("task frame " + std::to_string(GetGameModeState().m_dwFrame) + " strength " +
                                std::to_string(state.m_Unit[0].m_dwStrength) + " side byte " +
                                std::to_string(state.m_AreaNode[0].m_bySideByte[0]));
}

class BattleFrameStepTest : public BattleBlockTest {
 protected:
  void SetUp() override {
    BattleBlockTest::SetUp();
    g_pLog = &m_Ai;
    CGameModeState& mode = GetGameModeState();
    m_nSavedScenario = mode.m_nScenario;
    m_dwSavedLimit = mode.m_dwTimeLimit;
    mode.m_dwTimeLimit = 1000000;
    CBattleTaskScheduler& scheduler = CBattleTaskScheduler::GetInstance();
    scheduler.SetStorage(scheduler.GetBuiltInEntries(), CBattleTaskScheduler::kBuiltInCount);
    scheduler.Add(0, 60, RecordingTask, 0);
    // Officer 0 leads unit 0 at half life; node 0 is in use with stale side bytes.
    S_OFFICER_ENTRY& entry = m_pState->m_OfficerEntry[0];
    entry.Reset(0);
    entry.m_dwUnit = 0;
    entry.m_dwMember = 0;
    m_Actors.m_Actors[0].m_fLife = 500.0f;
    m_Actors.m_Actors[0].m_fLifeMax = 1000.0f;
    m_pState->m_AreaNode[0].m_nStatus = 0;
    m_pState->m_AreaNode[0].m_bySideByte[0] = 0;
  }
  void TearDown() override {
    DestroySurvivalWaves();
    std::free(m_pMemory);
    CGameModeState& mode = GetGameModeState();
    mode.m_nScenario = m_nSavedScenario;
    mode.m_dwTimeLimit = m_dwSavedLimit;
    CBattleTaskScheduler::GetInstance().SetStorage(CBattleTaskScheduler::GetInstance().GetBuiltInEntries(),
                                                   CBattleTaskScheduler::kBuiltInCount);
    g_pLog = nullptr;
    BattleBlockTest::TearDown();
  }

  CBattleAiDouble m_Ai;
  CBattleActorDouble m_Actors;
  CBattleStageDouble m_Stage;
  void* m_pMemory = nullptr;
  int32_t m_nSavedScenario = 0;
  uint32_t m_dwSavedLimit = 0;
};

TEST_F(BattleFrameStepTest, TheRulesRunInTheirOrder) {
  // The survival battle's waves come first: their closed window posts message 38.
  CGameModeState& mode = GetGameModeState();
  mode.SetFlagBits(kGameModeFlagChallenge);
  mode.m_nScenario = 49;
  m_pMemory = std::aligned_alloc(16, (sizeof(CSurvivalWaves) + 15) / 16 * 16);
  CSurvivalWaves* pWaves = CreateSurvivalWaves(m_pMemory, sizeof(CSurvivalWaves));
  ASSERT_NE(pWaves, nullptr);
  pWaves->m_bWindowClosedEventRun = 0;

  BattleStateFrameStep();
  // Then the attrition (side bytes renewed) and the officers' unit values, then the
  // tasks, then the players' step; the clock moves last.
  EXPECT_EQ(m_Ai.m_aSetupLog,
            (std::vector<std::string>{"message 38", "task frame 0 strength 500 side byte 3", "players"}));
  EXPECT_EQ(mode.m_dwFrame, 1u);
}

TEST_F(BattleFrameStepTest, OutsideTheSurvivalBattleTheWavesStayStill) {
  m_pMemory = std::aligned_alloc(16, (sizeof(CSurvivalWaves) + 15) / 16 * 16);
  CSurvivalWaves* pWaves = CreateSurvivalWaves(m_pMemory, sizeof(CSurvivalWaves));
  ASSERT_NE(pWaves, nullptr);
  pWaves->m_bWindowClosedEventRun = 0;
  GetGameModeState().m_nScenario = 49;  // but not in challenge mode
  BattleStateFrameStep();
  BattleStateFrameStep();
  EXPECT_EQ(m_Ai.m_aSetupLog, (std::vector<std::string>{"task frame 0 strength 500 side byte 3", "players", "players"}));
  EXPECT_EQ(GetGameModeState().m_dwFrame, 2u);
}

// The menus' strength bars: a troop's member total is its members' living fighters,
// counted anew at the end of every frame whichever rule changed them.
TEST_F(BattleFrameStepTest, TroopMemberTotalsFollowTheLivingFightersEveryFrame) {
  // Troop 3: units 40 (5 living), 41 (3) and a damaged member number; troop 4 empty.
  S_TROOP& troop = m_pState->m_Troop[3];
  for (const uint16_t wUnit : {uint16_t{40}, uint16_t{41}, uint16_t{kUnitCount}}) troop.m_Members.Append(wUnit);
  m_pState->m_Unit[40].m_dwWord8 = 5;
  m_pState->m_Unit[41].m_dwWord8 = 3;
  EXPECT_EQ(CountTroopLivingMembers(troop), 8u);
  EXPECT_EQ(troop.m_dwMemberTotal, 0u) << "nothing counted before the frame";

  BattleStateFrameStep();
  EXPECT_EQ(troop.m_dwMemberTotal, 8u);
  EXPECT_EQ(m_pState->m_Troop[4].m_dwMemberTotal, 0u);

  // Two fighters of unit 41 fall, then the whole of unit 40: the bar shrinks each frame.
  m_pState->m_Unit[41].m_dwWord8 = 1;
  BattleStateFrameStep();
  EXPECT_EQ(troop.m_dwMemberTotal, 6u);
  m_pState->m_Unit[40].m_dwWord8 = 0;
  BattleStateFrameStep();
  EXPECT_EQ(troop.m_dwMemberTotal, 1u);

  // A troop record made anew counts nothing and shows no action until its AI thinks.
  InitTroopRecord(&troop, 3);
  EXPECT_EQ(troop.m_dwMemberTotal, 0u);
  EXPECT_EQ(troop.m_dwActionState, uint32_t{S_TROOP::kActionNone});
  BattleStateFrameStep();
  EXPECT_EQ(troop.m_dwMemberTotal, 0u);
}

}  // namespace
