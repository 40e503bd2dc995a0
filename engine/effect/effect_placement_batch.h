// Placed effect instances: one effect object drawn at many places at once. The owner
// keeps a placement batch, a table of effect objects each with an array of placement
// matrices and a bounding radius. Once a frame the effect worker (effect channel
// command kind 3) culls every placement against the view, lists the visible ones by
// depth and submits each one's effects with a camera moved into the placement's frame.
//
// The placed effects register through the batch's own register, which hands every
// primitive to the frame's engine wrapped in a transform node (kind 7) holding the
// placement matrix, so the builder moves the placement-local vertices into the world.
// The nodes come from an array the batch was laid out with and are reused every frame.
//
// Every record here is a run-time record (laid out for 64 bits, fields in order).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/effect/render/effect_primitive.h"
#include "engine/scene/scene_effect_services.h"
#include "engine/system/math_helpers.h"

namespace zeb2 {

class CDX9TexContext;
class CEffectCamera;
class CEffectObject;
struct S_EFFECT_PLACEMENT_BATCH;

// One effect object of the batch and the places it is drawn at.
struct S_EFFECT_PLACEMENT {
  CEffectObject* pObject;
  const S_MATRIX44* pMatrices;  // wCount placement matrices
  float fRadius;                // bounding radius around the effect's origin
  uint16_t wSpare;              // free for the owner; the batch does not read it
  uint16_t wCount;              // 0: the record is skipped
};

// One visible placement of a frame.
struct S_EFFECT_PLACEMENT_ENTRY {
  float fDepth;  // |w| of the effect's origin through the effect view-projection
  uint32_t dwSpare;
  const S_EFFECT_PLACEMENT* pRecord;
  const S_MATRIX44* pMatrix;
};

// The registration member: wraps each primitive in a transform node under the current
// placement matrix and passes it to the frame's engine with the current texture set's
// registration. A frame whose nodes run out registers no more primitives.
class CEffectPlacementRegister final : public IEffectEngine {
 public:
  explicit CEffectPlacementRegister(S_EFFECT_PLACEMENT_BATCH* pBatch) : m_pBatch(pBatch) {}
  void AddEffect(void* pItem, float fDepth, uint32_t dwExtra) override;

 private:
  S_EFFECT_PLACEMENT_BATCH* m_pBatch;
};

struct S_EFFECT_PLACEMENT_BATCH {
  uint32_t dwRecordCount;
  S_EFFECT_PLACEMENT_ENTRY* pList;     // null: the batch has no list
  S_EFFECT_PLACEMENT_ENTRY* pListEnd;  // one past the last listed entry
  S_EFFECT_PLACEMENT* pRecords;        // the record table; the list's room ends here
  const S_MATRIX44* pCurrentMatrix;
  CEffectPlacementRegister registration;
  IEffectEngine* pOuterEngine;         // the engine of the submission under way, else null
  CDX9TexContext* pCurrentTextures;
  uint32_t dwListedCount;
  // The transform nodes of a frame (not part of the list's layout).
  S_EFFECT_TRANSFORM_NODE* pNodes;
  uint32_t dwNodeCount;
  uint32_t dwNodesUsed;
};

// Bytes of a batch block with room for dwListRoom listed placements, dwRecordCount
// records and dwNodeCount transform nodes.
size_t EffectPlacementBatchBytes(uint32_t dwListRoom, uint32_t dwRecordCount, uint32_t dwNodeCount);
// Lays a batch out in a block of EffectPlacementBatchBytes bytes (aligned for
// pointers): the batch, the list's room, the record table (cleared), the nodes.
// Null when the block is null or too small.
S_EFFECT_PLACEMENT_BATCH* EffectPlacementBatchInit(void* pBlock, size_t nBytes, uint32_t dwListRoom,
                                                   uint32_t dwRecordCount, uint32_t dwNodeCount);

// Inserts an entry after every entry whose depth is not greater (equal depths keep the
// order they were found in); false when the list has no room.
bool EffectPlacementInsert(S_EFFECT_PLACEMENT_BATCH* pBatch, const S_EFFECT_PLACEMENT* pRecord, float fDepth,
                           const S_MATRIX44* pMatrix);

// The frame's submission: culls, lists and submits every placement through pEngine.
// A list without room for every visible placement submits nothing this frame.
void EffectPlacementBatchSubmit(S_EFFECT_PLACEMENT_BATCH* pBatch, IEffectEngine* pEngine,
                                const CEffectCamera* pCamera);

}  // namespace zeb2
