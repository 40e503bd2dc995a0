/*
 * Puts one officer into the actions for leaving water or a gimmick cell, roaming, wandering,
 * veering, walking on and avoiding players, and checks what each think does with it. Enter starts
 * an action, Execute runs one think, and the outcome is read from the wanted facing, the flag
 * bits, Done and the Decide functions. The fixture lays out a small map of area cells, nodes and
 * links, which the tests alter between thinks to steer the outcome. The route search pointer and
 * the game stage are globals, so TearDown puts them back.
 */
#include "ai/errands/ground_escapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "ai/driver/officer_commands.h"
#include "ai/route/ai_geometry.h"
#include "ai/route/route_search.h"
#include "battle/core/game_mode_state.h"
#include "tests/ai/driver/officer_moves_fixture.h"

namespace {

using officer_moves_test::OfficerMovesTest;
namespace moves = officer_moves_test;
using officer_action_test::Bit;

constexpr uint32_t kEscId = 11;
constexpr float kEscDeg = zeb2::kPi / 180.0f;

// Cells 28-32 x 28-32 are node 3 (the officer's, centre 30500); cells 38-42 on the same
// rows node 4 (centre 40500, straight along +x); node 5 a status-5 goal elsewhere.
class GroundEscapesTest : public OfficerMovesTest {
 protected:
  // Headings run from +z toward +x: a goal straight along +z is 0 and one along +x is pi/2. Nodes
  // 4 and 5 lie on those two axes from the officer, so the wanted facing alone tells which one it
  // heads for.
  void SetUp() override {
    OfficerMovesTest::SetUp();
    // A fatal assertion in the base SetUp leaves only that function, so without this check the
    // lines below would go on with a fixture that is not ready.
    if (HasFatalFailure()) return;
    UseMoverFakes();
    AreaCells(28, 32, 28, 32, 3);
    AreaCells(38, 42, 28, 32, 4);
    AreaNode(3, 3, 30500.0f, 30500.0f);
    AreaNode(4, 0, 40500.0f, 30500.0f);
    AreaNode(5, 5, 30500.0f, 60500.0f);
    Activate(kEscId, 0, 10, 30500.0f, 0.0f, 30500.0f);
    Record(kEscId).m_nAreaId = 3;
  }
  void TearDown() override {
    // m_Search is a member of the fixture and dies with it, so the global must let go of it here.
    g_pRouteSearch = nullptr;
    GetGameModeState().m_nStage = m_nSavedStage;
    OfficerMovesTest::TearDown();
  }
  // A wish of a full turn, kTwoPi, means that no heading is wanted; real headings stay within half
  // a turn either way.
  float Wish() { return Record(kEscId).m_fWantFacing; }

  CRouteSearch m_Search;
  // Read while the fixture is constructed, before SetUp or a test can change the stage.
  int32_t m_nSavedStage = GetGameModeState().m_nStage;
};

TEST_F(GroundEscapesTest, LeavingWaterHeadsForTheNodeBehindAStatus5GoalsOpenLink) {
  S_UNIT_AI& unit = UnitAi(kEscId);
  unit.m_byMoveGoalNode = 5;
  unit.m_vMoveGoal[0] = 30500.0f;
  unit.m_vMoveGoal[2] = 60500.0f;
  AreaLink(5, 0, 3, 1, 2);  // flag 1: not taken
  // From the officer, node 4 is 10000 along +x and 0 along z, which gives pi/2. The goal is 0
  // along x and 30000 along +z, which would give 0.
  AreaLink(5, 1, 4, 2, 2);
  Enter(kEscId, ACT_LEAVE_WATER_AREA);
  Execute(kEscId);
  EXPECT_FALSE(Done(kEscId));
  EXPECT_NEAR(Wish(), zeb2::kPi / 2.0f, 1e-4f) << "toward node 4 along +x, not the goal along +z";

  // A plain goal is walked to itself.
  AreaNode(5, 0, 30500.0f, 60500.0f);
  // The links of node 5 are still there; with status 0 they no longer matter, and the heading
  // falls back to the goal's own position.
  Execute(kEscId);
  EXPECT_NEAR(Wish(), 0.0f, 1e-4f);

  // Out of the water (and not stunned): done at once.
  AreaNode(3, 0, 30500.0f, 30500.0f);
  Execute(kEscId);
  EXPECT_TRUE(Done(kEscId));
  EXPECT_EQ(DecideLeaveWaterArea(Record(kEscId)), ACT_IDLE);
}

TEST_F(GroundEscapesTest, OnStage12AnUnreachableDryNodeLeavesTheOfficerStandingWithBit25) {
  UnitAi(kEscId).m_byMoveGoalNode = 4;
  UnitAi(kEscId).m_vMoveGoal[0] = 40500.0f;
  UnitAi(kEscId).m_vMoveGoal[2] = 30500.0f;
  // Marks node 4 unreached in each row of node 3's route table, so the result does not hang on
  // which row is read.
  for (auto& row : m_pState->m_AreaNode[3].m_wRoute) row[4] = kRouteUnreached;
  // An unreached entry counts only once the row for its target is marked done; the end of this
  // test clears the mark and expects the officer not to stand.
  m_Search.m_byAllDone[4] = 1;
  g_pRouteSearch = &m_Search;
  struct {
    int32_t m_nStage;
    bool m_bStands;
  } const kCases[] = {{12, true}, {2, false}};
  for (const auto& c : kCases) {
    GetGameModeState().m_nStage = c.m_nStage;
    Enter(kEscId, ACT_LEAVE_WATER_AREA);
    // The stage 12 pass leaves bit 25 set. Cleared here, the bit read after Execute comes from
    // this think.
    Record(kEscId).m_dwFlags &= ~Bit(25);
    Execute(kEscId);
    EXPECT_FALSE(Done(kEscId)) << "stage " << c.m_nStage;
    EXPECT_EQ(Flag(kEscId, 25), c.m_bStands) << "stage " << c.m_nStage;
    EXPECT_NEAR(Wish(), c.m_bStands ? zeb2::kTwoPi : zeb2::kPi / 2.0f, 1e-4f) << "stage " << c.m_nStage;
  }
  // The row not yet built: the way is assumed open.
  m_Search.m_byAllDone[4] = 0;
  GetGameModeState().m_nStage = 12;
  Record(kEscId).m_dwFlags &= ~Bit(25);
  Execute(kEscId);
  EXPECT_FALSE(Flag(kEscId, 25));
}

TEST_F(GroundEscapesTest, LeavingAGimmickCellEndsAtOnceInAStatus5AreaOrOffGimmickGround) {
  for (const int32_t nStatus : {5, 0}) {
    AreaNode(3, nStatus, 30500.0f, 30500.0f);
    // Entering again gives the second status a fresh action, so its Done does not come from the
    // first pass.
    Enter(kEscId, ACT_LEAVE_GIMMICK_CELL);
    Execute(kEscId);
    EXPECT_TRUE(Done(kEscId)) << "status " << nStatus;
  }
}

TEST_F(GroundEscapesTest, RoamWaterOfAnotherRoleStandsUntilTheFirstThinkAfter300Frames) {
  Record(kEscId).m_nRole = 2;
  Enter(kEscId, ACT_ROAM_WATER);
  const uint32_t dwStart = m_dwFrame;
  for (;;) {
    Execute(kEscId);
    if (Done(kEscId)) break;
    EXPECT_EQ(Buttons(kEscId), 0u);
    EXPECT_EQ(Wish(), zeb2::kTwoPi);
    Advance(24);
  }
  // Thinks come 24 frames apart: the one at 288 is still inside the 300 frames, the next at 312 is
  // the first past them.
  EXPECT_EQ(m_dwFrame - dwStart, 312u);
  EXPECT_EQ(DecideRoamWater(Record(kEscId)), ACT_IDLE);
  // An active opponent ends the roam too.
  Enter(kEscId, ACT_ROAM_WATER);
  Activate(50, 1, 10, 31000.0f, 0.0f, 30500.0f);
  Record(kEscId).m_pLinked = &Record(50);
  EXPECT_EQ(DecideRoamWater(Record(kEscId)), ACT_IDLE);
}

TEST_F(GroundEscapesTest, WanderProbesItsOwnPositionWithoutAWishAndTurnsBackInArea0) {
  m_dwFrame = 60 * 7;
  Record(kEscId).m_fFacing = 1.0f;
  Enter(kEscId, ACT_WANDER);
  Execute(kEscId);
  EXPECT_EQ(Record(kEscId).m_nActionParam, 107);
  // 107 % 13 is 3, plus 6 is 9, times 10 gives a timer of 90 frames.
  EXPECT_EQ(Record(kEscId).m_dwActionTimer, (107u % 13u + 6u) * 10u);
  EXPECT_NEAR(Wish(), 1.0f, 1e-5f) << "the first step walks the own facing";
  EXPECT_EQ(DecideWander(Record(kEscId)), ACT_WANDER);

  // No wish: the probe is the own position, here in area 0: heading 0.
  AreaCells(28, 32, 28, 32, 0);
  Record(kEscId).m_fWantFacing = zeb2::kTwoPi;
  Execute(kEscId);
  EXPECT_NEAR(Wish(), 0.0f, 1e-5f);
  // A wish of +1 probes 250 toward +x; area 0 there turns the ride back.
  AreaCells(28, 32, 28, 32, 3);
  AreaCells(30, 30, 30, 30, 3);
  Place(kEscId, 30900.0f, 0.0f, 30500.0f, 1.0f);  // +250 lies in cell 31, still node 3
  // Cells are 1000 wide. Heading 1 moves the probe by about 210 in x and 135 in z, to 31110 and
  // 30635, which is cell 31, 30. The officer's own cell 30, 30 stays node 3, so only the probed
  // cell can cause the turn.
  AreaCells(31, 31, 30, 30, 0);
  Record(kEscId).m_fWantFacing = 1.0f;
  Execute(kEscId);
  // Turning back flips the sign of the wish. Half a turn from 1 would be about -2.14 instead.
  EXPECT_NEAR(Wish(), -1.0f, 1e-5f);
  // On ground, the ride goes on along the wish.
  AreaCells(31, 31, 30, 30, 3);
  Record(kEscId).m_fWantFacing = 1.0f;
  Execute(kEscId);
  EXPECT_NEAR(Wish(), 1.0f, 1e-5f);
}

TEST_F(GroundEscapesTest, VeerTurnsBetween90And134Degrees) {
  Record(kEscId).m_fFacing = 0.5f;
  // Starts above any wrapped turn, which is at most pi, so the first seed replaces it.
  float fLeast = 10.0f;
  float fMost = 0.0f;
  bool bLeft = false;
  bool bRight = false;
  // Both ends of the range are checked to 1e-4 radians, far less than a degree, so the seeds must
  // be enough to draw 90 and 134 themselves. Fewer seeds could miss an end.
  for (uint32_t dwSeed = 1; dwSeed <= 300; ++dwSeed) {
    SetRandomSeed(dwSeed * 7919u);
    Enter(kEscId, ACT_VEER);
    // Set beforehand so that finding it clear shows the veer dropped it.
    Record(kEscId).m_dwFlags |= Bit(6);
    Execute(kEscId);
    EXPECT_FALSE(Flag(kEscId, 6));
    ASSERT_TRUE(Flag(kEscId, 12));
    const float fTurn = WrapAngleDelta(Wish(), 0.5f);
    fLeast = std::min(fLeast, std::fabs(fTurn));
    fMost = std::max(fMost, std::fabs(fTurn));
    bLeft = bLeft || fTurn < 0.0f;
    bRight = bRight || fTurn > 0.0f;
  }
  EXPECT_NEAR(fLeast, 90.0f * kEscDeg, 1e-4f);
  EXPECT_NEAR(fMost, 134.0f * kEscDeg, 1e-4f);
  EXPECT_TRUE(bLeft && bRight);
  // Later thinks walk the facing; after 60 frames the veer ends.
  Execute(kEscId);
  EXPECT_NEAR(Wish(), 0.5f, 1e-5f);
  Advance(61);
  Execute(kEscId);
  EXPECT_TRUE(Done(kEscId));
}

TEST_F(GroundEscapesTest, WalkOnWalksTheWishOnFootAndEndsAtOnceForARider) {
  Record(kEscId).m_fWantFacing = -2.0f;
  Record(kEscId).m_dwFlags |= Bit(5);
  Enter(kEscId, ACT_WALK_ON);
  Execute(kEscId);
  EXPECT_FALSE(Done(kEscId));
  EXPECT_FALSE(Flag(kEscId, 5));
  EXPECT_NEAR(Wish(), -2.0f, 1e-5f);
  // The action entered on foot is kept, so the change of motion alone ends it at the next think.
  Motion(kEscId, moves::kMotionRiding);
  Execute(kEscId);
  EXPECT_TRUE(Done(kEscId));
}

TEST_F(GroundEscapesTest, AvoidPlayersWithoutAPlayerWalksARandomHeadingInsideItsRetreat) {
  // One node covers a wide block around the officer, so a random heading does not soon lead out of
  // it.
  AreaCells(20, 40, 20, 40, 3);
  AreaNode(3, 1, 30500.0f, 30500.0f);
  // The first draw is the heading: 270 degrees is -pi/2, wrapped.
  SetRandomSeed(officer_action_test::SeedDrawing(270));
  Enter(kEscId, ACT_AVOID_PLAYERS);
  Execute(kEscId);
  EXPECT_NEAR(Wish(), -zeb2::kPi / 2.0f, 1e-4f);
  EXPECT_EQ(Record(kEscId).m_dwActionTimer, 120u);
  EXPECT_FALSE(Done(kEscId)) << "never done by itself";
  // While the pace runs, the walk goes on untouched.
  const uint32_t dwSeed = GetRandomSeed();
  // 60 of the timer's 120 frames. An unchanged seed shows that no new heading was drawn.
  Advance(60);
  Execute(kEscId);
  EXPECT_EQ(GetRandomSeed(), dwSeed);
}

TEST_F(GroundEscapesTest, RandomHeadingsAreWholeDegreesWrappedIntoTheHalfTurn) {
  // 180 and 181 lie on either side of the wrap: 180 stays +pi, 181 becomes -179 degrees.
  for (const uint32_t dwDegrees : {0u, 90u, 180u, 181u, 359u}) {
    SetRandomSeed(officer_action_test::SeedDrawing(dwDegrees));
    const float fHeading = DrawRandomHeading();
    const float fExpected = dwDegrees > 180 ? (static_cast<float>(dwDegrees) - 360.0f) * kEscDeg
                                            : static_cast<float>(dwDegrees) * kEscDeg;
    EXPECT_NEAR(fHeading, fExpected, 1e-5f) << dwDegrees;
    EXPECT_LE(fHeading, zeb2::kPi);
    EXPECT_GT(fHeading, -zeb2::kPi);
  }
}

}  // namespace
