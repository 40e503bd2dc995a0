#include "battle/core/battle_mission.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/save/game_data.h"
#include "app/game_flow.h"
#include "battle/tables/param_tables.h"
#include "tests/battle/core/battle_files_fixture.h"
#include "tests/battle/services/battle_hud_double.h"
#include "tests/battle/services/battle_sound_double.h"

namespace {

std::string Describe(const S_MISSION_TARGET& target) {
  return std::to_string(target.m_nKind) + "/" + std::to_string(target.m_nIndex) + "/" +
         std::to_string(target.m_nNameId) + "/" + std::to_string(target.m_nCellX) + "," +
         std::to_string(target.m_nCellZ);
}

std::string Describe(const S_MISSION_MARK& mark) {
  return std::to_string(mark.m_nX) + "," + std::to_string(mark.m_nZ) + " " + std::to_string(mark.m_nKind) + " '" +
         mark.m_szText + "'";
}

class BattleMissionTest : public BattleFilesTest {
 protected:
  void SetUp() override {
    BattleFilesTest::SetUp();
    m_SavedRow = *GetUnitTypeData(60);
    GetUnitTypeData(60)->m_nWord[S_UNIT_TYPE::kWordType] = 160;
    m_nSavedDifficulty = GetGameModeState().m_nDifficulty;
  }
  void TearDown() override {
    *GetUnitTypeData(60) = m_SavedRow;
    GetGameModeState().m_nDifficulty = m_nSavedDifficulty;
    BattleFilesTest::TearDown();
  }

  // Puts troop t of side s into play at a position, led by a unit whose first entry
  // slot is taken and live (officer entry e).
  void PlaceTroop(uint32_t t, uint32_t s, float fX, float fZ, uint32_t dwUnit, uint32_t dwEntry) {
    S_TROOP& troop = m_pState->m_Troop[t];
    troop.m_dwSide = s;
    troop.m_vPos[0] = fX;
    troop.m_vPos[2] = fZ;
    troop.m_Members.Append(static_cast<uint16_t>(dwUnit));
    S_UNIT& unit = m_pState->m_Unit[dwUnit];
    unit.m_dwFirstMask = 1;
    unit.m_dwSecondMask = 1;
    unit.m_dwOfficerEntry = dwEntry;
    m_pState->m_Side[s].m_TroopList.Append(static_cast<uint8_t>(t));
  }
  // Sides 0, 1, 2 in teams 0, 1, 2; player 1 on side 0, which fights side 1.
  S_BATTLE_PLAYERS SetUpSides() {
    for (uint32_t s = 0; s < 3; ++s) m_pState->m_Side[s].m_dwTeam = s;
    m_pState->m_Side[0].m_dwHostileMask = 1u << 1;
    S_BATTLE_PLAYERS players;
    players.m_dwCount = 1;
    players.m_dwSide[0] = 0;
    players.m_dwTroop[0] = 0;
    players.m_nCharacter[0] = 3;
    return players;
  }

  S_UNIT_TYPE m_SavedRow;
  int32_t m_nSavedDifficulty = 0;
};

TEST_F(BattleMissionTest, LoadReadsConditionsTargetsTextsAndTheHint) {
  ASSERT_TRUE(ReadSample());
  const CBattleMission& m = m_pState->m_Mission;
  EXPECT_EQ(m.m_Victory.m_nCondition, 0);
  EXPECT_EQ(m.m_Defeat.m_nCondition, 1);
  EXPECT_EQ(m.m_Victory.m_nReward, 0);
  EXPECT_EQ(m.m_Defeat.m_nReward, 0);
  EXPECT_EQ(m.m_Mission[0].m_nCondition, 2);
  EXPECT_EQ(m.m_Mission[0].m_nReward, 1000);
  EXPECT_EQ(m.m_Mission[2].m_nCondition, 4);
  EXPECT_EQ(m.m_Mission[2].m_nReward, -20);
  EXPECT_STREQ(m_pState->GetScenarioText(m.m_Defeat.m_dwText), "Protect %s and %s");
  EXPECT_STREQ(m_pState->GetScenarioText(m.m_Mission[2].m_dwText), "Reach %s");

  EXPECT_EQ(Describe(m.m_Victory.m_Target[0]), "0/2/394/0,0");  // name id -1: the leader's
  EXPECT_EQ(Describe(m.m_Victory.m_Target[1]), "5/0/394/0,0");  // kind -1: no target
  EXPECT_EQ(Describe(m.m_Defeat.m_Target[0]), "0/0/12/0,0");
  EXPECT_EQ(Describe(m.m_Mission[0].m_Target[0]), "2/1/394/0,0");
  EXPECT_EQ(Describe(m.m_Mission[1].m_Target[0]), "3/0/394/0,0");
  EXPECT_EQ(Describe(m.m_Mission[2].m_Target[0]), "4/0/394/40,41");  // a place takes index 0
  EXPECT_STREQ(m_pState->GetScenarioText(m.m_Mission[2].m_Target[0].m_dwText), "The river ford");

  // Hint kinds: file kind 1 is a base, 3 a place; no name id of their own.
  EXPECT_EQ(Describe(m.m_HintTarget[0]), "2/2/394/0,0");
  EXPECT_EQ(Describe(m.m_HintTarget[1]), "4/0/394/10,11");
  EXPECT_STREQ(m_pState->GetScenarioText(m.m_HintTarget[1].m_dwText), "The old mill");
  // The hint names table holds two texts: the others have none.
  EXPECT_EQ(m.m_HintTarget[2].m_dwText, kNoScenarioText);
  EXPECT_STREQ(m_pState->GetScenarioText(m.m_HintTarget[2].m_dwText), "");
  EXPECT_STREQ(m_pState->GetScenarioText(m.m_dwHint), "Watch the ford");
}

TEST_F(BattleMissionTest, TargetsNamingNothingInRangeAreNoTarget) {
  struct Case {
    S_SCENARIO_FILE_TARGET m_File;
    const char* m_pszTarget;
  };
  const Case aCases[] = {
      {{0, 79, -1, 0, 0}, "0/79/394/0,0"},   {{0, 80, -1, 0, 0}, "5/0/394/0,0"},
      {{0, -1, -1, 0, 0}, "5/0/394/0,0"},    {{1, 55, 20, 3, 3}, "1/0/20/0,0"},
      {{2, 19, -1, 0, 0}, "2/19/394/0,0"},   {{2, 20, -1, 0, 0}, "5/0/394/0,0"},
      {{3, 2, -1, 0, 0}, "3/2/394/0,0"},     {{3, 3, -1, 0, 0}, "5/0/394/0,0"},
      {{4, 9, -1, 95, 0}, "4/0/394/95,0"},   {{4, 0, -1, 96, 5}, "5/0/394/0,0"},
      {{4, 0, -1, 5, -1}, "5/0/394/0,0"},    {{5, 0, -1, 0, 0}, "5/0/394/0,0"},
      {{7, 0, -1, 0, 0}, "5/0/394/0,0"},     {{0, 3, -9, 0, 0}, "0/3/394/0,0"},
      {{0, 3, 500, 0, 0}, "0/3/500/0,0"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.m_pszTarget);
    CScenarioFileWriter scenario = SampleScenario();
    scenario.m_Mission.m_Targets[13] = c.m_File;
    ASSERT_TRUE(ReadFiles(scenario.Build(), SampleArea().Build()));
    EXPECT_EQ(Describe(m_pState->m_Mission.m_Mission[0].m_Target[1]), c.m_pszTarget);
    m_pState->ReleaseScenarioFile();
  }
}

TEST_F(BattleMissionTest, MarksShowTroopsBasesPlansAndPlaces) {
  ASSERT_TRUE(ReadSample());
  CBattleHudDouble hud;
  const S_BATTLE_PLAYERS players = SetUpSides();
  PlaceTroop(0, 0, 10000.9f, 20000.2f, 0, 0);
  PlaceTroop(2, 1, 5000.5f, 6000.7f, 1, 1);
  PlaceTroop(3, 2, 100.0f, 200.0f, 2, 2);
  PlaceTroop(4, 1, 100.0f, 200.0f, 3, 3);
  m_pState->m_Troop[4].m_wFlags = 1u << 2;  // out of play
  PlaceTroop(5, 1, 100.0f, 200.0f, 4, 4);
  m_pState->m_Troop[5].m_wFlags = 1u << 4;  // shows no mark
  PlaceTroop(40, 2, 7000.0f, 8000.0f, 5, 5);
  m_pState->m_Troop[40].m_dwSide = 3;
  m_pState->m_Base[1].m_dwPlaceNode = 4;  // node 4: cell (12, 91)
  m_pState->m_SidePlan[0].m_Object.m_vPos[0] = 33333.7f;
  m_pState->m_SidePlan[0].m_Object.m_vPos[2] = 44444.2f;
  hud.m_LongNameTail = std::string(60, '-');
  // The HUD double's officer name, with its long tail, cut to the mark's 48 characters.
  auto Name = [](int nRow) { return ("officer " + std::to_string(nRow) + std::string(60, '-')).substr(0, 48); };
  auto Target = [](int32_t nKind, int32_t nIndex, int32_t nNameId = 394, uint32_t dwText = kNoScenarioText) {
    S_MISSION_TARGET target;
    target.m_nKind = nKind;
    target.m_nIndex = nIndex;
    target.m_nNameId = nNameId;
    target.m_dwText = dwText;
    return target;
  };
  const uint32_t dwFord = m_pState->m_Mission.m_Mission[2].m_Target[0].m_dwText;
  S_MISSION_TARGET place = Target(4, 0, 394, dwFord);
  place.m_nCellX = 40;
  place.m_nCellZ = 41;
  m_pState->m_Base[2].m_dwPlaceNode = 128;
  struct Case {
    S_MISSION_TARGET m_Target;
    std::string m_Mark;
  };
  const Case aCases[] = {
      {Target(0, 2), "5000,6000 2 '" + Name(160) + "'"},  // team 1; template 2's leader 60 is named 160
      {Target(0, 2, 12), "5000,6000 2 '" + Name(12) + "'"},  // a name row below 394
      {Target(0, 3), "100,200 3 '" + Name(0) + "'"},      // team 2; leader 7's row names 0
      {Target(0, 4), "-1,-1 8 ''"},                        // out of play
      {Target(0, 5), "-1,-1 8 ''"},                        // bit 4: no mark
      {Target(0, 40), "7000,8000 0 ''"},                   // no side: team 3; no template 40
      {Target(0, 40, 7), "7000,8000 0 '" + Name(7) + "'"},
      {Target(1, 0), "10000,20000 1 '" + Name(0) + "'"},  // the first troop of player 1's side
      {Target(2, 1), "12500,91500 4 'Base 1'"},
      {Target(2, 2), "-1,-1 4 'Base 2'"},  // a base on no node
      {Target(3, 0), "33333,44444 4 'Northern siege'"},
      {place, "40500,41500 4 'The river ford'"},
      {Target(5, 0), "-1,-1 8 ''"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(Describe(c.m_Target));
    S_MISSION_MARK mark;
    std::memset(&mark, 0x55, sizeof(mark));
    m_pState->m_Mission.BuildMissionMark(*m_pState, players, c.m_Target, &mark);
    EXPECT_EQ(Describe(mark), c.m_Mark);
  }
  // Template 40 does not exist: its leader's name is never asked for.
  for (const std::string& asked : hud.m_aNamesAsked) EXPECT_NE(asked, "0:394");
}

TEST_F(BattleMissionTest, ViewsCountLeadingMarksFillTheTextAndScaleTheReward) {
  ASSERT_TRUE(ReadSample());
  CBattleHudDouble hud;
  const S_BATTLE_PLAYERS players = SetUpSides();
  PlaceTroop(0, 0, 1000.0f, 1000.0f, 0, 0);
  S_MISSION_OBJECTIVE objective;
  objective.m_Target[0].m_nKind = 1;  // mark 1
  objective.m_Target[1].m_nKind = 2;  // base 1: mark 4
  objective.m_Target[1].m_nIndex = 1;
  objective.m_Target[2].m_nKind = 5;  // mark 8
  objective.m_Target[3].m_nKind = 1;  // mark 1, after the gap
  objective.m_nReward = 1000;
  objective.m_dwText = m_pState->m_Mission.m_Defeat.m_dwText;  // "Protect %s and %s"

  S_MISSION_VIEW view;
  GetGameModeState().m_nDifficulty = 3;
  m_pState->m_Mission.BuildMissionView(*m_pState, players, objective, &view);
  EXPECT_EQ(view.m_nMarkCount, 2);
  EXPECT_EQ(view.m_Mark[3].m_nKind, 1);
  EXPECT_EQ(view.m_nReward, 1500);
  EXPECT_STREQ(view.m_szText, "Protect officer 0 and Base 1");

  const int32_t anFactor[] = {1000, 1000, 1250, 1500, 1500, 1000};
  for (int32_t d = 0; d < 6; ++d) {
    GetGameModeState().m_nDifficulty = d;
    m_pState->m_Mission.BuildMissionView(*m_pState, players, objective, &view);
    EXPECT_EQ(view.m_nReward, anFactor[d]) << d;
  }
  objective.m_nReward = -20;
  m_pState->m_Mission.BuildMissionView(*m_pState, players, objective, &view);
  EXPECT_EQ(view.m_nReward, 0);
  objective.m_nReward = 0x7FFFFFFF;
  GetGameModeState().m_nDifficulty = 4;
  m_pState->m_Mission.BuildMissionView(*m_pState, players, objective, &view);
  EXPECT_EQ(view.m_nReward, 0x7FFFFFFF);
}

TEST_F(BattleMissionTest, ObjectiveTextsAreFilledWithoutBeingUsedAsFormats) {
  CScenarioFileWriter scenario = SampleScenario();
  scenario.m_Mission.m_ObjectiveTexts[0] = "%s%s%s%s%s%s%s %d %n %% %";
  scenario.m_Mission.m_Targets[0] = {3, 1, -1, 0, 0};
  ASSERT_TRUE(ReadFiles(scenario.Build(), SampleArea().Build()));
  const S_BATTLE_PLAYERS players = SetUpSides();
  S_MISSION_VIEW view;
  m_pState->m_Mission.BuildMissionView(*m_pState, players, m_pState->m_Mission.m_Victory, &view);
  EXPECT_STREQ(view.m_szText, "Southern siege %d %n % %");

  // A text longer than the view holds is cut.
  scenario.m_Mission.m_ObjectiveTexts[0] = std::string(2000, 'w') + "%s";
  m_pState->ReleaseScenarioFile();
  ASSERT_TRUE(ReadFiles(scenario.Build(), SampleArea().Build()));
  m_pState->m_Mission.BuildMissionView(*m_pState, players, m_pState->m_Mission.m_Victory, &view);
  EXPECT_EQ(std::string(view.m_szText), std::string(S_MISSION_VIEW::kTextSize - 1, 'w'));
}

TEST_F(BattleMissionTest, DefeatPageLeavesOutTargetsSharedWithVictory) {
  ASSERT_TRUE(ReadSample());
  const S_BATTLE_PLAYERS players = SetUpSides();
  CBattleMission& m = m_pState->m_Mission;
  for (uint32_t b = 0; b < 3; ++b) m_pState->m_Base[b].m_dwPlaceNode = b;
  // Victory: bases 0 and 1. Defeat: base 2, base 1 (shared), plan 2, base 0 (shared).
  auto Base = [](S_MISSION_TARGET& target, int32_t nKind, int32_t nIndex) {
    target.Reset();
    target.m_nKind = nKind;
    target.m_nIndex = nIndex;
  };
  for (S_MISSION_TARGET& target : m.m_Victory.m_Target) target.Reset();
  for (S_MISSION_TARGET& target : m.m_Defeat.m_Target) target.Reset();
  Base(m.m_Victory.m_Target[0], 2, 0);
  Base(m.m_Victory.m_Target[1], 2, 1);
  Base(m.m_Defeat.m_Target[0], 2, 2);
  Base(m.m_Defeat.m_Target[1], 2, 1);
  Base(m.m_Defeat.m_Target[2], 3, 2);
  Base(m.m_Defeat.m_Target[3], 2, 0);
  S_MISSION_VIEW victory;
  S_MISSION_VIEW defeat;
  m.BuildObjectivePages(*m_pState, players, &victory, &defeat);
  EXPECT_EQ(victory.m_nMarkCount, 2);
  EXPECT_EQ(defeat.m_nMarkCount, 2);
  EXPECT_STREQ(defeat.m_Mark[0].m_szText, "Base 2");
  EXPECT_STREQ(defeat.m_Mark[1].m_szText, "");  // plan 2 has no name
  EXPECT_EQ(defeat.m_Mark[1].m_nKind, 4);
  for (uint32_t i = 2; i < 6; ++i) EXPECT_EQ(Describe(defeat.m_Mark[i]), "-1,-1 8 ''") << i;

  // The hint: six marks, those in use counted wherever they stand.
  S_MISSION_VIEW hint;
  m.BuildHintView(*m_pState, players, &hint);
  EXPECT_EQ(hint.m_nMarkCount, 2);
  EXPECT_EQ(Describe(hint.m_Mark[1]), "10500,11500 4 'The old mill'");
  EXPECT_STREQ(hint.m_szText, "Watch the ford");
}

TEST_F(BattleMissionTest, CampaignChaptersMarkTheOfficersOfTheirSides) {
  CScenarioArmy& army = m_pState->m_Army;
  army.Reset();
  for (S_TROOP_TEMPLATE& troop : army.m_Troop) {
    troop.m_nSide = -1;
    troop.m_Member[0].m_nUnitType = 1;  // unused templates are skipped
  }
  const int32_t anSides[] = {0, 1, 2, 7, -3};
  const int32_t anLeader[] = {10, 20, 30, 40, 50};
  for (uint32_t t = 0; t < 5; ++t) {
    army.m_Troop[t].m_nSide = anSides[t];
    for (S_TEMPLATE_MEMBER& member : army.m_Troop[t].m_Member) member.m_nUnitType = -1;
    army.m_Troop[t].m_Member[0].m_nUnitType = anLeader[t];
    army.m_Troop[t].m_Member[1].m_nUnitType = 331;
    army.m_Troop[t].m_Member[2].m_nUnitType = 332;  // not a named officer
  }
  CBattleMission& m = m_pState->m_Mission;
  CGameFlow* pFlow = GetGameFlow();
  const S_SAVE_SLOT savedSlot = pFlow->m_SaveBlock;

  // Outside campaign mode every unit type counts, and nothing is marked.
  m.PrepareMissionBits(army);
  EXPECT_TRUE(m.IsCampaignSideOfficer(10));
  EXPECT_TRUE(m.IsCampaignSideOfficer(466));
  EXPECT_EQ(m.m_abPlayable[5], 0x01);  // bits 0 to 40
  EXPECT_EQ(m.m_abPlayable[4], 0xFF);
  EXPECT_EQ(m.m_abPlayable[6], 0);

  GetGameModeState().SetFlagBits(kGameModeFlagCampaign);
  struct Case {
    int32_t m_nStory, m_nStep;
    bool m_abMarked[5];  // leaders 10 (side 0), 20 (1), 30 (2), 40 (7: side 2), 50 (-3: side 0)
  };
  const Case aCases[] = {
      {0, 5, {true, true, true, true, true}},
      {0, 1, {false, true, false, false, false}},
      {5, 1, {false, false, true, true, false}},
      {6, 5, {false, false, false, false, false}},
      {6, 0, {false, false, false, false, false}},
      {4, 6, {false, true, true, true, false}},  // a finished campaign plays chapter 5
      {17, 0, {false, false, false, false, false}},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(std::to_string(c.m_nStory) + " " + std::to_string(c.m_nStep));
    pFlow->m_SaveBlock.m_iCampaign = c.m_nStory;
    pFlow->m_SaveBlock.m_iStep = c.m_nStep;
    m.m_abScript[3] = 0xFF;
    m.PrepareMissionBits(army);
    for (uint32_t t = 0; t < 5; ++t) EXPECT_EQ(m.IsCampaignSideOfficer(anLeader[t]), c.m_abMarked[t]) << t;
    const bool bAny = c.m_abMarked[0] || c.m_abMarked[1] || c.m_abMarked[2];
    EXPECT_EQ(m.IsCampaignSideOfficer(331), bAny);
    EXPECT_FALSE(m.IsCampaignSideOfficer(332));
    EXPECT_FALSE(m.IsCampaignSideOfficer(1));
    EXPECT_FALSE(m.IsCampaignSideOfficer(100000));
    EXPECT_EQ(m.m_abScript[3], 0);
  }
  pFlow->m_SaveBlock = savedSlot;
}

TEST_F(BattleMissionTest, KeyTroopsFollowTheVictoryAndDefeatConditions) {
  CBattleMission& m = m_pState->m_Mission;
  CScenarioArmy& army = m_pState->m_Army;
  army.m_Troop[4].m_nSide = 1;
  army.m_Troop[5].m_nSide = 9;  // counts as side 2
  army.m_Troop[6].m_nSide = -1;  // counts as side 0
  struct Case {
    int32_t m_nVictory, m_nDefeat;
    int32_t m_anTarget[2];  // victory targets 0 and 1
    int32_t m_nDefeatTarget;
    int32_t m_anKey[3];
  };
  const Case aCases[] = {
      {0, 0, {4, 5}, 6, {11, 4, 13}},    // victory 0: troop 4 keys side 1; defeat 0 leaves side 0
      {5, 4, {4, 5}, 6, {11, 4, 5}},     // victory 5: both targets
      {1, 1, {4, 5}, 6, {6, 80, 80}},    // other victory: sides 1 and 2 none; defeat 1: side 0
      {2, 3, {4, 5}, 40, {11, 80, 80}},  // defeat target beyond the templates: unchanged
      {0, 2, {50, 5}, 6, {80, 12, 13}},  // a troop beyond the templates keys nothing
      {0, 7, {-1, 5}, 6, {80, 12, 13}},  // no target
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(std::to_string(c.m_nVictory) + " " + std::to_string(c.m_nDefeat));
    army.m_nKeyTroop[0] = 11;
    army.m_nKeyTroop[1] = 12;
    army.m_nKeyTroop[2] = 13;
    m.m_Victory.m_nCondition = c.m_nVictory;
    m.m_Defeat.m_nCondition = c.m_nDefeat;
    for (uint32_t i = 0; i < 2; ++i) {
      m.m_Victory.m_Target[i].m_nKind = c.m_anTarget[i] < 0 ? 5 : 0;
      m.m_Victory.m_Target[i].m_nIndex = c.m_anTarget[i] < 0 ? 0 : c.m_anTarget[i];
    }
    m.m_Defeat.m_Target[0].m_nKind = 0;
    m.m_Defeat.m_Target[0].m_nIndex = c.m_nDefeatTarget;
    m.ApplyMissionKeyTroops(army);
    EXPECT_EQ(army.m_nKeyTroop[0], c.m_anKey[0]);
    EXPECT_EQ(army.m_nKeyTroop[1], c.m_anKey[1]);
    EXPECT_EQ(army.m_nKeyTroop[2], c.m_anKey[2]);
  }
}

TEST_F(BattleMissionTest, TargetMarksGoOnTroopsTheirLeadersAndOfficerEntries) {
  const S_BATTLE_PLAYERS players = SetUpSides();
  PlaceTroop(0, 0, 0, 0, 0, 0);
  PlaceTroop(2, 1, 0, 0, 2, 2);
  PlaceTroop(3, 1, 0, 0, 3, 3);
  PlaceTroop(4, 2, 0, 0, 4, 4);
  PlaceTroop(5, 0, 0, 0, 5, 5);
  m_pState->m_Unit[4].m_dwSecondMask = 0;  // its entry slot is not live
  CBattleMission& m = m_pState->m_Mission;
  const auto TroopFlags = [&](uint32_t t) { return m_pState->m_Troop[t].m_wFlags; };
  const auto UnitFlags = [&](uint32_t u) { return m_pState->m_Unit[u].m_byFlags; };
  const auto EntryFlags = [&](uint32_t e) { return m_pState->m_OfficerEntry[e].m_byFlags; };

  // Victory 0: target troop 4 marked with bit 10; its leader unit gets bit 3, but its
  // officer entry not (slot not live). Defeat 0: the first troop of player 1's side.
  m.m_Victory.m_nCondition = 0;
  m.m_Victory.m_Target[0].m_nKind = 0;
  m.m_Victory.m_Target[0].m_nIndex = 4;
  m.m_Defeat.m_nCondition = 0;
  m.MarkMissionTargets(*m_pState, players);
  EXPECT_EQ(TroopFlags(4), (1u << 6) | (1u << 10));
  EXPECT_EQ(UnitFlags(4), 1u << 3);
  EXPECT_EQ(EntryFlags(4), 0);
  EXPECT_EQ(TroopFlags(0), 1u << 7);

  // Victory 1: every scenario troop of a side is unmarked; the one left in play on a
  // side in player 1's side's mask (side 1) is marked with its officer.
  m.m_Victory.m_nCondition = 1;
  m.m_Defeat.m_nCondition = 9;
  m_pState->m_Troop[2].m_wFlags = 1u << 0;  // out of play
  m.MarkMissionTargets(*m_pState, players);
  EXPECT_EQ(TroopFlags(4), 1u << 10);
  EXPECT_EQ(UnitFlags(4), 0);
  EXPECT_EQ(TroopFlags(3), 1u << 6);
  EXPECT_EQ(UnitFlags(3), 1u << 3);
  EXPECT_EQ(EntryFlags(3), S_OFFICER_ENTRY::kFlagObjectiveTarget);
  // Two in play: neither is marked (and a player's troop is never unmarked).
  m_pState->m_Troop[2].m_wFlags = 0;
  m_pState->m_Troop[5].m_wFlags2 = 1u << 3;
  m_pState->m_Troop[5].m_wFlags = 1u << 6;
  m.MarkMissionTargets(*m_pState, players);
  EXPECT_EQ(TroopFlags(3), 0);
  EXPECT_EQ(EntryFlags(3), 0);
  EXPECT_EQ(TroopFlags(2), 0);
  EXPECT_EQ(TroopFlags(5), 1u << 6);

  // Defeat 3: the first target gets bit 7; of targets 1 to 4 only a lone one in play.
  m.m_Victory.m_nCondition = 9;
  m.m_Defeat.m_nCondition = 3;
  for (uint32_t i = 0; i < 5; ++i) {
    m.m_Defeat.m_Target[i].m_nKind = 0;
    m.m_Defeat.m_Target[i].m_nIndex = static_cast<int32_t>(i + 1);
  }
  m_pState->m_Troop[3].m_wFlags = 1u << 7 | 1u << 1;
  m_pState->m_Troop[4].m_wFlags = 1u << 7 | 1u << 2;
  m_pState->m_Troop[5].m_wFlags = 1u << 7 | 1u << 0;
  m.MarkMissionTargets(*m_pState, players);
  EXPECT_EQ(TroopFlags(1), 1u << 7);
  EXPECT_EQ(TroopFlags(2), 1u << 7);  // the only one of troops 2 to 5 in play
  EXPECT_EQ(TroopFlags(3), 1u << 1);
  EXPECT_EQ(TroopFlags(5), 1u << 0);

  // Demo: the players' leaders are marked.
  GetGameModeState().SetFlagBits(kGameModeFlagDemo);
  m.m_Defeat.m_nCondition = 9;
  m.MarkMissionTargets(*m_pState, players);
  EXPECT_EQ(UnitFlags(0), 1u << 3);
  EXPECT_EQ(EntryFlags(0), S_OFFICER_ENTRY::kFlagObjectiveTarget);
}

TEST_F(BattleMissionTest, RequestedMusicStartsOnceWithAFadeOfThePlayingTrack) {
  CBattleSoundDouble sound;
  CBattleMission& m = m_pState->m_Mission;
  CGameData* pData = GetGameData();
  const CGameData savedData = *pData;
  m.StartRequestedMusic();
  EXPECT_TRUE(sound.m_aCalls.empty());

  m.m_nMusicRequest = 12;
  m.StartRequestedMusic();
  EXPECT_EQ(m.m_nMusicRequest, 40);
  EXPECT_EQ(sound.m_aCalls, (std::vector<std::string>{"request 12 at 0.563000"}));
  m.m_nMusicRequest = 7;
  m.StartRequestedMusic();
  m.StartRequestedMusic();
  EXPECT_EQ(sound.m_aCalls, (std::vector<std::string>{"request 12 at 0.563000", "stop 200", "request 7 at 0.563000"}));
  EXPECT_EQ(m.m_nMusicRequest, 40);
  *pData = savedData;
}

TEST_F(BattleMissionTest, SaveImageRoundTripsAndClampsWhatItRestores) {
  CBattleSoundDouble sound;
  CBattleMission& m = m_pState->m_Mission;
  m.m_nMissionDone[1] = 1;
  m.m_dwGimmickBits = 0xA5A5F00Fu;
  m.m_nLastTroopMessage = 17;
  m.m_nLastTroopMessageTime = -300;
  m.m_nMorale = 55;
  m.m_bStageVariant = 1;
  m.m_abScript[41] = 0x80;
  m.m_abCampaignSide[0] = 0x3C;
  m.PlayMusic(23);
  // The pause menu stops the stream while the save is taken: the battle's track is
  // saved all the same.
  sound.m_nPlaying = -1;
  S_MISSION_SAVE save;
  m.SaveMission(&save);
  uint8_t abyImage[148];
  std::memcpy(abyImage, &save, sizeof(abyImage));
  EXPECT_EQ(abyImage[12], 0x0F);
  EXPECT_EQ(abyImage[18], 17);
  EXPECT_EQ(abyImage[19], 55);
  EXPECT_EQ(abyImage[20], 23);
  EXPECT_EQ(abyImage[147], 0x80);

  CBattleMission restored;
  restored.RestoreMission(save);
  EXPECT_EQ(restored.m_nMissionDone[1], 1);
  EXPECT_EQ(restored.m_dwGimmickBits, 0xA5A5F00Fu);
  EXPECT_EQ(restored.m_nLastTroopMessage, 17);
  EXPECT_EQ(restored.m_nLastTroopMessageTime, -300);
  EXPECT_EQ(restored.m_nMorale, 55);
  EXPECT_EQ(restored.m_nMusicRequest, 23);
  EXPECT_EQ(restored.m_bStageVariant, 1);
  EXPECT_EQ(0, std::memcmp(restored.m_abPlayable, m.m_abPlayable, 42));
  EXPECT_EQ(0, std::memcmp(restored.m_abCampaignSide, m.m_abCampaignSide, 42));
  EXPECT_EQ(0, std::memcmp(restored.m_abScript, m.m_abScript, 42));

  // No music: 255, which restores as no request; any byte of 40 or more likewise.
  // A morale above its maximum is cut.
  for (uint8_t byMusic : {uint8_t{255}, uint8_t{40}, uint8_t{41}}) {
    save.m_byMusic = byMusic;
    save.m_byMorale = 250;
    restored.RestoreMission(save);
    EXPECT_EQ(restored.m_nMusicRequest, 40) << int(byMusic);
    EXPECT_EQ(restored.m_nMorale, 100);
  }
  // A request not started yet (a resumed battle before its first frame) is what the
  // battle plays.
  restored.m_nMusicRequest = 7;
  restored.SaveMission(&save);
  EXPECT_EQ(save.m_byMusic, 7);
  // A battle that started no music: 255, whatever the stream plays.
  CBattleMission silent;
  sound.m_nPlaying = 5;
  silent.SaveMission(&save);
  EXPECT_EQ(save.m_byMusic, 255);
}

}  // namespace
