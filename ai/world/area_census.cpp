/*
 * Refreshes the census a record at a time: the frame number picks the record, its per-side counts
 * are cleared, then rebuilt by a pass over the troops. Each troop is judged from three places that
 * share indices: its AI record, its battle state entry and its leader's unit AI record. The
 * hostility query only reads stored counts, so its answer can lag behind the troops' current
 * positions.
 */
#include "ai/world/area_census.h"

#include "battle/core/battle_state.h"
#include "battle/troops/record_operations.h"

namespace {

// Tactical orders that send a troop to a census spot.
bool IsSpotHeadingOrder(uint32_t dwOrder) { return dwOrder == 1 || dwOrder == 4 || dwOrder == 6; }

}  // namespace

void UpdateAreaPresence(S_AREA_PRESENCE* pRecord, uint32_t dwIndex, std::span<const S_TROOP_AI> troopAi,
                        std::span<const S_UNIT_AI> unitAi) {
  if (pRecord->m_byNode >= kAiNoNode) return;
  for (uint32_t s = 0; s < kSideCount; ++s) {
    // Cleared before the battle state is looked up, so without one the record reads 0 instead of
    // keeping old counts.
    pRecord->m_byPresent[s] = 0;
    pRecord->m_byHeading[s] = 0;
  }
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr) return;
  const size_t nTroops = troopAi.size() < kTroopCount ? troopAi.size() : kTroopCount;
  for (size_t t = 0; t < nTroops; ++t) {
    const S_TROOP_AI& record = troopAi[t];
    if ((record.m_dwFlags & kTroopAiActive) == 0) continue;
    const S_TROOP& troop = pState->m_Troop[t];
    if ((troop.m_wFlags & S_TROOP::kFlagHalted) != 0) continue;
    // A leader position past the member list names no unit (not unit 0 of another troop).
    const uint32_t dwLeader = GetTroopMemberUnit(troop, troop.m_dwLeaderPosition);
    // The first test catches the none value 300, the second a span shorter than the unit table;
    // both must precede the indexing below.
    if (dwLeader >= kAiNoUnit || dwLeader >= unitAi.size()) continue;
    if ((unitAi[dwLeader].m_dwFlags & kUnitAiActive) == 0) continue;
    const uint32_t dwSide = troop.m_dwSide;
    if (dwSide >= kSideCount) continue;
    if (record.m_byNode == pRecord->m_byNode) ++pRecord->m_byPresent[dwSide];
    // Independent of the presence test: a troop already at the node with an order for this spot
    // raises both counts.
    if (IsSpotHeadingOrder(record.m_dwTacticalOrder) && record.m_byTacticalSpot == dwIndex) {
      ++pRecord->m_byHeading[dwSide];
    }
  }
}

void UpdateAreaCensus(std::span<S_AREA_PRESENCE, kCensusCount> census, uint32_t dwFrame,
                      std::span<const S_TROOP_AI> troopAi, std::span<const S_UNIT_AI> unitAi) {
  // Frame 250 recounts record 50, which next comes up at frame 350.
  const uint32_t dwIndex = dwFrame % kCensusCount;
  UpdateAreaPresence(&census[dwIndex], dwIndex, troopAi, unitAi);
}

bool IsFlaggedByHostileSide(uint32_t dwSide, const S_AREA_PRESENCE& record) {
  for (uint32_t k = 0; k < kSideCount; ++k) {
    if (IsSideHostile(dwSide, k) && record.m_byPresent[k] != 0) return true;
  }
  return false;
}
