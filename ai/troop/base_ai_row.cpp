/*
 * Fills a base AI row from the battle state; StartBaseAiRow only sets fields, so a reused row
 * needs ResetBaseAiRow first, and its gates begin idle, taking no workers.
 */
#include "ai/troop/base_ai_row.h"

#include "ai/world/ai_records.h"
#include "battle/core/battle_state.h"

void ResetBaseAiRow(S_BASE_AI* pRow) { *pRow = S_BASE_AI{}; }

void StartBaseAiRow(S_BASE_AI* pRow, uint32_t dwBase) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwBase >= kBaseCount) return;
  const S_BASE& base = pState->m_Base[dwBase];
  pRow->m_byBase = static_cast<uint8_t>(dwBase);
  pRow->m_byActive = 1;
  for (uint32_t g = 0; g < kBaseGateCount; ++g) {
    // The entry of a missing gate stays untouched.
    if (base.m_Post[g].m_dwState == 0) continue;
    S_BASE_GATE_AI& gate = pRow->m_Gate[g];
    gate.m_byActive = 1;
    gate.m_byIdle = 1;
    gate.m_byBase = static_cast<uint8_t>(dwBase);
    gate.m_byGate = static_cast<uint8_t>(g);
  }
}
