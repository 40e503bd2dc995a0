// What the actor core asks of the battle AI: the per-officer AI level byte. The AI sits
// above the actors, so it implements this interface and registers it at start-up;
// until then GetActorAiServices() is null and the rules that read the level skip it.
#pragma once

#include <cstdint>

class IActorAiServices {
 public:
  virtual ~IActorAiServices() = default;

  // The level byte of the officer's AI record; false when the officer has none.
  virtual bool GetOfficerAiLevel(uint32_t dwOfficer, uint8_t* pbyLevel) = 0;
  // A player's horse call: the horse's AI record takes the officer as its owner and
  // is set to come (flag bit 8 set, bit 14 cleared). Owners past the officers are none.
  virtual void SetHorseOwner(uint32_t dwHorseIndex, uint32_t dwOfficer) { (void)dwHorseIndex, (void)dwOfficer; }
  // A hit: the target officer's AI record remembers the attacker officer's (both 0-149).
  virtual void SetOfficerLastAttacker(uint32_t dwTarget, uint32_t dwAttacker) { (void)dwTarget, (void)dwAttacker; }
};

void RegisterActorAiServices(IActorAiServices* pServices);
IActorAiServices* GetActorAiServices();
