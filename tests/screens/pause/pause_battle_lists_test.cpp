// The pause menu's battle lists over a hand-made battle block: the order of
// importance inside a side's list, the 36-troop limit, an unused list slot, the
// out-of-play filter and the bases sorted by their 1000-unit cells.

#include <gtest/gtest.h>

#include <vector>

#include "battle/core/battle_state.h"
#include "screens/pause/pause_battle_lists.h"
#include "tests/support/scoped_game_heap.h"

namespace pause_lists_test {

class PauseBattleListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_Heap.IsLaid() || GetGameHeap().GetRegionSize() != 0);
    m_pState = CreateBattleState();
    ASSERT_NE(m_pState, nullptr);
    for (uint32_t s = 0; s < kSideCount; ++s) m_pState->m_Side[s].m_dwArmy = 17;  // no side unless set
    for (uint32_t b = 0; b < kBaseCount; ++b) m_pState->m_Base[b].m_dwKind = 2;  // none listed unless set
  }
  void TearDown() override { DestroyBattleState(); }

  // Side s in list slot k with its troops (each troop's leader character given).
  void SetSide(uint32_t s, uint32_t k, uint32_t dwLeading, const std::vector<std::pair<uint32_t, uint32_t>>& troops) {
    S_BATTLE_SIDE& side = m_pState->m_Side[s];
    side.m_dwArmy = s;
    side.m_dwTeam = k;
    side.m_dwCommanderTroop = dwLeading;
    side.m_TroopList.Clear();
    for (const auto& [t, c] : troops) {
      side.m_TroopList.Append(static_cast<uint8_t>(t));
      m_pState->m_Troop[t].m_dwUnitType = c;
    }
  }
  std::vector<uint32_t> List(const S_PAUSE_BATTLE_LISTS& l, uint32_t k) {
    return std::vector<uint32_t>(l.m_adwTroop[k], l.m_adwTroop[k] + l.m_adwCount[k]);
  }

  test_support::CScopedGameHeap m_Heap{size_t{64} << 20};
  CBattleState* m_pState = nullptr;
};

TEST_F(PauseBattleListsTest, TroopsInOrderOfImportance) {
  // Side 0 in slot 0: troop 7 (player 1's), leading troop 5, named officers 3 and 9,
  // soldiers' troops 2 and 4; troop 6 out of play, troop 8 unlisted (flag bit 29).
  SetSide(0, 0, 5, {{2, 200}, {3, 12}, {4, 300}, {5, 200}, {6, 10}, {7, 0}, {8, 11}, {9, 40}});
  m_pState->m_Troop[6].m_wFlags = 0x4;
  m_pState->m_Troop[8].m_wFlags2 = 1u << 13;
  // Side 1 in slot 2, leading troop 40 (beyond the first 36: not moved forward).
  SetSide(1, 2, 40, {{41, 300}, {40, 300}, {42, 5}});
  S_PAUSE_BATTLE_LISTS l;
  BuildPauseBattleLists(&l, m_pState, {7, 80});
  EXPECT_EQ(List(l, 0), (std::vector<uint32_t>{7, 5, 3, 9, 2, 4}));
  EXPECT_EQ(l.m_adwSide[0], 0u);
  EXPECT_EQ(l.m_adwLeadingTroop[0], 5u);
  // Two sides leave one list without a side.
  EXPECT_EQ(l.m_adwSide[1], 3u);
  EXPECT_EQ(l.m_adwCount[1], 0u);
  EXPECT_EQ(l.m_adwLeadingTroop[1], 80u);
  EXPECT_EQ(List(l, 2), (std::vector<uint32_t>{42, 41, 40}));
  EXPECT_EQ(l.m_anPlayerTroop[1], 80);
}

TEST_F(PauseBattleListsTest, HiddenSidesDuplicatesAndTheLimit) {
  std::vector<std::pair<uint32_t, uint32_t>> many;
  for (uint32_t t = 0; t < 40; ++t) many.push_back({t, 300});
  many.push_back({3, 300});  // listed twice, taken once
  uint8_t abyStorage[64] = {};
  m_pState->m_Side[0].m_TroopList.Attach(abyStorage, 64);  // a list longer than the scenario's
  SetSide(0, 1, 80, many);
  SetSide(1, 0, 50, {{50, 1}});
  m_pState->m_Side[1].m_byFlags = 1;  // not shown
  SetSide(2, 7, 60, {{60, 1}});       // a slot outside the lists
  S_PAUSE_BATTLE_LISTS l;
  BuildPauseBattleLists(&l, m_pState, {-1, 99});
  ASSERT_EQ(l.m_adwCount[1], 36u);
  for (uint32_t i = 0; i < 36; ++i) EXPECT_EQ(l.m_adwTroop[1][i], i);
  EXPECT_EQ(l.m_adwCount[0], 0u);
  EXPECT_EQ(l.m_adwSide[0], 3u);
  EXPECT_EQ(l.m_adwCount[2], 0u);
  EXPECT_EQ(l.m_anPlayerTroop[0], 80);
  EXPECT_EQ(l.m_anPlayerTroop[1], 80);
}

TEST_F(PauseBattleListsTest, BasesByCellsStableAndFiltered) {
  struct Base {
    uint32_t b, kind, node;
    float x, z;
  };
  // Bases 0 and 4 share the cell (1, 2) and keep their record order; base 2 is taken
  // (state 2), base 6 names a node past the table and sorts as cell (0, 0).
  const Base bases[] = {{0, 0, 10, 1500.0f, 2999.0f}, {1, 1, 11, 900.0f, 2000.0f}, {2, 2, 12, 0.0f, 0.0f},
                        {3, 0, 13, 5000.0f, 100.0f},  {4, 1, 14, 1000.0f, 2500.0f}, {6, 0, 200, 0.0f, 0.0f}};
  for (const Base& b : bases) {
    m_pState->m_Base[b.b].m_dwKind = b.kind;
    m_pState->m_Base[b.b].m_dwPlaceNode = b.node;
    if (b.node < kAreaNodeCount) {
      m_pState->m_AreaNode[b.node].m_vPos[0] = b.x;
      m_pState->m_AreaNode[b.node].m_vPos[2] = b.z;
    }
  }
  S_PAUSE_BATTLE_LISTS l;
  BuildPauseBattleLists(&l, m_pState, {80, 80});
  EXPECT_EQ(std::vector<uint32_t>(l.m_adwBase, l.m_adwBase + l.m_dwBaseCount),
            (std::vector<uint32_t>{6, 3, 1, 0, 4}));
}

TEST(PauseBattleLists, NoBattleGivesEmptyLists) {
  S_PAUSE_BATTLE_LISTS l;
  BuildPauseBattleLists(&l, nullptr, {0, 1});
  for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(l.m_adwCount[k], 0u);
  EXPECT_EQ(l.m_dwBaseCount, 0u);
}

}  // namespace pause_lists_test
