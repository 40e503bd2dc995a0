// A fixed-capacity table of resources keyed by small numbers (a model, texture or
// motion-set number, an item slot). Loading is two-phase: AddEntry stores a raw file
// buffer in a free record, and CreatePending later turns every raw record into the
// resource, while the loading thread holds the device where creation needs it. Each
// record owns one reference to its resource.
//
// Lookups are linear scans: at most a few hundred records with small integer ids.
#pragma once

#include <cstdint>
#include <type_traits>

#include "app/core/game_heap.h"
#include "engine/system/resource.h"

template <class T>
class CResourceMgr {
 public:
  // Bit 31 of a record's size word: the record holds a created resource.
  static constexpr uint32_t kCreatedBit = 0x80000000u;
  static constexpr uint32_t kSizeMask = 0x7FFFFFFFu;
  static constexpr int32_t kFreeId = -1;

  struct S_RECORD {
    void* pResource = nullptr;  // the raw buffer while pending, the created T afterwards
    int32_t nId = kFreeId;
    uint32_t dwSize = 0;        // bits 0-30 the raw size, bit 31 created
  };

  CResourceMgr() = default;
  CResourceMgr(const CResourceMgr&) = delete;
  CResourceMgr& operator=(const CResourceMgr&) = delete;
  // Frees nothing: the owner releases the records (ReleaseAll, FreeRecords) first.
  virtual ~CResourceMgr() = default;

  // Builds a T from a file image in memory; null when it cannot. With bOwnsBuffer the
  // buffer is a game-heap block that Create returns to the heap.
  virtual T* Create(uint8_t* pBuffer, uint32_t dwSize, bool bOwnsBuffer, int32_t nId) = 0;
  // Drops one reference of a resource; null is ignored.
  virtual void Release(T* pResource) {
    if constexpr (std::is_base_of_v<zeb2::CResource, T>) {
      if (pResource != nullptr) pResource->Release();
    }
  }

  // Records for nCapacity entries from the game heap, all free. Nothing when records
  // exist already; false when the heap has no room.
  bool AllocRecords(int32_t nCapacity) {
    if (m_pRecords != nullptr) return true;
    if (nCapacity <= 0) return false;
    void* p = GameHeapAlloc(16, sizeof(S_RECORD) * static_cast<size_t>(nCapacity));
    if (p == nullptr) return false;
    m_pRecords = static_cast<S_RECORD*>(p);
    for (int32_t i = 0; i < nCapacity; ++i) new (&m_pRecords[i]) S_RECORD();
    m_nCapacity = nCapacity;
    m_nCount = 0;
    return true;
  }
  // ReleaseAll, then the record array goes back to the heap; capacity, count and
  // pointer become 0.
  void FreeRecords() {
    ReleaseAll();
    if (m_pRecords != nullptr) GetGameHeap().Free(m_pRecords);
    m_pRecords = nullptr;
    m_nCapacity = 0;
    m_nCount = 0;
  }

  // The resource held under the id (the raw buffer while pending), or null. A record
  // whose creation failed holds nothing and is passed over, so the reload that took
  // another record under the same id is the one found.
  void* Find(int32_t nId) const {
    if (m_nCount == 0 || nId == kFreeId) return nullptr;
    for (int32_t i = 0; i < m_nCapacity; ++i) {
      if (m_pRecords[i].nId == nId && m_pRecords[i].pResource != nullptr) return m_pRecords[i].pResource;
    }
    return nullptr;
  }
  // The created resource under the id, or null (also while the record is pending).
  T* FindResource(int32_t nId) const {
    if (m_nCount == 0 || nId == kFreeId) return nullptr;
    for (int32_t i = 0; i < m_nCapacity; ++i) {
      const S_RECORD& r = m_pRecords[i];
      if (r.nId == nId && r.pResource != nullptr) {
        return (r.dwSize & kCreatedBit) != 0 ? static_cast<T*>(r.pResource) : nullptr;
      }
    }
    return nullptr;
  }
  // The first record with the id whether it holds anything or not, or null.
  const S_RECORD* FindById(int32_t nId) const {
    if (m_nCount == 0 || nId == kFreeId) return nullptr;
    for (int32_t i = 0; i < m_nCapacity; ++i) {
      if (m_pRecords[i].nId == nId) return &m_pRecords[i];
    }
    return nullptr;
  }

  // Stores a raw game-heap buffer in the first free record, to be created later. A
  // null buffer adds nothing; a full table (or a size past 31 bits) returns the buffer
  // to the heap and adds nothing. True when stored.
  bool AddEntry(int32_t nId, uint8_t* pBuffer, uint32_t dwSize) {
    if (pBuffer == nullptr) return false;
    S_RECORD* pRecord = FirstFree();
    if (pRecord == nullptr || nId == kFreeId || (dwSize & kCreatedBit) != 0) {
      GetGameHeap().Free(pBuffer);
      return false;
    }
    *pRecord = S_RECORD{pBuffer, nId, dwSize};
    ++m_nCount;
    return true;
  }
  // Creates every pending record in record order; the buffer goes to Create, which
  // frees it. A failed creation stays a used record holding nothing.
  void CreatePending() {
    for (int32_t i = 0; i < m_nCapacity; ++i) {
      S_RECORD& r = m_pRecords[i];
      if (r.nId == kFreeId || (r.dwSize & kCreatedBit) != 0) continue;
      uint8_t* pBuffer = static_cast<uint8_t*>(r.pResource);
      r.pResource = nullptr;
      r.dwSize |= kCreatedBit;
      r.pResource = pBuffer != nullptr ? Create(pBuffer, r.dwSize & kSizeMask, true, r.nId) : nullptr;
    }
  }
  // Creates a resource from a buffer the caller keeps, into the first free record
  // under the id; null (nothing created) when no record is free.
  T* CreateEntry(int32_t nId, uint8_t* pBuffer, uint32_t dwSize) {
    S_RECORD* pRecord = FirstFree();
    if (pRecord == nullptr || nId == kFreeId) return nullptr;
    T* pResource = Create(pBuffer, dwSize & kSizeMask, false, kFreeId);
    *pRecord = S_RECORD{pResource, nId, (dwSize & kSizeMask) | kCreatedBit};
    ++m_nCount;
    return pResource;
  }
  // Releases every used record and frees it; count 0.
  void ReleaseAll() {
    for (int32_t i = 0; i < m_nCapacity; ++i) {
      if (m_pRecords[i].nId != kFreeId) ReleaseRecord(&m_pRecords[i]);
    }
    m_nCount = 0;
  }
  // Releases every used record whose id is not one of the n listed bytes.
  void ReleaseExcept(const uint8_t* pList, uint32_t n) {
    for (int32_t i = 0; i < m_nCapacity; ++i) {
      S_RECORD& r = m_pRecords[i];
      if (r.nId == kFreeId || IsListed(r.nId, pList, n)) continue;
      ReleaseRecord(&r);
      --m_nCount;
    }
  }

  int32_t GetCapacity() const { return m_nCapacity; }
  int32_t GetCount() const { return m_nCount; }
  const S_RECORD* GetRecords() const { return m_pRecords; }
  // Calls fn(T*) for every created resource that is not null, in record order.
  template <class F>
  void ForEachCreated(F&& fn) const {
    for (int32_t i = 0; i < m_nCapacity; ++i) {
      const S_RECORD& r = m_pRecords[i];
      if (r.nId != kFreeId && (r.dwSize & kCreatedBit) != 0 && r.pResource != nullptr) {
        fn(static_cast<T*>(r.pResource));
      }
    }
  }

 protected:
  S_RECORD* FirstFree() {
    for (int32_t i = 0; i < m_nCapacity; ++i) {
      if (m_pRecords[i].nId == kFreeId) return &m_pRecords[i];
    }
    return nullptr;
  }
  static bool IsListed(int32_t nId, const uint8_t* pList, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
      if (pList[i] == nId) return true;
    }
    return false;
  }
  // A created resource is released; a pending raw buffer, which the table owns, goes
  // back to the heap (it is not a T).
  void ReleaseRecord(S_RECORD* pRecord) {
    if ((pRecord->dwSize & kCreatedBit) != 0) {
      Release(static_cast<T*>(pRecord->pResource));
    } else if (pRecord->pResource != nullptr) {
      GetGameHeap().Free(pRecord->pResource);
    }
    *pRecord = S_RECORD{};
  }

  int32_t m_nCapacity = 0;
  int32_t m_nCount = 0;
  S_RECORD* m_pRecords = nullptr;
};
