// A battle-state block with a battle world's navigation map for the path and waypoint
// searches: area cells painted as plain cells of a node, node cell lists, blocked areas
// and links set by hand.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "ai/battle_world.h"
#include "tests/battle/core/battle_block_fixture.h"

namespace ai_test {

class AreaPaintTest : public BattleBlockTest {
 protected:
  void SetUp() override {
    BattleBlockTest::SetUp();
    m_pWorld = std::make_unique<CBattleWorld>();
  }

  CNavigationMap& Map() { return m_pWorld->m_NavMap; }
  S_AREA_CELL& Cell(uint32_t dwX, uint32_t dwZ) { return m_pState->m_AreaCell[dwX * kAreaGridSize + dwZ]; }
  // Area cells x0..x1, z0..z1 become plain cells of the node.
  void Paint(uint32_t dwX0, uint32_t dwZ0, uint32_t dwX1, uint32_t dwZ1, uint8_t byNode) {
    for (uint32_t x = dwX0; x <= dwX1; ++x)
      for (uint32_t z = dwZ0; z <= dwZ1; ++z) SetCell(x, z, 128, byNode, 0);
  }
  // Paints the cells of the picture ('.' the node's, row z = 0 first) and lists them
  // under the node.
  void PaintRows(uint8_t byNode, const std::vector<const char*>& rows) {
    std::vector<std::pair<uint32_t, uint32_t>> cells;
    for (uint32_t z = 0; z < rows.size(); ++z)
      for (uint32_t x = 0; rows[z][x] != 0; ++x)
        if (rows[z][x] == '.') {
          SetCell(x, z, 128, byNode, 0);
          cells.push_back({x, z});
        }
    SetNodeCellList(byNode, cells);
  }
  void SetNodeCellList(uint32_t dwNode, const std::vector<std::pair<uint32_t, uint32_t>>& cells) {
    std::vector<std::pair<uint32_t, uint32_t>> sorted = cells;
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
      return a.second * kAreaGridSize + a.first < b.second * kAreaGridSize + b.first;
    });
    S_AREA_NODE& node = m_pState->m_AreaNode[dwNode];
    node.m_Cells.Attach(m_pState->m_awAreaCellPool + m_dwPoolUsed, static_cast<uint32_t>(sorted.size()));
    m_dwPoolUsed += static_cast<uint32_t>(sorted.size());
    for (const auto& [dwX, dwZ] : sorted) node.m_Cells.Append(static_cast<uint16_t>(dwZ * kAreaGridSize + dwX));
  }
  void BlockArea(uint32_t dwX, uint32_t dwZ) {
    const uint32_t dwBit = dwZ * kAreaGridSize + dwX;
    Map().m_byBlockedArea[dwBit / 8] |= static_cast<uint8_t>(1u << (dwBit % 8));
  }
  void Link(uint8_t byA, uint32_t dwSlotA, uint8_t byB, uint32_t dwSlotB) {
    m_pState->m_AreaNode[byA].m_Link[dwSlotA] = {byB, 2, 2};
    m_pState->m_AreaNode[byB].m_Link[dwSlotB] = {byA, 2, 2};
  }

  std::unique_ptr<CBattleWorld> m_pWorld;
};

}  // namespace ai_test
