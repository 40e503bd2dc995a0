// The cloth of one model object, and the scratch memory every cloth step works in.
//
// A model whose file carries a cloth chunk gets one cloth set: the sheets and ponytail
// chains built from the chunk for one model object, the model object they belong to,
// and a handle on the work buffer their steps push their temporary arrays on. The main
// thread flips the set and feeds its objects with input once a frame; a cloth worker
// steps it.
//
// The work buffer is a growable block used as a stack: a step pushes its arrays and pops
// them before it returns, so no step allocates. The program has one shared buffer, built
// on first use; each cloth worker has its own and points a set's handle at it while it
// steps that set. The shared buffer is pushed on only by the thread that steps sets
// made without the threaded flag (the main thread).
//
// Holders, allocators and re-pointing of all buffers run under one lock, since handles
// on one buffer are made and dropped by different threads. A buffer's block is replaced
// or freed only on the thread that pushes on it or by its last holder, so no block is
// freed while another thread is working in it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/system/math_helpers.h"
#include "engine/scene/cloth/cloth_object.h"
#include "engine/scene/model/model_object.h"

namespace zeb2 {

class CClothObject;
class CPonytailObject;

// --- work buffer --------------------------------------------------------------------
// The buffer, its handle, reserving, pushing and popping come with the base object
// (cloth_object.h); the program's shared buffer, holders and re-pointing are here.

// Smallest block a reservation allocates.
constexpr uint32_t kClothWorkBufferMinimum = 65536;

// The program's buffer, built on first use; raises its holder count.
S_CLOTH_WORK_BUFFER* GetSharedWorkBuffer();
// Drops the handle's hold on its buffer; the last holder frees the buffer's block (its
// capacity is remembered).
void ReleaseWorkBufferHold(S_CLOTH_WORK_BUFFER_HANDLE* pHandle);
// The handle keeps the allocator; the buffer takes it when it has none.
void SetWorkBufferAllocator(S_CLOTH_WORK_BUFFER_HANDLE* pHandle, IMemoryAllocator* pAllocator);
// Points the handle at another buffer (null: the shared one). The new buffer gets a
// holder and, when it has none, the old buffer's allocator; when the handle has users
// and the new buffer is not the shared one, it is reserved to the old buffer's
// capacity; then the old buffer loses the handle's hold. The shared buffer's block is
// never touched here: a worker calls this, and the shared block belongs to the main
// thread, which builds it when objects acquire it.
void AssignWorkBuffer(S_CLOTH_WORK_BUFFER_HANDLE* pHandle, S_CLOTH_WORK_BUFFER* pBuffer);
// Holder counting of a buffer not reached through a handle (a cloth worker's own).
void HoldWorkBuffer(S_CLOTH_WORK_BUFFER* pBuffer);
void ReleaseWorkBuffer(S_CLOTH_WORK_BUFFER* pBuffer);

// Holds the lock of the work-buffer bookkeeping for a scope: the main thread builds a
// set's objects (whose acquisitions reserve the shared buffer) under it, so a worker
// that reads the shared buffer's capacity never races with a reservation.
class CWorkBufferBookkeepingLock {
 public:
  CWorkBufferBookkeepingLock();
  ~CWorkBufferBookkeepingLock();
  CWorkBufferBookkeepingLock(const CWorkBufferBookkeepingLock&) = delete;
  CWorkBufferBookkeepingLock& operator=(const CWorkBufferBookkeepingLock&) = delete;
};

// --- cloth set ----------------------------------------------------------------------

class CClothSet {
 public:
  // The set and its objects for the model object's cloth chunk, from pAllocator; null
  // when the model data has no sheets and no chains, or no block is given. An object
  // whose creation failed leaves an empty entry that every operation skips.
  static CClothSet* Create(S_MODEL_OBJECT* pModelObject, IModelAttachment* pNodeSource, IMemoryAllocator* pAllocator,
                           uint32_t dwExtraCollisionCapacity, bool bThreaded);
  // Releases every object, the hold on the work buffer, and the set's block.
  void Destroy();

  // Releases every object (last to first, sheets then chains) and clears the entries.
  void ReleaseAll();
  // Points every object at the model object's parent's model data (none without one).
  void BindModel();
  void UnbindModel();

  // Main thread, before it queues the set's step: swaps every sheet's output arrays.
  void FlipFrame(uint32_t dwValue);
  // World-space air velocity of every object.
  void SetWind(const S_VECTOR4& vWind);
  void RequestReset();
  void SetLimitCheck(bool bOn);
  // Main thread: hands every object not excluded for node set dwNodeSet its input for
  // the next step.
  void PushInputAll(uint32_t dwNodeSet);

  // Cloth worker: steps every object not excluded for node set dwNodeSet (mod 32).
  void StepAll(uint32_t dwNodeSet, float fTimeStep);

  // Node sets sheet i is not stepped in because none of their parts shows it (bit g:
  // node set g); the sheet's own mask adds the sets that lack its nodes.
  uint32_t GetSheetPartMask(uint32_t i) const { return i < m_dwSheetCount ? m_pdwSheetPartMasks[i] : 0; }

  S_CLOTH_WORK_BUFFER_HANDLE* GetWorkHandle() { return &m_Handle; }
  IMemoryAllocator* GetAllocator() const { return m_Handle.pAllocator; }
  S_MODEL_OBJECT* GetModelObject() const { return m_pModelObject; }
  uint32_t GetSheetCount() const { return m_dwSheetCount; }
  uint32_t GetChainCount() const { return m_dwChainCount; }
  CClothObject* GetSheet(uint32_t i) const { return i < m_dwSheetCount ? m_ppSheets[i] : nullptr; }
  CPonytailObject* GetChain(uint32_t i) const { return i < m_dwChainCount ? m_ppChains[i] : nullptr; }

 private:
  CClothSet() = default;
  ~CClothSet() = default;
  template <class F>
  void ForEachObject(F&& f);
  bool IsExcluded(const CClothBaseObject* pObject, uint32_t dwPartMask, uint32_t dwNodeSet) const;

  S_CLOTH_WORK_BUFFER_HANDLE m_Handle;
  uint32_t m_dwSheetCount = 0;
  uint32_t m_dwChainCount = 0;
  CClothObject** m_ppSheets = nullptr;  // inside the set's block, a multiple of four entries
  CPonytailObject** m_ppChains = nullptr;
  uint32_t* m_pdwSheetPartMasks = nullptr;  // one per sheet entry, inside the block
  S_MODEL_OBJECT* m_pModelObject = nullptr;
};

// The game's model object with cloth: keeps one set for its model data.
class CClothModelObject : public CModelObject {
 public:
  CClothModelObject() = default;
  ~CClothModelObject() override;

  // The same model data again: the resources are set anew without the extra streams
  // and the set is kept. Other model data: the old set goes, the four resources are
  // set and a set is built for the new data.
  void SetResources(IMemoryAllocator* pAllocator, CModelData* pData, CDX9TexContext* pTextureList,
                    CResource* pResourceA, CModelExtraStreams* pExtraStreams, uint32_t dwExtraCollisionCapacity,
                    bool bThreaded);
  void ReleaseResources() override;

  CClothSet* GetClothSet() const { return m_pClothSet; }

 private:
  void DestroySet();

  CClothSet* m_pClothSet = nullptr;
  bool m_bKeepSet = false;  // while the same model data's resources are set again
};

}  // namespace zeb2
