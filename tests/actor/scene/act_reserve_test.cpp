/*
 * Checks the afterimage trails of the reserve: how an actor is copied, how long the copies live,
 * when they are drawn and who owns them. StartBlink ties a trail to an owner, and UpdateBlink then
 * takes a snapshot of that owner per frame, newest first in the trail's history. The actor, weapon
 * and horse copies come from fixed pools that the trails share, so one trail can leave another
 * short. DrawBlink hands the copies that are old enough to the model world double, which records
 * draws and releases for the checks. A test therefore makes its owner, starts the trail and steps
 * it before it looks at draws.
 */
#include "actor/scene/act_reserve.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "actor/scene/act_model_world.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/core/model_obj.h"
#include "tests/actor/scene/act_reserve_world.h"
#include "tests/actor/core/model_world_double.h"

namespace {

// Planes that every point passes (a, b, c, e) = (0, 0, 0, 1).
std::array<float, 24> OpenPlanes() {
  std::array<float, 24> a{};
  // With a zero normal the plane's value is its fourth number, here 1, wherever the point lies.
  for (uint32_t p = 0; p < 6; ++p) a[p * 4 + 3] = 1.0f;
  return a;
}

class ActReserveTest : public testing::Test, protected CActReserveWorldHost {
 protected:
  void SetUp() override {
    // One unit of time per update, so a trail's duration equals the number of Step frames it
    // lasts.
    SetActFrameStep(1.0f);
    MakeReserveWorld();
  }
  void TearDown() override { ReleaseReserveWorld(); }

  // An active officer on foot with both weapons, at the position.
  CActData* MakeOwner(uint32_t dwSlot, float fX = 0.0f, float fZ = 0.0f) {
    CActData* pActor = m_pWorld->CreateKindInOfficerSlot(dwSlot, kActKindOfficer);
    pActor->Activate();
    pActor->m_nActKind = kActKindOfficer;
    pActor->m_nOfficer = static_cast<int16_t>(dwSlot);
    pActor->SetPosition(fX, 0.0f, fZ, 1.0f);
    // Two weapons per slot: slot 5 takes weapons 10 and 11. Owners in different slots thus never
    // share one.
    CActWeapon* pWeapon = &m_pWorld->m_aWeapon[dwSlot * 2];
    CActWeapon* pWeapon2 = &m_pWorld->m_aWeapon[dwSlot * 2 + 1];
    pWeapon->Activate();
    pWeapon2->Activate();
    pActor->m_pWeapon = pWeapon;
    pActor->m_pWeapon2 = pWeapon2;
    return pActor;
  }

  void Step(uint32_t dwFrames) {
    for (uint32_t i = 0; i < dwFrames; ++i) m_pReserve->UpdateBlink();
  }

  uint32_t ActiveActorCopies() const {
    uint32_t n = 0;
    // The flag is added up as a number, which counts copies as long as it is 0 or 1.
    for (const CActData& copy : m_pReserve->m_aActorCopy) n += copy.m_bActive;
    return n;
  }
  uint32_t ActiveWeaponCopies() const {
    uint32_t n = 0;
    for (const CActWeapon& copy : m_pReserve->m_aWeaponCopy) n += copy.m_bActive;
    return n;
  }
  uint32_t ActiveHorseCopies() const {
    uint32_t n = 0;
    for (const CActHorse& copy : m_pReserve->m_aHorseCopy) n += copy.m_bActive;
    return n;
  }

  size_t DrawsAt(float fX, float fZ, const std::array<float, 24>& planes) {
    // Draws of an earlier call are dropped, so the result is the count of this call alone. Drawing
    // does not advance the trail; only Step does.
    m_Models.m_Draws.clear();
    const float vEye[3] = {fX, 0.0f, fZ};
    // DrawBlink takes a reference to a plain array of 24 floats; the std::array holds the same
    // floats without gaps.
    const float(&a)[24] = *reinterpret_cast<const float(*)[24]>(planes.data());
    m_pReserve->DrawBlink(0, vEye, a);
    return m_Models.m_Draws.size();
  }

};

TEST_F(ActReserveTest, CreateKindRebuildsTheFreeCopyAsTheSourceKind) {
  struct S_CASE {
    int32_t nKind;
    const S_ACT_BASE_OPS* pOps;
  };
  // Kinds 5, 7 and 15 keep the copy as it is: a plain actor.
  const std::array<S_CASE, 14> aCases = {{{0, &g_ActHumanOps},
                                          {4, &g_ActHumanOps},
                                          {6, &g_ActHumanOps},
                                          {8, &g_ActWolfOps},
                                          {9, &g_ActTigerOps},
                                          {10, &g_ActCatapultOps},
                                          {11, &g_ActBatteringRamOps},
                                          {12, &g_ActSpreadBowOps},
                                          {13, &g_ActBallistaOps},
                                          {14, &g_ActTigerTankOps},
                                          {5, &g_ActDataOps},
                                          {7, &g_ActDataOps},
                                          {15, &g_ActDataOps},
                                          {17, &g_ActDataOps}}};
  CActData source;
  source.Reset();
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.nKind);
    // Back to the plain table before each case. Otherwise a kind that leaves the copy untouched
    // would still show the table of the case before it.
    m_pReserve->m_aActorCopy[0].SetOps(&g_ActDataOps);
    source.m_nActKind = c.nKind;
    CActData* pCopy = m_pReserve->CreateKind(&source);
    // The same copy comes back each time because CreateKind does not mark it active; that is left
    // to the caller.
    ASSERT_EQ(pCopy, &m_pReserve->m_aActorCopy[0]);
    EXPECT_EQ(pCopy->GetOps(), c.pOps);
  }
  // An active copy counts as taken: the next call moves on to copy 1, and with the whole pool
  // active the result is null.
  m_pReserve->m_aActorCopy[0].m_bActive = 1;
  source.m_nActKind = 6;
  EXPECT_EQ(m_pReserve->CreateKind(&source), &m_pReserve->m_aActorCopy[1]);
  for (CActData& copy : m_pReserve->m_aActorCopy) copy.m_bActive = 1;
  EXPECT_EQ(m_pReserve->CreateKind(&source), nullptr);
}

// The source gets a horse, crew, parent, carried flag, running timer and models, so that each link
// the copy must not inherit has a value that would show.
TEST_F(ActReserveTest, ASnapshotCopiesThePoseButNotTheSourcesLinks) {
  CActData* pOwner = MakeOwner(5, 40.0f, -20.0f);
  CActHorse& horse = m_pWorld->m_aHorse[3];
  horse.Activate();
  horse.m_pRider = pOwner;
  pOwner->m_pMount = &horse;
  S_CARRIED_GROUP& group = m_Mgr.m_aCrewGroups[0];
  CActData* pCrew = m_pWorld->CreateKindInOfficerSlot(60, 0);
  pCrew->Activate();
  group = {{pCrew, nullptr, nullptr, nullptr}, 1, 1};
  pOwner->m_pCrew = &group;
  CActData* pPartner = MakeOwner(6);
  pOwner->m_pParent = pPartner;
  pOwner->m_dwActFlags |= kActFlagCarried;
  pOwner->m_nMotion = 33;
  pOwner->m_fMotionFrame = 7.5f;
  pOwner->m_Life.m_fLife = 120.0f;
  pOwner->m_aEffectTimer[kEffectTimerSpecial] = {90.0f, 1.0f};
  // Stand on the stack and are gone before TearDown runs, so the source's pointers to them are
  // cleared at the end of the test.
  CModelObj body, weaponModel;
  pOwner->m_pModelObj = &body;
  pOwner->m_pWeapon->m_pModelObj = &weaponModel;
  pOwner->m_pWeapon->m_dwOwnWord = 9;
  pOwner->m_pWeapon->m_fMotionFrame = 3.0f;

  CActBlinkList record;
  ASSERT_TRUE(m_pReserve->TakeSnapshot(&record, pOwner));
  CActData* pCopy = record.m_pActor;
  ASSERT_NE(pCopy, nullptr);
  // The table follows the source's kind, an officer, while the copy's own m_nActKind is replaced
  // by the reserve kind.
  EXPECT_EQ(pCopy->GetOps(), &g_ActHumanOps);
  EXPECT_EQ(pCopy->m_bActive, 1);
  EXPECT_EQ(pCopy->m_vPos[0], 40.0f);
  EXPECT_EQ(pCopy->m_vPos[2], -20.0f);
  EXPECT_EQ(pCopy->m_nMotion, 33);
  EXPECT_EQ(pCopy->m_fMotionFrame, 7.5f);
  EXPECT_EQ(pCopy->m_Life.m_fLife, 120.0f);
  EXPECT_EQ(pCopy->m_nActKind, kActKindReserveCopy);
  EXPECT_EQ(pCopy->m_pModelObj, nullptr);
  // Links of the source alone.
  EXPECT_EQ(pCopy->m_pCrew, nullptr);
  EXPECT_EQ(pCopy->m_pParent, nullptr);
  EXPECT_EQ(pCopy->m_nOfficer, -1);
  EXPECT_EQ(pCopy->m_dwActFlags & kActFlagCarried, 0u);
  EXPECT_EQ(pCopy->m_aEffectTimer[kEffectTimerSpecial].fTime, 0.0f);
  // The weapons and the horse are copies of their own.
  for (uint32_t i = 0; i < 2; ++i) {
    CActWeapon* pWeapon = record.m_apWeapon[i];
    ASSERT_NE(pWeapon, nullptr);
    // The address must lie inside the reserve's pool, which proves that the record does not point
    // at the source's weapon.
    EXPECT_GE(pWeapon, &m_pReserve->m_aWeaponCopy[0]);
    EXPECT_LT(pWeapon, &m_pReserve->m_aWeaponCopy[kReserveWeaponCount]);
    EXPECT_EQ(pWeapon->GetOps(), &g_ActWeaponOps);
    EXPECT_EQ(pWeapon->m_pModelObj, nullptr);
    EXPECT_EQ(pWeapon->m_dwOwnWord, 0u);
    EXPECT_EQ(pWeapon->m_bOwnFlag, 1);
  }
  EXPECT_EQ(record.m_apWeapon[0]->m_fMotionFrame, 3.0f);
  EXPECT_EQ(pCopy->m_pWeapon, record.m_apWeapon[0]);
  EXPECT_EQ(pCopy->m_pWeapon2, record.m_apWeapon[1]);
  ASSERT_NE(record.m_pHorse, nullptr);
  EXPECT_EQ(record.m_pHorse, &m_pReserve->m_aHorseCopy[0]);
  // Rider and mount are linked to each other among the copies; neither points back at the source
  // pair.
  EXPECT_EQ(record.m_pHorse->m_pRider, pCopy);
  EXPECT_EQ(pCopy->m_pMount, record.m_pHorse);

  // Releasing the copy returns nothing of the source and leaves its crew, weapons,
  // horse and partner as they were.
  m_pReserve->ReleaseSnapshot(&record);
  EXPECT_EQ(record.m_pActor, nullptr);
  EXPECT_EQ(ActiveActorCopies(), 0u);
  EXPECT_EQ(ActiveWeaponCopies(), 0u);
  EXPECT_EQ(ActiveHorseCopies(), 0u);
  EXPECT_TRUE(m_Models.m_Released.empty());
  EXPECT_EQ(pOwner->m_pCrew, &group);
  EXPECT_EQ(group.bInUse, 1);
  EXPECT_EQ(pCrew->m_bActive, 1);
  EXPECT_EQ(pOwner->m_pWeapon->m_bActive, 1);
  EXPECT_EQ(pOwner->m_pWeapon2->m_bActive, 1);
  EXPECT_EQ(pOwner->m_pWeapon->m_pModelObj, &weaponModel);
  EXPECT_EQ(horse.m_bActive, 1);
  EXPECT_EQ(horse.m_pRider, pOwner);
  EXPECT_EQ(pOwner->m_pMount, &horse);
  EXPECT_EQ(pOwner->m_pParent, pPartner);
  EXPECT_EQ(pOwner->m_pModelObj, &body);
  EXPECT_EQ(pOwner->m_aEffectTimer[kEffectTimerSpecial].fTime, 90.0f);
  pOwner->m_pModelObj = nullptr;
  pOwner->m_pWeapon->m_pModelObj = nullptr;
  pOwner->m_pCrew = nullptr;
  pOwner->m_pParent = nullptr;
}

TEST_F(ActReserveTest, ATrailEndsInTheFrameItsDurationRunsOut) {
  CActData* pOwner = MakeOwner(1);
  // Two afterimages of 12 frames each need a history of 24, and each snapshot holds two weapons,
  // hence 48 weapon copies. The duration falls by 1 a frame: after 59 frames 1 is left, after 60
  // the trail ends.
  m_pReserve->StartBlink(pOwner, 2, 60.0f);
  const CActBlinkTrail& trail = m_pReserve->m_aBlink[0];
  ASSERT_EQ(trail.m_bActive, 1);
  EXPECT_EQ(trail.m_cCount, 2);
  Step(59);
  EXPECT_EQ(trail.m_bActive, 1);
  // Two afterimages keep 24 snapshots alive.
  EXPECT_EQ(trail.HistoryLength(), 24u);
  EXPECT_EQ(ActiveActorCopies(), 24u);
  EXPECT_EQ(ActiveWeaponCopies(), 48u);
  Step(1);
  EXPECT_EQ(trail.m_bActive, 0);
  EXPECT_EQ(ActiveActorCopies(), 0u);
  EXPECT_EQ(ActiveWeaponCopies(), 0u);
  EXPECT_EQ(trail.m_apHistory[0], nullptr);
}

TEST_F(ActReserveTest, AfterimagesAppearOnceTheirAgeIsReached) {
  CActData* pOwner = MakeOwner(1);
  m_pReserve->StartBlink(pOwner, 4, 600.0f);
  const std::array<float, 24> planes = OpenPlanes();
  // The first afterimage is the snapshot at history index 11, which exists only from the twelfth
  // frame on.
  for (uint32_t f = 1; f <= 11; ++f) {
    Step(1);
    ASSERT_EQ(DrawsAt(500.0f, 0.0f, planes), 0u) << "frame " << f;
  }
  Step(1);
  ASSERT_EQ(DrawsAt(500.0f, 0.0f, planes), 1u);
  const CModelWorldDouble::S_DRAW& draw = m_Models.m_Draws[0];
  EXPECT_EQ(draw.pActor, m_pReserve->m_aBlink[0].m_apHistory[11]->m_pActor);
  EXPECT_EQ(draw.dwView, 0u);
  EXPECT_EQ(draw.fParam, 0.0f);
  EXPECT_EQ(draw.dwA, 0u);
  EXPECT_EQ(draw.dwB, 1u);
  EXPECT_EQ(draw.dwC, 1u);
  // 12 + 36 = 48 frames, which is 4 times 12, so the fourth afterimage has its snapshot too.
  Step(36);
  EXPECT_EQ(DrawsAt(500.0f, 0.0f, planes), 4u);
}

TEST_F(ActReserveTest, ADrawnAgeKeepsItsModelObjectAsTheHistoryMoves) {
  CActData* pOwner = MakeOwner(1);
  m_pReserve->StartBlink(pOwner, 1, 600.0f);
  const CActBlinkTrail& trail = m_pReserve->m_aBlink[0];
  Step(12);
  // The model world binds an entry to the drawn copy.
  CModelObj model;
  CActData* pDrawn = trail.m_apHistory[11]->m_pActor;
  CActData* pNext = trail.m_apHistory[10]->m_pActor;
  // Bound in both directions, as the hand-over must move the copy's pointer and the entry's owner
  // together.
  pDrawn->m_pModelObj = &model;
  model.m_pOwner = pDrawn;
  // The history of 12 is full, so this frame drops the oldest copy and index 10 moves up to 11.
  // The entry goes along to the younger copy, and the drawn place keeps its model.
  Step(1);
  EXPECT_EQ(trail.m_apHistory[11]->m_pActor, pNext);
  EXPECT_EQ(pNext->m_pModelObj, &model);
  EXPECT_EQ(model.m_pOwner, pNext);
  // The dropped copy took no model with it.
  EXPECT_TRUE(m_Models.m_Released.empty());
  EXPECT_EQ(pDrawn->m_bActive, 1);  // reused for this frame's snapshot
  // The dropped copy is freed before the new snapshot is taken. It is then the first free one in
  // the pool and returns at once as the newest, without a model.
  EXPECT_EQ(trail.m_apHistory[0]->m_pActor, pDrawn);
  EXPECT_EQ(pDrawn->m_pModelObj, nullptr);
  // The entry is a local, so no copy may still point at it when the trail is released.
  pNext->m_pModelObj = nullptr;
}

TEST_F(ActReserveTest, AHorseCopyHandsItsModelAndReferencesToTheYoungerCopy) {
  CActData* pOwner = MakeOwner(1);
  CActHorse& horse = m_pWorld->m_aHorse[0];
  horse.Activate();
  horse.m_pRider = pOwner;
  pOwner->m_pMount = &horse;
  m_pReserve->StartBlink(pOwner, 1, 600.0f);
  const CActBlinkTrail& trail = m_pReserve->m_aBlink[0];
  Step(12);
  CActHorse* pDrawn = trail.m_apHistory[11]->m_pHorse;
  CActHorse* pNext = trail.m_apHistory[10]->m_pHorse;
  ASSERT_NE(pDrawn, nullptr);
  ASSERT_NE(pNext, nullptr);
  // The model world bound the drawn horse; the younger copy holds a stray entry.
  CModelObj drawnModel, strayModel;
  int refA = 0, refB = 0, reins = 0;
  pDrawn->m_pModelObj = &drawnModel;
  pDrawn->m_apModelRef[0] = &refA;
  pDrawn->m_apModelRef[1] = &refB;
  // Only the pointer is handed over; any address stands for the reins.
  CReinsAttachment* pReins = reinterpret_cast<CReinsAttachment*>(&reins);
  pDrawn->m_pReins = pReins;
  // The younger copy already holds an entry of its own. It has to be released before the pointer
  // is overwritten, or nothing would refer to it any more.
  pNext->m_pModelObj = &strayModel;
  Step(1);
  EXPECT_EQ(trail.m_apHistory[11]->m_pHorse, pNext);
  EXPECT_EQ(pNext->m_pModelObj, &drawnModel);
  EXPECT_EQ(drawnModel.m_pOwner, pNext);
  EXPECT_EQ(pNext->m_apModelRef[0], &refA);
  EXPECT_EQ(pNext->m_apModelRef[1], &refB);
  EXPECT_EQ(pNext->m_pReins, pReins);
  EXPECT_EQ(pDrawn->m_apModelRef[0], nullptr);
  EXPECT_EQ(pDrawn->m_pReins, nullptr);
  // Exactly one release: the stray entry. The drawn one changed hands and must not be given back.
  ASSERT_EQ(m_Models.m_Released.size(), 1u);
  EXPECT_EQ(m_Models.m_Released[0], &strayModel);
  pNext->m_pModelObj = nullptr;
  pNext->m_apModelRef[0] = pNext->m_apModelRef[1] = nullptr;
  pNext->m_pReins = nullptr;
  pOwner->m_pMount = nullptr;
}

TEST_F(ActReserveTest, ATrailEndsWithItsOwner) {
  struct S_CASE {
    const char* pName;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*pfnEnd)(CActData* pOwner, CActReserve* pReserve);
  };
  const std::array<S_CASE, 4> aCases = {{
      {"life below one", [](CActData* p, CActReserve*) { p->m_Life.m_fLife = 0.5f; }},
      {"inactive", [](CActData* p, CActReserve*) { p->m_bActive = 0; }},
      {"deactivated", [](CActData* p, CActReserve*) { p->Deactivate(); }},
      {"stopped", [](CActData* p, CActReserve* r) { r->StopBlink(p); }},
  }};
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.pName);
    CActData* pOwner = MakeOwner(2);
    CActData* pOther = MakeOwner(3);
    m_pReserve->StartBlink(pOwner, 1, 600.0f);
    m_pReserve->StartBlink(pOther, 1, 600.0f);
    Step(5);
    // Two trails with five snapshots each.
    ASSERT_EQ(ActiveActorCopies(), 10u);
    c.pfnEnd(pOwner, m_pReserve.get());
    Step(1);
    EXPECT_EQ(m_pReserve->m_aBlink[0].m_bActive, 0);
    EXPECT_EQ(m_pReserve->m_aBlink[1].m_bActive, 1);
    // The ended trail has returned its five copies, and the other one has taken its sixth.
    EXPECT_EQ(ActiveActorCopies(), 6u);
    // The trails are cleared before the world's actors are deactivated, so the next case starts
    // again with trail 0 and an empty pool.
    m_pReserve->ClearBlink();
    EXPECT_EQ(ActiveActorCopies(), 0u);
    m_pWorld->DeactivateAll();
  }
}

TEST_F(ActReserveTest, ATrailBeyondThePoolsRunsOutOfCopiesSafely) {
  std::array<CActData*, 3> apOwner{};
  for (uint32_t i = 0; i < 3; ++i) {
    apOwner[i] = MakeOwner(10 + i, 100.0f * i, 0.0f);
    CActHorse& horse = m_pWorld->m_aHorse[i];
    horse.Activate();
    horse.m_pRider = apOwner[i];
    apOwner[i]->m_pMount = &horse;
  }
  m_pReserve->StartBlink(apOwner[0], 4, 200.0f);
  m_pReserve->StartBlink(apOwner[1], 4, 200.0f);
  // Fills both histories: 2 times 48 copies. From here on each of the two trails frees one copy a
  // frame and takes one.
  Step(48);
  EXPECT_EQ(ActiveActorCopies(), 96u);
  m_pReserve->StartBlink(apOwner[2], 4, 200.0f);
  // Brings the total to 100 frames, still inside the duration of 200, so none of the trails ends
  // by itself. The third finds 100 - 96 = 4 free copies and its history stays at 4.
  Step(52);
  // Two four-afterimage trails keep 96 of the 100 copies; the third gets what is left
  // and goes on without snapshots.
  EXPECT_EQ(m_pReserve->m_aBlink[0].HistoryLength(), 48u);
  EXPECT_EQ(m_pReserve->m_aBlink[1].HistoryLength(), 48u);
  EXPECT_EQ(m_pReserve->m_aBlink[2].HistoryLength(), 4u);
  EXPECT_EQ(ActiveActorCopies(), kReserveActorCount);
  EXPECT_EQ(ActiveWeaponCopies(), 200u);
  EXPECT_EQ(ActiveHorseCopies(), 100u);
  // Every live copy is held by exactly one record.
  uint32_t dwHeld = 0;
  for (const CActBlinkTrail& trail : m_pReserve->m_aBlink) {
    // Goes through the records themselves, not the histories, so a copy held by a record outside
    // the history would be counted as well.
    for (const CActBlinkList& record : trail.m_aSnapshot) dwHeld += record.m_pActor != nullptr ? 1u : 0u;
  }
  EXPECT_EQ(dwHeld, kReserveActorCount);
  EXPECT_EQ(m_pReserve->FindBlinkOwner(m_pReserve->m_aBlink[2].m_apHistory[0]->m_pActor), apOwner[2]);

  // A fourth owner, and the end of everything.
  m_pReserve->StartBlink(MakeOwner(20), 1, 10.0f);
  Step(5);
  EXPECT_EQ(ActiveActorCopies(), kReserveActorCount);
  m_pReserve->ClearBlink();
  EXPECT_EQ(ActiveActorCopies(), 0u);
  EXPECT_EQ(ActiveWeaponCopies(), 0u);
  EXPECT_EQ(ActiveHorseCopies(), 0u);
  // Clearing the trails gives back copies only; the owners keep their weapons and horses, and the
  // horses their riders.
  for (CActData* pOwner : apOwner) {
    EXPECT_EQ(pOwner->m_bActive, 1);
    EXPECT_EQ(pOwner->m_pWeapon->m_bActive, 1);
    EXPECT_EQ(pOwner->m_pMount->m_bActive, 1);
    EXPECT_EQ(pOwner->m_pMount->m_pRider, pOwner);
  }
}

TEST_F(ActReserveTest, OnlyFiveTrailsRun) {
  // The sixth start finds no free trail and is dropped. It does not push out a running one, as the
  // first five owners keep their places in order.
  for (uint32_t i = 0; i < 6; ++i) m_pReserve->StartBlink(MakeOwner(30 + i), 1, 100.0f);
  for (uint32_t i = 0; i < kBlinkTrailCount; ++i) {
    EXPECT_EQ(m_pReserve->m_aBlink[i].m_pOwner, &m_pWorld->m_aOfficer[30 + i]);
  }
  Step(1);
  EXPECT_EQ(ActiveActorCopies(), 5u);
}

TEST_F(ActReserveTest, TheOwnerOfAnAfterimageIsFoundFromItsCopy) {
  CActData* pOwner = MakeOwner(1);
  CActData* pOther = MakeOwner(2);
  m_pReserve->StartBlink(pOwner, 1, 100.0f);
  m_pReserve->StartBlink(pOther, 2, 100.0f);
  // The first trail is full at 12 snapshots, with its oldest at index 11; the second has 20 of its
  // 24, with its oldest at index 19.
  Step(20);
  EXPECT_EQ(m_pReserve->FindBlinkOwner(m_pReserve->m_aBlink[0].m_apHistory[11]->m_pActor), pOwner);
  EXPECT_EQ(m_pReserve->FindBlinkOwner(m_pReserve->m_aBlink[1].m_apHistory[19]->m_pActor), pOther);
  EXPECT_EQ(m_pReserve->FindBlinkOwner(pOwner), nullptr);
  // Only 12 + 20 = 32 copies are in use, so the last one of the pool belongs to no trail.
  EXPECT_EQ(m_pReserve->FindBlinkOwner(&m_pReserve->m_aActorCopy[99]), nullptr);
  EXPECT_EQ(m_pReserve->FindBlinkOwner(nullptr), nullptr);
}

TEST_F(ActReserveTest, TheViewTestCullsFarTrailsOutsideTheFrustum) {
  CActData* pOwner = MakeOwner(1);
  m_pReserve->StartBlink(pOwner, 1, 600.0f);
  Step(12);
  const std::array<float, 24> open = OpenPlanes();
  // One plane that shuts out everything with x above 0 (the owner stands at x = 0 and
  // the eyes are placed along x, so only the distance changes).
  std::array<float, 24> closed = open;
  closed[0] = 0.0f;
  closed[3] = -1000.0f;  // 0·x + e = -1000 < -r for any human body

  // Below 1000 the planes do not matter: 999 is drawn with the closed set, 1000 is not. Farther
  // out the planes decide, up to 10000 at least; at 20000 even the open set draws nothing.
  struct S_CASE {
    float fDistance;
    bool bOpen;
    size_t nDraws;
  };
  const std::array<S_CASE, 8> aCases = {{{50.0f, true, 1},
                                         {50.0f, false, 1},  // near: drawn anyway
                                         {999.0f, false, 1},
                                         {5000.0f, true, 1},
                                         {5000.0f, false, 0},
                                         {10000.0f, true, 1},
                                         {20000.0f, true, 0},  // beyond the band, not near
                                         {1000.0f, false, 0}}};
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.fDistance);
    EXPECT_EQ(DrawsAt(c.fDistance, 0.0f, c.bOpen ? open : closed), c.nDraws);
  }
}

TEST_F(ActReserveTest, ARiderIsCulledByItsHorse) {
  CActData* pOwner = MakeOwner(1);
  m_pReserve->StartBlink(pOwner, 1, 600.0f);
  Step(12);
  // Keeps x at or below 0: the rider at x = 0 passes, its horse at x = 500 (its body
  // reaching 120 around a centre ahead of it) does not.
  std::array<float, 24> planes = OpenPlanes();
  // The plane's value is -x. The rider gives 0 and passes; the horse gives -500, and its reach of
  // 120 brings that only to -380, still outside.
  planes[0] = -1.0f;
  planes[3] = 0.0f;
  // 5000 from the rider and 5500 from the horse: too far to be drawn regardless of the planes, but
  // still within the drawn band.
  const float fEyeX = -5000.0f;
  EXPECT_EQ(DrawsAt(fEyeX, 0.0f, planes), 1u);
  CActHorse& horse = m_pWorld->m_aHorse[0];
  horse.Activate();
  horse.SetPosition(500.0f, 0.0f, 0.0f, 1.0f);
  // The mount is set after the snapshots were taken, so the copies have no horse. The changed
  // result shows that the view test reads the owner as it is now.
  pOwner->m_pMount = &horse;
  EXPECT_EQ(DrawsAt(fEyeX, 0.0f, planes), 0u);
  pOwner->m_pMount = nullptr;
}

}  // namespace
