// Brings a stuck actor (or one fallen out of the world) back to a base: the nearest
// base of a side outside its side mask, else the nearest base at all.
#pragma once

#include <cstdint>

class CActData;
class CBattleState;

// The base an actor at the position returns to: among the bases that take part (kind
// not 4, capture state below 2), the nearest whose side is outside the mask, else the
// nearest at all; 20 when there is none.
uint32_t FindReturnBase(const CBattleState& state, const float (&vPos)[4], uint32_t dwSideMask);

// Moves the actor to the chosen base's spot (its main object's first spot, else the
// battle's default start point), on the ground, restarts its motion and clears its
// turns and the return request (flag bit 30). Nothing without a battle state.
void ReturnActorToBase(CActData* pActor);
