/*
 * Runs every entry of the order handler table on contexts that lack a record, a world or most of
 * the world's tables. Handlers must then change nothing or fall back to answers of none, and may
 * leave only orders and states that are in range.
 */
#include "ai/orders/troop_order_handlers.h"

#include <gtest/gtest.h>

#include "ai/orders/troop_campaign.h"
#include "tests/ai/troop/troop_orders_fixture.h"

namespace ai_test {
namespace {

using TroopOrderHandlersTest = TroopOrdersTest;

TEST_F(TroopOrderHandlersTest, EveryEntryIsFilledAndSafeWithoutWorldTables) {
  const TroopAiHandlerTable& table = GetTroopOrderHandlers();
  for (uint32_t e = 0; e < kTroopAiHandlerCount; ++e) EXPECT_NE(table[e], nullptr) << e;
  EXPECT_EQ(table[6], table[7]);

  S_TROOP_AI& record = MakeAiTroop(4, 0, 1, 2500.0f);
  // A context without record or world changes nothing.
  S_TROOP_THINK_CONTEXT empty;
  for (uint32_t e = 0; e < kTroopAiHandlerCount; ++e) table[e](empty);
  S_TROOP_THINK_CONTEXT noWorld = Context(record);
  noWorld.m_pWorld = nullptr;
  for (uint32_t e = 0; e < kTroopAiHandlerCount; ++e) table[e](noWorld);
  EXPECT_EQ(record.m_dwTacticalOrder, 0u);
  EXPECT_EQ(record.m_dwMoveState, 0u);
  EXPECT_FALSE(BidForSideMessage(noWorld));

  // A world without census, side AI, messages or request block: every entry runs on
  // none answers, with every target kind set to none as well.
  S_TROOP_THINK_WORLD bare;
  bare.m_pTroopAi = World().m_TroopAi;
  bare.m_pUnitAi = World().m_UnitAi;
  GetGameModeState().m_dwFlags |= kAiDrivesPlayers;
  for (uint32_t e = 0; e < kTroopAiHandlerCount; ++e) {
    SCOPED_TRACE(e);
    // One index covers three groups: 0 to 12 are movement states, 13 to 26 tactical orders from 0,
    // and 27 on campaign orders from 0. Entry 20 thus runs with tactical order 7, movement state 0
    // and campaign order 1. All are set on each pass because the previous handler may have
    // replaced them.
    SetCampaignOrder(&record, e < 27 ? 1 : e - 27);
    record.m_byCampaignSpot = 50;
    record.m_dwCampaignTroop = 79;
    SetTacticalOrder(&record, e >= 13 && e < 27 ? e - 13 : 0);
    record.m_byTacticalSpot = 99;
    record.m_dwTacticalTroop = 79;
    SetMovementState(&record, e < 13 ? e : 0);
    record.m_byMoveSpot = 99;
    record.m_dwMoveTroop = 79;
    S_TROOP_THINK_CONTEXT context = Context(record, e % 7);
    context.m_pWorld = &bare;
    S_BATTLE_MESSAGE message;
    context.m_pClaimed = &message;
    table[e](context);
    EXPECT_LT(record.m_dwTacticalOrder, kAiNoTacticalOrder);
    EXPECT_LT(record.m_dwMoveState, 13u);
    EXPECT_FALSE(BidForSideMessage(context));
  }
}

}  // namespace
}  // namespace ai_test
