#include "tests/support/reused_block.h"

#include <cstdlib>
#include <memory>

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

}  // namespace

uint8_t* ReusedBlock(EReusedBlock eSlot, size_t nSize) {
  S_SLOT& slot = g_aSlots[static_cast<size_t>(eSlot)];
  if (slot.nSize < nSize) {
    const size_t nRounded = (nSize + 4095) / 4096 * 4096;
    slot.pBlock.reset(static_cast<uint8_t*>(std::aligned_alloc(4096, nRounded)));
    slot.nSize = slot.pBlock ? nRounded : 0;
  }
  return slot.pBlock.get();
}

}  // namespace test_support
