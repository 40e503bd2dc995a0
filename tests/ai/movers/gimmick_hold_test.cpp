// The waypoint chain's hold aboard a moving floor: an officer or a horse flagged as
// riding a stage gimmick stays where it is while the gimmick is under way, unless its
// target is aboard too within its own area. The gimmick is a ship whose hull is a
// writer-built box over flagged water, with the stage's gimmick manager answering its
// progress from the ship's state.
#include <gtest/gtest.h>

#include <cstdint>

#include "ai/horses/horse_movers.h"
#include "ai/movers/move_waypoints.h"
#include "ai/movers/mover_probes.h"
#include "ai/driver/officer_commands.h"
#include "ai/movers/officer_movers.h"
#include "ai/officer/horse_ai_record.h"
#include "ai/officer/officer_ai_record.h"
#include "ai/route/stage_probes.h"
#include "battle/core/area_grid.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "stage/managers/stage_gimmick_manager.h"
#include "tests/stage/coll_test_support.h"
#include "tests/stage/managers/vessel_fixture.h"

namespace gimmick_hold_test {

constexpr uint32_t kHoldMovingFloors = 1u << 15;
constexpr uint32_t kHoldWaterBit = 3;
// Ship states: 0 placed, 1 waiting at its start, 5 waiting at the far end, 3 under way.
constexpr int32_t kHoldShipPlaced = 0;
constexpr int32_t kHoldShipAtStart = 1;
constexpr int32_t kHoldShipUnderWay = 3;
constexpr int32_t kHoldShipAtFarEnd = 5;
constexpr uint32_t kHoldOwnArea = 5;
constexpr uint32_t kHoldOtherArea = 9;
// The pending navigation cell the chain heads for when it does not hold.
constexpr uint32_t kHoldCellX = 40;
constexpr uint32_t kHoldCellZ = 8;

// The ship's deck: a 1000 x 1000 box, 500 high, over water cells.
constexpr float kDeckX0 = 3000.0f;
constexpr float kDeckX1 = 4000.0f;
constexpr float kDeckZ0 = 0.0f;
constexpr float kDeckZ1 = 1000.0f;

class GimmickHoldTest : public stage_test::VesselStageTest {
 protected:
  void SetUp() override {
    VesselStageTest::SetUp();
    m_dwSavedFlags = GetGameModeState().GetFlags();
    GetGameModeState().SetFlagBits(kHoldMovingFloors);
    ASSERT_NE(CStageGimmickManager::Create(), nullptr);
    m_pState = CreateBattleState();
    ASSERT_NE(m_pState, nullptr);
    const uint32_t dwBox = m_Coll.AddType(S_COLL_TYPE{1, 0, 1, 0, 0, 0, 0});
    S_COLL_PIECE* pHull = m_Coll.AddPiece(S_VECTOR4{kDeckX0, 0.0f, kDeckZ0, 1.0f},
                                          S_VECTOR4{kDeckX1, 500.0f, kDeckZ1, 1.0f}, dwBox);
    pHull->vPosition = S_VECTOR4{0.5f * (kDeckX0 + kDeckX1), 0.0f, 0.5f * (kDeckZ0 + kDeckZ1), 1.0f};
    // Water under the ship and well around it (cells of 250).
    for (uint32_t r = 0; r < 8; ++r)
      for (uint32_t c = 8; c < 24; ++c) m_Coll.m_Flags.SetBit(c, r, kHoldWaterBit);
    m_Coll.Build(false);
    m_Coll.InstallCellMaps();
    m_aShips[0].m_pHull = pHull;
    CStageGimmickManager* pGimmicks = CStageGimmickManager::Get();
    pGimmicks->m_pShips = m_aShips;
    pGimmicks->m_nShipCount = 1;
    // No actors here: on foot, an ordinary unit kind.
    GetMoverProbes().pfnUnitKind = [](const S_OFFICER_AI*) { return 10; };
    GetMoverProbes().pfnIsRiding = [](const S_OFFICER_AI*) { return false; };
  }
  void TearDown() override {
    RestoreMoverProbes();
    CStageGimmickManager* pGimmicks = CStageGimmickManager::Get();
    pGimmicks->m_pShips = nullptr;  // the test's own records
    pGimmicks->m_nShipCount = 0;
    CStageGimmickManager::Destroy();
    DestroyBattleState();
    GetGameModeState().ClearFlagBits(~0u);
    GetGameModeState().SetFlagBits(m_dwSavedFlags);
    VesselStageTest::TearDown();
  }

  // An officer at (x, z) in the own area, flagged aboard when asked, with a pending
  // navigation cell the chain would head for if it did not hold.
  static void PlaceOfficer(S_OFFICER_AI* pOfficer, float fX, float fZ, bool bFlagged) {
    InitOfficerAiRecord(pOfficer, 3);
    pOfficer->m_vPos[0] = fX;
    pOfficer->m_vPos[1] = 500.0f;
    pOfficer->m_vPos[2] = fZ;
    pOfficer->m_nAreaId = kHoldOwnArea;
    pOfficer->m_nStoredCell[0] = kHoldCellX;
    pOfficer->m_nStoredCell[1] = kHoldCellZ;
    pOfficer->m_dwFlags |= kOfficerAiStoredNavCell;
    if (bFlagged) pOfficer->m_dwFlags |= kOfficerAiOnGimmickFloor;
  }

  CBattleState* m_pState = nullptr;
  S_GIMMICK_SHIP m_aShips[1] = {};
  uint32_t m_dwSavedFlags = 0;
};

TEST_F(GimmickHoldTest, AShipUnderWayHoldsItsRidersUnlessTheirTargetIsAboardInTheirArea) {
  const float vAboard[4] = {3800.0f, 0.0f, 800.0f, 1.0f};
  const float vAshore[4] = {6000.0f, 0.0f, 6000.0f, 1.0f};
  struct S_CASE {
    const char* pszWhat;
    bool bFlagged;        // the record's aboard flag
    bool bMovingFloors;   // the game mode's moving floors
    float fX;             // where the officer stands (the deck spans 3000..4000)
    int32_t nShipState;
    uint32_t dwTargetArea;
    bool bTargetAboard;
    bool bHold;
  };
  const S_CASE aCases[] = {
      {"under way, target ashore", true, true, 3500.0f, kHoldShipUnderWay, kHoldOtherArea, false, true},
      {"under way, target ashore in the own area", true, true, 3500.0f, kHoldShipUnderWay, kHoldOwnArea, false, true},
      {"under way, target aboard in another area", true, true, 3500.0f, kHoldShipUnderWay, kHoldOtherArea, true, true},
      {"under way, target aboard in the own area", true, true, 3500.0f, kHoldShipUnderWay, kHoldOwnArea, true, false},
      {"placed", true, true, 3500.0f, kHoldShipPlaced, kHoldOtherArea, false, false},
      {"waiting at its start", true, true, 3500.0f, kHoldShipAtStart, kHoldOtherArea, false, false},
      {"waiting at the far end", true, true, 3500.0f, kHoldShipAtFarEnd, kHoldOtherArea, false, false},
      {"record not flagged aboard", false, true, 3500.0f, kHoldShipUnderWay, kHoldOtherArea, false, false},
      {"moving floors off", true, false, 3500.0f, kHoldShipUnderWay, kHoldOtherArea, false, false},
      {"flagged but standing beside the ship", true, true, 4600.0f, kHoldShipUnderWay, kHoldOtherArea, false, false},
  };
  float vCell[4];
  GetNavCellCenter(kHoldCellX, kHoldCellZ, vCell);
  const S_WAYPOINT_CONTEXT context;
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.pszWhat);
    m_aShips[0].m_nState = c.nShipState;
    if (c.bMovingFloors) {
      GetGameModeState().SetFlagBits(kHoldMovingFloors);
    } else {
      GetGameModeState().ClearFlagBits(kHoldMovingFloors);
    }
    S_OFFICER_AI officer;
    PlaceOfficer(&officer, c.fX, 500.0f, c.bFlagged);
    float vOut[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    uint32_t dwArea = 999;
    const bool bSteer =
        ChooseMoveWaypoint(context, &officer, vOut, &dwArea, c.bTargetAboard ? vAboard : vAshore, c.dwTargetArea);
    EXPECT_EQ(dwArea, kHoldOwnArea);
    if (c.bHold) {
      EXPECT_FALSE(bSteer);
      EXPECT_EQ(vOut[0], officer.m_vPos[0]);
      EXPECT_EQ(vOut[2], officer.m_vPos[2]);
      EXPECT_NE(officer.m_dwFlags & kOfficerAiStoredNavCell, 0u) << "the pending cell waits for landfall";
    } else {
      // The chain goes on to the pending cell (a straight run without a navigation map).
      EXPECT_TRUE(bSteer);
      EXPECT_EQ(vOut[0], vCell[0]);
      EXPECT_EQ(vOut[2], vCell[2]);
    }
  }
}

// Through the movers: a held officer stops on the deck, and so does a held horse.
TEST_F(GimmickHoldTest, HeldMoversStandStillAboard) {
  m_aShips[0].m_nState = kHoldShipUnderWay;
  const float vAshore[4] = {6000.0f, 0.0f, 6000.0f, 1.0f};

  S_OFFICER_AI officer;
  PlaceOfficer(&officer, 3500.0f, 500.0f, true);
  SetOfficerButtons(officer, kOfficerButton2);
  EXPECT_TRUE(MoveTowardPosition(&officer, vAshore, kHoldOtherArea, 100.0f)) << "still on its way";
  EXPECT_EQ(GetOfficerButtons(officer), 0u);
  EXPECT_EQ(officer.m_fWantFacing, 6.2831853f) << "no turn either";
  // Once the ship waits at its far end the officer heads for its pending cell.
  m_aShips[0].m_nState = kHoldShipAtFarEnd;
  EXPECT_TRUE(MoveTowardPosition(&officer, vAshore, kHoldOtherArea, 100.0f));
  EXPECT_NE(officer.m_fWantFacing, 6.2831853f);
  m_aShips[0].m_nState = kHoldShipUnderWay;

  S_HORSE_AI horse;
  InitHorseAiRecord(&horse, 4);
  horse.m_vPos[0] = 3300.0f;
  horse.m_vPos[1] = 500.0f;
  horse.m_vPos[2] = 300.0f;
  horse.m_dwFlags |= kHorseAiOnGimmickFloor;
  horse.m_dwButtons[0] = static_cast<uint32_t>(kOfficerButton4);
  CHorseActions actions;
  actions.m_pCurrent = &horse;
  EXPECT_TRUE(MoveHorseTo(&actions, vAshore, kHoldOtherArea, 100.0f));
  EXPECT_EQ(horse.m_dwButtons[0], 0u);
  EXPECT_EQ(horse.m_dwButtons[1], 0u);
  EXPECT_EQ(horse.m_dwFlags & kHorseAiNoRoute, 0u) << "holding is not a failed route";
  // Unflagged, the same horse is not held: its chain heads for its pending cell.
  S_WAYPOINT_MOVER mover;
  float vOut[4];
  uint32_t dwArea = 0;
  horse.m_dwFlags &= ~kHorseAiOnGimmickFloor;
  horse.m_dwFlags |= kHorseAiPendingNavCell;
  horse.m_nPendingCellX = kHoldCellX;
  horse.m_nPendingCellZ = kHoldCellZ;
  mover = MakeHorseWaypointMover(&horse);
  ChooseMoveWaypoint(S_WAYPOINT_CONTEXT{}, mover, vOut, &dwArea, vAshore, kHoldOtherArea);
  float vCell[4];
  GetNavCellCenter(kHoldCellX, kHoldCellZ, vCell);
  EXPECT_EQ(vOut[0], vCell[0]);
  EXPECT_EQ(vOut[2], vCell[2]);
}

}  // namespace gimmick_hold_test
