/*
 * Draws one effect object at many places by running its containers once per visible placement with
 * an adjusted camera. A submission first culls all placements into a depth-sorted list, then walks
 * that list and sets the current matrix and texture set before each run. The containers register
 * with the batch's own register, which wraps each primitive in a node and forwards it to the
 * borrowed engine. Batch, list, records and nodes share one caller-supplied block and point into
 * it, so a batch must not be copied or moved.
 */
#include "engine/effect/effect_placement_batch.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/effect/camera/effect_camera.h"
#include "engine/effect/effect_object.h"
#include "engine/system/math_values.h"

namespace zeb2 {

namespace {

// Rounds up to the strictest fundamental alignment; where that is 16, a size of 100 becomes 112.
constexpr size_t AlignUp(size_t n) { return (n + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1); }

// The camera of one placement: the frame's camera with the placement matrix put in
// front of its view, view-projection and effect view-projection.
class CPlacedCamera final : public CEffectCamera {
 public:
  // The placement comes first in each product, so a point in the effect's own space is placed in
  // the world before it is viewed. The projection alone stays as copied, since placing an effect
  // does not change it.
  CPlacedCamera(const CEffectCamera& camera, const S_MATRIX44& mPlacement) : CEffectCamera(camera) {
    m_mView = Then(mPlacement, m_mView);
    m_mViewProjection = Then(mPlacement, m_mViewProjection);
    m_mEffectViewProjection = Then(mPlacement, m_mEffectViewProjection);
  }
};

}  // namespace

// Primitives are dropped when no submission is under way or the nodes are used up. The node keeps
// the matrix by pointer, so the owner's matrix array must stay in place for as long as the node is
// read.
void CEffectPlacementRegister::AddEffect(void* pItem, float fDepth, uint32_t dwExtra) {
  S_EFFECT_PLACEMENT_BATCH* pBatch = m_pBatch;
  if (pBatch->pOuterEngine == nullptr || pBatch->dwNodesUsed >= pBatch->dwNodeCount) return;
  S_EFFECT_TRANSFORM_NODE* pNode = &pBatch->pNodes[pBatch->dwNodesUsed++];
  pNode->dwKind = kEffectPrimTransform;
  pNode->dwSpare = 0;
  pNode->pSubPrimitive = pItem;
  pNode->pMatrix = pBatch->pCurrentMatrix;
  pBatch->pOuterEngine->AddEffect(pNode, fDepth, dwExtra);
}

size_t EffectPlacementBatchBytes(uint32_t dwListRoom, uint32_t dwRecordCount, uint32_t dwNodeCount) {
  // Only the batch itself is rounded up; the three arrays follow without padding. Each count is
  // widened before its multiplication so that the product cannot wrap at 32 bits.
  return AlignUp(sizeof(S_EFFECT_PLACEMENT_BATCH)) + size_t{dwListRoom} * sizeof(S_EFFECT_PLACEMENT_ENTRY) +
         size_t{dwRecordCount} * sizeof(S_EFFECT_PLACEMENT) + size_t{dwNodeCount} * sizeof(S_EFFECT_TRANSFORM_NODE);
}

S_EFFECT_PLACEMENT_BATCH* EffectPlacementBatchInit(void* pBlock, size_t nBytes, uint32_t dwListRoom,
                                                   uint32_t dwRecordCount, uint32_t dwNodeCount) {
  // These two checks let each array start exactly where the previous one ends, whatever the counts
  // are.
  static_assert(sizeof(S_EFFECT_PLACEMENT_ENTRY) % alignof(S_EFFECT_PLACEMENT) == 0);
  static_assert(sizeof(S_EFFECT_PLACEMENT) % alignof(S_EFFECT_TRANSFORM_NODE) == 0);
  if (pBlock == nullptr || nBytes < EffectPlacementBatchBytes(dwListRoom, dwRecordCount, dwNodeCount)) return nullptr;
  uint8_t* p = static_cast<uint8_t*>(pBlock);
  auto* pBatch = new (p) S_EFFECT_PLACEMENT_BATCH{0, nullptr, nullptr, nullptr, nullptr,
                                                  CEffectPlacementRegister(nullptr), nullptr, nullptr, 0,
                                                  nullptr, 0, 0};
  // The register needs the address of the batch it sits in, so the null placeholder is replaced
  // once the batch exists.
  pBatch->registration = CEffectPlacementRegister(pBatch);
  p += AlignUp(sizeof(S_EFFECT_PLACEMENT_BATCH));
  pBatch->pList = reinterpret_cast<S_EFFECT_PLACEMENT_ENTRY*>(p);
  pBatch->pListEnd = pBatch->pList;
  p += size_t{dwListRoom} * sizeof(S_EFFECT_PLACEMENT_ENTRY);
  pBatch->pRecords = reinterpret_cast<S_EFFECT_PLACEMENT*>(p);
  for (uint32_t i = 0; i < dwRecordCount; ++i) new (&pBatch->pRecords[i]) S_EFFECT_PLACEMENT{nullptr, nullptr, 0.0f, 0, 0};
  pBatch->dwRecordCount = dwRecordCount;
  p += size_t{dwRecordCount} * sizeof(S_EFFECT_PLACEMENT);
  pBatch->pNodes = reinterpret_cast<S_EFFECT_TRANSFORM_NODE*>(p);
  pBatch->dwNodeCount = dwNodeCount;
  return pBatch;
}

bool EffectPlacementInsert(S_EFFECT_PLACEMENT_BATCH* pBatch, const S_EFFECT_PLACEMENT* pRecord, float fDepth,
                           const S_MATRIX44* pMatrix) {
  S_EFFECT_PLACEMENT_ENTRY* pEnd = pBatch->pListEnd;
  // The list has no stored capacity: the record table right behind it marks its end. With room for
  // three entries, the fourth insertion would reach past pRecords and is refused.
  const auto* pRoomEnd = reinterpret_cast<const uint8_t*>(pBatch->pRecords);
  if (reinterpret_cast<const uint8_t*>(pEnd + 1) > pRoomEnd) return false;
  // With depths 2, 5, 5, 9 listed, a new 5 stops at the 9, which moves up by one.
  S_EFFECT_PLACEMENT_ENTRY* pAt = pBatch->pList;
  while (pAt != pEnd && !(pAt->fDepth > fDepth)) ++pAt;
  if (pAt != pEnd) std::memmove(pAt + 1, pAt, static_cast<size_t>(pEnd - pAt) * sizeof *pAt);
  *pAt = S_EFFECT_PLACEMENT_ENTRY{fDepth, 0, pRecord, pMatrix};
  pBatch->pListEnd = pEnd + 1;
  ++pBatch->dwListedCount;
  return true;
}

namespace {

// Culls, lists and submits the placements through the batch's register.
void SubmitPlacements(S_EFFECT_PLACEMENT_BATCH* pBatch, const CEffectCamera* pCamera) {
  if (pBatch->pList == nullptr) return;
  // The last frame's state is cleared before the camera is checked, so a call without a camera
  // leaves an empty list rather than a stale one.
  pBatch->pListEnd = pBatch->pList;
  pBatch->dwListedCount = 0;
  pBatch->pCurrentTextures = nullptr;
  pBatch->dwNodesUsed = 0;
  if (pCamera == nullptr) return;

  const S_MATRIX44& P = pCamera->GetEffectProjection();
  const S_MATRIX44& VP = pCamera->GetEffectViewProjection();
  for (uint32_t r = 0; r < pBatch->dwRecordCount; ++r) {
    const S_EFFECT_PLACEMENT& record = pBatch->pRecords[r];
    if (record.wCount == 0 || record.pObject == nullptr || record.pMatrices == nullptr) continue;
    CEffectContainer* pFirst = record.pObject->GetContainer(0);
    if (pFirst == nullptr) continue;
    const float fR = record.fRadius;
    // The radius is scaled into clip space once per record, as it is the same for all its
    // placements. With radius 2 and m[0] at 1.5, sx is 3: at |w| = 10 an origin at x = 12 passes,
    // because 12 - 3 is below 10, while one at x = 14 is culled.
    const float sx = std::fabs(fR * P.m[0]);
    const float sy = std::fabs(fR * P.m[5]);
    const float sz = std::fabs(fR * (-P.m[10] - P.m[11]));
    S_MATRIX44 mWorld;
    // Node 0 of the first container supplies the origin for the whole object, so the radius has to
    // cover the other containers from there.
    pFirst->GetNodeMatrix(0, &mWorld);
    const S_VECTOR4 vOrigin{mWorld.m[12], mWorld.m[13], mWorld.m[14], 1.0f};
    for (uint32_t i = 0; i < record.wCount; ++i) {
      const S_MATRIX44* pM = &record.pMatrices[i];
      S_VECTOR4 vPlaced;
      S_VECTOR4 c;
      Vec4Transform(&vPlaced, pM, &vOrigin);
      Vec4Transform(&c, &VP, &vPlaced);
      // The absolute w is both the clip bound of the tests below and the sort depth of the entry.
      const float a = std::fabs(c.w);
      const bool bVisible = -a < c.z + sz && c.z - sz < a && -a < c.x + sx && c.x - sx < a && -a < c.y + sy &&
                            c.y - sy < a;
      if (!bVisible) continue;
      // A list without room for every visible placement: nothing this frame.
      if (!EffectPlacementInsert(pBatch, &record, a, pM)) {
        // Nothing has reached the engine yet, because submission starts only after all placements
        // are listed; emptying the list is enough to abandon the frame.
        pBatch->pListEnd = pBatch->pList;
        pBatch->dwListedCount = 0;
        return;
      }
    }
  }

  // Entries run from the smallest depth up, so when the nodes run out it is the farther placements
  // that lose primitives.
  for (const S_EFFECT_PLACEMENT_ENTRY* pEntry = pBatch->pList; pEntry != pBatch->pListEnd; ++pEntry) {
    CEffectObject* pObject = pEntry->pRecord->pObject;
    // The texture set and matrix must be current before the containers submit, since the registers
    // read them from the batch for each primitive.
    pBatch->pCurrentTextures = pObject->GetTextureSet();
    const CPlacedCamera camera(*pCamera, *pEntry->pMatrix);
    pBatch->pCurrentMatrix = pEntry->pMatrix;
    const uint32_t nContainers = pObject->GetContainerCount();
    for (uint32_t c = 0; c < nContainers; ++c) pObject->GetContainer(c)->SubmitAllEffects(&pBatch->registration, &camera);
  }
}

}  // namespace

void EffectPlacementBatchSubmit(S_EFFECT_PLACEMENT_BATCH* pBatch, IEffectEngine* pEngine,
                                const CEffectCamera* pCamera) {
  // The frame's engine is borrowed for this submission only.
  pBatch->pOuterEngine = pEngine;
  // With a null engine the placements are still culled and listed, but the register drops their
  // primitives.
  SubmitPlacements(pBatch, pCamera);
  pBatch->pOuterEngine = nullptr;
}

}  // namespace zeb2
