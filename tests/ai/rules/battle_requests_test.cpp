// The request block: its creation with and without heap, the posts it refuses, and the
// drain that announces each request behind its message class in slot order.
#include "ai/rules/battle_requests.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "battle/core/game_mode_state.h"
#include "battle/events/event_manager.h"
#include "battle/services/battle_ai_services.h"
#include "tests/ai/ai_units_fixture.h"
#include "tests/support/doubles/battle_ai_services_double.h"

namespace {

using ai_test::AiUnitsTest;

// Takes every troop message and records the (troop, class) it was offered.
class MessageClassesDouble : public CBattleAiServicesDouble {
 public:
  // The offer is recorded before the answer is given, so a refused message still shows up in
  // m_Offers. A message that never appears there was stopped before it reached the AI.
  bool PostTroopMessage(uint32_t dwTroop, uint32_t dwMessage) override {
    m_Offers.emplace_back(dwTroop, dwMessage);
    return m_bAccept;
  }
  std::vector<std::pair<uint32_t, uint32_t>> m_Offers;
  bool m_bAccept = true;
};

class BattleRequestsTest : public AiUnitsTest {
 protected:
  // Both doubles are fixture members handed out by pointer, so they are registered here for each
  // test and unregistered in TearDown before they are destroyed.
  void SetUp() override {
    AiUnitsTest::SetUp();
    RegisterBattleAiServices(&m_Ai);
    m_Manager.Init();
    SetEventManager(&m_Manager);
    // Troops 0-8 on side 0, led by named officers, in play.
    for (uint32_t t = 0; t < 9; ++t) {
      PlaceTroop(t, 0, 1, 0.0f, 0.0f);
      m_pState->m_Troop[t].m_dwUnitType = 50;
      m_pState->m_Troop[t].m_dwTypeWord = 12;
      PlaceUnit(100 + t, t, 1, 0.0f, 0.0f);
    }
    UnitType(50).m_nWord[S_UNIT_TYPE::kWordType] = 12;
    // No message class equals -1, so the first class 0 of a test cannot count as a repeat of the
    // battle's last class.
    m_pState->m_Mission.m_nLastTroopMessage = -1;
  }
  // The block goes first, while the services are still registered. The event manager is
  // unregistered before its battle is ended, so nothing can reach it through the global pointer
  // afterwards.
  void TearDown() override {
    CBattleRequestBlock::Destroy();
    SetEventManager(nullptr);
    m_Manager.EndBattle();
    RegisterBattleAiServices(nullptr);
    AiUnitsTest::TearDown();
  }
  uint32_t Events() const { return m_Manager.GetListCount(CEventManager::kListNormal); }

  MessageClassesDouble m_Ai;
  CEventManager m_Manager;
};

// Callers need no check for the block: without it a post reports false, an order text reads as
// empty and clearing the texts does nothing.
TEST_F(BattleRequestsTest, WithoutHeapTheBattleRunsWithoutTheBlock) {
  ExhaustHeap();
  EXPECT_FALSE(CBattleRequestBlock::Create());
  EXPECT_EQ(GetBattleRequestBlock(), nullptr);
  EXPECT_FALSE(PostBattleRequest(2, 3, 80, 20));
  EXPECT_STREQ(GetTroopOrderText(0), "");
  ClearTroopOrderTexts(nullptr);
}

TEST_F(BattleRequestsTest, CreatedOnceWithFreeRequestsAndEmptyTexts) {
  ASSERT_TRUE(CBattleRequestBlock::Create());
  CBattleRequestBlock* pBlock = GetBattleRequestBlock();
  ASSERT_NE(pBlock, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(pBlock) % 16, 0u);
  // A free request is recognised by these values: kind 16, troop and second 80, base 20. The drain
  // and the reset bring the kind back to 16.
  for (const S_BATTLE_REQUEST& r : pBlock->m_Request) {
    EXPECT_EQ(r.m_byKind, 16);
    EXPECT_EQ(r.m_byTroop, 80);
    EXPECT_EQ(r.m_bySecond, 80);
    EXPECT_EQ(r.m_byBase, 20);
  }
  for (uint32_t t = 0; t < 36; ++t) EXPECT_STREQ(GetTroopOrderText(t), "");
  // This mark would vanish if the second Create built or cleared the block again.
  pBlock->m_szOrderText[4][0] = 'x';
  EXPECT_TRUE(CBattleRequestBlock::Create());
  EXPECT_EQ(GetBattleRequestBlock(), pBlock) << "a second Create keeps the block";
  EXPECT_STREQ(GetTroopOrderText(4), "x");
}

TEST_F(BattleRequestsTest, PostsAreRefusedInAChallengeForPlayersTroopsAndWhenFull) {
  ASSERT_TRUE(CBattleRequestBlock::Create());
  CBattleRequestBlock& block = *GetBattleRequestBlock();
  GetGameModeState().SetFlagBits(kGameModeFlagChallenge);
  EXPECT_FALSE(block.Post(2, 3, 80, 20)) << "game-mode flag bit 14";
  GetGameModeState().ClearFlagBits(kGameModeFlagChallenge);
  SetUpPlayer(0, 0, 0).m_nTroop = 3;
  SetUpPlayer(1, 0, 1).m_nTroop = 4;
  EXPECT_FALSE(block.Post(2, 3, 80, 20)) << "player 0's troop";
  EXPECT_FALSE(block.Post(2, 4, 80, 20)) << "player 1's troop";
  // Troops 10 to 17 avoid the player troops 3 and 4, so the ninth post can fail only because all
  // eight requests are taken.
  for (uint32_t i = 0; i < 8; ++i) EXPECT_TRUE(block.Post(10, i + 10, 80, 20)) << i;
  EXPECT_FALSE(block.Post(10, 30, 80, 20)) << "the ninth";
  block.ResetRequests();
  // After the reset the search for a free request starts at slot 0 again, which is where this post
  // must land.
  EXPECT_TRUE(block.Post(11, 5, 6, 7));
  EXPECT_EQ(block.m_Request[0].m_byKind, 11);
  EXPECT_EQ(block.m_Request[0].m_bySecond, 6);
  EXPECT_EQ(block.m_Request[0].m_byBase, 7);
}

TEST_F(BattleRequestsTest, TheDrainAnnouncesInSlotOrderBehindEachClassThenFreesEveryRequest) {
  ASSERT_TRUE(CBattleRequestBlock::Create());
  CBattleRequestBlock& block = *GetBattleRequestBlock();
  // Kind, troop: class 0, then class 0 again for another troop (refused: the battle's
  // last class within 60 s), kind 10 (nothing), classes 1, 3, 4, 4 again (refused), 5.
  const std::pair<uint32_t, uint32_t> posts[] = {{2, 0}, {2, 4}, {10, 1}, {3, 2}, {11, 3}, {13, 5}, {14, 7}, {15, 6}};
  // These eight posts fill the block, so the next post is refused even though troop 8 is otherwise
  // acceptable.
  for (const auto& [dwKind, dwTroop] : posts) ASSERT_TRUE(block.Post(dwKind, dwTroop, 80, 20));
  EXPECT_FALSE(block.Post(2, 8, 80, 20));

  block.Drain();
  // The battle state's guard refuses the repeats before the AI is asked.
  const std::vector<std::pair<uint32_t, uint32_t>> offers = {{0, 0}, {2, 1}, {3, 3}, {5, 4}, {6, 5}};
  EXPECT_EQ(m_pState->m_Troop[4].m_dwLastMessage, 22u) << "troop 4 was refused: nothing stamped";
  // Eight requests shrink to five offers: troop 4 repeats class 0, troop 7 repeats class 4 right
  // after troop 5, and kind 10 for troop 1 has no message.
  EXPECT_EQ(m_Ai.m_Offers, offers);
  EXPECT_EQ(Events(), offers.size()) << "one announcement for each class taken";
  EXPECT_EQ(m_pState->m_Troop[6].m_dwLastMessage, 5u) << "the class is stamped on the troop";
  for (const S_BATTLE_REQUEST& r : block.m_Request) EXPECT_EQ(r.m_byKind, 16);

  // A class the AI refuses drops the request without an announcement.
  m_Ai.m_bAccept = false;
  m_Ai.m_Offers.clear();
  // The offer count of one shows that this request passed the repeat guard and was turned down by
  // the AI itself. The event count therefore stays at five, and the slot is free again.
  ASSERT_TRUE(block.Post(12, 8, 0, 20));
  block.Drain();
  EXPECT_EQ(m_Ai.m_Offers.size(), 1u);
  EXPECT_EQ(Events(), offers.size());
  EXPECT_EQ(block.m_Request[0].m_byKind, 16);
}

}  // namespace
