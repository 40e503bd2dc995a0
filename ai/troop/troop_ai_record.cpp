/*
 * Resets troop AI records and refreshes their place from the troop's leader unit; the refresh
 * leaves the record alone when the troop is out of play or has no valid leader.
 */
#include "ai/troop/troop_ai_record.h"

#include <cstring>

#include "ai/world/ai_records.h"
#include "battle/core/battle_state.h"
#include "battle/troops/record_operations.h"

namespace {

constexpr uint32_t kTroopThinkSpread = 12;
// Troop flag bits 0 and 2: not placed, finished.
constexpr uint16_t kTroopOutOfPlayBits = 0x5;

}  // namespace

void ResetTroopAiRecord(S_TROOP_AI* pRecord, uint32_t dwTroop) {
  *pRecord = S_TROOP_AI{};
  pRecord->m_dwTroop = dwTroop;
  // Troops 0 to 11 start at 0 to 11 and troop 12 at 0 again, so neighbouring troops begin with
  // different countdowns.
  pRecord->m_dwThinkCountdown = dwTroop % kTroopThinkSpread;
}

bool IsTroopInPlay(uint32_t dwTroop) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwTroop >= kTroopCount) return false;
  const S_TROOP& troop = pState->m_Troop[dwTroop];
  return troop.m_dwSide < kSideCount && (troop.m_wFlags & kTroopOutOfPlayBits) == 0;
}

void SyncTroopAiPosition(S_TROOP_AI* pRecord) {
  if (!IsTroopInPlay(pRecord->m_dwTroop)) return;
  const CBattleState& state = *GetBattleState();
  const S_TROOP& troop = state.m_Troop[pRecord->m_dwTroop];
  const uint32_t dwLeader = GetTroopLeaderUnit(troop);
  if (dwLeader >= kUnitCount) return;
  const S_UNIT& leader = state.m_Unit[dwLeader];
  // Clamped before narrowing to a byte, where a node of 300 would otherwise turn into 44.
  pRecord->m_byNode = static_cast<uint8_t>(leader.m_dwAreaNode < kAiNoNode ? leader.m_dwAreaNode : kAiNoNode);
  std::memcpy(pRecord->m_vPos, leader.m_vPos, sizeof(pRecord->m_vPos));
  pRecord->m_fFacing = leader.m_fValue6;
}
