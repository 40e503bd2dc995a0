// The ground's queries: heights and planes of the height grid, the triangle of the drawn
// mesh under a point, the segment query, moves against no-entry cells, and the battle
// state's ground plane through the registered battle scene.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "battle/services/battle_view_services.h"
#include "tests/support/doubles/view_stage_services_double.h"
#include "tests/view/terrain/landscape_fixture.h"
#include "view/battle_view_services_impl.h"
#include "view/terrain/landscape_patch_indices.h"
#include "view/core/view_stage_services.h"

namespace landscape_test {
namespace {
// A namespace of its own: its file-local names are also its unity batch neighbours'.
namespace landscape_queries_test {

using Terrain::Landscape;
using Terrain::S_LANDSCAPE_PATCH;

constexpr float kCell = 250.0f;

// A height field that is nowhere planar: 100 + 10x + 3z + 7xz on vertex (x, z).
float Bilinear(int32_t x, int32_t z) { return static_cast<float>(100 + 10 * x + 3 * z + 7 * x * z); }

tools::SdfGround BilinearGround(int32_t nCells, int32_t nPatchVerts, int32_t nLevels, uint32_t dwMode = 0) {
  tools::SdfGround g = MakeGround(nCells, nCells, nPatchVerts, nLevels, dwMode);
  for (int32_t z = 0; z < g.VertsZ(); ++z) {
    for (int32_t x = 0; x < g.VertsX(); ++x)
      g.awHeights[static_cast<size_t>(z * g.VertsX() + x)] = static_cast<uint16_t>(Bilinear(x, z));
  }
  return g;
}

S_VECTOR4 At(float x, float z, float y = 0.0f) { return S_VECTOR4{x, y, z, 1.0f}; }

class GroundQueryTest : public LandscapeTest {
 protected:
  // A built near ground; bKeepMarks leaves every patch fully detailed at its two finest
  // levels.
  Landscape* Ground(const tools::SdfGround& g, bool bKeepMarks = false) {
    return LandscapeTest::Ground(g, false, bKeepMarks);
  }
};

// --- heights and planes ------------------------------------------------------------------

// The plane of the cell's standard split through the grid heights (0 past the grid), at
// fractions (fx, fz) of cell (i, k).
float StandardSplit(int32_t i, int32_t k, float fx, float fz, int32_t nCells) {
  auto h = [nCells](int32_t x, int32_t z) {
    return x >= 0 && z >= 0 && x <= nCells && z <= nCells ? Bilinear(x, z) : 0.0f;
  };
  if (fx + fz < 1.0f) return h(i, k) + fx * (h(i + 1, k) - h(i, k)) + fz * (h(i, k + 1) - h(i, k));
  return h(i + 1, k + 1) + (1 - fx) * (h(i, k + 1) - h(i + 1, k + 1)) + (1 - fz) * (h(i + 1, k) - h(i + 1, k + 1));
}

// The other split, from (i, k) to (i + 1, k + 1).
float OtherSplit(int32_t i, int32_t k, float fx, float fz) {
  const float h00 = Bilinear(i, k), h10 = Bilinear(i + 1, k), h01 = Bilinear(i, k + 1), h11 = Bilinear(i + 1, k + 1);
  if (fx - fz > 0.0f) return h00 + fx * (h10 - h00) + fz * (h11 - h10);
  return h00 + fz * (h01 - h00) + fx * (h11 - h01);
}

TEST_F(GroundQueryTest, HeightsAndPlanesOfTheGrid) {
  tools::SdfGround g = BilinearGround(8, 5, 2);
  g.awCellWords[1 * 8 + 1] |= tools::SdfSpecialCode(2);
  g.awCellWords[1 * 8 + 5] |= tools::SdfSpecialCode(3);
  g.awCellWords[3 * 8 + 3] |= tools::SdfSpecialCode(1);
  Landscape* pLand = Ground(g);
  ASSERT_NE(pLand, nullptr);
  enum EQuery { kHeightAt, kGroundPlane };
  struct Row {
    const char* pszName;
    EQuery eQuery;
    float x, z;  // in cells
    bool bAnswers;
    float fHeight;
  };
  const float kDiagonal = 0.25f * Bilinear(3, 3) + 0.75f * Bilinear(2, 4);
  const Row rows[] = {
      {"a vertex's exact height", kHeightAt, 2, 3, true, Bilinear(2, 3)},
      {"the grid's far corner", kHeightAt, 8, 8, true, Bilinear(8, 8)},
      {"on the diagonal (upper triangle)", kHeightAt, 2.25f, 3.75f, true, kDiagonal},
      {"just below the diagonal (lower triangle)", kHeightAt, 2.25f - 1e-4f, 3.75f, true, kDiagonal},
      {"-0.5 cell extrapolates cell 0", kHeightAt, -0.5f, 3.5f, true, StandardSplit(0, 3, -0.5f, 0.5f, 8)},
      {"-1.5 cells is outside", kHeightAt, -1.5f, 3.5f, false, 0},
      {"the last column uses height 0 past the grid", kHeightAt, 8.4f, 2.5f, true, StandardSplit(8, 2, 0.4f, 0.5f, 8)},
      {"past the last column is outside", kHeightAt, 9.01f, 2.0f, false, 0},
      {"a split cell keeps the standard split for heights", kHeightAt, 1.2f, 1.7f, true,
       StandardSplit(1, 1, 0.2f, 0.7f, 8)},
      {"code 2 splits the plane on the other diagonal", kGroundPlane, 1.2f, 1.7f, true, OtherSplit(1, 1, 0.2f, 0.7f)},
      {"code 2, the other half", kGroundPlane, 1.7f, 1.2f, true, OtherSplit(1, 1, 0.7f, 0.2f)},
      {"code 3 too", kGroundPlane, 5.2f, 1.7f, true, OtherSplit(5, 1, 0.2f, 0.7f)},
      {"code 1 keeps the standard split", kGroundPlane, 3.2f, 3.7f, true, StandardSplit(3, 3, 0.2f, 0.7f, 8)},
      {"a plain cell", kGroundPlane, 6.6f, 4.3f, true, StandardSplit(6, 4, 0.6f, 0.3f, 8)},
      {"before the near edges: the border cell's plane at the clamp", kGroundPlane, -20, -20, true, Bilinear(0, 0)},
      {"beyond the far edges: corners past the grid", kGroundPlane, 4000, 4000, true, 0.0f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.pszName);
    const S_VECTOR4 at = At(r.x * kCell, r.z * kCell, 12345.0f);
    float fHeight = -1.0f;
    S_VECTOR4 n{9, 9, 9, 9};
    const bool bAnswer = r.eQuery == kHeightAt ? pLand->GetHeightAt(at, &fHeight) : pLand->GetGroundPlane(at, &fHeight, &n);
    EXPECT_EQ(bAnswer, r.bAnswers);
    EXPECT_NEAR(fHeight, r.fHeight, 0.02f + std::fabs(r.fHeight) * 1e-5f);
    if (r.eQuery == kGroundPlane) {
      EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f, 1e-5f) << "unit normal";
      EXPECT_GT(n.y, 0.0f) << "pointing up";
      EXPECT_EQ(n.w, 0.0f);
    }
  }
  // A position that is not a number is held at the grid's origin; the height query
  // calls it outside.
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  float fHeight = -1.0f;
  S_VECTOR4 n{};
  EXPECT_TRUE(pLand->GetGroundPlane(At(kNaN, kNaN), &fHeight, &n));
  EXPECT_NEAR(fHeight, Bilinear(0, 1) + Bilinear(1, 0) - Bilinear(1, 1), 0.02f);
  EXPECT_FALSE(pLand->GetHeightAt(At(kNaN, 100), &fHeight));
  EXPECT_EQ(fHeight, 0.0f);
  EXPECT_FALSE(pLand->GetHeightAt(At(1e30f, 100), &fHeight));
}

TEST_F(GroundQueryTest, AFlatCellsPlaneIsUpAndTheTriangleNormalsOfTheGridPointDown) {
  Landscape* pFlat = Ground(MakeGround(8, 8, 5, 2));
  ASSERT_NE(pFlat, nullptr);
  float fHeight = 0.0f;
  S_VECTOR4 n{};
  ASSERT_TRUE(pFlat->GetGroundPlane(At(1234, 567), &fHeight, &n));
  EXPECT_EQ(fHeight, 100.0f);
  EXPECT_EQ(n.x, 0.0f);
  EXPECT_EQ(n.y, 1.0f);
  EXPECT_EQ(n.z, 0.0f);
  EXPECT_EQ(n.w, 0.0f);
  const S_VECTOR4 lower = pFlat->GetLowerTriangleNormal(2, 2);
  const S_VECTOR4 upper = pFlat->GetUpperTriangleNormal(2, 2);
  EXPECT_EQ(lower.y, -1.0f);
  EXPECT_EQ(upper.y, -1.0f);
  EXPECT_EQ(pFlat->GetVertexHeight(-1, 0), 0.0f);
  EXPECT_EQ(pFlat->GetVertexHeight(9, 0), 0.0f);
  EXPECT_EQ(pFlat->GetVertexHeight(8, 8), 100.0f);
  const S_VECTOR4 v = pFlat->GetGridVertex(3, 4);
  EXPECT_EQ(v.x, 750.0f);
  EXPECT_EQ(v.y, 100.0f);
  EXPECT_EQ(v.z, 1000.0f);
  EXPECT_EQ(v.w, 1.0f);

  // A far ground drops its cell words once built: the plane query cannot answer.
  bool bLoaded = false;
  Landscape* pFar = Load(tools::BuildSdfFile(MakeGround(8, 8, 5, 2)), true, &bLoaded);
  m_Grounds.push_back(pFar);
  ASSERT_TRUE(bLoaded);
  pFar->BuildPatchBuffers();
  fHeight = -1.0f;
  EXPECT_FALSE(pFar->GetGroundPlane(At(100, 100), &fHeight, &n));
  EXPECT_EQ(fHeight, -1.0f);
}

// --- the triangle of the drawn mesh ------------------------------------------------------

struct STriangle {
  S_VECTOR4 a, b, c;
};

STriangle Triangle(const S_LANDSCAPE_PATCH* pPatch, int32_t x0, int32_t z0, int32_t nLevel, float gx, float gz) {
  STriangle t{};
  EXPECT_TRUE(Terrain::FindPatchTriangle(pPatch, x0, z0, nLevel, gx, gz, &t.a, &t.b, &t.c));
  return t;
}

// Grid-unit corners (x, z) of a triangle.
std::vector<std::pair<float, float>> GridCorners(const STriangle& t) {
  return {{t.a.x / kCell, t.a.z / kCell}, {t.b.x / kCell, t.b.z / kCell}, {t.c.x / kCell, t.c.z / kCell}};
}

bool Contains(const STriangle& t, float gx, float gz) {
  const auto p = GridCorners(t);
  const double d = (p[1].second - p[2].second) * (p[0].first - p[2].first) +
                   (p[2].first - p[1].first) * (p[0].second - p[2].second);
  const double l1 = ((p[1].second - p[2].second) * (gx - p[2].first) + (p[2].first - p[1].first) * (gz - p[2].second)) / d;
  const double l2 = ((p[2].second - p[0].second) * (gx - p[2].first) + (p[0].first - p[2].first) * (gz - p[2].second)) / d;
  return l1 >= -1e-6 && l2 >= -1e-6 && 1 - l1 - l2 >= -1e-6;
}

TEST_F(GroundQueryTest, AnUndividedPatchGivesItsHalfByThePointsPlaceInThePatch) {
  Landscape* pLand = Ground(MakeGround(8, 8, 5, 2));
  ASSERT_NE(pLand, nullptr);
  const S_LANDSCAPE_PATCH* pPatch = pLand->GetPatch(1, 0);  // x0 = 4, z0 = 0
  // u = 1 < v = 3 although gx = 5 > gz = 3: shape 21 (top-left, bottom-left, bottom-right).
  STriangle t = Triangle(pPatch, 4, 0, 1, 5.0f, 3.0f);
  EXPECT_EQ(GridCorners(t), (std::vector<std::pair<float, float>>{{4, 0}, {4, 4}, {8, 4}}));
  EXPECT_EQ(t.a.y, 100.0f);
  EXPECT_EQ(t.a.w, 1.0f);
  // u = 3 > v = 1: shape 20 (bottom-right, top-right, top-left).
  t = Triangle(pPatch, 4, 0, 1, 7.0f, 1.0f);
  EXPECT_EQ(GridCorners(t), (std::vector<std::pair<float, float>>{{8, 4}, {8, 0}, {4, 0}}));
}

TEST_F(GroundQueryTest, PointsOnANodesCentreLinesAreLookedUpLeftAndDown) {
  Landscape* pLand = Ground(BilinearGround(8, 5, 2), true);
  ASSERT_NE(pLand, nullptr);
  const S_LANDSCAPE_PATCH* pPatch = pLand->GetPatch(0, 0);
  auto xs = [](const STriangle& t) { return std::make_pair(std::min({t.a.x, t.b.x, t.c.x}) / kCell, std::max({t.a.x, t.b.x, t.c.x}) / kCell); };
  auto zs = [](const STriangle& t) { return std::make_pair(std::min({t.a.z, t.b.z, t.c.z}) / kCell, std::max({t.a.z, t.b.z, t.c.z}) / kCell); };
  // On the root's vertical centre line (x = 2): a left quadrant.
  EXPECT_EQ(xs(Triangle(pPatch, 0, 0, 1, 2.0f, 0.5f)), std::make_pair(1.0f, 2.0f));
  EXPECT_EQ(xs(Triangle(pPatch, 0, 0, 1, 2.001f, 0.5f)), std::make_pair(2.0f, 3.0f));
  // On its horizontal centre line (z = 2): a bottom quadrant.
  EXPECT_EQ(zs(Triangle(pPatch, 0, 0, 1, 0.5f, 2.0f)), std::make_pair(2.0f, 3.0f));
  EXPECT_EQ(zs(Triangle(pPatch, 0, 0, 1, 0.5f, 1.999f)), std::make_pair(1.0f, 2.0f));
  // On the vertical centre line of the child (1, 1): its bottom-left cell (0, 1); on
  // its horizontal one: its bottom-right cell (1, 1).
  const STriangle t = Triangle(pPatch, 0, 0, 1, 1.0f, 1.5f);
  EXPECT_EQ(xs(t), std::make_pair(0.0f, 1.0f));
  EXPECT_EQ(zs(t), std::make_pair(1.0f, 2.0f));
  EXPECT_EQ(zs(Triangle(pPatch, 0, 0, 1, 1.5f, 1.0f)), std::make_pair(1.0f, 2.0f));
  // Each corner carries its grid height.
  EXPECT_EQ(t.a.y, Bilinear(static_cast<int32_t>(t.a.x / kCell), static_cast<int32_t>(t.a.z / kCell)));
}

TEST_F(GroundQueryTest, HolesStillGiveTheirTriangleAndCornersPastTheHeightGridAreZero) {
  tools::SdfGround g = BilinearGround(6, 5, 2);  // two patches of four cells: the last ones reach past
  g.awCellWords[0 * 6 + 1] &= static_cast<uint16_t>(~tools::kSdfCellDrawn);
  Landscape* pLand = Ground(g, true);
  ASSERT_NE(pLand, nullptr);
  const STriangle hole = Triangle(pLand->GetPatch(0, 0), 0, 0, 1, 1.5f, 0.3f);
  EXPECT_TRUE(Contains(hole, 1.5f, 0.3f));
  const STriangle past = Triangle(pLand->GetPatch(1, 1), 4, 4, 1, 6.5f, 6.5f);
  EXPECT_TRUE(Contains(past, 6.5f, 6.5f));
  for (const S_VECTOR4& v : {past.a, past.b, past.c}) {
    const int32_t x = static_cast<int32_t>(v.x / kCell);
    const int32_t z = static_cast<int32_t>(v.z / kCell);
    EXPECT_EQ(v.y, x <= 6 && z <= 6 ? Bilinear(x, z) : 0.0f) << x << ", " << z;
  }
  // Without a node table nothing is written.
  S_LANDSCAPE_PATCH* pPatch = pLand->GetPatch(0, 0);
  Terrain::S_PATCH_NODE_TABLE* pTable = pPatch->m_pNodeTable;
  pPatch->m_pNodeTable = nullptr;
  S_VECTOR4 a{7, 7, 7, 7}, b = a, c = a;
  EXPECT_FALSE(Terrain::FindPatchTriangle(pPatch, 0, 0, 1, 1.0f, 1.0f, &a, &b, &c));
  EXPECT_FALSE(pLand->FindGroundTriangle(At(250, 250), &a, &b, &c));
  EXPECT_EQ(a.x, 7.0f);
  pPatch->m_pNodeTable = pTable;
}

// The lookup finds, at every level, a triangle the emission draws, and one that holds
// the point: random heights and split cells, with neighbours across patch borders.
TEST_F(GroundQueryTest, TheTriangleFoundIsOneTheMeshDrawsAndHoldsThePoint) {
  std::mt19937 rng(173);
  for (int32_t trial = 0; trial < 4; ++trial) {
    const int32_t n = trial < 2 ? 9 : 17;
    const int32_t L = trial % 2 == 0 ? 3 : 4;
    tools::SdfGround g = MakeGround(2 * (n - 1), 2 * (n - 1), n, L, 1);
    std::uniform_int_distribution<int32_t> height(0, 1 << (L + 1));
    for (uint16_t& h : g.awHeights) h = static_cast<uint16_t>(500 + height(rng) * (rng() % 3 == 0 ? 1 : 0));
    for (uint16_t& w : g.awCellWords) {
      if (rng() % 7 == 0) w |= tools::SdfSpecialCode(2);
    }
    Landscape* pLand = Ground(g);
    ASSERT_NE(pLand, nullptr);
    for (int32_t nLevel = 0; nLevel < L; ++nLevel) {
      for (int32_t r = 0; r < 2; ++r) {
        for (int32_t c = 0; c < 2; ++c) {
          S_LANDSCAPE_PATCH* pPatch = pLand->GetPatch(c, r);
          const int32_t x0 = c * (n - 1), z0 = r * (n - 1);
          Terrain::RebuildPatchIndexLists(pPatch, x0, z0, nLevel);
          const std::vector<uint16_t> list =
              ReadIndices(pPatch->m_pGroupIndex[0][pPatch->m_nIndexSel], pPatch->m_nGroupIndexCount[0]);
          std::set<std::tuple<int32_t, int32_t, int32_t>> drawn;
          for (size_t i = 0; i + 2 < list.size(); i += 3) drawn.insert({list[i], list[i + 1], list[i + 2]});
          std::uniform_real_distribution<float> in(0.0f, static_cast<float>(n - 1));
          for (int32_t s = 0; s < 60; ++s) {
            const float gx = static_cast<float>(x0) + (s < 4 ? static_cast<float>((n - 1) / 2) : in(rng));
            const float gz = static_cast<float>(z0) + (s % 2 == 0 ? static_cast<float>((n - 1) / 2) : in(rng));
            const STriangle t = Triangle(pPatch, x0, z0, nLevel, gx, gz);
            auto local = [&](const S_VECTOR4& v) {
              return static_cast<int32_t>(v.z / kCell - static_cast<float>(z0)) * n +
                     static_cast<int32_t>(v.x / kCell - static_cast<float>(x0));
            };
            SCOPED_TRACE("trial " + std::to_string(trial) + " level " + std::to_string(nLevel) + " point " +
                         std::to_string(gx) + ", " + std::to_string(gz));
            EXPECT_TRUE(drawn.count({local(t.a), local(t.b), local(t.c)}) == 1) << "not a drawn triangle";
            EXPECT_TRUE(Contains(t, gx, gz));
          }
        }
      }
    }
  }
}

// --- the segment query ---------------------------------------------------------------------

TEST_F(GroundQueryTest, ASegmentMeetsTheDrawnGroundWhereTheHeightQueryPutsIt) {
  tools::SdfGround g = BilinearGround(8, 5, 2);
  g.awCellWords[2 * 8 + 6] |= tools::SdfSpecialCode(2);
  // Fully detailed: away from the ground's outer border the finest mesh is the grid's
  // own split.
  Landscape* pLand = Ground(g, true);
  ASSERT_NE(pLand, nullptr);
  for (const auto& [x, z] : std::vector<std::pair<float, float>>{{310, 420}, {1010, 1900}, {1260, 760}, {250, 250}}) {
    SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(z));
    float fHeight = 0.0f;
    ASSERT_TRUE(pLand->GetHeightAt(At(x, z), &fHeight));
    S_VECTOR4 point{}, normal{};
    ASSERT_TRUE(pLand->IntersectSegmentWithLandscape(At(x, z, 5000.0f), At(x, z, -100.0f), &point, &normal));
    EXPECT_NEAR(point.y, fHeight, 0.02f);
    EXPECT_NEAR(point.x, x, 0.01f);
    EXPECT_NEAR(point.z, z, 0.01f);
    EXPECT_EQ(point.w, 1.0f);
    float fPlane = 0.0f;
    S_VECTOR4 up{};
    ASSERT_TRUE(pLand->GetGroundPlane(At(x, z), &fPlane, &up));
    EXPECT_NEAR(normal.x, up.x, 1e-5f);
    EXPECT_NEAR(normal.y, up.y, 1e-5f);
    EXPECT_NEAR(normal.z, up.z, 1e-5f);
    EXPECT_EQ(normal.w, 0.0f);
  }
  // A slanted segment inside one cell crosses on the triangle that holds the crossing.
  S_VECTOR4 point{}, normal{};
  ASSERT_TRUE(pLand->IntersectSegmentWithLandscape(At(1030, 1030, 600.0f), At(1220, 1200, -50.0f), &point, &normal));
  float fHeight = 0.0f;
  ASSERT_TRUE(pLand->GetHeightAt(point, &fHeight));
  EXPECT_NEAR(point.y, fHeight, 0.05f);
  // From below nothing is met; nor by a segment above the ground.
  EXPECT_FALSE(pLand->IntersectSegmentWithLandscape(At(310, 420, -100.0f), At(310, 420, 5000.0f), &point, &normal));
  EXPECT_FALSE(pLand->IntersectSegmentWithLandscape(At(310, 420, 5000.0f), At(1500, 420, 4000.0f), &point, &normal));
  // A split cell is drawn on its other diagonal: the hit follows the mesh, not the
  // height grid's standard split.
  ASSERT_TRUE(pLand->IntersectSegmentWithLandscape(At(6.2f * kCell, 2.7f * kCell, 5000.0f),
                                                   At(6.2f * kCell, 2.7f * kCell, -100.0f), &point, &normal));
  EXPECT_NEAR(point.y, OtherSplit(6, 2, 0.2f, 0.7f), 0.02f);
}

TEST_F(GroundQueryTest, HeightsPastTwelveBitsAreAnsweredInFull) {
  // The ground of the tests above raised by 60,000: every query answers the height of
  // the grid, not the 12 bits the drawn vertex keeps.
  constexpr float kRaise = 60000.0f;
  tools::SdfGround g = BilinearGround(8, 5, 2);
  for (uint16_t& w : g.awHeights) w = static_cast<uint16_t>(w + 60000);
  Landscape* pLand = Ground(g, true);
  ASSERT_NE(pLand, nullptr);
  ASSERT_NE(pLand->GetPatch(0, 0), nullptr) << "not loaded";
  for (const auto& [x, z] : std::vector<std::pair<float, float>>{{310, 420}, {1010, 1900}, {1260, 760}}) {
    SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(z));
    const int32_t i = static_cast<int32_t>(x / kCell);
    const int32_t k = static_cast<int32_t>(z / kCell);
    const float fExpected = kRaise + StandardSplit(i, k, x / kCell - static_cast<float>(i),
                                                   z / kCell - static_cast<float>(k), 8);
    float fHeight = 0.0f;
    ASSERT_TRUE(pLand->GetHeightAt(At(x, z), &fHeight));
    EXPECT_NEAR(fHeight, fExpected, 0.05f);
    float fPlane = 0.0f;
    S_VECTOR4 up{};
    ASSERT_TRUE(pLand->GetGroundPlane(At(x, z), &fPlane, &up));
    EXPECT_NEAR(fPlane, fExpected, 0.05f);
    S_VECTOR4 point{}, normal{};
    ASSERT_TRUE(pLand->IntersectSegmentWithLandscape(At(x, z, 70000.0f), At(x, z, 100.0f), &point, &normal));
    EXPECT_NEAR(point.y, fExpected, 0.05f);
  }
}

// Without detail levels a patch's mesh is its two undivided triangles.
TEST_F(GroundQueryTest, AGroundWithoutLevelsIsMetOnItsUndividedPatches) {
  for (const uint32_t dwMode : {0u, 1u}) {
    SCOPED_TRACE(dwMode == 0 ? "window mode" : "distance mode");
    tools::SdfGround g = MakeGround(8, 8, 5, 0, dwMode);
    g.awHeights = tools::SdfRampHeights(9, 9, 100, 8);
    Landscape* pLand = Ground(g);
    ASSERT_NE(pLand, nullptr);
    ASSERT_NE(pLand->GetPatch(0, 0), nullptr) << "not loaded";
    S_VECTOR4 a{}, b{}, c{};
    // (1.2, 2.1) cells into patch (0, 1): its second half, TL (0, 4), BL (0, 8), BR (4, 8).
    ASSERT_TRUE(pLand->FindGroundTriangle(At(1.2f * kCell, 6.1f * kCell), &a, &b, &c));
    EXPECT_EQ(a.x, 0.0f);
    EXPECT_EQ(a.z, 4.0f * kCell);
    EXPECT_EQ(c.x, 4.0f * kCell);
    EXPECT_EQ(c.z, 8.0f * kCell);
    EXPECT_EQ(c.y, 100.0f + 8.0f * 4.0f);
    // A ramp is planar, so the undivided patches meet the segment on the grid's height.
    S_VECTOR4 point{}, normal{};
    ASSERT_TRUE(pLand->IntersectSegmentWithLandscape(At(310, 1275, 1000.0f), At(310, 1275, -100.0f), &point, &normal));
    EXPECT_NEAR(point.y, 100.0f + 8.0f * 310.0f / kCell, 0.01f);
    DestroyGrounds();
  }
}

TEST_F(GroundQueryTest, TheSegmentQueryLooksAtTheFirstTenCellsOnly) {
  Landscape* pLand = Ground(MakeGround(16, 16, 5, 2), true);
  ASSERT_NE(pLand, nullptr);
  S_VECTOR4 point{7, 7, 7, 7}, normal = point;
  // Sinking from 1000 to 50 over 16 cells: the ground at 100 is crossed in cell 15.
  EXPECT_FALSE(pLand->IntersectSegmentWithLandscape(At(10, 125, 1000.0f), At(3990, 125, 50.0f), &point, &normal));
  EXPECT_EQ(point.x, 7.0f) << "nothing written";
  // The same slope crossing in cell 3.
  ASSERT_TRUE(pLand->IntersectSegmentWithLandscape(At(10, 125, 300.0f), At(1500, 125, 50.0f), &point, &normal));
  EXPECT_NEAR(point.y, 100.0f, 1e-3f);
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(pLand->IntersectSegmentWithLandscape(At(kNaN, 125, 300.0f), At(1500, 125, 50.0f), &point, &normal));
  EXPECT_FALSE(pLand->IntersectSegmentWithLandscape(At(10, 125, 300.0f), At(kNaN, 125, 50.0f), &point, &normal));
}

// --- moves against no-entry cells ---------------------------------------------------------

class CNoEntryDouble final : public CViewStageServicesDouble {
 public:
  struct SCall {
    bool bNeighbour;
    int32_t x, z;
    S_CELL_MOVE move;  // as it came in
    bool bAlternative;
    bool operator==(const std::tuple<bool, int32_t, int32_t>& t) const {
      return std::tie(bNeighbour, x, z) == t;
    }
  };
  bool TestCellWall(int32_t x, int32_t z, S_CELL_MOVE* pMove, bool bAlt) override { return Test(false, x, z, pMove, bAlt); }
  bool TestNeighbourCellWall(int32_t x, int32_t z, S_CELL_MOVE* pMove, bool bAlt) override {
    return Test(true, x, z, pMove, bAlt);
  }
  std::vector<std::tuple<bool, int32_t, int32_t>> Cells() const {
    std::vector<std::tuple<bool, int32_t, int32_t>> out;
    for (const SCall& c : m_Calls) out.emplace_back(c.bNeighbour, c.x, c.z);
    return out;
  }

  std::vector<SCall> m_Calls;
  // The wall of a cell: changes the record on a hit.
  std::function<bool(bool bNeighbour, int32_t x, int32_t z, S_CELL_MOVE* pMove)> m_Wall;

 private:
  bool Test(bool bNeighbour, int32_t x, int32_t z, S_CELL_MOVE* pMove, bool bAlt) {
    m_Calls.push_back({bNeighbour, x, z, *pMove, bAlt});
    return m_Wall && m_Wall(bNeighbour, x, z, pMove);
  }
};

class CellMoveTest : public GroundQueryTest {
 protected:
  void SetUp() override {
    GroundQueryTest::SetUp();
    m_pLand = Ground(MakeGround(8, 8, 5, 2));
    RegisterViewStageServices(&m_Stage);
  }
  void TearDown() override {
    RegisterViewStageServices(nullptr);
    GroundQueryTest::TearDown();
  }
  bool Move(S_VECTOR4 from, S_VECTOR4 to, float fRadius, bool bAlternative = false) {
    return m_pLand->ClipMoveToCellWalls(from, to, &m_vOut, &m_vWall, fRadius, bAlternative);
  }
  static constexpr bool kOwn = false;
  static constexpr bool kNeighbour = true;
  Landscape* m_pLand = nullptr;
  CNoEntryDouble m_Stage;
  S_VECTOR4 m_vOut{-1, -1, -1, -1};
  S_VECTOR4 m_vWall{-1, -1, -1, -1};
};

using Cells = std::vector<std::tuple<bool, int32_t, int32_t>>;

TEST_F(CellMoveTest, WhichCellsAreTestedInWhichOrder) {
  struct Case {
    const char* pszName;
    S_VECTOR4 from, to;
    float fRadius;
    Cells cells;
  };
  const Case cases[] = {
      {"a vertical move is no move", At(1100, 1100), At(1100, 1100, 500.0f), 30, {}},
      {"parts below 0.1 on both axes are no move", At(1100, 1100), At(1100.09f, 1099.95f), 30, {}},
      {"a move inside one cell", At(1100, 1100), At(1150, 1120), 30, {{kOwn, 4, 4}}},
      {"x below 0.1 is zeroed: the radius is taken off x", At(1100, 1100), At(1100.05f, 1400), 30,
       {{kOwn, 4, 4}, {kNeighbour, 4, 5}}},
      {"the radius pushes the end cell along the move", At(1100, 1100), At(1230, 1100), 30,
       {{kOwn, 4, 4}, {kNeighbour, 5, 4}}},
      {"the border cell holds moves beyond the grid", At(1875, 1100), At(2375, 1100), 30,
       {{kOwn, 7, 4}, {kNeighbour, 8, 4}}},
      {"and moves before it", At(100, 1100), At(-300, 1100), 30, {{kOwn, 0, 4}}},
      {"far beyond the grid", At(1875, 1100), At(1e9f, 1100), 30, {{kOwn, 7, 4}, {kNeighbour, 8, 4}}},
      {"a diagonal move: own, then (sx, ez), (ex, sz), (ex, ez)", At(1100, 1100), At(1400, 1400), 30,
       {{kOwn, 4, 4}, {kNeighbour, 4, 5}, {kNeighbour, 5, 4}, {kNeighbour, 5, 5}}},
      {"a diagonal move back", At(1100, 1100), At(800, 900), 30,
       {{kOwn, 4, 4}, {kNeighbour, 4, 3}, {kNeighbour, 3, 4}, {kNeighbour, 3, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    m_Stage.m_Calls.clear();
    EXPECT_FALSE(Move(c.from, c.to, c.fRadius));
    EXPECT_EQ(m_Stage.Cells(), c.cells);
    EXPECT_EQ(m_vOut.x, -1.0f) << "nothing written without a hit";
    EXPECT_EQ(m_vWall.x, -1.0f);
  }
  // The record handed to the walls: zeroed small x, no vertical part, unit direction.
  m_Stage.m_Calls.clear();
  Move(At(1100, 1100, 7.0f), At(1100.05f, 1400, 50.0f), 30, true);
  ASSERT_FALSE(m_Stage.m_Calls.empty());
  const S_CELL_MOVE& move = m_Stage.m_Calls[0].move;
  EXPECT_EQ(move.vMove.x, 0.0f);
  EXPECT_EQ(move.vMove.y, 0.0f);
  EXPECT_EQ(move.vMove.z, 300.0f);
  EXPECT_EQ(move.vDirection.z, 1.0f);
  EXPECT_EQ(move.fRadius, 30.0f);
  EXPECT_TRUE(m_Stage.m_Calls[0].bAlternative);
}

TEST_F(CellMoveTest, HitsClipTheMoveAndEachLaterTestStartsFromTheClippedEnd) {
  // A wall of cell (5, 4) halves the move and names the wall +x.
  m_Stage.m_Wall = [](bool bNeighbour, int32_t x, int32_t z, S_CELL_MOVE* pMove) {
    if (!bNeighbour || x != 5 || z != 4) return false;
    pMove->vMove.x *= 0.5f;
    pMove->vMove.z *= 0.5f;
    pMove->vWall = S_VECTOR4{1, 0, 0, 0};
    return true;
  };
  ASSERT_TRUE(Move(At(1100, 1100), At(1400, 1400, 33.0f), 30));
  EXPECT_EQ(m_Stage.Cells(), (Cells{{kOwn, 4, 4}, {kNeighbour, 4, 5}, {kNeighbour, 5, 4}, {kNeighbour, 5, 5}}));
  // The corner cell sees the move from the start to the clipped end.
  const S_CELL_MOVE& last = m_Stage.m_Calls.back().move;
  EXPECT_EQ(last.vStart.x, 1100.0f);
  EXPECT_EQ(last.vMove.x, 150.0f);
  EXPECT_EQ(last.vMove.z, 150.0f);
  EXPECT_EQ(m_vOut.x, 1250.0f);
  EXPECT_EQ(m_vOut.y, 33.0f);
  EXPECT_EQ(m_vOut.z, 1250.0f);
  EXPECT_EQ(m_vOut.w, 1.0f);
  EXPECT_EQ(m_vWall.x, 1.0f);

  // A stopping hit in the own cell leaves the body where it was (at the new height).
  m_Stage.m_Calls.clear();
  m_Stage.m_Wall = [](bool bNeighbour, int32_t, int32_t, S_CELL_MOVE* pMove) {
    if (bNeighbour) return false;
    pMove->dwStopped = 1;
    pMove->vMove = S_VECTOR4{0, 0, 0, 0};
    pMove->vWall = S_VECTOR4{0, 0, -1, 0};
    return true;
  };
  ASSERT_TRUE(Move(At(1100, 1100), At(1150, 1130, 9.0f), 10));
  EXPECT_EQ(m_Stage.Cells(), (Cells{{kOwn, 4, 4}}));
  EXPECT_EQ(m_vOut.x, 1100.0f);
  EXPECT_EQ(m_vOut.y, 9.0f);
  EXPECT_EQ(m_vOut.z, 1100.0f);
  EXPECT_EQ(m_vWall.z, -1.0f);

  // An own-cell hit that slides the body out of its cell tests the new end cell once.
  m_Stage.m_Calls.clear();
  m_Stage.m_Wall = [](bool bNeighbour, int32_t, int32_t, S_CELL_MOVE* pMove) {
    if (bNeighbour) return false;
    pMove->vMove = S_VECTOR4{200, 0, 0, 0};
    pMove->vWall = S_VECTOR4{0, 0, 1, 0};
    return true;
  };
  ASSERT_TRUE(Move(At(1100, 1100), At(1150, 1100), 10));
  EXPECT_EQ(m_Stage.Cells(), (Cells{{kOwn, 4, 4}, {kNeighbour, 5, 4}}));
  EXPECT_EQ(m_Stage.m_Calls[1].move.vMove.x, 200.0f) << "rebuilt from the start to the slid end";
  EXPECT_EQ(m_vOut.x, 1300.0f);
  EXPECT_EQ(m_vWall.z, 1.0f);
}

TEST_F(CellMoveTest, WithoutTheStageNoWallIsMet) {
  RegisterViewStageServices(nullptr);
  EXPECT_FALSE(Move(At(1100, 1100), At(1400, 1400), 30));
  EXPECT_FALSE(IsStageShadowOn());
}

// --- the battle state's ground plane ---------------------------------------------------

TEST_F(GroundQueryTest, TheBattleStateAsksTheNearGroundThroughTheRegisteredScene) {
  RegisterBattleSceneServices();
  const float vAt[4] = {6.6f * kCell, 0.0f, 4.3f * kCell, 1.0f};
  float fHeight = -1.0f;
  float vNormal[4] = {9, 9, 9, 9};
  EXPECT_FALSE(GetGroundPlane(vAt, &fHeight, vNormal)) << "no near ground yet";
  EXPECT_EQ(fHeight, -1.0f);
  g_pLandscape = Ground(BilinearGround(8, 5, 2));
  ASSERT_NE(g_pLandscape, nullptr);
  ASSERT_TRUE(GetGroundPlane(vAt, &fHeight, vNormal));
  float fExpected = 0.0f;
  S_VECTOR4 n{};
  ASSERT_TRUE(g_pLandscape->GetGroundPlane(At(vAt[0], vAt[2]), &fExpected, &n));
  EXPECT_EQ(fHeight, fExpected);
  EXPECT_EQ(vNormal[1], n.y);
  EXPECT_EQ(vNormal[3], 0.0f);
  g_pLandscape = nullptr;
  RegisterBattleViewServices(nullptr);
}

}  // namespace landscape_queries_test
}  // namespace
}  // namespace landscape_test
