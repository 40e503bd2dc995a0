// Small accessors the cameras use beside the matrix helpers (engine/render/
// math_helpers.h): node matrices of model objects, the effect handle that camera
// views keep, and giving a block back to the game heap.
#pragma once

#include <cstdint>

#include "engine/system/math_helpers.h"

namespace zeb2 {
class CModelObject;
}

// The world matrix of node n of a model object: the bone map of its shown skeleton
// takes n to one of its node matrices. A node the map does not have (n at or beyond the
// map, or mapped to none) gives the object's own world matrix: its bound matrix, or
// without one the matrix of its root node. Null when the object has no node matrices.
const S_MATRIX44* GetModelNodeMatrix(const zeb2::CModelObject* pModel, int32_t nNode);
// True when the object has its node matrices and its owner marked them posed (bit 1 of
// its flags).
bool TestModelObjectFlagBit1(const zeb2::CModelObject* pModel);

// A handle of a game-effect instance: the effect type in the low 16 bits, the instance
// in the high 16 bits; -1 when none.
struct CEffectHandle {
  static constexpr int32_t kNone = -1;
  CEffectHandle() = default;
  bool IsNone() const { return m_nHandle == kNone; }
  int32_t m_nHandle = kNone;
};
static_assert(sizeof(CEffectHandle) == 4);

// Returns a block to the game heap (null is ignored).
void FreeToGameHeap(void* pBlock);
