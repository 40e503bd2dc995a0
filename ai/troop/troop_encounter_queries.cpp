/*
 * Tells whether a troop is escorting a given player, by combining the AI record's flag and
 * tactical target with its side's event and the player's current troop.
 */
#include "ai/troop/troop_encounter_queries.h"

#include "ai/world/ai_records.h"
#include "ai/world/world_tables.h"
#include "battle/core/battle_state.h"
#include "battle/troops/player_info.h"

namespace {

constexpr uint8_t kEscortSideEventKind = 3;

}  // namespace

bool IsEscortingPlayerInEvent(const S_TROOP_AI& record, const S_SIDE_EVENT (&events)[kSideCount], uint32_t dwPlayer) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwPlayer >= kMaxPlayers || record.m_dwTroop >= kTroopCount) return false;
  if ((record.m_dwFlags & kTroopAiInSideEvent) == 0) return false;
  const uint32_t dwSide = pState->m_Troop[record.m_dwTroop].m_dwSide;
  if (dwSide >= kSideCount || events[dwSide].m_byKind != kEscortSideEventKind) return false;
  const int32_t nPlayerTroop = GetPlayerInfo().m_Player[dwPlayer].m_nTroop;
  // The range check keeps a player without a troop from matching a record whose tactical target is
  // the no-troop value.
  return nPlayerTroop >= 0 && static_cast<uint32_t>(nPlayerTroop) < kTroopCount &&
         record.m_dwTacticalTroop == static_cast<uint32_t>(nPlayerTroop);
}
