// One viewpoint of the engine: eye, target, up, roll, field of view, aspect, clip
// planes and zoom, and the view, projection and view-projection matrices derived from
// them. The matrices are rebuilt lazily: setters only mark what they invalidate and
// Update rebuilds what is marked (or asked for), so a camera read many times a frame
// costs one build.
//
// Matrices are right-handed for row vectors (v * M) with the translation in elements
// 12 to 14; the camera looks down its -z axis and clip-space depth runs from 0 at the
// near plane to 1 at the far plane.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/render/camera_record.h"
#include "engine/system/math_helpers.h"
#include "engine/scene/model_attachment.h"

namespace zeb2 {

// The constant up vector (0, 1, 0, 0) that callers hand to Setup.
const S_VECTOR4* GetVec4UnitY();

class CCamera : public IModelAttachment, public S_CAMERA {
 public:
  // Identity matrices, zoom 1, perspective; both matrices marked dirty.
  CCamera();
  ~CCamera() override = default;

  // Takes over a whole camera record; both matrices are rebuilt on the next Update.
  void CopyFrom(const S_CAMERA* pSource);
  // Stores every input (zoom back to 1) and rebuilds both matrices at once.
  void Setup(const S_VECTOR4* pEye, const S_VECTOR4* pTarget, const S_VECTOR4* pUp, float fRoll,
             float fFieldOfView, float fNear, float fFar, float fAspect, float fExtra);

  void SetEye(const S_VECTOR4* pEye);
  void SetTarget(const S_VECTOR4* pTarget);
  void SetRoll(float fRoll);
  void SetFieldOfView(float fFieldOfView);

  // Rebuilds the view when it is dirty or bRebuildView is set, the projection likewise,
  // and the view-projection whenever either was rebuilt. Readers call it once a frame
  // before using the matrices; code that writes the zoom or the projection kind directly
  // asks for the projection here.
  void Update(bool bRebuildView, bool bRebuildProjection);

  void BuildView();
  void BuildProjection();

  bool IsViewDirty() const { return m_bViewDirty; }
  bool IsProjectionDirty() const { return m_bProjectionDirty; }

  // The camera as an attachment: its node is the camera itself (camera to world); the
  // bone argument is ignored.
  void GetNodeMatrix(uint32_t dwBone, S_MATRIX44* pOut) const override;
  void GetNodeInverseMatrix(uint32_t dwBone, S_MATRIX44* pOut) const override;
  void MultiplyNodeMatrix(uint32_t dwBone, S_MATRIX44* pOut, const S_MATRIX44* pIn) const override;
  void GetBoneMatrix(uint32_t dwBone, S_MATRIX44* pOut) const override;
  const S_MATRIX44* GetNodeMatrixPointer(uint32_t dwBone) const override;

 protected:
  bool m_bViewDirty;
  bool m_bProjectionDirty;
};

}  // namespace zeb2
