#include "ai/horses/horse_actions.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ai/driver/officer_commands.h"
#include "ai/route/route_search.h"
#include "battle/core/game_mode_state.h"
#include "tests/ai/horses/horse_ai_fixture.h"

namespace {

using horse_ai_test::HorseAiTest;
using horse_ai_test::kField;
using horse_ai_test::kOtherField;
using mover_test::g_MoverFake;
using officer_action_test::DrawsBetween;
using officer_action_test::SeedDrawing;
using officer_action_test::SeedWithDraws;

constexpr float kActX = 30500.0f;
constexpr float kActZ = 30500.0f;

class HorseActionsTest : public HorseAiTest {
 protected:
  void SetUp() override {
    HorseAiTest::SetUp();
    if (HasFatalFailure()) return;
    m_pHorse = &AddHorse(0, kActX, kActZ);
    m_Context.m_pCurrent = m_pHorse;
  }
  // An AI officer owns the horse, standing dz ahead of it.
  void OwnedByAi(float fDz) { OwnHorse(30, 0, kActX, kActZ + fDz); }
  // The player's own officer owns the horse, standing dz ahead of it.
  void OwnedByPlayer(float fDz) {
    AddPlayer(0, 31, kActX, kActZ + fDz);
    OwnHorse(31, 0, kActX, kActZ + fDz);
    Record(31).m_dwFlags |= kOfficerAiPlayerUnit;
  }
  uint64_t Buttons() const { return m_pHorse->m_dwButtons[0] | (uint64_t{m_pHorse->m_dwButtons[1]} << 32); }
  bool Done() const { return (m_pHorse->m_dwFlags & kHorseAiDone) != 0; }

  S_HORSE_AI* m_pHorse = nullptr;
};

TEST_F(HorseActionsTest, AnIdleHorseFinishesOnlyWithThePlayerBeyond3000AfterThreeHundredFrames) {
  OwnedByAi(500.0f);
  AddPlayer(0, 40, kActX + 2900.0f, kActZ);
  m_dwFrame = 900;
  Think(0);
  EXPECT_EQ(m_pHorse->m_nAction, HORSE_ACT_IDLE);
  EXPECT_FALSE(Done());
  EXPECT_EQ(m_pHorse->m_dwActionFrame, 0u);  // kept, not re-entered
  Place(40, kActX + 3100.0f, 0.0f, kActZ);
  m_dwFrame = 300;
  Think(0);
  EXPECT_FALSE(Done());
  m_dwFrame = 301;
  Think(0);
  EXPECT_TRUE(Done());
  m_dwFrame = 307;
  Think(0);
  EXPECT_EQ(m_pHorse->m_nAction, HORSE_ACT_WANDER);
  EXPECT_EQ(m_pHorse->m_dwActionFrame, 307u);
}

TEST_F(HorseActionsTest, AWanderGoalInAnotherAreaEndsTheWanderAndIsForgotten) {
  OwnedByAi(500.0f);
  PaintArea(kOtherField, 30000.0f, 31000.0f, 31000.0f, 32000.0f);
  m_pHorse->m_nAction = HORSE_ACT_WANDER;
  m_pHorse->m_vGoal[0] = kActX;
  m_pHorse->m_vGoal[2] = kActZ + 800.0f;  // 800 away: kept, no new goal drawn
  m_dwFrame = 10;
  const uint32_t dwSeed = GetRandomSeed();
  ExecHorseWander(&m_Context);
  EXPECT_EQ(GetRandomSeed(), dwSeed);
  EXPECT_TRUE(Done());
  EXPECT_EQ(m_pHorse->m_vGoal[0], 0.0f);
  EXPECT_EQ(m_pHorse->m_vGoal[2], 0.0f);
  EXPECT_EQ(m_pHorse->m_vGoal[3], 1.0f);
  // The next wander, its goal too near, draws a fresh one 500 away and runs to it.
  m_pHorse->m_dwFlags = 0;
  m_pHorse->m_vGoal[0] = kActX;
  m_pHorse->m_vGoal[2] = kActZ + 100.0f;
  PaintArea(kField, 0.0f, 0.0f, 96000.0f, 96000.0f);
  g_MoverFake.m_vWaypoint[0] = kActX + 300.0f;
  g_MoverFake.m_vWaypoint[2] = kActZ + 300.0f;
  ExecHorseWander(&m_Context);
  EXPECT_EQ(DrawsBetween(dwSeed, GetRandomSeed()), 2);
  EXPECT_NEAR(std::hypot(m_pHorse->m_vGoal[0] - kActX, m_pHorse->m_vGoal[2] - kActZ), 500.0f, 0.1f);
  EXPECT_FALSE(Done());
  EXPECT_NE(Buttons(), 0u);
}

TEST_F(HorseActionsTest, AnAiOwnerBeyond7000StartsTheRunWhichEndsWithin5000) {
  OwnedByAi(6999.0f);
  EXPECT_EQ(DecideHorseIdle(&m_Context), HORSE_ACT_IDLE);
  Place(30, kActX, 0.0f, kActZ + 7001.0f);
  EXPECT_EQ(DecideHorseIdle(&m_Context), HORSE_ACT_RUN_TO_OWNER);
  m_pHorse->m_nAction = HORSE_ACT_RUN_TO_OWNER;
  g_MoverFake.m_vWaypoint[0] = kActX;
  g_MoverFake.m_vWaypoint[2] = kActZ + 3000.0f;
  for (float fDz : {7001.0f, 6000.0f, 5001.0f}) {
    Place(30, kActX, 0.0f, kActZ + fDz);
    ExecHorseRunToOwner(&m_Context);
    EXPECT_FALSE(Done()) << fDz;
  }
  Place(30, kActX, 0.0f, kActZ + 5000.0f);
  ExecHorseRunToOwner(&m_Context);
  EXPECT_TRUE(Done());
  EXPECT_EQ(DecideHorseAction(&m_Context), HORSE_ACT_IDLE);
  // An owner in an area out of route reach counts as far at any distance.
  Place(30, kActX, 0.0f, kActZ + 100.0f);
  Record(30).m_nAreaId = 40;
  EXPECT_EQ(DecideHorseIdle(&m_Context), HORSE_ACT_RUN_TO_OWNER);
}

TEST_F(HorseActionsTest, APlayersHorseNeverRunsToItsOwner) {
  OwnedByPlayer(20000.0f);
  EXPECT_EQ(DecideHorseIdle(&m_Context), HORSE_ACT_IDLE);
  m_pHorse->m_nAction = HORSE_ACT_RUN_TO_OWNER;
  ExecHorseRunToOwner(&m_Context);
  EXPECT_TRUE(Done());
}

TEST_F(HorseActionsTest, ComingToAPlayerTriesTheFourWarpPointsOnceWhenEveryPlayerIsBeyond6000) {
  PaintArea(kOtherField, 0.0f, 33000.0f, 96000.0f, 96000.0f);
  OwnedByPlayer(5000.0f);
  Record(31).m_nAreaId = kOtherField;
  m_pHorse->m_nAction = HORSE_ACT_GO_TO_OWNER;
  m_pHorse->m_dwFlags |= kHorseAiRequestGoToOwner;
  static int s_nWarpTries = 0;
  s_nWarpTries = 0;
  // Every warp is refused (the horse's cell reads as split) and counted.
  GetMoverProbes().pfnAreaCellSplit = [](const float(&)[4]) {
    ++s_nWarpTries;
    return 1u;
  };
  g_MoverFake.m_vWaypoint[0] = kActX;
  g_MoverFake.m_vWaypoint[2] = kActZ + 2000.0f;
  SetRandomSeed(SeedDrawing(0));  // no random stop to turn
  ExecHorseGoToOwner(&m_Context);
  EXPECT_TRUE((m_pHorse->m_dwFlags & kHorseAiOwnerIsPlayerLatch) != 0);
  EXPECT_EQ(s_nWarpTries, 0);
  EXPECT_FALSE(Done());
  EXPECT_NE(Buttons(), 0u);  // walks instead

  m_pHorse->m_dwFlags &= ~kHorseAiOwnerIsPlayerLatch;
  Place(31, kActX, 0.0f, kActZ + 7000.0f);
  ExecHorseGoToOwner(&m_Context);
  EXPECT_EQ(s_nWarpTries, 4);
  ExecHorseGoToOwner(&m_Context);
  EXPECT_EQ(s_nWarpTries, 4);  // once per call of the horse
  EXPECT_FALSE((m_pHorse->m_dwFlags & kHorseAiWarp) != 0);

  // Accepted, the first point lies 4000 from the owner on the owner-to-horse line.
  mover_test::InstallMoverFakes();
  m_pHorse->m_dwFlags &= ~kHorseAiOwnerIsPlayerLatch;
  ExecHorseGoToOwner(&m_Context);
  EXPECT_TRUE((m_pHorse->m_dwFlags & kHorseAiWarp) != 0);
  EXPECT_NEAR(m_pHorse->m_vGoal[0], kActX, 1.0f);
  EXPECT_NEAR(m_pHorse->m_vGoal[2], kActZ + 3000.0f, 130.0f);  // a navigation cell's centre
}

TEST_F(HorseActionsTest, AnOwnerlessHorseFarFromEveryPlayerIsRemovedAtItsFirstLeaveThink) {
  m_dwFrame = 12;
  Think(0);
  EXPECT_EQ(m_pHorse->m_nAction, HORSE_ACT_LEAVE_FIELD);
  EXPECT_TRUE((m_pHorse->m_dwFlags & kHorseAiRemove) != 0);
  UpdateHorseAi(&m_pRecords->pHorseDriver);
  EXPECT_EQ(m_pWorld->m_aHorse[0].m_bActive, 0);
  EXPECT_EQ(m_pHorse->m_nAction, HORSE_ACT_IDLE);

  // With a player 7,000 away it heads for a base site instead.
  S_HORSE_AI& other = AddHorse(1, kActX, kActZ);
  AddPlayer(0, 40, kActX, kActZ + 7000.0f);
  Think(1);
  EXPECT_EQ(other.m_nAction, HORSE_ACT_LEAVE_FIELD);
  EXPECT_FALSE((other.m_dwFlags & kHorseAiRemove) != 0);
}

TEST_F(HorseActionsTest, ShyingEndsAfterSixtyFramesWithTheCountBackAtZero) {
  OwnedByAi(500.0f);
  AddPlayer(0, 40, kActX + 200.0f, kActZ);
  m_pHorse->m_nPlayerNearSeconds = 3;
  m_dwFrame = 100;
  Think(0);
  EXPECT_EQ(m_pHorse->m_nAction, HORSE_ACT_SHY);
  EXPECT_TRUE((m_pHorse->m_dwFlags & kHorseAiActionState) != 0);
  // The turn goes away from the player: +x is where it stands, so roughly -x.
  EXPECT_LT(std::sin(m_pHorse->m_fWantFacing), -0.5f);
  m_dwFrame = 160;
  Think(0);
  EXPECT_FALSE(Done());
  EXPECT_EQ(m_pHorse->m_nPlayerNearSeconds, 3);
  m_dwFrame = 161;
  Think(0);
  EXPECT_TRUE(Done());
  EXPECT_EQ(m_pHorse->m_nPlayerNearSeconds, 0);
  // With no player's officer left there is nothing to shy from: it ends at once.
  GetPlayerInfo().m_Player[0].m_nOfficer = static_cast<int32_t>(horse_ai_test::kNoPlayerOfficer);
  m_pHorse->m_dwFlags = 0;
  m_pHorse->m_dwActionFrame = 161;
  m_pHorse->m_nPlayerNearSeconds = 4;
  ExecHorseShy(&m_Context);
  EXPECT_TRUE(Done());
  EXPECT_EQ(m_pHorse->m_nPlayerNearSeconds, 0);
}

TEST_F(HorseActionsTest, UnstickingAfterADrawBelowTwentyMovesOnAndDrawsAgain) {
  m_pHorse->m_nAction = HORSE_ACT_UNSTICK;
  m_pHorse->m_fFacing = 0.7f;
  const uint32_t dwSeed = SeedDrawing(12);
  SetRandomSeed(dwSeed);
  ExecHorseUnstick(&m_Context);
  EXPECT_EQ(DrawsBetween(dwSeed, GetRandomSeed()), 1);
  EXPECT_EQ(Buttons(), kOfficerButton4);
  EXPECT_NEAR(m_pHorse->m_fWantFacing, 0.7f, 1e-6f);
  EXPECT_FALSE((m_pHorse->m_dwFlags & kHorseAiActionState) != 0);
  const uint32_t dwNext = GetRandomSeed();
  ExecHorseUnstick(&m_Context);
  EXPECT_GE(DrawsBetween(dwNext, GetRandomSeed()), 1);
  // A draw of 20 or more turns 90 to 134 degrees and keeps that turn.
  SeedWithDraws({20, 0, 80});
  m_pHorse->m_dwFlags = 0;
  ExecHorseUnstick(&m_Context);
  EXPECT_TRUE((m_pHorse->m_dwFlags & kHorseAiActionState) != 0);
  EXPECT_EQ(Buttons(), 0u);  // it only turns while unsticking
  const float fTurn = std::fabs(WrapAngleDelta(m_pHorse->m_fWantFacing, 0.7f));
  EXPECT_GE(fTurn, 1.5707f);
  EXPECT_LE(fTurn, 134.0f * 0.0174533f + 1e-4f);
}

TEST_F(HorseActionsTest, MakingWaySidestepsAMarchingTroopOnTheSideTheHorseStands) {
  CBattleState& state = *m_pState;
  state.m_SidePlan[1].m_nSide = 0;
  state.m_SidePlan[1].m_nState = S_SIDE_PLAN::kStateAttack;
  state.m_SidePlan[1].m_nTroop[1] = 9;
  state.m_Troop[9].m_dwSide = 1;
  state.m_Troop[9].m_wFlags = 0;
  state.m_Troop[9].m_Members.m_dwCount = 0;  // the leader position past the list: unit 0
  state.m_Unit[0].m_dwOfficerEntry = 3;
  S_TROOP_AI& troop = TroopAi(9);
  troop.m_byNode = kField;
  troop.m_vPos[0] = kActX - 100.0f;  // the horse lies 400 ahead and a little to the right
  troop.m_vPos[2] = kActZ - 400.0f;
  troop.m_fFacing = 0.0f;
  EXPECT_TRUE(ShouldHorseMakeWay(*m_pHorse));
  m_pHorse->m_nAction = HORSE_ACT_MAKE_WAY;
  SetRandomSeed(SeedDrawing(0));  // no random stop for the turn
  ExecHorseMakeWay(&m_Context);
  EXPECT_FALSE(Done());
  EXPECT_NEAR(m_pHorse->m_fWantFacing, 1.5707963f, 1e-5f);
  // Out of play (flag bit 1), the troop is let be.
  state.m_Troop[9].m_wFlags = 2;
  EXPECT_FALSE(ShouldHorseMakeWay(*m_pHorse));
  ExecHorseMakeWay(&m_Context);
  EXPECT_TRUE(Done());
}

TEST_F(HorseActionsTest, DecisionsOfTheComeAndStepAsideActionsDropTheirRequestsWhenDone) {
  struct S_CASE {
    int32_t nAction;
    uint32_t dwRequest;
  };
  for (const S_CASE& c : {S_CASE{HORSE_ACT_GO_TO_OWNER, kHorseAiRequestGoToOwner},
                          S_CASE{HORSE_ACT_STEP_ASIDE, kHorseAiRequestStepAside}}) {
    m_pHorse->m_nAction = c.nAction;
    m_pHorse->m_dwFlags = c.dwRequest;
    EXPECT_EQ(DecideHorseActionById(&m_Context, c.nAction), c.nAction);
    EXPECT_EQ(m_pHorse->m_dwFlags, c.dwRequest);
    m_pHorse->m_dwFlags |= kHorseAiDone;
    EXPECT_EQ(DecideHorseActionById(&m_Context, c.nAction), HORSE_ACT_IDLE);
    EXPECT_EQ(m_pHorse->m_dwFlags & c.dwRequest, 0u);
  }
  // Ids past the table keep what they are and run nothing.
  EXPECT_EQ(DecideHorseActionById(&m_Context, 15), 15);
  EXPECT_EQ(DecideHorseActionById(&m_Context, -1), -1);
  ExecuteHorseActionById(&m_Context, 99);
}

TEST_F(HorseActionsTest, SteppingAsideWithoutAPlayerMovesAwayFromTheOwnerThenFacesIt) {
  OwnedByAi(1000.0f);
  m_pHorse->m_nAction = HORSE_ACT_STEP_ASIDE;
  static float s_vTarget[4];
  GetMoverProbes().pfnChooseHorseWaypoint = [](S_HORSE_AI*, float (&vOut)[4], uint32_t* pdwArea,
                                               const float (&vTarget)[4], uint32_t dwArea) {
    for (int i = 0; i < 4; ++i) s_vTarget[i] = vTarget[i], vOut[i] = vTarget[i];
    *pdwArea = dwArea;
    return false;
  };
  m_dwFrame = 50;
  ExecHorseStepAside(&m_Context);
  EXPECT_FALSE(Done());
  EXPECT_LT(s_vTarget[2], kActZ - 800.0f);  // the point 1000 behind, away from the owner
  // Past 120 frames it turns toward its owner, then finishes once facing it.
  m_dwFrame = 121;
  m_pHorse->m_fFacing = 3.0f;
  ExecHorseStepAside(&m_Context);
  EXPECT_FALSE(Done());
  EXPECT_NEAR(m_pHorse->m_fWantFacing, 0.0f, 1e-5f);
  m_pHorse->m_fFacing = 0.1f;
  ExecHorseStepAside(&m_Context);
  EXPECT_TRUE(Done());
}

// On stage 12 a horse that cannot reach its owner's area warps beside the nearest spot
// it can reach, 250 behind it; a point behind a spot at the map's edge stays on the map.
TEST_F(HorseActionsTest, OnTheDeckStageAnUnreachableGoalWarpsBehindTheNearestSpotKeptOnTheMap) {
  ASSERT_TRUE(CRouteSearch::Create());
  for (auto& row : m_pState->m_AreaNode[kField].m_wRoute) row[kOtherField] = 0xffff;
  const float vGoal[4] = {kActX, 0.0f, kActZ + 9000.0f, 1.0f};
  // The goal's row not finished yet: no warp.
  EXPECT_FALSE(TryHorseStage12Spot(&m_Context, vGoal, kOtherField));
  g_pRouteSearch->m_byAllDone[kOtherField] = 1;
  S_BATTLE_SPOT& spot = m_pRecords->spots.m_B[0];
  spot.m_byNode = kField;
  spot.m_nKey = 95 * 100 + 30;
  spot.m_vPos[0] = 95900.0f;
  spot.m_vPos[2] = kActZ;
  spot.m_fFacing = -1.5707963f;  // facing -x: 250 behind it lies past the edge
  EXPECT_TRUE(TryHorseStage12Spot(&m_Context, vGoal, kOtherField));
  EXPECT_TRUE((m_pHorse->m_dwFlags & kHorseAiWarp) != 0);
  EXPECT_EQ(m_pHorse->m_vGoal[0], 95999.0f);
  EXPECT_NEAR(m_pHorse->m_vGoal[2], kActZ, 0.5f);
  // A goal the horse can reach by route leaves it to walk.
  m_pHorse->m_dwFlags = 0;
  for (auto& row : m_pState->m_AreaNode[kField].m_wRoute) row[kOtherField] = 1000;
  EXPECT_FALSE(TryHorseStage12Spot(&m_Context, vGoal, kOtherField));
  EXPECT_FALSE((m_pHorse->m_dwFlags & kHorseAiWarp) != 0);
  CRouteSearch::Destroy();
}

}  // namespace
