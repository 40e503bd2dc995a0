/*
 * Binds models and materials to stage model objects by counted references, drops them through one
 * shared release path, and wraps aligned allocation and in-place destruction for objects kept in
 * heap blocks.
 */
#include "view/stage_draw/stage_model_object.h"

#include "app/application.h"
#include "app/display_mode.h"
#include "app/core/game_heap.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/system/dx9_system.h"
#include "engine/scene/model/model_data.h"

CStageModelObject::~CStageModelObject() { ReleaseModels(); }

void CStageModelObject::ReleaseModels() {
  zeb2::CDX9System::ReleaseResource(pModelData);
  zeb2::CDX9System::ReleaseResource(pTextureList);
  zeb2::CDX9System::ReleaseResource(pResourceA);
  zeb2::CDX9System::ReleaseResource(pExtraStreams);
  // Cleared because the destructor runs this again after a teardown call, and must not release the
  // same references twice.
  pModelData = nullptr;
  pTextureList = nullptr;
  pResourceA = nullptr;
  pExtraStreams = nullptr;
  m_pDrawRecords = nullptr;
  m_dwDrawRecordCount = 0;
}

void BindStageModel(CStageModelObject* pObject, zeb2::CModelData* pModel, zeb2::CDX9TexContext* pMaterials) {
  if (pObject == nullptr) return;
  // References first, so that binding what the object already holds keeps it alive.
  if (pModel != nullptr) zeb2::CDX9System::AddRefResource(pModel);
  if (pMaterials != nullptr) zeb2::CDX9System::AddRefResource(pMaterials);
  // Also drops pResourceA, pExtraStreams and the draw records, so nothing belonging to the
  // previous model outlives it.
  pObject->ReleaseModels();
  pObject->pModelData = pModel;
  pObject->pTextureList = pMaterials;
  if (pMaterials != nullptr) ApplyTextureFilterQuality(GetApplication(), pMaterials);
}

void* AllocAligned16(size_t nSize) { return GameHeapAlloc(16, nSize); }

// Runs the destructor only; the memory stays with whoever allocated the block.
void DestroyModelAttachment(zeb2::CModelObject* pObject) {
  if (pObject != nullptr) pObject->~CModelObject();
}
