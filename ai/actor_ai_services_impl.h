// The battle AI's answers to the actors (IActorAiServices), over the battle's world,
// and the calls the actors make into the officer and horse records. Without a world
// nothing is answered or changed, and that is said once.
#pragma once

#include <atomic>
#include <cstdint>

#include "actor/services/actor_ai_services.h"

class CActorAiServices final : public IActorAiServices {
 public:
  // The record's AI level; false without a world, for officer 150 or above, or for an
  // inactive record.
  bool GetOfficerAiLevel(uint32_t dwOfficer, uint8_t* pbyLevel) override;
  // The horse's owner (SetHorseOwner on the battle world).
  void SetHorseOwner(uint32_t dwHorse, uint32_t dwOwner) override;
  // A hit: the target's record remembers the attacker's record as the opponent the
  // link search offers again. Nothing unless both are officers 0-149.
  void SetOfficerLastAttacker(uint32_t dwTarget, uint32_t dwAttacker) override;

 private:
  bool HasWorld(const char* pCall);

  std::atomic<bool> m_bSaidNoWorld{false};
};
