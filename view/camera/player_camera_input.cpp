// The player's hand on the follow camera: the camera stick orbits the eye round the
// look-at point, the reset button brings the pitch back to the profile's and the
// turn-behind button (or a motion that asks for it) swings the eye behind the player.
// What the stick chooses is kept in the record so that the automatic steps respect it.
#include <cfloat>
#include <cmath>

#include "app/save/game_data.h"
#include "app/input/input_system.h"
#include "battle/core/game_mode_state.h"
#include "engine/system/math_values.h"
#include "view/camera/player_camera.h"
#include "view/camera/player_camera_math.h"
#include "view/core/view.h"
#include "view/core/view_actor_services.h"
#include "view/core/view_stage_services.h"

namespace {

using camera_math::CollideCamera;
using camera_math::Dot3;
using camera_math::HorizontalDistance;
using camera_math::kPi;
using camera_math::Sub;
using camera_math::UnitCross;
using camera_math::WrapAngle;

using zeb2::kHalfPi;
constexpr float kOneDegree = 0.017453292f;
constexpr float kFiveDegrees = 0.087266460f;
constexpr float kPitchResetStep = 0.05235988f;  // 3 degrees a frame
constexpr float kTurnBehindFrames = 12.0f;
constexpr float kHideDistance = 150.0f;
constexpr float kPartyQuietFrames = 480.0f;
constexpr int32_t kStickRest = 127;
constexpr int32_t kStickDeadZone = 64;
constexpr float kStickFull = 127.0f;

// Turn-behind action in the held mask; camera reset in the pressed mask.
constexpr uint32_t kTurnBehindBit = kInputBitBlock;
constexpr uint32_t kResetBit = kInputBitResetCamera;

// Row of the camera stick table: speeds in radians a frame at full deflection, limits of
// the down angle (-pitch) and of the eye's angle round the look-at point from behind
// the player.
struct S_CAMERA_STICK_ROW {
  float fPitchSpeed;
  float fYawSpeed;
  float fLowest;
  float fHighest;
  uint8_t byYawLimited;
  float fYawLow;
  float fYawHigh;
};

constexpr S_CAMERA_STICK_ROW kStickRows[3] = {
    {0.034906585f, 0.069813170f, -0.26179940f, 0.95993108f, 0, 0.0f, 0.0f},
    {0.034906585f, 0.069813170f, -0.26179940f, 0.95993108f, 1, -1.3962634f, 1.3962634f},
    {0.017453292f, 0.034906585f, -0.52359879f, 0.52359879f, 1, -0.78539819f, 0.78539819f},
};

// The step that moves value c by s without leaving [lo, hi]; a value already outside
// comes back to the nearer limit in one step.
float LimitStep(float c, float s, float lo, float hi) {
  if (c > hi) return hi - c;
  if (c < lo) return lo - c;
  if (c + s > hi) return hi - c;
  if (c + s < lo) return lo - c;
  return s;
}


bool IsDemoBattle() { return GetGameModeState().TestFlags(kGameModeFlagDemo); }


}  // namespace

bool CPlayerCamera::HandleInput(const S_VECTOR4& vLookAt, const S_VECTOR4& vRotation) {
  if (IsDemoBattle() || (m_dwStateFlags & kCameraStateTurnBehind) != 0) return false;
  if (CheckResetButton()) return true;
  if (UpdateManualOrbit(vLookAt, vRotation)) return true;
  return CheckTurnBehindButton(vLookAt, vRotation);
}

bool CPlayerCamera::HandleSwingInput(const S_VECTOR4& vLookAt, const S_VECTOR4& vRotation) {
  if (IsDemoBattle()) return false;
  if ((GetInputRecord(m_dwPlayer).pressed & InputBit(kResetBit)) != 0) {
    m_fSwingDistance = kCameraUnset;
    m_fSwingHeight = kCameraUnset;
    return true;
  }
  return UpdateManualOrbit(vLookAt, vRotation);
}

bool CPlayerCamera::CheckResetButton() {
  if ((GetInputRecord(m_dwPlayer).pressed & InputBit(kResetBit)) == 0) return false;
  m_fManualPitch = kCameraUnset;
  m_fManualHeight = kCameraUnset;
  m_fPitchResetGoal = m_Profile.fPitch;
  m_fPitchResetStep = kPitchResetStep;
  m_dwStateFlags |= kCameraStatePitchReset;
  return true;
}

bool CPlayerCamera::StepPitchReset(const S_VECTOR4& vLookAt) {
  if ((m_dwStateFlags & kCameraStatePitchReset) == 0) return true;
  const float fDifference = m_Profile.fPitch - m_pView->GetPitch();
  if (std::fabs(fDifference) >= kFiveDegrees) {
    SmoothTargetToward(0.1f, vLookAt);
    const float fStep = std::fmin(m_fPitchResetStep > 0.0f ? m_fPitchResetStep : kPitchResetStep,
                                  std::fabs(fDifference));
    OrbitEye(vLookAt, fDifference < 0.0f ? -fStep : fStep, 0.0f);
    FitDistanceUnlessBlocked(true, vLookAt);
    m_dwStateFlags |= kCameraStateMoved;
    return false;
  }
  m_fPitchResetGoal = 0.0f;
  m_fPitchResetStep = 0.0f;
  m_dwSpareWord = 0;
  m_dwStateFlags &= ~kCameraStatePitchReset;
  return true;
}

bool CPlayerCamera::UpdateManualOrbit(const S_VECTOR4& vLookAt, const S_VECTOR4& vRotation) {
  const uint32_t dwRow = m_dwMode == kCameraModeSwingBehind ? 2u : ((m_dwMotionFlags & kCameraMotionRowBit16) != 0 ? 1u : 0u);
  const S_CAMERA_STICK_ROW& row = kStickRows[dwRow];
  // The limits give way to a camera that is already outside them.
  float fLowest = row.fLowest;
  float fHighest = row.fHighest;
  const float fViewDown = -m_pView->GetPitch();
  if (fViewDown < fLowest) fLowest = 0.9f * fViewDown + 0.1f * fLowest;
  if (fViewDown > fHighest) fHighest = 0.9f * fViewDown + 0.1f * fHighest;

  const S_INPUT_RECORD& input = GetInputRecord(m_dwPlayer);
  const S_GAME_SETTINGS& settings = GetGameData()->m_Settings;
  const uint32_t dwSetting = m_dwPlayer < 2 ? m_dwPlayer : 0;
  int32_t h = static_cast<int32_t>(input.cameraX & 0xff) - kStickRest;
  int32_t v = static_cast<int32_t>(input.cameraY & 0xff) - kStickRest;
  if (settings.m_aiCameraInvertH[dwSetting] == 1) h = -h;
  if (settings.m_aiCameraInvertV[dwSetting] == 1) v = -v;
  const bool bYawActs = std::abs(h) > kStickDeadZone;
  const bool bPartyQuiet = m_dwPartyFlag == 1 && static_cast<float>(m_dwPartyFrames) < kPartyQuietFrames;
  const bool bPitchActs = std::abs(v) > kStickDeadZone && !bPartyQuiet;
  if (!bYawActs && !bPitchActs) return false;
  float fYawStep = bYawActs ? (static_cast<float>(h) / kStickFull) * row.fYawSpeed : 0.0f;
  float fPitchStep = bPitchActs ? (static_cast<float>(v) / kStickFull) * row.fPitchSpeed : 0.0f;

  const S_VECTOR4 vSavedEye = m_pView->m_vEye;
  const S_VECTOR4 vSavedTarget = m_pView->m_vTarget;
  SmoothTargetToward(0.1f, vLookAt);

  // Pitch limit on the eye's down angle over the look-at point; the step lowers that
  // angle by fPitchStep.
  const S_VECTOR4& vEye = m_pView->m_vEye;
  const float fDown = WrapAngle(std::atan2(vEye.y - vLookAt.y, HorizontalDistance(vEye, vLookAt)));
  if (fDown > fHighest) {
    fPitchStep = fDown - fHighest;
  } else if (fDown < fLowest) {
    fPitchStep = fDown - fLowest;
  } else if (fPitchStep < 0.0f && fDown - fPitchStep > fHighest) {
    fPitchStep = fDown - fHighest;
  } else if (fPitchStep > 0.0f && fDown - fPitchStep < fLowest) {
    fPitchStep = fDown - fLowest;
  }

  // Yaw limit on the eye's angle round the look-at point, measured from behind the
  // player.
  if (row.byYawLimited != 0) {
    const float fAround = WrapAngle(std::atan2(vEye.x - vLookAt.x, vEye.z - vLookAt.z) - vRotation.y - kPi);
    fYawStep = LimitStep(fAround, fYawStep, row.fYawLow, row.fYawHigh);
  }

  OrbitEye(vLookAt, fPitchStep, fYawStep);

  // A turn that puts the stage close in front of the look-at point is undone.
  auto Restore = [&]() {
    m_pView->SetEye(&vSavedEye);
    m_pView->SetTarget(&vSavedTarget);
    m_pView->SetAnglesFromTarget();
  };
  auto HidesLookAt = [&](const S_VECTOR4& vPoint, const S_VECTOR4& vNormal) {
    const float fFront = Dot3(vNormal, Sub(vLookAt, vPoint));
    return fFront > 0.0f && fFront < kHideDistance;
  };
  S_VECTOR4 vHit{};
  S_VECTOR4 vNormal{};
  if (CollideCamera(vLookAt, m_pView->m_vEye, &vHit, &vNormal) > 0 && HidesLookAt(vHit, vNormal)) {
    Restore();
    return true;
  }
  S_NEAR_PLANE_PROBES probes{};
  ProbeNearPlaneSides(&probes);
  int32_t nProbe = -1;
  if (probes.anHits[0] == 0 && probes.anHits[1] != 0 && fYawStep > 0.0f) nProbe = 1;
  if (probes.anHits[0] != 0 && fYawStep < 0.0f) nProbe = 0;
  if (nProbe >= 0 && HidesLookAt(probes.avPoint[nProbe], probes.avNormal[nProbe])) {
    Restore();
    return false;
  }

  const float fDownNow = -m_pView->GetPitch();
  if (bPitchActs && fDownNow >= fLowest && fDownNow <= fHighest) {
    m_fManualHeight = m_pView->m_vEye.y - vLookAt.y;
    m_fManualPitch = m_pView->GetPitch();
  }
  if (bPartyQuiet) {
    m_fManualPitch = kCameraUnset;
    m_fManualHeight = kCameraUnset;
  }
  if (m_dwMode == kCameraModeSwingBehind) {
    if (bPitchActs) {
      m_fSwingDistance = HorizontalDistance(m_pView->m_vEye, vLookAt);
      m_fSwingHeight = m_pView->m_vEye.y - vLookAt.y;
    }
    if (bYawActs) m_fSwingYawOffset = WrapAngle(-m_pView->GetYaw() - vRotation.y);
  }
  m_dwStateFlags |= kCameraStateMoved;
  return true;
}

bool CPlayerCamera::CheckTurnBehindButton(const S_VECTOR4& vLookAt, const S_VECTOR4& vRotation) {
  if ((m_dwStateFlags & kCameraStateTurnBehind) != 0) return false;
  if ((GetInputRecord(m_dwPlayer).held & InputBit(kTurnBehindBit)) == 0) return false;
  // Motions that hold the camera where it is (guarding, some attacks) refuse the turn.
  if ((m_Actor.dwMotionFlagsA & (1u << 14)) != 0 || (m_Actor.dwMotionFlagsB & (1u << 24)) != 0) return false;
  StartTurnBehind(vLookAt, vRotation);
  return true;
}

void CPlayerCamera::StartTurnBehind(const S_VECTOR4& vLookAt, const S_VECTOR4& vRotation) {
  const S_VECTOR4& vEye = m_pView->m_vEye;
  const float a = std::atan2(vEye.x - vLookAt.x, vEye.z - vLookAt.z);
  const float e = std::fabs(WrapAngle(vRotation.y - a - kPi));
  m_fTurnStep = e / kTurnBehindFrames;
  m_fTurnGoalYaw = vRotation.y + (m_fSwingYawOffset == kCameraUnset ? 0.0f : m_fSwingYawOffset);
  m_nTurnFrames = static_cast<int32_t>(kTurnBehindFrames);
  m_dwStateFlags |= kCameraStateTurnBehind;
}

bool CPlayerCamera::StepTurnBehind(const S_VECTOR4& vLookAt) {
  if ((m_dwStateFlags & kCameraStateTurnBehind) == 0) return true;
  const S_VECTOR4& vEye = m_pView->m_vEye;
  const float a = std::atan2(vEye.x - vLookAt.x, vEye.z - vLookAt.z);
  const float e = WrapAngle(m_fTurnGoalYaw - a - kPi);
  if (std::fabs(e) < kOneDegree || m_nTurnFrames <= 0) {
    m_fTurnGoalYaw = 0.0f;
    m_fTurnStep = 0.0f;
    m_nTurnFrames = 0;
    m_dwStateFlags &= ~kCameraStateTurnBehind;
    return true;
  }
  SmoothTargetToward(0.1f, vLookAt);
  const float fStep = std::fmin(m_fTurnStep, std::fabs(e));
  OrbitEye(vLookAt, 0.0f, e < 0.0f ? -fStep : fStep);
  m_dwStateFlags |= kCameraStateMoved;
  --m_nTurnFrames;
  return false;
}

void CPlayerCamera::CheckAutoTurnBehind(const S_VECTOR4& vLookAt, const S_VECTOR4& vRotation) {
  if ((m_dwStateFlags & kCameraStateTurnBehind) != 0 || (m_dwMotionFlags & kCameraMotionRowBit16) == 0) return;
  const float fAway = WrapAngle(-m_pView->GetYaw() - vRotation.y);
  if (fAway < -kHalfPi || fAway > kHalfPi) StartTurnBehind(vLookAt, vRotation);
}

void CPlayerCamera::OrbitEye(const S_VECTOR4& vLookAt, float fPitchStep, float fYawStep) {
  CView& view = *m_pView;
  const S_VECTOR4& vEye = view.m_vEye;
  const float g = GetCameraSurfaceHeight(vEye) + 30.0f;
  const float r = std::fmin(GetCameraRoofHeight(vEye), GetCameraRoofHeight(vLookAt));
  const float h = HorizontalDistance(vEye, vLookAt);
  // The eye may not sink below the ground + 30 nor rise above the roof - 50.
  const float fHighestEye = std::atan2(vLookAt.y - (r - 50.0f), h);
  const float fLowestEye = std::atan2(vLookAt.y - g, h);
  const float fPitch = view.GetPitch();
  float fNewPitch = fPitch + fPitchStep;
  if (fNewPitch > fLowestEye) fNewPitch = fLowestEye;
  if (fNewPitch < fHighestEye) fNewPitch = fHighestEye;

  S_VECTOR4 vOffset = Sub(vEye, vLookAt);
  vOffset.w = 0.0f;
  S_VECTOR4 vAxis;
  // An eye straight above or below the look-at point has no pitch axis: only the yaw
  // turns it.
  if (fNewPitch != fPitch && UnitCross(vOffset, view.m_vUp, &vAxis)) {
    // A turn about (offset x up) by a positive angle raises the eye, which lowers the
    // pitch: turn by the pitch change's negative.
    S_MATRIX44 m;
    Matrix44RotationAxis(&m, &vAxis, -(fNewPitch - fPitch));
    S_VECTOR4 vTurned;
    Vec4TransformNormal(&vTurned, &m, &vOffset);
    vOffset = vTurned;
  }
  if (fYawStep != 0.0f) {
    S_VECTOR4 vTurned;
    Vec4RotateY(&vTurned, &vOffset, fYawStep);
    vOffset = vTurned;
  }
  const S_VECTOR4 vNewEye{vLookAt.x + vOffset.x, vLookAt.y + vOffset.y, vLookAt.z + vOffset.z, 1.0f};
  S_VECTOR4 vTarget = vLookAt;
  vTarget.w = 1.0f;
  view.SetEye(&vNewEye);
  view.SetTarget(&vTarget);
  view.SetAnglesFromTarget();
}

void CPlayerCamera::ProbeNearPlaneSides(S_NEAR_PLANE_PROBES* pOut) {
  *pOut = S_NEAR_PLANE_PROBES{};
  const CView& view = *m_pView;
  S_VECTOR4 vSide;
  // A forward vector along the up vector has no side: nothing is probed.
  if (!UnitCross(view.m_vForward, view.m_vUp, &vSide)) return;
  const float fReach = view.m_fFocalLength * 0.04f;
  const S_VECTOR4 c{view.m_vEye.x + view.m_vForward.x * fReach, view.m_vEye.y + view.m_vForward.y * fReach,
                    view.m_vEye.z + view.m_vForward.z * fReach, 1.0f};
  const float w = static_cast<float>(GetGameData()->GetResolutionWidth()) * 0.04f;
  const S_VECTOR4 vEndA{c.x - vSide.x * w, c.y - vSide.y * w, c.z - vSide.z * w, 1.0f};
  const S_VECTOR4 vEndB{c.x + vSide.x * w, c.y + vSide.y * w, c.z + vSide.z * w, 1.0f};
  pOut->anHits[0] = CollideCamera(c, vEndA, &pOut->avPoint[0], &pOut->avNormal[0]);
  pOut->anHits[1] = CollideCamera(c, vEndB, &pOut->avPoint[1], &pOut->avNormal[1]);
}
