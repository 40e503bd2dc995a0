// Camera collision, walls and ground avoidance. Not built yet: flat ground at 0, no
// roof, and no step moves the eye.
#include <cfloat>

#include "view/player_camera.h"

float GetCameraSurfaceHeight(const S_VECTOR4& /*vPosition*/) { return 0.0f; }
float GetCameraRoofHeight(const S_VECTOR4& /*vPosition*/) { return FLT_MAX; }
float GetCameraStageGroundHeight(const S_VECTOR4& /*vPosition*/) { return 0.0f; }

bool CPlayerCamera::KeepEyeBelowRoof(const S_VECTOR4& /*vLookAt*/) { return false; }
void CPlayerCamera::CollideLookAtSegment(const S_VECTOR4& /*vLookAt*/) {}
void CPlayerCamera::PlaceEyeAtHit(const S_VECTOR4& /*vHit*/, const S_VECTOR4& /*vLookAt*/,
                                  const S_VECTOR4& /*vNormal*/) {}
void CPlayerCamera::RememberWall(const S_VECTOR4& /*vHit*/, const S_VECTOR4& /*vNormal*/) {}
bool CPlayerCamera::KeepSideClearance() { return false; }
void CPlayerCamera::KeepEyeAboveGround(const S_VECTOR4& /*vLookAt*/) {}
void CPlayerCamera::TurnAroundWall(const S_VECTOR4& /*vLookAt*/, const S_VECTOR4& /*vRotation*/) {}
bool CPlayerCamera::KeepBehindWall(const S_VECTOR4& /*vLookAt*/) { return false; }
