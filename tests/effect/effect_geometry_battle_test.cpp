// The geometry operations that read the battle: the area node at the centre of a
// position's area cell, contested nodes, and the actors effects leave alone.
#include <gtest/gtest.h>

#include "actor/core/act_base.h"
#include "ai/route/area_node_lookup.h"
#include "effect/effect_geometry.h"
#include "tests/battle/core/battle_block_fixture.h"

namespace {

// Runs the effect geometry calls on a battle state in which one area cell is split between two
// nodes. SetUp fills that cell after the base set-up, and the tests tell the two nodes apart by
// address or by the side bytes written to one of them. The actors are plain locals, because the
// calls take just a pointer to one.
class EffectGeometryBattleTest : public BattleBlockTest {
 protected:
  void SetUp() override {
    BattleBlockTest::SetUp();
    // Cell (3, 4): node 7 where lx + lz >= 1000 (its centre among them), node 9 elsewhere.
    S_AREA_CELL& cell = m_pState->m_AreaCell[3 * kAreaGridSize + 4];
    // Cleared first, so that fields not set below are zero whatever the base set-up left in them.
    // In the cell index x is the major part and z the minor one.
    cell = S_AREA_CELL{};
    cell.m_byFirstNode = 7;
    cell.m_byDefaultNode = 9;
    cell.m_bySplit = 1;
  }
};

TEST_F(EffectGeometryBattleTest, TheNodeAtTheCellsCentreNotAtThePosition) {
  const float vCorner[4] = {3100.0f, 40.0f, 4100.0f, 1.0f};
  // Local position (100, 100) sums to 200, below 1000, so the position itself lies on node 9. The
  // cell's centre is local (500, 500), whose sum of exactly 1000 picks node 7.
  ASSERT_EQ(GetAreaNodeOfRecord(vCorner), 9u);
  EXPECT_EQ(Effect::GetAreaCellCenter({3100.0f, 40.0f, 4100.0f, 1.0f}), &m_pState->m_AreaNode[7]);
  // 3999.4 rounds to 3999 and 4000.4 to 4000, so both still fall in cell (3, 4).
  EXPECT_EQ(Effect::GetAreaCellCenter({3999.4f, 0.0f, 4000.4f, 1.0f}), &m_pState->m_AreaNode[7]);
  EXPECT_EQ(Effect::GetAreaCellCenter({2999.6f, 0.0f, 4500.0f, 1.0f}), &m_pState->m_AreaNode[7])
      << "coordinates are rounded before the cell is taken";
  EXPECT_EQ(Effect::GetAreaCellCenter({2999.4f, 0.0f, 4500.0f, 1.0f}), nullptr) << "cell (2, 4) is outside";
  EXPECT_EQ(Effect::GetAreaCellCenter({-10.0f, 0.0f, 4500.0f, 1.0f}), nullptr) << "off the grid";
}

TEST_F(EffectGeometryBattleTest, ANodeIsContestedWhenASideByteIsBelowThree) {
  CActData actor;
  actor.m_vPos[0] = 3100.0f, actor.m_vPos[2] = 4100.0f, actor.m_vPos[3] = 1.0f;  // node 9
  S_AREA_NODE& node = m_pState->m_AreaNode[9];
  struct SCase {
    uint8_t aby[3];
    bool bContested;
  };
  // Three is the first value that does not count, and one lower byte is enough, whether first or
  // last. 255 guards the unsigned reading: as a signed byte it would be -1 and wrongly count as
  // below three.
  const SCase kCases[] = {{{3, 3, 3}, false}, {{5, 4, 2}, true}, {{0, 9, 9}, true}, {{255, 3, 4}, false}};
  for (const SCase& c : kCases) {
    for (int k = 0; k < 3; ++k) node.m_bySideByte[k] = c.aby[k];
    EXPECT_EQ(Effect::IsAreaNodeContested(&actor), c.bContested) << int{c.aby[0]} << int{c.aby[1]} << int{c.aby[2]};
  }
  EXPECT_FALSE(Effect::IsAreaNodeContested(nullptr));
}

TEST_F(EffectGeometryBattleTest, PlayersActorsAreExempt) {
  CActData actor;
  actor.m_nActKind = kActKindOfficer;
  EXPECT_FALSE(Effect::IsEffectExemptActor(&actor));
  actor.m_dwActFlags = kActFlagPlayer1;
  EXPECT_TRUE(Effect::IsEffectExemptActor(&actor));
  actor.m_dwActFlags = kActFlagPlayer2;
  EXPECT_TRUE(Effect::IsEffectExemptActor(&actor));
  // With the flags cleared again the horse cannot pass through the player bits of the cases above.
  actor.m_dwActFlags = 0;
  actor.m_nActKind = kActKindHorse;
  EXPECT_FALSE(Effect::IsEffectExemptActor(&actor)) << "a horse no player rides";
  EXPECT_FALSE(Effect::IsEffectExemptActor(nullptr));
}

}  // namespace
