// The message queue: mailbox and general posts, ageing out, and the full general block.
#include "ai/world/battle_messages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace {

// Starts from the reset record and fills in the address, the order and the lifetime. State 0
// replaces the reset state, so that IsFreeRecord can tell a posted message from an empty record.
S_BATTLE_MESSAGE QueueOrder(uint32_t dwTroop, uint32_t dwCampaign, uint32_t dwLifetime) {
  S_BATTLE_MESSAGE message;
  InitBattleMessage(&message);
  message.m_dwAddressee = dwTroop;
  message.m_dwCampaignOrder = dwCampaign;
  message.m_dwState = 0;
  message.m_dwLifetime = dwLifetime;
  return message;
}

// Looks at the state, the timing, the addressee and the claim but not at the orders, side, spot or
// node, so those may hold anything in a record it calls free.
bool IsFreeRecord(const S_BATTLE_MESSAGE& m) {
  return m.m_dwState == kBattleMessageFree && m.m_dwAge == 0 && m.m_dwLifetime == 0 && m.m_dwAddressee == 80 &&
         m.m_dwClaimant == 80 && m.m_dwClaimScore == 0;
}

TEST(BattleMessageQueueTest, TroopOrdersGoToTheMailboxOfTheirCampaignKind) {
  auto pQueue = std::make_unique<CBattleMessageQueue>();
  CBattleMessageQueue& queue = *pQueue;
  // A claim already on the mailbox record stays when the next order overwrites it.
  queue.m_MailboxA[5].m_dwClaimant = 7;
  queue.m_MailboxA[5].m_dwAge = 4;
  S_BATTLE_MESSAGE first = QueueOrder(5, 3, 100);
  first.m_byTargetSpot = 21;
  ASSERT_TRUE(queue.Post(first));
  // The troop is the same, but campaign order 9 stands for no campaign order, so this one lands in
  // the other mailbox block and leaves the first in place.
  S_BATTLE_MESSAGE second = QueueOrder(5, 9, 100);
  second.m_dwTacticalOrder = 2;
  ASSERT_TRUE(queue.Post(second));

  EXPECT_EQ(queue.m_MailboxA[5].m_dwCampaignOrder, 3u) << "campaign kinds below 9: the first block";
  EXPECT_EQ(queue.m_MailboxA[5].m_byTargetSpot, 21);
  EXPECT_EQ(queue.m_MailboxA[5].m_dwClaimant, 7u);
  EXPECT_EQ(queue.m_MailboxA[5].m_dwAge, 4u);
  EXPECT_EQ(queue.m_MailboxB[5].m_dwCampaignOrder, 9u) << "no campaign kind: the second block";
  EXPECT_EQ(queue.m_MailboxB[5].m_dwTacticalOrder, 2u);
  for (const S_BATTLE_MESSAGE& m : queue.m_General) EXPECT_TRUE(IsFreeRecord(m));
}

TEST(BattleMessageQueueTest, AMessageLivesUntilItsAgeReachesItsLifetime) {
  auto pQueue = std::make_unique<CBattleMessageQueue>();
  CBattleMessageQueue& queue = *pQueue;
  ASSERT_TRUE(queue.Post(QueueOrder(3, 9, 30)));
  ASSERT_TRUE(queue.Post(QueueOrder(80, 9, 0)));
  ASSERT_FALSE(IsFreeRecord(queue.m_General[0]));

  queue.Update();
  EXPECT_TRUE(IsFreeRecord(queue.m_General[0])) << "lifetime 0: freed by the first update";
  uint32_t dwLiveUpdates = 1;  // the update above found it live
  // Update n finds the age at n - 1: the first sees 0 and the 31st sees 30, which equals the
  // lifetime and frees the record. The limit of 100 ends the loop if the record is never freed.
  while (!IsFreeRecord(queue.m_MailboxB[3]) && dwLiveUpdates < 100) {
    queue.Update();
    ++dwLiveUpdates;
  }
  EXPECT_EQ(dwLiveUpdates, 31u) << "ages 0 to 30, freed when the age equals the lifetime";
}

TEST(BattleMessageQueueTest, GeneralPostsTakeTheFirstFreeRecordAndAFullBlockRefuses) {
  auto pQueue = std::make_unique<CBattleMessageQueue>();
  CBattleMessageQueue& queue = *pQueue;
  // A stale claim on a free record does not reach the new message.
  queue.m_General[0].m_dwClaimant = 12;
  queue.m_General[0].m_dwClaimScore = 500;
  for (uint32_t i = 0; i < CBattleMessageQueue::kGeneralCount; ++i) {
    S_BATTLE_MESSAGE notice = QueueOrder(80, 9, 30);
    // The side serves as a mark: message 19 carries 19 % 3 = 1, which is looked for in record 19
    // below.
    notice.m_bySide = static_cast<uint8_t>(i % 3);
    ASSERT_TRUE(queue.Post(notice)) << i;
  }
  EXPECT_EQ(queue.m_General[0].m_dwClaimant, 80u);
  EXPECT_EQ(queue.m_General[0].m_dwClaimScore, 0u);
  EXPECT_EQ(queue.m_General[19].m_bySide, 1);
  EXPECT_FALSE(queue.Post(QueueOrder(80, 9, 30))) << "the general block is full";
  EXPECT_FALSE(queue.Post(QueueOrder(36, 9, 30))) << "troops from 36 on have no mailbox";
  // Troop 35 has the last mailbox, and its message does not depend on room in the general block.
  EXPECT_TRUE(queue.Post(QueueOrder(35, 9, 30))) << "mailbox posts never fail";

  FreeBattleMessage(&queue.m_General[7]);
  EXPECT_TRUE(IsFreeRecord(queue.m_General[7]));
  // Addressee 80 has no mailbox even with a campaign order below 9, and with the rest of the block
  // full, record 7 is the only one left.
  ASSERT_TRUE(queue.Post(QueueOrder(80, 4, 30)));
  EXPECT_EQ(queue.m_General[7].m_dwCampaignOrder, 4u) << "the freed record is taken again";
}

}  // namespace
