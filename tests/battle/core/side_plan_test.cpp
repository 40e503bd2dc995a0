/*
 * Checks how a side plan is filled from a siege object, queried, handed to an attacker and saved.
 * Most tests give a CBattleStageDouble some numbered siege parts, run side-plan functions, then
 * compare the plan's fields, the parts themselves or the double's m_aSiegeCalls log, in which
 * order counts. The plan's m_nSide picks the siege object: sides 0, 1 and 2 go with objects 32, 33
 * and 34. The stage number in the shared game mode state picks the rectangle, so a test sets it
 * before calling SetUpSidePlan.
 */
#include "battle/core/side_plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "tests/battle/core/battle_block_fixture.h"
#include "engine/system/math_values.h"
#include "tests/battle/services/battle_stage_double.h"

namespace {
// A namespace of its own: its file-local names are also its unity batch neighbours'.
namespace side_plan_test {

using Calls = std::vector<std::string>;
using zeb2::kPi;

// Keeps the stage number of the shared game mode state across each test. Tests overwrite it to
// choose a rectangle, and without the restore in TearDown the last value would reach whatever runs
// next in the process.
class SidePlanTest : public BattleBlockTest {
 protected:
  using S_PART = CBattleStageDouble::S_SIEGE_PART;

  void SetUp() override {
    BattleBlockTest::SetUp();
    m_nSavedStage = GetGameModeState().m_nStage;
  }
  void TearDown() override {
    GetGameModeState().m_nStage = m_nSavedStage;
    BattleBlockTest::TearDown();
  }

  // Writes x, z and yaw and leaves the other components as AddSiegePart made them.
  static void Place(S_PART& part, float fX, float fZ, float fYaw) {
    part.m_vPos[0] = fX;
    part.m_vPos[2] = fZ;
    part.m_vAngles[1] = fYaw;
  }
  // Lays the points along +x at 10-unit steps from the part's own position, so Place has to run
  // first. A part at x = 1500 gets points at 1510, 1520 and 1530, with yaws 0, 0.1 and 0.2.
  static void AddPoints(S_PART& part, uint32_t dwCount) {
    for (uint32_t k = 0; k < dwCount; ++k) {
      CBattleStageDouble::S_SIEGE_POINT point{};
      point.m_vPos[0] = part.m_vPos[0] + 10.0f * (k + 1);
      point.m_vPos[2] = part.m_vPos[2];
      point.m_vPos[3] = 1.0f;
      point.m_vAngles[1] = 0.1f * k;
      part.m_Points.push_back(point);
    }
  }

  // Siege object 33: main part, part 2 with three points (the second unreadable),
  // group-1 parts 3 to 5 (part 4 with five points) of a stated six, group-2 part 13,
  // group-3 part 43 with three points, group-4 parts 23 and 24 of a stated 25.
  void BuildSiegeObject(CBattleStageDouble& stage) {
    // The yaw 3.5 lies beyond pi on purpose: the plan has to wrap it, to 3.5 - 2 pi, about -2.78.
    Place(stage.AddSiegePart(33, 1), 1000.0f, 2000.0f, 3.5f);
    S_PART& part2 = stage.AddSiegePart(33, 2);
    Place(part2, 1500.0f, 2500.0f, 0.5f);
    AddPoints(part2, 3);
    part2.m_Points[1].m_bReadable = false;
    for (uint32_t p = 3; p <= 5; ++p) Place(stage.AddSiegePart(33, p), 100.0f * p, 0.0f, 0.0f);
    // Part 4 already stands at x = 400, so its points run from 410 to 450, one more than the plan
    // keeps for a group-1 part.
    AddPoints(stage.m_Siege[1].m_Parts[4], 5);
    Place(stage.AddSiegePart(33, 13), 1500.0f, 1500.0f, 2.0f);
    S_PART& part43 = stage.AddSiegePart(33, 43);
    Place(part43, 4300.0f, 0.0f, -1.0f);
    AddPoints(part43, 3);
    Place(stage.AddSiegePart(33, 23), 2300.0f, 0.0f, 1.25f);
    Place(stage.AddSiegePart(33, 24), 2400.0f, 0.0f, 1.5f);
    // The stated counts for groups 1 and 4 exceed the parts that were added, so the fill has to
    // count the parts it finds and not trust these numbers.
    stage.m_Siege[1].m_adwGroupCount[1] = 6;
    stage.m_Siege[1].m_adwGroupCount[2] = 1;
    stage.m_Siege[1].m_adwGroupCount[3] = 1;
    stage.m_Siege[1].m_adwGroupCount[4] = 25;
  }

  S_SIDE_PLAN m_Plan;
  int32_t m_nSavedStage = 0;
};

TEST_F(SidePlanTest, SetUpFillsThePlacesAndGivesTheObjectAndItsPartsTheirStartingValues) {
  CBattleStageDouble stage;
  BuildSiegeObject(stage);
  // Stage 2 together with side 1 selects the rectangle checked at the end of this test.
  GetGameModeState().m_nStage = 2;
  m_Plan.m_nSide = 1;
  m_Plan.m_nDefender = 0;
  SetUpSidePlan(m_Plan);

  EXPECT_EQ(m_Plan.m_Object.m_bValid, 1);
  EXPECT_EQ(m_Plan.m_Object.m_vPos[0], 1000.0f);
  EXPECT_FLOAT_EQ(m_Plan.m_Object.m_fHeading, 3.5f - 2 * kPi);
  EXPECT_EQ(m_Plan.m_Part2.m_vPos[2], 2500.0f);
  EXPECT_FLOAT_EQ(m_Plan.m_Part2.m_fHeading, 0.5f);
  // Unreadable points leave no gap.
  EXPECT_EQ(m_Plan.m_Part2Points[0].m_vPos[0], 1510.0f);
  // The point at 1520 is the unreadable one, so 1530 moves up into entry 1 and entry 2 stays
  // empty.
  EXPECT_EQ(m_Plan.m_Part2Points[1].m_vPos[0], 1530.0f);
  EXPECT_EQ(m_Plan.m_Part2Points[2].m_bValid, 0);
  // Group 1: the three parts that exist of the four asked for, facing away from the
  // object; part 4's first four points in entries 4 to 7.
  EXPECT_EQ(m_Plan.m_nGroup1Count, 3u);
  // Parts 3, 4 and 5 fill entries 0, 1 and 2, which puts part 5 with its x of 500 last.
  EXPECT_EQ(m_Plan.m_Group1[2].m_vPos[0], 500.0f);
  // The parts' own yaw of 0 is ignored. The object's wrapped heading turned by half a circle gives
  // 3.5 - pi, about 0.36.
  EXPECT_NEAR(m_Plan.m_Group1[0].m_fHeading, 3.5f - kPi, 1e-6);
  // Each group-1 part owns four point entries, at four times its index. Part 4 has index 1 and so
  // starts at entry 4; its fifth point, at 450, must not spill into entry 8, which belongs to part
  // 5.
  EXPECT_EQ(m_Plan.m_Group1Points[4].m_vPos[0], 410.0f);
  EXPECT_EQ(m_Plan.m_Group1Points[7].m_vPos[0], 440.0f);
  EXPECT_EQ(m_Plan.m_Group1Points[8].m_bValid, 0);
  EXPECT_EQ(m_Plan.m_Group1Points[0].m_bValid, 0);
  // Group 2 faces part 2 (straight along +z here).
  EXPECT_EQ(m_Plan.m_nGroup2Count, 1u);
  // Part 13 stands at (1500, 1500) and part 2 at (1500, 2500), so the direction between them has
  // no x component and the heading is 0 in place of the part's own yaw of 2.
  EXPECT_FLOAT_EQ(m_Plan.m_Group2[0].m_fHeading, 0.0f);
  EXPECT_EQ(m_Plan.m_nGroup3Count, 1u);
  EXPECT_FLOAT_EQ(m_Plan.m_Group3[0].m_fHeading, -1.0f);
  // Part 43 has points at 4310, 4320 and 4330, but a group-3 part keeps two, so entry 2 stays free
  // for the next part.
  EXPECT_EQ(m_Plan.m_Group3Points[1].m_vPos[0], 4320.0f);
  EXPECT_EQ(m_Plan.m_Group3Points[2].m_bValid, 0);
  EXPECT_EQ(m_Plan.m_nGroup4Count, 2u);
  EXPECT_FLOAT_EQ(m_Plan.m_Group4[1].m_fHeading, 1.5f);

  // Defender 0: the object and group 2 are side 0's, every other part side 1's.
  EXPECT_EQ(stage.m_aSiegeCalls,
            (Calls{"object values 1 40000 40000 1 side 0", "part values 2 160 160 1 side 1",
                   "part values 3 80 80 1 side 1", "part values 4 80 80 1 side 1", "part values 5 80 80 1 side 1",
                   "part values 13 100 100 1 side 0", "part values 43 40 40 1 side 1",
                   "part values 23 10 10 1 side 1", "part values 24 10 10 1 side 1"}));
  EXPECT_EQ(m_Plan.m_nRectX0, 45000);
  EXPECT_EQ(m_Plan.m_nRectZ0, 41000);
  EXPECT_EQ(m_Plan.m_nRectX1, 54000);
  EXPECT_EQ(m_Plan.m_nRectZ1, 50000);
}

TEST_F(SidePlanTest, ResumingFillsTheListsButSetsNoValues) {
  CBattleStageDouble stage;
  BuildSiegeObject(stage);
  // A value that no set-up would write, so that any write to the part during a resume shows up
  // below.
  stage.m_Siege[1].m_Parts[2].m_fValue = 77.0f;
  GetGameModeState().SetFlagBits(kGameModeFlagResume);
  m_Plan.m_nSide = 1;
  m_Plan.m_nDefender = 2;
  SetUpSidePlan(m_Plan);
  EXPECT_TRUE(stage.m_aSiegeCalls.empty());
  EXPECT_EQ(m_Plan.m_nGroup1Count, 3u);
  EXPECT_EQ(m_Plan.m_nGroup4Count, 2u);
  EXPECT_EQ(m_Plan.m_Part2Points[1].m_bValid, 1);
  EXPECT_EQ(stage.m_Siege[1].m_Parts[2].m_fValue, 77.0f);
}

TEST_F(SidePlanTest, TheAttackersPartsStartWithTheSideOpposingTheDefender) {
  for (int32_t nDefender : {1, 2, 3}) {
    SCOPED_TRACE(nDefender);
    // The stage and the plan are built anew for each defender, so that sides written in one pass
    // cannot satisfy the next.
    CBattleStageDouble stage;
    BuildSiegeObject(stage);
    S_SIDE_PLAN plan;
    plan.m_nSide = 1;
    plan.m_nDefender = nDefender;
    SetUpSidePlan(plan);
    const auto& parts = stage.m_Siege[1].m_Parts;
    // The object and group 2 follow the defender even when it is 3, the value for no side. The
    // other parts go to side 0 for defenders 1 to 3, while defender 0, tested above, gives them to
    // side 1.
    EXPECT_EQ(parts.at(1).m_nSide, nDefender);
    EXPECT_EQ(parts.at(13).m_nSide, nDefender);
    for (uint32_t p : {2u, 3u, 5u, 43u, 24u}) EXPECT_EQ(parts.at(p).m_nSide, 0) << p;
  }
}

TEST_F(SidePlanTest, AGateWithoutSecondPartStandsOpenAndFillsNoLists) {
  CBattleStageDouble stage;
  Place(stage.AddSiegePart(32, 1), 100.0f, 100.0f, 0.0f);
  // Part 3 exists and group 1 states a count of 1, yet the list must stay empty: without part 2
  // the set-up opens the object and fills no part lists.
  Place(stage.AddSiegePart(32, 3), 300.0f, 100.0f, 0.0f);
  stage.m_Siege[0].m_adwGroupCount[1] = 1;
  m_Plan.m_nSide = 0;
  SetUpSidePlan(m_Plan);
  // The side is 3 because this test leaves the plan's defender at its default.
  EXPECT_EQ(stage.m_aSiegeCalls, (Calls{"object values 1 40000 40000 1 side 3", "open at once 32"}));
  EXPECT_EQ(m_Plan.m_nGroup1Count, 0u);
  EXPECT_EQ(m_Plan.m_Part2.m_bValid, 0);
  EXPECT_TRUE(IsSidePlanObjectOpen(m_Plan));

  // No siege object at all: nothing but the rectangle.
  S_SIDE_PLAN plan;
  plan.m_nSide = 2;
  GetGameModeState().m_nStage = 16;
  SetUpSidePlan(plan);
  EXPECT_EQ(plan.m_Object.m_bValid, 0);
  EXPECT_EQ(plan.m_nRectX0, 55000);
  EXPECT_EQ(plan.m_nRectZ1, 60000);
}

TEST_F(SidePlanTest, RectanglesComeFromTheStageTableOrTheDefaultAndExcludeTheirFarEdges) {
  struct Case {
    int32_t m_nStage, m_nSide;
    int32_t m_anRect[4];
  };
  // Stages or sides without an entry, including stage -1, fall back to the square from 0 to 1000.
  // Stage 16 shows both outcomes: side 0 has a rectangle of its own, side 3 does not.
  const Case aCases[] = {
      {1, 0, {24000, 12000, 36000, 24000}}, {1, 2, {0, 0, 1000, 1000}},   {2, 2, {42000, 9000, 44000, 12000}},
      {12, 1, {50000, 38000, 64000, 48000}}, {3, 0, {0, 0, 1000, 1000}},  {22, 1, {0, 0, 1000, 1000}},
      {16, 0, {8000, 23000, 21000, 32000}},  {16, 3, {0, 0, 1000, 1000}}, {-1, 0, {0, 0, 1000, 1000}},
  };
  for (const Case& c : aCases) {
    int32_t anRect[4];
    GetSidePlanRect(c.m_nStage, c.m_nSide, anRect);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(anRect[i], c.m_anRect[i]) << c.m_nStage << "/" << c.m_nSide << " " << i;
  }

  // Stage 7 gives side 1 the default square, which the points below probe at its edges.
  GetGameModeState().m_nStage = 7;
  m_Plan.m_nSide = 1;
  SetUpSidePlan(m_Plan);
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  struct Point {
    float m_fX, m_fZ;
    bool m_bInside;
  };
  // Coordinates are cut to whole numbers towards zero before the comparison: 999.9 becomes 999 and
  // is inside, -0.5 becomes 0 and is inside, -1 is outside. NaN and 3e10 have no int32 value and
  // must answer false.
  const Point aPoints[] = {{0, 0, true},        {999.9f, 999.9f, true}, {1000, 500, false}, {500, 1000, false},
                           {-0.5f, 0, true},     {-1, 0, false},        {kNaN, 0, false},  {0, 3e10f, false},
                           {0, -3e10f, false}};
  for (const Point& p : aPoints) {
    const float vPosition[4] = {p.m_fX, 0.0f, p.m_fZ, 1.0f};
    EXPECT_EQ(IsInSidePlanRect(m_Plan, vPosition), p.m_bInside) << p.m_fX << ", " << p.m_fZ;
  }
}

TEST_F(SidePlanTest, ObjectAndPartValuesAreRoundedAddedWithinTheirMaximaAndMissingPartsReadZero) {
  CBattleStageDouble stage;
  // The reference is used again after part 44 is added, so the double has to keep earlier parts in
  // place. No SetUpSidePlan runs here: these functions find the parts through m_nSide alone.
  S_PART& main = stage.AddSiegePart(34, 1);
  main.m_fValue = 10.5f;
  main.m_fMax = 200.4f;
  S_PART& part = stage.AddSiegePart(34, 44);
  part.m_fValue = 39.6f;
  part.m_fMax = 40.0f;
  part.m_nPercent = 20;
  m_Plan.m_nSide = 2;

  EXPECT_EQ(GetSidePlanObjectValue(m_Plan), 11);
  EXPECT_EQ(GetSidePlanObjectMax(m_Plan), 200);
  AddSidePlanObjectValue(m_Plan, -10);  // 0.5 is below 1: 0
  EXPECT_EQ(main.m_fValue, 0.0f);
  // The sum is limited by the unrounded maximum, so it stops at 200.4 although
  // GetSidePlanObjectMax reports 200.
  AddSidePlanObjectValue(m_Plan, 1000);
  EXPECT_EQ(main.m_fValue, 200.4f);
  AddSidePlanObjectValue(m_Plan, -5000);
  EXPECT_EQ(main.m_fValue, 0.0f);

  // Index 1 of group 3 is part 44, and 39.6 rounds to 40.
  EXPECT_EQ(GetSidePlanGroup3Value(m_Plan, 1), 40);
  EXPECT_EQ(GetSidePlanGroup3Value(m_Plan, 0), 0);   // no part 43
  EXPECT_EQ(GetSidePlanGroup3Value(m_Plan, 11), 0);  // beyond group 3
  // Index 41 plus group 1's first part number, 3, would reach the existing part 44, so the index
  // has to be checked against the group before it becomes a part number.
  EXPECT_EQ(GetSidePlanGroup1Value(m_Plan, 41), 0);  // would be part 44
  AddSidePlanPartValue(m_Plan, 44, 3);
  EXPECT_EQ(part.m_fValue, 40.0f);
  AddSidePlanPartPercent(m_Plan, 44, 150);
  EXPECT_EQ(part.m_nPercent, 100);
  part.m_nPercent = 20;
  AddSidePlanPartPercent(m_Plan, 44, -50);
  EXPECT_EQ(part.m_nPercent, 0);
  AddSidePlanPartPercent(m_Plan, 44, 0x7FFFFFFF);
  EXPECT_EQ(part.m_nPercent, 100);

  // A maximum of 0.4 rounds to 0 but is reported as 1. A plan without an object reports 1 as well,
  // so callers get at least 1 in both cases.
  main.m_fMax = 0.4f;
  EXPECT_EQ(GetSidePlanObjectMax(m_Plan), 1);
  // The plans of the other sides have no object.
  S_SIDE_PLAN other;
  other.m_nSide = 0;
  EXPECT_EQ(GetSidePlanObjectValue(other), 0);
  EXPECT_EQ(GetSidePlanObjectMax(other), 1);
  EXPECT_EQ(GetSidePlanPartValue(other), 0);
  // With no object 32 on the stage, the two adds that follow must not reach the siege manager, so
  // the log keeps its length.
  const size_t nCalls = stage.m_aSiegeCalls.size();
  AddSidePlanObjectValue(other, 5);
  AddSidePlanPartPercent(other, 2, 5);
  EXPECT_EQ(stage.m_aSiegeCalls.size(), nCalls);
}

TEST_F(SidePlanTest, ObjectTestsAnswerFalseWithoutObjectAndMotionsGoToTheSiegeManager) {
  CBattleStageDouble stage;
  m_Plan.m_nSide = 0;
  // Without an object all three tests answer false, so "not closed" cannot be read as "open".
  EXPECT_FALSE(IsSidePlanObjectClosed(m_Plan));
  EXPECT_FALSE(IsSidePlanObjectOpen(m_Plan));
  EXPECT_FALSE(IsSidePlanObjectBroken(m_Plan));
  CloseSidePlanObject(m_Plan);
  OpenSidePlanObject(m_Plan);
  EXPECT_TRUE(stage.m_aSiegeCalls.empty());

  S_PART& main = stage.AddSiegePart(32, 1);
  // Motion state 0 is closed, 2 is open and 1 is moving. Close and open requests are dropped when
  // the object is already in that state, and both go through while it moves.
  main.m_dwMotionState = 0;
  main.m_fValue = 0.5f;  // the manager refuses to move it
  EXPECT_TRUE(IsSidePlanObjectClosed(m_Plan));
  CloseSidePlanObject(m_Plan);
  OpenSidePlanObject(m_Plan);
  EXPECT_TRUE(stage.m_aSiegeCalls.empty());
  main.m_fValue = 1.0f;
  CloseSidePlanObject(m_Plan);  // closed already
  OpenSidePlanObject(m_Plan);
  main.m_dwMotionState = 2;
  EXPECT_TRUE(IsSidePlanObjectOpen(m_Plan));
  CloseSidePlanObject(m_Plan);
  OpenSidePlanObject(m_Plan);  // open already
  main.m_dwMotionState = 1;    // moving: either way
  CloseSidePlanObject(m_Plan);
  OpenSidePlanObject(m_Plan);
  EXPECT_EQ(stage.m_aSiegeCalls, (Calls{"open 32", "close 32", "close 32", "open 32"}));
  for (uint32_t dwDamage : {0u, 1u, 2u, 3u}) {
    main.m_dwDamageState = dwDamage;
    EXPECT_EQ(IsSidePlanObjectBroken(m_Plan), dwDamage > 1) << dwDamage;
  }
}

TEST_F(SidePlanTest, AttackersTakeThePartsAndAnswerTheirTroopsRoles) {
  CBattleStageDouble stage;
  for (uint32_t p : {2u, 3u, 4u, 5u, 13u, 43u, 23u, 24u}) stage.AddSiegePart(33, p);
  m_Plan.m_nSide = 1;
  m_Plan.m_nAttacker = 2;
  // The counts are set by hand because SetUpSidePlan does not run. A count of 2 for group 1 covers
  // parts 3 and 4 and leaves part 5 alone; part 13 is not reassigned at all.
  m_Plan.m_nGroup1Count = 2;
  m_Plan.m_nGroup3Count = 1;
  m_Plan.m_nGroup4Count = 2;
  AssignSidePlanParts(m_Plan);
  EXPECT_EQ(stage.m_aSiegeCalls, (Calls{"side 2 2", "side 3 2", "side 4 2", "side 43 2", "side 23 2", "side 24 2"}));

  // Player 1's side 0 has side 1 in its mask: attacker 1 is not hostile, 2 is.
  m_pState->m_Side[0].m_dwHostileMask = 1u << 1;
  EXPECT_TRUE(IsAttackerHostileToPlayer(m_Plan, 0));
  m_Plan.m_nAttacker = 1;
  EXPECT_FALSE(IsAttackerHostileToPlayer(m_Plan, 0));
  // Attacker 3 means no side, so the answer is false even though bit 3 is clear in the mask.
  m_Plan.m_nAttacker = 3;
  EXPECT_FALSE(IsAttackerHostileToPlayer(m_Plan, 0));

  // The troop's plan: the first in use (its own side set) that lists it in any slot,
  // whether or not a defending side has come yet.
  S_SIDE_PLAN (&aPlan)[3] = m_pState->m_SidePlan;
  aPlan[0].m_nTroop[5] = 42;
  aPlan[2].m_nTroop[0] = 42;
  aPlan[0].m_nAttacker = 1;  // a defending side alone does not put a plan in use
  aPlan[2].m_nSide = 2;
  // A finished plan is still found by the troop search, although IsSidePlanActive rejects it
  // further down.
  aPlan[2].m_nState = S_SIDE_PLAN::kStateFinished;
  EXPECT_EQ(FindSidePlanOfTroopAnyRole(42), 2u);
  // Plan 0 is now in use and comes first, so its slot 5 wins over plan 2's slot 0. A result of 3
  // stands for no plan.
  aPlan[0].m_nSide = 0;
  aPlan[0].m_nAttacker = 3;  // role troop 5 of a plan that no defender has reached
  EXPECT_EQ(FindSidePlanOfTroopAnyRole(42), 0u);
  EXPECT_EQ(FindSidePlanOfTroopAnyRole(43), 3u);
  EXPECT_EQ(FindSidePlanOfTroopAnyRole(80), 3u);  // empty slots name 80, which is no troop
  EXPECT_FALSE(IsSidePlanActive(aPlan[2]));
  for (int32_t nState : {1, 2}) {
    aPlan[2].m_nState = nState;
    EXPECT_TRUE(IsSidePlanActive(aPlan[2]));
  }
}

TEST_F(SidePlanTest, AreaIdsAheadAndBehindAPointReadTheCellsDefaultNode) {
  SetCell(10, 20, 5, 6, 1);
  SetCell(10, 19, 7, 8, 3);
  S_SIDE_PLAN_POINT point{};
  // The probe lies 200 units along the heading, where pi / 2 points to +x. Cells are 1000 units
  // wide, so x = 10,300 and z = 20,700 stay in cell (10, 20) after the step.
  point.m_vPos[0] = 10300.0f;
  point.m_vPos[2] = 20700.0f;
  point.m_fHeading = kPi / 2;  // ahead: (10,500, 20,700), whatever the split says
  EXPECT_EQ(GetAreaIdAhead(point), 6u);
  point.m_vPos[0] = 10500.0f;
  point.m_vPos[2] = 19900.0f;
  point.m_fHeading = kPi;  // ahead is -z: (10,500, 19,700); behind +z: (10,500, 20,100)
  EXPECT_EQ(GetAreaIdAhead(point), 8u);
  EXPECT_EQ(GetAreaIdBehind(point), 6u);
  point.m_vPos[2] = 50000.0f;
  EXPECT_EQ(GetAreaIdAhead(point), 128u);  // a cell off the battlefield
}

TEST_F(SidePlanTest, SaveFormRoundTripsAndRestoredValuesAreCut) {
  m_Plan.m_nAttacker = 1;
  m_Plan.m_nState = S_SIDE_PLAN::kStateFinished;
  for (uint32_t i = 0; i < 7; ++i) m_Plan.m_nValue[i] = static_cast<int32_t>(20 + i);
  m_Plan.m_byFlag[4] = 1;
  m_Plan.m_bDone = 1;
  m_Plan.m_bHalfReported = 1;
  m_Plan.m_nTimer = 33;
  m_Plan.m_nCount = 5;
  S_SIDE_PLAN_SAVE save;
  SaveSidePlan(m_Plan, &save);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&save);
  // The 18 bytes are, in order, the attacker, the state, seven values, five flags, done, half
  // reported, the timer and the count. Saved battles depend on this order.
  EXPECT_EQ(std::vector<uint8_t>(p, p + 18),
            (std::vector<uint8_t>{1, 3, 20, 21, 22, 23, 24, 25, 26, 0, 0, 0, 0, 1, 1, 1, 33, 5}));

  S_SIDE_PLAN restored;
  RestoreSidePlan(save, restored);
  EXPECT_EQ(restored.m_nAttacker, 1);
  EXPECT_EQ(restored.m_nState, 3);
  EXPECT_EQ(restored.m_nValue[6], 26);
  EXPECT_EQ(restored.m_byFlag[4], 1);
  EXPECT_EQ(restored.m_bDone, 1);
  EXPECT_EQ(restored.m_nTimer, 33);
  EXPECT_EQ(restored.m_nCount, 5);
  EXPECT_EQ(restored.m_nSide, 3);  // not stored

  // Each field is one step or more past its limit. An unknown attacker becomes 3 (no side), an
  // unknown state becomes 0, and the timer and the count are cut to 60 and 6. The target still
  // holds the first restore, so stale values would show.
  save.m_byAttacker = 200;
  save.m_byState = 4;
  save.m_byTimer = 61;
  save.m_byCount = 7;
  RestoreSidePlan(save, restored);
  EXPECT_EQ(restored.m_nAttacker, 3);
  EXPECT_EQ(restored.m_nState, 0);
  EXPECT_EQ(restored.m_nTimer, 60);
  EXPECT_EQ(restored.m_nCount, 6);
}

TEST_F(SidePlanTest, SiegeCallsFindNothingWithoutTheStage) {
  // No CBattleStageDouble is built here, so the calls run with no stage to ask. They must answer
  // as for a missing object, and the last two only have to return.
  m_Plan.m_nSide = 0;
  SetUpSidePlan(m_Plan);
  EXPECT_EQ(m_Plan.m_Object.m_bValid, 0);
  EXPECT_EQ(GetSidePlanObjectValue(m_Plan), 0);
  EXPECT_EQ(GetSidePlanObjectMax(m_Plan), 1);
  EXPECT_FALSE(IsSidePlanObjectClosed(m_Plan));
  CloseSidePlanObject(m_Plan);
  AssignSidePlanParts(m_Plan);
}

}  // namespace side_plan_test
}  // namespace
