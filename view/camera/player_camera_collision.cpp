// Keeps the player camera out of the ground, under roofs, in front of walls and clear
// of what stands beside it: the height queries under and over a point, and the steps of
// the follow camera that push the eye back to where the look-at point stays in sight.
// Every query that finds nothing leaves the eye alone: no water is height 0, no roof
// FLT_MAX, no ground 0.
#include <cfloat>
#include <cmath>

#include "app/save/game_data.h"
#include "engine/system/math_values.h"
#include "view/terrain/landscape.h"
#include "view/camera/player_camera.h"
#include "view/camera/player_camera_math.h"
#include "view/core/view.h"
#include "view/core/view_stage_services.h"

namespace {

using camera_math::CollideCamera;
using camera_math::Dot3;
using camera_math::HorizontalDistance;
using camera_math::Sub;
using camera_math::UnitCross;
using camera_math::WrapAngle;

using zeb2::kHalfPi;
constexpr float kFifteenDegrees = 0.2617994f;
constexpr float kRoofPushStep = 10.0f;
constexpr float kUnderRoof = 50.0f;
constexpr float kAboveGround = 30.0f;
constexpr float kWallLeave = 10.0f;
constexpr uint8_t kWallTurnFrames = 10;

S_VECTOR4 AddScaled(const S_VECTOR4& a, const S_VECTOR4& b, float s) {
  return S_VECTOR4{a.x + b.x * s, a.y + b.y * s, a.z + b.z * s, a.w + b.w * s};
}


bool HitsCamera(const S_VECTOR4& vFrom, const S_VECTOR4& vTo) {
  S_VECTOR4 vPoint{};
  S_VECTOR4 vNormal{};
  return CollideCamera(vFrom, vTo, &vPoint, &vNormal) > 0;
}

// The surface under p with the stage's ground query of the caller's choice.
float SurfaceHeight(const S_VECTOR4& p, bool bCameraPiecesOnly) {
  IViewStageServices* pStage = GetViewStageServices();
  float fWater = 0.0f;
  if (pStage != nullptr && !pStage->GetWaterHeight(p, &fWater)) fWater = 0.0f;
  float fGround = 0.0f;
  S_VECTOR4 vNormal{};
  if (pStage != nullptr && pStage->TestCellFlag(1, p)) {
    const bool bFound = bCameraPiecesOnly ? pStage->StageCollFindCameraGround(p, &fGround, &vNormal)
                                          : pStage->StageCollFindGround(p, &fGround, &vNormal);
    if (bFound) return std::fmax(fWater, fGround);
  }
  if (g_pLandscape != nullptr && g_pLandscape->GetGroundPlane(p, &fGround, &vNormal)) {
    return std::fmax(fWater, fGround);
  }
  return 0.0f;
}

}  // namespace

float GetCameraSurfaceHeight(const S_VECTOR4& vPosition) { return SurfaceHeight(vPosition, true); }

float GetCameraStageGroundHeight(const S_VECTOR4& vPosition) { return SurfaceHeight(vPosition, false); }

float GetCameraRoofHeight(const S_VECTOR4& vPosition) {
  IViewStageServices* pStage = GetViewStageServices();
  float fHeight = 0.0f;
  if (pStage != nullptr && pStage->TestCellFlag(6, vPosition) && pStage->StageCollGetFloorHeight(vPosition, &fHeight)) {
    return fHeight;
  }
  return FLT_MAX;
}

bool CPlayerCamera::KeepEyeBelowRoof(const S_VECTOR4& vLookAt) {
  const float r = GetCameraRoofHeight(vLookAt);
  S_VECTOR4 vEye = m_pView->m_vEye;
  if (!(vEye.y > r)) return false;
  vEye.y = std::fmax(r - kUnderRoof, vEye.y - kRoofPushStep);
  m_pView->SetEye(&vEye);
  m_pView->SetAnglesFromTarget();
  m_dwStateFlags |= kCameraStateMoved;
  return true;
}

void CPlayerCamera::CollideLookAtSegment(const S_VECTOR4& vLookAt) {
  if (m_byWallTurnFrames != 0) return;
  S_VECTOR4 vHit{};
  S_VECTOR4 n{};
  if (CollideCamera(vLookAt, m_pView->m_vEye, &vHit, &n) <= 0) return;
  // Nearly axis-aligned faces snap to the axis, so that a wall stays a wall.
  float* const afN = &n.x;
  for (int i = 0; i < 3; ++i) {
    if (afN[i] > 0.99f || afN[i] < -0.99f) {
      const float fSign = afN[i] > 0.0f ? 1.0f : -1.0f;
      n = S_VECTOR4{0.0f, 0.0f, 0.0f, n.w};
      afN[i] = fSign;
      break;
    }
  }
  PlaceEyeAtHit(vHit, vLookAt, n);
  if (n.y > -0.996f) RememberWall(vHit, n);
  m_dwStateFlags |= kCameraStateMoved;
}

void CPlayerCamera::PlaceEyeAtHit(const S_VECTOR4& vHit, const S_VECTOR4& vLookAt, const S_VECTOR4& vNormal) {
  S_VECTOR4 vNew = vHit;
  if (vNormal.y < -0.99f) {
    vNew.y = vHit.y - kUnderRoof;  // under a ceiling
  } else if (vNormal.y > 0.99f) {
    vNew.y = vHit.y - 10.0f;
  } else {
    // A wall: one unit in front of it toward the look-at point, lifted by how far the
    // eye had gone behind it, then eased into 70 to 250 above the look-at point.
    const S_VECTOR4 vToLookAt = Sub(vLookAt, vHit);
    const float fLength = std::sqrt(Dot3(vToLookAt, vToLookAt));
    if (fLength > 1e-6f && std::isfinite(fLength)) vNew = AddScaled(vHit, vToLookAt, 1.0f / fLength);
    vNew.y += 1.5f * HorizontalDistance(m_pView->m_vEye, vHit);
    const float fTop = vLookAt.y + 70.0f;
    if (vNew.y < fTop) vNew.y = std::fmin(vNew.y + 10.0f, fTop);
    const float fLimit = vLookAt.y + 250.0f;
    if (vNew.y > fLimit) vNew.y = std::fmax(vNew.y - 10.0f, fLimit);
  }
  const float fPitchBefore = m_pView->GetPitch();
  m_pView->SetEye(&vNew);
  m_pView->SetAnglesFromTarget();
  if (fPitchBefore < -kFifteenDegrees && m_pView->GetPitch() > -kFifteenDegrees) {
    m_pView->m_vAngles.x = -kFifteenDegrees;
    m_pView->UpdateLookTarget();
  }
}

void CPlayerCamera::RememberWall(const S_VECTOR4& vHit, const S_VECTOR4& vNormal) {
  m_vWallPoint = vHit;
  m_vWallNormal = vNormal;
  m_dwStateFlags |= kCameraStateWall;
}

bool CPlayerCamera::KeepBehindWall(const S_VECTOR4& vLookAt) {
  if ((m_dwStateFlags & kCameraStateWall) == 0) return false;
  const S_VECTOR4 p = m_vWallPoint;
  const S_VECTOR4 n = m_vWallNormal;
  if (Dot3(n, Sub(vLookAt, p)) < 0.0f) {
    m_dwStateFlags &= ~kCameraStateWall;
    return false;
  }
  const S_VECTOR4 vEye = m_pView->m_vEye;
  const float fBehind = Dot3(n, Sub(vEye, p));
  const float fApproach = Dot3(n, Sub(vLookAt, vEye));
  // A line of sight along the wall's plane never crosses it: nothing to pull back.
  if (fBehind < 0.0f && fApproach != 0.0f) {
    const float t = 1.01f * -fBehind / fApproach;
    const S_VECTOR4 vOnPlane = AddScaled(vEye, Sub(vLookAt, vEye), t);
    if (std::isfinite(vOnPlane.x) && std::isfinite(vOnPlane.y) && std::isfinite(vOnPlane.z)) {
      PlaceEyeAtHit(vOnPlane, vLookAt, n);
      KeepLookAtInBox(vLookAt);
    }
  }
  const float fNormalSquared = Dot3(n, n);
  if (!(fNormalSquared > 0.0f) ||
      std::fabs(Dot3(n, m_pView->m_vEye) - Dot3(n, p)) / fNormalSquared > kWallLeave) {
    m_dwStateFlags &= ~kCameraStateWall;
  }
  return true;
}

bool CPlayerCamera::KeepSideClearance() {
  const CView& view = *m_pView;
  S_VECTOR4 a;
  if (!UnitCross(view.m_vForward, view.m_vUp, &a)) return false;
  const float fReach = view.m_fFocalLength * 0.04f;
  const S_VECTOR4 c{view.m_vEye.x + view.m_vForward.x * fReach, view.m_vEye.y + view.m_vForward.y * fReach,
                    view.m_vEye.z + view.m_vForward.z * fReach, 1.0f};
  const float w = static_cast<float>(GetGameData()->GetResolutionWidth()) * 0.04f;
  S_VECTOR4 vHitA{};
  S_VECTOR4 vNormalA{};
  S_VECTOR4 vHitB{};
  S_VECTOR4 vNormalB{};
  const bool bA = CollideCamera(c, AddScaled(c, a, -w), &vHitA, &vNormalA) > 0;
  const bool bB = CollideCamera(c, AddScaled(c, a, w), &vHitB, &vNormalB) > 0;
  if (bA == bB) return false;
  const S_VECTOR4& vHit = bB ? vHitB : vHitA;
  const S_VECTOR4& vNormal = bB ? vNormalB : vNormalA;
  const S_VECTOR4 vGap = Sub(vHit, c);
  const float fShift = (w - std::sqrt(Dot3(vGap, vGap))) * 0.5f;
  S_VECTOR4 vEye = AddScaled(view.m_vEye, a, bB ? -fShift : fShift);
  vEye.w = view.m_vEye.w;
  m_pView->SetEye(&vEye);
  m_vWallPoint = vHit;
  m_vWallNormal = vNormal;
  m_dwStateFlags |= kCameraStateMoved | kCameraStateWall;
  return true;
}

void CPlayerCamera::KeepEyeAboveGround(const S_VECTOR4& vLookAt) {
  const CView& view = *m_pView;
  S_VECTOR4 vEye = view.m_vEye;
  const float g = GetCameraSurfaceHeight(vEye);
  float fLow = g + kAboveGround;
  const float fHigh = GetCameraRoofHeight(vEye) - kAboveGround;
  const float f = GetCameraStageGroundHeight(vLookAt);
  // The look-at point stands on stage ground far above the ground under the eye.
  if (f - 290.0f > g) fLow = f + kAboveGround;
  if (std::atan2(vEye.y - vLookAt.y, HorizontalDistance(vEye, vLookAt)) > kFifteenDegrees) fLow += 100.0f;
  // The lower corners of the view must not dip into rising ground beside the eye. The
  // sizes follow the resolution in use now.
  S_VECTOR4 a;
  if (UnitCross(view.m_vForward, view.m_vUp, &a)) {
    const CGameData* pData = GetGameData();
    const float sw = static_cast<float>(pData->GetResolutionWidth()) * 0.08f;
    const float sh = static_cast<float>(pData->GetResolutionHeight()) * 0.08f;
    for (const float fSide : {-sw, sw}) {
      S_VECTOR4 vCorner = AddScaled(vEye, a, fSide);
      vCorner.y -= sh;
      vCorner.w = 1.0f;
      const float fGround = GetCameraSurfaceHeight(vCorner);
      if (fGround > vCorner.y && fGround > fLow) fLow = fGround + 50.0f;
    }
  }
  fLow = std::fmin(fLow, fHigh);
  if (vEye.y < fLow || vEye.y > fHigh) {
    vEye.y = std::fmax(vEye.y, fLow) >= fHigh ? fHigh : fLow;
    m_pView->SetEye(&vEye);
    m_pView->SetAnglesFromTarget();
  }
}

void CPlayerCamera::TurnAroundWall(const S_VECTOR4& vLookAt, const S_VECTOR4& vRotation) {
  const S_VECTOR4 vEye = m_pView->m_vEye;
  S_VECTOR4 vHitA{};
  S_VECTOR4 vN{};
  S_VECTOR4 vHitB{};
  S_VECTOR4 vM{};
  const int32_t a = CollideCamera(vLookAt, vEye, &vHitA, &vN);
  const int32_t b = CollideCamera(vEye, vLookAt, &vHitB, &vM);
  const float fFaces = std::fabs(Dot3(vN, vM));
  if (a == 1 && b == 1 && fFaces <= 0.6f) {
    // One obstacle seen from both ends whose two faces meet at a corner: swing round it.
    if (vN.y < -0.99f || vM.y > 0.99f) return;
    const float aN = std::atan2(vN.x, vN.z);
    const float aM = std::atan2(vM.x, vM.z);
    const float d = WrapAngle(aN - aM);
    const S_VECTOR4& vUp = m_pView->m_vUp;
    // A face that lies along the up vector (a floor or ceiling) has no direction to
    // swing along.
    S_VECTOR4 uA;
    S_VECTOR4 uB;
    if (!UnitCross(vUp, vN, &uA) || !UnitCross(vUp, vM, &uB)) return;
    S_VECTOR4 s = AddScaled(vHitA, vN, 10.0f);
    s.w = 1.0f;
    S_VECTOR4 e = AddScaled(s, uA, d >= 0.0f ? -300.0f : 300.0f);
    if (HitsCamera(s, e) || HitsCamera(e, s)) {
      m_byWallTurnFrames = 0;
      return;
    }
    s = AddScaled(vHitB, vM, 10.0f);
    s.w = 1.0f;
    e = AddScaled(s, uB, d >= 0.0f ? 10.0f : -10.0f);
    if (HitsCamera(s, e) || HitsCamera(e, s)) {
      m_byWallTurnFrames = 0;
      return;
    }
    const float h = std::atan2(vLookAt.x - m_vLastLookAt.x, vLookAt.z - m_vLastLookAt.z);
    const float r = std::fmax(std::fabs(WrapAngle(aN - h)), 0.8f);
    S_VECTOR4 vGoal = vRotation;
    vGoal.y = d >= 0.0f ? aN + kHalfPi : aN - kHalfPi;
    m_vWallTurnGoal = vGoal;
    m_fWallTurnRate = r;
    m_byWallTurnFrames = kWallTurnFrames;
    SwingEyeBehindAt((m_Profile.fNear + m_Profile.fFar) * 0.5f, r / 30.0f, vLookAt, vGoal);
    return;
  }
  if ((a == 1 && b == 0) || (a == 1 && b == 1)) {
    m_byWallTurnFrames = 0;  // a plain wall
    return;
  }
  if (m_byWallTurnFrames > 0) {
    SwingEyeBehindAt((m_Profile.fNear + m_Profile.fFar) * 0.5f, m_fWallTurnRate / 30.0f, vLookAt, m_vWallTurnGoal);
  }
}
