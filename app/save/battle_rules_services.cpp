/*
 * Keeps one shared services pointer; the release store and acquire load let readers see the
 * object's earlier initialisation.
 */
#include "app/save/battle_rules_services.h"

#include <atomic>

namespace {
std::atomic<IBattleRulesServices*> g_pBattleRulesServices{nullptr};
}

void RegisterBattleRulesServices(IBattleRulesServices* pServices) {
  g_pBattleRulesServices.store(pServices, std::memory_order_release);
}

IBattleRulesServices* GetBattleRulesServices() { return g_pBattleRulesServices.load(std::memory_order_acquire); }
