// An effect object: one playing instance of an effect definition, holding one
// container per container entry of the definition. The game creates one whenever an
// effect starts, steps and submits it every frame (through the effect worker channel)
// and drops its reference when it has finished.
//
// The object and its containers are one block from the allocator: the object, then
// max(N, 1) container records (with N = 0 one record is still constructed and never
// used). The owner keeps objects in a doubly linked list through the object's links;
// Destroy unlinks it.
#pragma once

#include <cstdint>

#include "engine/effect/objects/effect_container.h"
#include "engine/system/resource.h"

namespace zeb2 {

class CDX9EffectDisplayList;
class CDX9TexContext;
class CEffectData;
class IMemoryAllocator;

class CEffectObject final : public CResource {
 public:
  // Null without data or allocator, without room, or when a container cannot be built
  // (nothing stays allocated then). Keeps a reference on the texture set (may be null).
  // The context (the shared particle pool or null) reaches every effect's Load.
  static CEffectObject* Create(const CEffectData* pData, CDX9TexContext* pTextureSet, IMemoryAllocator* pAllocator,
                               S_EFFECT_BUDDY_BLOCK* pContext, uint8_t byUserFlag);

  // Unlinks the object, releases every container's effects and the texture set, and
  // returns the block.
  void Destroy() override;

  // Registers the object with a display list: the list's current texture set becomes
  // the object's, then every container submits with the list's register and camera.
  static void Submit(CDX9EffectDisplayList* pList, CEffectObject* pObject);
  // Sets the active word of every container (drawing only; time goes on).
  void SetAllActive(bool bActive);

  uint32_t GetContainerCount() const { return m_dwContainerCount; }
  // Container i, or null past the count.
  CEffectContainer* GetContainer(uint32_t i) { return i < m_dwContainerCount ? &m_pContainers[i] : nullptr; }
  CDX9TexContext* GetTextureSet() const { return m_pTextureSet; }
  uint8_t GetUserFlag() const { return m_byUserFlag; }

  // --- the owner's list ---
  CEffectObject* GetPrevious() const { return m_pPrevious; }
  CEffectObject* GetNext() const { return m_pNext; }
  // Links the object in after pPrevious (null: at the head, before pNext).
  void LinkAfter(CEffectObject* pPrevious, CEffectObject* pNext);
  void Unlink();

 private:
  CEffectObject(IMemoryAllocator* pAllocator, CDX9TexContext* pTextureSet, uint32_t dwCount, uint8_t byUserFlag,
                CEffectContainer* pContainers);
  ~CEffectObject() override;
  // Builds container i from its entry; false at the first failure.
  bool InitContainers(const CEffectData* pData, S_EFFECT_BUDDY_BLOCK* pContext);

  CEffectObject* m_pPrevious = nullptr;
  CEffectObject* m_pNext = nullptr;
  IMemoryAllocator* m_pAllocator;
  CDX9TexContext* m_pTextureSet;  // one reference, or null
  uint32_t m_dwContainerCount;
  uint8_t m_byUserFlag;
  CEffectContainer* m_pContainers;  // right behind the object, max(N, 1) records
};

}  // namespace zeb2
