// The base a troop's officers are bound to, read by the gate actions and by the
// driver's gate-spot placement.
#pragma once

#include <cstdint>

struct S_TROOP_AI;

// The spot of a garrison or go-to-base order (tactical orders 10 and 11), else of a
// base-bound movement state (9 holding, 10 heading for a base); 20 when none, when the
// spot names no base, or for no record.
uint32_t GetTroopBoundBase(const S_TROOP_AI* pTroop);
