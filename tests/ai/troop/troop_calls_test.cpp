// The troop call queries: a scenario troop's 120-second repeat, the troop its leader
// fights, the troops flanking a player, and the member cells for the plan pings.
#include "ai/troop/troop_calls.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "battle/core/game_mode_state.h"
#include "battle/records/index_list.h"
#include "tests/ai/ai_units_fixture.h"

namespace {

using ai_test::AiUnitsTest;

class TroopCallsTest : public AiUnitsTest {
 protected:
  static void SetSecond(uint32_t dwSecond) { GetGameModeState().m_dwFrame = dwSecond * 60; }
  S_TROOP& Troop(uint32_t t) { return m_pState->m_Troop[t]; }
  // Troop t on the side's troop list.
  void ListTroop(uint32_t dwSide, uint32_t t) { m_pState->m_Side[dwSide].m_TroopList.Append(static_cast<uint8_t>(t)); }
};

TEST_F(TroopCallsTest, AScenarioTroopRepeatsItsLowMessagesOnlyAfter120Seconds) {
  S_TROOP& scenario = Troop(4);
  scenario.m_wFlags2 = S_TROOP::kFlags2FromScenario;
  scenario.m_dwLastMessage = 3;
  scenario.m_nLastMessageTime = 100;
  S_TROOP& other = Troop(5);
  other.m_wFlags2 = 0;
  other.m_dwLastMessage = 3;
  other.m_nLastMessageTime = 100;
  struct Case {
    uint32_t dwTroop, dwMessage, dwSecond;
    bool bReady;
  };
  const Case cases[] = {
      {4, 3, 219, false},  // the same message within 120 s
      {4, 3, 220, true},   // 120 s on
      {4, 2, 150, true},   // another message
      {4, 6, 150, true},   // messages above 5 never wait
      {5, 3, 150, true},   // not a scenario troop
      {80, 3, 500, false},
  };
  for (const Case& c : cases) {
    SetSecond(c.dwSecond);
    EXPECT_EQ(IsTroopCallReady(c.dwTroop, c.dwMessage), c.bReady)
        << "troop " << c.dwTroop << " message " << c.dwMessage << " second " << c.dwSecond;
  }
  // 6 is always ready, even as the troop's last message.
  scenario.m_dwLastMessage = 6;
  SetSecond(101);
  EXPECT_TRUE(IsTroopCallReady(4, 6));
}

TEST_F(TroopCallsTest, TheLeaderTargetTroopNeedsTheTargetUnitAndItsTroopInPlay) {
  PlaceTroop(0, 0, 1, 0.0f, 0.0f);
  PlaceTroop(1, 1, 1, 0.0f, 0.0f);
  S_UNIT_AI& leader = PlaceUnit(10, 0, 1, 0.0f, 0.0f);
  S_UNIT_AI& target = PlaceUnit(20, 1, 1, 100.0f, 0.0f);
  EXPECT_EQ(GetLeaderTargetTroop(World().m_UnitAi, 0), 80u) << "no target";
  leader.m_pTarget = &target;
  EXPECT_EQ(GetLeaderTargetTroop(World().m_UnitAi, 0), 1u);
  m_pState->m_Unit[20].m_byFlags = 4;
  EXPECT_EQ(GetLeaderTargetTroop(World().m_UnitAi, 0), 80u) << "target unit out of action";
  m_pState->m_Unit[20].m_byFlags = 0;
  Troop(1).m_wFlags = 1;
  EXPECT_EQ(GetLeaderTargetTroop(World().m_UnitAi, 0), 80u) << "target troop out of play";
  Troop(1).m_wFlags = 0;
  m_pState->m_Unit[20].m_dwTroop = 80;
  EXPECT_EQ(GetLeaderTargetTroop(World().m_UnitAi, 0), 80u) << "a unit of no troop";
  EXPECT_EQ(GetLeaderTargetTroop(World().m_UnitAi, 80), 80u);
}

TEST_F(TroopCallsTest, FlankingTroopsEscortFarFromTheirAnchorBesideThePlayerWithinTheArc) {
  // The player at (10000, 0, 10000) heading +z (0); troop 0 is the speaking troop.
  const float vPlayer[4] = {10000.0f, 0.0f, 10000.0f, 1.0f};
  PlaceTroop(0, 0, 1, 0.0f, 0.0f);
  ListTroop(0, 0);
  // A flanker: 1000 ahead of the player, 6000 on from its anchor along +z.
  const auto place = [&](uint32_t t, float fX, float fZ, float fAnchorX, float fAnchorZ) {
    PlaceTroop(t, 0, 1, fX, fZ).m_dwMoveState = 8;
    ListTroop(0, t);
    S_TROOP& troop = Troop(t);
    troop.m_vPos[0] = fX, troop.m_vPos[2] = fZ;
    troop.m_vGoal[0] = fAnchorX, troop.m_vGoal[2] = fAnchorZ;
  };
  place(1, 10000.0f, 11000.0f, 10000.0f, 5000.0f);
  EXPECT_EQ(CountFlankingTroops(World().m_TroopAi, 0, vPlayer, 0.0f), 1u);

  struct Case {
    const char* name;
    float fX, fZ, fAnchorX, fAnchorZ;
    uint32_t dwMoveState;
    uint16_t wFlags;
    uint32_t dwCount;
  };
  const Case cases[] = {
      {"a second flanker", 10500.0f, 11500.0f, 10500.0f, 5000.0f, 8, 0, 2},
      {"not escorting", 10500.0f, 11500.0f, 10500.0f, 5000.0f, 3, 0, 1},
      {"out of play", 10500.0f, 11500.0f, 10500.0f, 5000.0f, 8, 1, 1},
      {"anchor 4999 away", 10000.0f, 11000.0f, 10000.0f, 6001.0f, 8, 0, 1},
      {"2001 from the player", 10000.0f, 12001.0f, 10000.0f, 5000.0f, 8, 0, 1},
      // From its anchor at pi/2 (moving +x) while the player heads 0: past pi/6.
      {"anchor heading past the arc", 11000.0f, 10000.0f, 5000.0f, 10000.0f, 8, 0, 1},
      // The differences are one-sided: a heading far below the player's counts.
      {"heading below the arc", 9000.0f, 9900.0f, 15000.0f, 9500.0f, 8, 0, 2},
  };
  for (const Case& c : cases) {
    place(2, c.fX, c.fZ, c.fAnchorX, c.fAnchorZ);
    World().m_TroopAi[2].m_dwMoveState = c.dwMoveState;
    Troop(2).m_wFlags = c.wFlags;
    EXPECT_EQ(CountFlankingTroops(World().m_TroopAi, 0, vPlayer, 0.0f), c.dwCount) << c.name;
    m_pState->m_Side[0].m_TroopList.Clear();
    ListTroop(0, 0);
    ListTroop(0, 1);
  }
  // The speaking troop itself is never counted.
  EXPECT_EQ(CountFlankingTroops(World().m_TroopAi, 1, vPlayer, 0.0f), 0u);
}

TEST_F(TroopCallsTest, MemberCellsAreNumberedZMajorFromClampedPositionsWhileTheListHasRoom) {
  uint32_t adwCells[2] = {};
  S_INDEX_LIST list;
  list.Attach(adwCells, 2);
  S_UNIT& unit = m_pState->m_Unit[3];
  unit.m_vPos[0] = 5500.0f, unit.m_vPos[2] = 7200.0f;
  AppendUnitCellCallback(&unit, &list);
  unit.m_vPos[0] = -300.0f, unit.m_vPos[2] = 200000.0f;
  AppendUnitCellCallback(&unit, &list);
  AppendUnitCellCallback(&unit, &list);
  ASSERT_EQ(list.m_dwCount, 2u);
  EXPECT_EQ(adwCells[0], 7u * 96u + 5u);
  EXPECT_EQ(adwCells[0] % 96, 5u) << "x = number mod 96";
  EXPECT_EQ(adwCells[1], 95u * 96u + 0u) << "clamped to the grid";
}

}  // namespace
