// The siege engines' normal strategies: a moving engine turns on the spot until it
// faces the stick, then rolls, and stops when the stick is let go; a firing engine only
// keeps or ends its aim.
#include <gtest/gtest.h>

#include "actor/action/update_arms_normal.h"
#include "tests/actor/action/normal_strategy_fixture.h"

namespace {

using normal_test::NormalStrategyTest;
using normal_test::Queued;
using normal_test::S_QUEUED;

constexpr float kArmsTestTwoDegrees = 0.03490658476948738f;

const S_ACT_DATA_OPS* ArmsRecordingOps(const S_ACT_DATA_OPS& base) {
  static S_ACT_DATA_OPS s_Ops;
  s_Ops = base;
  s_Ops.pfnQueueMotion = &normal_test::RecordQueue;
  return &s_Ops;
}

class ArmsNormalTest : public NormalStrategyTest {
 protected:
  void Engine(const S_ACT_DATA_OPS& ops, int32_t nKind, int16_t nMotion, float fStick) {
    m_Actor.SetOps(ArmsRecordingOps(ops));
    m_Actor.m_nActKind = nKind;
    m_Actor.m_nMotion = nMotion;
    m_Actor.m_fYaw = 0.0f;
    m_Actor.m_fPresetYaw = fStick;
    Queued().clear();
  }
  bool RunMoving() {
    CUpdateMoveArmsActionNormal normal(&m_Actor);
    return normal.Run();
  }
  bool RunFiring() {
    CUpdateFireArmsActionNormal normal(&m_Actor);
    return normal.Run();
  }
  S_QUEUED Last() const { return Queued().empty() ? S_QUEUED{nullptr, -1, 0, 0, 0, 0} : Queued().back(); }
};

TEST_F(ArmsNormalTest, AMovingEngineTurnsOnTheSpotUntilItFacesTheStick) {
  struct S_CASE {
    const char* pszName;
    int16_t nMotion;
    float fStick;
    std::initializer_list<uint32_t> commands;
    int16_t nChosen;
    float fYawAfter;
  };
  const float kNone = kActTwoPi;
  const S_CASE aCases[] = {
      {"idle, stick: turn on the spot", 0, 1.0f, {}, 147, 0.0f},
      {"idle, stick and bit 24: push", 0, 1.0f, {24}, 146, 0.0f},
      {"idle, no stick: stays", 0, kNone, {}, -1, 0.0f},
      {"turning, far off: turns 2 degrees", 147, 1.0f, {}, -1, kArmsTestTwoDegrees},
      {"turning, the other way", 147, -1.0f, {}, -1, -kArmsTestTwoDegrees},
      {"turning, within 5 degrees: moves", 147, 0.0872664600610733f, {}, 144, 0.0f},
      {"turning, just outside 5 degrees: turns", 147, 0.0873f, {}, -1, kArmsTestTwoDegrees},
      {"moving, stick: keeps", 144, 1.0f, {}, -1, 0.0f},
      {"moving, bit 18: the fast roll", 144, 1.0f, {18}, 145, 0.0f},
      {"fast, stick: keeps", 145, 1.0f, {18}, -1, 0.0f},
      {"push, stick: keeps", 146, 1.0f, {24}, -1, 0.0f},
      {"any other motion: keeps", 30, 1.0f, {}, -1, 0.0f},
  };
  for (const S_CASE& c : aCases) {
    Engine(g_ActBatteringRamOps, kActKindBatteringRam, c.nMotion, c.fStick);
    Command(c.commands);
    RunMoving();
    EXPECT_EQ(Last().nMotion, c.nChosen) << c.pszName;
    EXPECT_NEAR(m_Actor.m_fYaw, c.fYawAfter, 1e-6f) << c.pszName;
  }
  // Losing the stick stops every moving motion; idle stays idle.
  for (const int16_t nMotion : {144, 145, 146, 147}) {
    Engine(g_ActTigerTankOps, kActKindTigerTank, nMotion, kNone);
    Command({});
    RunMoving();
    EXPECT_EQ(Last().nMotion, 0) << nMotion;
  }
}

TEST_F(ArmsNormalTest, TheFastRollKeepsThePhase) {
  Engine(g_ActBatteringRamOps, kActKindBatteringRam, 144, 1.0f);
  Command({18});
  m_Actor.m_fMotionFrame = 12.0f;
  RunMoving();
  const S_QUEUED q = Last();
  EXPECT_EQ(q.nMotion, 145);
  EXPECT_FLOAT_EQ(q.fBlend, 180.0f);
  EXPECT_EQ(q.byFlags, 4);
  // Motions without a length start the fast roll at its first frame.
  EXPECT_FLOAT_EQ(q.fStart, 0.0f);
  EXPECT_FLOAT_EQ(q.fEnd, 12.0f);
}

TEST_F(ArmsNormalTest, AFiringEngineOnlyKeepsOrEndsItsAim) {
  for (const int16_t nMotion : {0, 144, 146, 156, 200}) {
    Engine(g_ActCatapultOps, kActKindCatapult, nMotion, 1.0f);
    Command({33});
    RunFiring();
    EXPECT_EQ(Last().nMotion, -1) << nMotion;
  }
  // Aiming with the aim released: the aim ends.
  Engine(g_ActBallistaOps, kActKindBallista, 145, kActTwoPi);
  Command({});
  RunFiring();
  EXPECT_EQ(Last().nMotion, 150);
  // A firing engine turns with the ordinary step, not the fixed one.
  CUpdateFireArmsActionNormal firing(&m_Actor);
  m_Actor.m_fYaw = 0.0f;
  EXPECT_GT(firing.TurnToward(1.0f, 0.0f), 2.0f * kArmsTestTwoDegrees);
  CUpdateMoveArmsActionNormal moving(&m_Actor);
  m_Actor.m_fYaw = 0.0f;
  EXPECT_NEAR(moving.TurnToward(1.0f, 0.0f), kArmsTestTwoDegrees, 1e-6f);
}

}  // namespace
