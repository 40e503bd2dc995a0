/*
 * Holds two service pointers, null until registered; each release store pairs with the getter's
 * acquire load, so a thread that reads a pointer also sees the object as it was set up before
 * registration.
 */
#include <atomic>

#include "actor/actor_ai_services.h"
#include "actor/actor_effect_services.h"

namespace {
std::atomic<IActorEffectServices*> g_pActorEffectServices{nullptr};
std::atomic<IActorAiServices*> g_pActorAiServices{nullptr};
}  // namespace

void RegisterActorEffectServices(IActorEffectServices* pServices) {
  g_pActorEffectServices.store(pServices, std::memory_order_release);
}
IActorEffectServices* GetActorEffectServices() { return g_pActorEffectServices.load(std::memory_order_acquire); }

void RegisterActorAiServices(IActorAiServices* pServices) {
  g_pActorAiServices.store(pServices, std::memory_order_release);
}
IActorAiServices* GetActorAiServices() { return g_pActorAiServices.load(std::memory_order_acquire); }
