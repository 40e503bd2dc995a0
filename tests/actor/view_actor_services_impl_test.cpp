// The player camera's actor services over a real actor world: the snapshot of a
// player's actor (motion rows through the unit data it plays, mount and parent, ship
// binding, the 418 follow-up walk) and the camera point carried with a boat.
#include "actor/view_actor_services_impl.h"

#include <gtest/gtest.h>

#include <memory>

#include "actor/core/act_kinds.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/core/model_obj.h"
#include "actor/core/unit_motion_data.h"
#include "stage/managers/stage_ship_manager.h"
#include "stage/world/opl.h"
#include "stage/world/stage_object.h"
#include "stage/world/stage_scene.h"
#include "tests/stage/coll_test_support.h"
#include "tests/stage/managers/vessel_fixture.h"

namespace {

// The next-motion value for a row with no follower. SetUp writes it to every row, so a follow-up
// walk finds only the links a test lays itself.
constexpr uint16_t kNoNext = 511;

// An actor world owned by the battle manager, with unit data for the players.
class ViewActorServicesTest : public testing::Test {
 protected:
  void SetUp() override {
    m_pWorld = std::make_unique<CActWorld>();
    m_pUnitData = std::make_unique<CUnitMotionData>();
    m_pHorseData = std::make_unique<CUnitMotionData>();
    for (S_MOTION_ROW& row : m_pUnitData->m_aMotionRows) row.wNextMotion = kNoNext;
    for (S_MOTION_ROW& row : m_pHorseData->m_aMotionRows) row.wNextMotion = kNoNext;
    // The manager holds a plain pointer; the fixture owns the world and the unit data.
    m_Mgr.m_pActWorld = m_pWorld.get();
    SetBattleActionMgr(&m_Mgr);
    m_pWorld->ResetAll();
  }
  void TearDown() override {
    // Both registrations are global. Clearing them here keeps later tests from reaching a manager
    // that is destroyed with this fixture.
    RegisterViewActorServices(nullptr);
    SetBattleActionMgr(nullptr);
  }

  // Brings a player slot into use and returns a reference to it inside the world. Both players
  // share m_pUnitData, so a row changed there is seen by either.
  CActPlayer& ActivatePlayer(uint32_t dwPlayer) {
    CActPlayer& player = m_pWorld->m_aPlayer[dwPlayer];
    player.Activate();
    player.m_pUnitData = m_pUnitData.get();
    return player;
  }
  // For tests that expect a snapshot: a refused call is recorded as a failure, and the test goes
  // on with what was filled in.
  S_VIEW_ACTOR_SNAPSHOT Snapshot(uint32_t dwPlayer) {
    S_VIEW_ACTOR_SNAPSHOT snap{};
    EXPECT_TRUE(m_Services.GetPlayerActorSnapshot(dwPlayer, &snap));
    return snap;
  }

  CActionMgr m_Mgr;
  std::unique_ptr<CActWorld> m_pWorld;
  std::unique_ptr<CUnitMotionData> m_pUnitData;
  std::unique_ptr<CUnitMotionData> m_pHorseData;
  CViewActorServices m_Services;
};

TEST_F(ViewActorServicesTest, NoPlayerActorNoSnapshot) {
  S_VIEW_ACTOR_SNAPSHOT snap{};
  // A marker value: it must survive the four refused calls below, which shows that a refusal
  // leaves the caller's snapshot alone. The first successful call may then replace it.
  snap.nMotion = 77;
  // Slots reset but not in use, a player index beyond the two, no manager at all.
  EXPECT_FALSE(m_Services.GetPlayerActorSnapshot(0, &snap));
  EXPECT_FALSE(m_Services.GetPlayerActorSnapshot(1, &snap));
  ActivatePlayer(0);
  EXPECT_FALSE(m_Services.GetPlayerActorSnapshot(2, &snap));
  EXPECT_FALSE(m_Services.GetPlayerActorSnapshot(1, &snap));
  EXPECT_EQ(snap.nMotion, 77);
  EXPECT_TRUE(m_Services.GetPlayerActorSnapshot(0, &snap));
  m_pWorld->DeactivateAll();
  EXPECT_FALSE(m_Services.GetPlayerActorSnapshot(0, &snap));
  // The player is brought back first, so the refusals that follow come from the missing manager or
  // world and not from an idle slot.
  ActivatePlayer(0);
  SetBattleActionMgr(nullptr);
  EXPECT_FALSE(m_Services.GetPlayerActorSnapshot(0, &snap));
  EXPECT_EQ(FindLivePlayerActor(0), nullptr);
  m_Mgr.m_pActWorld = nullptr;
  SetBattleActionMgr(&m_Mgr);
  EXPECT_FALSE(m_Services.GetPlayerActorSnapshot(0, &snap));
}

TEST_F(ViewActorServicesTest, SnapshotCopiesTheActorAndItsCurrentRow) {
  CActPlayer& player = ActivatePlayer(1);
  player.SetPosition(10.0f, 20.0f, 30.0f, 1.0f);
  player.m_fPitch = 0.1f;
  player.m_fYaw = -2.0f;
  player.m_fRoll = 0.3f;
  // The spare word is not part of the rotation: vRotation.w is expected to be 0, while vAngles.w
  // carries the 9.
  player.m_fRotSpare = 9.0f;
  player.m_vAnchorPos[0] = 11.0f;
  player.m_vAnchorPos[1] = 21.0f;
  player.m_vAnchorPos[2] = 31.0f;
  player.m_vAnchorPos[3] = 1.0f;
  player.m_fGroundHeight = 15.5f;
  player.m_nMotion = 130;
  player.m_nNextMotion = 131;
  player.m_bTypeC = 5;
  player.m_bShipSlot = MakeCarrierRef(kCarrierKindBoat, 4);
  player.m_dwActFlags = kActFlagPlayer2 | kActFlagSwingBehind | kActFlagInAttackParty;
  // The row of the current motion supplies both flag words: word 0 arrives as dwMotionFlagsA and
  // word 1 as dwMotionFlagsB. The two get different bits, so a swap would show.
  m_pUnitData->m_aMotionRows[130].adwFlags[0] = (1u << 16) | (1u << 18);
  m_pUnitData->m_aMotionRows[130].adwFlags[1] = 1u << 24;

  const S_VIEW_ACTOR_SNAPSHOT snap = Snapshot(1);
  EXPECT_FLOAT_EQ(snap.vPosition.x, 10.0f);
  EXPECT_FLOAT_EQ(snap.vPosition.z, 30.0f);
  EXPECT_FLOAT_EQ(snap.vPosition.w, 1.0f);
  EXPECT_FLOAT_EQ(snap.vRotation.x, 0.1f);
  EXPECT_FLOAT_EQ(snap.vRotation.y, -2.0f);
  EXPECT_FLOAT_EQ(snap.vRotation.z, 0.3f);
  EXPECT_FLOAT_EQ(snap.vRotation.w, 0.0f);
  EXPECT_FLOAT_EQ(snap.vAnchor.y, 21.0f);
  EXPECT_FLOAT_EQ(snap.fGroundHeight, 15.5f);
  EXPECT_EQ(snap.nMotion, 130);
  EXPECT_EQ(snap.nNextMotion, 131);
  EXPECT_EQ(snap.dwMotionFlagsA, (1u << 16) | (1u << 18));
  EXPECT_EQ(snap.dwMotionFlagsB, 1u << 24);
  EXPECT_EQ(snap.bFollowUp418, 0);
  EXPECT_EQ(snap.byThirdType, 5);
  EXPECT_EQ(snap.byShipBinding, MakeCarrierRef(kCarrierKindBoat, 4));
  EXPECT_EQ(snap.dwActorFlags, kActFlagPlayer2 | kActFlagSwingBehind | kActFlagInAttackParty);
  EXPECT_EQ(snap.bHasMount, 0);
  EXPECT_EQ(snap.bHasParent, 0);
  EXPECT_EQ(snap.byCharacter, 0);
  EXPECT_FLOAT_EQ(snap.vAngles.w, 9.0f);  // the fourth angle word too
  EXPECT_FLOAT_EQ(snap.vAngles.y, -2.0f);
  player.m_bCharacter = 46;
  player.m_dwPlayerFlags = 2;
  EXPECT_EQ(Snapshot(1).byCharacter, 46);
  EXPECT_EQ(Snapshot(1).dwPlayerFlags, 2u);
  // No model world holds node matrices yet: the camera is told there are none, even
  // for an actor that has a model entry.
  CModelObj model;
  model.m_wFlags = 0x3;
  player.m_pModelObj = &model;
  const S_VIEW_ACTOR_SNAPSHOT posed = Snapshot(1);
  EXPECT_EQ(posed.bModelPosed, 0);
  EXPECT_EQ(posed.bHasNode1, 0);
  // The matrix is still filled in when there is no node: its last element is 1, not the 0 the
  // snapshot started with.
  EXPECT_FLOAT_EQ(posed.mNode1.m[15], 1.0f);
  EXPECT_EQ(posed.bHasNode22, 0);
  // The entry is a local of this test, so the player, which outlives it, must drop the pointer.
  player.m_pModelObj = nullptr;
}

TEST_F(ViewActorServicesTest, RowsOutsideTheTableOrWithoutUnitDataReadAsClear) {
  CActPlayer& player = ActivatePlayer(0);
  // Every bit is set in every row, so a flag word of 0 can only mean that no row was read.
  for (S_MOTION_ROW& row : m_pUnitData->m_aMotionRows) row.adwFlags[0] = row.adwFlags[1] = ~0u;
  // One below the first index, one past the last valid index 511, and the largest 16-bit value.
  for (int16_t nMotion : {int16_t{-1}, int16_t{512}, int16_t{0x7fff}}) {
    player.m_nMotion = nMotion;
    const S_VIEW_ACTOR_SNAPSHOT snap = Snapshot(0);
    EXPECT_EQ(snap.dwMotionFlagsA, 0u) << nMotion;
    EXPECT_EQ(snap.dwMotionFlagsB, 0u) << nMotion;
    EXPECT_EQ(snap.bFollowUp418, 0) << nMotion;
  }
  player.m_pUnitData = nullptr;
  player.m_nMotion = 5;
  EXPECT_EQ(Snapshot(0).dwMotionFlagsA, 0u);
  // Motion 418 itself needs no rows.
  player.m_nMotion = 418;
  // The unit data is still null here, so the answer comes from the motion number alone.
  EXPECT_EQ(Snapshot(0).bFollowUp418, 1);
}

TEST_F(ViewActorServicesTest, MountAndParentReadTheirOwnRowsAndACarriedActorItsCarriers) {
  CActPlayer& player = ActivatePlayer(0);
  CActHorse& horse = m_pWorld->m_aHorse[3];
  horse.Activate();
  // The horse gets a table of its own, separate from the players', so that its flags can only come
  // from its own unit data.
  horse.m_pUnitData = m_pHorseData.get();
  horse.SetPosition(1.0f, 2.0f, 3.0f, 1.0f);
  horse.m_nMotion = 7;
  horse.m_dwActFlags = kActFlagSwingBehind;
  m_pHorseData->m_aMotionRows[7].adwFlags[0] = 1u << 17;
  player.m_pMount = &horse;

  CActData& carrier = m_pWorld->m_aOfficer[12];
  carrier.Activate();
  carrier.SetPosition(-5.0f, 0.0f, 5.0f, 1.0f);
  carrier.m_nMotion = 9;
  carrier.m_pUnitData = m_pHorseData.get();
  m_pHorseData->m_aMotionRows[9].adwFlags[0] = 1u << 3;
  player.m_pParent = &carrier;

  // Player and carrier both play motion 9, but their tables differ: bit 10 in the player's and bit
  // 3 in the carrier's. The bit that arrives tells which table was read.
  player.m_nMotion = 9;
  m_pUnitData->m_aMotionRows[9].adwFlags[0] = 1u << 10;
  S_VIEW_ACTOR_SNAPSHOT snap = Snapshot(0);
  EXPECT_EQ(snap.bHasMount, 1);
  EXPECT_FLOAT_EQ(snap.mount.vPosition.z, 3.0f);
  EXPECT_EQ(snap.mount.dwActorFlags, kActFlagSwingBehind);
  EXPECT_EQ(snap.mount.dwMotionFlagsA, 1u << 17);
  EXPECT_EQ(snap.mount.bHasNode1, 0);
  EXPECT_EQ(snap.bHasParent, 1);
  EXPECT_FLOAT_EQ(snap.parent.vPosition.x, -5.0f);
  EXPECT_EQ(snap.parent.dwMotionFlagsA, 1u << 3);
  // Not carried: the player's own row.
  EXPECT_EQ(snap.dwMotionFlagsA, 1u << 10);

  // Carried (flag bit 5): the carrier's unit data gives the player's row too.
  player.m_dwActFlags |= kActFlagCarried;
  // The motion number has not changed, only the carried flag, yet the player's flags switch from
  // bit 10 to bit 3.
  snap = Snapshot(0);
  EXPECT_EQ(snap.dwMotionFlagsA, 1u << 3);
  EXPECT_EQ(snap.dwActorFlags & kActFlagCarried, kActFlagCarried);
}

// The follow-up walk from 418 along the rows' next motions, through the unit data.
TEST_F(ViewActorServicesTest, FollowUpOf418WalksTheRowsTenLinks) {
  CActPlayer& player = ActivatePlayer(0);
  // 418 -> 419 -> ... -> 429 (eleven links), 429 -> 0.
  for (uint16_t m = 418; m < 429; ++m) m_pUnitData->m_aMotionRows[m].wNextMotion = static_cast<uint16_t>(m + 1);
  m_pUnitData->m_aMotionRows[429].wNextMotion = 0;
  struct S_CASE {
    int16_t nMotion;
    uint8_t bExpected;
  };
  // Ten links from 418 reach 428, so 419 to 428 count as follow-ups. 429 would need an eleventh
  // link, and 0 lies behind it. 417 comes before the start, and the walk only goes forward.
  for (const S_CASE& c : {S_CASE{418, 1}, S_CASE{419, 1}, S_CASE{428, 1}, S_CASE{429, 0}, S_CASE{0, 0},
                          S_CASE{417, 0}}) {
    player.m_nMotion = c.nMotion;
    EXPECT_EQ(Snapshot(0).bFollowUp418, c.bExpected) << c.nMotion;
  }
  // A row without a next motion (511) ends the walk; a loop ends after ten links.
  m_pUnitData->m_aMotionRows[420].wNextMotion = kNoNext;
  // 421 can be reached only through row 420, whose link is now cut; 420 itself is still reached
  // from 419.
  player.m_nMotion = 421;
  EXPECT_EQ(Snapshot(0).bFollowUp418, 0);
  player.m_nMotion = 420;
  EXPECT_EQ(Snapshot(0).bFollowUp418, 1);
  // Now 418, 419 and 420 form a ring. 500 is not on it, so without the limit on links the search
  // for it would not end.
  m_pUnitData->m_aMotionRows[420].wNextMotion = 418;
  player.m_nMotion = 500;
  EXPECT_EQ(Snapshot(0).bFollowUp418, 0);
}

TEST_F(ViewActorServicesTest, RegistrationHandsTheViewTheseServices) {
  RegisterActorViewServices();
  // Fetched through the view's own accessor and not from m_Services, so this checks the
  // registration as well as the snapshot.
  IViewActorServices* pServices = GetViewActorServices();
  ASSERT_NE(pServices, nullptr);
  ActivatePlayer(0).SetPosition(4.0f, 5.0f, 6.0f, 1.0f);
  S_VIEW_ACTOR_SNAPSHOT snap{};
  ASSERT_TRUE(pServices->GetPlayerActorSnapshot(0, &snap));
  EXPECT_FLOAT_EQ(snap.vPosition.y, 5.0f);
  // Only player 0 was activated, so the registered services refuse the other one.
  EXPECT_FALSE(pServices->GetPlayerActorSnapshot(1, &snap));
}

// The camera point carried with the boat the player stands on.
class ActorViewShipTest : public stage_test::VesselStageTest {
 protected:
  // The stage comes first, then a world and a manager as in the other fixture. No unit data is set
  // up, as these tests need only positions and ship bindings.
  void SetUp() override {
    VesselStageTest::SetUp();
    m_pWorld = std::make_unique<CActWorld>();
    m_Mgr.m_pActWorld = m_pWorld.get();
    SetBattleActionMgr(&m_Mgr);
    m_pWorld->ResetAll();
  }
  void TearDown() override {
    // Unregistered before the stage goes, while the manager and the world it points to still
    // exist.
    SetBattleActionMgr(nullptr);
    VesselStageTest::TearDown();
  }

  // One launched boat at the origin moving 5 along x a frame, without turning.
  uint32_t LaunchMovingBoat() { return LaunchBoat({0.0f, 0.0f, 0.0f, 0.0f}, {5.0f, 0.0f, 0.0f, 0.0f}); }

  S_VIEW_ACTOR_SNAPSHOT Snapshot0() {
    S_VIEW_ACTOR_SNAPSHOT snap{};
    EXPECT_TRUE(m_Services.GetPlayerActorSnapshot(0, &snap));
    return snap;
  }

  CActionMgr m_Mgr;
  std::unique_ptr<CActWorld> m_pWorld;
  CViewActorServices m_Services;
};

TEST_F(ActorViewShipTest, TheCameraPointMovesWithThePlayersBoat) {
  const uint32_t dwBoat = LaunchMovingBoat();
  CActPlayer& player = m_pWorld->m_aPlayer[0];
  player.Activate();
  player.m_bShipSlot = MakeCarrierRef(kCarrierKindBoat, static_cast<uint8_t>(dwBoat));
  player.SetPosition(0.0f, 30.0f, 0.0f, 1.0f);
  // One update is one frame of movement, 5 along x. The boat does not turn, so the eye is only
  // shifted: x goes from -20 to -15, while y and z stay.
  ASSERT_TRUE(CStageBoatManager::Get()->UpdateBoats());

  const S_VECTOR4 vEye{-20.0f, 230.0f, -500.0f, 1.0f};
  S_VECTOR4 vOut{};
  ASSERT_TRUE(m_Services.GetPositionOnShip(0, vEye, &vOut));
  EXPECT_NEAR(vOut.x, -15.0f, 0.05f);
  EXPECT_NEAR(vOut.y, 230.0f, 0.05f);
  EXPECT_NEAR(vOut.z, -500.0f, 0.05f);
  EXPECT_FLOAT_EQ(vOut.w, 1.0f);
  // The low six bits of the binding hold the boat's index; the carrier kind sits above them, so it
  // is masked off before comparing.
  EXPECT_EQ(Snapshot0().byShipBinding & 63u, dwBoat);
}

TEST_F(ActorViewShipTest, NoVesselOrNoPlayerLeavesThePointAsItIs) {
  CActPlayer& player = m_pWorld->m_aPlayer[0];
  player.Activate();
  const S_VECTOR4 vPoint{1.0f, 2.0f, 3.0f, 1.0f};
  // On nothing, on a boat never launched, on a ship the stage does not have, on a floor.
  for (uint8_t byRef : {kShipSlotNone, MakeCarrierRef(kCarrierKindBoat, 3), MakeCarrierRef(kCarrierKindShip, 0),
                        MakeCarrierRef(2, 1)}) {
    player.m_bShipSlot = byRef;
    // Filled with nines, so that reading 1 and 3 afterwards proves the point was copied out
    // although the call returned false. A caller can use the output either way.
    S_VECTOR4 vOut{9.0f, 9.0f, 9.0f, 9.0f};
    EXPECT_FALSE(m_Services.GetPositionOnShip(0, vPoint, &vOut)) << int{byRef};
    EXPECT_FLOAT_EQ(vOut.x, 1.0f);
    EXPECT_FLOAT_EQ(vOut.z, 3.0f);
  }
  // The other player has no actor.
  S_VECTOR4 vOut{};
  // The same holds without an actor: false is returned, and the output still receives the point's
  // y of 2.
  EXPECT_FALSE(m_Services.GetPositionOnShip(1, vPoint, &vOut));
  EXPECT_FLOAT_EQ(vOut.y, 2.0f);
  // With no place to put the result the call just returns false.
  EXPECT_FALSE(m_Services.GetPositionOnShip(0, vPoint, nullptr));
}

}  // namespace
