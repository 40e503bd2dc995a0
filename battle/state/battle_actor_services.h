// What the battle state uses of the actors: an actor found by its number (an
// officer's actor number is its officer entry's index) and its position, heading
// and life. The actors sit above the battle state, so they implement this interface
// and register it at start-up; until then GetBattleActorServices() is null and the
// calls below find no actor and say so in the debug output.
#pragma once

#include <cstdint>

class IBattleActorServices {
 public:
  virtual ~IBattleActorServices() = default;

  // x, y and z of the actor with the number (w is left alone); false when there is
  // no such actor.
  virtual bool GetActorPosition(uint32_t dwActor, float (&vPosition)[4]) = 0;
  // The actor's yaw in radians.
  virtual bool GetActorYaw(uint32_t dwActor, float* pfYaw) = 0;
  // The actor's current life.
  virtual bool GetActorLife(uint32_t dwActor, float* pfLife) = 0;
};

void RegisterBattleActorServices(IBattleActorServices* pServices);
IBattleActorServices* GetBattleActorServices();

// Calls through the registered services; without them no actor is found, the
// outputs are left alone, and the debug output says so.
bool GetActorPosition(uint32_t dwActor, float (&vPosition)[4]);
bool GetActorYaw(uint32_t dwActor, float* pfYaw);
bool GetActorLife(uint32_t dwActor, float* pfLife);
