// The effect hub's step of the game-system start-up and shut-down: the hub made, its
// textures, heap, effect system, tables and definitions loaded; released at exit.
#pragma once

// The start-up step; a failed load leaves the hub with what it could load, and later
// operations on types without instances do nothing.
void CreateEffectHub();
// The shut-down step: everything the hub holds, and the hub itself.
void ReleaseEffectHub();
