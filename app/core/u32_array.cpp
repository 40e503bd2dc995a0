#include "app/core/u32_array.h"

#include <cstring>

#include "app/core/game_heap.h"
#include "engine/system/memory_allocator.h"

namespace {
// First owned block; later blocks double.
constexpr uint32_t kFirstOwnedCapacity = 16;
// Largest capacity whose byte size the engine allocator can describe.
constexpr uint32_t kMaxCapacity = 0x7FFFFFFFu / sizeof(uint32_t);
}  // namespace

CU32Array::CU32Array(uint32_t* pInline, uint32_t dwCapacity)
    : m_pdwData(pInline), m_dwCapacity(pInline ? dwCapacity : 0) {}

bool CU32Array::Add(uint32_t dwValue) {
  if (m_dwCount == m_dwCapacity) {
    if (m_dwCapacity >= kMaxCapacity) return false;
    zeb2::IMemoryAllocator* pAllocator = GetGameHeap().GetEngineAllocator();
    if (!pAllocator) return false;
    uint32_t dwNewCapacity = m_dwCapacity < kFirstOwnedCapacity / 2 ? kFirstOwnedCapacity : m_dwCapacity * 2;
    if (dwNewCapacity > kMaxCapacity) dwNewCapacity = kMaxCapacity;
    auto* pdwNew = static_cast<uint32_t*>(pAllocator->Alloc(size_t{dwNewCapacity} * sizeof(uint32_t)));
    if (!pdwNew) return false;
    if (m_dwCount) std::memcpy(pdwNew, m_pdwData, size_t{m_dwCount} * sizeof(uint32_t));
    if (m_bOwned) pAllocator->Free(m_pdwData);
    m_pdwData = pdwNew;
    m_dwCapacity = dwNewCapacity;
    m_bOwned = true;
  }
  m_pdwData[m_dwCount++] = dwValue;
  return true;
}

void CU32Array::RemoveAt(uint32_t dwIndex) {
  if (dwIndex >= m_dwCount) return;
  std::memmove(m_pdwData + dwIndex, m_pdwData + dwIndex + 1, size_t{m_dwCount - dwIndex - 1} * sizeof(uint32_t));
  --m_dwCount;
}

void CU32Array::FreeBuffer() {
  if (m_bOwned && m_pdwData) {
    // Owned storage always came from the engine allocator, which outlives the arrays
    // of a battle; without it the block cannot be returned and is left alone.
    if (zeb2::IMemoryAllocator* pAllocator = GetGameHeap().GetEngineAllocator()) pAllocator->Free(m_pdwData);
  }
  m_pdwData = nullptr;
  m_dwCapacity = 0;
  m_dwCount = 0;
  m_bOwned = false;
}
