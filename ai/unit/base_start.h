// The bases at the battle load: each base in play is set up from its stage entry
// (gates, garrison slots, candidate points), the gates with hostile troops in front
// of them start closed, and every owned base gets its garrison troop. Both steps run
// on the battle load's job thread while the main thread waits: they touch no device
// (gate objects start moving without their sound) and do nothing once the load is
// asked to stop.
#pragma once

#include <cstdint>

#include "stage/managers/base_post_operations.h"

struct S_BASE;

// The places the base's stage entry offers, from the stage-action points of its
// objects: for base kinds 0 and 2 the main building's last two points are the two
// generated points; its points before them (at most five) are the spawn points; the
// points of its further parts, in registration order, are its positions (at most
// six). Headings (the points' yaw, wrapped) in w. Empty without an entry in use.
S_BASE_STAGE_PLACES CollectBaseStagePlaces(const S_BASE& base);
// The base's stage set-up: SetupBaseFromStage with the entry's places, then the
// garrison slots' and candidate points' headings moved from w into their heading words
// (w back to 1) and the candidate count kept. False without an entry in use.
bool SetUpBaseStage(S_BASE* pBase);

// Every base in play set up from the stage; then, unless the AI is held back (game
// mode flag bit 14): when resuming an interim save, a running base effect is switched
// on again; otherwise every gate with an in-play troop hostile to the owner whose
// leader stands on the gate's node starts closed (links closed, state 1, its object
// set moving).
void InitBaseGatesAtStart();
// Unless the AI is held back or an interim save is resumed: every base in play gets
// its garrison slots turned and its garrison troop set up at them.
void InitBaseGarrisonsAtStart();
