/*
 * Builds and frees a fixed table of billboard objects on a heap supplied by the caller.
 * CreateObjects empties the table, remembers the heap and refills the table kind by kind;
 * ReleaseObjects, which the destructor also runs, needs that same heap to be still alive.
 */
#include "effect/billboard/bb_effect_manager.h"

#include <new>

#include "engine/system/memory_allocator.h"

namespace Effect {

namespace {

// A new object of the kind in the heap, or null.
CBBEffectObject* NewObject(zeb2::IMemoryAllocator* pHeap, uint32_t dwKind) {
  switch (dwKind) {
    case kBBHNoise:
      if (void* p = pHeap->AllocAligned(sizeof(CBBHNoiseEffectObject), 16)) return new (p) CBBHNoiseEffectObject();
      break;
    case kBBShimmer:
      if (void* p = pHeap->AllocAligned(sizeof(CBBShimmerEffectObject), 16)) return new (p) CBBShimmerEffectObject();
      break;
    default:
      if (void* p = pHeap->AllocAligned(sizeof(CBBConcentrationEffectObject), 16))
        return new (p) CBBConcentrationEffectObject();
      break;
  }
  return nullptr;
}

}  // namespace

CBBEffectManager::~CBBEffectManager() { ReleaseObjects(); }

void CBBEffectManager::CreateObjects(const S_EFFECT_DRAW_RESOURCES& resources) {
  // Runs before the heap pointer is replaced, since the old objects must go back to the heap they
  // came from.
  ReleaseObjects();
  m_pHeap = resources.pHeap;
  if (m_pHeap == nullptr) return;
  for (uint32_t k = 0; k < kBBKindCount; ++k) {
    for (uint32_t j = 0; j < kPerKind; ++j) {
      CBBEffectObject* pObject = NewObject(m_pHeap, k);
      // A failed set-up keeps the object: its draw does nothing.
      if (pObject != nullptr) pObject->Setup(resources);
      m_apObject[k * kPerKind + j] = pObject;
    }
  }
}

void CBBEffectManager::ReleaseObjects() {
  for (CBBEffectObject*& pObject : m_apObject) {
    if (pObject == nullptr) continue;
    pObject->ReleaseResources();
    // Objects made by placement new need this explicit destructor call before their memory is
    // freed; being virtual, it reaches the kind's own class.
    pObject->~CBBEffectObject();
    m_pHeap->Free(pObject);
    pObject = nullptr;
  }
}

}  // namespace Effect
