// The stage action manager: the counting pass and the lists it sizes, the stage start
// and frame it drives for the base and siege managers, the fragment pool's keys,
// capacity and expiry, the nearest-object query and the spots of placed objects.
#include "stage/managers/stage_action_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <type_traits>
#include <vector>

#include "stage/managers/stage_base_manager.h"
#include "stage/managers/stage_siege_manager.h"
#include "stage/world/opl.h"
#include "stage/world/stage_object.h"
#include "stage/world/stage_scene.h"
#include "tests/stage/stage_fixture.h"

namespace {

using stage_test::StageServicesTest;

// Valid type numbers are 0 to 9. Tests use kTypeCount + 5, which is 15, for an object that has no
// type record.
constexpr uint32_t kTypeCount = 10;

// Keeps an editable placement writer and a list of placed objects. A test changes the writer's
// records, calls Bind to make them take effect, adds objects, and then counts, allocates and
// starts in that order.
class StageActionManagerTest : public StageServicesTest {
 protected:
  void SetUp() override {
    StageServicesTest::SetUp();
    ASSERT_NE(COpl::Create(), nullptr);
    ASSERT_NE(CStageScene::Create(), nullptr);
    ASSERT_NE(CStageActionManager::Create(), nullptr);
    m_Writer.aInstances.push_back(tools::MakeOplInstance(0, {0.0f, 0.0f, 0.0f, 1.0f}));
    m_Writer.aGroups.resize(1);
    m_Writer.aGroups[0].aMembers.push_back(tools::MakeOplMember(0));
    for (uint32_t t = 0; t < kTypeCount; ++t) m_Writer.aParts.push_back(tools::MakeOplPart(t));
    m_Writer.aTypes.resize(kTypeCount);
    Bind();
  }
  // The managers go before the scene and the placement data. The scene's object pointer is cleared
  // first because the vector in this fixture owns that memory.
  void TearDown() override {
    CStageSiegeManager::Destroy();
    CStageBaseManager::Destroy();
    CStageActionManager::Destroy();
    CStageScene::Get()->m_pPlacedObjects = nullptr;  // the test's own objects
    CStageScene::Get()->m_dwPlacedObjectCount = 0;
    CStageScene::Destroy();
    COpl::Destroy();
    StageServicesTest::TearDown();
  }

  // Changes to m_Writer reach COpl only through this call, so each test repeats it after editing
  // types or parts. The built bytes are kept in a member, which keeps them alive for the whole
  // test.
  void Bind() {
    m_File = m_Writer.Build();
    ASSERT_TRUE(COpl::Get()->BindSections(m_File.data(), m_File.size()));
  }

  // An object of the type number (its part has the same number) in a gimmick group.
  S_COLL_PIECE& Add(uint32_t dwType, int32_t nGimmickGroup = -1, uint32_t dwClass = kStageClassFixed) {
    // The object starts zeroed, and its member is the single one of group 0. The returned
    // reference holds only until the next Add, which may reallocate the vector, so callers set
    // further fields at once.
    S_COLL_PIECE object{};
    object.pMember = COpl::Get()->GetGroupMember(0, 0);
    object.dwType = object.dwPart = dwType;
    object.nGimmickGroup = nGimmickGroup;
    object.dwState = dwClass;
    object.vPosition = {0.0f, 0.0f, 0.0f, 1.0f};
    m_aObjects.push_back(object);
    Place();
    return m_aObjects.back();
  }
  // Runs after each append, since growth of the vector can move the objects and the scene holds a
  // raw pointer and a count.
  void Place() {
    CStageScene::Get()->m_pPlacedObjects = m_aObjects.data();
    CStageScene::Get()->m_dwPlacedObjectCount = static_cast<uint32_t>(m_aObjects.size());
  }

  tools::COplWriter m_Writer;
  std::vector<uint8_t> m_File;
  std::vector<S_COLL_PIECE> m_aObjects;
};

// Each case places a single object and compares the complete set of counts with a zeroed
// expectation, so a count that rises by mistake fails as well as one that stays too low.
TEST_F(StageActionManagerTest, TheCountingPassSizesTheListsAndTheOtherManagers) {
  struct S_CASE {
    const char* pszWhat;
    uint32_t dwType;
    int32_t nGroup;
    S_OPL_TYPE type;
    uint32_t dwClass;
    // Up to two counts that become 1 (the rest stay 0).
    uint32_t S_STAGE_OBJECT_COUNTS::*apCount[2];
    uint32_t dwCount[2];
    // Expected lengths of lists A, B, C and D, in that order.
    uint32_t anLists[4];
  };
  using C = S_STAGE_OBJECT_COUNTS;
  // Arguments left out stay 0, which keeps an object out of lists A, B and D; list C depends on
  // the kind and on the object's class.
  auto type = [](int32_t kind, int32_t role, int32_t list1 = 0, int32_t hit = 0, int32_t list4 = 0) {
    S_OPL_TYPE t{};
    t.kind = kind, t.role = role, t.actionList1 = list1, t.hitResponse = hit, t.actionList4 = list4;
    return t;
  };
  // The rows pin the list rules: list A takes actionList1 equal to 1 but not 2, list B a
  // hitResponse of 2, list C kind 17 or a movable object with a non-zero kind, and list D
  // actionList4 of 1. Roles can cancel a count, as type 3 yields ship counts of 5 and 4 with role
  // 0 but none with role 9.
  const S_CASE kCases[] = {
      {"a gate of group 0x42 counts twice", 7, 0x42, type(6, 0), 0, {&C::dwGates, &C::dwDestructibles}, {1, 1}, {0, 0, 0, 0}},
      {"a role-9 ship marks nothing", 3, -1, type(0, 9), 0, {nullptr, nullptr}, {0, 0}, {0, 0, 0, 0}},
      {"a role-8 turret counts nothing", 5, -1, type(0, 8), 0, {nullptr, nullptr}, {0, 0}, {0, 0, 0, 0}},
      {"a ship", 3, -1, type(0, 0), 0, {&C::dwShipCapacity, &C::dwGimmickShips}, {5, 4}, {0, 0, 0, 0}},
      {"the vessel", 4, -1, type(0, 0), 0, {&C::dwVessels, nullptr}, {1, 0}, {0, 0, 0, 0}},
      {"a turret", 5, -1, type(0, 0), 0, {&C::dwTurrets, nullptr}, {1, 0}, {0, 0, 0, 0}},
      {"a cart of 0x4b", 6, 0x4b, type(0, 0), 0, {&C::dwCartsB, nullptr}, {1, 0}, {0, 0, 0, 0}},
      {"a cart of 0x4c", 6, 0x4c, type(0, 0), 0, {nullptr, nullptr}, {0, 0}, {0, 0, 0, 0}},
      {"a hazard", 7, -1, type(0, 5), 0, {&C::dwHazards, nullptr}, {1, 0}, {0, 0, 0, 0}},
      {"a boat", 2, -1, type(0, 0), 0, {&C::dwBoatCapacity, nullptr}, {1, 0}, {0, 0, 0, 0}},
      {"a mover of kind 20", 7, 0x47, type(20, 0), 0, {&C::dwMovers, nullptr}, {1, 0}, {0, 0, 0, 0}},
      {"0x47 of another kind", 7, 0x47, type(19, 0), 0, {nullptr, nullptr}, {0, 0}, {0, 0, 0, 0}},
      {"an appearing object", 7, 0x48, type(0, 0), 0, {&C::dwAppearing, nullptr}, {1, 0}, {0, 0, 0, 0}},
      {"a variant selector", 7, 0x4d, type(0, 0), 0, {&C::dwVariants, nullptr}, {1, 0}, {0, 0, 0, 0}},
      {"0x41 counts nothing", 7, 0x41, type(0, 0), 0, {nullptr, nullptr}, {0, 0}, {0, 0, 0, 0}},
      {"every list", 7, -1, type(17, 0, 1, 2, 1), 0, {nullptr, nullptr}, {0, 0}, {1, 1, 1, 1}},
      {"movable with a kind", 7, -1, type(1, 0), kStageClassMovable, {nullptr, nullptr}, {0, 0}, {0, 0, 1, 0}},
      {"movable without a kind", 7, -1, type(0, 0), kStageClassMovable, {nullptr, nullptr}, {0, 0}, {0, 0, 0, 0}},
      {"first list only at 1", 7, -1, type(0, 0, 2), 0, {nullptr, nullptr}, {0, 0}, {0, 0, 0, 0}},
  };
  for (const S_CASE& c : kCases) {
    SCOPED_TRACE(c.pszWhat);
    // Resets all records, so a type set up by one case cannot add to the counts of the next.
    m_Writer.aTypes.assign(kTypeCount, S_OPL_TYPE{});
    m_Writer.aTypes[c.dwType] = c.type;
    Bind();
    m_aObjects.clear();
    Add(c.dwType, c.nGroup, c.dwClass);
    CStageActionManager* pActions = CStageActionManager::Get();
    pActions->CountObjects();
    const S_STAGE_OBJECT_COUNTS& n = pActions->GetCounts();
    S_STAGE_OBJECT_COUNTS expected{};
    // The member pointers choose which fields of the expectation differ from zero; null entries
    // are skipped.
    for (int k = 0; k < 2; ++k)
      if (c.apCount[k] != nullptr) expected.*c.apCount[k] = c.dwCount[k];
    const S_STAGE_OBJECT_COUNTS& e = expected;
    EXPECT_EQ(n.dwShipCapacity, e.dwShipCapacity);
    EXPECT_EQ(n.dwBoatCapacity, e.dwBoatCapacity);
    EXPECT_EQ(n.dwGates, e.dwGates);
    EXPECT_EQ(n.dwTurrets, e.dwTurrets);
    EXPECT_EQ(n.dwCartsA, e.dwCartsA);
    EXPECT_EQ(n.dwCartsB, e.dwCartsB);
    EXPECT_EQ(n.dwHazards, e.dwHazards);
    EXPECT_EQ(n.dwDestructibles, e.dwDestructibles);
    EXPECT_EQ(n.dwAppearing, e.dwAppearing);
    EXPECT_EQ(n.dwMovers, e.dwMovers);
    EXPECT_EQ(n.dwVariants, e.dwVariants);
    EXPECT_EQ(n.dwGimmickShips, e.dwGimmickShips);
    EXPECT_EQ(n.dwVessels, e.dwVessels);
    EXPECT_EQ(pActions->m_nListA, c.anLists[0]);
    EXPECT_EQ(pActions->m_nListB, c.anLists[1]);
    EXPECT_EQ(pActions->m_nListC, c.anLists[2]);
    EXPECT_EQ(pActions->m_nListD, c.anLists[3]);
  }
}

// Five objects are placed, and the lists must hold them in placement order. Type 1 belongs to both
// list A and list B, so objects 0 and 3 appear in each.
TEST_F(StageActionManagerTest, TheStageStartFillsTheListsItCounted) {
  m_Writer.aTypes[1] = S_OPL_TYPE{};
  m_Writer.aTypes[1].actionList1 = 1;
  m_Writer.aTypes[1].hitResponse = 1;
  m_Writer.aTypes[2].kind = 17;
  m_Writer.aTypes[3].actionList4 = 1;
  Bind();
  Add(1);
  Add(2);
  Add(3);
  Add(1);
  Add(kTypeCount + 5);  // no type record: in no list
  CStageActionManager* pActions = CStageActionManager::Get();
  // The count fixes the list sizes that AllocateLists uses, so it has to come first; StartStage
  // then fills them.
  pActions->CountObjects();
  ASSERT_TRUE(pActions->AllocateLists());
  EXPECT_EQ(pActions->m_nPieceCapacity, 100);
  pActions->StartStage();
  ASSERT_EQ(pActions->m_nListA, 2u);
  EXPECT_EQ(pActions->m_ppListA[0], &m_aObjects[0]);
  EXPECT_EQ(pActions->m_ppListA[1], &m_aObjects[3]);
  ASSERT_EQ(pActions->m_nListB, 2u);
  ASSERT_EQ(pActions->m_nListC, 1u);
  EXPECT_EQ(pActions->m_ppListC[0], &m_aObjects[1]);
  ASSERT_EQ(pActions->m_nListD, 1u);
  EXPECT_EQ(pActions->m_ppListD[0], &m_aObjects[2]);

  // An object that became movable after the count is left out, not written past the
  // list.
  m_aObjects[0].dwState = kStageClassMovable;
  // A movable object needs a non-zero kind to qualify for list C. Object 3 shares this type but is
  // still fixed, so two objects now qualify for a list that was sized for one.
  m_Writer.aTypes[1].kind = 1;
  Bind();
  pActions->StartStage();
  EXPECT_EQ(pActions->m_nListC, 1u);

  // The start raises the flag and the first Update lowers it, so a frame can tell whether it
  // directly follows a start.
  EXPECT_EQ(pActions->m_bFirstFrame, 1);
  pActions->Update();
  EXPECT_EQ(pActions->m_bFirstFrame, 0);
  pActions->Release();
  EXPECT_EQ(pActions->m_ppListA, nullptr);
  EXPECT_EQ(pActions->m_nListA, 0u);
  EXPECT_EQ(pActions->m_pPieces, nullptr);
}

// The managers that act on placed objects share the action base.
static_assert(std::is_base_of_v<CStageAction, CStageBaseManager> && std::is_base_of_v<CStageAction, CStageSiegeManager>);

// One set of objects feeds both managers, told apart by gimmick group: 3 is a base and 32 a siege
// object. Type 2 is used in both and ends up as a gate in one and as a main part in the other.
TEST_F(StageActionManagerTest, TheStageStartFillsTheBaseAndSiegeManagersAndTheFrameRunsTheSiegeStep) {
  m_Writer.aTypes[1].kind = kStageKindBaseMain;
  m_Writer.aTypes[2].kind = 1;  // a gate, and a siege object's main part
  m_Writer.aTypes[2].hitResponse = 1;
  m_Writer.aTypes[3].kind = 22;  // bears the owner's side
  m_Writer.aTypes[4].startState = 4;
  m_Writer.aTypes[4].siegeRole = 1;
  // The action number belongs to the part, not the type, so an object without a type record can
  // still carry it through dwPart.
  m_Writer.aParts[6].nActionNumber = 5;
  Bind();
  ASSERT_NE(CStageBaseManager::Create(), nullptr);
  ASSERT_NE(CStageSiegeManager::Create(), nullptr);
  Add(1, 3);                           // 0: base 3's main building
  Add(2, 3).nGimmickIndex = 2;         // 1: its gate 2
  Add(3, 3);                           // 2: its side object
  Add(2, 32).nGimmickIndex = 1;        // 3: siege object 32's main part
  Add(4, 32).nGimmickIndex = 3;        // 4: part 3's start-state-4 stage
  Add(kTypeCount + 5, 3).dwPart = 6;   // 5: no type record, but a stage-action number
  // Created after the last Add and never resized, so the group pointers stored in the objects stay
  // valid. One state per object lets the test damage object 4 alone.
  std::vector<S_STAGE_GROUP_STATE> aGroups(m_aObjects.size());
  for (size_t i = 0; i < m_aObjects.size(); ++i) {
    aGroups[i].fHitPoints = aGroups[i].fMaxHitPoints = 100.0f;
    aGroups[i].nPercent = 100;
    m_aObjects[i].pGroup = &aGroups[i];
    m_aObjects[i].dwKind = kStageKindStanding;
  }

  // Both managers already exist here, so this call can count the objects and allocate for them.
  // Two type 2 objects give list B its length of 2.
  ASSERT_TRUE(AllocateStageManagers());
  CStageActionManager* pActions = CStageActionManager::Get();
  EXPECT_EQ(pActions->m_nListB, 2u) << "counted before the lists were allocated";
  CStageBaseManager* pBases = CStageBaseManager::Get();
  CStageSiegeManager* pSieges = CStageSiegeManager::Get();
  ASSERT_NE(pBases->m_pEntries, nullptr);
  ASSERT_NE(pSieges->m_pObjects, nullptr);
  EXPECT_EQ(pBases->GetUsedEntry(3), nullptr) << "nothing registered before the stage start";

  pActions->StartStage();
  ASSERT_EQ(pActions->m_nListB, 2u);
  const S_STAGE_BASE_ENTRY* pEntry = pBases->GetUsedEntry(3);
  ASSERT_NE(pEntry, nullptr);
  EXPECT_EQ(pEntry->m_pMainObject, &m_aObjects[0]);
  EXPECT_EQ(pEntry->m_nGateCount, 1u);
  // The gate was tagged with gimmick index 2 and is looked up with 1, while siege part 1 below is
  // looked up with its own tag.
  EXPECT_EQ(pBases->GetGate(3, 1), &m_aObjects[1]);
  ASSERT_EQ(pEntry->m_nSideObjectCount, 1u);
  EXPECT_EQ(pEntry->m_apSideObjects[0], &m_aObjects[2]);
  ASSERT_EQ(pEntry->m_nPartCount, 1u) << "an object without a type record is still offered";
  EXPECT_EQ(pEntry->m_apParts[0], &m_aObjects[5]);
  EXPECT_EQ(pSieges->GetPart(32, 1), &m_aObjects[3]);
  EXPECT_EQ(pSieges->GetPartSlot(32, 3, 1), &m_aObjects[4]);
  EXPECT_EQ(pSieges->GetRecord(33), nullptr);

  // Below 34 % the start-state-4 stage is removed by the frame, from 34 % shown again.
  aGroups[4].nPercent = 20;
  // Only nPercent was changed and the hit points are still 100, so the outcome follows the
  // percentage: 20 is below 34, and the object is removed with damage state 2.
  pActions->Update();
  EXPECT_EQ(m_aObjects[4].dwKind, kStageKindRemoved);
  EXPECT_EQ(m_aObjects[4].dwDamageState, 2u);
  EXPECT_EQ(m_aObjects[3].dwKind, kStageKindStanding) << "the main part has no stages";
  // The change is reversible: at 50 percent the next frame makes the object stand again with
  // damage state 0.
  aGroups[4].nPercent = 50;
  pActions->Update();
  EXPECT_EQ(m_aObjects[4].dwKind, kStageKindStanding);
  EXPECT_EQ(m_aObjects[4].dwDamageState, 0u);
}

// FindPieceKey gives 1 when the key is held, 0 when it is not held but a slot is free, and 2 when
// it is not held and no slot is free. Before the pool exists the answer is 2 as well.
TEST_F(StageActionManagerTest, TheFragmentPoolKeysItsSlots) {
  CStageActionManager* pActions = CStageActionManager::Get();
  const S_VECTOR4 vBoxMin{-10, -10, -10, 1}, vBoxMax{10, 10, 10, 1};
  EXPECT_FALSE(pActions->AddPiece(1, 0, {}, vBoxMin, vBoxMax, {}, {})) << "no pool yet";
  EXPECT_EQ(pActions->FindPieceKey(1), 2);
  ASSERT_TRUE(pActions->InitPieces());
  EXPECT_EQ(pActions->FindPieceKey(1), 0);
  // Fills the 100 slots with keys 0 to 9, ten fragments each. The last, i = 99, has the key pair 9
  // and 9 and lies at x = 9900.
  for (uint32_t i = 0; i < 100; ++i) {
    ASSERT_TRUE(pActions->AddPiece(i / 10, i % 10, {100.0f * i, 50.0f, -300.0f, 1.0f}, vBoxMin, vBoxMax, {}, {}));
  }
  EXPECT_EQ(pActions->m_nPieceCount, 100);
  EXPECT_FALSE(pActions->AddPiece(20, 0, {}, vBoxMin, vBoxMax, {}, {})) << "a full pool refuses";
  EXPECT_EQ(pActions->FindPieceKey(3), 1);
  EXPECT_EQ(pActions->FindPieceKey(20), 2) << "not held, nothing free";

  // The last fragment of a full pool is found like any other, in world units.
  S_VECTOR4 vPosition{}, vAngles{1, 1, 1, 1};
  ASSERT_TRUE(pActions->GetPieceFrame(9, 9, &vPosition, &vAngles));
  // The tolerance is wider for x because neighbouring floats near 9900 are already about 0.001
  // apart.
  EXPECT_NEAR(vPosition.x, 9900.0f, 1e-2f);
  EXPECT_NEAR(vPosition.y, 50.0f, 1e-4f);
  EXPECT_NEAR(vPosition.z, -300.0f, 1e-4f);
  EXPECT_EQ(vAngles.x, 0.0f);
  EXPECT_FALSE(pActions->GetPieceFrame(9, 10, &vPosition, &vAngles));

  // Key 3 was added for i = 30 to 39, so slots 30 to 39 become free and 90 fragments remain. The
  // next fragment added therefore lands in slot 30.
  pActions->ReleasePiecesOf(3);
  EXPECT_EQ(pActions->m_nPieceCount, 90);
  EXPECT_FALSE(pActions->HoldsPieceOf(3));
  EXPECT_EQ(pActions->FindPieceKey(20), 0);
  ASSERT_TRUE(pActions->AddPiece(20, 4, {}, vBoxMin, vBoxMax, {}, {}));
  EXPECT_EQ(pActions->m_pPieceKeys[30].dwKey1, 20u) << "the first free slot";
  pActions->ClearPieces();
  EXPECT_EQ(pActions->m_nPieceCount, 0);
  EXPECT_EQ(pActions->FindPieceKey(20), 0);
}

TEST_F(StageActionManagerTest, FragmentsFlyAgeAndExpireAfterTwoSeconds) {
  CStageActionManager* pActions = CStageActionManager::Get();
  // Allocating the lists also prepares the fragment pool, so no separate InitPieces call is needed
  // before AddPiece.
  ASSERT_TRUE(pActions->AllocateLists());
  ASSERT_TRUE(pActions->AddPiece(4, 0, {0, 1000, 0, 1}, {-10, -10, -10, 1}, {10, 10, 10, 1}, {1.0f, 0, 0, 0}, {}));
  // Sixty frames make one second. The limits below are looser than free flight, which would give a
  // fall of about 490 units and a drift of about 100.
  for (int i = 0; i < 60; ++i) pActions->Update();
  S_VECTOR4 vPosition{}, vAngles{};
  ASSERT_TRUE(pActions->GetPieceFrame(4, 0, &vPosition, &vAngles));
  EXPECT_LT(vPosition.y, 1000.0f - 300.0f) << "falls about 4.9 m in a second";
  EXPECT_GT(vPosition.x, 50.0f) << "carried along x";
  for (int i = 0; i < 59; ++i) pActions->Update();
  EXPECT_TRUE(pActions->HoldsPieceOf(4)) << "119 frames";
  // Two frames are run before the check, so the fragment may expire on frame 120 or 121; rounding
  // in the summed age cannot fail the test.
  pActions->Update();
  pActions->Update();
  EXPECT_FALSE(pActions->HoldsPieceOf(4));
  EXPECT_EQ(pActions->m_nPieceCount, 0);
}

// Seen from the origin, objects 1 and 2 are both 60 away in x and z, and the earlier one wins the
// tie.
TEST_F(StageActionManagerTest, FindNearestObjectLooksAtTheFirstListInXAndZ) {
  m_Writer.aTypes[1].actionList1 = 1;
  Bind();
  Add(1).vPosition = {100, 0, 0, 1};
  Add(1).vPosition = {0, 5000, 60, 1};  // height ignored: nearest
  Add(1).vPosition = {-60, 0, 0, 1};    // as near, later
  Add(1).vPosition = {10, 0, 10, 1};
  // At about 14 units this object would be the nearest of the list, so the search has to pass over
  // removed objects to find object 1.
  m_aObjects.back().dwKind = kStageKindRemoved;
  Add(2).vPosition = {0, 0, 0, 1};  // not in the list
  CStageActionManager* pActions = CStageActionManager::Get();
  pActions->CountObjects();
  ASSERT_TRUE(pActions->AllocateLists());
  pActions->StartStage();
  S_COLL_PIECE* pFound = nullptr;
  EXPECT_FALSE(pActions->FindNearestObject({0, 0, 0, 1}, &pFound, 0.0f)) << "range 0 finds none";
  EXPECT_FALSE(pActions->FindNearestObject({0, 0, 0, 1}, &pFound, 60.0f)) << "strictly nearer";
  // The limit itself is excluded, so objects at exactly 60 are found only once the range exceeds
  // 60.
  ASSERT_TRUE(pActions->FindNearestObject({0, 0, 0, 1}, &pFound, 60.5f));
  EXPECT_EQ(pFound, &m_aObjects[1]);
  // From x = 90, object 0 is 10 away while object 1 is about 108 away, so the answer follows the
  // query point and not the list order alone.
  ASSERT_TRUE(pActions->FindNearestObject({90, 0, 0, 1}, &pFound, 1000.0f));
  EXPECT_EQ(pFound, &m_aObjects[0]);
}

TEST_F(StageActionManagerTest, SpotsAndActionNumbersOfPlacedObjects) {
  S_OPL_PART& part = m_Writer.aParts[1];
  // Point 12 is the position of the first spot in the object's space, and point 13 is the angle
  // offset that goes with it.
  part.avPoint[12] = {10, 0, 0, 1};
  part.avPoint[13] = {0.1f, 0.2f, 0.3f, 0};
  part.vSecondSpotPosition = {0, 0, 20, 1};
  part.vSecondSpotRotation = {0, 1, 0, 0};
  part.nActionNumber = 7;
  Bind();
  S_COLL_PIECE& object = Add(1);
  // Turned a quarter about y and moved to (100, 0, 200).
  object.vBaseRotation = {0, static_cast<float>(std::numbers::pi / 2), 0, 5};
  // The two rotations differ, in w too, so the checks below show which of them each spot's angles
  // are built on.
  object.vAnimRotation = {0.5f, 0, 0, 6};
  const S_VECTOR4 vPosition{100, 0, 200, 1};
  ComposeRotateTranslate(&object.mWorld, &object.vBaseRotation, &vPosition);

  S_VECTOR4 p{}, a{};
  ASSERT_TRUE(GetObjectSpotA(&object, &p, &a));
  // The quarter turn takes local +x to -z, so (10, 0, 0) becomes (0, 0, -10) and the spot lies at
  // (100, 0, 190). Its angles add the offset to the base rotation, whose w of 5 is kept.
  EXPECT_NEAR(p.x, 100.0f, 1e-3f);
  EXPECT_NEAR(p.z, 190.0f, 1e-3f);
  EXPECT_NEAR(a.y, std::numbers::pi / 2 + 0.2, 1e-5);
  EXPECT_EQ(a.w, 5.0f);
  ASSERT_TRUE(GetObjectSpotB(&object, &p, &a));
  // Local +z turns to +x, so (0, 0, 20) ends at (120, 0, 200). The angles here start from the
  // animation rotation: 0.5 about x from it, and 1 about y from the part.
  EXPECT_NEAR(p.x, 120.0f, 1e-3f);
  EXPECT_NEAR(p.z, 200.0f, 1e-3f);
  EXPECT_NEAR(a.x, 0.5f, 1e-6f);
  EXPECT_NEAR(a.y, 1.0f, 1e-6f);
  EXPECT_EQ(GetObjectActionNumber(&object), 7);

  // A part number past the end makes the spot query return false and the action number fall back
  // to 0.
  object.dwPart = 999;  // outside the parts
  EXPECT_FALSE(GetObjectSpotA(&object, &p, &a));
  EXPECT_EQ(GetObjectActionNumber(&object), 0);
  // The valid part number is restored, so the failures below come from the null member alone.
  object.dwPart = 1;
  object.pMember = nullptr;
  EXPECT_FALSE(GetObjectSpotB(&object, &p, &a));
  EXPECT_EQ(GetObjectActionNumber(&object), 0);
}

}  // namespace
