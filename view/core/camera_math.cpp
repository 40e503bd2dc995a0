/*
 * Lookups on a model object's node matrices that tolerate a null object or missing matrices, and a
 * shortcut for freeing game-heap blocks.
 */
#include "view/core/camera_math.h"

#include "app/core/game_heap.h"
#include "engine/scene/model/model_object.h"

const S_MATRIX44* GetModelNodeMatrix(const zeb2::CModelObject* pModel, int32_t nNode) {
  if (pModel == nullptr || pModel->pNodeMatrices == nullptr) return nullptr;
  // A negative node skips the map, and a failed search falls through, so both end at the world
  // matrix below.
  if (nNode >= 0) {
    const int32_t nIndex = pModel->FindNode(static_cast<uint32_t>(nNode));
    if (nIndex >= 0) return &pModel->pNodeMatrices[nIndex];
  }
  return pModel->pBoundWorld != nullptr ? pModel->pBoundWorld : &pModel->pNodeMatrices[0];
}

bool TestModelObjectFlagBit1(const zeb2::CModelObject* pModel) {
  return pModel != nullptr && pModel->pNodeMatrices != nullptr &&
         (pModel->m_dwObjectFlags & zeb2::CModelObject::kObjectFlagPosed) != 0;
}

void FreeToGameHeap(void* pBlock) { GetGameHeap().Free(pBlock); }
