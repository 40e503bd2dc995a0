#include "engine/scene/cloth/cloth_strip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine/scene/cloth/cloth_object.h"
#include "tools/engine/m1g_builder.h"

namespace zeb2 {
namespace {

// A sheet record over the builder's arrays (the arrays must outlive it).
S_CLOTH_SHEET SheetOver(const tools::M1gSheet& s) {
  S_CLOTH_SHEET sheet{};
  sheet.rec = s.rec;
  sheet.rec.dwParticleCount = static_cast<uint32_t>(s.restPositions.size());
  sheet.rec.dwPinnedCount = static_cast<uint32_t>(s.skins.size());
  sheet.rec.dwVStripCount = static_cast<uint32_t>(s.vStrips.size());
  sheet.rec.dwUStripCount = static_cast<uint32_t>(s.uStrips.size());
  sheet.pRestPositions = s.restPositions.data();
  sheet.pNeighbours = s.neighbours.data();
  sheet.pSkins = s.skins.data();
  static thread_local std::vector<uint32_t> starts;
  starts = s.vStrips;
  starts.insert(starts.end(), s.uStrips.begin(), s.uStrips.end());
  sheet.pdwStripStarts = starts.data();
  return sheet;
}

// A strip over particles 0..n along a line, built by hand.
struct StripBuffer {
  std::vector<uint8_t> bytes;
  S_CLOTH_STRIP* Strip() { return reinterpret_cast<S_CLOTH_STRIP*>(bytes.data()); }
};

StripBuffer LineStrip(uint32_t dwLinks, float fRest, uint32_t dwFlags) {
  StripBuffer b;
  b.bytes.resize(sizeof(S_CLOTH_STRIP) + dwLinks * sizeof(S_CLOTH_STRIP_LINK));
  S_CLOTH_STRIP* s = b.Strip();
  s->dwLinkCount = dwLinks;
  s->dwFlags = dwFlags;
  s->dwEnd = dwLinks;
  for (uint32_t k = 0; k < dwLinks; ++k) ClothStripLinks(s)[k] = S_CLOTH_STRIP_LINK{{}, 0.0f, fRest, 0.0f, k};
  return b;
}

std::vector<S_VECTOR4> Points(std::initializer_list<float> xs) {
  std::vector<S_VECTOR4> v;
  for (float x : xs) v.push_back({x, 0, 0, 1});
  return v;
}

float Dist(const S_VECTOR4& a, const S_VECTOR4& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// --- tridiagonal solve ------------------------------------------------------------------------

TEST(ClothTridiagonal, MatchesADenseSolveOnDiagonallyDominantSystems) {
  std::mt19937 rng(12345);
  std::uniform_real_distribution<double> off(-1.0, 1.0);
  std::uniform_real_distribution<double> rhs(-10.0, 10.0);
  for (uint32_t n = 1; n <= 24; ++n) {
    for (int trial = 0; trial < 20; ++trial) {
      std::vector<S_CLOTH_TRIDIAGONAL_ROW> rows(n);
      std::vector<double> a(n * n, 0.0), b(n);
      for (uint32_t k = 0; k < n; ++k) {
        const double sub = k > 0 ? off(rng) : 0.0;
        const double sup = k + 1 < n ? off(rng) : 0.0;
        const double diag = std::fabs(sub) + std::fabs(sup) + 0.5 + std::fabs(off(rng));
        rows[k] = {static_cast<float>(sub), static_cast<float>(diag), static_cast<float>(sup),
                   static_cast<float>(rhs(rng))};
        if (k > 0) a[k * n + k - 1] = rows[k].fSub;
        a[k * n + k] = rows[k].fDiag;
        if (k + 1 < n) a[k * n + k + 1] = rows[k].fSuper;
        b[k] = rows[k].fRhs;
      }
      // Gaussian elimination with partial pivoting on the dense matrix.
      for (uint32_t c = 0; c < n; ++c) {
        uint32_t p = c;
        for (uint32_t r = c + 1; r < n; ++r) {
          if (std::fabs(a[r * n + c]) > std::fabs(a[p * n + c])) p = r;
        }
        for (uint32_t j = 0; j < n; ++j) std::swap(a[c * n + j], a[p * n + j]);
        std::swap(b[c], b[p]);
        for (uint32_t r = c + 1; r < n; ++r) {
          const double f = a[r * n + c] / a[c * n + c];
          for (uint32_t j = c; j < n; ++j) a[r * n + j] -= f * a[c * n + j];
          b[r] -= f * b[c];
        }
      }
      std::vector<double> x(n);
      for (uint32_t r = n; r-- > 0;) {
        double s = b[r];
        for (uint32_t j = r + 1; j < n; ++j) s -= a[r * n + j] * x[j];
        x[r] = s / a[r * n + r];
      }
      SolveTridiagonal(rows.data(), n);
      for (uint32_t k = 0; k < n; ++k) {
        EXPECT_NEAR(rows[k].fRhs, x[k], 1e-4 * (1.0 + std::fabs(x[k]))) << "n " << n << " row " << k;
      }
    }
  }
}

TEST(ClothTridiagonal, AVanishingPivotGivesFiniteValues) {
  // Two collinear links between fixed ends: the second pivot is 1 - 1 = 0.
  S_CLOTH_TRIDIAGONAL_ROW rows[2] = {{0, 1, -1, 0.5f}, {-1, 1, 0, 0.25f}};
  SolveTridiagonal(rows, 2);
  EXPECT_TRUE(std::isfinite(rows[0].fRhs));
  EXPECT_TRUE(std::isfinite(rows[1].fRhs));
  EXPECT_EQ(rows[1].fRhs, 0.0f);
  EXPECT_FLOAT_EQ(rows[0].fRhs, 0.5f);
}

// --- strips ---------------------------------------------------------------------------------------

TEST(ClothStrip, AnUnstretchedStraightStripChangesNothing) {
  for (uint32_t dwFlags : {0u, 1u, 2u, 3u}) {
    SCOPED_TRACE(dwFlags);
    StripBuffer b = LineStrip(3, 2.0f, dwFlags);
    std::vector<S_VECTOR4> x = Points({0, 2, 4, 6});
    std::vector<S_VECTOR4> v = {{1, 3, 0, 0}, {1, 3, 0, 0}, {1, 3, 0, 0}, {1, 3, 0, 0}};
    const std::vector<S_VECTOR4> x0 = x, v0 = v;
    S_CLOTH_TRIDIAGONAL_ROW rows[3];
    ClothStripMeasure(b.Strip(), x.data());
    ClothStripProjectPositions(b.Strip(), x.data(), rows);
    for (const S_CLOTH_TRIDIAGONAL_ROW& r : rows) EXPECT_EQ(r.fRhs, 0.0f);  // every λ is 0
    ClothStripProjectVelocities(b.Strip(), v.data(), rows);
    ClothStripClampStretch(b.Strip(), x.data(), 0.1f);
    EXPECT_EQ(std::memcmp(x.data(), x0.data(), x.size() * sizeof(S_VECTOR4)), 0);
    EXPECT_EQ(std::memcmp(v.data(), v0.data(), v.size() * sizeof(S_VECTOR4)), 0);
  }
}

TEST(ClothStrip, PositionProjectionRestoresRestLengthsToFirstOrder) {
  struct Case {
    uint32_t dwLinks;
    uint32_t dwFlags;
  };
  for (const Case& c : {Case{1, 0}, Case{1, 1}, Case{1, 2}, Case{3, 0}, Case{3, 1}, Case{3, 2}, Case{4, 3}}) {
    SCOPED_TRACE(testing::Message() << c.dwLinks << " links, flags " << c.dwFlags);
    StripBuffer b = LineStrip(c.dwLinks, 2.0f, c.dwFlags);
    // Along a line the projection is exact; a slight stretch in every link (fixed ends
    // at both sides leave room: the inner links are shortened, the ends stay).
    std::vector<S_VECTOR4> x;
    for (uint32_t i = 0; i <= c.dwLinks; ++i) x.push_back({2.0f * i + (i % 2 ? 0.1f : -0.05f), 0, 0, 1});
    if (c.dwFlags == 3) {
      x.front().x = 0.0f;
      x.back().x = 2.0f * c.dwLinks;
    }
    const std::vector<S_VECTOR4> x0 = x;
    std::vector<S_CLOTH_TRIDIAGONAL_ROW> rows(c.dwLinks);
    ClothStripMeasure(b.Strip(), x.data());
    ClothStripProjectPositions(b.Strip(), x.data(), rows.data());
    for (uint32_t k = 0; k < c.dwLinks; ++k) EXPECT_NEAR(Dist(x[k], x[k + 1]), 2.0f, 1e-4f) << "link " << k;
    if (c.dwFlags & 1) {
      EXPECT_EQ(x.front().x, x0.front().x);
    }
    if (c.dwFlags & 2) {
      EXPECT_EQ(x.back().x, x0.back().x);
    }
  }
}

TEST(ClothStrip, BothEndsFixedMoveOnlyTheInnerParticles) {
  // One link between fixed ends: nothing moves at all.
  {
    StripBuffer b = LineStrip(1, 2.0f, 3);
    std::vector<S_VECTOR4> x = Points({0, 3});
    std::vector<S_VECTOR4> v = {{0, 0, 0, 0}, {5, 0, 0, 0}};
    S_CLOTH_TRIDIAGONAL_ROW row;
    ClothStripMeasure(b.Strip(), x.data());
    ClothStripProjectPositions(b.Strip(), x.data(), &row);
    ClothStripProjectVelocities(b.Strip(), v.data(), &row);
    ClothStripClampStretch(b.Strip(), x.data(), 0.1f);
    EXPECT_EQ(x[0].x, 0.0f);
    EXPECT_EQ(x[1].x, 3.0f);
    EXPECT_EQ(v[1].x, 5.0f);
  }
  // A bent strip of three links: the pinned ends stay, the middle particles move, and
  // the clamp does not drag the pinned end.
  StripBuffer b = LineStrip(3, 2.0f, 3);
  std::vector<S_VECTOR4> x = {{0, 0, 0, 1}, {2.5f, 1, 0, 1}, {4.5f, 1, 0, 1}, {6, 0, 0, 1}};
  std::vector<S_VECTOR4> v = {{0, 0, 0, 0}, {0, 2, 0, 0}, {0, -2, 0, 0}, {0, 0, 0, 0}};
  std::vector<S_CLOTH_TRIDIAGONAL_ROW> rows(3);
  ClothStripMeasure(b.Strip(), x.data());
  ClothStripProjectPositions(b.Strip(), x.data(), rows.data());
  ClothStripMeasure(b.Strip(), x.data());
  ClothStripProjectVelocities(b.Strip(), v.data(), rows.data());
  ClothStripClampStretch(b.Strip(), x.data(), 0.1f);
  EXPECT_EQ(x[0].x, 0.0f);
  EXPECT_EQ(x[0].y, 0.0f);
  EXPECT_EQ(x[3].x, 6.0f);
  EXPECT_EQ(x[3].y, 0.0f);
  EXPECT_EQ(v[0].x, 0.0f);
  EXPECT_EQ(v[3].y, 0.0f);
  EXPECT_NE(x[1].x, 2.5f);
  for (const S_VECTOR4& p : x) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST(ClothStrip, VelocityProjectionRemovesRelativeVelocityAlongLinks) {
  StripBuffer b = LineStrip(3, 2.0f, 1);
  std::vector<S_VECTOR4> x = Points({0, 2, 4, 6});
  std::vector<S_VECTOR4> v = {{0, 0, 0, 0}, {1, 2, 0, 0}, {-3, 0, 0, 0}, {4, 1, 0, 0}};
  std::vector<S_CLOTH_TRIDIAGONAL_ROW> rows(3);
  ClothStripMeasure(b.Strip(), x.data());
  ClothStripProjectVelocities(b.Strip(), v.data(), rows.data());
  for (uint32_t k = 0; k < 3; ++k) EXPECT_NEAR(v[k + 1].x - v[k].x, 0.0f, 1e-5f);
  EXPECT_EQ(v[0].x, 0.0f);  // fixed start
  EXPECT_EQ(v[1].y, 2.0f);  // across the links untouched
  EXPECT_EQ(v[3].y, 1.0f);
}

TEST(ClothStrip, StretchBeyondTheLimitIsClampedFromThatLinkOn) {
  struct Case {
    float fSecond;  // length of link 1 (rest 10)
    bool bClamped;
  };
  for (const Case& c : {Case{11.0f, false}, Case{11.05f, true}}) {
    SCOPED_TRACE(c.fSecond);
    StripBuffer b = LineStrip(3, 10.0f, 1);
    std::vector<S_VECTOR4> x = Points({0, 10.5f, 10.5f + c.fSecond, 10.5f + c.fSecond + 10.6f});
    ClothStripMeasure(b.Strip(), x.data());
    ClothStripClampStretch(b.Strip(), x.data(), 0.1f);
    EXPECT_EQ(x[1].x, 10.5f);  // 5 % stays
    if (c.bClamped) {
      EXPECT_FLOAT_EQ(x[2].x, 20.5f);
      EXPECT_FLOAT_EQ(x[3].x, 30.5f);  // every later link at rest length too
    } else {
      EXPECT_EQ(x[2].x, 21.5f);
      EXPECT_FLOAT_EQ(x[3].x, 32.1f);
    }
    for (const S_VECTOR4& p : x) EXPECT_EQ(p.w, 1.0f);
  }
}

TEST(ClothStrip, CoincidentParticlesKeepTheRawDifference) {
  StripBuffer b = LineStrip(1, 1.0f, 0);
  std::vector<S_VECTOR4> x = {{1, 1, 1, 1}, {1.0005f, 1, 1, 1}};
  ClothStripMeasure(b.Strip(), x.data());
  const S_CLOTH_STRIP_LINK& link = ClothStripLinks(b.Strip())[0];
  EXPECT_NEAR(link.vDirection.x, 0.0005f, 1e-7f);
  EXPECT_NEAR(link.fStretch, 0.0005f * 0.0005f - 1.0f, 1e-6f);
}

TEST(ClothStrip, BuildingFollowsTheLinksAndStopsOnALoop) {
  tools::M1gSheet grid = tools::MakeM1gSheetGrid(3, 4, 2.0f, 1, 0);
  S_CLOTH_SHEET sheet = SheetOver(grid);
  uint32_t dwLongest = 0;
  const size_t nV = ClothStripBytes(sheet, true, &dwLongest);
  const size_t nU = ClothStripBytes(sheet, false, &dwLongest);
  EXPECT_EQ(dwLongest, 3u);
  // Three columns of three links, three rows of two links.
  EXPECT_EQ(nV, 3 * (16 + 3 * 32u));
  EXPECT_EQ(nU, 3 * (16 + 2 * 32u));
  std::vector<uint8_t> bytes(nV + nU);
  auto* pStrips = reinterpret_cast<S_CLOTH_STRIP*>(bytes.data());
  S_CLOTH_STRIP* pEnd = ClothBuildStrips(pStrips, sheet, true);
  pEnd = ClothBuildStrips(pEnd, sheet, false);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(pEnd), bytes.data() + bytes.size());
  EXPECT_EQ(pStrips->dwFlags, S_CLOTH_STRIP::kFirstFixed);
  EXPECT_EQ(pStrips->dwEnd, 9u);
  EXPECT_EQ(ClothStripLinks(pStrips)[1].dwFirst, 3u);
  EXPECT_EQ(ClothStripLinks(pStrips)[1].fRest, 2.0f);

  // A table whose next-V links run in a circle: the walk ends after the particle count.
  grid.neighbours[9].nNextV = 0;
  sheet = SheetOver(grid);
  dwLongest = 0;
  ClothStripBytes(sheet, true, &dwLongest);
  EXPECT_EQ(dwLongest, 12u);
}

// --- elements --------------------------------------------------------------------------------------

TEST(ClothElements, CountingMatchesBuildingOnAGrid) {
  tools::M1gSheet grid = tools::MakeM1gSheetGrid(4, 5, 2.0f, 1, 0);
  const S_CLOTH_SHEET sheet = SheetOver(grid);
  const S_CLOTH_ELEMENT_COUNTS c = ClothBuildElements(sheet, nullptr, nullptr, nullptr);
  // Free rows 1..4: U bends in columns 1-2 (2 × 4 rows), V bends in rows 1..3 (4 × 3),
  // cells of rows 1..3 and columns 0..2 (3 × 3), and per pinned particle one V hinge
  // (outward V+) and no U hinge (its outward U neighbours are pinned).
  EXPECT_EQ(c.dwBend, 8u + 12u);
  EXPECT_EQ(c.dwCell, 9u);
  EXPECT_EQ(c.dwHinge, 4u);
  std::vector<S_CLOTH_BEND_SPRING> bend(c.dwBend);
  std::vector<S_CLOTH_CELL_SPRING> cell(c.dwCell);
  std::vector<S_CLOTH_BOUNDARY_HINGE> hinge(c.dwHinge);
  const S_CLOTH_ELEMENT_COUNTS b = ClothBuildElements(sheet, bend.data(), cell.data(), hinge.data());
  EXPECT_EQ(b.dwBend, c.dwBend);
  EXPECT_EQ(b.dwCell, c.dwCell);
  EXPECT_EQ(b.dwHinge, c.dwHinge);
  // Particle 4 (row 1, column 0): V bend 0-8; particle 5: U bend 4-6, then V bend 1-9.
  EXPECT_EQ(bend[0].nA, 0);
  EXPECT_EQ(bend[0].nB, 8);
  EXPECT_EQ(bend[0].nCentre, 4);
  EXPECT_EQ(bend[1].nA, 4);
  EXPECT_EQ(bend[1].nB, 6);
  EXPECT_EQ(bend[1].nCentre, 5);
  EXPECT_FLOAT_EQ(bend[0].fK, 0.5f * 4900.0f / 4.0f);
  EXPECT_FLOAT_EQ(bend[0].fC, std::sqrt(2.0f * bend[0].fK));
  EXPECT_EQ(cell[0].anP[0], 4);
  EXPECT_EQ(cell[0].anP[3], 9);
  // A square cell: every ratio is (1 + 1) × 0.5 / √2 of the side over the diagonal.
  EXPECT_FLOAT_EQ(cell[0].afF[0], 2.0f / std::sqrt(8.0f));
  EXPECT_EQ(hinge[0].wP, 0u);
  EXPECT_EQ(hinge[0].wO, 4u);
  EXPECT_FLOAT_EQ(hinge[0].fC, std::sqrt(4.0f * hinge[0].fK));
}

TEST(ClothElements, ABendSpringOnACollinearTripleOnlyDamps) {
  const std::vector<S_VECTOR4> x = Points({0, 1, 2});
  S_CLOTH_BEND_SPRING spring;
  InitBendSpring(&spring, 0, 2, 1, x.data(), 100.0f);
  std::vector<S_VECTOR4> acc(3, S_VECTOR4{});
  std::vector<S_VECTOR4> v(3, S_VECTOR4{});
  ClothBendSpringAccelerations(&spring, 1, acc.data(), x.data(), v.data());
  for (const S_VECTOR4& a : acc) EXPECT_NEAR(a.x, 0.0f, 1e-2f);  // only the 1e-6 softening
  v[0].x = -1.0f;  // the outer particles separate at 1 per second
  acc.assign(3, S_VECTOR4{});
  ClothBendSpringAccelerations(&spring, 1, acc.data(), x.data(), v.data());
  EXPECT_NEAR(acc[0].x, spring.fC, 0.05f);
  EXPECT_NEAR(acc[2].x, -spring.fC, 0.05f);
  EXPECT_EQ(acc[1].x, 0.0f);
  // A bend pushes the outer particles apart.
  const std::vector<S_VECTOR4> bent = {{0, 0, 0, 1}, {1, 0.5f, 0, 1}, {2, 0, 0, 1}};
  acc.assign(3, S_VECTOR4{});
  v.assign(3, S_VECTOR4{});
  ClothBendSpringAccelerations(&spring, 1, acc.data(), bent.data(), v.data());
  EXPECT_LT(acc[0].x, 0.0f);
  EXPECT_GT(acc[2].x, 0.0f);
}

TEST(ClothElements, NormalsOfAFlatGridAndAFallbackForDegenerateOnes) {
  tools::M1gSheet grid = tools::MakeM1gSheetGrid(3, 3, 2.0f, 0, 0);
  const S_CLOTH_SHEET sheet = SheetOver(grid);
  std::vector<S_VECTOR4> normals(9);
  ClothNormals(0, 9, normals.data(), grid.restPositions.data(), sheet.pNeighbours);
  // V runs down (-y), U along +x: (-y) × (+x) = +z.
  for (const S_VECTOR4& n : normals) {
    EXPECT_FLOAT_EQ(n.z, 1.0f);
    EXPECT_EQ(n.w, 0.0f);
  }
  std::vector<S_VECTOR4> collapsed(9, S_VECTOR4{1, 1, 1, 1});
  ClothNormals(0, 9, normals.data(), collapsed.data(), sheet.pNeighbours);
  for (const S_VECTOR4& n : normals) EXPECT_TRUE(n.x == 0.0f && n.y == 0.0f && n.z == 0.0f);
}

TEST(ClothElements, DegenerateRestLengthsGiveNoStiffness) {
  const std::vector<S_VECTOR4> x = Points({1, 1, 1, 1});
  S_CLOTH_BEND_SPRING bend;
  InitBendSpring(&bend, 0, 2, 1, x.data(), 100.0f);
  EXPECT_EQ(bend.fK, 0.0f);
  S_CLOTH_CELL_SPRING cell;
  AddCellSpring(&cell, 0, 1, 2, 3, x.data(), 100.0f);
  EXPECT_EQ(cell.fK, 0.0f);
  EXPECT_EQ(cell.afF[0], 0.0f);
}

TEST(ClothElements, ExternalAccelerationsFromGravityAirAndTheTurningFrame) {
  S_CLOTH_FRAME_MOTION m{};
  m.vGravity = {0, -980, 0, 0};
  m.vAir = {10, 0, 0, 0};
  const S_VECTOR4 x[2] = {{0, 0, 0, 1}, {2, 0, 0, 1}};
  const S_VECTOR4 v[2] = {{0, 0, 0, 0}, {0, 0, 0, 0}};
  const S_VECTOR4 n[2] = {{1, 0, 0, 0}, {0, 0, 1, 0}};
  S_VECTOR4 acc[2];
  ClothExternalAccelerations(0, 2, acc, x, v, n, m, 3.0f, 0.5f);
  // Air at 10 along +x: the particle's relative velocity is -10; drag along the normal
  // (3) and across (0.5) both push it downwind.
  EXPECT_FLOAT_EQ(acc[0].x, 3.0f * 10.0f + 0.5f * 10.0f);
  EXPECT_FLOAT_EQ(acc[0].y, -980.0f);
  EXPECT_FLOAT_EQ(acc[1].x, 0.5f * 10.0f);
  // A frame turning at 1 per second about z: the centrifugal term pushes outward, and
  // the air turning with the frame drags the particle at ω × r.
  m = S_CLOTH_FRAME_MOTION{};
  m.vAngularVelocity = {0, 0, 1, 0};
  ClothExternalAccelerations(1, 2, acc, x, v, n, m, 0.0f, 0.0f);
  EXPECT_FLOAT_EQ(acc[1].x, 2.0f);
  EXPECT_FLOAT_EQ(acc[1].y, 0.0f);
  EXPECT_EQ(acc[1].w, 0.0f);
}

}  // namespace
}  // namespace zeb2
