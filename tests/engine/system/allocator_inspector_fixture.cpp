/*
 * Walks a heap's raw bytes twice and compares what it finds. The first pass goes from block to
 * block in address order, checks the headers and notes the free blocks; the second follows the bin
 * lists and ticks those blocks off. The second pass relies on the first: a list offset is looked
 * up among the noted free blocks before its links are read. A broken rule ends the inspection, so
 * the report then covers just the blocks accepted up to that point.
 */
#include "tests/engine/system/allocator_inspector_fixture.h"

#include <algorithm>
#include <sstream>

#include "engine/system/heap_poison.h"

namespace zeb2 {

namespace {

// Headers and the bin table stay poisoned in sanitizer builds; read them as the heap does.
uint32_t Load32(const uint8_t* p) { return zeb2::heap_poison::LoadWord(p); }

// Bin of a free payload size, written from the documented size classes.
int32_t ExpectedBin(uint32_t uSize, uint32_t uBinShift, int32_t nBinCount) {
  // With a shift of 4 and 16 bins, a size of 48 gives k = 3 and bin 2. Sizes 0 to 31 share bin 0,
  // and from 256 up (k >= 16) the last bin takes everything.
  const uint64_t k = uSize >> uBinShift;
  if (k >= static_cast<uint64_t>(nBinCount)) return nBinCount - 1;
  if (k <= 1) return 0;
  return static_cast<int32_t>(k - 1);
}

}  // namespace

std::vector<uint32_t> CMemoryAllocatorInspector::BinList(const CMemoryAllocator& a, int32_t nBin) {
  std::vector<uint32_t> list;
  if (!a.m_pBase) return list;
  // Offset 0 is the bin table itself, so it can serve as the end of a list. The length cap makes a
  // cyclic list end too.
  for (uint32_t uBlock = Load32(a.m_pBase + 4 * nBin); uBlock && list.size() < 1'000'000;
       uBlock = Load32(a.m_pBase + uBlock + 12))
    list.push_back(uBlock);
  return list;
}

CMemoryAllocatorInspector::Report CMemoryAllocatorInspector::Inspect(const CMemoryAllocator& a) {
  Report r;
  Inspect(a, r);
  return r;
}

void CMemoryAllocatorInspector::Inspect(const CMemoryAllocator& a, Report& r) {
  r.strError.clear();
  r.blocks.clear();
  r.uUsedSize = 0;
  r.nUsedCount = 0;
  r.nFreeCount = 0;
  r.uLargestFree = 0;
  // The message is built only when a rule breaks: the randomized tests inspect a
  // consistent heap after every step.
  auto fail = [&r](const auto&... parts) {
    std::ostringstream err;
    (err << ... << parts);
    r.strError = err.str();
  };
  // A heap without a region leaves the report empty, with no error, and so counts as consistent.
  if (!a.m_pBase) return;
  const uint8_t* pBase = a.m_pBase;
  const uint32_t uHeader = a.m_uHeaderSize;
  const uint32_t uAlign = a.m_uAlignment;

  // The mask works because the alignment is a power of two: for 16 it keeps the low four bits,
  // which must be zero.
  if ((reinterpret_cast<uintptr_t>(pBase + a.m_uHeapStart) & (uAlign - 1)) != 0) {
    r.strError = "heap start not aligned";
    return;
  }
  // Capacity counts headers as well as payloads, the whole span that the walk below has to tile.
  if (a.m_uHeapEnd - a.m_uHeapStart != a.m_uCapacity) {
    r.strError = "heap end does not match the capacity";
    return;
  }

  // Physical walk: tiling, back links, sizes, free neighbours.
  struct FreeBlock {
    uint32_t uOffset;
    int32_t nSize;
    int32_t nListedIn;  // bin that lists it, -1 while none
  };
  // Kept between calls: the randomized tests inspect after every step.
  static thread_local std::vector<FreeBlock> freeBlocks;  // in address order
  freeBlocks.clear();
  uint32_t uPrev = 0;
  bool bPrevFree = false;
  for (uint32_t uBlock = a.m_uHeapStart; uBlock != a.m_uHeapEnd;) {
    // The first test must come before the subtraction, which would wrap for an offset past the
    // end. Together they ensure a whole header is there before it is read.
    if (uBlock > a.m_uHeapEnd || a.m_uHeapEnd - uBlock < uHeader) {
      return fail("block at ", uBlock, " overruns the heap end ", a.m_uHeapEnd);
    }
    const uint32_t uBack = Load32(pBase + uBlock);
    const int32_t nSize = static_cast<int32_t>(Load32(pBase + uBlock + 4));
    if (uBack != uPrev) {
      return fail("block at ", uBlock, " links back to ", uBack, ", expected ", uPrev);
    }
    // Negated in 64 bits because the lowest int32_t has no positive counterpart in 32.
    const uint32_t uPayload = static_cast<uint32_t>(nSize < 0 ? -static_cast<int64_t>(nSize) : nSize);
    if (uPayload % uAlign != 0) {
      return fail("block at ", uBlock, " has unaligned size ", nSize);
    }
    // Summed in 64 bits, so a huge size cannot wrap around and seem to fit.
    if (static_cast<uint64_t>(uBlock) + uHeader + uPayload > a.m_uHeapEnd) {
      return fail("block at ", uBlock, " of size ", nSize, " overruns the heap end");
    }
    const bool bFree = nSize >= 0;
    // Free neighbours must have been merged into one block. A size of 0 counts as free here, since
    // just negative sizes mark use.
    if (bFree && bPrevFree) {
      return fail("free blocks at ", uPrev, " and ", uBlock, " are neighbours");
    }
    r.blocks.push_back({uBlock, nSize, pBase + uBlock + uHeader});
    if (bFree) {
      freeBlocks.push_back({uBlock, nSize, -1});
      ++r.nFreeCount;
      if (uPayload > r.uLargestFree) r.uLargestFree = uPayload;
    } else {
      ++r.nUsedCount;
      r.uUsedSize += uPayload;
    }
    bPrevFree = bFree;
    uPrev = uBlock;
    uBlock += uHeader + uPayload;
  }

  // Bin lists: every free block in exactly the list of its size class, nothing else.
  if (a.m_nTopBin < 0 || a.m_nTopBin >= a.m_nBinCount) {
    return fail("top-bin hint ", a.m_nTopBin, " out of range");
  }
  size_t nListed = 0;
  for (int32_t nBin = 0; nBin < a.m_nBinCount; ++nBin) {
    uint32_t uPrevListed = 0;
    size_t nSteps = 0;
    for (uint32_t uBlock = Load32(pBase + 4 * nBin); uBlock; uBlock = Load32(pBase + uBlock + 12)) {
      // A cycle that closes within this limit is caught below instead, as a block listed twice.
      if (++nSteps > freeBlocks.size()) {
        return fail("bin ", nBin, " lists more blocks than are free (cycle?)");
      }
      // The walk appended blocks by rising offset, which the binary search needs.
      auto it = std::lower_bound(freeBlocks.begin(), freeBlocks.end(), uBlock,
                                 [](const FreeBlock& f, uint32_t u) { return f.uOffset < u; });
      if (it == freeBlocks.end() || it->uOffset != uBlock) {
        return fail("bin ", nBin, " lists ", uBlock, ", which is not a free block");
      }
      if (it->nListedIn >= 0) {
        return fail("block ", uBlock, " is listed in bins ", it->nListedIn, " and ", nBin);
      }
      const int32_t nExpected = ExpectedBin(static_cast<uint32_t>(it->nSize), a.m_uBinShift, a.m_nBinCount);
      if (nExpected != nBin) {
        return fail("free block ", uBlock, " of size ", it->nSize, " is in bin ", nBin, ", expected ", nExpected);
      }
      if (Load32(pBase + uBlock + 8) != uPrevListed) {
        return fail("block ", uBlock, " in bin ", nBin, " has a wrong previous link");
      }
      // The hint is an upper bound: it may stand above the highest occupied bin, but no occupied
      // bin may lie above it.
      if (nBin > a.m_nTopBin) {
        return fail("bin ", nBin, " holds a block above the top-bin hint ", a.m_nTopBin);
      }
      it->nListedIn = nBin;
      ++nListed;
      uPrevListed = uBlock;
    }
  }
  // Each block counted was free and listed once, so equal totals mean that none is missing.
  if (nListed != freeBlocks.size()) return fail(freeBlocks.size() - nListed, " free blocks are in no bin");
}

}  // namespace zeb2
