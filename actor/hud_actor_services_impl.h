// The actors' side of the battle HUD's actor services, answered from the active
// actor manager's actor world. Registered at start-up with RegisterHudActorServicesImpl.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "ui/hud_services.h"

class CHudActorServices final : public IHudActorServices {
 public:
  // An officer's actor carries its officer entry as its number (a player's actor the
  // number of the player's officer), so a live actor numbered below 150 is that entry.
  // Horses, the further actors and actors not in play have none.
  uint32_t GetActorOfficerEntry(uint32_t dwActor) override;
};

// Registers the one implementation (start-up).
void RegisterHudActorServicesImpl();
