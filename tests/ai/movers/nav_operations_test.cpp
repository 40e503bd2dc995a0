/*
 * Checks three navigation helpers: a single step between cells, a test that a line stays open
 * within one node, and a test that a position has ground under it. The step needs no map, the line
 * test runs on a painted area map with a wall bit, and the ground test lays a flat landscape and
 * later removes it.
 */
#include "ai/movers/nav_operations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

#include "tests/ai/route/area_paint_fixture.h"
#include "tests/support/flat_landscape.h"

namespace {

using XZ = std::pair<uint32_t, uint32_t>;

TEST(StepNavCellTowardTest, OneCellAlongTheLargerDifference) {
  struct S_CASE {
    const char* pszWhat;
    XZ start, target, next;
  };
  // From (10, 10) to (15, 12) the differences are 5 and 2, so only x moves, giving (11, 10).
  // Toward (13, 13) both are 3 and the tie goes to z, giving (10, 11). Steps are never diagonal.
  const S_CASE aCases[] = {
      {"equal cells stay", {10, 10}, {10, 10}, {10, 10}},
      {"x larger, forward", {10, 10}, {15, 12}, {11, 10}},
      {"x larger, backward", {10, 10}, {2, 11}, {9, 10}},
      {"z larger, forward", {10, 10}, {11, 20}, {10, 11}},
      {"z larger, backward", {10, 10}, {9, 0}, {10, 9}},
      {"equal differences go along z", {10, 10}, {13, 13}, {10, 11}},
      {"from the grid's edge inward", {0, 383}, {0, 0}, {0, 382}},
  };
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.pszWhat);
    const S_NAV_CELL_COORDS next =
        StepNavCellToward({c.start.first, c.start.second}, {c.target.first, c.target.second});
    EXPECT_EQ(XZ(next.m_dwX, next.m_dwZ), c.next);
  }
}

// Node 1 on area cells x 0-4, z 0-4 (navigation cells 0-19); node 2 beside it.
class TestNavLineCTest : public ai_test::AreaPaintTest {
 protected:
  void SetUp() override {
    AreaPaintTest::SetUp();
    Paint(0, 0, 4, 4, 1);
    Paint(5, 0, 9, 4, 2);
  }
  void MarkPlane0(uint32_t dwX, uint32_t dwZ) {
    const uint32_t dwBit = dwZ * kNavGridSize + dwX;
    Map().m_byPlane0[dwBit / 8] |= static_cast<uint8_t>(1u << (dwBit % 8));
  }
};

TEST_F(TestNavLineCTest, EveryCellFreeAndInTheNode) {
  MarkPlane0(8, 2);
  struct S_CASE {
    const char* pszWhat;
    XZ from, to;
    uint32_t dwNode;
    bool bOpen;
  };
  // The marked cell (8, 2) closes a line whether it lies midway or at an end. Navigation cell 22
  // is area cell 5 (22 / 4), which belongs to node 2, so that line fails without any wall. Node
  // 128 is refused although its line is the open row.
  const S_CASE aCases[] = {
      {"open row", {1, 10}, {18, 10}, 1, true},
      {"same cell", {3, 3}, {3, 3}, 1, true},
      {"a marked cell on the line", {1, 2}, {18, 2}, 1, false},
      {"a marked end cell", {8, 2}, {8, 9}, 1, false},
      {"the end in another node", {1, 10}, {22, 10}, 1, false},
      {"no node", {1, 10}, {18, 10}, 128, false},
      {"diagonal open", {0, 19}, {19, 0}, 1, true},
  };
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.pszWhat);
    float vFrom[4];
    float vTo[4];
    GetNavCellCenter(c.from.first, c.from.second, vFrom);
    GetNavCellCenter(c.to.first, c.to.second, vTo);
    EXPECT_EQ(TestNavLineC(Map(), vFrom, vTo, c.dwNode), c.bOpen);
  }
}

TEST(ValidateGroundPositionTest, InsideTheMapWithGroundUnderIt) {
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  CFlatLandscape ground;
  ground.Lay(100);
  struct S_CASE {
    const char* pszWhat;
    float v[4];
    bool bValid;
  };
  // Map bounds are half-open: 0 is valid, 96000 is not. The height does not affect the answer as
  // long as it is finite.
  const S_CASE aCases[] = {
      {"on the ground", {1000.0f, 0.0f, 2000.0f, 1.0f}, true},
      {"the height does not matter", {1000.0f, -500.0f, 2000.0f, 1.0f}, true},
      {"map corner", {0.0f, 0.0f, 0.0f, 1.0f}, true},
      {"past the ground's end", {20000.0f, 0.0f, 20000.0f, 1.0f}, false},
      {"x below the map", {-1.0f, 0.0f, 2000.0f, 1.0f}, false},
      {"z at the map's end", {1000.0f, 0.0f, 96000.0f, 1.0f}, false},
      {"NaN", {kNan, 0.0f, 2000.0f, 1.0f}, false},
      {"infinite height", {1000.0f, kInf, 2000.0f, 1.0f}, false},
  };
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.pszWhat);
    EXPECT_EQ(ValidateGroundPosition(c.v), c.bValid);
  }
  // Removed only after the table, since its valid cases need the ground; the same point (1000,
  // 2000) then fails.
  ground.Remove();
  const float vNoGround[4] = {1000.0f, 0.0f, 2000.0f, 1.0f};
  EXPECT_FALSE(ValidateGroundPosition(vNoGround)) << "no ground loaded";
}

}  // namespace
