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
  // The active player actor's life, Ravok gauge, charge gauge and level, the first five
  // effect timers (time set, time left), the special timer and kind, the tactic stock
  // (maximum and held), the combo count and the character.
  bool GetPlayerHudState(uint32_t dwPlayer, S_HUD_PLAYER_STATE* pState) override;
  // The body entries of the model world's actor part, in its order: each owner's
  // number, kind, officer entry, the entry's hide flag and visibility, the view's fade
  // as its weight, the actor's camera distance of the view, node 22 and the life block.
  void ForEachHudCharacter(uint32_t dwView, PFN_HUD_CHARACTER pfn, void* pContext) override;
  // The player's own horse while it has no rider: the root point of its model entry
  // (the horse models name no marker node of their own), drawn when the view's fade is
  // above 0.
  bool GetPlayerHorseMarker(uint32_t dwPlayer, uint32_t dwView, S_HUD_HORSE_MARKER* pMarker) override;
};

// Registers the one implementation (start-up).
void RegisterHudActorServicesImpl();
