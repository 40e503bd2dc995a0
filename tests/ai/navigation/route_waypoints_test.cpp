#include "ai/navigation/route_waypoints.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "ai/navigation/path_search.h"
#include "ai/route/route_search.h"
#include "tests/ai/route/area_paint_fixture.h"

namespace {

using XZ = std::pair<uint32_t, uint32_t>;

struct S_ANSWER {
  bool m_bFound;
  XZ m_Cell;
  uint32_t m_dwNode;
};

XZ Of(S_AREA_CELL_COORDS c) { return {c.m_dwX, c.m_dwZ}; }
XZ Of(S_NAV_CELL_COORDS c) { return {c.m_dwX, c.m_dwZ}; }

// Node 1 on area cells x 0-4 and node 2 on x 5-9 (z 0-4), linked by node 1's slot 3
// and node 2's slot 1. Node 1's cells x = 4, z 1-3 are marked as its ways out toward 2,
// node 2's cells x = 5, z 1-3 as its ways back. Node 5 stands apart on x 20-24 with no
// link. The route search is built over them.
class RouteWaypointTest : public ai_test::AreaPaintTest {
 protected:
  void SetUp() override {
    AreaPaintTest::SetUp();
    std::vector<std::pair<uint32_t, uint32_t>> a, b, c;
    for (uint32_t z = 0; z <= 4; ++z)
      for (uint32_t x = 0; x <= 9; ++x) {
        SetCell(x, z, 128, x < 5 ? 1 : 2, 0);
        (x < 5 ? a : b).push_back({x, z});
        SetCell(x + 20, z, 128, 5, 0);
        if (x < 5) c.push_back({x + 20, z});
      }
    SetNodeCellList(1, a);
    SetNodeCellList(2, b);
    SetNodeCellList(5, c);
    Link(1, 3, 2, 1);
    for (uint32_t z = 1; z <= 3; ++z) {
      Cell(4, z).m_byFlags = 1u << 3;
      Cell(5, z).m_byFlags = 1u << 1;
    }
    PlaceNode(1, 2, 2);
    PlaceNode(2, 7, 2);
    PlaceNode(5, 22, 2);
    ASSERT_TRUE(CRouteSearch::Create());
    g_pRouteSearch->BuildAll();
  }
  void TearDown() override {
    CRouteSearch::Destroy();
    AreaPaintTest::TearDown();
  }
  void PlaceNode(uint32_t dwNode, uint32_t dwCellX, uint32_t dwCellZ) {
    S_AREA_NODE& node = m_pState->m_AreaNode[dwNode];
    node.m_nStatus = 0;
    node.m_vPos[0] = static_cast<float>(dwCellX * 1000 + 500);
    node.m_vPos[2] = static_cast<float>(dwCellZ * 1000 + 500);
  }
  CRouteQueryCache& Cache() { return m_pWorld->m_RouteCache; }
  uint32_t HeadIndex(uint32_t dwList) { return static_cast<uint32_t>(Cache().m_pHead[dwList] - Cache().m_Entry[dwList]); }

  S_ANSWER ByCells(XZ start, XZ target, uint32_t dwFrom, uint32_t dwTo, bool bStrict = false) {
    S_AREA_CELL_COORDS cell{};
    uint32_t dwNode = 0;
    const bool bFound = FindRouteWaypointByCells(
        &Cache(), Map(), {{target.first, target.second}, {start.first, start.second}, dwFrom, dwTo, false, bStrict},
        &cell, &dwNode);
    return {bFound, Of(cell), dwNode};
  }
};

void ExpectAnswer(const S_ANSWER& got, bool bFound, XZ cell, uint32_t dwNode) {
  EXPECT_EQ(got.m_bFound, bFound);
  EXPECT_EQ(got.m_Cell, cell);
  EXPECT_EQ(got.m_dwNode, dwNode);
}

TEST_F(RouteWaypointTest, AcrossNodesTheExitCellThenTheCrossing) {
  ExpectAnswer(ByCells({1, 2}, {8, 2}, 1, 2), true, {4, 2}, 1);
  Cache().Clear();
  ExpectAnswer(ByCells({0, 0}, {8, 0}, 1, 2), true, {4, 1}, 1);
  // Standing on the exit: the cell crossed into the next node, with that node (asked
  // afresh: the list shares answers within 5 x 5-cell blocks).
  Cache().Clear();
  ExpectAnswer(ByCells({4, 2}, {8, 2}, 1, 2), true, {5, 2}, 2);
  // No route to a node without links, and no from node: the start and false.
  ExpectAnswer(ByCells({1, 2}, {22, 2}, 1, 5), false, {1, 2}, 1);
  ExpectAnswer(ByCells({1, 2}, {8, 2}, 128, 2), false, {1, 2}, 128);
}

TEST_F(RouteWaypointTest, InOneNodeTheTargetOrItsNeighbourTowardTheMover) {
  ExpectAnswer(ByCells({0, 2}, {3, 2}, 1, 1, true), true, {3, 2}, 1);
  BlockArea(3, 2);
  // One cell from an impassable target: still sent there.
  ExpectAnswer(ByCells({2, 2}, {3, 2}, 1, 1, true), true, {3, 2}, 1);
  // Farther off: the target's passable neighbour nearest the mover.
  ExpectAnswer(ByCells({0, 2}, {3, 2}, 1, 1, true), true, {2, 2}, 1);
  ExpectAnswer(ByCells({0, 2}, {3, 2}, 1, 1, false), true, {3, 2}, 1);
}

TEST_F(RouteWaypointTest, ToALinkedNodeIgnoresTheWayOutMarks) {
  S_AREA_CELL_COORDS cell{};
  uint32_t dwNode = 0;
  const S_WAYPOINT_QUERY query{{8, 0}, {1, 0}, 1, 2, false, false};
  ASSERT_TRUE(FindRouteWaypointToLinkedNode(&Cache(), Map(), query, &cell, &dwNode));
  EXPECT_EQ(Of(cell), (XZ{4, 0}));
  EXPECT_EQ(dwNode, 1u);
  EXPECT_EQ(Cache().m_Entry[0][0].m_byFinder, 1) << "remembered apart from the marked exits";
  // Node 5 is not linked to 1.
  EXPECT_FALSE(FindRouteWaypointToLinkedNode(&Cache(), Map(), {{22, 0}, {1, 0}, 1, 5, false, false}, &cell, &dwNode));
  EXPECT_EQ(Of(cell), (XZ{1, 0}));
  EXPECT_EQ(dwNode, 1u);
}

TEST_F(RouteWaypointTest, CellsOffTheGridChooseTheirListClamped) {
  // Start x 200 is cell 95: list 1 (95 / 48), not list 4 (200 / 48) of the heading
  // queries; start z 500 is cell 95: list 2.
  ExpectAnswer(ByCells({200, 2}, {8, 2}, 1, 2), true, {4, 2}, 1);
  EXPECT_EQ(Cache().m_Entry[1][0].m_byFromNode, 1);
  EXPECT_EQ(Cache().m_Entry[4][0].m_byFromNode, 128);
  ExpectAnswer(ByCells({2, 500}, {8, 2}, 1, 2), true, {4, 2}, 1);
  EXPECT_EQ(Cache().m_Entry[2][0].m_byFromNode, 1);
}

TEST_F(RouteWaypointTest, ExitAnswersAreSharedByCoarseBlocksAndClearedWithTheCache) {
  ExpectAnswer(ByCells({1, 2}, {8, 2}, 1, 2), true, {4, 2}, 1);
  // Another start in the same 5 x 5 block is answered from the list.
  ExpectAnswer(ByCells({0, 0}, {8, 2}, 1, 2), true, {4, 2}, 1);
  EXPECT_EQ(HeadIndex(0), 1u);
  Cache().Clear();
  ExpectAnswer(ByCells({0, 0}, {8, 2}, 1, 2), true, {4, 1}, 1);
}

TEST_F(RouteWaypointTest, SeventeenthQueryReplacesTheFirst) {
  const CNavigationMap& map = Map();
  S_AREA_CELL_COORDS out{};
  const auto ask = [&](uint32_t dwTarget) {
    return Cache().FindOrAdd(map, 1, {0, 0}, {dwTarget % 5, dwTarget / 5}, false, true, &out);
  };
  for (uint32_t i = 1; i <= 16; ++i) ASSERT_TRUE(ask(i));
  EXPECT_EQ(HeadIndex(5), 0u);
  EXPECT_EQ(Cache().m_Entry[5][0].m_nTargetKey[0], 1);
  ASSERT_TRUE(ask(17));
  EXPECT_EQ(Cache().m_Entry[5][0].m_nTargetKey[1], 3) << "the 17th in the first's entry";
  EXPECT_EQ(HeadIndex(5), 1u);
  // A hit changes nothing; asking the first again runs the finder into the next-oldest.
  ASSERT_TRUE(ask(17));
  EXPECT_EQ(HeadIndex(5), 1u);
  ASSERT_TRUE(ask(1));
  EXPECT_EQ(HeadIndex(5), 2u);
  EXPECT_EQ(Cache().m_Entry[5][1].m_nTargetKey[0], 1);
  EXPECT_EQ(Cache().m_Entry[5][1].m_nTargetKey[1], 0);
}

TEST_F(RouteWaypointTest, AFailedQueryLeavesAnEntryThatMatchesNothing) {
  S_AREA_CELL_COORDS out{};
  // (5, 0) is node 2's: no box walk of node 1 reaches it.
  EXPECT_FALSE(Cache().FindOrAdd(Map(), 1, {0, 0}, {5, 0}, false, true, &out));
  EXPECT_EQ(Of(out), (XZ{0, 0}));
  EXPECT_EQ(HeadIndex(5), 0u);
  EXPECT_EQ(Cache().m_Entry[5][0].m_byFromNode, 128);
  // Once the cell is node 1's the same question finds it.
  SetCell(5, 0, 128, 1, 0);
  EXPECT_TRUE(Cache().FindOrAdd(Map(), 1, {0, 0}, {5, 0}, false, true, &out));
  EXPECT_EQ(Of(out), (XZ{0, 0}));
  EXPECT_EQ(HeadIndex(5), 1u);
  // No node: nothing asked, nothing stored.
  EXPECT_FALSE(Cache().FindOrAdd(Map(), 128, {0, 0}, {1, 0}, false, true, &out));
  EXPECT_EQ(HeadIndex(5), 1u);
}

TEST_F(RouteWaypointTest, HeadingListIgnoresARememberedCellBehindTheMover) {
  S_AREA_CELL_COORDS cell{};
  uint32_t dwNode = 0;
  const S_WAYPOINT_QUERY query{{8, 2}, {3, 2}, 1, 2, false, false};
  ASSERT_TRUE(FindRouteWaypointByRecord(&Cache(), Map(), query, zeb2::kHalfPi, &cell, &dwNode));
  EXPECT_EQ(Of(cell), (XZ{4, 2}));
  EXPECT_EQ(HeadIndex(4), 1u);
  ASSERT_TRUE(FindRouteWaypointByRecord(&Cache(), Map(), query, 0.5f, &cell, &dwNode));
  EXPECT_EQ(HeadIndex(4), 1u) << "still in front: a hit";
  // Facing -x the remembered (4, 2) lies behind: searched again, every exit is behind,
  // the last in list order answers.
  ASSERT_TRUE(FindRouteWaypointByRecord(&Cache(), Map(), query, -zeb2::kHalfPi, &cell, &dwNode));
  EXPECT_EQ(Of(cell), (XZ{4, 3}));
  EXPECT_EQ(HeadIndex(4), 2u);
}

TEST_F(RouteWaypointTest, LineDetour) {
  S_AREA_CELL_COORDS out{};
  // Its own target answers it, passable or not.
  EXPECT_TRUE(FindLineDetour(Map(), {30, 30}, {30, 30}, 1, true, &out));
  EXPECT_EQ(Of(out), (XZ{30, 30}));
  EXPECT_FALSE(FindLineDetour(Map(), {30, 30}, {1, 1}, 1, true, &out));
  EXPECT_EQ(Of(out), (XZ{30, 30}));
  // Along x to the node's edge, then as far down as the whole strip stays free.
  BlockArea(2, 3);
  ASSERT_TRUE(FindLineDetour(Map(), {0, 0}, {8, 4}, 1, true, &out));
  EXPECT_EQ(Of(out), (XZ{4, 2}));
  // A start whose way toward the target is shut along both axes.
  BlockArea(1, 0);
  BlockArea(0, 1);
  EXPECT_FALSE(FindLineDetour(Map(), {0, 0}, {3, 3}, 1, true, &out));
  EXPECT_EQ(Of(out), (XZ{0, 0}));
}

TEST_F(RouteWaypointTest, NavDetourStepsAndTheFreeCellOnALine) {
  S_NAV_CELL_COORDS out{};
  EXPECT_TRUE(FindNavDetourStep(Map(), {10, 10}, {10, 10}, 1, &out));
  // Node 1's navigation cells are x 0-19: the corner stops at its edge.
  ASSERT_TRUE(FindNavDetourStep(Map(), {10, 10}, {30, 12}, 1, &out));
  EXPECT_EQ(Of(out), (XZ{19, 12}));
  // Over both nodes the corner goes on.
  ASSERT_TRUE(FindNavDetourStepInNode(Map(), {10, 10}, {30, 12}, 1, 2, &out));
  EXPECT_EQ(Of(out), (XZ{30, 12}));
  Map().MarkCells(0, 11, 10);
  Map().MarkCells(0, 10, 11);
  EXPECT_FALSE(FindNavDetourStep(Map(), {10, 10}, {30, 12}, 1, &out));
  EXPECT_EQ(Of(out), (XZ{10, 10}));
  EXPECT_FALSE(FindNavDetourStepInNode(Map(), {10, 10}, {30, 12}, 1, 2, &out));

  // Column 10 is taken from z 11 to 13: the walk stops at (10, 14); the best cell near
  // the start toward it goes round, first of equals in row order.
  std::memset(Map().m_byOccupied, 0, sizeof(Map().m_byOccupied));
  for (int32_t z = 11; z <= 13; ++z) Map().MarkCells(0, 10, z);
  ASSERT_TRUE(FindNavFreeCellOnLine(Map(), {10, 10}, {10, 19}, 1, &out));
  EXPECT_EQ(Of(out), (XZ{9, 12}));
  // Nothing free up to the grid's edge: the walk ends on the edge, which is taken too.
  SetCell(2, 95, 128, 1, 0);
  for (int32_t z = 381; z <= 383; ++z) Map().MarkCells(0, 10, z);
  EXPECT_FALSE(FindNavFreeCellOnLine(Map(), {10, 380}, {10, 383}, 1, &out));
  EXPECT_EQ(Of(out), (XZ{10, 380}));
}

}  // namespace
