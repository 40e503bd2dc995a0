// The actors' answers to the battle when there are no actors: no actor is found or
// spawned, no item is created, no position is moved and there is no ground (the
// interface's own defaults answer the rest with nothing). Test doubles derive from it
// and override only what their test looks at.
#pragma once

#include <cstdint>

#include "battle/services/battle_actor_services.h"

class CBattleActorServicesDouble : public IBattleActorServices {
 public:
  bool GetActorPosition(uint32_t, float (&)[4]) override { return false; }
  bool GetActorYaw(uint32_t, float*) override { return false; }
  bool GetActorLife(uint32_t, float*) override { return false; }
  bool GetActorLifeMax(uint32_t, float*) override { return false; }
  bool GetActorMountHorseRow(uint32_t, uint32_t*) override { return false; }
  bool SpawnOfficerActor(uint32_t, uint32_t, const S_OFFICER_SPAWN_RECORD&, uint32_t) override { return false; }
  void RemoveActor(uint32_t) override {}
  uint32_t CreateItem(uint32_t, const float (&)[4], float, float, uint16_t) override { return kItemNone; }
  bool MovePositionIntoArea(float (&)[4]) override { return false; }
  void AdjustPositionForSiege(float (&)[4]) override {}
  bool GetGroundAt(const float (&)[4], float*) override { return false; }
};
