/*
 * Runs one troop record through a think: targets, side event role, side plan, flags and contact
 * are refreshed, then the overrides are checked and the movement state's handler runs. The
 * caller's context carries the override reason and the claimed message from the check to the
 * handler, and is reset for each record. Players' troops stop after the refresh.
 */
#include "ai/orders/troop_think_loop.h"

#include <span>

#include "ai/rules/battle_requests.h"
#include "ai/orders/troop_order_handlers.h"
#include "ai/orders/troop_overrides.h"
#include "ai/side/side_posts.h"
#include "ai/world/ai_records.h"
#include "ai/world/battle_messages.h"
#include "ai/world/world_tables.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"

namespace {

constexpr uint32_t kThinkLoopPeriod = 12;
// Troop indices from 60 up are garrisons.
constexpr uint32_t kThinkLoopGarrisons = 60;
constexpr uint16_t kThinkLoopWithdrawn = 1u << 3;

}  // namespace

void RefreshTroopSidePlan(const S_TROOP_THINK_WORLD& world, S_TROOP_AI* pRecord) {
  const CBattleState* pState = GetBattleState();
  const uint32_t t = pRecord->m_dwTroop;
  if (pState == nullptr || t >= kTroopCount || world.m_pSideAi == nullptr || world.m_pTroopAi == nullptr) return;
  if ((pState->m_Troop[t].m_wFlags & kThinkLoopWithdrawn) != 0 || t >= kThinkLoopGarrisons) {
    pRecord->m_bySidePlan = kAiNoSide;
    return;
  }
  const std::span<const S_TROOP_AI> troopAi(world.m_pTroopAi, kTroopCount);
  if (pRecord->m_bySidePlan < kAiNoSide) {
    // A lost plan is only cleared here. The search for another side's plan waits for the next
    // refresh, because this branch returns either way.
    if (!IsTroopInSidePlan(world.m_pSideAi[pRecord->m_bySidePlan], troopAi, t)) pRecord->m_bySidePlan = kAiNoSide;
    return;
  }
  // The lowest side number wins if more than one plan lists the troop.
  for (uint32_t s = 0; s < kSideCount; ++s) {
    if (IsTroopInSidePlan(world.m_pSideAi[s], troopAi, t)) {
      pRecord->m_bySidePlan = static_cast<uint8_t>(s);
      return;
    }
  }
}

void ThinkTroopAi(const S_TROOP_THINK_WORLD& world, S_TROOP_THINK_CONTEXT& context, S_TROOP_AI* pRecord) {
  context.m_pRecord = pRecord;
  // The context is reused between records, so the last troop's message and reason must be cleared
  // before the early returns.
  context.m_pClaimed = nullptr;
  context.m_dwOverride = kTroopNoOverride;
  context.m_pWorld = &world;
  if (context.m_pHandlers == nullptr) context.m_pHandlers = &GetTroopOrderHandlers();
  if (pRecord == nullptr || (pRecord->m_dwFlags & kTroopAiActive) == 0 ) return;

  const bool bAiDrivesPlayers = (GetGameModeState().m_dwFlags & kGameModeFlagDemo) != 0;
  // In demo mode players' troops take the full path below.
  if (IsPlayerTroopAi(*pRecord) && !bAiDrivesPlayers) {
    RefreshTroopTargets(pRecord);
    EndTroopSideEventRole(pRecord, world.m_pSideEvent);
    RefreshTroopSidePlan(world, pRecord);
    RefreshTroopFlags(pRecord);
    UpdatePlayerTroopContact(pRecord);
    return;
  }

  // The test for 0 keeps the unsigned count from wrapping. Set to 12, it reaches 0 on the twelfth
  // call after a think.
  if (pRecord->m_dwThinkCountdown > 0) --pRecord->m_dwThinkCountdown;
  if (pRecord->m_dwThinkCountdown != 0) return;
  RefreshTroopTargets(pRecord);
  EndTroopSideEventRole(pRecord, world.m_pSideEvent);
  RefreshTroopSidePlan(world, pRecord);
  RefreshTroopFlags(pRecord);
  UpdateTroopContact(pRecord);
  // Has to come before the handler, since DecideTroopOrders reads the reason and claimed message
  // from the context.
  CheckTroopOverrides(context);
  RunTroopAiEntry(context, pRecord->m_dwMoveState);

  // A message the troop held but did not decide on goes back to the queue.
  if (context.m_pClaimed != nullptr && context.m_pClaimed->m_byDecided == 0) FreeBattleMessage(context.m_pClaimed);
  context.m_pClaimed = nullptr;
  pRecord->m_dwThinkCountdown = kThinkLoopPeriod;
  // The fixed-size spans need real arrays, so the order text is skipped unless all three are
  // there.
  if (world.m_pTroopAi != nullptr && world.m_pUnitAi != nullptr && world.m_pCensus != nullptr) {
    const S_ORDER_TEXT_RECORDS records{std::span<const S_TROOP_AI, kTroopCount>(world.m_pTroopAi, kTroopCount),
                                       std::span<const S_UNIT_AI, kUnitCount>(world.m_pUnitAi, kUnitCount),
                                       std::span<const S_AREA_PRESENCE, kCensusCount>(world.m_pCensus, kCensusCount)};
    UpdateTroopOrder(pRecord->m_dwTroop, world.m_pRequests, records);
  }
}
