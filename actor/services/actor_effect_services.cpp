/*
 * Publishes the effects provider through one atomic pointer without owning it; a later
 * registration replaces it, and null withdraws it.
 */
#include "actor/services/actor_effect_services.h"

#include <atomic>

namespace {
std::atomic<IActorEffectServices*> g_pActorEffectServices{nullptr};
}  // namespace

void RegisterActorEffectServices(IActorEffectServices* pServices) {
  g_pActorEffectServices.store(pServices, std::memory_order_release);
}
IActorEffectServices* GetActorEffectServices() { return g_pActorEffectServices.load(std::memory_order_acquire); }
