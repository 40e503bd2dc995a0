// The stage probes over real stage objects: a mini stage built from the project's
// writers (its ramp ground, a water surface where the cell maps flag water, a placed
// object standing above the ground), and the collision hash, gimmick ships, ship frames
// and boats of a stage made piece by piece.
#include "ai/route/stage_probes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "ai/route/ai_geometry.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "stage/collision/cell_maps.h"
#include "stage/collision/coll_hash.h"
#include "stage/managers/stage_gimmick_manager.h"
#include "stage/managers/stage_ship_manager.h"
#include "stage/stage_lifecycle.h"
#include "stage/world/stage_scene.h"
#include "tests/stage/coll_test_support.h"
#include "tests/stage/managers/vessel_fixture.h"
#include "tests/stage/mini_stage_fixture.h"
#include "tools/stage/cell_map_writer.h"
#include "tools/stage/stage_model_file_writer.h"
#include "tests/support/flat_landscape.h"

namespace stage_probes_on_stage {

constexpr uint32_t kMovingFloors = 1u << 15;
// Cell-flag bits: collision ground, water.
constexpr uint32_t kBitGround = 1;
constexpr uint32_t kBitWater = 3;

// What every height probe answers at one point.
struct S_HEIGHTS {
  float fTop, fTerrain, fCollision, fWater;
};

void ExpectHeights(const float (&v)[4], const S_HEIGHTS& h) {
  EXPECT_NEAR(GetTopSurfaceHeight(v), h.fTop, 0.01f);
  EXPECT_NEAR(GetTerrainHeightAt(v), h.fTerrain, 0.01f);
  EXPECT_NEAR(GetCollisionGroundHeightAt(v), h.fCollision, 0.01f);
  EXPECT_NEAR(GetWaterHeightAt(v), h.fWater, 0.01f);
}

// --- the mini stage -----------------------------------------------------------------------

using namespace stage_test::mini_stage;

constexpr int32_t kStage = 2;  // a stage with water and no far ground
constexpr uint32_t kMapCells = 32;
// The placed object with a collision number (instance 0 at 4000, 4000): its collision
// model's box is made 400 high, so that it stands well above the ramp (160 there).
constexpr float kFloorTop = 400.0f;
constexpr float kFloorSide = 100.0f;

class StageProbesMiniStageTest : public stage_test::MiniStageTest {
 protected:
  void SetUp() override {
    MiniStageTest::SetUp();
    stage_test::S_MINI_STAGE_OPTIONS o;
    o.nStage = kStage;
    std::map<uint32_t, std::vector<uint8_t>> files = MiniStageFiles(o);
    // Cell maps over the whole near ground. Water lies on the first 2,000 units along x
    // (where the ramp runs from 0 to 80 under the surface at 50) and on the map's last
    // column (which every point past the grid's edge reads); collision ground on the
    // cell of the placed object.
    CCellMapWriter flags(kMapCells, kMapCells);
    for (uint32_t r = 0; r < kMapCells; ++r) {
      for (uint32_t c = 0; c < 8; ++c) flags.SetBit(c, r, kBitWater);
      flags.SetBit(kMapCells - 1, r, kBitWater);
    }
    flags.SetBit(16, 16, kBitGround);
    const CCellMapWriter plain(kMapCells, kMapCells);
    const uint32_t us = static_cast<uint32_t>(kStage);
    for (uint32_t slot = 0; slot < CCellMaps::kSlotCount; ++slot) {
      const auto it = files.find(CCellMaps::FileId(slot, us));
      if (it == files.end()) continue;
      if (slot == CCellMaps::kFlags || slot == CCellMaps::kFlagsHigh) {
        it->second = flags.Write(ECellMapLayout::kFlags);
      } else if (slot == CCellMaps::kStep || slot == CCellMaps::kStepHigh) {
        it->second = plain.Write(ECellMapLayout::kStep);
      } else {
        it->second = plain.Write(ECellMapLayout::kGrid);
      }
    }
    const float afMin[3] = {-1.0f, -1.0f, -1.0f};
    const float afMax[3] = {kFloorSide, kFloorTop, kFloorSide};
    files[tools::kStageModelFileBase[kStageModelSetCollision] + us] =
        tools::BuildStageModelFile({tools::BuildStageBoxModel(afMin, afMax)});
    OpenMiniStage(o, files);
    ASSERT_TRUE(StageInit(m_pStage));
    ASSERT_NE(g_pLandscape, nullptr);
    ASSERT_NE(g_pCellMaps, nullptr);
    ASSERT_EQ(g_pCellMaps->GetWidth(), kMapCells);
    ASSERT_EQ(CStageScene::Get(), m_pStage);
  }
};

// The ramp rises 10 per 250 along x (height x / 25); the water stands at 50.
TEST_F(StageProbesMiniStageTest, HeightsAndWaterOverTheBuiltStage) {
  const S_COLL_PIECE& floor = m_pStage->m_pPlacedObjects[kObjectFull];
  ASSERT_FLOAT_EQ(floor.vWorldMax.y, kFloorTop);
  ASSERT_FLOAT_EQ(floor.vWorldMin.x, kInstanceX[0] - 1.0f);
  struct S_CASE {
    const char* pszWhat;
    float x, z;
    S_HEIGHTS h;
    bool bOverWater;
  };
  const S_CASE aCases[] = {
      {"water over lower ground", 1000.0f, 500.0f, {50.0f, 40.0f, 0.0f, 50.0f}, true},
      {"water level with the ground", 1250.0f, 500.0f, {50.0f, 50.0f, 0.0f, 50.0f}, false},
      {"ground above the water", 1500.0f, 500.0f, {60.0f, 60.0f, 0.0f, 50.0f}, false},
      {"dry ground", 3000.0f, 500.0f, {120.0f, 120.0f, 0.0f, 0.0f}, false},
      {"the placed object above the ground", 4050.0f, 4050.0f, {kFloorTop, 162.0f, kFloorTop, 0.0f}, false},
      {"beside it in the same cell", 4200.0f, 4200.0f, {168.0f, 168.0f, 0.0f, 0.0f}, false},
  };
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.pszWhat);
    const float v[4] = {c.x, kHighProbeHeight, c.z, 1.0f};
    ExpectHeights(v, c.h);
    EXPECT_EQ(IsOverWater(v), c.bOverWater);
    // The water test probes from above whatever the height asked.
    const float vLow[4] = {c.x, 0.0f, c.z, 1.0f};
    EXPECT_EQ(IsOverWater(vLow), c.bOverWater);
  }
  // Exactly level: the strict test, not a rounding.
  const float vLevel[4] = {1250.0f, kHighProbeHeight, 500.0f, 1.0f};
  EXPECT_EQ(GetTerrainHeightAt(vLevel), GetWaterHeightAt(vLevel));

  // Off the map or below 0 every height is 0, though the cell maps would still answer
  // water there (past the edge they read their last column) and the ground below 0.
  const float aOutside[][4] = {{96000.0f, kHighProbeHeight, 500.0f, 1.0f},
                               {1000.0f, kHighProbeHeight, 96000.0f, 1.0f},
                               {1000.0f, -1.0f, 500.0f, 1.0f},
                               {4050.0f, -1.0f, 4050.0f, 1.0f}};
  for (const auto& v : aOutside) {
    SCOPED_TRACE(v[0]);
    ExpectHeights(v, S_HEIGHTS{0.0f, 0.0f, 0.0f, 0.0f});
    EXPECT_FALSE(IsOnBoatDeck(v));
  }
  const float vEdge[4] = {96000.0f, 0.0f, 500.0f, 1.0f};
  EXPECT_FALSE(IsOverWater(vEdge));
  const float vZero[4] = {0.0f, kHighProbeHeight, 500.0f, 1.0f};
  EXPECT_NEAR(GetWaterHeightAt(vZero), 50.0f, 0.01f) << "x = 0 is inside";
}

// --- a stage made piece by piece ----------------------------------------------------------

constexpr float kGround = 100.0f;

// Flat ground at 100 over the first 8,000 x 8,000 units; collision floors registered in
// the hash; a gimmick ship whose hull lies on the water; the ship frames started from
// the ship records; a boat. The cell maps flag collision ground and water where the
// test puts them.
class StageProbesCarrierTest : public stage_test::VesselStageTest {
 protected:
  void SetUp() override {
    VesselStageTest::SetUp();
    m_dwSavedFlags = GetGameModeState().GetFlags();
    GetGameModeState().ClearFlagBits(kMovingFloors);
    ASSERT_NE(CStageGimmickManager::Create(), nullptr);
    m_pState = CreateBattleState();
    ASSERT_NE(m_pState, nullptr);
    m_Ground.Lay(static_cast<uint16_t>(kGround));
    m_dwBox = m_Coll.AddType(S_COLL_TYPE{1, 0, 1, 0, 0, 0, 0});
  }
  void TearDown() override {
    m_Ground.Remove();
    CStageGimmickManager* pGimmicks = CStageGimmickManager::Get();
    pGimmicks->m_pShips = nullptr;  // the test's own records
    pGimmicks->m_nShipCount = 0;
    CStageGimmickManager::Destroy();
    DestroyBattleState();
    GetGameModeState().ClearFlagBits(~0u);
    GetGameModeState().SetFlagBits(m_dwSavedFlags);
    VesselStageTest::TearDown();
  }

  // A box piece from min to max standing at its base centre.
  S_COLL_PIECE* Box(float x0, float x1, float z0, float z1, float fTop) {
    S_COLL_PIECE* p = m_Coll.AddPiece(P4(x0, 0.0f, z0), P4(x1, fTop, z1), m_dwBox);
    p->vPosition = P4(0.5f * (x0 + x1), 0.0f, 0.5f * (z0 + z1));
    return p;
  }
  // Sets a flag bit on the cells of columns c0..c1 and rows r0..r1.
  void Flag(uint32_t c0, uint32_t c1, uint32_t r0, uint32_t r1, uint32_t dwBit) {
    for (uint32_t r = r0; r <= r1; ++r) {
      for (uint32_t c = c0; c <= c1; ++c) m_Coll.m_Flags.SetBit(c, r, dwBit);
    }
  }
  // Builds the pieces (one boat among them, launched at the position), registers the
  // floors in the hash, installs the cell maps, hands over the ship records and starts
  // the ship frames.
  void Build(const std::vector<S_COLL_PIECE*>& apFloors, const S_VECTOR4& vBoat) {
    CStageBoatManager* pBoats = stage_test::RegisterBoats(&m_Coll, 1);
    for (S_COLL_PIECE* p : apFloors) StageCollRegisterPiece(&g_StageCollHash, p);
    m_Coll.InstallCellMaps();
    uint32_t i = 0;
    ASSERT_TRUE(pBoats->LaunchBoat(vBoat, {}, &i));
    ASSERT_TRUE(pBoats->UpdateBoats());
    CStageGimmickManager* pGimmicks = CStageGimmickManager::Get();
    pGimmicks->m_pShips = m_aShips;
    pGimmicks->m_nShipCount = 4;
    CStageShipManager* pShips = CStageShipManager::Get();
    pShips->m_nShipCapacity = 5;
    ASSERT_TRUE(pShips->AllocateShips());
    pShips->StartShips();
  }

  CFlatLandscape m_Ground;
  uint32_t m_dwBox = 0;
  S_GIMMICK_SHIP m_aShips[4] = {};
  CBattleState* m_pState = nullptr;
  uint32_t m_dwSavedFlags = 0;
};

// Collision floors count only where the cell maps flag collision ground; a ship's
// floor over the water and the higher of floor and ground win.
TEST_F(StageProbesCarrierTest, TheHighestOfFloorGimmickAndGround) {
  S_COLL_PIECE* pHigh = Box(0.0f, 1000.0f, 0.0f, 1000.0f, 300.0f);   // flagged on x < 500 only
  S_COLL_PIECE* pLow = Box(2000.0f, 2500.0f, 0.0f, 500.0f, 50.0f);   // below the ground
  m_aShips[0].m_pHull = Box(3000.0f, 4000.0f, 0.0f, 1000.0f, 500.0f);  // a deck on the water, not in the hash
  Flag(0, 1, 0, 3, kBitGround);
  Flag(8, 9, 0, 1, kBitGround);
  Flag(12, 15, 0, 3, kBitWater);
  Build({pHigh, pLow}, P4(6000.0f, 0.0f, 6000.0f));

  struct S_CASE {
    const char* pszWhat;
    float x, z;
    S_HEIGHTS h;
    uint32_t dwGimmick;  // with moving floors on
  };
  const S_CASE aCases[] = {
      {"a floor above the ground", 250.0f, 500.0f, {300.0f, kGround, 300.0f, 0.0f}, kNoGimmick},
      {"the same floor, cell not flagged", 750.0f, 500.0f, {kGround, kGround, 0.0f, 0.0f}, kNoGimmick},
      {"a floor below the ground", 2250.0f, 250.0f, {kGround, kGround, 50.0f, 0.0f}, kNoGimmick},
      {"the ship's deck", 3500.0f, 500.0f, {500.0f, kGround, 0.0f, 0.0f}, 0},
      {"open ground", 5000.0f, 500.0f, {kGround, kGround, 0.0f, 0.0f}, kNoGimmick},
  };
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.pszWhat);
    const float v[4] = {c.x, kHighProbeHeight, c.z, 1.0f};
    ExpectHeights(v, c.h);
    GetGameModeState().ClearFlagBits(kMovingFloors);
    EXPECT_EQ(FindGimmickUnderPosition(v), kNoGimmick) << "moving floors off";
    GetGameModeState().SetFlagBits(kMovingFloors);
    EXPECT_EQ(FindGimmickUnderPosition(v), c.dwGimmick);
    // The gimmick probe looks from above whatever the height asked.
    const float vLow[4] = {c.x, 0.0f, c.z, 1.0f};
    EXPECT_EQ(FindGimmickUnderPosition(vLow), c.dwGimmick);
  }
  // Off the map or below 0: nothing, over the floor and the deck alike.
  const float aOutside[][4] = {{250.0f, -1.0f, 500.0f, 1.0f}, {3500.0f, -1.0f, 500.0f, 1.0f},
                               {96000.0f, kHighProbeHeight, 500.0f, 1.0f}};
  for (const auto& v : aOutside) {
    SCOPED_TRACE(v[0]);
    ExpectHeights(v, S_HEIGHTS{0.0f, 0.0f, 0.0f, 0.0f});
  }
}

// A launched boat's deck (30 high) counts unless the collision ground there is higher.
TEST_F(StageProbesCarrierTest, BoatDeckUnlessACollisionFloorIsAbove) {
  S_COLL_PIECE* pAbove = Box(5550.0f, 5600.0f, 400.0f, 600.0f, 60.0f);
  S_COLL_PIECE* pLevel = Box(5420.0f, 5480.0f, 400.0f, 600.0f, 30.0f);
  Flag(21, 22, 2, 2, kBitGround);
  Build({pAbove, pLevel}, P4(5500.0f, 0.0f, 500.0f));
  struct S_CASE {
    const char* pszWhat;
    float x, y, z;
    bool bOnDeck;
  };
  const S_CASE aCases[] = {
      {"the open deck", 5510.0f, 40.0f, 520.0f, true},
      {"a floor level with the deck", 5450.0f, 40.0f, 520.0f, true},
      {"a floor above the deck", 5575.0f, 70.0f, 520.0f, false},
      {"beside the boat", 5700.0f, 40.0f, 520.0f, false},
      {"below 0 on the deck", 5510.0f, -1.0f, 520.0f, false},
  };
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.pszWhat);
    const float v[4] = {c.x, c.y, c.z, 1.0f};
    EXPECT_EQ(IsOnBoatDeck(v), c.bOnDeck);
  }
}

// Where ship n is, from the started ship frames; the node from its area cell.
TEST_F(StageProbesCarrierTest, ShipPoseFromTheShipFrames) {
  S_COLL_PIECE* pHull0 = Box(3000.0f, 4000.0f, 0.0f, 1000.0f, 500.0f);
  pHull0->vPosition = P4(3500.0f, 20.0f, 2500.0f);
  pHull0->vBaseRotation = S_VECTOR4{0.0f, 0.5f, 0.0f, 0.0f};
  S_COLL_PIECE* pHull1 = Box(0.0f, 100.0f, 0.0f, 100.0f, 50.0f);
  pHull1->vPosition = P4(-50.0f, 20.0f, 97000.0f);  // off the map's edges
  m_aShips[0].m_pHull = pHull0;
  m_aShips[1].m_pHull = pHull1;
  Build({}, P4(6000.0f, 0.0f, 6000.0f));
  GetGameModeState().SetFlagBits(kMovingFloors);

  struct S_CASE {
    uint8_t byFirst, byDefault;
    uint32_t dwNode;
  };
  const S_CASE aCases[] = {{7, 9, 7}, {0, 9, 9}, {128, 9, 9}, {200, 9, 9}, {127, 9, 127}};
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(static_cast<int>(c.byFirst));
    S_AREA_CELL& cell = m_pState->m_AreaCell[3 * kAreaGridSize + 2];  // area cell (3, 2)
    cell.m_byFirstNode = c.byFirst;
    cell.m_byDefaultNode = c.byDefault;
    float fFacing = 0.0f;
    float vPos[4] = {};
    uint32_t dwNode = 0;
    GetGimmickShipPose(0, &fFacing, vPos, &dwNode);
    EXPECT_FLOAT_EQ(fFacing, 0.5f);
    EXPECT_EQ(vPos[0], 3500.0f);
    EXPECT_EQ(vPos[1], 20.0f);
    EXPECT_EQ(vPos[2], 2500.0f);
    EXPECT_EQ(vPos[3], 1.0f);
    EXPECT_EQ(dwNode, c.dwNode);
  }
  float fFacing = 9.0f;
  float vPos[4] = {};
  uint32_t dwNode = 0;
  GetGimmickShipPose(1, &fFacing, vPos, &dwNode);
  EXPECT_EQ(vPos[0], 0.0f);
  EXPECT_EQ(vPos[2], kMapClampMax);
  EXPECT_EQ(fFacing, 0.0f);

  // Past the ship count, or with moving floors off: nothing.
  for (const bool bFlag : {true, false}) {
    const uint32_t dwShip = bFlag ? 5u : 0u;
    if (!bFlag) GetGameModeState().ClearFlagBits(kMovingFloors);
    fFacing = 9.0f;
    float vNone[4] = {5.0f, 5.0f, 5.0f, 5.0f};
    dwNode = 0;
    GetGimmickShipPose(dwShip, &fFacing, vNone, &dwNode);
    EXPECT_EQ(fFacing, 0.0f);
    EXPECT_EQ(vNone[0], 0.0f);
    EXPECT_EQ(vNone[1], 0.0f);
    EXPECT_EQ(vNone[2], 0.0f);
    EXPECT_EQ(vNone[3], 1.0f);
    EXPECT_EQ(dwNode, 128u);
  }
}

// State 2 is a ship under way; waiting or at its start is not.
TEST_F(StageProbesCarrierTest, GimmickState2IsAShipUnderWay) {
  m_aShips[0].m_pHull = Box(3000.0f, 4000.0f, 0.0f, 1000.0f, 500.0f);
  Build({}, P4(6000.0f, 0.0f, 6000.0f));
  GetGameModeState().SetFlagBits(kMovingFloors);
  struct S_CASE {
    int32_t nState;
    bool bState2;
  };
  // Ship states: 0 placed, 1 waiting at the start, 5 waiting at the far end, others moving.
  const S_CASE aCases[] = {{0, false}, {1, false}, {3, true}, {5, false}};
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.nState);
    m_aShips[0].m_nState = c.nState;
    EXPECT_EQ(IsGimmickInState2(0), c.bState2);
  }
  EXPECT_FALSE(IsGimmickInState2(kNoGimmick));
  m_aShips[0].m_nState = 3;
  GetGameModeState().ClearFlagBits(kMovingFloors);
  EXPECT_FALSE(IsGimmickInState2(0));
}

}  // namespace stage_probes_on_stage
