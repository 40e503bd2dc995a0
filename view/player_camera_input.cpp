// Camera input: orbit, reset and turn behind. Not built yet: no input acts and no turn
// or reset runs.
#include "view/player_camera.h"

bool CPlayerCamera::HandleInput(const S_VECTOR4& /*vLookAt*/, const S_VECTOR4& /*vRotation*/) { return false; }
bool CPlayerCamera::HandleSwingInput(const S_VECTOR4& /*vLookAt*/, const S_VECTOR4& /*vRotation*/) { return false; }
bool CPlayerCamera::CheckResetButton() { return false; }
bool CPlayerCamera::UpdateManualOrbit(const S_VECTOR4& /*vLookAt*/, const S_VECTOR4& /*vRotation*/) { return false; }
bool CPlayerCamera::CheckTurnBehindButton(const S_VECTOR4& /*vLookAt*/, const S_VECTOR4& /*vRotation*/) {
  return false;
}
void CPlayerCamera::StartTurnBehind(const S_VECTOR4& /*vLookAt*/, const S_VECTOR4& /*vRotation*/) {}
bool CPlayerCamera::StepTurnBehind(const S_VECTOR4& /*vLookAt*/) { return true; }
void CPlayerCamera::CheckAutoTurnBehind(const S_VECTOR4& /*vLookAt*/, const S_VECTOR4& /*vRotation*/) {}
bool CPlayerCamera::StepPitchReset(const S_VECTOR4& /*vLookAt*/) { return true; }
void CPlayerCamera::OrbitEye(const S_VECTOR4& /*vLookAt*/, float /*fPitchStep*/, float /*fYawStep*/) {}
void CPlayerCamera::ProbeNearPlaneSides(S_NEAR_PLANE_PROBES* pOut) { *pOut = S_NEAR_PLANE_PROBES{}; }
