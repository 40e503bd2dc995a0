/*
 * Drives the troop movement states, and the checks behind them, on records that the shared fixture
 * places in its world. A typical test gives a record a movement state with a point, spot or troop
 * as target, runs the state's handler, then reads back the state and the step it wrote. State 0
 * means the movement has ended and the troop decides anew. Table rows reuse one record and the
 * fixture's world, so each row sets again what earlier rows changed.
 */
#include "ai/orders/troop_movement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ai/navigation/area_node_cells.h"
#include "tests/ai/troop/troop_orders_fixture.h"

namespace ai_test {
namespace {

using TroopMovementTest = TroopOrdersTest;

// Puts the record at (x, z) in the node, as the timer step would.
void PlaceRecord(S_TROOP_AI& record, uint32_t dwNode, float fX, float fZ) {
  // The node is kept in one byte, so it must fit 0 to 255. The y component stays as it was.
  record.m_byNode = static_cast<uint8_t>(dwNode);
  record.m_vPos[0] = fX;
  record.m_vPos[2] = fZ;
}

// A troop of side 0 looks at side 1's commander. From (2500, 500) to (3500, 1500) both differences
// are 1000, which gives pi / 4. Without a usable commander the troop's own 0.5 comes back, while a
// commander on the very same place gives 0.
TEST_F(TroopMovementTest, CommanderFacingLooksAtTheFirstHostileCommander) {
  S_TROOP_AI& record = MakeAiTroop(4, 0, 1, 2500.0f);
  record.m_fFacing = 0.5f;
  S_TROOP_AI& leader = MakeAiTroop(5, 1, 4, 8500.0f);
  const S_TROOP_THINK_CONTEXT context = Context(record);
  struct Row {
    const char* pszCase;
    uint32_t dwCommander;
    uint32_t dwArmy;
    bool bActive;
    float fX, fZ;
    float fExpected;
  };
  const Row aRows[] = {
      {"no commander troop", kTroopCount, 5, true, 8500.0f, 500.0f, 0.5f},
      {"commander on the same x and z", 5, 5, true, 2500.0f, 500.0f, 0.0f},
      {"commander ahead and to the side", 5, 5, true, 3500.0f, 1500.0f, std::numbers::pi_v<float> / 4.0f},
      {"commander's record inactive", 5, 5, false, 3500.0f, 1500.0f, 0.5f},
      {"side without an army", 5, 17, true, 3500.0f, 1500.0f, 0.5f},
  };
  for (const Row& row : aRows) {
    SCOPED_TRACE(row.pszCase);
    State().m_Side[1].m_dwCommanderTroop = row.dwCommander;
    State().m_Side[1].m_dwArmy = row.dwArmy;
    leader.m_dwFlags = row.bActive ? uint32_t{kTroopAiActive} : 0u;
    PlaceRecord(leader, 4, row.fX, row.fZ);
    EXPECT_FLOAT_EQ(GetTroopCommanderFacing(context), row.fExpected);
  }
}

// State 5 ends in two separate ways. Distance counts only inside the target node, with 500 itself
// still near enough, so 0 away in node 2 keeps walking. Tactical order 4 also ends it from 2000
// away once a friend holds spot 7; order 2 does not.
TEST_F(TroopMovementTest, GoToTargetEndsWithin500OfThePointInItsNode) {
  S_TROOP_AI& record = MakeAiTroop(4, 0, 1, 2500.0f);
  struct Row {
    const char* pszCase;
    uint32_t dwNode;
    float fDistance;
    uint32_t dwTactical;
    uint32_t dwSpotOwner;
    uint32_t dwState;
  };
  const Row aRows[] = {
      {"exactly 500 away in the node", 1, 500.0f, 0, 3, 0},
      {"501 away keeps walking", 1, 501.0f, 0, 3, 5},
      {"on the point in another node", 2, 0.0f, 0, 3, 5},
      {"occupying a spot a friend now holds", 1, 2000.0f, 4, 0, 0},
      {"occupying a spot the enemy holds", 1, 2000.0f, 4, 1, 5},
      {"a friend's spot, another order", 1, 2000.0f, 2, 0, 5},
  };
  for (const Row& row : aRows) {
    SCOPED_TRACE(row.pszCase);
    SetSpot(7, 1, row.dwSpotOwner);
    SetTacticalOrderSpot(&record, row.dwTactical, 7);
    const float vPoint[4] = {2500.0f + row.fDistance, 0.0f, 500.0f, 1.0f};
    SetMovementStatePoint(&record, 5, row.dwNode, vPoint);
    S_TROOP_THINK_CONTEXT context = Context(record);
    TroopMoveGoToTarget(context);
    EXPECT_EQ(record.m_dwMoveState, row.dwState);
    // The step is the movement target either way.
    EXPECT_EQ(record.m_byStepNode, row.dwNode);
    EXPECT_EQ(record.m_vStepPoint[0], vPoint[0]);
  }
}

// Early rows carry later values that would answer otherwise, which pins the order of the tests. A
// friend's spot ends the wait even with route 65535, and standing in the spot's node ends it even
// at life 200. After that, low life or a long route keeps the troop waiting, and a weakened one
// needs both sides in the spot or a side event.
TEST_F(TroopMovementTest, SpotWaitEndsByTheTestsInOrder) {
  S_TROOP_AI& record = MakeAiTroop(4, 0, 1, 2500.0f);
  struct Row {
    const char* pszCase;
    uint32_t dwSpotNode;
    uint32_t dwOwner;
    uint16_t wRoute;  // node 1 to node 4
    uint32_t dwLife;
    uint32_t dwBaseLevel, dwLevel;
    uint8_t byOwnPresent, byHostilePresent;
    bool bSideEvent;
    bool bExpected;
  };
  const Row aRows[] = {
      {"held by a friend", 4, 2, 65535, 1000, 2, 2, 0, 0, false, true},
      {"standing in the spot's node", 1, 3, 65535, 200, 2, 2, 0, 0, false, true},
      {"leader below 0.6", 4, 3, 1000, 500, 2, 2, 0, 0, false, false},
      {"far from the spot", 4, 3, 2000, 1000, 2, 2, 0, 0, false, false},
      {"healthy and near", 4, 1, 1000, 1000, 2, 2, 0, 0, false, true},
      {"weakened and near", 4, 3, 1000, 1000, 3, 1, 0, 0, false, false},
      {"weakened, own side alone in the spot", 4, 3, 1000, 1000, 3, 1, 1, 0, false, false},
      {"weakened, own and hostile sides in the spot", 4, 3, 1000, 1000, 3, 1, 1, 1, false, true},
      {"weakened, serving a side event", 4, 3, 1000, 1000, 3, 1, 0, 0, true, true},
      {"level 1 of base level 1 is not weakened", 4, 3, 1000, 1000, 1, 1, 0, 0, false, true},
  };
  for (const Row& row : aRows) {
    SCOPED_TRACE(row.pszCase);
    SetSpot(10, row.dwSpotNode, row.dwOwner);
    World().m_Census[10].m_byPresent[0] = row.byOwnPresent;
    World().m_Census[10].m_byPresent[1] = row.byHostilePresent;
    SetRoute(1, 4, row.wRoute);
    SetLife(4, row.dwLife);
    SetLevels(4, row.dwBaseLevel, row.dwLevel);
    record.m_dwFlags = kTroopAiActive | (row.bSideEvent ? uint32_t{kTroopAiInSideEvent} : 0u);
    EXPECT_EQ(ShouldLeaveSpotWait(Context(record), 10, 10), row.bExpected);
  }

  // A player's troop while the AI drives the players leaves at once, however far.
  SetSpot(10, 4, 3);
  SetRoute(1, 4, 2000);
  // Life 1000, levels 1 of 1 and the empty census remain from the last row, so the route of 2000
  // is what holds the troop back. Being a player's troop is not enough; the answer turns only once
  // kAiDrivesPlayers is set.
  GetPlayerInfo().m_Player[0].m_nTroop = 4;
  EXPECT_FALSE(ShouldLeaveSpotWait(Context(record), 10, 10));
  GetGameModeState().m_dwFlags |= kAiDrivesPlayers;
  EXPECT_TRUE(ShouldLeaveSpotWait(Context(record), 10, 10));
}

// The route decides both halves: at 2000 the troop waits with its own place as the step, at 1000
// the state falls to 0. One context serves both calls, so the handler has to look the route up
// each time.
TEST_F(TroopMovementTest, WaitBySpotStandsAndReturnsToDecideWhenTheWaitEnds) {
  S_TROOP_AI& record = MakeAiTroop(4, 0, 1, 2500.0f);
  SetSpot(10, 4, 3);
  SetRoute(1, 4, 2000);
  SetMovementStateSpot(&record, 3, 10);
  S_TROOP_THINK_CONTEXT context = Context(record);
  TroopMoveWaitBySpot(context);
  EXPECT_EQ(record.m_dwMoveState, 3u);
  EXPECT_EQ(record.m_byStepNode, 1);
  EXPECT_EQ(record.m_vStepPoint[0], 2500.0f);
  SetRoute(1, 4, 1000);
  TroopMoveWaitBySpot(context);
  EXPECT_EQ(record.m_dwMoveState, 0u);
}

// While the followed troop is valid, the step copies its node and position. Once it is not, the
// state becomes 0 and the step returns to the record's own node 1 at 2500, so the troop does not
// walk on toward a dropped target.
TEST_F(TroopMovementTest, FollowedTroopsEndPursuitAndEscortWhenNoLongerValid) {
  S_TROOP_AI& record = MakeAiTroop(4, 0, 1, 2500.0f);
  S_TROOP_AI& friendly = MakeAiTroop(6, 2, 4, 8500.0f);
  S_TROOP_AI& hostile = MakeAiTroop(5, 1, 5, 10500.0f);
  S_TROOP_THINK_CONTEXT context = Context(record);

  // Escort: follows the friend's place until its side turns hostile.
  SetMovementStateTroop(&record, 8, 6);
  RunTroopAiEntry(context, record.m_dwMoveState);
  EXPECT_EQ(record.m_dwMoveState, 8u);
  EXPECT_EQ(record.m_byStepNode, 4);
  EXPECT_EQ(record.m_vStepPoint[0], 8500.0f);
  State().m_Side[0].m_dwHostileMask |= 1u << 2;
  RunTroopAiEntry(context, 8);
  EXPECT_EQ(record.m_dwMoveState, 0u);
  EXPECT_EQ(record.m_byStepNode, 1);
  EXPECT_EQ(record.m_vStepPoint[0], 2500.0f);
  EXPECT_EQ(friendly.m_dwTroop, 6u);

  // Pursuit (states 6 and 7 alike): follows while the target is an active hostile troop.
  for (const uint32_t dwState : {6u, 7u}) {
    SCOPED_TRACE(dwState);
    // Each pass ends with kTroopAiNoTarget set on the target, so the flags are written afresh;
    // otherwise state 7 would end on its first run.
    hostile.m_dwFlags = kTroopAiActive;
    SetMovementStateTroop(&record, dwState, 5);
    record.m_dwMoveState = dwState;
    RunTroopAiEntry(context, dwState);
    EXPECT_EQ(record.m_dwMoveState, dwState);
    EXPECT_EQ(record.m_byStepNode, 5);
    hostile.m_dwFlags |= kTroopAiNoTarget;
    RunTroopAiEntry(context, dwState);
    EXPECT_EQ(record.m_dwMoveState, 0u);
    EXPECT_EQ(record.m_byStepNode, 1);
  }
}

// States 9 and 10 resolve base 3 through its place node, so the troop is sent to node 5 although
// it stands in node 1. The handlers leave all four states running.
TEST_F(TroopMovementTest, HoldsAtBasesAndSidePlanPoints) {
  S_TROOP_AI& record = MakeAiTroop(4, 0, 1, 2500.0f);
  record.m_fFacing = 0.25f;
  State().m_Base[3].m_dwPlaceNode = 5;
  S_TROOP_THINK_CONTEXT context = Context(record);

  SetTacticalOrderSpot(&record, 10, 3);
  for (const uint32_t dwState : {9u, 10u}) {
    SCOPED_TRACE(dwState);
    SetMovementStateSpot(&record, dwState, 3);
    RunTroopAiEntry(context, dwState);
    EXPECT_EQ(record.m_dwMoveState, dwState);
    EXPECT_EQ(record.m_byStepNode, 5);
    EXPECT_EQ(record.m_vStepPoint[0], NodeX(5));
    EXPECT_EQ(record.m_fStepFacing, 0.25f);  // no hostile commander: own facing
  }

  // A troop with no role in any side plan stands where it is.
  for (const uint32_t dwState : {11u, 12u}) {
    SCOPED_TRACE(dwState);
    SetMovementState(&record, dwState);
    RunTroopAiEntry(context, dwState);
    EXPECT_EQ(record.m_dwMoveState, dwState);
    EXPECT_EQ(record.m_byStepNode, 1);
    EXPECT_EQ(record.m_vStepPoint[0], 2500.0f);
  }
}

// Garrison 60 belongs to base 0 and is at home at that base's place node 1 or its gateway entry's
// node 0, whatever the alert or owner. Field troop 4 has no such tie: the node must carry a base
// of its own side that is not on alert. Slot 24 means no gateway entry and makes both answers
// false.
TEST_F(TroopMovementTest, HomeIsTheGarrisonsBaseOrAnOwnBaseNotOnAlert) {
  CBattleState& state = State();
  S_BASE& base = state.m_Base[0];
  base.m_dwKind = 0;
  base.m_dwPlaceNode = 1;
  base.m_dwSide = 0;
  base.m_byFlag = 0;
  state.m_BaseSlot[5].m_byNode = 0;
  S_TROOP_AI& garrison = MakeAiTroop(60, 0, 1, 2500.0f);
  S_TROOP_AI& field = MakeAiTroop(4, 0, 1, 2500.0f);
  struct Row {
    const char* pszCase;
    uint32_t dwSlot;
    uint8_t byNodeBase;
    uint8_t byAlert;
    uint32_t dwSide;
    uint32_t dwNode;
    bool bGarrison, bField;
  };
  const Row aRows[] = {
      {"garrison base without gateway entry", 24, 20, 0, 0, 1, false, false},
      {"garrison at its base's node", 5, 20, 0, 0, 1, true, false},
      {"garrison at its gateway entry's node", 5, 20, 0, 0, 0, true, false},
      {"node of an own base", 24, 0, 0, 0, 1, false, false},
      {"node of an own base with a gateway entry", 5, 0, 0, 0, 1, true, true},
      {"that base on alert", 5, 0, 1, 0, 1, true, false},
      {"that base another side's", 5, 0, 0, 1, 1, true, false},
      {"no node", 5, 0, 0, 0, 128, false, false},
  };
  for (const Row& row : aRows) {
    SCOPED_TRACE(row.pszCase);
    base.m_dwPlaceSlot = row.dwSlot;
    base.m_byFlag = row.byAlert;
    base.m_dwSide = row.dwSide;
    state.m_AreaNode[1].m_byBaseIndex = row.byNodeBase;
    EXPECT_EQ(IsTroopAtHome(Context(garrison), row.dwNode), row.bGarrison);
    EXPECT_EQ(IsTroopAtHome(Context(field), row.dwNode), row.bField);
  }

  // Resting at home ends once the troop is away from home or recovered.
  base.m_dwPlaceSlot = 5;
  base.m_dwSide = 0;
  base.m_byFlag = 0;
  // Life 500 is under the recovery limit, so the garrison rests on at home; 600 reaches it. The
  // base stays unchanged between the runs, which leaves recovery as the cause.
  SetLife(60, 500);
  SetMovementState(&garrison, 2);
  S_TROOP_THINK_CONTEXT context = Context(garrison);
  RunTroopAiEntry(context, 2);
  EXPECT_EQ(garrison.m_dwMoveState, 2u);
  SetLife(60, 600);
  RunTroopAiEntry(context, 2);
  EXPECT_EQ(garrison.m_dwMoveState, 0u);
}

// Life 600 is the lowest that counts as recovered, and a weakened troop is not recovered even at
// 1000. Levels 1 of 2 and 1 of 3 are weakened, 3 of 4 is not, and neither are the edge cases 1 of
// 1 and 0 of 0.
TEST_F(TroopMovementTest, RecoveredAndWeakenedReadLifeAndLevels) {
  S_TROOP_AI& record = MakeAiTroop(4, 0, 1, 2500.0f);
  struct Row {
    uint32_t dwLife, dwBase, dwLevel;
    bool bRecovered, bWeakened;
  };
  const Row aRows[] = {
      {600, 2, 2, true, false}, {599, 4, 4, false, false}, {1000, 2, 1, false, true},
      {1000, 1, 1, true, false}, {1000, 4, 3, true, false}, {1000, 3, 1, false, true}, {1000, 0, 0, true, false},
  };
  for (const Row& row : aRows) {
    SCOPED_TRACE(testing::Message() << row.dwLife << " " << row.dwBase << " " << row.dwLevel);
    SetLife(4, row.dwLife);
    SetLevels(4, row.dwBase, row.dwLevel);
    EXPECT_EQ(IsTroopRecovered(Context(record)), row.bRecovered);
    EXPECT_EQ(IsTroopWeakened(Context(record)), row.bWeakened);
  }
}

}  // namespace
}  // namespace ai_test
