// The model world's entries in the visibility pass: distance classes and levels of
// detail, binding and sorting, weapons and mounts, fades, shadows, near lists, items,
// projectiles and the entries an actor leaves behind.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "actor/core/act_base.h"
#include "actor/services/act_blob_shadow_sink.h"
#include "actor/core/act_kinds.h"
#include "actor/scene/act_model_world.h"
#include "actor/action_mgr.h"
#include "actor/bullets/bullet_data.h"
#include "actor/bullets/bullet_world.h"
#include "actor/core/unit_motion_data.h"
#include "actor/motion/motion_node_sample.h"
#include "app/save/game_data.h"
#include "battle/core/game_mode_state.h"
#include "tests/actor/motion/act_motion_fixture.h"
#include "tests/support/scoped_game_heap.h"

namespace {

// Drives CActModelWorld one call at a time with hand-built actors, weapons, items and bullets,
// then reads back the entries it binds. The usual path is to fill an actor's fields, call
// UpdateActor for one view at a given distance, and inspect the entry through m_pModelObj. No
// graphics device takes part, so the checks stop at entry state, list order and counters. Tests
// roll counters or fades by hand only where a frame boundary matters; otherwise repeated updates
// fall in the same pass. Entries keep a pointer to their owner, so loops that reuse a local actor
// release the entries before it goes out of scope.
struct CEntryHuman : CActHuman {
  // These actors are built directly instead of being created in a world slot, so the ops table is
  // set here.
  CEntryHuman() { SetOps(&g_ActHumanOps); }
};

// Records the blob shadows it is given.
struct CEntryShadowRecorder : IActBlobShadowSink {
  // Calls are kept in arrival order, with the objects as bare addresses. They serve for counting
  // and identity only and are not owned.
  std::vector<std::pair<uint32_t, const void*>> aActors, aItems, aProjectiles;
  void AddActorShadow(uint32_t v, CActData* p) override { aActors.emplace_back(v, p); }
  void AddItemShadow(uint32_t v, const CActItem* p) override { aItems.emplace_back(v, p); }
  void AddProjectileShadow(uint32_t v, const CBullet* p) override { aProjectiles.emplace_back(v, p); }
};

// Settings and game-mode flags the rules read, put back after each test.
class EntriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before the overwrites below, so TearDown can put back the values that were there
    // before the test.
    m_Saved = GetGameData()->m_Settings;
    m_dwSavedFlags = GetGameModeState().GetFlags();
    GetGameModeState().ClearFlagBits(kGameModeFlagsUsed);
    // Detail 0 is the q = 0 case that the level thresholds of 1000 and 2000 in the tests below
    // rest on.
    GetGameData()->m_Settings.m_iModelDetail = 0;
    GetGameData()->m_Settings.m_iActorDetailLimit = 1;
    m_pWorld = std::make_unique<CActModelWorld>();
    m_pWorld->m_pBlobShadows = &m_Shadows;
  }
  void TearDown() override {
    // The world goes first, while the shadow sink and the entry heap it uses still exist.
    m_pWorld.reset();
    GetGameData()->m_Settings = m_Saved;
    // Clearing before setting drops bits that a test switched on and that were not part of the
    // saved flags.
    GetGameModeState().ClearFlagBits(kGameModeFlagsUsed);
    GetGameModeState().SetFlagBits(m_dwSavedFlags);
  }
  // Activate runs first, so the fields written after it stand whatever it resets. Kind 0 binds as
  // a body entry; tests that need another kind overwrite it afterwards.
  void Soldier(CEntryHuman& a, int16_t nOfficer, uint8_t bType = 50) {
    a.Activate();
    a.m_nOfficer = nOfficer;
    a.m_bUnitType = bType;
    a.m_nActKind = 0;
  }

  S_GAME_SETTINGS m_Saved;
  uint32_t m_dwSavedFlags = 0;
  CEntryShadowRecorder m_Shadows;
  // Declared before m_pWorld on purpose: members are destroyed in reverse order, so the pools'
  // heap outlives a world that is still set.
  test_support::CScopedGameHeap m_GameHeap;  // the world's entry pools
  std::unique_ptr<CActModelWorld> m_pWorld;
};

// The scale is not linear: the first 1377 units use up 91 classes and the remaining 2600 or so
// only 36, so steps are finer near the camera. 1377 and 1379 straddle the step to class 92, the
// shadow budget. Negative distances clamp to 0; infinity and NaN both count as farthest, and NaN
// needs its own care because every ordered comparison with it is false.
TEST(DistanceClass, RisesFromTheCameraToFourThousand) {
  struct S_CASE {
    float fDistance;
    uint8_t bClass;
  } aCases[] = {
      {0.0f, 0}, {-5.0f, 0}, {1377.0f, 91}, {1379.0f, 92}, {4000.0f, 127}, {5000.0f, 127},
      {std::numeric_limits<float>::infinity(), 127}, {std::numeric_limits<float>::quiet_NaN(), 127},
  };
  for (const S_CASE& c : aCases) EXPECT_EQ(GetDistanceClass(c.fDistance), c.bClass) << c.fDistance;
}

// The distances lie outside the 50-unit bands above 1000 and 2000, so the expected level does not
// depend on the level the entry had before.
TEST_F(EntriesTest, LevelOfDetailFollowsDistanceAndCapsAtTheMaximum) {
  // q = 0 and 15 visible entries last frame: no crowd.
  m_pWorld->m_bPrevVisible = 15;
  struct S_CASE {
    uint8_t bType;
    float fDistance;
    int8_t cLevel;
  } aCases[] = {
      {50, 900.0f, 0}, {50, 1500.0f, 1}, {50, 2100.0f, 2},  // a soldier (maximum 2)
      {10, 2100.0f, 1},                                     // an officer stays at its maximum 1
  };
  int16_t nOfficer = 0;
  for (const S_CASE& c : aCases) {
    CEntryHuman a;
    Soldier(a, nOfficer++, c.bType);
    m_pWorld->UpdateActor(&a, 0, c.fDistance, false, true, false);
    ASSERT_NE(a.m_pModelObj, nullptr);
    EXPECT_EQ(a.m_pModelObj->m_cLod, c.cLevel) << int(c.bType) << " at " << c.fDistance;
    // The actor dies at the end of this iteration, and its entry still points to it.
    m_pWorld->ReleaseEntries();
  }
}

// The margin applies only when going coarser. From level 1 the switch to 2 comes past 2000 + 50,
// so 2030 stays and 2060 changes; from level 2, 1990 is already below 2000 and returns to 1 at
// once. This keeps an actor hovering near a threshold from flickering between levels.
TEST_F(EntriesTest, ACoarserLevelNeedsFiftyUnitsBeyondItsThreshold) {
  // A bare entry outside the world's lists is enough here: GetEntryLod is given the kind, the
  // maximum and the previous level directly.
  CModelObj entry;
  entry.m_bKind = kEntryKindBody;
  entry.m_bMaxLod = 2;
  struct S_CASE {
    int8_t cPrevious;
    float fDistance;
    int32_t nLevel;
  } aCases[] = {
      {1, 2030.0f, 1},  // past 2000 but not by 50: stays
      {1, 2060.0f, 2},
      {2, 1990.0f, 1},  // back below the threshold: finer at once
      {2, 2030.0f, 2},
      {0, 1020.0f, 0},
      {0, 1060.0f, 1},
  };
  for (const S_CASE& c : aCases) {
    entry.m_cPrevLod = c.cPrevious;
    EXPECT_EQ(m_pWorld->GetEntryLod(&entry, c.fDistance, 0.0f), c.nLevel) << int(c.cPrevious) << " " << c.fDistance;
  }
  // A crowd pushes bodies out: 60 visible last frame adds 300 (and 600 off the far mark).
  m_pWorld->m_bPrevVisible = 60;
  entry.m_cPrevLod = 2;
  // 1200 + 300 = 1500 is past the lowered far mark 2000 - 600 = 1400, so the level is 2. Without
  // the crowd, 1200 would give level 1.
  EXPECT_EQ(m_pWorld->GetEntryLod(&entry, 1200.0f, 0.0f), 2);
}

TEST_F(EntriesTest, CountersSaturateInsteadOfWrapping) {
  // Held by pointer so that an actor's address stays the same when the vector grows; the entries
  // refer back to it.
  std::vector<std::unique_ptr<CEntryHuman>> actors;
  for (int16_t i = 0; i < 300; ++i) {
    actors.push_back(std::make_unique<CEntryHuman>());
    Soldier(*actors.back(), i);
    m_pWorld->UpdateActor(actors.back().get(), 0, 500.0f, false, true, false);
  }
  EXPECT_EQ(m_pWorld->m_bVisible, 255);
  // The crowd is judged by the previous frame's count, so the roll has to come before
  // IsCrowdHeavy. It also starts the new frame's count at zero. A wrapping byte would have carried
  // 300 - 256 = 44 over.
  m_pWorld->RollCounters();
  EXPECT_TRUE(m_pWorld->IsCrowdHeavy()) << "300 visible is a heavy crowd, not 44";
  EXPECT_EQ(m_pWorld->m_bVisible, 0);
}

// Updated in the order 50, 20, 50, so adjacency can only come from sorting. The bodies' model ids
// are 72 - 50 = 22, 72 - 20 = 52 and 22. The weapon is bound during the first actor's update,
// before the other two bodies, yet must still end up behind them.
TEST_F(EntriesTest, EqualModelsSortTogetherAndWeaponsFollowEveryActorEntry) {
  CEntryHuman a, b, c;
  Soldier(a, 0, 50);
  Soldier(b, 1, 20);
  Soldier(c, 2, 50);
  CActWeapon w;
  w.Activate();
  w.m_bUnitType = 7;
  a.m_pWeapon = &w;
  a.m_abHeldObject[1] = 7;
  for (CEntryHuman* p : {&a, &b, &c}) m_pWorld->UpdateActor(p, 0, 500.0f, false, true, false);
  std::vector<CModelObj*> order;
  for (CModelObj* p = m_pWorld->m_pHead; p != nullptr; p = p->m_pNext) order.push_back(p);
  ASSERT_EQ(order.size(), 4u);
  EXPECT_EQ(order[0], a.m_pModelObj);
  EXPECT_EQ(order[1], c.m_pModelObj) << "the two soldiers of type 50 are adjacent";
  EXPECT_EQ(order[2], b.m_pModelObj);
  EXPECT_EQ(order[3], w.m_pModelObj);
  // m_pActorEnd is the boundary of the list: the first entry that does not belong to the actor
  // group.
  EXPECT_EQ(m_pWorld->m_pActorEnd, w.m_pModelObj);
  EXPECT_EQ(w.m_pModelObj->m_wModelId, 72 + 7);
  EXPECT_EQ(a.m_pModelObj->m_wModelId, 72 - 50);
}

// The channels match the low two bits of the officer number: 9 gives 1, 12 gives 0, -1 gives 3 and
// -6 gives 2. A plain remainder by 4 would yield -1 and -2 for the negative numbers.
TEST_F(EntriesTest, BindingTakesChannelKindAndFlags) {
  struct S_CASE {
    int16_t nOfficer;
    int32_t nKind;
    int8_t cChannel;
    uint8_t bEntryKind;
    bool bFaint;
  } aCases[] = {
      {-1, 0, 3, kEntryKindBody, false},  // -1 is channel 3, never -1
      {-6, 5, 2, kEntryKindBody, true},
      {9, 15, 1, kEntryKindHorse, false},
      {12, 11, 0, kEntryKindSiege, false},
  };
  for (const S_CASE& c : aCases) {
    CEntryHuman a;
    Soldier(a, c.nOfficer);
    a.m_nActKind = c.nKind;
    CModelObj* p = m_pWorld->GetBodyEntry(&a);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_cChannel, c.cChannel) << c.nOfficer;
    EXPECT_EQ(p->m_bKind, c.bEntryKind);
    EXPECT_EQ((p->m_wFlags & kEntryFaint) != 0, c.bFaint);
    EXPECT_EQ(p->m_pOwner, &a);
    m_pWorld->ReleaseEntries();
  }
}

TEST_F(EntriesTest, WeaponFlagsFollowTheWeaponType) {
  struct S_CASE {
    uint8_t bType;
    uint16_t wFlags;
  } aCases[] = {{4, kEntryStaticPose}, {49, kEntryStaticPose}, {118, kEntryStaticPose}, {121, kEntryWithBodies},
                {193, kEntryWithBodies}, {7, 0}, {30, 0}};
  for (const S_CASE& c : aCases) {
    CEntryHuman a;
    Soldier(a, 0);
    CActWeapon w;
    w.Activate();
    w.m_bUnitType = c.bType;
    a.m_pWeapon = &w;
    // A held code equal to the weapon's own type makes the entry show the weapon's own model.
    a.m_abHeldObject[1] = c.bType;
    m_pWorld->UpdateActor(&a, 0, 500.0f, false, true, false);
    ASSERT_NE(w.m_pModelObj, nullptr);
    // Masked because the flag word carries other bits besides the two under test.
    EXPECT_EQ(w.m_pModelObj->m_wFlags & (kEntryStaticPose | kEntryWithBodies), c.wFlags) << int(c.bType);
    EXPECT_EQ(w.m_pModelObj->m_pParentEntry, a.m_pModelObj);
    // Integer division by 3 gives the weapon class. Type 7 is class 2 and hangs on node 31; the
    // other types in the table hang on 41.
    EXPECT_EQ(w.m_pModelObj->m_Model.nAttachBone, c.bType / 3 == 2 ? 31 : 41);
    m_pWorld->ReleaseEntries();
  }
}

// The window starts at frame 10 inclusive: 9 keeps node 31 and 10 moves to 32. An end of 255 is
// open, so frame 500 still counts. Frame -4 must be compared as a signed value, since as a byte it
// would read 252 and fall inside the window.
TEST_F(EntriesTest, TheMotionRowMovesTheWeaponToTheOtherHandInItsWindow) {
  CEntryHuman a;
  Soldier(a, 0);
  CUnitMotionData unit;
  // The row is written by byte offset. Row 12 is the one m_nMotion selects below.
  auto* pBytes = reinterpret_cast<uint8_t*>(&unit.m_aMotionRows[12]);
  pBytes[32] = 2;
  pBytes[33] = 10;
  pBytes[34] = 255;  // to the end
  a.m_pUnitData = &unit;
  a.m_nMotion = 12;
  CActWeapon w;
  w.Activate();
  w.m_bUnitType = 6;  // class 2: the hand node is 31
  a.m_pWeapon = &w;
  a.m_abHeldObject[1] = 6;
  struct S_CASE {
    float fFrame;
    int32_t nNode;
  } aCases[] = {{-4.0f, 31}, {9.0f, 31}, {10.0f, 32}, {500.0f, 32}};
  for (const S_CASE& c : aCases) {
    a.m_fMotionFrame = c.fFrame;
    m_pWorld->UpdateActor(&a, 0, 500.0f, false, true, false);
    EXPECT_EQ(w.m_pModelObj->m_Model.nAttachBone, c.nNode) << c.fFrame;
  }
}

// The steps build on each other: one entry is kept throughout, and each update starts from the
// model and alpha the previous one left.
TEST_F(EntriesTest, HeldObjectCodeIsShownByTheFirstWeaponAndPutAwayFades) {
  CEntryHuman a;
  Soldier(a, 0);
  CActWeapon w;
  w.Activate();
  w.m_bUnitType = 7;
  a.m_pWeapon = &w;
  a.m_abHeldObject[1] = 7;
  m_pWorld->UpdateActor(&a, 0, 500.0f, false, true, false);
  CModelObj* pEntry = w.m_pModelObj;
  ASSERT_NE(pEntry, nullptr);
  EXPECT_EQ(pEntry->m_fAlpha, 1.0f);

  a.m_abHeldObject[1] = 165;  // a held object of its own
  m_pWorld->UpdateActor(&a, 0, 500.0f, false, true, false);
  EXPECT_EQ(w.m_pModelObj, pEntry) << "the same entry is reloaded";
  EXPECT_EQ(pEntry->m_wModelId, 72 + 165);

  // 174 counts as an empty hand. With hold mode 18, one update takes the alpha from 1 to 1 - 1/8 =
  // 0.875.
  a.m_abHeldObject[1] = 174;  // nothing in the hand: the weapon fades out by 1/8 a frame
  a.m_bHoldMode = 18;
  m_pWorld->UpdateActor(&a, 0, 500.0f, false, true, false);
  EXPECT_FLOAT_EQ(pEntry->m_fAlpha, 0.875f);
  EXPECT_EQ(pEntry->m_wModelId, 72 + 7) << "the weapon's own model again";
  a.m_bHoldMode = 0;  // an instant change
  m_pWorld->UpdateActor(&a, 0, 500.0f, false, true, false);
  EXPECT_EQ(pEntry->m_fAlpha, 0.0f);
  // The hold mode is still 0, so taking the weapon out again is as immediate as putting it away.
  a.m_abHeldObject[1] = 7;
  m_pWorld->UpdateActor(&a, 0, 500.0f, false, true, false);
  EXPECT_EQ(pEntry->m_fAlpha, 1.0f);

  // Class 54 never dims; near the camera its weapon fades out instead.
  a.m_abHeldObject[1] = 162;
  // Code 162 is class 162 / 3 = 54. The alpha is back at 1, so one step down again gives 0.875.
  a.m_bHoldMode = 18;
  // Taken before the near-camera update, which would lower the body's fade for any class that
  // dims.
  const float fFade = a.m_pModelObj->m_afFade[0];
  m_pWorld->UpdateActor(&a, 0, 500.0f, true, true, false);
  EXPECT_FLOAT_EQ(pEntry->m_fAlpha, 0.875f);
  EXPECT_GE(a.m_pModelObj->m_afFade[0], fFade) << "no dimming for class 54";
}

// Fades run per view on a scale up to 16. The first sighting gives 4 and the rise stops at 16.
// Near the camera each update takes off 2, so 16 becomes 14, and ten more would end at -6 without
// the floor of 4.8.
TEST_F(EntriesTest, FadesRiseWhenSeenAndDimNearTheCamera) {
  CEntryHuman a;
  Soldier(a, 0);
  m_pWorld->UpdateActor(&a, 1, 500.0f, false, true, false);
  CModelObj* p = a.m_pModelObj;
  EXPECT_EQ(p->m_afFade[1], 4.0f);
  // The seen bits of the two views are neighbours, so the shift by 1 selects view 1.
  EXPECT_NE(p->m_wFlags & (kEntrySeenView0 << 1), 0);
  for (int i = 0; i < 5; ++i) m_pWorld->UpdateActor(&a, 1, 500.0f, false, true, false);
  EXPECT_EQ(p->m_afFade[1], 16.0f);
  m_pWorld->UpdateActor(&a, 1, 500.0f, true, true, true);
  EXPECT_EQ(p->m_afFade[1], 14.0f);
  EXPECT_NE(p->m_wFlags & kEntryHighlighted, 0);
  for (int i = 0; i < 10; ++i) m_pWorld->UpdateActor(&a, 1, 500.0f, true, true, false);
  EXPECT_FLOAT_EQ(p->m_afFade[1], 4.8f) << "dimming stops at 4.8";
  EXPECT_EQ(p->m_afFade[0], 0.0f) << "the other view is untouched";
  EXPECT_EQ(p->m_abDistance[1], GetDistanceClass(500.0f));
}

// Distance and position are checked separately: the second call passes a good distance, and the
// infinite coordinate alone must reject the actor. Both are turned away before the processed count
// goes up.
TEST_F(EntriesTest, NonFiniteDistanceOrPositionGetsNoEntry) {
  CEntryHuman a;
  Soldier(a, 0);
  m_pWorld->UpdateActor(&a, 0, std::numeric_limits<float>::quiet_NaN(), false, true, false);
  EXPECT_EQ(a.m_pModelObj, nullptr);
  a.m_vPos[0] = std::numeric_limits<float>::infinity();
  m_pWorld->UpdateActor(&a, 0, 500.0f, false, true, false);
  EXPECT_EQ(a.m_pModelObj, nullptr);
  EXPECT_EQ(m_pWorld->m_bProcessed, 0);
}

TEST_F(EntriesTest, ShadowCastersOrBlobShadowsUnderTheBudget) {
  CEntryHuman a, b, c;
  Soldier(a, 0);
  Soldier(b, 1);
  Soldier(c, 2);
  // No near ground: shadow maps take the casters.
  m_pWorld->UpdateActor(&a, 0, 1000.0f, false, true, false);
  m_pWorld->UpdateActor(&b, 0, 1500.0f, false, true, false);  // class 95: over the budget
  m_pWorld->UpdateActor(&c, 0, 1000.0f, false, true, true);   // highlighted: none
  // The caster array is filled from the front, so a null second slot shows that neither b nor c
  // was added.
  EXPECT_EQ(m_pWorld->m_apCasters[0], a.m_pModelObj);
  EXPECT_EQ(m_pWorld->m_apCasters[1], nullptr);
  // The two shadow methods exclude each other: an actor listed as a caster is not handed to the
  // blob-shadow sink.
  EXPECT_TRUE(m_Shadows.aActors.empty());
}

// The first 24 actors, at 2900 down to 600, fill the list. The last six, at 500 down to 0, push
// out 2900 to 2400, which leaves 0 to 2300 in ascending order. The first actor is therefore out
// and the last one in.
TEST_F(EntriesTest, NearListKeepsTheNearestBodiesSorted) {
  GetGameData()->m_Settings.m_iActorDetailLimit = 2;  // 24 slots
  std::vector<std::unique_ptr<CEntryHuman>> actors;
  for (int16_t i = 0; i < 30; ++i) {
    actors.push_back(std::make_unique<CEntryHuman>());
    Soldier(*actors.back(), i);
    // Distances 2900, 2800, ..., 0: nearer ones keep arriving.
    m_pWorld->UpdateActor(actors.back().get(), 0, 100.0f * static_cast<float>(29 - i), false, true, false);
  }
  const S_ACT_NEAR_LIST& list = m_pWorld->m_aNearList[0];
  ASSERT_EQ(list.dwCount, 24u);
  for (int32_t i = 0; i < 24; ++i) EXPECT_EQ(list.aPairs[i].fDistance, 100.0f * static_cast<float>(i));
  EXPECT_TRUE(m_pWorld->IsInNearList(0, actors[29]->m_pModelObj));
  EXPECT_FALSE(m_pWorld->IsInNearList(0, actors[0]->m_pModelObj));
  EXPECT_EQ(m_pWorld->m_aNearList[1].dwCount, 0u);

  GetGameData()->m_Settings.m_iActorDetailLimit = 0;  // not used: nothing inserted
  // The list still holds the 24 pairs from above; without clearing, the zero count below could not
  // show that nothing was inserted.
  m_pWorld->ClearNearLists();
  m_pWorld->UpdateActor(actors[0].get(), 0, 5.0f, false, true, false);
  EXPECT_EQ(m_pWorld->m_aNearList[0].dwCount, 0u);
}

TEST_F(EntriesTest, ParkEntryLeavesAFreeInvisibleEntryAtTheParkingSpot) {
  CEntryHuman a;
  Soldier(a, 0);
  CActWeapon w;
  w.Activate();
  w.m_bUnitType = 7;
  a.m_pWeapon = &w;
  a.m_abHeldObject[1] = 7;
  m_pWorld->UpdateActor(&a, 0, 500.0f, false, true, false);
  CModelObj* p = w.m_pModelObj;
  // Parking cuts the links in both directions, owner to entry and entry to owner, and both parent
  // links, so the entry no longer follows the body. The entry itself stays in the pool, which is
  // why p can still be read.
  m_pWorld->ParkEntry(p);
  EXPECT_EQ(w.m_pModelObj, nullptr);
  EXPECT_EQ(p->m_pOwner, nullptr);
  EXPECT_EQ(p->m_pParentEntry, nullptr);
  EXPECT_EQ(p->m_Model.pParent, nullptr);
  EXPECT_EQ(p->m_vPos[0], 100.0f);
  EXPECT_EQ(p->m_vPos[1], 100.0f);
  EXPECT_EQ(p->m_vPos[2], 100.0f);
  // Only the low six bits are the slot mark, and all of them set is the parked state.
  EXPECT_EQ(p->m_bShipSlot & 0x3f, 0x3f);
  EXPECT_EQ(p->m_afFade[0], 0.0f);
  EXPECT_EQ(p->m_afFade[1], 0.0f);
  EXPECT_NE(p->m_dwSortKey & kEntryKeyFree, 0u);
}

TEST_F(EntriesTest, DropEntryIsGoneAtTheNextRollUnlessSeen) {
  CEntryHuman a;
  Soldier(a, 0);
  m_pWorld->UpdateActor(&a, 0, 500.0f, false, true, false);
  CModelObj* p = a.m_pModelObj;
  // An entry seen in the current pass survives a roll. This roll uses up the sighting from
  // UpdateActor, so the one after DropEntry finds the entry unseen and frees it.
  m_pWorld->RollFades(1.0f);
  m_pWorld->DropEntry(&a);
  // The actor loses its entry at once, while the entry stays listed until the roll.
  EXPECT_EQ(a.m_pModelObj, nullptr);
  EXPECT_EQ(m_pWorld->m_pActorEnd, p) << "an entry without owner sorts after the actor entries";
  m_pWorld->RollFades(1.0f);
  EXPECT_EQ(p->m_wFlags & kEntryInUse, 0);
}

TEST_F(EntriesTest, FreeEntriesTakeTheNearestViewsClass) {
  CEntryHuman a;
  Soldier(a, 0);
  m_pWorld->UpdateActor(&a, 0, 500.0f, false, true, false);
  CModelObj* p = a.m_pModelObj;
  // Dropped without a roll in between, so the sighting still counts and the entry lives through
  // the next roll.
  m_pWorld->DropEntry(&a);
  m_pWorld->RollFades(1.0f);  // a new pass: levels back at the maximum
  // Element 12 is the x translation of the root matrix: a free entry's distance comes from there,
  // as it has no actor to ask. That is 2500 from the first eye and 500 from the second.
  p->m_mRoot.m[12] = 2500.0f;
  const float avEye[2][3] = {{0.0f, 0.0f, 0.0f}, {2000.0f, 0.0f, 0.0f}};
  // With false only view 0 counts, so 2500 decides and the level is 2. With true the nearer view
  // decides for the shared level.
  m_pWorld->UpdateFreeEntries(avEye, false);
  EXPECT_EQ(p->m_abDistance[0], GetDistanceClass(2500.0f));
  EXPECT_EQ(p->m_cLod, 2);
  EXPECT_NE(p->m_wFlags & kEntryFreeHandled, 0);
  // The flag marks the entry as done for this pass, so it is cleared to have the second call
  // process it. Resetting the level to 2 makes the later 0 a result of that call.
  p->m_wFlags &= static_cast<uint16_t>(~kEntryFreeHandled);
  p->m_cLod = 2;
  p->m_cPrevLod = 2;
  m_pWorld->UpdateFreeEntries(avEye, true);
  EXPECT_EQ(p->m_abDistance[1], GetDistanceClass(500.0f));
  EXPECT_EQ(p->m_cLod, 0) << "view 1 sees it at 500";
}

// DetachActor with a motion whose root moves: the free body keeps the pose and stands
// where the actor stood.
class DetachTest : public motion_commands_test::MotionCommandsTest {
 protected:
  test_support::CScopedGameHeap m_GameHeap;  // the world's entry pools
};

TEST_F(DetachTest, DetachActorKeepsThePoseAndShiftsByTheRootOffset) {
  // A local world is destroyed when the test body ends, before the fixture's heap.
  auto pWorld = std::make_unique<CActModelWorld>();
  m_Actor.m_nOfficer = 3;
  m_Actor.m_bUnitType = 50;
  m_Actor.m_vPos[0] = 1000.0f;
  m_Actor.m_vPos[1] = 40.0f;
  m_Actor.m_vPos[2] = 2000.0f;
  // With yaw 0 the root offset needs no turning, so x and z can be compared directly below.
  m_Actor.m_fYaw = 0.0f;
  m_Actor.m_fMotionFrame = 60.0f;
  CActWeapon w;
  w.Activate();
  w.m_bUnitType = 3;  // class 1: fades out at once
  m_Actor.m_pWeapon = &w;
  m_Actor.m_abHeldObject[1] = 3;
  pWorld->UpdateActor(&m_Actor, 0, 500.0f, false, true, false);
  CModelObj* pBody = m_Actor.m_pModelObj;
  CModelObj* pWeapon = w.m_pModelObj;
  ASSERT_TRUE(pBody != nullptr && pWeapon != nullptr);
  float vRoot[4];
  GetMotionRootDisplacement(m_pCur, 60.0f, vRoot);
  // With a root offset near zero, the position checks would hold even if DetachActor shifted
  // nothing.
  ASSERT_GT(std::fabs(vRoot[0]) + std::fabs(vRoot[2]), 1.0f) << "the fixture's root moves";

  pWorld->DetachActor(&m_Actor);
  EXPECT_EQ(m_Actor.m_pModelObj, nullptr);
  EXPECT_EQ(pBody->m_pOwner, nullptr);
  // The entry takes over the motion and the frame, since it can no longer read them from the
  // actor.
  EXPECT_EQ(pBody->m_pFreeMotion, m_pCur);
  EXPECT_EQ(pBody->m_fFreeFrame, 60.0f);
  // The motion's root displacement is part of the kept pose, so it is taken off the position;
  // otherwise the body would jump by that amount. Height is left alone.
  EXPECT_FLOAT_EQ(pBody->m_vPos[0], 1000.0f - vRoot[0]);
  EXPECT_FLOAT_EQ(pBody->m_vPos[1], 40.0f);
  EXPECT_FLOAT_EQ(pBody->m_vPos[2], 2000.0f - vRoot[2]);
  // The weapon goes with the body as an attachment, although it loses its own owner too.
  EXPECT_EQ(pBody->m_apAttached[0], pWeapon);
  EXPECT_EQ(pWeapon->m_pOwner, nullptr);
  EXPECT_EQ(pWeapon->m_afFade[0], 0.0f);
  EXPECT_NE(pBody->m_dwSortKey & kEntryKeyFree, 0u);
}

TEST_F(EntriesTest, ItemsAndProjectilesGetOnePlainEntryAFrame) {
  CActItem item;
  item.Activate();
  item.m_dwItemKind = 18;  // the speed-up model
  item.m_vPos[0] = 10.0f;
  item.m_fAlpha = 0.5f;
  m_pWorld->UpdateItem(&item, 0, 300.0f);
  CModelObjUnunit* p = item.m_pPlainEntry;
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->m_bModelId, 11 + 128);
  EXPECT_EQ(p->m_fOpacity, 0.5f);
  EXPECT_EQ(p->m_pOwner, &item);
  EXPECT_EQ(m_pWorld->m_apPlainCasters[0], p) << "no near ground: a shadow-map caster";
  // A second view in the same frame must reuse the entry instead of taking another from the pool.
  m_pWorld->UpdateItem(&item, 1, 3000.0f);
  EXPECT_EQ(item.m_pPlainEntry, p) << "view 1 only refreshes its class";
  EXPECT_EQ(p->m_abDistance[1], GetDistanceClass(3000.0f));

  S_BULLET_DATA_ROW row{};
  CBullet bullet{};
  bullet.m_pData = &row;
  bullet.m_vVelocity[0] = 0.0f;
  bullet.m_vVelocity[1] = 1.0f;
  bullet.m_vVelocity[2] = 1.0f;
  struct S_CASE {
    uint8_t bModel;
    uint8_t bKind;
  } aCases[] = {{174, 2}, {186, 2}, {189, 2}, {177, 3}, {20, 1}};
  for (const S_CASE& c : aCases) {
    row.byModel = c.bModel;
    // Forgetting the previous entry makes each model take a new one. The list then holds six
    // entries with the item's, which gives the sort check below something to order.
    bullet.m_pPlainEntry = nullptr;
    m_pWorld->UpdateProjectile(&bullet, 0, 100.0f);
    ASSERT_NE(bullet.m_pPlainEntry, nullptr);
    EXPECT_EQ(bullet.m_pPlainEntry->m_bKind, c.bKind) << int(c.bModel);
  }
  // Aimed along the velocity (straight up the z-y diagonal): yaw -pi/2, tilt pi/4.
  EXPECT_FLOAT_EQ(bullet.m_pPlainEntry->m_vRot[0], -std::atan2(1.0f, 0.0f));
  EXPECT_FLOAT_EQ(bullet.m_pPlainEntry->m_vRot[2], std::atan2(1.0f, 1.0f));
  // Sorted by key, equal keys after existing ones.
  uint32_t dwLast = 0;
  for (CModelObjUnunit* q = m_pWorld->m_pPlainHead; q != nullptr; q = q->m_pNext) {
    EXPECT_GE(q->m_dwSortKey, dwLast);
    dwLast = q->m_dwSortKey;
  }
  m_pWorld->ReleasePlainEntries();
  EXPECT_EQ(m_pWorld->m_pPlainHead, nullptr);
  // The search returns the first slot again, so the release really freed the pool from its start.
  EXPECT_EQ(m_pWorld->FindFreePlainEntry(), &m_pWorld->m_aPlain[0]);
}

// Unlike an actor, which starts at 4, a stage weapon is at the full 16 on its first update. It has
// no body to follow, and with no actor entries in the list the actor boundary falls on the weapon
// itself.
TEST_F(EntriesTest, StageWeaponsShowAtOnceAndCount) {
  CActWeapon w;
  w.Activate();
  w.m_bUnitType = 30;
  m_pWorld->UpdateStageWeapon(&w, 1, 0.0f);
  ASSERT_NE(w.m_pModelObj, nullptr);
  EXPECT_EQ(w.m_pModelObj->m_afFade[1], 16.0f);
  EXPECT_EQ(w.m_pModelObj->m_bKind, kEntryKindWeapon);
  EXPECT_EQ(m_pWorld->m_bVisible, 1);
  EXPECT_EQ(m_pWorld->m_bNear, 1);
  EXPECT_EQ(m_pWorld->m_pActorEnd, w.m_pModelObj);
}

// The copy gets its entry without a separate UpdateActor call, and its fade starts at the same
// first step of 4 as a normal actor's.
TEST_F(EntriesTest, DrawActorCopyShowsTheCopyHighlighted) {
  CEntryHuman copy;
  Soldier(copy, 40);
  m_pWorld->DrawActorCopy(&copy, 0, 0.0f, 0, 1, 1);
  ASSERT_NE(copy.m_pModelObj, nullptr);
  EXPECT_NE(copy.m_pModelObj->m_wFlags & kEntryHighlighted, 0);
  EXPECT_EQ(copy.m_pModelObj->m_afFade[0], 4.0f);
}

}  // namespace
