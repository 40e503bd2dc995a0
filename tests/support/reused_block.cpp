#include "tests/support/reused_block.h"

#include <cstdlib>
#include <memory>

#include "platform/memory.h"

namespace test_support {
namespace {

struct FreeDeleter {
  void operator()(uint8_t* p) const { std::free(p); }
};

struct S_SLOT {
  std::unique_ptr<uint8_t, FreeDeleter> pBlock;
  size_t nSize = 0;
};

S_SLOT g_aSlots[static_cast<size_t>(EReusedBlock::kCount)];

// The heap region's block lies in the platform's memory reservation, as the game's
// does: laying a region there clears it by exchanging its pages for fresh zero pages
// instead of writing 64 MB, and a test faults in only the pages it touches. The block
// is never given back (the reservation ends with the program).
uint8_t* ReservedHeapRegion(size_t nSize) {
  static void* s_pBlock = nullptr;
  static size_t s_nSize = 0;
  if (s_nSize < nSize) {
    if (s_pBlock != nullptr) plat::GlobalFree(s_pBlock);
    s_pBlock = plat::GlobalAlloc(plat::GMEM_FIXED, nSize);
    s_nSize = s_pBlock != nullptr ? nSize : 0;
  }
  return static_cast<uint8_t*>(s_pBlock);
}

}  // namespace

uint8_t* ReusedBlock(EReusedBlock eSlot, size_t nSize) {
  if (eSlot == EReusedBlock::kHeapRegion) return ReservedHeapRegion(nSize);
  S_SLOT& slot = g_aSlots[static_cast<size_t>(eSlot)];
  if (slot.nSize < nSize) {
    const size_t nRounded = (nSize + 4095) / 4096 * 4096;
    slot.pBlock.reset(static_cast<uint8_t*>(std::aligned_alloc(4096, nRounded)));
    slot.nSize = slot.pBlock ? nRounded : 0;
  }
  return slot.pBlock.get();
}

}  // namespace test_support
