// Who stands in a side plan's rectangle: a side's troops in play on every list, the
// rectangle's open far edges, players' troops left out on request, and the players'
// actors by their previous positions.
#include "ai/side/side_plan_rect.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "actor/core/act_base.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "battle/troops/player_info.h"
#include "tests/ai/side/side_plan_fixture.h"

namespace {

using side_test::SidePlanTest;

// Plan 0's rectangle is x 10000 .. 20000, z 30000 .. 40000.
class SidePlanRectTest : public SidePlanTest {
 protected:
  void SetUp() override {
    SidePlanTest::SetUp();
    Plan().m_nRectX0 = 10000;
    Plan().m_nRectZ0 = 30000;
    Plan().m_nRectX1 = 20000;
    Plan().m_nRectZ1 = 40000;
  }
  void TearDown() override {
    ResetPlayers();
    SidePlanTest::TearDown();
  }
  void PutTroop(uint32_t dwTroop, float fX, float fZ) {
    PlaceTroop(dwTroop, kDefender, 1, 0.0f, 0.0f);
    m_pState->m_Troop[dwTroop].m_vPos[0] = fX;
    m_pState->m_Troop[dwTroop].m_vPos[2] = fZ;
  }
};

TEST_F(SidePlanRectTest, CountsTheSidesTroopsInPlayInsideTheRectangle) {
  PutTroop(1, 10000.0f, 30000.0f);   // on x0 and z0: inside
  PutTroop(2, 20000.0f, 35000.0f);   // on x1: outside
  PutTroop(3, 15000.0f, 39999.9f);   // truncated to 39999: inside
  PutTroop(4, 15000.0f, 35000.0f);   // out of play
  m_pState->m_Troop[4].m_wFlags = 1u << 2;
  PutTroop(40, 12000.0f, 31000.0f);  // a dynamic troop, on the second list
  AddToSideList(kDefender, 1);
  AddToSideList(kDefender, 2);
  AddToSideList(kDefender, 3);
  AddToSideList(kDefender, 4);
  m_pState->m_Side[kDefender].m_SpareList.Append(40);
  uint32_t dwLast = 0;
  EXPECT_EQ(CountSideTroopsInPlanRect(kDefender, 0, false, &dwLast), 3u);
  EXPECT_EQ(dwLast, 40u);
  // The player's own troop left out when asked.
  m_pState->m_Troop[40].m_wFlags2 = S_TROOP::kFlags2PlayerTroop;
  EXPECT_EQ(CountSideTroopsInPlanRect(kDefender, 0, true, &dwLast), 2u);
  EXPECT_EQ(dwLast, 3u);
  EXPECT_EQ(CountSideTroopsInPlanRect(kDefender, 0, false, &dwLast), 3u);
  // Nobody of the other side; sides and plans out of range count nothing.
  EXPECT_EQ(CountSideTroopsInPlanRect(kAttacker, 0, false, &dwLast), 0u);
  EXPECT_EQ(dwLast, 80u);
  dwLast = 0;
  EXPECT_EQ(CountSideTroopsInPlanRect(3, 0, false, &dwLast), 0u);
  EXPECT_EQ(dwLast, 80u);
  EXPECT_EQ(CountSideTroopsInPlanRect(kDefender, 3, false, nullptr), 0u);
}

TEST_F(SidePlanRectTest, APlayerStandsInTheRectangleByHisActorsPreviousPosition) {
  auto pActors = std::make_unique<CActWorld>();
  pActors->ResetAll();
  CActionMgr mgr;
  mgr.m_pActWorld = pActors.get();
  SetBattleActionMgr(&mgr);
  CPlayerInfo& info = GetPlayerInfo();
  info.m_dwPlayerCount = 2;
  info.m_Player[0].m_nOfficer = 5;
  info.m_Player[1].m_nOfficer = 6;
  CActData& first = pActors->m_aOfficer[5];
  CActData& second = pActors->m_aOfficer[6];
  first.m_vPrevPos[0] = 5000.0f, first.m_vPrevPos[2] = 35000.0f;
  second.m_vPrevPos[0] = 25000.0f, second.m_vPrevPos[2] = 35000.0f;
  second.m_vPos[0] = 15000.0f, second.m_vPos[2] = 35000.0f;  // inside now, not before
  EXPECT_FALSE(IsPlayerInPlanRect(0));
  second.m_vPrevPos[0] = 19999.0f;
  EXPECT_TRUE(IsPlayerInPlanRect(0));
  info.m_dwPlayerCount = 1;
  EXPECT_FALSE(IsPlayerInPlanRect(0)) << "only one player in the battle";
  info.m_Player[0].m_nOfficer = 150;
  EXPECT_FALSE(IsPlayerInPlanRect(0));
  EXPECT_FALSE(IsPlayerInPlanRect(3));
  SetBattleActionMgr(nullptr);
  info.m_dwPlayerCount = 2;
  EXPECT_FALSE(IsPlayerInPlanRect(0)) << "no actors";
}

}  // namespace
