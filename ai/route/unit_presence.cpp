/*
 * Refreshes the officer spatial hash from where units and officers stand, and measures distances
 * to the units it tracks. The per-cell counts and a node's set of near sides are each cleared and
 * then refilled, while tracked slots are only pruned. Spans are read by index: a unit's place is
 * its unit number, and an officer's place matches m_OfficerEntry.
 */
#include "ai/route/unit_presence.h"

#include <limits>

#include "ai/officer/officer_ai_record.h"
#include "ai/officer/officer_spatial_hash.h"
#include "ai/route/ai_geometry.h"
#include "ai/world/ai_records.h"
#include "battle/core/battle_state.h"
#include "battle/troops/player_info.h"

namespace {

// Inclusive: a unit at exactly 1000 is near.
constexpr float kTrackedNear = 1000.0f;

bool IsPresencePlayerUnit(uint32_t dwUnit) {
  const CPlayerInfo& players = GetPlayerInfo();
  for (const auto& player : players.m_Player) {
    // The sign is tested before the cast, since -1 would become 4294967295.
    if (player.m_nUnit >= 0 && static_cast<uint32_t>(player.m_nUnit) == dwUnit) return true;
  }
  return false;
}

// Units of a troop heading for a base count as away from the nodes they pass.
bool IsAwayMoving(const S_TROOP_AI* pTroop) { return pTroop != nullptr && pTroop->m_dwMoveState == kTroopMoveToBase; }

uint32_t TroopSide(const CBattleState& state, const S_TROOP_AI* pTroop) {
  // kSideCount stands for no side; callers must test for it before using the result as a bit
  // number.
  if (pTroop == nullptr || pTroop->m_dwTroop >= kTroopCount) return kSideCount;
  return state.m_Troop[pTroop->m_dwTroop].m_dwSide;
}

}  // namespace

void CountUnitsPerAreaCell(COfficerSpatialHash& hash, std::span<const S_UNIT_AI> units) {
  hash.ClearUnitCounts();
  for (uint32_t i = 0; i < units.size(); ++i) {
    const S_UNIT_AI& unit = units[i];
    if ((unit.m_dwFlags & kUnitAiActive) == 0 || IsPresencePlayerUnit(i)) continue;
    hash.AddUnitToCell(GetAreaCellOfPosition(unit.m_vPos));
  }
}

void UpdateSidesNear(COfficerSpatialHash& hash, uint32_t dwNode, std::span<const S_UNIT_AI> units,
                     std::span<const S_OFFICER_AI> officers) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwNode >= kAreaNodeCount) return;
  if (pState->m_AreaNode[dwNode].m_nStatus >= S_AREA_NODE::kStatusUnused) return;
  // Cleared only after the checks above, so a refused call leaves the node's former sides in
  // place.
  hash.ClearSidesNear(dwNode);
  for (const S_UNIT_AI& unit : units) {
    if ((unit.m_dwFlags & kUnitAiActive) == 0) continue;
    const uint32_t dwSide = TroopSide(*pState, unit.m_pTroopAi);
    // The sides form a bit mask (side 3 is bit value 8). Once a side is marked, its other units
    // skip the distance test.
    if (dwSide >= kSideCount || (hash.GetSidesNear(dwNode) & (1u << dwSide)) != 0) continue;
    if (IsAwayMoving(unit.m_pTroopAi) || !AreNodesWithin1500(unit.m_byNode, dwNode)) continue;
    hash.MarkSideNear(dwNode, dwSide);
  }
  // An officer's side comes from the officer entry, not from a troop; the second bound keeps i
  // inside that table.
  for (uint32_t i = 0; i < officers.size() && i < kOfficerEntryCount; ++i) {
    const S_OFFICER_AI& officer = officers[i];
    if ((officer.m_dwFlags & kOfficerAiActive) == 0) continue;
    const uint32_t dwSide = pState->m_OfficerEntry[i].m_dwSide;
    if (dwSide >= kSideCount || (hash.GetSidesNear(dwNode) & (1u << dwSide)) != 0) continue;
    // An officer without a unit record has no troop, so it is not away and still counts by its
    // area.
    const S_TROOP_AI* pTroop = officer.m_pUnitAi != nullptr ? officer.m_pUnitAi->m_pTroopAi : nullptr;
    if (IsAwayMoving(pTroop) || !AreNodesWithin1500(officer.m_nAreaId, dwNode)) continue;
    hash.MarkSideNear(dwNode, dwSide);
  }
}

// Run this before the distance queries: they do not test the active flag, so an inactive unit left
// in a slot would still be measured.
void PruneTrackedUnits(COfficerSpatialHash& hash, std::span<const S_UNIT_AI> units) {
  for (uint32_t dwSlot = 0; dwSlot < COfficerSpatialHash::kTrackedCount; ++dwSlot) {
    const uint16_t wUnit = hash.GetTrackedUnit(dwSlot);
    if (wUnit >= COfficerSpatialHash::kTrackedNone) continue;
    if (wUnit >= units.size() || (units[wUnit].m_dwFlags & kUnitAiActive) == 0) hash.DropTrackedUnit(dwSlot);
  }
}

float GetNearestTrackedUnitDistance(const COfficerSpatialHash& hash, std::span<const S_UNIT_AI> units,
                                    const float (&vPosition)[4], uint32_t dwExcludedUnit) {
  float fBest = std::numeric_limits<float>::max();
  for (uint32_t dwSlot = 0; dwSlot < COfficerSpatialHash::kTrackedCount; ++dwSlot) {
    const uint16_t wUnit = hash.GetTrackedUnit(dwSlot);
    // The size test also skips empty slots, as long as the span is no longer than kTrackedNone.
    if (wUnit >= units.size() || wUnit == dwExcludedUnit) continue;
    const float fDistance = GetDistanceXZ(vPosition, units[wUnit].m_vPos);
    if (fDistance < fBest) fBest = fDistance;
  }
  // With nothing to measure this is the largest float, so IsTrackedUnitNear answers false.
  return fBest;
}

bool IsTrackedUnitNear(const COfficerSpatialHash& hash, std::span<const S_UNIT_AI> units,
                       const float (&vPosition)[4], uint32_t dwExcludedUnit) {
  return GetNearestTrackedUnitDistance(hash, units, vPosition, dwExcludedUnit) <= kTrackedNear;
}
