// The gimmick manager's part of the interim save: every kept field lands at its fixed
// place of the game data and nothing else is written, the restore brings the states
// back and re-applies their effects (gates, movers, appearing object, base switches,
// ships, vessel, turrets, hazard, volley), and saved bytes that are out of range or not
// finite leave the record as the stage built it.
#include "engine/system/math_values.h"
#include "stage/managers/stage_gimmick_save.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "app/save/game_data.h"
#include "app/save/interim_save.h"
#include "stage/managers/stage_base_manager.h"
#include "stage/managers/stage_gimmick_manager.h"
#include "stage/managers/stage_ship_manager.h"
#include "stage/world/opl.h"
#include "stage/world/stage_object.h"
#include "stage/world/stage_scene.h"
#include "stage/view_stage_services_impl.h"
#include "tests/fuzz/stage/stage_gimmick_save_seed.h"
#include "tests/stage/stage_fixture.h"
#include "view/core/view_stage_services.h"

namespace {
// A namespace of its own: its file-local names are also its unity batch neighbours'.
namespace stage_gimmick_save_test {

using stage_test::StageServicesTest;

using zeb2::kHalfPi;

// Types (and parts of the same number) of the fixture file.
enum : uint32_t {
  kTypePlain = 0,  // kind 0
  kTypeGate = 1,   // kind 6: leans open about x
  kTypeMover = 2,  // kind 20: swings open about y
  kTypeMain = 3,   // kind 19: a base's main building
  kTypeHighWater = 4,  // start state 1: out of the world until the water is high
  kTypeLowWater = 5,   // start state 2: in the world while the water is low
  // SetUp makes one part and one type for each value below this one, so a new type belongs above
  // it.
  kTypeCount
};

// Game-data offsets of the save file.
constexpr uint32_t kGameDataGimmicks = 0x31DF0;
// The stage section begins here in the game data and the gimmick image lies 0xB000 bytes into it:
// 0x26DF0 + 0xB000 = 0x31DF0. Both are plain numbers and not built from the code's own offsets, so
// a structure that shifts makes a test fail.
constexpr uint32_t kStageSectionInGameData = 0x26DF0;

uint32_t Word(const uint8_t* p, uint32_t dwOffset) {
  uint32_t dw;
  std::memcpy(&dw, p + dwOffset, sizeof(dw));
  return dw;
}
float Float(const uint8_t* p, uint32_t dwOffset) {
  float f;
  std::memcpy(&f, p + dwOffset, sizeof(f));
  return f;
}
void PutWord(uint8_t* p, uint32_t dwOffset, uint32_t dw) { std::memcpy(p + dwOffset, &dw, sizeof(dw)); }

const uint8_t* GameDataBytes() { return reinterpret_cast<const uint8_t*>(GetGameData()); }

// The tests play a save and a resume: fill a manager, Capture, Build a fresh one, attach the
// objects to it again and Restore. The objects live in the fixture and outlast the managers, so a
// test can compare what the restore did to an object with how it was left before.
class GimmickSaveTest : public StageServicesTest {
 protected:
  void SetUp() override {
    StageServicesTest::SetUp();
    tools::COplWriter writer;
    writer.aInstances.push_back(tools::MakeOplInstance(1, {0.0f, 0.0f, 0.0f, 1.0f}));
    writer.aGroups.resize(2);
    writer.aGroups[0].aMembers.push_back(tools::MakeOplMember(0));
    writer.aGroups[1].aMembers.push_back(tools::MakeOplMember(0));
    // The offset has three different numbers, so a carried object that is placed without it, or
    // with its axes mixed up, ends at a wrong position in the ship and vessel tests.
    writer.aGroups[1].aMembers.back().vPosition = {10.0f, 20.0f, 30.0f, 1.0f};
    for (uint32_t t = 0; t < kTypeCount; ++t) writer.aParts.push_back(tools::MakeOplPart(t));
    writer.aTypes.resize(kTypeCount);
    writer.aTypes[kTypeGate].kind = 6;
    writer.aTypes[kTypeMover].kind = 20;
    writer.aTypes[kTypeMain].kind = 19;
    writer.aTypes[kTypeHighWater].startState = 1;
    writer.aTypes[kTypeLowWater].startState = 2;
    m_File = writer.Build();
    ASSERT_NE(COpl::Create(), nullptr);
    ASSERT_TRUE(COpl::Get()->BindSections(m_File.data(), m_File.size()));
    // An object points to its entry in the group list, and managers and tests hold pointers to the
    // objects. The storage must not move when one is added, so 256 is the limit of objects alive
    // in a test.
    m_aObjects.reserve(256);
    m_aGroups.reserve(256);
    // The save reaches the managers through registered hooks; without this call a Capture would
    // write no gimmick data.
    ASSERT_TRUE(RegisterStageManagerInterimSave());
  }
  void TearDown() override {
    // The hooks and the save buffer are global, so both are emptied here. A later test must not
    // call into destroyed managers or find this test's save, as the first briefing map test
    // expects no save at its start.
    for (uint32_t dwPart = kInterimSaveStageBaseManager; dwPart < kInterimSavePartCount; ++dwPart)
      RegisterInterimSaveHooks(dwPart, {});
    CInterimSave& save = GetGameData()->m_InterimSave;
    std::memset(static_cast<void*>(&save), 0, sizeof(save));
    RegisterViewStageServices(nullptr);
    CStageGimmickManager::Destroy();
    CStageShipManager::Destroy();
    CStageBoatManager::Destroy();
    CStageBaseManager::Destroy();
    // The scene just borrows the fixture's objects, so its pointer and count are cleared before it
    // is destroyed.
    if (CStageScene* pScene = CStageScene::Get()) pScene->m_pPlacedObjects = nullptr, pScene->m_dwPlacedObjectCount = 0;
    CStageScene::Destroy();
    COpl::Destroy();
    StageServicesTest::TearDown();
  }

  // A fresh manager for the stage with these counts (blocks zeroed as the build gives
  // them).
  CStageGimmickManager* Build(uint32_t nStage, const S_STAGE_OBJECT_COUNTS& counts) {
    // There is one manager at a time, so building a new one ends the old one and pointers into its
    // records are dead. The save lives in the game data and survives this, which is what lets a
    // test resume on a fresh manager.
    CStageGimmickManager::Destroy();
    CStageGimmickManager* pManager = CStageGimmickManager::Create();
    EXPECT_NE(pManager, nullptr);
    if (pManager != nullptr) {
      EXPECT_TRUE(pManager->Allocate(nStage, counts));
    }
    return pManager;
  }

  // An object of the type, closed and intact, life 100 of 100, side 1, in group 1
  // (member offset (10, 20, 30)).
  S_COLL_PIECE* Make(uint32_t dwType = kTypePlain) {
    m_aGroups.push_back(S_STAGE_GROUP_STATE{});
    m_aObjects.push_back(S_COLL_PIECE{});
    S_COLL_PIECE* pObject = &m_aObjects.back();
    fuzz::InitGimmickSaveObject(pObject, &m_aGroups.back(), dwType);
    return pObject;
  }

  // Saves through the registered hooks and returns the game data's gimmick image.
  const uint8_t* Capture() {
    // The returned image is not a copy but a place inside the game data. The next Capture
    // overwrites it, and a word changed there is what the next Restore reads.
    GetGameData()->m_InterimSave.Capture();
    return GameDataBytes() + kGameDataGimmicks;
  }
  bool Restore() { return GetGameData()->m_InterimSave.Restore(kInterimSaveStageFurtherManager); }

  std::vector<uint8_t> m_File;
  // Reserved up front: the managers keep pointers into them.
  std::vector<S_STAGE_GROUP_STATE> m_aGroups;
  std::vector<S_COLL_PIECE> m_aObjects;
};

// A stage-13 manager with a record of every kind but the volley and the water level.
S_STAGE_OBJECT_COUNTS FullCounts() {
  // These counts cover the kinds that depend on placed objects; markers, group switches and base
  // switches follow from the stage number. Several counts stay below the room in the image, such
  // as two gates for four slots, so that slots without a record can be checked too.
  S_STAGE_OBJECT_COUNTS counts{};
  counts.dwGates = 2;
  counts.dwVessels = 1;
  counts.dwGimmickShips = 4;
  counts.dwTurrets = 2;
  counts.dwCartsA = 1;
  counts.dwCartsB = 2;
  counts.dwHazards = 1;
  counts.dwAppearing = 2;
  counts.dwMovers = 3;
  counts.dwDestructibles = 2;
  counts.dwVariants = 2;
  return counts;
}

// The gimmick image has fixed neighbours. Its last word, appearing object 0 at 0x32D44, ends at
// 0x32D48, exactly where the ships begin, so a field added to the image would run into them.
TEST_F(GimmickSaveTest, TheImageMatchesTheSaveFileLayout) {
  EXPECT_EQ(kStageSectionInGameData, offsetof(CGameData, m_InterimSave) + offsetof(CInterimSave, m_abyStage));
  EXPECT_EQ(kStageSectionInGameData + kGimmickSaveOffset, kGameDataGimmicks);
  EXPECT_EQ(kStageSectionInGameData + kShipSaveSectionOffset, 0x32D48u);
  EXPECT_EQ(kStageSectionInGameData + kBoatSaveSectionOffset, 0x33108u);
}

// Fields get telling values which are then looked up at literal offsets. A field written to the
// wrong place shows up as a wrong number, where a record full of zeros would match by chance.
TEST_F(GimmickSaveTest, EveryKeptFieldLandsAtItsGameDataOffset) {
  CStageGimmickManager* p = Build(13, FullCounts());
  ASSERT_NE(p, nullptr);
  p->m_pGates[0].m_nState = 1;
  p->m_pGates[1].m_nState = 4;
  S_GIMMICK_VESSEL& vessel = *p->m_pVessel;
  // The matrix counts from 100 to 115, so the first and last floats checked below reveal a shifted
  // or shortened copy.
  for (int i = 0; i < 16; ++i) vessel.m_mtxWorld.m[i] = 100.0f + static_cast<float>(i);
  vessel.m_vPosition = {1, 2, 3, 4};
  vessel.m_vAngles = {5, 6, 7, 8};
  vessel.m_vVelocity = {9, 10, 11, 12};
  vessel.m_nState = 2;
  for (uint32_t s = 0; s < 4; ++s) {
    S_GIMMICK_SHIP& ship = p->m_pShips[s];
    ship.m_mtxWorld.m[15] = 1000.0f + static_cast<float>(s);
    ship.m_vPosition = {static_cast<float>(s), 2600.0f, 0.5f, 1.0f};
    ship.m_vAngles.y = 0.25f;
    ship.m_vVelocity = {5.0f, 0.0f, 0.0f, 1.0f};
    ship.m_avRampAngles[3].x = kHalfPi;
    ship.m_nState = static_cast<int32_t>(s + 3);
  }
  S_COLL_PIECE* pTurretObject = Make();
  // The side is not a field of the turret's record. The save takes it from the object's group
  // state and puts it at byte 44 of the turret's slot.
  pTurretObject->pGroup->dwSide = 2;
  p->m_pTurrets[1] = {{1, 2, 3, 4}, {0, 0.5f, 0, 0}, pTurretObject, 3, 77, 1.25f, 0, 0};
  p->m_apCarts[1][1].m_vVelocity = {0, 0, -2, 0};
  p->m_apCarts[1][1].m_nState = 6;
  p->m_apCarts[1][1].m_nTimer = 40;
  p->m_apCarts[1][1].m_nRouteIndex = 31;
  p->m_apCarts[1][1].m_fTargetYaw = -0.5f;
  p->m_apCarts[1][1].m_nStopWait = 12;
  S_GIMMICK_HAZARD& hazard = *p->m_pHazard;
  hazard.m_nState = 6, hazard.m_nPrevState = 5, hazard.m_nLevel = 2, hazard.m_fAmplitude = 5.0f;
  hazard.m_fDriftAmplitude = 3.0f, hazard.m_nCounter = 33, hazard.m_anSaved[0] = 7, hazard.m_anSaved[1] = 8;
  p->m_pMovers[2].m_nState = 3;
  p->m_pBreakables[1].m_nState = 2;
  p->m_pMarkers[7].m_nState = 4;
  p->m_pGroupSwitches[0] = 2;
  p->m_pBaseSwitches[1] = {4, 6};
  p->m_pVariants[1].m_nState = 2;
  p->m_pVariants[1].m_nVariant = 3;
  p->m_pAppear[0].m_nState = 1;

  // Capture returns the gimmick part, so its own offset is taken off again to reach the start of
  // the game data.
  const uint8_t* g = Capture() - kGameDataGimmicks;  // the game data, by save-file offset
  struct SWord {
    uint32_t dwOffset;
    uint32_t dwValue;
  };
  // The sums are base + slot * size + field. A ship slot has 192 bytes, a turret slot 48 and a
  // cart slot 112, and a cart block has 1120, room for ten. The state of cart 1 of block 1 is thus
  // at 0x322D0 + 1120 + 112 + 80 = 0x327F0. The parts fit end to end: four ships from 0x31E80 end
  // at 0x32180, where the turrets begin.
  const SWord aWords[] = {
      {0x31DF0, 1}, {0x31DF4, 4},                      // gate states
      {0x31E70, 2},                                    // vessel state
      {0x31E80 + 176, 3}, {0x31E80 + 3 * 192 + 176, 6},  // ship states
      {0x32180 + 48 + 32, 3}, {0x32180 + 48 + 36, 77}, {0x32180 + 48 + 44, 2},  // turret 1
      {0x322D0 + 1120 + 112 + 80, 6}, {0x322D0 + 1120 + 112 + 84, 40}, {0x322D0 + 1120 + 112 + 88, 31},
      {0x322D0 + 1120 + 112 + 96, 12},                 // cart 1 of block 1
      {0x32B90, 6}, {0x32B94, 5}, {0x32B98, 2}, {0x32BA4, 33}, {0x32BA8, 7}, {0x32BAC, 8},  // hazard
      {0x32BB8, 3},                                    // mover 2
      {0x32BC4, 2},                                    // destructible 1
      {0x32BFC, 4},                                    // marked mover 7
      {0x32C00, 2},                                    // group switch 0
      {0x32C18, 4}, {0x32C1C, 6},                      // base switch 1
      {0x32D10, 2}, {0x32D14, 3},                      // variant 1
      {0x32D44, 1},                                    // appearing object 0
  };
  for (const SWord& w : aWords) EXPECT_EQ(Word(g, w.dwOffset), w.dwValue) << std::hex << w.dwOffset;
  struct SFloat {
    uint32_t dwOffset;
    float fValue;
  };
  const SFloat aFloats[] = {
      {0x31E00, 100.0f}, {0x31E3C, 115.0f}, {0x31E40, 1.0f}, {0x31E5C, 8.0f}, {0x31E60, 9.0f},  // vessel
      {0x31E80 + 2 * 192 + 60, 1002.0f},  // ship 2's matrix, last float
      {0x31E80 + 2 * 192 + 64, 2.0f},     // its position
      {0x31E80 + 2 * 192 + 84, 0.25f},    // its yaw
      {0x31E80 + 2 * 192 + 96, 5.0f},     // its velocity
      {0x31E80 + 2 * 192 + 112 + 48, kHalfPi},  // ramp 3's tilt
      {0x32180 + 48, 1.0f}, {0x32180 + 48 + 20, 0.5f}, {0x32180 + 48 + 40, 1.25f},  // turret 1
      {0x322D0 + 1120 + 112 + 72, -2.0f}, {0x322D0 + 1120 + 112 + 92, -0.5f},      // cart 1 of block 1
      {0x32B9C, 5.0f}, {0x32BA0, 3.0f},                                            // hazard amplitudes
  };
  for (const SFloat& f : aFloats) EXPECT_EQ(Float(g, f.dwOffset), f.fValue) << std::hex << f.dwOffset;
}

// The manager writes into a buffer filled with 0xAB here and not into the game data, where an
// unwritten word could be 0 and look like a saved state 0. A word that still reads 0xABABABAB was
// not touched.
TEST_F(GimmickSaveTest, SlotsWithoutARecordAndUnnamedBytesAreNeverWritten) {
  CStageGimmickManager* p = Build(13, FullCounts());
  ASSERT_NE(p, nullptr);
  std::vector<uint8_t> image(kGimmickSaveSize, 0xAB);
  p->SaveInterim(image.data(), static_cast<uint32_t>(image.size()));
  const uint8_t* g = image.data() - kGameDataGimmicks;
  const uint32_t aUntouched[] = {
      0x31DF8, 0x31DFC,                    // gates 2 and 3 (two gates)
      0x31E74, 0x31E7C,                    // after the vessel's state
      0x31E80 + 180, 0x31E80 + 3 * 192 + 188,  // after each ship's state
      0x32180 + 2 * 48,                    // turret 2 (two turrets)
      0x322D0 + 112,                       // cart 1 of block 0 (one cart)
      0x322D0 + 1120 + 100, 0x322D0 + 1120 + 108,  // after a cart's stop wait
      0x32BBC,                             // mover 3 (three movers)
      0x32BC8,                             // destructible 2
      0x32C04,                             // group switch 1 (one on stage 13)
      0x32C20,                             // base switch 2 (two on stage 13)
      0x32C30, 0x32CF0,                    // the volley block (stage 16 only)
      0x32D08, 0x32D1C, 0x32D20,           // variants: unnamed bytes, third record
      0x32D40,                             // the water level (stages 2 and 12 only)
  };
  for (uint32_t dwOffset : aUntouched) EXPECT_EQ(Word(g, dwOffset), 0xABABABABu) << std::hex << dwOffset;
  // A zero in place of the filler proves that a record in state 0 is written and not skipped as
  // empty.
  EXPECT_EQ(Word(g, 0x32D44), 0u) << "appearing object 0 is kept";
  EXPECT_EQ(Word(g, 0x32BE0 + 28), 0u) << "all eight marked movers are kept";

  // A range too small for the image writes nothing at all.
  std::vector<uint8_t> small(kGimmickSaveSize - 1, 0xCD);
  // The size has to be checked before the first write: one byte short means no save at all, not a
  // save cut off at its end.
  p->SaveInterim(small.data(), static_cast<uint32_t>(small.size()));
  EXPECT_EQ(std::count(small.begin(), small.end(), 0xCD), static_cast<long>(small.size()));
}

// Pointers are not part of the save, so after the rebuild the test attaches the turret's object
// and the appearing object again by hand. The states, angles and timers checked below have to come
// from the saved bytes.
TEST_F(GimmickSaveTest, StatesAndFieldsComeBackOnAFreshStage) {
  CStageGimmickManager* p = Build(13, FullCounts());
  ASSERT_NE(p, nullptr);
  S_COLL_PIECE* pTurretObject = Make();
  S_COLL_PIECE* pAppear = Make();
  p->m_pTurrets[0] = {{7, 8, 9, 1}, {0, 1.5f, 0, 0}, pTurretObject, 5, 12, -1.0f, 0, 0};
  pTurretObject->pGroup->dwSide = 2;
  p->m_apCarts[0][0] = {};
  p->m_apCarts[0][0].m_vPosition = {27500, 2900, 13000, 1};
  p->m_apCarts[0][0].m_vWheelAngles = {0.1f, 0, -0.2f, 0};
  p->m_apCarts[0][0].m_nState = 4;
  p->m_apCarts[0][0].m_nRouteIndex = 9;
  p->m_apCarts[0][0].m_nStopWait = 3;
  p->m_pHazard->m_nState = 2, p->m_pHazard->m_nLevel = 3, p->m_pHazard->m_fAmplitude = 8.0f;
  p->m_pBreakables[0].m_nState = 2;
  p->m_pMarkers[5].m_nState = 4;
  p->m_pGroupSwitches[0] = 3;
  p->m_pBaseSwitches[0] = {1, 3};
  p->m_pVariants[0].m_nState = 2, p->m_pVariants[0].m_nVariant = 1;
  p->m_pAppear[0] = {pAppear, 0};
  p->m_pVessel->m_nState = 0;
  p->m_pVessel->m_vPosition = {58000, 2600, 30500, 1};
  Capture();

  // The resumed battle's stage: built and started anew.
  p = Build(13, FullCounts());
  ASSERT_NE(p, nullptr);
  // The side is cleared so that the 2 found after the restore can come from the save alone.
  pTurretObject->pGroup->dwSide = 0;
  p->m_pTurrets[0].m_pObject = pTurretObject;
  p->m_pAppear[0].m_pObject = pAppear;
  ASSERT_TRUE(Restore());

  const S_GIMMICK_TURRET& turret = p->m_pTurrets[0];
  EXPECT_EQ(turret.m_nState, 5);
  EXPECT_EQ(turret.m_nTimer, 12);
  EXPECT_EQ(turret.m_fTargetYaw, -1.0f);
  EXPECT_EQ(turret.m_vTarget.z, 9.0f);
  EXPECT_EQ(turret.m_vAngles.y, 1.5f);
  EXPECT_EQ(pTurretObject->pGroup->dwSide, 2u) << "the side goes into the object's state record";
  // Back on its stand (its own position), turned to the kept angles.
  EXPECT_EQ(pTurretObject->vAltPosition.x, 500.0f);
  EXPECT_EQ(pTurretObject->vAnimRotation.y, 1.5f);
  // The world matrix is worked out from position and angles, so its translation, element 12, is
  // compared with a tolerance. The saved vector (7, 8, 9) is the turret's target and must not move
  // the turret itself.
  EXPECT_NEAR(pTurretObject->mWorld.m[12], 500.0f, 1e-3f);

  const S_GIMMICK_CART& cart = p->m_apCarts[0][0];
  EXPECT_EQ(cart.m_vPosition.x, 27500.0f);
  EXPECT_EQ(cart.m_vWheelAngles.z, -0.2f);
  EXPECT_EQ(cart.m_nState, 4u);
  EXPECT_EQ(cart.m_nRouteIndex, 9u);
  EXPECT_EQ(cart.m_nStopWait, 3);
  EXPECT_EQ(p->m_pHazard->m_nState, 2u);
  EXPECT_EQ(p->m_pHazard->m_nLevel, 3u);
  EXPECT_EQ(p->m_pHazard->m_fAmplitude, 8.0f);
  EXPECT_EQ(p->m_pBreakables[0].m_nState, 2u);
  EXPECT_EQ(p->m_pMarkers[5].m_nState, 4u);
  EXPECT_EQ(p->m_pGroupSwitches[0], 3u);
  EXPECT_EQ(p->m_pBaseSwitches[0].m_nState, 1u);
  EXPECT_EQ(p->m_pBaseSwitches[0].m_nBase, 3u);
  EXPECT_EQ(p->m_pVariants[0].m_nState, 2u);
  EXPECT_EQ(p->m_pVariants[0].m_nVariant, 1);
  EXPECT_EQ(p->m_pAppear[0].m_nState, 0u);
  EXPECT_EQ(pAppear->dwKind, kStageKindRemoved) << "a hidden object is out of the world";
  EXPECT_EQ(p->m_pVessel->m_vPosition.x, 58000.0f);
}

// A fall is not taken up in the middle: state 3 is restored as 4, its end, with the fallen object
// shown and the main object back at angle 0. State 2 is a resting state and comes back as it is,
// with the main object turned to pi/2.
TEST_F(GimmickSaveTest, AGateSavedWhileFallingResumesFallenAndAnOpenGateStandsOpen) {
  S_STAGE_OBJECT_COUNTS counts{};
  counts.dwGates = 2;
  CStageGimmickManager* p = Build(3, counts);
  ASSERT_NE(p, nullptr);
  S_GIMMICK_GATE aGates[2];
  for (S_GIMMICK_GATE& gate : aGates) {
    gate = {};
    gate.m_pMain = Make(kTypeGate);
    gate.m_pFallen = Make();
    gate.m_pStanding = Make();
    gate.m_pFalling = Make();
  }
  p->m_pGates[0].m_nState = 3;
  p->m_pGates[1].m_nState = 2;
  Capture();

  p = Build(3, counts);
  ASSERT_NE(p, nullptr);
  // The first manager and its records are gone by now, so the object pointers were kept in aGates
  // and are handed to the new records.
  for (uint32_t i = 0; i < 2; ++i) {
    p->m_pGates[i] = aGates[i];
    // 1.0 is neither the closed angle 0 nor the open angle pi/2, so the restore has to turn both
    // gates for the checks to pass.
    p->m_pGates[i].m_pMain->vAnimRotation.x = 1.0f;  // left somewhere by the build
  }
  ASSERT_TRUE(Restore());
  EXPECT_EQ(p->m_pGates[0].m_nState, 4u);
  EXPECT_EQ(aGates[0].m_pMain->vAnimRotation.x, 0.0f) << "back at its start";
  EXPECT_EQ(aGates[0].m_pMain->dwMotionState, kStageMotionClosed);
  EXPECT_EQ(aGates[0].m_pFallen->dwKind, kStageKindSwinging);
  EXPECT_EQ(p->m_pGates[1].m_nState, 2u);
  EXPECT_EQ(aGates[1].m_pMain->vAnimRotation.x, kHalfPi) << "open pose";
  EXPECT_EQ(aGates[1].m_pStanding->dwKind, kStageKindMoved);
  EXPECT_EQ(aGates[1].m_pFallen->dwKind, kStageKindRemoved);
}

// Two rules meet here. The save has room for four movers, so the other four return as built. A
// mover saved in motion is put at the end of it: opening (1) becomes open (2) and closing (3)
// becomes closed (0), so saved 1, 2, 3, 0 gives 2, 2, 0, 0.
TEST_F(GimmickSaveTest, EightMoversKeepFourWhichRestAtTheirTarget) {
  S_STAGE_OBJECT_COUNTS counts{};
  counts.dwMovers = 8;
  CStageGimmickManager* p = Build(9, counts);
  ASSERT_NE(p, nullptr);
  S_COLL_PIECE* apMovers[8];
  const uint32_t adwSaved[8] = {1, 2, 3, 0, 2, 2, 2, 2};
  for (uint32_t i = 0; i < 8; ++i) {
    apMovers[i] = Make(kTypeMover);
    p->m_pMovers[i] = {apMovers[i], adwSaved[i]};
  }
  Capture();
  // The word after the fourth mover, 0x32BB0 + 4 * 4 = 0x32BC0, belongs to the first destructible
  // object. A fifth mover written there would leave its 2, which reads as a broken object.
  EXPECT_EQ(Word(GameDataBytes(), 0x32BC0), 0u) << "the fifth mover's state is not kept";

  p = Build(9, counts);
  ASSERT_NE(p, nullptr);
  for (uint32_t i = 0; i < 8; ++i) p->m_pMovers[i] = {apMovers[i], 0};
  // The closing mover is put in the open pose first, so the angle 0 checked later shows that the
  // restore turned it back.
  apMovers[2]->vAnimRotation.y = -kHalfPi;
  ASSERT_TRUE(Restore());
  const uint32_t adwState[8] = {2, 2, 0, 0, 0, 0, 0, 0};
  for (uint32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(p->m_pMovers[i].m_nState, adwState[i]) << i;
  }
  EXPECT_EQ(apMovers[0]->dwMotionState, kStageMotionOpen) << "an opening mover rests open";
  EXPECT_EQ(apMovers[0]->vAnimRotation.y, -kHalfPi);
  EXPECT_EQ(apMovers[2]->dwMotionState, kStageMotionClosed) << "a closing mover rests closed";
  EXPECT_EQ(apMovers[2]->vAnimRotation.y, 0.0f);
  EXPECT_EQ(apMovers[4]->dwMotionState, kStageMotionClosed) << "past the fourth: as built";
}

TEST_F(GimmickSaveTest, WithoutAWaterLevelItsWordIsNeitherWrittenNorRead) {
  CStageGimmickManager* p = Build(7, {});
  ASSERT_NE(p, nullptr);
  p->m_nWaterMode = 2;  // not a water stage: the mode means nothing
  std::vector<uint8_t> image(kGimmickSaveSize, 0xAB);
  p->SaveInterim(image.data(), static_cast<uint32_t>(image.size()));
  EXPECT_EQ(Word(image.data(), 0x32D40 - kGameDataGimmicks), 0xABABABABu);

  p = Build(7, {});
  ASSERT_NE(p, nullptr);
  PutWord(image.data(), 0x32D40 - kGameDataGimmicks, 2);
  // The rest of the image is still 0xAB filler, far out of range for a state, so the word at
  // 0x32D40 is the one with a usable value. Read without regard to the stage, it would set the
  // mode to 2.
  p->RestoreInterim(image.data(), static_cast<uint32_t>(image.size()));
  EXPECT_EQ(p->m_nWaterMode, 0u);

  // On stage 12 the mode is kept both ways.
  p = Build(12, {});
  ASSERT_NE(p, nullptr);
  p->m_nWaterMode = 3;
  Capture();
  EXPECT_EQ(Word(GameDataBytes(), 0x32D40), 3u);
  p = Build(12, {});
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(Restore());
  EXPECT_EQ(p->m_nWaterMode, 3u);
}

// Bringing back the record is not enough, as the effect sits on the base's main building. State 2
// switches it on again and state 4 off, so the two buildings start with the opposite value: base 6
// at 0 and base 7 at 1.
TEST_F(GimmickSaveTest, BaseSwitchesSwitchTheirBaseAgain) {
  CStageBaseManager* pBases = CStageBaseManager::Create();
  ASSERT_NE(pBases, nullptr);
  ASSERT_TRUE(pBases->AllocateEntries());
  S_COLL_PIECE* apMain[2] = {Make(kTypeMain), Make(kTypeMain)};
  apMain[0]->nGimmickGroup = 6, apMain[0]->nGimmickIndex = 0;
  apMain[1]->nGimmickGroup = 7, apMain[1]->nGimmickIndex = 0;
  apMain[1]->dwEffectSwitch = 1;
  for (S_COLL_PIECE* pMain : apMain) pBases->RegisterObject(pMain);

  CStageGimmickManager* p = Build(7, {});
  ASSERT_NE(p, nullptr);
  p->m_pBaseSwitches[0] = {2, 6};
  p->m_pBaseSwitches[1] = {4, 7};
  p->m_pBaseSwitches[2] = {2, 20};  // no such base
  Capture();
  p = Build(7, {});
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(Restore());
  EXPECT_EQ(apMain[0]->dwEffectSwitch, 1u);
  EXPECT_EQ(apMain[1]->dwEffectSwitch, 0u);
  EXPECT_EQ(p->m_pBaseSwitches[0].m_nState, 2u);
  EXPECT_EQ(p->m_pBaseSwitches[1].m_nBase, 7u);
  // The range check covers the pair. Base 20 is the first number past 0 to 19, and the state 2
  // saved with it, valid in itself, is dropped too.
  EXPECT_EQ(p->m_pBaseSwitches[2].m_nState, 0u) << "a base index past the 20 bases is refused";
  EXPECT_EQ(p->m_pBaseSwitches[2].m_nBase, 0u);
}

// Settled switch states are applied during the restore: 2 sets the effect and 4 clears it. State 1
// is a request still waiting, so its object is left alone until Update carries it out. The water
// follows the same idea, with mode 2 swapping the objects at once.
TEST_F(GimmickSaveTest, GroupSwitchesAndHighWaterComeBackThroughTheirSteps) {
  ASSERT_NE(CStageScene::Create(), nullptr);
  // The stage's placed objects: three of the group switches' group and two water
  // objects, one shown at low water and one at high water.
  const size_t nFirst = m_aObjects.size();
  for (int32_t i = 0; i < 3; ++i) {
    S_COLL_PIECE* pObject = Make();
    pObject->nGimmickGroup = kGimmickGroupSwitch;
    pObject->nGimmickIndex = i;
  }
  S_COLL_PIECE* pLow = Make(kTypeLowWater);
  S_COLL_PIECE* pHigh = Make(kTypeHighWater);
  pLow->nGimmickGroup = pHigh->nGimmickGroup = kGimmickWaterLevel;
  pHigh->dwKind = kStageKindRemoved;
  // The scene sees one run of five neighbouring objects, three for the switches and two for the
  // water. They must be made one after another, because another Make in between would push the
  // last one out of the run.
  CStageScene::Get()->m_pPlacedObjects = &m_aObjects[nFirst];
  CStageScene::Get()->m_dwPlacedObjectCount = 5;

  CStageGimmickManager* p = Build(7, {});
  ASSERT_NE(p, nullptr);
  p->m_pGroupSwitches[0] = 2;  // on
  p->m_pGroupSwitches[1] = 4;  // off again
  p->m_pGroupSwitches[2] = 1;  // on requested: the first frame switches it
  Capture();
  p = Build(7, {});
  ASSERT_NE(p, nullptr);
  // Object 1 starts switched on, as otherwise the clearing done for state 4 would not show.
  m_aObjects[nFirst + 1].dwEffectSwitch = 1;
  ASSERT_TRUE(Restore());
  EXPECT_EQ(p->m_pGroupSwitches[0], 2u);
  EXPECT_EQ(p->m_pGroupSwitches[1], 4u);
  EXPECT_EQ(p->m_pGroupSwitches[2], 1u);
  EXPECT_EQ(m_aObjects[nFirst].dwEffectSwitch, 1u);
  EXPECT_EQ(m_aObjects[nFirst + 1].dwEffectSwitch, 0u);
  EXPECT_EQ(m_aObjects[nFirst + 2].dwEffectSwitch, 0u) << "left for the first frame";

  // Stage 12 saved at high water: the water objects swap as the rise makes them.
  p = Build(12, {});
  // The water objects still stand as at low water, since stage 7 has no water level and its
  // restore left them alone. High water must therefore remove one and bring back the other.
  ASSERT_NE(p, nullptr);
  p->m_nWaterMode = 2;
  Capture();
  p = Build(12, {});
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(Restore());
  EXPECT_EQ(p->m_nWaterMode, 2u);
  EXPECT_TRUE(p->IsHighWater());
  EXPECT_EQ(pLow->dwKind, kStageKindRemoved);
  EXPECT_EQ(pHigh->dwKind, kStageKindStanding);
}

// A marker saves its state and not how far its mover has come, so state 2 sets a resting mover
// going again from the start. State 3 is a request and waits for the next frame, with the mover
// left as it is.
TEST_F(GimmickSaveTest, ARaisedMarkedMoverRisesAgainAndTheOthersWaitForTheirFrame) {
  CStageGimmickManager* p = Build(0, {});
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->m_nMarkerCount, 2u);
  p->m_pMarkers[0].m_nState = 2;  // raised
  p->m_pMarkers[1].m_nState = 3;  // lower requested
  Capture();
  EXPECT_EQ(Word(GameDataBytes(), 0x32BE0), 2u);
  EXPECT_EQ(Word(GameDataBytes(), 0x32BE4), 3u);

  p = Build(0, {});
  ASSERT_NE(p, nullptr);
  S_COLL_PIECE* apMovers[2];
  for (uint32_t i = 0; i < 2; ++i) {
    p->m_pMarkers[i].m_pObject = Make();
    p->m_pMarkers[i].m_pMover = apMovers[i] = Make(kTypeMover);
  }
  // A mover that is already opening lets the test tell an untouched mover from one that the
  // restore stopped.
  apMovers[1]->dwMotionState = kStageMotionOpening;
  ASSERT_TRUE(Restore());
  EXPECT_EQ(p->m_pMarkers[0].m_nState, 2u);
  EXPECT_EQ(apMovers[0]->dwMotionState, kStageMotionOpening) << "its resting mover starts rising again";
  EXPECT_EQ(p->m_pMarkers[1].m_nState, 3u) << "lowered by its first frame";
  EXPECT_EQ(apMovers[1]->dwMotionState, kStageMotionOpening) << "not stopped by the restore";
}

// A ship whose parts are all present, at rest somewhere along its route.
struct SShipParts {
  // The arrays are indexed by ramp. Attach puts A and D of a ramp into its ramp pair and B and C
  // into its landing pair, so index r means the same ramp in all five arrays.
  S_COLL_PIECE* apRamps[4];
  S_COLL_PIECE* apA[4];
  S_COLL_PIECE* apD[4];
  S_COLL_PIECE* apB[4];
  S_COLL_PIECE* apC[4];
  S_COLL_PIECE* pHull;
  S_COLL_PIECE* pTrigger;
  S_COLL_PIECE* pDeck;
};

class GimmickShipSaveTest : public GimmickSaveTest {
 protected:
  void Attach(S_GIMMICK_SHIP& ship, SShipParts& parts) {
    ship.m_pHull = parts.pHull;
    ship.m_pTrigger = parts.pTrigger;
    ship.m_pDeck = parts.pDeck;
    for (uint32_t r = 0; r < 4; ++r) {
      ship.m_apRamps[r] = parts.apRamps[r];
      ship.m_apRampPairs[r][0] = parts.apA[r];
      ship.m_apRampPairs[r][1] = parts.apD[r];
      ship.m_apLandingPairs[r][0] = parts.apB[r];
      ship.m_apLandingPairs[r][1] = parts.apC[r];
    }
  }
  SShipParts MakeParts() {
    SShipParts parts{};
    for (uint32_t r = 0; r < 4; ++r) {
      parts.apRamps[r] = Make();
      parts.apA[r] = Make();
      parts.apD[r] = Make();
      parts.apB[r] = Make();
      parts.apC[r] = Make();
    }
    parts.pHull = Make();
    parts.pTrigger = Make();
    parts.pDeck = Make();
    return parts;
  }
  // Saves ship s in the state with its ramps half-way, restores it on a fresh stage.
  CStageGimmickManager* SaveAndResume(uint32_t s, int32_t nState, SShipParts* pParts) {
    // The ship is saved without its parts, as the save takes the record's own values. The parts
    // are made after the second Build, so whatever has changed on them when this returns was done
    // by Restore.
    S_STAGE_OBJECT_COUNTS counts{};
    counts.dwGimmickShips = 4;
    CStageGimmickManager* p = Build(7, counts);
    S_GIMMICK_SHIP& ship = p->m_pShips[s];
    ship.m_nState = nState;
    ship.m_vPosition = {40000.0f, 2600.0f, 12000.0f, 1.0f};
    ship.m_vAngles = {0.0f, kHalfPi, 0.0f, 0.0f};
    // 0.7 is neither raised (0) nor fully down (pi/2), so a ramp that still shows it after the
    // restore has kept its saved angle.
    for (S_VECTOR4& v : ship.m_avRampAngles) v = {0.7f, kHalfPi, 0.0f, 0.0f};
    Capture();
    p = Build(7, counts);
    *pParts = MakeParts();
    Attach(p->m_pShips[s], *pParts);
    // ASSERT cannot be used in a function that returns a value, so a failed restore is reported
    // here and the caller still runs its own checks.
    EXPECT_TRUE(Restore());
    return p;
  }
};

// State 2 is a turn of the ramps, which is not resumed halfway. The ship goes on to state 3 and
// the ramps jump from 0.7 to pi/2, the end of that turn, with the A, B and C objects marked as
// moved at all four ramps.
TEST_F(GimmickShipSaveTest, AShipTurningItsRampsAtTheStartResumesSailingWithEveryRampDown) {
  SShipParts parts;
  CStageGimmickManager* p = SaveAndResume(1, 2, &parts);
  const S_GIMMICK_SHIP& ship = p->m_pShips[1];
  EXPECT_EQ(ship.m_nState, 3);
  for (uint32_t r = 0; r < 4; ++r) {
    EXPECT_EQ(ship.m_avRampAngles[r].x, kHalfPi) << r;
    EXPECT_EQ(parts.apA[r]->dwKind, kStageKindMoved);
    EXPECT_EQ(parts.apB[r]->dwKind, kStageKindMoved);
    EXPECT_EQ(parts.apC[r]->dwKind, kStageKindMoved);
  }
}

// State 8 is turned into state 0, so the ship begins its round again. The ramps are made ready for
// the start point: those lowered there keep their 0.7, and ramp 1, which is not, goes to 0.
TEST_F(GimmickShipSaveTest, AShipSavedTurningBackAtTheStartResumesWaitingToBePlaced) {
  SShipParts parts;
  CStageGimmickManager* p = SaveAndResume(0, 8, &parts);
  const S_GIMMICK_SHIP& ship = p->m_pShips[0];
  EXPECT_EQ(ship.m_nState, 0) << "placed at its start point on the first frame";
  EXPECT_EQ(ship.m_vVelocity.x, 0.0f);
  // The record was saved with a velocity of all zeros, so a w of 1 shows that the restore sets the
  // velocity for this state and does not copy the saved one.
  EXPECT_EQ(ship.m_vVelocity.w, 1.0f);
  EXPECT_EQ(parts.pTrigger->dwKind, kStageKindRemoved) << "ship 0 is only set off by command";
  // Ship 0 lowers ramps 0, 2 and 3 at its start point; ramp 1 is raised and rebuilt.
  EXPECT_EQ(ship.m_avRampAngles[1].x, 0.0f);
  EXPECT_EQ(parts.apRamps[1]->vAnimRotation.x, 0.0f);
  EXPECT_EQ(ship.m_avRampAngles[2].x, 0.7f) << "a lowered ramp keeps its saved angles";
  for (uint32_t r = 0; r < 4; ++r) {
    // At the start point A and B follow the ramp: removed at the raised ramp 1 and moved at the
    // lowered ones. C is moved at all four.
    const uint32_t dwExpected = r == 1 ? kStageKindRemoved : kStageKindMoved;
    EXPECT_EQ(parts.apA[r]->dwKind, dwExpected) << r;
    EXPECT_EQ(parts.apB[r]->dwKind, dwExpected) << r;
    EXPECT_EQ(parts.apC[r]->dwKind, kStageKindMoved) << r;
  }
}

TEST_F(GimmickShipSaveTest, AShipSailingIsPlacedWithEverythingItCarries) {
  SShipParts parts;
  CStageGimmickManager* p = SaveAndResume(2, 7, &parts);
  const S_GIMMICK_SHIP& ship = p->m_pShips[2];
  EXPECT_EQ(ship.m_nState, 7);
  EXPECT_EQ(parts.pHull->vAltPosition.x, 40000.0f);
  EXPECT_EQ(parts.pHull->vAnimRotation.y, kHalfPi);
  // The deck sits at the ship plus its group offset (10, 20, 30).
  EXPECT_EQ(parts.pDeck->vAltPosition.x, 40010.0f);
  // The deck's offset is added without turning it by the yaw, 12000 + 30 = 12030, while the ramp's
  // offset below does turn. A change to the placing code has to keep the two apart.
  EXPECT_EQ(parts.pDeck->vAltPosition.z, 12030.0f);
  EXPECT_NEAR(parts.pDeck->mWorld.m[12], 40010.0f, 1e-2f);
  // A ramp's offset turns with the ship's yaw: (10, 30) by pi/2 is (30, -10).
  EXPECT_NEAR(parts.apRamps[0]->vAltPosition.x, 40030.0f, 1e-2f);
  EXPECT_NEAR(parts.apRamps[0]->vAltPosition.z, 11990.0f, 1e-2f);
  EXPECT_EQ(parts.apRamps[0]->vAnimRotation.x, 0.7f);
  EXPECT_EQ(parts.apA[3]->dwKind, kStageKindMoved);
}

// State 4, the ramp turn at the end point, settles into state 5, the wait there. Which ramps keep
// their 0.7 and which go to 0 depends on the ship's number and on the end of the route it has
// reached.
TEST_F(GimmickShipSaveTest, AShipWaitingAtTheEndHasTheRampsNotLoweredThereRaised) {
  SShipParts parts;
  CStageGimmickManager* p = SaveAndResume(3, 4, &parts);
  const S_GIMMICK_SHIP& ship = p->m_pShips[3];
  EXPECT_EQ(ship.m_nState, 5);
  // Ship 3 lowers ramps 1 and 3 at its end point.
  const float afTilt[4] = {0.0f, 0.7f, 0.0f, 0.7f};
  for (uint32_t r = 0; r < 4; ++r) {
    EXPECT_EQ(ship.m_avRampAngles[r].x, afTilt[r]) << r;
    // At the end point C follows the ramp and B is moved at all four, the reverse of the start
    // point.
    EXPECT_EQ(parts.apC[r]->dwKind, afTilt[r] == 0.0f ? kStageKindRemoved : kStageKindStanding) << r;
    EXPECT_EQ(parts.apB[r]->dwKind, kStageKindMoved) << r;
  }
}

// The ended hazard is saved with amplitudes and a counter left over, and the restore has to drop
// them for state 10. The launchers share one saved side, taken from the first of them, which the
// restore hands to all six.
TEST_F(GimmickSaveTest, AnEndedHazardIsQuietAndTheVolleySideReachesEveryLauncher) {
  S_STAGE_OBJECT_COUNTS counts{};
  counts.dwHazards = 1;
  CStageGimmickManager* p = Build(16, counts);
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->m_pVolley, nullptr);
  *p->m_pHazard = {};
  p->m_pHazard->m_nState = 10;
  p->m_pHazard->m_fAmplitude = 8.0f;
  p->m_pHazard->m_fDriftAmplitude = 5.0f;
  p->m_pHazard->m_nCounter = 40;
  S_COLL_PIECE* apLaunchers[6];
  for (S_COLL_PIECE*& pLauncher : apLaunchers) pLauncher = Make();
  // Launcher 0 gets side 2 while the other five keep the side 1 that Make gave them. The same
  // objects are used after the rebuild, so a 2 on those five comes from the restore.
  apLaunchers[0]->pGroup->dwSide = 2;
  for (uint32_t i = 0; i < 6; ++i) p->m_pVolley->m_apLaunchers[i] = apLaunchers[i];
  p->m_pVolley->m_nState = 2;
  p->m_pVolley->m_nCounter = 18;
  p->m_pVolley->m_fSweep = 0.5f;
  p->m_pVolley->m_avDirection[5] = {0.0f, -1.0f, 0.0f, 0.0f};
  Capture();
  EXPECT_EQ(Word(GameDataBytes(), 0x32CFC), 2u) << "the first launcher's side";
  EXPECT_EQ(Float(GameDataBytes(), 0x32C90 + 5 * 16 + 4), -1.0f);

  p = Build(16, counts);
  ASSERT_NE(p, nullptr);
  S_COLL_PIECE* pMover = Make(kTypeMover);
  // Motion and request are both set to open, because the restore has to close both; a request left
  // open would contradict the closed mover.
  pMover->dwMotionState = kStageMotionOpening;
  pMover->pGroup->dwRequest = kStageRequestOpen;
  p->m_pHazard->m_pMover = pMover;
  for (uint32_t i = 0; i < 6; ++i) p->m_pVolley->m_apLaunchers[i] = apLaunchers[i];
  ASSERT_TRUE(Restore());
  const S_GIMMICK_HAZARD& hazard = *p->m_pHazard;
  EXPECT_EQ(hazard.m_nState, 10u);
  EXPECT_EQ(hazard.m_fAmplitude, 0.0f);
  EXPECT_EQ(hazard.m_fDriftAmplitude, 0.0f);
  EXPECT_EQ(hazard.m_nCounter, 0u);
  EXPECT_EQ(pMover->dwMotionState, kStageMotionClosed) << "an opening mover is stopped";
  EXPECT_EQ(pMover->pGroup->dwRequest, kStageRequestClosed);
  EXPECT_EQ(p->m_pVolley->m_nState, 2u);
  EXPECT_EQ(p->m_pVolley->m_nCounter, 18u);
  EXPECT_EQ(p->m_pVolley->m_fSweep, 0.5f);
  EXPECT_EQ(p->m_pVolley->m_avDirection[5].y, -1.0f);
  for (S_COLL_PIECE* pLauncher : apLaunchers) EXPECT_EQ(pLauncher->pGroup->dwSide, 2u);
}

// Saved bytes that cannot be a state the game reaches leave the record as built.
TEST_F(GimmickSaveTest, CorruptSavedValuesLeaveTheirRecordAsBuilt) {
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct SCase {
    const char* pszWhat;
    uint32_t dwOffset;  // game-data offset
    uint32_t dwValue;
  };
  auto bits = [](float f) {
    uint32_t dw;
    std::memcpy(&dw, &f, sizeof(dw));
    return dw;
  };
  // The bad states lie one past the largest accepted value: 5 for a gate, whose states end at 4,
  // and 9 for a ship, whose states end at 8. Ship states are signed, so 0xFFFFFFFF reads as -1 and
  // needs a lower bound as well. A cart's leg ends at 31. Floats are spoiled with NaN or infinity;
  // a NaN makes ordinary comparisons false, so a range check alone can miss it.
  const SCase aCases[] = {
      {"gate state", 0x31DF0, 5},
      {"vessel state", 0x31E70, 6},
      {"vessel position", 0x31E40, bits(kNan)},
      {"ship state", 0x31E80 + 176, 9},
      {"negative ship state", 0x31E80 + 176, 0xFFFFFFFFu},
      {"ship matrix", 0x31E80 + 8, bits(kInf)},
      {"ship ramp", 0x31E80 + 112 + 4, bits(kNan)},
      {"turret state", 0x32180 + 32, 7},
      {"turret yaw", 0x32180 + 40, bits(kNan)},
      {"cart state", 0x322D0 + 80, 9},
      {"cart leg", 0x322D0 + 88, 32},
      {"cart velocity", 0x322D0 + 64, bits(-kInf)},
      {"hazard state", 0x32B90, 11},
      {"hazard level", 0x32B98, 4},
      {"hazard amplitude", 0x32B9C, bits(kNan)},
      {"mover state", 0x32BB0, 4},
      {"destructible state", 0x32BC0, 3},
      {"marked mover state", 0x32BE0, 5},
      {"group switch state", 0x32C00, 5},
      {"base switch state", 0x32C10, 5},
      {"base switch base", 0x32C14, 0x80000000u},
      {"variant state", 0x32D00, 3},
      {"appearing state", 0x32D44, 2},
  };
  // A case builds, saves and then spoils a single word, so a failure points at one check. The rest
  // of the save stays valid, and the expectations below make sure it is still restored.
  for (const SCase& c : aCases) {
    CStageGimmickManager* p = Build(13, FullCounts());
    ASSERT_NE(p, nullptr);
    // A save whose every value is in range and differs from the build.
    p->m_pGates[0].m_nState = 4;
    p->m_pVessel->m_nState = 3;
    p->m_pVessel->m_vPosition = {1, 2, 3, 1};
    p->m_pShips[0].m_nState = 3;
    p->m_pTurrets[0].m_nState = 6;
    p->m_pTurrets[0].m_fTargetYaw = 1.0f;
    p->m_apCarts[0][0].m_nState = 8;
    p->m_apCarts[0][0].m_nRouteIndex = 5;
    p->m_pHazard->m_nState = 9, p->m_pHazard->m_nLevel = 2;
    p->m_pMovers[0].m_nState = 2;
    p->m_pBreakables[0].m_nState = 2;
    p->m_pMarkers[0].m_nState = 4;
    p->m_pGroupSwitches[0] = 1;
    p->m_pBaseSwitches[0] = {3, 3};
    p->m_pVariants[0].m_nState = 1;
    p->m_pAppear[0].m_nState = 1;
    Capture();
    PutWord(reinterpret_cast<uint8_t*>(GetGameData()), c.dwOffset, c.dwValue);

    p = Build(13, FullCounts());
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(Restore());
    // The corrupted record only is as built (0 everywhere); a good one came back.
    const bool bGates = std::string(c.pszWhat) == "gate state";
    EXPECT_EQ(p->m_pGates[0].m_nState, bGates ? 0u : 4u) << c.pszWhat;
    const bool bVessel = std::string(c.pszWhat).rfind("vessel", 0) == 0;
    // One bad value discards the whole record and not just its own field: with a NaN in the
    // vessel's position the state, saved as a valid 3, comes back as 0 too.
    EXPECT_EQ(p->m_pVessel->m_nState, bVessel ? 0u : 3u) << c.pszWhat;
    EXPECT_TRUE(std::isfinite(p->m_pVessel->m_vPosition.x)) << c.pszWhat;
    // The word is searched anywhere in the name here, because one of the ship cases does not begin
    // with it.
    const bool bShip = std::string(c.pszWhat).find("ship") != std::string::npos;
    EXPECT_EQ(p->m_pShips[0].m_nState, bShip ? 0 : 3) << c.pszWhat;
    EXPECT_TRUE(std::isfinite(p->m_pShips[0].m_mtxWorld.m[2])) << c.pszWhat;
    EXPECT_TRUE(std::isfinite(p->m_pShips[0].m_avRampAngles[0].y)) << c.pszWhat;
    const bool bTurret = std::string(c.pszWhat).rfind("turret", 0) == 0;
    EXPECT_EQ(p->m_pTurrets[0].m_nState, bTurret ? 0 : 6) << c.pszWhat;
    EXPECT_TRUE(std::isfinite(p->m_pTurrets[0].m_fTargetYaw)) << c.pszWhat;
    const bool bCart = std::string(c.pszWhat).rfind("cart", 0) == 0;
    EXPECT_EQ(p->m_apCarts[0][0].m_nState, bCart ? 0u : 8u) << c.pszWhat;
    EXPECT_LE(p->m_apCarts[0][0].m_nRouteIndex, 31u) << c.pszWhat;
    EXPECT_TRUE(std::isfinite(p->m_apCarts[0][0].m_vVelocity.z)) << c.pszWhat;
    const bool bHazard = std::string(c.pszWhat).rfind("hazard", 0) == 0;
    EXPECT_EQ(p->m_pHazard->m_nState, bHazard ? 0u : 9u) << c.pszWhat;
    EXPECT_TRUE(std::isfinite(p->m_pHazard->m_fAmplitude)) << c.pszWhat;
    // The whole name has to match, since the marked mover's case ends in the same two words and
    // has a record of its own.
    EXPECT_EQ(p->m_pMovers[0].m_nState, std::string(c.pszWhat) == "mover state" ? 0u : 2u) << c.pszWhat;
    EXPECT_EQ(p->m_pBreakables[0].m_nState, std::string(c.pszWhat) == "destructible state" ? 0u : 2u);
    EXPECT_EQ(p->m_pMarkers[0].m_nState, std::string(c.pszWhat) == "marked mover state" ? 0u : 4u);
    EXPECT_EQ(p->m_pGroupSwitches[0], std::string(c.pszWhat) == "group switch state" ? 0u : 1u);
    const bool bBase = std::string(c.pszWhat).rfind("base switch", 0) == 0;
    EXPECT_EQ(p->m_pBaseSwitches[0].m_nState, bBase ? 0u : 3u) << c.pszWhat;
    EXPECT_EQ(p->m_pBaseSwitches[0].m_nBase, bBase ? 0u : 3u) << c.pszWhat;
    EXPECT_EQ(p->m_pVariants[0].m_nState, std::string(c.pszWhat) == "variant state" ? 0u : 1u);
    EXPECT_EQ(p->m_pAppear[0].m_nState, std::string(c.pszWhat) == "appearing state" ? 0u : 1u);
  }
}

// Whatever the bytes, a restore stays inside its records (AddressSanitizer watches).
TEST_F(GimmickSaveTest, RandomSavedBytesNeverBreakARestore) {
  std::mt19937 random(33);
  const uint32_t aStages[] = {0, 2, 7, 13, 16};
  // The stage repeats after 5 runs and the small states after 2, so in 60 runs each of the five
  // stages is tried six times with small states and six times with raw bytes.
  for (uint32_t n = 0; n < 60; ++n) {
    const uint32_t nStage = aStages[n % 5];
    CStageGimmickManager* p = Build(nStage, FullCounts());
    ASSERT_NE(p, nullptr);
    // Each stage has objects of its own (the storage keeps its room, so no pointer moves).
    m_aObjects.clear();
    // Build has already destroyed the manager of the last run, so nothing in use points at these
    // objects any more. Emptying the lists is needed: a run makes three movers, two gates and one
    // turret object, and 60 runs of six would pass the 256 reserved places and move the storage.
    m_aGroups.clear();
    for (uint32_t i = 0; i < p->m_nMoverCount; ++i) p->m_pMovers[i].m_pObject = Make(kTypeMover);
    for (uint32_t i = 0; i < p->m_nGateCount; ++i) p->m_pGates[i].m_pMain = Make(kTypeGate);
    p->m_pTurrets[0].m_pObject = Make();
    std::vector<uint8_t> image(kGimmickSaveSize);
    // The generator has a fixed seed, so a failing run can be repeated. In the small runs a word
    // then keeps three bits, 0 to 7, which gives a mix of accepted and refused states.
    for (uint8_t& by : image) by = static_cast<uint8_t>(random());
    // Half the runs keep the states small, so that more of them pass the range checks.
    if (n % 2 == 0)
      for (uint32_t i = 0; i < kGimmickSaveSize; i += 4) image[i + 1] = image[i + 2] = image[i + 3] = 0, image[i] &= 7;
    p->RestoreInterim(image.data(), static_cast<uint32_t>(image.size()));
    for (uint32_t i = 0; i < p->m_nMoverCount; ++i) EXPECT_LE(p->m_pMovers[i].m_nState, 3u);
    for (uint32_t i = 0; i < p->m_nBaseSwitchCount; ++i) EXPECT_LT(p->m_pBaseSwitches[i].m_nBase, 20u);
    EXPECT_TRUE(std::isfinite(p->m_pTurrets[0].m_pObject->mWorld.m[12]));
  }
}

// The services answer from the saved image, so the count is 0 until the first Capture. Afterwards
// state i is gate i: 4, 0 and 1, where the 0 is the gate that was not changed.
TEST_F(GimmickSaveTest, TheBriefingMapReadsTheSavedStatesThroughTheRegisteredServices) {
  RegisterViewStageServices(GetStageViewServices());
  IViewStageServices* pServices = GetViewStageServices();
  ASSERT_NE(pServices, nullptr);
  EXPECT_EQ(pServices->GetSavedStageStateCount(), 0u) << "no interim save yet";

  S_STAGE_OBJECT_COUNTS counts{};
  counts.dwGates = 3;
  CStageGimmickManager* p = Build(12, counts);
  ASSERT_NE(p, nullptr);
  p->m_pGates[0].m_nState = 4;
  p->m_pGates[2].m_nState = 1;
  p->m_nWaterMode = 2;
  Capture();
  ASSERT_EQ(pServices->GetSavedStageStateCount(), 4u);
  EXPECT_EQ(pServices->GetSavedStageState(0), 4);
  EXPECT_EQ(pServices->GetSavedStageState(1), 0);
  EXPECT_EQ(pServices->GetSavedStageState(2), 1);
  EXPECT_EQ(pServices->GetSavedStageValue(0), 2) << "value A: the water level's mode";
  EXPECT_EQ(pServices->GetSavedStageValue(1), 0) << "value B: appearing object 0";

  // Without ships the saved progress answers 5 (not shown) and leaves the ratio alone.
  float fRatio = -1.0f;
  int32_t nState = 0;
  // The call succeeds although there is nothing to draw, so a caller has to look at the state and
  // not at the return value alone. The -1 put in beforehand shows that the ratio was not written.
  EXPECT_TRUE(pServices->GetSavedGimmickProgress(0, &fRatio, &nState));
  EXPECT_EQ(nState, 5);
  EXPECT_EQ(fRatio, -1.0f);
}

// The map has its own state numbers: a ship saved in state 5 is answered as 4, while the vessel's
// 5 stays 5. The ratio is worked out from the saved position, 0 at the start of the route and 1 at
// its end.
TEST_F(GimmickSaveTest, TheBriefingMapReadsASavedShipStateThroughTheRegisteredServices) {
  RegisterViewStageServices(GetStageViewServices());
  S_STAGE_OBJECT_COUNTS counts{};
  counts.dwGimmickShips = 4;
  counts.dwVessels = 1;
  CStageGimmickManager* p = Build(7, counts);
  ASSERT_NE(p, nullptr);
  // Ship 2 waits at its end point B (20000, 44000), 5000 from A; the vessel is gone.
  p->m_pShips[2].m_vPosition = {20000.0f, 2600.0f, 44000.0f, 1.0f};
  p->m_pShips[2].m_nState = 5;
  p->m_pShips[1].m_vPosition = {52000.0f, 2600.0f, 40000.0f, 1.0f};
  p->m_pShips[1].m_nState = 1;
  p->m_pVessel->m_vPosition = {48500.0f, 2600.0f, 30500.0f, 1.0f};
  p->m_pVessel->m_nState = 5;
  Capture();
  // The battle goes on: the live records move away from what was saved.
  p->m_pShips[2].m_nState = 7;
  // Services that read the live record would answer from state 7 and a point 2500 away from B
  // instead of the saved wait at B.
  p->m_pShips[2].m_vPosition.x = 17500.0f;

  IViewStageServices* pServices = GetViewStageServices();
  float fRatio = -1.0f;
  int32_t nState = 0;
  ASSERT_TRUE(pServices->GetSavedGimmickProgress(2, &fRatio, &nState));
  EXPECT_EQ(nState, 4) << "waiting at B";
  EXPECT_FLOAT_EQ(fRatio, 1.0f);
  ASSERT_TRUE(pServices->GetSavedGimmickProgress(1, &fRatio, &nState));
  EXPECT_EQ(nState, 1) << "at its start";
  EXPECT_FLOAT_EQ(fRatio, 0.0f);
  ASSERT_TRUE(pServices->GetSavedGimmickProgress(4, &fRatio, &nState));
  EXPECT_EQ(nState, 5) << "the vessel is gone";
  EXPECT_FLOAT_EQ(fRatio, 0.5f);

  // A stage with ships but no vessel has nothing to show past the ships.
  p->m_nVesselCount = 0;
  // The vessel count is taken from the live manager and not from the save, so clearing it hides
  // the vessel although its saved record is still there. The ratio is set back to -1 to show that
  // this path leaves it alone.
  fRatio = -1.0f;
  ASSERT_TRUE(pServices->GetSavedGimmickProgress(4, &fRatio, &nState));
  EXPECT_EQ(nState, 5);
  EXPECT_EQ(fRatio, -1.0f);
  p->m_nVesselCount = 1;

  // A saved position that is not a number gives no progress.
  PutWord(reinterpret_cast<uint8_t*>(GetGameData()), 0x31E80 + 3 * 192 + 64, 0x7FC00000u);
  EXPECT_FALSE(pServices->GetSavedGimmickProgress(3, &fRatio, &nState));
}

// State 2 is resumed as it is with its velocity, so the vessel sails on from the saved place. The
// restore also has to put the objects it carries in place, since the save holds the vessel's
// position and not theirs.
TEST_F(GimmickSaveTest, AVesselResumesWhereItSailedOrStaysRemoved) {
  S_STAGE_OBJECT_COUNTS counts{};
  counts.dwGimmickShips = 4;
  counts.dwVessels = 1;
  CStageGimmickManager* p = Build(7, counts);
  ASSERT_NE(p, nullptr);
  p->m_pVessel->m_vPosition = {45000.0f, 2600.0f, 30500.0f, 1.0f};
  p->m_pVessel->m_vAngles = {0.0f, 0.5f, 0.0f, 0.0f};
  p->m_pVessel->m_vVelocity = {-5.0f, 0.0f, 0.0f, 0.0f};
  p->m_pVessel->m_nState = 2;
  Capture();

  p = Build(7, counts);
  ASSERT_NE(p, nullptr);
  S_COLL_PIECE* pHull = Make();
  S_COLL_PIECE* pPart = Make();
  S_COLL_PIECE* pAttached = Make();
  p->m_pVessel->m_pHull = pHull;
  p->m_pVessel->m_pPart = pPart;
  p->m_pVessel->m_apAttached[0] = pAttached;
  p->m_pVessel->m_nAttachedCount = 1;
  ASSERT_TRUE(Restore());
  EXPECT_EQ(p->m_pVessel->m_nState, 2u);
  EXPECT_EQ(p->m_pVessel->m_vVelocity.x, -5.0f);
  EXPECT_EQ(pHull->vAltPosition.x, 45000.0f);
  EXPECT_EQ(pHull->vAnimRotation.y, 0.5f);
  // 45000 + 10 = 45010, and for z below 30500 + 30 = 30530: the group offset is added as it
  // stands, although the vessel is turned by 0.5.
  EXPECT_EQ(pPart->vAltPosition.x, 45010.0f) << "the part sails with it at its offset";
  EXPECT_EQ(pAttached->vAltPosition.z, 30530.0f);

  // Saved removed: everything of it leaves the world.
  PutWord(reinterpret_cast<uint8_t*>(GetGameData()), 0x31E70, 5);
  // The same save is used a second time with just its state word changed to 5, so the difference
  // in the result is due to the state alone.
  p = Build(7, counts);
  ASSERT_NE(p, nullptr);
  p->m_pVessel->m_pHull = pHull;
  p->m_pVessel->m_pPart = pPart;
  p->m_pVessel->m_apAttached[0] = pAttached;
  p->m_pVessel->m_nAttachedCount = 1;
  ASSERT_TRUE(Restore());
  EXPECT_EQ(p->m_pVessel->m_nState, 5u);
  for (const S_COLL_PIECE* pObject : {pHull, pPart, pAttached}) EXPECT_EQ(pObject->dwKind, kStageKindRemoved);
}

// The ships and boats are the boat manager's part of the stage section: a capture
// writes them at 0x32D48 and 0x33108, at most 16 boats fit before the section's end,
// and a resume brings only the ships back.
TEST_F(GimmickSaveTest, TheCarriersAreSavedThroughTheirRegisteredPart) {
  ASSERT_NE(CStageScene::Create(), nullptr);
  CStageScene::Get()->m_byWater = 1;
  ASSERT_NE(CStageBoatManager::Create(), nullptr);
  CStageBoatManager* pBoats = CStageBoatManager::Get();
  pBoats->m_nBoatCapacity = 20;
  ASSERT_TRUE(pBoats->AllocateBoats());
  for (uint32_t i = 0; i < 20; ++i) {
    S_COLL_PIECE* pObject = Make();
    pObject->dwType = 2;
    pObject->vPosition = {100.0f * static_cast<float>(i), 0.0f, 0.0f, 1.0f};
    pBoats->RegisterBoat(pObject);
  }
  ASSERT_EQ(pBoats->m_nBoatCount, 20u);

  CInterimSave& save = GetGameData()->m_InterimSave;
  save.Capture();
  const uint8_t* g = GameDataBytes();
  // Boat i stands at x = 100 * i, so boat 15 gives 1500 at byte 96 of its 192-byte slot. Boat 16
  // would start at 0x33108 + 16 * 192 = 0x33D08, past the section, so boats 16 to 19 must be left
  // out of the save although the manager holds all 20.
  EXPECT_EQ(Float(g, 0x33108 + 15 * 192 + 96), 1500.0f) << "boat 15's position, the last that fits";
  EXPECT_EQ(save.m_byValid, 1u) << "nothing written past the section";
  for (uint8_t by : save.m_abyPadding) EXPECT_EQ(by, 0u);
  EXPECT_EQ(Word(g, 0x32D48 + 176), 0u) << "no ship manager: its records stay as captured";
  // A resume asks part by part. The boat manager's part answers true even when there is no ship to
  // bring back, while the base manager's part has nothing to restore and answers false.
  EXPECT_TRUE(save.Restore(kInterimSaveStageBoatManager));
  EXPECT_FALSE(save.Restore(kInterimSaveStageBaseManager)) << "the base manager keeps nothing";
}

}  // namespace stage_gimmick_save_test
}  // namespace
