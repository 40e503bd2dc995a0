// The allocator effect definitions are loaded with: blocks of the game heap, 16-byte
// aligned. The medium allocator's 1 MiB could not hold the 291 definitions, and the
// hub's own heap is for instances and particles. Also the hub heap as the instances
// see it, which can note what is asked of it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/system/memory_allocator.h"

namespace Effect {

class CEffectGameAllocator final : public zeb2::IMemoryAllocator {
 public:
  uint32_t GetLargestFreeSize() override;
  uint32_t GetUsedSize() override { return m_dwUsed.load(); }
  uint32_t GetCapacity() override;
  void* AllocAligned(size_t nSize, size_t nAlignment) override;
  void* Alloc(size_t nSize) override { return AllocAligned(nSize, 16); }
  // Blocks are never grown: null, the old block left as it is.
  void* ReallocAligned(void* pMemory, size_t nSize, size_t nAlignment) override;
  void* Realloc(void* pMemory, size_t nSize) override { return ReallocAligned(pMemory, nSize, 16); }
  void Free(void* pMemory) override;
  int32_t CountBlocks() override { return m_nBlocks.load(); }

 private:
  // Sizes kept in front of each payload, so the used count can be given back.
  std::atomic<uint32_t> m_dwUsed{0};
  std::atomic<int32_t> m_nBlocks{0};
};

// The one allocator of the game's effect definitions.
CEffectGameAllocator* GetEffectGameAllocator();

// Another heap as the instances see it: every request goes to that heap, which stays
// theirs for as long as they live. While noting, it adds up the bytes asked of it and
// keeps the first request the heap refused, so that a type whose instances do not fit
// can say what they asked. Noting is started and read on the main thread while no
// instance runs; the requests themselves may come from any thread.
class CEffectNotingAllocator final : public zeb2::IMemoryAllocator {
 public:
  void SetHeap(zeb2::IMemoryAllocator* pHeap) { m_pHeap = pHeap; }
  // Counts from nothing until EndNoting.
  void BeginNoting();
  void EndNoting() { m_bNoting.store(false, std::memory_order_relaxed); }
  // The bytes asked since BeginNoting (blocks given or refused), and the size of the
  // first block refused (0: none).
  uint64_t GetAsked() const { return m_nAsked; }
  uint64_t GetRefused() const { return m_nRefused; }

  uint32_t GetLargestFreeSize() override { return m_pHeap != nullptr ? m_pHeap->GetLargestFreeSize() : 0; }
  uint32_t GetUsedSize() override { return m_pHeap != nullptr ? m_pHeap->GetUsedSize() : 0; }
  uint32_t GetCapacity() override { return m_pHeap != nullptr ? m_pHeap->GetCapacity() : 0; }
  void* AllocAligned(size_t nSize, size_t nAlignment) override;
  void* Alloc(size_t nSize) override;
  void* ReallocAligned(void* pMemory, size_t nSize, size_t nAlignment) override;
  void* Realloc(void* pMemory, size_t nSize) override;
  void Free(void* pMemory) override {
    if (m_pHeap != nullptr) m_pHeap->Free(pMemory);
  }
  int32_t CountBlocks() override { return m_pHeap != nullptr ? m_pHeap->CountBlocks() : -1; }

 private:
  void* Note(size_t nSize, void* pBlock);

  zeb2::IMemoryAllocator* m_pHeap = nullptr;
  std::atomic<bool> m_bNoting{false};
  uint64_t m_nAsked = 0;
  uint64_t m_nRefused = 0;
};

}  // namespace Effect
