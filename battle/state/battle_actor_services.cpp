/*
 * Looks up an officer's position, yaw or life by actor number through the registered actor
 * provider, and answers false without one.
 */
#include "battle/state/battle_actor_services.h"

#include <atomic>

#include "engine/render/debug_print.h"

namespace {
std::atomic<IBattleActorServices*> g_pBattleActorServices{nullptr};
// The queries run for every officer; the missing provider is reported once.
std::atomic<bool> g_bReported{false};

// One flag serves all three queries, so the output names just the first that found no provider;
// silence from the others does not mean they succeeded.
void ReportMissing(const char* pQuery) {
  if (!g_bReported.exchange(true, std::memory_order_relaxed)) {
    zeb2::DebugPrintf("%s: the actors are not registered; no actor is found\n", pQuery);
  }
}
}  // namespace

void RegisterBattleActorServices(IBattleActorServices* pServices) {
  g_pBattleActorServices.store(pServices, std::memory_order_release);
}

IBattleActorServices* GetBattleActorServices() { return g_pBattleActorServices.load(std::memory_order_acquire); }

// The interface fills x, y and z alone, so a caller that needs w must set it itself.
bool GetActorPosition(uint32_t dwActor, float (&vPosition)[4]) {
  if (IBattleActorServices* pActors = GetBattleActorServices()) return pActors->GetActorPosition(dwActor, vPosition);
  ReportMissing("GetActorPosition");
  return false;
}

bool GetActorYaw(uint32_t dwActor, float* pfYaw) {
  if (IBattleActorServices* pActors = GetBattleActorServices()) return pActors->GetActorYaw(dwActor, pfYaw);
  ReportMissing("GetActorYaw");
  return false;
}

bool GetActorLife(uint32_t dwActor, float* pfLife) {
  if (IBattleActorServices* pActors = GetBattleActorServices()) return pActors->GetActorLife(dwActor, pfLife);
  ReportMissing("GetActorLife");
  return false;
}
