// Stage 1 of the normal strategy: held actors, landings and bounces, the wall bounce
// through the push-out, deep water, slopes, ledges and ladders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "actor/action_mgr.h"
#include "actor/bullets/bullet_data.h"
#include "actor/bullets/bullet_world.h"
#include "actor/action/act_frame.h"
#include "actor/action/actor_ground_query.h"
#include "actor/action/update_action_normal.h"
#include "app/core/game_random.h"
#include "engine/system/math_values.h"
#include "stage/world/stage_object.h"
#include "tests/actor/action/normal_strategy_fixture.h"

namespace {

using normal_test::NormalStrategyTest;
using normal_test::Queued;
using zeb2::kHalfPi;
// The bullet type the landing on feet is expected to fire. It also sizes that test's table: one
// row more than this number, so the row at this index is the last one.
constexpr uint32_t kStage1TestShockWave = 74;
using zeb2::kPi;

// Drives a single stage 1 decision on the fixture's actor and reads the outcome from the recorded
// motions and from the actor's own fields. The recorder only notes a queued motion and does not
// start it, so each test sets the running motion, its row bits and the speeds by hand before every
// step.
class NormalStage1 : public NormalStrategyTest {
 protected:
  // Speed along the action angle is slot 0 and the vertical speed is slot 1, negative when
  // falling. Both are returned by reference, so a test sets the input and reads the result through
  // the same call.
  float& Speed() { return m_Actor.m_afActionValue[0]; }
  float& Rise() { return m_Actor.m_afActionValue[1]; }
  // Builds a new strategy object for every call, so whatever a test sees carried from one call to
  // the next is held outside that object, as with the actor's flags, timer and speeds.
  bool Stage1() {
    CUpdateHumanActionNormal normal(&m_Actor);
    return normal.DecideStage1();
  }
  // Links the actor as the attacker of the partner.
  void LinkWith(CActData& partner) {
    // The partner needs the recording table too, or the motion it gets when the link ends would
    // not show up in the shared list.
    partner.SetOps(normal_test::RecordingOps());
    partner.Activate();
    // Both actors read the same motion rows, so a later Row() call changes the partner's rows as
    // well.
    partner.m_pUnitData = m_pUnit.get();
    partner.m_Life = {100.0f, 100.0f, 100.0f};
    partner.m_dwActFlags = kActFlagCarried;
    partner.m_pParent = &m_Actor;
    // The flag is added to those the actor already has, while the partner's flags above are
    // replaced. A test that wants a clean actor must clear its flags before linking.
    m_Actor.m_dwActFlags |= kActFlagRider;
    m_Actor.m_pParent = &partner;
  }
  // The motions queued on the actor since the last call.
  static std::vector<int16_t> QueuedOn(const CActData& actor) {
    // Picks one actor's motions out of the shared list, in queue order, and leaves the list as it
    // is. The caller has to clear it before the next step, otherwise old entries are counted
    // again.
    std::vector<int16_t> out;
    for (const normal_test::S_QUEUED& q : Queued()) {
      if (q.pActor == &actor) out.push_back(q.nMotion);
    }
    return out;
  }
  // Flat, dry ground at height 0 under an actor standing on it.
  void StandOnFlatGround() {
    m_Actor.m_fGroundHeight = 0.0f;
    // Far below the ground at 0, so no water rule applies until a test raises the surface. Tests
    // therefore set their own water height after this call, not before it.
    m_Actor.m_fWaterHeight = -1000.0f;
    m_Actor.m_fSlopeAngle = 0.0f;
    m_Actor.m_bGroundAttribute = 0;
    m_Actor.m_vPos[1] = 0.0f;
    // Position and anchor are moved together, as the landings below are expected to put both on
    // the ground.
    m_Actor.m_vAnchorPos[1] = 0.0f;
    m_Actor.m_vGroundNormal[0] = 0.0f;
    m_Actor.m_vGroundNormal[1] = 1.0f;
    m_Actor.m_vGroundNormal[2] = 0.0f;
  }
};

TEST_F(NormalStage1, KindZeroSuspendedOrRidingDecideNothing) {
  // A knocked flight about to land, which would otherwise bounce.
  Row(299, {14, 22});
  CActHorse horse;
  struct S_CASE {
    const char* pszName;
    int32_t nKind;
    uint32_t dwFlags;
    bool bRiding;
  };
  // Each case trips one guard and leaves the other two open, so a guard that stops working shows
  // up under its own name.
  const S_CASE aCases[] = {{"kind 0", 0, 0, false},
                           {"movement suspended", 1, kNormalFlagSuspended, false},
                           {"riding", 1, 0, true}};
  for (const S_CASE& c : aCases) {
    StandOnFlatGround();
    m_Actor.m_nMotion = 300;
    Row(300, {14, 22});
    Speed() = 20.0f;
    Rise() = -3.0f;
    m_Actor.m_vAnchorPos[1] = 1.0f;
    m_Actor.m_nActKind = c.nKind;
    m_Actor.m_dwActFlags = c.dwFlags;
    m_Actor.m_pMount = c.bRiding ? &horse : nullptr;
    // Gives stage 2 a command to look at, so its refusal below is not merely the case of an actor
    // without any input.
    Command({2});
    EXPECT_FALSE(Stage1()) << c.pszName;
    CUpdateHumanActionNormal normal(&m_Actor);
    EXPECT_FALSE(normal.DecideStage2()) << c.pszName;
    EXPECT_TRUE(Queued().empty()) << c.pszName;
    // An untouched speed shows that no bounce was worked out: the high bounce tested further down
    // would turn 20 into (1 - 0.0178 * 20) * 20 = 12.88.
    EXPECT_EQ(Speed(), 20.0f) << c.pszName;
  }
}

// Counter slot 2 holds the presses. Seven keep the hold and queue nothing, the eighth frees the
// actor and queues one motion on each side.
TEST_F(NormalStage1, AHeldActorBreaksFreeAtEightPresses) {
  CActData wolf;
  wolf.SetOps(normal_test::RecordingOps());
  wolf.Activate();
  wolf.m_nActKind = kActKindWolf;
  // An unusual frame number that can be recognised later: the wolf's release motion must carry it
  // as its end value.
  wolf.m_fMotionFrame = 12.0f;
  m_Actor.m_pParent = &wolf;
  m_Actor.m_dwActFlags = kNormalFlagHeld;
  m_Actor.m_nMotion = 200;

  m_Actor.m_anCounter[2] = 7;
  EXPECT_FALSE(Stage1());
  EXPECT_TRUE(Queued().empty());

  m_Actor.m_anCounter[2] = 8;
  EXPECT_TRUE(Stage1());
  ASSERT_EQ(Queued().size(), 2u);
  // The order is part of the check: the wolf's motion is queued first, the freed actor's second.
  EXPECT_EQ(Queued()[0].pActor, &wolf);
  EXPECT_EQ(Queued()[0].nMotion, 148);
  EXPECT_EQ(Queued()[0].fBlend, 0.0f);
  EXPECT_EQ(Queued()[0].fEnd, 12.0f);
  EXPECT_EQ(Queued()[0].byFlags, 1);
  EXPECT_EQ(Queued()[1].pActor, &m_Actor);
  EXPECT_EQ(Queued()[1].nMotion, 417);
  // This test reads the list directly and not through TakeQueued(), so it has to empty it itself.
  Queued().clear();

  // A wolf that left the battle holds nothing: the held actor is decided for as any.
  wolf.Deactivate();
  // With no presses left, the decision below cannot come from breaking free. The parent pointer
  // and the held flag are still set, so the inactive wolf alone lifts the hold.
  m_Actor.m_anCounter[2] = 0;
  Row(200, {14});
  m_Actor.m_vAnchorPos[1] = 1.0f;
  m_Actor.m_afActionValue[1] = -3.0f;
  EXPECT_TRUE(Stage1());
  ASSERT_EQ(Queued().size(), 1u);
  EXPECT_EQ(Queued()[0].nMotion, 26);
}

// Row bit 22 marks the flight as knocked. The running motion and the speed pick the outcome: a
// plain stop, a low bounce or a high one. A chosen motion of -1 means that nothing is queued.
TEST_F(NormalStage1, KnockedLandingsOnFlatGround) {
  struct S_CASE {
    const char* pszName;
    int16_t nMotion;
    float fSpeed;
    int16_t nChosen;
    float fSpeedAfter, fRiseAfter;
  };
  // Below 14 the speed is cut to three quarters, 13 to 9.75. From 14 on the factor is 1 - 0.0178 *
  // speed, about 0.751 at 14. From 28 on it is a flat half: at 60 the formula would give -0.068
  // and turn the flight around.
  const S_CASE aCases[] = {
      {"in 298 only stops", 298, 20.0f, -1, 20.0f, 0.0f},
      {"in 301 only stops", 301, 30.0f, -1, 30.0f, 0.0f},
      {"slow: low bounce", 302, 13.0f, 299, 9.75f, 5.0f},
      {"14: high bounce", 302, 14.0f, 271, (1.0f - 0.0178f * 14.0f) * 14.0f, 7.0f},
      {"27.9: high bounce", 302, 27.9f, 271, (1.0f - 0.0178f * 27.9f) * 27.9f, 7.0f},
      {"28: halved", 302, 28.0f, 271, 14.0f, 7.0f},
      {"60: never below 0", 302, 60.0f, 271, 30.0f, 7.0f},
  };
  for (const S_CASE& c : aCases) {
    StandOnFlatGround();
    Row(c.nMotion, {14, 22});
    m_Actor.m_nMotion = c.nMotion;
    // With a fall of 3 per frame, an anchor 2 above the ground ends below it within this call,
    // which is what makes it a landing.
    m_Actor.m_vAnchorPos[1] = 2.0f;
    m_Actor.m_vPos[1] = 2.0f;
    Speed() = c.fSpeed;
    Rise() = -3.0f;
    Stage1();
    EXPECT_EQ(TakeQueued(), c.nChosen) << c.pszName;
    EXPECT_FLOAT_EQ(Speed(), c.fSpeedAfter) << c.pszName;
    EXPECT_EQ(Rise(), c.fRiseAfter) << c.pszName;
    // The landing puts the actor exactly on the ground height and does not leave it at the -1 that
    // the fall would have reached.
    EXPECT_EQ(m_Actor.m_vAnchorPos[1], 0.0f) << c.pszName;
    EXPECT_EQ(m_Actor.m_vPos[1], 0.0f) << c.pszName;
  }
  // The bounce variants follow the row's selector bits.
  StandOnFlatGround();
  // Bit 26 is the only change from the high bounce above, and it turns 271 into 272. Speed 20
  // keeps the case inside the high bounce range.
  Row(302, {14, 22, 26});
  m_Actor.m_nMotion = 302;
  m_Actor.m_vAnchorPos[1] = 2.0f;
  Speed() = 20.0f;
  Rise() = -3.0f;
  Stage1();
  EXPECT_EQ(TakeQueued(), 272);
}

TEST_F(NormalStage1, KnockedLandingOnSlopes) {
  // The deflection is random, so a fixed seed makes each run draw the same numbers.
  SetRandomSeed(7);
  StandOnFlatGround();
  Row(302, {14, 22});
  m_Actor.m_nMotion = 302;
  m_Actor.m_vAnchorPos[1] = 2.0f;
  m_Actor.m_fSlopeAngle = 0.8f;  // moderate
  m_Actor.m_fSlopeDirection = 0.0f;
  m_Actor.m_vGroundNormal[1] = 0.7f;
  m_Actor.m_vGroundNormal[2] = 0.7f;
  m_Actor.m_fActionAngle = 0.2f;
  // On flat ground a speed below 14 gives the low bounce 299. On this slope the same slow landing
  // gets the high bounce 271, with 7 for both speeds.
  Speed() = 10.0f;
  Rise() = -3.0f;
  Stage1();
  EXPECT_EQ(TakeQueued(), 271);
  EXPECT_EQ(Speed(), 7.0f);
  EXPECT_EQ(Rise(), 7.0f);
  // Downhill plus 2/3 of the offset, deflected by 2 to 10 degrees.
  EXPECT_NEAR(m_Actor.m_fActionAngle, 0.2f * 0.66667f, 10.0f * kPi / 180.0f + 1e-5f);

  Row(302, {14, 22});
  m_Actor.m_nMotion = 302;
  // 1.4 radians are about 80.2 degrees, just past the limit.
  m_Actor.m_fSlopeAngle = 1.4f;  // steeper than 80 degrees
  m_Actor.m_vAnchorPos[1] = 2.0f;
  // A landing this steep is treated like hitting a wall: motion 275, no rise and a sixteenth of
  // the speed, 32 / 16 = 2. The wall bounce test below sees the same values.
  Speed() = 32.0f;
  Rise() = -3.0f;
  Stage1();
  EXPECT_EQ(TakeQueued(), 275);
  EXPECT_EQ(Speed(), 2.0f);
  EXPECT_EQ(Rise(), 0.0f);
  // The new direction is random, but it stays within a quarter turn of downhill, which is still
  // yaw 0.
  EXPECT_LE(std::fabs(m_Actor.m_fActionAngle), kHalfPi + 1e-5f);
}

// Without row bit 22 a landing is on the feet and stops the actor completely. The running motion
// picks the landing motion, and for motion 23 the frame decides too, with the switch between 39
// and 40.
TEST_F(NormalStage1, LandingOnFeet) {
  struct S_CASE {
    const char* pszName;
    int16_t nMotion;
    float fFrame;
    bool bLadder;
    int16_t nChosen;
  };
  const S_CASE aCases[] = {
      {"jump end early", 23, 39.0f, false, 25},  {"jump end late", 23, 40.0f, false, 26},
      {"other", 22, 0.0f, false, 26},            {"attack 358", 358, 0.0f, false, 359},
      {"attack", 340, 0.0f, false, 356},         {"from a ladder", 45, 0.0f, true, 49},
  };
  // The shock wave goes into the active manager's bullet world, from a table that holds
  // its row.
  std::vector<S_BULLET_DATA_ROW> aRows(kStage1TestShockWave + 1);
  std::memset(aRows.data(), 0, aRows.size() * sizeof(S_BULLET_DATA_ROW));
  // The value 12 returns at the end as the length of the shot's velocity.
  aRows[kStage1TestShockWave].bySpeed = 12;
  aRows[kStage1TestShockWave].attack.aHit[0].byEndFrame = 20;
  SetBulletDataTable(aRows.data(), aRows.size() * sizeof(S_BULLET_DATA_ROW));
  CActionMgr mgr;
  auto pBullets = std::make_unique<CBulletWorld>();
  mgr.m_pBulletWorld = pBullets.get();
  // Has to be set before the landings, since the shock wave looks up the bullet world through the
  // active manager.
  SetBattleActionMgr(&mgr);
  for (const S_CASE& c : aCases) {
    StandOnFlatGround();
    if (c.bLadder) {
      Row(c.nMotion, {14, 16});
    } else {
      Row(c.nMotion, {14});
    }
    m_Actor.m_nMotion = c.nMotion;
    m_Actor.m_fMotionFrame = c.fFrame;
    m_Actor.m_vAnchorPos[1] = 0.5f;
    Speed() = 5.0f;
    Rise() = -2.0f;
    Stage1();
    EXPECT_EQ(TakeQueued(), c.nChosen) << c.pszName;
    EXPECT_EQ(Speed(), 0.0f) << c.pszName;
    EXPECT_EQ(Rise(), 0.0f) << c.pszName;
  }
  // Six landings without the skill fired nothing, so the one shot counted at the end belongs to
  // the skilled landing.
  EXPECT_EQ(pBullets->m_Live.Count(), 0u);
  // Skill 72 fires the landing shock wave along the actor's facing.
  static const S_ACT_DATA_OPS s_SkilledOps = [] {
    S_ACT_DATA_OPS t = *normal_test::RecordingOps();
    t.pfnHasSkill = [](CActData*, uint32_t dwSkill) { return dwSkill == 72; };
    return t;
  }();
  // The table is static, so the pointer given here stays valid after the test body ends, while the
  // actor, a fixture member, still exists.
  m_Actor.SetOps(&s_SkilledOps);
  m_Actor.m_nOfficer = 33;
  // Row 22 still has bit 14 from the loop above, so it needs no new Row() call.
  m_Actor.m_nMotion = 22;
  m_Actor.m_vAnchorPos[1] = 0.5f;
  // Yaw 0 faces +z and a quarter turn faces +x, so the whole speed of 12 is expected on the x axis
  // and none on z.
  m_Actor.m_fYaw = zeb2::kHalfPi;
  Rise() = -2.0f;
  Stage1();
  EXPECT_EQ(TakeQueued(), 26);
  // The manager and the table are locals registered globally. They are taken back before the
  // ASSERT below, which would leave the function early on failure and keep pointers to dead
  // objects.
  SetBattleActionMgr(nullptr);
  ClearBulletDataTable();
  ASSERT_EQ(pBullets->m_Live.Count(), 1u);
  const CBullet& shot = *pBullets->m_Live[0];
  EXPECT_EQ(shot.m_wType, kStage1TestShockWave);
  EXPECT_EQ(shot.m_nOwner, 33);
  EXPECT_NEAR(shot.m_vVelocity[0], 12.0f, 1e-4f);
  EXPECT_NEAR(shot.m_vVelocity[2], 0.0f, 1e-4f);
}

TEST_F(NormalStage1, InTheAir) {
  StandOnFlatGround();
  Row(22, {14});
  m_Actor.m_nMotion = 22;
  m_Actor.m_vAnchorPos[1] = 100.0f;
  m_Actor.m_vPos[1] = 100.0f;
  Speed() = 15.0f;
  // A full frame of gravity is 1, which would give -20.5; the fall is held at -20.
  Rise() = -19.5f;
  EXPECT_FALSE(Stage1());
  EXPECT_EQ(Rise(), -20.0f);  // gravity, clamped
  EXPECT_EQ(Speed(), 15.0f);

  // A knocked flight falls at half gravity; motion 24 loses speed while it is fast.
  Row(24, {14, 22});
  m_Actor.m_nMotion = 24;
  // Half gravity takes 0.5 from the rise of 3, and the speed drops by one percent, from 15 to
  // 14.85.
  Rise() = 3.0f;
  EXPECT_FALSE(Stage1());
  EXPECT_EQ(Rise(), 2.5f);
  EXPECT_FLOAT_EQ(Speed(), 14.85f);

  // Launch bytes replace the speeds.
  Row(25, {14, 52});
  // Bit 52, in the second flag word, makes the row's launch bytes count. The horizontal 9 arrives
  // unchanged, while the vertical 70 ends up as 64 after the same call.
  m_pUnit->m_aMotionRows[25].cLaunchH = 9;
  m_pUnit->m_aMotionRows[25].cLaunchV = 70;
  m_Actor.m_nMotion = 25;
  EXPECT_FALSE(Stage1());
  EXPECT_EQ(Speed(), 9.0f);
  EXPECT_EQ(Rise(), 64.0f);
}

// The running stage's queries with a wall across every move: its normal faces the
// actor, so the frame's push-out stops the move and hands the hit to the wall reaction.
class CWallAhead : public CActorGroundQuery {
 public:
  CWallAhead() : CActorGroundQuery(GetRunningStageSource()) {}
  // Reports a hit for every move and returns the wanted position unchanged, so the actor's
  // reaction depends on the normal alone. All other queries go to the base class on the running
  // stage's source.
  bool StageCollPushOut(CActData*, const float (&)[4], const float (&vPos)[4], S_STAGE_PUSH_OUT* pOut) override {
    for (int i = 0; i < 4; ++i) pOut->vCorrected[i] = vPos[i];
    pOut->bCollKind = 0;
    pOut->fWeight = 0.0f;
    for (int i = 0; i < 4; ++i) pOut->vNormal[i] = vNormal[i];
    return true;
  }
  float vNormal[4] = {0.0f, 0.0f, -1.0f, 0.0f};
};

TEST_F(NormalStage1, AWallBounceThroughThePushOut) {
  // A flight along +z; the actor frame's push-out runs the wall reaction.
  CWallAhead wall;
  SetActGroundQuery(&wall);
  struct S_CASE {
    const char* pszName;
    float fSpeed;
    float vNormal[4];
    bool bBounced;
    float fSpeedAfter;
  };
  // A bounce needs a speed of at least 14 and a wall that faces the flight. It keeps a sixteenth
  // of the speed: 14 gives 0.875 and 28 gives 1.75. The grazing wall has speed enough, but its
  // normal points mostly sideways, with only -0.2 against the flight.
  const S_CASE aCases[] = {
      {"below 14 keeps flying", 13.9f, {0, 0, -1, 0}, false, 13.9f},
      {"14 bounces", 14.0f, {0, 0, -1, 0}, true, 0.875f},
      {"28 bounces", 28.0f, {0, 0, -1, 0}, true, 1.75f},
      {"a grazing wall does not reflect", 28.0f, {-1, 0, -0.2f, 0}, false, 28.0f},
  };
  for (const S_CASE& c : aCases) {
    Row(300, {14, 22});
    m_Actor.m_nMotion = 300;
    m_Actor.m_fActionAngle = 0.0f;
    Speed() = c.fSpeed;
    Rise() = 4.0f;
    for (int i = 0; i < 4; ++i) wall.vNormal[i] = c.vNormal[i];
    // Runs the actor's frame step instead of Stage1(), because the wall reaction is reached from
    // the push-out inside it.
    EXPECT_TRUE(ActDataNeedsFullUpdate(&m_Actor)) << c.pszName;
    EXPECT_EQ(TakeQueued(), c.bBounced ? 275 : -1) << c.pszName;
    EXPECT_FLOAT_EQ(Speed(), c.fSpeedAfter) << c.pszName;
    EXPECT_EQ(Rise(), c.bBounced ? 0.0f : 4.0f) << c.pszName;
    // Compared without its sign, since a half turn may come out as plus or minus pi.
    EXPECT_NEAR(std::fabs(m_Actor.m_fActionAngle), c.bBounced ? kPi : 0.0f, 1e-5f) << c.pszName;
  }
  // The wall effect started once, however often the actor hit.
  EXPECT_EQ(m_Effects.aStarted.size(), 1u);
  // Only a knocked flight bounces.
  Row(300, {14});
  // Fast enough and straight at the wall, so the missing row bit 22 is the only thing left that
  // can prevent the bounce.
  Speed() = 28.0f;
  wall.vNormal[0] = 0.0f;
  wall.vNormal[2] = -1.0f;
  EXPECT_TRUE(ActDataNeedsFullUpdate(&m_Actor));
  EXPECT_EQ(TakeQueued(), -1);
  // The wall is a local object, so the global pointer to it must be reset before the test returns.
  SetActGroundQuery(nullptr);
}

TEST_F(NormalStage1, OneSplashAtATime) {
  StandOnFlatGround();
  Row(22, {14});
  m_Actor.m_nMotion = 22;
  m_Actor.m_fWaterHeight = 300.0f;
  m_Actor.m_vPos[1] = 200.0f;
  m_Actor.m_vAnchorPos[1] = 200.0f;
  Speed() = 10.0f;
  Rise() = -5.0f;
  // Two calls in a row, with the first splash still alive during the second. They also account for
  // the speed checked below: 10, then 9, then 8.
  EXPECT_FALSE(Stage1());
  EXPECT_FALSE(Stage1());
  ASSERT_EQ(m_Effects.aStarted.size(), 1u);
  EXPECT_EQ(m_Effects.aStarted[0].second, 25u);
  // The water slows the fall: speed - 1 and the drag against the fall.
  EXPECT_FLOAT_EQ(Speed(), 8.0f);

  // Without a model object there is no effect at all.
  m_Effects.aStarted.clear();
  // The started effects were cleared just before, so a splash that is still alive cannot be the
  // reason why none starts here.
  m_Actor.m_pModelObj = nullptr;
  EXPECT_FALSE(Stage1());
  EXPECT_TRUE(m_Effects.aStarted.empty());
}

TEST_F(NormalStage1, DeepWater) {
  struct S_CASE {
    const char* pszName;
    int16_t nMotion;
    std::initializer_list<uint32_t> bits;
    float fPos, fRise, fLife;
    int16_t nChosen;
  };
  // The surface is at 320, so a position of 100 is 220 under and 200 is 120 under. A fast fall far
  // down gives 30, or 307 when life is at 0.5, and a slow one near the surface gives 31. The
  // swimmer surfaces at 140 under but keeps sinking at 270.
  const S_CASE aCases[] = {
      {"falls in deep below the surface", 22, {14}, 100.0f, -6.0f, 100.0f, 30},
      {"falls in deep at low life", 22, {14}, 100.0f, -6.0f, 0.5f, 307},
      {"falls in slowly near the surface", 22, {14}, 200.0f, -1.0f, 100.0f, 31},
      {"walks into deep water", 1, {}, 200.0f, 0.0f, 100.0f, 29},
      {"sinks at the bottom", 1, {}, 0.0f, 0.0f, 100.0f, 30},
      {"swims up to the surface", 30, {17}, 180.0f, 0.0f, 100.0f, 31},
      {"sinks while far under", 30, {17}, 50.0f, 0.0f, 100.0f, -1},
  };
  for (const S_CASE& c : aCases) {
    StandOnFlatGround();
    m_Actor.m_fWaterHeight = 320.0f;
    // Flags set by one case would otherwise change the choice in the next.
    m_Actor.m_dwActFlags = 0;
    Row(c.nMotion, c.bits);
    m_Actor.m_nMotion = c.nMotion;
    m_Actor.m_vPos[1] = c.fPos;
    m_Actor.m_vAnchorPos[1] = c.fPos;
    m_Actor.m_Life.m_fLife = c.fLife;
    Rise() = c.fRise;
    Stage1();
    EXPECT_EQ(TakeQueued(), c.nChosen) << c.pszName;
  }
  // Entering deep water ends a link: the partner goes back to neutral and neither
  // keeps the other.
  CActData partner;
  StandOnFlatGround();
  m_Actor.m_fWaterHeight = 320.0f;
  m_Actor.m_dwActFlags = 0;
  Row(1, {});
  m_Actor.m_nMotion = 1;
  m_Actor.m_vPos[1] = m_Actor.m_vAnchorPos[1] = 200.0f;
  m_Actor.m_Life.m_fLife = 100.0f;
  Rise() = 0.0f;
  LinkWith(partner);
  // Drops whatever was recorded up to here, so the checks below see the result of this one
  // decision.
  Queued().clear();
  Stage1();
  // Two motions are expected, one on each actor, so TakeQueued(), which accepts one at most,
  // cannot be used.
  EXPECT_EQ(QueuedOn(partner), std::vector<int16_t>{0});
  EXPECT_EQ(QueuedOn(m_Actor), std::vector<int16_t>{29});
  EXPECT_EQ(m_Actor.m_pParent, nullptr);
  EXPECT_EQ(partner.m_pParent, nullptr);
  EXPECT_EQ(partner.m_dwActFlags & kActFlagCarried, 0u);
  Queued().clear();
  // Swimming in shallow water stands up.
  StandOnFlatGround();
  m_Actor.m_fWaterHeight = 100.0f;
  Row(33, {17});
  m_Actor.m_nMotion = 33;
  Stage1();
  EXPECT_EQ(TakeQueued(), 0);
}

TEST_F(NormalStage1, AThrottledActorNeitherFallsNorSlides) {
  Row(1, {});
  m_Actor.m_nMotion = 1;
  // On a ledge 200 above the ground.
  StandOnFlatGround();
  m_Actor.m_vPos[1] = 200.0f;
  // A timer above zero marks the throttled actor. Stage 1 then takes the actor's own height as the
  // ground height, so there is no drop to fall from, and leaves the timer at -1.
  m_Actor.m_fTickTimer = 3.0f;
  EXPECT_FALSE(Stage1());
  EXPECT_TRUE(Queued().empty());
  EXPECT_EQ(m_Actor.m_fGroundHeight, 200.0f);
  EXPECT_EQ(m_Actor.m_fTickTimer, -1.0f);
  EXPECT_EQ(m_Actor.m_dwActFlags & kNormalFlagFallBegun, 0u);
  // With the full update it falls, letting go of its link without going to neutral
  // itself.
  CActData partner;
  LinkWith(partner);
  // Brings back the drop of 200 that the throttled call had hidden. The timer is still -1 from
  // that call, so this one is a full update.
  m_Actor.m_fGroundHeight = 0.0f;
  EXPECT_TRUE(Stage1());
  EXPECT_EQ(QueuedOn(m_Actor), std::vector<int16_t>{24});
  EXPECT_EQ(QueuedOn(partner), std::vector<int16_t>{0});
  Queued().clear();
  EXPECT_NE(m_Actor.m_dwActFlags & kNormalFlagFallBegun, 0u);
  EXPECT_EQ(m_Actor.m_dwActFlags & kActFlagRider, 0u);
  EXPECT_EQ(m_Actor.m_pParent, nullptr);

  // On a steep slope.
  StandOnFlatGround();
  m_Actor.m_dwActFlags = 0;
  // About 51.6 degrees, well past the 38 at which an actor with a full update starts to slide.
  m_Actor.m_fSlopeAngle = 0.9f;
  m_Actor.m_fTickTimer = 6.0f;
  EXPECT_FALSE(Stage1());
  EXPECT_TRUE(Queued().empty());
  EXPECT_EQ(m_Actor.m_fTickTimer, -1.0f);
  EXPECT_EQ(m_Actor.m_dwActFlags & kNormalFlagSliding, 0u);
}

// Slope, water, ground attribute and life decide whether the actor slides, and its yaw against the
// downhill direction decides the motion. Attribute 2 holds even on a steep slope, and attribute 1
// slides even on flat ground.
TEST_F(NormalStage1, SlopesSlideFrom38Degrees) {
  struct S_CASE {
    const char* pszName;
    float fSlope, fYaw, fWater, fLife;
    uint8_t byAttribute;
    int16_t nChosen;
  };
  // Downhill is yaw 0.
  const S_CASE aCases[] = {
      {"37.9 degrees holds", 0.6614f, 0.0f, -1000.0f, 100.0f, 0, -1},
      {"38 degrees, facing downhill", 0.6632251f, 0.0f, -1000.0f, 100.0f, 0, 27},
      {"38 degrees, facing uphill", 0.6632251f, kPi, -1000.0f, 100.0f, 0, 28},
      {"80 degrees", 1.4f, 0.0f, -1000.0f, 100.0f, 0, 24},
      {"under water holds", 0.9f, 0.0f, 10.0f, 100.0f, 0, -1},
      {"sure-footed ground holds", 0.9f, 0.0f, -1000.0f, 100.0f, 2, -1},
      {"slide ground slides flat", 0.0f, 0.0f, -1000.0f, 100.0f, 1, 27},
      {"dead, facing downhill", 0.9f, 0.0f, -1000.0f, 0.5f, 0, 261},
      {"dead, downhill to the right", 0.9f, -kHalfPi, -1000.0f, 0.5f, 0, 263},
      {"dead, downhill to the left", 0.9f, kHalfPi, -1000.0f, 0.5f, 0, 262},
      {"dead, facing uphill", 0.9f, kPi, -1000.0f, 0.5f, 0, 260},
  };
  Row(1, {});
  for (const S_CASE& c : aCases) {
    StandOnFlatGround();
    m_Actor.m_nMotion = 1;
    m_Actor.m_dwActFlags = 0;
    // A timer left above zero would make the actor count as throttled, and then it would never
    // slide.
    m_Actor.m_fTickTimer = 0.0f;
    m_Actor.m_fSlopeAngle = c.fSlope;
    m_Actor.m_fSlopeDirection = 0.0f;
    m_Actor.m_fYaw = c.fYaw;
    m_Actor.m_fWaterHeight = c.fWater;
    m_Actor.m_bGroundAttribute = c.byAttribute;
    m_Actor.m_Life.m_fLife = c.fLife;
    Stage1();
    EXPECT_EQ(TakeQueued(), c.nChosen) << c.pszName;
    // Life below 1 counts as dead: such an actor gets a fall motion but no sliding flag. The 80
    // degree case does set the flag, although its motion is 24.
    const bool bSliding = c.nChosen >= 0 && c.fLife >= 1.0f;
    EXPECT_EQ((m_Actor.m_dwActFlags & kNormalFlagSliding) != 0, bSliding) << c.pszName;
  }
}

TEST_F(NormalStage1, ASlideGoesOnAndEnds) {
  Row(27, {});
  StandOnFlatGround();
  m_Actor.m_nMotion = 27;
  m_Actor.m_dwActFlags = kNormalFlagSliding;
  m_Actor.m_fSlopeAngle = 0.8f;
  m_Actor.m_fSlopeDirection = 0.5f;
  m_Actor.m_vGroundNormal[1] = 0.6f;
  m_Actor.m_vGroundNormal[2] = 0.8f;
  // Speed 3 and rise -4 make a slide of length 5 along the slope. It grows to 5.5 and is split
  // again by the ground normal: 5.5 * 0.6 = 3.3 forward and 5.5 * 0.8 = 4.4 down.
  Speed() = 3.0f;
  Rise() = -4.0f;
  EXPECT_FALSE(Stage1());  // goes on: nothing new chosen
  EXPECT_TRUE(Queued().empty());
  EXPECT_EQ(m_Actor.m_fActionAngle, 0.5f);
  EXPECT_FLOAT_EQ(Speed(), 5.5f * 0.6f);
  EXPECT_FLOAT_EQ(Rise(), -0.8f * 5.5f);

  // Off the slope it stands, keeping five times the speed.
  m_Actor.m_fSlopeAngle = 0.1f;
  // The slope is now about 5.7 degrees, too flat to slide on, so the speed of 2 becomes 10 and the
  // flag is dropped.
  Speed() = 2.0f;
  EXPECT_TRUE(Stage1());
  EXPECT_EQ(TakeQueued(), 0);
  EXPECT_EQ(Speed(), 10.0f);
  EXPECT_EQ(m_Actor.m_dwActFlags & kNormalFlagSliding, 0u);
}

TEST_F(NormalStage1, ALadderWhoseObjectNoLongerHoldsIsLeft) {
  Row(44, {16});
  S_COLL_PIECE ladder{};
  struct S_CASE {
    const char* pszName;
    bool bObject;
    uint32_t dwState;
    bool bLeaves;
  };
  // The actor lets go when the object is missing or in state 0 or 2, and stays on in state 1 or 3.
  const S_CASE aCases[] = {
      {"object gone", false, 0, true}, {"state 0", true, 0, true},  {"state 2", true, 2, true},
      {"state 1 holds", true, 1, false}, {"state 3 holds", true, 3, false},
  };
  for (const S_CASE& c : aCases) {
    StandOnFlatGround();
    m_Actor.m_nMotion = 44;
    m_Actor.m_vPos[1] = 300.0f;  // high up the ladder: no fall from a ledge
    ladder.dwMotionState = c.dwState;
    m_Actor.m_pStageObject = c.bObject ? &ladder : nullptr;
    EXPECT_EQ(Stage1(), c.bLeaves) << c.pszName;
    EXPECT_EQ(TakeQueued(), c.bLeaves ? 51 : -1) << c.pszName;
    // Leaving also clears the pointer, so the actor keeps no reference to a ladder it is no longer
    // on.
    EXPECT_EQ(m_Actor.m_pStageObject, c.bLeaves ? nullptr : &ladder) << c.pszName;
  }
}

}  // namespace
