// Stage 2 of the normal strategy: the commanded actions, the jump, mounting a horse and
// the context target.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "actor/core/act_world.h"
#include "actor/action/update_action_normal.h"
#include "engine/system/math_values.h"
#include "tests/actor/action/normal_strategy_fixture.h"

namespace {

using normal_test::NormalStrategyTest;
using normal_test::Queued;
using zeb2::kHalfPi;
using zeb2::kPi;

// Adds a world of horses and an active manager to the shared fixture, because mounting and the
// context target look for horses there. Each test sets row bits and commands, runs one decision
// and reads back the queued motion.
class NormalStage2 : public NormalStrategyTest {
 protected:
  void SetUp() override {
    NormalStrategyTest::SetUp();
    m_pWorld = std::make_unique<CActWorld>();
    m_pWorld->ResetAll();
    m_Mgr.m_pActWorld = m_pWorld.get();
    // Registered only once the world is attached, so the active manager is never seen without it
    // during setup.
    SetBattleActionMgr(&m_Mgr);
  }
  void TearDown() override {
    // The manager is a member of the fixture, so the global pointer is reset before it is
    // destroyed.
    SetBattleActionMgr(nullptr);
    NormalStrategyTest::TearDown();
  }
  float& Speed() { return m_Actor.m_afActionValue[0]; }
  float& Rise() { return m_Actor.m_afActionValue[1]; }
  bool Stage2() {
    CUpdateHumanActionNormal normal(&m_Actor);
    return normal.DecideStage2();
  }
  // A horse of the world standing at (x, 0, z) in a motion that may be mounted.
  CActHorse& PlaceHorse(uint32_t dwSlot, float fX, float fZ, uint8_t byRow) {
    // The horse lives in the world's own array, so the reference stays good as long as the world
    // does.
    CActHorse& horse = m_pWorld->m_aHorse[dwSlot];
    horse.Activate();
    horse.m_pUnitData = m_pUnit.get();
    // Motion 399, the row that gets the mount bit 7 below. All horses share the fixture's unit
    // data, so that one row serves every horse placed.
    horse.m_nMotion = 400 - 1;
    horse.m_nHorseRow = byRow;
    horse.m_vPos[0] = horse.m_vAnchorPos[0] = fX;
    horse.m_vPos[2] = horse.m_vAnchorPos[2] = fZ;
    horse.m_vPos[1] = horse.m_vAnchorPos[1] = 0.0f;
    horse.m_fYaw = 0.0f;
    Row(399, {7});
    return horse;
  }

  // Declared before the manager that points to it, so it is destroyed after the manager.
  std::unique_ptr<CActWorld> m_pWorld;
  CActionMgr m_Mgr;
};

TEST_F(NormalStage2, NothingWithoutCommandsKindZeroOrRowBit49) {
  Row(0, {4});
  m_Actor.m_nMotion = 0;
  EXPECT_FALSE(Stage2());  // no command, no stick
  // With row bit 4 this command would start a jump. The kind 0 and bit 49 checks below therefore
  // refuse something that is otherwise possible.
  Command({2});
  m_Actor.m_nActKind = 0;
  EXPECT_FALSE(Stage2());
  m_Actor.m_nActKind = 1;
  Row(0, {4, 49});
  EXPECT_FALSE(Stage2());
  EXPECT_TRUE(Queued().empty());
}

TEST_F(NormalStage2, CommandedChoices) {
  CActHorse horse;
  struct S_CASE {
    const char* pszName;
    int32_t nKind;
    int16_t nMotion;
    std::initializer_list<uint32_t> rowBits;
    std::initializer_list<uint32_t> commands;
    bool bRiding;
    int16_t nChosen;
  };
  // The row bits say what the running motion permits, the command says what is asked for, and
  // mount, ladder and kind pick the set of answers. Some motions also block themselves: 90 does
  // not start again from 90, nor 57 from 57.
  const S_CASE aCases[] = {
      {"ladder: leave", 1, 44, {16, 4}, {2}, false, 51},
      {"ladder: guard from 44", 1, 44, {16, 3}, {24}, false, 94},
      {"ladder: guard", 1, 45, {16, 3}, {24}, false, 95},
      {"ladder: other commands", 1, 45, {16, 3, 4}, {17}, false, -1},
      {"riding: 90", 1, 68, {18}, {16}, true, 90},
      {"riding: 90 not again", 1, 90, {18}, {16}, true, -1},
      {"riding: dismount", 1, 68, {18, 8}, {2}, true, 66},
      {"riding: guard", 1, 68, {18, 3}, {24}, true, 73},
      {"riding: charge", 1, 68, {18, 0}, {22}, true, 132},
      {"ground: 59", 1, 0, {}, {16}, false, 59},
      {"ground: 56 or 57", 1, 0, {}, {17}, false, 57},
      {"ground: not from 57", 1, 57, {}, {17}, false, -1},
      {"ground: charge", 1, 0, {4}, {22}, false, 129},
      {"ground: no charge with bit 13", 1, 0, {4, 13}, {22}, false, -1},
      {"kind 1: 171", 1, 0, {37}, {37}, false, 171},
      {"kind 1: 176", 1, 0, {38}, {18}, false, 176},
      {"kind 1: 177 from 173", 1, 173, {38}, {18}, false, 177},
      {"kind 2: 156", 2, 0, {39}, {18}, false, 156},
      {"kind 2: 164", 2, 0, {40}, {18}, false, 164},
      {"kind 3: no kind action", 3, 0, {39, 40}, {18}, false, -1},
  };
  for (const S_CASE& c : aCases) {
    m_Actor.m_nActKind = c.nKind;
    m_Actor.m_nMotion = c.nMotion;
    m_Actor.m_dwActFlags = 0;
    // An empty gauge with room to fill, since a charge is refused once the gauge has reached its
    // maximum.
    m_Actor.m_fRavokGaugeMax = 100.0f;
    m_Actor.m_fRavokGauge = 0.0f;
    m_Actor.m_pMount = c.bRiding ? &horse : nullptr;
    Row(c.nMotion, c.rowBits);
    Command(c.commands);
    // The return value must agree with the queue: true exactly when a motion was chosen.
    EXPECT_EQ(Stage2(), c.nChosen >= 0) << c.pszName;
    EXPECT_EQ(TakeQueued(), c.nChosen) << c.pszName;
  }
  // The charge start clears the charge timer and keeps the combo timer.
  m_Actor.m_fChargeTimer = 45.0f;
  m_Actor.m_afSpare0[0] = 120.0f;
  m_Actor.m_fRavokGauge = 0.0f;
  m_Actor.m_nMotion = 0;
  Row(0, {4});
  Command({22});
  EXPECT_TRUE(Stage2());
  EXPECT_EQ(TakeQueued(), 129);
  EXPECT_EQ(m_Actor.m_fChargeTimer, 0.0f);
  EXPECT_EQ(m_Actor.m_afSpare0[0], 120.0f) << "the combo timer runs on";
  // Attack flag bit 1 picks 56.
  Row(0, {});
  Command({17});
  m_Actor.m_bAttackFlags = 1u << 1;
  EXPECT_TRUE(Stage2());
  EXPECT_EQ(TakeQueued(), 56);
  // A full gauge charges nothing.
  m_Actor.m_pMount = nullptr;
  m_Actor.m_nMotion = 0;
  Row(0, {4});
  Command({22});
  // The same row and command started charge 129 above, so the full gauge, 100 of 100, is the only
  // reason for the refusal.
  m_Actor.m_fRavokGauge = 100.0f;
  EXPECT_FALSE(Stage2());
}

// The actor's own move is the moved position less the start and the carrier's drift. Below 10 it
// counts as none, up to 24 it is halved, and above that the jump speed is 12. The carrier's drift
// is added whole, so 3 stays 3 although it is below 10.
TEST_F(NormalStage2, JumpVelocityFromTheLastMove) {
  struct S_CASE {
    const char* pszName;
    float fMoved;  // own move along +x in the last frame
    float fCarrierZ;
    float fSpeed;
  };
  const S_CASE aCases[] = {
      {"below 10: standing jump", 8.0f, 0.0f, 0.0f},
      {"up to 24: half", 20.0f, 0.0f, 10.0f},
      {"above 24: 12", 30.0f, 0.0f, 12.0f},
      {"carried: the carrier's move alone", 0.0f, 3.0f, 3.0f},
  };
  Row(1, {4});
  for (const S_CASE& c : aCases) {
    m_Actor.m_nMotion = 1;
    // A marker value: a standing jump has no direction and must leave it in place, while the other
    // cases must overwrite it.
    m_Actor.m_fActionAngle = 2.0f;
    m_Actor.m_vRootStart[0] = 0.0f;
    m_Actor.m_vRootStart[2] = 0.0f;
    m_Actor.m_afShipDrift[0] = 0.0f;
    m_Actor.m_afShipDrift[1] = c.fCarrierZ;
    m_Actor.m_vMovedPos[0] = c.fMoved;
    // The moved position includes the carrier's drift, so in the carried case the actor's own move
    // works out as zero.
    m_Actor.m_vMovedPos[2] = c.fCarrierZ;
    m_Actor.m_fSpeedC = 17.0f;
    Command({2});
    EXPECT_TRUE(Stage2()) << c.pszName;
    EXPECT_EQ(TakeQueued(), 22) << c.pszName;
    EXPECT_NEAR(Speed(), c.fSpeed, 1e-4f) << c.pszName;
    if (c.fSpeed != 0.0f) {
      EXPECT_NEAR(m_Actor.m_fActionAngle, c.fCarrierZ != 0.0f ? 0.0f : kHalfPi, 1e-5f) << c.pszName;
    } else {
      EXPECT_EQ(m_Actor.m_fActionAngle, 2.0f) << c.pszName;  // no direction: kept
    }
  }
  // An officer-AI straight jump goes ahead at 5 and 15.
  m_Actor.m_wMotionFlags = 1u << 5;
  // The last case's carrier drift is still set. The straight jump ignores it and takes its
  // direction from this yaw.
  m_Actor.m_fYaw = 0.7f;
  EXPECT_TRUE(Stage2());
  EXPECT_EQ(TakeQueued(), 22);
  EXPECT_EQ(m_Actor.m_fActionAngle, 0.7f);
  EXPECT_EQ(Speed(), 5.0f);
  EXPECT_EQ(Rise(), 15.0f);
}

TEST_F(NormalStage2, AirControl) {
  Row(22, {14});
  m_Actor.m_nMotion = 22;
  m_Actor.m_fActionAngle = 0.0f;
  // Already at the limit. A sideways push of 0.15 would make the length about 24.0005, so the
  // speed is cut back to 24 and only the direction turns, by about 0.006 radians.
  Speed() = 24.0f;
  m_Actor.m_fPresetYaw = kHalfPi;
  EXPECT_FALSE(Stage2());
  EXPECT_NEAR(Speed(), 24.0f, 1e-4f);  // clamped
  EXPECT_NEAR(m_Actor.m_fActionAngle, std::atan2(0.15f, 24.0f), 1e-5f);
  // A knocked flight has no air control.
  Row(22, {14, 22});
  // The stick still points sideways, so the angle stays at 0 only because of row bit 22.
  m_Actor.m_fActionAngle = 0.0f;
  EXPECT_FALSE(Stage2());
  EXPECT_EQ(m_Actor.m_fActionAngle, 0.0f);
}

TEST_F(NormalStage2, MountingAHorse) {
  Row(0, {7});
  m_Actor.m_nMotion = 0;
  Command({2});
  m_Actor.m_vPos[0] = 0.0f;
  m_Actor.m_vPos[2] = 0.0f;
  // A player's own horse (parameter row 11 or 12) is refused to a computer actor.
  CActHorse& own = PlaceHorse(0, 100.0f, 0.0f, 11);
  // Enters the horse in the list of free horses, so that its removal by the mounting can be
  // checked.
  m_pWorld->m_HorseList2.Append(&own);
  EXPECT_FALSE(Stage2());
  EXPECT_EQ(m_Actor.m_pMount, nullptr);
  own.m_nHorseRow = 12;
  EXPECT_FALSE(Stage2());

  // A player takes it: on the horse's left or right by the bearing.
  m_Actor.m_dwActFlags = kActFlagPlayer1;
  // Different from the horse's yaw of 0, so the later comparison proves that the rider took over
  // the horse's facing.
  m_Actor.m_fYaw = 1.0f;
  EXPECT_TRUE(Stage2());
  const int16_t nMotion = TakeQueued();
  // The actor stands on the horse's -x side and gets on from there.
  EXPECT_EQ(nMotion, 65);
  EXPECT_EQ(m_Actor.m_pMount, &own);
  EXPECT_EQ(own.m_pRider, &m_Actor);
  EXPECT_EQ(m_Actor.m_fYaw, own.m_fYaw);
  // The rider is placed beside the horse: 100 to its side, from x = 100 back to 0, and 15 forward
  // along z.
  EXPECT_NEAR(m_Actor.m_vPos[0], 0.0f, 1e-3f);
  EXPECT_NEAR(m_Actor.m_vPos[2], 15.0f, 1e-3f);
  // The horse took the reins: it is no longer a free horse.
  EXPECT_EQ(m_pWorld->m_HorseList2.Count(), 0u);

  // From the other side.
  m_Actor.m_pMount = nullptr;
  // Both ends of the link have to be cleared, as a horse that still has a rider is skipped.
  own.m_pRider = nullptr;
  m_Actor.m_vPos[0] = 0.0f;
  m_Actor.m_vPos[2] = 0.0f;
  own.m_vPos[0] = own.m_vAnchorPos[0] = -100.0f;
  EXPECT_TRUE(Stage2());
  EXPECT_EQ(TakeQueued(), 64);
  EXPECT_NEAR(m_Actor.m_vPos[0], 0.0f, 1e-3f);
}

TEST_F(NormalStage2, TheNearestFreeHorseInReach) {
  m_Actor.m_dwActFlags = kActFlagPlayer1;
  // In reach at 240, but farther than the next one at 120. The third at 260 is out of reach, so
  // the limit lies between 240 and 260.
  PlaceHorse(0, 240.0f, 0.0f, kHorseRowNone);
  CActHorse& nearer = PlaceHorse(1, 0.0f, 120.0f, kHorseRowNone);
  PlaceHorse(2, 260.0f, 0.0f, kHorseRowNone);  // too far
  CUpdateActionNormal normal(&m_Actor);
  EXPECT_EQ(normal.FindMountableHorse(), &nearer);
  // A ridden horse, one too high and one in a motion without the mount bit are skipped.
  CActData rider;
  nearer.m_pRider = &rider;
  EXPECT_EQ(normal.FindMountableHorse(), &m_pWorld->m_aHorse[0]);
  // Too high by this value alone, as the horse was accepted just before at height 0. The height is
  // put back before the motion is tested, so each refusal has a single cause.
  m_pWorld->m_aHorse[0].m_vPos[1] = 221.0f;
  EXPECT_EQ(normal.FindMountableHorse(), nullptr);
  m_pWorld->m_aHorse[0].m_vPos[1] = 0.0f;
  m_pWorld->m_aHorse[0].m_nMotion = 5;
  EXPECT_EQ(normal.FindMountableHorse(), nullptr);

  // The context target: the horse when no ladder is in reach.
  m_pWorld->m_aHorse[0].m_nMotion = 399;
  S_VECTOR4 vPoint{};
  EXPECT_EQ(normal.FindContextTarget(&vPoint), kContextHorse);
  EXPECT_EQ(vPoint.x, 240.0f);
  // Without a world there are no horses to search, and the answer is no target instead of a
  // failure.
  m_Mgr.m_pActWorld = nullptr;
  EXPECT_EQ(normal.FindContextTarget(&vPoint), kContextNone);
}

TEST_F(NormalStage2, AimStance) {
  static const S_ACT_DATA_OPS s_AimOps = [] {
    S_ACT_DATA_OPS t = *normal_test::RecordingOps();
    // Stands in for the real aim: the pitch comes from the actor's aim point, so each case can
    // choose it, while yaw and speed are fixed.
    t.pfnComputeAim = [](CActData* pActor, float* pfPitch, float* pfYaw, float* pfSpeed) {
      *pfPitch = pActor->m_vAimPoint[0];
      *pfYaw = 0.25f;
      *pfSpeed = 40.0f;
      return true;
    };
    return t;
  }();
  m_Actor.SetOps(&s_AimOps);
  Row(0, {35});
  m_Actor.m_nMotion = 0;
  Command({33});
  struct S_CASE {
    float fPitch;
    int16_t nOverlay;
  };
  // An upward or downward pitch of pi / 8 picks its own overlay, 152 or 144, at weight 0.5. A
  // level aim has no overlay.
  for (const S_CASE& c : {S_CASE{kPi / 8, 152}, S_CASE{-kPi / 8, 144}, S_CASE{0.0f, -1}}) {
    m_Actor.m_vAimPoint[0] = c.fPitch;
    m_Actor.m_nNextLayerMotion = -1;
    // A marker for an overlay that is still running, so the level case can show that it is really
    // removed.
    m_Actor.m_nLayerMotion = 99;
    EXPECT_TRUE(Stage2());
    EXPECT_EQ(TakeQueued(), 148);
    EXPECT_EQ(m_Actor.m_nNextLayerMotion, c.nOverlay) << c.fPitch;
    if (c.nOverlay >= 0) {
      EXPECT_FLOAT_EQ(m_Actor.m_fNextLayerWeight, 0.5f);
    } else {
      EXPECT_EQ(m_Actor.m_nLayerMotion, -1);  // the overlay is cleared
    }
    EXPECT_EQ(m_Actor.m_afSpare2[0], c.fPitch);
    EXPECT_EQ(m_Actor.m_afSpare2[1], 40.0f);
  }
}

}  // namespace
