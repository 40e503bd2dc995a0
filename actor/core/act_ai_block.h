// The hand-over of the AI's pad commands to a computer-driven actor.
#pragma once

#include <cstdint>

class CActData;

// Writes the officer or horse AI's commands into the actor's command block, which the
// actor's update reads as it reads a player's: the button set into the command mask
// (low word first), the facing wish into the command direction (2 pi: none), and the
// two wish vectors derived from it, (sin w * 127, cos w * 127) truncated, into counters
// 0 and 1 and counters 3 and 4. Counter 2 (the struggle count) is the actor's own and
// stays. A wish that is not a finite angle is handed over as none, so a stray value
// never reaches the actor's movement.
void SetActorAiCommand(CActData& actor, const uint32_t (&adwButtons)[2], float fWantFacing);
