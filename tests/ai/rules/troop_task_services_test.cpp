// The scheduler's troop task reaches the group task through the registered battle AI
// services and the battle world.
#include <gtest/gtest.h>

#include "ai/battle_ai_services_impl.h"
#include "battle/services/battle_ai_services.h"
#include "tests/ai/ai_battle_fixture.h"

namespace {

using ai_test::AiBattleTest;

class TroopTaskServicesTest : public AiBattleTest {
 protected:
  void TearDown() override {
    RegisterBattleAiServices(nullptr);
    AiBattleTest::TearDown();
  }
  CBattleAiServices m_Services;
};

TEST_F(TroopTaskServicesTest, TheTroopTaskReleasesAFinishedTroopThroughTheServices) {
  OpenBattle();
  RegisterBattleAiServices(&m_Services);
  S_TROOP& troop = State().m_Troop[0];
  ASSERT_LT(troop.m_dwSide, 3u);
  ASSERT_GT(troop.m_Members.m_dwCount, 0u);
  troop.m_wFlags = 1u << 2;  // every member out of action
  troop.m_dwWord20 = 1;      // disband mode 1
  TroopTask(0);
  EXPECT_NE(troop.m_wFlags & (1u << 5), 0u);
  EXPECT_EQ(troop.m_Members.m_dwCount, 0u);
}

}  // namespace
