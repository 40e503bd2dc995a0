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
// Bookkeeping of all buffers (reservations, holders, allocators) runs under one lock,
// since handles on one buffer are made and dropped by different threads. A buffer's
// block is replaced by a larger one only by its sole holder or on the thread that
// pushes on it, so no block is freed while another thread is working in it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/render/math_helpers.h"
#include "engine/scene/model_object.h"

namespace zeb2 {

class IMemoryAllocator;
class IModelAttachment;
class CClothBaseObject;
class CClothObject;
class CPonytailObject;

// --- work buffer --------------------------------------------------------------------

struct S_CLOTH_WORK_BUFFER {
  IMemoryAllocator* pAllocator = nullptr;
  uint8_t* pBlock = nullptr;  // 16-byte aligned
  uint8_t* pTop = nullptr;    // next free byte of the stack
  uint32_t dwCapacity = 0;    // bytes of the block
  int32_t nHolders = 0;       // handles (and workers) holding the buffer
};

// A set's (and its objects') view of the buffer it works in.
struct S_CLOTH_WORK_HANDLE {
  IMemoryAllocator* pAllocator = nullptr;  // frees the set, its objects and their grown tables
  S_CLOTH_WORK_BUFFER* pBuffer = nullptr;  // holds one holder count on it
  uint32_t dwUsers = 0;                    // objects that acquired scratch through it
  uint32_t dwRequired = 0;                 // largest scratch size acquired through it
};

// Smallest block a reservation allocates.
constexpr uint32_t kClothWorkBufferMinimum = 65536;

// Bytes a push of nBytes takes from the stack: rounded up to 16 with room for the
// 4-byte link to the previous top at its end.
constexpr uint32_t ClothWorkBlockSize(uint32_t nBytes) { return (nBytes + 19u) & ~15u; }

// The program's buffer, built on first use; raises its holder count.
S_CLOTH_WORK_BUFFER* GetSharedWorkBuffer();
// Makes sure the buffer's block holds at least dwSize bytes: no block yet gives a block
// of max(dwSize, 64 KiB); a smaller block is freed and exactly dwSize allocated. The
// stack is empty afterwards when the block changed. True when a large enough block
// exists; false without an allocator, on allocation failure, or when blocks are pushed
// on the buffer (its block is then never replaced).
bool ReserveWorkBuffer(S_CLOTH_WORK_BUFFER* pBuffer, uint32_t dwSize);
// Reserves dwSize on the handle's buffer and counts one more user of the handle.
bool AcquireWorkBuffer(S_CLOTH_WORK_HANDLE* pHandle, uint32_t dwSize);
// One user fewer (a destroyed cloth object).
void ReleaseWorkBufferUse(S_CLOTH_WORK_HANDLE* pHandle);
// Drops the handle's hold on its buffer; the last holder frees the buffer's block.
void ReleaseWorkBufferHold(S_CLOTH_WORK_HANDLE* pHandle);
// The handle keeps the allocator; the buffer takes it when it has none (a buffer that
// has a block under another allocator moves it to this one).
void SetWorkBufferAllocator(S_CLOTH_WORK_HANDLE* pHandle, IMemoryAllocator* pAllocator);
// Points the handle at another buffer (null: the shared one). The new buffer gets a
// holder and, when it has none, the old buffer's allocator; when the handle has users
// it is reserved to the handle's largest scratch size (a block that others hold is
// only ever allocated, never replaced); then the old buffer loses the handle's hold.
void AssignWorkBuffer(S_CLOTH_WORK_HANDLE* pHandle, S_CLOTH_WORK_BUFFER* pBuffer);
// Holder bookkeeping of a buffer that is not reached through a handle (a worker's own).
void HoldWorkBuffer(S_CLOTH_WORK_BUFFER* pBuffer);
void ReleaseWorkBuffer(S_CLOTH_WORK_BUFFER* pBuffer);

// Pushes a block of nBytes (16-byte aligned) on the handle's buffer; null when it does
// not fit, and the stack is then unchanged.
void* PushWorkBlock(S_CLOTH_WORK_HANDLE* pHandle, uint32_t nBytes);
// Pops the most recent block.
void PopWorkBlock(S_CLOTH_WORK_HANDLE* pHandle);
// Bytes in use on the handle's buffer's stack.
uint32_t GetWorkBufferDepth(const S_CLOTH_WORK_HANDLE* pHandle);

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

  S_CLOTH_WORK_HANDLE* GetWorkHandle() { return &m_Handle; }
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

  S_CLOTH_WORK_HANDLE m_Handle;
  uint32_t m_dwSheetCount = 0;
  uint32_t m_dwChainCount = 0;
  CClothObject** m_ppSheets = nullptr;  // inside the set's block, a multiple of four entries
  CPonytailObject** m_ppChains = nullptr;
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
};

}  // namespace zeb2
