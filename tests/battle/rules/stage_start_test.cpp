// The stage start adjustments: the variant layout of stages 2 and 12 (nodes closed,
// route search reset, units, officers and player horses moved out of walled-off
// cells) and the start values of the stage's gimmick objects.
#include "battle/rules/stage_start.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/core/game_mode_state.h"
#include "battle/troops/player_info.h"
#include "tests/battle/services/battle_actor_double.h"
#include "tests/battle/services/battle_ai_double.h"
#include "tests/battle/core/battle_block_fixture.h"
#include "tests/battle/services/battle_stage_double.h"

namespace {

class StageStartTest : public BattleBlockTest {
 protected:
  void SetUp() override {
    BattleBlockTest::SetUp();
    CGameModeState& mode = GetGameModeState();
    m_nSavedStage = mode.m_nStage;
    m_nSavedScenario = mode.m_nScenario;
    mode.m_nStage = 12;
    GetPlayerInfo().m_dwPlayerCount = 1;
    // Cell 1778 (x 50, z 18) is walled off; its pair 1682 (x 50, z 17) lies in area 8.
    SetCell(50, 18, 9, 9, 0);
    SetCell(50, 17, 8, 8, 0);
    SetCell(1095 % 96, 1095 / 96, 9, 9, 0);  // stage 2's cell 1095 (x 39, z 11)
    SetCell(999 % 96, 999 / 96, 6, 6, 0);

    // Unit 5 leads troop 4 in the walled-off cell; unit 6 stands there with another
    // area stored.
    PlaceUnit(5, 50400.0f, 18300.0f, 9);
    PlaceUnit(6, 50200.0f, 18100.0f, 3);
    S_TROOP& troop = m_pState->m_Troop[4];
    troop.m_Members.Append(5);
    troop.m_dwLeaderPosition = 0;
    m_pState->m_Unit[5].m_dwTroop = 4;
    // Officer 30 on foot, officer 31 on horse 200, player 0's horse 210.
    m_pState->m_OfficerEntry[30].m_dwActor = 30;
    m_pState->m_OfficerEntry[31].m_dwActor = 31;
    m_Actors.m_Actors[30].m_vPos[0] = 50600.0f, m_Actors.m_Actors[30].m_vPos[1] = 120.0f;
    m_Actors.m_Actors[30].m_vPos[2] = 18700.0f;
    m_Actors.m_Actors[31].m_vPos[0] = 50700.0f, m_Actors.m_Actors[31].m_vPos[2] = 18200.0f;
    m_Actors.m_Horses[31] = 200;
    m_Actors.m_Actors[200].m_vPos[0] = 50700.0f, m_Actors.m_Actors[200].m_vPos[1] = 80.0f;
    m_Actors.m_Actors[200].m_vPos[2] = 18200.0f;
    m_Actors.m_PlayerHorses[0] = 210;
    m_Actors.m_Actors[210].m_vPos[0] = 50100.0f, m_Actors.m_Actors[210].m_vPos[2] = 18900.0f;
    m_Actors.m_Placements[0] = {50500.0f, 50.0f, 18500.0f, 1.0f};
    // Sides 0 and 1 list their areas; side 2's are left open.
    SetSideNodes(0, {9, 11});
    SetSideNodes(1, {12});
    SetSideNodes(2, {13});
  }
  void TearDown() override {
    GetGameModeState().m_nStage = m_nSavedStage;
    GetGameModeState().m_nScenario = m_nSavedScenario;
    GetPlayerInfo().m_dwPlayerCount = 0;
    BattleBlockTest::TearDown();
  }

  void PlaceUnit(uint32_t dwUnit, float fX, float fZ, uint32_t dwArea) {
    S_UNIT& unit = m_pState->m_Unit[dwUnit];
    unit.m_vPos[0] = fX;
    unit.m_vPos[2] = fZ;
    unit.m_dwAreaNode = dwArea;
  }
  void SetSideNodes(uint32_t dwSide, std::initializer_list<uint8_t> nodes) {
    S_SIDE_EXTRA& extra = m_pState->m_SideExtra[dwSide];
    extra.m_Nodes.Attach(m_abyNodes[dwSide], 4);
    for (uint8_t n : nodes) {
      extra.m_Nodes.Append(n);
      m_pState->m_AreaNode[n].m_nStatus = 0;
    }
  }

  std::vector<float> Position(uint32_t dwActor) {
    const float* v = m_Actors.m_Actors[dwActor].m_vPos;
    return {v[0], v[1], v[2]};
  }

  CBattleAiDouble m_Ai;
  CBattleActorDouble m_Actors;
  CBattleStageDouble m_Stage;
  uint8_t m_abyNodes[3][4] = {};
  int32_t m_nSavedStage = 0;
  int32_t m_nSavedScenario = 0;
};

TEST_F(StageStartTest, StageTwelveClosesTheSideAreasAndMovesEveryoneOutOfTheWalledCells) {
  const uint32_t dwChanges = m_pState->m_dwAreaChangeCount;
  ApplyStageVariantStart();
  EXPECT_EQ(m_pState->m_Mission.m_bStageVariant, 1);
  EXPECT_EQ(m_pState->m_AreaNode[9].m_nStatus, 4);
  EXPECT_EQ(m_pState->m_AreaNode[12].m_nStatus, 4);
  EXPECT_EQ(m_pState->m_AreaNode[13].m_nStatus, 0);
  EXPECT_EQ(m_Ai.m_aSetupLog, (std::vector<std::string>{"route reset"}));
  EXPECT_EQ(m_pState->m_dwAreaChangeCount, dwChanges + 1);

  // The unit goes to the paired cell's centre and area; its troop follows its leader.
  const S_UNIT& unit = m_pState->m_Unit[5];
  EXPECT_EQ(unit.m_vPos[0], 50500.0f);
  EXPECT_EQ(unit.m_vPos[1], 0.0f);
  EXPECT_EQ(unit.m_vPos[2], 17500.0f);
  EXPECT_EQ(unit.m_dwAreaNode, 8u);
  EXPECT_EQ(m_pState->m_Troop[4].m_vPos[2], 17500.0f);
  // A unit whose stored area is not its cell's stays.
  EXPECT_EQ(m_pState->m_Unit[6].m_vPos[2], 18100.0f);
  // The officers keep their heights; the mounted one's horse moves, not its rider.
  EXPECT_EQ(Position(30), (std::vector<float>{50500.0f, 120.0f, 17500.0f}));
  EXPECT_EQ(Position(200), (std::vector<float>{50500.0f, 80.0f, 17500.0f}));
  EXPECT_EQ(Position(31), (std::vector<float>{50700.0f, 0.0f, 18200.0f}));
  // The player's horse takes the placement's height.
  EXPECT_EQ(Position(210), (std::vector<float>{50500.0f, 50.0f, 17500.0f}));
}

TEST_F(StageStartTest, ResumingOnStageTwelveClosesNodesButMovesNobody) {
  GetGameModeState().SetFlagBits(kGameModeFlagResume);
  ApplyStageVariantStart();
  EXPECT_EQ(m_pState->m_AreaNode[11].m_nStatus, 4);
  EXPECT_EQ(m_Ai.m_aSetupLog, (std::vector<std::string>{"route reset"}));
  EXPECT_EQ(m_pState->m_Unit[5].m_vPos[2], 18300.0f);
  EXPECT_EQ(Position(30), (std::vector<float>{50600.0f, 120.0f, 18700.0f}));
  EXPECT_EQ(Position(210), (std::vector<float>{50100.0f, 0.0f, 18900.0f}));
}

TEST_F(StageStartTest, OtherStagesOnlySetTheVariantByteAndStageTwoHasItsOwnCells) {
  GetGameModeState().m_nStage = 5;
  ApplyStageVariantStart();
  EXPECT_EQ(m_pState->m_Mission.m_bStageVariant, 1);
  EXPECT_EQ(m_pState->m_AreaNode[9].m_nStatus, 0);
  EXPECT_TRUE(m_Ai.m_aSetupLog.empty());
  EXPECT_EQ(m_pState->m_Unit[5].m_vPos[2], 18300.0f);

  GetGameModeState().m_nStage = 2;
  PlaceUnit(7, 1095 % 96 * 1000.0f + 300.0f, 1095 / 96 * 1000.0f + 300.0f, 9);
  ApplyStageVariantStart();
  EXPECT_EQ(m_pState->m_Unit[7].m_vPos[0], 999 % 96 * 1000.0f + 500.0f);
  EXPECT_EQ(m_pState->m_Unit[7].m_vPos[2], 999 / 96 * 1000.0f + 500.0f);
  EXPECT_EQ(m_pState->m_Unit[7].m_dwAreaNode, 6u);
  EXPECT_EQ(m_pState->m_Unit[5].m_vPos[2], 18300.0f);
}

TEST_F(StageStartTest, AShortTargetListSendsTheRestToCellZero) {
  const uint16_t from[] = {1682, 1778};
  const uint16_t to[] = {1683};
  RelocateFromCells(from, to);
  EXPECT_EQ(m_pState->m_Unit[5].m_vPos[0], 500.0f);
  EXPECT_EQ(m_pState->m_Unit[5].m_vPos[2], 500.0f);
}

TEST_F(StageStartTest, GimmicksOfTheListedKindsGetTheirStartValues) {
  m_Stage.m_GimmickCount = {{0x40, 2}, {0x4A, 1}, {0x4C, 3}, {0x41, 5}};
  InitStageGimmickValues();
  EXPECT_EQ(m_Stage.m_GimmickChanges,
            (std::vector<std::string>{"gimmick 64 side 1 third 1 life 100", "gimmick 74 side 1 third 1 life 70",
                                      "gimmick 76 side 1 third 1 life 350"}));
  m_Stage.m_GimmickChanges.clear();
  GetGameModeState().m_nScenario = 41;
  InitStageGimmickValues();
  EXPECT_EQ(m_Stage.m_GimmickChanges,
            (std::vector<std::string>{"gimmick 64 side 1 third 1 life 100", "gimmick 74 side 1 third 1 life 70",
                                      "gimmick 76 side 1 third 1 life 350", "gimmick 74 side 0",
                                      "gimmick 76 side 0"}));
  m_Stage.m_GimmickChanges.clear();
  GetGameModeState().SetFlagBits(kGameModeFlagResume);
  InitStageGimmickValues();
  EXPECT_TRUE(m_Stage.m_GimmickChanges.empty());
}

}  // namespace
