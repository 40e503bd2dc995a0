/*
 * Supplies two allocators: one carves blocks from the game heap with a small header before each
 * payload, the other forwards to a heap set by its owner and tallies the requests. Free depends on
 * the header AllocAligned wrote, so it may only be given pointers from the same allocator.
 */
#include "effect/core/effect_game_allocator.h"

#include <cstring>

#include "app/core/game_heap.h"

namespace Effect {

namespace {
// Each block starts with this header; the payload follows on its alignment.
constexpr size_t kHeader = 16;
}  // namespace

uint32_t CEffectGameAllocator::GetLargestFreeSize() { return GetGameHeap().GetFreeBytes(); }

uint32_t CEffectGameAllocator::GetCapacity() { return GetGameHeap().GetRegionSize(); }

void* CEffectGameAllocator::AllocAligned(size_t nSize, size_t nAlignment) {
  if (nSize == 0 || nSize > UINT32_MAX - 256) return nullptr;
  // At least 16 bytes of lead are needed for the header to fit before the payload.
  if (nAlignment < 16) nAlignment = 16;
  // A power of two shares no bit with itself minus one: 64 & 63 is 0, but 48 & 47 is 32, so 48 is
  // refused.
  if ((nAlignment & (nAlignment - 1)) != 0 || nAlignment > 4096) return nullptr;
  // The header sits right before the payload, which keeps the block's alignment.
  auto* pBlock = static_cast<uint8_t*>(GetGameHeap().AllocAligned(nSize + nAlignment, nAlignment));
  if (pBlock == nullptr) return nullptr;
  // With alignment 64 the payload starts at block + 64 and the header at block + 48.
  uint8_t* pPayload = pBlock + nAlignment;
  const uint32_t adwHeader[2] = {static_cast<uint32_t>(nSize), static_cast<uint32_t>(nAlignment)};
  std::memcpy(pPayload - kHeader, adwHeader, sizeof(adwHeader));
  // Only the requested bytes are counted, not the lead; Free subtracts the same figure.
  m_dwUsed += static_cast<uint32_t>(nSize);
  ++m_nBlocks;
  return pPayload;
}

void* CEffectGameAllocator::ReallocAligned(void* /*pMemory*/, size_t /*nSize*/, size_t /*nAlignment*/) {
  return nullptr;
}

void CEffectGameAllocator::Free(void* pMemory) {
  if (pMemory == nullptr) return;
  auto* pPayload = static_cast<uint8_t*>(pMemory);
  uint32_t adwHeader[2];
  std::memcpy(adwHeader, pPayload - kHeader, sizeof(adwHeader));
  m_dwUsed -= adwHeader[0];
  --m_nBlocks;
  // The stored alignment leads back to the address the heap handed out.
  GetGameHeap().Free(pPayload - adwHeader[1]);
}

void CEffectNotingAllocator::BeginNoting() {
  m_nAsked = 0;
  m_nRefused = 0;
  m_bNoting.store(true, std::memory_order_relaxed);
}

void* CEffectNotingAllocator::Note(size_t nSize, void* pBlock) {
  if (m_bNoting.load(std::memory_order_relaxed)) {
    m_nAsked += nSize;
    // Later refusals leave the first size in place.
    if (pBlock == nullptr && m_nRefused == 0) m_nRefused = nSize;
  }
  return pBlock;
}

void* CEffectNotingAllocator::AllocAligned(size_t nSize, size_t nAlignment) {
  return Note(nSize, m_pHeap != nullptr ? m_pHeap->AllocAligned(nSize, nAlignment) : nullptr);
}

void* CEffectNotingAllocator::Alloc(size_t nSize) {
  return Note(nSize, m_pHeap != nullptr ? m_pHeap->Alloc(nSize) : nullptr);
}

void* CEffectNotingAllocator::ReallocAligned(void* pMemory, size_t nSize, size_t nAlignment) {
  // A reallocation is counted at its full new size, not its growth.
  return Note(nSize, m_pHeap != nullptr ? m_pHeap->ReallocAligned(pMemory, nSize, nAlignment) : nullptr);
}

void* CEffectNotingAllocator::Realloc(void* pMemory, size_t nSize) {
  return Note(nSize, m_pHeap != nullptr ? m_pHeap->Realloc(pMemory, nSize) : nullptr);
}

CEffectGameAllocator* GetEffectGameAllocator() {
  static CEffectGameAllocator s_Allocator;
  return &s_Allocator;
}

}  // namespace Effect
