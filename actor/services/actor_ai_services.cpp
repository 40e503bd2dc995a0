/*
 * Shares one unowned provider pointer between threads; the release store pairs with the acquire
 * load, so readers see what preceded registration.
 */
#include "actor/services/actor_ai_services.h"

#include <atomic>

namespace {
std::atomic<IActorAiServices*> g_pActorAiServices{nullptr};
}  // namespace

void RegisterActorAiServices(IActorAiServices* pServices) {
  g_pActorAiServices.store(pServices, std::memory_order_release);
}
IActorAiServices* GetActorAiServices() { return g_pActorAiServices.load(std::memory_order_acquire); }
