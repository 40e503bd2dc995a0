// Queries about a troop and the players that the troop AI and the announcements ask.
#pragma once

#include <cstdint>

#include "battle/records/battle_limits.h"

struct S_TROOP_AI;
struct S_SIDE_EVENT;

// The troop escorts player p in its side's running side event: its side-event flag is
// set, the event of the troop's side is of kind 3, and its tactical target is player
// p's troop. False for a player of 2 or more or a troop without a side.
bool IsEscortingPlayerInEvent(const S_TROOP_AI& record, const S_SIDE_EVENT (&events)[kSideCount], uint32_t dwPlayer);
