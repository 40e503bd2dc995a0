// Actor contacts: the quadtree's border copies, splits and pool limits, the overlap
// tests, body pushes, ally shoves, contact hits and the trample rule.
#include "actor/combat/actor_contacts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <vector>

#include "actor/combat/hit_reactions.h"
#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "battle/core/game_mode_state.h"
#include "engine/system/math_values.h"
#include "tests/actor/combat/react_fixture.h"

namespace {

constexpr float kContactTestPi = zeb2::kPi;

// Walks the cell's pNext chain into a set, so an actor with several items in one cell counts once.
// The size checks below therefore count actors, not pool items. An empty cell gives an empty set.
std::set<const CActData*> ContactActorsIn(const S_CONTACT_CELL* pCell) {
  std::set<const CActData*> out;
  for (const S_CONTACT_ITEM* p = pCell->pFirst; p != nullptr; p = p->pNext) out.insert(p->pActor);
  return out;
}

TEST(ContactCellTest, CoordinatesClampIntoTheGrid) {
  struct {
    float fWorld;
    int32_t nCell;
  } const cases[] = {
      {0.0f, 0},      {499.9f, 0},      {500.0f, 1},       {-300.0f, 0},
      {-1.0e9f, 0},   {95999.0f, 191},  {96000.0f, 191},   {1.0e9f, 191},
      {std::numeric_limits<float>::quiet_NaN(), 0},        {std::numeric_limits<float>::infinity(), 191},
  };
  // Cells are 500 units wide and numbered 0 to 191. 95999 / 500 gives 191, while 96000 / 500 would
  // give 192 and is held at 191. NaN must land on a valid index too, here 0.
  for (const auto& c : cases) EXPECT_EQ(GetContactCellCoord(c.fWorld), c.nCell) << c.fWorld;
}

class ContactTreeTest : public react_test::ReactTest {
 protected:
  void SetUp() override {
    ReactTest::SetUp();
    m_pTree = std::make_unique<S_CONTACT_TREE>();
    InitContactTree(m_pTree.get());
  }
  // The tree's items keep raw CActData pointers. Each actor therefore has its own heap allocation,
  // and its address survives the vector growing during a test.
  CActData* NewActor(float fX, float fZ) {
    m_aActors.push_back(std::make_unique<CActData>());
    Prepare(*m_aActors.back(), fX, fZ);
    return m_aActors.back().get();
  }
  std::unique_ptr<S_CONTACT_TREE> m_pTree;
  std::vector<std::unique_ptr<CActData>> m_aActors;
};

TEST_F(ContactTreeTest, ALeafSplitsAtTwentyItemsAndNeverBelowSizeOne) {
  // Middle of cell (50, 50): no border copies at the root.
  for (int i = 0; i < 19; ++i) InsertContactActor(m_pTree.get(), NewActor(25250.0f, 25250.0f), 0, int16_t(i));
  // Nineteen items still fit in the root, the single cell in use.
  EXPECT_EQ(m_pTree->nCellsUsed, 1);
  EXPECT_EQ(m_pTree->aCells[0].bCount, 19);
  InsertContactActor(m_pTree.get(), NewActor(25250.0f, 25250.0f), 0, 19);
  // The twentieth item splits the root: one root plus four children makes five cells. The root's
  // own list is then empty, because its items moved down into the children.
  EXPECT_EQ(m_pTree->nCellsUsed, 5);
  EXPECT_EQ(m_pTree->aCells[0].pFirst, nullptr);
  // Every later insertion reaching the crowded leaf halves it, down to a single cell.
  for (int i = 20; i < 60; ++i) InsertContactActor(m_pTree.get(), NewActor(25250.0f, 25250.0f), 0, int16_t(i));
  const S_CONTACT_CELL* pLeaf = FindContactLeaf(m_pTree.get(), 50, 50);
  // A leaf of size 1 can't be halved, so it has to hold all 60 actors, well past the split limit
  // of 20.
  EXPECT_EQ(pLeaf->wSize, 1);
  EXPECT_EQ(ContactActorsIn(pLeaf).size(), 60u);
  // Taken before one more insertion into the smallest leaf. If a full leaf of size 1 still tried
  // to split, the cell count would rise here.
  const int16_t nCells = m_pTree->nCellsUsed;
  InsertContactActor(m_pTree.get(), NewActor(25250.0f, 25250.0f), 0, 60);
  EXPECT_EQ(m_pTree->nCellsUsed, nCells);
  // Splits spread copies into the neighbouring cells' leaves.
  EXPECT_FALSE(ContactActorsIn(FindContactLeaf(m_pTree.get(), 51, 50)).empty());
}

TEST_F(ContactTreeTest, AnActorNearALeafEdgeAlsoEntersTheNeighbouringLeaf) {
  // Crowd cell (6, 6) down to its smallest leaf; cell 5 lies in another leaf.
  for (int i = 0; i < 40; ++i) InsertContactActor(m_pTree.get(), NewActor(3250.0f, 3250.0f), 3, int16_t(i));
  // These two checks guard the rest of the test. If cells 5 and 6 still shared a leaf, finding the
  // actor under both coordinates would prove nothing about border copies.
  ASSERT_EQ(FindContactLeaf(m_pTree.get(), 6, 6)->wSize, 1);
  ASSERT_NE(FindContactLeaf(m_pTree.get(), 5, 6), FindContactLeaf(m_pTree.get(), 6, 6));
  // x = 3060 lies 60 units inside cell 6, close enough to the border with cell 5 for a copy. The
  // later actor at x = 3250 is 250 units from either side and gets none.
  CActData* pNear = NewActor(6 * 500.0f + 60.0f, 3250.0f);
  InsertContactActor(m_pTree.get(), pNear, 0, 40);
  EXPECT_EQ(ContactActorsIn(FindContactLeaf(m_pTree.get(), 5, 6)).count(pNear), 1u);
  EXPECT_EQ(ContactActorsIn(FindContactLeaf(m_pTree.get(), 6, 6)).count(pNear), 1u);
  CActData* pMiddle = NewActor(6 * 500.0f + 250.0f, 3250.0f);
  InsertContactActor(m_pTree.get(), pMiddle, 0, 41);
  EXPECT_EQ(ContactActorsIn(FindContactLeaf(m_pTree.get(), 5, 6)).count(pMiddle), 0u);

  // At the battlefield's west edge there is no neighbour.
  InitContactTree(m_pTree.get());
  // x = 60 is as close to its cell's west border as the actor above, but this is column 0. One
  // used item means that no copy was made for a column -1.
  CActData* pWest = NewActor(60.0f, 2750.0f);
  InsertContactActor(m_pTree.get(), pWest, 0, 0);
  EXPECT_EQ(m_pTree->nItemsUsed, 1);
}

TEST_F(ContactTreeTest, SevenHundredActorsOnOneCellStayWithinThePools) {
  constexpr int kActors = 700;
  // The array is allocated once at full size, so the m_pNext links and the actors' m_pModelObj
  // pointers into it stay valid. The last object's null m_pNext ends the list that the pass walks.
  std::unique_ptr<CModelObj[]> aObjects(new CModelObj[kActors]);
  for (int i = 0; i < kActors; ++i) {
    CActData* pActor = NewActor(2750.0f, 2750.0f);
    aObjects[i].m_pOwner = pActor;
    aObjects[i].m_bKind = static_cast<uint8_t>(i % 3);
    aObjects[i].m_pNext = i + 1 < kActors ? &aObjects[i + 1] : nullptr;
    pActor->m_pModelObj = &aObjects[i];
  }
  S_ACTOR_CONTACTS contacts{m_pTree.get(), 0};
  ResolveActorContacts(&contacts, &aObjects[0], nullptr, 45);
  // The pass sets this value itself: it starts at 0 and ends at 80 here, but at 100 in the
  // four-object pass below.
  EXPECT_EQ(contacts.m_nPushDetail, 80);
  // 700 actors ask for more items than the pool has, so it must end exactly full, with the surplus
  // dropped and nothing written past the end.
  EXPECT_EQ(m_pTree->nItemsUsed, static_cast<int16_t>(kContactItemCount));
  EXPECT_LE(m_pTree->nCellsUsed, static_cast<int16_t>(kContactCellCount));
  // The pool goes to the first 600 actors before any copy.
  std::set<const CActData*> entered;
  for (int i = 0; i < m_pTree->nItemsUsed; ++i) entered.insert(m_pTree->aItems[i].pActor);
  // As many different actors as there are items means that no slot went to a border copy. Entry
  // follows list order: index 599 gets the last slot and index 600 gets none.
  EXPECT_EQ(entered.size(), kContactItemCount);
  EXPECT_EQ(entered.count(m_aActors[599].get()), 1u);
  EXPECT_EQ(entered.count(m_aActors[600].get()), 0u);
}

TEST_F(ContactTreeTest, ThePassHitsByTouchShovesAlliesAndPushesBodies) {
  CModelObj aObj[4];
  // The two pairs stand 5000 units apart on both axes, so neither can touch the other. Within a
  // pair the second actor is 60 units ahead along z.
  CActData* pBlow = NewActor(25000.0f, 25000.0f);     // a body blow (row bit 45)
  CActData* pHit = NewActor(25000.0f, 25060.0f);      // in front of it
  CActData* pCharger = NewActor(30000.0f, 30000.0f);  // a running charge (row bits 14, 22)
  CActData* pAlly = NewActor(30000.0f, 30060.0f);
  // The flags belong to the motion row, not to the actor. Setting m_nMotion to 45 or 46 below is
  // what turns an actor into a body blow or a charger.
  react_test::SetBits(m_pUnit->m_aMotionRows[45].adwFlags, {45});
  react_test::SetBits(m_pUnit->m_aMotionRows[46].adwFlags, {14, 22});
  pBlow->m_nMotion = 45;
  pCharger->m_nMotion = 46;
  pCharger->m_afActionValue[0] = 20.0f;
  // Enough life that the blow doesn't down the target, since the light push checked below applies
  // to a target that stays up.
  pHit->m_Life = {1000.0f, 1000.0f, 1000.0f};
  CActData* apActors[4] = {pBlow, pHit, pCharger, pAlly};
  for (int i = 0; i < 4; ++i) {
    aObj[i].m_pOwner = apActors[i];
    aObj[i].m_pNext = i < 3 ? &aObj[i + 1] : nullptr;
    apActors[i]->m_pModelObj = &aObj[i];
  }
  S_ACTOR_CONTACTS contacts{m_pTree.get(), 0};
  // Nothing happens once the battle is decided.
  SetActBattleRunning(true);
  // Both settings are global, so they are put back before the second pass, which would otherwise
  // be skipped too. m_nPushDetail staying 0 shows that the pass leaves before it even sets the
  // detail.
  GetGameModeState().m_dwFlags |= kGameModeFlagBattleOver;
  ResolveActorContacts(&contacts, &aObj[0], nullptr, 0);
  GetGameModeState().m_dwFlags &= ~kGameModeFlagBattleOver;
  SetActBattleRunning(false);
  EXPECT_EQ(pHit->m_nMotion, 0);
  EXPECT_EQ(contacts.m_nPushDetail, 0);

  ResolveActorContacts(&contacts, &aObj[0], nullptr, 0);
  EXPECT_EQ(contacts.m_nPushDetail, 100);
  EXPECT_EQ(pHit->m_nMotion, 124);  // the light push of a body contact
  EXPECT_FLOAT_EQ(pAlly->m_afActionValue[0], 15.0f);
  EXPECT_FLOAT_EQ(pCharger->m_afActionValue[0], 16.0f);
}

TEST(BodyOverlapTest, CylindersOverlapInThePlaneAndInHeight) {
  // A spans heights 0 to 160 and B spans 40 to 140, each with radius 50. Their centres are 60
  // apart, less than the radius sum of 100, so they overlap.
  S_BODY_SHAPE a{{0.0f, 0.0f, 0.0f, 1.0f}, 160.0f, 50.0f, 0.0f, 0.0f, 0};
  S_BODY_SHAPE b{{60.0f, 40.0f, 0.0f, 1.0f}, 100.0f, 50.0f, 0.0f, 0.0f, 0};
  float v[4] = {};
  ASSERT_TRUE(TestBodyOverlap(&a, &b, v));
  // The point lies on A's rim towards B, 50 units from A's axis, and not midway between the two
  // centres.
  EXPECT_FLOAT_EQ(v[0], 50.0f);
  EXPECT_FLOAT_EQ(v[1], (40.0f + 140.0f) / 2.0f);  // between the higher base and the lower top
  // 75 on each axis is below 100, but the real distance is about 106, so a per-axis test alone
  // would wrongly report an overlap.
  b.vCentre[0] = 75.0f;
  b.vCentre[2] = 75.0f;  // inside the square, outside the circle
  EXPECT_FALSE(TestBodyOverlap(&a, &b, v));
  b.vCentre[0] = b.vCentre[2] = 0.0f;
  // With equal centres there is no direction from A to B, so this case must not divide by the zero
  // distance.
  ASSERT_TRUE(TestBodyOverlap(&a, &b, v));  // same spot: A's own base point
  EXPECT_EQ(v[0], 0.0f);
  // B's base equals A's top, 160. Touching heights don't count as an overlap.
  b.vCentre[1] = 160.0f;  // standing on A's top
  EXPECT_FALSE(TestBodyOverlap(&a, &b, v));
}

class ContactPairTest : public react_test::ReactTest {
 protected:
  void SetUp() override {
    ReactTest::SetUp();
    Prepare(m_A, 0.0f, 0.0f);
    Prepare(m_B, 0.0f, 60.0f);
    m_A.m_dwActFlags = kActFlagPlayer1;  // pushes between computer actors depend on their view
    m_A.m_dwReserved = m_B.m_dwReserved = 16;
  }
  // The tests call the pair functions directly, without a pass, so there is no tree and the push
  // detail is preset to 100.
  S_ACTOR_CONTACTS m_Contacts{nullptr, 100};
  CActData m_A;
  CActData m_B;
};

TEST_F(ContactPairTest, EqualWeightsMoveHalfEachAndTheHeavierStays) {
  PushBodies(&m_Contacts, &m_A, &m_B, m_A.GetPushWeight());
  // The bodies are 60 apart and need 100. Each takes half of the missing 40, so A goes to -20 and
  // B to 80. The anchor position moves along with the position.
  EXPECT_FLOAT_EQ(m_A.m_vPos[2], -20.0f);
  EXPECT_FLOAT_EQ(m_B.m_vPos[2], 80.0f);
  EXPECT_FLOAT_EQ(m_B.m_vAnchorPos[2], 80.0f);

  m_A.m_vPos[2] = m_A.m_vAnchorPos[2] = 0.0f;
  m_B.m_vPos[2] = m_B.m_vAnchorPos[2] = 60.0f;
  // Raising A's value from 16 to 0x80 makes it the heavier body, so B takes the whole 40 and goes
  // from 60 to 100.
  m_A.m_dwReserved = 0x80;
  PushBodies(&m_Contacts, &m_A, &m_B, m_A.GetPushWeight());
  EXPECT_EQ(m_A.m_vPos[2], 0.0f);
  EXPECT_FLOAT_EQ(m_B.m_vPos[2], 100.0f);
}

TEST_F(ContactPairTest, KindZeroPairsClashPairsAndUnseenComputerPairsNeverPush) {
  struct {
    const char* pszName;
    void (*pfnSetUp)(CActData& a, CActData& b);
  } const cases[] = {
      {"both kind 0", [](CActData& a, CActData& b) { a.m_nActKind = b.m_nActKind = 0; }},
      {"both in the clash", [](CActData& a, CActData& b) { a.m_nMotion = b.m_nMotion = 416; }},
      {"both linked", [](CActData& a, CActData& b) { a.m_dwActFlags |= 1u << 4, b.m_dwActFlags |= 1u << 5; }},
      {"B never pushed", [](CActData&, CActData& b) { b.m_nActKind = 7; }},
      {"computers unseen", [](CActData& a, CActData&) { a.m_dwActFlags = 0; }},
  };
  for (const auto& c : cases) {
    Prepare(m_A, 0.0f, 0.0f);
    Prepare(m_B, 0.0f, 60.0f);
    // Set before the case's own setup, so that the last case can clear it again. Without the flag
    // the other cases could pass merely because both actors are computer-controlled.
    m_A.m_dwActFlags = kActFlagPlayer1;
    c.pfnSetUp(m_A, m_B);
    PushBodies(&m_Contacts, &m_A, &m_B, 16);
    EXPECT_EQ(m_B.m_vPos[2], 60.0f) << c.pszName;
    EXPECT_EQ(m_A.m_vPos[2], 0.0f) << c.pszName;
  }
}

TEST_F(ContactPairTest, AChargerShovesAnAllyAside) {
  m_A.m_afActionValue[0] = 20.0f;
  m_A.m_fActionAngle = 0.0f;
  m_B.m_vPos[0] = 40.0f;  // 33.7 degrees off the course: turned to 30
  // From a speed of 20 the ally receives 15 and the charger keeps 16. The side value 0 excludes
  // nobody.
  ShoveAlly(&m_A, &m_B, 0);
  EXPECT_FLOAT_EQ(m_B.m_afActionValue[0], 15.0f);
  EXPECT_FLOAT_EQ(m_B.m_afActionValue[1], 8.0f);
  EXPECT_FLOAT_EQ(m_A.m_afActionValue[0], 16.0f);
  EXPECT_NEAR(m_B.m_fActionAngle, kContactTestPi / 6.0f, 1e-5f);
  EXPECT_EQ(m_B.m_nMotion, 256 + static_cast<int16_t>(GetHitBearingClass(m_B.m_fActionAngle, m_B.m_fYaw)));

  // Side 3 (no battle state) in the side value: not shoved.
  Prepare(m_B, 40.0f, 60.0f);
  // A set bit here spares that side. ResolveAttackContact reads its mask the other way round: a
  // side is hit when its bit is set.
  ShoveAlly(&m_A, &m_B, 1u << 3);
  EXPECT_EQ(m_B.m_afActionValue[0], 0.0f);
}

TEST_F(ContactPairTest, AContactHitNeedsTheTargetWithinThirtyDegreesOfTheFacing) {
  S_BODY_SHAPE body{};
  // 40 degrees off the facing, overlapping.
  m_B.m_vPos[0] = 60.0f * std::sin(40.0f * kContactTestPi / 180.0f);
  m_B.m_vPos[2] = 60.0f * std::cos(40.0f * kContactTestPi / 180.0f);
  BuildContactBody(&m_A, &body);
  EXPECT_FALSE(ResolveAttackContact(&body, &m_A, &m_B, 0xff));
  EXPECT_EQ(m_B.m_nMotion, 0);
  EXPECT_EQ(m_B.m_afActionValue[0], 0.0f);
  // Straight ahead: a body contact that does not down it pushes it lightly (motion 124,
  // speed 100).
  m_B.m_Life = {1000.0f, 1000.0f, 1000.0f};
  m_B.m_vPos[0] = 0.0f;
  m_B.m_vPos[2] = 60.0f;
  // False although the target is hit. The result doesn't report a hit; the trample tests get true
  // when the mount is stopped.
  EXPECT_FALSE(ResolveAttackContact(&body, &m_A, &m_B, 0xff));
  EXPECT_EQ(m_B.m_nMotion, 124);
  EXPECT_EQ(m_B.m_afActionValue[0], 100.0f);
  // A side outside the mask is not hit.
  Prepare(m_B, 0.0f, 60.0f);
  EXPECT_FALSE(ResolveAttackContact(&body, &m_A, &m_B, 0x7));
  EXPECT_EQ(m_B.m_nMotion, 0);
}

class TrampleTest : public ContactPairTest {
 protected:
  void SetUp() override {
    ContactPairTest::SetUp();
    // The base setup has to run first because it provides m_pUnit and the prepared rider. The body
    // is built last, from the finished horse.
    m_Horse.SetOps(react_test::TestOps());
    m_Horse.Activate();
    m_Horse.m_pUnitData = m_pUnit.get();
    m_Horse.m_nActKind = kActKindHorse;
    m_Horse.m_vPos[3] = 1.0f;
    m_Horse.m_nBaseValue = 20;
    m_Horse.m_nCurrentValue = 20;
    m_Horse.m_bGrade = 2;
    m_Horse.m_pRider = &m_A;
    m_A.m_pMount = &m_Horse;
    m_A.m_nMotion = 5;
    m_Horse.m_nMotion = 6;
    BuildContactBody(&m_Horse, &m_Body);
  }
  CActHorse m_Horse;
  S_BODY_SHAPE m_Body{};
};

TEST_F(TrampleTest, StaminaDropsByTargetAndAtZeroTheMountStops) {
  m_B.m_bUnitClass = 30;  // an officer
  EXPECT_FALSE(ResolveAttackContact(&m_Body, &m_Horse, &m_B, 0xff));
  // The officer costs 10 points, 20 to 10, and the soldier below costs 1, 10 to 9.
  EXPECT_EQ(m_Horse.m_nCurrentValue, 10);
  EXPECT_EQ(m_Horse.m_fBonusHoldTimer, 180.0f);
  EXPECT_NE(m_B.m_nMotion, 0);  // trampled
  Prepare(m_B, 0.0f, 60.0f);
  m_B.m_bUnitClass = 50;  // a soldier
  EXPECT_FALSE(ResolveAttackContact(&m_Body, &m_Horse, &m_B, 0xff));
  EXPECT_EQ(m_Horse.m_nCurrentValue, 9);

  m_Horse.m_nCurrentValue = 1;
  Prepare(m_B, 0.0f, 60.0f);
  // The last point goes, so the contact ends before the hit: horse and rider both switch motion
  // and the target stays untouched.
  EXPECT_TRUE(ResolveAttackContact(&m_Body, &m_Horse, &m_B, 0xff));
  EXPECT_EQ(m_Horse.m_nCurrentValue, 0);
  EXPECT_EQ(m_Horse.m_nMotion, 147);
  EXPECT_EQ(m_A.m_nMotion, 72);
  EXPECT_EQ(m_B.m_nMotion, 0);  // not hit

  // In a motion with row bit 14 the rider's bonus refills it and the hit goes on.
  react_test::SetBits(m_pUnit->m_aMotionRows[6].adwFlags, {14});
  // The stop above left the horse in motion 147, so it is put back into motion 6, whose row now
  // has bit 14. The target is still unhit, so its motion change below comes from this call.
  m_Horse.m_nMotion = 6;
  m_Horse.m_nCurrentValue = 1;
  EXPECT_FALSE(ResolveAttackContact(&m_Body, &m_Horse, &m_B, 0xff));
  EXPECT_NE(m_Horse.m_dwActFlags & (1u << 18), 0u);
  EXPECT_EQ(m_Horse.m_nCurrentValue, 20);
  EXPECT_NE(m_B.m_nMotion, 0);
}

TEST_F(TrampleTest, ARiderlessMountMakesNoContactHits) {
  m_Horse.m_pRider = nullptr;
  EXPECT_FALSE(ResolveAttackContact(&m_Body, &m_Horse, &m_B, 0xff));
  EXPECT_EQ(m_Horse.m_nCurrentValue, 20);
  EXPECT_EQ(m_B.m_nMotion, 0);
  EXPECT_EQ(m_B.m_Life.m_fLife, 100.0f);
}

TEST_F(TrampleTest, ALowRankMountIsStoppedByAnOfficer) {
  m_Horse.m_bGrade = 1;
  m_B.m_bUnitClass = 10;
  // The officer's 10 points are still charged, but 10 remain, so this stop doesn't come from
  // running out of stamina.
  EXPECT_TRUE(ResolveAttackContact(&m_Body, &m_Horse, &m_B, 0xff));
  EXPECT_EQ(m_Horse.m_nMotion, 147);
  EXPECT_EQ(m_Horse.m_nCurrentValue, 10);
}

}  // namespace
