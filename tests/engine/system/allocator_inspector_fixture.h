// Independent reader of an engine heap's in-region layout, for consistency checks.
// It decodes the block headers and the bin table from the bytes (not through the
// allocator's own helpers) and checks every structural rule of the heap.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/system/memory_allocator.h"
#include "engine/system/safe_memory_allocator.h"

namespace zeb2 {

struct CMemoryAllocatorInspector {
  struct Block {
    uint32_t uOffset;   // from the region base
    int32_t nSize;      // negative while in use
    const uint8_t* pPayload;
  };
  struct Report {
    std::string strError;  // empty when the heap is consistent
    std::vector<Block> blocks;
    uint32_t uUsedSize = 0;
    int32_t nUsedCount = 0;
    int32_t nFreeCount = 0;
    uint32_t uLargestFree = 0;
  };

  // Walks the heap and its bins; stops at the first broken rule.
  static Report Inspect(const CMemoryAllocator& allocator);
  // The same into a report whose lists keep their room from the last call.
  static void Inspect(const CMemoryAllocator& allocator, Report& report);
  static std::string Check(const CMemoryAllocator& allocator) { return Inspect(allocator).strError; }

  static const CMemoryAllocator& Inner(const CSafeMemoryAllocator& a) { return a.m_Inner; }
  static const CMemoryAllocator& Inner(const CExclusiveSafeMemoryAllocator& a) { return a.m_Inner; }
  static uint32_t HeaderSize(const CMemoryAllocator& a) { return a.m_uHeaderSize; }
  static int32_t TopBinHint(const CMemoryAllocator& a) { return a.m_nTopBin; }
  // Blocks listed in one bin, head first.
  static std::vector<uint32_t> BinList(const CMemoryAllocator& a, int32_t nBin);
};

}  // namespace zeb2
