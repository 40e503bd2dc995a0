// An officer working on its side plan's siege object: the officer's strike wears the
// object down (or knocks it over once it is weak) and shows on the officer's actor.
#pragma once

#include <cstdint>

// Side s's siege object loses 16000 through its side plan while its value is above
// 16000, else (at 1.0 or more) it is knocked down; then the officer's actor, when it is
// in play with a model, gets the strike effect (action effect kind 37) unless one is
// already attached. Nothing for a side of 3 or more; an officer id of 150 or more only
// skips the effect.
void ActOnSidePlanObject(uint32_t dwSide, uint32_t dwOfficer);
