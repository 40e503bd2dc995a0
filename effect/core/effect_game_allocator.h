// The allocator effect definitions are loaded with: blocks of the game heap, 16-byte
// aligned. The medium allocator's 1 MiB could not hold the 291 definitions, and the
// hub's own heap is for instances and particles.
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

}  // namespace Effect
