// The battle set-up on scenario and area files built by the project's writers and read
// through the game-data archive (whose loads run on the file workers' threads).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/game_flow.h"
#include "app/core/game_random.h"
#include "app/archive/link_data_archive.h"
#include "battle/core/battle_files.h"
#include "battle/battle_setup.h"
#include "battle/save/battle_snapshot.h"
#include "battle/rules/side_tasks.h"
#include "app/save/game_data.h"
#include "app/save/interim_save.h"
#include "battle/core/battle_state.h"
#include "battle/core/battle_task_scheduler.h"
#include "battle/core/game_mode_state.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "battle/rules/survival_waves.h"
#include "battle/troops/unit_member_spawner.h"
#include "tests/battle/services/battle_ai_double.h"
#include "tests/battle/battle_setup_fixture.h"
#include "tests/support/link_data_archive_fixture.h"
#include "tools/battle/area_file_writer.h"
#include "tools/link_data_writer.h"
#include "tools/battle/scenario_writer.h"

namespace {

// Unit types of the fixture: named officers 100, 200 and 201, soldiers 350, 351.
constexpr int32_t kNamedA = 100;
constexpr int32_t kNamedB = 200;
constexpr int32_t kNamedC = 201;
constexpr int32_t kSoldier = 350;

// The AI double for the scheduler callbacks a test puts in place.
CBattleAiDouble* g_pAi = nullptr;

class BattleSetupTest : public BattleSetupFilesTest {
 protected:
  // Sides 0 and 1 present (side 2 absent) and fighting each other, ten scenario troops
  // (one out with one player), seven bases of kinds 0 to 6, two side plans.
  static CScenarioFileWriter Scenario() {
    CScenarioFileWriter scenario;
    SetSides(&scenario);
    scenario.m_Troops[0] = MakeTroopDefinition(0, 100, 100, 0, {3, kSoldier});
    scenario.m_Troops[1] = MakeTroopDefinition(0, 110, 100, 0, {466, kSoldier});
    scenario.m_Troops[2] = MakeTroopDefinition(1, 200, 100, 0, {kNamedA, kSoldier, kSoldier});
    scenario.m_Troops[3] = MakeTroopDefinition(0, 210, 100, 0, {kNamedB, kSoldier});
    scenario.m_Troops[4] = MakeTroopDefinition(0, 220, 100, 0, {kNamedC});
    scenario.m_Troops[5] = MakeTroopDefinition(0, 230, 100, 0, {kSoldier, kSoldier});
    scenario.m_Troops[6] = MakeTroopDefinition(0, 240, 100, 0, {10});
    scenario.m_Troops[7] = MakeTroopDefinition(1, 250, 100, 0, {11, kSoldier});
    scenario.m_Troops[8] = MakeTroopDefinition(1, 260, 100, 0, {12});
    scenario.m_Troops[9] = MakeTroopDefinition(1, 270, 100, 0, {13});
    for (int32_t& nWord : scenario.m_anWords) nWord = -1;
    const std::array<int32_t, 7> anBaseSide = {0, 1, 0, 1, 0, 1, -1};
    for (uint32_t b = 0; b < anBaseSide.size(); ++b) scenario.m_anWords[2 + b] = anBaseSide[b];
    scenario.m_anWords[22] = 0;
    scenario.m_anWords[24] = 1;
    return scenario;
  }

  // Nodes 0 to 4 used, node 5 not; a 10 x 10 block of cells whose default parts are
  // the used nodes, one cell of node 5 and off-field cells that name nodes.
  static CAreaFileWriter Area() {
    CAreaFileWriter area;
    for (uint8_t n = 0; n < 6; ++n) {
      area.m_Nodes[n] = {static_cast<uint8_t>(n < 5 ? 0 : 6), n, n, static_cast<uint8_t>(n % 2), {0, 0, 0}};
    }
    area.m_Links[1][2] = {2, 1, 1};
    for (uint32_t z = 0; z < 10; ++z) {
      for (uint32_t x = 0; x < 10; ++x) {
        area.Cell(x, z) = {128, static_cast<uint8_t>((x + z) % 5), 0, 0, static_cast<uint8_t>((x * z) % 7)};
      }
    }
    area.Cell(20, 20) = {128, 5, 0, 0, 0};
    area.Cell(21, 20) = {3, 3, 0, 0, 6};
    for (uint8_t b = 0; b < 7; ++b) area.m_Bases[b] = {b, static_cast<uint8_t>(b % 5), b};
    for (uint8_t i = 0; i < 7; ++i) area.m_abyBaseSlotNode[i] = static_cast<uint8_t>(i % 5);
    return area;
  }

  void WriteFiles(const CScenarioFileWriter& scenario, const CAreaFileWriter& area) {
    CLinkDataWriter writer;
    writer.SetPlain(kScenarioFileId + kScenario, scenario.Build());
    writer.SetPlain(kAreaFileId + kStage, area.Build());
    WriteArchive(writer);
    ASSERT_TRUE(OpenLinkDataArchive());
    m_pState = CreateBattleState();
    ASSERT_NE(m_pState, nullptr);
  }

  void SetUpSample() {
    WriteFiles(Scenario(), Area());
    ASSERT_TRUE(SetupBattle());
  }

  std::vector<uint32_t> TroopList(uint32_t dwSide) const {
    const S_INDEX_LIST8& list = m_pState->m_Side[dwSide].m_TroopList;
    return std::vector<uint32_t>(list.m_pElement, list.m_pElement + list.m_dwCount);
  }

  CBattleState* m_pState = nullptr;
};

TEST_F(BattleSetupTest, SidesTroopsAndBasesComeFromTheFiles) {
  SetUpSample();
  const S_BATTLE_SIDE& side0 = m_pState->m_Side[0];
  const S_BATTLE_SIDE& side1 = m_pState->m_Side[1];
  // Every value clamped into its range; the side word holds the present sides each
  // fights (side 0's flag for the absent side 2 gives no bit).
  EXPECT_EQ(side0.m_dwArmy, 3u);
  EXPECT_EQ(side0.m_dwAttributeD, 23u);
  EXPECT_EQ(side0.m_dwAttributeB, 3u);
  EXPECT_EQ(side0.m_dwAttributeA, 2u);
  EXPECT_EQ(side0.m_dwAppearance, 17u);
  EXPECT_EQ(side0.m_dwStrength, 999u);
  EXPECT_EQ(side0.m_dwHostileMask, 0b010u);
  EXPECT_EQ(side1.m_dwArmy, 5u);
  EXPECT_EQ(side1.m_dwAttributeD, 0u);
  EXPECT_EQ(side1.m_dwAttributeA, 5u);
  EXPECT_EQ(side1.m_dwHostileMask, 0b001u);
  EXPECT_EQ(m_pState->m_Side[2].m_dwArmy, 17u);
  EXPECT_EQ(side0.m_dwTeam, 0u);
  EXPECT_EQ(side1.m_dwTeam, 1u);
  EXPECT_EQ(m_pState->m_Side[2].m_dwTeam, 3u);

  // One player: the troop led by 466 stays out; the rest join their sides' lists.
  EXPECT_EQ(TroopList(0), (std::vector<uint32_t>{0, 3, 4, 5, 6}));
  EXPECT_EQ(TroopList(1), (std::vector<uint32_t>{2, 7, 8, 9}));
  EXPECT_EQ(m_pState->m_Troop[1].m_dwSide, kSideCount);
  EXPECT_EQ(m_Ai.m_aSetupLog.front(), "setup 0 0 1 3 128");
  const S_TROOP& troop2 = m_pState->m_Troop[2];
  EXPECT_EQ(troop2.m_wFlags2 & S_TROOP::kFlags2FromScenario, S_TROOP::kFlags2FromScenario);
  EXPECT_EQ(troop2.m_dwWord2, 80u);
  EXPECT_EQ(troop2.m_dwWord3, 20u);
  EXPECT_EQ(troop2.m_dwAreaNode, 128u);

  // Bases: strength by kind, side from the scenario words, none without a side.
  const std::array<int32_t, 7> anValue = {100, 15, 60, 120, 30, 200, 100};
  for (uint32_t b = 0; b < anValue.size(); ++b) {
    SCOPED_TRACE(b);
    EXPECT_EQ(m_pState->m_Base[b].m_dwIndex, b);
    EXPECT_EQ(m_pState->m_Base[b].m_nValue, anValue[b]);
    EXPECT_EQ(m_pState->m_Troop[kFirstBaseTroop + b].m_wFlags & 1u, 1u);
  }
  EXPECT_EQ(m_pState->m_Base[1].m_dwSide, 1u);
  EXPECT_EQ(m_pState->m_Base[6].m_dwSide, kSideCount);
  EXPECT_EQ(m_pState->m_Base[6].m_dwKind, 2u);
  EXPECT_EQ(m_pState->m_Base[0].m_dwKind, 0u);
  EXPECT_EQ(m_pState->m_BaseSlot[3].m_byBase, 3);
  EXPECT_EQ(m_pState->m_BaseSlot[6].m_byBase, kBaseCount);  // base 6 takes no part
  EXPECT_EQ(m_pState->m_AreaNode[4].m_byBaseIndex, 4);
  EXPECT_EQ(m_pState->m_AreaNode[1].m_byBaseSlot, 6);  // slots 1 and 6 share node 1; the later wins
  EXPECT_EQ(m_pState->m_AreaCell[2 * 96 + 0].m_byBaseSlot, 2);

  // Side plans: plan 0 on the players' side takes its fifth troop into the player
  // slot, plan 2 into the computer slot; plan 1 has no side.
  const S_SIDE_PLAN& plan0 = m_pState->m_SidePlan[0];
  EXPECT_EQ(plan0.m_nSide, 0);
  EXPECT_EQ(plan0.m_byFlag[0], 1);
  EXPECT_EQ((std::array<int32_t, 6>{plan0.m_nTroop[0], plan0.m_nTroop[1], plan0.m_nTroop[2], plan0.m_nTroop[3],
                                     plan0.m_nTroop[4], plan0.m_nTroop[5]}),
            (std::array<int32_t, 6>{36, 37, 38, 39, 40, 80}));
  EXPECT_EQ(m_pState->m_SidePlan[1].m_nSide, 3);
  EXPECT_EQ(m_pState->m_SidePlan[1].m_nTroop[0], 80);
  EXPECT_EQ(m_pState->m_SidePlan[2].m_nTroop[4], 80);
  EXPECT_EQ(m_pState->m_SidePlan[2].m_nTroop[5], 45);
}

TEST_F(BattleSetupTest, CellListsCountTheCellsOnTheFieldAndSideExtrasListTheirNodes) {
  SetUpSample();
  std::array<uint32_t, 5> adwExpected{};
  for (uint32_t z = 0; z < 10; ++z) {
    for (uint32_t x = 0; x < 10; ++x) {
      if ((x * z) % 7 != 6) ++adwExpected[(x + z) % 5];
    }
  }
  for (uint32_t n = 0; n < 5; ++n) {
    SCOPED_TRACE(n);
    const S_INDEX_LIST16& cells = m_pState->m_AreaNode[n].m_Cells;
    EXPECT_EQ(cells.m_dwCount, adwExpected[n]);
    for (uint32_t i = 0; i < cells.m_dwCount; ++i) {
      const uint32_t x = cells.m_pElement[i] % 96, z = cells.m_pElement[i] / 96;
      EXPECT_EQ((x + z) % 5, n);
    }
  }
  // The unused node gets no list; the off-field cell counts nowhere.
  EXPECT_EQ(m_pState->m_AreaNode[5].m_Cells.m_dwCount, 0u);
  const S_INDEX_LIST8& nodes0 = m_pState->m_SideExtra[0].m_Nodes;
  EXPECT_EQ(std::vector<uint8_t>(nodes0.m_pElement, nodes0.m_pElement + nodes0.m_dwCount),
            (std::vector<uint8_t>{0, 2, 4}));
  EXPECT_EQ(m_pState->m_SideExtra[1].m_Nodes.m_dwCount, 2u);
  EXPECT_EQ(m_pState->m_SideExtra[1].m_bHasAreas, 1);
  EXPECT_EQ(m_pState->m_SideExtra[2].m_bHasAreas, 0);
}

TEST_F(BattleSetupTest, AnAreaFileOverfillingTheCellPoolWritesNothingPastIt) {
  // Every cell names one node as its default part and another as its first: 18,432
  // entries wanted of an 11,059-entry pool.
  CAreaFileWriter area;
  area.m_Nodes[0].m_byStatus = 0;
  area.m_Nodes[1].m_byStatus = 0;
  for (S_AREA_FILE_CELL& cell : area.m_Cells) cell = {1, 0, 0, 0, 0};
  WriteFiles(Scenario(), area);
  ASSERT_TRUE(SetupBattle());
  EXPECT_EQ(m_pState->m_AreaNode[0].m_Cells.m_dwCount, 9216u);
  EXPECT_EQ(m_pState->m_AreaNode[1].m_Cells.m_dwCount, 0u);
  EXPECT_EQ(m_pState->m_AreaNode[1].m_Cells.m_dwCapacity, 0u);
  EXPECT_EQ(m_pState->m_AreaNode[0].m_Cells.m_pElement, m_pState->m_awAreaCellPool);
}

TEST_F(BattleSetupTest, PlayersTakeTheirUnitsOrUnitZero) {
  // Two players: the 466-led troop stays, and the second player's unit is its leader.
  SetPlayers(3, 5);
  GetGameModeState().m_nDifficulty = 0;
  SetUpSample();
  const CPlayerInfo& info = GetPlayerInfo();
  ASSERT_EQ(info.m_dwPlayerCount, 2u);
  const S_PLAYER_RECORD& second = info.m_Player[1];
  EXPECT_EQ(second.m_nUnitType, 466);
  EXPECT_EQ(second.m_nTroop, 1);
  EXPECT_EQ(second.m_nSide, 0);
  EXPECT_EQ(m_pState->m_Unit[second.m_nUnit].m_dwUnitType, 466u);
  EXPECT_EQ(m_pState->m_Troop[1].m_wFlags2 & S_TROOP::kFlags2PlayerTroop, S_TROOP::kFlags2PlayerTroop);
  EXPECT_EQ(m_pState->m_Troop[1].m_dwTypeWord, 5u);  // player 2's character row copied over 466
  EXPECT_EQ(GetUnitTypeData(466)->m_nWord[S_UNIT_TYPE::kWordModel], 5);
  // Two players and difficulty 0: -75 + 75 leaves the strength.
  EXPECT_EQ(m_pState->m_Side[0].m_dwStrength, 999u);
}

TEST_F(BattleSetupTest, APlayerWhoseTypeNoUnitCarriesTakesUnitZero) {
  // Without the AI no unit exists: unit 0 takes the player's type and troop 0 becomes
  // the player's troop, on side 0.
  m_Ai.m_OnSetupTroop = nullptr;
  SetUpSample();
  const S_PLAYER_RECORD& first = GetPlayerInfo().m_Player[0];
  EXPECT_EQ(first.m_nUnit, 0);
  EXPECT_EQ(first.m_nTroop, 0);
  EXPECT_EQ(m_pState->m_Unit[0].m_dwUnitType, 465u);
  EXPECT_EQ(m_pState->m_Unit[0].m_dwTroop, 0u);
  EXPECT_EQ(m_pState->m_Troop[0].m_Members.m_dwCount, 1u);
  EXPECT_EQ(m_pState->m_Troop[0].m_Members.m_pElement[0], 0);
}

TEST_F(BattleSetupTest, TwoPlayersWhoseTypesNoUnitCarriesTakeTwoUnits) {
  // Without the AI no unit exists: player 1 takes unit 0, player 2 the next unit that
  // is neither player's; both join troop 0, each first in its list.
  SetPlayers(3, 5);
  m_Ai.m_OnSetupTroop = nullptr;
  SetUpSample();
  const CPlayerInfo& info = GetPlayerInfo();
  ASSERT_EQ(info.m_dwPlayerCount, 2u);
  EXPECT_EQ(info.m_Player[0].m_nUnit, 0);
  EXPECT_EQ(info.m_Player[1].m_nUnit, 1);
  EXPECT_EQ(m_pState->m_Unit[0].m_dwUnitType, 465u) << "player 1's type kept";
  EXPECT_EQ(m_pState->m_Unit[1].m_dwUnitType, 466u);
  for (const S_PLAYER_RECORD& record : info.m_Player) {
    EXPECT_EQ(record.m_nTroop, 0);
    EXPECT_EQ(record.m_nSide, 0);
  }
  const S_INDEX_LIST16& members = m_pState->m_Troop[0].m_Members;
  EXPECT_EQ(std::vector<uint16_t>(members.m_pElement, members.m_pElement + members.m_dwCount),
            (std::vector<uint16_t>{1, 0}));
  EXPECT_EQ(TroopList(0).front(), 0u);
}

// A player's unit without a troop joins troop 0, and troop 0 without a side joins side
// 0; a full list there keeps its entries and leaves the player's out, so that every
// entry still names a unit or troop that points back at it.
TEST_F(BattleSetupTest, AFullMemberOrTroopListKeepsItsEntriesWhenAPlayerJoins) {
  struct S_CASE {
    const char* pszName;
    bool bFullSideList;  // else troop 0's member list is full
  } const aCases[] = {{"troop 0's members full", false}, {"side 0's troops full", true}};
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.pszName);
    CScenarioFileWriter scenario = Scenario();
    // With a full side list troop 0 is no scenario troop, so it has no side.
    if (c.bFullSideList) scenario.m_Troops[0] = MakeUnusedTroopDefinition();
    bool bLoneUnit = false;
    m_Ai.m_OnSetupTroop = [&](uint32_t dwTroop, uint32_t, const S_TROOP_TEMPLATE& definition) {
      MakeUnits(dwTroop, definition);
      CBattleState& state = *GetBattleState();
      if (!bLoneUnit) {
        // The first player's unit, in no troop.
        bLoneUnit = true;
        const uint32_t dwUnit = state.m_SpawnPools.m_FreeUnits.Pop(kUnitCount);
        ASSERT_LT(dwUnit, kUnitCount);
        state.m_Unit[dwUnit].m_dwUnitType = 465;
      }
      if (!c.bFullSideList && dwTroop == 0) {
        S_TROOP& troop = state.m_Troop[0];
        while (troop.m_Members.m_dwCount < S_TROOP::kMemberCapacity) {
          const uint32_t dwUnit = state.m_SpawnPools.m_FreeUnits.Pop(kUnitCount);
          state.m_Unit[dwUnit].m_dwUnitType = static_cast<uint32_t>(kSoldier);
          state.m_Unit[dwUnit].m_dwTroop = 0;
          troop.m_Members.Append(static_cast<uint16_t>(dwUnit));
        }
      }
      if (c.bFullSideList && dwTroop == 9) {
        // Side 0 takes spare troops until its list is full.
        for (uint32_t t = kFirstSpareTroop; state.m_Side[0].m_TroopList.Append(static_cast<uint8_t>(t)); ++t) {
          state.m_Troop[t].m_dwSide = 0;
        }
      }
    };
    WriteFiles(scenario, Area());
    ASSERT_TRUE(SetupBattle());
    const S_PLAYER_RECORD& first = GetPlayerInfo().m_Player[0];
    ASSERT_GE(first.m_nUnit, 0);
    EXPECT_EQ(m_pState->m_Unit[first.m_nUnit].m_dwUnitType, 465u);
    EXPECT_EQ(first.m_nTroop, 0);
    EXPECT_EQ(first.m_nSide, 0);
    const S_TROOP& troop0 = m_pState->m_Troop[0];
    const S_INDEX_LIST8& sideList = m_pState->m_Side[0].m_TroopList;
    ASSERT_EQ(c.bFullSideList ? sideList.m_dwCount : troop0.m_Members.m_dwCount,
              c.bFullSideList ? S_BATTLE_SIDE::kTroopListCapacity : S_TROOP::kMemberCapacity);
    // Every unit of troop 0 but the player's is in its list, and every troop of side 0
    // but troop 0 in side 0's.
    for (uint32_t u = 0; u < kUnitCount; ++u) {
      if (m_pState->m_Unit[u].m_dwTroop != 0 || u == static_cast<uint32_t>(first.m_nUnit)) continue;
      EXPECT_TRUE(troop0.m_Members.Contains(static_cast<uint16_t>(u))) << "unit " << u << " is out of troop 0's list";
    }
    for (uint32_t t = 1; t < kTroopCount; ++t) {
      if (m_pState->m_Troop[t].m_dwSide != 0) continue;
      EXPECT_TRUE(sideList.Contains(static_cast<uint8_t>(t))) << "troop " << t << " is out of side 0's list";
    }
    ReleaseBattleWork();
    DestroyBattleState();
    CloseLinkDataArchive();
  }
}

TEST_F(BattleSetupTest, TasksAreStaggeredOverASecondInRegistrationOrder) {
  SetUpSample();
  CBattleTaskScheduler& scheduler = CBattleTaskScheduler::GetInstance();
  ASSERT_GT(scheduler.GetCount(), 60u);
  for (uint32_t i = 0; i < scheduler.GetCount(); ++i) {
    EXPECT_EQ(scheduler.GetEntries()[i].m_dwCountdown, i % 60) << i;
    EXPECT_EQ(scheduler.GetEntries()[i].m_dwPeriod, 60u) << i;
  }
  // Run one second and read the order in which the tasks are called; the side tasks
  // are the rules' own, so they are told by their entries' callbacks.
  ASSERT_EQ(scheduler.GetEntries()[0].m_pfnCallback, &SideTask);
  ASSERT_EQ(scheduler.GetEntries()[1].m_pfnCallback, &SideTask);
  ASSERT_EQ(scheduler.GetEntries()[1].m_dwArgument, 1u);
  scheduler.GetEntries()[0].m_pfnCallback = [](uint32_t) { g_pAi->m_aSetupLog.push_back("side task 0"); };
  scheduler.GetEntries()[1].m_pfnCallback = [](uint32_t) { g_pAi->m_aSetupLog.push_back("side task 1"); };
  g_pAi = &m_Ai;
  m_Ai.m_aSetupLog.clear();
  for (int f = 0; f < 60; ++f) scheduler.Run();
  std::vector<std::string> expected = {"side task 0", "side task 1"};
  for (uint32_t t : {0, 2, 3, 4, 5, 6, 7, 8, 9}) expected.push_back("troop task " + std::to_string(t));
  for (uint32_t t = 36; t < 60; ++t) expected.push_back("troop task " + std::to_string(t));
  for (uint32_t b = 0; b < 20; ++b) {
    expected.push_back("troop task " + std::to_string(60 + b));
    expected.push_back("base task " + std::to_string(b));
  }
  expected.push_back("plan task 0");
  expected.push_back("plan task 2");
  std::vector<std::string> inFrameOrder;
  // Tasks sharing a countdown run in entry order; those past 60 share frames.
  for (uint32_t phase = 0; phase < 60; ++phase) {
    for (uint32_t i = phase; i < expected.size(); i += 60) inFrameOrder.push_back(expected[i]);
  }
  EXPECT_EQ(m_Ai.m_aSetupLog, inFrameOrder);
}

TEST_F(BattleSetupTest, WithoutTheAiNoTroopOrBaseTaskIsRegistered) {
  m_Ai.m_OnSetupTroop = nullptr;
  RegisterBattleAiServices(nullptr);
  SetUpSample();
  // Only the sides' own tasks.
  CBattleTaskScheduler& scheduler = CBattleTaskScheduler::GetInstance();
  ASSERT_EQ(scheduler.GetCount(), 2u);
  EXPECT_EQ(scheduler.GetEntries()[0].m_pfnCallback, &SideTask);
  EXPECT_EQ(scheduler.GetEntries()[1].m_pfnCallback, &SideTask);
  RegisterBattleAiServices(&m_Ai);
}

TEST_F(BattleSetupTest, AMissingFileEndsTheSetUpAfterTheReset) {
  CLinkDataWriter writer;
  writer.SetPlain(kScenarioFileId + kScenario, Scenario().Build());
  WriteArchive(writer);
  ASSERT_TRUE(OpenLinkDataArchive());
  m_pState = CreateBattleState();
  ASSERT_NE(m_pState, nullptr);
  EXPECT_FALSE(SetupBattle());
  EXPECT_EQ(m_pState->m_Side[0].m_dwArmy, 17u);
  EXPECT_EQ(m_pState->m_Side[0].m_TroopList.m_dwCount, 0u);
  EXPECT_EQ(m_pState->m_Base[0].m_dwIndex, kBaseCount);
  EXPECT_EQ(GetPlayerInfo().m_dwPlayerCount, 0u);
  // The work block exists and goes back whole.
  EXPECT_NE(GetUnitMemberSpawner(), nullptr);
  ReleaseBattleWork();
  EXPECT_EQ(GetUnitMemberSpawner(), nullptr);
  EXPECT_EQ(m_pState->m_pWork, nullptr);
}

TEST_F(BattleSetupTest, IdentifierListsNameEachValueOnceInOrder) {
  SetUpSample();
  std::array<uint32_t, 467> adwTypes{};
  const uint32_t dwTypes = CollectUnitTypeIds(adwTypes);
  ASSERT_GT(dwTypes, 0u);
  std::array<uint32_t, 467> adwHorses{};
  ASSERT_EQ(CollectHorseNumbers(adwHorses), dwTypes);
  EXPECT_EQ(adwHorses, adwTypes);
  for (uint32_t i = 0; i < dwTypes; ++i) {
    for (uint32_t j = 0; j < i; ++j) EXPECT_NE(adwTypes[i], adwTypes[j]);
  }
  // The caller's capacity bounds the list.
  std::array<uint32_t, 3> adwFew{};
  EXPECT_EQ(CollectHorseNumbers(adwFew), 3u);
  EXPECT_EQ(adwFew[0], adwTypes[0]);
  EXPECT_EQ(adwFew[2], adwTypes[2]);
  // The leaders' types come first, each once; 332 to 334 are always there.
  EXPECT_EQ(adwTypes[0], 465u);
  EXPECT_NE(std::find(adwTypes.begin(), adwTypes.begin() + dwTypes, 333u), adwTypes.begin() + dwTypes);

  std::array<uint32_t, 84> adwModels{}, adwVariants{};
  const uint32_t dwModels = CollectModelIds(adwModels, adwVariants);
  EXPECT_GT(dwModels, 0u);
  EXPECT_LE(dwModels, 84u);
  std::array<uint32_t, 30> adwMotions{};
  EXPECT_LE(CollectMotionSetIds(adwMotions), 30u);
  std::array<uint32_t, 12> adwAppearances{};
  ASSERT_EQ(CollectBattleAppearanceIds(adwAppearances), 2u);
  EXPECT_EQ(adwAppearances[0], 17u);
  EXPECT_EQ(adwAppearances[1], 4u);

  // Nothing while the application is quitting.
  GetApplication()->m_bQuit = true;
  EXPECT_EQ(CollectUnitTypeIds(adwTypes), 0u);
  EXPECT_EQ(CollectHorseNumbers(adwHorses), 0u);
  EXPECT_EQ(CollectModelIds(adwModels, adwVariants), 0u);
  EXPECT_EQ(CollectSoundSetIds(adwMotions), 0u);
  GetApplication()->m_bQuit = false;
}

// The choices the set-up draws, one line per kind: the marked troops and the marked
// counts of sides 0 and 1, the roles of troops 0 to 35 on side 1, the side the
// players' side fights (20 is also the default), the bases of note, the troops whose
// level left its default 2, and the roster's characters with their weapon grades.
// Numbers are appended piecewise: g++ 12 at -O3 warns falsely (-Wrestrict) on
// " " + std::string.
std::vector<std::string> DescribeDraws(const CBattleState& state) {
  std::string marked = "marked", roles = "roles", bases = "bases", levels = "levels", roster = "roster";
  for (uint32_t t = 0; t < kTroopCount; ++t) {
    const S_TROOP& troop = state.m_Troop[t];
    if (troop.m_dwMarked != 0) marked.append(" ").append(std::to_string(t));
    if (t < kScenarioTroopCount && troop.m_dwSide == 1) {
      roles.append(" ").append(std::to_string(t) + ":" + std::to_string(troop.m_dwRole));
    }
    if (troop.m_dwLevel != 2) levels.append(" ").append(std::to_string(t) + ":" + std::to_string(troop.m_dwLevel));
  }
  for (uint32_t b = 0; b < kBaseCount; ++b) {
    if (state.m_Base[b].m_dwStatus6 == 6) bases.append(" ").append(std::to_string(b));
  }
  for (const S_ROSTER_ENTRY& entry : state.m_Roster) {
    if (entry.m_dwUnitType < 41) roster.append(" ").append(std::to_string(entry.m_dwUnitType) + ":" + std::to_string(entry.m_dwVariant));
  }
  const std::string counts = "marked counts " + std::to_string(state.m_Side[0].m_dwMarkedCount) + " " +
                             std::to_string(state.m_Side[1].m_dwMarkedCount);
  return {marked, counts, roles, bases, levels, roster};
}

TEST_F(BattleSetupTest, TheDrawsOfAFixedSeedGiveOneTable) {
  // Difficulty 1, level 0: side 1, which the players' side fights, counts one marked
  // troop (three of its four drawn); side 0 counts two (four drawn and the commander,
  // troop 3); side 1's four named leaders get 12, 13, 20, 12; both strong bases of
  // side 1 are of note; nobody rises; the characters of the unit-type list get grades.
  SetUpSample();
  EXPECT_EQ(DescribeDraws(*m_pState),
            (std::vector<std::string>{"marked 0 2 3 4 6 7 8", "marked counts 2 1", "roles 2:12 7:12 8:13 9:20",
                                      "bases 3 5", "levels", "roster 10:0 11:0 12:1 13:0"}));
  // The roster's weapon grades are what the weapon models read.
  for (const S_ROSTER_ENTRY& entry : m_pState->m_Roster) {
    if (entry.m_dwUnitType < 41) {
      EXPECT_EQ(GetCharacterWeaponGrade(entry.m_dwUnitType), entry.m_dwVariant);
    }
  }
}

TEST_F(BattleSetupTest, AtDifficultyFourAQuarterOfTheTroopsRise) {
  GetGameModeState().m_nDifficulty = 4;
  GetGameModeState().m_nLevel = 2;
  SetUpSample();
  // Difficulty 4 and level 2: side 1, which the players' side fights, gets three
  // marked by the difficulty, held to half its four troops; side 0 gets its two and
  // one more by the level. A quarter of side 1's four troops (one) rises to level 3.
  EXPECT_EQ(DescribeDraws(*m_pState),
            (std::vector<std::string>{"marked 0 2 3 4 5 6 7 8 9", "marked counts 3 2", "roles 2:12 7:12 8:13 9:20",
                                      "bases 3 5", "levels 2:3", "roster 10:0 11:0 12:1 13:0"}));
  EXPECT_EQ(m_pState->m_Troop[2].m_dwLevelCopy, 3u);
}

TEST_F(BattleSetupTest, AtDifficultyOneNoTroopRisesAndChallengeModeMarksNothing) {
  SetUpSample();
  for (uint32_t t = 0; t < kTroopCount; ++t) EXPECT_EQ(m_pState->m_Troop[t].m_dwLevel, 2u) << t;
  ReleaseBattleWork();
  DestroyBattleState();
  CloseLinkDataArchive();

  GetGameModeState().SetFlagBits(kGameModeFlagChallenge);
  GetGameModeState().m_nDifficulty = 4;
  SetUpSample();
  EXPECT_NE(GetSurvivalWaves(), nullptr);
  EXPECT_EQ(m_pState->m_pWork != nullptr, true);
  for (uint32_t t = 0; t < kTroopCount; ++t) {
    EXPECT_EQ(m_pState->m_Troop[t].m_dwMarked, 0u) << t;
    EXPECT_EQ(m_pState->m_Troop[t].m_dwRole, 20u) << t;  // the default: no role given
  }
  for (uint32_t b = 0; b < kBaseCount; ++b) {
    EXPECT_EQ(m_pState->m_Base[b].m_nValue, 1) << b;
    EXPECT_NE(m_pState->m_Base[b].m_dwStatus6, 6u) << b;
  }
  EXPECT_EQ(m_pState->m_Side[0].m_dwMarkedCount, 0u);
}

// What a restart makes again: sides, troops, units, bases and the players' places.
std::vector<std::string> DescribeForces(const CBattleState& state) {
  std::vector<std::string> lines;
  for (uint32_t s = 0; s < kSideCount; ++s) {
    const S_BATTLE_SIDE& side = state.m_Side[s];
    std::string line = "side " + std::to_string(s) + " army " + std::to_string(side.m_dwArmy) + " mask " +
                       std::to_string(side.m_dwHostileMask) + " strength " + std::to_string(side.m_dwStrength) +
                       " team " + std::to_string(side.m_dwTeam) + " flags " + std::to_string(side.m_byFlags) +
                       " troops";
    for (uint32_t i = 0; i < side.m_TroopList.m_dwCount; ++i) line.append(" ").append(std::to_string(side.m_TroopList.m_pElement[i]));
    lines.push_back(line);
  }
  for (uint32_t t = 0; t < kTroopCount; ++t) {
    const S_TROOP& troop = state.m_Troop[t];
    std::string line = "troop " + std::to_string(t) + " side " + std::to_string(troop.m_dwSide) + " kind " +
                       std::to_string(troop.m_dwKind) + " flags " + std::to_string(troop.m_wFlags) + "/" +
                       std::to_string(troop.m_wFlags2) + " members";
    for (uint32_t m = 0; m < troop.m_Members.m_dwCount; ++m) line.append(" ").append(std::to_string(troop.m_Members.m_pElement[m]));
    lines.push_back(line);
  }
  for (uint32_t u = 0; u < kUnitCount; ++u) {
    const S_UNIT& unit = state.m_Unit[u];
    lines.push_back("unit " + std::to_string(u) + " type " + std::to_string(unit.m_dwUnitType) + " troop " +
                    std::to_string(unit.m_dwTroop));
  }
  for (uint32_t b = 0; b < kBaseCount; ++b) {
    const S_BASE& base = state.m_Base[b];
    lines.push_back("base " + std::to_string(b) + " side " + std::to_string(base.m_dwSide) + " kind " +
                    std::to_string(base.m_dwKind) + " value " + std::to_string(base.m_nValue));
  }
  const CPlayerInfo& info = GetPlayerInfo();
  for (uint32_t p = 0; p < info.m_dwPlayerCount; ++p) {
    const S_PLAYER_RECORD& record = info.m_Player[p];
    lines.push_back("player " + std::to_string(p) + " unit " + std::to_string(record.m_nUnit) + " troop " +
                    std::to_string(record.m_nTroop) + " side " + std::to_string(record.m_nSide));
  }
  return lines;
}

TEST_F(BattleSetupTest, ARestartMakesTheForcesOfAFreshSetUpAgain) {
  SetUpSample();
  const std::vector<std::string> fresh = DescribeForces(*m_pState);
  const uint32_t dwCells = m_pState->m_AreaNode[2].m_Cells.m_dwCount;
  const uint32_t dwTypes = m_pState->m_UnitTypes.m_dwCount;
  // The battle runs on: sides weaken, troops change sides, units die, bases fall.
  m_pState->m_Side[0].m_dwStrength = 12;
  m_pState->m_Side[1].m_TroopList.m_dwCount = 0;
  m_pState->m_Troop[3].m_dwSide = 1;
  m_pState->m_Troop[5].m_wFlags = 7;
  m_pState->m_Unit[4].m_dwUnitType = 77;
  m_pState->m_Unit[4].m_dwTroop = 80;
  m_pState->m_Base[2].m_dwSide = 1;
  m_pState->m_Base[2].m_nValue = -50;
  m_pState->m_Army.m_Troop[2].m_nSide = 0;  // the script rewrote a template
  m_Ai.m_aSetupLog.clear();

  RestartBattle();
  EXPECT_EQ(DescribeForces(*m_pState), fresh);
  // The area tables and the resource lists stay as the set-up made them.
  EXPECT_EQ(m_pState->m_AreaNode[2].m_Cells.m_dwCount, dwCells);
  EXPECT_EQ(m_pState->m_UnitTypes.m_dwCount, dwTypes);
  // The troops' AI is set up again and the tasks registered anew from phase 0.
  EXPECT_EQ(m_Ai.m_aSetupLog.front(), "setup 0 0 1 3 128");
  EXPECT_EQ(CBattleTaskScheduler::GetInstance().GetEntries()[0].m_dwCountdown, 0u);
}

// The troops the set-up marked, and the sides' marked counts, are the retried battle's
// too: its computer officers may use their special attack (a spent mark is ready again).
TEST_F(BattleSetupTest, ARestartGivesBackTheMarksTheSetUpDrew) {
  SetUpSample();
  const std::vector<std::string> fresh = DescribeDraws(*m_pState);
  ASSERT_EQ(fresh[0], "marked 0 2 3 4 6 7 8");
  m_pState->m_Troop[4].m_dwMarked = 2;  // its officer used its special attack
  RestartBattle();
  EXPECT_EQ(DescribeDraws(*m_pState)[0], fresh[0]);
  EXPECT_EQ(DescribeDraws(*m_pState)[1], fresh[1]);
  EXPECT_EQ(m_pState->m_Troop[4].m_dwMarked, 1u);
}

// The spare troops of a restart: those the side plans took at set-up stay theirs, the
// others wait in the pool in the order a fresh set-up leaves them.
TEST_F(BattleSetupTest, ARestartLeavesThePlansSpareTroopsOutOfThePool) {
  SetUpSample();
  const auto pool = [this] {
    const S_INDEX_RING& ring = m_pState->m_SpawnPools.m_SpareTroops;
    std::vector<uint32_t> troops;
    for (uint32_t i = 0; i < ring.m_dwCount; ++i) troops.push_back(ring.m_pElement[(ring.m_dwHead + i) % ring.m_dwCapacity]);
    return troops;
  };
  const std::vector<uint32_t> fresh = pool();
  ASSERT_EQ(fresh.size(), kSpareTroopCount - 10) << "two plans took five troops each";
  // The battle hands out spare troops and gives some back.
  m_pState->m_SpawnPools.m_SpareTroops.Pop(kTroopCount);
  m_pState->m_SpawnPools.m_SpareTroops.Pop(kTroopCount);
  m_pState->m_SpawnPools.m_SpareTroops.Push(fresh[0]);
  RestartBattle();
  EXPECT_EQ(pool(), fresh);
  for (const S_SIDE_PLAN& plan : m_pState->m_SidePlan) {
    for (const int32_t nTroop : plan.m_nTroop) {
      if (nTroop >= static_cast<int32_t>(kTroopCount)) continue;
      EXPECT_EQ(std::count(fresh.begin(), fresh.end(), static_cast<uint32_t>(nTroop)), 0) << "troop " << nTroop;
    }
  }
}

// The area nodes' ownership, links and attrition bytes (the area file's six nodes and
// two past them), the bases' claims and the script's area switches as a restart must
// find them.
std::vector<std::string> DescribeAttritionSources(const CBattleState& state) {
  std::vector<std::string> lines;
  for (uint32_t n = 0; n < 8; ++n) {
    const S_AREA_NODE& node = state.m_AreaNode[n];
    std::string line = "node " + std::to_string(n) + " owner " + std::to_string(node.m_byOwner) + " hold " +
                       std::to_string(node.m_byHold) + " base " + std::to_string(node.m_byBase) + " linked " +
                       std::to_string(node.m_byLinkedNode) + " levels";
    for (const uint8_t by : node.m_bySideByte) line.append(" ").append(std::to_string(by));
    line.append(" links");
    for (const S_AREA_LINK& link : node.m_Link) {
      line.append(" ").append(std::to_string(link.m_byFlag)).append("/").append(std::to_string(link.m_byKind));
    }
    lines.push_back(line);
  }
  for (uint32_t b = 0; b < kBaseCount; ++b) {
    const S_BASE& base = state.m_Base[b];
    lines.push_back("base " + std::to_string(b) + " claimed by " + std::to_string(base.m_dwSide2) + " level " +
                    std::to_string(base.m_dwWord) + " gauge " + std::to_string(base.m_Gauge2.m_dwValue));
  }
  for (uint32_t s = 0; s < kSideCount; ++s) {
    lines.push_back("side area " + std::to_string(s) + " flags " + std::to_string(state.m_SideExtra[s].m_byAreaFlags) +
                    " has areas " + std::to_string(state.m_SideExtra[s].m_bHasAreas));
  }
  return lines;
}

TEST_F(BattleSetupTest, ARestartPutsBackTheAreasClaimsAndSwitchesTheBattleChanged) {
  SetUpSample();
  const std::vector<std::string> fresh = DescribeAttritionSources(*m_pState);
  const uint32_t dwChanges = m_pState->m_dwAreaChangeCount;
  // The battle: the script switches side 1's areas on, an officer claims base 2 at
  // level 2, sides take areas, a gimmick opens a passage, a node's attrition bytes
  // were last set for side 0.
  m_pState->m_SideExtra[1].m_byAreaFlags = 7;
  S_BASE& base = m_pState->m_Base[2];
  base.m_dwSide2 = 1;
  base.m_dwWord = 2;
  base.m_Gauge2.m_dwValue = base.m_Gauge2.m_dwMax;
  m_pState->m_AreaNode[3].m_byOwner = 1;
  m_pState->m_AreaNode[3].m_byHold = 80;
  m_pState->m_AreaNode[3].m_byBase = 2;
  m_pState->m_AreaNode[3].m_byLinkedNode = 4;
  m_pState->m_AreaNode[1].m_Link[2] = {2, 2, 2};
  m_pState->m_AreaNode[4].m_bySideByte[0] = 1;
  ASSERT_NE(DescribeAttritionSources(*m_pState), fresh);

  RestartBattle();
  EXPECT_EQ(DescribeAttritionSources(*m_pState), fresh);
  EXPECT_EQ(m_pState->m_AreaNode[1].m_Link[2].m_byNeighbour, 2) << "the link's neighbour is the file's";
  EXPECT_GT(m_pState->m_dwAreaChangeCount, dwChanges) << "route users learn that the links changed";
  // A restart of an unchanged battle changes no link.
  const uint32_t dwAfter = m_pState->m_dwAreaChangeCount;
  RestartBattle();
  EXPECT_EQ(DescribeAttritionSources(*m_pState), fresh);
  EXPECT_EQ(m_pState->m_dwAreaChangeCount, dwAfter);
}

TEST_F(BattleSetupTest, AChallengeRestartPutsBackTheLinkBytesOfTheSetUp) {
  GetGameModeState().SetFlagBits(kGameModeFlagChallenge);
  GetGameModeState().m_nScenario = 49;
  CScenarioFileWriter scenario = Scenario();
  CLinkDataWriter writer;
  writer.SetPlain(kScenarioFileId + 49, scenario.Build());
  writer.SetPlain(kAreaFileId + kStage, Area().Build());
  WriteArchive(writer);
  ASSERT_TRUE(OpenLinkDataArchive());
  m_pState = CreateBattleState();
  ASSERT_NE(m_pState, nullptr);
  ASSERT_TRUE(SetupBattle());
  ASSERT_NE(GetSurvivalWaves(), nullptr);
  EXPECT_EQ(m_pState->m_AreaNode[1].m_Link[2].m_byFlag, 1);
  // A gimmick opens passages during the battle.
  m_pState->m_AreaNode[1].m_Link[2] = {2, 2, 2};
  m_pState->m_AreaNode[7].m_Link[7].m_byKind = 9;
  RestartBattle();
  EXPECT_EQ(m_pState->m_AreaNode[1].m_Link[2].m_byFlag, 1);
  EXPECT_EQ(m_pState->m_AreaNode[1].m_Link[2].m_byKind, 1);
  EXPECT_EQ(m_pState->m_AreaNode[7].m_Link[7].m_byKind, 0);
  // A work block released before the restart is taken again.
  ReleaseBattleWork();
  RestartBattle();
  EXPECT_NE(m_pState->m_pWork, nullptr);
  EXPECT_NE(GetUnitMemberSpawner(), nullptr);
  EXPECT_NE(GetSurvivalWaves(), nullptr);
  EXPECT_EQ(GetSurvivalWaves()->m_LinkCopy[1][2], 1);
  // Troops 2 to 21 wait out of play for the waves.
  const S_TROOP& troop2 = m_pState->m_Troop[2];
  ASSERT_GT(troop2.m_Members.m_dwCount, 0u);
  EXPECT_EQ(m_pState->m_Unit[troop2.m_Members.m_pElement[0]].m_byFlags, 6);
  EXPECT_EQ(troop2.m_wFlags2 & 0x1800, 0x1800);
}

TEST_F(BattleSetupTest, AResumedBattleEqualsTheCapturedOne) {
  SetUpSample();
  std::unique_ptr<CInterimSave> pSavedInterim = std::make_unique<CInterimSave>(GetGameData()->m_InterimSave);
  // The battle runs on before the pause menu saves it.
  m_pState->m_Side[1].m_dwStrength = 321;
  m_pState->m_Base[0].m_nValue = -77;
  m_pState->m_Base[0].m_dwSide = 1;
  m_pState->m_Troop[3].m_dwLevel = 3;
  m_pState->m_Unit[2].m_dwStrength = 450;
  m_pState->m_Unit[2].m_vPos[0] = 12345.0f;
  m_pState->m_AreaNode[1].m_Link[2].m_byFlag = 2;
  GetPlayerInfo().m_Player[0].m_nKoCount = 250;
  const int32_t nSavesLeft = GetGameModeState().m_nSavesLeft;
  GetGameModeState().m_nSavesLeft = kSavesUnlimited;
  ASSERT_TRUE(RegisterBattleSnapshotHooks());
  GetGameData()->m_InterimSave.Capture();
  RegisterInterimSaveHooks(kInterimSaveRules, S_INTERIM_SAVE_HOOKS{});
  const std::vector<std::string> captured = DescribeForces(*m_pState);
  const std::array<int32_t, 6> spare = {m_pState->m_SidePlan[0].m_nTroop[0], m_pState->m_SidePlan[0].m_nTroop[4],
                                        m_pState->m_SidePlan[2].m_nTroop[5], 0, 0, 0};

  // The battle is left and resumed from the save: built afresh, then restored.
  ReleaseBattleWork();
  DestroyBattleState();
  m_pState = CreateBattleState();
  ASSERT_NE(m_pState, nullptr);
  GetGameModeState().SetFlagBits(kGameModeFlagResume);
  SetRandomSeed(999);
  ASSERT_TRUE(SetupBattle());
  EXPECT_EQ(DescribeForces(*m_pState), captured);
  EXPECT_EQ(m_pState->m_Side[1].m_dwStrength, 321u);
  EXPECT_EQ(m_pState->m_Base[0].m_nValue, -77);
  EXPECT_EQ(m_pState->m_Troop[3].m_dwLevel, 3u);
  EXPECT_EQ(m_pState->m_Unit[2].m_dwStrength, 450u);
  EXPECT_EQ(m_pState->m_Unit[2].m_vPos[0], 12345.0f);
  EXPECT_EQ(m_pState->m_AreaNode[1].m_Link[2].m_byFlag, 2);
  EXPECT_EQ(GetPlayerInfo().m_Player[0].m_nKoCount, 250);
  // The spare troops the plans hold stay with them; the ring holds only the others.
  EXPECT_EQ(m_pState->m_SidePlan[0].m_nTroop[0], spare[0]);
  EXPECT_EQ(m_pState->m_SidePlan[0].m_nTroop[4], spare[1]);
  EXPECT_EQ(m_pState->m_SidePlan[2].m_nTroop[5], spare[2]);
  EXPECT_EQ(m_pState->m_SpawnPools.m_SpareTroops.m_dwCount, kSpareTroopCount - 10);

  GetGameModeState().m_nSavesLeft = nSavesLeft;
  GetGameData()->m_InterimSave = *pSavedInterim;
}

}  // namespace
