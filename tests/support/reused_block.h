#pragma once
// Large page-aligned blocks that live for the whole test program, handed again to every
// test that asks for the same slot. The fixtures lay a game heap region or an engine
// block over them, which zeroes or formats what it uses; a fresh 64 MB allocation per
// test spent most of a short test's time faulting its pages in. The heap region's slot
// lies in the platform's memory reservation (one block of it, kept to the end), where
// laying the region clears it by exchanging pages rather than writing them.
#include <cstddef>
#include <cstdint>

namespace test_support {

enum class EReusedBlock { kHeapRegion, kEngineBlock, kSystemBlock, kCount };

// The slot's block, at least nSize bytes, aligned to 4096. Its contents are whatever the
// last test left. One test program's tests run one after another, so no lock is taken.
uint8_t* ReusedBlock(EReusedBlock eSlot, size_t nSize);

}  // namespace test_support
