// The Ravok attack: when it may start, what the players' and the computer's versions
// pay and signal, the loop that chains Ravok motions while the button is held, and the
// full-gauge timer.
#include "actor/action/ravok_attack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "actor/core/act_base.h"
#include "actor/motion/act_motion_player.h"
#include "actor/action_mgr.h"
#include "actor/action/act_lookups.h"
#include "tests/actor/action/normal_strategy_fixture.h"
#include "tests/actor/motion_scene_host.h"

namespace {

using normal_test::Queued;
using normal_test::S_QUEUED;

// Holds the three arguments of each vibration call one after the other, in call order. It outlives
// a test, so SetUp has to empty it.
std::vector<uint32_t> g_RavokVibrations;

// The recording human table that also records vibration requests.
const S_ACT_DATA_OPS* RavokOps() {
  // Built once on first use as a copy of the recording table, so the slots other than
  // pfnSetVibration behave as before and the returned address stays valid for the whole run.
  static const S_ACT_DATA_OPS s_Ops = [] {
    S_ACT_DATA_OPS t = *normal_test::RecordingOps();
    // The lambda captures nothing and so converts to the plain function pointer the slot takes;
    // that is why it writes to a file-level vector and not to a fixture member.
    t.pfnSetVibration = [](CActData*, uint32_t a, uint32_t b, uint32_t c) {
      g_RavokVibrations.insert(g_RavokVibrations.end(), {a, b, c});
    };
    return t;
  }();
  return &s_Ops;
}

constexpr uint32_t kRavokTestPlayer0 = 1u << 0;
constexpr uint32_t kRavokTestDazed = 1u << 23;
constexpr uint32_t kRavokTestPress = 3;
constexpr uint32_t kRavokTestHold = 22;
constexpr uint16_t kRavokTestOrder = 1u << 6;

class RavokAttack : public normal_test::NormalStrategyTest {
 protected:
  // Leaves the actor one button press away from a player's start: full gauge, player 0's flag and
  // motion 0 with row bit 2. The tests then change single conditions from there.
  void SetUp() override {
    NormalStrategyTest::SetUp();
    g_RavokVibrations.clear();
    // The cut-in state a player's Ravok start leaves on the manager.
    SetInterfaceActionMgr(&m_CutInMgr);
    ASSERT_TRUE(m_Motions.Create());
    m_pLong = m_Motions.Load({}, 40.0f);
    ASSERT_NE(m_pLong, nullptr);
    // The length is read back from the motion rather than assumed, and tests place frames relative
    // to it. The minimum above 2 keeps the later m_fLength - 1.5 a positive frame.
    m_fLength = GetMotionFrameCount(m_pLong);
    ASSERT_GT(m_fLength, 2.0f);
    // All rows share one motion, so whatever number a start or a chain picks has data to play and
    // a known length.
    for (int32_t n = 0; n < static_cast<int32_t>(kMotionRowCount); ++n) m_pUnit->m_apRowMotion[n] = m_pLong;
    // 0xff means that no frame is given: a Ravok step then enters at frame 0 and leaves at the end
    // of the motion.
    for (S_ATTACK_ROW& row : m_pUnit->m_aAttackRows) row.byEntryFrame = row.byChainFrame = 0xff;
    m_Actor.SetOps(RavokOps());
    m_Actor.m_fRavokGaugeMax = m_Actor.m_fRavokGauge = 100.0f;
    m_Actor.m_dwActFlags = kRavokTestPlayer0;
    m_Actor.m_fMotionSpeed = 1.0f;
    StandIn(0, {2});
  }
  void TearDown() override {
    // The registered manager is a member of this fixture, so the pointer is withdrawn before the
    // member goes.
    SetInterfaceActionMgr(nullptr);
    m_Motions.Release();
    NormalStrategyTest::TearDown();
  }
  // The actor plays motion m (with the motion-row bits) at frame f.
  void StandIn(int16_t nMotion, std::initializer_list<uint32_t> rowBits, float fFrame = 5.0f) {
    // Row and actor fields are written directly, without a motion change, so nothing is queued.
    // The default frame 5 is the end frame that a start queued now is expected to carry.
    Row(nMotion, rowBits);
    m_Actor.m_nMotion = nMotion;
    m_Actor.m_pMotionData = m_pLong;
    m_Actor.m_fMotionFrame = fFrame;
    m_Actor.m_fMotionEnd = m_fLength;
  }
  // The attack rows begin at kFirstAttackMotion; a smaller motion number would index before the
  // array.
  S_ATTACK_ROW& Attack(int32_t nMotion) { return m_pUnit->m_aAttackRows[nMotion - kFirstAttackMotion]; }
  void AttackBits(int32_t nMotion, std::initializer_list<uint32_t> bits) {
    S_ATTACK_ROW& row = Attack(nMotion);
    // Both words are cleared first so that bits of an earlier case do not linger. Bit numbers must
    // be below 64: b >> 5 picks the word and b & 31 the bit, so 14 is mask 0x4000 of word 0.
    row.adwFlags[0] = row.adwFlags[1] = 0;
    for (const uint32_t b : bits) row.adwFlags[b >> 5] |= 1u << (b & 31);
  }
  // A Ravok motion (attack-row bit 13 and the extra bits) followed by nNext.
  void RavokMotion(int16_t nMotion, int16_t nNext, std::initializer_list<uint32_t> extra = {}) {
    AttackBits(nMotion, extra);
    // Added after AttackBits, which would otherwise wipe it.
    Attack(nMotion).adwFlags[0] |= 1u << 13;
    m_pUnit->m_aMotionRows[nMotion].wNextMotion = static_cast<uint16_t>(nNext);
  }
  std::vector<S_QUEUED> TakeAll() {
    // A moved-from vector is only promised to be valid, not empty, hence the explicit clear on the
    // next line.
    std::vector<S_QUEUED> out = std::move(Queued());
    Queued().clear();
    return out;
  }
  bool EffectStarted(uint32_t dwKind) const {
    for (const auto& e : m_Effects.aStarted) {
      if (e.first == &m_Actor && e.second == dwKind) return true;
    }
    return false;
  }

  actor_test::CMotionSceneHost m_Motions;
  zeb2::CMotionData* m_pLong = nullptr;
  float m_fLength = 0.0f;
  CActionMgr m_CutInMgr;
};

TEST_F(RavokAttack, StartNeedsTheButtonAFullGaugeAndAMotionToLeave) {
  struct S_CASE {
    const char* pszName;
    float fGauge;
    std::initializer_list<uint32_t> rowBits;
    uint32_t dwFlags;
    bool bPressed;
    bool bStarts;
  };
  // Each row after the first changes one condition of the passing case, so a failure names the
  // condition that no longer holds.
  const S_CASE aCases[] = {
      {"full gauge, leavable motion, pressed", 100.0f, {2}, 0, true, true},
      {"one unit short", 99.0f, {2}, 0, true, false},
      {"not pressed", 100.0f, {2}, 0, false, false},
      {"airborne", 100.0f, {2, 14}, 0, true, false},
      {"motion that cannot be left", 100.0f, {}, 0, true, false},
      {"dazed", 100.0f, {2}, kRavokTestDazed, true, false},
  };
  for (const S_CASE& c : aCases) {
    Queued().clear();
    StandIn(0, c.rowBits);
    m_Actor.m_dwActFlags = kRavokTestPlayer0 | c.dwFlags;
    m_Actor.m_fRavokGauge = c.fGauge;
    Command(c.bPressed ? std::initializer_list<uint32_t>{kRavokTestPress} : std::initializer_list<uint32_t>{});
    // Asked before the attempt, because a successful start pays from the gauge and the same
    // question would then be answered no.
    EXPECT_EQ(CanStartRavok(&m_Actor), c.bStarts) << c.pszName;
    EXPECT_EQ(TryRavokAttack(&m_Actor, false), c.bStarts) << c.pszName;
    EXPECT_EQ(TakeQueued(), c.bStarts ? kRavokStartFoot : -1) << c.pszName;
    if (!c.bStarts) {
      EXPECT_EQ(m_Actor.m_fRavokGauge, c.fGauge) << c.pszName;
    }
  }
}

TEST_F(RavokAttack, ThePlayersStartPaysAtOnceWithCutInEffectAndVibration) {
  Command({kRavokTestPress});
  Attack(kRavokStartFoot).byEntryFrame = 7;
  // With false the start goes to the queue; with true, used further down, the motion changes
  // inside the call.
  ASSERT_TRUE(TryRavokAttack(&m_Actor, false));
  const std::vector<S_QUEUED> q = TakeAll();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].nMotion, kRavokStartFoot);
  EXPECT_EQ(q[0].fBlend, -1.0f);
  EXPECT_EQ(q[0].fEnd, 5.0f);  // now
  EXPECT_EQ(q[0].fStart, 7.0f);
  EXPECT_EQ(q[0].byFlags, 1);
  // The start costs 40 of the 100 units.
  EXPECT_FLOAT_EQ(m_Actor.m_fRavokGauge, 60.0f);
  EXPECT_EQ(m_CutInMgr.m_nCutInKind, kCutInPlayer0);
  EXPECT_EQ(m_CutInMgr.m_fCutInTime, 90.0f);
  EXPECT_TRUE(EffectStarted(26));
  EXPECT_EQ(g_RavokVibrations, (std::vector<uint32_t>{60, 40, 200}));

  // Immediate: the actor is in the start motion at its entry frame at once; a live
  // effect 26 is not started twice, nor the running cut-in.
  m_CutInMgr.m_fCutInTime = 50.0f;
  StandIn(0, {2});
  // Filled again, since the 60 left by the first start is too little for a second one.
  m_Actor.m_fRavokGauge = 100.0f;
  ASSERT_TRUE(TryRavokAttack(&m_Actor, true));
  EXPECT_EQ(m_Actor.m_nMotion, kRavokStartFoot);
  EXPECT_EQ(m_Actor.m_fMotionFrame, 7.0f);
  EXPECT_EQ(m_Actor.m_fMotionEnd, m_fLength);
  EXPECT_FLOAT_EQ(m_Actor.m_fRavokGauge, 60.0f);
  EXPECT_EQ(m_CutInMgr.m_nCutInKind, kCutInPlayer0);
  // Starting the cut-in again would have put the time back to 90; 50 shows that the running one
  // was kept.
  EXPECT_EQ(m_CutInMgr.m_fCutInTime, 50.0f);
  // Counted over both starts. The effect double never drops a record, so it reports kind 26 as
  // live at the second start.
  EXPECT_EQ(m_Effects.aStarted.size(), 1u);
}

TEST_F(RavokAttack, TheComputersStartPaysWhenItsMotionHasRun) {
  // Without the player flag the same press takes the computer's path: its own start motion and
  // effect 3, with payment and effect 26 put off until that motion ends.
  m_Actor.m_dwActFlags = 0;
  Command({kRavokTestPress});
  Attack(kRavokStartFootAi).byEntryFrame = 9;  // the computer's start ignores it
  ASSERT_TRUE(TryRavokAttack(&m_Actor, true));
  EXPECT_EQ(m_Actor.m_nMotion, kRavokStartFootAi);
  EXPECT_EQ(m_Actor.m_fMotionFrame, 0.0f);
  EXPECT_EQ(m_Actor.m_fRavokGauge, 100.0f);
  EXPECT_TRUE(EffectStarted(3));
  EXPECT_FALSE(EffectStarted(26));
  EXPECT_EQ(m_CutInMgr.m_nCutInKind, kCutInNone);
  EXPECT_TRUE(g_RavokVibrations.empty());

  // Not a Ravok motion itself: the strategy gives the frame away, and pays only once
  // the frame has reached the last step.
  Command({});
  // At 1.5 frames before the end the gauge keeps its 100; at 1 frame before the end the 40 units
  // are taken. Both calls return false, so payment does not depend on claiming the frame.
  m_Actor.m_fMotionFrame = m_fLength - 1.5f;
  EXPECT_FALSE(TryRavokAttack(&m_Actor, false));
  EXPECT_EQ(m_Actor.m_fRavokGauge, 100.0f);
  m_Actor.m_fMotionFrame = m_fLength - 1.0f;
  EXPECT_FALSE(TryRavokAttack(&m_Actor, false));
  EXPECT_FLOAT_EQ(m_Actor.m_fRavokGauge, 60.0f);
  EXPECT_TRUE(EffectStarted(26));
}

TEST_F(RavokAttack, AnOrderedOfficerUsesThePlayersMotionOnce) {
  m_Actor.m_dwActFlags = 0;
  // Bit 0 is there as a bystander: the flags must be exactly 1 afterwards, which shows that only
  // the order bit is used up.
  m_Actor.m_wMotionFlags = kRavokTestOrder | 1u;
  Command({kRavokTestPress});
  ASSERT_TRUE(TryRavokAttack(&m_Actor, false));
  EXPECT_EQ(TakeQueued(), kRavokStartFoot);
  EXPECT_EQ(m_Actor.m_wMotionFlags, 1u);
  EXPECT_EQ(m_CutInMgr.m_nCutInKind, kCutInPlayer1);  // not player 0's actor
  // Set to full so that the second start differs from the first only in the missing order, which
  // brings back the computer's motion.
  m_Actor.m_fRavokGauge = 100.0f;
  ASSERT_TRUE(TryRavokAttack(&m_Actor, false));
  EXPECT_EQ(TakeQueued(), kRavokStartFootAi);
}

TEST_F(RavokAttack, RidingUsesTheMountedMotionsAndNeverChangesAtOnce) {
  struct S_CASE {
    uint32_t dwFlags;
    uint16_t wOrders;
    int16_t nStart;
  };
  // A player and an ordered officer share the player's mounted motion; the computer without an
  // order gets its own.
  for (const S_CASE& c : {S_CASE{kRavokTestPlayer0, 0, kRavokStartMounted}, S_CASE{0, kRavokTestOrder, kRavokStartMounted},
                          S_CASE{0, 0, kRavokStartMountedAi}}) {
    StandIn(0, {2});
    m_Actor.m_dwActFlags = c.dwFlags;
    m_Actor.m_wMotionFlags = c.wOrders;
    m_Actor.m_fRavokGauge = 100.0f;
    Command({kRavokTestPress});
    ASSERT_TRUE(TryMountedRavokAttack(&m_Actor));
    EXPECT_EQ(TakeQueued(), c.nStart);
    // The actor is still in motion 0, since the mounted version takes no argument for an immediate
    // change and its start goes through the queue.
    EXPECT_EQ(m_Actor.m_nMotion, 0);
  }
  // The mounted finisher cuts a mounted sequence.
  RavokMotion(408, 409);
  RavokMotion(409, 408);
  // Motions 408 and 409 follow each other, so the sequence could go on; the empty command, with no
  // button held, is what cuts it.
  StandIn(408, {});
  Command({});
  EXPECT_TRUE(TryMountedRavokAttack(&m_Actor));
  EXPECT_EQ(TakeQueued(), kRavokFinisherMounted);
}

TEST_F(RavokAttack, TheLoopChainsDrainsAndIsCutToTheFinisher) {
  struct S_CASE {
    const char* pszName;
    int16_t nMotion;
    std::initializer_list<uint32_t> currentBits, nextBits;
    bool bHold;
    float fGauge;
    int16_t nQueued;
    float fGaugeAfter;
  };
  // Going on from 390 costs one unit, 50 to 49, while a cut to the finisher costs nothing. The
  // empty gauge is tested before the drain, so 0.5 still buys a step, and the drain stops at 0
  // instead of reaching -0.5.
  const S_CASE aCases[] = {
      {"held with gauge left: next step, one step drained", 390, {}, {}, true, 50.0f, 391, 49.0f},
      {"held with the gauge exactly empty: finisher", 390, {}, {}, true, 0.0f, kRavokFinisherFoot, 0.0f},
      {"held with a sliver left: next step", 390, {}, {}, true, 0.5f, 391, 0.0f},
      {"let go: finisher", 390, {}, {}, false, 50.0f, kRavokFinisherFoot, 50.0f},
      {"let go between two bit-14 motions: next step", 390, {14}, {14}, false, 50.0f, 391, 49.0f},
      {"let go, only the current one bit 14: finisher", 390, {14}, {}, false, 50.0f, kRavokFinisherFoot, 50.0f},
      {"let go in a bit-19 motion: next step", 390, {19}, {}, false, 50.0f, 391, 49.0f},
      {"outside the draining motions nothing drains", 402, {}, {}, true, 50.0f, 391, 50.0f},
  };
  for (const S_CASE& c : aCases) {
    RavokMotion(c.nMotion, 391, c.currentBits);
    // The follower needs bit 13 as well; without it the sequence would count as ending and neither
    // step nor finisher would be queued.
    RavokMotion(391, 392, c.nextBits);
    // Without row bit 2 the motion cannot be left for a new start, so only the chain can act.
    StandIn(c.nMotion, {});
    m_Actor.m_fRavokGauge = c.fGauge;
    Command(c.bHold ? std::initializer_list<uint32_t>{kRavokTestHold} : std::initializer_list<uint32_t>{});
    EXPECT_TRUE(TryRavokAttack(&m_Actor, false)) << c.pszName;
    EXPECT_EQ(TakeQueued(), c.nQueued) << c.pszName;
    EXPECT_FLOAT_EQ(m_Actor.m_fRavokGauge, c.fGaugeAfter) << c.pszName;
  }
  // The skill that doubles losses drains two a step.
  m_abySkills[61 / 8] = static_cast<uint8_t>(1u << (61 % 8));
  RavokMotion(390, 391);
  StandIn(390, {});
  m_Actor.m_fRavokGauge = 50.0f;
  Command({kRavokTestHold});
  EXPECT_TRUE(TryRavokAttack(&m_Actor, false));
  // The same situation as the first table row, but 50 - 2 = 48.
  EXPECT_FLOAT_EQ(m_Actor.m_fRavokGauge, 48.0f);
  EXPECT_EQ(TakeQueued(), 391);
}

TEST_F(RavokAttack, ASequenceWhoseNextMotionIsNoRavokRunsOutByItself) {
  RavokMotion(395, 404);  // 404 itself carries no Ravok bit
  AttackBits(404, {});
  StandIn(395, {});
  m_Actor.m_fRavokGauge = 50.0f;
  Command({kRavokTestHold});
  EXPECT_TRUE(IsRavokSequenceEnding(&m_Actor));
  // True with an empty queue means that the frame is claimed while the motion plays out: the held
  // button neither chains nor drains.
  EXPECT_TRUE(TryRavokAttack(&m_Actor, false));
  EXPECT_TRUE(Queued().empty());
  EXPECT_EQ(m_Actor.m_fRavokGauge, 50.0f);
  // A Ravok motion without any successor (511) would only repeat itself: it gives the
  // frame to the normal strategy rather than hold it for ever.
  RavokMotion(395, 511);
  EXPECT_FALSE(TryRavokAttack(&m_Actor, false));
  EXPECT_TRUE(Queued().empty());
  EXPECT_EQ(m_Actor.m_fRavokGauge, 50.0f);
}

TEST_F(RavokAttack, AStepEndsAtTheChainFrameAndEntersAtTheEntryFrame) {
  RavokMotion(390, 391);
  RavokMotion(391, 392);
  StandIn(390, {});
  Attack(390).byChainFrame = 0xff;
  Attack(391).byEntryFrame = 0xff;
  // The end frame comes from the motion being left and the start frame from the one being entered,
  // which is why the values go into two different rows.
  QueueRavokStep(&m_Actor, 391);
  std::vector<S_QUEUED> q = TakeAll();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].fEnd, m_fLength);
  EXPECT_EQ(q[0].fStart, 0.0f);
  EXPECT_EQ(q[0].fBlend, -1.0f);
  Attack(390).byChainFrame = 12;
  Attack(391).byEntryFrame = 4;
  QueueRavokStep(&m_Actor, 391);
  q = TakeAll();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].fEnd, 12.0f);
  EXPECT_EQ(q[0].fStart, 4.0f);
}

TEST_F(RavokAttack, TheFullGaugeTimerKeepsTheLoopGoingCappedAt1000) {
  RavokMotion(390, 391);
  RavokMotion(391, 390);
  // Queued motions are only recorded, so the actor stays in 390 and every round of the loop
  // repeats the same step.
  StandIn(390, {});
  m_Actor.m_aEffectTimer[kEffectTimerFullGauge] = {1.0f, 300.0f};
  Command({kRavokTestHold});
  // Fifty draining steps would cost 50 units; the timer has the gauge back at 100 after each.
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(TryRavokAttack(&m_Actor, false));
    ASSERT_EQ(TakeQueued(), 391) << i;
    ASSERT_EQ(m_Actor.m_fRavokGauge, 100.0f) << i;
  }
  // On any path, even when nothing starts, and never above 1000.
  m_Actor.m_fRavokGaugeMax = 1500.0f;
  m_Actor.m_fRavokGauge = 3.0f;
  // Nothing can start without row bit 2, yet the gauge is filled: the maximum of 1500 is cut to
  // 1000.
  StandIn(0, {});
  EXPECT_FALSE(TryRavokAttack(&m_Actor, false));
  EXPECT_EQ(m_Actor.m_fRavokGauge, 1000.0f);
  // Without the timer the gauge stays where it is.
  m_Actor.m_aEffectTimer[kEffectTimerFullGauge] = {0.0f, 0.0f};
  m_Actor.m_fRavokGauge = 3.0f;
  EXPECT_FALSE(TryRavokAttack(&m_Actor, false));
  EXPECT_EQ(m_Actor.m_fRavokGauge, 3.0f);
}

}  // namespace
