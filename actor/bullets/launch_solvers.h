// Ballistic aiming of launchers: the elevation that reaches a point at a given speed,
// and the speed that reaches it at a given elevation. Gravity g is taken from the
// vertical speed every frame; pitches are negative upwards. The launcher actors' aim
// slot (CActData::DataComputeAim) is defined with them.
#pragma once

// The launch pitch for speed v over horizontal distance x and height difference y;
// false (pitch -pi/2) when the point is out of reach, and for a gravity or speed that
// is not positive or an input that is not a finite number.
bool SolveLaunchPitch(float fSpeed, float fGravity, float fDistance, float fHeight, float* pfPitch);
// The same limited to +-pi/4: false (pitch at the limit) when the solution lies beyond
// it or there is none.
bool SolveLaunchPitchClamped(float fSpeed, float fGravity, float fDistance, float fHeight, float* pfPitch);
// The launch speed at the pitch; false with speed 200 when the pitch aims below the
// point, is vertical, the gravity is not positive or the speed would exceed 200.
bool SolveLaunchSpeed(float fPitch, float fGravity, float fDistance, float fHeight, float* pfSpeed);
