/*
 * Checks how the move and follow chains pick the next waypoint for an officer or a horse. Each
 * test builds on a small painted map with two linked nodes and two isolated ones, changes a link
 * flag, region entry, wall bit or pending cell, then asks for a waypoint and compares point, area,
 * steer result and record flags. Area cells are 1000 units wide and navigation cells 250, so
 * expected points are cell centres, lattice points, region points or the mover's own position.
 * Changing a link calls for a rebuild of the route search, which is a global that the fixture
 * creates and destroys.
 */
#include "ai/movers/move_waypoints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "ai/officer/horse_ai_record.h"
#include "ai/officer/officer_ai_record.h"
#include "ai/navigation/path_search.h"
#include "ai/route/route_search.h"
#include "ai/navigation/route_waypoints.h"
#include "tests/ai/route/area_paint_fixture.h"

namespace {

// Gathers the outputs of one waypoint request: the returned steer flag, the point as x, height, z
// and w, and the area that goes with the point.
struct S_WAY {
  bool m_bSteer = false;
  float m_v[4] = {};
  uint32_t m_dwArea = 0;
};

// Node 1 on area cells x 0-4 and node 2 on x 5-9 (z 0-4), linked by node 1's slot 3
// and node 2's slot 1 with the flag byte the test gives; node 1's cells x = 4 are its
// ways out toward 2, node 2's cells x = 5 its ways back. Node 5 stands apart on x 20-24;
// node 6 is the single cell (40, 40). The route search is built over them.
class MoveWaypointTest : public ai_test::AreaPaintTest {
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
    SetCell(40, 40, 128, 6, 0);
    SetNodeCellList(6, {{40, 40}});
    Link(1, 3, 2, 1);
    // The flag byte holds one bit per link slot: bit 3 on column 4 marks the way out through node
    // 1's slot 3, and bit 1 on column 5 the way back through node 2's slot 1. These bits must
    // match the slots given to Link above.
    for (uint32_t z = 0; z <= 4; ++z) {
      Cell(4, z).m_byFlags = 1u << 3;
      Cell(5, z).m_byFlags = 1u << 1;
    }
    PlaceNode(1, 2, 2);
    PlaceNode(2, 7, 2);
    PlaceNode(5, 22, 2);
    PlaceNode(6, 40, 40);
    // Comes after the painting, linking and placing, because the search is built from the map as
    // it stands at this moment.
    BuildRoutes();
    m_Context = {&Map(), &m_pWorld->m_RouteCache, m_pWorld->m_Region, {}};
  }
  void TearDown() override {
    CRouteSearch::Destroy();
    AreaPaintTest::TearDown();
  }
  // Destroying first lets a test call this again after SetUp has already created the search. The
  // cache is cleared as well, so that no route found under earlier link flags answers a later
  // request.
  void BuildRoutes() {
    CRouteSearch::Destroy();
    ASSERT_TRUE(CRouteSearch::Create());
    g_pRouteSearch->BuildAll();
    m_pWorld->m_RouteCache.Clear();
  }
  // Writes the byte into both directions of the link between nodes 1 and 2, so the two ends agree,
  // then rebuilds the routes, which would otherwise still reflect the old flag.
  void SetLinkFlag(uint8_t byFlag) {
    m_pState->m_AreaNode[1].m_Link[3].m_byFlag = byFlag;
    m_pState->m_AreaNode[2].m_Link[1].m_byFlag = byFlag;
    BuildRoutes();
  }
  // Puts the node at the centre of an area cell: cell 7 gives 7 * 1000 + 500 = 7500. The height is
  // left alone.
  void PlaceNode(uint32_t dwNode, uint32_t dwCellX, uint32_t dwCellZ) {
    S_AREA_NODE& node = m_pState->m_AreaNode[dwNode];
    node.m_nStatus = 0;
    node.m_vPos[0] = static_cast<float>(dwCellX * 1000 + 500);
    node.m_vPos[2] = static_cast<float>(dwCellZ * 1000 + 500);
  }
  // Sets one navigation cell's bit in a row-by-row bitmap, lowest bit first within each byte. The
  // coordinates are navigation cells, four to an area cell along each axis, and are not
  // range-checked here.
  void MarkPlane0(uint32_t dwX, uint32_t dwZ) {
    const uint32_t dwBit = dwZ * kNavGridSize + dwX;
    Map().m_byPlane0[dwBit / 8] |= static_cast<uint8_t>(1u << (dwBit % 8));
  }
  static S_OFFICER_AI Officer(uint32_t dwId, float fX, float fZ, uint8_t byArea) {
    S_OFFICER_AI officer{};
    InitOfficerAiRecord(&officer, dwId);
    officer.m_vPos[0] = fX;
    officer.m_vPos[2] = fZ;
    officer.m_nAreaId = byArea;
    return officer;
  }
  S_WAY Choose(S_OFFICER_AI* pOfficer, float fX, float fZ, uint32_t dwArea) {
    const float vTarget[4] = {fX, 0.0f, fZ, 1.0f};
    S_WAY way;
    way.m_bSteer = ChooseMoveWaypoint(m_Context, pOfficer, way.m_v, &way.m_dwArea, vTarget, dwArea);
    return way;
  }

  S_WAYPOINT_CONTEXT m_Context;
};

// Compares x and z but not the height, so a test that cares about the other components has to
// check them itself.
void ExpectAt(const S_WAY& way, float fX, float fZ, uint32_t dwArea) {
  EXPECT_FLOAT_EQ(way.m_v[0], fX);
  EXPECT_FLOAT_EQ(way.m_v[2], fZ);
  EXPECT_EQ(way.m_dwArea, dwArea);
}

TEST_F(MoveWaypointTest, AnOfficerInItsPendingAreaCellKeepsHeadingForItsCentre) {
  S_OFFICER_AI officer = Officer(0, 1200.0f, 2300.0f, 1);
  officer.m_nStoredCell[0] = 1;
  officer.m_nStoredCell[1] = 2;
  officer.m_dwFlags = kOfficerAiStoredAreaCell;
  // All three positions lie inside pending cell (1, 2), which spans x 1000-1999 and z 2000-2999
  // and has its centre at (1500, 2500). Even at x 1490 the cell stays pending, and the target in
  // node 2 is not headed for yet. The officer is reused, so the flag has to survive every pass.
  for (float fX : {1200.0f, 1350.0f, 1490.0f}) {
    SCOPED_TRACE(fX);
    officer.m_vPos[0] = fX;
    const S_WAY way = Choose(&officer, 7500.0f, 2500.0f, 2);
    ExpectAt(way, 1500.0f, 2500.0f, 1);
    EXPECT_FALSE(way.m_bSteer);
    EXPECT_EQ(officer.m_dwFlags, kOfficerAiStoredAreaCell);
  }
}

TEST_F(MoveWaypointTest, AStepIntoTheNextNodeOrAWaitOnThisSideByTheLinkFlag) {
  struct S_CASE {
    const char* pszWhat;
    uint8_t byFlag;
    bool bCrosses;
  };
  const S_CASE aCases[] = {{"flag 2 crosses", 2, true}, {"flag 1 waits", 1, false}, {"flag 3 waits", 3, false}};
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.pszWhat);
    SetLinkFlag(c.byFlag);
    S_OFFICER_AI officer = Officer(0, 4500.0f, 2500.0f, 1);
    const S_WAY way = Choose(&officer, 7500.0f, 2500.0f, 2);
    if (c.bCrosses) {
      // The crossing point must fall in column 5, x 5000 up to 6000, which is the first column of
      // node 2; the exact spot in it is left open.
      EXPECT_EQ(way.m_dwArea, 2u);
      EXPECT_GE(way.m_v[0], 5000.0f);
      EXPECT_LT(way.m_v[0], 6000.0f);
    } else {
      ExpectAt(way, 4500.0f, 2500.0f, 1);
      EXPECT_FALSE(way.m_bSteer);
    }
    // Waiting at a link is not a failure to find a way, so the no-route mark must stay clear in
    // the waiting cases too.
    EXPECT_EQ(officer.m_dwFlags & kOfficerAiNoRoute, 0u);
  }
}

// With no route the mover stays unmarked; with a route cell that no strategy reaches it
// stays, drops its pending cell and is marked as having no route.
TEST_F(MoveWaypointTest, NoRouteKeepsTheMoverInPlaceAndOnlyAFailedChainMarksIt) {
  struct S_CASE {
    const char* pszWhat;
    bool bHorse;
    float fX, fZ;
    bool bPending;
    float fTargetX;
    uint32_t dwTargetArea;
    bool bMarked;
  };
  // Node 5 has no link to node 1, which gives the cases without a route. In the other two the
  // mover stands on node 6's single cell (40, 40) and its pending cell (45, 40) lies outside that
  // node.
  const S_CASE aCases[] = {
      {"officer, no route", false, 2500.0f, 2500.0f, false, 22500.0f, 5, false},
      {"horse, no route", true, 2500.0f, 2500.0f, false, 22500.0f, 5, false},
      {"officer, unreachable pending cell", false, 40500.0f, 40500.0f, true, 45500.0f, 6, true},
      {"horse, unreachable pending cell", true, 40500.0f, 40500.0f, true, 45500.0f, 6, true},
  };
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.pszWhat);
    const float vTarget[4] = {c.fTargetX, 0.0f, c.fZ, 1.0f};
    S_WAY way;
    uint32_t dwFlags = 0;
    if (c.bHorse) {
      S_HORSE_AI horse{};
      InitHorseAiRecord(&horse, 7);
      horse.m_vPos[0] = c.fX;
      horse.m_vPos[2] = c.fZ;
      // The pending cell is filled in for every case, but counts only when the flag below is set.
      horse.m_nPendingCellX = 45;
      horse.m_nPendingCellZ = 40;
      horse.m_dwFlags = c.bPending ? static_cast<uint32_t>(kHorseAiPendingAreaCell) : 0u;
      S_WAYPOINT_MOVER mover = MakeHorseWaypointMover(&horse);
      way.m_bSteer = ChooseMoveWaypoint(m_Context, mover, way.m_v, &way.m_dwArea, vTarget, c.dwTargetArea);
      EXPECT_EQ(horse.m_dwFlags & (kHorseAiPendingAreaCell | kHorseAiPendingNavCell), 0u);
      EXPECT_EQ((horse.m_dwFlags & kHorseAiNoRoute) != 0, c.bMarked);
      dwFlags = horse.m_dwFlags;
    } else {
      S_OFFICER_AI officer = Officer(0, c.fX, c.fZ, c.fX > 30000.0f ? 6 : 1);
      officer.m_nStoredCell[0] = 45;
      officer.m_nStoredCell[1] = 40;
      officer.m_dwFlags = c.bPending ? static_cast<uint32_t>(kOfficerAiStoredAreaCell) : 0u;
      way.m_bSteer = ChooseMoveWaypoint(m_Context, &officer, way.m_v, &way.m_dwArea, vTarget, c.dwTargetArea);
      EXPECT_EQ(officer.m_dwFlags & (kOfficerAiStoredAreaCell | kOfficerAiStoredNavCell), 0u);
      EXPECT_EQ((officer.m_dwFlags & kOfficerAiNoRoute) != 0, c.bMarked);
      dwFlags = officer.m_dwFlags;
    }
    // The answer is the mover's own position and the area under it. The horse record is given no
    // area in this test, yet the same area is expected as for the officer.
    ExpectAt(way, c.fX, c.fZ, c.fX > 30000.0f ? 6u : 1u);
    EXPECT_FALSE(way.m_bSteer);
    (void)dwFlags;
  }
}

// A gate region between the officer's cell and node 2: its near point is taken unless
// it lies 120 degrees or more off the far point's direction or within 250 units.
TEST_F(MoveWaypointTest, ARegionEntryOffTheExitDirectionOrTooNearIsSkippedForTheExit) {
  S_REGION_ENTRY& entry = m_pWorld->m_Region[0];
  entry = {};
  entry.m_byKind = kRegionKindGate;
  const uint8_t aRectA[4] = {0, 0, 4, 4};
  const uint8_t aRectB[4] = {4, 0, 4, 4};
  for (int i = 0; i < 4; ++i) {
    entry.m_byRectA[i] = aRectA[i];
    entry.m_byRectB[i] = aRectB[i];
  }
  // Ends the region list after the one entry under test.
  m_pWorld->m_Region[1].m_byKind = kRegionListEnd;
  entry.m_wPointB[0] = 60;
  entry.m_wPointB[1] = 25;
  struct S_CASE {
    const char* pszWhat;
    uint16_t wAx, wAz;
    bool bNear;
  };
  // Points are in units of 100, so the exit (60, 25) is (6000, 2500), straight along +x from the
  // officer at (2500, 2500). Point (22, 16) is offset by (-300, -900), about 108 degrees off, and
  // is kept; (18, 17) is offset by (-700, -800), about 131 degrees off, and is skipped. Point (27,
  // 26) is only about 224 units away.
  const S_CASE aCases[] = {
      {"straight ahead, far", 35, 25, true},
      {"108 degrees off, far", 22, 16, true},
      {"131 degrees off", 18, 17, false},
      {"within 250", 27, 26, false},
  };
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.pszWhat);
    entry.m_wPointA[0] = c.wAx;
    entry.m_wPointA[1] = c.wAz;
    S_OFFICER_AI officer = Officer(0, 2500.0f, 2500.0f, 1);
    const S_WAY way = Choose(&officer, 7500.0f, 2500.0f, 2);
    if (c.bNear)
      ExpectAt(way, c.wAx * 100.0f, c.wAz * 100.0f, 1);
    else
      ExpectAt(way, 6000.0f, 2500.0f, 2);
    EXPECT_FALSE(way.m_bSteer);
  }
}

// A wall across the line to a target in the same node: each officer heads for its own
// point of the detour cell's lattice.
TEST_F(MoveWaypointTest, OfficersAimingAtOneDetourCellGetDifferentLatticePoints) {
  // The wall covers column 6 from z 6 to 14, so the straight row z 10 is cut at (6, 10), while the
  // way round either end stays inside node 1's navigation cells 0-19.
  for (uint32_t z = 6; z <= 14; ++z) MarkPlane0(6, z);
  float vFrom[4];
  float vTarget[4];
  GetNavCellCenter(2, 10, vFrom);
  GetNavCellCenter(10, 10, vTarget);
  S_NAV_CELL_COORDS detour{};
  // The detour cell is taken from the search itself, so the expected point depends only on that
  // cell and the officer's id.
  ASSERT_TRUE(FindNavDetourStep(Map(), {2, 10}, {10, 10}, 1, &detour));
  std::vector<std::pair<float, float>> points;
  for (uint32_t dwId : {3u, 4u, 40u}) {
    SCOPED_TRACE(dwId);
    S_OFFICER_AI officer = Officer(dwId, vFrom[0], vFrom[2], 1);
    const S_WAY way = Choose(&officer, vTarget[0], vTarget[2], 1);
    float vLattice[4];
    GetCellLatticePoint(detour.m_dwX, detour.m_dwZ, dwId, vLattice);
    ExpectAt(way, vLattice[0], vLattice[2], 1);
    EXPECT_FALSE(way.m_bSteer);
    points.push_back({way.m_v[0], way.m_v[2]});
  }
  EXPECT_NE(points[0], points[1]);
  EXPECT_NE(points[1], points[2]);
}

TEST_F(MoveWaypointTest, ANonFiniteTargetLeavesTheMoverInPlace) {
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  for (float fBad : {kNan, kInf, -kInf}) {
    S_OFFICER_AI officer = Officer(0, 2500.0f, 2500.0f, 1);
    officer.m_dwFlags = kOfficerAiStoredAreaCell;
    S_WAY way = Choose(&officer, fBad, 2500.0f, 2);
    ExpectAt(way, 2500.0f, 2500.0f, 1);
    EXPECT_FALSE(way.m_bSteer);
    // The pending flag is untouched, so a bad target must be refused before the record is changed.
    EXPECT_EQ(officer.m_dwFlags, kOfficerAiStoredAreaCell);
    const float vTarget[4] = {2500.0f, 0.0f, fBad, 1.0f};
    ChooseFollowWaypoint(m_Context, &officer, vTarget, 2, way.m_v, &way.m_dwArea);
    ExpectAt(way, 2500.0f, 2500.0f, 1);
  }
}

// The follow chain crosses over any link with a flag or kind byte and then walks the
// navigation cells one at a time toward the step point (no SoukaArea without a stage).
TEST_F(MoveWaypointTest, TheFollowChainStepsIntoTheNextNodeCellByCell) {
  // Flag 1 is one that makes the move chain wait on this side; the follow chain has to go on
  // regardless.
  SetLinkFlag(1);
  S_OFFICER_AI officer = Officer(0, 4500.0f, 2500.0f, 1);
  const float vTarget[4] = {7500.0f, 0.0f, 2500.0f, 1.0f};
  S_WAY way;
  ChooseFollowWaypoint(m_Context, &officer, vTarget, 2, way.m_v, &way.m_dwArea);
  // The officer stands in navigation cell (18, 10). One step toward node 2 is cell (19, 10), whose
  // centre is 19 * 250 + 125 = 4875 and 10 * 250 + 125 = 2625, still in area 1.
  ExpectAt(way, 4875.0f, 2625.0f, 1);
  EXPECT_EQ(officer.m_dwFlags & kOfficerAiNoRoute, 0u);
}

// Off-map targets and pending cells beyond their grid still give waypoints on the map.
TEST_F(MoveWaypointTest, OffMapInputsGiveWaypointsOnTheMap) {
  struct S_CASE {
    const char* pszWhat;
    float fTargetX, fTargetZ;
    uint32_t dwFlags;
  };
  const S_CASE aCases[] = {
      {"target west of the map", -50000.0f, 2500.0f, 0},
      {"target far past the map", 2500.0f, 1.0e9f, 0},
      {"pending navigation cell beyond the grid", 3500.0f, 2500.0f, kOfficerAiStoredNavCell},
      {"pending area cell beyond the grid", 3500.0f, 2500.0f, kOfficerAiStoredAreaCell},
  };
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.pszWhat);
    S_OFFICER_AI officer = Officer(0, 2500.0f, 2500.0f, 1);
    // Both stored coordinates lie far outside either grid, and the first would turn negative if
    // read as signed. With no pending flag they play no part, so the first two cases test the
    // target alone.
    officer.m_nStoredCell[0] = 0xfffffff0u;
    officer.m_nStoredCell[1] = 5000;
    officer.m_dwFlags = c.dwFlags;
    S_WAY way = Choose(&officer, c.fTargetX, c.fTargetZ, 1);
    for (float f : way.m_v) EXPECT_TRUE(std::isfinite(f));
    EXPECT_GE(way.m_v[0], 0.0f);
    // The map is 96 area cells of 1000 units wide, so valid coordinates stay below 96000.
    EXPECT_LE(way.m_v[0], 95999.0f);
    EXPECT_GE(way.m_v[2], 0.0f);
    EXPECT_LE(way.m_v[2], 95999.0f);
  }
}

}  // namespace
