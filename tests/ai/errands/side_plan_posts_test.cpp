#include "ai/errands/side_plan_posts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "actor/services/actor_effect_services.h"
#include "actor/core/model_obj.h"
#include "app/core/game_random.h"
#include "ai/driver/action_forms.h"
#include "ai/driver/officer_action_table.h"
#include "ai/driver/officer_commands.h"
#include "ai/errands/side_plan_actions.h"
#include "ai/officer/officer_ai_record.h"
#include "ai/route/ai_geometry.h"
#include "ai/route/area_node_lookup.h"
#include "ai/side/side_ai.h"
#include "ai/side/side_plan_points.h"
#include "battle/core/side_plan.h"
#include "engine/system/math_values.h"
#include "tests/actor/action_effects_double.h"
#include "tests/ai/movers/mover_probe_fakes.h"
#include "tests/ai/driver/officer_action_fixture.h"
#include "tests/battle/services/battle_stage_double.h"
#include "tools/actor/motion_pack_writer.h"

namespace side_plan_posts_test {

using officer_action_test::Bit;
using officer_action_test::SeedAfter;

constexpr uint32_t kOfficer = 37;
constexpr uint32_t kOther = 38;
constexpr uint32_t kOpponent = 60;
constexpr uint32_t kSide = 1;
constexpr float kPi = zeb2::kPi;
constexpr float kNoFacing = zeb2::kTwoPi;
// Motions of the test unit with a row flag: 40 flag 16, 41 flag 0, 42 flag 40; 157 is
// one of the motions that end a taken kind-3 slot.
constexpr int16_t kFlag16Motion = 40;
constexpr int16_t kFlag0Motion = 41;
constexpr int16_t kFlag40Motion = 42;
constexpr int16_t kSlotDoneMotion = 157;
constexpr int16_t kPlainMotion = 1;

int32_t Key(uint32_t dwSide, uint32_t dwKind, uint32_t dwIndex) {
  return static_cast<int32_t>((dwSide << 16) | (dwKind << 8) | dwIndex);
}

// Where the movers were last sent: the waypoint chain hands the target straight back.
struct S_POSTS_MOVE {
  int m_nCalls = 0;
  float m_vTarget[4] = {};
  uint32_t m_dwArea = 0;
};
S_POSTS_MOVE g_PostsMove;

// Officer 37 of side 1 tasked by side 1's plan, whose object (the kind-4 target) stands
// at (40000, 40000) facing +z; kind-5 assignment 2 has its target at (30000, 30000)
// facing +z (its rear points lie along -z), kind-3 slot 1 at (50000, 30000) facing +x.
class SidePlanPostsTest : public officer_action_test::OfficerActionTest {
 protected:
  void ConfigureMotions(tools::UnitMotionFile& file) override {
    tools::SetUnitMotionRowFlags(file, kFlag16Motion, Bit(16), 0);
    tools::SetUnitMotionRowFlags(file, kFlag0Motion, Bit(0), 0);
    tools::SetUnitMotionRowFlags(file, kFlag40Motion, 0, Bit(40 - 32));
  }

  void SetUp() override {
    OfficerActionTest::SetUp();
    if (HasFatalFailure()) return;
    mover_test::InstallMoverFakes();
    g_PostsMove = S_POSTS_MOVE{};
    GetMoverProbes().pfnChooseMoveWaypoint = [](S_OFFICER_AI*, float (&vOut)[4], uint32_t* pdwArea,
                                                const float (&vTarget)[4], uint32_t dwArea) {
      ++g_PostsMove.m_nCalls;
      for (int i = 0; i < 4; ++i) g_PostsMove.m_vTarget[i] = vOut[i] = vTarget[i];
      g_PostsMove.m_dwArea = *pdwArea = dwArea;
      return false;
    };
    m_dwFrame = 5000;
    const float vAny[4] = {1000.0f, 0.0f, 1000.0f, 1.0f};
    m_dwNode = GetAreaNodeOfRecord(vAny);

    S_SIDE_PLAN& plan = Plan();
    plan.m_nSide = kSide;
    SetEntry(0, 40000.0f, 40000.0f, 0.0f);
    SetEntry(20 + 2, 30000.0f, 30000.0f, 0.0f);
    SetEntry(10 + 1, 50000.0f, 30000.0f, kPi / 2);
    S_SIDE_AI& side = Side();
    side.m_byPlan = kSide;
    side.m_byFlags = kSideAiActive | kSideAiStarted;
    side.m_Kind4.m_byKind = 4;
    side.m_Kind4.m_byPlan = kSide;
    side.m_Kind4.m_byFlags = kSidePostActive;
    S_SIDE_AI_ASSIGNMENT& post = Post();
    post.m_byKind = 5;
    post.m_byPlan = kSide;
    post.m_byTarget = 2;
    post.m_byFlags = kSidePostActive | kSidePostClosed;
    S_SIDE_AI_SLOT& slot = Slot3();
    slot.m_byKind = 3;
    slot.m_byPlan = kSide;
    slot.m_byTarget = 1;

    Activate(kOfficer, kSide, 10, 1000.0f, 0.0f, 1000.0f);
    Me().m_nAreaId = static_cast<uint8_t>(m_dwNode);
    Me().m_nPlanSide = kSide;
    Activate(kOpponent, 0, 10, 1000.0f, 0.0f, 1000.0f);
    Record(kOpponent).m_nAreaId = static_cast<uint8_t>(m_dwNode);
    Enter(0);
  }
  void TearDown() override {
    RestoreMoverProbes();
    OfficerActionTest::TearDown();
  }

  S_OFFICER_AI& Me() { return Record(kOfficer); }
  S_SIDE_PLAN& Plan() { return m_pState->m_SidePlan[kSide]; }
  S_SIDE_AI& Side() { return m_pRecords->sides[kSide]; }
  S_SIDE_AI_ASSIGNMENT& Post() { return Side().m_Assignment[2]; }
  S_SIDE_AI_SLOT& Slot3() { return Side().m_Kind3[1]; }

  void SetEntry(uint32_t n, float x, float z, float fHeading) {
    auto* pEntry = const_cast<S_SIDE_PLAN_POINT*>(GetSidePlanEntry(Plan(), n));
    pEntry->m_vPos[0] = x;
    pEntry->m_vPos[1] = 0.0f;
    pEntry->m_vPos[2] = z;
    pEntry->m_vPos[3] = 1.0f;
    pEntry->m_fHeading = fHeading;
    pEntry->m_bValid = 1;
  }
  // The action as the driver enters it, dAge frames ago.
  void Enter(int32_t nAction, uint32_t dwAge = 0) {
    Me().m_nAction = nAction;
    Me().m_dwActionFrame = m_dwFrame - dwAge;
    Me().m_dwFlags &= ~(kOfficerAiDone | kOfficerAiActionState1 | kOfficerAiActionState2 | kOfficerAiPlaceOnSpot);
    Me().m_nNextAction = ACT_KEEP;
  }
  // The officer at a point (its area the point's), facing f.
  void Stand(const float (&v)[4], float fFacing) {
    Place(kOfficer, v[0], 0.0f, v[2], fFacing);
    Me().m_nAreaId = static_cast<uint8_t>(GetAreaNodeOfRecord(v));
  }
  void StandAt(float x, float z, float fFacing) {
    const float v[4] = {x, 0.0f, z, 1.0f};
    Stand(v, fFacing);
  }
  // The opponent linked and active at distance d along +x of the officer.
  void LinkOpponent(float d) {
    Place(kOpponent, Me().m_vPos[0] + d, 0.0f, Me().m_vPos[2]);
    Me().m_pLinked = &Record(kOpponent);
  }
  // Officer kOfficer listed as the first worker of a post.
  static void ListWorker(S_SIDE_WORKER (&workers)[kPostWorkerCount], uint32_t dwEntry) {
    workers[dwEntry].m_wUnit = static_cast<uint16_t>(kOfficer);
    workers[dwEntry].m_wMember = 0;
    workers[dwEntry].m_wOfficer = static_cast<uint16_t>(kOfficer);
  }
  bool Done() { return (Me().m_dwFlags & kOfficerAiDone) != 0; }
  bool Flag(uint32_t dwFlag) { return (Me().m_dwFlags & dwFlag) != 0; }
  uint64_t Buttons() { return GetOfficerButtons(Me()); }

  uint32_t m_dwNode = 0;
};

// ---- keys and the abandon test ----------------------------------------------------------------

TEST_F(SidePlanPostsTest, HighPostTaskIsOverOnlyForABadKeyAShutAssignmentOrANearOpponent) {
  struct S_CASE {
    const char* m_pName;
    int32_t m_nKey;
    uint8_t m_byFlags;
    float m_fOpponent;  // distance of an active linked opponent; negative: none linked
    bool m_bOpponentActive;
    bool m_bOver;
  };
  const S_CASE aCases[] = {
      {"in use and open, no link at all", Key(kSide, 5, 2), kSidePostActive | kSidePostClosed, -1.0f, true, false},
      {"no key", -1, kSidePostActive | kSidePostClosed, -1.0f, true, true},
      {"kind 3 key", Key(kSide, 3, 1), kSidePostActive | kSidePostClosed, -1.0f, true, true},
      {"side 3 key", Key(3, 5, 2), kSidePostActive | kSidePostClosed, -1.0f, true, true},
      {"index past 20", Key(kSide, 5, 20), kSidePostActive | kSidePostClosed, -1.0f, true, true},
      {"not open", Key(kSide, 5, 2), kSidePostActive, -1.0f, true, true},
      {"not in use", Key(kSide, 5, 2), kSidePostClosed, -1.0f, true, true},
      {"opponent at 499.9", Key(kSide, 5, 2), kSidePostActive | kSidePostClosed, 499.9f, true, true},
      {"opponent at 500", Key(kSide, 5, 2), kSidePostActive | kSidePostClosed, 500.0f, true, false},
      {"inactive opponent close", Key(kSide, 5, 2), kSidePostActive | kSidePostClosed, 10.0f, false, false},
  };
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.m_pName);
    Me().m_nTarget[2] = c.m_nKey;
    Post().m_byFlags = c.m_byFlags;
    Me().m_pLinked = nullptr;
    if (c.m_fOpponent >= 0.0f) LinkOpponent(c.m_fOpponent);
    Record(kOpponent).m_dwFlags = c.m_bOpponentActive ? kOfficerAiActive : 0u;
    EXPECT_EQ(IsHighPostTaskOver(Me()), c.m_bOver);
  }
}

TEST_F(SidePlanPostsTest, KeysNamingNoPostFinishEverySlotAction) {
  // Posts every action could work at: the assignment open and vacant, kind-3 slot 1 in
  // use listing the officer, kind-3 slot 2 in use and closed. The officer stands far off.
  Post().m_byFlags = kSidePostActive;
  Post().m_byFireCountdown = kKind5FireIdle;
  Slot3().m_byFlags = kSidePostActive;
  ListWorker(Slot3().m_Worker, 1);
  S_SIDE_AI_SLOT& closed = Side().m_Kind3[2];
  closed.m_byKind = 3;
  closed.m_byPlan = kSide;
  closed.m_byTarget = 2;
  closed.m_byFlags = kSidePostActive | kSidePostClosed;
  Actor(kOfficer).m_nMotion = kFlag40Motion;  // 134 runs only in a carrying motion
  struct S_CASE {
    int32_t m_nAction;
    void (*m_pfnExecute)(S_OFFICER_AI&);
    int32_t m_nKey;
    bool m_bDone;
  };
  const S_CASE aCases[] = {
      // Keys that name a post: the action works on.
      {126, &ExecutePlanPostQueue, Key(kSide, 5, 2), false},
      {127, &ExecutePlanPostQueue2, Key(kSide, 5, 2), false},
      {128, &ExecutePlanPostUse, Key(kSide, 5, 2), false},
      {131, &ExecutePlanManSlot, Key(kSide, 3, 1), false},
      {133, &ExecutePlanTakeAssignment, Key(kSide, 3, 2), false},
      {134, &ExecutePlanDeliver, Key(kSide, 5, 2), false},
      // A side of 3 or more, an index past its kind's count, or a wrong kind: finished.
      {126, &ExecutePlanPostQueue, Key(3, 5, 2), true},
      {126, &ExecutePlanPostQueue, Key(kSide, 5, 20), true},
      {126, &ExecutePlanPostQueue, Key(kSide, 3, 1), true},
      {127, &ExecutePlanPostQueue2, Key(4, 5, 2), true},
      {128, &ExecutePlanPostUse, Key(kSide, 5, 200), true},
      {131, &ExecutePlanManSlot, Key(7, 3, 1), true},
      {131, &ExecutePlanManSlot, Key(kSide, 3, 10), true},
      {131, &ExecutePlanManSlot, Key(kSide, 1, 1), true},
      {131, &ExecutePlanManSlot, Key(kSide, 2, 4), true},
      {131, &ExecutePlanManSlot, Key(kSide, 0, 4), true},
      {133, &ExecutePlanTakeAssignment, Key(3, 3, 2), true},
      {133, &ExecutePlanTakeAssignment, Key(kSide, 3, 10), true},
      {134, &ExecutePlanDeliver, Key(3, 5, 2), true},
      {134, &ExecutePlanDeliver, Key(kSide, 5, 20), true},
  };
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.m_nAction);
    SCOPED_TRACE(c.m_nKey);
    Enter(c.m_nAction);
    StandAt(1000.0f, 1000.0f, 0.0f);
    Me().m_nActionParam = -1;
    Me().m_nTarget[2] = c.m_nKey;
    SetOfficerButtons(Me(), kOfficerButton2);
    c.m_pfnExecute(Me());
    EXPECT_EQ(Done(), c.m_bDone);
    if (c.m_bDone) {
      EXPECT_EQ(Buttons(), 0u);
    }
  }
}

// ---- 126 and 127: queueing for a number -------------------------------------------------------

TEST_F(SidePlanPostsTest, QueueDrawsUntilANumberBelowTenComesUp) {
  float vOffset[4];
  GetSidePlanOffsetPoint(S_SIDE_POST_TARGET(Post()), vOffset);
  // Standing on the offset point facing the rear point (+z).
  Stand(vOffset, 0.0f);
  Enter(126);
  Me().m_nTarget[2] = Key(kSide, 5, 2);
  Me().m_nActionParam = -1;
  Post().m_nFirstPlaces = 2;
  Post().m_nFirstNumber = 10;

  ExecutePlanPostQueue(Me());  // draws 10
  EXPECT_EQ(Me().m_nActionParam, 10);
  EXPECT_FALSE(Done());
  ExecutePlanPostQueue(Me());  // 10 or more: draws on (11, the last)
  EXPECT_EQ(Me().m_nActionParam, 11);
  EXPECT_EQ(Post().m_nFirstPlaces, 0);
  EXPECT_EQ(Post().m_nFirstNumber, -1);
  ExecutePlanPostQueue(Me());  // empty: -1, read unsigned, keeps the queue going
  EXPECT_EQ(Me().m_nActionParam, -1);
  EXPECT_FALSE(Done());
  EXPECT_EQ(Me().m_fWantFacing, kNoFacing);

  // A drawn 9 finishes at the next think.
  Post().m_nFirstPlaces = 1;
  Post().m_nFirstNumber = 9;
  ExecutePlanPostQueue(Me());
  EXPECT_EQ(Me().m_nActionParam, 9);
  EXPECT_FALSE(Done());
  ExecutePlanPostQueue(Me());
  EXPECT_TRUE(Done());
}

TEST_F(SidePlanPostsTest, QueueWalksToTheOffsetPointAndStepsBackFromTheRearPoint) {
  float vOffset[4];
  float vRear[4];
  GetSidePlanOffsetPoint(S_SIDE_POST_TARGET(Post()), vOffset);
  GetSidePlanRearPointB(S_SIDE_POST_TARGET(Post()), vRear);
  Me().m_nTarget[2] = Key(kSide, 5, 2);
  Post().m_nFirstPlaces = 5;
  Post().m_nFirstNumber = 10;

  // 1001 from the offset point: it walks there and draws nothing.
  Enter(126);
  Me().m_nActionParam = -1;
  StandAt(vOffset[0] + 1001.0f, vOffset[2], 0.0f);
  ExecutePlanPostQueue(Me());
  EXPECT_EQ(g_PostsMove.m_nCalls, 1);
  EXPECT_EQ(g_PostsMove.m_vTarget[0], vOffset[0]);
  EXPECT_EQ(g_PostsMove.m_vTarget[2], vOffset[2]);
  EXPECT_EQ(Me().m_nActionParam, -1);
  EXPECT_EQ(Post().m_nFirstPlaces, 5);

  // 150 before the rear point: it walks away from it (-z) and draws nothing.
  StandAt(vRear[0], vRear[2] - 150.0f, kPi);
  ExecutePlanPostQueue(Me());
  EXPECT_EQ(Me().m_nActionParam, -1);
  EXPECT_EQ(Post().m_nFirstPlaces, 5);
  EXPECT_NE(Buttons(), 0u);

  // 127 has no step back and draws from the second range within 500 of the offset point.
  Enter(127);
  StandAt(vOffset[0], vOffset[2] + 499.0f, 0.0f);
  Post().m_nSecondPlaces = 1;
  Post().m_nSecondNumber = 12;
  ExecutePlanPostQueue2(Me());
  EXPECT_EQ(Me().m_nActionParam, 12);
  ExecutePlanPostQueue2(Me());
  EXPECT_TRUE(Done());
}

TEST_F(SidePlanPostsTest, EmptySecondRangeKeepsTheFirstNumberAndTheWait) {
  float vOffset[4];
  GetSidePlanOffsetPoint(S_SIDE_POST_TARGET(Post()), vOffset);
  Stand(vOffset, 0.0f);
  Me().m_nTarget[2] = Key(kSide, 5, 2);
  Me().m_nActionParam = 7;
  Post().m_nSecondPlaces = 0;
  Post().m_nSecondNumber = -1;
  Enter(127);
  for (int i = 0; i < 3; ++i) {
    ExecutePlanPostQueue2(Me());
    EXPECT_EQ(Me().m_nActionParam, 7);
    EXPECT_FALSE(Done());
  }
  for (int32_t n : {10, 49}) {
    Me().m_nActionParam = n;
    Enter(127);
    ExecutePlanPostQueue2(Me());
    EXPECT_TRUE(Done()) << n;
  }
  Me().m_nActionParam = 50;
  Enter(127);
  ExecutePlanPostQueue2(Me());
  EXPECT_FALSE(Done());
}

// ---- 128: using the post ------------------------------------------------------------------------

TEST_F(SidePlanPostsTest, PostUseEndsAfter180FramesTheFlaggedMotionOrLeavingThePoint) {
  float vRear[4];
  GetSidePlanRearPointB(S_SIDE_POST_TARGET(Post()), vRear);
  Me().m_nTarget[2] = Key(kSide, 5, 2);

  // Walking toward the point: 180 frames on it walks, 181 frames finish.
  StandAt(vRear[0], vRear[2] - 2000.0f, 0.0f);
  Enter(128, 180);
  ExecutePlanPostUse(Me());
  EXPECT_FALSE(Done());
  EXPECT_EQ(Buttons(), kOfficerButton2);
  Enter(128, 181);
  ExecutePlanPostUse(Me());
  EXPECT_TRUE(Done());

  // On the point facing it: button 2 and the second phase.
  Enter(128, 10);
  StandAt(vRear[0], vRear[2] - 100.0f, 0.0f);
  ExecutePlanPostUse(Me());
  EXPECT_FALSE(Done());
  EXPECT_TRUE(Flag(kOfficerAiActionState1));
  EXPECT_EQ(Buttons(), kOfficerButton2);
  // Off it again: used.
  StandAt(vRear[0], vRear[2] + 121.0f, 0.0f);
  ExecutePlanPostUse(Me());
  EXPECT_TRUE(Done());

  // A motion with row flag 16 ends it at once.
  Enter(128, 10);
  StandAt(vRear[0], vRear[2] - 100.0f, 0.0f);
  Actor(kOfficer).m_nMotion = kFlag16Motion;
  ExecutePlanPostUse(Me());
  EXPECT_TRUE(Done());
}

// ---- 130 and 131: slots -------------------------------------------------------------------------

TEST_F(SidePlanPostsTest, FindSlotTakesTheSlotHoldingTheOfficerOrWaitsFacingTheTarget) {
  Enter(130);
  StandAt(40000.0f, 30000.0f, kPi);  // the object lies along +z
  ExecutePlanFindSlot(Me());
  EXPECT_FALSE(Done());
  EXPECT_EQ(Me().m_nTarget[2], -1);
  EXPECT_NEAR(Me().m_fWantFacing, 0.0f, 1e-5f);

  // Listed in the open kind-3 slot: its key.
  Slot3().m_byFlags = kSidePostActive;
  ListWorker(Slot3().m_Worker, 2);
  ExecutePlanFindSlot(Me());
  EXPECT_TRUE(Done());
  EXPECT_EQ(Me().m_nTarget[2], Key(kSide, 3, 1));

  Enter(130);
  Me().m_nTarget[2] = -1;
  Me().m_nPlanSide = 3;
  ExecutePlanFindSlot(Me());
  EXPECT_TRUE(Done());
  EXPECT_EQ(Me().m_nTarget[2], -1);
}

TEST_F(SidePlanPostsTest, ManSlotStandsAtItsEntryHoldingButton18UntilTheSlotCloses) {
  Slot3().m_byFlags = kSidePostActive;
  ListWorker(Slot3().m_Worker, 1);
  float vPose[4];
  float fFacing = 0.0f;
  GetSidePlanTargetPose(S_SIDE_POST_TARGET(Slot3()), 1, vPose, &fFacing);
  Me().m_nTarget[2] = Key(kSide, 3, 1);

  // Far off: it walks to the entry's pose.
  Enter(131);
  StandAt(vPose[0] - 3000.0f, vPose[2], 0.0f);
  ExecutePlanManSlot(Me());
  EXPECT_FALSE(Done());
  EXPECT_EQ(g_PostsMove.m_vTarget[0], vPose[0]);
  EXPECT_EQ(g_PostsMove.m_vTarget[2], vPose[2]);

  // On the pose, turned away: it turns first.
  StandAt(vPose[0], vPose[2], fFacing + 1.0f);
  ExecutePlanManSlot(Me());
  EXPECT_FALSE(Flag(kOfficerAiActionState1));
  EXPECT_NEAR(Me().m_fWantFacing, fFacing, 1e-5f);
  // Facing it: takes the spot and holds button 18.
  StandAt(vPose[0], vPose[2], fFacing);
  ExecutePlanManSlot(Me());
  EXPECT_TRUE(Flag(kOfficerAiActionState1));
  EXPECT_TRUE(Flag(kOfficerAiPlaceOnSpot));
  EXPECT_EQ(Buttons(), kOfficerButton18);
  EXPECT_FALSE(Done());
  // Turned off by more than pi/8 while at the post: the spot is taken again.
  Me().m_dwFlags &= ~kOfficerAiPlaceOnSpot;
  Me().m_fFacing = fFacing + 0.4f;
  ExecutePlanManSlot(Me());
  EXPECT_TRUE(Flag(kOfficerAiPlaceOnSpot));
  Me().m_dwFlags &= ~kOfficerAiPlaceOnSpot;
  Me().m_fFacing = fFacing + 0.39f;
  ExecutePlanManSlot(Me());
  EXPECT_FALSE(Flag(kOfficerAiPlaceOnSpot));

  // The side closes the slot: one last press of 18 alone, done.
  Slot3().m_byFlags |= kSidePostClosed;
  Me().m_fWantFacing = 1.0f;
  ExecutePlanManSlot(Me());
  EXPECT_TRUE(Done());
  EXPECT_EQ(Buttons(), kOfficerButton18);
  EXPECT_EQ(Me().m_fWantFacing, kNoFacing);
  EXPECT_FALSE(Flag(kOfficerAiKeepMovement));

  // A locked slot, a slot of another kind, or one not listing the officer: finished.
  struct S_CASE {
    const char* m_pName;
    uint8_t m_byCooldown;
    uint8_t m_byKind;
    bool m_bListed;
  };
  for (const S_CASE& c : {S_CASE{"locked", 1, 3, true}, S_CASE{"kind 4", 0, 4, true}, S_CASE{"unlisted", 0, 3, false}}) {
    SCOPED_TRACE(c.m_pName);
    Slot3() = S_SIDE_AI_SLOT{};
    Slot3().m_byKind = c.m_byKind;
    Slot3().m_byPlan = kSide;
    Slot3().m_byTarget = 1;
    Slot3().m_byFlags = kSidePostActive;
    Slot3().m_byCooldown = c.m_byCooldown;
    if (c.m_bListed) ListWorker(Slot3().m_Worker, 1);
    Enter(131);
    ExecutePlanManSlot(Me());
    EXPECT_TRUE(Done());
  }
}

// ---- 132 to 134: assignments ----------------------------------------------------------------------

TEST_F(SidePlanPostsTest, FindAssignmentSpreadsWaitersOnARingByIdAndTakesAClosedSlot) {
  Slot3().m_byFlags = kSidePostActive;
  Post().m_byFlags = kSidePostActive;  // open for joining, but no vacancy asked yet
  ListWorker(Post().m_Worker, 0);
  Enter(132);
  StandAt(20000.0f, 20000.0f, 0.0f);
  ExecutePlanFindAssignment(Me());
  EXPECT_FALSE(Done());
  // Officer 37: 10 degrees, 500 from the slot's target at (50000, 30000).
  const float fAngle = 10.0f * 0.017453292f;
  EXPECT_NEAR(g_PostsMove.m_vTarget[0], 50000.0f + 500.0f * std::sin(fAngle), 0.01f);
  EXPECT_NEAR(g_PostsMove.m_vTarget[2], 30000.0f + 500.0f * std::cos(fAngle), 0.01f);

  // Arrived within 1000 of that place: it faces the plan's object and waits.
  StandAt(g_PostsMove.m_vTarget[0] + 900.0f, g_PostsMove.m_vTarget[2], 0.0f);
  const int nCalls = g_PostsMove.m_nCalls;
  ExecutePlanFindAssignment(Me());
  EXPECT_EQ(g_PostsMove.m_nCalls, nCalls);
  EXPECT_FALSE(Done());

  // With a vacant assignment, a closed kind-3 slot listing the officer is its task.
  Post().m_Worker[0] = S_SIDE_WORKER{};
  Slot3().m_byFlags = kSidePostActive | kSidePostClosed;
  ListWorker(Slot3().m_Worker, 0);
  ExecutePlanFindAssignment(Me());
  EXPECT_TRUE(Done());
  EXPECT_EQ(Me().m_nTarget[2], Key(kSide, 3, 1));
}

TEST_F(SidePlanPostsTest, TakeAssignmentWorksAtTheRearPointAndReleasesTheSlotInMotion157) {
  Slot3().m_byFlags = kSidePostActive | kSidePostClosed;
  Post().m_byFlags = kSidePostActive;  // a vacant assignment
  float vRear[4];
  float fFacing = 0.0f;
  GetSidePlanRearPoint(S_SIDE_POST_TARGET(Slot3()), vRear, &fFacing);
  Me().m_nTarget[2] = Key(kSide, 3, 1);

  Enter(133);
  Stand(vRear, fFacing);
  ExecutePlanTakeAssignment(Me());
  EXPECT_TRUE(Flag(kOfficerAiActionState1));
  EXPECT_TRUE(Flag(kOfficerAiPlaceOnSpot));
  EXPECT_EQ(Buttons(), kOfficerButton18);
  EXPECT_FALSE(Done());
  // Taken, the motion not there yet: it waits stopped.
  ExecutePlanTakeAssignment(Me());
  EXPECT_EQ(Buttons(), 0u);
  EXPECT_FALSE(Done());
  // Motion 157: the slot goes back to the side, reopened with its lock.
  Actor(kOfficer).m_nMotion = kSlotDoneMotion;
  ExecutePlanTakeAssignment(Me());
  EXPECT_TRUE(Done());
  EXPECT_EQ(Slot3().m_byFlags & kSidePostClosed, 0);
  EXPECT_EQ(Slot3().m_byCooldown, kSidePostReopenCooldown);

  // No longer closed, or no vacant assignment before the spot is taken: finished.
  Enter(133);
  ExecutePlanTakeAssignment(Me());
  EXPECT_TRUE(Done());
  Slot3().m_byFlags = kSidePostActive | kSidePostClosed;
  Post().m_byFlags = 0;
  Enter(133);
  Actor(kOfficer).m_nMotion = kPlainMotion;
  ExecutePlanTakeAssignment(Me());
  EXPECT_TRUE(Done());
}

TEST_F(SidePlanPostsTest, DeliverTakesTheAssignmentOnceAndATakenOneFinishesTheNext) {
  Post().m_byFlags = kSidePostActive;
  Post().m_byFireCountdown = kKind5FireIdle;
  ListWorker(Post().m_Worker, 0);
  Actor(kOfficer).m_nMotion = kFlag40Motion;
  float vRear[4];
  float fFacing = 0.0f;
  GetSidePlanRearPointC(S_SIDE_POST_TARGET(Post()), vRear, &fFacing);

  // Without a key: the assignment listing the officer, then nothing else this think.
  Enter(134);
  Stand(vRear, fFacing);
  Me().m_nTarget[2] = -1;
  ExecutePlanDeliver(Me());
  EXPECT_EQ(Me().m_nTarget[2], Key(kSide, 5, 2));
  EXPECT_FALSE(Done());
  // At its point facing it: delivered.
  ExecutePlanDeliver(Me());
  EXPECT_TRUE(Done());
  EXPECT_TRUE(Flag(kOfficerAiPlaceOnSpot));
  EXPECT_EQ(Buttons(), kOfficerButton18);
  EXPECT_EQ(Post().m_byFireCountdown, 150);

  // The next deliverer finds the officer byte at 150: finished at once, nothing pressed.
  Enter(134);
  ExecutePlanDeliver(Me());
  EXPECT_TRUE(Done());
  EXPECT_EQ(Buttons(), 0u);

  // Out of the carrying motion: finished.
  Post().m_byFireCountdown = kKind5FireIdle;
  Actor(kOfficer).m_nMotion = kPlainMotion;
  Enter(134);
  ExecutePlanDeliver(Me());
  EXPECT_TRUE(Done());
}

TEST_F(SidePlanPostsTest, DelivererWithoutAssignmentWaitsByANearSlot) {
  Actor(kOfficer).m_nMotion = kFlag40Motion;
  Slot3().m_byFlags = kSidePostActive;
  SetEntry(60 + 2 * 1 + 1, 51500.0f, 30000.0f, 0.0f);  // the slot's stand point 1 (odd ids)
  Enter(134);
  Me().m_nTarget[2] = -1;
  StandAt(50000.0f, 29501.0f, 0.0f);  // 499 from the slot's target
  float vApproach[4];
  uint32_t dwArea = 0;
  ASSERT_TRUE(GetPlanSlotApproachPoint(Side(), vApproach, &dwArea, kOfficer));
  ExecutePlanDeliver(Me());
  EXPECT_FALSE(Done());
  EXPECT_EQ(Me().m_nTarget[2], -1);
  ASSERT_EQ(g_PostsMove.m_nCalls, 1);
  EXPECT_EQ(g_PostsMove.m_vTarget[0], vApproach[0]);
  EXPECT_EQ(g_PostsMove.m_vTarget[2], vApproach[2]);
  // 500 or more from every working slot: no walk, it faces the plan's object.
  const int nCalls = g_PostsMove.m_nCalls;
  StandAt(50000.0f, 29500.0f, kPi);
  ExecutePlanDeliver(Me());
  EXPECT_EQ(g_PostsMove.m_nCalls, nCalls);
  EXPECT_FALSE(Done());
  EXPECT_NE(Me().m_fWantFacing, kNoFacing);
}

// ---- 138 to 140: rally and fall back ------------------------------------------------------------

class SidePlanRallyTest : public SidePlanPostsTest {
 protected:
  void SetUp() override {
    SidePlanPostsTest::SetUp();
    if (HasFatalFailure()) return;
    // The officer's troop is role troop 3 of side 1's plan; the rally point lies 2200
    // ahead of the object, at (40000, 42200).
    m_pState->m_Unit[kOfficer].m_dwTroop = 4;
    m_pState->m_Troop[4].m_wFlags2 = 0x10u << 3;
    Plan().m_nTroop[3] = 4;
  }
};

TEST_F(SidePlanRallyTest, RallyAndFallBackEndExactly500FromTheRallyPoint) {
  float vRally[4];
  uint32_t dwNode = 0;
  float fFacing = 0.0f;
  GetSideAiRallyPoint(Side(), vRally, &dwNode, &fFacing);
  ASSERT_EQ(vRally[2], 42200.0f);
  struct S_CASE {
    int32_t m_nAction;
    void (*m_pfnExecute)(S_OFFICER_AI&);
  };
  for (const S_CASE& c : {S_CASE{138, &ExecutePlanRally}, S_CASE{140, &ExecutePlanFallBack}}) {
    SCOPED_TRACE(c.m_nAction);
    Enter(c.m_nAction, 60);
    StandAt(vRally[0], vRally[2] + 500.0f, kPi);
    c.m_pfnExecute(Me());
    EXPECT_TRUE(Done());
    Enter(c.m_nAction, 60);
    StandAt(vRally[0], vRally[2] + 501.0f, kPi);
    c.m_pfnExecute(Me());
    EXPECT_FALSE(Done());
  }
  // 140 waits its first 60 frames stopped, wherever it stands.
  Enter(140, 59);
  StandAt(vRally[0], vRally[2], kPi);
  SetOfficerButtons(Me(), kOfficerButton2);
  ExecutePlanFallBack(Me());
  EXPECT_FALSE(Done());
  EXPECT_EQ(Buttons(), 0u);
}

TEST_F(SidePlanRallyTest, RallyGuardsOnlyWhenComingFromTheTargetsSide) {
  // Between the object and the rally point: walking to it turns the back on the target.
  Enter(138);
  StandAt(40000.0f, 41000.0f, 0.0f);
  ExecutePlanRally(Me());
  EXPECT_EQ(Buttons(), kOfficerButtonGuard);
  // Beyond the rally point: it turns toward it without the guard.
  Enter(138);
  StandAt(40000.0f, 44000.0f, kPi);
  ExecutePlanRally(Me());
  EXPECT_EQ(Buttons() & kOfficerButtonGuard, 0u);
}

TEST_F(SidePlanRallyTest, ATroopNoPlanNamesFinishesTheRallyCycleWithoutReadingAFourthSide) {
  m_pState->m_Troop[4].m_wFlags2 = 0;
  Me().m_nPlanSide = kSide;  // the officer still keeps its plan side
  struct S_CASE {
    int32_t m_nAction;
    void (*m_pfnExecute)(S_OFFICER_AI&);
  };
  for (const S_CASE& c : {S_CASE{138, &ExecutePlanRally}, S_CASE{139, &ExecutePlanObjectReach},
                          S_CASE{140, &ExecutePlanFallBack}}) {
    SCOPED_TRACE(c.m_nAction);
    Enter(c.m_nAction, 100);
    c.m_pfnExecute(Me());
    EXPECT_TRUE(Done());
  }
}

TEST_F(SidePlanRallyTest, ObjectReachOnlyClearsBeforeFrame60ThenFinishesWithoutAnObjectInState2) {
  Enter(139, 59);
  SetOfficerButtons(Me(), kOfficerButton2);
  ExecutePlanObjectReach(Me());
  EXPECT_FALSE(Done());
  EXPECT_EQ(Buttons(), 0u);
  // No stage object in state 2 on the test battle.
  Enter(139, 60);
  ExecutePlanObjectReach(Me());
  EXPECT_TRUE(Done());
}

TEST_F(SidePlanRallyTest, ObjectReachWalksToTheOpenObjectAndStrikesItWithin500) {
  CBattleStageDouble stage;
  stage.AddSiegePart(S_SIDE_PLAN::kFirstSiegeObject + kSide, 1).m_dwMotionState = 2;
  actor_test::CActionEffectsDouble effects;
  RegisterActorEffectServices(&effects);
  CModelObj model;
  Actor(kOfficer).m_pModelObj = &model;
  Actor(kOfficer).m_bActive = 1;

  // 501 from the object: it walks on, nothing struck.
  Enter(139, 60);
  StandAt(40000.0f, 40501.0f, kPi);
  ExecutePlanObjectReach(Me());
  EXPECT_FALSE(Done());
  EXPECT_TRUE(effects.aStarted.empty());
  // 500: the strike, its effect on the officer's actor, and the action ends.
  StandAt(40000.0f, 40500.0f, kPi);
  ExecutePlanObjectReach(Me());
  EXPECT_TRUE(Done());
  ASSERT_EQ(effects.aStarted.size(), 1u);
  EXPECT_EQ(effects.aStarted[0].first, &Actor(kOfficer));
  EXPECT_EQ(effects.aStarted[0].second, 37u);
  // A second strike while the effect runs starts no second one.
  Enter(139, 60);
  ExecutePlanObjectReach(Me());
  EXPECT_EQ(effects.aStarted.size(), 1u);
  // An object that is not at rest open: finished at once, no strike.
  stage.SiegePart(S_SIDE_PLAN::kFirstSiegeObject + kSide, 1)->m_dwMotionState = 1;
  effects.aStarted.clear();
  Enter(139, 60);
  ExecutePlanObjectReach(Me());
  EXPECT_TRUE(Done());
  EXPECT_TRUE(effects.aStarted.empty());

  RegisterActorEffectServices(nullptr);
  Actor(kOfficer).m_pModelObj = nullptr;
}

// ---- 142 and 144: aiming ---------------------------------------------------------------------------

TEST_F(SidePlanPostsTest, AimingEndsWithoutAStartedPlanAndPressesButton0WhenTheMotionAllows) {
  for (int32_t nAction : {142, 144}) {
    SCOPED_TRACE(nAction);
    void (*pfnExecute)(S_OFFICER_AI&) = nAction == 142 ? &ExecutePlanAimPoint : &ExecutePlanAimPoint2;
    Side().m_byFlags = kSideAiActive;
    Enter(nAction);
    pfnExecute(Me());
    EXPECT_TRUE(Done());
    Side().m_byFlags = kSideAiActive | kSideAiStarted;
    Me().m_nPlanSide = 3;
    Enter(nAction);
    pfnExecute(Me());
    EXPECT_TRUE(Done());
    Me().m_nPlanSide = kSide;
    Actor(kOfficer).m_nMotion = kFlag0Motion;
    Enter(nAction);
    Me().m_fWantFacing = 1.0f;
    pfnExecute(Me());
    EXPECT_TRUE(Done());
    EXPECT_EQ(Buttons(), kOfficerButton0);
    EXPECT_EQ(Me().m_fWantFacing, kNoFacing);
    Actor(kOfficer).m_nMotion = kPlainMotion;
  }
}

TEST_F(SidePlanPostsTest, AimPointWithoutStandPointOrOpponentScattersByTwoDraws) {
  // The unit serves kind-2 target 1, facing +x; the object lies 3000 away.
  SetEntry(2 + 1, 10000.0f, 10000.0f, kPi / 2);
  // Two officers of the unit's kind at one place, both aiming.
  Activate(kOther, kSide, 10, 40000.0f, 0.0f, 37000.0f);
  Record(kOther).m_nPlanSide = kSide;
  Record(kOther).m_nAction = 142;
  m_pState->m_Unit[kOfficer].m_dwWord5 = 1;
  m_pState->m_Unit[kOther].m_dwWord5 = 1;
  Enter(142);
  StandAt(40000.0f, 37000.0f, 0.0f);
  float vAims[2][4] = {};
  const uint32_t adwIds[2] = {kOfficer, kOther};
  for (uint32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(adwIds[i]);
    const uint32_t dwSeed = GetRandomSeed();
    ExecutePlanAimPoint(Record(adwIds[i]));
    EXPECT_EQ(GetRandomSeed(), SeedAfter(dwSeed, 2));
    const float fX = static_cast<float>(static_cast<int32_t>(SeedAfter(dwSeed, 1) >> 16) % 1000 - 500);
    const float fZ = static_cast<float>(static_cast<int32_t>(SeedAfter(dwSeed, 2) >> 16) % 1000 - 500);
    const CActData& actor = Actor(adwIds[i]);
    EXPECT_FLOAT_EQ(actor.m_vAimPoint[0], 43000.0f + fX);
    EXPECT_FLOAT_EQ(actor.m_vAimPoint[2], 37000.0f + fZ);
    EXPECT_GE(fX, -500.0f);
    EXPECT_LE(fX, 499.0f);
    for (int k = 0; k < 4; ++k) vAims[i][k] = actor.m_vAimPoint[k];
    EXPECT_EQ(GetOfficerButtons(Record(adwIds[i])), kOfficerButton14);
    EXPECT_EQ((Record(adwIds[i]).m_dwFlags & kOfficerAiDone), 0u);
  }
  EXPECT_TRUE(vAims[0][0] != vAims[1][0] || vAims[0][2] != vAims[1][2]);

  // With an active opponent it aims at the opponent, drawing nothing.
  LinkOpponent(700.0f);
  const uint32_t dwSeed = GetRandomSeed();
  ExecutePlanAimPoint(Me());
  EXPECT_EQ(GetRandomSeed(), dwSeed);
  EXPECT_EQ(Actor(kOfficer).m_vAimPoint[0], Me().m_vPos[0] + 700.0f);
}

TEST_F(SidePlanPostsTest, ScatteredAimAtTheMapEdgeStaysOnTheMap) {
  SetEntry(0, 95000.0f, 95000.0f, 0.0f);
  SetEntry(2, 10000.0f, 10000.0f, kPi / 4);
  m_pState->m_Unit[kOfficer].m_dwWord5 = 0;
  StandAt(95900.0f, 95900.0f, 0.0f);
  Enter(142);
  for (int i = 0; i < 20; ++i) {
    ExecutePlanAimPoint(Me());
    EXPECT_LE(Actor(kOfficer).m_vAimPoint[0], kMapClampMax);
    EXPECT_LE(Actor(kOfficer).m_vAimPoint[2], kMapClampMax);
  }
}

TEST_F(SidePlanPostsTest, SecondAimFinishesUnpressedWithoutAimPointOrOpponent) {
  Enter(144);
  SetOfficerButtons(Me(), kOfficerButton14);
  ExecutePlanAimPoint2(Me());
  EXPECT_TRUE(Done());
  EXPECT_EQ(Buttons(), 0u);

  LinkOpponent(300.0f);
  Enter(144);
  ExecutePlanAimPoint2(Me());
  EXPECT_FALSE(Done());
  EXPECT_EQ(Buttons(), kOfficerButton14);
  EXPECT_EQ(Actor(kOfficer).m_vAimPoint[0], Me().m_vPos[0] + 300.0f);
}

// ---- registration ------------------------------------------------------------------------------

TEST_F(SidePlanPostsTest, RegistersTheExecutionsOfItsIdsAndTheHighPostTestOfTheDecisions) {
  RegisterOfficerActions();
  RegisterSidePlanPostActions();
  for (int32_t nId : {126, 127, 128, 130, 131, 132, 133, 134, 138, 139, 140, 142, 144}) {
    EXPECT_NE(GetOfficerActionHandlers(nId).m_pfnExecute, nullptr) << nId;
  }
  EXPECT_EQ(GetOfficerActionHandlers(128).m_pfnExecute, &ExecutePlanPostUse);
  for (int32_t nId = ACT_PLAN_MARCH; nId <= ACT_PLAN_AIM_POINT_2; ++nId) {
    EXPECT_NE(GetOfficerActionHandlers(nId).m_pfnDecide, nullptr) << nId;
    EXPECT_NE(GetOfficerActionHandlers(nId).m_pfnExecute, nullptr) << nId;
  }
  // The queue's decision asks this file's abandon test: a key of another kind ends it.
  Enter(ACT_PLAN_POST_QUEUE);
  Me().m_nTarget[2] = Key(kSide, 5, 2);
  EXPECT_EQ(GetOfficerActionHandlers(ACT_PLAN_POST_QUEUE).m_pfnDecide(Me()), ACT_PLAN_POST_QUEUE);
  Me().m_nTarget[2] = Key(kSide, 3, 1);
  EXPECT_EQ(GetOfficerActionHandlers(ACT_PLAN_POST_QUEUE).m_pfnDecide(Me()), ACT_IDLE);
}

}  // namespace side_plan_posts_test
