// The stage's collision world queries: the position probe, the moving body, the attack
// line, the camera and segment tests against the hash and the carriers, the cart pass,
// and the water height and current.
#include "stage/stage_coll_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "stage/coll_carriers.h"
#include "stage/managers/stage_gimmick_manager.h"
#include "stage/managers/stage_ship_manager.h"
#include "stage/world/stage_scene.h"
#include "stage/view_stage_services_impl.h"
#include "stage/world/stage_water_surface.h"
#include "tests/stage/coll_test_support.h"
#include "tests/stage/stage_fixture.h"

namespace {

using stage_test::StageServicesTest;

// Types of the small stage.
const S_COLL_TYPE kMeshWall{2, 0, 2, 0, 1, 0, 0};  // body mesh, line mesh, hit by attacks
const S_COLL_TYPE kBoxWall{1, 0, 1, 0, 1, 0, 0};   // body box, line box
const S_COLL_TYPE kNoLine{2, 0, 0, 0, 0, 0, 0};    // body mesh, no line collision

// The scene is created after the base fixture is up and destroyed before the base fixture goes
// down, so any fixture built on this one must release what hangs on the scene before it calls this
// TearDown.
class StageCollWorldTest : public StageServicesTest {
 protected:
  void SetUp() override {
    StageServicesTest::SetUp();
    m_pScene = CStageScene::Create();
    ASSERT_NE(m_pScene, nullptr);
  }
  void TearDown() override {
    CStageScene::Destroy();
    StageServicesTest::TearDown();
  }

  // A wall across x = 1000..1100, z = 900..1600, 200 high.
  S_COLL_PIECE* AddWall(const S_COLL_TYPE& type) {
    return m_Stage.AddPiece(P4(1000, 0, 900), P4(1100, 200, 1600), m_Stage.AddType(type));
  }
  // Build comes after the pieces and their types have been added, and InstallCellMaps hands the
  // cell flags to the queries. A test that changes flags later calls InstallCellMaps again before
  // its next probe.
  void Install() {
    m_Stage.Build();
    m_Stage.InstallCellMaps();
  }

  // Holds the pieces, types and cell flags. As a member it outlives TearDown, so piece pointers
  // kept by the managers stay valid while those are being destroyed.
  CCollTestStage m_Stage;
  CStageScene* m_pScene = nullptr;
};

// --- position -----------------------------------------------------------------

TEST_F(StageCollWorldTest, PositionTestNeedsBitTwoAtAnEndBeforeItWalksTheHash) {
  // The hash's stamp serves as a walk counter: each walk raises it by one, so an unchanged stamp
  // proves that a refusal came from the cell flags and not from a search that found nothing. Bit 3
  // is set everywhere to show that it does not stand in for bit 2.
  AddWall(kMeshWall);
  m_Stage.SetFlagEverywhere(3);
  Install();
  const uint32_t dwStamp = g_StageCollHash.dwStamp;
  EXPECT_FALSE(StageCollTestPosition(P4(800, 50, 1250), P4(1300, 50, 1250)));
  EXPECT_EQ(g_StageCollHash.dwStamp, dwStamp) << "the hash was not walked";

  // The same wall with bit 2 at the start's cell only.
  m_Stage.m_Flags.SetBit(3, 5, 2);
  // The probe starts at x 800, z 1250, which lies in column 3, row 5. One flagged end is enough,
  // as the end's cell still lacks bit 2.
  m_Stage.InstallCellMaps();
  EXPECT_TRUE(StageCollTestPosition(P4(800, 50, 1250), P4(1300, 50, 1250)));
  // Exactly one more than the stamp saved before the refused probe, so that probe cost no walk and
  // this one cost a single walk.
  EXPECT_EQ(g_StageCollHash.dwStamp, dwStamp + 1);
  EXPECT_FALSE(StageCollTestPosition(P4(800, 50, 1250), P4(900, 50, 1250))) << "stops short of the wall";
}

// The pieces are in the hash but InstallCellMaps is left out on purpose. Every query has to treat
// missing maps as no collision, and the outputs start at 7 so that a stray write would show.
TEST_F(StageCollWorldTest, WithoutCellMapsNothingIsThere) {
  AddWall(kMeshWall);
  m_Stage.Build();
  S_VECTOR4 vOut = P4(7, 7, 7), vNormal = P4(7, 7, 7);
  S_COLL_PIECE* pPiece = nullptr;
  EXPECT_FALSE(StageCollTestPosition(P4(800, 50, 1250), P4(1300, 50, 1250)));
  EXPECT_FALSE(StageCollMoveBody(P4(800, 50, 1250), P4(1300, 50, 1250), 50, 0, &vOut, &pPiece, &vNormal));
  EXPECT_FALSE(StageCollTestAttackLine(P4(800, 50, 1250), P4(1300, 50, 1250), &pPiece));
  EXPECT_EQ(CameraCollideStage(P4(800, 50, 1250), P4(1300, 50, 1250), &vOut, &vNormal), 0);
  EXPECT_FALSE(StageCollTestSegment(P4(800, 50, 1250), P4(1300, 50, 1250), &vOut, &vNormal));
  EXPECT_EQ(vOut.x, 7.0f);
  EXPECT_EQ(pPiece, nullptr);
}

// --- moving body --------------------------------------------------------------

TEST_F(StageCollWorldTest, ABlockedBodyStaysAtFrom) {
  S_COLL_PIECE* pWall = AddWall(kBoxWall);
  m_Stage.SetFlagEverywhere(2);
  // The motion runs straight along x into a face that is square to it, so nothing of the move is
  // left to slide with and the result falls back to the start, w included.
  Install();
  S_VECTOR4 vOut{}, vNormal{};
  S_COLL_PIECE* pPiece = nullptr;
  const S_VECTOR4 vFrom{800, 50, 1250, 1};
  ASSERT_TRUE(StageCollMoveBody(vFrom, P4(1300, 50, 1250), 50, 0, &vOut, &pPiece, &vNormal));
  EXPECT_EQ(pPiece, pWall);
  EXPECT_EQ(vOut.x, vFrom.x);
  EXPECT_EQ(vOut.z, vFrom.z);
  EXPECT_EQ(vOut.w, vFrom.w);
  EXPECT_EQ(vNormal.w, 0.0f);
  EXPECT_EQ(vNormal.y, 1.0f) << "a body stopped at its start has the upward contact normal";
}

// The body heads for x 1200, behind the wall's near face at x 1000, while also moving 300 along z.
// With a size of 50 it can come no nearer than x 950, and the check allows half a unit on top. The
// height is not solved for: y is that of the target, 60.
TEST_F(StageCollWorldTest, ASlidingBodyEndsAlongTheWall) {
  S_COLL_PIECE* pWall = AddWall(kBoxWall);
  m_Stage.SetFlagEverywhere(2);
  Install();
  S_VECTOR4 vOut{}, vNormal{};
  S_COLL_PIECE* pPiece = nullptr;
  ASSERT_TRUE(StageCollMoveBody(P4(800, 50, 1000), P4(1200, 60, 1300), 50, 0, &vOut, &pPiece, &vNormal));
  EXPECT_EQ(pPiece, pWall);
  EXPECT_LE(vOut.x, 950.5f) << "kept out of the wall";
  EXPECT_GT(vOut.z, 1000.0f) << "slid along it";
  EXPECT_EQ(vOut.y, 60.0f);
  EXPECT_EQ(vOut.w, 1.0f);
}

TEST_F(StageCollWorldTest, ABodyMovingLessThanATenthSkipsTheHash) {
  S_COLL_PIECE* pWall = AddWall(kBoxWall);
  m_Stage.SetFlagEverywhere(2);
  Install();
  S_VECTOR4 vOut = P4(7, 7, 7), vNormal{};
  S_COLL_PIECE* pPiece = nullptr;
  // The step is 0.06 in x and 0.03 in z, about 0.067 long and so under the threshold of 0.1. At x
  // 940 the body is only 10 units short of contact, so the wall is well within reach if the hash
  // were searched.
  EXPECT_FALSE(StageCollMoveBody(P4(940, 50, 1250), P4(940.06f, 50, 1250.03f), 50, 0, &vOut, &pPiece, &vNormal));
  // A walk marks the pieces it visits with its own stamp. A piece whose stamp differs from the
  // hash's was therefore not visited by the latest walk.
  EXPECT_NE(pWall->dwQueryStamp, g_StageCollHash.dwStamp) << "the wall was not visited";
  EXPECT_EQ(vOut.x, 7.0f) << "nothing written";
  // A move of 30 units beside it walks the hash.
  EXPECT_TRUE(StageCollMoveBody(P4(940, 50, 1250), P4(970, 50, 1250), 50, 0, &vOut, &pPiece, &vNormal));
  // From x 940 to 970 the body crosses x 950, where its size of 50 touches the wall, so this call
  // has to visit the wall and report it.
  EXPECT_EQ(pWall->dwQueryStamp, g_StageCollHash.dwStamp);
}

// --- attack line --------------------------------------------------------------

TEST_F(StageCollWorldTest, AnAttackLineMeetsPiecesOnlyWhereBitFourIsSet) {
  // No flag is set before the first probe, so it fails although the wall stands across the line.
  // Setting bit 4 in one end's cell is the sole change before the same line hits.
  S_COLL_PIECE* pWall = AddWall(kMeshWall);
  Install();
  S_COLL_PIECE* pPiece = nullptr;
  EXPECT_FALSE(StageCollTestAttackLine(P4(800, 50, 1250), P4(1300, 50, 1250), &pPiece));
  m_Stage.m_Flags.SetBit(5, 5, 4);  // the end's cell
  m_Stage.InstallCellMaps();
  ASSERT_TRUE(StageCollTestAttackLine(P4(800, 50, 1250), P4(1300, 50, 1250), &pPiece));
  EXPECT_EQ(pPiece, pWall);
  EXPECT_FALSE(StageCollTestAttackLine(P4(800, 300, 1250), P4(1300, 300, 1250), &pPiece)) << "over the raised top";
}

// --- camera and segment -------------------------------------------------------

struct SCameraNote {
  // These are statics because the hooks are plain function pointers with no object behind them.
  // They keep their values between tests, so a test that wants a camera calls Install first, which
  // also sets the count back to zero.
  static inline bool bUpdating = false;
  static inline bool bAccept = false;
  static inline uint32_t dwAsked = 0;
  static bool IsUpdating() { return bUpdating; }
  static bool Note(S_COLL_PIECE*) {
    // The request is counted before the answer is given, so a test can tell a refused piece from
    // one that was never offered.
    ++dwAsked;
    return bAccept;
  }
  static void Install(bool bUpdatingNow, bool bAcceptNow) {
    bUpdating = bUpdatingNow, bAccept = bAcceptNow, dwAsked = 0;
    // The table must be static: its address is handed over and has to stay valid after Install
    // returns.
    static const S_COLL_CAMERA_HOOKS kHooks{&IsUpdating, &Note};
    StageCollSetCameraHooks(&kHooks);
  }
};

TEST_F(StageCollWorldTest, SegmentAndCameraHitTheNearestFaceOnAFlaggedPath) {
  AddWall(kBoxWall);
  // The ends lie in cells (3, 5) and (5, 5), both unflagged. The hit therefore needs the query to
  // look at the cells along the way, unlike the position probe, which looks at the ends.
  m_Stage.m_Flags.SetBit(4, 5, 1);  // a cell on the way, bit 1 only
  Install();
  S_VECTOR4 vPoint{}, vNormal{};
  ASSERT_TRUE(StageCollTestSegment(P4(800, 50, 1250), P4(1300, 50, 1250), &vPoint, &vNormal));
  // Travelling towards +x, the segment enters through the face at x 1000 and not the far one at
  // 1100. The normal points back at the start.
  EXPECT_NEAR(vPoint.x, 1000.0f, 0.01f);
  EXPECT_NEAR(vNormal.x, -1.0f, 1e-5f);

  // The camera counts only what the obstacle note accepts.
  vPoint = P4(7, 7, 7);
  EXPECT_EQ(CameraCollideStage(P4(800, 50, 1250), P4(1300, 50, 1250), &vPoint, &vNormal), 0) << "no camera";
  EXPECT_EQ(vPoint.x, 7.0f);
  // Both answers are needed for a camera hit: a camera that is updating, and a note that accepts
  // the piece.
  SCameraNote::Install(true, true);
  EXPECT_EQ(CameraCollideStage(P4(800, 50, 1250), P4(1300, 50, 1250), &vPoint, &vNormal), 1);
  EXPECT_NEAR(vPoint.x, 1000.0f, 0.01f);
}

TEST_F(StageCollWorldTest, AnUnflaggedPathNeverReachesTheHash) {
  AddWall(kBoxWall);
  Install();
  // The camera is made to accept everything, so its result of 0 can only come from the missing
  // cell flags.
  SCameraNote::Install(true, true);
  const uint32_t dwStamp = g_StageCollHash.dwStamp;
  S_VECTOR4 vPoint = P4(7, 7, 7), vNormal{};
  EXPECT_FALSE(StageCollTestSegment(P4(800, 50, 1250), P4(1300, 50, 1250), &vPoint, &vNormal));
  EXPECT_EQ(CameraCollideStage(P4(800, 50, 1250), P4(1300, 50, 1250), &vPoint, &vNormal), 0);
  EXPECT_EQ(g_StageCollHash.dwStamp, dwStamp);
  EXPECT_EQ(vPoint.x, 7.0f);
}

// --- carriers -----------------------------------------------------------------

// A water stage with the four gimmick ships, the vessel and two boats. Ship 0's hull
// stands at x 1000..1400, z 900..1600 (its deck inside it, higher), the vessel far
// away, boat 0 at x 2000..2100; every cell is a water cell with pieces near (bits 2, 3).
class StageCarrierTest : public StageCollWorldTest {
 protected:
  void SetUp() override {
    StageCollWorldTest::SetUp();
    m_pScene->m_byWater = 1;
    S_STAGE_OBJECT_COUNTS counts{};
    // Four gimmick ships and one vessel make the five entries of the ship manager below. The two
    // managers describe the same ships: the ship manager holds their velocities, the gimmick
    // manager their hulls, decks and attached objects.
    counts.dwGimmickShips = 4;
    counts.dwVessels = 1;
    counts.dwCartsA = 1;
    m_pGimmicks = CStageGimmickManager::Create();
    ASSERT_NE(m_pGimmicks, nullptr);
    ASSERT_TRUE(m_pGimmicks->Allocate(2, counts));
    m_pShips = CStageShipManager::Create();
    m_pBoats = CStageBoatManager::Create();
    ASSERT_NE(m_pShips, nullptr);
    ASSERT_NE(m_pBoats, nullptr);
    // The capacities are set before the allocate calls that follow, and the counts in use only
    // once the arrays exist.
    m_pShips->m_nShipCapacity = 5;
    m_pBoats->m_nBoatCapacity = 2;
    ASSERT_TRUE(m_pShips->AllocateShips());
    ASSERT_TRUE(m_pBoats->AllocateBoats());
    m_pShips->m_nShipCount = 5;
    m_pBoats->m_nBoatCount = 2;

    const uint32_t dwHull = m_Stage.AddType(kMeshWall);
    const uint32_t dwBox = m_Stage.AddType(kBoxWall);
    m_pHull = m_Stage.AddPiece(P4(1000, 0, 900), P4(1400, 200, 1600), dwHull);
    m_pDeck = m_Stage.AddPiece(P4(1150, 200, 1100), P4(1250, 400, 1200), dwBox);
    m_pVessel = m_Stage.AddPiece(P4(40000, 0, 40000), P4(41000, 300, 41000), dwHull);
    for (uint32_t b = 0; b < 2; ++b) {
      // Boat 0 spans x 2000 to 2100 and boat 1 x 2300 to 2400, which leaves a gap of 200 that a
      // probe can start in.
      const float x = 2000.0f + 300.0f * static_cast<float>(b);
      m_apBoat[b] = m_Stage.AddPiece(P4(x, 0, 1000), P4(x + 100, 100, 1500), dwHull);
    }
    m_pCart = m_Stage.AddPiece(P4(30000, 0, 15000), P4(30200, 150, 15200), dwHull);
    // Both bits are set in every cell so that the flags never decide these tests. A test that is
    // about the flags clears them itself.
    m_Stage.SetFlagEverywhere(2);
    m_Stage.SetFlagEverywhere(3);
    m_Stage.Build(false);  // carriers move: none is in the hash
    m_Stage.InstallCellMaps();

    // The same piece goes into both managers, so that a hit on the hull can be matched with the
    // velocity of ship 0. Ships 1 to 3 are given no piece here.
    m_pShips->m_pShips[0].m_pObject = m_pHull;
    m_pShips->m_pShips[CShip::kVesselPart].m_pObject = m_pVessel;
    m_pGimmicks->m_pShips[0].m_pHull = m_pHull;
    m_pGimmicks->m_pShips[0].m_pDeck = m_pDeck;
    m_pGimmicks->m_pVessel->m_pHull = m_pVessel;
    for (uint32_t b = 0; b < 2; ++b) m_pBoats->m_pBoats[b].m_pObject = m_apBoat[b];
    m_pGimmicks->m_apCarts[0][0].m_pBody = m_pCart;
  }
  // The managers go in the reverse order of their creation, and all of them before the scene.
  void TearDown() override {
    CStageBoatManager::Destroy();
    CStageShipManager::Destroy();
    CStageGimmickManager::Destroy();
    StageCollWorldTest::TearDown();
  }

  CStageGimmickManager* m_pGimmicks = nullptr;
  CStageShipManager* m_pShips = nullptr;
  CStageBoatManager* m_pBoats = nullptr;
  S_COLL_PIECE* m_pHull = nullptr;
  S_COLL_PIECE* m_pDeck = nullptr;
  S_COLL_PIECE* m_pVessel = nullptr;
  S_COLL_PIECE* m_apBoat[2] = {};
  S_COLL_PIECE* m_pCart = nullptr;
};

TEST_F(StageCarrierTest, WithoutWaterNoCarrierPassIsEntered) {
  m_pScene->m_byWater = 0;
  // An accepting camera is installed so that the camera's 0 below is due to the missing water flag
  // and not to a missing camera.
  SCameraNote::Install(true, true);
  const uint64_t qwPasses = StageCollCarrierPassCount();
  S_VECTOR4 vOut = P4(7, 7, 7), vNormal{};
  S_COLL_PIECE* pPiece = nullptr;
  EXPECT_FALSE(StageCollTestPosition(P4(800, 50, 1250), P4(1300, 50, 1250)));
  EXPECT_FALSE(StageCollMoveBody(P4(800, 50, 1250), P4(1300, 50, 1250), 50, 0, &vOut, &pPiece, &vNormal));
  EXPECT_EQ(CameraCollideStage(P4(800, 50, 1250), P4(1300, 50, 1250), &vOut, &vNormal), 0);
  EXPECT_FALSE(StageCollTestSegment(P4(800, 50, 1250), P4(1300, 50, 1250), &vOut, &vNormal));
  // The pass count is compared as well as the results, because an entered pass that found nothing
  // would give the same return values.
  EXPECT_EQ(StageCollCarrierPassCount(), qwPasses);
  EXPECT_EQ(vOut.x, 7.0f);
  // The same probes on water meet the hull.
  m_pScene->m_byWater = 1;
  EXPECT_TRUE(StageCollTestPosition(P4(800, 50, 1250), P4(1300, 50, 1250)));
  EXPECT_TRUE(StageCollTestSegment(P4(800, 50, 1250), P4(1300, 50, 1250), &vOut, &vNormal));
  // Two queries were made on water and each entered the carrier pass once. The four dry ones added
  // nothing.
  EXPECT_EQ(StageCollCarrierPassCount(), qwPasses + 2);
}

TEST_F(StageCarrierTest, PositionTestWithBitTwoClearTouchesNeitherHashNorCarriers) {
  // The fixture sets bits 2 and 3 everywhere, so all cells are zeroed and bit 3 alone is put back.
  // Hull and water are still there, which shows that bit 2 guards the carriers as well as the
  // hash.
  m_Stage.m_Flags.m_Cells.assign(m_Stage.m_Flags.m_Cells.size(), 0);
  m_Stage.SetFlagEverywhere(3);
  m_Stage.InstallCellMaps();
  const uint64_t qwPasses = StageCollCarrierPassCount();
  const uint32_t dwStamp = g_StageCollHash.dwStamp;
  EXPECT_FALSE(StageCollTestPosition(P4(800, 50, 1250), P4(1300, 50, 1250)));
  EXPECT_EQ(StageCollCarrierPassCount(), qwPasses);
  EXPECT_EQ(g_StageCollHash.dwStamp, dwStamp);
}

TEST_F(StageCarrierTest, ABodyBlockedByAShipMovesWithIt) {
  // The velocity has a y part of 7 so that the test can tell whether it is used. The blocked body
  // ends at its start plus the ship's x and z: 800 + 3 = 803 and 1250 + 0 = 1250, with y staying
  // at 50.
  m_pShips->m_pShips[0].m_vVelocity = S_VECTOR4{3, 7, 0, 0};  // head-on: no slide left
  S_VECTOR4 vOut{}, vNormal{};
  S_COLL_PIECE* pPiece = nullptr;
  const S_VECTOR4 vFrom{800, 50, 1250, 1};
  ASSERT_TRUE(StageCollMoveBody(vFrom, P4(1300, 50, 1250), 50, 0, &vOut, &pPiece, &vNormal));
  EXPECT_EQ(pPiece, m_pHull);
  EXPECT_EQ(vOut.x, 803.0f);
  EXPECT_EQ(vOut.y, 50.0f) << "y from to, not the ship's";
  EXPECT_EQ(vOut.z, 1250.0f);
  EXPECT_EQ(vNormal.w, 0.0f);

  // A body that barely moves skips the hash but still meets the carriers.
  const uint64_t qwPasses = StageCollCarrierPassCount();
  // The step of 0.05 is below the 0.1 threshold. The shortcut must not cover the carriers, since a
  // ship can move into a body that stands still. Here the hull is 300 away, so the pass is entered
  // but finds nothing.
  EXPECT_FALSE(StageCollMoveBody(P4(700, 50, 1250), P4(700.05f, 50, 1250), 50, 0, &vOut, &pPiece, &vNormal));
  EXPECT_EQ(StageCollCarrierPassCount(), qwPasses + 1);
}

TEST_F(StageCarrierTest, ABodyOnADeckMeetsTheShipsAttachedObjects) {
  // A crate on ship 0, in the way of a body walking on the deck along z.
  S_COLL_PIECE* pCrate = m_Stage.AddPiece(P4(1250, 200, 1300), P4(1350, 300, 1400), m_Stage.AddType(kMeshWall));
  // Building with false again keeps the crate out of the hash, so it can only be met through the
  // ship's list of attached objects.
  m_Stage.Build(false);
  m_pGimmicks->m_pShips[0].m_apAttached[0] = pCrate;
  // The count has to cover the slot that was just filled.
  m_pGimmicks->m_pShips[0].m_nAttachedCount = 1;
  // The body starts at y 250, above the hull's top of 200. It passes the deck piece by 10 units,
  // 1300 - 40 = 1260 against 1250, and then runs into the crate at z 1300. Being blocked, it ends
  // at 1150 + 2 = 1152.
  m_pShips->m_pShips[0].m_vVelocity = S_VECTOR4{0, 0, 2, 0};
  S_VECTOR4 vOut{}, vNormal{};
  S_COLL_PIECE* pPiece = nullptr;
  ASSERT_TRUE(StageCollMoveBody(P4(1300, 250, 1150), P4(1300, 250, 1350), 40, 0, &vOut, &pPiece, &vNormal));
  EXPECT_EQ(pPiece, pCrate);
  EXPECT_EQ(vOut.x, 1300.0f);
  EXPECT_EQ(vOut.z, 1152.0f) << "blocked: carried by the ship";
  // Past the crate's side nothing on the ship is met.
  EXPECT_FALSE(StageCollMoveBody(P4(1100, 250, 1150), P4(1100, 250, 1350), 40, 0, &vOut, &pPiece, &vNormal));
}

TEST_F(StageCarrierTest, AVesselOutOfTheWorldStillStopsAUnitsProbe) {
  // The vessel stands at x 40000..41000; a probe from its west side.
  const S_VECTOR4 vFrom = P4(39800, 50, 40500), vTo = P4(40300, 50, 40500);
  S_VECTOR4 vOut{}, vNormal{};
  S_COLL_PIECE* pPiece = nullptr;
  ASSERT_TRUE(StageCollTestSegment(vFrom, vTo, &vOut, &vNormal));
  ASSERT_TRUE(StageCollMoveBody(vFrom, vTo, 50, 0, &vOut, &pPiece, &vNormal));
  EXPECT_EQ(pPiece, m_pVessel);
  // From here on the vessel counts as out of the world. Its bounds are unchanged, so the kind
  // alone makes the segment and the moving body pass, while the position probe does not look at
  // it.
  m_pVessel->dwKind = 3;
  EXPECT_FALSE(StageCollTestSegment(vFrom, vTo, &vOut, &vNormal));
  EXPECT_FALSE(StageCollMoveBody(vFrom, vTo, 50, 0, &vOut, &pPiece, &vNormal));
  EXPECT_TRUE(StageCollTestPosition(vFrom, vTo)) << "the position probe tests the vessel whatever its kind";
}

TEST_F(StageCarrierTest, OnlyLaunchedBoatsCarryAndTheirVelocityComesBack) {
  S_VECTOR4 vOut{}, vNormal{};
  S_COLL_PIECE* pPiece = nullptr;
  // Towards boat 1 (x 2300..2400), which is not launched.
  EXPECT_FALSE(StageCollMoveBody(P4(2200, 50, 1250), P4(2350, 50, 1250), 50, 0, &vOut, &pPiece, &vNormal));
  // Nothing else about the boat or the probe's path changes, so the mode alone decides whether the
  // boat is tested.
  m_pBoats->m_pBoats[1].m_nMode = CBoat::kModeLaunched;
  m_pBoats->m_pBoats[1].m_vVelocity = S_VECTOR4{-4, 0, 0, 0};
  ASSERT_TRUE(StageCollMoveBody(P4(2200, 50, 1250), P4(2350, 50, 1250), 50, 0, &vOut, &pPiece, &vNormal));
  EXPECT_EQ(pPiece, m_apBoat[1]);
  // The blocked body starts at x 2200 and is carried by -4, against the direction in which it was
  // walking.
  EXPECT_EQ(vOut.x, 2196.0f) << "blocked: from plus the boat's velocity";
  EXPECT_EQ(vOut.z, 1250.0f);
}

TEST_F(StageCarrierTest, ACameraCarrierHitCountsOnlyWhatTheObstacleNoteAccepts) {
  S_VECTOR4 vPoint = P4(7, 7, 7), vNormal = P4(7, 7, 7);
  // No player camera: the hit ends the pass but writes and counts nothing.
  EXPECT_EQ(CameraCollideStage(P4(800, 50, 1250), P4(1300, 50, 1250), &vPoint, &vNormal), 0);
  EXPECT_EQ(vPoint.x, 7.0f);
  EXPECT_EQ(vNormal.x, 7.0f);
  // The camera is updating but the note refuses the hull. The result must look just like that
  // without a camera, apart from the one request counted below.
  SCameraNote::Install(true, false);
  EXPECT_EQ(CameraCollideStage(P4(800, 50, 1250), P4(1300, 50, 1250), &vPoint, &vNormal), 0);
  EXPECT_EQ(SCameraNote::dwAsked, 1u) << "the note was asked about the hull";
  EXPECT_EQ(vPoint.x, 7.0f);
  SCameraNote::Install(true, true);
  EXPECT_EQ(CameraCollideStage(P4(800, 50, 1250), P4(1300, 50, 1250), &vPoint, &vNormal), 1);
  EXPECT_NEAR(vPoint.x, 1000.0f, 0.01f);
  EXPECT_NEAR(vNormal.x, -1.0f, 1e-5f);
}

TEST_F(StageCarrierTest, ASegmentStartingOverAShipEndsAtItsObjects) {
  S_VECTOR4 vPoint{}, vNormal{};
  // From above the hull towards the deck's side.
  ASSERT_TRUE(StageCollTestSegment(P4(1050, 300, 1150), P4(1300, 300, 1150), &vPoint, &vNormal));
  EXPECT_NEAR(vPoint.x, 1150.0f, 0.01f);
  // From above the hull away from everything on it, towards boat 0 (launched): the pass
  // ends at the ship, so the boat is not reached.
  m_pBoats->m_pBoats[0].m_nMode = CBoat::kModeLaunched;
  EXPECT_FALSE(StageCollTestSegment(P4(1300, 300, 1250), P4(2500, -100, 1250), &vPoint, &vNormal));
  // Starting at x 1500, beyond the hull's edge at 1400, the pass is not tied to the ship and goes
  // on to the boats.
  EXPECT_TRUE(StageCollTestSegment(P4(1500, 50, 1250), P4(2500, 50, 1250), &vPoint, &vNormal));
  EXPECT_NEAR(vPoint.x, 2000.0f, 0.01f);
}

TEST_F(StageCarrierTest, AHullWithoutLineCollisionLetsSegmentsPassFromOutside) {
  // The hull keeps its place and bounds and loses only its line shape. A segment from outside must
  // then carry on to the later carriers instead of ending at the hull.
  m_pHull->dwType = m_Stage.AddType(kNoLine);
  m_pBoats->m_pBoats[0].m_nMode = CBoat::kModeLaunched;
  S_VECTOR4 vPoint{}, vNormal{};
  // From west of the hull through it to boat 0.
  ASSERT_TRUE(StageCollTestSegment(P4(800, 50, 1250), P4(2500, 50, 1250), &vPoint, &vNormal));
  EXPECT_NEAR(vPoint.x, 2000.0f, 0.01f) << "the boat, not the hull";
}

TEST_F(StageCarrierTest, CartsAreMetOnlyNearTheirRoute) {
  m_pGimmicks->m_apCarts[0][0].m_vVelocity = S_VECTOR4{1, 0, 0, 0};
  S_VECTOR4 vOut{}, vNormal{};
  S_COLL_PIECE* pPiece = nullptr;
  ASSERT_TRUE(StageCollMoveBody(P4(29800, 50, 15100), P4(30100, 50, 15100), 50, 0, &vOut, &pPiece, &vNormal));
  EXPECT_EQ(pPiece, m_pCart);
  // The start at x 29800 plus the cart's velocity of 1, the same rule as for ships and boats.
  EXPECT_EQ(vOut.x, 29801.0f);
  EXPECT_EQ(vOut.z, 15100.0f);
  m_pCart->dwKind = 3;  // out of the world
  EXPECT_FALSE(StageCollMoveBody(P4(29800, 50, 15100), P4(30100, 50, 15100), 50, 0, &vOut, &pPiece, &vNormal));
  // The kind is put back so that the refusal below comes from the cart's place and not from its
  // kind.
  m_pCart->dwKind = 0;
  // The same cart where group 0 never runs is not tested.
  m_pCart->vWorldMin.x += 10000.0f, m_pCart->vWorldMax.x += 10000.0f;
  // The position moves along with the world bounds to keep the piece consistent. The probe below
  // is shifted by the same 10000, so it meets the cart in the same way as the first one and only
  // the distance from the route differs.
  m_pCart->vPosition.x += 10000.0f;
  EXPECT_FALSE(StageCollMoveBody(P4(39800, 50, 15100), P4(40100, 50, 15100), 50, 0, &vOut, &pPiece, &vNormal));
}

TEST_F(StageCarrierTest, TheCameraAsksTheStageThroughTheViewServices) {
  IViewStageServices* pServices = GetStageViewServices();
  S_VECTOR4 vPoint = P4(7, 7, 7), vNormal{};
  EXPECT_EQ(pServices->CameraCollideStage(P4(800, 50, 1250), P4(1300, 50, 1250), &vPoint, &vNormal), 0);
  EXPECT_EQ(vPoint.x, 7.0f);
  SCameraNote::Install(true, true);
  EXPECT_EQ(pServices->CameraCollideStage(P4(800, 50, 1250), P4(1300, 50, 1250), &vPoint, &vNormal), 1);
  EXPECT_NEAR(vPoint.x, 1000.0f, 0.01f);
  // This segment runs west from x 1500, so it enters the hull through its east face at 1400.
  EXPECT_TRUE(pServices->StageCollTestSegment(P4(1500, 50, 1250), P4(700, 50, 1250), &vPoint, &vNormal));
  EXPECT_NEAR(vPoint.x, 1400.0f, 0.01f);

  S_STAGE_WATER_SURFACE surface{};
  // Only the top's height is filled in. The point asked about, 5000 in x and z, lies outside this
  // region, and outside stage 6 the answer is still the first surface's top.
  surface.region.vMax = S_VECTOR4{0, 250.0f, 0, 1};
  m_pScene->m_nStage = 2;
  m_pScene->m_pWaterSurfaces = &surface;
  float fHeight = 0.0f;
  EXPECT_TRUE(pServices->GetWaterHeight(P4(5000, 0, 5000), &fHeight));
  EXPECT_EQ(fHeight, 250.0f);
  // The surface is a local of this test, so the scene lets go of it before it is torn down.
  m_pScene->m_pWaterSurfaces = nullptr;

  // The ships' movement of the frame, while the stage sails ships.
  m_pShips->m_pShips[3].m_vVelocity = S_VECTOR4{0, 0, 5, 1};
  S_VECTOR4 vMove{};
  ASSERT_TRUE(pServices->GetShipMovement(3, &vMove));
  EXPECT_EQ(vMove.z, 5.0f);
  // Five ships are in use, with indices 0 to 4, so 5 is the first index out of range.
  EXPECT_FALSE(pServices->GetShipMovement(5, &vMove));
  // The gimmick manager's count decides whether the stage sails ships at all. With 0 the request
  // fails although ship 3 still has its velocity. The count is restored before TearDown destroys
  // the manager.
  m_pGimmicks->m_nShipCount = 0;
  EXPECT_FALSE(pServices->GetShipMovement(3, &vMove));
  m_pGimmicks->m_nShipCount = 4;
}

// --- water --------------------------------------------------------------------

class StageWaterTest : public StageCollWorldTest {
 protected:
  // Bit 3 marks water cells in these tests. The columns from 200 on stay dry, which gives the
  // tests points that fail for their cell alone.
  void SetUp() override {
    StageCollWorldTest::SetUp();
    // Water cells: columns 0 to 199 of every row.
    for (uint32_t r = 0; r < 384; ++r) {
      for (uint32_t c = 0; c < 200; ++c) m_Stage.m_Flags.SetBit(c, r, 3);
    }
    m_Stage.InstallCellMaps();
    m_pScene->m_byWater = 1;
  }
  // The top of the box is the water height, and the bottom lies 10 below it. The size is the
  // longer horizontal side, for example 30000 for a region of 28000 by 30000.
  static S_WATER_REGION Region(float x0, float z0, float x1, float z1, float fHeight) {
    S_WATER_REGION r{};
    r.vMin = S_VECTOR4{x0, fHeight - 10.0f, z0, 1.0f};
    r.vMax = S_VECTOR4{x1, fHeight, z1, 1.0f};
    r.fSize = std::fmax(x1 - x0, z1 - z0);
    return r;
  }
};

TEST_F(StageWaterTest, StageSixReadsTheWaterGridAtEveryLevel) {
  m_pScene->m_nStage = 6;
  CWaterGrid& grid = m_pScene->m_Passes.GetGrid().GetWaterGrid();
  S_WATER_REGION aRegions[3] = {Region(1000, 1000, 3000, 3000, 100.0f),      // level 0
                                Region(12000, 12000, 20000, 20000, 200.0f),  // level 2
                                Region(20000, 30000, 48000, 60000, 300.0f)}; // level 4
  // The loop runs by reference so that the grid is given the address of the array element and not
  // of a loop copy. The array has to live for as long as the grid is queried.
  for (S_WATER_REGION& r : aRegions) grid.AddRegion(&r);
  // The longer sides of 2000, 8000 and 30000 land on levels 0, 2 and 4, so the cases below make
  // the lookup search past the first level.
  ASSERT_EQ(grid.GetCount(0), 1u);
  ASSERT_EQ(grid.GetCount(2), 1u);
  ASSERT_EQ(grid.GetCount(4), 1u);
  const struct {
    S_VECTOR4 v;
    bool bWater;
    float fHeight;
  } kCases[] = {
      {P4(2000, 0, 2000), true, 100.0f},   {P4(15000, 0, 19000), true, 200.0f},
      {P4(30000, 0, 45000), true, 300.0f}, {P4(8000, 0, 8000), false, 0.0f},  // water cell, no region
      {P4(60000, 0, 45000), false, 0.0f},                                      // not a water cell
  };
  for (const auto& c : kCases) {
    float fHeight = -1.0f;
    EXPECT_EQ(m_pScene->GetWaterHeight(c.v, &fHeight), c.bWater) << c.v.x;
    // A failed query must leave the output alone, so the -1 set before each call has to survive.
    EXPECT_EQ(fHeight, c.bWater ? c.fHeight : -1.0f) << c.v.x;
  }
  // Outside the water cells a region there does not count.
  S_WATER_REGION far = Region(55000, 1000, 58000, 3000, 400.0f);
  // The region covers the point asked for below, so the lookup would succeed if the grid were
  // asked. The dry cell has to stop it first.
  grid.AddRegion(&far);
  float fHeight = -1.0f;
  EXPECT_FALSE(m_pScene->GetWaterHeight(P4(56000, 0, 2000), &fHeight));
  // The point at 2000 gave a height of 100 in the cases above, so the scene's water flag is the
  // only thing that makes it fail now.
  m_pScene->m_byWater = 0;
  EXPECT_FALSE(m_pScene->GetWaterHeight(P4(2000, 0, 2000), &fHeight)) << "no water flag";
}

TEST_F(StageWaterTest, OtherStagesStandAtTheFirstSurfacesTopAndWithoutSurfacesHaveNoWater) {
  m_pScene->m_nStage = 2;
  float fHeight = -1.0f;
  EXPECT_FALSE(m_pScene->GetWaterHeight(P4(2000, 0, 2000), &fHeight)) << "no surface built";
  EXPECT_EQ(fHeight, -1.0f);
  S_STAGE_WATER_SURFACE aSurfaces[2] = {};
  aSurfaces[0].region = Region(1000, 1000, 3000, 3000, 120.0f);
  // The second surface has a very different top, 900, and the next query point lies inside it. The
  // answer of 120 therefore shows that the first surface is used without looking at the position.
  aSurfaces[1].region = Region(20000, 20000, 30000, 30000, 900.0f);
  m_pScene->m_pWaterSurfaces = aSurfaces;
  // Anywhere in a water cell, whatever surface lies there.
  EXPECT_TRUE(m_pScene->GetWaterHeight(P4(25000, 0, 25000), &fHeight));
  EXPECT_EQ(fHeight, 120.0f);
  fHeight = -1.0f;
  EXPECT_FALSE(m_pScene->GetWaterHeight(P4(60000, 0, 2000), &fHeight)) << "not a water cell";
  EXPECT_EQ(fHeight, -1.0f);
  // The surfaces are a local array, so the pointer is cleared before the fixture destroys the
  // scene.
  m_pScene->m_pWaterSurfaces = nullptr;
}

TEST_F(StageWaterTest, TheCurrentFlowsAlongXAtSpeedTenWhereTheHeightSucceeds) {
  m_pScene->m_nStage = 6;
  S_WATER_REGION r = Region(1000, 1000, 3000, 3000, 100.0f);
  m_pScene->m_Passes.GetGrid().GetWaterGrid().AddRegion(&r);
  S_VECTOR4 vFlow = P4(7, 7, 7);
  float fSpeed = -1.0f;
  ASSERT_TRUE(m_pScene->GetWaterCurrent(P4(2000, 0, 2000), &vFlow, &fSpeed));
  // The flow is a unit direction with w 0, and the speed comes back separately instead of being
  // multiplied in.
  EXPECT_EQ(vFlow.x, 1.0f);
  EXPECT_EQ(vFlow.y, 0.0f);
  EXPECT_EQ(vFlow.z, 0.0f);
  EXPECT_EQ(vFlow.w, 0.0f);
  EXPECT_EQ(fSpeed, 10.0f);
  vFlow = P4(7, 7, 7);
  // This point is in a water cell but in no region, so no height is found there. The failure must
  // leave the flow vector as it was.
  EXPECT_FALSE(m_pScene->GetWaterPlane(P4(8000, 0, 8000), &vFlow, &fSpeed));
  EXPECT_EQ(vFlow.x, 7.0f);
}

}  // namespace
