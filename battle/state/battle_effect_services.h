// What the battle state uses of the game's effects: the effect of an item dropped on
// the field. The effects sit above the battle state, so they implement this
// interface and register it at start-up; until then GetBattleEffectServices() is null
// and the call below does nothing and says so in the debug output.
#pragma once

#include <cstdint>

class IBattleEffectServices {
 public:
  virtual ~IBattleEffectServices() = default;

  // Starts a dropped item's effect and plays its sounds.
  virtual void PlayItemEffect(uint32_t dwItem) = 0;
};

void RegisterBattleEffectServices(IBattleEffectServices* pServices);
IBattleEffectServices* GetBattleEffectServices();

// Calls through the registered services; without them no effect plays and the debug
// output says so.
void PlayItemEffect(uint32_t dwItem);
