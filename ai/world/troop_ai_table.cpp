#include "ai/world/troop_ai_table.h"

#include "ai/world/ai_records.h"

namespace {

// Bound and read on the main thread only, inside the battle's set-up and frames.
S_TROOP_AI* g_pTroopAiTable = nullptr;

}  // namespace

void BindTroopAiTable(S_TROOP_AI* pRecords) { g_pTroopAiTable = pRecords; }

S_TROOP_AI* FindTroopAiRecord(uint32_t dwTroop) {
  return g_pTroopAiTable != nullptr && dwTroop < kAiNoTroop ? &g_pTroopAiTable[dwTroop] : nullptr;
}
