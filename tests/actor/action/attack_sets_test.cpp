// The soldier, animal and siege attack sets: order-driven attacks, the held shot, the
// soldiers' alternating strikes, the tiger's string and which sets use their orders up.
#include "actor/action/attack_sets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/game_random.h"
#include "tests/actor/action/attack_strategy_fixture.h"

namespace attack_test {
namespace {

constexpr uint8_t kSoldierType = 50;

uint16_t Orders(std::initializer_list<uint32_t> bits) {
  uint16_t w = 0;
  for (const uint32_t b : bits) w = static_cast<uint16_t>(w | (1u << b));
  return w;
}

class AttackSetsTest : public AttackStrategyTest {
 protected:
  void SetUp() override {
    AttackStrategyTest::SetUp();
    m_Actor.m_bUnitType = kSoldierType;
  }
  bool RunSoldier() {
    CUpdateActionAttack attack(&m_Actor);
    bool bStage1 = true;
    const bool bTook = attack.Update(&bStage1);
    EXPECT_FALSE(bStage1);
    return bTook;
  }
};

// A soldier in a stance (row bits 0 and 36) shoots by itself once it has held it for
// more than 60 frames; power in the stance holds.
TEST_F(AttackSetsTest, SoldierHeldShot) {
  Row(0, {0, 36});
  for (const float fHeld : {60.0f, 61.0f}) {
    Play(0, 5.0f);
    m_Actor.m_fChainTimer = fHeld;
    Command({});
    EXPECT_EQ(RunSoldier(), fHeld > 60.0f) << fHeld;
    EXPECT_EQ(TakeOne(), fHeld > 60.0f ? 321 : -1) << fHeld;
  }
  m_Actor.m_fChainTimer = 10.0f;
  Command({1});
  EXPECT_TRUE(RunSoldier());
  EXPECT_TRUE(Take().empty());
  EXPECT_NE(m_Actor.m_dwActFlags & kAttackFlagHold, 0u);
  EXPECT_EQ(m_Actor.m_fChainTimer, 0.0f);
  // Not a soldier type: the officers' strategy, where the stance needs a press.
  m_Actor.m_bUnitType = 20;
  m_Actor.m_fChainTimer = 61.0f;
  Command({});
  EXPECT_FALSE(RunSoldier());
}

// The soldier's power attack chooses by the officer AI's orders; V = any of orders 0,
// 3, 6, 8.
TEST_F(AttackSetsTest, SoldierPowerByOrders) {
  Row(0, {0});
  Row(1, {0, 13});
  struct S_CASE {
    const char* pszName;
    int32_t nMotion;
    uint16_t wOrders;
    int16_t nExpected;
  };
  const S_CASE aCases[] = {
      {"order 1", 0, Orders({1}), 323},
      {"order 1, V by 8", 0, Orders({1, 8}), 322},
      {"order 1, V by 6", 0, Orders({1, 6}), 322},
      {"order 2", 0, Orders({2}), 326},
      {"order 2, V by 3", 0, Orders({2, 3}), 325},
      {"order 0", 0, Orders({0}), 329},
      {"order 1 over 2 and 0", 0, Orders({0, 1, 2}), 322},
      {"no order", 0, Orders({}), -1},
      {"only orders past 4", 0, Orders({6, 8}), -1},
      {"row 13: order 3", 1, Orders({3}), 327},
      {"row 13: order 4", 1, Orders({4}), 331},
      {"row 13: order 4, V", 1, Orders({4, 0}), 330},
      {"row 13: no order 3 or 4", 1, Orders({1, 2}), -1},
  };
  for (const S_CASE& c : aCases) {
    Play(c.nMotion, 5.0f);
    m_Actor.m_wMotionFlags = c.wOrders;
    Command({1});
    EXPECT_EQ(RunSoldier(), c.nExpected >= 0) << c.pszName;
    EXPECT_EQ(TakeOne(), c.nExpected) << c.pszName;
  }
}

// Alternating 323 and 324: while the chain frame lies ahead the other is queued there
// from its entry frame; once it has passed, orders 2 and 0 decide.
TEST_F(AttackSetsTest, SoldierAlternationFallsThroughPastTheChainFrame) {
  Row(323, {0});
  Row(324, {0});
  Attack(323, {}, 12, 0xff);
  Attack(324, {}, 12, 4);
  Play(323, 5.0f);
  m_Actor.m_wMotionFlags = Orders({1, 2});
  Command({1});
  EXPECT_TRUE(RunSoldier());
  std::vector<S_QUEUED> a = Take();
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].nMotion, 324);
  EXPECT_EQ(a[0].fEnd, 12.0f);
  EXPECT_EQ(a[0].fStart, 4.0f);
  EXPECT_EQ(a[0].fBlend, 0.0f);

  struct S_CASE {
    int32_t nMotion;
    uint16_t wOrders;
    int16_t nExpected;
  };
  for (const S_CASE& c : {S_CASE{324, Orders({1, 2}), 326}, S_CASE{323, Orders({1, 0}), 329},
                          S_CASE{324, Orders({1}), -1}}) {
    Play(c.nMotion, 12.0f);
    m_Actor.m_wMotionFlags = c.wOrders;
    EXPECT_EQ(RunSoldier(), c.nExpected >= 0) << c.nMotion;
    EXPECT_EQ(TakeOne(), c.nExpected) << c.nMotion;
  }
}

// The soldier's normal attack: 320 or 321 by one percent draw.
TEST_F(AttackSetsTest, SoldierNormalDrawsItsStrike) {
  Row(0, {0});
  Command({0});
  for (const uint32_t dwSeed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    SetRandomSeed(dwSeed);
    const bool bFirst = RandomPercent(50);
    SetRandomSeed(dwSeed);
    Play(0, 5.0f);
    EXPECT_TRUE(RunSoldier());
    EXPECT_EQ(TakeOne(), bFirst ? 320 : 321) << dwSeed;
  }
  // Its buffered flag is not read.
  Command({});
  m_Actor.m_dwActFlags = kAttackFlagBufNormal;
  EXPECT_FALSE(RunSoldier());
}

// Riding: the power attack needs order 1; with V the horse rears (147) and both get the
// ride stance flag. The normal attack draws 385 or 386.
TEST_F(AttackSetsTest, MountedSoldier) {
  CActHorse horse;
  Prepare(horse, RecordingOps<&g_ActHorseOps>(), kActKindHorse);
  m_Actor.m_pMount = &horse;
  Row(60, {0, 18});
  Play(60, 5.0f);
  Command({1});
  m_Actor.m_wMotionFlags = 0;
  EXPECT_FALSE(RunSoldier());
  EXPECT_TRUE(Take().empty());

  struct S_CASE {
    uint16_t wOrders;
    int16_t nRider;
    bool bHorse;
  };
  for (const S_CASE& c : {S_CASE{Orders({1}), 388, false}, S_CASE{Orders({1, 3}), 387, true}}) {
    m_Actor.m_dwActFlags = 0;
    horse.m_dwActFlags = 0;
    m_Actor.m_wMotionFlags = c.wOrders;
    EXPECT_TRUE(RunSoldier());
    const std::vector<S_QUEUED> a = Take();
    ASSERT_EQ(a.size(), c.bHorse ? 2u : 1u);
    EXPECT_EQ(a[0].pActor, &m_Actor);
    EXPECT_EQ(a[0].nMotion, c.nRider);
    EXPECT_NE(m_Actor.m_dwActFlags & kAttackFlagRideStance, 0u);
    EXPECT_EQ((horse.m_dwActFlags & kAttackFlagRideStance) != 0, c.bHorse);
    if (c.bHorse) {
      EXPECT_EQ(a[1].pActor, &horse);
      EXPECT_EQ(a[1].nMotion, 147);
    }
  }

  Command({0});
  for (const uint32_t dwSeed : {7u, 8u, 9u, 10u}) {
    SetRandomSeed(dwSeed);
    const bool bFirst = DrawRandom() % 100 < 50;
    SetRandomSeed(dwSeed);
    EXPECT_TRUE(RunSoldier());
    EXPECT_EQ(TakeOne(), bFirst ? 385 : 386) << dwSeed;
  }
}

// Orders 0-4 last one call of the soldier, wolf and tiger strategies, used or not; the
// engines leave them. (Order 6 belongs to the Ravok, which uses it up by itself.)
TEST_F(AttackSetsTest, OrdersLastOneCall) {
  Row(0, {});  // no attack may start: the orders go unused
  struct S_CASE {
    const char* pszName;
    const S_ACT_DATA_OPS* pOps;
    int32_t nKind;
    uint8_t byType;
    bool bCleared;
  };
  const S_CASE aCases[] = {
      {"soldier", RecordingOps<&g_ActHumanOps>(), 1, kSoldierType, true},
      {"wolf", RecordingOps<&g_ActWolfOps>(), kActKindWolf, 0, true},
      {"tiger", RecordingOps<&g_ActTigerOps>(), kActKindTiger, 0, true},
      {"tiger tank", RecordingOps<&g_ActBatteringRamOps>(), kActKindTigerTank, 0, false},
      {"catapult", RecordingOps<&g_ActCatapultOps>(), kActKindCatapult, 0, false},
  };
  const uint16_t wOrders = Orders({0, 1, 2, 3, 4, 5, 8});
  for (const S_CASE& c : aCases) {
    CActData actor;
    Prepare(actor, c.pOps, c.nKind);
    actor.m_bUnitType = c.byType;
    actor.m_wMotionFlags = wOrders;
    CommandOn(actor, {0, 1});
    bool bStage1 = false;
    if (c.nKind == kActKindWolf) {
      CUpdateWolfActionAttack(&actor).Update(&bStage1);
    } else if (c.nKind == kActKindTiger) {
      CUpdateTigerActionAttack(&actor).Update(&bStage1);
    } else if (c.nKind == kActKindTigerTank) {
      CUpdateTigerTankActionAttack(&actor).Update(&bStage1);
    } else if (c.nKind == kActKindCatapult) {
      CUpdateFireArmsActionAttack(&actor).Update(&bStage1);
    } else {
      CUpdateActionAttack(&actor).Update(&bStage1);
    }
    EXPECT_EQ(actor.m_wMotionFlags, c.bCleared ? Orders({5, 8}) : wOrders) << c.pszName;
  }
  EXPECT_TRUE(Take().empty());
}

TEST_F(AttackSetsTest, Wolf) {
  CActData wolf;
  Prepare(wolf, RecordingOps<&g_ActWolfOps>(), kActKindWolf);
  Row(0, {0});
  Row(1, {0, 14});
  Row(2, {0, 11});
  struct S_CASE {
    const char* pszName;
    int32_t nMotion;
    uint32_t dwButton;
    uint16_t wOrders;
    float fMotion5;
    int16_t nExpected;
  };
  const S_CASE aCases[] = {
      {"normal", 0, 0, 0, 0.0f, 320},
      {"normal, motion-5 context", 2, 0, 0, 60.0f, 349},
      {"normal, airborne: nothing", 1, 0, 0, 0.0f, -1},
      {"power, order 1", 0, 1, Orders({1}), 0.0f, 323},
      {"power, order 1, V", 0, 1, Orders({1, 0}), 0.0f, 322},
      {"power, order 0", 0, 1, Orders({0}), 0.0f, 329},
      {"power without orders: nothing", 0, 1, 0, 0.0f, -1},
      {"power, airborne", 1, 1, 0, 0.0f, 357},
  };
  for (const S_CASE& c : aCases) {
    wolf.m_nMotion = static_cast<int16_t>(c.nMotion);
    wolf.m_wMotionFlags = c.wOrders;
    wolf.m_fMotion5Time = c.fMotion5;
    wolf.m_dwActFlags = kAttackFlagBufGuard;
    CommandOn(wolf, {c.dwButton});
    bool bStage1 = true;
    const bool bTook = CUpdateWolfActionAttack(&wolf).Update(&bStage1);
    EXPECT_FALSE(bStage1);
    EXPECT_EQ(bTook, c.nExpected >= 0) << c.pszName;
    EXPECT_EQ(TakeOne(), c.nExpected) << c.pszName;
    EXPECT_EQ(wolf.m_dwActFlags & kAttackFlagBuffered, bTook ? 0u : kAttackFlagBufGuard) << c.pszName;
  }
}

// The tiger's string: 320 → 321 → 322 → 321 at the chain frame. The chained cases give
// up the frame after queueing, so the normal strategy runs in the same frame.
TEST_F(AttackSetsTest, TigerString) {
  CActData tiger;
  Prepare(tiger, RecordingOps<&g_ActTigerOps>(), kActKindTiger);
  struct S_CASE {
    int16_t nMotion;
    int16_t nNext;
  };
  for (const S_CASE& c : {S_CASE{320, 321}, S_CASE{321, 322}, S_CASE{322, 321}, S_CASE{330, 320}}) {
    Row(c.nMotion, {0, 21});
    Attack(c.nMotion, {24, 4}, 12);
    tiger.m_nMotion = c.nMotion;
    CommandOn(tiger, {0});
    bool bStage1 = true;
    EXPECT_FALSE(CUpdateTigerActionAttack(&tiger).Update(&bStage1)) << c.nMotion;
    EXPECT_FALSE(bStage1);
    const std::vector<S_QUEUED> a = Take();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].nMotion, c.nNext) << c.nMotion;
    EXPECT_EQ(a[0].fEnd, 12.0f);
    EXPECT_EQ(a[0].fBlend, 0.0f);
  }
  // Without bit 4: 321 from its entry frame.
  Attack(321, {}, 0xff, 6);
  Attack(330, {24}, 12);
  tiger.m_nMotion = 330;
  bool bStage1 = true;
  EXPECT_FALSE(CUpdateTigerActionAttack(&tiger).Update(&bStage1));
  std::vector<S_QUEUED> a = Take();
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].nMotion, 321);
  EXPECT_EQ(a[0].fStart, 6.0f);
  EXPECT_EQ(a[0].fBlend, -1.0f);
  // Power from the string at the chain frame; from a free motion at once.
  CommandOn(tiger, {1});
  EXPECT_TRUE(CUpdateTigerActionAttack(&tiger).Update(&bStage1));
  EXPECT_EQ(TakeOne(), 323);
  Row(0, {0});
  tiger.m_nMotion = 0;
  EXPECT_TRUE(CUpdateTigerActionAttack(&tiger).Update(&bStage1));
  EXPECT_EQ(TakeOne(), 323);

  // Through the action update: the chained follow-up is queued and the normal strategy
  // runs in the same frame (standing, it keeps the follow-up; over a ledge its first
  // stage chooses the fall).
  for (const bool bLedge : {false, true}) {
    tiger.m_nMotion = 320;
    tiger.m_nNextMotion = -1;
    tiger.m_fMotionFrame = 5.0f;
    tiger.m_fMotionEnd = 40.0f;
    tiger.m_vPos[1] = bLedge ? 200.0f : 0.0f;
    tiger.m_fGroundHeight = 0.0f;
    CommandOn(tiger, {0});
    tiger.CreateUpdateAction();
    EXPECT_EQ(tiger.m_nNextMotion, bLedge ? 24 : 321) << (bLedge ? "ledge" : "standing");
  }
}

// The moving engines: Ravok first, then power (321), then normal (320); in the motion-5
// context 350 and 349. The firing engines shoot only from a stance.
TEST_F(AttackSetsTest, SiegeEngines) {
  CActData ram;
  Prepare(ram, RecordingOps<&g_ActBatteringRamOps>(), kActKindBatteringRam);
  Row(0, {0});
  Row(2, {0, 11});
  struct S_CASE {
    int32_t nMotion;
    uint32_t dwButton;
    float fMotion5;
    int16_t nExpected;
  };
  for (const S_CASE& c : {S_CASE{0, 0, 0.0f, 320}, S_CASE{0, 1, 0.0f, 321}, S_CASE{2, 0, 60.0f, 349},
                          S_CASE{2, 1, 60.0f, 350}, S_CASE{2, 1, 10.0f, 321}}) {
    ram.m_nMotion = static_cast<int16_t>(c.nMotion);
    ram.m_fMotion5Time = c.fMotion5;
    CommandOn(ram, {c.dwButton});
    bool bStage1 = true;
    EXPECT_TRUE(CUpdateTigerTankActionAttack(&ram).Update(&bStage1));
    EXPECT_FALSE(bStage1);
    EXPECT_EQ(TakeOne(), c.nExpected);
  }
  // A Ravok that starts (button 3, row bit 2, full gauge) takes the frame first and
  // asks for the normal stage.
  Row(0, {0, 2});
  ram.m_nMotion = 0;
  ram.m_fRavokGaugeMax = ram.m_fRavokGauge = 100.0f;
  CommandOn(ram, {1, 3});
  bool bStage1 = false;
  EXPECT_TRUE(CUpdateTigerTankActionAttack(&ram).Update(&bStage1));
  EXPECT_TRUE(bStage1);
  EXPECT_EQ(TakeOne(), 420);
  ram.m_fRavokGauge = 0.0f;

  // The moving engine's own Step calls the handlers directly.
  ram.m_nMotion = 0;
  ram.m_nNextMotion = -1;
  ram.m_fMotionEnd = 40.0f;
  CommandOn(ram, {1});
  ram.CreateUpdateAction();
  EXPECT_EQ(ram.m_nNextMotion, 321);
  Take();

  CActData catapult;
  Prepare(catapult, RecordingOps<&g_ActCatapultOps>(), kActKindCatapult);
  Row(5, {0, 36});
  for (const int16_t nMotion : {int16_t{0}, int16_t{5}}) {
    catapult.m_nMotion = nMotion;
    CommandOn(catapult, {0});
    bool bAsk = true;
    EXPECT_EQ(CUpdateFireArmsActionAttack(&catapult).Update(&bAsk), nMotion == 5);
    EXPECT_FALSE(bAsk);
    EXPECT_EQ(TakeOne(), nMotion == 5 ? 321 : -1);
  }
}

}  // namespace
}  // namespace attack_test
