// Brings a stuck actor (or one fallen out of the world) back to a base: the nearest
// base of a side outside its side mask, else the nearest base at all.
#pragma once

class CActData;

// Moves the actor to the chosen base's spot (its main object's first spot, else the
// battle's default start point), on the ground, restarts its motion and clears its
// turns and the return request (flag bit 30). Nothing without a battle state.
void ReturnActorToBase(CActData* pActor);
