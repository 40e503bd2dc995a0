// Whether another troop stands at hand of a troop: near enough on the area graph and on
// the ground, and with a leader whose unit AI may seek a target.
#pragma once

#include <cstdint>

struct S_TROOP_AI;

// Troop b is an active hostile troop for A within reach (same node or a node linked by
// a link whose flag and kind bytes are both 2, at most 2,000 apart on the ground) and
// its leader's unit AI may seek a target.
bool IsHostileTroopAtHand(const S_TROOP_AI& a, uint32_t dwTroop);
// The same for an active troop that is not hostile to A.
bool IsFriendlyTroopAtHand(const S_TROOP_AI& a, uint32_t dwTroop);
