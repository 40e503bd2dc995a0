/*
 * Checks the fixed actor pools of a battle world: how slots are handed out, numbered, looked up
 * and freed, together with the pointer list, the area markers and the free functions through which
 * battle code reaches actors. The fixture puts a world into an action manager, installs that
 * manager globally and resets the world with no battle state linked. The tests then write slot
 * fields directly, so no battle has to run. One number range spans three pools: 0-149 are
 * officers, 150-249 horses and 250-299 further humans. Tests that go through the free functions
 * call RegisterActorBattleServices first, and TearDown unregisters the services again.
 */
#include "actor/core/act_world.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "actor/action_mgr.h"
#include "actor/core/unit_motion_data.h"
#include "actor/battle_actor_services_impl.h"
#include "battle/services/battle_actor_services.h"
#include "view/terrain/landscape.h"

namespace {

TEST(ActListTest, AFullListStaysEndedAndRemovalKeepsTheOrder) {
  // The 3 counts items and leaves out the closing slot, so three appends succeed and index 3 can
  // still be read as null.
  CActList<CActItem, 3> list;
  CActItem a, b, c, d;
  EXPECT_EQ(list.Count(), 0u);
  // Null marks the end of the list, so it cannot be stored as an item.
  EXPECT_FALSE(list.Append(nullptr));
  ASSERT_TRUE(list.Append(&a));
  ASSERT_TRUE(list.Append(&b));
  ASSERT_TRUE(list.Append(&c));
  EXPECT_FALSE(list.Append(&d));
  EXPECT_EQ(list.Count(), 3u);
  EXPECT_EQ(list[3], nullptr);  // the closing slot
  // The full list refused d, so there is nothing to remove and the order stays a, b, c.
  EXPECT_FALSE(list.Remove(&d));
  // The later items move down one place: a, b, c becomes b, c, null. Filling the gap with the last
  // item would give c, b instead.
  ASSERT_TRUE(list.Remove(&a));
  EXPECT_EQ(list[0], &b);
  EXPECT_EQ(list[1], &c);
  EXPECT_EQ(list[2], nullptr);
  // The iterator range must end after the two remaining items and not take in the null behind
  // them.
  std::vector<CActItem*> seen(list.begin(), list.end());
  EXPECT_EQ(seen, (std::vector<CActItem*>{&b, &c}));
  ASSERT_TRUE(list.Append(&d));
  EXPECT_EQ(list[2], &d);
  list.Clear();
  EXPECT_EQ(list.Count(), 0u);
}

// A world owned by an active battle manager, outside a battle unless a test links a
// battle state.
class ActWorldTest : public testing::Test {
 protected:
  // The battle state is unlinked before ResetAll because the reset takes the horse numbers from a
  // linked battle; with none, each horse becomes generic.
  void SetUp() override {
    m_pWorld = std::make_unique<CActWorld>();
    m_Mgr.m_pActWorld = m_pWorld.get();
    SetBattleActionMgr(&m_Mgr);
    SetActBattleState(nullptr);
    m_pWorld->ResetAll();
  }
  // The globals point at members of the fixture or reach actors through them, so they are cleared
  // before those members are destroyed.
  void TearDown() override {
    RegisterBattleActorServices(nullptr);
    SetActBattleState(nullptr);
    SetBattleActionMgr(nullptr);
  }

  // Horse numbers as a battle numbers them, without a set-up behind it.
  void NumberHorsesForBattle() {
    // Call this after ResetAll, which would overwrite the numbers. Slots from 4 on keep the
    // generic number, so 4 is the first generic slot in the tests below.
    m_pWorld->m_aHorse[0].m_nHorseNumber = kHorseNumberPlayer1;
    m_pWorld->m_aHorse[1].m_nHorseNumber = kHorseNumberPlayer2;
    m_pWorld->m_aHorse[2].m_nHorseNumber = 100;
    m_pWorld->m_aHorse[3].m_nHorseNumber = 200;
  }

  CActionMgr m_Mgr;
  // Owns the world; the manager has only the raw pointer that SetUp stores in it.
  std::unique_ptr<CActWorld> m_pWorld;
};

TEST_F(ActWorldTest, ResetAllLeavesEverySlotFreeAndNumbered) {
  CActWorld& world = *m_pWorld;
  // SetUp has already reset the world once, so these fields are changed first; otherwise the
  // checks would hold even if the second reset did nothing.
  world.m_aOfficer[3].m_bActive = 1;
  world.m_aHorse[7].m_bActive = 1;
  world.m_anPlayerOfficer[0] = 12;
  world.m_nSpare = 0;
  world.m_ActorList.Append(&world.m_aOfficer[3]);
  world.ResetAll();

  EXPECT_EQ(world.m_ActorList.Count(), 0u);
  EXPECT_EQ(world.m_aOfficer[3].m_bActive, 0);
  EXPECT_EQ(world.m_aHorse[7].m_bActive, 0);
  for (uint32_t i = 0; i < kWorldItemCount; ++i) ASSERT_EQ(world.m_aItem[i].m_dwItemIndex, i);
  EXPECT_EQ(world.m_anPlayerOfficer[0], kPlayerOfficerNone);
  EXPECT_EQ(world.m_anPlayerOfficer[1], kPlayerOfficerNone);
  EXPECT_EQ(world.m_nSpare, 1);
  // Outside a battle every horse is a generic one.
  for (const CActHorse& horse : world.m_aHorse) ASSERT_EQ(horse.m_nHorseNumber, kHorseNumberGeneric);
}

TEST_F(ActWorldTest, AnActivatedActorStartsFromItsDefaults) {
  CActData* pActor = m_pWorld->CreateKindInOfficerSlot(4, kActKindOfficer);
  ASSERT_NE(pActor, nullptr);
  // The factory leaves the slot inactive. These values stand for leftovers of an earlier use,
  // which Activate has to overwrite.
  pActor->m_nMotion = 12;
  pActor->m_nNextMotion = 30;
  pActor->m_Life.m_fLife = 3.0f;
  pActor->m_Charge.m_cCharge = 2;
  pActor->Activate();

  EXPECT_EQ(pActor->m_bActive, 1);
  EXPECT_EQ(pActor->m_nMotion, 0);
  // Waiting motions go back to -1 and not to 0, since 0 is the number the current motion itself
  // starts with.
  EXPECT_EQ(pActor->m_nNextMotion, -1);
  EXPECT_EQ(pActor->m_nSubMotion, -1);
  EXPECT_EQ(pActor->m_nNextLayerMotion, -1);
  EXPECT_EQ(pActor->m_fBlendLength, -1.0f);
  EXPECT_EQ(pActor->m_Life.m_fLifeMax, 200.0f);
  EXPECT_EQ(pActor->m_Life.m_fLife, 200.0f);
  EXPECT_EQ(pActor->m_fRavokGauge, 500.0f);
  EXPECT_EQ(pActor->m_fRavokGaugeMax, 500.0f);
  EXPECT_EQ(pActor->m_Charge.m_fChargeGauge, 0.0f);
  EXPECT_EQ(pActor->m_Charge.m_cCharge, 0);
  EXPECT_EQ(pActor->m_Charge.m_cChargeMax, 3);
  // The kind's table stays through the activation.
  EXPECT_EQ(pActor->GetOps(), &g_ActHumanOps);
}

TEST_F(ActWorldTest, TheOfficerSlotFactoryBuildsEachKindInPlace) {
  struct S_CASE {
    int32_t nKind;
    const S_ACT_DATA_OPS* pOps;
  };
  // Expected method table for each kind. The last three rows expect the wolf table because the
  // loop installs it before each call and the factory leaves it alone for these kinds.
  const std::array<S_CASE, 13> aCases = {{{0, &g_ActHumanOps},
                                          {5, &g_ActHumanOps},
                                          {6, &g_ActHumanOps},
                                          {8, &g_ActWolfOps},
                                          {9, &g_ActTigerOps},
                                          {10, &g_ActCatapultOps},
                                          {11, &g_ActBatteringRamOps},
                                          {12, &g_ActSpreadBowOps},
                                          {13, &g_ActBallistaOps},
                                          {14, &g_ActTigerTankOps},
                                          // No table: the slot comes back as it was.
                                          {7, &g_ActWolfOps},
                                          {15, &g_ActWolfOps},
                                          {-1, &g_ActWolfOps}}};
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.nKind);
    CActData& slot = m_pWorld->m_aOfficer[20];
    // The same slot serves each row, so it needs a known start. Without this, kind 7 would come
    // back with the tiger tank table left by kind 14.
    slot.SetOps(&g_ActWolfOps);
    slot.m_dwActFlags = 0x1234;
    CActData* pActor = m_pWorld->CreateKindInOfficerSlot(20, c.nKind);
    // The slot is returned even for a kind without a table. A null result means that the slot is
    // busy or out of range, as checked below.
    EXPECT_EQ(pActor, &slot);
    EXPECT_EQ(slot.GetOps(), c.pOps);
  }

  // An active slot is not touched.
  CActData& busy = m_pWorld->m_aOfficer[21];
  busy.SetOps(&g_ActTigerOps);
  busy.m_bActive = 1;
  EXPECT_EQ(m_pWorld->CreateKindInOfficerSlot(21, 8), nullptr);
  EXPECT_EQ(busy.GetOps(), &g_ActTigerOps);
  // Only 150 officer slots.
  EXPECT_EQ(m_pWorld->CreateKindInOfficerSlot(kOfficerSlotCount, 6), nullptr);
}

TEST_F(ActWorldTest, FurtherHumansTakeTheFreeSlotsInOrder) {
  // The number is 250 plus the pool index, so the first slot must replace -7 with 250.
  int16_t nNumber = -7;
  CActData* pFirst = m_pWorld->AllocFurtherHuman(&nNumber);
  ASSERT_EQ(pFirst, &m_pWorld->m_aFurther[0]);
  EXPECT_EQ(nNumber, 250);
  EXPECT_EQ(pFirst->GetOps(), &g_ActHumanOps);
  // The search skips active slots, so activating the first one makes the next call move on to
  // index 1.
  pFirst->Activate();
  ASSERT_EQ(m_pWorld->AllocFurtherHuman(&nNumber), &m_pWorld->m_aFurther[1]);
  EXPECT_EQ(nNumber, 251);

  for (CActData& actor : m_pWorld->m_aFurther) actor.m_bActive = 1;
  // When the pool is full the output stays as the caller left it, unlike AllocHorseSlot, which
  // writes -1.
  nNumber = 77;
  EXPECT_EQ(m_pWorld->AllocFurtherHuman(&nNumber), nullptr);
  EXPECT_EQ(nNumber, 77);
  // A slot that frees up is found again.
  m_pWorld->m_aFurther[49].Deactivate();
  // The last slot gives 250 + 49 = 299, the highest further human number.
  EXPECT_EQ(m_pWorld->AllocFurtherHuman(&nNumber), &m_pWorld->m_aFurther[49]);
  EXPECT_EQ(nNumber, 299);
}

TEST_F(ActWorldTest, HorseSlotsFollowTheirNumbers) {
  NumberHorsesForBattle();
  CActWorld& world = *m_pWorld;
  int16_t nNumber = 0;
  // The search goes by horse number, but the number handed back is the actor number, 150 plus the
  // slot index: horse 200 sits in slot 3 and gives 153.
  EXPECT_EQ(world.AllocHorseSlot(kHorseNumberPlayer1, &nNumber), &world.m_aHorse[0]);
  EXPECT_EQ(nNumber, 150);
  EXPECT_EQ(world.AllocHorseSlot(200, &nNumber), &world.m_aHorse[3]);
  EXPECT_EQ(nNumber, 153);
  // The first free generic slot for a generic or unknown number.
  EXPECT_EQ(world.AllocHorseSlot(kHorseNumberGeneric, &nNumber), &world.m_aHorse[4]);
  EXPECT_EQ(nNumber, 154);
  // Allocation does not mark the slot as taken, so slot 4 is offered again until its active flag
  // is set.
  EXPECT_EQ(world.AllocHorseSlot(1000, &nNumber), &world.m_aHorse[4]);

  // A named horse whose slot is taken, or that the battle does not have.
  world.m_aHorse[0].m_bActive = 1;
  // A named horse does not fall back to a generic slot, although slot 4 is still free. The same
  // holds for 5, which no slot carries, whereas 1000 above was served as generic.
  EXPECT_EQ(world.AllocHorseSlot(kHorseNumberPlayer1, &nNumber), nullptr);
  EXPECT_EQ(nNumber, -1);
  EXPECT_EQ(world.AllocHorseSlot(5, &nNumber), nullptr);
  EXPECT_EQ(nNumber, -1);
  world.m_aHorse[4].m_bActive = 1;
  EXPECT_EQ(world.AllocHorseSlot(kHorseNumberGeneric, &nNumber), &world.m_aHorse[5]);
  for (CActHorse& horse : world.m_aHorse) horse.m_bActive = 1;
  EXPECT_EQ(world.AllocHorseSlot(kHorseNumberGeneric, &nNumber), nullptr);
  EXPECT_EQ(nNumber, -1);
}

TEST_F(ActWorldTest, HorseLookupsSeeOnlyActiveHorses) {
  NumberHorsesForBattle();
  CActWorld& world = *m_pWorld;
  // kWorldHorseCount, one past the last index, means not found; compare the result with it before
  // indexing the pool.
  EXPECT_EQ(world.FindHorseByNumber(200), kWorldHorseCount);
  world.m_aHorse[3].m_bActive = 1;
  EXPECT_EQ(world.FindHorseByNumber(200), 3u);
  EXPECT_EQ(world.FindHorseByNumber(100), kWorldHorseCount);

  // Two horses share the same first owner, to show that pool order decides: slot 6 answers while
  // slot 5 is inactive, and slot 5 once it is active.
  world.m_aHorse[5].m_abOwner[0] = 1;
  world.m_aHorse[6].m_abOwner[0] = 1;
  world.m_aHorse[6].m_abOwner[1] = 0;
  EXPECT_EQ(world.FindHorseByOwnerA(1), nullptr);
  world.m_aHorse[6].m_bActive = 1;
  EXPECT_EQ(world.FindHorseByOwnerA(1), &world.m_aHorse[6]);
  world.m_aHorse[5].m_bActive = 1;
  EXPECT_EQ(world.FindHorseByOwnerA(1), &world.m_aHorse[5]);
  // Slot 5 is active and comes earlier but is passed over, so a second owner that was not set does
  // not count as owner 0.
  EXPECT_EQ(world.FindHorseByOwnerB(0), &world.m_aHorse[6]);
  EXPECT_EQ(world.FindHorseByOwnerB(1), nullptr);
}

TEST_F(ActWorldTest, ActorNumbersNameThePoolSlots) {
  CActWorld& world = *m_pWorld;
  // A player's number hides the pool slot of the same number: 7 would otherwise be an officer, and
  // 260 the further human at index 10.
  world.m_anPlayerOfficer[0] = 7;
  world.m_anPlayerOfficer[1] = 260;
  EXPECT_EQ(world.FindActorByNumber(7), &world.m_aPlayer[0]);
  EXPECT_EQ(world.FindActorByNumber(260), &world.m_aPlayer[1]);
  EXPECT_EQ(world.FindActorByNumber(0), &world.m_aOfficer[0]);
  EXPECT_EQ(world.FindActorByNumber(149), &world.m_aOfficer[149]);
  EXPECT_EQ(world.FindActorByNumber(250), &world.m_aFurther[0]);
  EXPECT_EQ(world.FindActorByNumber(299), &world.m_aFurther[49]);
  // Horse numbers, out-of-range numbers and none name no character actor.
  for (int32_t n : {150, 249, 300, 600, -1}) EXPECT_EQ(world.FindActorByNumber(n), nullptr) << n;
}

TEST_F(ActWorldTest, ActorNumbersTable) {
  CActWorld& world = *m_pWorld;
  struct SRow {
    int16_t anPlayer[2];
    int32_t nNumber;
    const CActData* pExpected;
  };
  // Each row gives both player entries, the number looked up and the actor expected. In the last
  // row 255 would be further human 5 (255 - 250), but the first player has claimed it.
  const SRow rows[] = {
      {{kPlayerOfficerNone, kPlayerOfficerNone}, 260, &world.m_aFurther[10]},  // the eleventh after the officers
      {{kPlayerOfficerNone, kPlayerOfficerNone}, 600, nullptr},                // both players free
      {{kPlayerOfficerNone, 12}, 600, nullptr},                                // one free
      {{kPlayerOfficerNone, kPlayerOfficerNone}, 150, nullptr},
      {{kPlayerOfficerNone, kPlayerOfficerNone}, 300, nullptr},
      {{kPlayerOfficerNone, kPlayerOfficerNone}, -1, nullptr},
      {{kPlayerOfficerNone, kPlayerOfficerNone}, 12, &world.m_aOfficer[12]},
      {{kPlayerOfficerNone, 12}, 12, &world.m_aPlayer[1]},  // players first
      {{12, 12}, 12, &world.m_aPlayer[0]},                  // the first player before the second
      {{255, kPlayerOfficerNone}, 255, &world.m_aPlayer[0]},
  };
  for (const SRow& r : rows) {
    // Both entries are written for each row, so that no player carries over from the row before.
    world.m_anPlayerOfficer[0] = r.anPlayer[0];
    world.m_anPlayerOfficer[1] = r.anPlayer[1];
    EXPECT_EQ(world.FindActorByNumber(r.nNumber), r.pExpected)
        << r.nNumber << " with players " << r.anPlayer[0] << ", " << r.anPlayer[1];
  }
}

TEST_F(ActWorldTest, DeactivateAllFreesTheActiveSlotsAndEmptiesTheLists) {
  CActWorld& world = *m_pWorld;
  CActData* pOfficer = world.CreateKindInOfficerSlot(2, kActKindOfficer);
  pOfficer->Activate();
  world.m_ActorList.Append(pOfficer);
  int16_t nNumber = 0;
  CActData* pFurther = world.AllocFurtherHuman(&nNumber);
  pFurther->Activate();
  // The player, the weapons and the further human are put in no list here, so freeing only what
  // the lists hold would leave them active.
  world.m_aPlayer[1].Activate();
  world.m_aWeapon[299].Activate();
  world.m_aHorse[10].Activate();
  world.m_HorseList.Append(&world.m_aHorse[10]);
  world.m_aItem[50].Activate();
  world.m_ItemList.Append(&world.m_aItem[50]);
  world.m_aStageWeapon[9].Activate();
  world.m_anPlayerOfficer[1] = 3;
  world.m_nSpare = 0;

  world.DeactivateAll();
  EXPECT_EQ(world.m_ActorList.Count(), 0u);
  EXPECT_EQ(world.m_HorseList.Count(), 0u);
  EXPECT_EQ(world.m_ItemList.Count(), 0u);
  // The slots have different types, so they are checked through their common base, which holds the
  // active flag.
  for (const CActBase* p : std::vector<const CActBase*>{pOfficer, pFurther, &world.m_aPlayer[1], &world.m_aWeapon[299],
                                                         &world.m_aHorse[10], &world.m_aItem[50],
                                                         &world.m_aStageWeapon[9]}) {
    EXPECT_EQ(p->m_bActive, 0);
  }
  EXPECT_EQ(world.m_anPlayerOfficer[1], kPlayerOfficerNone);
  EXPECT_EQ(world.m_nSpare, 1);
  // The kind stays on the slot; only Reset and the factories change it.
  EXPECT_EQ(pOfficer->GetOps(), &g_ActHumanOps);
}

TEST_F(ActWorldTest, AreaMarkersKeepTheirIdsUnique) {
  const float vA[4] = {100.0f, 0.0f, 200.0f, 1.0f};
  const float vB[4] = {-50.0f, 10.0f, 0.0f, 1.0f};
  m_Mgr.ClearAreaMarkers();
  m_Mgr.AddAreaMarker(vA, 0.5f, 9, 0);
  // Position, angle and kind all differ from the first call, so the checks below would show if the
  // second call had overwritten the marker.
  m_Mgr.AddAreaMarker(vB, -1.0f, 9, 1);  // same id: ignored
  const S_AREA_MARKER& first = m_Mgr.m_aAreaMarkers[0];
  EXPECT_EQ(first.bActive, 1);
  EXPECT_EQ(first.vPos[0], 100.0f);
  EXPECT_EQ(first.vPos[2], 200.0f);
  EXPECT_EQ(first.fAngle, 0.5f);
  EXPECT_EQ(first.bId, 9);
  EXPECT_EQ(first.bKind, 0);
  EXPECT_EQ(m_Mgr.m_aAreaMarkers[1].bActive, 0);

  // Marker 0 still has id 9, so ids 1 to 6 fill markers 1 to 6 and id 7 is dropped without an
  // error.
  for (uint8_t id = 1; id <= 7; ++id) m_Mgr.AddAreaMarker(vB, 0.0f, id, 1);
  uint32_t dwActive = 0;
  for (const S_AREA_MARKER& marker : m_Mgr.m_aAreaMarkers) dwActive += marker.bActive;
  EXPECT_EQ(dwActive, kAreaMarkerCount);
  EXPECT_EQ(m_Mgr.m_aAreaMarkers[6].bId, 6);  // id 7 found no free marker

  // Removal frees the marker for the next id.
  m_Mgr.RemoveAreaMarker(9);
  EXPECT_EQ(m_Mgr.m_aAreaMarkers[0].bActive, 0);
  // Id 7, refused while the markers were full, now gets marker 0, the one that id 9 gave up.
  m_Mgr.AddAreaMarker(vA, 0.0f, 7, 0);
  EXPECT_EQ(m_Mgr.m_aAreaMarkers[0].bId, 7);
  EXPECT_EQ(m_Mgr.m_aAreaMarkers[0].bActive, 1);
}

TEST_F(ActWorldTest, TheBattleStateReachesMarkersAndActorsThroughTheServices) {
  // The free functions below reach the manager and its world through these services, so they are
  // registered before the first call.
  RegisterActorBattleServices();
  m_Mgr.ClearAreaMarkers();
  const float vPos[4] = {300.0f, 5.0f, -800.0f, 1.0f};
  AddAreaMarkerKind1(vPos, 1.25f, 42);
  // Ids are unique across both kinds: the second call is ignored and the marker stays kind 1.
  AddAreaMarkerKind0(vPos, 0.0f, 42);
  EXPECT_EQ(m_Mgr.m_aAreaMarkers[0].bKind, 1);
  EXPECT_EQ(m_Mgr.m_aAreaMarkers[0].bId, 42);
  EXPECT_EQ(m_Mgr.m_aAreaMarkers[0].fAngle, 1.25f);
  EXPECT_EQ(m_Mgr.m_aAreaMarkers[1].bActive, 0);
  RemoveAreaMarker(42);
  EXPECT_EQ(m_Mgr.m_aAreaMarkers[0].bActive, 0);

  // Only live actors answer.
  float vOut[4] = {0.0f, 0.0f, 0.0f, 9.0f};
  float fValue = 0.0f;
  EXPECT_FALSE(GetActorPosition(12, vOut));
  CActData* pActor = m_pWorld->CreateKindInOfficerSlot(12, kActKindOfficer);
  pActor->Activate();
  pActor->SetPosition(1.0f, 2.0f, 3.0f, 1.0f);
  pActor->m_fYaw = 0.75f;
  pActor->m_Life.m_fLife = 150.0f;
  ASSERT_TRUE(GetActorPosition(12, vOut));
  EXPECT_EQ(vOut[0], 1.0f);
  EXPECT_EQ(vOut[2], 3.0f);
  EXPECT_EQ(vOut[3], 9.0f);  // w is the caller's
  ASSERT_TRUE(GetActorYaw(12, &fValue));
  EXPECT_EQ(fValue, 0.75f);
  ASSERT_TRUE(GetActorLife(12, &fValue));
  EXPECT_EQ(fValue, 150.0f);
  ASSERT_TRUE(GetActorLifeMax(12, &fValue));
  EXPECT_EQ(fValue, 200.0f);
  // 400 lies past the number ranges of the pools, so no actor answers.
  EXPECT_FALSE(GetActorLife(400, &fValue));
  // Damage follows the actor's own rule: true once the life falls below one.
  EXPECT_FALSE(ApplyLifeDamage(12, -100.0f));
  EXPECT_EQ(pActor->m_Life.m_fLife, 50.0f);
  EXPECT_TRUE(ApplyLifeDamage(12, -80.0f));
  EXPECT_EQ(pActor->m_Life.m_fLife, 0.0f);
  // Slot 13 has no live actor. False therefore covers both an actor that survived and one that is
  // not there.
  EXPECT_FALSE(ApplyLifeDamage(13, -80.0f));

  // A rider's horse by its actor number, and the horse's own place.
  uint32_t dwHorse = 0;
  EXPECT_FALSE(GetActorHorse(12, &dwHorse));
  CActHorse& horse = m_pWorld->m_aHorse[4];
  horse.Activate();
  horse.SetPosition(70.0f, 0.0f, 80.0f, 1.0f);
  // The mount is a pointer into the horse pool, and its actor number comes from the slot: 150 + 4
  // = 154.
  pActor->m_pMount = &horse;
  ASSERT_TRUE(GetActorHorse(12, &dwHorse));
  EXPECT_EQ(dwHorse, 154u);
  // Positions can be asked for by horse number, although FindActorByNumber returns null for that
  // range. 155 fails because horse slot 5 is inactive.
  ASSERT_TRUE(GetActorPosition(154, vOut));
  EXPECT_EQ(vOut[0], 70.0f);
  EXPECT_FALSE(GetActorPosition(155, vOut));
  pActor->m_pMount = nullptr;
}

}  // namespace

namespace {

TEST_F(ActWorldTest, TheBattleStateMovesActorsSetsTheirLifeAndAsksForAttrition) {
  RegisterActorBattleServices();
  const float vTo[4] = {10.0f, 20.0f, 30.0f, 1.0f};
  SetActorPosition(12, vTo);  // no live actor: nothing happens
  EXPECT_FALSE(IsExemptFromAttrition(12));
  CActData* pActor = m_pWorld->CreateKindInOfficerSlot(12, kActKindOfficer);
  pActor->Activate();
  SetActorPosition(12, vTo);
  EXPECT_EQ(pActor->m_vPos[0], 10.0f);
  EXPECT_EQ(pActor->m_vPos[1], 20.0f);
  EXPECT_EQ(pActor->m_vPos[2], 30.0f);
  // A horse by its actor number.
  CActHorse& horse = m_pWorld->m_aHorse[3];
  // The active flag alone makes the horse count as live here; no Activate call is needed.
  horse.m_bActive = 1;
  SetActorPosition(153, vTo);
  EXPECT_EQ(horse.m_vPos[2], 30.0f);

  // The life and the life before the latest damage, clamped to 0 ... maximum (200).
  struct SRow {
    float fRequest, fExpected;
  };
  // NAN compares false with both bounds, so a clamp made of two plain comparisons would let it
  // through; the expected result is 0.
  for (const SRow& r : {SRow{120.0f, 120.0f}, SRow{260.0f, 200.0f}, SRow{-5.0f, 0.0f}, SRow{NAN, 0.0f}}) {
    // 77 is none of the expected values, so the check on this field holds only if SetActorLife
    // writes it too.
    pActor->m_Life.m_fLifePrev = 77.0f;
    SetActorLife(12, r.fRequest);
    EXPECT_EQ(pActor->m_Life.m_fLife, r.fExpected) << r.fRequest;
    EXPECT_EQ(pActor->m_Life.m_fLifePrev, r.fExpected) << r.fRequest;
    EXPECT_EQ(pActor->m_Life.m_fLifeMax, 200.0f);
  }

  // Exempt while its current motion's row carries flag bit 45 (the second word's 13).
  CUnitMotionData unit;
  pActor->m_pUnitData = &unit;
  pActor->m_nMotion = 330;
  EXPECT_FALSE(IsExemptFromAttrition(12));
  // Bit 45 is bit 13 of the second 32-bit word (45 - 32). The row is picked by the actor's current
  // motion, 330.
  unit.m_aMotionRows[330].adwFlags[1] = 1u << 13;
  EXPECT_TRUE(IsExemptFromAttrition(12));
  // The motion and its flag stay as they were, so the inactive slot alone turns the answer to
  // false.
  pActor->m_bActive = 0;
  EXPECT_FALSE(IsExemptFromAttrition(12)) << "only live actors";
}

TEST_F(ActWorldTest, TheGroundUnderAPositionNeedsTheNearGround) {
  RegisterActorBattleServices();
  const float vAt[4] = {500.0f, 300.0f, 500.0f, 1.0f};
  // 42 shows that a failed lookup leaves the caller's height alone.
  float fHeight = 42.0f;
  EXPECT_FALSE(GetGroundAt(vAt, &fHeight));
  EXPECT_EQ(fHeight, 42.0f);
  Terrain::Landscape ground;  // no heights and no stage: the ground at 0
  // The global points at a local object and must be cleared before that goes out of scope. The
  // checks in between use EXPECT, which carries on after a failure, so the clearing line is still
  // reached.
  g_pLandscape = &ground;
  EXPECT_TRUE(GetGroundAt(vAt, &fHeight));
  EXPECT_EQ(fHeight, 0.0f);
  g_pLandscape = nullptr;
}

}  // namespace
