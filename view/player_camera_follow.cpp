/*
 * Gives the player camera its follow behaviour: UpdateNormal hands the caller's look-at point to
 * AdjustLookAt by pointer and returns false whatever that call does. The steps for profile, pitch,
 * zoom, height and distance have empty bodies, so calling them in whatever order leaves the camera
 * as it was. The three profiles keep their initial values, and the officer count is 0 for any
 * camera passed in.
 */
#include "view/player_camera.h"

bool CPlayerCamera::UpdateNormal(S_VECTOR4* pvLookAt, const S_VECTOR4& /*vRotation*/) {
  AdjustLookAt(pvLookAt);
  return false;
}
void CPlayerCamera::UpdateProfile(const S_VECTOR4& /*vLookAt*/) {}
void CPlayerCamera::ApplyManualPitch(const S_VECTOR4& /*vLookAt*/) {}
void CPlayerCamera::LimitPitchByRoof(const S_VECTOR4& /*vLookAt*/) {}
void CPlayerCamera::UpdateCrowdZoom(const S_VECTOR4& /*vLookAt*/) {}
void CPlayerCamera::TrackLookAtSpeed(const S_VECTOR4& /*vLookAt*/) {}
void CPlayerCamera::ShortenForSlope(const S_VECTOR4& /*vLookAt*/) {}
void CPlayerCamera::ClampHorizontalDistance(float, float, const S_VECTOR4&) {}
void CPlayerCamera::AdjustHeight(float, int32_t, const S_VECTOR4&) {}
void CPlayerCamera::KeepLookAtInBox(const S_VECTOR4&) {}
void CPlayerCamera::FitDistanceUnlessBlocked(bool, const S_VECTOR4&) {}
void CPlayerCamera::FitDistanceBand(bool, float, float, const S_VECTOR4&) {}
void CPlayerCamera::StepHorizontalDistance(float, const S_VECTOR4&) {}
void CPlayerCamera::SmoothDistance(float, const S_VECTOR4&) {}
void CPlayerCamera::ClampDistance(float, float, const S_VECTOR4&) {}
void CPlayerCamera::SmoothTargetToward(float, const S_VECTOR4&) {}
const S_CAMERA_PROFILE kCameraProfiles[3] = {};
uint32_t CountNearbyEnemyOfficers(const CPlayerCamera&) { return 0; }
