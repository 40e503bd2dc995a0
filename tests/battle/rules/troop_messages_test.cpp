/*
 * Checks when a troop message may be posted and how many KOs a defeated officer or broken stage
 * object adds. Message tests set the frame counter, call TryPostTroopMessage, then read the
 * double's log, the mission record and the troop record. The mission record holds the last message
 * and its second for the whole battle, so it must be reset before each case. KO tests fill officer
 * entries and unit types by hand and read player 1's count, which moves only in the KO bonus
 * scenario.
 */
#include "battle/rules/troop_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/core/game_mode_state.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "tests/battle/services/battle_ai_double.h"
#include "tests/battle/troops/battle_players_fixture.h"

namespace {

class TroopMessageTest : public BattlePlayersTest {
 protected:
  void SetUp() override {
    BattlePlayersTest::SetUp();
    // Leaves message 22 as the last one, stamped -32768, so at second 0 a repeat of 22 is already
    // 32768 seconds old and passes.
    m_pState->m_Mission.ResetMission();
  }
  // Battle time runs at 60 frames a second and is rounded down: frame 7 * 60 + 59 = 479 still
  // counts as second 7.
  void AtSecond(uint32_t dwSecond) { GetGameModeState().m_dwFrame = dwSecond * 60; }

  CBattleAiDouble m_Ai;
};

TEST_F(TroopMessageTest, TheStartMessageGoesAtOnceAndBothRecordsAreStamped) {
  S_TROOP& troop = m_pState->m_Troop[3];
  troop.m_dwUnitType = 100;
  AtSecond(0);
  ASSERT_EQ(m_pState->m_Mission.m_nLastTroopMessage, 22);
  ASSERT_TRUE(TryPostTroopMessage(3, 22)) << "the start time -32768 lets 22 through at once";
  EXPECT_EQ(m_Ai.m_aLog, (std::vector<std::string>{"message 3 22"}));

  GetGameModeState().m_dwFrame = 7 * 60 + 59;  // battle second 7
  ASSERT_TRUE(TryPostTroopMessage(3, 5));
  EXPECT_EQ(m_pState->m_Mission.m_nLastTroopMessage, 5);
  EXPECT_EQ(m_pState->m_Mission.m_nLastTroopMessageTime, 7);
  EXPECT_EQ(troop.m_dwLastMessage, 5u);
  EXPECT_EQ(troop.m_nLastMessageTime, 7);
}

TEST_F(TroopMessageTest, TheSameMessageWaitsTenSecondsForAPlayableLeaderAndSixtyForOthers) {
  struct S_CASE {
    uint32_t m_dwUnitType;
    uint32_t m_dwRefusedAt;  // last second that refuses
  };
  // Unit types 40 and 41 sit on either side of the limit. Posted at second 100, type 40 is refused
  // up to 109 and accepted at 110, type 41 up to 159 and accepted at 160.
  for (const S_CASE& c : {S_CASE{40, 109}, S_CASE{41, 159}, S_CASE{0, 109}, S_CASE{466, 159}}) {
    // Without the reset, message 8 from the previous case, stamped at 110 or 160, would still
    // block the post at second 100.
    m_pState->m_Mission.ResetMission();
    m_pState->m_Troop[2].m_dwUnitType = c.m_dwUnitType;
    m_pState->m_Troop[7].m_dwUnitType = c.m_dwUnitType;
    AtSecond(100);
    ASSERT_TRUE(TryPostTroopMessage(2, 8));
    AtSecond(c.m_dwRefusedAt);
    EXPECT_FALSE(TryPostTroopMessage(7, 8)) << "the guard is the battle's, not the troop's; type " << c.m_dwUnitType;
    AtSecond(c.m_dwRefusedAt + 1);
    EXPECT_TRUE(TryPostTroopMessage(7, 8)) << "type " << c.m_dwUnitType;
  }
}

TEST_F(TroopMessageTest, AnotherMessageInBetweenLetsTheFirstRepeatAtOnce) {
  m_pState->m_Troop[1].m_dwUnitType = 200;
  AtSecond(50);
  ASSERT_TRUE(TryPostTroopMessage(1, 4));
  EXPECT_FALSE(TryPostTroopMessage(1, 4));
  // Only the latest message is remembered, so 6 overwrites 4 and 4 passes again within the same
  // second.
  EXPECT_TRUE(TryPostTroopMessage(1, 6));
  EXPECT_TRUE(TryPostTroopMessage(1, 4));
}

TEST_F(TroopMessageTest, AQueueThatRefusesLeavesEveryGuardAsItWas) {
  S_TROOP& troop = m_pState->m_Troop[4];
  troop.m_dwUnitType = 300;
  AtSecond(20);
  ASSERT_TRUE(TryPostTroopMessage(4, 3));
  m_Ai.m_bQueueTakes = false;
  AtSecond(200);
  // Message 9 differs from 3 and comes 180 seconds later, so the guard lets it through and only
  // the queue can refuse it.
  EXPECT_FALSE(TryPostTroopMessage(4, 9));
  EXPECT_EQ(m_pState->m_Mission.m_nLastTroopMessage, 3);
  EXPECT_EQ(m_pState->m_Mission.m_nLastTroopMessageTime, 20);
  EXPECT_EQ(troop.m_dwLastMessage, 3u);
  EXPECT_EQ(troop.m_nLastMessageTime, 20);
  EXPECT_EQ(m_Ai.m_aLog.size(), 2u) << "the refused message was offered";
}

TEST_F(TroopMessageTest, NothingIsOfferedForATroopOutOfRangeOrWithoutTheAi) {
  EXPECT_FALSE(TryPostTroopMessage(80, 22));
  EXPECT_TRUE(m_Ai.m_aLog.empty());
  RegisterBattleAiServices(nullptr);
  EXPECT_FALSE(TryPostTroopMessage(0, 22));
  // The time still has its reset value, so neither refused call stamped the mission.
  EXPECT_EQ(m_pState->m_Mission.m_nLastTroopMessageTime, -32768);
  RegisterBattleAiServices(&m_Ai);
}

class KoBonusTest : public BattlePlayersTest {
 protected:
  void SetUp() override {
    BattlePlayersTest::SetUp();
    GetGameModeState().m_nScenario = kKoBonusScenario;
    SetUpPlayer(0, 0, 0);
  }
  // An officer of the side leading its unit, of a unit type whose word 13 is the kind.
  uint32_t Officer(uint32_t dwEntry, uint32_t dwSide, uint32_t dwUnitType, int32_t nKind) {
    // Member 0 marks the leader. The kind is written to the shared unit type table, so it changes
    // for each entry of that type.
    S_OFFICER_ENTRY& entry = m_pState->m_OfficerEntry[dwEntry];
    entry.m_dwSide = dwSide;
    entry.m_dwUnitType = dwUnitType;
    entry.m_dwMember = 0;
    UnitType(dwUnitType).m_nWord[S_UNIT_TYPE::kWordKind] = nKind;
    return dwEntry;
  }
  int32_t Kos() const { return GetPlayerInfo().m_Player[0].m_nKoCount; }
};

TEST_F(KoBonusTest, AnEnemyLeaderAddsTheBonusOfItsKind) {
  struct S_CASE {
    int32_t m_nKind;
    int32_t m_nBonus;
  };
  for (const S_CASE& c : {S_CASE{12, 20}, S_CASE{13, 5}, S_CASE{14, 10}, S_CASE{16, 15}, S_CASE{15, 0},
                          S_CASE{11, 0}, S_CASE{0, 0}}) {
    // Starts each case from 100 so bonuses do not pile up: kind 12 must give 120, kind 15 stays at
    // 100.
    GetPlayerInfo().m_Player[0].m_nKoCount = 100;
    AddOfficerKoBonus(Officer(10, 1, 200, c.m_nKind));
    EXPECT_EQ(Kos(), 100 + c.m_nBonus) << "word 13 = " << c.m_nKind;
  }
}

TEST_F(KoBonusTest, OwnSideMembersAndOtherScenariosAddNothing) {
  AddOfficerKoBonus(Officer(11, 0, 201, 12));
  EXPECT_EQ(Kos(), 0) << "player 1's side";
  Officer(12, 2, 202, 12);
  m_pState->m_OfficerEntry[12].m_dwMember = 3;
  AddOfficerKoBonus(12);
  EXPECT_EQ(Kos(), 0) << "not the unit's leader";
  GetGameModeState().m_nScenario = 47;
  AddOfficerKoBonus(Officer(13, 2, 203, 12));
  AddStageObjectKo();
  EXPECT_EQ(Kos(), 0) << "outside scenario 48";
  AddOfficerKoBonus(kOfficerEntryCount);
}

TEST_F(KoBonusTest, BrokenObjectsAndBonusesStopAtTheCountsMaximum) {
  AddStageObjectKo();
  EXPECT_EQ(Kos(), 1);
  // 9990 + 20 would be 10010, which is cut to 9999; one more broken object leaves it there.
  GetPlayerInfo().m_Player[0].m_nKoCount = 9990;
  AddOfficerKoBonus(Officer(14, 1, 204, 12));
  EXPECT_EQ(Kos(), 9999);
  AddStageObjectKo();
  EXPECT_EQ(Kos(), 9999);
}

}  // namespace
