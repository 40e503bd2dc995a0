// An engine heap over a block of the memory reservation, as the game's heaps are, so
// that Ptr32 slots of effect memory work; and its figures, to see that a test gives
// back everything it took.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "engine/system/memory_allocator.h"
#include "platform/memory.h"

namespace zeb2::test {

class CReservationHeap {
 public:
  explicit CReservationHeap(size_t nBytes) : m_pRegion(plat::GlobalAlloc(plat::GMEM_FIXED, nBytes)) {
    if (m_pRegion) m_Heap.Initialize(m_pRegion, nBytes, 4, 4, 16);
  }
  ~CReservationHeap() {
    m_Heap.Detach();
    if (m_pRegion) plat::GlobalFree(m_pRegion);
  }
  CReservationHeap(const CReservationHeap&) = delete;
  CReservationHeap& operator=(const CReservationHeap&) = delete;

  CMemoryAllocator* Get() { return &m_Heap; }
  bool IsReady() const { return m_Heap.HasRegion(); }

  struct SFigures {
    uint32_t dwUsed;
    int32_t nBlocks;
    bool operator==(const SFigures&) const = default;
  };
  SFigures Figures() { return {m_Heap.GetUsedSize(), m_Heap.CountBlocks()}; }

 private:
  void* m_pRegion;
  CMemoryAllocator m_Heap;
};

inline void PrintTo(const CReservationHeap::SFigures& f, std::ostream* pOut) {
  *pOut << f.dwUsed << " bytes in " << f.nBlocks << " blocks";
}

}  // namespace zeb2::test
