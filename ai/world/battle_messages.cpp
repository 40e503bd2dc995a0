/*
 * Runs the life of a battle message: a post lands in an addressee's mailbox or, without a valid
 * addressee, in the first free general record, and the per-frame update ages it until it is freed.
 * Freeing means assigning a default-built record, so a record's state alone tells whether it is in
 * use.
 */
#include "ai/world/battle_messages.h"

namespace {

// The fields a poster fills: point up to and including the decided byte.
void CopyPostedMessageFields(S_BATTLE_MESSAGE* pTo, const S_BATTLE_MESSAGE& from) {
  for (uint32_t i = 0; i < 4; ++i) pTo->m_vPoint[i] = from.m_vPoint[i];
  pTo->m_dwAddressee = from.m_dwAddressee;
  pTo->m_dwCampaignOrder = from.m_dwCampaignOrder;
  pTo->m_dwTacticalOrder = from.m_dwTacticalOrder;
  pTo->m_dwTargetTroop = from.m_dwTargetTroop;
  pTo->m_dwSideEvent = from.m_dwSideEvent;
  pTo->m_dwState = from.m_dwState;
  pTo->m_dwLifetime = from.m_dwLifetime;
  pTo->m_bySide = from.m_bySide;
  pTo->m_byTargetSpot = from.m_byTargetSpot;
  pTo->m_byTargetNode = from.m_byTargetNode;
  pTo->m_byDecided = from.m_byDecided;
}

void AgeBattleMessage(S_BATTLE_MESSAGE* pMessage) {
  if (pMessage->m_dwState == kBattleMessageFree) return;
  // The age is compared before it is raised: with lifetime 2 and age 0, two updates raise it to 2
  // and the third frees the record. Lifetime 0 goes at the first update.
  if (pMessage->m_dwAge < pMessage->m_dwLifetime) {
    ++pMessage->m_dwAge;
  } else {
    FreeBattleMessage(pMessage);
  }
}

}  // namespace

void InitBattleMessage(S_BATTLE_MESSAGE* pMessage) { CopyPostedMessageFields(pMessage, S_BATTLE_MESSAGE{}); }

void FreeBattleMessage(S_BATTLE_MESSAGE* pMessage) { *pMessage = S_BATTLE_MESSAGE{}; }

bool CBattleMessageQueue::Post(const S_BATTLE_MESSAGE& message) {
  if (message.m_dwAddressee < kMailboxCount) {
    // Campaign orders 0-8 go to block A; 9, meaning no campaign order, goes to block B. The
    // mailbox's current content is overwritten without a look at its state.
    S_BATTLE_MESSAGE* pBlock = message.m_dwCampaignOrder < kAiNoCampaignOrder ? m_MailboxA : m_MailboxB;
    CopyPostedMessageFields(&pBlock[message.m_dwAddressee], message);
    return true;
  }
  for (S_BATTLE_MESSAGE& record : m_General) {
    if (record.m_dwState != kBattleMessageFree) continue;
    FreeBattleMessage(&record);
    CopyPostedMessageFields(&record, message);
    return true;
  }
  // The general list is full: the message is not stored and no record has changed.
  return false;
}

void CBattleMessageQueue::Update() {
  for (S_BATTLE_MESSAGE& record : m_General) AgeBattleMessage(&record);
  for (S_BATTLE_MESSAGE& record : m_MailboxA) AgeBattleMessage(&record);
  for (S_BATTLE_MESSAGE& record : m_MailboxB) AgeBattleMessage(&record);
}
