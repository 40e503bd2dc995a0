// The model object through which a stage object, a frame's stage pass or the briefing
// map draws: an engine model object with a modulation colour of its own, whose alpha
// is also the object's fade. The stage's passes give each object a block of per-mesh
// draw records for the frame.
//
// Beside it, the small pieces the stage and briefing drawing code shares with it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/scene/model/model_object.h"
#include "engine/scene/model/scene_coordinator.h"

namespace zeb2 {
class CDX9TexContext;
class CModelData;
class CResource;
}  // namespace zeb2

class CStageModelObject : public zeb2::CModelObject {
 public:
  // Resources none, node index -1, no bound matrix; colour (1, 1, 1, 1).
  CStageModelObject() = default;
  ~CStageModelObject() override;

  // The release the stage teardown calls: ReleaseModels.
  void ReleaseResources() override { ReleaseModels(); }
  // Drops the model, the materials and the two further references and forgets the
  // frame's draw records; attachment and bound matrix stay.
  void ReleaseModels();

  float m_afColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // red, green, blue, alpha (fade)
  // The frame's per-mesh draw records, taken by the stage's passes from their scratch
  // buffer; null and 0 between frames.
  void* m_pDrawRecords = nullptr;
  uint32_t m_dwDrawRecordCount = 0;
};

// The primitive set of coordinators that draw stage model objects.
using CStageModelPrimSet = zeb2::S_SG_PRIMSET_BUCKETS<CStageModelObject>;

// Gives the object a model and its materials: what it held is released
// (ReleaseModels), the two are held with a reference each, and the materials take the
// texture-filter setting.
void BindStageModel(CStageModelObject* pObject, zeb2::CModelData* pModel, zeb2::CDX9TexContext* pMaterials);

// A counted reference with a value; (none, -1) when empty.
struct SIndexedRef {
  zeb2::CResource* pRef = nullptr;
  int32_t nValue = -1;
};

// A block of the game heap aligned to 16 bytes; null when the heap has no room.
void* AllocAligned16(size_t nSize);
// Ends an engine model object built in place (arrays of objects in heap blocks).
void DestroyModelAttachment(zeb2::CModelObject* pObject);
