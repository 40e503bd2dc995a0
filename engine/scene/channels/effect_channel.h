// The effect worker channel: moves the per-frame update and registration of effects
// off the main thread.
//
// The main thread writes frames of commands into the channel's command ring: a
// frame-start record naming the frame's display list (StartFrame), updates and
// submissions (PostUpdate, PostObject, or records pushed onto the ring directly), and
// a frame end (PostFrameEnd). One worker thread takes them off in order, advances
// particle effects, registers effect objects and containers into the frame's display
// list through the channel's register, and closes the list's registration pass.
//
// The channel and its ring are one block from the allocator given at creation. The
// worker sleeps on its thread's event; a frame is counted in the pending count and
// the event is signalled, both under the ring's lock, at most once per frame.
#pragma once

#include <cstdint>

#include "engine/scene/scene_effect_services.h"
#include "engine/system/memory_allocator.h"
#include "engine/system/resource.h"
#include "engine/scene/channels/command_ring.h"

namespace zeb2 {

class CDX9SimpleThread;

class CEffectChannel final : public CResource {
 public:
  struct S_PARAMETERS {
    uint32_t dwCommandCapacity;  // ring slots, at least 1
    int32_t nPriorityIndex;      // engine thread priority index 0..6; 3 is normal
    uint32_t dwProcessorHint;    // unused: engine threads are not bound to a processor
  };

  // Registration kinds of a submit command.
  enum : uint16_t {
    kKindParticleEffect = 0,  // a particle effect's units, with the command's value
    kKindEffectObject = 1,    // every container of an effect object
    kKindObjectList = 2,      // every container of every object of a linked list
    kKindPlacementBatch = 3,  // a placement batch, with the list's camera
    kKindPrimitive = 4,       // one primitive, the time step as its depth
  };

  static constexpr uint32_t kWorkerStackSize = 16384;

  // Null without an allocator, effect system or parameters, for a capacity of 0, when
  // the allocation fails, or when the worker thread cannot be made. One reference, for
  // the owner's thread: it drops it with Release. (Not through the engine system's
  // ReleaseResource: joining the worker under the resource lock would wait for good,
  // since an ending engine thread takes that lock.)
  static CEffectChannel* Create(IMemoryAllocator* pAllocator, ISceneEffectServices* pEffectSystem,
                                const S_PARAMETERS* pParameters);

  // Stops the worker (it finishes what the ring holds; a frame left open is closed),
  // joins it and returns the block to the allocator.
  void Destroy() override;

  // Opens a frame: marks the worker woken for it, pushes the frame-start record with
  // the display list (null for a pass that only updates) and wakes the worker.
  void StartFrame(CDX9EffectDisplayList* pList);
  // Wakes the worker for the frame being written, unless it was already woken for it.
  void WakeWorker();
  // Queues the registration of every container of the object.
  void PostObject(CEffectObject* pObject);
  // Steps the timing of the object's active containers here, advances the particle
  // effects of their started ones and queues their update (and, for enabled
  // containers, registration by the caller's flags) on the worker.
  void PostUpdate(CEffectObject* pObject, float fTimeStep, uint16_t wFlags);
  // Ends the frame being written; the next frame has to wake the worker again.
  void PostFrameEnd();
  // Between frames: waits until the worker has finished every frame counted for it
  // (at once when none is, or once the worker has ended).
  void WaitForFrames();

  // The command ring, for owners that push their own records.
  CCommandRing* GetRing() { return m_pRing; }
  // Whether the worker has been woken for the frame being written.
  bool IsWoken() const { return m_bWoken; }
  // Frames counted for the worker and not yet finished by it.
  int32_t GetPendingCount();
  IEffectEngine* GetRegister() { return &m_Register; }

  // Test hook: run on the worker once it has served a frame's commands and before it
  // closes the frame's display list (null for a pass that only updates), so a test can
  // hold the worker in the middle of a frame. Set it between frames (none pending).
  using PFN_FRAME_SERVED_HOOK = void (*)(void* pUserValue, CDX9EffectDisplayList* pList);
  void SetFrameServedHook(PFN_FRAME_SERVED_HOOK pfnHook, void* pUserValue) {
    m_pfnFrameServedHook = pfnHook;
    m_pFrameServedHookValue = pUserValue;
  }

 private:
  // The channel's IEffectEngine: registers into the display list of the frame the
  // worker serves, with the current registration value.
  class CEffectRegister final : public IEffectEngine {
   public:
    explicit CEffectRegister(CEffectChannel* pChannel) : m_pChannel(pChannel) {}
    void AddEffect(void* pItem, float fDepth, uint32_t dwExtra) override;

   private:
    CEffectChannel* m_pChannel;
  };

  CEffectChannel(IMemoryAllocator* pAllocator, ISceneEffectServices* pEffectSystem, CCommandRing* pRing);
  ~CEffectChannel() override = default;

  static uint32_t WorkerEntry(CDX9SimpleThread* pThread, void* pUserValue);
  static void OnRingFull(void* pUserValue);
  void RunWorker(plat::HANDLE hWake);
  // Serves one frame from its first record to its end record. False when the ring was
  // closed before the frame ended (the frame's list is still closed).
  bool ServeFrame();
  void Submit(const CCommandRing::Record& command, CDX9EffectDisplayList* pList, const CEffectCamera* pCamera);
  void PostCommand(void* pObject, uintptr_t dwValue, float fTimeStep, uint16_t wFlags, uint16_t wKind);

  CEffectRegister m_Register;
  IMemoryAllocator* m_pAllocator;
  ISceneEffectServices* m_pEffectSystem;  // counted
  CCommandRing* m_pRing;                   // right behind the channel; its closed state is the exit flag
  CDX9SimpleThread* m_pThread = nullptr;
  // Frames counted for the worker; changed under the ring's lock.
  int32_t m_nPending = 0;
  // Manual reset, set while no frame is counted; changed under the ring's lock.
  plat::HANDLE m_hIdle = nullptr;
  // Worker only: the display list of the frame it serves and the registration value.
  CDX9EffectDisplayList* m_pCurrentList = nullptr;
  uintptr_t m_dwCurrentValue = 0;
  // Main thread only: the worker has been woken for the frame being written. Set at
  // creation, so nothing wakes the worker before the owner's first frame start.
  bool m_bWoken = true;
  PFN_FRAME_SERVED_HOOK m_pfnFrameServedHook = nullptr;
  void* m_pFrameServedHookValue = nullptr;
};

}  // namespace zeb2
