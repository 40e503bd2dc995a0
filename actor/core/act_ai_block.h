// The hand-over of the AI's pad commands to a computer-driven actor.
#pragma once

#include <cstdint>

class CActData;

// Writes the button set and the facing wish into the actor's AI block and derives the
// two wish vectors from the wish: (sin w * 127, cos w * 127) truncated, or (0, 0) when
// the wish is 2 pi (or any value that is not a heading).
void SetActorAiCommand(CActData& actor, const uint32_t (&adwButtons)[2], float fWantFacing);
