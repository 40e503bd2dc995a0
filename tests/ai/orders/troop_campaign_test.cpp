#include "ai/orders/troop_campaign.h"

#include <gtest/gtest.h>

#include "ai/orders/troop_tactical.h"
#include "tests/ai/troop/troop_orders_fixture.h"

namespace ai_test {
namespace {

class TroopCampaignTest : public TroopOrdersTest {
 protected:
  // Officer troop 10 of side 0 at (2500, 500) in node 1 on the given campaign kind.
  S_TROOP_AI& Hero(uint32_t dwCampaign) {
    S_TROOP_AI& record = MakeAiTroop(10, 0, 1, 2500.0f);
    record.m_dwCampaignOrder = dwCampaign;
    return record;
  }
  static S_BATTLE_MESSAGE& General(uint32_t i) { return World().m_Messages.m_General[i]; }
  static S_BATTLE_MESSAGE& SideMessage(uint32_t i, uint32_t dwSide, uint32_t dwEvent) {
    S_BATTLE_MESSAGE& message = General(i);
    message = S_BATTLE_MESSAGE{};
    message.m_dwState = 0;
    message.m_bySide = static_cast<uint8_t>(dwSide);
    message.m_dwSideEvent = dwEvent;
    return message;
  }
};

TEST_F(TroopCampaignTest, HuntFavoursTroopsOfItsParity) {
  S_TROOP_AI& record = Hero(0);
  MakeAiTroop(3, 1, 4, 8500.0f);
  MakeAiTroop(4, 1, 5, 10500.0f);
  SetRoute(1, 4, 100);
  SetRoute(1, 5, 900);
  S_TROOP_THINK_CONTEXT context = Context(record);

  // While the AI does not drive the players nobody is hunted.
  RunTroopCampaignOrder(context);
  EXPECT_EQ(record.m_dwTacticalOrder, 0u);

  GetGameModeState().m_dwFlags |= kAiDrivesPlayers;
  struct Row {
    const char* pszCase;
    uint32_t dwPlayer;  // whose troop troop 10 is; 2 none
    uint32_t dwWinner;
  };
  // Troop 3 costs 100, troop 4 costs 900: a tenth of it (90) for an even parity.
  const Row aRows[] = {
      {"no player's troop divides even troops' costs", 2, 4},
      {"player 0's troop divides even troops' costs", 0, 4},
      {"player 1's troop divides odd troops' costs", 1, 3},
  };
  for (const Row& row : aRows) {
    SCOPED_TRACE(row.pszCase);
    CPlayerInfo& info = GetPlayerInfo();
    info.m_Player[0].m_nTroop = row.dwPlayer == 0 ? 10 : 80;
    info.m_Player[1].m_nTroop = row.dwPlayer == 1 ? 10 : 80;
    SetTacticalOrder(&record, 0);
    RunTroopCampaignOrder(context);
    EXPECT_EQ(record.m_dwTacticalOrder, 3u);
    EXPECT_EQ(record.m_dwTacticalTroop, row.dwWinner);
  }

  // Withdrawn troops and troops marked as no target are passed over.
  GetPlayerInfo().m_Player[0].m_nTroop = 80;
  GetPlayerInfo().m_Player[1].m_nTroop = 80;
  State().m_Troop[4].m_wFlags |= 1u << 3;
  RunTroopCampaignOrder(context);
  EXPECT_EQ(record.m_dwTacticalTroop, 3u);
  World().m_TroopAi[3].m_dwFlags |= kTroopAiNoTarget;
  SetSpot(20, 2, 3);
  RunTroopCampaignOrder(context);
  // With no quarry the troop advances: the nearest capturable spot.
  EXPECT_EQ(record.m_dwTacticalOrder, 1u);
  EXPECT_EQ(record.m_byTacticalSpot, 20);
}

TEST_F(TroopCampaignTest, AdvanceFromAFriendsSpotHeadsForTheHostileCommander) {
  S_TROOP_AI& record = Hero(1);
  MakeAiTroop(5, 1, 5, 10500.0f);
  SetRoute(1, 5, 400);
  SetRoute(1, 4, 300);
  SetRoute(4, 5, 100);
  SetRoute(1, 0, 100);
  SetRoute(0, 5, 500);
  SetRoute(1, 2, 50);
  SetRoute(2, 5, 350);
  SetRoute(0, 4, 400);
  SetSpot(20, 2, 0);  // the campaign spot, just taken by the troop's own side
  SetSpot(21, 4, 3);  // on the way to the commander
  SetSpot(22, 0, 3);  // nearest, but away from the commander
  S_TROOP_THINK_CONTEXT context = Context(record);
  for (const bool bCommander : {true, false}) {
    SCOPED_TRACE(bCommander);
    State().m_Side[1].m_dwCommanderTroop = bCommander ? 5 : kTroopCount;
    SetCampaignOrder(&record, 1);
    record.m_byCampaignSpot = 20;
    SetTacticalOrder(&record, 0);
    RunTroopCampaignOrder(context);
    EXPECT_EQ(record.m_byCampaignSpot, kAiNoSpot);
    EXPECT_EQ(record.m_dwCampaignOrder, 1u);
    EXPECT_EQ(record.m_dwTacticalOrder, 1u);
    EXPECT_EQ(record.m_byTacticalSpot, bCommander ? 21 : 22);
  }
}

TEST_F(TroopCampaignTest, AdvanceThatReachedItsPointTakesTheNearestSpot) {
  S_TROOP_AI& record = Hero(1);
  SetSpot(22, 0, 3);
  SetRoute(1, 0, 100);
  S_TROOP_THINK_CONTEXT context = Context(record);
  struct Row {
    float fDistance;
    uint32_t dwTactical;
    uint32_t dwCampaignNode;
  };
  for (const Row& row : {Row{500.0f, 1, kAiNoNode}, Row{501.0f, 2, 1}}) {
    SCOPED_TRACE(row.fDistance);
    SetCampaignOrder(&record, 1);
    record.m_byCampaignNode = 1;
    record.m_vCampaignPoint[0] = 2500.0f + row.fDistance;
    record.m_vCampaignPoint[2] = 500.0f;
    RunTroopCampaignOrder(context);
    EXPECT_EQ(record.m_dwTacticalOrder, row.dwTactical);
    EXPECT_EQ(record.m_byCampaignNode, row.dwCampaignNode);
    if (row.dwTactical == 1) {
      EXPECT_EQ(record.m_byTacticalSpot, 22);
    } else {
      EXPECT_EQ(record.m_vTacticalPoint[0], 3001.0f);
    }
  }
}

TEST_F(TroopCampaignTest, HoldingKindsGiveTheirTacticalOrders) {
  S_TROOP_AI& record = Hero(3);
  MakeAiTroop(6, 0, 4, 8500.0f);
  MakeAiTroop(5, 1, 5, 10500.0f);
  S_TROOP_AI& garrison = MakeAiTroop(63, 0, 2, 4500.0f);
  SetSpot(30, 5, 3);
  S_TROOP_THINK_CONTEXT context = Context(record);
  // Escort a friend; a hostile escort target is dropped for holding the own place.
  record.m_dwCampaignTroop = 6;
  RunTroopCampaignOrder(context);
  EXPECT_EQ(record.m_dwTacticalOrder, 7u);
  EXPECT_EQ(record.m_dwTacticalTroop, 6u);
  record.m_dwCampaignTroop = 5;
  RunTroopCampaignOrder(context);
  EXPECT_EQ(record.m_dwCampaignTroop, kAiNoTroop);
  EXPECT_EQ(record.m_dwTacticalOrder, 5u);
  EXPECT_EQ(record.m_byTacticalNode, 1);
  EXPECT_EQ(record.m_vTacticalPoint[0], 2500.0f);
  // Hold point: the campaign spot's node centre first.
  SetCampaignOrder(&record, 4);
  record.m_byCampaignSpot = 30;
  RunTroopCampaignOrder(context);
  EXPECT_EQ(record.m_dwTacticalOrder, 5u);
  EXPECT_EQ(record.m_byTacticalNode, 5);
  EXPECT_EQ(record.m_vTacticalPoint[0], NodeX(5));
  // Garrison only for garrison troops; side plan, rally and stand.
  SetCampaignOrder(&record, 5);
  RunTroopCampaignOrder(context);
  EXPECT_EQ(record.m_dwTacticalOrder, 0u);
  garrison.m_dwCampaignOrder = 5;
  S_TROOP_THINK_CONTEXT garrisonContext = Context(garrison);
  RunTroopCampaignOrder(garrisonContext);
  EXPECT_EQ(garrison.m_dwTacticalOrder, 10u);
  EXPECT_EQ(garrison.m_byTacticalSpot, 3);
  for (const auto& [dwCampaign, dwTactical] : {std::pair{6u, 12u}, std::pair{7u, 13u}, std::pair{8u, 0u}}) {
    SetCampaignOrder(&record, dwCampaign);
    RunTroopCampaignOrder(context);
    EXPECT_EQ(record.m_dwTacticalOrder, dwTactical);
  }
}

TEST_F(TroopCampaignTest, DistanceScoreNeedsATargetNode) {
  S_TROOP_AI& record = Hero(1);
  MakeAiTroop(5, 1, 4, 8500.0f);
  SetSpot(12, 3, 3);
  SetSpot(13, kAiNoNode, 3);
  SetRoute(1, 3, 2500);
  SetRoute(1, 4, 120);
  SetRoute(1, 5, 65535);
  const S_TROOP_THINK_CONTEXT context = Context(record);
  struct Row {
    const char* pszCase;
    uint32_t dwTroop;
    uint32_t dwSpot;
    uint32_t dwNode;
    uint32_t dwScore;
  };
  const Row aRows[] = {
      {"unreachable node", kAiNoTroop, kAiNoSpot, 5, 3447},
      {"own node", kAiNoTroop, kAiNoSpot, 1, 10000},
      {"target troop's node first", 5, 12, 5, 9988},
      {"then the spot's node", kAiNoTroop, 12, 5, 9750},
      {"a spot without node", kAiNoTroop, 13, 1, 0},
      {"no target at all", kAiNoTroop, kAiNoSpot, kAiNoNode, 0},
  };
  for (const Row& row : aRows) {
    SCOPED_TRACE(row.pszCase);
    S_BATTLE_MESSAGE message;
    message.m_dwTargetTroop = row.dwTroop;
    message.m_byTargetSpot = static_cast<uint8_t>(row.dwSpot);
    message.m_byTargetNode = static_cast<uint8_t>(row.dwNode);
    EXPECT_EQ(ScoreMessageByDistance(message, context), row.dwScore);
  }
}

TEST_F(TroopCampaignTest, EventScoresByKind) {
  S_TROOP_AI& record = Hero(1);
  struct Row {
    const char* pszCase;
    uint32_t dwEvent;
    uint32_t dwCampaign;
    uint32_t dwLife;
    uint32_t dwLevel;
    uint32_t dwScore;
  };
  const Row aRows[] = {
      {"no event kind: by distance", 7, 1, 1000, 2, 10001},
      {"kind 0: by distance", 0, 8, 1000, 2, 10001},
      {"kind 1, free, level 2", 1, 1, 700, 2, 10000},
      {"kind 1, level 3", 1, 1, 1000, 3, 0},
      {"kind 1, life below 0.7", 1, 1, 699, 2, 0},
      {"kind 1, not free", 1, 4, 1000, 2, 0},
      {"kind 2 without two hostile troops near", 2, 1, 1000, 2, 0},
      {"kind 4, by life only", 4, 8, 700, 4, 10001},
      {"kind 5, free and healthy", 5, 2, 1000, 4, 10000},
      {"kind 6, free", 6, 3, 100, 4, 10000},
      {"kind 6, not free", 6, 0, 1000, 2, 0},
  };
  for (const Row& row : aRows) {
    SCOPED_TRACE(row.pszCase);
    record.m_dwCampaignOrder = row.dwCampaign;
    SetLife(10, row.dwLife);
    SetLevels(10, 2, row.dwLevel);
    S_BATTLE_MESSAGE message;
    message.m_dwSideEvent = row.dwEvent;
    EXPECT_EQ(ScoreEventMessage(message, Context(record)), row.dwScore);
  }
  // Only named officers of troops 0-35 score an event kind.
  S_BATTLE_MESSAGE message;
  message.m_dwSideEvent = 6;
  record.m_dwCampaignOrder = 1;
  State().m_Troop[10].m_dwUnitType = 340;
  EXPECT_EQ(ScoreEventMessage(message, Context(record)), 0u);
  S_TROOP_AI& field = MakeAiTroop(40, 0, 1, 2500.0f);
  field.m_dwCampaignOrder = 1;
  EXPECT_EQ(ScoreEventMessage(message, Context(field)), 0u);
}

TEST_F(TroopCampaignTest, KindTwoScoresWhenThreatenedAwayFromAFriendlyBase) {
  S_TROOP_AI& record = Hero(1);
  MakeAiTroop(5, 1, 1, 4500.0f);
  S_TROOP_AI& second = MakeAiTroop(7, 1, 1, 5501.0f);
  SetBase(2, 1, 1);
  S_BATTLE_MESSAGE message;
  message.m_dwSideEvent = 2;
  EXPECT_EQ(ScoreEventMessage(message, Context(record)), 0u);  // the second is 3001 away
  second.m_vPos[0] = 5500.0f;
  EXPECT_EQ(ScoreEventMessage(message, Context(record)), 10000u);  // the base is hostile
  State().m_Base[2].m_dwSide = 2;
  EXPECT_EQ(ScoreEventMessage(message, Context(record)), 0u);  // side 2 fights nobody
}

TEST_F(TroopCampaignTest, BidEndsAtTheFirstPositiveScoreOfTheSide) {
  S_TROOP_AI& record = Hero(1);
  S_TROOP_AI& rival = MakeAiTroop(11, 0, 4, 8500.0f);
  rival.m_dwCampaignOrder = 1;
  SetRoute(1, 4, 3000);
  for (S_BATTLE_MESSAGE& message : World().m_Messages.m_General) message = S_BATTLE_MESSAGE{};
  SideMessage(0, 1, 0).m_byTargetNode = 4;              // another side's
  SideMessage(1, 0, 1);                                // scores 0 at level 3
  SideMessage(2, 0, 0).m_byTargetNode = 4;              // 10000 - 300
  SideMessage(3, 0, 6);                                // would score 10000
  SetLevels(10, 2, 3);
  SetLevels(11, 2, 3);

  S_TROOP_THINK_CONTEXT context = Context(record);
  EXPECT_FALSE(BidForSideMessage(context));
  EXPECT_EQ(context.m_pClaimed, nullptr);
  EXPECT_EQ(General(0).m_dwClaimant, kAiNoTroop);
  EXPECT_EQ(General(1).m_dwClaimant, kAiNoTroop);
  EXPECT_EQ(General(2).m_dwClaimant, 10u);
  EXPECT_EQ(General(2).m_dwClaimScore, 9700u);
  EXPECT_EQ(General(3).m_dwClaimant, kAiNoTroop);

  // A better bid takes the claim; the former claimant no longer holds it.
  S_TROOP_THINK_CONTEXT rivalContext = Context(rival);
  EXPECT_FALSE(BidForSideMessage(rivalContext));
  EXPECT_EQ(General(2).m_dwClaimant, 11u);
  EXPECT_EQ(General(2).m_dwClaimScore, 10000u);
  // The claimant takes it on its next think; a lower bid leaves the claim.
  EXPECT_FALSE(BidForSideMessage(context));
  EXPECT_EQ(General(2).m_dwClaimant, 11u);
  EXPECT_TRUE(BidForSideMessage(rivalContext));
  EXPECT_EQ(rivalContext.m_pClaimed, &General(2));

  // A decided message is taken at once by any troop of the side that scores it.
  General(2).m_dwClaimant = kAiNoTroop;
  General(2).m_byDecided = 1;
  EXPECT_TRUE(BidForSideMessage(context));
  EXPECT_EQ(context.m_pClaimed, &General(2));
  EXPECT_EQ(General(2).m_dwClaimant, kAiNoTroop);

  // A message addressed to the troop is its own, whatever it scores.
  General(1).m_dwAddressee = 10;
  EXPECT_TRUE(BidForSideMessage(context));
  EXPECT_EQ(context.m_pClaimed, &General(1));
}

TEST_F(TroopCampaignTest, MessageOrdersTakenInTheDecision) {
  S_TROOP_AI& record = Hero(8);
  S_TROOP_THINK_CONTEXT context = Context(record, 2);
  S_BATTLE_MESSAGE message;
  message.m_dwCampaignOrder = 4;
  message.m_byTargetNode = 4;
  message.m_vPoint[0] = 8500.0f;
  message.m_vPoint[2] = 500.0f;
  context.m_pClaimed = &message;
  // The campaign order leaves tactical kind 0: the same think runs the new campaign
  // handler (hold the point), then that order's handler (go there).
  RunTroopAiEntry(context, 0);
  EXPECT_EQ(record.m_dwCampaignOrder, 4u);
  EXPECT_EQ(record.m_byCampaignNode, 4);
  EXPECT_EQ(record.m_dwTacticalOrder, 5u);
  EXPECT_EQ(record.m_byTacticalNode, 4);
  EXPECT_EQ(record.m_dwMoveState, 5u);
  EXPECT_EQ(record.m_byMoveNode, 4);

  // A tactical message gives its order at once: march to the point.
  S_BATTLE_MESSAGE march;
  march.m_dwTacticalOrder = 9;
  march.m_byTargetNode = 5;
  march.m_vPoint[0] = 10500.0f;
  SetTacticalOrder(&record, 0);
  SetMovementState(&record, 0);
  S_TROOP_THINK_CONTEXT marchContext = Context(record, 3);
  marchContext.m_pClaimed = &march;
  RunTroopAiEntry(marchContext, 0);
  EXPECT_EQ(record.m_dwCampaignOrder, 4u);
  EXPECT_EQ(record.m_dwTacticalOrder, 9u);
  EXPECT_EQ(record.m_dwMoveState, 4u);
  EXPECT_EQ(record.m_byMoveNode, 5);

  // A message with neither kind leaves the troop to decide by its campaign order.
  S_BATTLE_MESSAGE empty;
  SetTacticalOrder(&record, 0);
  SetMovementState(&record, 0);
  S_TROOP_THINK_CONTEXT emptyContext = Context(record, 3);
  emptyContext.m_pClaimed = &empty;
  DecideTroopOrders(emptyContext);
  EXPECT_EQ(record.m_dwTacticalOrder, 5u);
}

}  // namespace
}  // namespace ai_test
