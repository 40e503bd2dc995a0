/*
 * Keeps a process-wide list of accessory creators and uses it to turn a library's accessory
 * records into a chain of objects inside memory the caller supplies. MeasureAccessories comes
 * first and gives the size; CreateAccessories then walks the same records, asks the same Find and
 * places the objects one after another. The list must not change between the two calls, or the
 * objects may no longer fit the measured size. The chain operations walk the finished links from
 * the object they are called on.
 */
#include "engine/shader/shader_decorator.h"

#include <cstring>

#include "engine/shader/shader_file.h"

namespace zeb2 {

namespace {

// Every registered creator, ascending by name hash; among equal hashes the newest first.
CShaderAccessoryCreator* g_pCreatorList = nullptr;

}  // namespace

// --- accessories -------------------------------------------------------------------------

const S_SHADER_PARAM_DESC* CShaderAccessory::Initialize(const S_SHADER_PARAM_DESC* pPrevious) { return pPrevious; }
bool CShaderAccessory::UpdateParameters(CShader*) { return true; }
bool CShaderAccessory::Begin(CShader*) { return true; }
void CShaderAccessory::End(CShader*) {}
void CShaderAccessory::Commit(CShader*) {}
void CShaderAccessory::OnPassChanged(CShader*) {}
void CShaderAccessory::Notify(uintptr_t, uintptr_t, uintptr_t, CShader*) {}

bool CShaderAccessory::IsNamed(const char* pszName, uint32_t dwHash) const {
  return m_pszName != nullptr && pszName != nullptr && GetNameHash() == dwHash && std::strcmp(m_pszName, pszName) == 0;
}

uint32_t CShaderAccessory::GetNameHash() const {
  S_SHADER_ACCESSORY_HEAD head{};
  if (m_pRecord == nullptr) return 0;
  // Records have no guaranteed alignment in the image, so the head is copied out instead of being
  // read through a cast pointer.
  std::memcpy(&head, m_pRecord, sizeof(head));
  return head.dwKindHash;
}

void CShaderAccessory::DeleteChain() {
  CShaderAccessory* p = this;
  while (p != nullptr) {
    // The link is read before the destructor ends the object's life. No memory is freed, as the
    // object is part of a larger block.
    CShaderAccessory* pNext = p->m_pNext;
    p->~CShaderAccessory();
    p = pNext;
  }
}

const S_SHADER_PARAM_DESC* CShaderAccessory::ChainInitialize(const S_SHADER_PARAM_DESC* pDesc) {
  for (CShaderAccessory* p = this; p != nullptr; p = p->m_pNext) pDesc = p->Initialize(pDesc);
  return pDesc;
}

bool CShaderAccessory::ChainUpdateParameters(CShader* pShader) {
  for (CShaderAccessory* p = this; p != nullptr; p = p->m_pNext)
    if (!p->UpdateParameters(pShader)) return false;
  return true;
}

// When an accessory fails, those before it have already begun and are not ended here, and those
// after it are not called.
bool CShaderAccessory::ChainBegin(CShader* pShader) {
  for (CShaderAccessory* p = this; p != nullptr; p = p->m_pNext)
    if (!p->Begin(pShader)) return false;
  return true;
}

void CShaderAccessory::ChainEnd(CShader* pShader) {
  for (CShaderAccessory* p = this; p != nullptr; p = p->m_pNext) p->End(pShader);
}

void CShaderAccessory::ChainCommit(CShader* pShader) {
  for (CShaderAccessory* p = this; p != nullptr; p = p->m_pNext) p->Commit(pShader);
}

void CShaderAccessory::ChainSlot6(CShader* pShader) {
  for (CShaderAccessory* p = this; p != nullptr; p = p->m_pNext) p->OnPassChanged(pShader);
}

void CShaderAccessory::ChainNotify(uintptr_t a, uintptr_t b, uintptr_t c, CShader* pShader) {
  for (CShaderAccessory* p = this; p != nullptr; p = p->m_pNext) p->Notify(a, b, c, pShader);
}

CShaderAccessory* CShaderAccessory::FindInChain(const char* pszName) {
  const uint32_t dwHash = HashShaderName(pszName);
  for (CShaderAccessory* p = this; p != nullptr; p = p->m_pNext)
    if (p->IsNamed(pszName, dwHash)) return p;
  return nullptr;
}

// --- creators ----------------------------------------------------------------------------

CShaderAccessoryCreator::CShaderAccessoryCreator(const char* pszName)
    : m_dwNameHash(HashShaderName(pszName)), m_pszName(pszName != nullptr ? pszName : "") {
  // Walking the links instead of the nodes makes insertion at the head the same case as any other.
  // With hashes 5 and 9 listed, a new 9 stops at the old 9 and goes in front of it.
  CShaderAccessoryCreator** ppLink = &g_pCreatorList;
  while (*ppLink != nullptr && (*ppLink)->m_dwNameHash < m_dwNameHash) ppLink = &(*ppLink)->m_pNext;
  m_pNext = *ppLink;
  *ppLink = this;
}

CShaderAccessoryCreator::~CShaderAccessoryCreator() {
  for (CShaderAccessoryCreator** ppLink = &g_pCreatorList; *ppLink != nullptr; ppLink = &(*ppLink)->m_pNext) {
    if (*ppLink == this) {
      *ppLink = m_pNext;
      break;
    }
  }
  m_pNext = nullptr;
}

uint32_t CShaderAccessoryCreator::GetParamCount(const uint8_t*, const CShaderFile*) const { return 0; }

CShaderAccessoryCreator* CShaderAccessoryCreator::GetListHead() { return g_pCreatorList; }

CShaderAccessoryCreator* CShaderAccessoryCreator::Find(const uint8_t* pRecord, const CShaderFile* pLibrary) {
  S_SHADER_ACCESSORY_HEAD head{};
  if (pLibrary == nullptr || !pLibrary->ReadAccessoryHead(pRecord, &head)) return nullptr;
  const char* pszName = pLibrary->GetAccessoryName(pRecord);
  if (pszName == nullptr) return nullptr;
  for (CShaderAccessoryCreator* p = g_pCreatorList; p != nullptr; p = p->m_pNext) {
    // The list ascends by hash, so no match can follow a larger one.
    if (p->m_dwNameHash > head.dwKindHash) break;
    if (p->m_dwNameHash == head.dwKindHash && std::strcmp(p->m_pszName, pszName) == 0) return p;
  }
  return nullptr;
}

// --- measuring and building ----------------------------------------------------------------

bool MeasureAccessories(const CShaderFile* pLibrary, uint32_t* pcbObjects, uint32_t* pdwParamCount) {
  if (pLibrary == nullptr) return false;
  uint64_t qwBytes = 0;
  uint64_t qwParams = 0;
  for (uint32_t i = 0; i < pLibrary->GetAccessoryCount(); ++i) {
    const uint8_t* pRecord = pLibrary->GetAccessory(i);
    S_SHADER_ACCESSORY_HEAD head{};
    if (!pLibrary->ReadAccessoryHead(pRecord, &head)) return false;
    const CShaderAccessoryCreator* pCreator = CShaderAccessoryCreator::Find(pRecord, pLibrary);
    if (pCreator == nullptr) {
      // An unknown kind that is not required adds nothing here, and CreateAccessories skips it
      // too, so both agree on the layout.
      if ((head.dwFlags & CShaderFile::kAccessoryRequired) != 0) return false;
      continue;
    }
    qwParams += pCreator->GetParamCount(pRecord, pLibrary);
    // Each size is rounded on its own, just as the cursor moves later: objects of 20 and 40 bytes
    // take 32 + 48 = 80. The 64-bit sums let the range test below see totals beyond 32 bits.
    qwBytes += RoundUpTo16(pCreator->GetObjectSize(pRecord, pLibrary));
  }
  // A parameter block holds 64 parameters at most; larger sums cannot be built.
  if (qwBytes > UINT32_MAX || qwParams > kShaderParamMaxCount) return false;
  if (pcbObjects != nullptr) *pcbObjects = static_cast<uint32_t>(qwBytes);
  if (pdwParamCount != nullptr) *pdwParamCount = static_cast<uint32_t>(qwParams);
  return true;
}

bool CreateAccessories(void* pMemory, const CShaderFile* pLibrary, CShaderAccessory** ppHead) {
  if (pMemory == nullptr || pLibrary == nullptr) return false;
  auto* pCursor = static_cast<uint8_t*>(pMemory);
  CShaderAccessory* pHead = nullptr;
  CShaderAccessory* pLast = nullptr;
  for (uint32_t i = 0; i < pLibrary->GetAccessoryCount(); ++i) {
    const uint8_t* pRecord = pLibrary->GetAccessory(i);
    const CShaderAccessoryCreator* pCreator = CShaderAccessoryCreator::Find(pRecord, pLibrary);
    // The required flag is not looked at here; MeasureAccessories is the step that refuses such a
    // library.
    if (pCreator == nullptr) continue;
    CShaderAccessory* pAccessory = pCreator->Construct(pCursor, pRecord, pLibrary);
    if (pAccessory == nullptr) {
      // The shader is not made; the accessories built so far end here.
      if (pHead != nullptr) pHead->DeleteChain();
      return false;
    }
    pAccessory->m_pNext = nullptr;
    // The record and name point into the library's image, so the library must stay loaded as long
    // as the accessories are used.
    pAccessory->m_pRecord = pRecord;
    pAccessory->m_pszName = pLibrary->GetAccessoryName(pRecord);
    if (pLast != nullptr) pLast->m_pNext = pAccessory;
    else pHead = pAccessory;
    pLast = pAccessory;
    pCursor += RoundUpTo16(pCreator->GetObjectSize(pRecord, pLibrary));
  }
  if (ppHead != nullptr) *ppHead = pHead;
  // An empty chain returns false although *ppHead was written as null; after a failed Construct
  // *ppHead is left untouched.
  return pHead != nullptr;
}

}  // namespace zeb2
