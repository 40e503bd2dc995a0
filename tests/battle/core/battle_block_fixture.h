// A battle-state block on the game heap for the length of a test, with the game-mode
// flags, the battle clock and the random seed kept from leaking into other tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "app/core/game_random.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "tests/battle/records/battle_heap_fixture.h"

class BattleBlockTest : public BattleHeapTest {
 protected:
  BattleBlockTest() : BattleHeapTest((sizeof(CBattleState) + 64 * 1024) / 16 * 16) {}

  void SetUp() override {
    BattleHeapTest::SetUp();
    ASSERT_EQ(GetBattleState(), nullptr);
    m_pState = CreateBattleState();
    ASSERT_NE(m_pState, nullptr);
    CGameModeState& mode = GetGameModeState();
    m_dwSavedFlags = mode.GetFlags();
    m_dwSavedFrame = mode.m_dwFrame;
    m_dwSavedSeed = GetRandomSeed();
    mode.ClearFlagBits(~0u);
    mode.m_dwFrame = 0;
    SetRandomSeed(12345);
  }
  void TearDown() override {
    CGameModeState& mode = GetGameModeState();
    mode.ClearFlagBits(~0u);
    mode.SetFlagBits(m_dwSavedFlags);
    mode.m_dwFrame = m_dwSavedFrame;
    SetRandomSeed(m_dwSavedSeed);
    DestroyBattleState();
    BattleHeapTest::TearDown();
  }

  // Sets a cell's two nodes and split kind.
  S_AREA_CELL& SetCell(uint32_t dwX, uint32_t dwZ, uint8_t byFirst, uint8_t byDefault, uint8_t bySplit) {
    S_AREA_CELL& cell = m_pState->m_AreaCell[dwX * kAreaGridSize + dwZ];
    cell.m_byFirstNode = byFirst;
    cell.m_byDefaultNode = byDefault;
    cell.m_bySplit = bySplit;
    return cell;
  }
  // Gives a node a cell list over the block's pool, cells as (x, z) pairs, stored in
  // the lists' order z * 96 + x.
  void SetNodeCells(uint32_t dwNode, std::initializer_list<std::pair<uint32_t, uint32_t>> cells) {
    S_AREA_NODE& node = m_pState->m_AreaNode[dwNode];
    node.m_Cells.Attach(m_pState->m_awAreaCellPool + m_dwPoolUsed, static_cast<uint32_t>(cells.size()));
    m_dwPoolUsed += static_cast<uint32_t>(cells.size());
    for (const auto& [dwX, dwZ] : cells) node.m_Cells.Append(static_cast<uint16_t>(dwZ * kAreaGridSize + dwX));
  }

  CBattleState* m_pState = nullptr;
  uint32_t m_dwPoolUsed = 0;
  uint32_t m_dwSavedFlags = 0;
  uint32_t m_dwSavedFrame = 0;
  uint32_t m_dwSavedSeed = 0;
};
