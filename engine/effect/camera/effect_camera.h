// The effect camera: a scene camera with a second projection whose w output is the
// view distance over the far distance. Display lists sort and cull their primitives by
// that w, and the placed effect instances build one per placement.
//
// Effects use the shared vector and matrix helpers of engine/system/math_helpers.h:
// Matrix44Equal, Vec4TransformNormal (3x3 part, w kept), Matrix44InverseAffine (the
// output left untouched for a determinant in [-1.1920929e-5, 1.1920929e-5)), Vec4Max,
// Vec4Min and Vec4SubtractScaled.
#pragma once

#include "engine/render/camera_record.h"
#include "engine/scene/camera.h"
#include "engine/system/math_helpers.h"

namespace zeb2 {

class CEffectCameraZEB2 : public CCamera {
 public:
  // A camera (identity matrices) with identity effect matrices.
  CEffectCameraZEB2();
  ~CEffectCameraZEB2() override = default;

  // Takes the whole camera record, rebuilds its view and projection, then the effect
  // projection from the record's near n, far f, field of view and aspect a
  // (t = tan(fov / 2) f):
  //   [0][0] = 1 / (a t)   [1][1] = 1 / t   [2][2] = -(n + f) / (f (f - n))
  //   [2][3] = -1 / f      [3][2] = -2 n / (f - n)   all others 0
  // and the effect view-projection = the view followed by it. A point's w through the
  // latter is its distance in front of the camera divided by f. Nothing for a null
  // record. A record whose planes are not finite, whose far is not beyond its near,
  // whose field of view is 0 or not finite, or whose aspect makes the matrix
  // non-finite leaves both effect matrices as they were.
  void SetFromCamera(const S_CAMERA* pRecord);

  const S_MATRIX44& GetEffectProjection() const { return m_mEffectProjection; }
  const S_MATRIX44& GetEffectViewProjection() const { return m_mEffectViewProjection; }

 protected:
  S_MATRIX44 m_mEffectProjection;
  S_MATRIX44 m_mEffectViewProjection;
};

// The effect camera of display lists and placed instances (no fields of its own).
class CEffectCamera : public CEffectCameraZEB2 {
 public:
  CEffectCamera() = default;
  ~CEffectCamera() override = default;
};

}  // namespace zeb2
