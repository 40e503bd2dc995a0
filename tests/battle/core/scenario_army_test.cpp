#include "battle/core/scenario_army.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "battle/core/battle_mission.h"
#include "battle/tables/param_tables.h"
#include "tests/battle/core/battle_block_fixture.h"

namespace {

class ScenarioArmyTest : public BattleBlockTest {
 protected:
  void SetUp() override {
    BattleBlockTest::SetUp();
    for (uint32_t r : kRows) m_SavedRows.push_back(*GetUnitTypeData(r));
    GetUnitTypeData(50)->m_nWord[S_UNIT_TYPE::kWordType] = 250;
    GetUnitTypeData(345)->m_nWord[S_UNIT_TYPE::kWordType] = 600;
    GetUnitTypeData(7)->m_nWord[S_UNIT_TYPE::kWordType] = 107;
    GetUnitTypeData(466)->m_nWord[S_UNIT_TYPE::kWordType] = 366;
  }
  void TearDown() override {
    for (size_t i = 0; i < kRows.size(); ++i) *GetUnitTypeData(kRows[i]) = m_SavedRows[i];
    BattleBlockTest::TearDown();
  }

  // A used template: side, position in units, heading in degrees, members.
  static void SetTemplate(CScenarioArmy& army, uint32_t t, int32_t nSide, int32_t nX, int32_t nZ, int32_t nHeading,
                          std::initializer_list<int32_t> anMembers, int32_t nLevel = 0) {
    S_TROOP_TEMPLATE& troop = army.m_Troop[t];
    troop = {};
    troop.m_nSide = nSide;
    troop.m_nX = nX;
    troop.m_nZ = nZ;
    troop.m_nHeading = nHeading;
    troop.m_nLevel = nLevel;
    for (S_TEMPLATE_MEMBER& member : troop.m_Member) member.m_nUnitType = -1;
    uint32_t m = 0;
    for (int32_t nType : anMembers) troop.m_Member[m++].m_nUnitType = nType;
    troop.m_nState = 2;
  }
  static CScenarioArmy EmptyArmy() {
    CScenarioArmy army;
    for (uint32_t t = 0; t < CScenarioArmy::kTemplateCount; ++t) SetTemplate(army, t, -1, 0, 0, 0, {});
    return army;
  }

  const std::vector<uint32_t> kRows = {7, 50, 345, 466};
  std::vector<S_UNIT_TYPE> m_SavedRows;
};

TEST_F(ScenarioArmyTest, TwoPlayersLeadingSideZeroTroopsTakeThemOverWithSubstitutesBesideThem) {
  CScenarioArmy army = EmptyArmy();
  SetTemplate(army, 0, 0, 10000, 20000, 90, {465});
  SetTemplate(army, 1, 0, 30000, 30000, 0, {466});
  SetTemplate(army, 5, 0, 50000, 60000, 90, {7, 350, 351});
  SetTemplate(army, 6, 0, 70000, 10000, -90, {9, 380});
  army.m_Troop[6].m_nKeepPlayerStart = 1;
  SetTemplate(army, 7, 0, 1000, 1000, 0, {100, 345}, 1);
  SetTemplate(army, 8, 1, 1000, 1000, 0, {12});
  army.m_nWord[0] = 50;
  army.m_nWord[1] = 400;  // above 331: the generic soldier 345
  ChooseKeyTroops(army);
  ASSERT_EQ(army.m_nKeyTroop[0], 5);
  ASSERT_EQ(army.m_nKeyTroop[1], 8);

  S_BATTLE_PLAYERS players;
  players.m_dwCount = 2;
  players.m_nCharacter[0] = 7;
  players.m_nCharacter[1] = 9;
  PlacePlayerTroops(army, players);

  // Player 1 leads template 5: that becomes its own troop at the troop's start; the
  // scenario troop goes to template 0 under substitute 50 (word 0), 100 units aside
  // (heading 90 degrees: aside is along -z turned by a quarter, i.e. +z here).
  const S_TROOP_TEMPLATE& own1 = army.m_Troop[5];
  EXPECT_EQ(own1.m_Member[0].m_nUnitType, 465);
  EXPECT_EQ(own1.m_nX, 50000);
  EXPECT_EQ(own1.m_nZ, 60000);
  EXPECT_EQ(own1.m_nHeading, 90);
  const S_TROOP_TEMPLATE& scenario1 = army.m_Troop[0];
  EXPECT_EQ(scenario1.m_Member[0].m_nUnitType, 50);
  EXPECT_EQ(scenario1.m_Member[1].m_nUnitType, 350);
  EXPECT_EQ(scenario1.m_nNameIndex, 250);
  EXPECT_EQ(scenario1.m_nX, 50000);
  EXPECT_EQ(scenario1.m_nZ, 60100);
  EXPECT_EQ(scenario1.m_nHeading, 90);
  // Template 5 was side 0's key troop: the key follows the scenario troop.
  EXPECT_EQ(army.m_nKeyTroop[0], 0);
  EXPECT_EQ(army.m_nKeyTroop[1], 8);

  // Player 2 leads template 6, whose flag keeps the player's own start (template 1).
  // Its substitute is 345 (word 1 is above 331); 345 stands in side-0 template 7,
  // whose member becomes a random soldier of its level: seed 12345 draws 54236, so
  // 345 + 54236 % 5 + 30 * 1.
  const S_TROOP_TEMPLATE& own2 = army.m_Troop[6];
  EXPECT_EQ(own2.m_Member[0].m_nUnitType, 466);
  EXPECT_EQ(own2.m_nX, 30000);
  EXPECT_EQ(own2.m_nZ, 30000);
  EXPECT_EQ(own2.m_nHeading, 0);
  const S_TROOP_TEMPLATE& scenario2 = army.m_Troop[1];
  EXPECT_EQ(scenario2.m_Member[0].m_nUnitType, 345);
  EXPECT_EQ(scenario2.m_Member[1].m_nUnitType, 380);
  EXPECT_EQ(scenario2.m_nNameIndex, 600);
  EXPECT_EQ(scenario2.m_nX, 29900);
  EXPECT_EQ(scenario2.m_nZ, 30000);
  EXPECT_EQ(scenario2.m_nHeading, -90);
  EXPECT_EQ(army.m_Troop[7].m_Member[1].m_nUnitType, 376);
  EXPECT_EQ(army.m_Troop[7].m_Member[0].m_nUnitType, 100);
}

TEST_F(ScenarioArmyTest, PlayersWhoseCharacterIsAMemberOrElsewhereChangeOnlyThatMember) {
  CScenarioArmy army = EmptyArmy();
  SetTemplate(army, 0, 0, 10000, 20000, 0, {465});
  SetTemplate(army, 1, 0, 30000, 30000, 0, {466});
  SetTemplate(army, 4, 1, 5000, 5000, 0, {11, 12});   // side 1: not found
  SetTemplate(army, 5, 0, 5000, 5000, 0, {60, 9, 13}, 2);
  SetTemplate(army, 6, 0, 50, 7000, 0, {14});
  const CScenarioArmy before = army;

  S_BATTLE_PLAYERS players;
  players.m_dwCount = 2;
  players.m_nCharacter[0] = 11;  // only in a side-1 template
  players.m_nCharacter[1] = 9;   // an ordinary member of template 5
  PlacePlayerTroops(army, players);
  // Template 5's member 1 becomes a soldier of level 2: 345 + 1 + 60.
  EXPECT_EQ(army.m_Troop[5].m_Member[1].m_nUnitType, 406);
  army.m_Troop[5].m_Member[1].m_nUnitType = 9;
  EXPECT_EQ(0, std::memcmp(&army, &before, sizeof(army)));

  // The substitute's troop is kept on the battlefield: from (50, 7,000) facing +z,
  // "aside" is 100 units along -x. Word 0 is 0, a valid substitute.
  players.m_dwCount = 1;
  players.m_nCharacter[0] = 14;
  PlacePlayerTroops(army, players);
  EXPECT_EQ(army.m_Troop[6].m_Member[0].m_nUnitType, 465);
  EXPECT_EQ(army.m_Troop[0].m_Member[0].m_nUnitType, 0);
  EXPECT_EQ(army.m_Troop[0].m_nX, 0);
  EXPECT_EQ(army.m_Troop[0].m_nZ, 7000);
}

TEST_F(ScenarioArmyTest, ChallengePicksReplacePlaceholdersWithUnusedCharactersDrawnFromTheSeed) {
  CScenarioArmy army = EmptyArmy();
  SetTemplate(army, 0, 0, 0, 0, 0, {465});
  SetTemplate(army, 2, 1, 0, 0, 0, {5});
  SetTemplate(army, 3, 2, 0, 0, 0, {20, 345});
  SetTemplate(army, 4, 1, 0, 0, 0, {331});
  SetTemplate(army, 10, 2, 0, 0, 0, {331});
  SetTemplate(army, 11, -1, 0, 0, 0, {331});  // unused: keeps its placeholder
  SetTemplate(army, 12, -1, 0, 0, 0, {30});   // unused: 30 stays a candidate
  for (uint32_t t : {4u, 10u}) {
    army.m_Troop[t].m_nValueA = -1;
    army.m_Troop[t].m_nValueB = -1;
    army.m_Troop[t].m_nLevel = -1;
  }
  army.m_Troop[3].m_nValueA = -1;  // led by 20, not a placeholder
  GetGameModeState().SetFlagBits(kGameModeFlagChallenge);
  S_BATTLE_PLAYERS players;
  players.m_dwCount = 1;
  players.m_nCharacter[0] = 3;
  const CBattleMission mission;
  PrepareScenarioArmy(army, mission, players);

  // Candidates: 0 to 40 without 3 (player 1), 5 and 20 (leaders) and 16: 37 of them.
  // Seed 12345 draws 54236 and 42756: index 54236 % 37 = 31, character 35; then
  // 42756 % 36 = 24 of the 36 left, character 28.
  EXPECT_EQ(army.m_Troop[4].m_Member[0].m_nUnitType, 35);
  EXPECT_EQ(army.m_Troop[10].m_Member[0].m_nUnitType, 28);
  EXPECT_EQ(army.m_Troop[11].m_Member[0].m_nUnitType, 331);
  // Their defaults: character 35 gives 7, 4, level 0; character 28 gives 2, 1, 1.
  EXPECT_EQ(army.m_Troop[4].m_nValueA, 7);
  EXPECT_EQ(army.m_Troop[4].m_nValueB, 4);
  EXPECT_EQ(army.m_Troop[4].m_nLevel, 0);
  EXPECT_EQ(army.m_Troop[10].m_nValueA, 2);
  EXPECT_EQ(army.m_Troop[10].m_nValueB, 1);
  EXPECT_EQ(army.m_Troop[10].m_nLevel, 1);
  EXPECT_EQ(army.m_Troop[3].m_nValueA, 1);  // character 20's default
  EXPECT_EQ(army.m_nKeyTroop[0], 0);
  EXPECT_EQ(army.m_nKeyTroop[1], 2);
  EXPECT_EQ(army.m_nKeyTroop[2], 80);
  EXPECT_EQ(army.m_Troop[0].m_Member[0].m_nUnitType, 465);  // no player placement
}

TEST_F(ScenarioArmyTest, RandomSoldierTypeTakesTheTemplateOrSideLevel) {
  CScenarioArmy army = EmptyArmy();
  army.m_Side[1].m_nWord[S_SCENARIO_SIDE::kWordDefaultLevel] = 3;
  army.m_Side[2].m_nWord[S_SCENARIO_SIDE::kWordDefaultLevel] = -7;
  struct Case {
    int32_t m_nSide, m_nLevel;
    int32_t m_nLow;  // the five types from m_nLow
  };
  const Case aCases[] = {
      {0, 2, 405}, {0, 0, 345}, {0, 7, 435}, {0, -4, 345},
      {1, -1, 435},   // the side's default
      {2, -1, 345},   // a negative default counts as 0
      {-1, -1, 345},  // an unused template takes side 2's
      {5, -1, 345},   // as does a side above 2
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(std::to_string(c.m_nSide) + " " + std::to_string(c.m_nLevel));
    SetTemplate(army, 9, c.m_nSide, 0, 0, 0, {1}, c.m_nLevel);
    for (int i = 0; i < 20; ++i) {
      const int32_t nType = RandomSoldierType(army, 9);
      ASSERT_GE(nType, c.m_nLow);
      ASSERT_LE(nType, c.m_nLow + 4);
    }
  }
}

TEST_F(ScenarioArmyTest, TemplateLookupsFollowTheMemberListsOfSideZero) {
  CScenarioArmy army = EmptyArmy();
  SetTemplate(army, 3, 1, 0, 0, 0, {12});
  SetTemplate(army, 4, 0, 0, 0, 0, {8, 12, -5, 500});
  SetTemplate(army, 5, 0, 0, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  army.m_Troop[6] = army.m_Troop[5];
  army.m_Troop[6].m_Member[3].m_nUnitType = -1;
  army.m_Troop[6].m_Member[4].m_nUnitType = 77;  // after the end of the list

  const auto Find = [&](int32_t nType) {
    const S_TEMPLATE_MEMBER_REF ref = FindCharacterInSide0(army, nType);
    return std::to_string(ref.m_nTemplate) + "/" + std::to_string(ref.m_nMember);
  };
  EXPECT_EQ(Find(12), "4/1");   // template 3 is side 1
  EXPECT_EQ(Find(0), "4/2");    // a negative type counts as 0
  EXPECT_EQ(Find(466), "4/3");  // above 465 counts as 466
  EXPECT_EQ(Find(10), "5/9");
  EXPECT_EQ(Find(77), "80/0");
  EXPECT_EQ(Find(41), "80/0");

  EXPECT_EQ(CountTemplateMembers(army, 4), 4u);
  EXPECT_EQ(CountTemplateMembers(army, 5), 10u);
  EXPECT_EQ(CountTemplateMembers(army, 6), 3u);
  EXPECT_EQ(CountTemplateMembers(army, 7), 0u);
  EXPECT_EQ(CountTemplateMembers(army, 36), 0u);
  SetTemplate(army, 7, 0, 0, 0, 0, {700});
  EXPECT_EQ(GetTemplateLeaderNameIndex(army, 7), 366);  // type 466's row
  SetTemplate(army, 7, 0, 0, 0, 0, {50});
  EXPECT_EQ(GetTemplateLeaderNameIndex(army, 7), 250);
  EXPECT_EQ(GetTemplateLeaderNameIndex(army, 36), 394);

  // Key troops: the first used template from 2 of each side; sides above 2 count as 2.
  SetTemplate(army, 2, -1, 0, 0, 0, {1});
  SetTemplate(army, 8, 9, 0, 0, 0, {1});
  SetTemplate(army, 9, 2, 0, 0, 0, {1});
  ChooseKeyTroops(army);
  EXPECT_EQ(army.m_nKeyTroop[0], 4);
  EXPECT_EQ(army.m_nKeyTroop[1], 3);
  EXPECT_EQ(army.m_nKeyTroop[2], 8);
}

TEST_F(ScenarioArmyTest, ShortSectionsLeaveTheArmyAsItWas) {
  CScenarioArmy army = EmptyArmy();
  std::vector<uint8_t> abySides(CScenarioArmy::kSideSectionSize, 1);
  std::vector<uint8_t> abyTroops(CScenarioArmy::kTroopSectionSize, 0);
  std::vector<uint8_t> abyWords(CScenarioArmy::kWordSectionSize, 2);
  const CScenarioArmy before = army;
  EXPECT_FALSE(LoadScenarioArmy(army, std::span(abySides).first(107), abyTroops, abyWords));
  EXPECT_FALSE(LoadScenarioArmy(army, abySides, std::span(abyTroops).first(4607), abyWords));
  EXPECT_FALSE(LoadScenarioArmy(army, abySides, abyTroops, std::span(abyWords).first(99)));
  EXPECT_EQ(0, std::memcmp(&army, &before, sizeof(army)));
  EXPECT_TRUE(LoadScenarioArmy(army, abySides, abyTroops, abyWords));
  EXPECT_EQ(army.m_Side[2].m_nWord[8], 0x01010101);
  EXPECT_EQ(army.m_nWord[24], 0x02020202);
  EXPECT_EQ(army.m_Troop[35].m_nState, 2);
}

}  // namespace
