/*
 * Checks the yaw, elevation, clamping, spread, route-cost and area-node lookup functions against
 * hand-set battle state. The fixture gives the area nodes status 0, then tests write links, route
 * costs and cells straight into the block that the functions read. Scalar results run through one
 * table of named closures, so their inputs must be in place before the loop calls them; the other
 * two tests change state between checks. The global g_pRouteSearch selects which cost rows are
 * read, so it must be null again after each test.
 */
#include "ai/route/ai_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ai/route/area_node_lookup.h"
#include "ai/route/route_search.h"
#include "tests/battle/core/battle_block_fixture.h"

namespace {

// The float nearest pi is slightly above pi; expected values widen this same float, so exact
// comparisons hold.
constexpr float kPiF = 3.14159265f;
constexpr float kHalfPiF = 1.5707964f;

// One edge case: its name, the value computed and the value it must give.
struct EdgeCase {
  std::string m_Name;
  // Runs in the loop, not when the table is built. Returning double lets bool results compare as 0
  // or 1 and route costs stay exact.
  std::function<double()> m_Compute;
  double m_dExpected;
  // Zero selects an exact comparison.
  double m_dTolerance = 0.0;
};

// Zero along +z and pi/2 along +x, the convention GetYawTo is held to below.
double Yaw(const float (&v)[4]) { return std::atan2(static_cast<double>(v[0]), static_cast<double>(v[2])); }

class AiGeometryTest : public BattleBlockTest {
 protected:
  void SetUp() override {
    BattleBlockTest::SetUp();
    for (S_AREA_NODE& node : m_pState->m_AreaNode) node.m_nStatus = 0;
  }
  void TearDown() override {
    // The route-row test points this at a search on its own stack, which is already destroyed when
    // TearDown runs, so the pointer is cleared before the base tear-down.
    g_pRouteSearch = nullptr;
    BattleBlockTest::TearDown();
  }
  // One direction only: B gets no link back to A.
  void Link(uint32_t dwA, uint32_t dwSlot, uint32_t dwB, uint8_t byFlag, uint8_t byKind) {
    m_pState->m_AreaNode[dwA].m_Link[dwSlot] = S_AREA_LINK{static_cast<uint8_t>(dwB), byFlag, byKind};
  }
  // The same cost in all four rows.
  void Route(uint32_t dwA, uint32_t dwB, uint16_t wCost) {
    for (uint16_t(&row)[kAreaNodeCount] : m_pState->m_AreaNode[dwA].m_wRoute) row[dwB] = wCost;
  }
};

// Every edge of the geometry functions in one table.
TEST_F(AiGeometryTest, EdgeCases) {
  Link(5, 0, 6, 1, 0);  // a flag-1 kind-0 link: usable over all links only
  // 1600 is over the limit, so the all-links case for (5, 6) can only pass through the direct
  // link, not through the cost.
  Route(5, 6, 1600);
  Route(5, 7, 1499);
  Route(5, 8, 1500);
  const float vOrigin[4] = {1000.0f, 0.0f, 1000.0f, 1.0f};
  const float vRight[4] = {2000.0f, 0.0f, 1000.0f, 1.0f};   // yaw pi/2 from the origin
  const float vBehind[4] = {1000.0f, 0.0f, 0.0f, 1.0f};     // yaw pi
  const float vAbove[4] = {1000.0f, 50.0f, 1000.0f, 1.0f};  // straight above
  // Wrapping 10 subtracts 2 pi once and leaves about 3.717, still above pi, so callers must not
  // expect a full reduction. Numbers from 128 up name no node: they give route 65535 and count as
  // flag 0, like a missing link, while a node paired with itself counts as flag 2.
  const std::vector<EdgeCase> aCases = {
      {"wrap of exactly pi", [] { return WrapAngleDelta(kPiF, 0.0f); }, double(kPiF)},
      {"wrap of exactly -pi", [] { return WrapAngleDelta(0.0f, kPiF); }, double(kPiF)},
      {"wrap of 10 is one step only", [] { return WrapAngleDelta(10.0f, 0.0f); }, 10.0 - double(zeb2::kTwoPi), 1e-6},
      {"abs delta", [] { return AbsAngleDelta(-1.0f, 1.0f); }, 2.0, 1e-6},
      {"yaw to itself", [&] { return GetYawTo(vOrigin, vOrigin); }, 0.0},
      {"yaw straight up", [&] { return GetYawTo(vOrigin, vAbove); }, 0.0},
      {"yaw along +x", [&] { return GetYawTo(vOrigin, vRight); }, double(kHalfPiF)},
      {"elevation to itself", [&] { return GetElevationAngle(vOrigin, vOrigin); }, 0.0},
      {"elevation straight up", [&] { return GetElevationAngle(vOrigin, vAbove); }, double(kHalfPiF), 1e-6},
      {"elevation down, absolute", [&] { return GetAbsElevationAngle(vAbove, vOrigin); }, double(kHalfPiF), 1e-6},
      {"no heading: never outside", [&] { return IsOutsideFrontArc(kAiNoHeading, vBehind, vOrigin); }, 0},
      {"pi/2 off heading is inside", [&] { return IsOutsideFrontArc(0.0f, vRight, vOrigin); }, 0},
      {"pi off heading is outside", [&] { return IsOutsideFrontArc(0.0f, vBehind, vOrigin); }, 1},
      {"heading 7.0 is an ordinary angle", [&] { return IsOutsideFrontArc(7.0f, vBehind, vOrigin); }, 1},
      {"clamp: upper bound first",
       [] {
         float v[4];
         const float vIn[4] = {5.0f, 5.0f, 0.0f, 9.0f};
         // The lower bound is 6 and the upper 5: 5 meets the upper bound and stays 5, 0 is raised
         // to 6, and 9 drops to 5.
         ClampVec4Components(v, vIn, 6.0f, 5.0f);  // crossed bounds: what the upper one takes stays
         // Decimal weights pack the four components into one number, here 5655, so a change in a
         // single component shows.
         return v[0] + v[1] * 10.0 + v[2] * 100.0 + v[3] * 1000.0;
       },
       5.0 + 50.0 + 600.0 + 5000.0},
      {"clamp to map: NaN and negatives to 0, far to 95999",
       [] {
         // NaN fails every ordered comparison, so a clamp has to catch it explicitly; if it got
         // through, the sum would be NaN and equal nothing.
         float v[4] = {std::nanf(""), -3.0f, 96000.0f, 1.0f};
         ClampToMapBounds(v);
         return v[0] + v[1] + v[2] + v[3];
       },
       95999.0 + 1.0},
      {"offset near the far x edge stops at 95999",
       [] {
         const float vFrom[4] = {95989.0f, -20.0f, 500.0f, 0.0f};
         float v[4];
         // x would reach 96039 and is held at 95999, y rises from -20 to 0, and w becomes 1
         // although the source has 0.
         OffsetPositionByAngle(vFrom, kHalfPiF, 50.0f, v);
         return v[0] * 1000.0 + v[1] + v[3];
       },
       95999.0 * 1000.0 + 0.0 + 1.0},
      {"spread (r, 17, 150) at 20 degrees",
       [] {
         float v[4];
         GetSpreadOffset(100.0f, 17, 150, false, v);
         return Yaw(v) * 180.0 / 3.14159265358979;
       },
       20.0, 1e-4},
      {"spread opposite at -160 degrees",
       [] {
         float v[4];
         // Opposite adds half a turn: 20 degrees becomes 200, which atan2 reports as -160.
         GetSpreadOffset(100.0f, 17, 150, true, v);
         return Yaw(v) * 180.0 / 3.14159265358979;
       },
       -160.0, 1e-4},
      {"spread id 0 opposite at pi",
       [] {
         float v[4];
         GetSpreadOffset(100.0f, 0, 150, true, v);
         // Half a turn may come out as pi or -pi, depending on the sign of a tiny x, so the sign
         // is dropped.
         return std::fabs(Yaw(v));
       },
       3.14159265358979, 1e-6},
      {"spread with count below 10 uses one direction",
       [] {
         float v[4];
         // The single direction is yaw 0, so the whole radius lies on +z whatever the id.
         GetSpreadOffset(100.0f, 3, 5, false, v);
         return v[2];
       },
       100.0},
      {"within 1500 at route 1499", [] { return AreNodesWithin1500(5, 7); }, 1},
      {"not within 1500 at route 1500", [] { return AreNodesWithin1500(5, 8); }, 0},
      {"flag-1 kind-0 link: not usable for open links", [] { return AreNodesWithin1500(5, 6); }, 0},
      {"flag-1 kind-0 link: usable over all links", [] { return AreNodesWithin1500AllLinks(5, 6); }, 1},
      {"no node: not within 1500", [] { return AreNodesWithin1500(200, 5); }, 0},
      {"no node: route 65535", [] { return GetOpenRouteDistance(5, 128); }, 65535},
      {"link flags of (5, 5): flag2", [] { return IsNodeLinkFlag2(5, 5, false); }, 1},
      {"link flags of (5, 5): flag1", [] { return IsNodeLinkFlag1(5, 5); }, 0},
      {"link flags of (5, 5): flag0", [] { return IsNodeLinkFlag0(5, 5, true); }, 0},
      {"link flags of (200, 3): flag0", [] { return IsNodeLinkFlag0(200, 3, false); }, 1},
      {"link flags of (200, 3): flag2", [] { return IsNodeLinkFlag2(200, 3, true); }, 0},
      {"flag1 of a flag-1 link", [] { return IsNodeLinkFlag1(5, 6); }, 1},
      {"flag0 without a link", [] { return IsNodeLinkFlag0(5, 9, false); }, 1},
      {"status of no node", [] { return IsNodeStatus3Or4(128) || IsNodeStatus5(200); }, 0},
  };
  for (const EdgeCase& c : aCases) {
    if (c.m_dTolerance == 0.0) {
      EXPECT_EQ(c.m_Compute(), c.m_dExpected) << c.m_Name;
    } else {
      EXPECT_NEAR(c.m_Compute(), c.m_dExpected, c.m_dTolerance) << c.m_Name;
    }
  }
}

// The working rows are read only while the search is complete; until then (and with
// no search at all) the published rows.
TEST_F(AiGeometryTest, RouteCostsReadTheCurrentRows) {
  S_AREA_NODE& node = m_pState->m_AreaNode[2];
  // Four different costs, so each result tells which row was read.
  node.m_wRoute[kRouteRowWorkingOpen][3] = 100;
  node.m_wRoute[kRouteRowWorkingAll][3] = 200;
  node.m_wRoute[kRouteRowPublishedOpen][3] = 300;
  node.m_wRoute[kRouteRowPublishedAll][3] = 400;
  EXPECT_EQ(GetOpenRouteDistance(2, 3), 300);
  EXPECT_EQ(GetAllLinksRouteDistance(2, 3), 400);

  CRouteSearch search;
  g_pRouteSearch = &search;
  search.m_byNextOpenSource = kRouteSearchDone;
  search.m_byNextAllSource = kRouteSearchDone;
  EXPECT_EQ(GetOpenRouteDistance(2, 3), 300) << "finished but not published";
  search.m_byPublished = 1;
  EXPECT_EQ(GetOpenRouteDistance(2, 3), 100);
  EXPECT_EQ(GetAllLinksRouteDistance(2, 3), 200);
  // Any source other than kRouteSearchDone marks the table as unfinished, which sends all-links
  // reads back to the published row even with m_byPublished set.
  search.m_byNextAllSource = 17;
  EXPECT_EQ(GetAllLinksRouteDistance(2, 3), 400) << "an all-links rebuild is running";
}

// Area node lookups over a split cell and a shared cell.
TEST_F(AiGeometryTest, AreaNodeLookups) {
  S_AREA_CELL& split = m_pState->m_AreaCell[3 * kAreaGridSize + 4];  // cell (3, 4)
  split = S_AREA_CELL{};
  split.m_byFirstNode = 7;
  split.m_byDefaultNode = 9;
  split.m_bySplit = 1;  // first part where lx + lz >= 1000
  uint32_t dwMain = 0, dwPart = 0;
  // Local offsets are 900 and 200, sum 1100, so this point is in the first part; vRest has 100 and
  // 100, sum 200, and is not.
  const float vFirst[4] = {3900.0f, 0.0f, 4200.0f, 1.0f};
  const float vRest[4] = {3100.0f, 0.0f, 4100.0f, 1.0f};
  GetAreaNodeAt(vFirst, &dwMain, &dwPart);
  EXPECT_EQ(dwMain, 9u);
  EXPECT_EQ(dwPart, 7u);
  // The part's node wins over the default node where the point has one; otherwise the default is
  // returned.
  EXPECT_EQ(GetAreaNodeOfRecord(vFirst), 7u);
  GetAreaNodeAt(vRest, &dwMain, &dwPart);
  EXPECT_EQ(dwMain, 9u);
  EXPECT_EQ(dwPart, 128u);
  EXPECT_EQ(GetAreaNodeOfRecord(vRest), 9u);
  // Without a position there is no side of the split to choose, so both nodes are reported.
  GetAreaCellNodes(3, 4, &dwMain, &dwPart);
  EXPECT_EQ(dwMain, 9u);
  EXPECT_EQ(dwPart, 7u);
  GetAreaCellNodes(96, 0, &dwMain, &dwPart);
  EXPECT_EQ(dwMain, 128u) << "off the grid";
  // Navigation cells 12..15 x 16..19 make up area cell (3, 4).
  EXPECT_TRUE(IsCellInAreaNode(12, 16, 7));
  // Dividing by 4 gives the area cell: (15, 19) is still (3, 4), while (16, 19) is (4, 4). Both
  // nodes of a split cell match.
  EXPECT_TRUE(IsCellInAreaNode(15, 19, 9));
  EXPECT_FALSE(IsCellInAreaNode(16, 19, 9));
  EXPECT_FALSE(IsCellInAreaNode(0, 0, 128)) << "128 names no node, though an empty cell stores it";
  // NaN positions land in cell (0, 0), never outside the grid.
  const float vNaN[4] = {std::nanf(""), 0.0f, std::nanf(""), 1.0f};
  GetAreaNodeAt(vNaN, &dwMain, &dwPart);
  EXPECT_EQ(dwMain, m_pState->m_AreaCell[0].m_byDefaultNode);
}

}  // namespace
