// Stage 3 of the normal strategy: what a human does next from its current motion, the
// stick and the held command bits, and the locomotion operations it chooses with.
#include "actor/action/act_normal_stage3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/action_mgr.h"
#include "actor/core/model_obj.h"
#include "actor/core/unit_motion_data.h"
#include "actor/combat/received_attack.h"
#include "actor/motion/act_motion_player.h"
#include "actor/motion/act_steering.h"
#include "actor/action/update_action_normal.h"
#include "engine/system/math_values.h"
#include "stage/world/opl.h"
#include "stage/world/opl_format.h"
#include "stage/world/stage_object.h"
#include "tests/actor/motion_scene_host.h"
#include "tests/stage/stage_fixture.h"
#include "tools/engine/a1g_builder.h"

namespace {

using zeb2::kHalfPi;
using zeb2::kPi;

struct S_STAGE3_QUEUED {
  int16_t nMotion;
  float fBlend;
  float fEnd;
  float fStart;
  uint8_t byFlags;
};
struct S_STAGE3_VIBRATION {
  uint32_t a, b, c;
};
struct S_STAGE3_AIM {
  float fPitch = 0.0f;
  float fYaw = 0.0f;
  float fSpeed = 0.0f;
};

std::vector<S_STAGE3_QUEUED> g_Stage3Queued;
std::vector<S_STAGE3_VIBRATION> g_Stage3Vibrations;
S_STAGE3_AIM g_Stage3Aim;

void Stage3RecordQueue(CActData*, int16_t nMotion, float fBlend, float fEnd, float fStart, uint8_t byFlags) {
  g_Stage3Queued.push_back({nMotion, fBlend, fEnd, fStart, byFlags});
}
void Stage3RecordVibration(CActData*, uint32_t a, uint32_t b, uint32_t c) { g_Stage3Vibrations.push_back({a, b, c}); }
bool Stage3Aim(CActData*, float* pfPitch, float* pfYaw, float* pfSpeed) {
  *pfPitch = g_Stage3Aim.fPitch;
  *pfYaw = g_Stage3Aim.fYaw;
  *pfSpeed = g_Stage3Aim.fSpeed;
  return true;
}

// The human table with its queue, pad and aim recorded or scripted.
const S_ACT_DATA_OPS* Stage3Ops() {
  static const S_ACT_DATA_OPS s_Ops = [] {
    S_ACT_DATA_OPS t = g_ActHumanOps;
    t.pfnQueueMotion = &Stage3RecordQueue;
    t.pfnSetVibration = &Stage3RecordVibration;
    t.pfnComputeAim = &Stage3Aim;
    return t;
  }();
  return &s_Ops;
}

class NormalStage3 : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_Motions.Create());
    g_Stage3Queued.clear();
    g_Stage3Vibrations.clear();
    g_Stage3Aim = {};
    for (S_MOTION_ROW& row : m_pUnit->m_aMotionRows) row.wNextMotion = 511;
    m_Actor.SetOps(Stage3Ops());
    m_Actor.Activate();
    m_Actor.m_nActKind = kActKindOfficer;
    m_Actor.m_bUnitType = 10;
    m_Actor.m_pUnitData = m_pUnit.get();
  }
  void TearDown() override { m_Motions.Release(); }

  // Motion n of the unit data lasts the length.
  void GiveLength(CUnitMotionData* pUnit, int32_t n, float fLength) {
    tools::A1gTrack root;
    root.dwKind = zeb2::kMotionTrackQuatPos;
    root.dwBone = 1;
    for (int i = 0; i < 7; ++i) root.aCurves.push_back(tools::A1gConstantCurve(i == 3 ? 1.0f : 0.0f, fLength));
    pUnit->m_apRowMotion[n] = m_Motions.Load({root}, fLength);
  }
  void GiveLength(int32_t n, float fLength) { GiveLength(m_pUnit.get(), n, fLength); }
  void SetRowBit(int32_t n, uint32_t dwBit) { m_pUnit->m_aMotionRows[n].adwFlags[dwBit >> 5] |= 1u << (dwBit & 31); }

  void Play(int16_t nMotion, float fFrame = 10.0f) {
    m_Actor.m_nMotion = nMotion;
    m_Actor.m_fMotionFrame = fFrame;
    m_Actor.m_pMotionData = m_pUnit->GetRowMotion(nMotion);
    m_Actor.m_fMotionSpeed = 1.0f;
  }
  void Command(std::initializer_list<uint32_t> bits) {
    m_Actor.m_adwStateFlags[0] = m_Actor.m_adwStateFlags[1] = 0;
    for (uint32_t b : bits) m_Actor.m_adwStateFlags[b >> 5] |= 1u << (b & 31);
  }
  // The stick at a world direction (kActTwoPi: released).
  void Stick(float fDirection) { m_Actor.m_fPresetYaw = fDirection; }

  // One decision; the motion queued, or -1 when nothing was.
  int16_t Decide(bool* pbResult = nullptr) {
    g_Stage3Queued.clear();
    CUpdateHumanActionNormal normal(&m_Actor);
    const bool bResult = normal.DecideStage3();
    if (pbResult != nullptr) *pbResult = bResult;
    EXPECT_EQ(bResult, !g_Stage3Queued.empty());
    return g_Stage3Queued.empty() ? int16_t{-1} : g_Stage3Queued.back().nMotion;
  }
  const S_STAGE3_QUEUED& Last() const { return g_Stage3Queued.back(); }

  actor_test::CMotionSceneHost m_Motions;
  std::unique_ptr<CUnitMotionData> m_pUnit = std::make_unique<CUnitMotionData>();
  CActData m_Actor;
};

TEST_F(NormalStage3, StandingStartsAWalkOrAStrafeTowardTheStick) {
  SetRowBit(3, 29);  // the right walk faces a quarter turn off its direction
  Play(0);
  m_Actor.m_fYaw = 0.5f;
  Stick(kActTwoPi);
  EXPECT_EQ(Decide(), -1) << "no stick: keep standing";

  Stick(0.5f + kHalfPi);  // to the right of the facing
  EXPECT_EQ(Decide(), 3);
  EXPECT_FLOAT_EQ(Last().fStart, 4.0f);
  EXPECT_EQ(Last().byFlags, 8);
  EXPECT_NEAR(m_Actor.m_fTurnYawTarget, 0.5f, 1e-5f) << "stick minus the row's facing offset";
  EXPECT_FLOAT_EQ(m_Actor.m_fTurnYawTime, 3.0f);

  Stick(0.5f + kPi * 0.9f);  // behind
  EXPECT_EQ(Decide(), 2);
  SetRowBit(0, 40);  // the second locomotion set
  EXPECT_EQ(Decide(), 160);

  Command({32});
  Stick(0.5f - kHalfPi);  // to the left, strafing
  EXPECT_EQ(Decide(), 10);
}

TEST_F(NormalStage3, AWalkSteersWithItsAnchorOrStopsWhenTheStickIsReleased) {
  Play(1);
  m_Actor.WarpTo({100.0f, 0.0f, 100.0f, 1.0f});
  m_Actor.m_vAnchorPos[2] = 110.0f;  // the anchor 10 ahead
  m_Actor.m_fYaw = 0.0f;
  Stick(0.05f);
  EXPECT_EQ(Decide(), -1);
  EXPECT_NEAR(m_Actor.m_fYaw, 0.05f, 1e-6f) << "a small turn is taken whole";
  EXPECT_NEAR(m_Actor.m_vAnchorPos[0], 100.0f + 10.0f * std::sin(0.05f), 1e-4f);
  EXPECT_NEAR(m_Actor.m_vAnchorPos[2], 100.0f + 10.0f * std::cos(0.05f), 1e-4f);

  // A yaw turn still running is left to finish.
  m_Actor.m_fTurnYawTime = 2.0f;
  Stick(1.0f);
  Decide();
  EXPECT_NEAR(m_Actor.m_fYaw, 0.05f, 1e-6f);

  Stick(kActTwoPi);
  EXPECT_EQ(Decide(), 0);
}

TEST_F(NormalStage3, RunAndFastRunSwitchAtTheSamePhase) {
  GiveLength(5, 40.0f);
  GiveLength(6, 20.0f);
  m_Actor.m_dwActFlags |= 1u << 3;  // marked
  Play(5, 30.0f);
  Stick(0.0f);
  EXPECT_EQ(Decide(), 6);
  EXPECT_NEAR(Last().fStart, 15.0f, 0.01f);
  EXPECT_FLOAT_EQ(Last().fBlend, 20.0f);
  EXPECT_EQ(Last().byFlags, 4);

  // Released, the run stops even though the mark chose the fast run.
  Stick(kActTwoPi);
  EXPECT_EQ(Decide(), 0);

  // Unmarked, the fast run drops back to the run at its phase.
  m_Actor.m_dwActFlags &= ~(1u << 3);
  Play(6, 10.0f);
  Stick(0.0f);
  EXPECT_EQ(Decide(), 5);
  EXPECT_NEAR(Last().fStart, 20.0f, 0.01f);

  // A run without length, or still blending in, starts the other at its first frame.
  m_Actor.m_dwActFlags |= 1u << 3;
  m_pUnit->m_apRowMotion[5] = nullptr;
  Play(5, 30.0f);
  EXPECT_EQ(Decide(), 6);
  EXPECT_EQ(Last().fStart, 0.0f);
  GiveLength(5, 40.0f);
  Play(5, -3.0f);
  EXPECT_EQ(Decide(), 6);
  EXPECT_EQ(Last().fStart, 0.0f);
}

TEST_F(NormalStage3, GuardAndChargeEndsStartAtTheMirroredFrame) {
  struct S_CASE {
    int16_t nMotion;
    uint32_t dwHeld;
    bool bRiding;
    int16_t nEnd;
  };
  CActHorse horse;
  for (int16_t n : {13, 75, 131, 134}) GiveLength(n, 24.0f);
  for (const S_CASE& c : {S_CASE{11, 24, false, 13}, S_CASE{73, 24, true, 75}, S_CASE{129, 22, false, 131},
                          S_CASE{132, 22, true, 134}}) {
    m_Actor.m_pMount = c.bRiding ? &horse : nullptr;
    Play(c.nMotion, 6.0f);
    Command({c.dwHeld});
    EXPECT_EQ(Decide(), -1) << c.nMotion << " held";
    Command({});
    EXPECT_EQ(Decide(), c.nEnd) << c.nMotion;
    EXPECT_NEAR(Last().fStart, 18.0f, 0.01f) << c.nMotion;
    // Released later than the end is long: the end starts at its first frame.
    Play(c.nMotion, 30.0f);
    EXPECT_EQ(Decide(), c.nEnd) << c.nMotion;
    EXPECT_EQ(Last().fStart, 0.0f) << c.nMotion;
  }
  m_Actor.m_pMount = nullptr;
  EXPECT_EQ(m_Actor.m_dwActFlags & (1u << 2), 0u) << "the guard is no longer kept";
}

TEST_F(NormalStage3, AGuardFollowsTheStickAndTheButton) {
  Play(12);
  Command({24});
  Stick(kActTwoPi);
  EXPECT_EQ(Decide(), -1) << "already holding";
  Stick(kHalfPi);  // right of yaw 0
  EXPECT_EQ(Decide(), 20) << "a computer actor's guard move right";
  EXPECT_FLOAT_EQ(m_Actor.m_fActionAngle, kHalfPi);
  m_Actor.m_dwActFlags |= 1u;  // player 1
  EXPECT_EQ(Decide(), 16);
  m_Actor.m_dwActFlags |= 1u << 2;
  Command({});
  EXPECT_EQ(Decide(), 13);
  EXPECT_EQ(m_Actor.m_dwActFlags & (1u << 2), 0u);
}

TEST_F(NormalStage3, ARidersWalkBlendsOverTheHorsesOwnWalkStart) {
  auto pHorseUnit = std::make_unique<CUnitMotionData>();
  for (S_MOTION_ROW& row : pHorseUnit->m_aMotionRows) row.wNextMotion = 511;
  GiveLength(pHorseUnit.get(), 1, 30.0f);
  pHorseUnit->m_aMotionRows[1].byTransitionFrames = 5;
  pHorseUnit->m_aMotionRows[1].wNextMotion = 2;
  pHorseUnit->m_aMotionRows[2].byTransitionFrames = 7;
  CActHorse horse;
  horse.m_pUnitData = pHorseUnit.get();
  m_Actor.m_pMount = &horse;
  Play(68);
  Stick(0.0f);
  EXPECT_EQ(Decide(), 69);
  EXPECT_NEAR(Last().fBlend, GetMotionSpan(&horse, 1), 1e-4f);
  EXPECT_NEAR(Last().fBlend, 42.0f, 0.01f);
  // A strafe is for feet only.
  Play(0);
  Command({32});
  EXPECT_EQ(Decide(), -1);
  m_Actor.m_pMount = nullptr;
}

TEST_F(NormalStage3, UnitType55LeavesItsKindActionsOnceBothButtonsAreReleased) {
  m_Actor.m_bUnitType = 55;
  for (int16_t n = 170; n <= 175; ++n) {
    Play(n);
    Command({18});
    EXPECT_EQ(Decide(), -1) << n;
    Command({37});
    EXPECT_EQ(Decide(), -1) << n;
    Command({});
    EXPECT_EQ(Decide(), 0) << n;
  }
  // Its own locomotion set.
  Play(158);
  Stick(0.0f);
  EXPECT_EQ(Decide(), 1);
  Play(160);
  Stick(kActTwoPi);
  EXPECT_EQ(Decide(), 0);
}

TEST_F(NormalStage3, AHeldActorEscapesWithFewerPressesTheLongerTheHoldRuns) {
  struct S_CASE {
    uint8_t byRepeat;
    int16_t nPresses;
    bool bEscapes;
  };
  for (const S_CASE& c : {S_CASE{0, 3, false}, S_CASE{0, 4, true}, S_CASE{1, 0, false}, S_CASE{1, 1, true},
                          S_CASE{2, 0, true}, S_CASE{5, 0, true}}) {
    for (int16_t n : {303, 306}) {
      Play(n);
      m_Actor.m_bRepeatCount = c.byRepeat;
      ActStruggleCount(&m_Actor) = c.nPresses;
      ActHoldTime(&m_Actor) = 50.0f;
      const int16_t nChosen = Decide();
      EXPECT_EQ(nChosen, c.bEscapes ? 2 * n - 510 : -1) << n << " repeat " << int(c.byRepeat);
      EXPECT_EQ(ActHoldTime(&m_Actor), c.bEscapes ? 0.0f : 50.0f);
    }
  }
  // Nobody escapes without life.
  m_Actor.m_Life.m_fLife = 0.5f;
  m_Actor.m_bRepeatCount = 3;
  Play(304);
  EXPECT_EQ(Decide(), -1);
}

TEST_F(NormalStage3, AHoldStruggleEndsAfter120FramesOrEightPresses) {
  struct S_CASE {
    float fHold;
    int16_t nPresses;
    int16_t nExpected;
  };
  for (const S_CASE& c : {S_CASE{119.0f, 7, -1}, S_CASE{120.0f, 0, 118}, S_CASE{0.0f, 8, 118}}) {
    Play(117);
    ActHoldTime(&m_Actor) = c.fHold;
    ActStruggleCount(&m_Actor) = c.nPresses;
    EXPECT_EQ(Decide(), c.nExpected) << c.fHold << " " << c.nPresses;
  }
  EXPECT_EQ(ActHoldTime(&m_Actor), 0.0f);
}

TEST_F(NormalStage3, ADazeSlowsTowardFrameFiveThenPausesThere) {
  m_Actor.m_dwActFlags |= 1u << 23;
  Play(105, 1.0f);
  EXPECT_EQ(Decide(), -1);
  EXPECT_FLOAT_EQ(m_Actor.m_fMotionSpeed, 0.5f) << "step / (frame + step)";
  // A frame that would leave no time: the speed stays as it is.
  Play(105, -1.0f);
  m_Actor.m_fMotionSpeed = 0.75f;
  Decide();
  EXPECT_FLOAT_EQ(m_Actor.m_fMotionSpeed, 0.75f);
  // Passing frame 5: the normal speed, one step on, paused for 180 frames.
  Play(105, 4.5f);
  m_Actor.m_fMotionSpeed = 0.75f;
  Decide();
  m_Actor.ResetMotionSpeed();
  const float fNormal = m_Actor.m_fMotionSpeed;
  EXPECT_NEAR(m_Actor.m_fMotionFrame, 4.5f + fNormal, 1e-5f);
  EXPECT_FLOAT_EQ(m_Actor.m_fMotionPause, 180.0f);
  EXPECT_FLOAT_EQ(m_Actor.m_fDizzyTimer, 180.0f);
  // Not dazed: nothing.
  m_Actor.m_dwActFlags &= ~(1u << 23);
  Play(105, 1.0f);
  m_Actor.m_fMotionSpeed = 0.75f;
  Decide();
  EXPECT_FLOAT_EQ(m_Actor.m_fMotionSpeed, 0.75f);
}

TEST_F(NormalStage3, TheGaugeChargeFillsAfterHalfASecondAndShakesThePad) {
  Play(130);
  Command({22});
  m_Actor.m_fRavokGaugeMax = 500.0f;
  m_Actor.m_fRavokGauge = 100.0f;
  ActChargeTimer(&m_Actor) = 0.0f;
  for (int i = 0; i < 30; ++i) EXPECT_EQ(Decide(), -1);
  EXPECT_FLOAT_EQ(m_Actor.m_fRavokGauge, 100.0f) << "nothing in the first 30 frames";
  for (int i = 0; i < 34; ++i) Decide();
  EXPECT_GT(m_Actor.m_fRavokGauge, 100.0f);
  ASSERT_EQ(g_Stage3Vibrations.size(), 3u) << "a light pulse at 32, 48 and 64 charge frames";
  EXPECT_EQ(g_Stage3Vibrations[0].b, 25u);
  // Filling it shakes harder; a full gauge ends the charge.
  m_Actor.m_fRavokGauge = 499.99f;
  g_Stage3Vibrations.clear();
  Decide();
  ASSERT_EQ(g_Stage3Vibrations.size(), 1u);
  EXPECT_EQ(g_Stage3Vibrations[0].a, 60u);
  EXPECT_EQ(Decide(), 131);
  m_Actor.m_fRavokGauge = 100.0f;
  Command({});
  EXPECT_EQ(Decide(), 131);
}

// The charge timer is a field of its own: the combo timer, which the hit pass runs and
// a landed hit clears, neither speeds up nor resets a charge.
TEST_F(NormalStage3, TheChargeTimerIsNotTheComboTimer) {
  Play(130);
  Command({22});
  m_Actor.m_fRavokGaugeMax = 500.0f;
  m_Actor.m_fRavokGauge = 100.0f;
  ActChargeTimer(&m_Actor) = 0.0f;
  ActComboTimerA(&m_Actor) = 200.0f;
  for (int i = 0; i < 10; ++i) Decide();
  EXPECT_FLOAT_EQ(ActChargeTimer(&m_Actor), 10.0f);
  EXPECT_FLOAT_EQ(ActComboTimerA(&m_Actor), 200.0f) << "charging leaves the combo timer alone";
  ActComboTimerA(&m_Actor) = 0.0f;
  EXPECT_FLOAT_EQ(ActChargeTimer(&m_Actor), 10.0f) << "a landed hit does not restart the charge";
}

TEST_F(NormalStage3, MotionFiftySevenEndsOnReleaseAndTurnsSlowly) {
  Play(57);
  Command({36});
  m_Actor.m_fYaw = 0.0f;
  Stick(1.0f);
  EXPECT_EQ(Decide(), -1);
  EXPECT_NEAR(m_Actor.m_fYaw, 0.03490658f, 1e-6f) << "two degrees a frame";
  Stick(m_Actor.m_fYaw + 0.05f);  // within five degrees: no turn
  const float fYaw = m_Actor.m_fYaw;
  Decide();
  EXPECT_EQ(m_Actor.m_fYaw, fYaw);
  Command({});
  EXPECT_EQ(Decide(), 58);
}

TEST_F(NormalStage3, AHeldJumpRisesAtTheJumpSpeedAndRisesOnAtItsEnd) {
  GiveLength(22, 10.0f);
  Play(22, 2.0f);
  Command({21});
  EXPECT_EQ(Decide(), -1);
  EXPECT_FLOAT_EQ(m_Actor.m_afActionValue[1], m_Actor.GetSpeedC());
  m_Actor.m_wMotionFlags |= 1u << 5;  // the officer AI's straight jump
  Play(22, 9.5f);
  EXPECT_EQ(Decide(), 23);
  EXPECT_FLOAT_EQ(m_Actor.m_afActionValue[1], 15.0f);
  EXPECT_FLOAT_EQ(Last().fBlend, 15.0f);
}

TEST_F(NormalStage3, SwimmingStrokesFollowTheStick) {
  Play(31);
  Stick(kPi);
  EXPECT_EQ(Decide(), 33);
  EXPECT_FLOAT_EQ(Last().fStart, 4.0f);
  EXPECT_EQ(Last().byFlags, 8);
  // Not while it still blends in from the dive.
  Play(31, -2.0f);
  m_Actor.m_nPrevMotion = 30;
  EXPECT_EQ(Decide(), -1);
  Play(34);
  Stick(kActTwoPi);
  EXPECT_EQ(Decide(), 31);
  Play(36);
  EXPECT_EQ(Decide(), 31);
}

TEST_F(NormalStage3, TheStanceMovesTurnsOrEnds) {
  Play(53);
  Command({34});
  Stick(1.0f);
  EXPECT_EQ(Decide(), 55);
  EXPECT_FLOAT_EQ(m_Actor.m_fTurnYawTarget, 1.0f);
  EXPECT_FLOAT_EQ(m_Actor.m_fTurnYawTime, 8.0f);
  Play(55);
  Stick(kActTwoPi);
  EXPECT_EQ(Decide(), 53);
  Command({});
  EXPECT_EQ(Decide(), 54);
  Stick(0.0f);
  EXPECT_EQ(Decide(), 1) << "released while moving: walk on";
}

TEST_F(NormalStage3, ABoatCrewTurnsItsHeadingTwoDegreesAFrame) {
  m_Actor.m_nActKind = 0;
  m_Actor.m_fActionAngle = 0.0f;
  Play(178);
  Stick(1.0f);
  EXPECT_EQ(Decide(), -1);
  EXPECT_NEAR(m_Actor.m_fActionAngle, 0.03490658f, 1e-6f);
  Stick(0.05f);
  EXPECT_EQ(Decide(), 179) << "within five degrees: straight on";
  Play(179);
  EXPECT_EQ(Decide(), -1);
  Stick(-1.0f);
  EXPECT_EQ(Decide(), 178);
  Stick(kActTwoPi);
  EXPECT_EQ(Decide(), 178);
  // Whatever else it plays, a crew decides nothing more here.
  Play(0);
  Stick(0.0f);
  EXPECT_EQ(Decide(), -1);
}

TEST_F(NormalStage3, AimingTurnsTowardTheTargetAndHoldsThePitchOverlay) {
  m_Actor.m_bUnitType = 52;
  Command({33});
  Play(149);
  m_Actor.m_fYaw = 0.0f;
  ActAimPitch(&m_Actor) = 0.0f;
  g_Stage3Aim = {0.5f, 1.0f, 42.0f};
  EXPECT_EQ(Decide(), 151) << "a still aim that turns";
  EXPECT_NEAR(m_Actor.m_fYaw, 0.03490658f, 1e-6f);
  EXPECT_NEAR(ActAimPitch(&m_Actor), 0.03926991f, 1e-6f);
  EXPECT_FLOAT_EQ(ActLaunchSpeed(&m_Actor), 42.0f);
  EXPECT_EQ(m_Actor.m_nNextLayerMotion, 155) << "the turning overlay above, handed over for the next switch";
  EXPECT_NEAR(m_Actor.m_fNextLayerWeight, 0.03926991f / (kPi / 4), 1e-5f);

  // On target: the turning aim stops turning.
  Play(151);
  m_Actor.m_fYaw = 1.0f;
  ActAimPitch(&m_Actor) = 0.5f;
  EXPECT_EQ(Decide(), 149);
  // Still and on target, the overlay moves with the pitch at once when it moved.
  Play(149);
  g_Stage3Aim.fPitch = -0.2f;
  EXPECT_EQ(Decide(), -1);
  EXPECT_EQ(m_Actor.m_nLayerMotion, 153);

  // A catapult keeps its body still and aims its arm.
  m_Actor.m_nActKind = kActKindCatapult;
  m_Actor.m_fYaw = 0.0f;
  g_Stage3Aim.fYaw = 2.0f;
  Decide();
  EXPECT_EQ(m_Actor.m_fYaw, 0.0f);
  EXPECT_FLOAT_EQ(ActAimYaw(&m_Actor), 2.0f);
}

TEST_F(NormalStage3, ReleasingTheAimEndsItWithTheOverlayOfThePitchsSide) {
  struct S_CASE {
    float fPitch;
    int16_t nOverlay;
  };
  for (const S_CASE& c : {S_CASE{0.3f, 154}, S_CASE{-0.3f, 146}}) {
    m_Actor.m_bUnitType = 53;
    Play(149);
    m_Actor.m_fLayerWeight = 0.4f;
    m_Actor.m_nNextLayerMotion = -1;
    ActAimPitch(&m_Actor) = c.fPitch;
    Command({});
    EXPECT_EQ(Decide(), 150);
    EXPECT_EQ(m_Actor.m_nNextLayerMotion, c.nOverlay);
    EXPECT_FLOAT_EQ(m_Actor.m_fNextLayerWeight, 0.4f) << "at the overlay's current frame";
  }
  // Other unit types do not continue an aim here.
  m_Actor.m_bUnitType = 10;
  EXPECT_EQ(Decide(), -1);
}

TEST_F(NormalStage3, TheDismountEndsWithAHopOffBackwards) {
  GiveLength(66, 10.0f);
  CActHorse horse;
  horse.m_pRider = &m_Actor;
  m_Actor.m_pMount = &horse;
  m_Actor.m_fYaw = 0.0f;
  Play(66, 3.0f);
  EXPECT_EQ(Decide(), -1);
  EXPECT_EQ(m_Actor.m_pMount, &horse) << "not before the last step";
  Play(66, 9.5f);
  EXPECT_EQ(Decide(), -1);
  EXPECT_EQ(m_Actor.m_pMount, nullptr);
  EXPECT_EQ(horse.m_pRider, nullptr);
  EXPECT_FLOAT_EQ(m_Actor.m_afActionValue[0], 6.0f);
  EXPECT_FLOAT_EQ(m_Actor.m_afActionValue[1], -10.0f);
  EXPECT_NEAR(m_Actor.m_fActionAngle, kPi * 0.75f, 1e-6f);
  EXPECT_EQ(m_Actor.m_dwActFlags & (1u << 17), 0u) << "no model nodes: stays where it is";

  // With this frame's nodes the actor starts from the model's root node, falling.
  S_MATRIX44 aNodes[1] = {};
  CModelObj entry;
  entry.m_Model.pNodeMatrices = aNodes;
  entry.m_wFlags |= kEntryNodesComplete;
  entry.m_mRoot.m[12] = 5.0f;
  entry.m_mRoot.m[13] = 60.0f;
  entry.m_mRoot.m[14] = 7.0f;
  m_Actor.m_pModelObj = &entry;
  horse.m_pRider = &m_Actor;
  horse.m_adwStateFlags[0] = 1u << 2;
  horse.m_fPresetYaw = 1.0f;
  m_Actor.m_pMount = &horse;
  Decide();
  EXPECT_FLOAT_EQ(m_Actor.m_vPos[0], 5.0f);
  EXPECT_FLOAT_EQ(m_Actor.m_vAnchorPos[1], 60.0f);
  EXPECT_FLOAT_EQ(m_Actor.m_vPos[2], 7.0f);
  EXPECT_FLOAT_EQ(m_Actor.m_fGroundHeight, 60.0f);
  EXPECT_NE(m_Actor.m_dwActFlags & (1u << 17), 0u);
  EXPECT_EQ(horse.m_adwStateFlags[0], 0u) << "the horse keeps none of its rider's commands";
  EXPECT_EQ(horse.m_fPresetYaw, kActTwoPi);
  m_Actor.m_pModelObj = nullptr;
}

TEST_F(NormalStage3, RidingGaitsSwitchAtPhaseAndStop) {
  CActHorse horse;
  m_Actor.m_pMount = &horse;
  GiveLength(69, 30.0f);
  GiveLength(70, 15.0f);
  m_Actor.m_dwActFlags |= 1u << 3;
  Play(69, 12.0f);
  Stick(0.0f);
  EXPECT_EQ(Decide(), 70);
  EXPECT_NEAR(Last().fStart, 6.0f, 0.01f);
  m_Actor.m_dwActFlags |= 1u << 27;  // the held ride stance keeps the walk
  EXPECT_EQ(Decide(), -1);
  Play(70);
  Stick(kActTwoPi);
  EXPECT_EQ(Decide(), 71);
  Play(69);
  EXPECT_EQ(Decide(), 68);
  m_Actor.m_pMount = nullptr;
}

TEST_F(NormalStage3, AHeldActorAndUnitType59) {
  // Held by a parent: the tail adds nothing, even for a unit type that aims.
  m_Actor.m_dwActFlags |= 1u << 5;
  m_Actor.m_bUnitType = 52;
  Play(149);
  EXPECT_EQ(Decide(), -1);
  m_Actor.m_dwActFlags = 0;
  m_Actor.m_bUnitType = 59;
  Play(387);
  EXPECT_EQ(Decide(), 68);
  m_Actor.m_dwActFlags |= 1u << 27;
  EXPECT_EQ(Decide(), -1);
}

// Ladders: an upright ladder from height 0 to 400 as the stage's first part.
class NormalStage3Ladder : public stage_test::StageServicesTest {
 protected:
  void SetUp() override {
    StageServicesTest::SetUp();
    ASSERT_TRUE(m_Motions.Create());
    ASSERT_NE(COpl::Create(), nullptr);
    m_pPart = std::make_unique<S_OPL_PART>();
    m_pPart->avPoint[0] = {0.0f, 0.0f, 0.0f, 1.0f};
    m_pPart->avPoint[1] = {0.0f, 400.0f, 0.0f, 1.0f};
    m_pPart->avPoint[2] = {0.0f, 1.0f, 0.0f, 0.0f};
    COpl::Get()->m_pParts = m_pPart.get();
    COpl::Get()->m_nPartCount = 1;
    m_Ladder.dwPart = 0;
    for (int i = 0; i < 4; ++i) m_Ladder.mWorld.m[i * 5] = 1.0f;
    g_Stage3Queued.clear();
    for (S_MOTION_ROW& row : m_pUnit->m_aMotionRows) row.wNextMotion = 511;
    for (int32_t n : {45, 46, 47, 92, 93}) GiveLength(n, 10.0f);
    m_Actor.SetOps(Stage3Ops());
    m_Actor.Activate();
    m_Actor.m_nActKind = kActKindOfficer;
    m_Actor.m_pUnitData = m_pUnit.get();
    m_Actor.m_pStageObject = &m_Ladder;
  }
  void TearDown() override {
    COpl::Get()->m_pParts = nullptr;
    COpl::Get()->m_nPartCount = 0;
    COpl::Destroy();
    m_Motions.Release();
    StageServicesTest::TearDown();
  }
  void GiveLength(int32_t n, float fLength) {
    tools::A1gTrack root;
    root.dwKind = zeb2::kMotionTrackQuatPos;
    root.dwBone = 1;
    for (int i = 0; i < 7; ++i) root.aCurves.push_back(tools::A1gConstantCurve(i == 3 ? 1.0f : 0.0f, fLength));
    m_pUnit->m_apRowMotion[n] = m_Motions.Load({root}, fLength);
  }
  // The motion queued from the motion at the height (at its last step) with the stick
  // forward (-1), back (1) or released (0).
  int16_t DecideAt(int16_t nMotion, float fHeight, int32_t nStick, bool bGuard = false) {
    m_Actor.m_nMotion = nMotion;
    m_Actor.m_fMotionFrame = 9.5f;
    m_Actor.m_fMotionSpeed = 1.0f;
    m_Actor.m_pMotionData = m_pUnit->GetRowMotion(nMotion);
    m_Actor.m_vPos[1] = fHeight;
    m_Actor.m_fPresetYaw = nStick == 0 ? kActTwoPi : 0.0f;
    m_Actor.m_anCounter[4] = static_cast<int16_t>(nStick * 100);
    m_Actor.m_adwStateFlags[0] = bGuard ? 1u << 24 : 0u;
    g_Stage3Queued.clear();
    CUpdateHumanActionNormal normal(&m_Actor);
    normal.DecideStage3();
    return g_Stage3Queued.empty() ? int16_t{-1} : g_Stage3Queued.back().nMotion;
  }

  actor_test::CMotionSceneHost m_Motions;
  std::unique_ptr<S_OPL_PART> m_pPart;
  S_COLL_PIECE m_Ladder{};
  std::unique_ptr<CUnitMotionData> m_pUnit = std::make_unique<CUnitMotionData>();
  CActData m_Actor;
};

TEST_F(NormalStage3Ladder, ClimbingStepsTopAndBottomFollowTheStickAndTheEnds) {
  struct S_CASE {
    int16_t nMotion;
    float fHeight;
    int32_t nStick;
    bool bGuard;
    int16_t nExpected;
  };
  const S_CASE aCases[] = {
      // Resting: up, the top within 100, down, the bottom within 120; released keeps.
      {44, 200.0f, -1, false, 45}, {91, 200.0f, -1, false, 92}, {44, 310.0f, -1, false, 47},
      {44, 200.0f, 1, false, 46},  {91, 200.0f, 1, false, 93},  {44, 110.0f, 1, false, 51},
      {44, 200.0f, 0, false, -1},
      // Climbing up alternates 45 and 92; the top within 150; back climbs down.
      {45, 200.0f, -1, false, 92}, {92, 200.0f, -1, false, 45}, {45, 260.0f, -1, false, 47},
      {45, 200.0f, 1, false, 93},  {92, 200.0f, 1, false, 46},
      // Climbing down alternates 93 and 46; the bottom within 170; forward climbs up.
      {46, 200.0f, 1, false, 93},  {93, 200.0f, 1, false, 46},  {46, 160.0f, 1, false, 51},
      {46, 200.0f, -1, false, 92}, {93, 200.0f, -1, false, 45},
      // Released or guarding, a step ends at rest.
      {45, 200.0f, 0, false, 91},  {92, 200.0f, 0, false, 44},  {46, 200.0f, -1, true, 91},
      {93, 200.0f, 1, true, 44},
  };
  for (const S_CASE& c : aCases) {
    EXPECT_EQ(DecideAt(c.nMotion, c.fHeight, c.nStick, c.bGuard), c.nExpected)
        << c.nMotion << " at " << c.fHeight << " stick " << c.nStick;
  }
  // The top levels the pitch over the length of the top motion.
  m_Actor.m_fTurnPitchTarget = 0.7f;
  ASSERT_EQ(DecideAt(44, 350.0f, -1), 47);
  EXPECT_EQ(m_Actor.m_fTurnPitchTarget, 0.0f);
  EXPECT_NEAR(m_Actor.m_fTurnPitchTime, 10.0f, 0.01f);
  // Before its last step a climb goes on.
  m_Actor.m_fMotionFrame = 2.0f;
  m_Actor.m_nMotion = 45;
  m_Actor.m_pMotionData = m_pUnit->GetRowMotion(45);
  CUpdateHumanActionNormal normal(&m_Actor);
  g_Stage3Queued.clear();
  EXPECT_FALSE(normal.DecideStage3());
  // The ladder guard ends on release.
  EXPECT_EQ(DecideAt(94, 200.0f, 0, false), 44);
  EXPECT_EQ(DecideAt(95, 200.0f, 0, false), 91);
  EXPECT_EQ(DecideAt(95, 200.0f, 0, true), -1);
  // Without its ladder a resting climber stays.
  m_Actor.m_pStageObject = nullptr;
  EXPECT_EQ(DecideAt(44, 310.0f, -1), -1);
}

}  // namespace
