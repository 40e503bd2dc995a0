// The movers' and waypoint benchmarks' ground: a battle block and world over a 4 x 4 grid
// of area nodes, each 10 x 10 plain cells, every node linked to its neighbours along x
// and z with the border cells marked as the ways through. A benchmark adds what it needs
// (walls, contexts), then builds the route search.
#pragma once

#include <cstdint>

#include "ai/route/route_search.h"
#include "battle/core/battle_state.h"
#include "benchmarks/bench_battle_block.h"

class CBenchNodeGrid : public CBenchBattleBlock {
 public:
  static constexpr uint32_t kSide = 4;
  static constexpr uint32_t kNodeCells = 10;

  CBenchNodeGrid() : CBenchBattleBlock(256 * 1024) {
    uint32_t dwPool = 0;
    for (uint32_t n = 0; n < kSide * kSide; ++n) {
      S_AREA_NODE& node = m_pState->m_AreaNode[n];
      const uint32_t dwNx = n % kSide, dwNz = n / kSide;
      node.m_nStatus = 0;
      node.m_vPos[0] = static_cast<float>((dwNx * kNodeCells + kNodeCells / 2) * 1000 + 500);
      node.m_vPos[2] = static_cast<float>((dwNz * kNodeCells + kNodeCells / 2) * 1000 + 500);
      node.m_Cells.Attach(m_pState->m_awAreaCellPool + dwPool, kNodeCells * kNodeCells);
      dwPool += kNodeCells * kNodeCells;
      // Slots: 0 toward -x, 1 toward +x, 2 toward -z, 3 toward +z.
      if (dwNx > 0) node.m_Link[0] = {static_cast<uint8_t>(n - 1), 2, 2};
      if (dwNx + 1 < kSide) node.m_Link[1] = {static_cast<uint8_t>(n + 1), 2, 2};
      if (dwNz > 0) node.m_Link[2] = {static_cast<uint8_t>(n - kSide), 2, 2};
      if (dwNz + 1 < kSide) node.m_Link[3] = {static_cast<uint8_t>(n + kSide), 2, 2};
    }
    for (uint32_t z = 0; z < kSide * kNodeCells; ++z) {
      for (uint32_t x = 0; x < kSide * kNodeCells; ++x) {
        const uint32_t n = (z / kNodeCells) * kSide + x / kNodeCells;
        S_AREA_CELL& cell = m_pState->m_AreaCell[x * kAreaGridSize + z];
        cell.m_byFirstNode = 128;
        cell.m_byDefaultNode = static_cast<uint8_t>(n);
        cell.m_bySplit = 0;
        const uint32_t lx = x % kNodeCells, lz = z % kNodeCells;
        cell.m_byFlags = static_cast<uint8_t>((lx == 0 ? 1u : 0u) | (lx == kNodeCells - 1 ? 2u : 0u) |
                                              (lz == 0 ? 4u : 0u) | (lz == kNodeCells - 1 ? 8u : 0u));
        m_pState->m_AreaNode[n].m_Cells.Append(static_cast<uint16_t>(z * kAreaGridSize + x));
      }
    }
  }
  ~CBenchNodeGrid() { CRouteSearch::Destroy(); }

  void BuildRoutes() {
    CRouteSearch::Create();
    g_pRouteSearch->BuildAll();
  }
};
