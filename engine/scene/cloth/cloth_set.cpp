/*
 * Counts the holders of the cloth work buffers, builds and drives one model object's cloth, and
 * ties that cloth to the model object's resources. Create places the set and its pointer arrays in
 * one block, takes a hold on the shared buffer and passes the set's handle to each sheet and chain
 * it makes. After that a frame runs through FlipFrame and PushInputAll, then StepAll with the same
 * node set. The holder counts and allocators of the buffers are shared between threads, so the
 * functions here change them under one lock.
 */
#include "engine/scene/cloth/cloth_set.h"
#include "engine/system/math_values.h"

#include <algorithm>
#include <new>

#include "engine/system/memory_allocator.h"
#include "engine/scene/cloth/cloth_ponytail.h"
#include "engine/scene/cloth/cloth_sheet.h"
#include "engine/scene/model/model_data.h"
#include "platform/os.h"

namespace zeb2 {

namespace {

// One lock for the bookkeeping of every buffer. Never deleted: buffers may be released
// by objects that outlive ordinary statics.
plat::CRITICAL_SECTION* BufferLock() {
  // The language runs this initializer once even when two threads arrive together, so no caller
  // gets a section that is not yet initialized.
  static plat::CRITICAL_SECTION* s_pLock = [] {
    auto* pLock = new plat::CRITICAL_SECTION;
    plat::InitializeCriticalSection(pLock);
    return pLock;
  }();
  return s_pLock;
}

// The program's buffer. Its block belongs to the engine heap and goes with its last
// holder; nothing frees it at exit, when that heap may already be gone.
S_CLOTH_WORK_BUFFER& SharedBuffer() {
  static S_CLOTH_WORK_BUFFER s_Buffer;
  return s_Buffer;
}

// Under the lock.
void ReleaseLocked(S_CLOTH_WORK_BUFFER* pBuffer) {
  // A surplus release stops here, so the count cannot go below zero.
  if (!pBuffer || pBuffer->nHolders <= 0) return;
  if (plat::InterlockedDecrement(&pBuffer->nHolders) != 0) return;
  if (pBuffer->pBlock && pBuffer->pAllocator) pBuffer->pAllocator->Free(pBuffer->pBlock);
  pBuffer->pBlock = pBuffer->pTop = nullptr;
  // With the allocator cleared, the emptied buffer can take a new one from its next holder.
  pBuffer->pAllocator = nullptr;
}

}  // namespace

CWorkBufferBookkeepingLock::CWorkBufferBookkeepingLock() { plat::EnterCriticalSection(BufferLock()); }
CWorkBufferBookkeepingLock::~CWorkBufferBookkeepingLock() { plat::LeaveCriticalSection(BufferLock()); }

S_CLOTH_WORK_BUFFER* GetSharedWorkBuffer() {
  CWorkBufferBookkeepingLock guard;
  S_CLOTH_WORK_BUFFER* pBuffer = &SharedBuffer();
  plat::InterlockedIncrement(&pBuffer->nHolders);
  return pBuffer;
}

void ReleaseWorkBufferHold(S_CLOTH_WORK_BUFFER_HANDLE* pHandle) {
  if (!pHandle) return;
  CWorkBufferBookkeepingLock guard;
  ReleaseLocked(pHandle->pBuffer);
  // Clearing the pointer makes a second call harmless: ReleaseLocked returns on null.
  pHandle->pBuffer = nullptr;
}

void SetWorkBufferAllocator(S_CLOTH_WORK_BUFFER_HANDLE* pHandle, IMemoryAllocator* pAllocator) {
  if (!pHandle) return;
  CWorkBufferBookkeepingLock guard;
  pHandle->pAllocator = pAllocator;
  // An allocator already in place stays, because ReleaseLocked frees the block through it;
  // swapping it could return a block to an allocator that did not supply it.
  if (pHandle->pBuffer && !pHandle->pBuffer->pAllocator) pHandle->pBuffer->pAllocator = pAllocator;
}

void AssignWorkBuffer(S_CLOTH_WORK_BUFFER_HANDLE* pHandle, S_CLOTH_WORK_BUFFER* pBuffer) {
  if (!pHandle) return;
  S_CLOTH_WORK_BUFFER* pShared = &SharedBuffer();
  if (!pBuffer) pBuffer = pShared;
  CWorkBufferBookkeepingLock guard;
  S_CLOTH_WORK_BUFFER* pOld = pHandle->pBuffer;
  // The new hold is taken before the old one is dropped. When both are the same buffer, a count of
  // 1 goes to 2 and back to 1, so its block survives.
  plat::InterlockedIncrement(&pBuffer->nHolders);
  if (!pBuffer->pAllocator) pBuffer->pAllocator = pOld && pOld->pAllocator ? pOld->pAllocator : pHandle->pAllocator;
  if (pHandle->dwUsers > 0 && pBuffer != pShared && pOld) ReserveWorkBuffer(pBuffer, pOld->dwCapacity);
  pHandle->pBuffer = pBuffer;
  ReleaseLocked(pOld);
}

void HoldWorkBuffer(S_CLOTH_WORK_BUFFER* pBuffer) {
  if (!pBuffer) return;
  CWorkBufferBookkeepingLock guard;
  plat::InterlockedIncrement(&pBuffer->nHolders);
}

void ReleaseWorkBuffer(S_CLOTH_WORK_BUFFER* pBuffer) {
  CWorkBufferBookkeepingLock guard;
  ReleaseLocked(pBuffer);
}

}  // namespace zeb2

// --- cloth set ----------------------------------------------------------------------

namespace zeb2 {

namespace {

// Rounds up to a multiple of four: 0 stays 0, 5 becomes 8, 8 stays 8.
constexpr size_t RoundUp4(size_t n) { return (n + 3) & ~size_t{3}; }

// Whether some part of kind-0 group g names sheet i.
bool GroupShowsSheet(const S_MODEL_MESH_GROUP* pGroup, uint32_t dwSheet) {
  if (pGroup == nullptr || pGroup->pEntries == nullptr) return false;
  // Summed in 64 bits, so two large 32-bit counts cannot wrap and cut the search short.
  const uint64_t nEntries = uint64_t{pGroup->dwACount} + pGroup->dwBCount;
  for (uint64_t e = 0; e < nEntries; ++e) {
    const S_MODEL_LAYER_ENTRY& entry = pGroup->pEntries[e];
    if (entry.dwPartKind == kClothPartKindSheet && entry.dwSheet == dwSheet) return true;
  }
  return false;
}

}  // namespace

CClothSet* CClothSet::Create(S_MODEL_OBJECT* pModelObject, IModelAttachment* pNodeSource, IMemoryAllocator* pAllocator,
                             uint32_t dwExtraCollisionCapacity, bool bThreaded) {
  if (pModelObject == nullptr || pModelObject->pModelData == nullptr || pAllocator == nullptr) return nullptr;
  CModelData* pData = pModelObject->pModelData;
  const S_CLOTH_TABLES& tables = pData->m_Cloth;
  const uint32_t dwSheets = tables.pSheets != nullptr ? tables.dwSheetCount : 0;
  const uint32_t dwChains = tables.pChains != nullptr ? tables.dwChainCount : 0;
  if (dwSheets == 0 && dwChains == 0) return nullptr;

  const size_t nSheetSlots = RoundUp4(dwSheets);
  const size_t nChainSlots = RoundUp4(dwChains);
  // Layout: set, sheet pointers, chain pointers, part masks. Five sheets and one chain give 8 + 4
  // pointer slots and 8 masks. The pointers come before the 4-byte masks, so they stay aligned.
  const size_t nBlock = Align16(sizeof(CClothSet)) + (nSheetSlots + nChainSlots) * sizeof(void*) +
                        nSheetSlots * sizeof(uint32_t);
  void* pMemory = pAllocator->CallocAligned(nBlock, 16);
  if (pMemory == nullptr) return nullptr;
  CClothSet* pSet = new (pMemory) CClothSet();
  uint8_t* pArrays = static_cast<uint8_t*>(pMemory) + Align16(sizeof(CClothSet));
  pSet->m_ppSheets = reinterpret_cast<CClothObject**>(pArrays);
  pSet->m_ppChains = reinterpret_cast<CPonytailObject**>(pArrays + nSheetSlots * sizeof(void*));
  pSet->m_pdwSheetPartMasks = reinterpret_cast<uint32_t*>(pArrays + (nSheetSlots + nChainSlots) * sizeof(void*));
  pSet->m_pModelObject = pModelObject;
  // The buffer must be in the handle before the next call, which offers the allocator to the
  // buffer as well as to the handle.
  pSet->m_Handle.pBuffer = GetSharedWorkBuffer();
  SetWorkBufferAllocator(&pSet->m_Handle, pAllocator);

  CModelData* pParentData = pModelObject->pParent != nullptr ? pModelObject->pParent->pModelData : nullptr;
  // The objects reserve the shared buffer as they are built; a worker reading its
  // capacity meanwhile waits for the lock.
  CWorkBufferBookkeepingLock guard;
  for (uint32_t i = 0; i < dwSheets; ++i) {
    pSet->m_ppSheets[i] = CClothObject::Create(&pSet->m_Handle, &tables.pSheets[i], pData, pNodeSource, pParentData,
                                               dwExtraCollisionCapacity, bThreaded);
    // Counted even when creation returned null, so entry i keeps matching record i of the chunk
    // and its part mask.
    ++pSet->m_dwSheetCount;
    uint32_t dwMask = 0;
    const uint32_t dwNodeSets = pData->GetNodeSetCount();
    // The mask has 32 bits, so later node sets get none. With three node sets and a sheet shown
    // only in group 1, bits 0 and 2 are set and the mask is 5.
    for (uint32_t g = 0; g < dwNodeSets && g < 32; ++g) {
      if (!GroupShowsSheet(pData->GetGroup(g), i)) dwMask |= 1u << g;
    }
    pSet->m_pdwSheetPartMasks[i] = dwMask;
  }
  for (uint32_t i = 0; i < dwChains; ++i) {
    pSet->m_ppChains[i] = CPonytailObject::Create(&pSet->m_Handle, &tables.pChains[i], pData, pNodeSource,
                                                  pParentData, dwExtraCollisionCapacity, bThreaded);
    ++pSet->m_dwChainCount;
  }
  return pSet;
}

void CClothSet::Destroy() {
  // The objects were built on m_Handle, so they go while it still holds its buffer.
  ReleaseAll();
  ReleaseWorkBufferHold(&m_Handle);
  // Copied out first, since the handle is a member and ends with the destructor call.
  IMemoryAllocator* pAllocator = m_Handle.pAllocator;
  this->~CClothSet();
  if (pAllocator != nullptr) pAllocator->Free(this);
}

// The counts stay as they are; the null entries make later loops, or a second call, pass over
// them.
void CClothSet::ReleaseAll() {
  for (uint32_t i = m_dwSheetCount; i-- > 0;) {
    if (m_ppSheets[i] != nullptr) m_ppSheets[i]->Release();
    m_ppSheets[i] = nullptr;
  }
  for (uint32_t i = m_dwChainCount; i-- > 0;) {
    if (m_ppChains[i] != nullptr) m_ppChains[i]->Release();
    m_ppChains[i] = nullptr;
  }
}

template <class F>
void CClothSet::ForEachObject(F&& f) {
  for (uint32_t i = 0; i < m_dwSheetCount; ++i) {
    if (m_ppSheets[i] != nullptr) f(static_cast<CClothBaseObject*>(m_ppSheets[i]));
  }
  for (uint32_t i = 0; i < m_dwChainCount; ++i) {
    if (m_ppChains[i] != nullptr) f(static_cast<CClothBaseObject*>(m_ppChains[i]));
  }
}

void CClothSet::BindModel() {
  CModelData* pParentData =
      m_pModelObject != nullptr && m_pModelObject->pParent != nullptr ? m_pModelObject->pParent->pModelData : nullptr;
  ForEachObject([&](CClothBaseObject* p) { p->SetParentModelData(pParentData); });
}

void CClothSet::UnbindModel() {
  ForEachObject([](CClothBaseObject* p) { p->SetParentModelData(nullptr); });
}

void CClothSet::FlipFrame(uint32_t dwValue) {
  // Sheets only: a chain's result goes into the model's node matrices.
  for (uint32_t i = 0; i < m_dwSheetCount; ++i) {
    if (m_ppSheets[i] != nullptr) m_ppSheets[i]->FlipFrame(dwValue);
  }
}

void CClothSet::SetWind(const S_VECTOR4& vWind) {
  // The caller's w is dropped, so the objects receive a pure direction.
  const S_VECTOR4 v = {vWind.x, vWind.y, vWind.z, 0.0f};
  ForEachObject([&](CClothBaseObject* p) { p->SetWind(v); });
}

void CClothSet::RequestReset() {
  ForEachObject([](CClothBaseObject* p) { p->RequestReset(); });
}

void CClothSet::SetLimitCheck(bool bOn) {
  ForEachObject([&](CClothBaseObject* p) { p->SetLimitCheck(bOn); });
}

bool CClothSet::IsExcluded(const CClothBaseObject* pObject, uint32_t dwPartMask, uint32_t dwNodeSet) const {
  // A set bit in either mask excludes the object. Part mask 5 bars node sets 0 and 2; node set 33
  // wraps to bit 1 and is treated like node set 1.
  return ((pObject->GetGroupMask() | dwPartMask) & (1u << (dwNodeSet & 31u))) != 0;
}

void CClothSet::PushInputAll(uint32_t dwNodeSet) {
  if (m_pModelObject == nullptr) return;
  for (uint32_t i = 0; i < m_dwSheetCount; ++i) {
    CClothObject* p = m_ppSheets[i];
    // The same test as in StepAll, so with equal node set and masks an object gets input exactly
    // when it is stepped.
    if (p != nullptr && !IsExcluded(p, m_pdwSheetPartMasks[i], dwNodeSet)) p->PushInput(*m_pModelObject);
  }
  for (uint32_t i = 0; i < m_dwChainCount; ++i) {
    CPonytailObject* p = m_ppChains[i];
    if (p != nullptr && !IsExcluded(p, 0, dwNodeSet)) p->PushInput(*m_pModelObject);
  }
}

void CClothSet::StepAll(uint32_t dwNodeSet, float fTimeStep) {
  for (uint32_t i = 0; i < m_dwSheetCount; ++i) {
    CClothObject* p = m_ppSheets[i];
    // A sheet is handed its acquired input here, while a chain's Step fetches its own.
    if (p != nullptr && !IsExcluded(p, m_pdwSheetPartMasks[i], dwNodeSet)) p->Step(fTimeStep, p->AcquireInput());
  }
  for (uint32_t i = 0; i < m_dwChainCount; ++i) {
    CPonytailObject* p = m_ppChains[i];
    if (p != nullptr && !IsExcluded(p, 0, dwNodeSet)) p->Step(fTimeStep);
  }
}

// --- cloth model object ----------------------------------------------------------------

CClothModelObject::~CClothModelObject() { DestroySet(); }

void CClothModelObject::DestroySet() {
  if (m_pClothSet != nullptr) m_pClothSet->Destroy();
  // Cleared so that the destructor does nothing more after ReleaseResources has already destroyed
  // the set.
  m_pClothSet = nullptr;
}

void CClothModelObject::ReleaseResources() {
  if (!m_bKeepSet) DestroySet();
  CModelObject::ReleaseResources();
}

void CClothModelObject::SetResources(IMemoryAllocator* pAllocator, CModelData* pData, CDX9TexContext* pTextureList,
                                     CResource* pResourceA, CModelExtraStreams* pExtraStreams,
                                     uint32_t dwExtraCollisionCapacity, bool bThreaded) {
  // Only the pointer is compared. On this path the allocator, extra streams, collision capacity
  // and threaded flag passed in are ignored.
  if (pData != nullptr && pData == pModelData) {
    // While this is set, a ReleaseResources call reached from the base class leaves the cloth set
    // alone.
    m_bKeepSet = true;
    CModelObject::SetResources(pData, pTextureList, pResourceA, nullptr);
    m_bKeepSet = false;
    return;
  }
  // The old set goes first because its objects were built from records inside the old model data.
  DestroySet();
  CModelObject::SetResources(pData, pTextureList, pResourceA, pExtraStreams);
  // Comes after the base call, since Create reads the model data through this object. With null
  // data the set stays null.
  if (pData != nullptr) m_pClothSet = CClothSet::Create(this, this, pAllocator, dwExtraCollisionCapacity, bThreaded);
}

}  // namespace zeb2
