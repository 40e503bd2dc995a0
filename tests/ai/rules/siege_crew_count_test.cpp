// The crew count of a siege engine's troop, posted while a player stands in the plan's
// rectangle.
#include <gtest/gtest.h>

#include <memory>

#include "actor/core/act_base.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "ai/rules/role_troops.h"
#include "battle/troops/player_info.h"
#include "tests/ai/rules/announcement_fixture.h"

namespace {

using ann_test::AnnouncementTest;
using ann_test::Words;

// Plan 1 of side 1 (no defender yet) lists troop 6 as its role-3 troop: three members,
// units 30-32, the first of a kind-15 unit type. Player 0's actor stands in the
// plan's rectangle (x 1000-2000, z 1000-2000).
class SiegeCrewCountTest : public AnnouncementTest {
 protected:
  static constexpr uint32_t kCrewType = 420;

  void SetUp() override {
    AnnouncementTest::SetUp();
    UnitType(kCrewType).m_nWord[S_UNIT_TYPE::kWordKind] = 15;
    S_TROOP& troop = MakeTroop(6, 1, 400, kCrewType);
    for (uint16_t u = 30; u < 33; ++u) {
      troop.m_Members.Append(u);
      m_pState->m_Unit[u].m_dwTroop = 6;
      m_pState->m_Unit[u].m_dwUnitType = kCrewType;
      m_pState->m_Unit[u].m_byFlags = 0;
      m_pState->m_Unit[u].m_vPos[0] = 1500.0f;
    }
    S_SIDE_PLAN& plan = m_pState->m_SidePlan[1];
    plan.m_nSide = 1;
    plan.m_nAttacker = 3;
    plan.m_nTroop[3] = 6;
    plan.m_nRectX0 = plan.m_nRectZ0 = 1000;
    plan.m_nRectX1 = plan.m_nRectZ1 = 2000;
    m_pActors = std::make_unique<CActWorld>();
    m_pActors->ResetAll();
    m_Mgr.m_pActWorld = m_pActors.get();
    SetBattleActionMgr(&m_Mgr);
    SetUpPlayer(0, 0, 5);
    GetPlayerInfo().m_dwPlayerCount = 1;
    m_pActors->m_aOfficer[5].m_vPrevPos[0] = 1500.0f;
    m_pActors->m_aOfficer[5].m_vPrevPos[2] = 1500.0f;
  }

  void TearDown() override {
    SetBattleActionMgr(nullptr);
    AnnouncementTest::TearDown();
  }

  std::unique_ptr<CActWorld> m_pActors;
  CActionMgr m_Mgr;
};

TEST_F(SiegeCrewCountTest, CountsTheMembersInPlayWhileAPlayerIsInTheRectangle) {
  m_pState->m_Unit[31].m_byFlags = 1;  // not placed: not counted
  AnnounceSiegeCrewCount(30);
  m_pState->m_Unit[30].m_byFlags = 6;
  m_pState->m_Unit[32].m_byFlags = 4;
  AnnounceSiegeCrewCount(30);
  const auto events = Queued();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].m_First.back(), (Words{10000, 48, 3, 4, 1, 2, 1, 3}));  // plan 1, count 2
  EXPECT_EQ(events[1].m_First.back()[1], 49u);                              // none left
}

TEST_F(SiegeCrewCountTest, NothingOutsideTheRuleItsUnitsAndPlansFollow) {
  UnitType(kCrewType).m_nWord[S_UNIT_TYPE::kWordKind] = 14;
  AnnounceSiegeCrewCount(30);  // not a siege engine's unit type
  UnitType(kCrewType).m_nWord[S_UNIT_TYPE::kWordKind] = 15;
  m_pActors->m_aOfficer[5].m_vPrevPos[0] = 2000.0f;
  AnnounceSiegeCrewCount(30);  // no player in the rectangle
  m_pActors->m_aOfficer[5].m_vPrevPos[0] = 1500.0f;
  m_pState->m_SidePlan[1].m_nSide = 3;
  AnnounceSiegeCrewCount(30);  // the plan is not in use
  AnnounceSiegeCrewCount(300);
  EXPECT_TRUE(Queued().empty());
}

}  // namespace
