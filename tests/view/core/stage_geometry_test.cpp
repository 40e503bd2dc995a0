// The grid walk of a segment, the single-precision floors and the segment-triangle test.

#include "view/core/stage_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Checks the grid walk, the floors and the segment-triangle test against hand-worked tables, the
// library's floor and random segments. At places a point on the ground plane, and Walk runs
// GridLineCells on such points into a guarded buffer. The walk's output is a flat list of column
// and row pairs, closed by -1 when a word is left for it, so the tests read the returned count
// together with the words.
S_VECTOR4 At(float x, float z) { return S_VECTOR4{x, 0.0f, z, 1.0f}; }

// The buffer is four words longer than the capacity the walk is told about. After the guards are
// checked they are cut off, so the caller gets exactly uCapacity words, and those the walk left
// alone still hold 77777.
std::vector<int32_t> Walk(S_VECTOR4 from, S_VECTOR4 to, uint32_t uCapacity, float fCell = 250.0f,
                          int32_t* pnCount = nullptr) {
  std::vector<int32_t> words(uCapacity + 4, 77777);  // guard words show writes past the capacity
  const int32_t nCount = GridLineCells(from, to, fCell, words.data(), uCapacity);
  if (pnCount != nullptr) *pnCount = nCount;
  for (size_t i = uCapacity; i < words.size(); ++i) EXPECT_EQ(words[i], 77777) << "word " << i << " written";
  words.resize(uCapacity);
  return words;
}


TEST(GridLineCells, ListsTheCellsOfTableCases) {
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  const float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* pszName;
    S_VECTOR4 from, to;
    std::vector<int32_t> expected;  // whole list with its terminator
  };
  // In the steep case the segment runs from (10, 10) to (300, 900). It crosses z = 250 and z = 500
  // while still in column 0, then x = 250 at 240/290 = 0.828 of its length and z = 750 at 740/890
  // = 0.831, so cell (1, 2) is listed between (0, 2) and (1, 3).
  const Case cases[] = {
      {"one cell lists once, then -1", At(10, 10), At(200, 240), {0, 0, -1}},
      {"columns 3 to 1 in one row list 1, 2, 3", At(3 * 250 + 10, 60), At(250 + 10, 80), {1, 0, 2, 0, 3, 0, -1}},
      {"rows 3 to 1 in one column list 1, 2, 3", At(60, 3 * 250 + 10), At(80, 250 + 10), {0, 1, 0, 2, 0, 3, -1}},
      {"equal crossings step in x first", At(125, 125), At(375, 375), {0, 0, 1, 0, 1, 1, -1}},
      {"equal crossings going back step in x first", At(375, 375), At(125, 125), {1, 1, 0, 1, 0, 0, -1}},
      {"a steep walk steps in z", At(10, 10), At(300, 900), {0, 0, 0, 1, 0, 2, 1, 2, 1, 3, -1}},
      {"negative cells", At(-10, 10), At(-260, 300), {-1, 0, -1, 1, -2, 1, -1}},
      {"a not-a-number end lists nothing", At(kNaN, 10), At(100, 100), {-1}},
      {"an infinite end lists nothing", At(10, 10), At(100, kInf), {-1}},
      {"an end far beyond any ground lists nothing", At(10, 10), At(1e20f, 100), {-1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    int32_t nCount = 0;
    const std::vector<int32_t> words = Walk(c.from, c.to, 64, 250.0f, &nCount);
    EXPECT_EQ(std::vector<int32_t>(words.begin(), words.begin() + static_cast<long>(c.expected.size())), c.expected);
    // The expected list has an odd number of words, two per cell plus the terminator, and integer
    // division drops the latter: 7 words make 3 cells, 1 word makes none.
    EXPECT_EQ(nCount, static_cast<int32_t>(c.expected.size() / 2));
  }
}

TEST(GridLineCells, AFullListStopsTheWalk) {
  struct Case {
    const char* pszName;
    // Capacity counts words, not cells. With 21 words, ten cells fill words 0 to 19 and word 20
    // takes the -1; with 20 words the list ends without a terminator and only the count tells its
    // length.
    uint32_t uCapacity;
    int32_t nCells;      // cells listed
    bool bTerminated;    // -1 written after them
  };
  const Case cases[] = {
      {"capacity 64 holds 32 cells", 64, 32, false},
      {"capacity 20 holds 10 cells", 20, 10, false},
      {"capacity 21 holds 10 cells and the terminator", 21, 10, true},
      {"capacity 2 holds one cell", 2, 1, false},
      {"capacity 1 holds only the terminator", 1, 0, true},
  };
  // Both ends lie 100 columns away, so each path crosses at least 101 cells and overruns even the
  // largest capacity in the table.
  for (const S_VECTOR4 to : {At(100 * 250 + 10, 60), At(100 * 250 + 10, 90 * 250)}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.pszName) + (to.z > 100 ? ", diagonal" : ", one row"));
      int32_t nCount = 0;
      const std::vector<int32_t> words = Walk(At(10, 60), to, c.uCapacity, 250.0f, &nCount);
      EXPECT_EQ(nCount, c.nCells);
      EXPECT_EQ(words[0], c.nCells > 0 ? 0 : -1);
      if (c.bTerminated) {
        EXPECT_EQ(words[2 * static_cast<size_t>(c.nCells)], -1);
      }
    }
  }
  // A null output list gives a count of 0, whatever capacity is passed with it.
  int32_t nWritten = GridLineCells(At(0, 0), At(1000, 0), 250.0f, nullptr, 64);
  EXPECT_EQ(nWritten, 0);
}

// Every listed cell is a step of one index from the one before; the walk starts in the
// start's cell, ends in the end's cell, and holds every cell a point of the segment lies in.
TEST(GridLineCells, WalksEveryCellTheSegmentCrossesInOrder) {
  // The fixed seed makes each run test the same 500 segments, so a failing trial number can be
  // reproduced.
  std::mt19937 rng(25);
  std::uniform_real_distribution<float> coord(-2000.0f, 6000.0f);
  for (int32_t trial = 0; trial < 500; ++trial) {
    const S_VECTOR4 from = At(coord(rng), coord(rng));
    const S_VECTOR4 to = At(coord(rng), coord(rng));
    SCOPED_TRACE("trial " + std::to_string(trial));
    int32_t nCount = 0;
    // The coordinates span 8000 units, at most 32 cell steps along each axis. That is at most 65
    // cells or 130 words, so 256 words never cut a walk short.
    std::vector<int32_t> cells = Walk(from, to, 256, 250.0f, &nCount);
    // Drops the terminator and the unwritten words, leaving only whole pairs.
    cells.resize(2 * static_cast<size_t>(nCount));
    ASSERT_GE(cells.size(), 2u);
    auto cellOf = [](float v) { return static_cast<int32_t>(std::floor(v / 250.0f)); };
    // A walk along one column or row lists its cells in increasing order instead.
    const bool bStraight = cellOf(from.x) == cellOf(to.x) || cellOf(from.z) == cellOf(to.z);
    if (!bStraight) {
      EXPECT_EQ(cells[0], cellOf(from.x));
      EXPECT_EQ(cells[1], cellOf(from.z));
      EXPECT_EQ(cells[cells.size() - 2], cellOf(to.x));
      EXPECT_EQ(cells.back(), cellOf(to.z));
    }
    std::set<std::pair<int32_t, int32_t>> listed;
    for (size_t k = 0; k < cells.size(); k += 2) {
      listed.insert({cells[k], cells[k + 1]});
      if (k >= 2) {
        // The sum of both index changes must be 1, which rules out repeated cells and diagonal
        // jumps through a corner.
        EXPECT_EQ(std::abs(cells[k] - cells[k - 2]) + std::abs(cells[k + 1] - cells[k - 1]), 1);
      }
    }
    for (int32_t s = 1; s < 200; ++s) {
      const float t = static_cast<float>(s) / 200.0f;
      const float x = from.x + (to.x - from.x) * t;
      const float z = from.z + (to.z - from.z) * t;
      // Points right on a border may be counted in either cell.
      if (std::fabs(x / 250.0f - std::round(x / 250.0f)) < 1e-3f || std::fabs(z / 250.0f - std::round(z / 250.0f)) < 1e-3f)
        continue;
      // Points within 0.001 of a cell, or 0.25 units, of a border were skipped above, so rounding
      // here cannot pick a neighbour of the cell the walk listed.
      EXPECT_TRUE(listed.count({cellOf(x), cellOf(z)}) == 1) << "point " << x << ", " << z;
    }
  }
}

TEST(FloorF, BothFloorsAgreeWithTheLibraryFloor) {
  // The values include negative fractions, which must go down and not toward zero (-0.5 gives -1),
  // the largest floats that still have a half (8388607.5), and 1e20, which does not fit a 32-bit
  // integer.
  const float values[] = {0.0f,        0.5f,        -0.5f,    1.0f,    -1.0f,      2.5f,       -2.5f,
                          0.999999f,   -0.0000001f, 1234.75f, -1234.25f, 8388607.5f, -8388607.5f, 16777217.0f,
                          1e20f,       -1e20f,      3.0f,     -3.0f,   1e-30f,     -1e-30f};
  for (const float v : values) {
    SCOPED_TRACE(v);
    EXPECT_EQ(FloorF(v), std::floor(v));
    EXPECT_EQ(FloorFFast(v), std::floor(v));
  }
  // Not-a-number never compares equal, even to itself, so it needs isnan in place of EXPECT_EQ.
  EXPECT_TRUE(std::isnan(FloorFFast(std::numeric_limits<float>::quiet_NaN())));
  EXPECT_EQ(FloorFFast(std::numeric_limits<float>::infinity()), std::numeric_limits<float>::infinity());
}

TEST(SegmentTriangleIntersect, CrossesOnlyFromTheFrontWithinTheSegmentAndTheTriangle) {
  // A triangle in the plane y = 0 whose winding faces up: (0, 0, 0), (0, 0, 10), (10, 0, 0).
  const S_VECTOR4 a{0, 0, 0, 1}, b{0, 0, 10, 1}, c{10, 0, 0, 1};
  struct Case {
    const char* pszName;
    S_VECTOR4 from, to;
    bool bHit;
    // wa, wb and wc weight the corners a, b and c to give the crossing point and sum to 1; t is
    // its fraction of the way from the first end to the second.
    float wa, wb, wc, t;
  };
  // The first case crosses at (2, 0, 3): wc = 2/10, wb = 3/10, wa = the remaining 0.5, and t =
  // 5/10. Edges, corners and a segment ending right on the plane count as hits, while one lying in
  // the plane does not.
  const Case cases[] = {
      {"down through the inside", {2, 5, 3, 1}, {2, -5, 3, 1}, true, 0.5f, 0.3f, 0.2f, 0.5f},
      {"up from behind", {2, -5, 3, 1}, {2, 5, 3, 1}, false, 0, 0, 0, 0},
      {"beside the triangle", {8, 5, 8, 1}, {8, -5, 8, 1}, false, 0, 0, 0, 0},
      {"stopping above it", {2, 5, 3, 1}, {2, 1, 3, 1}, false, 0, 0, 0, 0},
      {"starting below it", {2, -1, 3, 1}, {2, -5, 3, 1}, false, 0, 0, 0, 0},
      {"ending on the plane", {2, 4, 3, 1}, {2, 0, 3, 1}, true, 0.5f, 0.3f, 0.2f, 1.0f},
      {"on an edge", {0, 5, 4, 1}, {0, -5, 4, 1}, true, 0.6f, 0.4f, 0.0f, 0.5f},
      {"at a corner", {10, 1, 0, 1}, {10, -1, 0, 1}, true, 0.0f, 0.0f, 1.0f, 0.5f},
      {"slanted", {0, 4, 0, 1}, {4, -4, 4, 1}, true, 0.6f, 0.2f, 0.2f, 0.5f},
      {"along the plane", {1, 0, 1, 1}, {5, 0, 1, 1}, false, 0, 0, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.pszName);
    // No hit can produce -9, so finding it afterwards shows that a miss left the output alone.
    float wa = -9, wb = -9, wc = -9, t = -9;
    const int32_t nHit = SegmentTriangleIntersect(k.from, k.to, a, b, c, &wa, &wb, &wc, &t);
    EXPECT_EQ(nHit, k.bHit ? 1 : 0);
    if (!k.bHit) {
      EXPECT_EQ(wa, -9.0f) << "outputs unwritten";
      continue;
    }
    EXPECT_NEAR(wa, k.wa, 1e-6);
    EXPECT_NEAR(wb, k.wb, 1e-6);
    EXPECT_NEAR(wc, k.wc, 1e-6);
    EXPECT_NEAR(t, k.t, 1e-6);
    float w[3];
    // The second function takes the weights as one array and must give exactly the same weight for
    // b, not just a close one.
    EXPECT_TRUE(IntersectSegmentTriangle(k.from, k.to, a, b, c, w));
    EXPECT_EQ(w[1], wb);
  }
}

}  // namespace
