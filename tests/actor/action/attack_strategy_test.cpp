// The officers' attack strategy: starts by situation, string chaining at the chain
// frame, input buffering, charged strings and finishers, guard cancel, dodge, the air
// attacks and the mounted string.
#include "actor/action/update_action_attack.h"

#include <gtest/gtest.h>

#include <numbers>

#include "tests/actor/action/attack_strategy_fixture.h"

namespace attack_test {
namespace {

class AttackUpdateTest : public AttackStrategyTest {
 protected:
  // One frame of the strategy; its result and the run-normal-stage answer.
  bool RunUpdate(bool* pbStage1 = nullptr) {
    CUpdateActionAttack attack(&m_Actor);
    bool bStage1 = true;
    const bool bTook = attack.Update(&bStage1);
    if (pbStage1 != nullptr) *pbStage1 = bStage1;
    return bTook;
  }
};

// What a normal or power press starts from a free motion, by the motion row's situation.
TEST_F(AttackUpdateTest, StartsBySituation) {
  struct S_CASE {
    const char* pszName;
    std::initializer_list<uint32_t> rowBits;
    uint32_t dwButton;
    float fMotion5Time;
    bool bPlayer;
    int16_t nExpected;
  };
  const S_CASE aCases[] = {
      {"free: first of the string", {0}, 0, 0.0f, false, 320},
      {"layered stance: the shot", {0, 36}, 0, 0.0f, false, 321},
      {"airborne", {0, 14}, 0, 0.0f, false, 354},
      {"bit 13 outside a bit-15 attack", {0, 13}, 0, 0.0f, false, 381},
      {"bit 12", {0, 12}, 0, 0.0f, false, 352},
      {"motion-5 context", {0, 11}, 0, 60.0f, false, 349},
      {"motion-5 context too early", {0, 11}, 0, 59.0f, false, 320},
      {"no attacks from this motion", {}, 0, 0.0f, false, -1},
      {"power, free, computer", {0}, 1, 0.0f, false, 419},
      {"power, free, player", {0}, 1, 0.0f, true, 339},
      {"power, airborne", {0, 14}, 1, 0.0f, false, 357},
      {"power, bit 13", {0, 13}, 1, 0.0f, false, 383},
      {"power, bit 12", {0, 12}, 1, 0.0f, false, 353},
      {"power, motion-5 context", {0, 11}, 1, 60.0f, false, 350},
  };
  for (const S_CASE& c : aCases) {
    Row(0, c.rowBits);
    Play(0, 5.0f);
    m_Actor.m_fMotion5Time = c.fMotion5Time;
    m_Actor.m_dwActFlags = c.bPlayer ? BitOf(0) : 0u;
    Command({c.dwButton});
    const bool bTook = RunUpdate();
    EXPECT_EQ(bTook, c.nExpected >= 0) << c.pszName;
    const std::vector<S_QUEUED> a = Take();
    if (c.nExpected < 0) {
      EXPECT_TRUE(a.empty()) << c.pszName;
      continue;
    }
    ASSERT_EQ(a.size(), 1u) << c.pszName;
    // "Now": the current motion ends at this frame, the new one starts at 0, no blend.
    EXPECT_EQ(a[0].nMotion, c.nExpected) << c.pszName;
    EXPECT_EQ(a[0].fEnd, 5.0f) << c.pszName;
    EXPECT_EQ(a[0].fStart, 0.0f) << c.pszName;
    EXPECT_EQ(a[0].fBlend, 0.0f) << c.pszName;
  }
}

// Bit 13 inside an attack with attack-row bit 15: 377 with the context flag, else 378
// (power + 2).
TEST_F(AttackUpdateTest, Row13AttackVariants) {
  Row(330, {0, 13});
  Attack(330, {15});
  for (const bool bContext : {true, false}) {
    for (const uint32_t dwButton : {0u, 1u}) {
      Play(330, 5.0f);
      m_Actor.m_dwActFlags = bContext ? kAttackFlagContext : 0u;
      Command({dwButton});
      EXPECT_TRUE(RunUpdate());
      EXPECT_EQ(TakeOne(), (bContext ? 377 : 378) + (dwButton == 1 ? 2 : 0)) << bContext << dwButton;
    }
  }
}

// A string attack (row bit 21) with attack-row bits 24 and 4 chains to the next attack
// whose row links to it at the charge level, at the chain frame.
TEST_F(AttackUpdateTest, StringChainsAtTheChainFrame) {
  Row(320, {0, 21});
  Attack(320, {24, 4}, /*chain*/ 12);
  Attack(321, {1}, 0xff, 0xff, 320);  // level 1 only
  Attack(322, {0}, 0xff, 0xff, 320);  // level 0
  struct S_CASE {
    const char* pszName;
    float fFrame;
    int32_t nLevel;
    bool bTook;
    int16_t nQueued;
  };
  const S_CASE aCases[] = {
      {"before the chain frame, level 0", 5.0f, 0, true, 322},
      {"before the chain frame, level 1", 5.0f, 1, true, 321},
      {"no row for level 2", 5.0f, 2, false, -1},
      {"press after the chain frame is swallowed", 12.0f, 0, true, -1},
  };
  for (const S_CASE& c : aCases) {
    Play(320, c.fFrame);
    m_Actor.m_Charge.m_cCharge = static_cast<int8_t>(c.nLevel);
    m_Actor.m_dwActFlags = kAttackFlagBufGuard;
    Command({0});
    EXPECT_EQ(RunUpdate(), c.bTook) << c.pszName;
    const std::vector<S_QUEUED> a = Take();
    if (c.nQueued < 0) {
      EXPECT_TRUE(a.empty()) << c.pszName;
    } else {
      ASSERT_EQ(a.size(), 1u) << c.pszName;
      EXPECT_EQ(a[0].nMotion, c.nQueued) << c.pszName;
      EXPECT_EQ(a[0].fEnd, 12.0f) << c.pszName;
      EXPECT_EQ(a[0].fBlend, 0.0f) << c.pszName;
      EXPECT_EQ(a[0].fStart, 0.0f) << c.pszName;
    }
    // Acting clears the buffered presses.
    if (c.bTook) {
      EXPECT_EQ(m_Actor.m_dwActFlags & kAttackFlagBuffered, 0u) << c.pszName;
    }
  }
}

// With no chain frame the press is kept in flag 13 and the frame is given up; the flag
// counts as the button in the following frames until a handler acts.
TEST_F(AttackUpdateTest, NoChainFrameBuffersThePress) {
  Row(320, {0, 21});
  Attack(320, {24, 4}, 0xff);
  Attack(322, {0}, 0xff, 0xff, 320);
  Play(320, 5.0f);
  m_Actor.m_dwActFlags = kAttackFlagBufGuard;
  Command({0});
  EXPECT_FALSE(RunUpdate());
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(m_Actor.m_dwActFlags & kAttackFlagBuffered, kAttackFlagBufNormal);

  // Released: the buffered flag still stands for the press, and stays while nothing acts.
  Command({});
  EXPECT_FALSE(RunUpdate());
  EXPECT_EQ(m_Actor.m_dwActFlags & kAttackFlagBuffered, kAttackFlagBufNormal);

  // The attack's row gets its chain frame (its follow-up section): the buffered press
  // chains and is used up.
  Attack(320, {24, 4}, 20);
  EXPECT_TRUE(RunUpdate());
  EXPECT_EQ(TakeOne(), 322);
  EXPECT_EQ(m_Actor.m_dwActFlags & kAttackFlagBuffered, 0u);
}

// A press in a string motion whose attack row lacks bit 24 clears a queued follow-up
// and does nothing else.
TEST_F(AttackUpdateTest, StringWithoutInputWindowClearsTheQueue) {
  Row(320, {0, 21});
  Attack(320, {4}, 12);
  Play(320, 5.0f);
  m_Actor.m_nNextMotion = 322;
  m_Actor.m_nSubMotion = 330;
  Command({0});
  EXPECT_FALSE(RunUpdate());
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(m_Actor.m_nNextMotion, -1);
  EXPECT_EQ(m_Actor.m_nSubMotion, -1);
}

// Bit 9 (or 377/378) restarts the string from 320's entry frame, switch flags 8.
TEST_F(AttackUpdateTest, RestartOfTheString) {
  Row(330, {0, 21});
  Attack(330, {24, 4, 9}, 12);
  Attack(320, {}, 0xff, 7);
  Play(330, 15.0f);
  Command({0});
  EXPECT_TRUE(RunUpdate());
  const std::vector<S_QUEUED> a = Take();
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].nMotion, 320);
  EXPECT_EQ(a[0].fBlend, -1.0f);
  EXPECT_EQ(a[0].fEnd, 15.0f);  // max(chain frame, frame)
  EXPECT_EQ(a[0].fStart, 7.0f);
  EXPECT_EQ(a[0].byFlags, 8);

  // No chain frame: buffered instead.
  Attack(330, {24, 4, 9}, 0xff);
  EXPECT_FALSE(RunUpdate());
  EXPECT_EQ(m_Actor.m_dwActFlags & kAttackFlagBuffered, kAttackFlagBufNormal);
}

// Charged finishers: 332 always leads to 333; at level 3 the next is 332 while fewer
// than three 333s were counted, else 338; below level 3 it is 338.
TEST_F(AttackUpdateTest, ChargedFinishers) {
  struct S_CASE {
    int16_t nMotion;
    int8_t cLevel;
    int16_t nCount;
    int16_t nExpected;
  };
  const S_CASE aCases[] = {
      {332, 0, 0, 333}, {332, 3, 3, 333}, {335, 3, 0, 332}, {335, 3, 2, 332},
      {335, 3, 3, 338}, {335, 2, 0, 338}, {335, 0, 0, 338},
  };
  for (const S_CASE& c : aCases) {
    Row(c.nMotion, {0, 21});
    Attack(c.nMotion, {24, 4, 5}, 20);
    Play(c.nMotion, 5.0f);
    m_Actor.m_Charge.m_cCharge = c.cLevel;
    m_Actor.m_nFinisherCount = c.nCount;
    Command({0});
    EXPECT_TRUE(RunUpdate());
    EXPECT_EQ(TakeOne(), c.nExpected) << c.nMotion << " level " << int{c.cLevel} << " count " << c.nCount;
  }
  // The full-charge timer counts as level 3.
  Play(335, 5.0f);
  m_Actor.m_Charge.m_cCharge = 0;
  m_Actor.m_nFinisherCount = 0;
  m_Actor.m_aEffectTimer[kEffectTimerFullCharge] = {10.0f, 10.0f};
  EXPECT_TRUE(RunUpdate());
  EXPECT_EQ(TakeOne(), 332);
}

TEST_F(AttackUpdateTest, FindNextAttackMotion) {
  CUpdateActionAttack attack(&m_Actor);
  // Nothing links to 100 yet.
  EXPECT_EQ(attack.FindNextAttackMotion(100, 0), -1);
  // The lowest linking row with the level's bit wins; 511 is never chosen.
  Attack(511, {0, 1, 2, 3}, 0xff, 0xff, 100);
  EXPECT_EQ(attack.FindNextAttackMotion(100, 0), -1);
  Attack(400, {2}, 0xff, 0xff, 100);
  Attack(350, {2, 3}, 0xff, 0xff, 100);
  Attack(330, {3}, 0xff, 0xff, 101);
  EXPECT_EQ(attack.FindNextAttackMotion(100, 2), 350);
  EXPECT_EQ(attack.FindNextAttackMotion(100, 3), 350);
  EXPECT_EQ(attack.FindNextAttackMotion(100, 1), -1);
  EXPECT_EQ(attack.FindNextAttackMotion(101, 3), 330);
  // A level outside 0-3 has no bit in the rows: nothing, not a wrapped shift.
  Attack(340, {0, 1, 2, 3, 4, 5, 31, 32, 35}, 0xff, 0xff, 102);
  for (const int32_t nLevel : {-1, 4, 5, 32, 35, 36}) EXPECT_EQ(attack.FindNextAttackMotion(102, nLevel), -1) << nLevel;
  EXPECT_EQ(attack.FindNextAttackMotion(102, 0), 340);
  // No unit data: nothing.
  m_Actor.m_pUnitData = nullptr;
  EXPECT_EQ(attack.FindNextAttackMotion(101, 3), -1);
}

TEST_F(AttackUpdateTest, ChainAndEntryFrames) {
  CUpdateActionAttack attack(&m_Actor);
  Attack(340, {}, 12, 0xff);
  Attack(341, {}, 0xff, 9);
  bool bAhead = false;
  Play(340, 5.0f);
  EXPECT_EQ(attack.GetChainFrame(&bAhead), 12.0f);
  EXPECT_TRUE(bAhead);
  Play(340, 12.0f);
  EXPECT_EQ(attack.GetChainFrame(&bAhead), 12.0f);
  EXPECT_FALSE(bAhead);
  Play(341, 3.0f);  // no chain frame: the frame
  EXPECT_EQ(attack.GetChainFrame(&bAhead), 3.0f);
  EXPECT_FALSE(bAhead);
  Play(0, 3.0f);  // no attack row
  EXPECT_EQ(attack.GetChainFrame(&bAhead), 3.0f);
  EXPECT_FALSE(bAhead);
  EXPECT_EQ(attack.GetEntryFrame(340), 0.0f);
  EXPECT_EQ(attack.GetEntryFrame(341), 9.0f);
  EXPECT_EQ(attack.GetEntryFrame(5), 0.0f);
}

// During an attack whose row has bit 7 the power handler keeps every frame, so normal
// attacks, guard and dodge are not tried; released in 339 it queues 340 at the end.
TEST_F(AttackUpdateTest, HeldChargeKeepsTheFrame) {
  Row(339, {0, 21, 3, 9});
  Attack(339, {7, 24, 4}, 10);
  Attack(345, {0}, 0xff, 0xff, 339);
  Play(339, 5.0f);
  Command({0, 5, 24});
  EXPECT_TRUE(RunUpdate());
  const std::vector<S_QUEUED> a = Take();
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].nMotion, 340);
  EXPECT_EQ(m_Actor.m_afActionValue[1], 0.0f);  // no dodge

  // Held (command bit 20): the next charged attack at the motion's full length.
  m_Actor.m_nNextMotion = -1;
  Command({20});
  EXPECT_TRUE(RunUpdate());
  EXPECT_EQ(TakeOne(), 345);
  // Not once the release is queued.
  m_Actor.m_nNextMotion = 340;
  Command({1});
  EXPECT_FALSE(RunUpdate());

  // In another bit-7 attack, released: nothing queued, the frame still kept.
  Row(345, {0, 21});
  Attack(345, {7, 24}, 10, 0xff, 339);
  Play(345, 5.0f);
  Command({0});
  EXPECT_TRUE(RunUpdate());
  EXPECT_TRUE(Take().empty());
}

// A charge attack from a string waits for the entry frame of a bit-8 row (buffering the
// press), else it queues 339 at the chain frame from 339's entry frame.
TEST_F(AttackUpdateTest, ChargeAttackFromAString) {
  Row(330, {0, 21});
  Attack(339, {}, 0xff, 4);
  Attack(330, {24, 8}, 15, 10);
  Play(330, 5.0f);
  Command({1});
  EXPECT_FALSE(RunUpdate());
  EXPECT_EQ(m_Actor.m_dwActFlags & kAttackFlagBuffered, kAttackFlagBufPower);
  Play(330, 10.0f);
  EXPECT_TRUE(RunUpdate());
  const std::vector<S_QUEUED> a = Take();
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].nMotion, 339);
  EXPECT_EQ(a[0].fEnd, 15.0f);
  EXPECT_EQ(a[0].fStart, 4.0f);
  EXPECT_EQ(a[0].fBlend, -1.0f);
  EXPECT_EQ(m_Actor.m_dwActFlags & kAttackFlagBuffered, 0u);
}

// Attack-row bits 6 and 8: a power press before the entry frame chains there.
TEST_F(AttackUpdateTest, PowerChainsAtTheEntryFrame) {
  Row(330, {0, 21});
  Attack(330, {24, 8, 6}, 15, 10);
  Attack(360, {0}, 0xff, 0xff, 330);
  Play(330, 10.0f);
  Command({1});
  EXPECT_TRUE(RunUpdate());
  const std::vector<S_QUEUED> a = Take();
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].nMotion, 360);
  EXPECT_EQ(a[0].fEnd, 10.0f);
  EXPECT_EQ(a[0].fBlend, 0.0f);
}

TEST_F(AttackUpdateTest, Command4AndGuardCancel) {
  // Command-4 attack from a free motion (row bit 1), and from a string at the chain frame.
  Row(0, {1});
  Play(0, 5.0f);
  Command({4});
  EXPECT_TRUE(RunUpdate());
  EXPECT_EQ(TakeOne(), 360);
  Row(330, {1, 21, 3});
  Attack(330, {24}, 14);
  Play(330, 5.0f);
  EXPECT_TRUE(RunUpdate());
  std::vector<S_QUEUED> a = Take();
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].nMotion, 360);
  EXPECT_EQ(a[0].fEnd, 14.0f);
  EXPECT_EQ(a[0].fBlend, -1.0f);
  // Guard cancel to 11 at the chain frame.
  Command({24});
  EXPECT_TRUE(RunUpdate());
  a = Take();
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].nMotion, 11);
  EXPECT_EQ(a[0].fEnd, 14.0f);
  // Without a chain frame both buffer their own flag.
  Attack(330, {24}, 0xff);
  EXPECT_FALSE(RunUpdate());
  EXPECT_EQ(m_Actor.m_dwActFlags & kAttackFlagBuffered, kAttackFlagBufGuard);
  Command({4});
  EXPECT_FALSE(RunUpdate());
  // The guard flag still counts, but command-4 buffered last.
  EXPECT_EQ(m_Actor.m_dwActFlags & kAttackFlagBuffered, kAttackFlagBufCommand4);
}

TEST_F(AttackUpdateTest, Dodge) {
  Row(0, {9});
  struct S_CASE {
    const char* pszName;
    float fRise;
    float fYaw;
    bool bTook;
    float fSpeed;
  };
  const float kPi = std::numbers::pi_v<float>;
  const S_CASE aCases[] = {
      {"standing, no direction", 0.0f, kActTwoPi, true, 0.0f},
      {"with a direction", -3.0f, 1.5f * kPi, true, 8.0f},
      {"still rising", 0.5f, 0.0f, false, 0.0f},
  };
  for (const S_CASE& c : aCases) {
    Play(0, 5.0f);
    m_Actor.m_afActionValue[0] = 0.0f;
    m_Actor.m_afActionValue[1] = c.fRise;
    m_Actor.m_fActionAngle = 0.25f;
    m_Actor.m_fPresetYaw = c.fYaw;
    Command({5});
    EXPECT_EQ(RunUpdate(), c.bTook) << c.pszName;
    EXPECT_EQ(TakeOne(), c.bTook ? 406 : -1) << c.pszName;
    if (!c.bTook) continue;
    EXPECT_EQ(m_Actor.m_afActionValue[1], 12.0f) << c.pszName;
    EXPECT_EQ(m_Actor.m_afActionValue[0], c.fSpeed) << c.pszName;
    // The direction wrapped into (-pi, pi].
    EXPECT_NEAR(m_Actor.m_fActionAngle, c.fYaw == kActTwoPi ? 0.25f : -0.5f * kPi, 1e-5f) << c.pszName;
  }
}

// Air attacks are refused while falling less than 50 above the recorded floor.
TEST_F(AttackUpdateTest, AirAttacks) {
  Row(0, {0, 14});
  struct S_CASE {
    const char* pszName;
    float fSpeed;
    float fHeight;
    bool bTook;
  };
  const S_CASE aCases[] = {
      {"falling, low", -1.0f, 149.0f, false},
      {"falling, at floor + 50", -1.0f, 150.0f, true},
      {"not falling, low", 0.0f, 100.0f, true},
  };
  for (const S_CASE& c : aCases) {
    for (const uint32_t dwButton : {0u, 1u}) {
      Play(0, 5.0f);
      m_Actor.m_fRefHeight = 100.0f;
      m_Actor.m_vAnchorPos[1] = c.fHeight;
      m_Actor.m_afActionValue[0] = c.fSpeed;
      m_Actor.m_afActionValue[1] = 0.0f;
      Command({dwButton});
      EXPECT_EQ(RunUpdate(), c.bTook) << c.pszName << dwButton;
      EXPECT_EQ(TakeOne(), c.bTook ? (dwButton == 0 ? 354 : 357) : -1) << c.pszName << dwButton;
    }
  }
  // The normal air attack halves a rise (clamped), and drops a fall.
  Play(0, 5.0f);
  m_Actor.m_afActionValue[0] = 3.0f;
  m_Actor.m_afActionValue[1] = 200.0f;
  Command({0});
  RunUpdate();
  EXPECT_EQ(m_Actor.m_afActionValue[1], 64.0f);
  m_Actor.m_afActionValue[1] = -5.0f;
  RunUpdate();
  EXPECT_EQ(m_Actor.m_afActionValue[1], 0.0f);
  Take();

  // The power air attack: speed halved along the knock, stopped against it; the rise
  // from motion 357's launch byte; row bit 52 launches from the row and stops the rise.
  const float kPi = std::numbers::pi_v<float>;
  m_pUnit->m_aMotionRows[357].cLaunchV = 90;
  struct S_POWER {
    float fYaw;
    float fSpeed;
  };
  for (const S_POWER& p : {S_POWER{kActTwoPi, 3.0f}, S_POWER{0.4f, 3.0f}, S_POWER{0.2f + kPi, 0.0f}}) {
    Play(0, 5.0f);
    m_Actor.m_fActionAngle = 0.2f;
    m_Actor.m_fPresetYaw = p.fYaw;
    m_Actor.m_afActionValue[0] = 6.0f;
    m_Actor.m_afActionValue[1] = 5.0f;
    Command({1});
    EXPECT_TRUE(RunUpdate());
    EXPECT_EQ(m_Actor.m_afActionValue[0], p.fSpeed) << p.fYaw;
    EXPECT_EQ(m_Actor.m_afActionValue[1], 64.0f) << p.fYaw;
  }
  Row(357, {52});
  m_Actor.m_afActionValue[0] = 6.0f;
  EXPECT_TRUE(RunUpdate());
  EXPECT_EQ(m_Actor.m_afActionValue[0], 6.0f);
  EXPECT_EQ(m_Actor.m_afActionValue[1], 0.0f);
  Take();
}

// The layered stance: power holds (flag 19); normal shoots 321 and carries the layered
// motion on as its matching pending layer.
TEST_F(AttackUpdateTest, LayeredStance) {
  Row(0, {0, 36});
  Play(0, 5.0f);
  m_Actor.m_fChainTimer = 30.0f;
  Command({1});
  EXPECT_TRUE(RunUpdate());
  EXPECT_TRUE(Take().empty());
  EXPECT_NE(m_Actor.m_dwActFlags & kAttackFlagHold, 0u);
  EXPECT_EQ(m_Actor.m_fChainTimer, 0.0f);
  struct S_CASE {
    int16_t nLayer;
    int16_t nPending;
  };
  for (const S_CASE& c : {S_CASE{145, 320}, S_CASE{153, 322}, S_CASE{150, -1}}) {
    m_Actor.m_nLayerMotion = c.nLayer;
    m_Actor.m_fLayerWeight = 7.5f;
    m_Actor.m_nNextLayerMotion = -1;
    m_Actor.m_fNextLayerWeight = -1.0f;
    Command({0});
    EXPECT_TRUE(RunUpdate());
    EXPECT_EQ(TakeOne(), 321);
    EXPECT_EQ(m_Actor.m_nNextLayerMotion, c.nPending) << c.nLayer;
    EXPECT_EQ(m_Actor.m_fNextLayerWeight, c.nPending >= 0 ? 7.5f : -1.0f) << c.nLayer;
  }
}

// The mounted string: 385 from a free riding motion, 385 → 386 → 387 → 386 at the chain
// frame, and it stops once the finisher count exceeds the charge level.
TEST_F(AttackUpdateTest, MountedString) {
  Row(60, {0, 18});
  Attack(385, {}, 0xff, 6);
  Play(60, 5.0f);
  Command({0});
  EXPECT_TRUE(RunUpdate());
  std::vector<S_QUEUED> a = Take();
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].nMotion, 385);
  EXPECT_EQ(a[0].fStart, 6.0f);
  EXPECT_EQ(a[0].fEnd, 5.0f);
  Play(68, 5.0f);
  Row(68, {0, 18});
  EXPECT_TRUE(RunUpdate());
  a = Take();
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].fStart, 0.0f);

  struct S_CASE {
    int16_t nMotion;
    int16_t nNext;
  };
  for (const S_CASE& c : {S_CASE{385, 386}, S_CASE{386, 387}, S_CASE{387, 386}}) {
    Row(c.nMotion, {0, 18, 21});
    Attack(c.nMotion, {24, 4}, 12);
    Play(c.nMotion, 5.0f);
    m_Actor.m_nFinisherCount = 1;
    m_Actor.m_Charge.m_cCharge = 1;
    EXPECT_TRUE(RunUpdate());
    EXPECT_EQ(TakeOne(), c.nNext) << c.nMotion;
    // One more finisher than the level allows: the string stops.
    m_Actor.m_nFinisherCount = 2;
    EXPECT_FALSE(RunUpdate()) << c.nMotion;
    EXPECT_TRUE(Take().empty()) << c.nMotion;
  }
  // A row without bit 4 goes to 387 and restarts the count.
  Attack(386, {24}, 12);
  Attack(387, {}, 0xff, 3);
  Play(386, 5.0f);
  m_Actor.m_nFinisherCount = 1;
  EXPECT_TRUE(RunUpdate());
  a = Take();
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].nMotion, 387);
  EXPECT_EQ(a[0].fStart, 3.0f);
  EXPECT_EQ(m_Actor.m_nFinisherCount, 0);

  // The mounted power attack.
  Play(60, 5.0f);
  Command({1});
  EXPECT_TRUE(RunUpdate());
  EXPECT_EQ(TakeOne(), 388);
}

// The Ravok comes first, on foot and riding; when it acts the normal first stage is
// asked for as well.
TEST_F(AttackUpdateTest, RavokFirstAndAsksForTheNormalStage) {
  m_Actor.m_fRavokGaugeMax = 100.0f;
  struct S_CASE {
    const char* pszName;
    std::initializer_list<uint32_t> rowBits;
    float fGauge;
    bool bStage1;
    int16_t nQueued;
  };
  const S_CASE aCases[] = {
      {"on foot, full gauge", {0, 2}, 100.0f, true, 420},
      {"on foot, one short", {0, 2}, 99.0f, false, 320},
      {"riding, full gauge", {0, 2, 18}, 100.0f, true, 421},
      {"riding, one short", {0, 2, 18}, 99.0f, false, 385},
  };
  for (const S_CASE& c : aCases) {
    Row(0, c.rowBits);
    Play(0, 5.0f);
    m_Actor.m_fRavokGauge = c.fGauge;
    m_Actor.m_dwActFlags = kAttackFlagBufGuard;
    Command({0, 3});
    bool bStage1 = !c.bStage1;
    EXPECT_TRUE(RunUpdate(&bStage1)) << c.pszName;
    EXPECT_EQ(bStage1, c.bStage1) << c.pszName;
    EXPECT_EQ(TakeOne(), c.nQueued) << c.pszName;
    EXPECT_EQ(m_Actor.m_dwActFlags & kAttackFlagBuffered, 0u) << c.pszName;
  }
}

}  // namespace
}  // namespace attack_test
