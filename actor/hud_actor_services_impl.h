// The actors' side of the battle HUD's actor services, answered from the active
// actor manager's actor world. Registered at start-up with RegisterHudActorServicesImpl.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "ui/services/hud_services.h"

class CHudActorServices final : public IHudActorServices {
 public:
  // An officer's actor carries its officer entry as its number (a player's actor the
  // number of the player's officer), so a live actor numbered below 150 is that entry.
  // Horses, the further actors and actors not in play have none.
  uint32_t GetActorOfficerEntry(uint32_t dwActor) override;
  bool GetActorLife(uint32_t dwActor, S_HUD_LIFE* pLife) override;
  bool IsActorActive(uint32_t dwActor) override;
  // The actor's state class.
  uint32_t GetActorStateNumber(uint32_t dwActor) override;
  // The actor's model entry is not hidden and shows in a view.
  bool IsActorModelVisible(uint32_t dwActor) override;
  // The translation of node 22 of the actor's model entry (the entry's own world matrix
  // when its skeleton has no node 22).
  bool GetActorHeadPoint(uint32_t dwActor, S_VECTOR4* pvHead) override;
};

// Registers the one implementation (start-up).
void RegisterHudActorServicesImpl();
