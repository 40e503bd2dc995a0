// The battle start hands each scenario troop's members to the unit AI: every member's
// unit AI record is active, names its troop's AI record and stands where the member
// was placed, so the unit think runs for it from the first frame.
#include <gtest/gtest.h>

#include "ai/world/ai_records.h"
#include "tests/ai/unit/troop_setup_fixture.h"

namespace troop_setup_test {
namespace {

class TroopSetupUnitAiTest : public TroopSetupTest {};

TEST_F(TroopSetupUnitAiTest, TheMembersUnitAiStartsWithTheTroopsAtTheBattleStart) {
  OpenBattle({{0, Row(0, 65, 15, {{335, 1}, {340, 2}})}, {1, Row(1, 25, 55, {{336, 1}})}});
  if (HasFatalFailure()) return;
  for (uint32_t t : {0u, 1u}) {
    const S_TROOP& troop = Troop(t);
    ASSERT_GT(troop.m_Members.m_dwCount, 0u) << t;
    for (uint32_t n = 0; n < troop.m_Members.m_dwCount; ++n) {
      const uint32_t u = troop.m_Members.m_pElement[n];
      if ((State().m_Unit[u].m_byFlags & S_UNIT::kFlagsOutOfPlay) != 0) continue;  // a reserve member
      const S_UNIT_AI& record = GetBattleWorld()->m_UnitAi[u];
      SCOPED_TRACE(testing::Message() << "troop " << t << " member " << n);
      EXPECT_NE(record.m_dwFlags & kUnitAiActive, 0u);
      EXPECT_EQ(record.m_pTroopAi, &TroopAi(t));
      EXPECT_EQ(record.m_byNode, State().m_Unit[u].m_dwAreaNode);
      EXPECT_EQ(record.m_vPos[0], State().m_Unit[u].m_vPos[0]);
      EXPECT_EQ(record.m_vPos[2], State().m_Unit[u].m_vPos[2]);
    }
  }
}

}  // namespace
}  // namespace troop_setup_test
