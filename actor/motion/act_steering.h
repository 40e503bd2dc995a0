// Steering and motion-time utilities of the normal strategies: bouncing a direction or
// a yaw off a wall, a random heading near a given one, the vertical knock speed kept in
// its limits, and how long a motion will take with its switches. They keep no state.
//
// Directions are (x, y, z, w) with yaw 0 facing +z: yaw a points along (sin a, 0,
// cos a). Only the horizontal parts (x, 0, z) take part; a horizontal part shorter than
// 1.1920929e-05 is degenerate.
#pragma once

#include <cstdint>

#include "engine/system/math_helpers.h"

class CActData;

// The horizontal direction reflected about the horizontal normal: v - 2 (v . n) n of the
// normalised parts, y and w 0; (0, 0, 1, 0) when either part is degenerate.
S_VECTOR4 ReflectFlatDirection(const S_VECTOR4& vDirection, const S_VECTOR4& vNormal);
// The yaw's direction reflected so, as a yaw in (-pi, pi].
float ReflectYaw(float fYaw, const S_VECTOR4& vNormal);
// The reflection, made only when the direction runs into the wall at least as steeply
// as the threshold (v . n <= -t of the normalised parts). False, the output untouched,
// otherwise and for a degenerate part.
bool ReflectFlatDirectionIfFacing(float fThreshold, const S_VECTOR4& vDirection, const S_VECTOR4& vNormal,
                                  S_VECTOR4* pvOut);
// The same, storing the reflected direction's yaw in (-pi, pi].
bool ReflectYawIfFacing(float* pfYaw, float fThreshold, const S_VECTOR4& vDirection, const S_VECTOR4& vNormal);

// base + a deviation between the lowest and highest degrees (one draw of the game
// generator), to either side with equal chance (a second draw), clamped to
// [-limit, limit] radians.
float RandomDeviationAngle(float fBase, float fLowestDegrees, float fLimit, float fHighestDegrees);

// The vertical knock speed plus delta, clamped to -20 ... 64.
void AddKnockRiseClamped(CActData* pActor, float fDelta);
// Adds the first amount while the actor falls (speed below 0), else the second; the
// result is capped at 20 with no lower bound.
void AddKnockRiseCapped(CActData* pActor, float fWhileFalling, float fOtherwise);

// Frames motion m takes with its switches: its full length, its row's transition
// frames and, when the row names a next motion, that motion's transition frames. 0
// without unit data or a row.
float GetMotionSpan(const CActData* pActor, int32_t nMotion);
