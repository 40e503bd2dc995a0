/*
 * Carries the time-up signal and route search requests from the battle state to the registered
 * battle AI, with a harmless default when there is none.
 */
#include "battle/state/battle_ai_services.h"

#include <atomic>

#include "engine/render/debug_print.h"

namespace {
std::atomic<IBattleAiServices*> g_pBattleAiServices{nullptr};
// The state query runs often; its missing provider is reported once.
std::atomic<bool> g_bRouteStateReported{false};
}  // namespace

void RegisterBattleAiServices(IBattleAiServices* pServices) {
  g_pBattleAiServices.store(pServices, std::memory_order_release);
}

IBattleAiServices* GetBattleAiServices() { return g_pBattleAiServices.load(std::memory_order_acquire); }

void OnBattleTimeUp() {
  if (IBattleAiServices* pAi = GetBattleAiServices()) {
    pAi->OnBattleTimeUp();
    return;
  }
  zeb2::DebugPrintf("OnBattleTimeUp: the battle AI is not registered; the officers are not halted\n");
}

S_ROUTE_SEARCH_STATE GetRouteSearchState() {
  if (IBattleAiServices* pAi = GetBattleAiServices()) return pAi->GetRouteSearchState();
  if (!g_bRouteStateReported.exchange(true, std::memory_order_relaxed)) {
    zeb2::DebugPrintf("GetRouteSearchState: the battle AI is not registered; no route rows are current\n");
  }
  // The member defaults fill this in: both blocked nodes 128, which names no node, and ready and
  // alternate 0. A caller can thus read it like a real state.
  return S_ROUTE_SEARCH_STATE{};
}

void BuildAllLinksRow(uint32_t dwSourceNode) {
  if (IBattleAiServices* pAi = GetBattleAiServices()) {
    pAi->BuildAllLinksRow(dwSourceNode);
    return;
  }
  // Reported on each call, unlike the state query, so every skipped source node shows up in the
  // output.
  zeb2::DebugPrintf("BuildAllLinksRow(%u): the battle AI is not registered; the row is not rebuilt\n", dwSourceNode);
}
