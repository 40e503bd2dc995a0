// The archive's block decoder: one block decoded on its own, after a window of earlier
// output, into a destination too small for it, and as a one-block entry through the
// entry check the archive runs before decoding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "app/archive/link_data_block.h"
#include "app/archive/link_data_format.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {

// Largest output decoded per run (the archive's default block size); larger headers
// are decoded into this much and must be refused as too large for it.
constexpr size_t kMaxOutput = 64u << 10;
constexpr size_t kWindow = kLinkDataBlockMaxDistance;

// Exactly n bytes on the heap, so a write past them is caught.
std::unique_ptr<uint8_t[]> Exact(size_t n) { return std::unique_ptr<uint8_t[]>(new uint8_t[n == 0 ? 1 : n]); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  uint32_t dwUnpacked = 0;
  const bool bHeader = GetLinkDataBlockUnpackedSize(pData, nSize, &dwUnpacked);
  fuzz::Require(bHeader == (nSize >= kLinkDataBlockHeaderSize), "header check disagrees with the block length");
  const size_t nCapacity = std::min<size_t>(dwUnpacked, kMaxOutput);

  // Alone: matches may not reach before the destination.
  auto pAlone = Exact(nCapacity);
  const ELinkDataBlockResult eAlone = DecompressLinkDataBlock(pData, nSize, pAlone.get(), nCapacity, 0);
  if (eAlone == ELinkDataBlockResult::Ok) fuzz::Require(dwUnpacked <= nCapacity, "decoded more than the room");

  // After a window of earlier output: the same block may now reach back into it, and
  // what it decodes alone it decodes the same way with a window.
  auto pWindowed = Exact(kWindow + nCapacity);
  for (size_t i = 0; i < kWindow; ++i) pWindowed[i] = static_cast<uint8_t>(i * 31 + 7);
  const ELinkDataBlockResult eWindowed =
      DecompressLinkDataBlock(pData, nSize, pWindowed.get() + kWindow, nCapacity, kWindow);
  if (eAlone == ELinkDataBlockResult::Ok) {
    fuzz::Require(eWindowed == ELinkDataBlockResult::Ok, "a window made a good block fail");
    fuzz::Require(std::memcmp(pAlone.get(), pWindowed.get() + kWindow, dwUnpacked) == 0,
                  "a window changed a block that does not reach into it");
  }

  // A destination one byte short is refused before anything is written.
  if (bHeader && dwUnpacked != 0 && dwUnpacked <= kMaxOutput) {
    auto pShort = Exact(dwUnpacked - 1);
    fuzz::Require(DecompressLinkDataBlock(pData, nSize, pShort.get(), dwUnpacked - 1, 0) != ELinkDataBlockResult::Ok,
                  "a block decoded into less room than it needs");
  }

  // As the only block of an entry whose size is its unpacked size.
  if (bHeader && dwUnpacked <= kMaxOutput) {
    const std::vector<uint32_t> adwLengths = {static_cast<uint32_t>(std::min<size_t>(nSize, UINT32_MAX))};
    auto pEntry = Exact(dwUnpacked);
    const ELinkDataEntryResult eEntry = DecodeLinkDataEntry(pData, nSize, adwLengths, pEntry.get(), dwUnpacked);
    if (eEntry == ELinkDataEntryResult::Ok) {
      fuzz::Require(eAlone == ELinkDataBlockResult::Ok, "an entry decoded from a block that fails alone");
      fuzz::Require(std::memcmp(pAlone.get(), pEntry.get(), dwUnpacked) == 0, "entry and block decode differ");
    }
  }
  return 0;
}
