// Items on the field: drops, lifetime and fade, floating, the pick-up reach, every
// kind's effect and notice, the low-life skill buffs, the interim-save restore and
// the two placement operations of drops.
#include "actor/kinds/act_items.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <tuple>
#include <vector>

#include "actor/battle_actor_services_impl.h"
#include "actor/core/act_kinds.h"
#include "actor/core/act_life.h"
#include "actor/core/act_snapshot.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/services/actor_effect_services.h"
#include "actor/services/act_ground_query.h"
#include "battle/core/area_grid.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/rules/survival_waves.h"
#include "battle/troops/player_info.h"
#include "engine/system/math_values.h"
#include "stage/managers/stage_siege_manager.h"
#include "stage/world/stage_object.h"
#include "tests/support/doubles/battle_hud_services_double.h"
#include "tests/support/flat_landscape.h"
#include "tests/support/link_data_archive_fixture.h"

namespace {

// Builds items in a bare actor world and runs the item update, pick-up, effect, restore and
// placement functions on them. The fixture registers its world, notice and effect recorders and a
// level ground in global slots, and the code under test finds them there, so a test passes few of
// them itself. Results are read from the world's item list, the item slots, the player and the
// recorders. Two further fixtures serve placement: one adds a battle state with an area grid, the
// other stands alone on the archive fixture. Every teardown empties the global slots before the
// fixture's members are destroyed.
struct S_POPUP {
  uint32_t dwActor, dwKind, dwMark;
  bool operator==(const S_POPUP&) const = default;
};

// Keeps the notices in the order they arrive, so one vector comparison checks their contents,
// their count and that no extra one was shown.
class CPopupHud : public CBattleHudServicesDouble {
 public:
  void PushHudPopup(uint32_t dwActor, uint32_t dwKind, uint32_t dwMark) override {
    aPopup.push_back({dwActor, dwKind, dwMark});
  }
  std::vector<S_POPUP> aPopup;
};

// Records item pointers and compares them by identity. They stay readable after an item ends,
// because an item is a slot in the world's own array and is not freed.
class CItemEffects : public IActorEffectServices {
 public:
  bool HasActionEffect(const CActData*, uint32_t) override { return false; }
  bool StartActionEffect(CActData*, uint32_t) override { return false; }
  void NotifyMotionChange(CActData*, int16_t) override {}
  void PlayItemEffect(const CActItem* pItem) override { aPlayed.push_back(pItem); }
  void StopItemEffect(const CActItem* pItem) override { aStopped.push_back(pItem); }
  void PlayItemPickupEffect(CActData* pActor, uint32_t dwKind) override { aPickUp.emplace_back(pActor, dwKind); }
  std::vector<const CActItem*> aPlayed, aStopped;
  std::vector<std::pair<CActData*, uint32_t>> aPickUp;
};

// Ground at one height with one normal everywhere.
class CLevelGround : public IActGroundQuery {
 public:
  void GetGroundAt(const float (&)[4], S_GROUND_HIT* pHit) override {
    pHit->fHeight = fHeight;
    for (int i = 0; i < 4; ++i) pHit->vNormal[i] = vNormal[i];
  }
  bool StageCollPushOut(CActData*, const float (&)[4], const float (&)[4], S_STAGE_PUSH_OUT*) override {
    return false;
  }
  void ReactToWall(CActData*, const S_STAGE_PUSH_OUT&) override {}
  void ReactToPlatform(CActData*, float) override {}
  // A height other than 0 lets a test tell a position put on the ground from one left at 0.
  float fHeight = 25.0f;
  // Unit length (0.36 + 0.64 = 1) but tilted, so it can't be mistaken for the straight-up normal
  // used over water.
  float vNormal[4] = {0.6f, 0.8f, 0.0f, 0.0f};
};

class ItemsTest : public ::testing::Test {
 protected:
  // The player starts at half life with an empty gauge and no skills, which leaves room for the
  // life and gauge gains measured below.
  void SetUp() override {
    m_pWorld = std::make_unique<CActWorld>();
    m_pWorld->ResetAll();
    m_Mgr.m_pActWorld = m_pWorld.get();
    SetBattleActionMgr(&m_Mgr);
    RegisterBattleHudServices(&m_Hud);
    RegisterActorEffectServices(&m_Effects);
    SetActGroundQuery(&m_Ground);
    CActPlayer& p = Player();
    p.Activate();
    p.m_dwActFlags = kActFlagPlayer1;
    // Notices carry this number as their actor, hence the 12 in every expected popup.
    p.m_nOfficer = 12;
    p.m_Life = {1000.0f, 500.0f, 500.0f};
    p.m_fRavokGaugeMax = 1000.0f;
    p.m_fRavokGauge = 0.0f;
    // The stock holds at most two; the tactic stock test fills it to this limit.
    p.m_cLevelMax = 2;
    p.m_cLevel = 0;
    // The player reads its skills from the fixture's array, so a later SetSkill takes effect
    // without assigning the bits again.
    p.m_SkillBits = m_abySkills;
    ResetPlayerRecord(&GetPlayerInfo().m_Player[0]);
    GetGameModeState().m_nDifficulty = 0;
  }
  // The services are global and outlast the fixture. One left registered would point at destroyed
  // members when the next test runs.
  void TearDown() override {
    SetActGroundQuery(nullptr);
    RegisterActorEffectServices(nullptr);
    RegisterBattleHudServices(nullptr);
    SetBattleActionMgr(nullptr);
    SetActBattleState(nullptr);
    GetGameModeState().m_nDifficulty = 0;
    // A resume flag left over would let RestoreSavedItems drop items in a test that expects none.
    GetGameModeState().ClearFlagBits(kGameModeFlagResume);
  }

  CActPlayer& Player() { return m_pWorld->m_aPlayer[0]; }
  // Skill n is bit n % 8 of byte n / 8: skill 10 is mask 4 of byte 1 and skill 11 is mask 8 of the
  // same byte. The ten bytes allow n from 0 to 79.
  void SetSkill(uint32_t n, bool bOn) {
    if (bOn) {
      m_abySkills[n / 8] = static_cast<uint8_t>(m_abySkills[n / 8] | (1u << (n % 8)));
    } else {
      m_abySkills[n / 8] = static_cast<uint8_t>(m_abySkills[n / 8] & ~(1u << (n % 8)));
    }
  }
  // Goes straight to CreateItem, so there is no placement step and no item effect is started.
  // Tests that need either call DropItemAt instead.
  CActItem* Make(uint32_t dwKind, float x, float y, float z, float fLifetime = 3600.0f, float fAge = 0.0f) {
    const float v[4] = {x, y, z, 1.0f};
    return CreateItem(m_pWorld.get(), dwKind, v, fLifetime, fAge);
  }
  // Counts the list alone. The active flag is kept separately in the slot, so tests check it as
  // well where an item must be gone.
  uint32_t Live() const { return m_pWorld->m_ItemList.Count(); }

  std::unique_ptr<CActWorld> m_pWorld;
  CActionMgr m_Mgr;
  CPopupHud m_Hud;
  CItemEffects m_Effects;
  CLevelGround m_Ground;
  uint8_t m_abySkills[10] = {};
};

TEST_F(ItemsTest, LifetimeFadesFromTheLastNineHundredFramesAndEndsTheItem) {
  CActItem* pItem = Make(3, 100.0f, 0.0f, 100.0f, 3600.0f, 0.0f);
  ASSERT_NE(pItem, nullptr);
  // Each update adds one frame of age. At frame 3600 the item has reached its lifetime but is
  // still listed, because the update compares the age it starts with.
  for (int f = 1; f <= 3600; ++f) {
    m_Mgr.UpdateItems();
    ASSERT_EQ(Live(), 1u) << "frame " << f;
    if (f <= 2700) {
      ASSERT_EQ(pItem->m_fAlpha, 1.0f) << "frame " << f;
    } else {
      // The alpha is the remaining time over 900: at frame 3150, 450 / 900 = 0.5, and at frame
      // 3600 it is 0.
      ASSERT_NEAR(pItem->m_fAlpha, (3600.0f - static_cast<float>(f)) / 900.0f, 1e-5f) << "frame " << f;
    }
  }
  EXPECT_EQ(pItem->m_fAge, 3600.0f);
  EXPECT_EQ(pItem->m_fAlpha, 0.0f);
  // This update begins at age 3600, finds the lifetime reached and removes the item without ageing
  // it again.
  m_Mgr.UpdateItems();
  EXPECT_EQ(Live(), 0u) << "age 3600 has reached the lifetime";
  EXPECT_EQ(pItem->m_bActive, 0);
  // The effect must be stopped exactly once, by the removal and not during the fade.
  ASSERT_EQ(m_Effects.aStopped.size(), 1u);
  EXPECT_EQ(m_Effects.aStopped[0], pItem);
}

TEST_F(ItemsTest, AnItemPastItsLifetimeGoesUnmovedAndTheOthersKeepTheirOrder) {
  // The age equals the lifetime, which already counts as over; pOlder below is well past its own,
  // 250 against 100.
  CActItem* pOld = Make(1, 10.0f, 7.0f, 20.0f, 3600.0f, 3600.0f);
  CActItem* pLive = Make(2, 30.0f, 7.0f, 40.0f, 3600.0f, 100.0f);
  CActItem* pOlder = Make(4, 50.0f, 7.0f, 60.0f, 100.0f, 250.0f);
  CActItem* pLast = Make(5, 70.0f, 7.0f, 80.0f, 3600.0f, 0.0f);
  m_Mgr.UpdateItems();
  ASSERT_EQ(Live(), 2u);
  // The two expired items stood first and third, so this also shows that removing one neither
  // skips the next item nor reorders the rest.
  EXPECT_EQ(m_pWorld->m_ItemList[0], pLive);
  EXPECT_EQ(m_pWorld->m_ItemList[1], pLast);
  // Expiry is tested before movement. An item updated normally would have left height 7 for about
  // 105 and turned by a degree.
  for (CActItem* p : {pOld, pOlder}) {
    EXPECT_EQ(p->m_bActive, 0);
    EXPECT_EQ(p->m_vPos[1], 7.0f) << "not moved";
    EXPECT_EQ(p->m_fYaw, 0.0f);
  }
  EXPECT_EQ(pOld->m_fAge, 3600.0f) << "not aged";
}

TEST_F(ItemsTest, ItFloatsAboveTheGroundTurningADegreeAFrame) {
  CActItem* pItem = Make(0, 100.0f, 500.0f, 100.0f);
  // 200 frames go past half a turn, so the wrap is exercised: at frame 200 the yaw is -160 degrees
  // and not 200.
  for (int f = 1; f <= 200; ++f) {
    m_Mgr.UpdateItems();
    const float fYaw = WrapActAngle(static_cast<float>(f) * zeb2::kPi / 180.0f);
    ASSERT_NEAR(pItem->m_fYaw, fYaw, 1e-4f) << f;
    // The height uses the yaw already turned in this frame. It swings between 65 and 105 around
    // 85: at frame 90 the cosine is 0 and the item is at 85.
    ASSERT_NEAR(pItem->m_vPos[1], 25.0f + 60.0f + 20.0f * std::cos(fYaw), 1e-3f) << f;
  }
  // The wrapped range leaves out -pi and includes pi.
  EXPECT_GT(pItem->m_fYaw, -zeb2::kPi);
  EXPECT_LE(pItem->m_fYaw, zeb2::kPi);
  EXPECT_EQ(pItem->m_fBaseHeight, 25.0f);
  EXPECT_EQ(pItem->m_vGroundNormal[0], 0.6f) << "the ground's normal";
  // Ground deep below the water line (0 without a stage): it floats at water - 50.
  m_Ground.fHeight = -400.0f;
  m_Mgr.UpdateItems();
  // The base is the higher of the ground and the water line less 50: here -50 rather than -400.
  EXPECT_EQ(pItem->m_fBaseHeight, -50.0f);
  EXPECT_EQ(pItem->m_vGroundNormal[0], 0.0f);
  EXPECT_EQ(pItem->m_vGroundNormal[1], 1.0f) << "up over water";
}

// The cases fit a sphere whose edge counts as inside: on foot, radius 100 around a point 100 above
// the player; mounted, radius 130 around a point 130 above the horse. The item at (60, 20, 60) is
// about 117 from the centre on foot and stays, though it is under 100 away on each axis.
TEST_F(ItemsTest, PickUpReachOnFootAndMounted) {
  CActHorse& horse = m_pWorld->m_aHorse[0];
  horse.Activate();
  const struct {
    bool bMounted;
    float x, y, z;  // the item, player at the origin and the horse at (1000, 0, 0)
    bool bTaken;
  } kCases[] = {
      {false, 99.0f, 100.0f, 0.0f, true},   {false, 0.0f, 200.0f, 0.0f, true},
      {false, 0.0f, 100.0f, -100.5f, false}, {false, 60.0f, 20.0f, 60.0f, false},
      {true, 1129.0f, 130.0f, 0.0f, true},  {true, 1000.0f, 0.0f, 0.0f, true},
      {true, 1000.0f, 130.0f, 131.0f, false}, {true, 0.0f, 100.0f, 0.0f, false},
  };
  for (const auto& c : kCases) {
    // When mounted the horse's position counts and not the rider's, so the last case leaves an
    // item right at the player.
    Player().m_pMount = c.bMounted ? &horse : nullptr;
    horse.m_vPos[0] = 1000.0f;
    // Kind 14 gives points and has no full state that could refuse it, so reach alone decides.
    CActItem* pItem = Make(14, c.x, c.y, c.z);
    ASSERT_NE(pItem, nullptr);
    PickUpItems(&Player());
    EXPECT_EQ(Live(), c.bTaken ? 0u : 1u) << c.x << ", " << c.y << ", " << c.z << (c.bMounted ? " mounted" : "");
    EXPECT_EQ(pItem->m_bActive, c.bTaken ? 0 : 1);
    // An item that was not taken would still be listed and would spoil the next case's count. List
    // and slot are emptied separately, since clearing the list is not relied on to free the slot.
    m_pWorld->m_ItemList.Clear();
    pItem->m_bActive = 0;
  }
}

// Near and far items alternate in the list, so a pick-up loop that stepped over the entry after a
// removal would be caught.
TEST_F(ItemsTest, EveryItemInReachIsTakenAndTheRestKeepTheirOrder) {
  CActItem* pFar = Make(0, 500.0f, 100.0f, 0.0f);
  Make(15, 10.0f, 100.0f, 0.0f);
  CActItem* pFar2 = Make(1, 0.0f, 100.0f, 500.0f);
  Make(16, 0.0f, 100.0f, 10.0f);
  PickUpItems(&Player());
  ASSERT_EQ(Live(), 2u);
  EXPECT_EQ(m_pWorld->m_ItemList[0], pFar);
  EXPECT_EQ(m_pWorld->m_ItemList[1], pFar2);
  const std::vector<std::pair<CActData*, uint32_t>> kPicked = {{&Player(), 15}, {&Player(), 16}};
  EXPECT_EQ(m_Effects.aPickUp, kPicked);
  // 100 for kind 15 and 200 for kind 16, unscaled on difficulty 0.
  EXPECT_EQ(GetPlayerInfo().m_Player[0].m_nPoints[0], 300);
}

TEST_F(ItemsTest, ATacticStockItemStaysWhileTheStockIsFull) {
  CActItem* pItem = Make(6, 0.0f, 100.0f, 0.0f);
  // At the maximum the effect is refused, and the item keeps both its list entry and its active
  // flag for a later try.
  Player().m_cLevel = 2;
  PickUpItems(&Player());
  EXPECT_EQ(Live(), 1u);
  EXPECT_EQ(pItem->m_bActive, 1);
  EXPECT_TRUE(m_Hud.aPopup.empty()) << "no notice for an item not taken";
  // With one place free the same item is taken, which raises the stock from 1 to 2.
  Player().m_cLevel = 1;
  PickUpItems(&Player());
  EXPECT_EQ(Live(), 0u);
  EXPECT_EQ(Player().m_cLevel, 2);
  EXPECT_EQ(m_Hud.aPopup, (std::vector<S_POPUP>{{12, 6, 0}}));
}

TEST_F(ItemsTest, DropPlacesTheModelAndStartsTheEffect) {
  // Most kinds here use the model of their own number, but 18 borrows model 11 and 19 borrows
  // model 14. The kind itself must stay unchanged, since it selects the effect.
  const struct {
    uint32_t dwKind;
    uint8_t byModel;
  } kCases[] = {{0, 0}, {11, 11}, {14, 14}, {18, 11}, {19, 14}};
  for (const auto& c : kCases) {
    const float v[4] = {300.0f, 40.0f, 200.0f, 1.0f};
    DropItemAt(v, c.dwKind, 1000.0f, 10.0f);
    // New items are appended, so the latest drop is the last entry.
    const CActItem* pItem = m_pWorld->m_ItemList[Live() - 1];
    ASSERT_NE(pItem, nullptr);
    EXPECT_EQ(pItem->m_dwItemKind, c.dwKind);
    EXPECT_EQ(pItem->m_bUnitType, c.byModel) << c.dwKind;
    EXPECT_EQ(pItem->m_nOfficer, c.byModel) << c.dwKind;
    EXPECT_EQ(pItem->m_fLifetime, 1000.0f);
    EXPECT_EQ(pItem->m_fAge, 10.0f);
    // The given height becomes the base at once; the ground at 25 isn't used until an update.
    EXPECT_EQ(pItem->m_fBaseHeight, 40.0f);
    EXPECT_EQ(pItem->m_vPos[0], 300.0f) << "outside a battle and without siege objects it stays";
    EXPECT_EQ(m_Effects.aPlayed.back(), pItem);
  }
}

// The list and the slots share one limit, and once it is reached a drop is refused without
// replacing an older item.
TEST_F(ItemsTest, AHundredLiveItemsTakeNoMore) {
  for (uint32_t i = 0; i < kWorldItemCount; ++i) ASSERT_NE(Make(i % 20, 0.0f, 0.0f, 0.0f), nullptr) << i;
  const float v[4] = {1.0f, 2.0f, 3.0f, 1.0f};
  DropItemAt(v, 3, 100.0f, 0.0f);
  EXPECT_EQ(Live(), kWorldItemCount);
  // Stays at zero for two reasons: Make starts no effect, and the refused drop must not start one
  // either.
  EXPECT_EQ(m_Effects.aPlayed.size(), 0u);
  CBattleActorServices services;
  // The service reports a full field with a value that is no slot index, so callers must compare
  // with it before using the result as one.
  EXPECT_EQ(services.CreateItem(3, v, 100.0f, 0.0f, 7), kItemNone);
  // One gone: the service hands out its slot with the tag.
  m_pWorld->m_aItem[37].Deactivate();
  // Both steps are needed to free an item by hand: Deactivate releases the slot and Remove takes
  // away the list entry.
  m_pWorld->m_ItemList.Remove(&m_pWorld->m_aItem[37]);
  EXPECT_EQ(services.CreateItem(16, v, 100.0f, 5.0f, 7), 37u);
  EXPECT_EQ(m_pWorld->m_aItem[37].m_nItemTag, 7);
  EXPECT_EQ(m_pWorld->m_aItem[37].m_dwItemKind, 16u);
  EXPECT_EQ(m_pWorld->m_aItem[37].m_fAge, 5.0f);
  // The slot number says nothing about list order: slot 37 is reused, yet the item goes to the
  // end.
  EXPECT_EQ(m_pWorld->m_ItemList[kWorldItemCount - 1], &m_pWorld->m_aItem[37]);
}

TEST_F(ItemsTest, EachKindsEffectAndNotice) {
  CActPlayer& p = Player();
  S_PLAYER_RECORD& record = GetPlayerInfo().m_Player[0];
  // Skill 10 multiplies life gains by 1.25 (kind 0: 50 becomes 62.5) and skill 11 multiplies
  // effect times by 1.25 (600 becomes 750, 1800 becomes 2250). The mark is 1 only where the skill
  // that applies to the kind is on, so kind 1 with skill 11 and kind 4 with skill 10 both stay at
  // 0.
  const struct {
    uint32_t dwKind;
    bool bSkill10;
    bool bSkill11;
    float fLife;           // life after, from 500
    float fGauge;          // gauge after, from 0
    int32_t nTimer;        // the timer that runs, -1 none
    float fTimer;
    uint32_t dwMark;
  } kCases[] = {
      {0, false, false, 550.0f, 0.0f, -1, 0.0f, 0},     {0, true, false, 562.5f, 0.0f, -1, 0.0f, 1},
      {1, false, true, 600.0f, 0.0f, -1, 0.0f, 0},      {2, true, false, 750.0f, 0.0f, -1, 0.0f, 1},
      {3, false, false, 900.0f, 0.0f, -1, 0.0f, 0},     {4, true, false, 500.0f, 1000.0f, -1, 0.0f, 0},
      {5, false, false, 1000.0f, 1000.0f, -1, 0.0f, 0}, {7, false, false, 500.0f, 0.0f, 3, 600.0f, 0},
      {7, false, true, 500.0f, 0.0f, 3, 750.0f, 1},     {8, false, false, 500.0f, 0.0f, 4, 1800.0f, 0},
      {9, false, false, 500.0f, 0.0f, 0, 1800.0f, 0},   {9, true, true, 500.0f, 0.0f, 0, 2250.0f, 1},
      {10, false, false, 500.0f, 0.0f, 1, 1800.0f, 0},  {11, false, true, 500.0f, 0.0f, 2, 2250.0f, 1},
      {18, false, false, 500.0f, 0.0f, 2, 600.0f, 0},   {18, false, true, 500.0f, 0.0f, 2, 750.0f, 1},
      {17, false, false, 500.0f, 0.0f, -1, 0.0f, 0},
  };
  for (const auto& c : kCases) {
    // Every case starts from the same life, gauge and timers, since effects add up or keep running
    // from one case to the next.
    p.m_Life = {1000.0f, 500.0f, 500.0f};
    p.m_fRavokGauge = 0.0f;
    for (S_ACT_EFFECT_TIMER& t : p.m_aEffectTimer) t = {0.0f, 0.0f};
    SetSkill(10, c.bSkill10);
    SetSkill(11, c.bSkill11);
    m_Hud.aPopup.clear();
    EXPECT_TRUE(ApplyItemEffect(&p, c.dwKind)) << c.dwKind;
    EXPECT_FLOAT_EQ(p.m_Life.m_fLife, c.fLife) << c.dwKind;
    EXPECT_FLOAT_EQ(p.m_fRavokGauge, c.fGauge) << c.dwKind;
    // Checks the timers that should not run too. A started timer holds its full length in both
    // fTime and fValue.
    for (uint32_t t = 0; t < kEffectTimerSpecial; ++t) {
      const float fWant = static_cast<int32_t>(t) == c.nTimer ? c.fTimer : 0.0f;
      EXPECT_EQ(p.m_aEffectTimer[t].fTime, fWant) << c.dwKind << " timer " << t;
      EXPECT_EQ(p.m_aEffectTimer[t].fValue, fWant) << c.dwKind << " timer " << t;
    }
    EXPECT_EQ(m_Hud.aPopup, (std::vector<S_POPUP>{{12, c.dwKind, c.dwMark}})) << c.dwKind;
  }
  // A life item leaves a defeated actor as it is.
  p.m_Life = {1000.0f, 0.5f, 0.5f};
  // Life 0.5 counts as defeated. Without that check kind 3 would add its 400 and bring the actor
  // back.
  ApplyItemEffect(&p, 3);
  EXPECT_EQ(p.m_Life.m_fLife, 0.5f);
  // The collection counters stop at 7 and 4.
  for (int i = 0; i < 9; ++i) {
    // Nine rounds go past both limits, so the counters must stop there and not wrap or keep
    // counting.
    ApplyItemEffect(&p, 12);
    ApplyItemEffect(&p, 13);
  }
  EXPECT_EQ(record.m_nItemCount12, 7);
  EXPECT_EQ(record.m_nItemCount13, 4);
}

TEST_F(ItemsTest, PointItemsAndTheirMarksByDifficulty) {
  CActPlayer& p = Player();
  S_PLAYER_RECORD& record = GetPlayerInfo().m_Player[0];
  const struct {
    uint32_t dwKind;
    int32_t nPoints;
  } kKinds[] = {{14, 50}, {15, 100}, {16, 200}, {19, 10}};
  // Points scale in whole numbers and round down: on difficulty 2, 50 points give 62 and 10 points
  // give 12. For these kinds the mark tells the difficulty step.
  const struct {
    int32_t nDifficulty;
    uint32_t dwMark;
    int32_t nPercent;  // the points award's own scaling
  } kDifficulties[] = {{0, 0, 100}, {1, 0, 100}, {2, 1, 125}, {3, 2, 150}, {4, 2, 150}};
  // Both skills are on throughout to show that they change neither the points nor the mark of a
  // point item.
  SetSkill(10, true);
  SetSkill(11, true);
  for (const auto& d : kDifficulties) {
    GetGameModeState().m_nDifficulty = d.nDifficulty;
    for (const auto& k : kKinds) {
      // Awards add to the record, so it is emptied before each kind.
      record.m_nPoints[0] = 0;
      m_Hud.aPopup.clear();
      EXPECT_TRUE(ApplyItemEffect(&p, k.dwKind));
      EXPECT_EQ(record.m_nPoints[0], k.nPoints * d.nPercent / 100) << k.dwKind << " on " << d.nDifficulty;
      EXPECT_EQ(m_Hud.aPopup, (std::vector<S_POPUP>{{12, k.dwKind, d.dwMark}})) << k.dwKind;
    }
  }
  // Player 2's actor scores on its own record; an actor of no player scores nothing.
  GetGameModeState().m_nDifficulty = 0;
  // SetUp resets only the first player's record, so the second needs its own reset here.
  ResetPlayerRecord(&GetPlayerInfo().m_Player[1]);
  record.m_nPoints[0] = 0;
  p.m_dwActFlags = kActFlagPlayer2;
  ApplyItemEffect(&p, 16);
  EXPECT_EQ(GetPlayerInfo().m_Player[1].m_nPoints[0], 200);
  // With neither player flag set no record is chosen: player 2 keeps its 200 and player 1 its 0.
  p.m_dwActFlags = 0;
  ApplyItemEffect(&p, 16);
  EXPECT_EQ(GetPlayerInfo().m_Player[1].m_nPoints[0], 200);
  EXPECT_EQ(record.m_nPoints[0], 0);
}

TEST_F(ItemsTest, KindSeventeenOpensTheTimedBattlesPickUpWindow) {
  // The waves object is built inside this memory. DestroySurvivalWaves at the end must run before
  // the memory is released.
  auto pMemory = std::make_unique<CSurvivalWaves>();
  CSurvivalWaves* pWaves = CreateSurvivalWaves(pMemory.get(), sizeof(CSurvivalWaves));
  ASSERT_NE(pWaves, nullptr);
  pWaves->Reset();
  EXPECT_TRUE(ApplyItemEffect(&Player(), 17));
  // The effect still returns true and shows its notice outside the mode; only the window stays
  // shut.
  EXPECT_EQ(pWaves->m_nWindow, 0) << "not in the timed battle mode";
  GetGameModeState().SetFlagBits(kGameModeFlagChallenge);
  EXPECT_TRUE(ApplyItemEffect(&Player(), 17));
  // TearDown clears the resume flag but not this one, so it has to go here or it would reach later
  // tests.
  GetGameModeState().ClearFlagBits(kGameModeFlagChallenge);
  EXPECT_EQ(pWaves->m_nWindow, pWaves->m_nWindowLength);
  EXPECT_GT(pWaves->m_nWindow, 0);
  EXPECT_EQ(m_Hud.aPopup.size(), 2u) << "announced both times";
  DestroySurvivalWaves();
}

TEST_F(ItemsTest, KindsOutsideTheTableDoNothingAndShowNothing) {
  CActPlayer& p = Player();
  // 20 is the first number past the table. The largest value would pass for -1 if the kind were
  // compared as a signed number.
  for (uint32_t dwKind : {20u, 21u, 255u, 0xffffffffu}) {
    EXPECT_TRUE(ApplyItemEffect(&p, dwKind));
  }
  EXPECT_TRUE(m_Hud.aPopup.empty());
  EXPECT_EQ(p.m_Life.m_fLife, 500.0f);
}

TEST_F(ItemsTest, LowLifeSkillBuffs) {
  CActPlayer& p = Player();
  SetSkill(0, true);
  SetSkill(2, true);
  SetSkill(9, true);
  // The limit lies between this life, which is refused, and the 100.5 below, which is accepted,
  // for a maximum of 1000.
  p.m_Life.m_fLife = 101.0f;
  EXPECT_FALSE(ApplyLowLifeSkillBuffs(&p));
  EXPECT_TRUE(m_Hud.aPopup.empty());
  p.m_Life.m_fLife = 100.5f;
  EXPECT_TRUE(ApplyLowLifeSkillBuffs(&p));
  EXPECT_EQ(p.m_aEffectTimer[kEffectTimerAttackUp].fTime, 1800.0f);
  EXPECT_EQ(p.m_aEffectTimer[kEffectTimerDefenseUp].fTime, 1800.0f);
  EXPECT_EQ(p.m_aEffectTimer[kEffectTimerSpeedUp].fTime, 1800.0f);
  // The buffs borrow the notices of item kinds 9, 10 and 11, although no item was picked up.
  EXPECT_EQ(m_Hud.aPopup, (std::vector<S_POPUP>{{12, 9, 0}, {12, 10, 0}, {12, 11, 0}}));
  // Skill 11 lengthens them, still marked 0; without skills nothing runs but the
  // answer is still yes.
  SetSkill(2, false);
  SetSkill(9, false);
  SetSkill(11, true);
  m_Hud.aPopup.clear();
  EXPECT_TRUE(ApplyLowLifeSkillBuffs(&p));
  // 1800 * 1.25. The running timer is replaced, not added to, or it would stand at 4050.
  EXPECT_EQ(p.m_aEffectTimer[kEffectTimerAttackUp].fTime, 2250.0f);
  EXPECT_EQ(m_Hud.aPopup, (std::vector<S_POPUP>{{12, 9, 0}}));
  SetSkill(0, false);
  m_Hud.aPopup.clear();
  EXPECT_TRUE(ApplyLowLifeSkillBuffs(&p));
  EXPECT_TRUE(m_Hud.aPopup.empty());
}

TEST_F(ItemsTest, RestoreDropsTheSavedItemsUpToTheEnd) {
  auto pSnapshot = std::make_unique<CActSnapshot>();
  S_ACT_SNAPSHOT& image = pSnapshot->m_Image;
  // Writes one saved record. The kind is a signed 16-bit number here, so a record can hold a
  // negative kind, which the reader has to refuse.
  const auto put = [&](uint32_t i, int16_t nKind, float x, float y, float fLifetime, float fAge) {
    image.aItem[i] = {{x, y, 0.0f, 1.0f}, fLifetime, fAge, nKind, {}};
  };
  put(0, 3, 100.0f, 30.0f, 3600.0f, 50.0f);
  put(1, -2, 0.0f, 0.0f, 3600.0f, 0.0f);  // refused by the reader
  // Follows a refused record, so a live item from it shows that the reader skips bad records and
  // goes on rather than stopping.
  put(2, 18, 200.0f, 10.0f, 900.0f, 800.0f);
  put(3, 6, NAN, 0.0f, 3600.0f, 0.0f);    // refused by the reader
  put(4, 20, 0.0f, 0.0f, 3600.0f, 0.0f);  // the end
  // Valid in itself, but it stands behind the end record and must not appear.
  put(5, 1, 0.0f, 0.0f, 3600.0f, 0.0f);
  RestoreSavedItems(image);
  EXPECT_EQ(Live(), 0u) << "only when resuming";

  GetGameModeState().SetFlagBits(kGameModeFlagResume);
  RestoreSavedItems(image);
  ASSERT_EQ(Live(), 2u);
  const CActItem* a = m_pWorld->m_ItemList[0];
  const CActItem* b = m_pWorld->m_ItemList[1];
  EXPECT_EQ(a->m_dwItemKind, 3u);
  // The saved height is kept as it is and not replaced by the ground's 25.
  EXPECT_EQ(a->m_fBaseHeight, 30.0f);
  EXPECT_EQ(a->m_fAge, 50.0f);
  EXPECT_EQ(b->m_dwItemKind, 18u);
  EXPECT_EQ(b->m_bUnitType, 11);
  EXPECT_EQ(b->m_fLifetime, 900.0f);
  EXPECT_EQ(b->m_fAge, 800.0f);

  // A list without an end stops after 100 records, with every item slot taken.
  m_pWorld->DeactivateAll();
  // Overwrites the end record too, so only the record count can stop the reader.
  for (uint32_t i = 0; i < kSnapItemCount; ++i) put(i, 2, 1.0f, 1.0f, 100.0f, 0.0f);
  RestoreSavedItems(image);
  EXPECT_EQ(Live(), kWorldItemCount);
}

TEST_F(ItemsTest, CaptureThenRestoreGivesTheSameField) {
  Make(9, 100.0f, 20.0f, 300.0f, 3000.0f, 40.0f);
  Make(19, -50.0f, 5.0f, 70.0f, 1000.0f, 999.0f);
  auto pFirst = std::make_unique<CActSnapshot>();
  pFirst->Capture(m_pWorld.get(), 1);
  // The field must be empty before the restore, or the second capture would hold the old items as
  // well as the restored ones.
  m_pWorld->DeactivateAll();
  GetGameModeState().SetFlagBits(kGameModeFlagResume);
  RestoreSavedItems(pFirst->m_Image);
  auto pSecond = std::make_unique<CActSnapshot>();
  pSecond->Capture(m_pWorld.get(), 1);
  // Compares every byte, unused records included, so Capture has to fill those the same way each
  // time.
  EXPECT_EQ(std::memcmp(pFirst->m_Image.aItem, pSecond->m_Image.aItem, sizeof(pFirst->m_Image.aItem)), 0);
}

// The area grid of a battle: cell (10, 10) lies in area node 5 (base slot 0), whose
// first link leads to node 7.
class DropPlacementTest : public ItemsTest {
 protected:
  void SetUp() override {
    ItemsTest::SetUp();
    m_pState = std::make_unique<CBattleState>();
    SetActBattleState(m_pState.get());
    // The lookup runs from cell to base slot, to node, to the node's first link: cell (10, 10),
    // slot 0, node 5, node 7.
    m_pState->m_BaseSlot[0].m_byNode = 5;
    S_AREA_NODE& node = m_pState->m_AreaNode[5];
    node.m_Link[0].m_byNeighbour = 7;
    // The node's list uses the fixture's array of four entries, so Cells must not be given more
    // than that.
    node.m_Cells.m_pElement = m_awCells;
    node.m_Cells.m_dwCapacity = 4;
    Cell(10, 10).m_byBaseSlot = 0;
  }
  void TearDown() override {
    SetActBattleState(nullptr);
    ItemsTest::TearDown();
  }
  S_AREA_CELL& Cell(uint32_t x, uint32_t z) { return m_pState->m_AreaCell[AreaCellIndex({x, z})]; }
  // Node 5's cell list, in order.
  void Cells(std::initializer_list<std::pair<uint32_t, uint32_t>> aCells) {
    uint32_t n = 0;
    // The node's list stores AreaCellNumber values, while Cell() above indexes the grid through
    // AreaCellIndex. The two must not be swapped.
    for (const auto& c : aCells) m_awCells[n++] = static_cast<uint16_t>(AreaCellNumber({c.first, c.second}));
    m_pState->m_AreaNode[5].m_Cells.m_dwCount = n;
  }

  std::unique_ptr<CBattleState> m_pState;
  uint16_t m_awCells[4] = {};
};

TEST_F(DropPlacementTest, ABorderCellsNeighbourOfTheLinkedAreaWins) {
  // The list is searched in order. Cell (20, 30) would win through its neighbour (20, 31) if its
  // flag did not rule it out.
  Cells({{20, 30}, {10, 10}});
  Cell(20, 30).m_byFlags = 0;  // not a border cell
  Cell(20, 31).m_byDefaultNode = 7;
  Cell(10, 10).m_byFlags = 1;
  Cell(10, 9).m_byDefaultNode = 3;
  Cell(10, 11).m_byDefaultNode = 7;
  Cell(11, 10).m_byDefaultNode = 7;
  // Cells are 1000 wide, so this lies in cell (10, 10). The result is the centre of cell (10, 11),
  // and the odd height and w must both be overwritten.
  float v[4] = {10400.0f, 999.0f, 10600.0f, 0.0f};
  ASSERT_TRUE(CActDropPlacement::MovePositionIntoArea(v));
  EXPECT_EQ(v[0], 10500.0f);
  EXPECT_EQ(v[1], 25.0f) << "on the ground";
  EXPECT_EQ(v[2], 11500.0f) << "(x, z + 1) comes before (x + 1, z)";
  EXPECT_EQ(v[3], 1.0f);

  // A drop takes the move rather than the siege placement.
  const float vDrop[4] = {10400.0f, 0.0f, 10600.0f, 1.0f};
  DropItemAt(vDrop, 2, 100.0f, 0.0f);
  ASSERT_EQ(Live(), 1u);
  EXPECT_EQ(m_pWorld->m_ItemList[0]->m_vPos[2], 11500.0f);
}

TEST_F(DropPlacementTest, NeighboursOffTheGridAreSkipped) {
  Cell(10, 10).m_byBaseSlot = 24;
  Cell(0, 0).m_byBaseSlot = 0;
  Cell(95, 95).m_byBaseSlot = 0;
  // The grid runs from 0 to 95, so each corner has two neighbours outside it. (95, 95) finds only
  // node 3 inside and fails, then (0, 0) finds node 7 at (0, 1), whose centre is (500, 1500).
  Cells({{95, 95}, {0, 0}});
  Cell(95, 95).m_byFlags = 1;
  Cell(0, 0).m_byFlags = 1;
  Cell(94, 95).m_byDefaultNode = 3;
  Cell(95, 94).m_byDefaultNode = 3;
  Cell(0, 1).m_byDefaultNode = 7;
  float v[4] = {95999.0f, 0.0f, 95999.0f, 1.0f};
  ASSERT_TRUE(CActDropPlacement::MovePositionIntoArea(v));
  EXPECT_EQ(v[0], 500.0f);
  EXPECT_EQ(v[2], 1500.0f);
}

TEST_F(DropPlacementTest, NoAreaNoLinkOrNoNeighbourLeavesThePosition) {
  Cells({{10, 10}});
  Cell(10, 10).m_byFlags = 1;
  Cell(10, 11).m_byDefaultNode = 7;
  const float vStart[4] = {10400.0f, 3.0f, 10600.0f, 1.0f};
  const std::tuple<const char*, std::function<void()>, std::function<void()>> kCases[] = {
      {"cell without an area", [&] { Cell(10, 10).m_byBaseSlot = 24; }, [&] { Cell(10, 10).m_byBaseSlot = 0; }},
      {"first link to none", [&] { m_pState->m_AreaNode[5].m_Link[0].m_byNeighbour = 128; },
       [&] { m_pState->m_AreaNode[5].m_Link[0].m_byNeighbour = 7; }},
      {"no border cell", [&] { Cell(10, 10).m_byFlags = 2; }, [&] { Cell(10, 10).m_byFlags = 1; }},
      {"no neighbour of the linked area", [&] { Cell(10, 11).m_byDefaultNode = 6; },
       [&] { Cell(10, 11).m_byDefaultNode = 7; }},
      {"base slot on no node", [&] { m_pState->m_BaseSlot[0].m_byNode = 128; },
       [&] { m_pState->m_BaseSlot[0].m_byNode = 5; }},
  };
  // Each case breaks one link of the lookup and then mends it. The successful move afterwards
  // shows that nothing but that break caused the refusal.
  for (const auto& [pszName, breakIt, mendIt] : kCases) {
    breakIt();
    float v[4] = {vStart[0], vStart[1], vStart[2], vStart[3]};
    EXPECT_FALSE(CActDropPlacement::MovePositionIntoArea(v)) << pszName;
    // A refusal must leave all four components as they were, height and w included, since the
    // caller goes on using the position.
    EXPECT_EQ(std::memcmp(v, vStart, sizeof(v)), 0) << pszName;
    mendIt();
    EXPECT_TRUE(CActDropPlacement::MovePositionIntoArea(v)) << pszName << ", mended";
  }
  SetActBattleState(nullptr);
  float v[4] = {vStart[0], vStart[1], vStart[2], vStart[3]};
  EXPECT_FALSE(CActDropPlacement::MovePositionIntoArea(v)) << "no battle";
}

// The stage's siege objects live on the game heap.
class SiegePlacementTest : public archive_test::ArchiveTestBase {
 protected:
  void SetUp() override {
    ArchiveTestBase::SetUp();
    SetActGroundQuery(&m_Ground);
  }
  void TearDown() override {
    // The manager goes first, while the heap that holds its objects still exists; the base
    // teardown comes last.
    CStageSiegeManager::Destroy();
    SetActGroundQuery(nullptr);
    ArchiveTestBase::TearDown();
  }
  CLevelGround m_Ground;
};

TEST_F(SiegePlacementTest, APositionInASiegePartMovesToTheCircleRoundIt) {
  CStageSiegeManager* pSiege = CStageSiegeManager::Create();
  ASSERT_NE(pSiege, nullptr);
  ASSERT_TRUE(pSiege->AllocateObjects());
  S_COLL_PIECE piece{};
  piece.dwKind = kStageKindStanding;
  piece.vWorldMin = {1000.0f, 0.0f, 1000.0f, 1.0f};
  piece.vWorldMax = {3000.0f, 800.0f, 2000.0f, 1.0f};
  pSiege->m_pObjects[0].m_byRegistered = 1;
  pSiege->m_pObjects[0].m_apWord[1] = &piece;
  // Half the diagonal of the bounds, about 1118, so the circle round the centre (2000, 1500)
  // passes through the corners. A point at the centre has no direction of its own and takes +z.
  const float fRadius = std::sqrt(1000.0f * 1000.0f + 500.0f * 500.0f);
  const struct {
    float x, z;
    float fx, fz;
  } kCases[] = {
      {2500.0f, 1500.0f, 2000.0f + fRadius, 1500.0f},
      {2000.0f, 1500.0f, 2000.0f, 1500.0f + fRadius},  // at the centre: straight +z
      {1000.0f, 1000.0f, 2000.0f - fRadius * 0.894427f, 1500.0f - fRadius * 0.447214f},
      {3500.0f, 1500.0f, 3500.0f, 1500.0f},  // outside the bounds
  };
  CFlatLandscape ground;
  // Until the landscape is laid, even points inside the bounds must stay where they are.
  for (const auto& c : kCases) {
    float v[4] = {c.x, 77.0f, c.z, 0.0f};
    CActDropPlacement::AdjustPositionForSiege(v);
    EXPECT_EQ(v[0], c.x) << "nothing while the near ground does not exist";
    EXPECT_EQ(v[1], 77.0f);
  }
  ground.Lay(0);
  for (const auto& c : kCases) {
    float v[4] = {c.x, 77.0f, c.z, 0.0f};
    CActDropPlacement::AdjustPositionForSiege(v);
    // The corner (1000, 1000) already lies on the circle, so its expected point differs from it
    // only by rounding. That still counts as moved, and height and w are expected to change.
    const bool bMoved = c.fx != c.x || c.fz != c.z;
    EXPECT_NEAR(v[0], c.fx, 0.05f) << c.x << ", " << c.z;
    EXPECT_NEAR(v[2], c.fz, 0.05f) << c.x << ", " << c.z;
    EXPECT_EQ(v[1], bMoved ? 25.0f : 77.0f) << "on the ground when moved";
    EXPECT_EQ(v[3], bMoved ? 1.0f : 0.0f);
  }
  // A broken part no longer counts.
  piece.dwKind = kStageKindRemoved;
  float v[4] = {2500.0f, 77.0f, 1500.0f, 0.0f};
  // The same point moved in the first case above; now only the part's kind is different.
  CActDropPlacement::AdjustPositionForSiege(v);
  EXPECT_EQ(v[0], 2500.0f);
}

}  // namespace
