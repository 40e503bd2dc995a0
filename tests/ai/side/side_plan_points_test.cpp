// Side-plan target points: which entry each post and stand point reads, the points
// behind targets and in front of the siege object with their clamps at the map edge,
// the kind-0 and kind-2 nodes, the nearest-post searches, and the three pickers with
// their random draws, arcs and fallbacks.
#include "ai/side/side_plan_points.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>

#include "app/core/game_random.h"
#include "tests/ai/side/side_plan_fixture.h"
#include "tests/battle/services/battle_stage_double.h"

namespace {

using side_test::SidePlanTest;

constexpr float kPiF = std::numbers::pi_v<float>;

void ExpectPoint(const float (&v)[4], float fX, float fZ, const char* pszWhat) {
  EXPECT_NEAR(v[0], fX, 0.02f) << pszWhat;
  EXPECT_NEAR(v[2], fZ, 0.02f) << pszWhat;
}

// The seed after n draws from the given one.
uint32_t SeedAfter(uint32_t dwSeed, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) dwSeed = dwSeed * 1103515245u + 12345u;
  return dwSeed;
}

TEST_F(SidePlanTest, EntriesRunThroughThePlanInDeclarationOrder) {
  S_SIDE_PLAN& plan = Plan();
  EXPECT_EQ(GetSidePlanEntry(plan, 0), &plan.m_Object);
  EXPECT_EQ(GetSidePlanEntry(plan, 5), &plan.m_Group1[3]);
  EXPECT_EQ(GetSidePlanEntry(plan, 6), &plan.m_Group2[0]);
  EXPECT_EQ(GetSidePlanEntry(plan, 19), &plan.m_Group3[9]);
  EXPECT_EQ(GetSidePlanEntry(plan, 39), &plan.m_Group4[19]);
  EXPECT_EQ(GetSidePlanEntry(plan, 43), &plan.m_Part2Points[3]);
  EXPECT_EQ(GetSidePlanEntry(plan, 59), &plan.m_Group1Points[15]);
  EXPECT_EQ(GetSidePlanEntry(plan, 79), &plan.m_Group3Points[19]);
  EXPECT_EQ(GetSidePlanEntry(plan, 80), nullptr);
}

TEST_F(SidePlanTest, PostsAndStandPointsReadTheirEntries) {
  struct S_CASE {
    uint8_t byKind, byIndex;
    uint32_t dwTargetEntry;
    uint32_t n, dwStandEntry;
  };
  // Kinds 0, 4 and 5 (and 1) stand at the kind-1 points 40 + n.
  const S_CASE aCase[] = {
      {0, 1, 7, 2, 42}, {4, 0, 0, 0, 40}, {5, 7, 27, 3, 43}, {1, 0, 1, 1, 41}, {2, 2, 4, 3, 55},
  };
  for (const S_CASE& c : aCase) {
    const S_SIDE_AI_SLOT slot = Post(c.byKind, c.byIndex);
    Entry(c.dwTargetEntry).m_fHeading = 0.5f;
    float v[4];
    GetSidePlanTargetPosition(slot, v);
    EXPECT_EQ(v[0], 1000.0f + 100.0f * static_cast<float>(c.dwTargetEntry)) << "kind " << int{c.byKind};
    EXPECT_EQ(GetSidePlanTargetFacing(slot), 0.5f) << "kind " << int{c.byKind};
    Entry(c.dwTargetEntry).m_fHeading = 0.0f;
    Entry(c.dwStandEntry).m_fHeading = 0.25f;
    float fFacing = 0.0f;
    GetSidePlanTargetPose(slot, c.n, v, &fFacing);
    EXPECT_EQ(v[0], 1000.0f + 100.0f * static_cast<float>(c.dwStandEntry)) << "kind " << int{c.byKind};
    EXPECT_EQ(fFacing, 0.25f) << "kind " << int{c.byKind};
    Entry(c.dwStandEntry).m_fHeading = 0.0f;
  }
  // A post of no plan, or an index past its kind's list, reads the origin.
  S_SIDE_AI_SLOT slot = Post(3, 10);
  float v[4];
  GetSidePlanTargetPosition(slot, v);
  ExpectPoint(v, 0.0f, 0.0f, "index past the list");
  slot = Post(3, 1);
  slot.m_byPlan = 3;
  GetSidePlanTargetPosition(slot, v);
  ExpectPoint(v, 0.0f, 0.0f, "no plan");
}

TEST_F(SidePlanTest, Kind3StandsSeventyBehindWithTheEntrysFacingAndItsRearPointLiesFurther) {
  // Kind-3 target 2 (entry 12) and its second stand point (entry 65) look along +x.
  SetEntry(12, 20000.0f, 20000.0f, kPiF / 2.0f);
  SetEntry(65, 30000.0f, 40000.0f, kPiF / 2.0f);
  const S_SIDE_AI_SLOT slot = Post(3, 2);
  float v[4];
  float fFacing = 0.0f;
  GetSidePlanTargetPose(slot, 1, v, &fFacing);
  ExpectPoint(v, 29930.0f, 40000.0f, "stand");
  EXPECT_EQ(fFacing, kPiF / 2.0f);
  EXPECT_EQ(v[3], 1.0f);
  GetSidePlanRearPoint(slot, v, &fFacing);
  ExpectPoint(v, 19850.0f, 20000.0f, "rear");
  EXPECT_EQ(fFacing, kPiF / 2.0f);
  // A third stand point does not exist for kind 3.
  GetSidePlanTargetPose(slot, 2, v, &fFacing);
  ExpectPoint(v, 0.0f, 0.0f, "stand 2");
}

TEST_F(SidePlanTest, Kind5PointsBehindTheTarget) {
  SetEntry(23, 10000.0f, 10000.0f, 0.0f);  // kind-5 target 3, along +z
  S_SIDE_AI_ASSIGNMENT post;
  post.m_byKind = 5, post.m_byPlan = 0, post.m_byTarget = 3;
  float v[4];
  GetSidePlanRearPointB(post, v);
  ExpectPoint(v, 10000.0f, 9750.0f, "B");
  float fFacing = 1.0f;
  GetSidePlanRearPointC(post, v, &fFacing);
  ExpectPoint(v, 10000.0f, 9600.0f, "C");
  EXPECT_EQ(fFacing, 0.0f);
  GetSidePlanOffsetPoint(post, v);
  ExpectPoint(v, 10000.0f, 8950.0f, "offset");
}

TEST_F(SidePlanTest, PointsAtTheMapEdgeAreClamped) {
  // Kind-5 target 0 looks along -x from near the +x edge: 400 behind runs off the map.
  SetEntry(20, 95900.0f, 100.0f, -kPiF / 2.0f, 5.0f);
  S_SIDE_AI_ASSIGNMENT post;
  post.m_byKind = 5, post.m_byPlan = 0, post.m_byTarget = 0;
  float v[4];
  GetSidePlanRearPointC(post, v, nullptr);
  ExpectPoint(v, 95999.0f, 100.0f, "rear C");
  // The formation shifted 2000 sideways from near the x = 0 edge.
  SetEntry(0, 500.0f, 500.0f, 0.0f);
  uint32_t dwNode = 0;
  GetSideFormationPointNear(Side(), 3, v, &dwNode);
  ExpectPoint(v, 0.0f, 1500.0f, "formation");
  // The rally point pushed back onto a target at the +z edge faces 0.
  SetEntry(0, 500.0f, 95999.0f, 0.0f);
  float fFacing = 1.0f;
  GetSideAiRallyPoint(Side(), v, &dwNode, &fFacing);
  ExpectPoint(v, 500.0f, 95999.0f, "rally");
  EXPECT_EQ(fFacing, 0.0f);
}

TEST_F(SidePlanTest, RallyAndFormationPointsStandInFrontOfTheSiegeObject) {
  SetEntry(0, 50000.0f, 50000.0f, kPiF / 2.0f);  // looking along +x
  m_pState->m_AreaCell[52 * 96 + 50].m_byDefaultNode = 9;
  float v[4];
  uint32_t dwNode = 0;
  float fFacing = 0.0f;
  GetSideAiRallyPoint(Side(), v, &dwNode, &fFacing);
  ExpectPoint(v, 52200.0f, 50000.0f, "rally");
  EXPECT_EQ(dwNode, 9u);
  EXPECT_NEAR(fFacing, -kPiF / 2.0f, 1e-6f) << "back toward the target";
  GetSideAiRallyPointFar(Side(), v, &dwNode, &fFacing);
  ExpectPoint(v, 53000.0f, 50000.0f, "far rally");
  // Sideways: x gains d cos f, z loses d sin f.
  GetSideFormationPointNear(Side(), 0, v, &dwNode);
  ExpectPoint(v, 51000.0f, 49000.0f, "near, +1000");
  GetSideFormationPointFar(Side(), 1, v, &dwNode);
  ExpectPoint(v, 52000.0f, 51000.0f, "far, member 1: 2000 ahead, -1000");
  GetSideFormationPointFar(Side(), 6, v, &dwNode);
  ExpectPoint(v, 53000.0f, 48000.0f, "far, member 6: 3000 ahead, +2000");
}

TEST_F(SidePlanTest, TargetPointsTakeTheirCellsNodes) {
  SetEntry(7, 3500.0f, 4500.0f, 0.0f);  // kind-0 target 1
  SetEntry(3, 3500.0f, 4500.0f, 0.0f);  // kind-2 target 1
  S_AREA_CELL& cell = m_pState->m_AreaCell[3 * 96 + 4];
  cell.m_byDefaultNode = 3;
  cell.m_byFirstNode = 7;
  float v[4];
  uint32_t dwNode = 0;
  ASSERT_TRUE(GetKind0TargetPoint(Side(), 1, v, &dwNode));
  EXPECT_EQ(dwNode, 7u) << "kind 0 prefers the first-part node";
  ASSERT_TRUE(GetKind2TargetPoint(Side(), 1, v, &dwNode));
  EXPECT_EQ(dwNode, 3u) << "kind 2 takes the main node";
  cell.m_byFirstNode = 128;
  ASSERT_TRUE(GetKind0TargetPoint(Side(), 1, v, &dwNode));
  EXPECT_EQ(dwNode, 3u);
  Side().m_Kind0[1].m_byFlags = 0;
  EXPECT_FALSE(GetKind0TargetPoint(Side(), 1, v, &dwNode));
  EXPECT_FALSE(GetKind2TargetPoint(Side(), 4, v, &dwNode));
}

TEST_F(SidePlanTest, Kind1AnchorIsTheCrewLeaderWhileHeIsInPlay) {
  SetRoleTroop(1, 4, kDefender);
  PlaceUnit(20, 4, 2, 7000.0f, 8000.0f);
  PlaceUnit(21, 4, 2, 7100.0f, 8100.0f);
  m_pState->m_Troop[4].m_dwLeaderPosition = 1;
  m_pState->m_Unit[21].m_dwAreaNode = 6;
  float v[4];
  uint32_t dwNode = 0;
  ASSERT_TRUE(GetKind1AnchorPoint(Side(), v, &dwNode));
  ExpectPoint(v, 7100.0f, 8100.0f, "leader");
  EXPECT_EQ(dwNode, 6u);
  // The leader out of play, or a leader place past the members: the kind-1 target.
  m_pState->m_Unit[21].m_byFlags = 1u << 2;
  ASSERT_TRUE(GetKind1AnchorPoint(Side(), v, &dwNode));
  ExpectPoint(v, 1100.0f, 2000.0f, "target");
  m_pState->m_Unit[21].m_byFlags = 0;
  m_pState->m_Troop[4].m_dwLeaderPosition = 5;
  ASSERT_TRUE(GetKind1AnchorPoint(Side(), v, &dwNode));
  ExpectPoint(v, 1100.0f, 2000.0f, "no member at the leader's place");
  Side().m_Kind1.m_byFlags = 0;
  EXPECT_FALSE(GetKind1AnchorPoint(Side(), v, &dwNode));
}

TEST_F(SidePlanTest, NearestPostSearchesKeepTheFirstOfEquals) {
  const float vFrom[4] = {10000.0f, 0.0f, 10000.0f, 1.0f};
  SetEntry(11, 10000.0f, 12000.0f, 0.0f);  // kind-3 target 1: 2000 away
  SetEntry(12, 12000.0f, 10000.0f, 0.0f);  // kind-3 target 2: 2000 away too
  SetEntry(13, 10000.0f, 10500.0f, 0.0f);  // nearer, but its slot is not active
  Side().m_Kind3[3].m_byFlags = 0;
  float v[4];
  uint32_t dwNode = 0;
  ASSERT_TRUE(FindNearestActivePlanSlot(Side(), vFrom, v, &dwNode));
  ExpectPoint(v, 10000.0f, 12000.0f, "kind 3");

  // Kind 5 measures from 250 behind: target 4's rear point lies at the officer.
  SetEntry(24, 10000.0f, 10250.0f, 0.0f);
  EXPECT_EQ(FindNearestClosedKind5Assignment(Side(), vFrom), -1) << "none closed";
  Side().m_Assignment[2].m_byFlags |= kSidePostClosed;
  Side().m_Assignment[4].m_byFlags |= kSidePostClosed;
  EXPECT_EQ(FindNearestClosedKind5Assignment(Side(), vFrom), 5 * 256 + 4);
  for (S_SIDE_AI_SLOT& slot : Side().m_Kind3) slot.m_byFlags = 0;
  EXPECT_FALSE(FindNearestActivePlanSlot(Side(), vFrom, v, &dwNode));
}

// The pickers with an officer at (50000, 0, 40000) looking along +z, the kind-2 and
// kind-0 targets 2000 to 4000 in front of him, and role troops 2 and 3 with four
// members in play each.
class SidePlanPickTest : public SidePlanTest {
 protected:
  void SetUp() override {
    SidePlanTest::SetUp();
    for (uint32_t i = 0; i < 4; ++i) {
      SetEntry(2 + i, 49000.0f + 500.0f * static_cast<float>(i), 42000.0f + 500.0f * static_cast<float>(i), 0.0f);
      SetEntry(6 + i, 49000.0f + 500.0f * static_cast<float>(i), 43000.0f, 0.0f);
    }
    SetRoleTroop(2, 5, kDefender);
    SetRoleTroop(3, 6, kAttacker);
    for (uint32_t i = 0; i < 4; ++i) {
      PlaceUnit(30 + i, 5, 1, 0.0f, 0.0f);
      PlaceUnit(40 + i, 6, 1, 0.0f, 0.0f);
    }
    g_dwRandomSeed = 12345;
  }
  const float m_vFrom[4] = {50000.0f, 0.0f, 40000.0f, 1.0f};
};

TEST_F(SidePlanPickTest, PickersDrawOnlyWhenTheyHaveAChoice) {
  struct S_CASE {
    uint32_t dwCount;
    bool bFound;
    uint32_t dwDraws;
  };
  const S_CASE aCase[] = {{0, false, 0}, {1, true, 0}, {3, true, 1}, {9, true, 1}};
  for (const S_CASE& c : aCase) {
    Plan().m_nGroup1Count = c.dwCount;
    Plan().m_nGroup2Count = c.dwCount;
    float v[4];
    uint32_t dwNode = 0;
    g_dwRandomSeed = 777;
    EXPECT_EQ(PickKind2TargetPoint(Side(), m_vFrom, 0.0f, v, &dwNode), c.bFound) << c.dwCount;
    EXPECT_EQ(g_dwRandomSeed, SeedAfter(777, c.dwDraws)) << "kind 2, count " << c.dwCount;
    g_dwRandomSeed = 777;
    EXPECT_EQ(PickSidePlanStandPoint(Side(), m_vFrom, 0.0f, true, true, v, &dwNode), c.bFound) << c.dwCount;
    EXPECT_EQ(g_dwRandomSeed, SeedAfter(777, c.dwDraws)) << "kind 0, count " << c.dwCount;
  }
  // With one target only candidate 0 is tried.
  Plan().m_nGroup1Count = 1;
  float v[4];
  uint32_t dwNode = 0;
  ASSERT_TRUE(PickKind2TargetPoint(Side(), m_vFrom, 0.0f, v, &dwNode));
  ExpectPoint(v, 49000.0f, 42000.0f, "candidate 0");
}

TEST_F(SidePlanPickTest, Kind2PickerStartsAfterTheDrawAndSkipsWhatItCannotUse) {
  // Two targets: the draw picks s, the first candidate is s + 1.
  Plan().m_nGroup1Count = 2;
  float v[4];
  uint32_t dwNode = 0;
  g_dwRandomSeed = 0;  // first draw: 12345 >> 16 = 0, so s = 0 and candidate 1 first
  ASSERT_TRUE(PickKind2TargetPoint(Side(), m_vFrom, 0.0f, v, &dwNode));
  ExpectPoint(v, 49500.0f, 42500.0f, "candidate 1");
  // Candidate 1's crew member out of play and its part standing but spent: candidate 0.
  CBattleStageDouble stage;
  stage.AddSiegePart(32, 4).m_nPercent = 100;
  m_pState->m_Unit[31].m_byFlags = 1;
  g_dwRandomSeed = 0;
  ASSERT_TRUE(PickKind2TargetPoint(Side(), m_vFrom, 0.0f, v, &dwNode));
  ExpectPoint(v, 49000.0f, 42000.0f, "candidate 0");
  // With progress left the part itself makes candidate 1 usable again.
  stage.SiegePart(32, 4)->m_fValue = 50.0f;
  g_dwRandomSeed = 0;
  ASSERT_TRUE(PickKind2TargetPoint(Side(), m_vFrom, 0.0f, v, &dwNode));
  ExpectPoint(v, 49500.0f, 42500.0f, "candidate 1 by its part");
  // No crew at all while the plan rests: nothing usable.
  Plan().m_nState = S_SIDE_PLAN::kStateIdle;
  stage.SiegePart(32, 4)->m_fValue = 0.0f;
  EXPECT_FALSE(PickKind2TargetPoint(Side(), m_vFrom, 0.0f, v, &dwNode));
}

TEST_F(SidePlanPickTest, PickersKeepToTheFrontArcAndTheElevation) {
  Plan().m_nGroup1Count = 1;
  Plan().m_nGroup2Count = 1;
  float v[4];
  uint32_t dwNode = 0;
  // Looking along -z, the targets lie behind.
  EXPECT_FALSE(PickKind2TargetPoint(Side(), m_vFrom, kPiF, v, &dwNode));
  // Kind-0 target 0 lies atan(1000 / 3000) = 0.32 off +z: within pi/4, outside pi/6
  // once the officer turns 0.25 the other way.
  EXPECT_TRUE(PickSidePlanStandPoint(Side(), m_vFrom, 0.0f, true, true, v, &dwNode));
  EXPECT_FALSE(PickSidePlanStandPoint(Side(), m_vFrom, 0.25f, true, true, v, &dwNode));
  EXPECT_TRUE(PickSidePlanStandPoint(Side(), m_vFrom, 0.25f, false, true, v, &dwNode));
  // An officer 5000 up sees the ground targets too steeply below.
  const float vHigh[4] = {50000.0f, 5000.0f, 40000.0f, 1.0f};
  EXPECT_FALSE(PickKind2TargetPoint(Side(), vHigh, 0.0f, v, &dwNode));
  EXPECT_FALSE(PickSidePlanStandPoint(Side(), vHigh, 0.0f, true, true, v, &dwNode));
  EXPECT_TRUE(PickSidePlanStandPoint(Side(), vHigh, 0.0f, true, false, v, &dwNode));
  EXPECT_EQ(v[1], 0.0f) << "the height is the ground's";
}

TEST_F(SidePlanPickTest, Kind1PickerNeedsTheCrewLeaderOrAStandingPartWithProgress) {
  SetEntry(1, 50000.0f, 42000.0f, 0.0f);
  SetRoleTroop(1, 4, kDefender);
  PlaceUnit(20, 4, 1, 50100.0f, 43000.0f);
  m_pState->m_Troop[4].m_dwLeaderPosition = 0;
  float v[4];
  uint32_t dwNode = 0;
  ASSERT_TRUE(PickKind1TargetPoint(Side(), m_vFrom, 0.0f, v, &dwNode));
  ExpectPoint(v, 50100.0f, 43000.0f, "the leader");
  m_pState->m_Unit[20].m_byFlags = 1;
  EXPECT_FALSE(PickKind1TargetPoint(Side(), m_vFrom, 0.0f, v, &dwNode)) << "no leader and no part";
  CBattleStageDouble stage;
  auto& part = stage.AddSiegePart(32, 2);
  part.m_nPercent = 40;
  EXPECT_FALSE(PickKind1TargetPoint(Side(), m_vFrom, 0.0f, v, &dwNode)) << "no progress";
  part.m_fValue = 3.0f;
  ASSERT_TRUE(PickKind1TargetPoint(Side(), m_vFrom, 0.0f, v, &dwNode));
  ExpectPoint(v, 50000.0f, 42000.0f, "the kind-1 target");
  EXPECT_FALSE(PickKind1TargetPoint(Side(), m_vFrom, kPiF / 2.0f, v, &dwNode)) << "off the arc";
  // The crew troop without a side does not count even with its leader back.
  m_pState->m_Unit[20].m_byFlags = 0;
  part.m_nPercent = 0;
  m_pState->m_Troop[4].m_dwSide = 3;
  EXPECT_FALSE(PickKind1TargetPoint(Side(), m_vFrom, 0.0f, v, &dwNode));
}

}  // namespace
