/*
 * Decides whether another troop is close enough to matter, for enemies and for friends, with one
 * shared reach test over the AI records and the area graph. The index and node checks come before
 * the distance and the leader's readiness, and the first test not met ends the query. A missing
 * battle state or missing AI records count as out of reach. Nothing is written here.
 */
#include "ai/unit/troop_at_hand.h"

#include "ai/troop/troop_think.h"
#include "ai/unit/unit_engagement.h"
#include "ai/world/ai_records.h"
#include "ai/world/ai_world_parts.h"
#include "battle/core/area_grid.h"
#include "battle/core/battle_geometry.h"
#include "battle/core/battle_state.h"

namespace {

constexpr float kAtHandDistance = 2000.0f;
constexpr uint32_t kAtHandUnitFlagBit6 = 1u << 6;

// The tests both queries share, b's own standing aside: A active, b another troop, both
// nodes known and the same or joined by an open link, within 2,000 on the ground, and
// b's leader free to seek a target.
const S_TROOP_AI* AtHandReach(const S_TROOP_AI& a, uint32_t dwTroop) {
  const CBattleState* pState = GetBattleState();
  const S_AI_WORLD_PARTS* pWorld = GetAiWorldParts();
  if (pState == nullptr || pWorld == nullptr || pWorld->m_pTroopAi == nullptr || pWorld->m_pUnitAi == nullptr) return nullptr;
  if ((a.m_dwFlags & kTroopAiActive) == 0 || dwTroop >= kTroopCount || dwTroop == a.m_dwTroop) return nullptr;
  const S_TROOP_AI& b = pWorld->m_pTroopAi[dwTroop];
  if (a.m_byNode >= kAiNoNode || b.m_byNode >= kAiNoNode) return nullptr;
  // Troops in the same node skip the link test. Otherwise the link entry of a's own node decides,
  // whatever b's node holds for the way back.
  if (a.m_byNode != b.m_byNode) {
    const uint32_t dwSlot = FindAreaNodeLink(a.m_byNode, b.m_byNode);
    if (dwSlot >= kAreaLinkNone) return nullptr;
    const S_AREA_LINK& link = pState->m_AreaNode[a.m_byNode].m_Link[dwSlot];
    if (link.m_byFlag != kAreaLinkOpenFlag || link.m_byKind != kAreaLinkOpenKind) return nullptr;
  }
  if (GetGroundDistance(a.m_vPos, b.m_vPos) > kAtHandDistance) return nullptr;
  const uint32_t dwLeader = ThinkLeaderUnit(pState->m_Troop[dwTroop]);
  if (dwLeader >= kUnitCount) return nullptr;
  const S_UNIT_AI& leader = pWorld->m_pUnitAi[dwLeader];
  if ((leader.m_dwFlags & kAtHandUnitFlagBit6) != 0 || !CanUnitSeekTarget(&leader)) return nullptr;
  return &b;
}

}  // namespace

bool IsHostileTroopAtHand(const S_TROOP_AI& a, uint32_t dwTroop) {
  const S_TROOP_AI* pB = AtHandReach(a, dwTroop);
  return pB != nullptr && IsActiveHostileTroop(pB, a);
}

bool IsFriendlyTroopAtHand(const S_TROOP_AI& a, uint32_t dwTroop) {
  const S_TROOP_AI* pB = AtHandReach(a, dwTroop);
  // The shared test looks only at a's active flag, so b's must be tested here before the two are
  // compared.
  return pB != nullptr && (pB->m_dwFlags & kTroopAiActive) != 0 && !IsTroopAiHostile(*pB, a);
}
