/*
 * Runs an officer through the steps of going to a spot, drawing a number, queueing and using the
 * spot, plus two actions driven by its current motion and one that approaches an opponent. The
 * fixture stores one spot under the same key in two tables: the plain draws work on the m_A entry,
 * the water draw on the m_B entry. Tests set position, motion and number ranges, call Enter to
 * begin an action, then Execute for one think at a time. A number taken in one think stays in
 * m_nActionParam, and the next think ends the step.
 */
#include "ai/errands/spot_actions.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "ai/driver/officer_commands.h"
#include "ai/world/world_tables.h"
#include "tests/ai/driver/officer_moves_fixture.h"

namespace {

using officer_moves_test::OfficerMovesTest;
namespace moves = officer_moves_test;
using officer_action_test::Bit;

constexpr uint32_t kSpotId = 21;
constexpr int32_t kSpotRangedKind = 3;
constexpr int32_t kSpotCloseKind = 10;
constexpr float kSpotX = 50500.0f;
constexpr float kSpotZ = 50500.0f;
// Comes to 5050. The officer's target slot 0 and both spot entries must carry this same value,
// since the key is what ties the officer to its spot.
constexpr int32_t kSpotKey = 50 * 100 + 50;
constexpr uint8_t kSpotNode = 6;

// One spot at (50500, 50500) facing 0, so its approach point lies 800 toward +z; the
// ground around it is node 6.
class SpotActionsTest : public OfficerMovesTest {
 protected:
  void SetUp() override {
    OfficerMovesTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so this check keeps the
    // lines below from using a half-built world.
    if (HasFatalFailure()) return;
    UseMoverFakes();
    AreaCells(45, 55, 45, 55, kSpotNode);
    AreaNode(kSpotNode, 0, kSpotX, kSpotZ);
    // Starts 400 in front of the spot and facing it, outside the 200 within which an approaching
    // officer walks away instead of drawing.
    Activate(kSpotId, 0, kSpotRangedKind, kSpotX, 0.0f, kSpotZ + 400.0f, zeb2::kPi);
    Record(kSpotId).m_nAreaId = kSpotNode;
    Record(kSpotId).m_nTarget[0] = kSpotKey;
    // -1 means no number has been taken yet.
    Record(kSpotId).m_nActionParam = -1;
    // A nonzero frame lets tests tell a fresh m_dwLastTouch stamp from one left at 0.
    m_dwFrame = 1000;
    Spot(m_pRecords->spots.m_A[2]);
    Spot(m_pRecords->spots.m_B[3]);
  }
  static void Spot(S_BATTLE_SPOT& spot) {
    spot.m_vPos[0] = kSpotX;
    spot.m_vPos[2] = kSpotZ;
    spot.m_fFacing = 0.0f;
    spot.m_nKey = kSpotKey;
    spot.m_byNode = kSpotNode;
  }
  S_BATTLE_SPOT& SpotA() { return m_pRecords->spots.m_A[2]; }
  S_BATTLE_SPOT& SpotB() { return m_pRecords->spots.m_B[3]; }
  int32_t Param() { return Record(kSpotId).m_nActionParam; }
  float Wish() { return Record(kSpotId).m_fWantFacing; }
};

TEST_F(SpotActionsTest, AnApproachingOfficerInFrontWithin200WalksAwayBeforeDrawing) {
  Place(kSpotId, kSpotX, 0.0f, kSpotZ + 150.0f, zeb2::kPi);
  // Places are on offer here, so the missing draw below comes from standing too close (150) and
  // not from an empty range.
  SpotA().m_dwFirstPlaces = 5;
  SpotA().m_nFirstNumber = 50;
  Enter(kSpotId, ACT_SPOT_APPROACH);
  const uint32_t dwSeed = GetRandomSeed();
  Execute(kSpotId);
  EXPECT_NEAR(Wish(), 0.0f, 1e-4f) << "away from the spot, toward its approach point";
  EXPECT_EQ(Param(), -1);
  EXPECT_EQ(SpotA().m_nFirstNumber, 50);
  EXPECT_EQ(GetRandomSeed(), dwSeed) << "no draw";
  EXPECT_FALSE(Done(kSpotId));
}

TEST_F(SpotActionsTest, AnEmptyFirstRangeKeepsTheOfficerApproachingUntilANumberComes) {
  Enter(kSpotId, ACT_SPOT_APPROACH);
  for (int i = 0; i < 3; ++i) {
    Execute(kSpotId);
    EXPECT_EQ(Param(), -1);
    EXPECT_FALSE(Done(kSpotId));
    EXPECT_EQ(SpotA().m_dwLastTouch, m_dwFrame) << "every draw touches the spot";
    Advance(12);
  }
  // The battle world offers the places 50..54: the officer takes 50, then moves on.
  SpotA().m_dwFirstPlaces = 5;
  SpotA().m_nFirstNumber = 50;
  Execute(kSpotId);
  EXPECT_EQ(Param(), 50);
  EXPECT_EQ(SpotA().m_nFirstNumber, 51);
  EXPECT_FALSE(Done(kSpotId));
  // The think that takes the number does not finish the step; the next one finds the number held
  // and ends it.
  Execute(kSpotId);
  EXPECT_TRUE(Done(kSpotId));
}

// Both ranges stay empty, so a number can only come from a skip: 50 when approaching, 60 when
// queueing. One in five of 200 thinks is about 40, and the bounds 25 and 60 leave room for chance
// around that.
TEST_F(SpotActionsTest, ACloseCombatOfficerSkipsTheRangesAboutOneThinkInFive) {
  SetKind(kSpotId, kSpotCloseKind);
  SetRandomSeed(4242);
  struct {
    int32_t m_nAction;
    int32_t m_nSkipNumber;
  } const kCases[] = {{ACT_SPOT_APPROACH, 50}, {ACT_SPOT_QUEUE, 60}};
  for (const auto& c : kCases) {
    // The queue step draws only near the approach point.
    Place(kSpotId, kSpotX, 0.0f, c.m_nAction == ACT_SPOT_QUEUE ? kSpotZ + 800.0f : kSpotZ + 400.0f, zeb2::kPi);
    int nSkips = 0;
    for (int i = 0; i < 200; ++i) {
      Enter(kSpotId, c.m_nAction);
      // Clears the number a previous skip may have left, so each pass counts only its own result.
      Record(kSpotId).m_nActionParam = -1;
      SpotA().m_dwLastTouch = 0;
      Execute(kSpotId);
      if (Param() == c.m_nSkipNumber) {
        ++nSkips;
        EXPECT_EQ(SpotA().m_dwLastTouch, m_dwFrame);
      } else {
        EXPECT_EQ(Param(), -1) << "both ranges empty";
      }
    }
    EXPECT_GE(nSkips, 25) << c.m_nAction;
    EXPECT_LE(nSkips, 60) << c.m_nAction;
  }
  // Other kinds never skip.
  SetKind(kSpotId, kSpotRangedKind);
  // The officer still stands at the approach point from the queue case, so distance is not what
  // keeps it from a number.
  for (int i = 0; i < 50; ++i) {
    Enter(kSpotId, ACT_SPOT_QUEUE);
    Execute(kSpotId);
    EXPECT_EQ(Param(), -1);
  }
}

TEST_F(SpotActionsTest, TheQueueTakesFromTheSecondRangeNearTheApproachPointOnly) {
  SpotA().m_dwSecondPlaces = 1;
  SpotA().m_nSecondNumber = 60;
  Enter(kSpotId, ACT_SPOT_QUEUE);
  // Level with the approach point but 2000 to the side, so the open place must be left alone. The
  // later position is only 100 past that point.
  Place(kSpotId, kSpotX + 2000.0f, 0.0f, kSpotZ + 800.0f, 0.0f);
  Execute(kSpotId);
  EXPECT_EQ(Param(), -1) << "still walking to the queue";
  Place(kSpotId, kSpotX, 0.0f, kSpotZ + 900.0f, zeb2::kPi);
  Execute(kSpotId);
  EXPECT_EQ(Param(), 60);
  Execute(kSpotId);
  EXPECT_TRUE(Done(kSpotId));
}

TEST_F(SpotActionsTest, ARidingCloseCombatOfficerAtAWaterSpotDismountsFirst) {
  AreaNode(kSpotNode, 3, kSpotX, kSpotZ);
  SetKind(kSpotId, kSpotCloseKind);
  Motion(kSpotId, moves::kMotionRiding);
  Record(kSpotId).m_dwFlags |= Bit(25);
  Enter(kSpotId, ACT_WATER_SPOT_APPROACH);
  Execute(kSpotId);
  EXPECT_TRUE(Done(kSpotId));
  EXPECT_FALSE(Flag(kSpotId, 25));
  EXPECT_EQ(Record(kSpotId).m_nNextAction, 13);
  EXPECT_EQ(DecideWaterSpotApproach(Record(kSpotId)), 13);
  // On foot the same officer draws its number.
  Motion(kSpotId, moves::kMotionPlain);
  SpotB().m_dwFirstPlaces = 1;
  SpotB().m_nFirstNumber = 52;
  Enter(kSpotId, ACT_WATER_SPOT_APPROACH);
  // A close combat officer may skip the range by chance, so the seed is set right before the think
  // that must take 52 from the range.
  SetRandomSeed(officer_action_test::SeedDrawing(99));
  Execute(kSpotId);
  EXPECT_EQ(Param(), 52);
}

// Thinks come 12 frames apart, so the ages tested are multiples of 12. The plain use still runs at
// age 180 and ends at 192; the water use still runs at 540 and ends at 552.
TEST_F(SpotActionsTest, UseEndsAfter180FramesAnd540AtWater) {
  AreaNode(kSpotNode, 3, kSpotX, kSpotZ);
  Place(kSpotId, kSpotX + 3000.0f, 0.0f, kSpotZ, 0.0f);  // never gets there
  struct {
    int32_t m_nAction;
    uint32_t m_dwLastRunning;
  } const kCases[] = {{ACT_SPOT_USE, 180}, {ACT_WATER_SPOT_USE, 540}};
  for (const auto& c : kCases) {
    Enter(kSpotId, c.m_nAction);
    const uint32_t dwStart = m_dwFrame;
    uint32_t dwLastRunning = 0;
    for (;;) {
      Execute(kSpotId);
      if (Done(kSpotId)) break;
      dwLastRunning = m_dwFrame - dwStart;
      Advance(12);
    }
    EXPECT_EQ(dwLastRunning, c.m_dwLastRunning) << c.m_nAction;
  }
}

TEST_F(SpotActionsTest, UseOnTheSpotPressesButton2FacingItAndEndsWhenTheStageActionBegins) {
  Place(kSpotId, kSpotX, 0.0f, kSpotZ + 100.0f, zeb2::kPi);
  Enter(kSpotId, ACT_SPOT_USE);
  Execute(kSpotId);
  EXPECT_EQ(Buttons(kSpotId), kOfficerButton2);
  EXPECT_TRUE(Flag(kSpotId, 12));
  // Pushed off the spot after standing on it: over.
  Place(kSpotId, kSpotX, 0.0f, kSpotZ + 300.0f, zeb2::kPi);
  Execute(kSpotId);
  EXPECT_TRUE(Done(kSpotId));
  // The stage action's motion (row flag 16) ends the step.
  Place(kSpotId, kSpotX, 0.0f, kSpotZ + 100.0f, zeb2::kPi);
  Enter(kSpotId, ACT_SPOT_USE);
  Motion(kSpotId, moves::kMotionFlag16);
  Execute(kSpotId);
  EXPECT_TRUE(Done(kSpotId));
}

TEST_F(SpotActionsTest, ExecutionsFinishWhenTheirSpotIsGone) {
  for (const int32_t nAction : {ACT_SPOT_APPROACH, ACT_SPOT_QUEUE_OPPONENT, ACT_SPOT_USE, ACT_WATER_SPOT_QUEUE}) {
    for (const bool bFreed : {false, true}) {
      Enter(kSpotId, nAction);
      if (bFreed) {
        // A node equal to kAreaNodeCount marks the entry as freed. Both tables are changed because
        // the action list mixes plain and water steps, and both are restored before the next pass.
        SpotA().m_byNode = kAreaNodeCount;
        SpotB().m_byNode = kAreaNodeCount;
      } else {
        Record(kSpotId).m_nTarget[0] = kOfficerAiNoTarget;
      }
      Execute(kSpotId);
      EXPECT_TRUE(Done(kSpotId)) << nAction;
      EXPECT_EQ(Buttons(kSpotId), 0u);
      Record(kSpotId).m_nTarget[0] = kSpotKey;
      SpotA().m_byNode = kSpotNode;
      SpotB().m_byNode = kSpotNode;
    }
  }
}

TEST_F(SpotActionsTest, MotionPressB2WaitsSixtyFramesAndPush135PushesWhileFlagged) {
  Motion(kSpotId, moves::kMotionFlag56);
  Enter(kSpotId, ACT_MOTION_PRESS_B2);
  const uint32_t dwStart = m_dwFrame;
  while (m_dwFrame - dwStart < 60) {
    Execute(kSpotId);
    EXPECT_EQ(Buttons(kSpotId), 0u) << "age " << m_dwFrame - dwStart;
    EXPECT_FALSE(Done(kSpotId));
    // Single-frame steps pin the limit exactly: no button at ages 0 to 59, then the press at 60.
    Advance(1);
  }
  Execute(kSpotId);
  EXPECT_EQ(Buttons(kSpotId), kOfficerButton2);
  Motion(kSpotId, moves::kMotionPlain);
  Execute(kSpotId);
  EXPECT_TRUE(Done(kSpotId));

  Motion(kSpotId, moves::kMotionFlag16);
  Enter(kSpotId, ACT_MOTION_PUSH_135);
  Execute(kSpotId);
  // 135 degrees in radians, three quarters of pi.
  EXPECT_NEAR(Wish(), 2.3561945f, 1e-6f);
  EXPECT_TRUE(Flag(kSpotId, 9));
  EXPECT_FALSE(Done(kSpotId));
  Motion(kSpotId, moves::kMotionPlain);
  Execute(kSpotId);
  EXPECT_TRUE(Done(kSpotId));
}

TEST_F(SpotActionsTest, ASpecialOrRidingOfficerHoldsBackFromItsOpponent) {
  Motion(kSpotId, moves::kMotionRiding);
  Enter(kSpotId, ACT_SPOT_APPROACH_OPPONENT);
  Execute(kSpotId);
  EXPECT_TRUE(Done(kSpotId)) << "no opponent";
  // The opponent shares the officer's z and lies 5000 toward +x. Facing 0 is +z, so turning toward
  // it means pi / 2.
  Activate(60, 1, kSpotRangedKind, kSpotX + 5000.0f, 0.0f, kSpotZ + 400.0f);
  Record(kSpotId).m_pLinked = &Record(60);
  Enter(kSpotId, ACT_SPOT_APPROACH_OPPONENT);
  Execute(kSpotId);
  EXPECT_FALSE(Done(kSpotId));
  EXPECT_NEAR(Wish(), zeb2::kPi / 2.0f, 1e-4f) << "far away: turns toward it";
}

}  // namespace
