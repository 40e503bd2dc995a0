// The carriers: the moving frame's step and carried points, the boats' launch, motion,
// queries and save, the ships' link to the gimmick records, their queries, save and
// guarded restore, and how the stage start and frame drive them.
#include "stage/managers/stage_ship_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "app/save/game_data.h"
#include "app/save/interim_save.h"
#include "battle/core/game_mode_state.h"
#include "stage/managers/stage_gimmick_manager.h"
#include "stage/world/opl.h"
#include "stage/world/stage_object.h"
#include "stage/world/stage_scene.h"
#include "tests/stage/coll_test_support.h"
#include "tests/stage/managers/gimmick_fixture.h"
#include "tests/stage/stage_fixture.h"
#include "tests/stage/managers/vessel_fixture.h"

namespace {


constexpr float kTolerance = 0.01f;

// Compares x, y and z and leaves w out, so a test that cares about w has to check it on its own.
void ExpectNear(const S_VECTOR4& a, const S_VECTOR4& b, float fTolerance = kTolerance) {
  EXPECT_NEAR(a.x, b.x, fTolerance);
  EXPECT_NEAR(a.y, b.y, fTolerance);
  EXPECT_NEAR(a.z, b.z, fTolerance);
}

// The position in the frame of a pose (its rotation and translation undone).
S_VECTOR4 LocalTo(const S_VECTOR4& vWorld, const S_VECTOR4& vPosition, const S_VECTOR4& vAngles) {
  // The rotation matrix is orthonormal, so its transpose is its inverse. The position has to be
  // subtracted before the rotation is undone; the other order would turn the offset about the
  // world origin.
  S_MATRIX44 m;
  Matrix44FromEulerXYZ(&m, &vAngles);
  S_MATRIX44 t;
  Matrix44Transpose(&t, &m);
  const S_VECTOR4 d = {vWorld.x - vPosition.x, vWorld.y - vPosition.y, vWorld.z - vPosition.z, 0.0f};
  S_VECTOR4 l;
  Vec4Transform(&l, &t, &d);
  return l;
}

// The inverse of LocalTo: a point taken through both with the same pose comes back to where it
// was, within rounding.
S_VECTOR4 WorldFrom(const S_VECTOR4& vLocal, const S_VECTOR4& vPosition, const S_VECTOR4& vAngles) {
  S_MATRIX44 m;
  ComposeRotateTranslate(&m, &vAngles, &vPosition);
  // With w forced to 1 the matrix's translation is applied whatever w the caller passed in.
  const S_VECTOR4 p = {vLocal.x, vLocal.y, vLocal.z, 1.0f};
  S_VECTOR4 w;
  Vec4Transform(&w, &m, &p);
  return w;
}

// Runs one step at zero rates and one with real rates, so that keeping the inverse fields and
// moving the pose are checked apart.
TEST(ShipBaseTest, AStepKeepsTheInversePoseAndMovesByTheRates) {
  CShipBase frame;
  frame.m_vPosition = {100.0f, 5.0f, -20.0f, 1.0f};
  frame.m_vAngles = {0.0f, 0.5f, 0.0f, 0.0f};
  ASSERT_TRUE(frame.Step());
  // Zero rates: the pose stays, the inverse fields are its negatives (w copied).
  EXPECT_EQ(frame.m_vPosition.x, 100.0f);
  EXPECT_EQ(frame.m_vAngles.y, 0.5f);
  EXPECT_EQ(frame.m_vInversePosition.x, -100.0f);
  EXPECT_EQ(frame.m_vInversePosition.z, 20.0f);
  EXPECT_EQ(frame.m_vInversePosition.w, 1.0f);
  EXPECT_EQ(frame.m_vInverseAngles.y, -0.5f);

  // SetMotion takes the angular rate first and the velocity second. One step then gives x 100 + 3
  // = 103, z -20 + 4 = -16 and yaw 0.5 + 0.1 = 0.6.
  frame.SetMotion({0.0f, 0.1f, 0.0f, 0.0f}, {3.0f, 0.0f, 4.0f, 0.0f});
  frame.Step();
  ExpectNear(frame.m_vPosition, {103.0f, 5.0f, -16.0f, 1.0f});
  EXPECT_NEAR(frame.m_vAngles.y, 0.6f, 1e-6f);
  // The local motion is the velocity seen from the orientation before the step.
  ExpectNear(frame.m_vLocalMotion, LocalTo({3.0f, 0.0f, 4.0f, 1.0f}, {0, 0, 0, 1}, {0.0f, 0.5f, 0.0f, 0.0f}));

  S_VECTOR4 v, w;
  // GetMotion hands back the velocity first and the angular rate second, the reverse of
  // SetMotion's order; mixing them up compiles, as both are S_VECTOR4.
  frame.GetMotion(&v, &w);
  EXPECT_EQ(v.z, 4.0f);
  EXPECT_EQ(w.y, 0.1f);
  // Reset leaves a usable pose rather than plain zeros: the position's w is 1 and the previous
  // matrix is the identity, while the rates are cleared.
  frame.Reset();
  EXPECT_EQ(frame.m_vPosition.w, 1.0f);
  EXPECT_EQ(frame.m_vVelocity.x, 0.0f);
  EXPECT_EQ(frame.m_mtxPrevious.m[0], 1.0f);
  EXPECT_EQ(frame.m_mtxPrevious.m[12], 0.0f);
}

// The object and the mode are separate conditions, so each is supplied in turn, and the step runs
// once both hold.
TEST(ShipBaseTest, UpdateObjectNeedsAnObjectAndAMode) {
  CBoat boat;
  EXPECT_FALSE(boat.UpdateObject());
  S_COLL_PIECE object{};
  boat.AttachObject(&object);
  boat.SetMotion({}, {1.0f, 0.0f, 0.0f, 0.0f});
  EXPECT_FALSE(boat.UpdateObject());  // mode 0
  // The velocity was already set, so an unmoved position shows that the refusal comes before the
  // step and not after it.
  EXPECT_EQ(boat.m_vPosition.x, 0.0f);
  boat.m_nMode = CBoat::kModeLaunched;
  EXPECT_TRUE(boat.UpdateObject());
  EXPECT_EQ(boat.m_vPosition.x, 1.0f);
  // After the step the new pose is pushed to the attached object, both as its alternate position
  // and as the translation of its world matrix, so the two must agree.
  EXPECT_EQ(object.vAltPosition.x, 1.0f);
  EXPECT_EQ(object.mWorld.m[12], 1.0f);
}

TEST(ShipBaseTest, APointOnAFrameAtRestStaysWhereItIs) {
  // A resting gimmick record's velocity has w 1: the point must not move by it.
  CShip ship;
  ship.m_vPosition = {5000.0f, 2600.0f, 7000.0f, 1.0f};
  // Carrying measures the point against the frame's previous matrix, so that matrix has to hold
  // the pose from before the step. The point sits at offset (100, 50, -100) from the ship and
  // should come back unchanged.
  ComposeRotateTranslate(&ship.m_mtxPrevious, &ship.m_vAngles, &ship.m_vPosition);
  ship.m_vVelocity = {0.0f, 0.0f, 0.0f, 1.0f};
  ship.Step();
  S_VECTOR4 p;
  ship.TransformCarriedPoint({5100.0f, 2650.0f, 6900.0f, 1.0f}, &p, nullptr);
  ExpectNear(p, {5100.0f, 2650.0f, 6900.0f, 1.0f});
  EXPECT_EQ(p.w, 1.0f);
}

class ShipManagerTest : public stage_test::VesselStageTest {
 protected:
  // The mode state is reached through a global accessor and outlives the fixture. Clearing the
  // flag here covers a test that stops at a failed assertion between setting and clearing it,
  // which would otherwise freeze the boats of later tests.
  void TearDown() override {
    GetGameModeState().ClearFlagBits(kGameModeFlagTimeStop);
    VesselStageTest::TearDown();
  }
};

// Follows two boats through waiting, launch, a full fleet, disabling and reuse of the freed slot.
TEST_F(ShipManagerTest, BoatsWaitOutOfTheWorldUntilLaunched) {
  CStageBoatManager* pBoats = MakeBoats(2);
  ASSERT_EQ(pBoats->m_nBoatCount, 2u);
  const CBoat* pBoat = pBoats->GetBoat(1);
  ASSERT_NE(pBoat, nullptr);
  EXPECT_EQ(pBoat->m_pObject->dwKind, kStageKindRemoved);
  // The fixture places boat k at x = 1000 * k, and a boat keeps that placed position while it
  // waits.
  EXPECT_EQ(pBoat->m_vPosition.x, 1000.0f);
  // A third object finds no room.
  S_COLL_PIECE extra{};
  pBoats->RegisterBoat(&extra);
  EXPECT_EQ(pBoats->m_nBoatCount, 2u);
  // The refused object keeps its zeroed kind: a boat that is turned away is not marked as removed
  // from the stage.
  EXPECT_EQ(extra.dwKind, 0u);

  // Not launched: no per-boat operation answers.
  S_VECTOR4 v;
  EXPECT_FALSE(pBoats->GetBoatFrame(0, &v, &v));
  EXPECT_FALSE(pBoats->SetBoatMotion(0, {}, {}));
  EXPECT_FALSE(pBoats->DisableBoat(0));

  // A value no launch could return, so that the 0 read afterwards must have been written by
  // LaunchBoat.
  uint32_t i = 99;
  ASSERT_TRUE(pBoats->LaunchBoat({500.0f, 10.0f, 600.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, &i));
  EXPECT_EQ(i, 0u);
  S_COLL_PIECE* pObject = pBoats->GetBoat(0)->m_pObject;
  EXPECT_EQ(pObject->dwKind, kStageKindStanding);
  EXPECT_EQ(pObject->vAltPosition.x, 500.0f);
  EXPECT_EQ(pObject->vAnimRotation.y, 1.0f);
  EXPECT_EQ(pObject->mWorld.m[12], 500.0f);
  EXPECT_EQ(pObject->mWorld.m[14], 600.0f);
  // Either output of the frame query may be null when the caller needs just the other one.
  ASSERT_TRUE(pBoats->GetBoatFrame(0, &v, nullptr));
  EXPECT_EQ(v.z, 600.0f);

  ASSERT_TRUE(pBoats->LaunchBoat({0, 0, 0, 1}, {}, &i));
  EXPECT_EQ(i, 1u);
  // Every boat launched: refused, the index unwritten.
  i = 77;
  EXPECT_FALSE(pBoats->LaunchBoat({0, 0, 0, 1}, {}, &i));
  EXPECT_EQ(i, 77u);

  ASSERT_TRUE(pBoats->DisableBoat(0));
  EXPECT_EQ(pObject->dwKind, kStageKindRemoved);
  EXPECT_EQ(pBoats->GetBoat(0)->m_nMode, CBoat::kModeFree);
  // Disabling resets the pose to the origin; it does not restore the place the boat waited at or
  // keep the launch position. Searches that looked at the pose without the mode would find a
  // phantom boat there.
  EXPECT_EQ(pBoats->GetBoat(0)->m_vPosition.x, 0.0f);
  EXPECT_FALSE(pBoats->GetBoatFrame(0, &v, nullptr));
  // A launch takes the first free boat, so the slot just given back is used again while boat 1
  // stays launched.
  ASSERT_TRUE(pBoats->LaunchBoat({0, 0, 0, 1}, {}, &i));
  EXPECT_EQ(i, 0u);
}

// Covers two different reasons to refuse: first no boat array at all, then a launched boat on a
// scene whose water flag is off.
TEST_F(ShipManagerTest, WithoutWaterOrBoatsEveryBoatOperationRefuses) {
  CStageBoatManager* pBoats = CStageBoatManager::Get();
  S_VECTOR4 v{};
  uint32_t i = 0;
  float h = 0.0f;
  // No array.
  EXPECT_TRUE(pBoats->AllocateBoats());
  // With no capacity the allocation still reports success and leaves the array null, so callers
  // can't take a true result as proof that boats exist.
  EXPECT_EQ(pBoats->m_pBoats, nullptr);
  EXPECT_FALSE(pBoats->LaunchBoat(v, v, &i));
  EXPECT_FALSE(pBoats->UpdateBoats());
  // The huge range rules out distance as the cause of the refusal.
  EXPECT_FALSE(pBoats->FindNearestBoat(v, &i, 1e9f));
  EXPECT_FALSE(pBoats->FindDeckUnder(v, &i, &h));

  MakeBoats(1);
  // The boat is launched before the water goes, so the refusals that follow can't be put down to a
  // boat that was free.
  ASSERT_TRUE(pBoats->LaunchBoat({0, 0, 0, 1}, {}, &i));
  CStageScene::Get()->m_byWater = 0;
  EXPECT_FALSE(pBoats->UpdateBoats());
  EXPECT_FALSE(pBoats->TransformCarriedPoint(0, v, &v, &v));
  EXPECT_FALSE(pBoats->GetBoatMotion(0, &v, &v));
  EXPECT_FALSE(pBoats->MoveBoat(0, {1, 0, 0, 0}, {}));
  EXPECT_FALSE(pBoats->FindNearestBoat({0, 0, 0, 1}, &i, 1e9f));
  EXPECT_FALSE(pBoats->FindDeckUnder({0, 10, 0, 1}, &i, &h));
  EXPECT_FALSE(pBoats->LaunchBoat(v, v, &i));
  EXPECT_FALSE(pBoats->DisableBoat(0));
  CStageScene::Get()->m_byWater = 1;
  // One boat is registered, so index 1 is the first one out of range.
  EXPECT_FALSE(pBoats->GetBoatFrame(1, &v, &v));  // past the registered boats
  // Boat 0 answers again as soon as the water is back: the refused calls, DisableBoat among them,
  // left it launched.
  EXPECT_TRUE(pBoats->GetBoatFrame(0, &v, &v));
}

TEST_F(ShipManagerTest, FindNearestBoatLooksOnlyAtLaunchedBoats) {
  CStageBoatManager* pBoats = MakeBoats(4);
  uint32_t i = 0;
  // Launches fill the slots in order, which ties boat 0 to x 0, boat 1 to 300, boat 2 to 200 and
  // boat 3 to -200.
  for (float x : {0.0f, 300.0f, 200.0f, -200.0f}) ASSERT_TRUE(pBoats->LaunchBoat({x, 0, 0, 1}, {}, &i));
  // Boat 0 goes back to mode 0 at the origin, right under the query.
  ASSERT_TRUE(pBoats->DisableBoat(0));
  // Boats 1 (300), 2 (200) and 3 (-200): 2 and 3 tie and the earlier wins; y is ignored.
  uint32_t nFound = 99;
  // The query is 5000 above the boats with a range of 250, so it can succeed only if height is
  // left out of the distance. Boats 2 and 3 are both 200 away and boat 1, at 300, is out of range.
  ASSERT_TRUE(pBoats->FindNearestBoat({0, 5000, 0, 1}, &nFound, 250.0f));
  EXPECT_EQ(nFound, 2u);
  // The range is strict.
  nFound = 99;
  // A boat exactly 200 away does not count as within 200, and a failed search leaves the caller's
  // index as it was.
  EXPECT_FALSE(pBoats->FindNearestBoat({0, 0, 0, 1}, &nFound, 200.0f));
  EXPECT_EQ(nFound, 99u);
  // From (290, 10) boat 1 is sqrt(10 * 10 + 10 * 10), about 14.1, away, well inside the range of
  // 50.
  ASSERT_TRUE(pBoats->FindNearestBoat({290, 0, 10, 1}, &nFound, 50.0f));
  EXPECT_EQ(nFound, 1u);
}

// Turns and moves a boat for a hundred frames and checks that a point carried along still has its
// first deck-local coordinates.
TEST_F(ShipManagerTest, APointCarriedByATurningBoatKeepsItsPlaceOnDeck) {
  CStageBoatManager* pBoats = MakeBoats(1);
  uint32_t i = 0;
  const S_VECTOR4 vStart = {1000.0f, 0.0f, 2000.0f, 1.0f};
  const S_VECTOR4 vYaw = {0.0f, 0.3f, 0.0f, 0.0f};
  ASSERT_TRUE(pBoats->LaunchBoat(vStart, vYaw, &i));
  // As with SetMotion, the angular rate comes first: 0.02 of yaw a frame, then the velocity (4, 0,
  // -2).
  ASSERT_TRUE(pBoats->SetBoatMotion(i, {0.0f, 0.02f, 0.0f, 0.0f}, {4.0f, 0.0f, -2.0f, 0.0f}));
  const S_VECTOR4 vOnDeck = {50.0f, 30.0f, 20.0f, 1.0f};
  S_VECTOR4 p = WorldFrom(vOnDeck, vStart, vYaw);
  S_VECTOR4 vPosition, vAngles;
  for (int f = 0; f < 100; ++f) {
    // The order matters: the boat steps first, then the point is carried through that one step.
    // Carrying twice for one update, or skipping an update, would apply the wrong number of steps
    // to the point.
    ASSERT_TRUE(pBoats->UpdateBoats());
    // p is both the point taken in and the result, so each frame goes on from the last one and any
    // error per step would build up over the hundred.
    ASSERT_TRUE(pBoats->TransformCarriedPoint(i, p, &p, &vAngles));
  }
  ASSERT_TRUE(pBoats->GetBoatFrame(i, &vPosition, &vAngles));
  // The expected pose is the rates times a hundred: yaw 0.3 + 2.0 = 2.3, x 1000 + 400 = 1400 and z
  // 2000 - 200 = 1800. The velocity is therefore in world axes and does not turn with the boat.
  EXPECT_NEAR(vAngles.y, 0.3f + 100 * 0.02f, 1e-4f);
  ExpectNear(vPosition, {1400.0f, 0.0f, 1800.0f, 1.0f});
  ExpectNear(LocalTo(p, vPosition, vAngles), vOnDeck, 0.05f);
  // The boat's object went with it.
  EXPECT_NEAR(pBoats->GetBoat(i)->m_pObject->mWorld.m[12], 1400.0f, 0.01f);
}

TEST_F(ShipManagerTest, DecksAndMovesOfBoats) {
  CStageBoatManager* pBoats = MakeBoats(3);
  uint32_t i = 0;
  float fHeight = 0.0f;
  // Only launched boats have decks.
  EXPECT_FALSE(pBoats->FindDeckUnder({1000, 40, 0, 1}, &i, &fHeight));
  // Boat 0 lies at height 0 and boat 1 at height 100 over the same spot, and boat 2 stays free.
  ASSERT_TRUE(pBoats->LaunchBoat({0, 0, 0, 1}, {}, &i));
  ASSERT_TRUE(pBoats->LaunchBoat({0, 100, 0, 1}, {}, &i));
  ASSERT_TRUE(pBoats->UpdateBoats());  // boxes follow the launch poses
  // Both hulls lie under the point; the first launched boat gives its deck.
  ASSERT_TRUE(pBoats->FindDeckUnder({10, 120, 10, 1}, &i, &fHeight));
  EXPECT_EQ(i, 0u);
  // The first match wins, not the highest deck: boat 0's deck is at 30, while boat 1's would be at
  // 100 + 30 = 130.
  EXPECT_EQ(fHeight, 30.0f);
  // The same height with x moved to 150 lies outside the hulls' boxes, so the search fails on the
  // horizontal extent.
  EXPECT_FALSE(pBoats->FindDeckUnder({150, 120, 10, 1}, &i, &fHeight));

  // A move takes effect at once and stays as the boat's motion.
  ASSERT_TRUE(pBoats->MoveBoat(1, {0.0f, -1.0f, 0.0f, 0.0f}, {}));
  S_VECTOR4 v, w;
  ASSERT_TRUE(pBoats->GetBoatFrame(1, &v, nullptr));
  EXPECT_EQ(v.y, 99.0f);
  // The object's box moves in the same call: 99 plus the deck height of 30 gives 129.
  EXPECT_EQ(pBoats->GetBoat(1)->m_pObject->vWorldMax.y, 129.0f);
  ASSERT_TRUE(pBoats->GetBoatMotion(1, &v, &w));
  EXPECT_EQ(v.y, -1.0f);
  EXPECT_FALSE(pBoats->MoveBoat(2, {0.0f, -1.0f, 0.0f, 0.0f}, {}));  // free
}

// Checks that the save is bounded by the stage section as well as by the size the caller offers,
// and that it touches nothing beyond its records.
TEST_F(ShipManagerTest, BoatRecordsStopAtTheStageSectionsEnd) {
  // Twenty boats: sixteen records fit before the section's end, the rest are not saved.
  CStageBoatManager* pBoats = MakeBoats(20);
  ASSERT_EQ(pBoats->m_nBoatCount, 20u);
  uint32_t i = 0;
  ASSERT_TRUE(pBoats->LaunchBoat({123.0f, 4.0f, 5.0f, 1.0f}, {0, 0.25f, 0, 0}, &i));
  ASSERT_TRUE(pBoats->UpdateBoats());

  CGameData& data = *GetGameData();
  uint8_t* pImage = reinterpret_cast<uint8_t*>(&data);
  const size_t dwBoats = 0x33108;
  // Pins the place of the boat records inside the whole image; a change to the layout of the
  // structures before them would shift saved data and fails here first.
  ASSERT_EQ(offsetof(CGameData, m_InterimSave) + offsetof(CInterimSave, m_abyStage) + kBoatSaveSectionOffset, dwBoats);
  const size_t dwEnd = offsetof(CGameData, m_InterimSave) + offsetof(CInterimSave, m_abyStage) + CInterimSave::kStageSize;
  // The game data is shared by the whole program, so the image is copied first and put back once
  // the checks are done.
  std::vector<uint8_t> abyBefore(pImage, pImage + sizeof(CGameData));
  // Filling the range with a known byte makes the bytes the save leaves alone recognisable
  // afterwards.
  std::memset(pImage + dwBoats, 0xcd, dwEnd - dwBoats);
  const uint8_t byValidBefore = data.m_InterimSave.m_byValid;
  const uint32_t dwLastSlot = data.m_dwLastSlot;

  // The section ends 12 bytes before the image does, so the image alone cannot show
  // an overrun; offered room for all twenty, the save still stops at sixteen.
  std::vector<uint8_t> abyRoomy(20 * sizeof(S_SHIP_SAVE_RECORD), 0xcd);
  pBoats->SaveBoats(abyRoomy.data(), static_cast<uint32_t>(abyRoomy.size()));
  for (size_t k = 16 * sizeof(S_SHIP_SAVE_RECORD); k < abyRoomy.size(); ++k) ASSERT_EQ(abyRoomy[k], 0xcd) << k;
  // The size passed reaches to the end of the image and so past the section, which leaves the
  // stopping to SaveBoats.
  pBoats->SaveBoats(pImage + dwBoats, static_cast<uint32_t>(sizeof(CGameData) - dwBoats));

  S_SHIP_SAVE_RECORD r;
  // The record is copied out by bytes, which avoids reading the image through a pointer of another
  // type.
  std::memcpy(&r, pImage + dwBoats, sizeof(r));
  EXPECT_EQ(r.vPosition.x, 123.0f);
  EXPECT_EQ(r.vAngles.y, 0.25f);
  EXPECT_EQ(r.dwMode, 1u);
  EXPECT_EQ(r.mtxPrevious.m[12], 123.0f);  // the launch pose's matrix
  for (uint8_t b : r.abyUnwritten) EXPECT_EQ(b, 0xcd);
  // The last record that fits belongs to boat 15, still waiting at x 15 * 1000 in mode 0: free
  // boats are saved too, in slot order, so a record's index is the boat's index.
  std::memcpy(&r, pImage + dwBoats + 15 * sizeof(r), sizeof(r));
  EXPECT_EQ(r.vPosition.x, 15000.0f);
  EXPECT_EQ(r.dwMode, 0u);
  // Nothing past the section changed.
  EXPECT_EQ(data.m_InterimSave.m_byValid, byValidBefore);
  EXPECT_EQ(data.m_dwLastSlot, dwLastSlot);
  EXPECT_EQ(std::memcmp(pImage + dwEnd, abyBefore.data() + dwEnd, sizeof(CGameData) - dwEnd), 0);
  std::memcpy(pImage, abyBefore.data(), sizeof(CGameData));

  // A range too small for a record writes nothing.
  uint8_t abySmall[191];
  std::memset(abySmall, 0xee, sizeof(abySmall));
  pBoats->SaveBoats(abySmall, sizeof(abySmall));
  for (uint8_t b : abySmall) EXPECT_EQ(b, 0xee);
}

// Goes through the real sequence of allocating the managers, starting the stage and updating
// frames, rather than calling the boat manager's steps by hand.
TEST_F(ShipManagerTest, TheStageBuildStartAndFrameDriveTheBoats) {
  ASSERT_NE(CStageActionManager::Create(), nullptr);
  tools::COplWriter writer;
  writer.aInstances.push_back(tools::MakeOplInstance(0, {0.0f, 0.0f, 0.0f, 1.0f}));
  writer.aGroups.resize(1);
  writer.aGroups[0].aMembers.push_back(tools::MakeOplMember(0));
  // Four parts and four types, so that the type and part numbers 1 to 3 used by the objects below
  // are valid indices.
  for (uint32_t t = 0; t < 4; ++t) writer.aParts.push_back(tools::MakeOplPart(t));
  writer.aTypes.resize(4);
  const std::vector<uint8_t> file = writer.Build();
  ASSERT_TRUE(COpl::Get()->BindSections(file.data(), file.size()));
  std::vector<S_COLL_PIECE> aObjects(4);
  // Type 2 stands at both ends of the list, so the boats' order and the skipping of other types
  // can both be seen.
  const uint32_t adwTypes[] = {2, 1, 3, 2};
  for (size_t k = 0; k < aObjects.size(); ++k) {
    aObjects[k].pMember = COpl::Get()->GetGroupMember(0, 0);
    aObjects[k].dwType = aObjects[k].dwPart = adwTypes[k];
    aObjects[k].nGimmickGroup = -1;
    aObjects[k].vPosition = {10.0f * static_cast<float>(k), 0.0f, 0.0f, 1.0f};
  }
  // The scene points into this local vector, so it must not be reallocated while the stage uses
  // it.
  CStageScene::Get()->m_pPlacedObjects = aObjects.data();
  CStageScene::Get()->m_dwPlacedObjectCount = static_cast<uint32_t>(aObjects.size());

  ASSERT_TRUE(AllocateStageManagers());
  CStageShipManager* pShips = CStageShipManager::Get();
  CStageBoatManager* pBoats = CStageBoatManager::Get();
  EXPECT_EQ(pShips->m_nShipCapacity, 5u);
  EXPECT_NE(pShips->m_pShips, nullptr);
  // The capacity comes from counting the placed objects of type 2, of which there are two. The
  // boats are registered later, at the stage start.
  EXPECT_EQ(pBoats->m_nBoatCapacity, 2u);
  ASSERT_NE(pBoats->m_pBoats, nullptr);

  CStageActionManager::Get()->StartStage();
  ASSERT_EQ(pBoats->m_nBoatCount, 2u);
  // Boats are linked in the order the objects are placed: object 0 becomes boat 0 and object 3
  // becomes boat 1, with the two objects between them passed over.
  EXPECT_EQ(pBoats->GetBoat(0)->m_pObject, &aObjects[0]);
  EXPECT_EQ(pBoats->GetBoat(1)->m_pObject, &aObjects[3]);
  EXPECT_EQ(aObjects[3].dwKind, kStageKindRemoved);
  // An object that is not a boat keeps standing; the removal applies to the waiting boats.
  EXPECT_EQ(aObjects[1].dwKind, kStageKindStanding);
  EXPECT_EQ(pShips->m_nShipCount, 5u);

  uint32_t i = 0;
  ASSERT_TRUE(pBoats->LaunchBoat({0, 0, 0, 1}, {}, &i));
  ASSERT_TRUE(pBoats->SetBoatMotion(i, {}, {2.0f, 0.0f, 0.0f, 0.0f}));
  CStageActionManager::Get()->Update();
  S_VECTOR4 v;
  ASSERT_TRUE(pBoats->GetBoatFrame(i, &v, nullptr));
  EXPECT_EQ(v.x, 2.0f);
  // While the battle's time stands the boats wait.
  GetGameModeState().SetFlagBits(kGameModeFlagTimeStop);
  CStageActionManager::Get()->Update();
  ASSERT_TRUE(pBoats->GetBoatFrame(i, &v, nullptr));
  EXPECT_EQ(v.x, 2.0f);
  GetGameModeState().ClearFlagBits(kGameModeFlagTimeStop);
  CStageActionManager::Get()->Update();
  ASSERT_TRUE(pBoats->GetBoatFrame(i, &v, nullptr));
  EXPECT_EQ(v.x, 4.0f);

  // A second build drops the arrays it made before.
  aObjects.resize(1);
  CStageScene::Get()->m_dwPlacedObjectCount = 1;
  ASSERT_TRUE(AllocateStageManagers());
  // The one object left has type 2, so the second build wants no ships and one boat. The boat
  // count is 0 because the stage start has not run again to register it.
  EXPECT_EQ(pShips->m_pShips, nullptr);
  EXPECT_EQ(pBoats->m_nBoatCapacity, 1u);
  EXPECT_EQ(pBoats->m_nBoatCount, 0u);
  CStageActionManager::Destroy();
}

// Checks that a boarding line is read from the part's points and then carried through the object's
// world matrix.
TEST_F(ShipManagerTest, BoardingLinesComeFromThePartsPoints) {
  tools::COplWriter writer;
  writer.aInstances.push_back(tools::MakeOplInstance(0, {0.0f, 0.0f, 0.0f, 1.0f}));
  writer.aGroups.resize(1);
  writer.aGroups[0].aMembers.push_back(tools::MakeOplMember(0));
  writer.aParts.push_back(tools::MakeOplPart(2));
  for (uint32_t k = 0; k < 4; ++k) {
    // Line k runs from point 14 + k to point 18 + k, which gives four lines. Putting k in x makes
    // each line tell its own index.
    writer.aParts[0].avPoint[14 + k] = {static_cast<float>(k), 0.0f, 10.0f, 1.0f};
    writer.aParts[0].avPoint[18 + k] = {static_cast<float>(k), 0.0f, -10.0f, 1.0f};
  }
  writer.aTypes.resize(3);
  const std::vector<uint8_t> file = writer.Build();
  ASSERT_TRUE(COpl::Get()->BindSections(file.data(), file.size()));

  S_COLL_PIECE object{};
  S_VECTOR4 a, b;
  EXPECT_FALSE(GetBoatBoardingLine(&object, 0, &a, &b));  // no group member
  object.pMember = COpl::Get()->GetGroupMember(0, 0);
  const S_VECTOR4 vPosition = {100.0f, 0.0f, 200.0f, 1.0f};
  // A quarter turn plus an offset makes the world points differ plainly from the local ones, so
  // leaving out the matrix could not pass.
  const S_VECTOR4 vAngles = {0.0f, 1.5707963f, 0.0f, 0.0f};
  ComposeRotateTranslate(&object.mWorld, &vAngles, &vPosition);
  ASSERT_TRUE(GetBoatBoardingLine(&object, 3, &a, &b));
  ExpectNear(a, WorldFrom({3.0f, 0.0f, 10.0f, 1.0f}, vPosition, vAngles));
  ExpectNear(b, WorldFrom({3.0f, 0.0f, -10.0f, 1.0f}, vPosition, vAngles));
  // The lines are numbered 0 to 3, so 4 is the first index refused.
  EXPECT_FALSE(GetBoatBoardingLine(&object, 4, &a, &b));
}

}  // namespace

namespace {

// The ship frames against gimmick records the test owns.
class ShipGimmickTest : public ShipManagerTest {
 protected:
  // The gimmick manager has to exist before any ship starts, as the ships read their records
  // through it. Flag 3 is set on the whole map because the ship search skips cells without it.
  void SetUp() override {
    ShipManagerTest::SetUp();
    ASSERT_NE(CStageGimmickManager::Create(), nullptr);
    m_Coll.SetFlagEverywhere(3);
  }
  void TearDown() override {
    CStageGimmickManager* pGimmicks = CStageGimmickManager::Get();
    // This must come before Destroy: the records are members of the fixture, and the manager must
    // not be left holding them when it is torn down.
    pGimmicks->m_pShips = nullptr;  // the test's own records
    pGimmicks->m_pVessel = nullptr;
    pGimmicks->m_nShipCount = 0;
    pGimmicks->m_nVesselCount = 0;
    CStageGimmickManager::Destroy();
    ShipManagerTest::TearDown();
  }

  // A deck piece whose top is at y top, spanning x0..x1 and z0..z1.
  S_COLL_PIECE* Deck(float x0, float x1, float z0, float z1, float fTop, float fBottom = 2500.0f) {
    S_COLL_PIECE* p = m_Coll.AddPiece({x0, fBottom, z0, 1}, {x1, fTop, z1, 1}, 3);
    // The position is the middle of the footprint at the bottom of the piece, not its top: Deck(0,
    // 100, 0, 100, 2600) gives (50, 2500, 50). Ships take their starting position from it.
    p->vPosition = {(x0 + x1) * 0.5f, fBottom, (z0 + z1) * 0.5f, 1.0f};
    return p;
  }

  // Hands the records to the gimmick manager: nShips ship records, the vessel or not.
  void UseRecords(uint32_t nShips, bool bVessel) {
    // The decks have to be added before this call, because the collision data and cell maps are
    // built from the pieces present now.
    m_Coll.Build(false);
    m_Coll.InstallCellMaps();
    CStageGimmickManager* pGimmicks = CStageGimmickManager::Get();
    pGimmicks->m_pShips = nShips != 0 ? m_aShips : nullptr;
    pGimmicks->m_nShipCount = nShips;
    pGimmicks->m_pVessel = bVessel ? &m_Vessel : nullptr;
    pGimmicks->m_nVesselCount = bVessel ? 1 : 0;
  }

  // Five ship frames started from the records.
  CStageShipManager* StartShips() {
    CStageShipManager* pShips = CStageShipManager::Get();
    // The capacity must be set before allocating, and the ships started after it. The check is an
    // EXPECT because ASSERT macros can't be used in a function that returns a value.
    pShips->m_nShipCapacity = 5;
    EXPECT_TRUE(pShips->AllocateShips());
    pShips->StartShips();
    return pShips;
  }

  // Zeroed records mean null hulls, no attached pieces and state 0, so a test fills in just what
  // it needs.
  S_GIMMICK_SHIP m_aShips[4] = {};
  S_GIMMICK_VESSEL m_Vessel = {};
};

// Runs the record states through two tables, one for the ships and one for the vessel, since the
// same state number does not always give the same mode.
TEST_F(ShipGimmickTest, ShipsTakeTheirModeMatrixAndVelocityFromTheRecords) {
  for (S_GIMMICK_SHIP& s : m_aShips) s.m_pHull = Deck(0, 100, 0, 100, 2600);
  m_Vessel.m_pHull = Deck(0, 100, 0, 100, 2600);
  UseRecords(4, true);
  CStageShipManager* pShips = StartShips();
  CShip& ship = pShips->m_pShips[1];
  CShip& vessel = pShips->m_pShips[4];

  struct S_CASE {
    int32_t nState;
    int32_t nMode;  // -1: the mode stays as it was (3)
  };
  // States 1 to 4 and 5 to 8 are not handled alike: 1 leaves the mode alone while 5 sets it to 0.
  // From 2 on the mode is the state minus 1 up to 4, then the state minus 5 up to 8; values
  // outside 0 to 8 change nothing.
  const S_CASE kShipCases[] = {{0, 0}, {1, -1}, {2, 1}, {3, 2}, {4, 3}, {5, 0}, {6, 1}, {7, 2}, {8, 3}, {9, -1}, {-1, -1}};
  for (const S_CASE& c : kShipCases) {
    SCOPED_TRACE(c.nState);
    // The mode is put back to 3 each time, so a case can't pass on the mode left by the one
    // before.
    ship.m_nMode = 3;
    m_aShips[1].m_nState = c.nState;
    m_aShips[1].m_vVelocity = {5.0f, 0.0f, 0.0f, 0.0f};
    // The state is written into the matrix as a marker, which shows that each update copies the
    // record's current matrix and not an earlier one.
    m_aShips[1].m_mtxWorld.m[13] = static_cast<float>(c.nState);
    const float fX = ship.m_vPosition.x;
    const bool bResult = ship.UpdateFromGimmick();
    const uint32_t nMode = c.nMode < 0 ? 3u : static_cast<uint32_t>(c.nMode);
    EXPECT_EQ(ship.m_nMode, nMode);
    // The result tells whether the mode is 0 or 2, not whether the update worked.
    EXPECT_EQ(bResult, nMode == 0 || nMode == 2);
    EXPECT_EQ(ship.m_mtxPrevious.m[13], static_cast<float>(c.nState));
    // The frame moves by the record's velocity in each case, including those where the result is
    // false or the state is unknown.
    EXPECT_EQ(ship.m_vPosition.x, fX + 5.0f);
  }
  // The vessel follows its own table: state 1 sets mode 1, where a ship would keep its mode, and
  // state 3 keeps the mode, where a ship would take 2.
  const S_CASE kVesselCases[] = {{0, 0}, {1, 1}, {2, 2}, {3, -1}, {4, 3}, {5, -1}};
  for (const S_CASE& c : kVesselCases) {
    SCOPED_TRACE(c.nState);
    vessel.m_nMode = 3;
    m_Vessel.m_nState = static_cast<uint32_t>(c.nState);
    m_Vessel.m_vVelocity = {-5.0f, 0.0f, 0.0f, 0.0f};
    vessel.UpdateFromGimmick();
    EXPECT_EQ(vessel.m_nMode, c.nMode < 0 ? 3u : static_cast<uint32_t>(c.nMode));
    EXPECT_EQ(vessel.m_vVelocity.x, -5.0f);
  }

  // Without ship records nothing is taken, and the frame still steps.
  UseRecords(0, true);
  ship.m_nMode = 2;
  ship.m_vVelocity = {1.0f, 0.0f, 0.0f, 0.0f};
  // If the record were still read, state 0 would turn the mode to 0; the mode staying at 2 shows
  // that it was not. The ship then steps by its own velocity of 1.
  m_aShips[1].m_nState = 0;
  const float fX = ship.m_vPosition.x;
  EXPECT_TRUE(ship.UpdateFromGimmick());
  EXPECT_EQ(ship.m_nMode, 2u);
  EXPECT_EQ(ship.m_vPosition.x, fX + 1.0f);
  // A ship with no object does nothing.
  CShip lone;
  EXPECT_FALSE(lone.UpdateFromGimmick());
  // A step would have copied the position's w into the inverse one, so the zero still there shows
  // that none ran.
  EXPECT_EQ(lone.m_vInversePosition.w, 0.0f);
}

TEST_F(ShipGimmickTest, TheStageStartLinksTheHullsAndTheVessel) {
  // Each hull gets its own place, with ship s centred on x 1000 * s + 200, so a ship linked to the
  // wrong record shows at once.
  for (uint32_t s = 0; s < 4; ++s) m_aShips[s].m_pHull = Deck(1000.0f * s, 1000.0f * s + 400, 0, 200, 2700);
  m_Vessel.m_pHull = Deck(58000, 58800, 30000, 31000, 2800);
  m_aShips[2].m_pHull->vBaseRotation = {0.0f, 0.5f, 0.0f, 0.0f};
  // The matrix is made to disagree with the hull's position, whose x is 2200. Reading 123 back
  // below shows that the start copies the hull's world matrix and does not compose one from the
  // pose.
  m_aShips[2].m_pHull->mWorld.m[12] = 123.0f;
  UseRecords(4, true);
  CStageShipManager* pShips = StartShips();
  ASSERT_EQ(pShips->m_nShipCount, 5u);
  for (uint32_t s = 0; s < 5; ++s) {
    SCOPED_TRACE(s);
    const CShip& ship = pShips->m_pShips[s];
    const S_COLL_PIECE* pHull = s < 4 ? m_aShips[s].m_pHull : m_Vessel.m_pHull;
    EXPECT_EQ(ship.m_pObject, pHull);
    EXPECT_EQ(ship.m_nPart, s);
    EXPECT_EQ(ship.m_vPosition.x, pHull->vPosition.x);
    // The start also fills the inverse pose, so it is valid before the first step.
    EXPECT_EQ(ship.m_vInversePosition.x, -pHull->vPosition.x);
  }
  EXPECT_EQ(pShips->m_pShips[2].m_vAngles.y, 0.5f);
  EXPECT_EQ(pShips->m_pShips[2].m_mtxPrevious.m[12], 123.0f);

  // Without a vessel ship 4 has no object and never steps.
  UseRecords(4, false);
  pShips = StartShips();
  EXPECT_EQ(pShips->m_pShips[4].m_pObject, nullptr);
  EXPECT_FALSE(pShips->m_pShips[4].UpdateFromGimmick());
  // A stage without ships makes no array.
  pShips->m_nShipCapacity = 0;
  EXPECT_TRUE(pShips->AllocateShips());
  EXPECT_EQ(pShips->m_pShips, nullptr);
  pShips->StartShips();
  EXPECT_EQ(pShips->m_nShipCount, 0u);
  S_VECTOR4 v;
  EXPECT_FALSE(pShips->GetShipPose(0, &v, &v));
}

TEST_F(ShipGimmickTest, TheShipUnderAPointAndItsFreeDeck) {
  // Ship 0: hull 0..1000 x 0..400 at 2600 with a cabin (2700) on 100..300; ramp at 1000..1200.
  m_aShips[0].m_pHull = Deck(0, 1000, 0, 400, 2600);
  // The first attached piece is out of the way, so finding the cabin depends on the search going
  // on to the second.
  m_aShips[0].m_apAttached[0] = Deck(5000, 5100, 5000, 5100, 2650);  // elsewhere
  m_aShips[0].m_apAttached[1] = Deck(100, 300, 100, 300, 2700);
  m_aShips[0].m_nAttachedCount = 2;
  // Just the third ramp slot is filled, so the search has to pass over the empty ones before it.
  m_aShips[0].m_apRamps[2] = Deck(1000, 1200, 0, 400, 2550);
  m_aShips[1].m_pHull = Deck(3000, 3500, 0, 400, 2600);
  m_Vessel.m_pHull = Deck(10000, 11000, 0, 1000, 2800);
  m_Vessel.m_apAttached[0] = Deck(10000, 10100, 0, 100, 2900);
  m_Vessel.m_nAttachedCount = 1;
  UseRecords(4, true);
  CStageShipManager* pShips = StartShips();

  struct S_CASE {
    const char* pszWhat;
    S_VECTOR4 vPoint;
    bool bFound;
    uint32_t nIndex;
    float fHeight;
    bool bFreeDeck;
  };
  // Each point is 10 above the surface it should find. Where the cabin stands over the hull, the
  // cabin's 2700 is reported, not the hull's 2600. A free deck is the bare hull: attached pieces
  // and ramps are found as the ship but are not free.
  const S_CASE kCases[] = {
      {"the hull", {500, 2610, 350, 1}, true, 0, 2600.0f, true},
      {"the cabin on the hull", {200, 2710, 200, 1}, true, 0, 2700.0f, false},
      {"a ramp", {1100, 2560, 200, 1}, true, 0, 2550.0f, false},
      {"the second ship", {3200, 2610, 200, 1}, true, 1, 2600.0f, true},
      {"the vessel", {10500, 2810, 500, 1}, true, 4, 2800.0f, true},
      {"the vessel's attached part", {10050, 2910, 50, 1}, true, 4, 2900.0f, false},
      {"open water", {20000, 2610, 200, 1}, false, 0, 0.0f, false},
      {"far below a deck", {500, 2000, 350, 1}, false, 0, 0.0f, false},
  };
  for (const S_CASE& c : kCases) {
    SCOPED_TRACE(c.pszWhat);
    uint32_t nIndex = 99;
    float fHeight = -1.0f;
    EXPECT_EQ(pShips->FindShipUnder(c.vPoint, &nIndex, &fHeight), c.bFound);
    if (c.bFound) {
      EXPECT_EQ(nIndex, c.nIndex);
      EXPECT_EQ(fHeight, c.fHeight);
    }
    EXPECT_EQ(pShips->IsFreeDeck(c.vPoint, &nIndex), c.bFreeDeck);
  }

  // The vessel taken off the stage (state 5) carries nothing.
  m_Vessel.m_nState = 5;
  uint32_t nIndex = 0;
  float fHeight = 0.0f;
  EXPECT_FALSE(pShips->FindShipUnder({10500, 2810, 500, 1}, &nIndex, &fHeight));
  // The state is put back so that the next refusal comes from the absent ship records and not from
  // the vessel being off the stage.
  m_Vessel.m_nState = 1;
  // A vessel without ship records: no ship under any point, even over the vessel.
  UseRecords(0, true);
  EXPECT_FALSE(pShips->FindShipUnder({10500, 2810, 500, 1}, &nIndex, &fHeight));
  EXPECT_FALSE(pShips->IsFreeDeck({10500, 2810, 500, 1}, &nIndex));
  // Cells without bit 3 hold no ship.
  UseRecords(4, true);
  // The pieces are still in place; clearing the flags and installing the maps again shows that the
  // cell test alone is enough to hide a ship.
  m_Coll.m_Flags.m_Cells.assign(m_Coll.m_Flags.m_Cells.size(), 0);
  m_Coll.InstallCellMaps();
  EXPECT_FALSE(pShips->FindShipUnder({500, 2610, 350, 1}, &nIndex, &fHeight));
}

TEST_F(ShipGimmickTest, APointCarriedByATurningShipKeepsItsPlaceOnDeck) {
  m_aShips[0].m_pHull = Deck(0, 400, 0, 200, 2600);
  UseRecords(4, false);
  CStageShipManager* pShips = StartShips();
  CShip& ship = pShips->m_pShips[0];
  // The yaw rate is set on the frame itself, since the record update supplies a velocity but
  // leaves this rate alone.
  ship.m_vAngularVelocity = {0.0f, 0.015f, 0.0f, 0.0f};
  const S_VECTOR4 vOnDeck = {80.0f, 20.0f, -40.0f, 1.0f};
  S_VECTOR4 p = WorldFrom(vOnDeck, ship.m_vPosition, ship.m_vAngles);
  // State 3 puts the ship in mode 2.
  m_aShips[0].m_nState = 3;
  m_aShips[0].m_vVelocity = {5.0f, 0.0f, 1.0f, 0.0f};
  for (int f = 0; f < 100; ++f) {
    // The gimmick step copies the hull's matrix before moving it.
    ComposeRotateTranslate(&m_aShips[0].m_mtxWorld, &ship.m_vAngles, &ship.m_vPosition);
    // The update takes the matrix composed above as the previous pose and then steps, so the carry
    // that follows sees both sides of the same step. Composing it after the update would make the
    // two poses equal and leave the point behind.
    pShips->UpdateShips();
    ship.TransformCarriedPoint(p, &p, nullptr);
  }
  S_VECTOR4 vPosition, vAngles;
  ASSERT_TRUE(pShips->GetShipPose(0, &vPosition, &vAngles));
  // A hundred steps of 0.015 turn the ship from 0 to 1.5.
  EXPECT_NEAR(vAngles.y, 1.5f, 1e-4f);
  ExpectNear(LocalTo(p, vPosition, vAngles), vOnDeck, 0.05f);

  // The deck position of a carried point does not change as the ship moves.
  S_VECTOR4 vDeck;
  // The deck position is the world point seen in the ship's present frame, so it matches what
  // LocalTo works out from the pose.
  ASSERT_TRUE(pShips->GetShipDeckPosition(0, p, &vDeck));
  ExpectNear(vDeck, vOnDeck, 0.05f);
  EXPECT_FALSE(pShips->GetShipDeckPosition(5, p, &vDeck));
  S_VECTOR4 v, w;
  ASSERT_TRUE(pShips->GetShipMotion(0, &v, &w));
  EXPECT_EQ(v.x, 5.0f);
  EXPECT_EQ(w.y, 0.015f);
  // With the records gone both queries refuse, although the ship frames themselves still exist.
  UseRecords(0, false);
  EXPECT_FALSE(pShips->GetShipDeckPosition(0, p, &vDeck));
  EXPECT_FALSE(pShips->GetShipMotion(0, &v, &w));
}

TEST_F(ShipGimmickTest, ShipRecordsSaveAtTheirPlaceAndComeBackGuarded) {
  for (S_GIMMICK_SHIP& s : m_aShips) s.m_pHull = Deck(0, 100, 0, 100, 2600);
  UseRecords(4, false);
  CStageShipManager* pShips = StartShips();
  // Values that depend on the index let the checks tell the records apart, and s % 4 covers the
  // modes 0 to 3, with ship 4 back at 0.
  for (uint32_t s = 0; s < 5; ++s) {
    CShip& ship = pShips->m_pShips[s];
    ship.m_vPosition = {100.0f * s, 2600.0f, 7.0f, 1.0f};
    ship.m_vVelocity = {1.0f, 2.0f, 3.0f, 0.0f};
    ship.m_vAngularVelocity = {0.0f, 0.01f * s, 0.0f, 0.0f};
    ship.m_mtxPrevious.m[5] = 0.5f;
    ship.m_nMode = s % 4;
  }

  CGameData& data = *GetGameData();
  uint8_t* pImage = reinterpret_cast<uint8_t*>(&data);
  const size_t dwShips = offsetof(CGameData, m_InterimSave) + offsetof(CInterimSave, m_abyStage) + kShipSaveSectionOffset;
  // The five ship records take 5 * 192 = 0x3C0 bytes, so from 0x32D48 they end at 0x33108, exactly
  // where the boat records begin. A larger record or one more ship would run into the boats.
  ASSERT_EQ(dwShips, 0x32D48u);
  std::vector<uint8_t> abyBefore(pImage, pImage + sizeof(CGameData));
  // The fill goes 8 bytes past the ships' range, so an overrun into the first boat record would be
  // seen.
  std::memset(pImage + dwShips, 0xab, kShipSaveCount * sizeof(S_SHIP_SAVE_RECORD) + 8);
  pShips->SaveShips(pImage + dwShips, kShipSaveCount * sizeof(S_SHIP_SAVE_RECORD));
  std::vector<uint8_t> abySaved(pImage + dwShips, pImage + dwShips + kShipSaveCount * sizeof(S_SHIP_SAVE_RECORD));
  // The boats' records after them are not touched.
  for (size_t k = 0; k < 8; ++k) EXPECT_EQ(pImage[dwShips + kShipSaveCount * sizeof(S_SHIP_SAVE_RECORD) + k], 0xab);
  std::memcpy(pImage, abyBefore.data(), sizeof(CGameData));

  // Byte for byte: the fields in order, the mode at 176, the last 12 bytes unwritten.
  const uint8_t* pRecord = abySaved.data() + 3 * sizeof(S_SHIP_SAVE_RECORD);
  float f;
  std::memcpy(&f, pRecord + 20, 4);
  EXPECT_EQ(f, 0.5f);  // previous matrix element 5
  std::memcpy(&f, pRecord + 96, 4);
  EXPECT_EQ(f, 300.0f);  // position x
  std::memcpy(&f, pRecord + 148, 4);
  EXPECT_EQ(f, 2.0f);  // velocity y
  std::memcpy(&f, pRecord + 164, 4);
  EXPECT_EQ(f, 0.01f * 3);  // angular velocity y
  uint32_t dwMode;
  std::memcpy(&dwMode, pRecord + 176, 4);
  EXPECT_EQ(dwMode, 3u);
  for (size_t k = 180; k < 192; ++k) EXPECT_EQ(pRecord[k], 0xab);

  // A resume: fresh frames take the saved poses back.
  pShips = StartShips();
  // The fresh ship stands at the hull's x of 50, not the saved 300, so the positions read after
  // the restore must have come from the records.
  EXPECT_EQ(pShips->m_pShips[3].m_vPosition.x, m_aShips[3].m_pHull->vPosition.x);
  pShips->RestoreShips(abySaved.data(), static_cast<uint32_t>(abySaved.size()));
  for (uint32_t s = 0; s < 5; ++s) {
    SCOPED_TRACE(s);
    const CShip& ship = pShips->m_pShips[s];
    EXPECT_EQ(ship.m_vPosition.x, 100.0f * s);
    EXPECT_EQ(ship.m_vAngularVelocity.y, 0.01f * s);
    EXPECT_EQ(ship.m_nMode, s % 4);
    EXPECT_EQ(ship.m_mtxPrevious.m[5], 0.5f);
    EXPECT_EQ(ship.m_pObject, s < 4 ? m_aShips[s].m_pHull : nullptr);  // the link stays
  }

  // Damaged records leave their ship as the stage start placed it.
  std::vector<uint8_t> abyBad = abySaved;
  // Modes go up to 3, so 4 is the smallest value the restore has to refuse.
  const uint32_t dwBadMode = 4;
  std::memcpy(abyBad.data() + 1 * sizeof(S_SHIP_SAVE_RECORD) + 176, &dwBadMode, 4);
  const float fNan = std::numeric_limits<float>::quiet_NaN();
  const float fInf = std::numeric_limits<float>::infinity();
  // Offset 100 is the position's y, and offset 8 in the next record is element 2 of the previous
  // matrix: a value that is not finite is refused wherever it lies, not just in the position
  // checked below.
  std::memcpy(abyBad.data() + 2 * sizeof(S_SHIP_SAVE_RECORD) + 100, &fNan, 4);
  std::memcpy(abyBad.data() + 3 * sizeof(S_SHIP_SAVE_RECORD) + 8, &fInf, 4);
  pShips = StartShips();
  pShips->RestoreShips(abyBad.data(), static_cast<uint32_t>(abyBad.size()));
  // The whole record is dropped, not just the bad field: ship 1's saved position was good, yet the
  // ship stays at its hull.
  for (uint32_t s = 1; s <= 3; ++s) EXPECT_EQ(pShips->m_pShips[s].m_vPosition.x, m_aShips[s].m_pHull->vPosition.x);
  // The records are judged one by one, so ships 0 and 4 are still restored around the three
  // damaged ones.
  EXPECT_EQ(pShips->m_pShips[0].m_vPosition.x, 0.0f);
  EXPECT_EQ(pShips->m_pShips[4].m_vPosition.x, 400.0f);
  // A short range restores only the records it holds.
  pShips = StartShips();
  // 2 * 192 + 100 = 484 bytes hold two whole records and part of a third. The third is ignored
  // even though its position x, at offset 96, would fit.
  pShips->RestoreShips(abySaved.data(), 2 * sizeof(S_SHIP_SAVE_RECORD) + 100);
  EXPECT_EQ(pShips->m_pShips[1].m_vPosition.x, 100.0f);
  EXPECT_EQ(pShips->m_pShips[2].m_vPosition.x, m_aShips[2].m_pHull->vPosition.x);
}

// Saves both kinds of carrier through the one range the interim save uses, then restores it and
// checks that ships and boats are treated differently.
TEST_F(ShipGimmickTest, TheCarriersRangeHoldsTheShipsThenTheBoats) {
  for (S_GIMMICK_SHIP& ship : m_aShips) ship.m_pHull = Deck(0, 100, 0, 100, 2600);
  CStageBoatManager* pBoats = MakeBoats(2);
  UseRecords(4, false);
  CStageShipManager* pShips = StartShips();
  pShips->m_pShips[4].m_vPosition.x = 4444.0f;
  uint32_t i = 0;
  ASSERT_TRUE(pBoats->LaunchBoat({777.0f, 0.0f, 0.0f, 1.0f}, {}, &i));

  CGameData& data = *GetGameData();
  std::vector<uint8_t> abyBefore(data.m_InterimSave.m_abyStage, data.m_InterimSave.m_abyStage + CInterimSave::kStageSize);
  uint8_t* pRange = data.m_InterimSave.m_abyStage + kShipSaveSectionOffset;
  CaptureStageCarriers(pRange, kCarrierSaveSize);
  const uint8_t* pImage = reinterpret_cast<const uint8_t*>(&data);
  float f;
  // Ship 4 is the last ship record, at 4 * 192 into the range, and the position starts 96 bytes
  // into a record.
  std::memcpy(&f, pImage + 0x32D48 + 4 * 192 + 96, 4);
  EXPECT_EQ(f, 4444.0f);  // ship 4's position
  std::memcpy(&f, pImage + 0x33108 + 96, 4);
  EXPECT_EQ(f, 777.0f);  // boat 0's position
  std::memcpy(&f, pImage + 0x33108 + 192 + 96, 4);
  EXPECT_EQ(f, 1000.0f);  // boat 1 waits where it was placed
  // Nothing before the range changed.
  EXPECT_EQ(std::memcmp(data.m_InterimSave.m_abyStage, abyBefore.data(), kShipSaveSectionOffset), 0);

  // The resume: ships come back, boats stay as the stage start left them.
  std::vector<uint8_t> abySaved(pRange, pRange + kCarrierSaveSize);
  std::memcpy(data.m_InterimSave.m_abyStage, abyBefore.data(), abyBefore.size());
  pShips = StartShips();
  // Puts the boat back to free, while the saved range still says it was launched at x 777. Still
  // free at x 0 after the restore, it shows that the boat records are written but not read back.
  ASSERT_TRUE(pBoats->DisableBoat(0));
  RestoreStageCarriers(abySaved.data(), kCarrierSaveSize);
  EXPECT_EQ(pShips->m_pShips[4].m_vPosition.x, 4444.0f);
  EXPECT_EQ(pBoats->GetBoat(0)->m_nMode, CBoat::kModeFree);
  EXPECT_EQ(pBoats->GetBoat(0)->m_vPosition.x, 0.0f);
}

}  // namespace

namespace {

// The ship frames over the gimmick manager's own ships, driven by the stage's frame.
class SailingShipTest : public gimmick_test::GimmickStageTest {
 protected:
  // The base fixture's set-up comes first and its tear-down last, with the two carrier managers
  // destroyed in the reverse order of their creation.
  void SetUp() override {
    GimmickStageTest::SetUp();
    ASSERT_NE(CStageShipManager::Create(), nullptr);
    ASSERT_NE(CStageBoatManager::Create(), nullptr);
  }
  void TearDown() override {
    CStageBoatManager::Destroy();
    CStageShipManager::Destroy();
    GimmickStageTest::TearDown();
  }
};

// Sails a ship by its own gimmick command and checks a carried point against the moving hull on
// each frame of the crossing.
TEST_F(SailingShipTest, APointOnASailingShipRidesFromAToB) {
  // Ship 2 ferries from (15000, 44000) to (20000, 44000); every ship has a hull at A.
  const float kA[4][2] = {{32000, 12000}, {52000, 40000}, {15000, 44000}, {29000, 56000}};
  for (int32_t s = 0; s < 4; ++s) {
    Place(gimmick_test::kTypeShipHull, 0x46, s, {kA[s][0], 2600.0f, kA[s][1], 1.0f});
    Place(gimmick_test::kTypeShipAttached, 0x46, s, {kA[s][0], 2600.0f, kA[s][1], 1.0f});
  }
  // Placing fills the fixture's object list but the scene keeps its own count, which must be right
  // before the stage is built.
  CStageScene::Get()->m_dwPlacedObjectCount = static_cast<uint32_t>(m_aObjects.size());
  CStageGimmickManager* pGimmicks = BuildStage(1);
  CStageShipManager* pShips = CStageShipManager::Get();
  ASSERT_EQ(pShips->m_nShipCount, 5u);
  const CShip& ship = pShips->m_pShips[2];
  ASSERT_EQ(ship.m_pObject, pGimmicks->m_pShips[2].m_pHull);
  EXPECT_EQ(pShips->m_pShips[4].m_pObject, nullptr);  // no vessel on this stage

  CStageActionManager* pActions = CStageActionManager::Get();
  pActions->Update();  // the ships place themselves at A
  const S_VECTOR4 vOffset = {30.0f, 50.0f, -10.0f, 0.0f};
  // A reference to the live matrix, not a copy, so the comparisons in the loop see where the hull
  // is now.
  const S_MATRIX44& mHull = ship.m_pObject->mWorld;
  S_VECTOR4 p = {mHull.m[12] + vOffset.x, mHull.m[13] + vOffset.y, mHull.m[14] + vOffset.z, 1.0f};
  ASSERT_TRUE(pGimmicks->RunCommand(kGimmickShip, 2, 0));
  uint32_t nSailing = 0;
  // The crossing takes about 5000 / 5 = 1000 updates; the limit of 2000 ends the loop if the ship
  // never arrives, and the assertion after it then fails.
  for (int f = 0; f < 2000 && pGimmicks->m_pShips[2].m_nState != 5; ++f) {
    pActions->Update();
    ship.TransformCarriedPoint(p, &p, nullptr);
    if (ship.m_nMode == 2) ++nSailing;
    // The ship frame follows the record a frame behind: the point trails the hull by
    // at most one step.
    ASSERT_LE(std::fabs(p.x - mHull.m[12] - vOffset.x), 5.0f + kTolerance) << f;
    // The route runs along x with z constant, so the one-frame lag can't show in z and the tight
    // tolerance holds here.
    ASSERT_NEAR(p.z - mHull.m[14], vOffset.z, kTolerance) << f;
  }
  ASSERT_EQ(pGimmicks->m_pShips[2].m_nState, 5);
  // One more update lets the ship frame take the record's last step, so the trailing point catches
  // up with the hull before the final comparison.
  pActions->Update();
  ship.TransformCarriedPoint(p, &p, nullptr);
  EXPECT_EQ(mHull.m[12], 20000.0f);
  EXPECT_NEAR(p.x, 20000.0f + vOffset.x, 0.05f);
  EXPECT_NEAR(p.y, 2600.0f + vOffset.y, kTolerance);
  EXPECT_NEAR(p.z, 44000.0f + vOffset.z, kTolerance);
  EXPECT_GE(nSailing, 1000u);  // 5000 at 5 a frame
  // The record's state 5 maps to mode 0, the same mode as state 0.
  EXPECT_EQ(ship.m_nMode, 0u);  // waiting at B
}

}  // namespace
