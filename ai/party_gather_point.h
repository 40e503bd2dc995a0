// Where a computer unit gathers while a stand-off runs: its place on the circle around
// the stand-off, on the ground, with its area node and the facing toward the stand-off.
#pragma once

#include <cstdint>

class CBattleWorld;

// False for a players' unit, a unit index of 300 or more, a unit AI record without its
// party-area flag (bit 9), or an idle stand-off. Otherwise the unit's spread place (id:
// the area node n) at 1000 when wide, else 800; its height the top surface there; node
// n when the unit's node links to it, else the main node at the place.
bool GetPartyGatherPoint(const CBattleWorld& world, uint32_t dwUnit, float (&vOut)[4], uint32_t* pdwOutNode,
                         float* pfOutYaw, bool bWide, uint32_t dwNode);
