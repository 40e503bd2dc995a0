// The root object of the effect engine. The game's effect hub creates one after the
// device and keeps it until shut-down. It owns the memory effects work in (an optional
// buddy heap for particle pools and two optional inner heaps), the effect renderer,
// the effect camera the game links into every container, and the depth bucket count
// of the display lists it creates; it holds a reference on the shared effect lock.
//
// It is also what the scene's effect worker channel runs against: it implements
// ISceneEffectServices over effect objects, containers and display lists.
//
// The system and its two heap regions are one zero-filled block: the system, then
// heap A's region and heap B's, each rounded up to 16 bytes.
#pragma once

#include <cstdint>

#include "engine/effect/camera/effect_camera.h"
#include "engine/effect/objects/effect_display_list.h"
#include "engine/effect/memory/effect_buddy_heap.h"
#include "engine/effect/render/effect_renderer.h"
#include "engine/scene/scene_effect_services.h"
#include "engine/system/safe_memory_allocator.h"

namespace zeb2 {

class CDX9GraphicsDevice;
class IEffectShader;
class IMemoryAllocator;

// The four creation words, in order.
struct S_EFFECT_SYSTEM_PARAMETERS {
  uint32_t dwBucketCount;  // depth buckets of every display list (the game: 4096)
  uint32_t dwHeapBSize;    // inner heap B, the default allocator of lists and objects; 0 none
  uint32_t dwHeapASize;    // inner heap A; 0 none
  uint32_t dwBuddySize;    // the particle pools' buddy heap; 0 none (the game: 0x100000)
};
static_assert(sizeof(S_EFFECT_SYSTEM_PARAMETERS) == 16);

class CEffectSystem final : public ISceneEffectServices {
 public:
  // Null without a device or parameters, without room, when the renderer cannot be set
  // up, the buddy heap cannot be made or the shared lock cannot be had; what was built
  // is released first. The allocator defaults to the device's own.
  static CEffectSystem* Create(CDX9GraphicsDevice* pDevice, const S_EFFECT_SYSTEM_PARAMETERS* pParameters,
                               IMemoryAllocator* pAllocator = nullptr);
  // Destroys the buddy heap, ends the renderer, detaches both heaps, returns the block
  // and drops the reference on the shared lock.
  void Destroy() override;

  // A display list on the system's device with its bucket count; the allocator
  // defaults to heap B (then to the system's), the vertex count to 4 x entries.
  CDX9EffectDisplayList* CreateDisplayList(uint32_t dwEntries, uint32_t dwSlots, IEffectShader* pShader,
                                           IMemoryAllocator* pAllocator = nullptr, uint32_t dwVertexCount = 0);
  // Begins a frame of the list for dwPasses registration passes; the list, or null when
  // the list or the camera is null or the list refuses.
  static CDX9EffectDisplayList* BeginFrame(uint32_t dwPasses, CDX9EffectDisplayList* pList, const S_CAMERA* pCamera,
                                           const S_EFFECT_FOG_BLOCK* pFog, const S_SCENE_LIGHT_SET* pLights);
  // One pass; on success the list becomes the current list (one reference held).
  bool BeginFrameAndKeep(CDX9EffectDisplayList* pList, const S_CAMERA* pCamera, const S_EFFECT_FOG_BLOCK* pFog,
                         const S_SCENE_LIGHT_SET* pLights);
  // Drops the current list's reference (the owner, after the frame's registration ended).
  void ReleaseCurrentList();
  // Draws the list's current slot with the system's renderer; false for no list.
  bool DrawDisplayList(CDX9EffectDisplayList* pList, const S_SCENE_LIGHT_SET* pLights, uint32_t dwExtra);

  CDX9EffectRenderer* GetRenderer() { return &m_Renderer; }
  S_EFFECT_BUDDY_BLOCK* GetBuddyHeap() const { return m_pBuddyHeap; }
  CEffectCamera* GetCamera() { return &m_Camera; }
  CDX9EffectDisplayList* GetCurrentList() const { return m_pCurrentList; }
  uint32_t GetBucketCount() const { return m_dwBucketCount; }
  // The inner heaps, or null when not set up.
  IMemoryAllocator* GetHeapA() { return m_bHeapA ? &m_HeapA : nullptr; }
  IMemoryAllocator* GetHeapB() { return m_bHeapB ? &m_HeapB : nullptr; }
  // Where the heaps' regions lie and how big they are (0 when not set up).
  const uint8_t* GetRegionA() const { return m_pRegions; }
  const uint8_t* GetRegionB() const { return m_pRegions + m_nRegionASize; }
  size_t GetRegionASize() const { return m_nRegionASize; }
  size_t GetRegionBSize() const { return m_nRegionBSize; }

  // --- ISceneEffectServices ---
  // Until the particle effect's halves exist: advancing on the posting thread does
  // nothing, the worker's update is the effect's time step, registration its Submit.
  void AdvanceParticleEffect(CParticleEffect* pEffect, float fTimeStep) override;
  void UpdateParticleEffect(CParticleEffect* pEffect, float fTimeStep) override;
  void SubmitUnits(CParticleEffect* pEffect, IEffectEngine* pRegister, const CEffectCamera* pCamera) override;
  uintptr_t GetRegistrationValue(const CEffectObject* pObject) override;
  CEffectObject* GetNextObject(const CEffectObject* pObject) override;
  uint32_t GetContainerCount(const CEffectObject* pObject) override;
  CEffectContainer* GetContainer(CEffectObject* pObject, uint32_t nIndex) override;
  S_EFFECT_CONTAINER_TIMING* GetContainerTiming(CEffectContainer* pContainer) override;
  bool IsContainerEnabled(const CEffectContainer* pContainer) override;
  uint32_t GetUnitCount(const CEffectContainer* pContainer) override;
  CParticleEffect* GetUnitEffect(CEffectContainer* pContainer, uint32_t nIndex) override;
  void SubmitEffects(CEffectContainer* pContainer, IEffectEngine* pRegister, const CEffectCamera* pCamera) override;
  // The batch's submission into the list; each primitive is filed with the texture set
  // of the placement's object. Nothing without a batch or a list.
  void SubmitWithCamera(S_EFFECT_PLACEMENT_BATCH* pBatch, CDX9EffectDisplayList* pList,
                        const CEffectCamera* pCamera) override;
  const CEffectCamera* GetListCamera(CDX9EffectDisplayList* pList) override;
  void AddEffect(CDX9EffectDisplayList* pList, void* pItem, float fDepth, uintptr_t dwValue) override;
  void EndRegistration(CDX9EffectDisplayList* pList) override;

 private:
  CEffectSystem(IMemoryAllocator* pAllocator, uint32_t dwBucketCount, uint8_t* pRegions, size_t nRegionA,
                size_t nRegionB);
  ~CEffectSystem() override = default;
  // Everything Destroy lets go of, in its order, as far as it was built.
  void Teardown();

  IMemoryAllocator* m_pAllocator;
  CDX9EffectDisplayList* m_pCurrentList = nullptr;  // one reference
  S_EFFECT_BUDDY_BLOCK* m_pBuddyHeap = nullptr;
  uint32_t m_dwBucketCount;
  CSafeMemoryAllocator m_HeapB;
  CSafeMemoryAllocator m_HeapA;
  bool m_bHeapA = false;
  bool m_bHeapB = false;
  bool m_bLockHeld = false;
  CDX9EffectRenderer m_Renderer;
  CEffectCamera m_Camera;
  uint8_t* m_pRegions;
  size_t m_nRegionASize;
  size_t m_nRegionBSize;
};

}  // namespace zeb2
