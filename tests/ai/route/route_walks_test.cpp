/*
 * Tests walks along area routes and the lookup of grid cells that belong to an area node. The
 * route tests lay five linked nodes in a row, build the route tables, and then ask whether a walk
 * from one node to another meets a flag-1 link, a base or a siege gate. The walks take their steps
 * from the search behind g_pRouteSearch but read link flags, bases and plans from the current
 * state, so tables must be built before a walk can move. The cell tests give single cells to one
 * node on a grid otherwise owned by another, and check which cell a seed leads to and what the
 * blocked map and the cell's parts change.
 */
#include "ai/route/route_walks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "ai/navigation/area_node_cells.h"
#include "ai/navigation/navigation_map.h"
#include "ai/route/route_search.h"
#include "ai/world/ai_records.h"
#include "tests/battle/core/battle_block_fixture.h"

namespace {

constexpr float kWalkFacingPlusX = 1.5707964f;

// Nodes 1-5 in a row of area cells (node n in cell (n, 0)), open links between
// neighbours, node 9 alone; the route search built over them.
class RouteWalksTest : public BattleBlockTest {
 protected:
  void SetUp() override {
    BattleBlockTest::SetUp();
    // Slot 1 leads to the next node and slot 0 back to the previous one. Tests rely on this layout
    // when they overwrite a single direction, such as Link(3, 1, 4, 1, 2).
    for (uint32_t n = 1; n <= 5; ++n) Place(n, n);
    Place(9, 40);
    for (uint32_t n = 1; n < 5; ++n) {
      Link(n, 1, n + 1, 2, 2);
      Link(n + 1, 0, n, 2, 2);
    }
    g_pRouteSearch = &m_Search;
  }
  void TearDown() override {
    // The search is a member of the fixture, so the global pointer must not outlive it.
    g_pRouteSearch = nullptr;
    BattleBlockTest::TearDown();
  }
  void Place(uint32_t n, uint32_t dwCellX) {
    S_AREA_NODE& node = m_pState->m_AreaNode[n];
    node.m_vPos[0] = static_cast<float>(dwCellX * 1000 + 500);
    node.m_vPos[2] = 500.0f;
    node.m_nStatus = 0;
    // The cell must name the node as well, because a plan's gate is given by a position and its
    // two nodes are those of the cells on either side.
    SetCell(dwCellX, 0, 128, static_cast<uint8_t>(n), 0);
  }
  // Writes one direction and replaces whatever the slot held; the link back is left as it was.
  void Link(uint32_t a, uint32_t dwSlot, uint32_t b, uint8_t byFlag, uint8_t byKind) {
    m_pState->m_AreaNode[a].m_Link[dwSlot] = S_AREA_LINK{static_cast<uint8_t>(b), byFlag, byKind};
  }
  // Base b of the side stands at node n.
  void Base(uint32_t dwBase, uint32_t n, uint32_t dwSide) {
    // The node names the base and the base names its side, so calling this again with the same
    // base and node just changes the owner.
    m_pState->m_AreaNode[n].m_byBaseIndex = static_cast<uint8_t>(dwBase);
    m_pState->m_Base[dwBase].m_dwSide = dwSide;
  }
  // Side AI record 1 active on plan 1, whose siege object stands on the border of
  // cells 2 and 3 facing +x: its gate pair is nodes 2 (behind) and 3 (ahead).
  void ActivatePlanGate(int32_t nState) {
    m_aSideAi[1].m_byFlags = kSideAiActive;
    m_aSideAi[1].m_byPlan = 1;
    S_SIDE_PLAN& plan = m_pState->m_SidePlan[1];
    // x = 3000 is where cell 2 ends and cell 3 begins, so one step against the heading lands in
    // node 2's cell and one step along it in node 3's.
    plan.m_Object.m_vPos[0] = 3000.0f;
    plan.m_Object.m_vPos[2] = 500.0f;
    plan.m_Object.m_fHeading = kWalkFacingPlusX;
    plan.m_nState = nState;
  }
  bool Hostile(uint32_t dwSide, uint32_t a, uint32_t b, bool bAll = true) {
    return RouteMeetsHostileBaseOrBlock(m_aSideAi, dwSide, a, b, bAll);
  }

  CRouteSearch m_Search;
  S_SIDE_AI m_aSideAi[kSideCount];
};

TEST_F(RouteWalksTest, WalksEndAtNodeZeroTheSameNodeOrTheTarget) {
  m_Search.BuildAll();
  // Changed after the build on purpose: the walk reads the flag from the link itself. The pair 1-1
  // is still clear, since no step is taken when start and target are the same.
  Link(1, 1, 2, 1, 2);  // a flag-1 link on every walk from 1
  for (const auto& [a, b] : {std::pair<uint32_t, uint32_t>{0, 3}, {3, 0}, {1, 1}}) {
    EXPECT_FALSE(RouteMeetsBlock(a, b)) << a << "-" << b;
    EXPECT_FALSE(RouteMeetsBlockOrForeignBase(a, b, 0)) << a << "-" << b;
    // Node 0 at either end gives false here too, although this walk answers true when a real
    // target has no route.
    EXPECT_FALSE(Hostile(0, a, b)) << a << "-" << b;
  }
  EXPECT_TRUE(RouteMeetsBlock(1, 5));
  EXPECT_FALSE(RouteMeetsBlock(2, 5)) << "the way on from 2 is clear";
  EXPECT_FALSE(RouteMeetsBlock(5, 1)) << "the links back have flag 2";
}

TEST_F(RouteWalksTest, FlagOneLinkBlocksAndAMissingRouteIsBarredOnlyForTheSideWalk) {
  Link(3, 1, 4, 1, 2);
  m_Search.BuildAll();
  EXPECT_TRUE(RouteMeetsBlock(1, 5));
  EXPECT_TRUE(RouteMeetsBlockOrForeignBase(1, 5, 0));
  EXPECT_TRUE(Hostile(0, 1, 5));
  EXPECT_TRUE(RouteMeetsBlock(1, 4)) << "the block on the last step counts";
  // The walk stops on reaching 3, before the flag-1 link from 3 to 4.
  EXPECT_FALSE(RouteMeetsBlock(1, 3));

  // Node 9 has no route: false for the two walks, true (barred) for the side's walk.
  EXPECT_FALSE(RouteMeetsBlock(1, 9));
  EXPECT_FALSE(RouteMeetsBlockOrForeignBase(1, 9, 0));
  EXPECT_TRUE(Hostile(0, 1, 9));
  // A row not rebuilt yet ends a walk the same way.
  m_Search.Invalidate(nullptr);
  // The same pair was blocked above. With no next step available, the walk ends at node 1 and
  // never gets to the link at 3, while the side's walk takes the missing step as barred.
  EXPECT_FALSE(RouteMeetsBlock(1, 5));
  EXPECT_TRUE(Hostile(0, 1, 5));
}

// Side 0 fights side 1 (bit 1 of its word); side 1's word is clear.
TEST_F(RouteWalksTest, BasesOnTheWay) {
  m_pState->m_Side[0].m_dwHostileMask = 1u << 1;
  m_pState->m_Side[1].m_dwHostileMask = 0;
  m_pState->m_Side[2].m_dwHostileMask = 0;
  Base(7, 3, 1);
  Link(2, 1, 3, 1, 2);  // the base's node is entered over a flag-1 link
  m_Search.BuildAll();
  struct S_CASE {
    const char* m_pName;
    bool m_bValue, m_bExpected;
  };
  // The calls run while the array is being initialised, so they all see the base on side 1 and the
  // masks set above. The walks from 4 and 5 go backwards over flag-2 links, which leaves the base
  // as the one thing that can stop them.
  const S_CASE aCases[] = {
      {"hostile base", Hostile(0, 1, 5), true},
      {"base of a side not fought: the walk goes on, its link unasked", Hostile(1, 1, 5), false},
      {"the side word is the walker's: side 2 fights nobody", Hostile(2, 1, 5), false},
      {"foreign base over open links", RouteMeetsBlockOrForeignBase(4, 1, 0), true},
      {"own base over open links", RouteMeetsBlockOrForeignBase(5, 2, 1), false},
  };
  for (const S_CASE& c : aCases) EXPECT_EQ(c.m_bValue, c.m_bExpected) << c.m_pName;
  Base(7, 3, 0);
  EXPECT_FALSE(RouteMeetsBlockOrForeignBase(4, 2, 0)) << "a base of the walker's side";
  // The base now belongs to side 0 itself. The test is just the owner's bit in the walker's word,
  // with no exception for the walker's own side.
  m_pState->m_Side[0].m_dwHostileMask = 1u << 0;
  EXPECT_TRUE(Hostile(0, 1, 5)) << "a side word naming the side itself";
}

TEST_F(RouteWalksTest, ActivePlanGateBarsTheWayEitherDirection) {
  m_Search.BuildAll();
  EXPECT_FALSE(Hostile(0, 1, 5));
  ActivatePlanGate(S_SIDE_PLAN::kStateAttack);
  EXPECT_TRUE(Hostile(0, 1, 5));
  EXPECT_TRUE(Hostile(0, 5, 1));
  // The steps 3-4 and 4-5 do not cross the pair 2-3; standing on one of the gate's nodes is not
  // enough.
  EXPECT_FALSE(Hostile(0, 3, 5)) << "the walk starts past the gate";
  EXPECT_FALSE(RouteMeetsBlock(1, 5)) << "only the side walk asks the plans";
  ActivatePlanGate(S_SIDE_PLAN::kStateIdle);
  EXPECT_TRUE(Hostile(0, 1, 5)) << "any state but finished";
  ActivatePlanGate(S_SIDE_PLAN::kStateFinished);
  EXPECT_FALSE(Hostile(0, 1, 5));
  // The plan goes back to a state that bars the way, so the cleared side AI flag alone explains
  // the next result.
  ActivatePlanGate(S_SIDE_PLAN::kStateAttack);
  m_aSideAi[1].m_byFlags = 0;
  EXPECT_FALSE(Hostile(0, 1, 5)) << "an inactive side AI";
}

// ---- cells of a node -----------------------------------------------------------------

class NodeCellsTest : public BattleBlockTest {
 protected:
  static constexpr uint32_t kNode = 10;
  static constexpr uint32_t kOther = 11;
  // Far enough from the grid edges that no probe around it is skipped.
  static constexpr uint32_t kCentre = 50;

  void SetUp() override {
    BattleBlockTest::SetUp();
    m_pMap = std::make_unique<CNavigationMap>();
    // The map starts with nothing blocked, so the bits set by Block() are the only ones a test
    // sees.
    std::memset(m_pMap->m_byBlockedArea, 0, sizeof(m_pMap->m_byBlockedArea));
    MoveNode(kCentre, kCentre);
  }
  // Hands the entire grid to the other node, including cells a test gave to kNode before. Cells
  // for kNode must therefore be set after the move.
  void MoveNode(uint32_t dwX, uint32_t dwZ) {
    m_pState->m_AreaNode[kNode].m_vPos[0] = static_cast<float>(dwX * 1000 + 500);
    m_pState->m_AreaNode[kNode].m_vPos[2] = static_cast<float>(dwZ * 1000 + 500);
    // Every cell in reach belongs to another node.
    for (uint32_t x = 0; x < kAreaGridSize; ++x) {
      for (uint32_t z = 0; z < kAreaGridSize; ++z) SetCell(x, z, 128, kOther, 0);
    }
  }
  void Block(uint32_t dwX, uint32_t dwZ) {
    // One bit per cell, with z as the row: cell (7, 3) on the 96-wide grid is bit 3 * 96 + 7 =
    // 295, which is bit 7 of byte 36.
    const uint32_t dwBit = dwZ * kAreaGridSize + dwX;
    m_pMap->m_byBlockedArea[dwBit / 8] |= static_cast<uint8_t>(1u << (dwBit % 8));
  }
  // Offset i of the probe table around the centre cell.
  static uint32_t X(uint32_t i) { return kCentre + AreaCellProbeOffsets[i][0]; }
  static uint32_t Z(uint32_t i) { return kCentre + AreaCellProbeOffsets[i][1]; }

  std::unique_ptr<CNavigationMap> m_pMap;
};

// Probes step by triangular numbers mod 37: 19 of the offsets are ever tried.
TEST_F(NodeCellsTest, ProbesReachNineteenOffsetsAndFallBackToTheCentreCell) {
  std::set<uint32_t> tried;
  // Steps k and 36 - k give the same remainder mod 37, so the 37 probes form 18 pairs plus k = 18
  // alone, which makes 19 distinct offsets.
  for (uint32_t k = 0; k < kAreaCellProbeCount; ++k) tried.insert(k * (k + 1) / 2 % kAreaCellProbeCount);
  ASSERT_EQ(tried.size(), 19u);
  uint32_t dwFound = 0;
  for (uint32_t i = 0; i < kAreaCellProbeCount; ++i) {
    // Just one cell belongs to the node at a time, so a hit proves that this offset is probed. The
    // cell is handed back at the end of the loop for the same reason.
    SetCell(X(i), Z(i), 128, kNode, 0);
    // Starting values off the grid show that both outputs are written even when the search fails.
    uint32_t dwX = 999;
    uint32_t dwZ = 999;
    const bool bFound = FindNodeAreaCellNear(*m_pMap, kNode, 0, &dwX, &dwZ);
    EXPECT_EQ(bFound, tried.count(i) == 1) << "offset " << i;
    if (bFound) {
      ++dwFound;
      EXPECT_EQ(dwX, X(i));
      EXPECT_EQ(dwZ, Z(i));
    } else {
      EXPECT_EQ(dwX, kCentre) << "the node's own cell";
      EXPECT_EQ(dwZ, kCentre);
    }
    SetCell(X(i), Z(i), 128, kOther, 0);
  }
  EXPECT_EQ(dwFound, 19u);
}

TEST_F(NodeCellsTest, WhichCellsBelongToTheNode) {
  struct S_CASE {
    const char* m_pName;
    uint8_t m_byFirst, m_byMain, m_bySplit;
    bool m_bBlocked, m_bTaken;
  };
  // A blocked bit rules out a plain cell but not a shared one. The main node counts in a plain or
  // shared cell but not in a diagonal one, whereas a first part naming the node is accepted in
  // each kind tried here.
  const S_CASE aCases[] = {
      {"shared cell, first part the node's", kNode, kOther, 5, true, true},
      {"shared cell, main node the node's", kOther, kNode, 5, false, true},
      {"diagonal cell, main node the node's", kOther, kNode, 1, false, false},
      {"half cell, first part the node's", kNode, kOther, 4, false, true},
      {"plain cell, blocked", 128, kNode, 0, true, false},
      {"plain cell, first part named", kNode, kOther, 0, false, true},
      {"another node's cell", kOther, kOther, 0, false, false},
  };
  for (const S_CASE& c : aCases) {
    std::memset(m_pMap->m_byBlockedArea, 0, sizeof(m_pMap->m_byBlockedArea));
    SetCell(kCentre, kCentre, c.m_byFirst, c.m_byMain, c.m_bySplit);  // offset 0: seed 0 tries it first
    if (c.m_bBlocked) Block(kCentre, kCentre);
    uint32_t dwX = 0;
    uint32_t dwZ = 0;
    EXPECT_EQ(FindNodeAreaCellNear(*m_pMap, kNode, 0, &dwX, &dwZ), c.m_bTaken) << c.m_pName;
    // The fallback is also the centre cell, so the coordinates match whether or not the cell was
    // taken; the return value alone tells the two apart.
    EXPECT_EQ(dwX, kCentre) << c.m_pName;
    EXPECT_EQ(dwZ, kCentre) << c.m_pName;
  }
}

TEST_F(NodeCellsTest, SeedSpreadsThePicksAndTheGridEdgeIsRespected) {
  SetCell(X(0), Z(0), 128, kNode, 0);
  SetCell(X(5), Z(5), 128, kNode, 0);
  float vPoint[4] = {};
  EXPECT_TRUE(PickPointInAreaNode(*m_pMap, kNode, 0, vPoint));
  EXPECT_EQ(vPoint[0], kCentre * 1000.0f + 500.0f);
  // 42 % 37 = 5, so the very first probe hits the second cell, and the centre, which also belongs
  // to the node, is not picked.
  EXPECT_TRUE(PickPointInAreaNode(*m_pMap, kNode, 5 + 37, vPoint)) << "seed 42 starts at offset 5";
  EXPECT_EQ(vPoint[0], X(5) * 1000.0f + 500.0f);
  EXPECT_EQ(vPoint[2], Z(5) * 1000.0f + 500.0f);
  EXPECT_EQ(vPoint[1], 0.0f);
  EXPECT_EQ(vPoint[3], 1.0f);

  // In the corner cell the offsets off the grid are skipped.
  MoveNode(0, 95);
  // 12 * 13 / 2 = 78 and 78 % 37 = 4, so the search has to get past twelve earlier probes, on
  // foreign cells or off the grid, before it finds this one.
  SetCell(1, 95, 128, kNode, 0);  // offset (1, 0), index 4: probe k = 12
  uint32_t dwX = 0;
  uint32_t dwZ = 0;
  EXPECT_TRUE(FindNodeAreaCellNear(*m_pMap, kNode, 0, &dwX, &dwZ));
  EXPECT_EQ(dwX, 1u);
  EXPECT_EQ(dwZ, 95u);
  // 128 is not a node, so there is no own cell to fall back to and the outputs, 1 and 95 until
  // now, become zero.
  EXPECT_FALSE(FindNodeAreaCellNear(*m_pMap, 128, 0, &dwX, &dwZ));
  EXPECT_EQ(dwX, 0u);
  EXPECT_EQ(dwZ, 0u);
}

TEST_F(NodeCellsTest, BlockedCellAtAPositionAndShipGround) {
  Block(7, 3);
  // 7999 still falls in cell 7 and 8000 is already cell 8, while z = 3000 belongs to cell 3: the
  // lower edge is part of a cell and the upper edge is not.
  const float vIn[4] = {7999.0f, 0.0f, 3000.0f, 1.0f};
  const float vOut[4] = {8000.0f, 0.0f, 3000.0f, 1.0f};
  EXPECT_TRUE(IsAreaCellBlockedAt(*m_pMap, vIn));
  EXPECT_FALSE(IsAreaCellBlockedAt(*m_pMap, vOut));

  // Cell (20, 20) is node 10's; node 10's centre cell (50, 50) has node 12 in its first part.
  SetCell(20, 20, 128, kNode, 0);
  SetCell(kCentre, kCentre, 12, kNode, 5);
  m_pState->m_AreaNode[12].m_nStatus = 5;
  EXPECT_FALSE(IsInStatus5AreaNode(20, 20)) << "only on stages with gimmick floors";
  GetGameModeState().SetFlagBits(kGameModeFlagGimmickFloors);
  // The lookup goes from cell (20, 20) to its node 10, from there to the cell at that node's
  // position, (50, 50), and then to the node in that cell's first part, 12, whose status is 5.
  // Cell (20, 20) itself names no such node.
  EXPECT_TRUE(IsInStatus5AreaNode(20, 20));
  m_pState->m_AreaNode[12].m_nStatus = 3;
  EXPECT_FALSE(IsInStatus5AreaNode(20, 20));
  SetCell(21, 20, 128, 128, 0);
  EXPECT_FALSE(IsInStatus5AreaNode(21, 20)) << "a cell without a node";
  EXPECT_FALSE(IsInStatus5AreaNode(200, 20)) << "off the grid";
}

}  // namespace
