/*
 * Checks the frame step of actors: Move places an actor from its anchor, its mount or its motion's
 * root travel, Update reads the ground, and timers govern turns, flashes and the spacing of full
 * updates. The ActFrame tests share one officer whose motion rows sit in m_pUnit and whose ground
 * answers come from a double with fixed values. A test sets row bits and answers first, then runs
 * the step and compares positions. The ground query is registered globally, so TearDown has to
 * take it out again. Boat tests add the stage singletons, and root-travel tests load generated
 * motions on top of the ActFrame set-up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "actor/core/act_base.h"
#include "actor/action/act_frame.h"
#include "actor/services/act_ground_query.h"
#include "actor/core/act_kinds.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/core/model_obj.h"
#include "actor/core/unit_motion_data.h"
#include "app/save/game_data.h"
#include "engine/system/byte_array_stream.h"
#include "engine/system/math_values.h"
#include "engine/system/memory_allocator.h"
#include "engine/scene/motion/motion_data.h"
#include "engine/scene/scene.h"
#include "stage/managers/stage_ship_manager.h"
#include "stage/world/opl.h"
#include "stage/world/stage_scene.h"
#include "tests/stage/coll_test_support.h"
#include "tests/stage/stage_fixture.h"
#include "tests/actor/motion_scene_host.h"
#include "tools/engine/a1g_builder.h"

namespace {

using zeb2::kPi;

// Answers the ground queries from fixed values and records the reactions.
class CGroundQueryDouble : public IActGroundQuery {
 public:
  void GetGroundAt(const float (&)[4], S_GROUND_HIT* pHit) override {
    // The count lets a test prove that a step returned before asking for the ground at all, which
    // an unchanged height alone would not show.
    ++m_nGroundQueries;
    pHit->fHeight = m_fGround;
    pHit->vNormal[0] = m_vNormal[0];
    pHit->vNormal[1] = m_vNormal[1];
    pHit->vNormal[2] = m_vNormal[2];
    pHit->vNormal[3] = 0.0f;
  }
  // The corrected place is the asked position plus m_vCorrection, so a correction of zero is still
  // a hit that moves nothing. Without a hit the output is left untouched.
  bool StageCollPushOut(CActData*, const float (&)[4], const float (&vPos)[4], S_STAGE_PUSH_OUT* pOut) override {
    if (!m_bHit) return false;
    for (int i = 0; i < 4; ++i) pOut->vCorrected[i] = vPos[i] + m_vCorrection[i];
    pOut->bCollKind = m_bCollKind;
    pOut->fWeight = m_fWeight;
    return true;
  }
  void ReactToWall(CActData*, const S_STAGE_PUSH_OUT&) override { ++m_nWallReactions; }
  void ReactToPlatform(CActData*, float) override {}

  float m_fGround = 0.0f;
  float m_vNormal[3] = {0.0f, 1.0f, 0.0f};
  bool m_bHit = false;
  float m_vCorrection[4] = {};
  uint8_t m_bCollKind = 4;
  float m_fWeight = 1.0f;
  int m_nGroundQueries = 0;
  int m_nWallReactions = 0;
};

// The actor plays motion 1, whose row starts without flags, so Move takes no walking step until a
// test sets a bit for that row.
class ActFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    m_pUnit = std::make_unique<CUnitMotionData>();
    m_pActor = std::make_unique<CActData>();
    m_pActor->SetOps(GetActKindOps(kActKindOfficer));
    m_pActor->Activate();
    m_pActor->m_nActKind = 6;
    m_pActor->m_pUnitData = m_pUnit.get();
    m_pActor->m_nMotion = 1;
    SetActGroundQuery(&m_Query);
  }
  void TearDown() override { SetActGroundQuery(nullptr); }
  // The bit is added to the row's first flag word and the others stay. The tests use bit 11 for
  // walking, 16 for a ground-free row and 18 for placing a rider where its mount stands.
  void SetRowBitA(int16_t nMotion, uint32_t dwBit) { m_pUnit->m_aMotionRows[nMotion].adwFlags[0] |= 1u << dwBit; }

  CGroundQueryDouble m_Query;
  std::unique_ptr<CUnitMotionData> m_pUnit;
  std::unique_ptr<CActData> m_pActor;
};

TEST(ActAreaMarkers, PushFallsFromSixtyFourAtTheMarkerToZeroAtTheFarEdge) {
  S_AREA_MARKER aMarkers[3] = {};
  // Slot 1 holds the only active marker, so every hit also shows that the inactive slot 0 was
  // passed over.
  aMarkers[1] = {{100.0f, 0.0f, 200.0f, 0.0f}, 0.0f, 5, 0, 1};
  struct S_CASE {
    float fX, fZ;
    bool bHit;
    float fPushZ;
  } aCases[] = {
      {100.0f, 200.0f, true, 64.0f},          // depth 0
      {100.0f, 3200.0f, true, 0.0f},          // depth 3000
      {100.0f, 1700.0f, true, 32.0f},         // half way
      {1100.0f, 1200.0f, true, 42.6666667f},  // at the lateral edge
      {1101.0f, 1200.0f, false, 0.0f},        // just beside
      {100.0f, 199.0f, false, 0.0f},          // behind the marker
      {100.0f, 3201.0f, false, 0.0f},         // beyond the far edge
  };
  for (const S_CASE& c : aCases) {
    // Filled with 9 so that a component left unwritten on a hit fails the check. The push fades
    // evenly over 3000 units: at depth 1000 it is 64 * (1 - 1000 / 3000) = 42.67.
    float vPush[4] = {9.0f, 9.0f, 9.0f, 9.0f};
    const float vPos[4] = {c.fX, 0.0f, c.fZ, 1.0f};
    EXPECT_EQ(TestAreaMarkers(aMarkers, 3, vPos, vPush), c.bHit) << c.fX << "," << c.fZ;
    if (c.bHit) {
      EXPECT_NEAR(vPush[2], c.fPushZ, 1e-3f);
      EXPECT_NEAR(vPush[0], 0.0f, 1e-5f);
    }
  }
}

TEST(ActAreaMarkers, KindOneZoneStartsAtAThousandAndTheFacingTurnsThePush) {
  // Facing +x: depth runs along x.
  S_AREA_MARKER aMarkers[2] = {};
  aMarkers[0] = {{0.0f, 0.0f, 0.0f, 0.0f}, kPi / 2.0f, 1, 1, 1};
  float vPush[4] = {};
  const float vNear[4] = {500.0f, 0.0f, 0.0f, 1.0f};
  EXPECT_FALSE(TestAreaMarkers(aMarkers, 2, vNear, vPush)) << "nearer than 1000";
  // The sideways offset of 400 lies inside the half-width of 500. The push is the full 64 at depth
  // 1000, so the fade starts at the zone's near edge and not at the marker itself.
  const float vIn[4] = {1000.0f, 0.0f, 400.0f, 1.0f};
  ASSERT_TRUE(TestAreaMarkers(aMarkers, 2, vIn, vPush));
  EXPECT_NEAR(vPush[0], 64.0f, 1e-3f);
  EXPECT_NEAR(vPush[2], 0.0f, 1e-3f);
  const float vWide[4] = {1000.0f, 0.0f, 600.0f, 1.0f};
  EXPECT_FALSE(TestAreaMarkers(aMarkers, 2, vWide, vPush)) << "half-width 500";
  // The first active marker answers; inactive ones are skipped.
  aMarkers[1] = {{0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, 2, 0, 1};
  aMarkers[0].bActive = 0;
  // Depth 1500 of 3000 gives half the push, 32, which is the answer of the marker in slot 1.
  const float vFront[4] = {0.0f, 0.0f, 1500.0f, 1.0f};
  ASSERT_TRUE(TestAreaMarkers(aMarkers, 2, vFront, vPush));
  EXPECT_NEAR(vPush[2], 32.0f, 1e-3f);
}

// With a slope of 0.5, a speed of 10 becomes 10 / cos(0.5) = 11.39 when the yaw matches the slope
// direction, and 10 * cos(0.5) squared = 7.70 when it is opposite. At right angles it stays 10.
TEST_F(ActFrame, SlopeScalingKeepsTheSpeedOnFlatGroundAcrossTheSlopeAndWhenQIsZero) {
  CActData& a = *m_pActor;
  struct S_CASE {
    float fSlope, fSlopeDir, fYaw, fExpected;
  } aCases[] = {
      {0.0f, 1.0f, 0.3f, 10.0f},                                   // flat
      {0.5f, 0.0f, kPi / 2.0f, 10.0f},                             // across the slope
      {kPi / 2.0f, 0.0f, 0.0f, 10.0f},                             // q = 0: no division
      {0.5f, 0.0f, 0.0f, 10.0f / std::cos(0.5f)},                  // along the slope: faster
      {0.5f, 0.0f, kPi, 10.0f * std::cos(0.5f) * std::cos(0.5f)},  // against it: slower
  };
  for (const S_CASE& c : aCases) {
    a.m_fSlopeAngle = c.fSlope;
    a.m_fSlopeDirection = c.fSlopeDir;
    a.m_fYaw = c.fYaw;
    const float fResult = a.ScaleSpeedBySlope(10.0f);
    // On a slope of a quarter turn the cosine is almost zero, so a division by it would give a
    // huge or infinite speed; the input must come back unchanged.
    EXPECT_TRUE(std::isfinite(fResult));
    EXPECT_NEAR(fResult, c.fExpected, 1e-3f) << c.fSlope << " " << c.fYaw;
  }
}

TEST_F(ActFrame, FlagBit28FreezesMoveAndUpdate) {
  CActData& a = *m_pActor;
  // The row would make the actor walk and the ground at 50 would lift it, so positions that stay
  // put are the flag's doing and not a lack of anything to do.
  SetRowBitA(1, 11);
  m_Query.m_fGround = 50.0f;
  a.m_dwActFlags |= kActFlagNoGroundStep;
  a.m_vPos[0] = 10.0f;
  a.m_vAnchorPos[0] = 10.0f;
  a.Move();
  a.Update();
  EXPECT_EQ(a.m_vAnchorPos[0], 10.0f);
  EXPECT_EQ(a.m_vPos[0], 10.0f);
  EXPECT_EQ(m_Query.m_nGroundQueries, 0);
  EXPECT_FALSE(a.NeedsFullUpdate());
}

TEST_F(ActFrame, WalkingMovesTheAnchorAlongTheYawAndOntoTheGround) {
  CActData& a = *m_pActor;
  SetRowBitA(1, 11);  // run at speed A
  // A yaw of a quarter turn heads along +x, so the whole step shows in x and z must stay at 0.
  a.m_fYaw = kPi / 2.0f;
  a.m_fGroundHeight = 30.0f;
  a.Move();
  EXPECT_NEAR(a.m_vAnchorPos[0], a.GetSpeedA(), 1e-4f);
  EXPECT_NEAR(a.m_vAnchorPos[2], 0.0f, 1e-4f);
  EXPECT_EQ(a.m_vAnchorPos[1], 30.0f);
  EXPECT_EQ(a.m_vMovedPos[0], a.m_vPos[0]);
  // Motion 146 walks backwards.
  m_pUnit->m_aMotionRows[146].adwFlags[0] = 1u << 11;
  a.m_nMotion = 146;
  // The first Move already carried the anchor forward, so the backward step is measured from here
  // and not from the origin.
  const float fBefore = a.m_vAnchorPos[0];
  a.Move();
  EXPECT_NEAR(a.m_vAnchorPos[0], fBefore - a.GetSpeedA(), 1e-4f);
}

TEST_F(ActFrame, ARiderGetsOnBesideTheMountAndThenRidesOnIt) {
  CActData& a = *m_pActor;
  CActHorse horse;
  horse.Activate();
  horse.m_pUnitData = m_pUnit.get();
  horse.m_nMotion = 2;
  horse.m_bUnitType = 64;
  horse.m_fYaw = kPi / 2.0f;
  horse.m_vAnchorPos[0] = 1000.0f;
  horse.m_vAnchorPos[1] = 40.0f;
  a.m_pMount = &horse;
  // Motion 64 is the climb. At frame 5 half of the way is done, which gives x = 1000 + 15, y = 40
  // + 25.75 = 65.75 and z = -100 + 4.6 = -95.4.
  a.m_nMotion = 64;
  a.m_fMotionFrame = 5.0f;
  a.m_fYaw = 0.0f;
  a.Move();
  // (100, 0, 15) turned a quarter: (15, 0, -100); then half of the climb.
  EXPECT_NEAR(a.m_vPos[0], 1015.0f, 1e-3f);
  EXPECT_NEAR(a.m_vPos[1], 40.0f + 51.5f * 0.5f, 1e-3f);
  EXPECT_NEAR(a.m_vPos[2], -100.0f + 4.6f, 1e-3f);
  // While climbing, the rider's ground is the height of the mount's anchor; once it rides in
  // motion 66 it takes over the mount's own ground height, 12.
  EXPECT_EQ(a.m_fGroundHeight, 40.0f);

  a.m_nMotion = 66;
  horse.m_fGroundHeight = 12.0f;
  // Different from the anchor's 1000, so the check after the flag is set can tell which of the
  // mount's two places the rider took.
  horse.m_vPos[0] = 7.0f;
  a.Move();
  EXPECT_EQ(a.m_vAnchorPos[0], 1000.0f);
  EXPECT_EQ(a.m_fYaw, horse.m_fYaw);
  EXPECT_EQ(a.m_fGroundHeight, 12.0f);
  // Flag A bit 18 places the rider where the mount stands.
  SetRowBitA(66, 18);
  a.Move();
  EXPECT_EQ(a.m_vPos[0], 7.0f);
  // The horse is a local and ends before the fixture's actor does, so the pointer to it must not
  // stay behind.
  a.m_pMount = nullptr;
}

TEST_F(ActFrame, UpdateStoresTheGroundAndItsSlope) {
  CActData& a = *m_pActor;
  m_Query.m_fGround = 75.0f;
  // Sine and cosine of the same angle make a unit normal tilted by 0.4 radians, which is the slope
  // angle Update has to recover.
  const float fS = std::sin(0.4f), fC = std::cos(0.4f);
  m_Query.m_vNormal[0] = fS;
  m_Query.m_vNormal[1] = fC;
  m_Query.m_vNormal[2] = 0.0f;
  a.Update();
  EXPECT_EQ(a.m_fGroundHeight, 75.0f);
  EXPECT_NEAR(a.m_fSlopeAngle, 0.4f, 1e-4f);
  EXPECT_EQ(a.m_fWaterHeight, 0.0f);
  EXPECT_EQ(a.m_fSmoothedHeading, kActTwoPi);
}

// NeedsFullUpdate is more than a question: on a hit it shifts the actor, may report a wall and may
// mark the actor stuck. Calling it an extra time therefore changes the result.
TEST_F(ActFrame, PushOutMovesAnchorAndPositionAndReactsToWeightedWalls) {
  CActData& a = *m_pActor;
  EXPECT_FALSE(a.NeedsFullUpdate()) << "no hit";
  m_Query.m_bHit = true;
  m_Query.m_vCorrection[0] = -5.0f;
  m_Query.m_fWeight = 0.5f;
  m_Query.m_bCollKind = 1;
  a.m_vPos[0] = 100.0f;
  // Anchor and position start 2 apart and both move by -5, to 93 and 95. Correcting only one would
  // change the offset between them, and the actor would jump at its next placement.
  a.m_vAnchorPos[0] = 98.0f;
  EXPECT_TRUE(a.NeedsFullUpdate());
  EXPECT_EQ(a.m_vPos[0], 95.0f);
  EXPECT_EQ(a.m_vAnchorPos[0], 93.0f);
  EXPECT_EQ(m_Query.m_nWallReactions, 1);
  m_Query.m_bCollKind = 4;  // low bits 4: no wall reaction
  EXPECT_TRUE(a.NeedsFullUpdate());
  EXPECT_EQ(m_Query.m_nWallReactions, 1);
  // A stuck-detecting actor that cannot move and keeps repeating is marked stuck.
  m_Query.m_vCorrection[0] = 0.0f;
  a.m_dwActFlags |= kActFlagStuckDetection;
  // The hit is still reported but its correction is now zero, so the actor cannot get free.
  // Together with the repeat count and the detection flag, this sets the stuck flag.
  a.m_bRepeatCount = 5;
  EXPECT_TRUE(a.NeedsFullUpdate());
  EXPECT_NE(a.m_dwActFlags & kActFlagStuck, 0u);
}

TEST_F(ActFrame, TickReloadsTheIntervalByVisibility) {
  CActData& a = *m_pActor;
  CModelObj model;
  a.m_pModelObj = &model;
  struct S_CASE {
    float fScreen;
    uint8_t bDistance0, bDistance1;
    float fExpected;
  } aCases[] = {
      {0.0f, 100, 100, 12.0f},  // not drawn
      {1.0f, 100, 50, 3.0f},    // drawn, the nearer distance class below 80
      {1.0f, 100, 90, 6.0f},    // drawn, far in both views
  };
  for (const S_CASE& c : aCases) {
    model.m_afFade[0] = c.fScreen;
    model.m_abDistance[0] = c.bDistance0;
    // The two distances belong to two views, and one of them below 80 is enough for the short
    // interval: 100 and 50 give 3 frames, 100 and 90 give 6.
    model.m_abDistance[1] = c.bDistance1;
    // A timer at 0 makes the tick a full update, and the -1 written below is a marker that only a
    // full update replaces.
    a.m_fTickTimer = 0.0f;
    a.m_vPrevPos[0] = -1.0f;
    ActDataTick(&a, false);
    EXPECT_EQ(a.m_fTickTimer, c.fExpected) << c.fScreen << " " << int{c.bDistance1};
    EXPECT_EQ(a.m_vPrevPos[0], a.m_vPos[0]) << "a full update remembers the position";
  }
  // While the interval runs only the ground query happens and the travel keeps adding up.
  a.m_vPrevPos[0] = -1.0f;
  // The last case left 6 on the timer, so this tick only counts down to 5 and the marker stays.
  ActDataTick(&a, false);
  EXPECT_EQ(a.m_fTickTimer, 5.0f);
  EXPECT_EQ(a.m_vPrevPos[0], -1.0f);
  // Urgent actors and siege engines update fully every frame.
  ActDataTick(&a, true);
  EXPECT_EQ(a.m_vPrevPos[0], a.m_vPos[0]);
  // A drawn actor pushed out of a wall is updated again next frame.
  m_Query.m_bHit = true;
  // The reload would normally set an interval here; the push-out leaves it at 0, so the very next
  // tick is a full update too.
  a.m_fTickTimer = 0.0f;
  ActDataTick(&a, false);
  EXPECT_EQ(a.m_fTickTimer, 0.0f);
}

TEST_F(ActFrame, TheWorldTickUpdatesPlayersAndTheirHorsesEveryFrame) {
  auto pWorld = std::make_unique<CActWorld>();
  CActData* pPlayer = pWorld->CreateKindInOfficerSlot(0, kActKindOfficer);
  CActData* pOther = pWorld->CreateKindInOfficerSlot(1, kActKindOfficer);
  ASSERT_NE(pPlayer, nullptr);
  ASSERT_NE(pOther, nullptr);
  CActHorse horse;
  for (CActData* pActor : {pPlayer, pOther, static_cast<CActData*>(&horse)}) {
    pActor->Activate();
    pActor->m_nActKind = kActKindOfficer;
  }
  pPlayer->m_dwActFlags |= kActFlagPlayer1;
  // The horse carries no player flag itself; it counts as urgent through its rider.
  horse.m_pRider = pPlayer;
  ASSERT_TRUE(pWorld->m_ActorList.Append(pPlayer));
  ASSERT_TRUE(pWorld->m_ActorList.Append(pOther));
  ASSERT_TRUE(pWorld->m_HorseList.Append(&horse));
  TickActors(pWorld.get());  // everyone reloads (hidden: 12 frames)
  for (CActData* pActor : {pPlayer, pOther, static_cast<CActData*>(&horse)}) pActor->m_vPos[0] = 50.0f;
  // The first tick put everyone on 12 frames. In this one the other officer only counts down to
  // 11, while the player and the horse update in full and remember the new position of 50.
  TickActors(pWorld.get());
  EXPECT_EQ(pPlayer->m_vPrevPos[0], 50.0f) << "urgent: a full update every frame";
  EXPECT_EQ(horse.m_vPrevPos[0], 50.0f) << "the player's horse too";
  EXPECT_EQ(pOther->m_vPrevPos[0], 0.0f) << "waits for its interval";
  EXPECT_EQ(pOther->m_fTickTimer, 11.0f);
  // The horse is a local declared after the world and is destroyed before it, so the lists must
  // let go of it first.
  pWorld->m_ActorList.Clear();
  pWorld->m_HorseList.Clear();
  horse.m_pRider = nullptr;
}

TEST_F(ActFrame, FlashRunsItsTwoPhasesOrStaysOnUntilAMotionChange) {
  CActData& a = *m_pActor;
  a.m_bBlinkPhase = 0;
  a.m_bBlinkOn = 1;
  a.m_bBlinkClass = 5;
  // Two steps end the first phase, which switches m_bBlinkOn off and loads 7 frames. Seven more
  // steps end the flash, with m_bBlinkPhase at 2 and the class at 72.
  a.m_fBlinkTimer = 2.0f;
  a.UpdateTimers();
  a.UpdateTimers();
  EXPECT_EQ(a.m_fBlinkTimer, 7.0f) << "the second phase";
  EXPECT_EQ(a.m_bBlinkOn, 0);
  for (int i = 0; i < 7; ++i) a.UpdateTimers();
  EXPECT_EQ(a.m_bBlinkPhase, 2);
  EXPECT_EQ(a.m_bBlinkClass, 72);
  a.m_bBlinkPhase = 1;
  a.m_bBlinkClass = 5;
  // With m_bBlinkPhase at 1 no timer ends the flash, so even 100 steps must leave phase and class
  // as they are.
  for (int i = 0; i < 100; ++i) a.UpdateTimers();
  EXPECT_EQ(a.m_bBlinkPhase, 1);
  EXPECT_EQ(a.m_bBlinkClass, 5);
  // Reduced model detail holds every flash timer.
  a.m_bBlinkPhase = 0;
  a.m_bBlinkOn = 0;
  a.m_fBlinkTimer = 3.0f;
  // The settings are global, so the value goes back to 0 right after the one step that needs it.
  // The timer holds at 3 during that step and drops to 2 in the next.
  GetGameData()->m_Settings.m_iModelDetail = 1;
  a.UpdateTimers();
  GetGameData()->m_Settings.m_iModelDetail = 0;
  EXPECT_EQ(a.m_fBlinkTimer, 3.0f);
  a.UpdateTimers();
  EXPECT_EQ(a.m_fBlinkTimer, 2.0f);
}

TEST_F(ActFrame, ATimedFlashWithItsTimerOutStillRunsItsPhasesAndEnds) {
  CActData& a = *m_pActor;
  struct Case {
    // The names differ from the actor's: bState is written to m_bBlinkPhase, and bPhase to
    // m_bBlinkOn.
    uint8_t bState, bPhase;
    float fTimer;
    uint8_t bStateAfter, bPhaseAfter, bTypeAfter;
    float fTimerAfter;
  };
  const Case cases[] = {
      {0, 0, 0.0f, 2, 2, 72, 0.0f},   // the last phase is over: the flash ends
      {0, 1, 0.0f, 0, 0, 5, 7.0f},    // the first phase is over: 7 frames of the second
      {0, 0, -3.0f, 2, 2, 72, 0.0f},  // an overdue timer ends it too
      {2, 2, 0.0f, 2, 2, 5, 0.0f},    // an ended flash stays ended
      {1, 1, 0.0f, 1, 1, 5, 0.0f},    // on until a motion change
  };
  for (const Case& c : cases) {
    a.m_bBlinkPhase = c.bState;
    a.m_bBlinkOn = c.bPhase;
    a.m_bBlinkClass = 5;
    a.m_fBlinkTimer = c.fTimer;
    a.UpdateTimers();
    // The unary plus turns the byte into an int, so a failure prints a number and not a character.
    EXPECT_EQ(a.m_bBlinkPhase, c.bStateAfter) << +c.bState << "/" << +c.bPhase;
    EXPECT_EQ(a.m_bBlinkOn, c.bPhaseAfter) << +c.bState << "/" << +c.bPhase;
    EXPECT_EQ(a.m_bBlinkClass, c.bTypeAfter) << +c.bState << "/" << +c.bPhase;
    EXPECT_EQ(a.m_fBlinkTimer, c.fTimerAfter) << +c.bState << "/" << +c.bPhase;
  }
  // The menu scenes' frame step runs the same flash step.
  a.m_bBlinkPhase = 0;
  a.m_bBlinkOn = 0;
  a.m_fBlinkTimer = 0.0f;
  // A frame step of 0 advances no time, yet a flash whose timer has run out must still end.
  a.StepMotionFrame(0.0f);
  EXPECT_EQ(a.m_bBlinkPhase, 2);
}

TEST_F(ActFrame, SlideGroundByAttributeWaterAndSteepness) {
  CActData& a = *m_pActor;
  struct S_CASE {
    uint8_t bAttribute;
    float fSlope, fGround, fWater;
    bool bSlides;
  } aCases[] = {
      {1, 0.0f, 0.0f, 50.0f, true},     // slide ground even flat and under water
      {2, 1.0f, 0.0f, 0.0f, false},     // sure-footed however steep
      {0, 1.0f, 0.0f, 10.0f, false},    // water above the ground
      {0, 0.6632251f, 0.0f, 0.0f, true},
      {0, 0.66f, 0.0f, 0.0f, false},
  };
  // The attribute decides first: 1 slides and 2 holds whatever the rest says. Otherwise water
  // above the ground prevents sliding, and only then does the angle count, with the limit above
  // 0.66 and no higher than 0.6632251 radians.
  for (const S_CASE& c : aCases) {
    a.m_bGroundAttribute = c.bAttribute;
    a.m_fSlopeAngle = c.fSlope;
    a.m_fGroundHeight = c.fGround;
    a.m_fWaterHeight = c.fWater;
    EXPECT_EQ(ActDataIsOnSlideGround(&a), c.bSlides) << int(c.bAttribute) << " " << c.fSlope;
  }
}

TEST_F(ActFrame, TurnsReachTheirTargetAndCarryTheAnchor) {
  CActData& a = *m_pActor;
  a.m_fMotionSpeed = 1.0f;
  a.m_fYaw = 3.0f;
  // The short way is 2 * pi - 6 = 0.283 radians, not the 6 radians back through zero. Spread over
  // 2 frames, the first step adds 0.142 and brings the yaw to about pi, where it may wrap.
  a.m_fTurnYawTarget = -3.0f;  // the short way across pi
  a.m_fTurnYawTime = 2.0f;
  a.m_vAnchorPos[2] = 10.0f;
  a.StepTurn();
  EXPECT_NEAR(a.m_fYaw, WrapActAngle(3.0f + (2.0f * kPi - 6.0f) / 2.0f), 1e-5f);
  EXPECT_TRUE(ActDataIsTurning(&a));
  ActDataRetimeTurns(&a, 1.0f);
  // The pitch has no turn running; giving it a time as well would start one that nobody asked for.
  EXPECT_EQ(a.m_fTurnPitchTime, 0.0f) << "only running turns are retimed";
  a.StepTurn();
  EXPECT_FALSE(ActDataIsTurning(&a));
  EXPECT_NEAR(a.m_fYaw, -3.0f, 1e-5f);
  EXPECT_EQ(a.m_fTurnYawTime, 0.0f);
  // The anchor swings about the actor's position by the same 0.283 radians, so it stays 10 away
  // while x becomes about 2.8 in size.
  EXPECT_NEAR(std::hypot(a.m_vAnchorPos[0], a.m_vAnchorPos[2]), 10.0f, 1e-4f) << "turned about the position";
  EXPECT_GT(std::fabs(a.m_vAnchorPos[0]), 0.1f);
}

// A boat crew drives its boat: the boat takes the crew's walking velocity and turns
// towards the crew's action angle; the crew rides along.
class ActFrameBoatCrew : public stage_test::StageServicesTest {
 protected:
  // The stage singletons must exist before the boats are allocated and launched; TearDown destroys
  // them in the opposite order.
  void SetUp() override {
    StageServicesTest::SetUp();
    ASSERT_NE(COpl::Create(), nullptr);
    ASSERT_NE(CStageScene::Create(), nullptr);
    ASSERT_NE(CStageBoatManager::Create(), nullptr);
    CStageScene::Get()->m_byWater = 1;
  }
  void TearDown() override {
    CStageBoatManager::Destroy();
    CStageScene::Destroy();
    COpl::Destroy();
    StageServicesTest::TearDown();
  }
  CCollTestStage m_Coll;
};

TEST_F(ActFrameBoatCrew, TheCrewDrivesItsBoatAlongItsActionAngle) {
  S_COLL_PIECE* pObject = m_Coll.AddPiece({-100, 0, -40, 1}, {100, 30, 40, 1}, 2);
  pObject->vPosition = {0.0f, 0.0f, 0.0f, 1.0f};
  m_Coll.Build(false);
  CStageBoatManager* pBoats = CStageBoatManager::Get();
  // The capacity has to be set before AllocateBoats, and the piece registered before LaunchBoat
  // can put a boat in the water.
  pBoats->m_nBoatCapacity = 1;
  ASSERT_TRUE(pBoats->AllocateBoats());
  pBoats->RegisterBoat(pObject);
  uint32_t i = 0;
  ASSERT_TRUE(pBoats->LaunchBoat({0.0f, 0.0f, 0.0f, 1.0f}, {}, &i));

  CUnitMotionData unit;
  unit.m_aMotionRows[1].adwFlags[0] = 1u << 11;
  CActData crew;
  crew.SetOps(GetActKindOps(kActKindOfficer));
  crew.Activate();
  crew.m_nActKind = 0;
  crew.m_pUnitData = &unit;
  crew.m_nMotion = 1;
  // The crew names its boat twice, by plain index and by a carrier reference that also holds the
  // carrier's kind. Both have to mean the boat just launched.
  crew.m_bBoatIndex = static_cast<uint8_t>(i);
  crew.m_bShipSlot = MakeCarrierRef(kCarrierKindBoat, static_cast<uint8_t>(i));
  // The boat follows this angle and not the crew's yaw, which the test leaves alone. A quarter
  // turn sends it along +x by one step of speed A.
  crew.m_fActionAngle = kPi / 2.0f;
  crew.SetPosition(0.0f, 30.0f, 0.0f, 1.0f);
  crew.Move();
  S_VECTOR4 vBoat{};
  S_VECTOR4 vAngles{};
  ASSERT_TRUE(pBoats->GetBoatFrame(i, &vBoat, &vAngles));
  EXPECT_NEAR(vBoat.x, crew.GetSpeedA(), 1e-3f);
  EXPECT_NEAR(vBoat.z, 0.0f, 1e-3f);
  EXPECT_NEAR(vAngles.y, kPi / 2.0f, 1e-3f);
  // Without a walking row the boat only turns to the angle it already faces.
  crew.m_nMotion = 2;
  crew.Move();
  ASSERT_TRUE(pBoats->GetBoatFrame(i, &vBoat, &vAngles));
  EXPECT_NEAR(vBoat.x, crew.GetSpeedA(), 1e-3f);
  // Takes the crew off the boat before the local actor and the stage behind it are torn down.
  crew.m_bShipSlot = kShipSlotNone;
}

}  // namespace

// Move places the actor by its motion's root travel: a writer-made motion whose root
// runs from the origin to (60, 30, 120) over 120 frames.
class ActFrameRootTravel : public ActFrame {
 protected:
  void SetUp() override {
    ActFrame::SetUp();
    ASSERT_TRUE(m_Motions.Create());
    tools::A1gTrack root;
    root.dwKind = zeb2::kMotionTrackQuatPos;
    root.dwBone = 1;
    // A track of this kind holds seven curves in fixed order: four for the rotation and three for
    // the position. The values 0, 0, 0, 1 are the rotation that turns nothing, so only the travel
    // remains.
    for (float f : {0.0f, 0.0f, 0.0f, 1.0f}) root.aCurves.push_back(tools::A1gConstantCurve(f, 2.0f));
    root.aCurves.push_back(tools::A1gLinearCurve(0.0f, 60.0f, 2.0f));
    root.aCurves.push_back(tools::A1gLinearCurve(0.0f, 30.0f, 2.0f));
    root.aCurves.push_back(tools::A1gLinearCurve(0.0f, 120.0f, 2.0f));
    m_pMotion = Load({root});
    ASSERT_NE(m_pMotion, nullptr);
    // A mount's gait: the saddle (node 11) turned a quarter about the vertical.
    tools::A1gTrack saddle;
    saddle.dwKind = zeb2::kMotionTrackQuatPos;
    saddle.dwBone = 11;
    // A rotation of this form stores the sine and cosine of half its angle, so a quarter turn
    // needs an eighth of a circle here.
    const float fHalf = kPi / 4.0f;
    for (float f : {0.0f, std::sin(fHalf), 0.0f, std::cos(fHalf), 0.0f, 0.0f, 0.0f}) {
      saddle.aCurves.push_back(tools::A1gConstantCurve(f, 2.0f));
    }
    m_pGait = Load({root, saddle});
    ASSERT_NE(m_pGait, nullptr);
  }
  zeb2::CMotionData* Load(const std::vector<tools::A1gTrack>& tracks) { return m_Motions.Load(tracks, 2.0f); }
  // The motions belong to the host, so the actor's pointer is cleared before the host releases
  // them and the actor goes.
  void TearDown() override {
    m_pActor->m_pMotionData = nullptr;
    m_Motions.Release();
    ActFrame::TearDown();
  }

  actor_test::CMotionSceneHost m_Motions;
  zeb2::CMotionData* m_pMotion = nullptr;
  zeb2::CMotionData* m_pGait = nullptr;
};

TEST_F(ActFrameRootTravel, ThePositionIsTheRootTravelTurnedByTheYawFromTheAnchor) {
  CActData& a = *m_pActor;
  a.m_pMotionData = m_pMotion;
  a.m_nMotion = 1;
  // Frame 60 of 120 puts the root at (30, 15, 60). Turned by a quarter, x takes the old z and z
  // the negated old x, so the actor stands at 1000 + 60 and -30.
  a.m_fMotionFrame = 60.0f;
  a.m_fYaw = kPi / 2.0f;
  a.m_fGroundHeight = 40.0f;
  a.m_vAnchorPos[0] = 1000.0f;
  a.Move();
  // Half way: (30, y, 60) on the ground plane, turned a quarter: (60, -30).
  EXPECT_NEAR(a.m_vPos[0], 1060.0f, 1e-2f);
  EXPECT_NEAR(a.m_vPos[1], 40.0f, 1e-2f) << "the root's height is not travel on the ground";
  EXPECT_NEAR(a.m_vPos[2], -30.0f, 1e-2f);
  EXPECT_EQ(a.m_vAnchorPos[0], 1000.0f) << "the anchor stays";
  EXPECT_EQ(a.m_vMovedPos[0], a.m_vPos[0]);

  // While blending the real frame counts; a ground-free row adds the root height.
  SetRowBitA(1, 16);
  // A negative motion frame means the motion is still blending in, so the travel is read at the
  // real frame 30: a quarter of the way, (15, 7.5, 30).
  a.m_fMotionFrame = -3.0f;
  a.m_fRealFrame = 30.0f;
  a.m_fYaw = 0.0f;
  // Kept apart from the ground height of 40, so the result of 100 + 7.5 shows that a ground-free
  // row rises from the anchor and not from the ground.
  a.m_vAnchorPos[1] = 100.0f;
  a.Move();
  EXPECT_NEAR(a.m_vPos[0], 1015.0f, 1e-2f);
  EXPECT_NEAR(a.m_vPos[1], 107.5f, 1e-2f);
  EXPECT_NEAR(a.m_vPos[2], 30.0f, 1e-2f);

  // Without a motion the actor stands at its anchor.
  a.m_pMotionData = nullptr;
  a.Move();
  EXPECT_EQ(a.m_vPos[0], 1000.0f);
  EXPECT_EQ(a.m_vPos[2], 0.0f);
}

TEST_F(ActFrameRootTravel, ARiderTakesTheSaddleTurnOfTheMountsGait) {
  CActData& a = *m_pActor;
  CActHorse horse;
  horse.Activate();
  horse.m_pUnitData = m_pUnit.get();
  horse.m_nMotion = 2;
  horse.m_fYaw = 0.5f;
  horse.m_pMotionData = m_pGait;
  a.m_pMount = &horse;
  a.m_nMotion = 66;
  // The result is 0.5 + pi = 3.64, which wraps to about -2.64; without the wrap the yaw would
  // leave the range from -pi to pi.
  a.Move();
  // The saddle's x axis turned a quarter points along -z: a heading of pi on top of
  // the mount's yaw, wrapped.
  EXPECT_NEAR(a.m_fYaw, 0.5f + kPi - 2.0f * kPi, 1e-4f);
  // A mount whose motion does not drive the saddle: the x axis heads a quarter round.
  horse.m_pMotionData = m_pMotion;
  // With no track for node 11, the saddle's x axis stays unturned and points along +x. That is a
  // heading of pi / 2, so the rider's yaw becomes 0.5 + 1.571 = 2.071.
  a.Move();
  EXPECT_NEAR(a.m_fYaw, 0.5f + kPi / 2.0f, 1e-4f);
  // The local horse ends here while the fixture's actor lives on, so the link to it has to be cut.
  a.m_pMount = nullptr;
}
