#include "engine/scene/camera.h"

#include <cmath>

#include "engine/system/math_values.h"

namespace zeb2 {

namespace {

const S_VECTOR4 kUnitY = {0.0f, 1.0f, 0.0f, 0.0f};

// tan(angle / 2) from the program's own sine and cosine, so every machine frames the
// same picture.
double HalfAngleTangent(float fAngle) {
  float fSine = 0.0f;
  float fCosine = 1.0f;
  SinCos(fAngle * 0.5f, &fSine, &fCosine);
  return double(fSine) / double(fCosine);
}

bool IsFiniteXYZ(const S_VECTOR4& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

const S_VECTOR4* GetVec4UnitY() { return &kUnitY; }

CCamera::CCamera() : S_CAMERA{}, m_bViewDirty(true), m_bProjectionDirty(true) {
  m_mLookAt = kIdentity;
  m_mView = kIdentity;
  m_mProjection = kIdentity;
  m_mViewProjection = kIdentity;
  m_fZoom = 1.0f;
  m_dwProjectionKind = kPerspective;
}

void CCamera::CopyFrom(const S_CAMERA* pSource) {
  static_cast<S_CAMERA&>(*this) = *pSource;
  m_bViewDirty = true;
  m_bProjectionDirty = true;
}

void CCamera::Setup(const S_VECTOR4* pEye, const S_VECTOR4* pTarget, const S_VECTOR4* pUp,
                    float fRoll, float fFieldOfView, float fNear, float fFar, float fAspect,
                    float fExtra) {
  m_fZoom = 1.0f;
  m_vEye = *pEye;
  m_vTarget = *pTarget;
  m_vUp = *pUp;
  m_fRoll = fRoll;
  m_fFieldOfView = fFieldOfView;
  m_fNear = fNear;
  m_fFar = fFar;
  m_fAspect = fAspect;
  m_fExtra = fExtra;
  m_bViewDirty = true;
  m_bProjectionDirty = true;
  Update(false, false);
}

void CCamera::SetEye(const S_VECTOR4* pEye) {
  m_vEye = *pEye;
  m_bViewDirty = true;
}

void CCamera::SetTarget(const S_VECTOR4* pTarget) {
  m_vTarget = *pTarget;
  m_bViewDirty = true;
}

void CCamera::SetRoll(float fRoll) {
  m_fRoll = fRoll;
  m_bViewDirty = true;
}

void CCamera::SetFieldOfView(float fFieldOfView) {
  m_fFieldOfView = fFieldOfView;
  m_bProjectionDirty = true;
}

void CCamera::Update(bool bRebuildView, bool bRebuildProjection) {
  const bool bView = bRebuildView || m_bViewDirty;
  const bool bProjection = bRebuildProjection || m_bProjectionDirty;
  if (bView) {
    BuildView();
    m_bViewDirty = false;
  }
  if (bProjection) {
    BuildProjection();
    m_bProjectionDirty = false;
  }
  if (bView || bProjection) Matrix44Multiply(&m_mViewProjection, &m_mProjection, &m_mView);
}

void CCamera::BuildView() {
  // Right-handed look-at: the camera's z axis points from the target back to the eye.
  S_VECTOR4 vBack = {m_vEye.x - m_vTarget.x, m_vEye.y - m_vTarget.y, m_vEye.z - m_vTarget.z, 0.0f};
  S_VECTOR4 vSide;
  Vec3Cross(&vSide, &m_vUp, &vBack);
  const float fBackLength2 = Vec3Dot(&vBack, &vBack);
  const float fSideLength2 = Vec3Dot(&vSide, &vSide);

  // With the eye on the target, or the up vector along the view direction, there is no
  // orientation to derive; the camera then keeps facing the way it last faced, so a
  // camera passing through such a pose never hands out non-finite matrices.
  bool bOriented = fBackLength2 > 0.0f && fSideLength2 > 0.0f;
  S_VECTOR4 vX, vY, vZ;
  if (bOriented) {
    Vec4NormalizeXYZ(&vZ, &vBack);
    Vec4NormalizeXYZ(&vX, &vSide);
    Vec3Cross(&vY, &vZ, &vX);
    bOriented = IsFiniteXYZ(vX) && IsFiniteXYZ(vY) && IsFiniteXYZ(vZ);
  }
  S_MATRIX44& m = m_mLookAt;
  if (bOriented) {
    m.m[0] = vX.x, m.m[4] = vX.y, m.m[8] = vX.z;
    m.m[1] = vY.x, m.m[5] = vY.y, m.m[9] = vY.z;
    m.m[2] = vZ.x, m.m[6] = vZ.y, m.m[10] = vZ.z;
  } else {
    vX = {m.m[0], m.m[4], m.m[8], 0.0f};
    vY = {m.m[1], m.m[5], m.m[9], 0.0f};
    vZ = {m.m[2], m.m[6], m.m[10], 0.0f};
  }
  m.m[3] = m.m[7] = m.m[11] = 0.0f;
  m.m[12] = -Vec3Dot(&vX, &m_vEye);
  m.m[13] = -Vec3Dot(&vY, &m_vEye);
  m.m[14] = -Vec3Dot(&vZ, &m_vEye);
  m.m[15] = 1.0f;

  if (m_fRoll == 0.0f) {
    m_mView = m_mLookAt;
  } else {
    Matrix44RotateZ(&m_mView, &m_mLookAt, -m_fRoll);
  }
}

void CCamera::BuildProjection() {
  S_MATRIX44 mOut = {};
  const double dNear = m_fNear;
  const double dFar = m_fFar;
  if (m_dwProjectionKind == kPerspective) {
    // No field of view, no aspect or planes that meet leave no frustum to project: keep
    // the last projection rather than divide by zero.
    const double dTangent = HalfAngleTangent(m_fFieldOfView);
    if (dTangent == 0.0 || m_fAspect == 0.0f || dNear == dFar) return;
    const double dYScale = 1.0 / dTangent;
    mOut.m[0] = static_cast<float>(dYScale / m_fAspect);
    mOut.m[5] = static_cast<float>(dYScale);
    mOut.m[10] = static_cast<float>(dFar / (dNear - dFar));
    mOut.m[11] = -1.0f;
    mOut.m[14] = static_cast<float>(dNear * dFar / (dNear - dFar));
  } else {
    // Orthographic, framing at the target's distance what the perspective view would.
    const double dDistance = Vec3Distance(&m_vTarget, &m_vEye);
    const double dHeight = 2.0 * HalfAngleTangent(m_fFieldOfView) * dDistance;
    const double dWidth = dHeight * m_fAspect;
    // An eye on the target leaves nothing to frame: keep the last projection rather
    // than divide by zero.
    if (!(std::isfinite(dHeight) && std::isfinite(dWidth) && dHeight != 0.0 && dWidth != 0.0)) {
      return;
    }
    mOut.m[0] = static_cast<float>(2.0 / dWidth);
    mOut.m[5] = static_cast<float>(2.0 / dHeight);
    mOut.m[10] = static_cast<float>(1.0 / (dNear - dFar));
    mOut.m[14] = static_cast<float>(dNear / (dNear - dFar));
    mOut.m[15] = static_cast<float>(1.0 / double(m_fZoom));
  }
  m_mProjection = mOut;
}

void CCamera::GetNodeMatrix(uint32_t /*dwBone*/, S_MATRIX44* pOut) const {
  // The inverse of the view: its rotation transposed, the eye as the translation.
  Matrix44TransposeRotation(pOut, &m_mView);
  pOut->m[12] = m_vEye.x;
  pOut->m[13] = m_vEye.y;
  pOut->m[14] = m_vEye.z;
  pOut->m[15] = m_vEye.w;
}

void CCamera::GetNodeInverseMatrix(uint32_t /*dwBone*/, S_MATRIX44* pOut) const { *pOut = m_mView; }

void CCamera::MultiplyNodeMatrix(uint32_t dwBone, S_MATRIX44* pOut, const S_MATRIX44* pIn) const {
  S_MATRIX44 mCameraToWorld;
  GetNodeMatrix(dwBone, &mCameraToWorld);
  Matrix44Multiply(pOut, &mCameraToWorld, pIn);
}

void CCamera::GetBoneMatrix(uint32_t dwBone, S_MATRIX44* pOut) const { GetNodeMatrix(dwBone, pOut); }

const S_MATRIX44* CCamera::GetNodeMatrixPointer(uint32_t /*dwBone*/) const { return nullptr; }

}  // namespace zeb2
