// The stage's visibility grid: where pieces are entered, which cells a view marks, the
// lists it builds, the water-height query, and the frustum planes it builds on.
#include "view/stage_draw/hgrid_for_render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "view/core/frustum_planes.h"

namespace {

S_STAGE_PIECE MakePiece(float x, float y, float z, float fSize) {
  S_STAGE_PIECE p = S_STAGE_PIECE::Make();
  const float h = 0.5f * fSize;
  p.vMin = {x - h, y - h, z - h, 1.0f};
  p.vMax = {x + h, y + h, z + h, 1.0f};
  p.vCentre = {x, y, z, 1.0f};
  p.fSize = fSize;
  p.fVerticalExtent = fSize;
  p.fHorizontalExtent = fSize;
  return p;
}

std::vector<const S_STAGE_PIECE*> VisibleList(const CHGridForRender& grid, int nView) {
  std::vector<const S_STAGE_PIECE*> list;
  for (const S_STAGE_PIECE* p = grid.GetVisibleHead(nView); p != nullptr && list.size() < 100000;
       p = p->apVisibleNext[nView]) {
    list.push_back(p);
  }
  return list;
}

TEST(FrustumPlanesTest, PlanesOfAKnownProjectionInOrder) {
  // A matrix whose four columns are easy to read: x' = 2x, y' = 4y, z' = z + 3, w' = z.
  S_MATRIX44 m = {{2, 0, 0, 0,  //
                   0, 4, 0, 0,  //
                   0, 0, 1, 1,  //
                   0, 0, 3, 0}};
  S_PLANE4 a[6];
  BuildFrustumPlanes(&m, a, false);
  const float kExpected[6][4] = {
      {2, 0, 1, 0},   // w + x
      {-2, 0, 1, 0},  // w - x
      {0, -4, 1, 0},  // w - y
      {0, 4, 1, 0},   // w + y
      {0, 0, 2, 3},   // w + z
      {0, 0, 0, -3},  // w - z
  };
  for (int i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(a[i].x, kExpected[i][0]) << i;
    EXPECT_FLOAT_EQ(a[i].y, kExpected[i][1]) << i;
    EXPECT_FLOAT_EQ(a[i].z, kExpected[i][2]) << i;
    EXPECT_FLOAT_EQ(a[i].w, kExpected[i][3]) << i;
  }

  // A camera at the origin looking down -z, 90 degrees, square, near 1, far 101: the
  // side planes lean at 45 degrees, the far plane faces the eye 101 units out, and the
  // first plane of the depth pair lies where clip depth reaches -w (n f / (2f - n)).
  zeb2::CCamera camera;
  const S_VECTOR4 vEye = {0, 0, 0, 1}, vTarget = {0, 0, -10, 1};
  camera.Setup(&vEye, &vTarget, zeb2::GetVec4UnitY(), 0.0f, 1.5707963f, 1.0f, 101.0f, 1.0f, 1.0f);
  BuildFrustumPlanes(&camera.m_mViewProjection, a, true);
  const float r = 0.70710678f;
  const float kCamera[6][4] = {
      {r, 0, -r, 0}, {-r, 0, -r, 0}, {0, -r, -r, 0}, {0, r, -r, 0}, {0, 0, -1, -101.0f / 201.0f}, {0, 0, 1, 101},
  };
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(a[i].x, kCamera[i][0], 1e-5) << i;
    EXPECT_NEAR(a[i].y, kCamera[i][1], 1e-5) << i;
    EXPECT_NEAR(a[i].z, kCamera[i][2], 1e-5) << i;
    EXPECT_NEAR(a[i].w, kCamera[i][3], 1e-3) << i;
  }
}

TEST(HGridForRenderTest, LevelAndCellsByTheSizeAndTheBox) {
  struct Case {
    const char* pName;
    float fSize, fMinX, fMinZ, fMaxX, fMaxZ;
    S_GRID_PLACE expected;
  };
  const Case kCases[] = {
      {"size 2,500 stays in level 0", 2500, 100, 100, 2400, 2400, {0, 0, 0, 0, 0}},
      {"size 2,501 climbs", 2501, 100, 100, 2400, 2400, {1, 0, 0, 0, 0}},
      {"three cells along x climb", 2400, 8000, 100, 13000, 200, {1, 1, 0, 2, 0}},
      {"two cells along z stay", 2400, 100, 2000, 200, 3000, {0, 0, 0, 0, 1}},
      {"four cells", 1000, 2000, 2000, 3000, 3000, {0, 0, 0, 1, 1}},
      {"outside the field clamps to the border", 1000, -5000, 90000, -4000, 91000, {0, 0, 31, 0, 31}},
      {"the whole field", 80000, 0, 0, 80000, 80000, {5, 0, 0, 0, 0}},
      {"larger than the field stays at level 5", 1.0e6f, -1.0e6f, -1.0e6f, 1.0e6f, 1.0e6f, {5, 0, 0, 0, 0}},
  };
  for (const Case& c : kCases) {
    const S_GRID_PLACE place = PlaceInGrid(c.fSize, c.fMinX, c.fMinZ, c.fMaxX, c.fMaxZ);
    EXPECT_EQ(place.nLevel, c.expected.nLevel) << c.pName;
    EXPECT_EQ(place.x0, c.expected.x0) << c.pName;
    EXPECT_EQ(place.z0, c.expected.z0) << c.pName;
    EXPECT_EQ(place.x1, c.expected.x1) << c.pName;
    EXPECT_EQ(place.z1, c.expected.z1) << c.pName;
  }
}

TEST(HGridForRenderTest, PiecesEnterTheirCellsAlwaysListsAndMovingBoxes) {
  auto grid = std::make_unique<CHGridForRender>();
  grid->Setup(30000.0f, false);
  S_STAGE_PIECE four = MakePiece(2500, 0, 2500, 1000);
  S_STAGE_PIECE always = MakePiece(100, 0, 100, 100);
  always.placement.bPlaced = 1;
  always.placement.nKind = 5;
  S_STAGE_PIECE listB = MakePiece(100, 0, 100, 100);
  listB.nPieceKind = S_STAGE_PIECE::kKindAlwaysB;
  S_STAGE_PIECE moving = MakePiece(10000, 0, 10000, 1000);
  moving.nPieceKind = S_STAGE_PIECE::kKindMoving;
  moving.vMovedMin = {14000, 0, 10000, 1};
  moving.vMovedMax = {14800, 0, 10400, 1};
  for (S_STAGE_PIECE* p : {&four, &always, &listB, &moving}) grid->AddPiece(p);

  EXPECT_EQ(grid->GetAlwaysHeadA(), &always);
  EXPECT_EQ(grid->GetAlwaysHeadB(), &listB);
  EXPECT_EQ(grid->GetPieceCount(0), 1u);
  // The four links of the four-cell piece name the cells in link order.
  const int kLinks[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(four.aLink[i].nLevel, 0);
    EXPECT_EQ(four.aLink[i].nX, kLinks[i][0]);
    EXPECT_EQ(four.aLink[i].nZ, kLinks[i][1]);
  }
  // Moved, the piece reaches x 14,800: cells 3 to 5 at level 0, so it climbs to level 1.
  EXPECT_EQ(moving.aLink[0].nLevel, 1);
  EXPECT_EQ(moving.aLink[0].nX, 1);
  EXPECT_EQ(moving.aLink[2].nX, 2);
  EXPECT_EQ(grid->GetPieceCount(1), 1u);
}

TEST(HGridForRenderTest, AFourCellPieceIsListedOnceWithItsDistanceAndDepth) {
  auto grid = std::make_unique<CHGridForRender>();
  grid->Setup(30000.0f, false);
  S_STAGE_PIECE four = MakePiece(2500, 0, 2500, 1000);
  grid->AddPiece(&four);
  const S_VECTOR4 vEye = {2500, 0, 500, 1}, vTarget = {2500, 0, 10000, 1};
  for (int nFrame = 0; nFrame < 2; ++nFrame) {
    grid->UpdateView(0, vEye, vTarget);
    const auto list = VisibleList(*grid, 0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], &four);
    EXPECT_FLOAT_EQ(four.afDistance[0], 2000.0f);
    EXPECT_NEAR(four.afDepth[0], PlaneDistance(grid->GetPlanes(0)[4], four.vCentre), 1e-3);
    EXPECT_GT(four.afDepth[0], 1900.0f);
  }
  EXPECT_EQ(grid->GetFrameCounter(), 2u);
  EXPECT_EQ(VisibleList(*grid, 1).size(), 0u);
}

TEST(HGridForRenderTest, TheEyeCellsAreWalkedOutsideTheFootprint) {
  auto grid = std::make_unique<CHGridForRender>();
  grid->Setup(30000.0f, false);
  // Eye in cell (16, 16) looking along +x; both pieces lie 2,000 behind and far to the
  // side, outside the footprint; only the first lies within the eye's 4 x 4 cells.
  S_STAGE_PIECE near = MakePiece(38000, 500, 46000, 2400);
  S_STAGE_PIECE far = MakePiece(38000, 500, 49000, 2400);
  grid->AddPiece(&near);
  grid->AddPiece(&far);
  grid->UpdateView(0, {40000, 500, 40000, 1}, {50000, 500, 40000, 1});
  EXPECT_TRUE(grid->IsCellVisible(0, 0, 15, 18));
  EXPECT_FALSE(grid->IsCellVisible(0, 0, 15, 19));
  EXPECT_EQ((grid->GetInsideRow(0, 18) >> (31 - 15)) & 1u, 0u);
  const auto list = VisibleList(*grid, 0);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], &near);
  EXPECT_EQ(near.abInside[0], 0);
  // Coarser levels follow the level-0 marks.
  EXPECT_TRUE(grid->IsCellVisible(0, 1, 7, 9));
  EXPECT_TRUE(grid->IsCellVisible(0, 2, 3, 4));
}

TEST(HGridForRenderTest, AFootprintBeyondTheFieldMarksTheBorderCells) {
  auto grid = std::make_unique<CHGridForRender>();
  grid->Setup(30000.0f, false);
  // Raised coordinates: rows 28 to 36 and columns 30 to 36, so the field's cells
  // 0 to 4 stand for everything beyond its lower corner.
  const S_VECTOR4 aPoint[3] = {{81000, 0, 70500, 1}, {91000, 0, 90500, 1}, {76000, 0, 90500, 1}};
  grid->RasterizeFootprint(0, aPoint);
  EXPECT_TRUE(grid->IsCellVisible(0, 0, 0, 0));
  uint32_t dwMarked = 0;
  for (int z = 0; z < 32; ++z) {
    if (grid->GetVisibleRow(0, 0, z) != 0) dwMarked = static_cast<uint32_t>(z);
    EXPECT_EQ(grid->GetVisibleRow(0, 0, z) & ((1u << (31 - 5)) - 1u), 0u) << "no column beyond 5 in row " << z;
    EXPECT_EQ(grid->GetInsideRow(0, z) & ~grid->GetVisibleRow(0, 0, z), 0u) << z;
  }
  EXPECT_LE(dwMarked, 5u);
  EXPECT_NE(grid->GetInsideRow(0, 2), 0u);

  // Wholly beyond the lower border: only row 0 is marked, and a clamped border cell
  // stands for cells outside, so nothing is "fully inside".
  grid->ClearView(0);
  const S_VECTOR4 aBeyond[3] = {{81000, 0, 60000, 1}, {96000, 0, 75000, 1}, {76000, 0, 75000, 1}};
  grid->RasterizeFootprint(0, aBeyond);
  EXPECT_NE(grid->GetVisibleRow(0, 0, 0), 0u);
  for (int z = 0; z < 32; ++z) {
    if (z != 0) {
      EXPECT_EQ(grid->GetVisibleRow(0, 0, z), 0u) << z;
    }
    EXPECT_EQ(grid->GetInsideRow(0, z), 0u) << z;
  }
}

TEST(HGridForRenderTest, EdgeTracesClimbByOneRowAndAlwaysEnd) {
  S_EDGE_CELLS cells;
  // A column: equal x numbers after rounding.
  CHGridForRender::TraceEdgeCells({5000, 0, 0, 1}, {5000, 0, 10000, 1}, 2500.0f, &cells);
  ASSERT_EQ(cells.nCount, 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(cells.aCell[i].z, i);
  EXPECT_EQ(cells.aCell[5].x, -1);
  // A diagonal reaches its end cell with one step at a time, z climbing by at most one.
  CHGridForRender::TraceEdgeCells({1000, 0, 1000, 1}, {48000, 0, 26000, 1}, 2500.0f, &cells);
  ASSERT_EQ(cells.nCount, 19 + 10 + 1);
  EXPECT_EQ(cells.aCell[cells.nCount - 1].x, 19);
  EXPECT_EQ(cells.aCell[cells.nCount - 1].z, 10);
  EXPECT_EQ(cells.aCell[cells.nCount].x, -1);
  // One longer than the list fills it and still ends it.
  CHGridForRender::TraceEdgeCells({1000, 0, 1000, 1}, {600000, 0, 450000, 1}, 2500.0f, &cells);
  ASSERT_EQ(cells.nCount, S_EDGE_CELLS::kMaxCells);
  EXPECT_EQ(cells.aCell[S_EDGE_CELLS::kMaxCells].x, -1);
  EXPECT_EQ(cells.aCell[S_EDGE_CELLS::kMaxCells].z, -1);
  EXPECT_EQ(cells.aCell[0].x, 0);
  EXPECT_EQ(cells.aCell[0].z, 0);
  for (int i = 1; i < cells.nCount; ++i) {
    const int dz = cells.aCell[i].z - cells.aCell[i - 1].z;
    const int dx = cells.aCell[i].x - cells.aCell[i - 1].x;
    EXPECT_TRUE((dz == 0 && dx == 1) || (dz == 1 && dx == 0)) << i;
  }
}

TEST(HGridForRenderTest, WaterRegionsAreFoundAtTheirBordersOnEveryLevel) {
  auto grid = std::make_unique<CHGridForRender>();
  grid->Setup(30000.0f, false);
  S_WATER_REGION pond{};
  pond.vMin = {5000, 0, 5000, 1};
  pond.vMax = {9000, 120, 9000, 1};
  pond.vCentre = {7000, 60, 7000, 1};
  pond.fSize = 4000;
  S_WATER_REGION sea{};
  sea.vMin = {20000, 0, 0, 1};
  sea.vMax = {80000, -50, 80000, 1};
  sea.vCentre = {50000, 0, 40000, 1};
  sea.fSize = 90000;
  grid->GetWaterGrid().AddRegion(&pond);
  grid->GetWaterGrid().AddRegion(&sea);
  EXPECT_EQ(grid->GetWaterGrid().GetCount(1), 1u);
  EXPECT_EQ(grid->GetWaterGrid().GetCount(5), 1u);

  struct Case {
    S_VECTOR4 p;
    bool bFound;
    float fHeight;
  } const kCases[] = {
      {{5000, 0, 7000, 1}, true, 120},        // on the pond's minimum x
      {{9000, 0, 9000, 1}, true, 120},        // its far corner
      {{4999.5f, 0, 7000, 1}, false, 0},      // just outside
      {{60000, 0, 60000, 1}, true, -50},      // the level-5 sea
      {{-100, 0, -100, 1}, false, 0},         // off the field: clamped, nothing there
  };
  for (const Case& c : kCases) {
    float fHeight = 0.0f;
    EXPECT_EQ(grid->GetWaterGrid().FindSurfaceHeight(c.p, &fHeight), c.bFound) << c.p.x << "," << c.p.z;
    if (c.bFound) {
      EXPECT_FLOAT_EQ(fHeight, c.fHeight);
    }
  }

  // Both regions reach the water list of a view that looks at them; the level-5 one
  // although no piece sits at level 5.
  grid->UpdateView(0, {7000, 500, 3000, 1}, {7000, 500, 9000, 1});
  std::set<const S_WATER_REGION*> listed;
  for (const S_WATER_REGION* r = grid->GetWaterHead(0); r != nullptr; r = r->apWaterNext[0]) listed.insert(r);
  EXPECT_EQ(listed.size(), 2u);
  const S_VECTOR4 vEye = {7000, 500, 3000, 1};
  EXPECT_FLOAT_EQ(pond.afDistance[0], Vec3Distance(&pond.vCentre, &vEye));
}

TEST(HGridForRenderTest, AlwaysListedPiecesByDepthWithItStored) {
  auto grid = std::make_unique<CHGridForRender>();
  grid->Setup(30000.0f, false);
  S_STAGE_PIECE ahead = MakePiece(10000, 0, 20000, 100);
  ahead.nPieceKind = S_STAGE_PIECE::kKindAlwaysB;
  S_STAGE_PIECE behind = MakePiece(10000, 0, 5000, 100);
  behind.nPieceKind = S_STAGE_PIECE::kKindAlwaysB;
  S_STAGE_PIECE beyond = MakePiece(10000, 0, 60000, 100);
  beyond.nPieceKind = S_STAGE_PIECE::kKindAlwaysB;
  S_STAGE_PIECE skipped = MakePiece(10000, 0, 20000, 100);
  skipped.nPieceKind = S_STAGE_PIECE::kKindAlwaysB;
  skipped.dwWalkKind = 2;
  for (S_STAGE_PIECE* p : {&ahead, &behind, &beyond, &skipped}) grid->AddPiece(p);
  grid->UpdateView(0, {10000, 0, 10000, 1}, {10000, 0, 11000, 1});
  const auto list = VisibleList(*grid, 0);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], &ahead);
  EXPECT_NEAR(ahead.afDepth[0], PlaneDistance(grid->GetPlanes(0)[4], ahead.vCentre), 1e-2);
  EXPECT_GT(ahead.afDepth[0], 9000.0f);
}

TEST(HGridForRenderTest, ACameraLookingStraightDownStaysFinite) {
  auto grid = std::make_unique<CHGridForRender>();
  grid->Setup(30000.0f, false);
  S_STAGE_PIECE below = MakePiece(40000, 0, 40000, 500);
  grid->AddPiece(&below);
  grid->UpdateView(0, {40000, 3000, 40000, 1}, {40000, 0, 40000, 1});
  for (int i = 0; i < 6; ++i) {
    EXPECT_TRUE(std::isfinite(grid->GetPlanes(0)[i].x + grid->GetPlanes(0)[i].w)) << i;
  }
  const auto list = VisibleList(*grid, 0);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(std::isfinite(below.afDepth[0]));
}

// Every piece whose centre lies inside the view's frustum, no farther than the far
// distance, is listed, for any battle camera.
TEST(HGridForRenderTest, NoPieceInsideTheFrustumIsMissed) {
  constexpr float kFar = 30000.0f;
  std::mt19937 random(27);
  std::uniform_real_distribution<float> field(0.0f, 80000.0f);
  std::uniform_real_distribution<float> height(0.0f, 1500.0f);
  std::uniform_real_distribution<float> size(50.0f, 6000.0f);
  std::uniform_real_distribution<float> yaw(-3.14159f, 3.14159f);
  std::uniform_real_distribution<float> pitch(-55.0f * 0.0174533f, 15.0f * 0.0174533f);
  for (const bool bTwoPlayer : {false, true}) {
    auto grid = std::make_unique<CHGridForRender>();
    grid->Setup(kFar, bTwoPlayer);
    std::vector<S_STAGE_PIECE> pieces;
    pieces.reserve(2000);
    for (int i = 0; i < 2000; ++i) pieces.push_back(MakePiece(field(random), height(random), field(random), size(random)));
    for (S_STAGE_PIECE& p : pieces) grid->AddPiece(&p);
    int nChecked = 0;
    for (int nCamera = 0; nCamera < 200; ++nCamera) {
      const S_VECTOR4 vEye = {field(random), 200.0f + height(random), field(random), 1.0f};
      const float a = yaw(random), b = pitch(random);
      const S_VECTOR4 vTarget = {vEye.x + 1000.0f * std::cos(b) * std::sin(a), vEye.y + 1000.0f * std::sin(b),
                                 vEye.z + 1000.0f * std::cos(b) * std::cos(a), 1.0f};
      const int nView = nCamera & 1;
      grid->UpdateView(nView, vEye, vTarget);
      std::set<const S_STAGE_PIECE*> listed;
      for (const S_STAGE_PIECE* p : VisibleList(*grid, nView)) listed.insert(p);
      const S_PLANE4* pPlanes = grid->GetPlanes(nView);
      for (const S_STAGE_PIECE& p : pieces) {
        bool bInside = Vec3Distance(&p.vCentre, &vEye) <= kFar;
        for (int i = 0; i < 6 && bInside; ++i) bInside = PlaneDistance(pPlanes[i], p.vCentre) >= 0.0f;
        if (!bInside) continue;
        ++nChecked;
        ASSERT_TRUE(listed.count(&p)) << "camera " << nCamera << " piece at " << p.vCentre.x << "," << p.vCentre.z
                                      << " eye " << vEye.x << "," << vEye.z;
      }
    }
    EXPECT_GT(nChecked, 1000);
  }
}

}  // namespace
