// The model world's list, fades and linger times.
#include <gtest/gtest.h>

#include <memory>

#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/scene/act_model_world.h"
#include "actor/action_mgr.h"
#include "actor/bullets/bullet_world.h"
#include "app/core/game_random.h"
#include "tests/support/scoped_game_heap.h"

namespace {

struct CHuman : CActHuman {};

// The world is built without a Setup call and its entries are bound by hand, so the tests reach
// the list, the fades and the lingering count directly.
class ModelWorldTest : public ::testing::Test {
 protected:
  void SetUp() override { m_pWorld = std::make_unique<CActModelWorld>(); }

  // Binds entry i as a body of the owner (or free) with the model id.
  CModelObj* Bind(uint32_t i, CActMotion* pOwner, uint16_t wModelId, uint8_t bKind = kEntryKindBody) {
    CModelObj* p = &m_pWorld->m_aEntries[i];
    // Assigned, not or'ed: binding an entry again drops the seen and lingering bits it had. The
    // fades are left as they are, so a test that needs one sets it after the call.
    p->m_wFlags = kEntryInUse;
    p->m_pOwner = pOwner;
    p->m_wModelId = wModelId;
    p->m_bKind = bKind;
    if (pOwner != nullptr) pOwner->m_pModelObj = p;
    // Inserted last, because the place in the list depends on the owner, model id and kind set
    // above.
    m_pWorld->InsertEntry(p);
    return p;
  }
  // Declared before m_pWorld, so it is built first and destroyed after the world that uses it.
  test_support::CScopedGameHeap m_GameHeap;  // the world's entry pools
  std::unique_ptr<CActModelWorld> m_pWorld;
};

TEST_F(ModelWorldTest, ListSortsByKeyAndKeepsTheActorEndMark) {
  CHuman a, b;
  CModelObj* pFree = Bind(0, nullptr, 10);
  CModelObj* pB = Bind(1, &b, 30);
  CModelObj* pA = Bind(2, &a, 30);  // equal key: after the earlier one
  CModelObj* pWeapon = Bind(3, &a, 5, kEntryKindWeapon);
  // The expected order is B, A, weapon, free entry. The weapon has an owner, yet it lands behind
  // both bodies and sorts with the free entry by model id, 5 before 10.
  EXPECT_EQ(m_pWorld->m_pHead, pB);
  EXPECT_EQ(pB->m_pNext, pA);
  EXPECT_EQ(pA->m_pNext, pWeapon) << "free keys sort after every actor entry";
  EXPECT_EQ(m_pWorld->m_pActorEnd, pWeapon) << "inserted right before the mark, it becomes the mark";
  EXPECT_EQ(pWeapon->m_pNext, pFree);
  EXPECT_EQ(m_pWorld->m_pTail, pFree);
}

TEST_F(ModelWorldTest, RollFadesReleasesUnseenEntriesAndMovesTheMarkOnlyOntoFreeOnes) {
  CActionMgr mgr;
  CBulletWorld bullets;
  mgr.m_pBulletWorld = &bullets;
  // The release of an entry finds the bullets through this manager. Both are locals, so the
  // pointer has to be cleared again before the test returns.
  SetBattleActionMgr(&mgr);
  CHuman a, b;
  CModelObj* pBody = Bind(0, &a, 20);
  CModelObj* pFree = Bind(1, nullptr, 20);
  CModelObj* pSeen = Bind(2, &b, 21);
  pSeen->m_wFlags |= kEntrySeenView0 << 1;
  // Half a step of fade is left: a pass of 1.0 takes it to 0, not to -0.5, and the entry goes only
  // in the pass after that.
  pBody->m_afFade[0] = 0.5f;
  pFree->m_afFade[1] = 0.0f;
  pFree->m_wFlags |= kEntryLingering;
  // Set by hand to match the lingering bit above, so that the release can count it back down to 0.
  m_pWorld->m_nLingering = 1;
  ASSERT_EQ(m_pWorld->m_pActorEnd, pFree);
  // A bullet sitting on the free entry.
  bullets.m_aBullets[0].m_bActive = 1;
  bullets.m_aBullets[0].m_pModel = pFree;
  bullets.m_aBullets[0].m_cNode = 7;
  bullets.m_Live.Append(&bullets.m_aBullets[0]);

  m_pWorld->RollFades(1.0f);
  EXPECT_EQ(pFree->m_wFlags & kEntryInUse, 0) << "no fade left and unseen: released";
  EXPECT_EQ(m_pWorld->m_nLingering, 0);
  EXPECT_EQ(bullets.m_aBullets[0].m_pModel, nullptr);
  EXPECT_EQ(bullets.m_aBullets[0].m_cNode, -1);
  EXPECT_EQ(m_pWorld->m_pActorEnd, nullptr) << "no free entry follows";
  EXPECT_EQ(pBody->m_afFade[0], 0.0f);
  EXPECT_EQ(a.m_pModelObj, pBody) << "a fading entry is kept this pass";
  EXPECT_EQ(pSeen->m_wFlags & (kEntrySeenView0 << 1), 0) << "seen bits start the next pass cleared";

  // Nothing holds the two remaining entries now: the body's fade is used up and the other's seen
  // bit was cleared by the first pass.
  m_pWorld->RollFades(1.0f);
  EXPECT_EQ(a.m_pModelObj, nullptr) << "released: the owner's link is cleared";
  EXPECT_EQ(m_pWorld->m_pHead, nullptr) << "the seen entry was not seen again";
  SetBattleActionMgr(nullptr);
}

TEST_F(ModelWorldTest, ReleasingTheMarkHandsItToAFreeSuccessorOnly) {
  CHuman a;
  CModelObj* pMark = Bind(0, nullptr, 1);
  CModelObj* pNextFree = Bind(1, nullptr, 2);
  ASSERT_EQ(m_pWorld->m_pActorEnd, pMark);
  m_pWorld->RollFades(1.0f);  // both unseen and without fades: both go
  EXPECT_EQ(m_pWorld->m_pActorEnd, nullptr);
  pMark = Bind(0, nullptr, 1);
  pNextFree = Bind(1, nullptr, 2);
  // Longer than the pass of 1.0, so this entry outlives the mark in front of it and takes the mark
  // over.
  pNextFree->m_afFade[0] = 5.0f;
  m_pWorld->RollFades(1.0f);
  EXPECT_EQ(m_pWorld->m_pActorEnd, pNextFree);
  (void)a;
}

TEST_F(ModelWorldTest, ClampFadesActsFrom31Lingering) {
  CModelObj* pBody = Bind(0, nullptr, 1);
  CModelObj* pWeapon = Bind(1, nullptr, 80, kEntryKindWeapon);
  pBody->m_apAttached[0] = pWeapon;
  // Only the body is marked as lingering. The weapon's fades can change just through the
  // attachment, which is what the last check in the loop relies on.
  pBody->m_wFlags |= kEntryLingering;
  struct S_CASE {
    int32_t nLingering;
    float fFade, fExpected;
  } aCases[] = {
      {30, 600.0f, 600.0f},  // nothing happens
      {31, 600.0f, 450.0f},  // capped
      {31, 80.0f, 16.0f},    // below the low mark: fades out now
      {31, 200.0f, 200.0f},
      {60, 100.0f, 16.0f},
      {80, 50.0f, 16.0f},
  };
  for (const S_CASE& c : aCases) {
    m_pWorld->m_nLingering = c.nLingering;
    // Both fades are written anew for each case, since the clamp before has overwritten them.
    pBody->m_afFade[0] = pBody->m_afFade[1] = c.fFade;
    pWeapon->m_afFade[0] = pWeapon->m_afFade[1] = c.fFade;
    m_pWorld->ClampFades();
    EXPECT_EQ(pBody->m_afFade[0], c.fExpected) << c.nLingering << " " << c.fFade;
    EXPECT_EQ(pBody->m_afFade[1], c.fExpected);
    EXPECT_EQ(pWeapon->m_afFade[1], c.fExpected) << "the attached entry follows";
  }
}

TEST_F(ModelWorldTest, RemovalFadeStaggersByLingeringCount) {
  CHuman a;
  a.m_bUnitType = 50;  // a soldier
  a.m_nActKind = 0;
  CModelObj* pBody = Bind(0, &a, 22);
  // The lingering count picks the rule. At 60, officer 15 divides by both 3 and 5 and gets 0, so
  // the test by 3 wins; at 80, officer 3 gets 60 instead. The other rows draw a random length,
  // hence a range.
  struct S_CASE {
    int32_t nLingering;
    int16_t nOfficer;
    float fMin, fMax;
  } aCases[] = {
      {60, 15, 0.0f, 0.0f},   // 15 mod 3 = 0
      {60, 10, 60.0f, 60.0f},  // 10 mod 5 = 0
      {10, 10, 800.0f, 900.0f},
      {80, 3, 60.0f, 60.0f},
      {40, 7, 375.0f, 450.0f},
  };
  for (const S_CASE& c : aCases) {
    SetRandomSeed(12345);
    // Each case begins with an entry that does not linger yet, so the count must rise by exactly
    // one, even where the fade is 0.
    pBody->m_wFlags &= static_cast<uint16_t>(~kEntryLingering);
    m_pWorld->m_nLingering = c.nLingering;
    a.m_nOfficer = c.nOfficer;
    m_pWorld->StartRemovalFade(&a, false, true);
    EXPECT_GE(pBody->m_afFade[0], c.fMin) << c.nLingering << " " << c.nOfficer;
    EXPECT_LE(pBody->m_afFade[0], c.fMax) << c.nLingering << " " << c.nOfficer;
    EXPECT_EQ(pBody->m_afFade[1], pBody->m_afFade[0]);
    EXPECT_EQ(m_pWorld->m_nLingering, c.nLingering + 1);
  }
  // Siege engines leave at once; two-player battles linger a second.
  a.m_nActKind = 12;
  m_pWorld->StartRemovalFade(&a, false, false);
  EXPECT_EQ(pBody->m_afFade[0], 0.0f);
  a.m_nActKind = 0;
  m_pWorld->StartRemovalFade(&a, true, false);
  EXPECT_EQ(pBody->m_afFade[0], 60.0f);
}

}  // namespace
