// A game-heap region for a benchmark whose objects take blocks of the game heap (a model
// world's entry pools): laid for the object's life when no region is laid, a region
// laid by someone else left alone.
#pragma once

#include <cstddef>
#include <cstdlib>

#include "app/core/game_heap.h"

namespace bench {

class CBenchGameHeap {
 public:
  explicit CBenchGameHeap(size_t nSize = size_t{8} << 20) {
    if (GetGameHeap().GetRegionSize() != 0) return;
    m_pRegion = std::aligned_alloc(4096, nSize);
    if (m_pRegion != nullptr && !GetGameHeap().LayRegion(m_pRegion, nSize)) {
      std::free(m_pRegion);
      m_pRegion = nullptr;
    }
  }
  ~CBenchGameHeap() {
    if (m_pRegion == nullptr) return;
    GetGameHeap().ForgetRegion();
    std::free(m_pRegion);
  }
  CBenchGameHeap(const CBenchGameHeap&) = delete;
  CBenchGameHeap& operator=(const CBenchGameHeap&) = delete;

 private:
  void* m_pRegion = nullptr;
};

}  // namespace bench
