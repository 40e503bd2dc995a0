// Placement services the actor and combat code share: where a rider can step onto a
// docked boat, a random drop point in a horizontal ring, and the game-mode and stage
// questions a few actor rules ask. They keep no state.
#pragma once

#include <cstdint>

#include "engine/system/math_helpers.h"

// How far from the position a boat may lie for its edges to be searched.
inline constexpr float kBoatEdgeSearchRange = 500.0f;

// The nearest boarding point on a docked boat near the position: the boat nearest in
// x and z within 500 whose deck edge the position projects onto (the projection lying
// on the edge). On success the ground kind becomes the boat's deck reference (0x40 |
// index), the point is the edge point, and the angles are (0, yaw, 0, 0) with the yaw
// of the edge's outward horizontal direction (up x edge). False, outputs untouched,
// without a ground, boats or a docked boat, or when no edge takes the projection.
bool FindBoatEdgePoint(const S_VECTOR4& vPosition, uint8_t* pbyGroundKind, S_VECTOR4* pvPoint,
                       S_VECTOR4* pvAngles);

// A random point of the horizontal ring between the two radii around the centre: two
// draws of the game generator, the angle first, then the distance. y and w are the
// centre's.
void RandomPointInRing(const S_VECTOR4& vCentre, float fInner, float fOuter, S_VECTOR4* pvPoint);

// A battle state is attached, the challenge bit (14) of the game-mode flags is set and
// the stage is 22, resp. is not 20.
bool IsTimedStage22();
bool IsTimedStageNot20();
// While a battle runs, asks the game-mode state to stop the battle's time (flag bit 20)
// at the next commit.
void RequestModeFlag20();
// True when the stage has no near ground, else whether the stage scene draws shadow
// maps (the actors then cast into them instead of getting blob shadows).
bool IsStageSceneFlagSet();
