// Actors standing on a boat or ship are carried by the base Move with the vessel's
// move and turn of the frame; actors on nothing, or on a vessel that is not there,
// stay where they are.
#include <gtest/gtest.h>

#include <vector>

#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "engine/system/math_helpers.h"
#include "stage/managers/stage_gimmick_manager.h"
#include "stage/managers/stage_ship_manager.h"
#include "stage/world/opl.h"
#include "stage/world/stage_object.h"
#include "stage/world/stage_scene.h"
#include "tests/stage/coll_test_support.h"
#include "tests/stage/managers/vessel_fixture.h"

namespace {

class ActorCarryTest : public stage_test::VesselStageTest {
 protected:
  // One launched boat at the origin, turning by 0.1 and moving 5 along x a frame.
  uint32_t LaunchTurningBoat() { return LaunchBoat({0.0f, 0.1f, 0.0f, 0.0f}, {5.0f, 0.0f, 0.0f, 0.0f}); }
};

TEST_F(ActorCarryTest, AnActorOnABoatMovesAndTurnsWithIt) {
  const uint32_t dwBoat = LaunchTurningBoat();
  CActData actor;
  actor.Activate();
  actor.m_bShipSlot = MakeCarrierRef(kCarrierKindBoat, static_cast<uint8_t>(dwBoat));
  actor.SetPosition(0.0f, 30.0f, 0.0f, 1.0f);
  actor.m_fYaw = 3.1f;
  ASSERT_TRUE(CStageBoatManager::Get()->UpdateBoats());
  CActBase::BaseMove(&actor);  // the carry every actor class shares
  // The deck point at the boat's centre went along with the boat.
  EXPECT_NEAR(actor.m_vPos[0], 5.0f, 0.05f);
  EXPECT_NEAR(actor.m_vPos[1], 30.0f, 0.05f);
  EXPECT_FLOAT_EQ(actor.m_vPos[3], 1.0f);
  // 3.1 + 0.1 wraps past pi.
  EXPECT_NEAR(actor.m_fYaw, 3.2f - kActTwoPi, 1e-4f);
}

TEST_F(ActorCarryTest, NoVesselLeavesTheActorAlone) {
  // The base move step alone: an item's own move also floats and turns it.
  CActItem item;
  item.Activate();
  item.SetPosition(1.0f, 2.0f, 3.0f, 1.0f);
  item.m_fYaw = 0.5f;
  // No binding.
  CActBase::BaseMove(&item);
  EXPECT_FLOAT_EQ(item.m_vPos[0], 1.0f);
  // A boat that was never launched, a ship the stage does not have, a floor kind.
  for (uint8_t byRef : {MakeCarrierRef(kCarrierKindBoat, 3), MakeCarrierRef(kCarrierKindShip, 0),
                        MakeCarrierRef(2, 1), kShipSlotNone, MakeCarrierRef(kCarrierKindBoat, kShipSlotNone)}) {
    item.m_bShipSlot = byRef;
    CActBase::BaseMove(&item);
    EXPECT_FLOAT_EQ(item.m_vPos[0], 1.0f);
    EXPECT_FLOAT_EQ(item.m_fYaw, 0.5f);
    float vOut[4];
    float fTurn = 9.0f;
    EXPECT_FALSE(item.GetPositionOnShip(item.m_vPos, vOut, &fTurn));
    EXPECT_FLOAT_EQ(vOut[2], 3.0f);
    EXPECT_FLOAT_EQ(fTurn, 0.0f);
  }
}

TEST_F(ActorCarryTest, AnActorOnAShipMovesAndTurnsWithIt) {
  ASSERT_NE(CStageGimmickManager::Create(), nullptr);
  S_GIMMICK_SHIP aShips[4] = {};
  S_COLL_PIECE* pHull = m_Coll.AddPiece({0, 2500, 0, 1}, {400, 2600, 200, 1}, 3);
  pHull->vPosition = {200.0f, 2500.0f, 100.0f, 1.0f};
  aShips[0].m_pHull = pHull;
  m_Coll.Build(false);
  CStageGimmickManager* pGimmicks = CStageGimmickManager::Get();
  pGimmicks->m_pShips = aShips;
  pGimmicks->m_nShipCount = 4;
  CStageShipManager* pShips = CStageShipManager::Get();
  pShips->m_nShipCapacity = 5;
  ASSERT_TRUE(pShips->AllocateShips());
  pShips->StartShips();
  CShip& ship = pShips->m_pShips[0];
  ship.m_vAngularVelocity = {0.0f, 0.015f, 0.0f, 0.0f};
  aShips[0].m_nState = 3;
  aShips[0].m_vVelocity = {5.0f, 0.0f, 1.0f, 0.0f};
  ComposeRotateTranslate(&aShips[0].m_mtxWorld, &ship.m_vAngles, &ship.m_vPosition);
  pShips->UpdateShips();

  CActData actor;
  actor.Activate();
  actor.m_bShipSlot = MakeCarrierRef(kCarrierKindShip, 0);
  actor.SetPosition(250.0f, 2600.0f, 120.0f, 1.0f);
  actor.m_fYaw = 1.0f;
  S_VECTOR4 vExpected{};
  ship.TransformCarriedPoint({250.0f, 2600.0f, 120.0f, 1.0f}, &vExpected, nullptr);
  CActBase::BaseMove(&actor);  // the carry every actor class shares
  EXPECT_NEAR(actor.m_vPos[0], vExpected.x, 1e-3f);
  EXPECT_NEAR(actor.m_vPos[1], vExpected.y, 1e-3f);
  EXPECT_NEAR(actor.m_vPos[2], vExpected.z, 1e-3f);
  EXPECT_NEAR(actor.m_fYaw, 1.015f, 1e-5f);

  pGimmicks->m_pShips = nullptr;
  pGimmicks->m_nShipCount = 0;
  CStageGimmickManager::Destroy();
}

}  // namespace
