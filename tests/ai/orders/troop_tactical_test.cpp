/*
 * Runs tactical order handlers one at a time and checks the order, movement state and requests
 * they leave behind. Most tests set an order on a troop record, run table entry 13 + kind through
 * RunTroopAiEntry, then read m_dwTacticalOrder and m_dwMoveState. The decision tests go through
 * DecideTroopOrders instead, with the case chosen by the second argument of Context, and the
 * announcement tests count posts in the request block. Record, battle state and request block live
 * on between the rows of a table, so a row first resets what the previous one could have left.
 */
#include "ai/orders/troop_tactical.h"

#include <gtest/gtest.h>

#include "app/core/game_random.h"
#include "ai/navigation/area_node_cells.h"
#include "ai/orders/troop_movement.h"
#include "tests/ai/troop/troop_orders_fixture.h"

namespace ai_test {
namespace {

class TroopTacticalTest : public TroopOrdersTest {
 protected:
  // Officer troop 4 of side 0 at (2500, 500) in node 1.
  S_TROOP_AI& Hero() { return MakeAiTroop(4, 0, 1, 2500.0f); }
  // No range check is made. The tests read entry 0 only, so it must hold the post under test and
  // not one from an earlier call.
  const S_BATTLE_REQUEST& Request(uint32_t i) const { return m_Requests.m_Request[i]; }
};

// Kinds 5 and 6 share one threshold that includes its bound: 500.0 away gives state 5, 499.5 gives
// state 1.
TEST_F(TroopTacticalTest, HoldingGoesToState5AtExactly500) {
  S_TROOP_AI& record = Hero();
  S_TROOP_THINK_CONTEXT context = Context(record);
  SetSpot(7, 1, 3);
  float vSpotPoint[4];
  // The expected point is picked beforehand and later compared exactly, so the pick has to give
  // the handler the same point for this node and troop.
  PickPointInAreaNode(World().m_NavMap, 1, 4, vSpotPoint);
  struct Row {
    float fDistance;
    uint32_t dwState;
  };
  for (const Row& row : {Row{500.0f, 5}, Row{499.5f, 1}, Row{0.0f, 1}}) {
    SCOPED_TRACE(row.fDistance);
    // Hold point: the tactical point row.fDistance away.
    record.m_vPos[0] = 2500.0f;
    // The spot half of the previous row moved the troop, so its place is set back before the
    // distance is measured out along x.
    record.m_vPos[2] = 500.0f;
    const float vPoint[4] = {2500.0f + row.fDistance, 0.0f, 500.0f, 1.0f};
    SetTacticalOrderPoint(&record, 5, 1, vPoint);
    RunTroopAiEntry(context, 13 + 5);
    EXPECT_EQ(record.m_dwMoveState, row.dwState);
    // The move point is written in both states, also when the troop is already close enough to
    // hold.
    EXPECT_EQ(record.m_vMovePoint[0], vPoint[0]);
    // Hold spot: the troop row.fDistance from the point picked in the spot's node.
    SetTacticalOrderSpot(&record, 6, 7);
    // Here the target stays fixed and the troop is shifted, the reverse of the hold point half.
    record.m_vPos[0] = vSpotPoint[0] + row.fDistance;
    record.m_vPos[2] = vSpotPoint[2];
    RunTroopAiEntry(context, 13 + 6);
    EXPECT_EQ(record.m_dwMoveState, row.dwState);
    EXPECT_EQ(record.m_byMoveNode, 1);
    EXPECT_EQ(record.m_vMovePoint[0], vSpotPoint[0]);
  }
  // Without a node or spot the order is dropped.
  const float vNowhere[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  // The coordinates are ordinary numbers, so it is the none node that gets the order dropped.
  SetTacticalOrderPoint(&record, 5, kAiNoNode, vNowhere);
  RunTroopAiEntry(context, 13 + 5);
  EXPECT_EQ(record.m_dwTacticalOrder, 0u);
  SetTacticalOrderSpot(&record, 6, kAiNoSpot);
  RunTroopAiEntry(context, 13 + 6);
  EXPECT_EQ(record.m_dwTacticalOrder, 0u);
}

// The order and the post are decided apart. At 4000 the troop takes kind 8 and posts; at 4001 it
// still takes kind 8 but stays silent. An alert at the base hands the decision to the campaign
// order.
TEST_F(TroopTacticalTest, FallBackDecisionPostsOnlyForANearContact) {
  S_TROOP_AI& record = Hero();
  S_TROOP_AI& contact = MakeAiTroop(5, 1, 1, 2500.0f);
  // Campaign kind 8 stands and leaves tactical kind 0, so a decision passed on to it can be told
  // from tactical kind 8, the fall back.
  record.m_dwCampaignOrder = 8;
  SetBase(0, 0, 0);
  struct Row {
    const char* pszCase;
    float fContactDistance;
    uint8_t byAlert;
    uint32_t dwTactical;
    uint32_t dwPosted;
  };
  const Row aRows[] = {
      {"contact 4000 away", 4000.0f, 0, 8, 1},
      {"contact 4001 away", 4001.0f, 0, 8, 0},
      {"base on alert: the campaign order decides", 3000.0f, 1, 0, 0},
  };
  for (const Row& row : aRows) {
    SCOPED_TRACE(row.pszCase);
    m_Requests.ResetRequests();
    // Bit 9 is set together with a post. Left over from the first row, it would fail the check of
    // the silent rows.
    State().m_Troop[4].m_wFlags = 0;
    State().m_Base[0].m_byFlag = row.byAlert;
    contact.m_vPos[0] = 2500.0f + row.fContactDistance;
    // No contact step runs in this test, so the contact is put on the record by hand.
    record.m_pContact = &contact;
    // Both flags are raised again for every row, since the decision is expected to clear them
    // whichever way it goes.
    record.m_dwFlags |= kTroopAiInSideEvent | kTroopAiDecisionStep;
    SetTacticalOrder(&record, 0);
    S_TROOP_THINK_CONTEXT context = Context(record, 4);
    DecideTroopOrders(context);
    EXPECT_EQ(record.m_dwFlags & (kTroopAiInSideEvent | kTroopAiDecisionStep), 0u);
    EXPECT_EQ(record.m_dwTacticalOrder, row.dwTactical);
    EXPECT_EQ(PostedCount(), row.dwPosted);
    EXPECT_EQ((State().m_Troop[4].m_wFlags & (1u << 9)) != 0, row.dwPosted != 0);
  }
  // The last row reset the block and posted nothing, so 16 is the kind of an empty entry.
  EXPECT_EQ(Request(0).m_byKind, 16);
  // The posted request names the troop and the base it falls back to.
  m_Requests.ResetRequests();
  State().m_Base[0].m_byFlag = 0;
  // Only 100 away and with the alert lifted, so this decision posts.
  contact.m_vPos[0] = 2600.0f;
  S_TROOP_THINK_CONTEXT context = Context(record, 4);
  DecideTroopOrders(context);
  EXPECT_EQ(Request(0).m_byKind, 2);
  EXPECT_EQ(Request(0).m_byTroop, 4);
  // Troop indices end at 79, so 80 says that the request names no second troop.
  EXPECT_EQ(Request(0).m_bySecond, 80);
  EXPECT_EQ(Request(0).m_byBase, 0);
}

// The handler tests the weakness again on its own run: life 500, or level 1 under base level 3,
// keeps the order, while a healthy troop drops it. A weak troop marches in state 4 until it is in
// the base's node 0, where it rests in state 2.
TEST_F(TroopTacticalTest, FallBackOrderMarchesHomeOnlyWhileWeak) {
  S_TROOP_AI& record = Hero();
  SetBase(0, 0, 0);
  S_TROOP_THINK_CONTEXT context = Context(record);
  struct Row {
    const char* pszCase;
    uint32_t dwLife, dwBase, dwLevel;
    uint32_t dwNode;
    uint32_t dwTactical, dwState;
  };
  const Row aRows[] = {
      {"healthy", 1000, 2, 2, 1, 0, 0},
      {"low life marches to the base", 500, 2, 2, 1, 8, 4},
      {"low level below its base level", 1000, 3, 1, 1, 8, 4},
      {"already at the base rests", 500, 2, 2, 0, 8, 2},
  };
  for (const Row& row : aRows) {
    SCOPED_TRACE(row.pszCase);
    SetLife(4, row.dwLife);
    SetLevels(4, row.dwBase, row.dwLevel);
    // Only the node changes and the position stays at x 2500, so the last row shows that the node
    // decides the arrival, not the distance.
    record.m_byNode = static_cast<uint8_t>(row.dwNode);
    // State and order are set afresh, otherwise the march of one row could pass for the result of
    // the next.
    SetMovementState(&record, 0);
    SetTacticalOrder(&record, 8);
    RunTroopAiEntry(context, 13 + 8);
    EXPECT_EQ(record.m_dwTacticalOrder, row.dwTactical);
    EXPECT_EQ(record.m_dwMoveState, row.dwState);
    if (row.dwState == 4) {
      EXPECT_EQ(record.m_byMoveNode, 0);
      EXPECT_EQ(record.m_vMovePoint[0], NodeX(0));
    }
  }
}

TEST_F(TroopTacticalTest, WithdrawAndMeetPlayerDecisions) {
  S_TROOP_AI& record = Hero();
  // The stand order leaves tactical kind 0, which makes a decision that falls through to the
  // campaign order visible.
  record.m_dwCampaignOrder = 8;
  S_TROOP_THINK_CONTEXT withdraw = Context(record, 1);
  // Not withdrawn: the campaign order (stand) decides.
  DecideTroopOrders(withdraw);
  EXPECT_EQ(record.m_dwTacticalOrder, 0u);
  // Withdrawn without any open gateway: march where it stands.
  State().m_Troop[4].m_wFlags |= 1u << 3;
  // The same context is used again and only troop flag bit 3 has changed, so the flag is read from
  // the battle state during the decision.
  DecideTroopOrders(withdraw);
  EXPECT_EQ(record.m_dwTacticalOrder, 9u);
  EXPECT_EQ(record.m_byTacticalNode, 1);
  EXPECT_EQ(record.m_vTacticalPoint[0], 2500.0f);
  State().m_Troop[4].m_wFlags = 0;

  // Meeting a player: pursue the player's troop, duel bit, request 3 naming it.
  S_TROOP_AI& player = MakeAiTroop(9, 1, 2, 4500.0f);
  S_TROOP_THINK_CONTEXT meet = Context(record, 5);
  record.m_pContact = &player;
  SetTacticalOrder(&record, 0);
  DecideTroopOrders(meet);
  EXPECT_EQ(record.m_dwTacticalOrder, 0u);  // the contact is no player's
  // A contact counts as a player's only through the troop number in a player record. Troop 9
  // itself has not changed since the previous call.
  GetPlayerInfo().m_Player[1].m_nTroop = 9;
  DecideTroopOrders(meet);
  EXPECT_EQ(record.m_dwTacticalOrder, 3u);
  EXPECT_EQ(record.m_dwTacticalTroop, 9u);
  EXPECT_NE(record.m_dwFlags & kTroopAiPlayerDuel, 0u);
  EXPECT_EQ(Request(0).m_byKind, 3);
  EXPECT_EQ(Request(0).m_bySecond, 9);
  // Spots 0-19 are the bases, so 20 names none.
  EXPECT_EQ(Request(0).m_byBase, 20);
  EXPECT_NE(State().m_Troop[4].m_wFlags & (1u << 9), 0u);
}

// Kind 1 only chooses. A healthy troop near the spot is switched to kind 4 with state 0 left for a
// later entry, and a weakened one keeps kind 1 and either waits in state 3 or walks in state 5.
TEST_F(TroopTacticalTest, TakeSpotWaitsApproachesOrOccupies) {
  S_TROOP_AI& record = Hero();
  S_TROOP_THINK_CONTEXT context = Context(record);
  SetSpot(10, 4, 1);
  struct Row {
    const char* pszCase;
    uint16_t wRoute;  // node 1 to the spot's node 4
    uint32_t dwBaseLevel;
    uint32_t dwTactical, dwState;
  };
  const Row aRows[] = {
      {"healthy and near: occupy", 1000, 1, 4, 0},
      {"weakened and near: wait by the spot", 1000, 3, 1, 3},
      {"weakened and far: walk toward the spot", 2000, 3, 1, 5},
  };
  for (const Row& row : aRows) {
    SCOPED_TRACE(row.pszCase);
    // Near and far are a matter of route length. The troop stands at the same place in all rows,
    // and only 1000 against 2000 separates waiting from walking.
    SetRoute(1, 4, row.wRoute);
    SetLevels(4, row.dwBaseLevel, 1);
    SetMovementState(&record, 0);
    SetTacticalOrderSpot(&record, 1, 10);
    RunTroopAiEntry(context, 13 + 1);
    EXPECT_EQ(record.m_dwTacticalOrder, row.dwTactical);
    EXPECT_EQ(record.m_dwMoveState, row.dwState);
  }
  // Left by the last row, the one that walks: the target is the spot's node.
  EXPECT_EQ(record.m_byMoveNode, 4);
  // Occupying a spot a friend holds drops the order; a hostile one is walked into.
  for (const uint32_t dwOwner : {0u, 1u}) {
    SCOPED_TRACE(dwOwner);
    SetSpot(10, 4, dwOwner);
    SetMovementState(&record, 0);
    SetTacticalOrderSpot(&record, 4, 10);
    RunTroopAiEntry(context, 13 + 4);
    // Owner 0 is the troop's own side, so there is nothing to take and the order ends.
    EXPECT_EQ(record.m_dwTacticalOrder, dwOwner == 0 ? 0u : 4u);
    EXPECT_EQ(record.m_dwMoveState, dwOwner == 0 ? 0u : 5u);
  }
}

// Pursuit needs a hostile target and escort a friendly one; the wrong side drops the order and
// leaves state 0. Kinds 12 and 13 carry neither troop nor spot and are still kept.
TEST_F(TroopTacticalTest, TargetsAndBasesPickTheirStates) {
  S_TROOP_AI& record = Hero();
  MakeAiTroop(5, 1, 4, 8500.0f);
  MakeAiTroop(6, 0, 5, 10500.0f);
  SetBase(3, 0, 5);
  S_TROOP_THINK_CONTEXT context = Context(record);
  struct Row {
    const char* pszCase;
    uint32_t dwKind;
    uint32_t dwTroop;
    uint32_t dwSpot;
    uint32_t dwTactical, dwState;
  };
  const Row aRows[] = {
      {"pursue a hostile troop", 3, 5, kAiNoSpot, 3, 6},
      {"pursue a friend: dropped", 3, 6, kAiNoSpot, 0, 0},
      {"escort a friend", 7, 6, kAiNoSpot, 7, 8},
      {"escort a hostile troop: dropped", 7, 5, kAiNoSpot, 0, 0},
      {"garrison a base", 10, kAiNoTroop, 3, 10, 9},
      {"go to a base elsewhere", 11, kAiNoTroop, 3, 11, 4},
      {"side plan point", 12, kAiNoTroop, kAiNoSpot, 12, 11},
      {"rally", 13, kAiNoTroop, kAiNoSpot, 13, 12},
  };
  for (const Row& row : aRows) {
    SCOPED_TRACE(row.pszCase);
    SetMovementState(&record, 0);
    // Rows without a troop hold kAiNoTroop, which must not lie below kTroopCount for them to reach
    // the spot setter.
    if (row.dwTroop < kTroopCount) {
      SetTacticalOrderTroop(&record, row.dwKind, row.dwTroop);
    } else {
      SetTacticalOrderSpot(&record, row.dwKind, row.dwSpot);
    }
    RunTroopAiEntry(context, 13 + row.dwKind);
    EXPECT_EQ(record.m_dwTacticalOrder, row.dwTactical);
    EXPECT_EQ(record.m_dwMoveState, row.dwState);
  }
  // At the base's own node the go-to-base order holds it.
  record.m_byNode = 5;
  // The troop now stands in node 5, where base 3 lies, so kind 11 gives state 10 in place of the
  // march of state 4.
  SetMovementState(&record, 0);
  SetTacticalOrderSpot(&record, 11, 3);
  RunTroopAiEntry(context, 13 + 11);
  EXPECT_EQ(record.m_dwMoveState, 10u);
}

TEST_F(TroopTacticalTest, SpotNearPlayerAnnouncementListensToBothPlayers) {
  S_TROOP_AI& record = Hero();
  MakeAiTroop(8, 0, 2, 2500.0f);
  MakeAiTroop(9, 0, 3, 2500.0f);
  CPlayerInfo& info = GetPlayerInfo();
  info.m_Player[0].m_nTroop = 8;
  info.m_Player[0].m_nSide = 0;
  m_View.m_dwFrame = 3600;
  struct Row {
    const char* pszCase;
    float fFirst, fSecond;  // 0: no troop
    uint32_t dwFrame;
    uint32_t dwPlayerSide;
    bool bPosted;
  };
  const Row aRows[] = {
      {"one player 8000 away", 8000.0f, 0.0f, 3600, 0, true},
      {"one player 10001 away", 10001.0f, 0.0f, 3600, 0, false},
      {"one within 4000 silences the other", 8000.0f, 3999.0f, 3600, 0, false},
      {"first minute", 8000.0f, 0.0f, 3599, 0, false},
      {"a player on a hostile side", 8000.0f, 0.0f, 3600, 1, false},
  };
  for (const Row& row : aRows) {
    SCOPED_TRACE(row.pszCase);
    m_Requests.ResetRequests();
    m_View.m_dwFrame = row.dwFrame;
    // The hostile row changes the side in the player record alone; troop 8 stays on side 0.
    info.m_Player[0].m_nSide = static_cast<int32_t>(row.dwPlayerSide);
    World().m_TroopAi[8].m_vPos[0] = 2500.0f + row.fFirst;
    // With fSecond 0 troop 9 lands exactly on the announcer. Unless the player record said 80, it
    // would count as within 4000 and silence the post.
    info.m_Player[1].m_nTroop = row.fSecond > 0.0f ? 9 : 80;
    World().m_TroopAi[9].m_vPos[0] = 2500.0f + row.fSecond;
    AnnounceSpotNearPlayer(Context(record));
    EXPECT_EQ(PostedCount(), row.bPosted ? 1u : 0u);
    if (row.bPosted) {
      EXPECT_EQ(Request(0).m_byKind, 11);
      EXPECT_EQ(Request(0).m_byTroop, 4);
    }
  }
  // Only named officers of troops 0-35 without a side plan announce.
  info.m_Player[0].m_nSide = 0;
  m_View.m_dwFrame = 3600;
  // 10500 - 2500 puts the player 8000 away again, the distance that posted above.
  World().m_TroopAi[8].m_vPos[0] = 10500.0f;
  EXPECT_TRUE(MayTroopAnnounce(Context(record)));
  record.m_bySidePlan = 1;
  EXPECT_FALSE(MayTroopAnnounce(Context(record)));
  // The plan is taken back first, so that the unit type alone causes the next refusal.
  record.m_bySidePlan = kAiNoSide;
  State().m_Troop[4].m_dwUnitType = 340;
  EXPECT_FALSE(MayTroopAnnounce(Context(record)));
}

TEST_F(TroopTacticalTest, HoldAndAdvanceAnnouncementsNeedAFriendlyPlayerAtHand) {
  S_TROOP_AI& record = Hero();
  S_TROOP_AI& player = MakeAiTroop(8, 0, 1, 3500.0f);
  ReadyLeader(8);
  CPlayerInfo& info = GetPlayerInfo();
  info.m_Player[0].m_nSide = 0;
  m_View.m_dwFrame = 3600;
  S_TROOP_THINK_CONTEXT context = Context(record);

  // Hold: player record 1 counts even in a one-player battle; at most one post.
  info.m_Player[1].m_nTroop = 8;
  AnnounceHoldNearPlayer(context);
  ASSERT_EQ(PostedCount(), 1u);
  EXPECT_EQ(Request(0).m_byKind, 15);
  EXPECT_EQ(Request(0).m_bySecond, 80);
  // Both player records now name troop 8, and one call still posts once.
  info.m_Player[0].m_nTroop = 8;
  m_Requests.ResetRequests();
  AnnounceHoldNearPlayer(context);
  EXPECT_EQ(PostedCount(), 1u);
  m_Requests.ResetRequests();
  record.m_dwFlags |= kTroopAiInContact;
  AnnounceHoldNearPlayer(context);
  // Cleared so that campaign kind 4 has to refuse by itself. One count covers both refusals.
  record.m_dwFlags &= ~kTroopAiInContact;
  record.m_dwCampaignOrder = 4;
  AnnounceHoldNearPlayer(context);
  EXPECT_EQ(PostedCount(), 0u);
  player.m_vPos[0] = 4501.0f;  // 2,001 away: not at hand
  // Kind 4 would refuse on its own, so it is replaced before the distance is tested.
  record.m_dwCampaignOrder = 1;
  AnnounceHoldNearPlayer(context);
  EXPECT_EQ(PostedCount(), 0u);
  player.m_vPos[0] = 3500.0f;

  // Advance: one draw in three names the player, else the spot's kind (base or not).
  info.m_Player[1].m_nTroop = 80;
  for (const uint32_t dwSpot : {21u, 3u}) {
    SCOPED_TRACE(dwSpot);
    SetSpot(dwSpot, 4, 1);
    SetTacticalOrderSpot(&record, 4, dwSpot);
    // The fixed seed makes the twelve draws repeatable. The checks ask only for some named posts
    // and more plain ones, not for an exact split.
    SetRandomSeed(7);
    uint32_t dwNamed = 0;
    uint32_t dwPlain = 0;
    for (uint32_t i = 0; i < 12; ++i) {
      m_Requests.ResetRequests();
      AnnounceSpotAdvance(context);
      ASSERT_EQ(PostedCount(), 1u);
      if (Request(0).m_byKind == 12) {
        EXPECT_EQ(Request(0).m_bySecond, 8);
        ++dwNamed;
      } else {
        EXPECT_EQ(Request(0).m_byKind, dwSpot < 20 ? 13 : 14);
        EXPECT_EQ(Request(0).m_bySecond, 80);
        ++dwPlain;
      }
    }
    EXPECT_GT(dwNamed, 0u);
    EXPECT_GT(dwPlain, dwNamed);
  }
  // No post, and no draw, when the player already stands in the spot's node.
  player.m_byNode = 4;
  m_Requests.ResetRequests();
  // A draw would shift the random sequence shared with other code, so the seed must be the same
  // after a call that posts nothing.
  const uint32_t dwSeed = GetRandomSeed();
  AnnounceSpotAdvance(context);
  EXPECT_EQ(PostedCount(), 0u);
  EXPECT_EQ(GetRandomSeed(), dwSeed);
}

}  // namespace
}  // namespace ai_test
