// The normal strategy's framework: handing a choice to the actor, the run through the
// stages, the choices and the bounded turn.
#include "actor/action/update_action_normal.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/system/math_values.h"
#include "tests/actor/action/normal_strategy_fixture.h"

namespace {

using normal_test::NormalStrategyTest;
using normal_test::Queued;
using zeb2::kHalfPi;
using zeb2::kPi;

using NormalFramework = NormalStrategyTest;

TEST_F(NormalFramework, ResetValuesQueueASwitchAtTheCurrentFrame) {
  // The actor's motion and frame differ from the strategy's defaults, so the expectations below
  // can tell where each queued value came from: only the end frame is taken from the actor.
  m_Actor.m_nMotion = 3;
  m_Actor.m_fMotionFrame = 17.5f;
  CUpdateActionNormal normal(&m_Actor);
  // With nothing else set, the defaults apply: blend -1, start frame 0 and flags 1. The end is the
  // current frame, 17.5, so the switch is due without waiting for the motion to finish.
  normal.m_nChosenMotion = 5;
  ASSERT_TRUE(normal.StartChosenMotion());
  ASSERT_EQ(Queued().size(), 1u);
  const normal_test::S_QUEUED& q = Queued()[0];
  EXPECT_EQ(q.nMotion, 5);
  EXPECT_EQ(q.fBlend, -1.0f);
  EXPECT_EQ(q.fEnd, 17.5f);
  EXPECT_EQ(q.fStart, 0.0f);
  EXPECT_EQ(q.byFlags, 1);
  EXPECT_EQ(m_Actor.m_nMotion, 3);  // queued, not played
}

TEST_F(NormalFramework, AnOverlayAloneIsHandedOverButDoesNotCount) {
  CUpdateActionNormal normal(&m_Actor);
  normal.m_nOverlayMotion = 152;
  normal.m_fOverlayFrame = 0.5f;
  // The answer concerns the main motion only: false tells the caller that none was started,
  // although the overlay has been passed on.
  EXPECT_FALSE(normal.StartChosenMotion());
  EXPECT_TRUE(Queued().empty());
  EXPECT_EQ(m_Actor.m_nNextLayerMotion, 152);
  // The overlay frame arrives in the actor's layer weight. A queued overlay goes to the next-layer
  // pair of fields, an immediate one to the playing-layer pair.
  EXPECT_EQ(m_Actor.m_fNextLayerWeight, 0.5f);

  // At once: the overlay plays now at its frame.
  normal.m_bOverlayNow = 1;
  normal.m_nOverlayMotion = 144;
  EXPECT_FALSE(normal.StartChosenMotion());
  EXPECT_EQ(m_Actor.m_nLayerMotion, 144);
  // The expected 0.5 is the overlay frame set before the first hand-over; it is not set again for
  // the second.
  EXPECT_EQ(m_Actor.m_fLayerWeight, 0.5f);
}

TEST_F(NormalFramework, StartNowChangesTheMotionInsteadOfQueueing) {
  m_Actor.m_nMotion = 3;
  CUpdateActionNormal normal(&m_Actor);
  normal.m_nChosenMotion = 7;
  // This flag picks the route: the queue stays empty and the actor is in motion 7 by the time the
  // call returns.
  normal.m_bStartNow = 1;
  EXPECT_TRUE(normal.StartChosenMotion());
  EXPECT_TRUE(Queued().empty());
  EXPECT_EQ(m_Actor.m_nMotion, 7);
}

TEST_F(NormalFramework, RunWithoutAChoiceLeavesTheMotionAlone) {
  // A motion that no stage continues or leaves.
  m_Actor.m_nMotion = 250;
  m_Actor.m_fMotionFrame = 4.0f;
  CUpdateHumanActionNormal normal(&m_Actor);
  normal.m_nChosenMotion = 9;  // left over: Run resets it first
  EXPECT_FALSE(normal.Run());
  EXPECT_TRUE(Queued().empty());
  EXPECT_EQ(m_Actor.m_nMotion, 250);
  // -1 is the value for no choice. Without the reset, a run in which no stage decides would still
  // start the leftover 9.
  EXPECT_EQ(normal.m_nChosenMotion, -1);
}

TEST_F(NormalFramework, AnActorWithoutUnitDataDecidesNothing) {
  // A landing that would otherwise choose.
  Row(24, {14});
  m_Actor.m_nMotion = 24;
  m_Actor.m_afActionValue[1] = -5.0f;
  m_Actor.m_fGroundHeight = 10.0f;
  // The row is prepared first and the unit data taken away last, so the missing data is the one
  // thing that stands between this landing and a choice.
  m_Actor.m_pUnitData = nullptr;
  CUpdateActionNormal normal(&m_Actor);
  EXPECT_FALSE(normal.Run());
  EXPECT_FALSE(normal.DecideStage1());
  EXPECT_FALSE(normal.DecideStage2());
  EXPECT_TRUE(Queued().empty());
  // A strategy may also be built on no actor; its entry points must then answer false without
  // reading through the pointer.
  CUpdateActionNormal nobody(nullptr);
  EXPECT_FALSE(nobody.Run());
  EXPECT_FALSE(nobody.StartChosenMotion());
}

TEST_F(NormalFramework, TurnTowardNeverOvershoots) {
  struct S_CASE {
    const char* pszName;
    int32_t nKind;
    float fStep, fFrameStep, fAngle, fTurned;
  };
  // 10 and 2 degrees in radians, the default turn limits per unit of frame step for an ordinary
  // actor and for the tiger.
  const float k10 = 0.17453292f, k2 = 0.0349065848f;
  // The angle is clamped to plus or minus step times frame step, and a step of 0 or -1 selects the
  // default of the actor's kind. With an own step of 0.5 and frame step 2 the limit is 1.0, so an
  // angle of 3.0 turns 1.0; an angle of -0.2 lies inside a limit of 0.5 and is taken whole.
  const S_CASE aCases[] = {
      {"small angle taken whole", 1, 0.0f, 1.0f, 0.1f, 0.1f},
      {"large angle clamped to 10 degrees", 1, 0.0f, 1.0f, 1.0f, k10},
      {"negative side", 1, -1.0f, 1.0f, -1.0f, -k10},
      {"tiger turns 2 degrees", kActKindTiger, 0.0f, 1.0f, 1.0f, k2},
      {"frame step scales", 1, 0.0f, 2.0f, 1.0f, 2 * k10},
      {"own step", 1, 0.5f, 2.0f, 3.0f, 1.0f},
      {"own step, small angle", 1, 0.5f, 1.0f, -0.2f, -0.2f},
  };
  for (const S_CASE& c : aCases) {
    SetActFrameStep(c.fFrameStep);
    m_Actor.m_nActKind = c.nKind;
    // A start close to pi makes the larger positive turns cross the wrap: 3.0 + 1.0 = 4.0 is
    // expected as 4.0 - 2 pi, about -2.28.
    m_Actor.m_fYaw = 3.0f;
    CUpdateActionNormal normal(&m_Actor);
    EXPECT_FLOAT_EQ(normal.TurnToward(c.fAngle, c.fStep), c.fTurned) << c.pszName;
    // The yaw stays wrapped.
    const float fExpected = std::remainder(3.0f + c.fTurned, 2.0f * kPi);
    EXPECT_NEAR(m_Actor.m_fYaw, fExpected, 1e-5f) << c.pszName;
  }
  // The frame step is shared by all actors and outlives this test, so it is put back to 1 whatever
  // the last row used.
  SetActFrameStep(1.0f);
}

TEST_F(NormalFramework, Choices) {
  CActHorse horse;
  struct S_CASE {
    const char* pszName;
    bool bRiding, bRow40, bStanceHeld, bLowLife;
    // The choosers take no argument and leave their result in m_nChosenMotion, so one loop can run
    // them all through a member pointer.
    void (CUpdateActionNormal::*pfnChoose)();
    int16_t nExpected;
  };
  // The stand rows also fix the priorities: row bit 40 wins over riding (158, not 68), and riding
  // wins over a held stance (68, not 53).
  const S_CASE aCases[] = {
      {"stand", false, false, false, false, &CUpdateActionNormal::ChooseStand, 0},
      {"stand, second set", true, true, false, false, &CUpdateActionNormal::ChooseStand, 158},
      {"stand riding", true, false, true, false, &CUpdateActionNormal::ChooseStand, 68},
      {"stand in stance", false, false, true, false, &CUpdateActionNormal::ChooseStand, 53},
      {"guard hold", false, false, false, false, &CUpdateActionNormal::ChooseGuardHold, 12},
      {"guard hold riding", true, false, false, false, &CUpdateActionNormal::ChooseGuardHold, 74},
      {"guard start", false, false, false, false, &CUpdateActionNormal::ChooseGuardStart, 11},
      {"guard start riding", true, false, false, false, &CUpdateActionNormal::ChooseGuardStart, 73},
      {"guard end", false, false, false, false, &CUpdateActionNormal::ChooseGuardEnd, 13},
      {"guard end riding", true, false, false, false, &CUpdateActionNormal::ChooseGuardEnd, 75},
      {"stance start", false, false, false, false, &CUpdateActionNormal::ChooseStanceStart, 52},
      {"stance start riding", true, false, false, false, &CUpdateActionNormal::ChooseStanceStart, 87},
      {"stance end", false, false, false, false, &CUpdateActionNormal::ChooseStanceEnd, 54},
      {"stance end riding", true, false, false, false, &CUpdateActionNormal::ChooseStanceEnd, 89},
      {"surface", false, false, false, false, &CUpdateActionNormal::ChooseSurface, 31},
      {"surface at low life", false, false, false, true, &CUpdateActionNormal::ChooseSurface, 307},
      {"charge start", false, false, false, false, &CUpdateActionNormal::ChooseChargeStart, 129},
      {"charge start riding", true, false, false, false, &CUpdateActionNormal::ChooseChargeStart, 132},
      {"charge end", false, false, false, false, &CUpdateActionNormal::ChooseChargeEnd, 131},
      {"charge end riding", true, false, false, false, &CUpdateActionNormal::ChooseChargeEnd, 134},
  };
  // The loop rewrites row 1 for each case, so the actor has to be in motion 1 for bit 40 to count.
  m_Actor.m_nMotion = 1;
  for (const S_CASE& c : aCases) {
    Row(1, c.bRow40 ? std::initializer_list<uint32_t>{40} : std::initializer_list<uint32_t>{});
    m_Actor.m_pMount = c.bRiding ? &horse : nullptr;
    Command(c.bStanceHeld ? std::initializer_list<uint32_t>{34} : std::initializer_list<uint32_t>{});
    // Low life is 0.5, still above zero, so the surface motion 307 is not reserved for an actor
    // with no life left.
    m_Actor.m_Life.m_fLife = c.bLowLife ? 0.5f : 100.0f;
    // A new object per case starts without a choice, so a result cannot be left over from the row
    // before.
    CUpdateActionNormal normal(&m_Actor);
    (normal.*c.pfnChoose)();
    EXPECT_EQ(normal.m_nChosenMotion, c.nExpected) << c.pszName;
  }
}

TEST_F(NormalFramework, GuardMovesByDirectionClass) {
  CActHorse horse;
  struct S_CASE {
    float fAngle;
    uint32_t dwFlags;
    bool bRiding;
    int16_t nExpected;
  };
  // The angle picks front, back or a side, and the flags pick the set. At pi/2 a player gets 16,
  // an actor without player flags 20, and a riding player 76 instead of either. The angles pi/4
  // and -3pi/4 lie on the borders and count as front and back.
  const S_CASE aCases[] = {
      {0.0f, kActFlagPlayer1, false, 14},          {kPi * 0.25f, kActFlagPlayer2, false, 14},
      {kPi, kActFlagPlayer1, false, 15},           {-kPi * 0.75f, kActFlagPlayer1, false, 15},
      {kHalfPi, kActFlagPlayer1, false, 16},       {-kHalfPi, kActFlagPlayer1, false, 17},
      {0.0f, 0, false, 18},                        {kHalfPi, 0, false, 20},
      {-kHalfPi, 0, false, 21},                    {kHalfPi, kActFlagPlayer1, true, 76},
  };
  for (const S_CASE& c : aCases) {
    m_Actor.m_dwActFlags = c.dwFlags;
    m_Actor.m_pMount = c.bRiding ? &horse : nullptr;
    CUpdateActionNormal normal(&m_Actor);
    normal.ChooseGuardMove(c.fAngle);
    EXPECT_EQ(normal.m_nChosenMotion, c.nExpected) << c.fAngle << " flags " << c.dwFlags;
  }
}

TEST(NormalRowAngles, FacingOffsetAndDirectionClass) {
  EXPECT_EQ(GetRowFacingOffset(0), 0.0f);
  EXPECT_EQ(GetRowFacingOffset(1u << 28), kPi);
  // With several bits set, 28 wins over 29 and 30, and 29 wins over 30; the order of the tests
  // inside the function therefore matters.
  EXPECT_EQ(GetRowFacingOffset((1u << 28) | (1u << 29) | (1u << 30)), kPi);
  EXPECT_EQ(GetRowFacingOffset(1u << 29), kHalfPi);
  EXPECT_EQ(GetRowFacingOffset((1u << 29) | (1u << 30)), kHalfPi);
  EXPECT_EQ(GetRowFacingOffset(1u << 30), -kHalfPi);
  // Boundaries: pi/4 is still front, 3pi/4 already back; an unwrapped angle wraps.
  EXPECT_EQ(GetDirectionClass(kPi * 0.25f), 0);
  EXPECT_EQ(GetDirectionClass(-kPi * 0.25f), 0);
  EXPECT_EQ(GetDirectionClass(kPi * 0.75f), 1);
  EXPECT_EQ(GetDirectionClass(kPi * 0.5f), 2);
  // The two sides are told apart by sign: pi/2 is class 2 and -pi/2 class 3.
  EXPECT_EQ(GetDirectionClass(-kPi * 0.5f), 3);
  // This is the direction -0.1, well inside the front. Compared without wrapping, 6.18 would lie
  // beyond 3pi/4 and count as back.
  EXPECT_EQ(GetDirectionClass(2.0f * kPi - 0.1f), 0);
}

TEST_F(NormalFramework, GuardAndStanceCommands) {
  Row(0, {3, 6});
  m_Actor.m_nMotion = 0;
  // Guard: the start is chosen once; with the kept flag the guard holds without a choice.
  Command({24});
  {
    // Each block has its own strategy, so no choice carries over. What does carry over is the
    // actor, here with the kept-guard flag that the first attempt sets.
    CUpdateActionNormal normal(&m_Actor);
    EXPECT_TRUE(normal.TryGuardCommand());
    EXPECT_EQ(normal.m_nChosenMotion, 11);
    EXPECT_NE(m_Actor.m_dwActFlags & kNormalFlagGuardKept, 0u);
  }
  {
    CUpdateActionNormal normal(&m_Actor);
    // True with no choice means that the guard still claims the frame; choosing 11 again would
    // restart the guard motion while the button is held.
    EXPECT_TRUE(normal.TryGuardCommand());
    EXPECT_EQ(normal.m_nChosenMotion, -1);
  }
  // Stance: with the stick a stance move toward it, without the stance start.
  Command({34});
  // 1.0 is a real stick direction; kActTwoPi, set further down, stands for a stick at rest.
  m_Actor.m_fPresetYaw = 1.0f;
  {
    CUpdateActionNormal normal(&m_Actor);
    EXPECT_TRUE(normal.TryStanceCommand());
    EXPECT_EQ(normal.m_nChosenMotion, 55);
    // A stance move also records a turn: the stick's yaw becomes the target, with a time of 8.
    EXPECT_EQ(m_Actor.m_fTurnYawTarget, 1.0f);
    EXPECT_EQ(m_Actor.m_fTurnYawTime, 8.0f);
  }
  m_Actor.m_fPresetYaw = kActTwoPi;
  {
    CUpdateActionNormal normal(&m_Actor);
    EXPECT_TRUE(normal.TryStanceCommand());
    EXPECT_EQ(normal.m_nChosenMotion, 52);
  }
  // Attack motions never start a guard.
  Row(330, {3});
  m_Actor.m_nMotion = 330;
  // Clearing the flags removes the guard kept from above, and row 330 has bit 3 as row 0 had. The
  // refusal therefore comes from 330 being an attack motion.
  m_Actor.m_dwActFlags = 0;
  Command({24});
  CUpdateActionNormal normal(&m_Actor);
  EXPECT_FALSE(normal.TryGuardCommand());
}

}  // namespace
