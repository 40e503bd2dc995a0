#include "stage/collision/coll_hash.h"

#include <gtest/gtest.h>

#include <set>

#include "stage/collision/coll_sweep.h"
#include "tests/stage/coll_test_support.h"

namespace {

// Every bucket whose chain holds the piece.
std::set<uint32_t> BucketsHolding(const S_COLL_PIECE* pPiece) {
  std::set<uint32_t> out;
  for (uint32_t b = 0; b < kCollHashBuckets; ++b) {
    for (S_COLL_PIECE* p = g_StageCollHash.apHead[b]; p != nullptr;) {
      if (p == pPiece) out.insert(b);
      S_COLL_PIECE* pNext = nullptr;
      for (const S_COLL_HASH_LINK& l : p->aHashLink) {
        if (static_cast<uint32_t>(l.nBucket) == b) {
          pNext = static_cast<S_COLL_PIECE*>(const_cast<void*>(l.pPiece));
          break;
        }
      }
      p = pNext;
    }
  }
  return out;
}

class CollHashTest : public ::testing::Test {
 protected:
  CCollTestStage m_Stage;
};

TEST_F(CollHashTest, InsertionPicksTheLevelAndCells) {
  struct Case {
    const char* pszName;
    float x0, x1, z0, z1;
    uint32_t dwState;
    uint32_t dwLevel;
    std::set<std::pair<int32_t, int32_t>> cells;
  } cases[] = {
      {"extent 625 stays at level 0", 0, 625, 100, 200, 0, 0, {{0, 0}, {1, 0}}},
      {"extent 625.5 goes to level 1", 0, 625.5f, 100, 200, 0, 1, {{0, 0}}},
      {"extent 100 over x 600 to 700", 600, 700, 100, 200, 0, 0, {{0, 0}, {1, 0}}},
      {"four cells", 600, 700, 600, 700, 0, 0, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    StageCollClearHash(&g_StageCollHash);
    S_COLL_PIECE* p = m_Stage.AddPiece(P4(c.x0, 0, c.z0), P4(c.x1, 50, c.z1), 0, false);
    StageCollRegisterPiece(&g_StageCollHash, p);
    EXPECT_EQ(g_StageCollHash.dwLevelMask, 1u << c.dwLevel);
    std::set<uint32_t> expected;
    for (auto [x, z] : c.cells) expected.insert(StageCollBucket(x, z, c.dwLevel));
    EXPECT_EQ(BucketsHolding(p), expected);
  }
}

TEST_F(CollHashTest, AMovingPieceIsLinkedByTheBoxOverBothEndsOfItsMotion) {
  // Extent 500 at x 100 to 600; its motion carries it to x 900 to 1,400.
  S_COLL_PIECE* p = m_Stage.AddPiece(P4(100, 0, 100), P4(600, 50, 200), 0, false);
  p->dwState = 3;
  p->dwKind = 2;
  p->dwDamageState = 1;
  static const S_COLL_MOTION_HOOKS hooks{
      [](S_COLL_PIECE* q) {
        q->vWorldMin.x += 800;
        q->vWorldMax.x += 800;
      },
      [](S_COLL_PIECE* q) {
        q->vWorldMin.x -= 800;
        q->vWorldMax.x -= 800;
        q->vAnimRotation = S_VECTOR4{};
        q->dwKind = 0;
        q->dwDamageState = 0;
      }};
  StageCollSetMotionHooks(&hooks);
  StageCollRegisterPiece(&g_StageCollHash, p);
  EXPECT_EQ(g_StageCollHash.dwLevelMask, 2u) << "cells 0 to 2 at level 0: up to level 1";
  EXPECT_EQ(BucketsHolding(p), (std::set<uint32_t>{StageCollBucket(0, 0, 1), StageCollBucket(1, 0, 1)}));
  EXPECT_EQ(p->vWorldMin.x, 100.0f) << "back at rest";
  EXPECT_EQ(p->dwKind, 0u);
  EXPECT_EQ(p->dwDamageState, 0u);
}

// Boxes far beyond the battlefield: cell indices clamp to ±2^30, whose span does not
// fit 32 bits. Such a piece climbs to the top level and is linked by its corners there
// (both corners fall into one bucket, so it is linked once).
TEST_F(CollHashTest, ABoxBeyondEveryCellClimbsToTheTopLevelAndLinksItsCorners) {
  constexpr int32_t kEdge = 1 << 30;
  constexpr uint32_t kTop = kCollHashLevels - 1;
  // The moving piece rests at the far minus side and swings to the far plus side.
  static const S_COLL_MOTION_HOOKS kSwingAcross{
      [](S_COLL_PIECE* q) { q->vWorldMin.x = q->vWorldMax.x = 1e30f; },
      [](S_COLL_PIECE* q) { q->vWorldMin.x = q->vWorldMax.x = -1e30f; }};
  StageCollSetMotionHooks(&kSwingAcross);
  struct Case {
    const char* pszName;
    float x0, x1;
    uint32_t dwState;
  } const cases[] = {
      {"fixed, x from -1e30 to 1e30", -1e30f, 1e30f, 0},
      {"moving, no extent of its own, swinging from -1e30 to 1e30", -1e30f, -1e30f, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    StageCollClearHash(&g_StageCollHash);
    S_COLL_PIECE* p = m_Stage.AddPiece(P4(c.x0, 0, 100), P4(c.x1, 50, 200), 0, false);
    p->dwState = c.dwState;
    StageCollRegisterPiece(&g_StageCollHash, p);
    EXPECT_EQ(g_StageCollHash.dwLevelMask, 1u << kTop);
    EXPECT_EQ(BucketsHolding(p),
              (std::set<uint32_t>{StageCollBucket(-kEdge, 0, kTop), StageCollBucket(kEdge, 0, kTop)}));
    EXPECT_EQ(g_StageCollHash.anMinCellX[kTop], -kEdge);
  }
}

TEST_F(CollHashTest, APieceInFourCellsIsTestedOncePerQueryAndStampsSkipWalkedBuckets) {
  m_Stage.InstallCellMaps();
  const uint32_t dwBox = m_Stage.AddType(S_COLL_TYPE{1, 0, 1, 0, 1, 0, 0});
  // Spans level-0 cells 0 and 1 on both axes.
  S_COLL_PIECE* p = m_Stage.AddPiece(P4(600, 0, 600), P4(700, 100, 700), dwBox);
  m_Stage.Build();
  ASSERT_EQ(BucketsHolding(p).size(), 4u);
  // The attack line walked over the four cells sees the piece once: the damage state
  // is raised inside so a second test would miss.
  StageCollAdvanceStamp();
  int nHits = 0;
  S_COLL_PIECE* pHit = nullptr;
  for (auto [x, z] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
    if (StageCollAttackLineAtCell(x, z, P4(500, 50, 650), P4(800, 50, 650), &pHit)) ++nHits;
  }
  EXPECT_EQ(nHits, 1);
  EXPECT_EQ(pHit, p);
  // Without a stamp advance the buckets already walked are skipped.
  EXPECT_FALSE(StageCollAttackLineAtCell(0, 0, P4(500, 50, 650), P4(800, 50, 650), &pHit));
  float h = 0;
  S_VECTOR4 n{};
  StageCollAdvanceStamp();
  EXPECT_TRUE(StageCollFindGround(P4(650, 150, 650), &h, &n, nullptr));
  EXPECT_FALSE(StageCollFindGround(P4(650, 150, 650), &h, &n, nullptr)) << "same stamp: bucket skipped";
  StageCollAdvanceStamp();
  EXPECT_TRUE(StageCollFindGround(P4(650, 150, 650), &h, &n, nullptr));
}

TEST_F(CollHashTest, GroundFloorAndCameraQueries) {
  m_Stage.InstallCellMaps();
  const uint32_t dwMesh = m_Stage.AddType(S_COLL_TYPE{2, 0, 2, 0, 0, 0, 0});
  const uint32_t dwFloor2 = m_Stage.AddType(S_COLL_TYPE{2, 0, 2, 0, 0, 0, 2});
  const uint32_t dwTop = m_Stage.AddType(S_COLL_TYPE{1, 0, 1, 0, 0, 0, 1});
  const uint32_t dwSeeThrough = m_Stage.AddType(S_COLL_TYPE{2, 0, 2, 1, 0, 0, 0});
  // Two grounds under (1100, 1100): heights 100 and 150; registered lower first.
  S_COLL_PIECE* pLow = m_Stage.AddPiece(P4(1000, 0, 1000), P4(1200, 100, 1200), dwMesh);
  S_COLL_PIECE* pHigh = m_Stage.AddPiece(P4(1050, 0, 1050), P4(1150, 150, 1150), dwMesh);
  m_Stage.Build();
  float h = 0;
  S_VECTOR4 n{};
  S_COLL_PIECE* pPiece = nullptr;
  StageCollAdvanceStamp();
  ASSERT_TRUE(StageCollFindGround(P4(1100, 200, 1100), &h, &n, &pPiece));
  EXPECT_EQ(h, 150.0f);
  EXPECT_EQ(pPiece, pHigh);
  // Flag 7: the first found (the chain's head is the last registered).
  m_Stage.SetFlagEverywhere(7);
  m_Stage.InstallCellMaps();
  StageCollAdvanceStamp();
  ASSERT_TRUE(StageCollFindGround(P4(1100, 200, 1100), &h, &n, &pPiece));
  EXPECT_EQ(pPiece, g_StageCollHash.apHead[StageCollBucket(1, 1, 0)]);
  (void)pLow;

  // Floor information: a floorContact 2 floor wins over a higher kind-0 floor found
  // before it; a box top of contact kind 1 is reported below the position as well.
  CCollTestStage& s = m_Stage;
  StageCollClearHash(&g_StageCollHash);
  S_COLL_PIECE* pFloor2 = s.AddPiece(P4(3000, 0, 3000), P4(3200, 50, 3200), dwFloor2);
  s.AddPiece(P4(3050, 0, 3050), P4(3150, 120, 3150), dwMesh);
  S_COLL_PIECE* pTop = s.AddPiece(P4(5000, 0, 5000), P4(5200, 300, 5200), dwTop);
  S_COLL_PIECE* pCam = s.AddPiece(P4(7000, 0, 7000), P4(7200, 300, 7200), dwSeeThrough);
  s.Build();
  uint32_t dwKind = 9;
  StageCollAdvanceStamp();
  ASSERT_TRUE(StageCollGetFloorInfo(P4(3100, 150, 3100), &h, &n, &pPiece, &dwKind));
  EXPECT_EQ(dwKind, 2u);
  EXPECT_EQ(pPiece, pFloor2);
  EXPECT_EQ(h, 50.0f);
  StageCollAdvanceStamp();
  ASSERT_TRUE(StageCollGetFloorInfo(P4(5100, 10, 5100), &h, &n, &pPiece, &dwKind));
  EXPECT_EQ(dwKind, 1u);
  EXPECT_EQ(pTop, pPiece);
  EXPECT_EQ(h, 300.0f);
  StageCollAdvanceStamp();
  EXPECT_TRUE(StageCollGetOverheadFloor(P4(5100, 10, 5100), &h));
  StageCollAdvanceStamp();
  EXPECT_FALSE(StageCollGetOverheadFloor(P4(3100, 150, 3100), &h)) << "a kind-2 floor is no floor overhead";
  // The camera ground counts camera-solid pieces only, and only below the position.
  StageCollAdvanceStamp();
  EXPECT_FALSE(StageCollFindCameraGround(P4(7100, 400, 7100), &h, &n, &pPiece));
  StageCollAdvanceStamp();
  EXPECT_TRUE(StageCollFindGround(P4(7100, 400, 7100), &h, &n, &pPiece));
  EXPECT_EQ(pPiece, pCam);
  StageCollAdvanceStamp();
  EXPECT_TRUE(StageCollFindCameraGround(P4(3100, 150, 3100), &h, &n, &pPiece));
  StageCollAdvanceStamp();
  EXPECT_FALSE(StageCollFindCameraGround(P4(3100, 40, 3100), &h, &n, &pPiece)) << "below both tops";
  // The ceiling over a position.
  StageCollAdvanceStamp();
  ASSERT_TRUE(StageCollFindCeiling(P4(3100, -40, 3100), &h, &n, &pPiece));
  EXPECT_EQ(h, 0.0f);
}

TEST_F(CollHashTest, SegmentCameraAndAttackLineWalks) {
  m_Stage.InstallCellMaps();
  const uint32_t dwBox = m_Stage.AddType(S_COLL_TYPE{1, 0, 1, 0, 1, 0, 0});
  const uint32_t dwMesh = m_Stage.AddType(S_COLL_TYPE{2, 0, 2, 0, 1, 0, 0});
  S_COLL_PIECE* pBox = m_Stage.AddPiece(P4(1000, 0, 1000), P4(1200, 100, 1200), dwBox);
  S_COLL_PIECE* pMesh = m_Stage.AddPiece(P4(3000, 0, 1000), P4(3200, 100, 1200), dwMesh);
  m_Stage.Build();
  S_VECTOR4 pt{}, n{};
  float d = 0;
  // A box piece with its top raised by 50.
  StageCollAdvanceStamp();
  ASSERT_TRUE(StageCollSegmentAtCell(1, 1, P4(900, 120, 1100), P4(1100, 120, 1100), &pt, &n, &d));
  EXPECT_FLOAT_EQ(d, 100.0f);
  // Starting inside a box piece: nothing.
  StageCollAdvanceStamp();
  EXPECT_FALSE(StageCollSegmentAtCell(1, 1, P4(1100, 50, 1100), P4(1300, 50, 1100), &pt, &n, &d));
  EXPECT_EQ(d, 100000.0f);
  // A mesh hit counts as distance 1.
  StageCollAdvanceStamp();
  ASSERT_TRUE(StageCollSegmentAtCell(4, 1, P4(2900, 50, 1100), P4(3100, 50, 1100), &pt, &n, &d));
  EXPECT_EQ(d, 1.0f);
  EXPECT_NEAR(pt.x, 3000.0f, 1e-2f);
  (void)pMesh;

  // The camera walk with no player camera being updated accepts nothing.
  uint32_t dwCount = 7;
  StageCollAdvanceStamp();
  EXPECT_FALSE(StageCollCameraSegmentAtCell(1, 1, P4(900, 50, 1100), P4(1100, 50, 1100), &pt, &n, &dwCount, &d));
  EXPECT_EQ(dwCount, 7u);
  static const S_COLL_CAMERA_HOOKS camera{[] { return true; }, [](S_COLL_PIECE*) { return true; }};
  StageCollSetCameraHooks(&camera);
  StageCollAdvanceStamp();
  EXPECT_TRUE(StageCollCameraSegmentAtCell(1, 1, P4(900, 50, 1100), P4(1100, 50, 1100), &pt, &n, &dwCount, &d));
  EXPECT_EQ(dwCount, 8u);
  StageCollSetCameraHooks(nullptr);

  // An attack line passes through a piece of damage state 2.
  S_COLL_PIECE* pHit = nullptr;
  StageCollAdvanceStamp();
  EXPECT_TRUE(StageCollAttackLineAtCell(1, 1, P4(900, 50, 1100), P4(1100, 50, 1100), &pHit));
  pBox->dwDamageState = 2;
  StageCollAdvanceStamp();
  EXPECT_FALSE(StageCollAttackLineAtCell(1, 1, P4(900, 50, 1100), P4(1100, 50, 1100), &pHit));
  // Kind 3 is skipped by every walk.
  pBox->dwDamageState = 0;
  pBox->dwKind = 3;
  StageCollAdvanceStamp();
  EXPECT_FALSE(StageCollAttackLineAtCell(1, 1, P4(900, 50, 1100), P4(1100, 50, 1100), &pHit));
}

TEST_F(CollHashTest, SweepPiecesNeedsFlag2AndSlidesAlongMeshWalls) {
  const uint32_t dwMesh = m_Stage.AddType(S_COLL_TYPE{2, 0, 2, 0, 0, 0, 0});
  const uint32_t dwSide1 = m_Stage.AddType(S_COLL_TYPE{2, 0, 2, 0, 0, 1, 0});
  S_COLL_PIECE* p = m_Stage.AddPiece(P4(1000, 0, 1000), P4(1200, 100, 1200), dwMesh);
  S_COLL_PIECE* pSide = m_Stage.AddPiece(P4(3000, 0, 1000), P4(3200, 100, 1200), dwSide1);
  m_Stage.Build();
  m_Stage.InstallCellMaps();
  S_COLL_SWEEP s;
  S_COLL_PIECE* pOut = nullptr;
  InitCollSweep(&s, P4(950, 50, 1100), P4(990, 50, 1120), 20.0f, 0);
  StageCollAdvanceStamp();
  EXPECT_FALSE(StageCollSweepPieces(&s, &pOut)) << "no cell has flag 2";
  m_Stage.SetFlagEverywhere(2);
  m_Stage.InstallCellMaps();
  StageCollAdvanceStamp();
  ASSERT_TRUE(StageCollSweepPieces(&s, &pOut));
  EXPECT_EQ(pOut, p);
  EXPECT_LE(s.vStart.x + s.vDisplacement.x, 980.0f + 1e-3f);
  // A piece for side 1 stops only side 1.
  InitCollSweep(&s, P4(2950, 50, 1100), P4(2990, 50, 1100), 20.0f, 2);
  StageCollAdvanceStamp();
  EXPECT_FALSE(StageCollSweepPieces(&s, &pOut));
  InitCollSweep(&s, P4(2950, 50, 1100), P4(2990, 50, 1100), 20.0f, 1);
  StageCollAdvanceStamp();
  EXPECT_TRUE(StageCollSweepPieces(&s, &pOut));
  EXPECT_EQ(pOut, pSide);
  // A huge move walks only the cells that hold links: it ends.
  InitCollSweep(&s, P4(950, 50, 1100), P4(3e9f, 50, 1100), 20.0f, 1);
  StageCollAdvanceStamp();
  StageCollSweepPieces(&s, &pOut);
  // The touch test at a cell.
  InitCollSweep(&s, P4(950, 50, 1100), P4(990, 50, 1100), 20.0f, 0);
  StageCollAdvanceStamp();
  EXPECT_TRUE(StageCollTestSweepAtCell(1, 1, &s));
  EXPECT_EQ(s.vEnd.x, 990.0f) << "unchanged";
}

// A mesh piece walked before the piece that slides the sweep is tested once more on
// the slid path: the slide can carry the sphere into a piece it had missed.
TEST(CollSweepPiecesTest, TheMissedMeshPieceIsTestedAgainOnTheSlidPath) {
  struct Case {
    const char* pszName;
    float fMissedMinX, fMissedMaxX;  // the missed box's x range; z 1000 to 1080
    bool bHitOnRetest;
  } cases[] = {
      // The first path passes the wall's +x end more than the radius away; the slid
      // path, turned toward -z by the wall at x 1000, meets its +z face.
      {"slid path meets the missed wall", 940.0f, 985.0f, true},
      {"slid path misses it too", 900.0f, 930.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    CCollTestStage stage;
    const uint32_t dwMesh = stage.AddType(S_COLL_TYPE{2, 0, 2, 0, 0, 0, 0});
    // Registered first, so walked after the other piece of the same bucket.
    S_COLL_PIECE* pWall = stage.AddPiece(P4(1000, 0, 1000), P4(1200, 100, 1200), dwMesh);
    S_COLL_PIECE* pMissed = stage.AddPiece(P4(c.fMissedMinX, 0, 1000), P4(c.fMissedMaxX, 100, 1080), dwMesh);
    stage.Build();
    stage.SetFlagEverywhere(2);
    stage.InstallCellMaps();
    ASSERT_EQ(g_StageCollHash.apHead[StageCollBucket(1, 1, 0)], pMissed);

    S_COLL_SWEEP s;
    InitCollSweep(&s, P4(950, 50, 1150), P4(1010, 50, 1090), 20.0f, 0);
    S_COLL_PIECE* pOut = nullptr;
    StageCollAdvanceStamp();
    ASSERT_TRUE(StageCollSweepPieces(&s, &pOut));
    EXPECT_EQ(s.pLastMissed, pMissed);
    if (c.bHitOnRetest) {
      EXPECT_EQ(pOut, pMissed);
      // Stopped at the missed piece's +z face: its plane, the sphere a radius off it.
      EXPECT_EQ(s.vContactNormal.z, 1.0f);
      EXPECT_NEAR(s.vContactNormal.w, -1080.0f, 1e-3f);
      EXPECT_NEAR(s.vCurrent.x, 975.0f, 1e-3f);
      EXPECT_NEAR(s.vCurrent.z, 1100.0f, 1e-3f);
      EXPECT_NEAR(s.vDisplacement.x, 5.0f, 1e-3f);
      EXPECT_NEAR(s.vDisplacement.z, 0.0f, 1e-3f);
    } else {
      EXPECT_EQ(pOut, pWall);
      // The sweep is as the wall's slide left it, not as the second test set it up.
      EXPECT_EQ(s.vContactNormal.x, -1.0f);
      EXPECT_NEAR(s.vContactNormal.w, 1000.0f, 1e-3f);
      EXPECT_NEAR(s.vCurrent.x, 980.0f, 1e-3f);
      EXPECT_NEAR(s.vCurrent.z, 1120.0f, 1e-3f);
      EXPECT_NEAR(s.vEnd.x, 950.0f, 1e-3f);
      EXPECT_NEAR(s.vEnd.z, 1120.0f, 1e-3f);
      EXPECT_NEAR(s.vDisplacement.x, 0.0f, 1e-3f);
      EXPECT_NEAR(s.vDisplacement.z, -30.0f, 1e-3f);
      EXPECT_NEAR(s.vDirection.z, -1.0f, 1e-6f);
    }
  }
}

}  // namespace
