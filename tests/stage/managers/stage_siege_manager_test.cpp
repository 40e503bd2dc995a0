// The siege manager: where each part's slots lie, which placed objects it takes, how
// the frame shows and removes a part's stages by percentage, the setters' rules and
// which part a position finds first.
#include "stage/managers/stage_siege_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <vector>

#include "battle/services/battle_stage_services.h"
#include "stage/battle_stage_services_impl.h"
#include "stage/managers/stage_base_manager.h"
#include "stage/world/opl.h"
#include "stage/world/register_pieces_manager.h"
#include "tests/stage/stage_fixture.h"

namespace {
// A namespace of its own: its file-local names are also its unity batch neighbours'.
namespace stage_siege_manager_test {

using stage_test::StageServicesTest;

// One recorded call of the siege effect. The setter test reads nOld and nNew as the percentage
// before and after the change.
struct S_SIEGE_EFFECT {
  const S_COLL_PIECE* pObject;
  int32_t nOld, nNew;
};

class CSiegeEffects : public stage_test::CRecordingEffects {
 public:
  // Records the call in arrival order, so a test can check both what was played and that nothing
  // was played when a setter left the percentage alone.
  void PlaySiegeStageEffect(const S_COLL_PIECE* pObject, int32_t nOld, int32_t nNew) override {
    aSiege.push_back({pObject, nOld, nNew});
  }
  std::vector<S_SIEGE_EFFECT> aSiege;
};

// Type t = 10 * start state + siege role (start states 0 to 6, roles 0 to 6); type 70
// is a gate (kind 1), the main part's type.
constexpr uint32_t TypeOf(int32_t nStartState, int32_t nRole) {
  // Roles stay below 10, so no two pairs share a type: start state 4 with role 2 gives 42. The
  // largest is 66, which keeps type 70 free for the gate.
  return static_cast<uint32_t>(10 * nStartState + nRole);
}
constexpr uint32_t kTypeMain = 70;

class StageSiegeManagerTest : public StageServicesTest {
 protected:
  void SetUp() override {
    StageServicesTest::SetUp();
    RegisterBattleEffectServices(&m_SiegeEffects);
    tools::COplWriter writer;
    // The one instance stands at x = 100, turned a quarter about y; its group adds an offset of
    // (10, 5, 0) and angles of its own. The pose test combines both, so changing these numbers
    // changes what it expects.
    writer.aInstances.push_back(tools::MakeOplInstance(0, {100.0f, 0.0f, 0.0f, 1.0f}));
    writer.aInstances.back().vRotation = {0.0f, static_cast<float>(std::numbers::pi / 2), 0.0f, 0.0f};
    writer.aGroups.resize(1);
    writer.aGroups[0].vPosition = {10.0f, 5.0f, 0.0f, 1.0f};
    writer.aGroups[0].vRotation = {0.0f, 0.25f, 0.0f, 0.5f};
    writer.aGroups[0].aMembers.push_back(tools::MakeOplMember(0));
    // Types are addressed by number, so the table needs 71 entries to reach type 70. Numbers that
    // TypeOf does not produce, such as 7 to 9, keep the default entry.
    writer.aTypes.resize(kTypeMain + 1);
    for (int32_t s = 0; s <= 6; ++s)
      for (int32_t r = 0; r <= 6; ++r) {
        writer.aTypes[TypeOf(s, r)].startState = s;
        writer.aTypes[TypeOf(s, r)].siegeRole = r;
      }
    writer.aTypes[kTypeMain].kind = 1, writer.aTypes[kTypeMain].hitResponse = 1;
    // One part per type, in type order, so part t belongs to type t. Make depends on this when it
    // gives dwPart and dwType the same number.
    for (uint32_t t = 0; t <= kTypeMain; ++t) writer.aParts.push_back(tools::MakeOplPart(t));
    // Part 5 has two mount points; point 4 (the second's position) and 8 (its angles).
    writer.aParts[5].nMountCount = 2;
    writer.aParts[5].avPoint[4] = {1.0f, 2.0f, 3.0f, 1.0f};
    writer.aParts[5].avPoint[8] = {0.0f, 0.5f, 0.0f, 0.0f};
    // The bytes are held in a member, so they outlive the binding made from them for the length of
    // each test.
    m_File = writer.Build();
    ASSERT_NE(COpl::Create(), nullptr);
    ASSERT_TRUE(COpl::Get()->BindSections(m_File.data(), m_File.size()));
    ASSERT_NE(CRegisterPiecesManager::Create(), nullptr);
    m_pManager = CStageSiegeManager::Create();
    ASSERT_NE(m_pManager, nullptr);
    ASSERT_TRUE(m_pManager->AllocateObjects());
    // Make hands out pointers into both vectors, and the manager and the objects hold such
    // pointers too. Growing past the reserved 256 would move the elements and leave them all
    // dangling, so no test may make more objects than that.
    m_aObjects.reserve(256);
    m_aGroups.reserve(256);
  }
  void TearDown() override {
    // The last test destroys the manager itself before this runs, so Destroy is also called here
    // when there is no manager left.
    CStageSiegeManager::Destroy();
    CRegisterPiecesManager::Destroy();
    COpl::Destroy();
    StageServicesTest::TearDown();
  }

  // A registered object of the type tagged object n, part p, at (x, 0, z) with a box of
  // half-size 5, value 100, percentage 50.
  S_COLL_PIECE* Make(uint32_t dwType, int32_t n, int32_t p, float x = 0.0f, float z = 0.0f) {
    m_aGroups.push_back(S_STAGE_GROUP_STATE{});
    S_STAGE_GROUP_STATE* pGroup = &m_aGroups.back();
    pGroup->fHitPoints = pGroup->fMaxHitPoints = 100.0f;
    pGroup->nPercent = 50;
    m_aObjects.push_back(S_COLL_PIECE{});
    S_COLL_PIECE* pObject = &m_aObjects.back();
    pObject->pInstance = COpl::Get()->GetInstance(0);
    pObject->pMember = COpl::Get()->GetGroupMember(0, 0);
    pObject->dwType = pObject->dwPart = dwType;
    pObject->pGroup = pGroup;
    // The object number and part number must be set before RegisterObject below, since they decide
    // which slot the object is offered to.
    pObject->nGimmickGroup = n;
    pObject->nGimmickIndex = p;
    pObject->vPosition = {x, 0.0f, z, 1.0f};
    pObject->vAltPosition = {0.0f, 0.0f, 0.0f, 1.0f};
    pObject->vModelMin = pObject->vLocalMin = {-5.0f, -5.0f, -5.0f, 1.0f};
    pObject->vModelMax = pObject->vLocalMax = {5.0f, 5.0f, 5.0f, 1.0f};
    // Kind, transform and world box are worked out before the object is registered. The box
    // follows the position: x = 2 with half-size 5 spans -3 to 7, which the position test relies
    // on.
    ClassifyStageObject(pObject);
    UpdateMovingObjectTransform(pObject);
    UpdateStageObjectCollisionBounds(pObject);
    m_pManager->RegisterObject(pObject);
    return pObject;
  }

  CSiegeEffects m_SiegeEffects;
  std::vector<uint8_t> m_File;
  std::vector<S_STAGE_GROUP_STATE> m_aGroups;
  std::vector<S_COLL_PIECE> m_aObjects;
  CStageSiegeManager* m_pManager = nullptr;
};

TEST(SiegePartWordTest, EveryPartSlotHasItsOwnWord) {
  struct S_ROW {
    uint32_t dwPart, dwSlot;
    int32_t nWord;
  };
  // The rows take the first and last parts of each run and the slot just past a part's end. A part
  // number outside 1 to 52, or a slot the part does not have, gives -1.
  const S_ROW aRows[] = {
      {1, 0, 0},   {1, 1, -1},  {2, 0, 1},   {2, 2, 3},    {2, 3, -1},   {3, 0, 5},   {3, 2, 7},
      {12, 0, 32}, {12, 2, 34}, {13, 0, 36}, {13, 1, -1},  {22, 0, 45},  {23, 0, 47}, {42, 0, 66},
      {43, 0, 68}, {43, 3, 71}, {52, 0, 104}, {52, 3, 107}, {52, 4, -1}, {0, 0, -1},  {53, 0, -1},
  };
  for (const S_ROW& row : aRows)
    EXPECT_EQ(GetSiegePartWord(row.dwPart, row.dwSlot), row.nWord) << row.dwPart << "/" << row.dwSlot;

  // Over all parts the slots fill words 0 to 107 exactly once, leaving the four count
  // words free.
  std::set<int32_t> words;
  uint32_t dwSlots = 0;
  // dwSlots counts in the inner loop's step, so it adds up over all parts while k starts again for
  // each one.
  for (uint32_t p = 1; p <= 52; ++p)
    for (uint32_t k = 0; k < GetSiegePartSlotCount(p); ++k, ++dwSlots) {
      const int32_t w = GetSiegePartWord(p, k);
      ASSERT_GE(w, 0);
      ASSERT_LT(w, 108);
      // The insert reports false for a word that is already in the set, which is how two slots
      // sharing a word would show up.
      EXPECT_TRUE(words.insert(w).second) << "word " << w << " twice";
    }
  // Part 1 has 1 slot, part 2 has 3, parts 3 to 12 have 3 each, 13 to 42 have 1 each and 43 to 52
  // have 4 each: 1 + 3 + 30 + 30 + 40 = 104. With the four free words that makes 108.
  EXPECT_EQ(dwSlots, 104u);
  for (int32_t w : {4, 35, 46, 67}) EXPECT_EQ(words.count(w), 0u) << w;
}

TEST_F(StageSiegeManagerTest, PartsAreTakenByRoleAndStartState) {
  EXPECT_EQ(m_pManager->GetRecord(33), nullptr) << "nothing registered yet";
  S_COLL_PIECE* pMain = Make(kTypeMain, 33, 1);
  // In a part with several slots the slot is the start state less 3, so start state 4 lands in
  // slot 1. Part 3 below fills slots 0 and 2 the same way and leaves slot 1 empty.
  S_COLL_PIECE* p2 = Make(TypeOf(4, 2), 33, 2);
  S_COLL_PIECE* p3a = Make(TypeOf(3, 1), 33, 3);
  S_COLL_PIECE* p3b = Make(TypeOf(5, 1), 33, 3);
  Make(TypeOf(6, 1), 33, 3);  // start state 6 has no slot in parts 3 to 12
  Make(TypeOf(3, 2), 33, 4);  // wrong role
  S_COLL_PIECE* p13 = Make(TypeOf(0, 4), 33, 13);
  S_COLL_PIECE* p23 = Make(TypeOf(0, 6), 33, 23);
  S_COLL_PIECE* p43 = Make(TypeOf(6, 5), 33, 43);
  // This object is what the count of group 4 rests on: part 43 was filled with start state 6 only,
  // while this one has start state 3.
  Make(TypeOf(3, 5), 33, 44);
  Make(TypeOf(0, 0), 33, 1);      // the main part must be a gate
  Make(TypeOf(3, 1), 33, 53);     // no such part
  Make(TypeOf(3, 1), 35, 3);      // no such object
  Make(kTypeMain, 31, 1);

  EXPECT_EQ(m_pManager->GetPartSlot(33, 1, 0), pMain);
  EXPECT_EQ(m_pManager->GetPartSlot(33, 2, 1), p2);
  // GetPart looks at slot 0 alone, so a part whose only object sits in a later slot counts as
  // absent here, although GetPartSlot finds it.
  EXPECT_EQ(m_pManager->GetPart(33, 2), nullptr) << "part 2 of start state 4 has no state-3 slot";
  EXPECT_EQ(m_pManager->GetPartSlot(33, 3, 0), p3a);
  EXPECT_EQ(m_pManager->GetPartSlot(33, 3, 2), p3b);
  EXPECT_EQ(m_pManager->GetPartSlot(33, 3, 1), nullptr);
  EXPECT_EQ(m_pManager->GetPart(33, 4), nullptr);
  EXPECT_EQ(m_pManager->GetPart(33, 13), p13);
  EXPECT_EQ(m_pManager->GetPart(33, 23), p23);
  EXPECT_EQ(m_pManager->GetPartSlot(33, 43, 3), p43);
  EXPECT_EQ(m_pManager->GetGroupCount(33, 1), 1u);
  EXPECT_EQ(m_pManager->GetGroupCount(33, 2), 1u);
  EXPECT_EQ(m_pManager->GetGroupCount(33, 3), 1u) << "only start state 3 counts";
  // Two parts of this group are filled, 43 and 44, yet the count is 1, because the start state 6
  // object in part 43 is left out.
  EXPECT_EQ(m_pManager->GetGroupCount(33, 4), 1u);
  EXPECT_EQ(m_pManager->GetRecord(32), nullptr);
  EXPECT_EQ(m_pManager->GetRecord(34), nullptr);
  EXPECT_EQ(m_pManager->GetRecord(35), nullptr);
}

TEST_F(StageSiegeManagerTest, TheFrameShowsEachStageInTurn) {
  struct S_ROW {
    int32_t nStartState, nRole, nPercent;
    float fValue;
    uint32_t dwKindBefore;
    uint32_t dwKind, dwDamage;
  };
  constexpr uint32_t kShown = kStageKindStanding, kGone = kStageKindRemoved, kSwing = kStageKindSwinging;
  // Where a row expects a change, the kind before differs from the kind after, so Update must
  // really write it. Removal by a low percentage also sets damage state 2, while removal at 100 %
  // or by a value below 1 leaves it at 0.
  const S_ROW aRows[] = {
      // start state 3: removed below 1 %, shown while standing elsewhere to 99 %
      {3, 1, 0, 100.0f, kShown, kGone, 2},
      {3, 1, 1, 100.0f, kGone, kShown, 0},
      {3, 1, 50, 100.0f, kSwing, kShown, 0},
      {3, 1, 100, 100.0f, kShown, kGone, 0},
      {3, 5, 100, 100.0f, kShown, kShown, 0},
      {3, 1, 0, 0.5f, kShown, kShown, 0},  // a spent start-state-3 part stays
      // start state 4: from 34 %
      {4, 1, 33, 100.0f, kShown, kGone, 2},
      {4, 1, 34, 100.0f, kGone, kShown, 0},
      {4, 1, 100, 100.0f, kShown, kGone, 0},
      {4, 5, 100, 100.0f, kShown, kShown, 0},
      {4, 1, 50, 0.5f, kShown, kGone, 0},
      // start state 5: from 67 %
      {5, 1, 66, 100.0f, kShown, kGone, 2},
      {5, 1, 67, 100.0f, kGone, kShown, 0},
      {5, 1, 100, 100.0f, kShown, kGone, 0},
      // start state 6: only at 100 %
      {6, 5, 99, 100.0f, kShown, kGone, 2},
      {6, 5, 100, 100.0f, kGone, kShown, 0},
      // other start states are left alone
      {0, 4, 0, 100.0f, kShown, kShown, 0},
  };
  for (const S_ROW& row : aRows) {
    // Part 43 takes every start state 3 to 6 (role 5); part 3 takes 3 to 5 (role 1);
    // part 13 any (role 4).
    const int32_t nPart = row.nRole == 5 ? 43 : row.nRole == 4 ? 13 : 3;
    S_COLL_PIECE* p = Make(TypeOf(row.nStartState, row.nRole), 32, nPart);
    // Confirms that this row's object holds the slot before its result is read. Start state 0
    // would give a negative slot, so it is raised to 0, the one slot of part 13.
    ASSERT_EQ(m_pManager->GetPartSlot(32, static_cast<uint32_t>(nPart),
                                      static_cast<uint32_t>(std::max(row.nStartState - 3, 0))),
              p);
    // Written after Make, because classifying the object there may have set a kind of its own.
    p->dwKind = row.dwKindBefore;
    p->pGroup->nPercent = row.nPercent;
    p->pGroup->fHitPoints = row.fValue;
    m_pManager->Update();
    EXPECT_EQ(p->dwKind, row.dwKind) << "state " << row.nStartState << " role " << row.nRole << " at "
                                     << row.nPercent << "% value " << row.fValue;
    EXPECT_EQ(p->dwDamageState, row.dwDamage) << "state " << row.nStartState << " at " << row.nPercent << "%";
    p->nGimmickGroup = -1;  // the next row's object takes the slot
  }
}

TEST_F(StageSiegeManagerTest, SettersKeepNegativeValuesAndPlayTheirEffect) {
  S_COLL_PIECE* pMain = Make(kTypeMain, 34, 1);
  S_COLL_PIECE* p = Make(TypeOf(3, 1), 34, 5);
  // The percentage: -1 changes nothing, plays nothing and still answers.
  EXPECT_TRUE(m_pManager->SetPartPercent(34, 5, -1));
  EXPECT_EQ(p->pGroup->nPercent, 50);
  EXPECT_TRUE(m_SiegeEffects.aSiege.empty());
  EXPECT_TRUE(m_pManager->SetPartPercent(34, 5, 80));
  EXPECT_EQ(p->pGroup->nPercent, 80);
  ASSERT_EQ(m_SiegeEffects.aSiege.size(), 1u);
  EXPECT_EQ(m_SiegeEffects.aSiege[0].pObject, p);
  EXPECT_EQ(m_SiegeEffects.aSiege[0].nOld, 50);
  EXPECT_EQ(m_SiegeEffects.aSiege[0].nNew, 80);
  EXPECT_FALSE(m_pManager->SetPartPercent(34, 6, 10)) << "empty part";

  // The negative maximum leaves 100 in place and the value becomes 40. The percentage set to 80
  // above is not kept: it reads 0 after this call, although the third number is negative too.
  ASSERT_TRUE(m_pManager->SetPartValues(34, 5, -1.0f, 40.0f, -1.0f, 2));
  float f = 0.0f;
  // Starts at -1 so that the expected 0 must come from the getter.
  int32_t n = -1;
  ASSERT_TRUE(m_pManager->GetPartMax(34, 5, &f));
  EXPECT_EQ(f, 100.0f);
  ASSERT_TRUE(m_pManager->GetPartValue(34, 5, &f));
  EXPECT_EQ(f, 40.0f);
  ASSERT_TRUE(m_pManager->GetPartPercent(34, 5, &n));
  EXPECT_EQ(n, 0);
  EXPECT_EQ(p->pGroup->dwSide, 2u);
  EXPECT_TRUE(m_pManager->SetPartValue(34, 5, -3.0f));
  ASSERT_TRUE(m_pManager->GetPartValue(34, 5, &f));
  EXPECT_EQ(f, 40.0f);
  EXPECT_TRUE(m_pManager->SetPartSide(34, 5, 1));
  EXPECT_EQ(p->pGroup->dwSide, 1u);

  // The main part moves only while its value is at least 1.
  ASSERT_TRUE(m_pManager->SetObjectValues(34, 300.0f, 0.5f, 1.0f, 0));
  EXPECT_FALSE(m_pManager->StartObjectMotionBack(34));
  EXPECT_EQ(pMain->dwMotionState, kStageMotionClosed);
  ASSERT_TRUE(m_pManager->SetObjectValues(34, -1.0f, 1.0f, -1.0f, 0));
  EXPECT_EQ(pMain->pGroup->fMaxHitPoints, 300.0f);
  EXPECT_TRUE(m_pManager->StartObjectMotionBack(34));
  EXPECT_EQ(pMain->dwMotionState, kStageMotionOpening);
}

TEST_F(StageSiegeManagerTest, TheMainPartGivesTheObjectsPoseAndBreaks) {
  S_VECTOR4 vAngles{}, vPosition{};
  EXPECT_FALSE(m_pManager->GetObjectTransform(32, &vAngles, &vPosition));
  S_COLL_PIECE* pMain = Make(kTypeMain, 32, 1);
  ASSERT_TRUE(m_pManager->GetObjectTransform(32, &vAngles, &vPosition));
  // Instance and group angles are added component by component: y is a quarter turn plus 0.25, and
  // w is 0 + 0.5.
  EXPECT_FLOAT_EQ(vAngles.y, static_cast<float>(std::numbers::pi / 2) + 0.25f);
  EXPECT_EQ(vAngles.w, 0.5f);
  // The group's offset turned a quarter by the instance and moved to it.
  EXPECT_NEAR(vPosition.x, 100.0f, 1e-4f);
  EXPECT_NEAR(vPosition.y, 5.0f, 1e-4f);
  // A quarter turn about y carries the offset's 10 from x to z, giving (100, 5, ±10). The sign
  // depends on the direction of rotation, so only the size is checked.
  EXPECT_NEAR(std::abs(vPosition.z), 10.0f, 1e-4f);

  pMain->pGroup->fHitPoints = 0.5f;
  EXPECT_FALSE(m_pManager->BreakObject(32));
  EXPECT_EQ(pMain->dwDamageState, 0u);
  pMain->pGroup->fHitPoints = 1.0f;
  EXPECT_TRUE(m_pManager->BreakObject(32));
  EXPECT_EQ(pMain->dwDamageState, 2u);

  // A removed part is put back in the world by ShowPart.
  S_COLL_PIECE* pPart = Make(TypeOf(0, 4), 32, 20);
  pPart->dwKind = kStageKindRemoved;
  EXPECT_TRUE(m_pManager->ShowPart(32, 20));
  EXPECT_EQ(pPart->dwKind, kStageKindStanding);
  EXPECT_FALSE(m_pManager->ShowPart(32, 21));
  EXPECT_FALSE(m_pManager->RestorePart(32, 21));
}

TEST_F(StageSiegeManagerTest, PlacementAndMountPoints) {
  Make(TypeOf(3, 1), 32, 4, 10.0f, 20.0f);
  S_COLL_PIECE* p = &m_aObjects.back();
  // Changed after registration, so the object keeps its slot in part 4, taken by type 31, while
  // its mount points now come from part 5 of the table.
  p->dwPart = 5;  // the part with two mount points
  EXPECT_EQ(m_pManager->GetPartPointCount(32, 4), 2);
  S_VECTOR4 vPosition, vAngles;
  ASSERT_TRUE(m_pManager->GetPartPoint(32, 4, 1, &vPosition, &vAngles));
  // Point 1 adds its own position (1, 2, 3) to the object's (10, 0, 20), giving (11, 2, 23).
  EXPECT_FLOAT_EQ(vPosition.x, 11.0f);
  EXPECT_FLOAT_EQ(vPosition.y, 2.0f);
  EXPECT_FLOAT_EQ(vPosition.z, 23.0f);
  EXPECT_FLOAT_EQ(vAngles.y, 0.5f);
  EXPECT_FALSE(m_pManager->GetPartPoint(32, 4, 47, &vPosition, &vAngles)) << "past the point table";
  ASSERT_TRUE(m_pManager->GetPartPlacement(32, 4, &vPosition, &vAngles));
  EXPECT_EQ(vPosition.x, 10.0f);
  // Without its group member the object offers no points at all, so even index 0 is refused.
  p->pMember = nullptr;
  EXPECT_EQ(m_pManager->GetPartPointCount(32, 4), 0);
  EXPECT_FALSE(m_pManager->GetPartPoint(32, 4, 0, &vPosition, &vAngles));
}

TEST_F(StageSiegeManagerTest, APositionFindsAGroupTwoPartFirst) {
  S_COLL_PIECE* p3 = Make(TypeOf(3, 1), 32, 3, 0.0f, 0.0f);
  S_COLL_PIECE* p13 = Make(TypeOf(0, 4), 32, 13, 2.0f, 2.0f);
  // The boxes cover -5 to 5 and -3 to 7 on both x and z, so (1, 1) lies in both and part 13 wins
  // although part 3 was registered first. The point (-4, -4) lies only in part 3, and (7, 7) is
  // the very corner of part 13.
  EXPECT_EQ(m_pManager->FindPartAt({1.0f, 100.0f, 1.0f, 1.0f}), p13) << "height does not matter";
  EXPECT_EQ(m_pManager->FindPartAt({-4.0f, 0.0f, -4.0f, 1.0f}), p3);
  EXPECT_EQ(m_pManager->FindPartAt({7.0f, 0.0f, 7.0f, 1.0f}), p13) << "bounds included";
  p13->dwKind = kStageKindRemoved;
  // A removed part is passed over, so the same spot now falls through to part 3.
  EXPECT_EQ(m_pManager->FindPartAt({1.0f, 0.0f, 1.0f, 1.0f}), p3);
  EXPECT_EQ(m_pManager->FindPartAt({50.0f, 0.0f, 50.0f, 1.0f}), nullptr);
}

TEST_F(StageSiegeManagerTest, TheSidePlansReachTheManagerThroughTheStageServices) {
  RegisterStageServices();
  S_COLL_PIECE* pMain = Make(kTypeMain, 33, 1);
  Make(TypeOf(0, 4), 33, 14);
  EXPECT_TRUE(SiegeIsObjectRegistered(33));
  EXPECT_FALSE(SiegeIsObjectRegistered(32));
  EXPECT_TRUE(SiegeHasPart(33, 14));
  EXPECT_EQ(SiegeGetGroupCount(33, 2), 1u);
  EXPECT_TRUE(SiegeSetPartValues(33, 14, 80.0f, 60.0f, -1.0f, 1));
  float f = 0.0f;
  EXPECT_TRUE(SiegeGetPartValue(33, 14, &f));
  EXPECT_EQ(f, 60.0f);
  EXPECT_TRUE(SiegeStartObjectMotionBack(33));
  // Starts at a value that differs from the expected state, so the comparison fails unless the
  // call fills it in.
  uint32_t dwState = 9;
  EXPECT_TRUE(SiegeGetPartMotionState(33, 1, &dwState));
  EXPECT_EQ(dwState, pMain->dwMotionState);
  EXPECT_EQ(dwState, kStageMotionOpening);

  // The base switch answers for a base entry in use.
  ASSERT_NE(CStageBaseManager::Create(), nullptr);
  ASSERT_TRUE(CStageBaseManager::Get()->AllocateEntries());
  bool bOn = false;
  EXPECT_FALSE(IsBaseEnabled(0, &bOn));
  // The refusal must leave entry 0 unused, so switching base 0 on still fails until a gate
  // numbered 0 is registered.
  CStageBaseManager::Get()->RegisterObject(pMain);  // a gate of "base" 33: out of range
  EXPECT_FALSE(SetBaseEnabled(0, true));
  CStageBaseManager::Get()->RegisterObject(Make(kTypeMain, 0, 1));
  EXPECT_TRUE(SetBaseEnabled(0, true));
  EXPECT_TRUE(IsBaseEnabled(0, &bOn));
  EXPECT_TRUE(bOn);
  // Only this test creates the base manager and TearDown does not destroy it, so it has to go
  // here.
  CStageBaseManager::Destroy();

  // Without the managers nothing is there.
  CStageSiegeManager::Destroy();
  m_pManager = nullptr;
  EXPECT_FALSE(SiegeIsObjectRegistered(33));
  EXPECT_FALSE(SiegeGetPartValue(33, 14, &f));
  // The registered services would otherwise stay in place for the tests that run afterwards.
  RegisterBattleStageServices(nullptr);
}

}  // namespace stage_siege_manager_test
}  // namespace
