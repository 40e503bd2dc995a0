/*
 * Inverts the view's rotation by transposing it, without translation.
 */
#include "engine/render/camera_record.h"

namespace zeb2 {

S_MATRIX44* S_CAMERA::GetBillboardMatrix(S_MATRIX44* pOut) const {
  return Matrix44TransposeRotation(pOut, &m_mView);
}

}  // namespace zeb2
