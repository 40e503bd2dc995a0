#include "stage/collision/coll_sweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tests/stage/coll_test_support.h"

namespace {

S_VECTOR4 EndOf(const S_COLL_SWEEP& s) {
  if (s.byBlocked) return s.vStart;
  return S_VECTOR4{s.vStart.x + s.vDisplacement.x, s.vStart.y, s.vStart.z + s.vDisplacement.z, 1.0f};
}

TEST(CollSweepTest, InitFallsOnlyBelowMinusFiveAndZeroMoveHasZeroDirection) {
  struct Case {
    S_VECTOR4 vEnd;
    bool bFalling;
  } cases[] = {{P4(0.05f, -5.01f, 0.04f), true}, {P4(0.05f, -5.0f, 0.04f), false}, {P4(0.06f, -50.0f, 0.05f), false},
               {P4(0, -100, 0), true}, {P4(0, 0, 0), false}, {P4(30, 0, 0), false}};
  for (const Case& c : cases) {
    S_COLL_SWEEP s;
    InitCollSweep(&s, P4(0, 0, 0), c.vEnd, 10.0f, 0);
    EXPECT_EQ(s.byFalling != 0, c.bFalling) << c.vEnd.y;
    EXPECT_TRUE(std::isfinite(s.vDirection.x) && std::isfinite(s.vDirection.y) && std::isfinite(s.vDirection.z));
    if (!c.bFalling && c.vEnd.x < 0.1f) {
      EXPECT_EQ(s.fLength, 0.0f);
      EXPECT_EQ(s.vDirection.x, 0.0f);
      EXPECT_EQ(s.vDirection.z, 0.0f);
    }
  }
  S_COLL_SWEEP s;
  InitCollSweep(&s, P4(100, 10, 200), P4(130, 10, 240), 10.0f, 1);
  EXPECT_FLOAT_EQ(s.fLength, 50.0f);
  EXPECT_FLOAT_EQ(s.fReach, 110.0f);
  EXPECT_FLOAT_EQ(s.vBoxMin.x, -10.0f);
  EXPECT_FLOAT_EQ(s.vBoxMax.z, 350.0f);
  PushCollSweep(&s, S_VECTOR4{30, 0, 0, 0});
  EXPECT_FLOAT_EQ(s.vEnd.x, 100.0f);
  EXPECT_EQ(s.vDisplacement.x, 0.0f);
  EXPECT_FLOAT_EQ(s.fLength, 40.0f);
}

// A wall along x = 100 facing -x, from z = 0 to z = 500.
constexpr S_VECTOR4 kWallPlane{-1.0f, 0.0f, 0.0f, 100.0f};
const S_COLL_EDGE kWallEdge{P4(100, 0, 0), P4(100, 0, 500)};

TEST(CollSweepTest, WallsSlideCornersTurnAndOpposingNormalsBlock) {
  // Straight into the wall at an angle: the sphere slides along z, x stays.
  S_COLL_SWEEP s;
  InitCollSweep(&s, P4(50, 0, 200), P4(120, 0, 260), 20.0f, 0);
  ASSERT_TRUE(SweepVsWallEdge(&s, kWallPlane, kWallEdge));
  EXPECT_FALSE(s.byBlocked);
  EXPECT_NEAR(EndOf(s).x, 50.0f, 1e-3f) << "the slide keeps the start's distance to the wall";
  EXPECT_NEAR(EndOf(s).z, 234.2857f, 1e-3f) << "the motion left after the contact, along the wall";
  EXPECT_NEAR(s.vCurrent.x, 80.0f, 1e-3f) << "the centre where the sphere touches";
  EXPECT_EQ(s.vContactNormal.x, -1.0f);

  // A start behind the wall's plane passes through.
  InitCollSweep(&s, P4(150, 0, 200), P4(60, 0, 200), 20.0f, 0);
  EXPECT_FALSE(SweepVsWallEdge(&s, kWallPlane, kWallEdge));

  // Past the wall's end but within two radii of it: a corner contact that slides around.
  InitCollSweep(&s, P4(50, 0, 515), P4(130, 0, 515), 20.0f, 0);
  ASSERT_TRUE(SweepVsWallEdge(&s, kWallPlane, kWallEdge));
  EXPECT_TRUE(s.byCorner);
  EXPECT_FALSE(s.byBlocked);
  EXPECT_GT(EndOf(s).z, 515.0f) << "turned away from the wall's end";
  // Farther than two radii: no contact.
  InitCollSweep(&s, P4(50, 0, 545), P4(130, 0, 545), 20.0f, 0);
  EXPECT_FALSE(SweepVsWallEdge(&s, kWallPlane, kWallEdge));

  // After a cell wall was touched, a wall facing against it blocks the sphere.
  InitCollSweep(&s, P4(50, 0, 200), P4(120, 0, 200), 20.0f, 0);
  s.byHit = 1;
  s.vContactNormal = S_VECTOR4{1.0f, 0.0f, 0.0f, 0.0f};
  ASSERT_TRUE(SweepVsWallEdge(&s, kWallPlane, kWallEdge));
  EXPECT_TRUE(s.byBlocked);

  // A slide shorter than 0.1 blocks; a zero move at a corner blocks at the start.
  InitCollSweep(&s, P4(50, 0, 200), P4(120, 0, 200.05f), 20.0f, 0);
  ASSERT_TRUE(SweepVsWallEdge(&s, kWallPlane, kWallEdge));
  EXPECT_TRUE(s.byBlocked);
  InitCollSweep(&s, P4(50, 0, 200), P4(50, 0, 200), 20.0f, 0);
  EXPECT_TRUE(SweepVsVerticalLine(&s, P4(60, 0, 200)));
  EXPECT_TRUE(s.byBlocked);
  // A pole exactly under the start does not stop it.
  InitCollSweep(&s, P4(50, 0, 200), P4(90, 0, 200), 20.0f, 0);
  EXPECT_FALSE(SweepVsVerticalLine(&s, P4(50, 0, 200)));
}

TEST(CollSweepTest, CellBoxAndDiagonalsSetTheHitFlag) {
  const S_COLL_BOX box{P4(500, 0, 500), P4(750, 0, 750)};
  S_COLL_SWEEP s;
  S_COLL_EDGE scratch;
  InitCollSweep(&s, P4(450, 0, 600), P4(520, 0, 600), 20.0f, 0);
  EXPECT_TRUE(SweepVsCellBox(&s, box));
  EXPECT_TRUE(s.byHit);
  EXPECT_TRUE(s.byBlocked) << "head-on: no slide left";
  // The diagonal of the cell facing +x +z, approached from that side.
  InitCollSweep(&s, P4(700, 0, 700), P4(600, 0, 600), 20.0f, 0);
  EXPECT_TRUE(SweepVsDiagonalPXPZ(&s, box, &scratch));
  EXPECT_TRUE(s.byHit);
  EXPECT_EQ(scratch.vA.w, 1.0f);
  InitCollSweep(&s, P4(700, 0, 700), P4(600, 0, 600), 20.0f, 0);
  EXPECT_FALSE(SweepVsDiagonalNXNZ(&s, box, &scratch)) << "its back faces the other way";
}

TEST(CollSweepTest, FallingSweepMeetsAWallTriangleItSlidesDown) {
  // A wall triangle facing -x in the plane x = 100, from y 0 to 200.
  const S_VECTOR4 t[3] = {P4(100, 0, 0), P4(100, 200, 0), P4(100, 0, 200)};
  S_COLL_SWEEP s;
  InitCollSweep(&s, P4(95, 150, 50), P4(95, 100, 50), 20.0f, 0);
  ASSERT_TRUE(s.byFalling);
  EXPECT_TRUE(FallingSweepVsWallTriangle(&s, kWallPlane, t));
  EXPECT_FLOAT_EQ(s.vDisplacement.x, -20.0f) << "pushed out by the radius along the normal";
  InitCollSweep(&s, P4(80, 150, 50), P4(80, 100, 50), 20.0f, 0);
  EXPECT_FALSE(FallingSweepVsWallTriangle(&s, kWallPlane, t)) << "more than 10 in front of the plane";
}

// Spheres starting outside a closed mesh box, swept at random in steps shorter than
// their radius, never end inside it.
TEST(CollSweepTest, PropertySpheresNeverEndInsideAMeshBox) {
  CCollTestStage stage;
  const uint32_t dwType = stage.AddType(S_COLL_TYPE{2, 0, 2, 0, 0, 0, 0});
  S_COLL_PIECE* pBox = stage.AddPiece(P4(1000, 0, 1000), P4(1400, 300, 1300), dwType);
  stage.Build(false);
  ASSERT_NE(pBox->pMesh, nullptr);
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
  const float r = 30.0f;
  for (int nRun = 0; nRun < 200; ++nRun) {
    // Start on a ring around the box, outside it by more than the radius.
    const float a = angle(rng);
    S_VECTOR4 v = P4(1200 + 400 * std::cos(a), 100, 1150 + 400 * std::sin(a));
    for (int nStep = 0; nStep < 60; ++nStep) {
      // Mostly toward the box, sometimes anywhere.
      const float toward = std::atan2(1150 - v.z, 1200 - v.x);
      const float b = (nStep % 4 == 3) ? angle(rng) : toward + (angle(rng) - 3.14159f) * 0.5f;
      std::uniform_real_distribution<float> len(1.0f, r * 0.95f);
      const float l = len(rng);
      S_COLL_SWEEP s;
      InitCollSweep(&s, v, P4(v.x + l * std::cos(b), v.y, v.z + l * std::sin(b)), r, 0);
      S_VECTOR4 vEnd = s.vEnd;
      for (int nPass = 0; nPass < 3 && SweepVsPieceMesh(&s, pBox); ++nPass) {
        if (s.byBlocked) break;
        const S_VECTOR4 vNext = EndOf(s);
        InitCollSweep(&s, v, vNext, r, 0);
      }
      vEnd = EndOf(s);
      const bool bInside = vEnd.x > 1000 && vEnd.x < 1400 && vEnd.z > 1000 && vEnd.z < 1300;
      ASSERT_FALSE(bInside) << "run " << nRun << " step " << nStep << " from " << v.x << "," << v.z << " to "
                            << vEnd.x << "," << vEnd.z;
      v = vEnd;
    }
  }
}

TEST(CollSweepTest, PieceMeshSkipsCoplanarNeighboursAndTiltedPiecesUseFloors) {
  CCollTestStage stage;
  const uint32_t dwType = stage.AddType(S_COLL_TYPE{2, 0, 2, 0, 0, 0, 0});
  S_COLL_PIECE* pBox = stage.AddPiece(P4(1000, 0, 1000), P4(1400, 300, 1300), dwType);
  S_COLL_PIECE* pNoMesh = stage.AddPiece(P4(0, 0, 0), P4(10, 10, 10), dwType, false);
  stage.Build(false);
  S_COLL_SWEEP s;
  InitCollSweep(&s, P4(900, 100, 1150), P4(990, 100, 1200), 20.0f, 0);
  EXPECT_TRUE(SweepVsPieceMesh(&s, pBox));
  EXPECT_EQ(s.vContactNormal.x, -1.0f);
  EXPECT_LT(EndOf(s).x, 1000.0f - 19.0f);
  EXPECT_EQ(s.pLastMissed, nullptr);
  // A miss records the piece and leaves the sweep as it was.
  InitCollSweep(&s, P4(900, 100, 1150), P4(850, 100, 1150), 20.0f, 0);
  const S_COLL_SWEEP before = s;
  EXPECT_FALSE(SweepVsPieceMesh(&s, pBox));
  EXPECT_EQ(s.pLastMissed, pBox);
  EXPECT_EQ(s.vEnd.x, before.vEnd.x);
  EXPECT_FALSE(SweepVsPieceMesh(&s, pNoMesh));
  // A touch test leaves the sweep unchanged either way.
  InitCollSweep(&s, P4(900, 100, 1150), P4(990, 100, 1200), 20.0f, 0);
  EXPECT_TRUE(SweepTouchesPieceMesh(&s, pBox));
  EXPECT_EQ(s.vEnd.x, 990.0f);
  EXPECT_FALSE(s.byBlocked);
  // A moving piece tilted by 0.01 or more is tested on its floor triangles only: the
  // walls of the box then do not stop the sweep at this height.
  pBox->dwState = 3;
  pBox->vAnimRotation = S_VECTOR4{0.005f, 0, 0, 0};
  InitCollSweep(&s, P4(900, 100, 1150), P4(990, 100, 1150), 20.0f, 0);
  EXPECT_TRUE(SweepVsPieceMesh(&s, pBox)) << "below 0.01: walls";
  pBox->vAnimRotation = S_VECTOR4{0.01f, 0, 0, 0};
  InitCollSweep(&s, P4(900, 100, 1150), P4(990, 100, 1150), 20.0f, 0);
  EXPECT_FALSE(SweepVsPieceMesh(&s, pBox)) << "tilted: floors only";
}

TEST(CollSweepTest, BoxAndPolePieces) {
  CCollTestStage stage;
  S_COLL_PIECE* pPiece = stage.AddPiece(P4(1000, 0, 1000), P4(1100, 300, 1100), 0, false);
  S_COLL_SWEEP s;
  InitCollSweep(&s, P4(900, 100, 1050), P4(990, 100, 1050), 20.0f, 0);
  EXPECT_TRUE(SweepVsPieceBox(&s, pPiece));
  EXPECT_TRUE(s.byHit);
  InitCollSweep(&s, P4(900, 100, 800), P4(990, 100, 800), 20.0f, 0);
  EXPECT_FALSE(SweepVsPieceBox(&s, pPiece));
  // The pole stands at the box's centre (1050, 1050).
  InitCollSweep(&s, P4(1000, 100, 1040), P4(1060, 100, 1040), 20.0f, 0);
  EXPECT_TRUE(SweepVsPiecePole(&s, pPiece));
  EXPECT_TRUE(s.byCorner);
  InitCollSweep(&s, P4(700, 100, 1040), P4(760, 100, 1040), 20.0f, 0);
  EXPECT_FALSE(SweepVsPiecePole(&s, pPiece));
}

}  // namespace
