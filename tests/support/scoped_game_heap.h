// A game-heap region for the length of a scope, for fixtures that make objects whose
// blocks come from the game heap (a model world's entry pools) without a fixture of
// their own laying one. A region someone else laid is left alone.
#pragma once

#include <cstddef>

#include "app/core/game_heap.h"
#include "tests/support/reused_block.h"

namespace test_support {

class CScopedGameHeap {
 public:
  explicit CScopedGameHeap(size_t nSize = size_t{8} << 20) {
    if (GetGameHeap().GetRegionSize() != 0) return;
    m_bLaid = GetGameHeap().LayRegion(ReusedBlock(EReusedBlock::kHeapRegion, nSize), nSize);
  }
  ~CScopedGameHeap() {
    if (m_bLaid) GetGameHeap().ForgetRegion();
  }
  CScopedGameHeap(const CScopedGameHeap&) = delete;
  CScopedGameHeap& operator=(const CScopedGameHeap&) = delete;

  bool IsLaid() const { return m_bLaid; }

 private:
  bool m_bLaid = false;
};

}  // namespace test_support
