// The horse's normal strategy: its jump, slides, stops and walks, the riding charge,
// and the rider's riding motions kept in step with the horse.
#include <gtest/gtest.h>

#include <cmath>

#include "actor/action/update_horse_normal.h"
#include "engine/system/math_values.h"
#include "engine/system/yaw_wrap.h"
#include "tests/actor/action/normal_strategy_fixture.h"

namespace {

using normal_test::NormalStrategyTest;
using normal_test::Queued;
using normal_test::S_QUEUED;
using zeb2::kHalfPi;
using zeb2::kPi;

constexpr float kHorseTestTwoDegrees = 0.03490658476948738f;

// The horse table with queued motions recorded instead of played.
const S_ACT_DATA_OPS* RecordingHorseOps() {
  static const S_ACT_DATA_OPS s_Ops = [] {
    S_ACT_DATA_OPS t = g_ActHorseOps;
    t.pfnQueueMotion = &normal_test::RecordQueue;
    return t;
  }();
  return &s_Ops;
}

class HorseNormalTest : public NormalStrategyTest {
 protected:
  void SetUp() override {
    NormalStrategyTest::SetUp();
    m_Horse.SetOps(RecordingHorseOps());
    m_Horse.Activate();
    m_Horse.m_nActKind = kActKindHorse;
    m_Horse.m_pUnitData = m_pUnit.get();
    m_Horse.m_fPresetYaw = kActTwoPi;
    m_Horse.m_fMotionSpeed = 1.0f;
    m_Horse.m_fSpeedC = 18.0f;
    // The rider sits in the mounted stand, a riding motion.
    m_Actor.m_nMotion = 68;
    Row(68, {18});
  }
  void Ride() {
    m_Horse.m_pRider = &m_Actor;
    m_Actor.m_pMount = &m_Horse;
  }
  void HorseCommand(std::initializer_list<uint32_t> bits) {
    m_Horse.m_adwStateFlags[0] = m_Horse.m_adwStateFlags[1] = 0;
    for (const uint32_t b : bits) m_Horse.m_adwStateFlags[b >> 5] |= 1u << (b & 31);
  }
  bool Run() {
    CUpdateHorseActionNormal normal(&m_Horse);
    return normal.RunHorse();
  }
  // The motions queued on the horse and on the rider since the last call (-1: none).
  struct S_TAKEN {
    int16_t nHorse = -1;
    int16_t nRider = -1;
    S_QUEUED horse{};
    S_QUEUED rider{};
  };
  S_TAKEN Take() {
    S_TAKEN t;
    for (const S_QUEUED& q : Queued()) {
      if (q.pActor == &m_Horse) {
        t.nHorse = q.nMotion;
        t.horse = q;
      } else if (q.pActor == &m_Actor) {
        t.nRider = q.nMotion;
        t.rider = q;
      }
    }
    Queued().clear();
    return t;
  }
  CActHorse m_Horse;
};

TEST_F(HorseNormalTest, TheRiderFollowsOnlyWhileItRides) {
  Row(5, {4});
  m_Horse.m_nMotion = 5;
  HorseCommand({4});
  Ride();
  m_Actor.m_fMotionFrame = 12.0f;
  EXPECT_TRUE(Run());
  S_TAKEN t = Take();
  EXPECT_EQ(t.nHorse, 22);
  EXPECT_EQ(t.nRider, 77);
  EXPECT_FLOAT_EQ(t.rider.fEnd, 12.0f);
  EXPECT_FLOAT_EQ(t.rider.fStart, 0.0f);
  EXPECT_EQ(t.rider.byFlags, 0);
  // Already in the matching motion: the rider is left alone.
  m_Actor.m_nMotion = 77;
  Row(77, {18});
  EXPECT_TRUE(Run());
  t = Take();
  EXPECT_EQ(t.nHorse, 22);
  EXPECT_EQ(t.nRider, -1);
  // A rider not in a riding motion is never touched.
  m_Actor.m_nMotion = 68;
  Row(68, {});
  EXPECT_TRUE(Run());
  t = Take();
  EXPECT_EQ(t.nHorse, 22);
  EXPECT_EQ(t.nRider, -1);
}

TEST_F(HorseNormalTest, AGallopingHorsesJumpTakesItsWholeLastFrameMove) {
  Row(5, {4});
  m_Horse.m_nMotion = 5;
  HorseCommand({4});
  m_Horse.m_vRootStart[0] = 100.0f;
  m_Horse.m_vMovedPos[0] = 130.0f;  // 30 units in the last frame: a human keeps 12 of it
  m_Horse.m_afShipDrift[0] = 0.0f;
  EXPECT_TRUE(Run());
  EXPECT_EQ(Take().nHorse, 22);
  EXPECT_FLOAT_EQ(m_Horse.m_afActionValue[0], 30.0f);
  EXPECT_NEAR(m_Horse.m_fActionAngle, kHalfPi, 1e-5f);
  EXPECT_FLOAT_EQ(m_Horse.m_afActionValue[1], 18.0f) << "the jump speed";
  // The carrier's drift comes along; the rise is clamped.
  m_Horse.m_afShipDrift[1] = 4.0f;
  m_Horse.m_vMovedPos[2] = 4.0f;
  m_Horse.m_fSpeedC = 90.0f;
  EXPECT_TRUE(Run());
  Take();
  EXPECT_NEAR(m_Horse.m_afActionValue[0], std::sqrt(30.0f * 30.0f + 4.0f * 4.0f), 1e-4f);
  EXPECT_FLOAT_EQ(m_Horse.m_afActionValue[1], 64.0f);
  // No jump while the rider's attack row is a finisher's (attack bit 12), nor on bit 2
  // (the stick held ahead keeps the run going).
  m_Horse.m_fPresetYaw = m_Horse.m_fYaw;
  Ride();
  m_Actor.m_nMotion = 400;
  m_pUnit->m_aAttackRows[400 - kFirstAttackMotion].adwFlags[0] = 1u << 12;
  EXPECT_FALSE(Run());
  EXPECT_EQ(Take().nHorse, -1);
  m_Actor.m_nMotion = 68;
  HorseCommand({2});
  EXPECT_FALSE(Run());
  EXPECT_EQ(Take().nHorse, -1);
}

TEST_F(HorseNormalTest, AHorseSlidesSideways) {
  m_Horse.m_nMotion = 0;
  m_Horse.m_fSlopeAngle = 0.8f;
  m_Horse.m_fSlopeDirection = 1.0f;
  struct S_CASE {
    float fYaw;
    int16_t nMotion;
    float fTarget;
  };
  for (const S_CASE& c : {S_CASE{0.0f, 144, 1.0f - kHalfPi}, S_CASE{2.0f, 145, 1.0f + kHalfPi}}) {
    m_Horse.m_dwActFlags = 0;
    m_Horse.m_fYaw = c.fYaw;
    m_Horse.m_afActionValue[1] = -10.0f;  // falling onto the slope
    EXPECT_TRUE(Run());
    const S_TAKEN t = Take();
    EXPECT_EQ(t.nHorse, c.nMotion);
    EXPECT_FLOAT_EQ(t.horse.fBlend, 4.0f);
    EXPECT_NEAR(m_Horse.m_fTurnYawTarget, c.fTarget, 1e-5f);
    EXPECT_FLOAT_EQ(m_Horse.m_fTurnYawTime, 4.0f);
    EXPECT_NE(m_Horse.m_dwActFlags & kNormalFlagSliding, 0u);
    EXPECT_FLOAT_EQ(m_Horse.m_fActionAngle, 1.0f) << "the fall turns into slide speed";
  }
  // Steeper than 80 degrees it drops (24).
  m_Horse.m_dwActFlags = 0;
  m_Horse.m_fSlopeAngle = 1.5f;
  EXPECT_TRUE(Run());
  EXPECT_EQ(Take().nHorse, 24);
  // Sliding on below 80 degrees from 24: sideways again, the target beside the slope.
  m_Horse.m_nMotion = 24;
  m_Horse.m_fSlopeAngle = 0.8f;
  m_Horse.m_fYaw = 2.0f;
  EXPECT_TRUE(Run());
  EXPECT_EQ(Take().nHorse, 145);
  EXPECT_NEAR(m_Horse.m_fTurnYawTarget, 1.0f + kHalfPi, 1e-5f);
  m_Horse.m_nMotion = 144;
  Run();
  EXPECT_EQ(Take().nHorse, -1) << "keeps its slide";
  EXPECT_NEAR(m_Horse.m_fTurnYawTarget, 1.0f - kHalfPi, 1e-5f);
  // Off the slope: the horse stands and its rider takes the mounted stand with the
  // stand row's transition.
  Ride();
  m_pUnit->m_aMotionRows[0].byTransitionFrames = 9;
  m_Horse.m_fSlopeAngle = 0.1f;
  m_Horse.m_afActionValue[0] = 2.0f;
  m_Horse.m_afActionValue[1] = 0.0f;
  m_Actor.m_nMotion = 82;
  Row(82, {18});
  EXPECT_TRUE(Run());
  const S_TAKEN t = Take();
  EXPECT_EQ(t.nHorse, 0);
  EXPECT_EQ(t.nRider, 68);
  EXPECT_FLOAT_EQ(t.rider.fBlend, 9.0f);
  EXPECT_FLOAT_EQ(m_Horse.m_afActionValue[0], 10.0f);
  EXPECT_EQ(m_Horse.m_dwActFlags & kNormalFlagSliding, 0u);
}

TEST_F(HorseNormalTest, StageThreeByCurrentMotion) {
  struct S_CASE {
    const char* pszName;
    int16_t nMotion;
    bool bStick;
    std::initializer_list<uint32_t> commands;
    uint32_t dwFlags;
    float fFrame;
    int16_t nHorse;
    int16_t nRider;
  };
  const S_CASE aCases[] = {
      {"stand, stick: walk", 0, true, {}, 0, 5.0f, 1, -1},
      {"stand, no stick: keep", 0, false, {}, 0, 5.0f, -1, -1},
      {"stand, guard kept: guard move", 0, true, {}, 1u << 2, 5.0f, 14, -1},
      {"walk, no stick: stand", 2, false, {}, 0, 5.0f, 0, -1},
      {"run, no stick: stop", 5, false, {}, 0, 5.0f, 146, 71},
      {"run, marked: gallop", 5, true, {}, 1u << 3, 5.0f, 6, -1},
      {"run, marked in the ride stance: keep", 5, true, {}, (1u << 3) | (1u << 27), 5.0f, -1, -1},
      {"gallop, stick unmarked: run", 6, true, {}, 0, 5.0f, 5, -1},
      {"gallop, no stick: stop", 6, false, {}, 1u << 3, 5.0f, 146, 71},
      {"guard move released: stand", 15, true, {}, 1u << 2, 5.0f, 0, -1},
      {"guard move held, same direction: keep", 14, true, {24}, 0, 5.0f, -1, -1},
      {"guard move held, no stick: hold", 14, false, {24}, 0, 5.0f, 0, -1},
      {"jump at its last step: fall", 22, false, {}, 0, 5.0f, 23, 78},
      {"jump before its last step: keep", 22, false, {}, 0, -1.0f, -1, -1},
      {"landing with flag 18 at its end: turn", 25, false, {}, 1u << 18, 5.0f, 147, 72},
      {"landing without flag 18: keep", 25, false, {}, 0, 5.0f, -1, -1},
      {"swim stroke, no stick: float", 33, false, {}, 0, 5.0f, 31, -1},
      {"swim turn, no stick: float", 36, false, {}, 0, 5.0f, 31, -1},
      {"stance, no stick: stand", 55, false, {}, 0, 5.0f, 0, -1},
      {"stance, released: walk", 55, true, {}, 0, 5.0f, 1, -1},
  };
  for (const S_CASE& c : aCases) {
    m_Horse.Reset();
    m_Horse.m_pUnitData = m_pUnit.get();
    m_Horse.m_nActKind = kActKindHorse;
    m_Horse.m_fMotionSpeed = 1.0f;
    m_Horse.m_fSpeedC = 18.0f;
    Ride();
    m_Horse.m_nMotion = c.nMotion;
    m_Horse.m_fMotionFrame = c.fFrame;
    m_Horse.m_fYaw = 0.0f;
    m_Horse.m_fPresetYaw = c.bStick ? 0.0f : kActTwoPi;
    m_Horse.m_dwActFlags = c.dwFlags;
    HorseCommand(c.commands);
    Run();
    const S_TAKEN t = Take();
    EXPECT_EQ(t.nHorse, c.nHorse) << c.pszName;
    EXPECT_EQ(t.nRider, c.nRider) << c.pszName;
  }
  // The guard move's release also drops the kept guard; the landing turn drops flag 18.
  m_Horse.m_nMotion = 15;
  m_Horse.m_dwActFlags = 1u << 2;
  HorseCommand({});
  Run();
  EXPECT_EQ(m_Horse.m_dwActFlags & (1u << 2), 0u);
  m_Horse.m_nMotion = 25;
  m_Horse.m_fMotionFrame = 5.0f;
  m_Horse.m_dwActFlags = 1u << 18;
  Run();
  EXPECT_EQ(m_Horse.m_dwActFlags & (1u << 18), 0u);
  // A jump's fall blends over the rise.
  Take();
  m_Horse.m_nMotion = 22;
  m_Horse.m_fSpeedC = 30.0f;
  Run();
  EXPECT_FLOAT_EQ(Take().horse.fBlend, 30.0f);
}

TEST_F(HorseNormalTest, TheHorseTurnsTwoDegreesAFrame) {
  m_Horse.m_nMotion = 5;
  m_Horse.m_fYaw = 0.0f;
  m_Horse.m_fPresetYaw = 1.0f;
  Run();
  EXPECT_NEAR(m_Horse.m_fYaw, kHorseTestTwoDegrees, 1e-6f);
  SetActFrameStep(2.0f);
  m_Horse.m_fPresetYaw = -1.0f;
  m_Horse.m_fYaw = 0.0f;
  Run();
  EXPECT_NEAR(m_Horse.m_fYaw, -2.0f * kHorseTestTwoDegrees, 1e-6f);
  SetActFrameStep(1.0f);
  CUpdateHorseActionNormal normal(&m_Horse);
  m_Horse.m_fYaw = 0.0f;
  EXPECT_NEAR(normal.TurnToward(0.5f, 10.0f), kHorseTestTwoDegrees, 1e-6f) << "whatever step is asked";
}

TEST_F(HorseNormalTest, TheRidingChargeStopsTheHorse) {
  Ride();
  Row(68, {18, 0});
  Command({22});
  m_Actor.m_fRavokGaugeMax = 100.0f;
  m_Actor.m_fRavokGauge = 10.0f;
  m_Actor.m_fChargeTimer = 55.0f;
  m_Actor.m_afSpare0[0] = 120.0f;
  m_Actor.m_nNextMotion = -1;
  m_Horse.m_nMotion = 5;
  m_Horse.m_fPresetYaw = 0.0f;
  EXPECT_TRUE(Run());
  EXPECT_EQ(Take().nHorse, 146);
  EXPECT_FLOAT_EQ(m_Actor.m_fChargeTimer, 0.0f) << "the rider's charge timer starts";
  EXPECT_FLOAT_EQ(m_Actor.m_afSpare0[0], 120.0f) << "the rider's combo timer runs on";
  // Standing: the horse stays standing (0); swimming: it floats (31).
  m_Horse.m_nMotion = 2;
  EXPECT_TRUE(Run());
  EXPECT_EQ(Take().nHorse, 0);
  Row(33, {17});
  m_Horse.m_nMotion = 33;
  m_Horse.m_fWaterHeight = 200.0f;
  EXPECT_TRUE(Run());
  EXPECT_EQ(Take().nHorse, 31);
  // Not while the rider's next motion is a Ravok (attack bit 13), nor with a full gauge.
  m_Horse.m_fWaterHeight = 0.0f;
  m_Horse.m_nMotion = 2;
  m_Actor.m_nNextMotion = 410;
  m_pUnit->m_aAttackRows[410 - kFirstAttackMotion].adwFlags[0] = 1u << 13;
  Run();
  EXPECT_NE(Take().nHorse, 0);
  m_Actor.m_nNextMotion = -1;
  m_Actor.m_fRavokGauge = 100.0f;
  Run();
  EXPECT_NE(Take().nHorse, 0);
}

}  // namespace
