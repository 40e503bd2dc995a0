/*
 * Builds, submits and tears down one playing effect that shares a single allocator block with its
 * containers. Create constructs every part before it loads any container, so a failed load can
 * leave through the same Destroy as a normal end. The list links live in the object with no head
 * pointer here, so an owner that keeps a head updates it itself.
 */
#include "engine/effect/effect_object.h"

#include <algorithm>
#include <new>

#include "engine/effect/effect_data.h"
#include "engine/effect/objects/effect_display_list.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/system/dx9_system.h"
#include "engine/system/memory_allocator.h"

namespace zeb2 {

namespace {

constexpr size_t ObjectRound16(size_t n) { return (n + 15) & ~size_t{15}; }
// Containers start at the next multiple of 16 past the object, for example at 80 after an object
// of 72 bytes, so the block's own alignment carries over to them.
constexpr size_t kContainersAt = ObjectRound16(sizeof(CEffectObject));
static_assert(alignof(CEffectContainer) <= 16);

}  // namespace

CEffectObject::CEffectObject(IMemoryAllocator* pAllocator, CDX9TexContext* pTextureSet, uint32_t dwCount,
                             uint8_t byUserFlag, CEffectContainer* pContainers)
    : m_pAllocator(pAllocator),
      m_pTextureSet(pTextureSet),
      m_dwContainerCount(dwCount),
      m_byUserFlag(byUserFlag),
      m_pContainers(pContainers) {}

CEffectObject::~CEffectObject() {
  Unlink();
  const uint32_t dwRecords = std::max<uint32_t>(m_dwContainerCount, 1);
  for (uint32_t i = 0; i < dwRecords; ++i) m_pContainers[i].~CEffectContainer();
  if (m_pTextureSet != nullptr) CDX9System::ReleaseResource(m_pTextureSet);
  m_pTextureSet = nullptr;
}

CEffectObject* CEffectObject::Create(const CEffectData* pData, CDX9TexContext* pTextureSet,
                                     IMemoryAllocator* pAllocator, S_EFFECT_BUDDY_BLOCK* pContext,
                                     uint8_t byUserFlag) {
  if (pData == nullptr || pAllocator == nullptr) return nullptr;
  const uint32_t dwCount = pData->GetContainerCount();
  const uint32_t dwRecords = std::max<uint32_t>(dwCount, 1);
  void* pBlock = pAllocator->AllocAligned(kContainersAt + sizeof(CEffectContainer) * dwRecords, 16);
  if (pBlock == nullptr) return nullptr;
  auto* pContainers = reinterpret_cast<CEffectContainer*>(static_cast<uint8_t*>(pBlock) + kContainersAt);
  // All records are constructed before the first Init, because the destructor visits each of them
  // even when an early Init fails.
  for (uint32_t i = 0; i < dwRecords; ++i) new (&pContainers[i]) CEffectContainer();
  if (pTextureSet != nullptr) CDX9System::AddRefResource(pTextureSet);
  auto* pObject = new (pBlock) CEffectObject(pAllocator, pTextureSet, dwCount, byUserFlag, pContainers);
  if (!pObject->InitContainers(pData, pContext)) {
    pObject->Destroy();
    return nullptr;
  }
  return pObject;
}

bool CEffectObject::InitContainers(const CEffectData* pData, S_EFFECT_BUDDY_BLOCK* pContext) {
  for (uint32_t i = 0; i < m_dwContainerCount; ++i) {
    const uint8_t* pEntry = pData->GetContainerEntry(i);
    const uint8_t* pClasses = pData->GetByteClasses();
    // One class byte stands for four image bytes: an entry at byte 96 starts at class byte 24.
    if (pClasses) pClasses += (pEntry - pData->GetData()) / 4;
    if (m_pContainers[i].Init(pEntry, m_pAllocator, pContext, pClasses, pData->GetWork()) == nullptr) return false;
  }
  return true;
}

void CEffectObject::Destroy() {
  // The allocator is read first because the member is gone after the destructor. The object lies
  // at the start of the block, so freeing it also frees the containers.
  IMemoryAllocator* pAllocator = m_pAllocator;
  this->~CEffectObject();
  pAllocator->Free(this);
}

void CEffectObject::Submit(CDX9EffectDisplayList* pList, CEffectObject* pObject) {
  if (pList == nullptr || pObject == nullptr) return;
  pList->SetCurrentTextureSet(pObject->m_pTextureSet);
  for (uint32_t i = 0; i < pObject->m_dwContainerCount; ++i) {
    pObject->m_pContainers[i].SubmitEffects(pList->GetRegister(), pList->GetCamera());
  }
}

void CEffectObject::SetAllActive(bool bActive) {
  for (uint32_t i = 0; i < m_dwContainerCount; ++i) m_pContainers[i].SetActive(bActive);
}

// pPrevious and pNext must already be neighbours: only their links facing this object are
// rewritten.
void CEffectObject::LinkAfter(CEffectObject* pPrevious, CEffectObject* pNext) {
  Unlink();
  m_pPrevious = pPrevious;
  m_pNext = pNext;
  if (pPrevious != nullptr) pPrevious->m_pNext = this;
  if (pNext != nullptr) pNext->m_pPrevious = this;
}

// Both links end up null, so a second call does nothing; the destructor can therefore call this on
// an object already out of the list.
void CEffectObject::Unlink() {
  if (m_pPrevious != nullptr) m_pPrevious->m_pNext = m_pNext;
  if (m_pNext != nullptr) m_pNext->m_pPrevious = m_pPrevious;
  m_pPrevious = nullptr;
  m_pNext = nullptr;
}

}  // namespace zeb2
