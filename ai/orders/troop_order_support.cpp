/*
 * Turns the indices kept in troop AI records into troops, sides, spots, nodes and points for the
 * order handlers. Each lookup checks the battle state or world pointer and the range before it
 * indexes, and answers a none value or default that callers can test or pass on. Nearly everything
 * only reads; MarkOrderTroopPosted writes to the troop, and PostOrderRequest hands a request on.
 */
#include "ai/orders/troop_order_support.h"

#include <cstring>

#include "ai/navigation/area_node_cells.h"
#include "ai/rules/battle_requests.h"
#include "ai/world/ai_records.h"
#include "ai/world/ai_world_parts.h"
#include "ai/world/world_tables.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/troops/player_info.h"

namespace {
// With 2 for both levels, a record without a troop does not count as weakened in the movement
// tests.
constexpr uint32_t kOrderSupportDefaultLevel = 2;
constexpr uint32_t kOrderSupportAiDrivesPlayers = 1u << 1;
constexpr uint16_t kOrderSupportPostedRequest = 1u << 9;
}  // namespace

// The pointer leads into the live battle state, so writes through it change the troop itself.
S_TROOP* GetOrderTroop(const S_TROOP_AI& record) {
  CBattleState* pState = GetBattleState();
  return pState != nullptr && record.m_dwTroop < kTroopCount ? &pState->m_Troop[record.m_dwTroop] : nullptr;
}

uint32_t GetOrderTroopSide(const S_TROOP_AI& record) {
  const S_TROOP* pTroop = GetOrderTroop(record);
  // Any side out of range is folded into the one none value, so callers need a single test.
  return pTroop != nullptr && pTroop->m_dwSide < kSideCount ? pTroop->m_dwSide : kAiNoSide;
}

uint32_t GetOrderTroopBaseLevel(const S_TROOP_AI& record) {
  const S_TROOP* pTroop = GetOrderTroop(record);
  return pTroop != nullptr ? pTroop->m_dwLevel : kOrderSupportDefaultLevel;
}

uint32_t GetOrderTroopLevel(const S_TROOP_AI& record) {
  const S_TROOP* pTroop = GetOrderTroop(record);
  // The current level is m_dwLevelCopy, while m_dwLevel above is the base level.
  return pTroop != nullptr ? pTroop->m_dwLevelCopy : kOrderSupportDefaultLevel;
}

S_TROOP_AI* GetOrderTroopAi(const S_TROOP_THINK_WORLD& world, uint32_t dwTroop) {
  return world.m_pTroopAi != nullptr && dwTroop < kTroopCount ? &world.m_pTroopAi[dwTroop] : nullptr;
}

const S_AREA_PRESENCE* GetOrderSpot(const S_TROOP_THINK_WORLD& world, uint32_t dwSpot) {
  return world.m_pCensus != nullptr && dwSpot < kCensusCount ? &world.m_pCensus[dwSpot] : nullptr;
}

uint32_t GetOrderSpotNode(const S_TROOP_THINK_WORLD& world, uint32_t dwSpot) {
  const S_AREA_PRESENCE* pSpot = GetOrderSpot(world, dwSpot);
  return pSpot != nullptr && pSpot->m_byNode < kAiNoNode ? pSpot->m_byNode : kAiNoNode;
}

// Depends on the none value being tested first, since an unheld spot has no side to compare.
bool IsOrderSpotCapturable(const S_AREA_PRESENCE& spot, uint32_t dwSide) {
  return spot.m_byBaseSide == kAiNoSide || IsSideHostile(dwSide, spot.m_byBaseSide);
}

void GetOrderNodeCentre(uint32_t dwNode, float (&vOut)[4]) {
  static constexpr float kOrigin[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  const CBattleState* pState = GetBattleState();
  // Copies all four floats, so vOut is filled on every path, also for an index out of range.
  std::memcpy(vOut, pState != nullptr && dwNode < kAreaNodeCount ? pState->m_AreaNode[dwNode].m_vPos : kOrigin,
              sizeof(vOut));
}

uint32_t GetOrderBaseNode(uint32_t dwBase) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwBase >= kBaseCount) return kAiNoNode;
  const uint32_t dwNode = pState->m_Base[dwBase].m_dwPlaceNode;
  // Every value from the none node upward becomes that one value, which callers compare against.
  return dwNode < kAiNoNode ? dwNode : kAiNoNode;
}

bool IsOrderBaseOnAlert(uint32_t dwBase) {
  const CBattleState* pState = GetBattleState();
  return pState != nullptr && dwBase < kBaseCount && pState->m_Base[dwBase].m_byFlag != 0;
}

void PickOrderPointInNode(const S_TROOP_AI& record, uint32_t dwNode, float (&vOut)[4]) {
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  if (pParts == nullptr || pParts->m_pNavMap == nullptr) {
    GetOrderNodeCentre(dwNode, vOut);
    return;
  }
  // A failed probe still answers the centre of the node's own cell.
  PickPointInAreaNode(*pParts->m_pNavMap, dwNode, record.m_dwTroop, vOut);
}

uint32_t GetOrderPlayerTroop(uint32_t dwPlayer) {
  if (dwPlayer >= 2) return kAiNoTroop;
  const int32_t nTroop = GetPlayerInfo().m_Player[dwPlayer].m_nTroop;
  // The sign is tested before the cast: -1 would otherwise turn into a huge index.
  return nTroop >= 0 && nTroop < static_cast<int32_t>(kTroopCount) ? static_cast<uint32_t>(nTroop) : kAiNoTroop;
}

bool IsOrderAiDrivingPlayers() { return (GetGameModeState().m_dwFlags & kOrderSupportAiDrivesPlayers) != 0; }

bool PostOrderRequest(const S_TROOP_THINK_WORLD& world, uint32_t dwKind, uint32_t dwTroop, uint32_t dwSecond,
                      uint32_t dwBase) {
  // A missing request block and a refused post look the same to the caller.
  return world.m_pRequests != nullptr && world.m_pRequests->Post(dwKind, dwTroop, dwSecond, dwBase);
}

void MarkOrderTroopPosted(const S_TROOP_AI& record) {
  // Only bit 9 (value 512) is added and the other flags stay; marking twice changes nothing, and a
  // record without a troop is passed over.
  if (S_TROOP* pTroop = GetOrderTroop(record); pTroop != nullptr) pTroop->m_wFlags |= kOrderSupportPostedRequest;
}
