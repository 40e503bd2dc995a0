// The base manager: sorting placed objects into base entries by kind, refusing what
// has no room, the gate operations by life, the gate pose, and switching a base's
// objects on and off.
#include "stage/managers/stage_base_manager.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <memory>
#include <numbers>
#include <vector>

#include "battle/core/battle_geometry.h"
#include "battle/core/game_mode_state.h"
#include "battle/troops/record_operations.h"
#include "stage/managers/base_post_operations.h"
#include "stage/world/opl.h"
#include "stage/world/register_pieces_manager.h"
#include "stage/world/stage_scene.h"
#include "tests/stage/stage_fixture.h"

namespace {
// A namespace of its own: its file-local names are also its unity batch neighbours'.
namespace stage_base_manager_test {

using stage_test::StageServicesTest;

// Types (and parts of the same number) of the fixture file.
enum : uint32_t {
  // Make() uses one number as both type and part, and SetUp fills both tables by these values, so
  // a new type goes before kTypeCount, which sizes them.
  kTypePlain = 0,  // kind 0, its part has no stage-action number
  kTypeGate = 1,   // kind 1, takes damage
  kTypeMain = 2,   // kind 19
  kTypeSide = 3,   // kind 22
  kTypeSide2 = 4,  // kind 23
  kTypePart = 5,   // kind 0, its part has stage-action number 3
  kTypeGate25 = 6, // kind 25
  kTypeCount
};

// Builds a small stage file in memory, binds it, and creates the managers on top of it. Make()
// then places objects that point into that file and into the two vectors below, so each test only
// lists the objects its base should have and asks the manager about them.
class StageBaseManagerTest : public StageServicesTest {
 protected:
  // A failed ASSERT here ends SetUp and skips the test body, but TearDown still runs.
  void SetUp() override {
    StageServicesTest::SetUp();
    tools::COplWriter writer;
    writer.aInstances.push_back(tools::MakeOplInstance(1, {100.0f, 0.0f, 0.0f, 1.0f}));
    // A quarter turn about y, so an offset along x in a group ends up along z in the world. The
    // pose and rectangle tests count on this.
    writer.aInstances.back().vRotation = {0.0f, static_cast<float>(std::numbers::pi / 2), 0.0f, 0.0f};
    writer.aGroups.resize(2);
    writer.aGroups[0].aMembers.push_back(tools::MakeOplMember(0));
    // Objects use this second group. Its offset, its turn and its w of 0.5 all differ from the
    // instance's values, so a pose read from the wrong source shows.
    writer.aGroups[1].vPosition = {10.0f, 5.0f, 0.0f, 1.0f};
    writer.aGroups[1].vRotation = {0.0f, 0.25f, 0.0f, 0.5f};
    writer.aGroups[1].aMembers.push_back(tools::MakeOplMember(0));
    for (uint32_t t = 0; t < kTypeCount; ++t) writer.aParts.push_back(tools::MakeOplPart(t));
    // Both kTypePart and kTypePlain have kind 0; this number alone tells a further part of a base
    // from an object the manager ignores.
    writer.aParts[kTypePart].nActionNumber = 3;
    writer.aTypes.resize(kTypeCount);
    writer.aTypes[kTypeGate].kind = 1, writer.aTypes[kTypeGate].hitResponse = 1;
    writer.aTypes[kTypeMain].kind = 19;
    writer.aTypes[kTypeSide].kind = 22;
    writer.aTypes[kTypeSide2].kind = 23;
    writer.aTypes[kTypeGate25].kind = 25, writer.aTypes[kTypeGate25].hitResponse = 1;
    // Kept in a member because COpl is bound to these bytes by address, so they have to last until
    // TearDown has destroyed it.
    m_File = writer.Build();
    ASSERT_NE(COpl::Create(), nullptr);
    ASSERT_TRUE(COpl::Get()->BindSections(m_File.data(), m_File.size()));
    ASSERT_NE(CRegisterPiecesManager::Create(), nullptr);
    m_pManager = CStageBaseManager::Create();
    ASSERT_NE(m_pManager, nullptr);
    ASSERT_EQ(m_pManager->m_nEntryCount, 20u);
    // The block has to exist before the first Make(), since an object registered without it is not
    // kept.
    ASSERT_TRUE(m_pManager->AllocateEntries());
    // Make() hands out addresses of vector elements, so a test may create at most 64 objects. One
    // more would move the storage and leave the manager, the groups' users and the test with
    // dangling pointers.
    m_aObjects.reserve(64);
    m_aGroups.reserve(64);
  }
  void TearDown() override {
    // The scene's list may point into m_aObjects, which belongs to the test, so it is detached
    // before the scene goes. The check covers tests that create no scene.
    if (CStageScene* pScene = CStageScene::Get()) pScene->m_pPlacedObjects = nullptr, pScene->m_dwPlacedObjectCount = 0;
    CStageScene::Destroy();
    CStageBaseManager::Destroy();
    CRegisterPiecesManager::Destroy();
    COpl::Destroy();
    StageServicesTest::TearDown();
  }

  // An object of the type with the tag's group and index, closed and intact, with life
  // 300 of 300; registered unless told otherwise.
  S_COLL_PIECE* Make(uint32_t dwType, int32_t nGroup, int32_t nIndex, bool bRegister = true) {
    // Each object gets a group state of its own, so life, side and repair counter of one gate can
    // change without touching another.
    m_aGroups.push_back(S_STAGE_GROUP_STATE{});
    S_STAGE_GROUP_STATE* pGroup = &m_aGroups.back();
    pGroup->fHitPoints = pGroup->fMaxHitPoints = 300.0f;
    pGroup->dwGroup = 1;
    m_aObjects.push_back(S_COLL_PIECE{});
    S_COLL_PIECE* pObject = &m_aObjects.back();
    pObject->pInstance = COpl::Get()->GetInstance(0);
    // Member 0 of group 1, the group with the offset; dwGroup above names the same group.
    pObject->pMember = COpl::Get()->GetGroupMember(1, 0);
    pObject->dwType = pObject->dwPart = dwType;
    pObject->pGroup = pGroup;
    // The group number is the base number. For a gate the index is one above its slot: index 1
    // goes to slot 0, index 4 to slot 3.
    pObject->nGimmickGroup = nGroup;
    pObject->nGimmickIndex = nIndex;
    pObject->vPosition = {0.0f, 0.0f, 0.0f, 1.0f};
    pObject->vAltPosition = {0.0f, 0.0f, 0.0f, 1.0f};
    pObject->vModelMin = pObject->vLocalMin = {-1.0f, -1.0f, -1.0f, 1.0f};
    pObject->vModelMax = pObject->vLocalMax = {1.0f, 1.0f, 1.0f, 1.0f};
    // Classified and transformed first, so that the manager is handed a finished object.
    ClassifyStageObject(pObject);
    UpdateMovingObjectTransform(pObject);
    if (bRegister) m_pManager->RegisterObject(pObject);
    return pObject;
  }

  // The bytes of the stage file, alive as long as the test.
  std::vector<uint8_t> m_File;
  // Reserved up front: the manager keeps pointers into them.
  std::vector<S_STAGE_GROUP_STATE> m_aGroups;
  std::vector<S_COLL_PIECE> m_aObjects;
  CStageBaseManager* m_pManager = nullptr;
};

// Gates are placed by their index, while side objects and further parts are packed in the order
// they were registered, whatever their index.
TEST_F(StageBaseManagerTest, ObjectsAreSortedIntoTheirBaseByKind) {
  S_COLL_PIECE* pMain = Make(kTypeMain, 4, 0);
  S_COLL_PIECE* pGate1 = Make(kTypeGate, 4, 1);
  S_COLL_PIECE* pGate2 = Make(kTypeGate25, 4, 2);
  S_COLL_PIECE* pGate4 = Make(kTypeGate, 4, 4);
  S_COLL_PIECE* pSideA = Make(kTypeSide, 4, 7);
  S_COLL_PIECE* pSideB = Make(kTypeSide2, 4, 8);
  S_COLL_PIECE* pPart = Make(kTypePart, 4, 9);
  Make(kTypePlain, 4, 9);       // no stage-action number: not a further part
  Make(kTypeMain, 25, 0);       // beyond the 20 bases
  Make(kTypeGate, 0x40, 1);     // gimmick groups 0x40 and above never reach an entry

  const S_STAGE_BASE_ENTRY* pEntry = m_pManager->GetUsedEntry(4);
  ASSERT_NE(pEntry, nullptr);
  EXPECT_EQ(pEntry->m_pMainObject, pMain);
  // Counts the filled slots, not the highest one: slots 0, 1 and 3 are taken, so a loop that stops
  // at the count would miss slot 3.
  EXPECT_EQ(pEntry->m_nGateCount, 3u);
  EXPECT_EQ(pEntry->m_apGates[0], pGate1);
  EXPECT_EQ(pEntry->m_apGates[1], pGate2);
  EXPECT_EQ(pEntry->m_apGates[2], nullptr);
  EXPECT_EQ(pEntry->m_apGates[3], pGate4);
  EXPECT_EQ(pEntry->m_nSideObjectCount, 2u);
  EXPECT_EQ(pEntry->m_apSideObjects[0], pSideA);
  EXPECT_EQ(pEntry->m_apSideObjects[1], pSideB);
  EXPECT_EQ(pEntry->m_nPartCount, 1u);
  EXPECT_EQ(pEntry->m_apParts[0], pPart);
  // The refused objects must not land in some other entry either; group 25, for example, must not
  // wrap round to base 5.
  for (uint32_t b = 0; b < 20; ++b)
    if (b != 4) {
      EXPECT_EQ(m_pManager->GetUsedEntry(b), nullptr) << "base " << b;
    }

  // The empty slot 2 answers nothing.
  S_VECTOR4 vAngles, vPosition;
  // Gate calls take the slot, not the index, so 2 here means the missing gate of index 3.
  EXPECT_FALSE(m_pManager->GetGatePose(4, 2, &vAngles, &vPosition));
  EXPECT_FALSE(m_pManager->OpenGate(4, 2));
  EXPECT_FALSE(m_pManager->CloseGate(4, 2));
  EXPECT_FALSE(m_pManager->BreakGate(4, 2));
  EXPECT_FALSE(m_pManager->SetGateState(4, 2, 1.0f, 1.0f, 1.0f, 0));
  // The gate of index 4 exists, but its slot is 3; slot 4 is out of range.
  EXPECT_FALSE(m_pManager->OpenGate(4, 4)) << "slots are 0 to 3";
}

// An entry has room for one gate in each of four slots, four side objects and five further parts.
// Whatever comes first is kept, and later ones are dropped without disturbing it.
TEST_F(StageBaseManagerTest, WhatHasNoRoomIsRefused) {
  Make(kTypeGate, 2, 1);
  S_COLL_PIECE* pDuplicate = Make(kTypeGate, 2, 1);
  // Indices 0, 5 and -1 would give slots -1, 4 and -2, all outside 0 to 3, so the gate count below
  // stays at 1.
  Make(kTypeGate, 2, 0);
  Make(kTypeGate, 2, 5);
  Make(kTypeGate, 2, -1);
  // One more than there is room for, as with the six parts below, so the last of each must be
  // dropped.
  S_COLL_PIECE* apSide[5];
  for (S_COLL_PIECE*& p : apSide) p = Make(kTypeSide, 2, 7);
  S_COLL_PIECE* apPart[6];
  for (S_COLL_PIECE*& p : apPart) p = Make(kTypePart, 2, 9);

  const S_STAGE_BASE_ENTRY* pEntry = m_pManager->GetUsedEntry(2);
  ASSERT_NE(pEntry, nullptr);
  EXPECT_EQ(pEntry->m_nGateCount, 1u);
  EXPECT_NE(pEntry->m_apGates[0], pDuplicate) << "a taken slot keeps its gate";
  EXPECT_EQ(pEntry->m_nSideObjectCount, 4u);
  // The last slot holds the fourth object, which shows that the fifth did not overwrite it.
  EXPECT_EQ(pEntry->m_apSideObjects[3], apSide[3]);
  EXPECT_EQ(pEntry->m_nPartCount, 5u);
  EXPECT_EQ(pEntry->m_apParts[4], apPart[4]);

  // Further parts alone do not put an entry in use.
  Make(kTypePart, 6, 9);
  EXPECT_EQ(m_pManager->GetUsedEntry(6), nullptr);
  // Read straight from the entry array, because GetUsedEntry hides this entry: the part is stored
  // although the base does not count as used.
  EXPECT_EQ(m_pManager->m_pEntries[6].m_nPartCount, 1u);
  // Starts as true so that a write of false on the refused call would be noticed.
  bool bEnabled = true;
  EXPECT_FALSE(m_pManager->IsBaseEnabled(6, &bEnabled));
  EXPECT_TRUE(bEnabled) << "output left alone";
}

TEST_F(StageBaseManagerTest, GatesOpenCloseAndBreakOnlyAboveLifeOne) {
  S_COLL_PIECE* pGate = Make(kTypeGate, 1, 1);
  // Exactly on the limit: a life of 1 is refused and 1.5 below is accepted, so the comparison is
  // strictly greater than 1.
  pGate->pGroup->fHitPoints = 1.0f;
  EXPECT_FALSE(m_pManager->OpenGate(1, 0));
  EXPECT_FALSE(m_pManager->BreakGate(1, 0));
  EXPECT_EQ(pGate->dwMotionState, kStageMotionClosed);
  EXPECT_EQ(pGate->dwDamageState, 0u);

  pGate->pGroup->fHitPoints = 1.5f;
  EXPECT_FALSE(m_pManager->CloseGate(1, 0)) << "a closed gate does not start closing";
  EXPECT_TRUE(m_pManager->OpenGate(1, 0));
  EXPECT_EQ(pGate->dwMotionState, kStageMotionOpening);
  // Breaking does not need a closed gate; this one is still opening. It sets damage state 2 and
  // takes the life to 0, which makes the next call fail the same life check.
  EXPECT_TRUE(m_pManager->BreakGate(1, 0));
  EXPECT_EQ(pGate->dwDamageState, 2u);
  EXPECT_EQ(pGate->pGroup->fHitPoints, 0.0f);
  EXPECT_FALSE(m_pManager->BreakGate(1, 0)) << "broken: life 0";
}

TEST_F(StageBaseManagerTest, GateStateKeepsNegativeValuesAndAlwaysSetsTheSide) {
  S_COLL_PIECE* pGate = Make(kTypeGate, 1, 3);
  // Neither value is 0, so the clearing of the counter and the setting of the side can be seen
  // below.
  pGate->pGroup->nPercent = 70;
  pGate->pGroup->dwSide = 2;
  // The arguments after the slot are maximum life, life, third value and side. A negative number
  // leaves its field as it was, so the life stays 300 while the maximum goes to 500.
  ASSERT_TRUE(m_pManager->SetGateState(1, 2, 500.0f, -1.0f, 1.0f, 0));
  EXPECT_EQ(pGate->pGroup->fMaxHitPoints, 500.0f);
  EXPECT_EQ(pGate->pGroup->fHitPoints, 300.0f);
  // The field is an integer that holds the float's bit pattern, so it is compared with the bits of
  // 1.0f and not with the number 1.
  EXPECT_EQ(pGate->pGroup->dwThird, std::bit_cast<uint32_t>(1.0f));
  EXPECT_EQ(pGate->pGroup->nPercent, 0) << "repair counter cleared";
  EXPECT_EQ(pGate->pGroup->dwSide, 0u);
  // The other way round: only the life changes, to 250, and the side is written again.
  ASSERT_TRUE(m_pManager->SetGateState(1, 2, -1.0f, 250.0f, -1.0f, 1));
  EXPECT_EQ(pGate->pGroup->fMaxHitPoints, 500.0f);
  EXPECT_EQ(pGate->pGroup->fHitPoints, 250.0f);
  EXPECT_EQ(pGate->pGroup->dwThird, std::bit_cast<uint32_t>(1.0f));
  EXPECT_EQ(pGate->pGroup->dwSide, 1u);
}

TEST_F(StageBaseManagerTest, GatePoseIsTheGroupPlacedByTheInstance) {
  Make(kTypeGate, 1, 1);
  S_VECTOR4 vAngles, vPosition;
  ASSERT_TRUE(m_pManager->GetGatePose(1, 0, &vAngles, &vPosition));
  // The y angles of instance and group add up: a quarter turn plus 0.25.
  EXPECT_FLOAT_EQ(vAngles.y, static_cast<float>(std::numbers::pi / 2) + 0.25f);
  EXPECT_EQ(vAngles.w, 0.5f) << "w from the group";
  // The group's offset (10, 5, 0) turned a quarter about y by the instance, then moved
  // to the instance at (100, 0, 0).
  EXPECT_NEAR(vPosition.x, 100.0f, 1e-4f);
  EXPECT_NEAR(vPosition.y, 5.0f, 1e-4f);
  // The quarter turn moves the x offset of 10 onto z. Only the size is checked, so either
  // direction of turning passes.
  EXPECT_NEAR(std::abs(vPosition.z), 10.0f, 1e-4f);
}

// The manager holds no pointer to an object of index 10, so switching a base has to find it in the
// scene's list of placed objects, by base number and index.
TEST_F(StageBaseManagerTest, SwitchingABaseReachesItsTenthObjectButNotItsParts) {
  CStageScene* pScene = CStageScene::Create();
  ASSERT_NE(pScene, nullptr);
  S_COLL_PIECE* pMain = Make(kTypeMain, 3, 0);
  S_COLL_PIECE* pGate = Make(kTypeGate, 3, 2);
  S_COLL_PIECE* pSide = Make(kTypeSide, 3, 5);
  S_COLL_PIECE* pPart = Make(kTypePart, 3, 6);
  // Placed objects the manager does not keep: the base's tenth, another base's tenth.
  Make(kTypePlain, 3, 10, false);
  // The vector now holds main, gate, side, part, this base's tenth at 4 and the other base's tenth
  // at 5; the checks below use those positions.
  Make(kTypePlain, 4, 10, false);
  for (S_COLL_PIECE& object : m_aObjects) object.dwEffectSwitch = 1;
  // Handed over after the last Make(), so that the count covers all six objects.
  pScene->m_pPlacedObjects = m_aObjects.data();
  pScene->m_dwPlacedObjectCount = static_cast<uint32_t>(m_aObjects.size());

  bool bEnabled = false;
  ASSERT_TRUE(m_pManager->IsBaseEnabled(3, &bEnabled));
  EXPECT_TRUE(bEnabled);
  ASSERT_TRUE(m_pManager->SetBaseEnabled(3, false));
  for (const S_COLL_PIECE* p : {pMain, pGate, pSide, &m_aObjects[4]}) EXPECT_EQ(p->dwEffectSwitch, 0u);
  EXPECT_EQ(pPart->dwEffectSwitch, 1u) << "further parts untouched";
  EXPECT_EQ(m_aObjects[5].dwEffectSwitch, 1u) << "another base";
  // The further part is still switched on, yet the base reads as off: parts have no say in the
  // answer.
  ASSERT_TRUE(m_pManager->IsBaseEnabled(3, &bEnabled));
  EXPECT_FALSE(bEnabled);

  // Any one of the three kinds switched on counts.
  pSide->dwEffectSwitch = 1;
  ASSERT_TRUE(m_pManager->IsBaseEnabled(3, &bEnabled));
  EXPECT_TRUE(bEnabled);
  EXPECT_FALSE(m_pManager->SetBaseEnabled(5, true)) << "unused entry";
}

TEST_F(StageBaseManagerTest, SideObjectsTakeTheNewOwner) {
  EXPECT_FALSE(m_pManager->SetSideObjectsSide(0, 1));
  Make(kTypeGate, 0, 1);
  // Success means that at least one side object was there to change, not just that the base is in
  // use.
  EXPECT_FALSE(m_pManager->SetSideObjectsSide(0, 1)) << "in use but no side object";
  S_COLL_PIECE* pA = Make(kTypeSide, 0, 5);
  S_COLL_PIECE* pB = Make(kTypeSide2, 0, 6);
  ASSERT_TRUE(m_pManager->SetSideObjectsSide(0, 2));
  EXPECT_EQ(pA->pGroup->dwSide, 2u);
  EXPECT_EQ(pB->pGroup->dwSide, 2u);
}

TEST_F(StageBaseManagerTest, WithoutItsBlockEveryOperationRefuses) {
  Make(kTypeGate, 0, 1);
  m_pManager->ReleaseEntries();
  // Registering again must do nothing when there is no block to write to. The object itself is
  // still valid, as the test owns it.
  m_pManager->RegisterObject(&m_aObjects[0]);
  EXPECT_EQ(m_pManager->GetUsedEntry(0), nullptr);
  EXPECT_FALSE(m_pManager->OpenGate(0, 0));
  EXPECT_FALSE(m_pManager->SetBaseEnabled(0, true));
}

// --- the base's posts through its gates ------------------------------------------

TEST_F(StageBaseManagerTest, PostOperationsReadTheGates) {
  S_BASE base;
  base.m_dwIndex = 7;
  // Without an entry in use: the fixed answers of an object-less post.
  for (uint32_t p = 0; p < 4; ++p) {
    // Without a gate, post 0 reads as idle, 1 as busy, 2 as state 2, and 3 as none of them, with
    // value 0 and maximum 1.
    EXPECT_EQ(IsBaseObjectIdle(base, p), p == 0) << p;
    EXPECT_EQ(IsBaseObjectBusy(base, p), p == 1) << p;
    EXPECT_EQ(IsBaseObjectState2(base, p), p == 2) << p;
    EXPECT_EQ(GetBaseObjectValue(base, p), 0);
    EXPECT_EQ(GetBaseObjectMax(base, p), 1);
    EXPECT_EQ(AddBaseObjectValue(base, p, 10.0f), 0);
  }
  S_COLL_PIECE* pGate = Make(kTypeGate, 7, 2);  // post 1
  pGate->pGroup->fHitPoints = 120.7f;
  // Would truncate to 0, which makes the lower limit of 1 for the maximum visible.
  pGate->pGroup->fMaxHitPoints = 0.5f;
  EXPECT_EQ(GetBaseObjectValue(base, 1), 120);
  // Values past the int range or NaN truncate to the range's end or 0.
  for (const auto& [fLife, nValue] : {std::pair{1e30f, INT32_MAX}, std::pair{-1e30f, INT32_MIN},
                                      std::pair{std::numeric_limits<float>::quiet_NaN(), 0}}) {
    // A plain cast from float to int is undefined for these values, so the limits have to be
    // applied before the conversion.
    pGate->pGroup->fHitPoints = fLife;
    EXPECT_EQ(GetBaseObjectValue(base, 1), nValue) << fLife;
  }
  pGate->pGroup->fHitPoints = 120.7f;
  EXPECT_EQ(GetBaseObjectMax(base, 1), 1) << "at least 1";
  pGate->pGroup->fMaxHitPoints = 300.0f;
  EXPECT_EQ(GetBaseObjectMax(base, 1), 300);
  // 120.7 + 500 is 620.7, which is cut to the maximum of 300.
  EXPECT_EQ(AddBaseObjectValue(base, 1, 500.0f), 300);
  EXPECT_EQ(AddBaseObjectValue(base, 1, -299.5f), 0) << "0.5 left is stored as 0";
  // Looks at the stored life, because a returned 0 could also come from truncating 0.5.
  EXPECT_EQ(pGate->pGroup->fHitPoints, 0.0f);
  AddBaseObjectLevel(base, 1, 70);
  // 70 + 70 would be 140 and is held at 100; taking 300 off afterwards stops at 0.
  AddBaseObjectLevel(base, 1, 70);
  EXPECT_EQ(pGate->pGroup->nPercent, 100);
  AddBaseObjectLevel(base, 1, -300);
  EXPECT_EQ(pGate->pGroup->nPercent, 0);

  // The life is 0 by now and the gate still reads as idle, so idle does not depend on life.
  EXPECT_TRUE(IsBaseObjectIdle(base, 1));
  EXPECT_FALSE(IsBaseObjectBusy(base, 1));
  pGate->dwMotionState = kStageMotionOpen;
  pGate->dwDamageState = 2;
  EXPECT_FALSE(IsBaseObjectIdle(base, 1));
  // State 2 and busy are both true here; the three questions do not exclude each other.
  EXPECT_TRUE(IsBaseObjectState2(base, 1));
  EXPECT_TRUE(IsBaseObjectBusy(base, 1));
  // The entry is in use now: post 0 has no gate and reads as an object-less post.
  EXPECT_TRUE(IsBaseObjectIdle(base, 0));
}

// A gate takes the base's side only if its post has state 2; the side object takes it without a
// post of its own.
TEST_F(StageBaseManagerTest, SidesFollowOnlyTheSetPosts) {
  S_BASE base;
  base.m_dwIndex = 2;
  base.m_dwSide = 1;
  S_COLL_PIECE* pGate1 = Make(kTypeGate, 2, 1);
  S_COLL_PIECE* pGate2 = Make(kTypeGate, 2, 2);
  S_COLL_PIECE* pSide = Make(kTypeSide, 2, 5);
  // A side that differs from the base's 1, so an untouched object can be told from a changed one.
  for (S_COLL_PIECE* p : {pGate1, pGate2, pSide}) p->pGroup->dwSide = 3;
  base.m_Post[1].m_dwState = 2;
  SyncBasePostSides(base);
  EXPECT_EQ(pGate1->pGroup->dwSide, 3u) << "post 0 not set";
  EXPECT_EQ(pGate2->pGroup->dwSide, 1u);
  EXPECT_EQ(pSide->pGroup->dwSide, 1u);
}

// Adds what SetupBaseFromStage needs: a set of places whose x value tells where a point came from.
class BaseSetupTest : public StageBaseManagerTest {
 protected:
  void TearDown() override {
    // The mode state is global, so a flag left set would turn the setups of later tests into
    // resumed ones. Clearing it here works even when an ASSERT has ended the test early.
    GetGameModeState().ClearFlagBits(kGameModeFlagResume);
    StageBaseManagerTest::TearDown();
  }

  // An x of 1000 and up is a spawn point, 2000 and up a position, 3000 and up a generated point.
  // The arrays are filled whatever the counts, so the counts alone say how many are valid.
  static S_BASE_STAGE_PLACES Places(uint32_t dwSpawns, uint32_t dwPositions) {
    S_BASE_STAGE_PLACES places;
    places.dwSpawnPointCount = dwSpawns;
    for (uint32_t i = 0; i < 5; ++i) places.avSpawnPoint[i][0] = 1000.0f + static_cast<float>(i);
    places.dwPositionCount = dwPositions;
    for (uint32_t i = 0; i < 6; ++i) places.avPosition[i][0] = 2000.0f + static_cast<float>(i);
    places.generatePoint = [](const S_BASE&, uint32_t dwWhich, float (&v)[4]) {
      v[0] = 3000.0f + static_cast<float>(dwWhich), v[1] = v[2] = v[3] = 0.0f;
      return true;
    };
    return places;
  }
};

TEST_F(BaseSetupTest, PostsComeFromTheGatesWithTheirRectangles) {
  S_BASE base;
  base.m_dwIndex = 5;
  base.m_dwSide = 2;
  base.m_dwPlaceKind = 1;
  S_COLL_PIECE* pGate = Make(kTypeGate, 5, 1);
  // Worn values, life 12 and counter 40, that a fresh setup has to replace.
  pGate->pGroup->fHitPoints = 12.0f;
  pGate->pGroup->nPercent = 40;
  ASSERT_TRUE(SetupBaseFromStage(&base, Places(0, 0)));

  const S_BASE::S_POST& post = base.m_Post[0];
  S_VECTOR4 vAngles, vPosition;
  ASSERT_TRUE(m_pManager->GetGatePose(5, 0, &vAngles, &vPosition));
  EXPECT_EQ(post.m_vPos[0], vPosition.x);
  EXPECT_EQ(post.m_vPos[2], vPosition.z);
  EXPECT_FLOAT_EQ(post.m_fHeading, static_cast<float>(std::numbers::pi / 2) + 0.25f);
  float vAhead[4], fHeading;
  ASSERT_TRUE(GetBaseEntryPointAhead(base, 0, vAhead, &fHeading));
  // The entry point lies 200 units from the post, measured on the ground.
  EXPECT_NEAR(GetGroundDistance(vAhead, post.m_vPos), 200.0f, 1e-3f);
  EXPECT_EQ(post.m_dwAreaNode, 128u) << "no battle runs";
  // The rectangle spans the turned corners (-500, 0) and (500, 300), smaller first.
  const float s = std::sin(post.m_fHeading), c = std::cos(post.m_fHeading);
  // The sum is truncated as a whole, post position included; truncating the parts separately could
  // be off by one.
  const int32_t nX0 = static_cast<int32_t>(post.m_vPos[0] - 500.0f * c);
  const int32_t nZ0 = static_cast<int32_t>(post.m_vPos[2] + 500.0f * s);
  const int32_t nX1 = static_cast<int32_t>(post.m_vPos[0] + 500.0f * c + 300.0f * s);
  const int32_t nZ1 = static_cast<int32_t>(post.m_vPos[2] - 500.0f * s + 300.0f * c);
  // These two checks guard the choice of corners below; if the fixture's turn changes, they fail
  // before the rectangle does.
  ASSERT_GT(nX1, nX0) << "the fixture's heading turns the x order";
  ASSERT_LT(nZ1, nZ0) << "and not the z order";
  // The order is smaller x, smaller z, larger x, larger z. With a heading of about 1.82 the first
  // corner gives x 223 and the second 266, while the smaller z comes from the second corner.
  EXPECT_EQ(post.m_nWord[0], nX0);
  EXPECT_EQ(post.m_nWord[1], nZ1);
  EXPECT_EQ(post.m_nWord[2], nX1);
  EXPECT_EQ(post.m_nWord[3], nZ0);
  // The gate is set up for the battle.
  EXPECT_EQ(pGate->pGroup->fHitPoints, 300.0f);
  EXPECT_EQ(pGate->pGroup->fMaxHitPoints, 300.0f);
  EXPECT_EQ(pGate->pGroup->dwThird, std::bit_cast<uint32_t>(1.0f));
  EXPECT_EQ(pGate->pGroup->nPercent, 0);
  EXPECT_EQ(pGate->pGroup->dwSide, 2u);
  EXPECT_EQ(post.m_dwState, 2u);
  // Kind 1: the post-0 point only (state 0), number kept.
  EXPECT_EQ(base.m_dwWord2, 0u);
  EXPECT_EQ(base.m_Point[0].m_dwState, 0u);
  EXPECT_EQ(base.m_Point[0].m_vPos[0], vAhead[0]);
  EXPECT_EQ(base.m_Point[1].m_dwState, 6u) << "unused";
}

TEST_F(BaseSetupTest, AResumedBattleKeepsTheGates) {
  // With this flag set, setup leaves the gate's life, side and post state alone.
  GetGameModeState().SetFlagBits(kGameModeFlagResume);
  S_BASE base;
  base.m_dwIndex = 5;
  base.m_dwSide = 2;
  S_COLL_PIECE* pGate = Make(kTypeGate, 5, 1);
  pGate->pGroup->fHitPoints = 12.0f;
  ASSERT_TRUE(SetupBaseFromStage(&base, Places(0, 0)));
  EXPECT_EQ(pGate->pGroup->fHitPoints, 12.0f);
  EXPECT_EQ(base.m_Post[0].m_dwState, 0u);
  // 9 is one past the last point and stands for none.
  EXPECT_EQ(base.m_dwWord2, 9u) << "no post-0 point without its state";
  EXPECT_EQ(pGate->pGroup->dwSide, 0u) << "an unset post is not given the side";
  S_BASE none;
  none.m_dwIndex = 6;
  // No object was registered for base 6, so setup fails and leaves the points unused, although a
  // spawn point and a position are on offer.
  EXPECT_FALSE(SetupBaseFromStage(&none, Places(1, 1)));
  EXPECT_EQ(none.m_Point[0].m_dwState, 6u);
}

TEST_F(BaseSetupTest, NinePointsFillInOrderWhileRoomLasts) {
  struct S_CASE {
    uint32_t dwKind, dwSpawns, dwPositions;
    std::vector<uint32_t> adwStates;  // of points 0 to 8
    // Point numbers: the one for post 0, then the pair made last. 9 means that there was no such
    // point or no room for it.
    uint32_t dwPostPoint, adwPair[2];
  };
  // Kind 0 takes 3 spawn points (0 to 2), 2 generated ones (3, 4), the post-0 point (5) and 2
  // positions (6, 7), leaving 8 unused. Kind 2 has 5 spawn points, so the post-0 point moves to 7,
  // the first of the pair gets 8 and the second finds no room. Kinds 1 and 3 have only spawn
  // points and the post-0 point.
  const S_CASE aCases[] = {
      {0, 3, 6, {1, 1, 1, 5, 5, 0, 4, 4, 6}, 5, {6, 7}},
      {2, 5, 6, {1, 1, 1, 1, 1, 5, 5, 0, 3}, 7, {8, 9}},
      {1, 5, 6, {2, 2, 2, 2, 2, 0, 6, 6, 6}, 5, {9, 9}},
      {3, 2, 2, {1, 1, 0, 6, 6, 6, 6, 6, 6}, 2, {9, 9}},
  };
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.dwKind);
    S_BASE base;
    base.m_dwIndex = 9;
    base.m_dwPlaceKind = c.dwKind;
    // The cases share one base number, so its gate is made only once; each case still starts with
    // a fresh S_BASE.
    if (m_pManager->GetUsedEntry(9) == nullptr) Make(kTypeGate, 9, 1);
    ASSERT_TRUE(SetupBaseFromStage(&base, Places(c.dwSpawns, c.dwPositions)));
    for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(base.m_Point[i].m_dwState, c.adwStates[i]) << "point " << i;
    EXPECT_EQ(base.m_dwWord2, c.dwPostPoint);
    EXPECT_EQ(base.m_dwWordPair[0], c.adwPair[0]);
    EXPECT_EQ(base.m_dwWordPair[1], c.adwPair[1]);
    // The positions are copied for each kind, also for those that make no points from them.
    for (uint32_t i = 0; i < c.dwPositions; ++i) EXPECT_EQ(base.m_vPosition[i][0], 2000.0f + static_cast<float>(i));
    if (c.dwKind == 0) {
      EXPECT_EQ(base.m_Point[0].m_vPos[0], 1000.0f);
      EXPECT_EQ(base.m_Point[3].m_vPos[0], 3000.0f);
      // The second position, as point 6 took the first.
      EXPECT_EQ(base.m_Point[7].m_vPos[0], 2001.0f);
    }
  }
}

TEST_F(BaseSetupTest, TheBasePositionIsItsMainBuilding) {
  S_BASE base;
  base.m_dwIndex = 8;
  base.m_dwPlaceKind = 0;
  S_COLL_PIECE* pMain = Make(kTypeMain, 8, 0);
  // Elements 12 to 14 are the translation. The object's own vPosition stays at the origin, so 40
  // and 60 can only have come from the matrix.
  pMain->mWorld.m[12] = 40.0f, pMain->mWorld.m[13] = 1.0f, pMain->mWorld.m[14] = 60.0f;
  // A main building alone is enough to put the entry in use; this base has no gates.
  ASSERT_TRUE(SetupBaseFromStage(&base, Places(0, 0)));
  EXPECT_EQ(base.m_vUnnamed[0], 40.0f);
  EXPECT_EQ(base.m_vUnnamed[2], 60.0f);
  S_BASE fort;
  fort.m_dwIndex = 8;
  fort.m_dwPlaceKind = 4;  // kinds 1 and 4 keep their position
  ASSERT_TRUE(SetupBaseFromStage(&fort, Places(0, 0)));
  EXPECT_EQ(fort.m_vUnnamed[0], 0.0f);
}

}  // namespace stage_base_manager_test
}  // namespace
