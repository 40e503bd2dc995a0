#include "ai/world/area_census.h"

#include <gtest/gtest.h>

#include <memory>

#include "ai/battle_world.h"
#include "tests/battle/core/battle_block_fixture.h"

namespace {

constexpr uint8_t kWatched = 7;

// Troops of sides 0, 1 and 2 with one leader unit each, their AI records active; the
// world's census record 4 watches node 7.
class AreaCensusTest : public BattleBlockTest {
 protected:
  void SetUp() override {
    BattleBlockTest::SetUp();
    m_pWorld = std::make_unique<CBattleWorld>();
    World().m_Census[4].m_byNode = kWatched;
  }
  CBattleWorld& World() { return *m_pWorld; }
  // Troop t of the side, led by unit u, its AI record active at the node.
  void Troop(uint32_t t, uint32_t dwSide, uint32_t dwUnit, uint8_t byNode) {
    S_TROOP& troop = m_pState->m_Troop[t];
    troop.m_dwSide = dwSide;
    troop.m_Members.Append(static_cast<uint16_t>(dwUnit));
    troop.m_dwLeaderPosition = 0;
    World().m_TroopAi[t].m_dwFlags |= kTroopAiActive;
    World().m_TroopAi[t].m_byNode = byNode;
    World().m_UnitAi[dwUnit].m_dwFlags |= kUnitAiActive;
  }
  void Heading(uint32_t t, uint32_t dwOrder, uint8_t bySpot) {
    World().m_TroopAi[t].m_dwTacticalOrder = dwOrder;
    World().m_TroopAi[t].m_byTacticalSpot = bySpot;
  }
  void Recount(uint32_t i) { UpdateAreaPresence(&World().m_Census[i], i, World().m_TroopAi, World().m_UnitAi); }
  const S_AREA_PRESENCE& Census(uint32_t i) { return World().m_Census[i]; }

  std::unique_ptr<CBattleWorld> m_pWorld;
};

TEST_F(AreaCensusTest, CountsOnlyActiveUnwithdrawnTroopsWithAnActiveLeader) {
  Troop(0, 0, 10, kWatched);  // counts
  Troop(1, 0, 11, kWatched);  // counts
  Troop(2, 1, 12, kWatched);  // counts for side 1
  Troop(3, 2, 13, 8);         // elsewhere
  Troop(4, 1, 14, kWatched);
  World().m_TroopAi[4].m_dwFlags &= ~kTroopAiActive;  // record inactive
  Troop(5, 1, 15, kWatched);
  m_pState->m_Troop[5].m_wFlags |= S_TROOP::kFlagHalted;  // withdrawn
  Troop(6, 1, 16, kWatched);
  World().m_UnitAi[16].m_dwFlags &= ~kUnitAiActive;  // leader's record inactive
  // The leader position past the members names no unit, not unit 0 (active here).
  Troop(7, 2, 17, kWatched);
  m_pState->m_Troop[7].m_dwLeaderPosition = 1;
  World().m_UnitAi[0].m_dwFlags |= kUnitAiActive;
  Recount(4);
  EXPECT_EQ(Census(4).m_byPresent[0], 2);
  EXPECT_EQ(Census(4).m_byPresent[1], 1);
  EXPECT_EQ(Census(4).m_byPresent[2], 0);
}

TEST_F(AreaCensusTest, HeadingCountsTacticalKinds146AimedAtTheRecord) {
  const struct {
    uint32_t m_dwOrder;
    uint8_t m_bySpot;
    uint8_t m_byExpected;
  } kCases[] = {{1, 4, 1}, {4, 4, 1}, {6, 4, 1}, {2, 4, 0}, {5, 4, 0}, {7, 4, 0}, {1, 5, 0}, {6, 100, 0}};
  for (const auto& c : kCases) {
    Troop(0, 1, 10, 3);
    Heading(0, c.m_dwOrder, c.m_bySpot);
    Recount(4);
    EXPECT_EQ(Census(4).m_byHeading[1], c.m_byExpected) << "order " << c.m_dwOrder << " spot " << int{c.m_bySpot};
    EXPECT_EQ(Census(4).m_byPresent[1], 0);
    m_pState->m_Troop[0].m_Members.m_dwCount = 0;
  }
}

TEST_F(AreaCensusTest, RecountStartsFromZeroAndUnusedRecordsStayAsTheyAre) {
  World().m_Census[4].m_byPresent[0] = 9;
  World().m_Census[4].m_byHeading[2] = 9;
  World().m_Census[5].m_byPresent[0] = 9;  // node 128: unused
  Troop(0, 0, 10, 128);
  Recount(4);
  Recount(5);
  EXPECT_EQ(Census(4).m_byPresent[0], 0);
  EXPECT_EQ(Census(4).m_byHeading[2], 0);
  EXPECT_EQ(Census(5).m_byPresent[0], 9);
}

TEST_F(AreaCensusTest, OneRecordIsRecountedEachFrame) {
  World().m_Census[5].m_byNode = kWatched;
  Troop(0, 0, 10, kWatched);
  UpdateAreaCensus(World().m_Census, 104, World().m_TroopAi, World().m_UnitAi);
  EXPECT_EQ(Census(4).m_byPresent[0], 1);
  EXPECT_EQ(Census(5).m_byPresent[0], 0);
  UpdateAreaCensus(World().m_Census, 5, World().m_TroopAi, World().m_UnitAi);
  EXPECT_EQ(Census(5).m_byPresent[0], 1);
}

TEST_F(AreaCensusTest, FlaggedByHostileSideReadsTheSideWord) {
  m_pState->m_Side[0].m_dwHostileMask = 1u << 1;
  S_AREA_PRESENCE record;
  record.m_byPresent[2] = 3;  // a side that side 0 does not fight
  EXPECT_FALSE(IsFlaggedByHostileSide(0, record));
  record.m_byPresent[1] = 1;
  EXPECT_TRUE(IsFlaggedByHostileSide(0, record));
  EXPECT_FALSE(IsFlaggedByHostileSide(1, record));  // side 1's bit for side 0 is clear
  EXPECT_FALSE(IsFlaggedByHostileSide(3, record));
}

}  // namespace
