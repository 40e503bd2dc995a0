// Small shared rules of the actor and combat code: the actor kind a unit class spawns
// as, the shots of a tactic's volley, the two-word flag tests and the free-slot search
// of the manager's counted arrays. The life and charge-gauge rules are in act_life.h.
#pragma once

#include <cstddef>
#include <cstdint>

// The actor kind of a unit class: 12-16 the siege engines (10-14), 9 and 10 the tiger
// (9), 11 the wolf (8), 5, 4, 6, 7 and 8 the humans 0, 1, 2, 3 and 5; any other class
// an officer (6).
int32_t MapUnitClassToActorKind(int32_t nClass);

// Shots per fire of a tactic actor: max(1, trunc(shot factor × radius / 500)). A radius
// that is not a number counts as 0; a count beyond 32-bit range stops there.
int32_t GetTacticShotCount(int16_t nShotFactor, float fRadius);

// Whether word 0 has any bit of mask A or word 1 any bit of mask B. The rule of the
// actor state flags and of the motion and attack rows' flag words.
bool TestFlagMasks(const uint32_t (&adwWords)[2], uint32_t dwMaskA, uint32_t dwMaskB);
// Bit 21 of word 0 when dwWhich is not 0, else bit 20 (the two Ravok-motion bits).
bool TestFlagMaskLow(const uint32_t (&adwWords)[2], uint32_t dwWhich);

// The first slot of a counted array whose in-use byte (bInUse) is 0, or null when
// every slot is taken. Used for the manager's carried groups.
template <class T, size_t N>
T* FindFreeSlot(T (&aSlots)[N]) {
  for (T& slot : aSlots) {
    if (slot.bInUse == 0) return &slot;
  }
  return nullptr;
}
