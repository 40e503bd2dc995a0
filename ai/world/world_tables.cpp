/*
 * Puts the battle world's fixed tables back to their free values and searches the two battle spot
 * tables by key. Resetting assigns a default-built record, so the member initialisers in the
 * header are the one place that defines what a free record looks like.
 */
#include "ai/world/world_tables.h"

namespace {

S_BATTLE_SPOT* FindInTable(S_BATTLE_SPOT (&table)[kBattleSpotTableSize], int32_t nKey) {
  for (S_BATTLE_SPOT& spot : table) {
    if (spot.m_byNode < kAiNoNode && spot.m_nKey == nKey) return &spot;
  }
  return nullptr;
}

}  // namespace

void ResetBattleSpotTables(S_BATTLE_SPOT_TABLES* pTables) {
  for (S_BATTLE_SPOT& spot : pTables->m_A) spot = S_BATTLE_SPOT{};
  for (S_BATTLE_SPOT& spot : pTables->m_B) spot = S_BATTLE_SPOT{};
}

S_BATTLE_SPOT* FindBattleSpotA(S_BATTLE_SPOT_TABLES* pTables, int32_t nKey) { return FindInTable(pTables->m_A, nKey); }

S_BATTLE_SPOT* FindBattleSpotB(S_BATTLE_SPOT_TABLES* pTables, int32_t nKey) { return FindInTable(pTables->m_B, nKey); }

void CBattleMessageQueue::Reset() {
  for (S_BATTLE_MESSAGE& message : m_General) message = S_BATTLE_MESSAGE{};
  for (S_BATTLE_MESSAGE& message : m_MailboxA) message = S_BATTLE_MESSAGE{};
  for (S_BATTLE_MESSAGE& message : m_MailboxB) message = S_BATTLE_MESSAGE{};
}

void CRouteQueryCache::Clear() {
  for (uint32_t l = 0; l < kListCount; ++l) {
    for (uint32_t i = 0; i < kListSize; ++i) {
      S_ROUTE_QUERY& entry = m_Entry[l][i];
      entry = S_ROUTE_QUERY{};
      // The assignment above has just nulled the link, so it is set afterwards; the modulo closes
      // the ring, with entry 15 pointing back to entry 0.
      entry.m_pNext = &m_Entry[l][(i + 1) % kListSize];
    }
    m_pHead[l] = &m_Entry[l][0];
  }
}

void ResetSideEvent(S_SIDE_EVENT* pEvent, uint32_t dwSide) {
  *pEvent = S_SIDE_EVENT{};
  pEvent->m_bySide = static_cast<uint8_t>(dwSide);
}
