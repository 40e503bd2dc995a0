// What the scene engine's effect worker channel uses of the effect engine.
//
// The channel moves the per-frame update and registration of effects onto a worker
// thread. It does so through the registration interface that effects register their
// primitives with (IEffectEngine) and through the operations below on particle
// effects, effect objects, their containers and display lists. The effect system
// implements those operations: it derives from ISceneEffectServices, so the channel
// holds a counted reference on it like on any engine object.
//
// The effect engine's own types are opaque here; only the timing record of a
// container has a fixed layout, the four words stored in its file entry.
#pragma once

#include <cstdint>

#include "engine/system/resource.h"

namespace zeb2 {

class CParticleEffect;        // a particle effect: units driving particle pools
class CEffectObject;          // one playing instance of an effect definition
class CEffectContainer;       // a placed group of effects inside an effect object
class CDX9EffectDisplayList;  // a view's depth-bucketed list of effect primitives
class CEffectCamera;          // the camera block effects are registered against
struct S_EFFECT_PLACEMENT_BATCH;  // one effect object drawn at many placements

// The registration interface: anything that effects can register primitives with.
class IEffectEngine {
 public:
  virtual ~IEffectEngine() = default;
  // Files one primitive at a depth. dwExtra is ignored by every implementation.
  virtual void AddEffect(void* pItem, float fDepth, uint32_t dwExtra) = 0;
  // Files dwCount primitives in order, as that many AddEffect calls would. A list that
  // locks for each registration overrides it to lock once for the batch.
  virtual void AddEffects(void* const* ppItems, const float* pfDepths, uint32_t dwCount) {
    for (uint32_t i = 0; i < dwCount; ++i) AddEffect(ppItems[i], pfDepths[i], 0);
  }

 protected:
  IEffectEngine() = default;
  IEffectEngine(const IEffectEngine&) = default;
  IEffectEngine& operator=(const IEffectEngine&) = default;
};

// A container's timing words, as its file entry stores them.
struct S_EFFECT_CONTAINER_TIMING {
  float fTime;       // seconds since the container was started or rewound
  float fStartTime;  // the container starts playing once its time reaches this
  float fDuration;   // negative: none
  uint32_t dwFlags;  // kContainerActive | kContainerStarted
};
static_assert(sizeof(S_EFFECT_CONTAINER_TIMING) == 16);

class ISceneEffectServices : public CResource {
 public:
  // Bits of S_EFFECT_CONTAINER_TIMING::dwFlags.
  static constexpr uint32_t kContainerActive = 0x1;   // time passes
  static constexpr uint32_t kContainerStarted = 0x2;  // playing

  // --- particle effects ---
  // Advances one particle effect on the thread that posts it, before it is queued.
  virtual void AdvanceParticleEffect(CParticleEffect* pEffect, float fTimeStep) = 0;
  // Advances every unit of the particle effect; runs on the worker.
  virtual void UpdateParticleEffect(CParticleEffect* pEffect, float fTimeStep) = 0;
  // Registers each unit of the effect through pRegister.
  virtual void SubmitUnits(CParticleEffect* pEffect, IEffectEngine* pRegister,
                           const CEffectCamera* pCamera) = 0;

  // --- effect objects ---
  // The value handed to the display list with every primitive the object registers.
  virtual uintptr_t GetRegistrationValue(const CEffectObject* pObject) = 0;
  // The next object of the list the object's owner keeps it in; null at the end.
  virtual CEffectObject* GetNextObject(const CEffectObject* pObject) = 0;
  virtual uint32_t GetContainerCount(const CEffectObject* pObject) = 0;
  virtual CEffectContainer* GetContainer(CEffectObject* pObject, uint32_t nIndex) = 0;

  // --- containers ---
  virtual S_EFFECT_CONTAINER_TIMING* GetContainerTiming(CEffectContainer* pContainer) = 0;
  // Bit 0 of the container's enable word: whether it is drawn.
  virtual bool IsContainerEnabled(const CEffectContainer* pContainer) = 0;
  virtual uint32_t GetUnitCount(const CEffectContainer* pContainer) = 0;
  // The particle effect that the container's unit nIndex drives.
  virtual CParticleEffect* GetUnitEffect(CEffectContainer* pContainer, uint32_t nIndex) = 0;
  // When the container is started and enabled, registers every effect it holds.
  virtual void SubmitEffects(CEffectContainer* pContainer, IEffectEngine* pRegister,
                             const CEffectCamera* pCamera) = 0;
  // Registers a placement batch into the list: every visible placement's effects,
  // nearest first, with the list's camera moved into the placement's frame.
  virtual void SubmitWithCamera(S_EFFECT_PLACEMENT_BATCH* pBatch, CDX9EffectDisplayList* pList,
                                const CEffectCamera* pCamera) = 0;

  // --- display lists ---
  // The camera block inside the list, set from the frame's camera.
  virtual const CEffectCamera* GetListCamera(CDX9EffectDisplayList* pList) = 0;
  // Files a primitive into the list's depth buckets; any thread.
  virtual void AddEffect(CDX9EffectDisplayList* pList, void* pItem, float fDepth, uintptr_t dwValue) = 0;
  // Closes one registration pass of the list with this system's settings; any thread.
  virtual void EndRegistration(CDX9EffectDisplayList* pList) = 0;

 protected:
  ISceneEffectServices() = default;
};

}  // namespace zeb2
