#include "actor/hud_actor_services_impl.h"

#include "actor/core/act_world.h"

static_assert(kOfficerSlotCount == kHudNoOfficerEntry, "officer actors are numbered as the officer entries");

namespace {
CHudActorServices g_HudActorServices;
}  // namespace

uint32_t CHudActorServices::GetActorOfficerEntry(uint32_t dwActor) {
  if (dwActor >= kOfficerSlotCount || FindLiveActorByNumber(dwActor) == nullptr) return kHudNoOfficerEntry;
  return dwActor;
}

void RegisterHudActorServicesImpl() { RegisterHudActorServices(&g_HudActorServices); }
