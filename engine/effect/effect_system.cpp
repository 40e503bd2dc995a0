/*
 * Owns the effect runtime's shared resources and gives the scene code access to effects,
 * containers and display lists. Create carves the system and two optional heaps out of one block,
 * then brings up the renderer, the optional buddy heap and the effect lock; a failure in these
 * later steps goes through Destroy. In a frame, a list is begun, effects are stepped and submitted
 * into it, registration is ended and the list is drawn with the system's renderer. The service
 * methods mostly forward, but they also translate between the effect class the interface names and
 * the base class the containers hold.
 */
#include "engine/effect/effect_system.h"

#include <cassert>
#include <new>

#include "engine/effect/effect_object.h"
#include "engine/effect/effect_placement_batch.h"
#include "engine/effect/element/effect_shape.h"
#include "engine/effect/expression/effect_expression.h"
#include "engine/effect/objects/effect_container.h"
#include "engine/effect/math/effect_lock.h"
#include "engine/effect/object/effect.h"
#include "engine/effect/particles/effect_particle.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"
#include "platform/memory.h"
#include "platform/os.h"

namespace zeb2 {

namespace {

// The services carry a container's effects under the particle effect's name; the
// effect's own class is asked for (dynamic_cast) before anything of the particle effect
// is used. The base lies at the start of the class.
CEffect* AsEffect(CParticleEffect* pEffect) { return reinterpret_cast<CEffect*>(pEffect); }

constexpr size_t SystemRound16(size_t n) { return (n + 15) & ~size_t{15}; }
// The heap regions begin at a multiple of 16 behind the system, matching the alignment requested
// for the block.
constexpr size_t kRegionsAt = SystemRound16(sizeof(CEffectSystem));

}  // namespace

CEffectSystem::CEffectSystem(IMemoryAllocator* pAllocator, uint32_t dwBucketCount, uint8_t* pRegions,
                             size_t nRegionA, size_t nRegionB)
    : m_pAllocator(pAllocator),
      m_dwBucketCount(dwBucketCount),
      m_pRegions(pRegions),
      m_nRegionASize(nRegionA),
      m_nRegionBSize(nRegionB) {}

CEffectSystem* CEffectSystem::Create(CDX9GraphicsDevice* pDevice, const S_EFFECT_SYSTEM_PARAMETERS* pParameters,
                                     IMemoryAllocator* pAllocator) {
  if (pDevice == nullptr || pParameters == nullptr) return nullptr;
  // Self-relative words of the images (and spawn links' links) span at most the
  // reservation, which a signed 32-bit offset covers up to 2 GiB.
  assert(plat::GetReservationSize() <= (size_t{1} << 31));
  CParticleEffect::RegisterDefault();
  if (pAllocator == nullptr) pAllocator = pDevice->GetDeviceAllocator();
  // Rounding each size keeps region B aligned as well: requests of 100 and 40 bytes become 112 and
  // 48, and B starts 112 bytes after A.
  const size_t nRegionA = SystemRound16(pParameters->dwHeapASize);
  const size_t nRegionB = SystemRound16(pParameters->dwHeapBSize);
  auto* pBlock = static_cast<uint8_t*>(pAllocator->CallocAligned(kRegionsAt + nRegionA + nRegionB, 16));
  if (pBlock == nullptr) return nullptr;
  auto* pSystem =
      new (pBlock) CEffectSystem(pAllocator, pParameters->dwBucketCount, pBlock + kRegionsAt, nRegionA, nRegionB);
  // A region too small for the heap's own header leaves a heap that refuses every
  // request, as a full one does.
  if (pParameters->dwHeapASize != 0) {
    pSystem->m_bHeapA = true;
    pSystem->m_HeapA.Initialize(pSystem->m_pRegions, nRegionA, 4, 4, 16);
  }
  if (pParameters->dwHeapBSize != 0) {
    pSystem->m_bHeapB = true;
    pSystem->m_HeapB.Initialize(pSystem->m_pRegions + nRegionA, nRegionB, 4, 4, 16);
  }
  // From here on each step runs only if the previous ones succeeded, and all failures meet at the
  // single Destroy below.
  bool bReady = pSystem->m_Renderer.Setup(pDevice);
  // A buddy size of zero is a valid setup without that heap, not a failure.
  if (bReady && pParameters->dwBuddySize != 0) {
    pSystem->m_pBuddyHeap = EffectBuddyCreate(pAllocator, pParameters->dwBuddySize);
    bReady = pSystem->m_pBuddyHeap != nullptr;
  }
  if (bReady) {
    // The result is kept in the system so that Destroy gives the lock back only if this system
    // obtained it.
    pSystem->m_bLockHeld = AcquireEffectLock();
    bReady = pSystem->m_bLockHeld;
  }
  if (!bReady) {
    pSystem->Destroy();
    return nullptr;
  }
  // Vector expressions sample the shapes they reference through the shape family.
  SetEffectExpressionShapeSampler(&EffectShapeSampleElement);
  return pSystem;
}

// The current list goes first because its memory may come from heap B, which must still be
// attached when the list is released. Pointers and flags are cleared along the way, so a partly
// built system can be torn down too.
void CEffectSystem::Teardown() {
  ReleaseCurrentList();
  if (m_pBuddyHeap != nullptr) EffectBuddyDestroy(m_pBuddyHeap);
  m_pBuddyHeap = nullptr;
  m_Renderer.Release();
  if (m_bHeapB) m_HeapB.Detach();
  if (m_bHeapA) m_HeapA.Detach();
  m_bHeapA = m_bHeapB = false;
}

void CEffectSystem::Destroy() {
  Teardown();
  // The flag and the allocator are copied out because the members end with the destructor. The
  // lock is released last, after the block has been returned.
  const bool bLockHeld = m_bLockHeld;
  IMemoryAllocator* pAllocator = m_pAllocator;
  this->~CEffectSystem();
  pAllocator->Free(this);
  if (bLockHeld) ReleaseEffectLock();
}

CDX9EffectDisplayList* CEffectSystem::CreateDisplayList(uint32_t dwEntries, uint32_t dwSlots, IEffectShader* pShader,
                                                        IMemoryAllocator* pAllocator, uint32_t dwVertexCount) {
  // Without an explicit allocator the list comes from heap B if there is one. Such a list must be
  // released before the system is destroyed, because the heap's region is part of the system's
  // block.
  if (pAllocator == nullptr) pAllocator = m_bHeapB ? &m_HeapB : m_pAllocator;
  // The default is four vertices per entry, so 1000 entries get 4000. Above 0x3FFFFFFF entries the
  // product would not fit in 32 bits, and the count stays 0.
  if (dwVertexCount == 0) dwVertexCount = dwEntries > 0xFFFFFFFFu / 4 ? 0 : 4 * dwEntries;
  return CDX9EffectDisplayList::Create(m_dwBucketCount, m_Renderer.GetDevice(), dwEntries, dwVertexCount, dwSlots,
                                       pShader, pAllocator);
}

CDX9EffectDisplayList* CEffectSystem::BeginFrame(uint32_t dwPasses, CDX9EffectDisplayList* pList,
                                                 const S_CAMERA* pCamera, const S_EFFECT_FOG_BLOCK* pFog,
                                                 const S_SCENE_LIGHT_SET* pLights) {
  // The list itself is returned as the success value; null stands for both missing arguments and a
  // list that could not begin.
  if (pList == nullptr || pCamera == nullptr) return nullptr;
  return pList->BeginFrame(dwPasses, pCamera, pFog, pLights) ? pList : nullptr;
}

bool CEffectSystem::BeginFrameAndKeep(CDX9EffectDisplayList* pList, const S_CAMERA* pCamera,
                                      const S_EFFECT_FOG_BLOCK* pFog, const S_SCENE_LIGHT_SET* pLights) {
  // The list is begun before the swap, so a failure leaves the previously kept list in place.
  if (BeginFrame(1, pList, pCamera, pFog, pLights) == nullptr) return false;
  ReleaseCurrentList();
  CDX9System::AddRefResource(pList);
  m_pCurrentList = pList;
  return true;
}

// Drops the system's one reference; with no list kept this does nothing.
void CEffectSystem::ReleaseCurrentList() {
  if (m_pCurrentList != nullptr) CDX9System::ReleaseResource(m_pCurrentList);
  m_pCurrentList = nullptr;
}

bool CEffectSystem::DrawDisplayList(CDX9EffectDisplayList* pList, const S_SCENE_LIGHT_SET* pLights, uint32_t dwExtra) {
  return pList != nullptr && pList->Draw(&m_Renderer, pLights, dwExtra);
}

// --- ISceneEffectServices ---

// A container's effects are particle effects, stepped in two halves; an effect of
// another class (none is registered by the engine) runs its whole update on the worker.
void CEffectSystem::AdvanceParticleEffect(CParticleEffect* pEffect, float fTimeStep) {
  // The cast yields null for a null effect as well as for another class. Another class is skipped
  // here because the worker runs its complete update, and stepping it here too would advance it
  // twice.
  if (auto* p = dynamic_cast<CParticleEffect*>(AsEffect(pEffect))) p->StepPosted(fTimeStep);
}

void CEffectSystem::UpdateParticleEffect(CParticleEffect* pEffect, float fTimeStep) {
  CEffect* pBase = AsEffect(pEffect);
  // Null has to be caught before the cast: a failed cast leads to the plain Update call, which
  // would then go through a null pointer.
  if (pBase == nullptr) return;
  if (auto* p = dynamic_cast<CParticleEffect*>(pBase))
    p->StepWorker(fTimeStep);
  else
    pBase->Update(fTimeStep);
}

void CEffectSystem::SubmitUnits(CParticleEffect* pEffect, IEffectEngine* pRegister, const CEffectCamera* pCamera) {
  // Submit is called through the base class, so the effect's actual class does not matter here.
  if (CEffect* pBase = AsEffect(pEffect)) pBase->Submit(pRegister, pCamera);
}

// The texture set travels through the scene interface as a plain integer, and AddEffect turns it
// back into the pointer. The value carries no reference, so the object must keep the set alive
// meanwhile.
uintptr_t CEffectSystem::GetRegistrationValue(const CEffectObject* pObject) {
  return reinterpret_cast<uintptr_t>(pObject->GetTextureSet());
}

CEffectObject* CEffectSystem::GetNextObject(const CEffectObject* pObject) { return pObject->GetNext(); }

uint32_t CEffectSystem::GetContainerCount(const CEffectObject* pObject) { return pObject->GetContainerCount(); }

CEffectContainer* CEffectSystem::GetContainer(CEffectObject* pObject, uint32_t nIndex) {
  return pObject->GetContainer(nIndex);
}

S_EFFECT_CONTAINER_TIMING* CEffectSystem::GetContainerTiming(CEffectContainer* pContainer) {
  return pContainer->GetTiming();
}

// Only the lowest bit of the active word decides; a value of 2 counts as disabled.
bool CEffectSystem::IsContainerEnabled(const CEffectContainer* pContainer) { return (pContainer->GetActive() & 1) != 0; }

uint32_t CEffectSystem::GetUnitCount(const CEffectContainer* pContainer) {
  return static_cast<uint32_t>(pContainer->GetEffectCount());
}

CParticleEffect* CEffectSystem::GetUnitEffect(CEffectContainer* pContainer, uint32_t nIndex) {
  // The pointer is only relabelled, whatever class the effect has. It is meant to come back
  // through AsEffect and must not be used directly as a particle effect.
  return reinterpret_cast<CParticleEffect*>(pContainer->GetEffect(static_cast<int32_t>(nIndex)));
}

void CEffectSystem::SubmitEffects(CEffectContainer* pContainer, IEffectEngine* pRegister,
                                  const CEffectCamera* pCamera) {
  pContainer->SubmitEffects(pRegister, pCamera);
}

namespace {

// The frame's engine of a placement batch: files into the list with the texture set
// of the placement being submitted.
class CPlacementListEngine final : public IEffectEngine {
 public:
  CPlacementListEngine(CDX9EffectDisplayList* pList, const S_EFFECT_PLACEMENT_BATCH* pBatch)
      : m_pList(pList), m_pBatch(pBatch) {}
  // The texture set is read from the batch at each call, because it changes from one placement to
  // the next while this engine stays the same. The extra value is ignored in its favour.
  void AddEffect(void* pItem, float fDepth, uint32_t) override {
    m_pList->AddEffect(pItem, fDepth, m_pBatch->pCurrentTextures);
  }
  void AddEffects(void* const* ppItems, const float* pfDepths, uint32_t dwCount) override {
    m_pList->AddEffects(ppItems, pfDepths, dwCount, m_pBatch->pCurrentTextures);
  }

 private:
  CDX9EffectDisplayList* m_pList;
  const S_EFFECT_PLACEMENT_BATCH* m_pBatch;
};

}  // namespace

void CEffectSystem::SubmitWithCamera(S_EFFECT_PLACEMENT_BATCH* pBatch, CDX9EffectDisplayList* pList,
                                     const CEffectCamera* pCamera) {
  if (pBatch == nullptr || pList == nullptr) return;
  // The engine can live on the stack because the batch clears its pointer to it before the
  // submission returns.
  CPlacementListEngine engine(pList, pBatch);
  EffectPlacementBatchSubmit(pBatch, &engine, pCamera);
}

const CEffectCamera* CEffectSystem::GetListCamera(CDX9EffectDisplayList* pList) { return pList->GetCamera(); }

void CEffectSystem::AddEffect(CDX9EffectDisplayList* pList, void* pItem, float fDepth, uintptr_t dwValue) {
  // Reverses the conversion of GetRegistrationValue, so dwValue must be a value from there or
  // zero.
  pList->AddEffect(pItem, fDepth, reinterpret_cast<CDX9TexContext*>(dwValue));
}

void CEffectSystem::EndRegistration(CDX9EffectDisplayList* pList) { pList->EndRegistration(&m_Renderer); }

}  // namespace zeb2
