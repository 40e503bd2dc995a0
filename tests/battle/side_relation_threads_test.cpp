// The side word read one way everywhere: bit s of a side's word means the side fights
// side s. A battle made from writer-built files with three sides (side 0, the players',
// and side 1 fight each other; side 2 fights nobody) is checked through the queries,
// the member spawner's classes and distances and a base claim; the sample data's
// battle is checked for an enemy of the players' side.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "battle/rules/area_attrition.h"
#include "battle/core/battle_files.h"
#include "battle/battle_setup.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/troops/player_info.h"
#include "battle/troops/unit_member_spawner.h"
#include "tests/battle/services/battle_actor_double.h"
#include "tests/battle/services/battle_stage_double.h"
#include "tests/battle/battle_setup_fixture.h"
#include "tests/support/sample_entries.h"
#include "tools/battle/area_file_writer.h"
#include "tools/link_data_writer.h"
#include "tools/sample/battle/sample_battle.h"
#include "tools/sample/sample_data.h"
#include "tools/battle/scenario_writer.h"

namespace {

constexpr uint32_t kBaseNode = 1;
constexpr float kPlayerX = 42500.0f;
constexpr float kPlayerZ = 48500.0f;

class SideRelationTest : public BattleSetupFilesTest {
 protected:
  // Three sides; troop 0 (the first player's) and troop 2 on side 0, troop 3 on side 1,
  // troop 4 on side 2. Base 0, held by side 1, stands on area node 1.
  static CScenarioFileWriter Scenario() {
    CScenarioFileWriter scenario;
    for (int32_t s = 0; s < 3; ++s) {
      scenario.m_Sides[s] = {.m_nArmy = s, .m_anFightsSide = {0, 0, 0}, .m_nAttributeD = 0, .m_nAttributeB = 2,
                             .m_nAttributeA = 0, .m_nAttributeC = 0, .m_nStrength = 500};
    }
    scenario.SetSideFights(0, 1);
    scenario.SetSideFights(1, 0);
    scenario.m_Troops[0] = MakeTroopDefinition(0, 425, 485, 0, {465, 350});
    scenario.m_Troops[2] = MakeTroopDefinition(0, 430, 480, 0, {100, 350});
    scenario.m_Troops[3] = MakeTroopDefinition(1, 490, 480, 0, {200, 350});
    scenario.m_Troops[4] = MakeTroopDefinition(2, 550, 480, 0, {201, 350});
    scenario.m_anWords.fill(-1);
    scenario.m_anWords[2] = 1;
    return scenario;
  }
  // Nodes 0, 1, 2 over cells x 40-45, 46-51, 52-57 (z 44-52); base 0 on node 1.
  static CAreaFileWriter Area() {
    CAreaFileWriter area;
    for (uint8_t n = 0; n < 3; ++n) {
      area.m_Nodes[n] = {0, static_cast<uint8_t>(43 + 6 * n), 48, n, {0, 0, 0}};
    }
    for (uint8_t z = 44; z <= 52; ++z) {
      for (uint8_t x = 40; x <= 57; ++x) area.Cell(x, z) = {128, static_cast<uint8_t>((x - 40) / 6), 0, 0, 0};
    }
    area.m_Bases[0] = {0, kBaseNode, 0};
    area.m_abyBaseSlotNode[0] = kBaseNode;
    return area;
  }

  void SetUpBattle() {
    CLinkDataWriter writer;
    writer.SetPlain(kScenarioFileId + kScenario, Scenario().Build());
    writer.SetPlain(kAreaFileId + kStage, Area().Build());
    WriteArchive(writer);
    ASSERT_TRUE(OpenLinkDataArchive());
    m_pState = CreateBattleState();
    ASSERT_NE(m_pState, nullptr);
    ASSERT_TRUE(SetupBattle());
    m_pSpawner = GetUnitMemberSpawner();
    ASSERT_NE(m_pSpawner, nullptr);
    // The first player's actor stands in node 0.
    S_PLAYER_RECORD& player = GetPlayerInfo().m_Player[0];
    ASSERT_EQ(player.m_nSide, 0);
    player.m_nOfficer = kPlayerActor;
    CBattleActorDouble::S_ACTOR& actor = m_Actors.m_Actors[kPlayerActor];
    actor.m_vPos[0] = kPlayerX;
    actor.m_vPos[2] = kPlayerZ;
  }

  // The leading unit of the troop.
  const S_UNIT& Leader(uint32_t dwTroop) const {
    const S_TROOP& troop = m_pState->m_Troop[dwTroop];
    EXPECT_GT(troop.m_Members.m_dwCount, 0u);
    return m_pState->m_Unit[troop.m_Members.m_pElement[0]];
  }

  static constexpr uint32_t kPlayerActor = 140;
  CBattleActorDouble m_Actors;
  CBattleStageDouble m_Stage;
  CBattleState* m_pState = nullptr;
  CUnitMemberSpawner* m_pSpawner = nullptr;
};

TEST_F(SideRelationTest, ThreeSidesReadOneWayThroughEveryQuery) {
  SetUpBattle();

  // The side words: side 0 fights side 1, side 1 fights side 0, side 2 fights nobody.
  EXPECT_EQ(m_pState->m_Side[0].m_dwHostileMask, 0b010u);
  EXPECT_EQ(m_pState->m_Side[1].m_dwHostileMask, 0b001u);
  EXPECT_EQ(m_pState->m_Side[2].m_dwHostileMask, 0b000u);

  // The nine pairs: (a, b) is hostile when a fights b; friendly otherwise.
  const bool abHostile[3][3] = {
      {false, true, false},
      {true, false, false},
      {false, false, false},
  };
  for (uint32_t a = 0; a < 3; ++a) {
    for (uint32_t b = 0; b < 3; ++b) {
      EXPECT_EQ(IsSideHostile(a, b), abHostile[a][b]) << a << " against " << b;
      EXPECT_EQ(IsSideFriendly(a, b), !abHostile[a][b]) << a << " with " << b;
    }
  }

  // A member of each side: its class, and how near to the first player its body may
  // be placed.
  struct S_CASE {
    uint32_t m_dwTroop;
    uint32_t m_dwSide;
    uint32_t m_dwClass;
    float m_fMinimum;
  };
  const S_CASE aCases[] = {
      {2, 0, kSpawnClassOtherPlain, 1500.0f},  // the players' own side
      {3, 1, kSpawnClassFoughtPlain, 500.0f},  // fought by the players' side
      {4, 2, kSpawnClassOtherPlain, 1500.0f},  // fought by nobody
  };
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE("side " + std::to_string(c.m_dwSide));
    const S_UNIT& unit = Leader(c.m_dwTroop);
    ASSERT_EQ(m_pState->m_Troop[c.m_dwTroop].m_dwSide, c.m_dwSide);
    // The job may make the member special (one class up); the footing is the side's.
    const uint32_t dwClass = m_pSpawner->GetMemberClass(unit);
    EXPECT_EQ(dwClass & ~1u, c.m_dwClass);
    float v[4] = {kPlayerX + 60.0f, 0.0f, kPlayerZ + 80.0f, 1.0f};
    m_pSpawner->KeepAwayFromPlayer(dwClass >= kSpawnClassFoughtPlain, v);
    const float fDistance = std::hypot(v[0] - kPlayerX, v[2] - kPlayerZ);
    EXPECT_GE(fDistance, c.m_fMinimum - 0.01f);
    EXPECT_LE(fDistance, c.m_fMinimum + 200.01f);
  }
}

TEST_F(SideRelationTest, AClaimBySideZeroSetsTheClaimLevelOnSideOneOnly) {
  SetUpBattle();
  ASSERT_EQ(m_pState->m_AreaNode[kBaseNode].m_byBaseIndex, 0);
  ASSERT_EQ(m_pState->m_Base[0].m_dwSide, 1u);

  // An officer of side 0 in the claiming state, his actor on the base's node.
  constexpr uint32_t kOfficer = 120;
  S_OFFICER_ENTRY& officer = m_pState->m_OfficerEntry[kOfficer];
  officer.m_dwSide = 0;
  officer.m_dwActor = kOfficer;
  officer.m_dwValue5 = kOfficerStateClaiming;
  officer.m_qwSkillBits = uint64_t{1} << kSkillClaimLevel2;
  CBattleActorDouble::S_ACTOR& actor = m_Actors.m_Actors[kOfficer];
  actor.m_vPos[0] = 48500.0f;
  actor.m_vPos[2] = 48500.0f;
  actor.m_fLife = actor.m_fLifeMax = 100.0f;
  ApplyOfficerActionEffects(kOfficer, 60);
  ASSERT_EQ(m_pState->m_Base[0].m_dwSide2, 0u);
  EXPECT_EQ(m_pState->m_Base[0].m_dwWord, 2u);

  // The node's side bytes are made again in the second's pass of its frame.
  GetGameModeState().m_dwFrame = kBaseNode;
  ApplyAreaAttrition();
  const uint8_t* pbySide = m_pState->m_AreaNode[kBaseNode].m_bySideByte;
  EXPECT_EQ(pbySide[0], kAttritionNone) << "the claimer's own side";
  EXPECT_EQ(pbySide[1], 2u) << "the side the claimer fights";
  EXPECT_EQ(pbySide[2], kAttritionNone) << "a side the claimer does not fight";
}

// The sample data's scenario 0 on stage 0, read from the archive the sample data
// builder makes.
class SampleBattleTest : public BattleSetupFilesTest {
 protected:
  void SetUp() override {
    BattleSetupFilesTest::SetUp();
    CGameModeState& mode = GetGameModeState();
    mode.m_nStage = tools::kSampleBattleStage;
    mode.m_nScenario = tools::kSampleBattleScenario;
    CLinkDataWriter writer;
    for (const tools::S_SAMPLE_ENTRY& entry : test_support::SampleEntries()) writer.SetPlain(entry.dwId, entry.bytes);
    WriteArchive(writer);
    ASSERT_TRUE(OpenLinkDataArchive());
  }
};

TEST_F(SampleBattleTest, ThePlayersSideAndItsEnemyFightEachOtherAndSideTwoFightsNeither) {
  CBattleState* pState = CreateBattleState();
  ASSERT_NE(pState, nullptr);
  ASSERT_TRUE(LoadBattleFiles(*pState, tools::kSampleBattleStage, tools::kSampleBattleScenario));
  // The relation flags as stored.
  for (uint32_t s = 0; s < 3; ++s) {
    const int32_t* w = pState->m_Army.m_Side[s].m_nWord;
    const uint32_t j = S_SCENARIO_SIDE::kWordFightsSide0;
    EXPECT_EQ((std::vector<bool>{w[j] != 0, w[j + 1] != 0, w[j + 2] != 0}),
              (std::vector<bool>{s == 1, s == 0, false}))
        << "side " << s;
  }

  ASSERT_TRUE(SetupBattle());
  ASSERT_EQ(GetPlayerInfo().m_Player[0].m_nSide, 0) << "the players' side";
  EXPECT_TRUE(IsSideHostile(0, 1));
  EXPECT_TRUE(IsSideHostile(1, 0));
  for (uint32_t s = 0; s < 3; ++s) {
    EXPECT_FALSE(IsSideHostile(2, s)) << s;
    EXPECT_FALSE(IsSideHostile(s, 2)) << s;
  }
  for (uint32_t s = 0; s < 3; ++s) {
    EXPECT_LT(pState->m_Side[s].m_dwArmy, 17u) << "side " << s << " takes part";
    EXPECT_GT(pState->m_Side[s].m_TroopList.m_dwCount, 0u) << "side " << s << " has troops";
  }
}

}  // namespace
