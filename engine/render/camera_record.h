// The camera's plain record. The scene, the shader state manager, the shadow
// mappers and the effect code copy it whole and read its fields directly; the
// camera object of the scene layer derives from it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/system/math_helpers.h"

namespace zeb2 {

struct S_CAMERA {
  S_VECTOR4 m_vEye;
  S_VECTOR4 m_vTarget;
  S_VECTOR4 m_vUp;
  S_MATRIX44 m_mLookAt;          // the look-at matrix before roll
  S_MATRIX44 m_mView;            // world to camera
  S_MATRIX44 m_mProjection;      // camera to clip
  S_MATRIX44 m_mViewProjection;  // view, then projection
  float m_fNear;
  float m_fFar;
  float m_fFieldOfView;  // vertical, radians
  float m_fAspect;       // width / height
  float m_fRoll;         // about the view axis, radians
  float m_fZoom;         // orthographic magnification
  uint32_t m_dwProjectionKind;  // kPerspective, or anything else for orthographic
  float m_fExtra;        // caller's value kept with the camera (the depth of field's scale)

  static constexpr uint32_t kPerspective = 0;

  // out = the rotation that turns a flat sprite to face the camera: the transposed
  // 3x3 part of the view, no translation.
  S_MATRIX44* GetBillboardMatrix(S_MATRIX44* pOut) const;
};

static_assert(sizeof(S_CAMERA) == 336);
static_assert(offsetof(S_CAMERA, m_mLookAt) == 48);
static_assert(offsetof(S_CAMERA, m_mView) == 112);
static_assert(offsetof(S_CAMERA, m_mProjection) == 176);
static_assert(offsetof(S_CAMERA, m_mViewProjection) == 240);
static_assert(offsetof(S_CAMERA, m_fNear) == 304);
static_assert(offsetof(S_CAMERA, m_dwProjectionKind) == 328);
static_assert(offsetof(S_CAMERA, m_fExtra) == 332);

}  // namespace zeb2
