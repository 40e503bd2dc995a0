// A writer-built battlefield for the destination choices: the area file made by the
// project's writer and read by the battle-file reader, the route search built over it,
// and a battle world for its navigation map, census and side AI. The base slots'
// nodes learn their slot and the bases their node, as the battle set-up does.
//
// Nodes on row z = 10 (two cells each): 7 (8-9), 1 (10-11), 2 (12-13), 3 (14-15,
// status 1), 4 (16-17, plus cell 18 split with node 5 as its first part), 5 (20-21,
// status 5); node 8 (cells 10-11 of row 12) above node 1; node 6 (30, 30; status 1)
// linked to nothing. Open links (flag 2, kind 2) 1-2, 2-3, 3-4, 4-5 and 1-8; 1-7 has
// flag 1 (a closed-off passage that the all-links table still crosses). Base 2 (side 1)
// stands at node 8, base 1 (no side) at node 1; gateway entry 0 is node 7, entry 1
// node 4. Side 0 fights side 1 and side 1 side 0.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "ai/battle_world.h"
#include "ai/route/route_search.h"
#include "tests/battle/core/battle_files_fixture.h"

namespace ai_test {

class DestinationTest : public BattleFilesTest {
 protected:
  void SetUp() override {
    BattleFilesTest::SetUp();
    CAreaFileWriter area;
    Node(&area, 7, 8, 10, 0);
    Node(&area, 1, 10, 10, 0);
    Node(&area, 2, 12, 10, 0);
    Node(&area, 3, 14, 10, 1);
    Node(&area, 4, 16, 10, 0);
    Node(&area, 5, 20, 10, 5);
    Node(&area, 8, 10, 12, 0);
    Node(&area, 6, 30, 30, 1);
    area.Cell(18, 10) = {5, 4, 0, 0, 2};  // split 2: lx >= lz is node 5's part
    Link(&area, 1, 2, 2);
    Link(&area, 2, 3, 2);
    Link(&area, 3, 4, 2);
    Link(&area, 4, 5, 2);
    Link(&area, 1, 8, 2);
    Link(&area, 1, 7, 1);
    area.m_Bases[1] = {0, 1, 24};
    area.m_Bases[2] = {0, 8, 24};
    area.m_abyBaseSlotNode[0] = 7;
    area.m_abyBaseSlotNode[1] = 4;
    ASSERT_TRUE(ReadFiles(SampleScenario().Build(), area.Build()));
    for (uint32_t i = 0; i < kBaseSlotCount; ++i) {
      const uint8_t byNode = m_pState->m_BaseSlot[i].m_byNode;
      if (byNode < kAreaNodeCount) m_pState->m_AreaNode[byNode].m_byBaseSlot = static_cast<uint8_t>(i);
    }
    m_pState->m_Side[0].m_dwHostileMask = 1u << 1;
    m_pState->m_Side[1].m_dwHostileMask = 1u << 0;
    Base(1, kSideCount);
    Base(2, 1);
    g_pRouteSearch = &m_Search;
    m_Search.BuildAll();
    m_pWorld = std::make_unique<CBattleWorld>();
  }
  void TearDown() override {
    g_pRouteSearch = nullptr;
    BattleFilesTest::TearDown();
  }

  // Node n of the status on cells (x, z) and (x + 1, z); node 6 has the one cell.
  static void Node(CAreaFileWriter* pArea, uint8_t n, uint8_t byX, uint8_t byZ, uint8_t byStatus) {
    pArea->m_Nodes[n] = {byStatus, byX, byZ, 0xff, {0xff, 0, 0}};
    pArea->Cell(byX, byZ) = {128, n, 0, 0, 0};
    if (n != 6) pArea->Cell(byX + 1u, byZ) = {128, n, 0, 0, 0};
  }
  // Both ways, in the first free slots.
  static void Link(CAreaFileWriter* pArea, uint8_t a, uint8_t b, uint8_t byFlag) {
    for (auto [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
      for (S_AREA_FILE_LINK& link : pArea->m_Links[from]) {
        if (link.m_byNeighbour != 128) continue;
        link = {to, byFlag, 2};
        break;
      }
    }
  }
  // Base b of the side in play (held, usable) at the node the area file gives it.
  void Base(uint32_t b, uint32_t dwSide) {
    S_BASE& base = m_pState->m_Base[b];
    base.m_dwSide = dwSide;
    base.m_dwKind = 0;
    base.m_byFlag = 1;
    m_pState->m_AreaNode[base.m_dwPlaceNode].m_byBaseIndex = static_cast<uint8_t>(b);
  }
  static void At(float (&v)[4], float fX, float fZ) {
    v[0] = fX;
    v[1] = 0.0f;
    v[2] = fZ;
    v[3] = 1.0f;
  }
  uint32_t OpenCost(uint32_t a, uint32_t b) const { return GetCurrentRouteCost(a, b, false); }
  uint32_t AllCost(uint32_t a, uint32_t b) const { return GetCurrentRouteCost(a, b, true); }
  CNavigationMap& Map() { return m_pWorld->m_NavMap; }

  CRouteSearch m_Search;
  std::unique_ptr<CBattleWorld> m_pWorld;
};

}  // namespace ai_test
