// The interface of anything that can sit on a model node: a model object's bones, or a
// camera. Code that follows a node (effects, attached models) only asks for the node's
// matrices through it, so a camera can stand in wherever a model bone is expected.
#pragma once

#include <cstdint>

#include "engine/system/math_helpers.h"

namespace zeb2 {

class IModelAttachment {
 public:
  // A bone identifier with this bit set addresses the parent instance's bone.
  static constexpr uint32_t kParentBoneFlag = 0x80000000u;

  virtual ~IModelAttachment() = default;

  // The node's model-to-world matrix.
  virtual void GetNodeMatrix(uint32_t dwBone, S_MATRIX44* pOut) const = 0;
  // The inverse of the node matrix (world to node).
  virtual void GetNodeInverseMatrix(uint32_t dwBone, S_MATRIX44* pOut) const = 0;
  // out = in * node matrix: a transform local to the node carried into world space.
  virtual void MultiplyNodeMatrix(uint32_t dwBone, S_MATRIX44* pOut,
                                  const S_MATRIX44* pIn) const = 0;
  // The node's bind-pose matrix, independent of animation.
  virtual void GetBoneMatrix(uint32_t dwBone, S_MATRIX44* pOut) const = 0;
  // The address of the stored node matrix, or null when the node keeps none.
  virtual const S_MATRIX44* GetNodeMatrixPointer(uint32_t dwBone) const = 0;

 protected:
  IModelAttachment() = default;
  IModelAttachment(const IModelAttachment&) = default;
  IModelAttachment& operator=(const IModelAttachment&) = default;
};

}  // namespace zeb2
