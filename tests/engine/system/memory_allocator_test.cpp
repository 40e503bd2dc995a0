/*
 * Checks the heap that CMemoryAllocator lays out inside a region supplied by the caller. Small
 * fixed cases each run on a fresh heap, and a randomized driver mirrors every operation in a
 * shadow map of live blocks. Two tests watch which pages of large blocks stay resident. The
 * inspector walks the block list independently of the allocator's own answers, so a damaged header
 * shows up even when the returned pointers look right. Byte patterns written into the blocks
 * reveal overlaps and bytes lost in a move. A heap works only between Initialize and Detach, and
 * the region has to outlive it.
 */
#include "engine/system/memory_allocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

#include "platform/memory.h"
#include "tests/engine/system/allocator_inspector_fixture.h"
#include "tests/support/resident_pages.h"

namespace zeb2 {
namespace {

using Inspector = CMemoryAllocatorInspector;

// A region aligned to 4 KiB, so the position of the first payload relative to larger
// boundaries is known: with 16 bins the table takes 64 bytes and the first payload
// sits at base + 80.
struct Region {
  // The size is rounded up to whole 4 KiB because aligned_alloc expects a multiple of the
  // alignment. The 0xCD fill makes the memory visibly nonzero, so a Calloc that skipped its
  // clearing could not pass by luck.
  explicit Region(size_t n)
      : nSize(n), p(static_cast<uint8_t*>(std::aligned_alloc(4096, (n + 4095) / 4096 * 4096)), &std::free) {
    std::memset(p.get(), 0xCD, nSize);
  }
  size_t nSize;
  std::unique_ptr<uint8_t, void (*)(void*)> p;
};

// The default region of 4096 + 64 bytes leaves exactly 4096 of capacity once the 16 bins have
// taken 64. The region is declared before the allocator, so it is destroyed after it.
struct Heap {
  explicit Heap(size_t nRegion = 4096 + 64, uint32_t uAlignShift = 4, uint32_t uMinBinShift = 4,
                int32_t nBins = 16)
      : region(nRegion) {
    // EXPECT rather than ASSERT, because a fatal assertion returns from its function with a
    // value-less return, which a constructor does not allow.
    EXPECT_TRUE(alloc.Initialize(region.p.get(), nRegion, uAlignShift, uMinBinShift, nBins));
  }
  Region region;
  CMemoryAllocator alloc;
  uint32_t C() { return alloc.GetCapacity(); }
  // Finds the block by walking the heap and returns the magnitude of its size: the inspector
  // reports blocks in use as negative and free blocks as positive. An unknown pointer records a
  // failure and yields 0.
  uint32_t PayloadOf(void* p) {
    for (const auto& b : Inspector::Inspect(alloc).blocks)
      if (b.pPayload == p) return static_cast<uint32_t>(b.nSize < 0 ? -b.nSize : b.nSize);
    ADD_FAILURE() << "no block for " << p;
    return 0;
  }
};

// The pattern steps by 7 modulo 256 and so repeats only every 256 bytes; a copy displaced by a few
// bytes fails in Holds, where a constant fill would not.
void Fill(void* p, size_t n, uint8_t seed) {
  auto* b = static_cast<uint8_t*>(p);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
}
bool Holds(const void* p, size_t n, uint8_t seed) {
  auto* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i] != static_cast<uint8_t>(seed + i * 7)) return false;
  return true;
}

// A fatal assertion inside run leaves only that lambda, so the remaining cases still execute.
struct EdgeCase {
  const char* name;
  std::function<void(Heap&)> run;
};

const EdgeCase kEdgeCases[] = {
    {"fresh heap is one free block of capacity less a header",
     [](Heap& h) {
       // 4160 bytes of region less the 64-byte table leave 4096; one 16-byte header then leaves
       // 4080 as the largest request.
       EXPECT_EQ(h.C(), 4096u);
       EXPECT_EQ(h.alloc.GetLargestFreeSize(), h.C() - 16);
       EXPECT_EQ(h.alloc.CountBlocks(), 0);
       EXPECT_EQ(h.alloc.GetUsedSize(), 0u);
     }},
    {"sizes round up to the alignment; zero takes one unit",
     [](Heap& h) {
       struct {
         size_t request;
         uint32_t payload;
       } const rows[] = {{0, 16}, {1, 16}, {16, 16}, {17, 32}, {32, 32}, {33, 48}};
       for (const auto& row : rows) {
         void* p = h.alloc.Alloc(row.request);
         ASSERT_NE(p, nullptr);
         EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
         EXPECT_EQ(h.PayloadOf(p), row.payload) << "request " << row.request;
       }
       // The used size counts payloads only, 160 bytes here; the six headers are not part of it.
       EXPECT_EQ(h.alloc.GetUsedSize(), 16u + 16 + 16 + 32 + 32 + 48);
       EXPECT_EQ(h.alloc.CountBlocks(), 6);
     }},
    {"freeing the middle then the first merges both; the third restores the fresh heap",
     [](Heap& h) {
       void* a = h.alloc.Alloc(100);
       void* b = h.alloc.Alloc(200);
       void* c = h.alloc.Alloc(300);
       // The payloads are 112, 208 and 304 bytes. Block b is freed between two blocks in use, so
       // nothing merges yet; freeing a then has to absorb b behind it.
       h.alloc.Free(b);
       h.alloc.Free(a);
       auto r = Inspector::Inspect(h.alloc);
       ASSERT_EQ(r.strError, "");
       ASSERT_EQ(r.blocks.size(), 3u);
       // The header of b becomes payload of the merged block: 112 + 16 + 208 = 336.
       EXPECT_EQ(r.blocks[0].nSize, 112 + 16 + 208);  // a and b as one free block
       EXPECT_EQ(r.blocks[1].pPayload, c);
       // Block c now has free space on both sides, so this one call must merge in both directions
       // to get back to a single block.
       h.alloc.Free(c);
       r = Inspector::Inspect(h.alloc);
       ASSERT_EQ(r.blocks.size(), 1u);
       EXPECT_EQ(r.blocks[0].nSize, static_cast<int32_t>(h.C() - 16));
       EXPECT_EQ(h.alloc.CountBlocks(), 0);
     }},
    {"a request larger than every block of the top bin fails despite ample free space",
     [](Heap& h) {
       std::vector<void*> blocks;
       while (void* p = h.alloc.Alloc(64)) blocks.push_back(p);
       // Each 64-byte block costs 80 with its header, so 51 fit into 4096. Freeing every second
       // one gives 25 holes, 1600 bytes in all, and no two of them touch, so they cannot merge.
       for (size_t i = 1; i + 1 < blocks.size(); i += 2) h.alloc.Free(blocks[i]);
       EXPECT_GT(blocks.size() / 2 * 64, 1000u);
       EXPECT_EQ(h.alloc.GetLargestFreeSize(), 64u);
       EXPECT_EQ(h.alloc.Alloc(65), nullptr);
       EXPECT_NE(h.alloc.Alloc(64), nullptr);
     }},
    {"the exact block size, or up to one header less, takes the block whole",
     [](Heap& h) {
       // With 16 bytes less the remainder would hold a header and no payload, so the block is not
       // split and its payload stays 4080.
       for (uint32_t uLess : {0u, 16u}) {
         void* p = h.alloc.Alloc(h.C() - 16 - uLess);
         ASSERT_NE(p, nullptr);
         EXPECT_EQ(h.PayloadOf(p), h.C() - 16);
         EXPECT_EQ(h.alloc.GetLargestFreeSize(), 0u);
         h.alloc.Free(p);
       }
       void* p = h.alloc.Alloc(h.C() - 48);  // leaves a header and 16 bytes: split
       EXPECT_EQ(h.PayloadOf(p), h.C() - 48);
       EXPECT_EQ(h.alloc.GetLargestFreeSize(), 16u);
     }},
    {"an aligned block leaves the gap in front free, which merges back on free",
     [](Heap& h) {
       void* p = h.alloc.AllocAligned(100, 256);
       ASSERT_NE(p, nullptr);
       EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 256, 0u);
       auto r = Inspector::Inspect(h.alloc);
       ASSERT_EQ(r.strError, "");
       ASSERT_EQ(r.blocks.size(), 3u);
       // The aligned payload lands at base + 256 with its header at base + 240. The free block in
       // front therefore spans base + 80 to base + 240, 160 bytes.
       EXPECT_EQ(r.blocks[0].nSize, 256 - 80 - 16);  // first payload at base + 80
       EXPECT_EQ(r.blocks[1].pPayload, p);
       EXPECT_EQ(r.blocks[1].nSize, -112);
       h.alloc.Free(p);
       r = Inspector::Inspect(h.alloc);
       ASSERT_EQ(r.blocks.size(), 1u);
       EXPECT_EQ(r.blocks[0].nSize, static_cast<int32_t>(h.C() - 16));
     }},
    {"an aligned request whose payload is already on the boundary makes no gap",
     [](Heap& h) {
       void* p = h.alloc.AllocAligned(10, 32);  // base + 80 is 16 mod 32: gap of 48 (header + 32)
       void* q = h.alloc.AllocAligned(10, 16);  // no larger than the heap alignment: plain Alloc
       ASSERT_NE(p, nullptr);
       ASSERT_NE(q, nullptr);
       EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
       EXPECT_EQ(Inspector::Check(h.alloc), "");
     }},
    {"realloc to a smaller or equal size keeps the pointer; realloc of null allocates",
     [](Heap& h) {
       void* p = h.alloc.Realloc(nullptr, 40);
       ASSERT_NE(p, nullptr);
       EXPECT_EQ(h.PayloadOf(p), 48u);
       // Shrinking does not split the block: the payload is still 48 afterwards, which is why
       // growing back to 48 keeps the pointer as well.
       EXPECT_EQ(h.alloc.Realloc(p, 1), p);
       EXPECT_EQ(h.alloc.Realloc(p, 48), p);
       EXPECT_EQ(h.PayloadOf(p), 48u);
       Fill(p, 48, 3);
       void* q = h.alloc.Realloc(p, 500);
       ASSERT_NE(q, nullptr);
       EXPECT_TRUE(Holds(q, 48, 3));
       // One block in use means the old one was released if the data moved; growing in place would
       // satisfy this too.
       EXPECT_EQ(h.alloc.CountBlocks(), 1);
       void* r = h.alloc.ReallocAligned(nullptr, 10, 64);
       EXPECT_EQ(reinterpret_cast<uintptr_t>(r) % 64, 0u);
       EXPECT_EQ(h.alloc.ReallocAligned(r, 16, 64), r);
     }},
    {"a failed realloc keeps the old block and its contents",
     [](Heap& h) {
       void* p = h.alloc.Alloc(100);
       Fill(p, 100, 9);
       // Each of the four calls fails for a different reason: too large for the heap, negative as
       // a signed 32-bit size, too large with an alignment, and a bad alignment with a size that
       // would have fitted.
       EXPECT_EQ(h.alloc.Realloc(p, h.C()), nullptr);
       EXPECT_EQ(h.alloc.Realloc(p, size_t{1} << 31), nullptr);
       EXPECT_EQ(h.alloc.ReallocAligned(p, h.C(), 256), nullptr);
       EXPECT_EQ(h.alloc.ReallocAligned(p, 8, 48), nullptr);  // not a power of two
       EXPECT_TRUE(Holds(p, 100, 9));
       EXPECT_EQ(h.alloc.CountBlocks(), 1);
       EXPECT_EQ(h.PayloadOf(p), 112u);
       EXPECT_EQ(Inspector::Check(h.alloc), "");
     }},
    {"moving to a new alignment copies only what fits the new block",
     [](Heap& h) {
       void* p = h.alloc.Alloc(1008);  // payload at base + 80, not on a 256 boundary
       Fill(p, 1008, 5);
       // The size shrinks, yet the alignment forces a move. Copying all 1008 old bytes into a
       // 16-byte payload would overwrite the header behind it, which the check below would report.
       void* q = h.alloc.ReallocAligned(p, 16, 256);
       ASSERT_NE(q, nullptr);
       EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 256, 0u);
       EXPECT_TRUE(Holds(q, 16, 5));
       EXPECT_EQ(Inspector::Check(h.alloc), "");
       EXPECT_EQ(h.alloc.CountBlocks(), 1);
     }},
    {"oversized requests and bad alignments fail and change nothing",
     [](Heap& h) {
       // C() - 15 is 4081, one byte above the largest payload. 0xFFFFFFFF and the size_t maximum
       // wrap when rounded up in their own width, and 2^32 becomes 0 when cut to 32 bits, so a
       // careless check would take them for tiny requests.
       const size_t bad[] = {h.C(), h.C() - 15, size_t{1} << 31, 0xFFFFFFF0u, 0xFFFFFFFFu,
                             std::numeric_limits<size_t>::max(), size_t{1} << 32};
       for (size_t n : bad) {
         EXPECT_EQ(h.alloc.Alloc(n), nullptr) << n;
         EXPECT_EQ(h.alloc.Calloc(n), nullptr) << n;
         EXPECT_EQ(h.alloc.AllocAligned(n, 64), nullptr) << n;
         EXPECT_EQ(h.alloc.Realloc(nullptr, n), nullptr) << n;
       }
       // The first three and the last are not powers of two; 2^31 and 2^40 are, but no boundary
       // that far apart can be served, and 2^40 cut to 32 bits would read as 0.
       for (size_t a : {size_t{3}, size_t{24}, size_t{48}, size_t{1} << 31, size_t{1} << 40,
                        std::numeric_limits<size_t>::max()})
         EXPECT_EQ(h.alloc.AllocAligned(16, a), nullptr) << a;
       EXPECT_EQ(h.alloc.CountBlocks(), 0);
       EXPECT_EQ(h.alloc.GetLargestFreeSize(), h.C() - 16);
       EXPECT_EQ(Inspector::Check(h.alloc), "");
     }},
    {"calloc clears the requested bytes",
     [](Heap& h) {
       auto* p = static_cast<uint8_t*>(h.alloc.Calloc(40));
       auto* q = static_cast<uint8_t*>(h.alloc.CallocAligned(40, 128));
       ASSERT_NE(p, nullptr);
       ASSERT_NE(q, nullptr);
       // The OR is zero only if both bytes are, so one comparison covers both blocks.
       for (int i = 0; i < 40; ++i) EXPECT_EQ(p[i] | q[i], 0) << i;
     }},
    {"reset forgets every allocation",
     [](Heap& h) {
       for (int i = 0; i < 10; ++i) h.alloc.Alloc(64);
       h.alloc.Reset();
       EXPECT_EQ(h.alloc.CountBlocks(), 0);
       EXPECT_EQ(h.alloc.GetLargestFreeSize(), h.C() - 16);
       EXPECT_EQ(Inspector::Check(h.alloc), "");
     }},
    {"after detach every operation answers 0, null or -1 and writes nothing",
     [](Heap& h) {
       void* p = h.alloc.Alloc(64);
       h.alloc.Detach();
       // The snapshot is taken after Detach, so the comparison at the end covers exactly the calls
       // in between, including Free and Realloc with a pointer from before the detach.
       std::vector<uint8_t> before(h.region.p.get(), h.region.p.get() + h.region.nSize);
       EXPECT_EQ(h.alloc.GetLargestFreeSize(), 0u);
       EXPECT_EQ(h.alloc.GetUsedSize(), 0u);
       EXPECT_EQ(h.alloc.GetCapacity(), 0u);
       EXPECT_EQ(h.alloc.Alloc(16), nullptr);
       EXPECT_EQ(h.alloc.AllocAligned(16, 64), nullptr);
       EXPECT_EQ(h.alloc.Calloc(16), nullptr);
       EXPECT_EQ(h.alloc.CallocAligned(16, 64), nullptr);
       EXPECT_EQ(h.alloc.Realloc(p, 128), nullptr);
       EXPECT_EQ(h.alloc.Realloc(nullptr, 128), nullptr);
       EXPECT_EQ(h.alloc.ReallocAligned(p, 128, 64), nullptr);
       h.alloc.Free(p);
       h.alloc.Reset();
       // -1 tells a heap without a region from an empty one, which answers 0.
       EXPECT_EQ(h.alloc.CountBlocks(), -1);
       EXPECT_FALSE(h.alloc.HasRegion());
       EXPECT_EQ(std::memcmp(before.data(), h.region.p.get(), before.size()), 0);
     }},
};

// Every case gets its own heap, so none depends on what an earlier one left. The closing check
// also runs after the detach case, so the inspector has to accept a heap without a region.
TEST(MemoryAllocator, EdgeCases) {
  for (const auto& c : kEdgeCases) {
    SCOPED_TRACE(c.name);
    Heap h;
    c.run(h);
    EXPECT_EQ(Inspector::Check(h.alloc), "");
  }
}

// The table takes four bytes per bin, 64 for 16 bins, and a header takes 16, so 80 bytes is the
// smallest region that works with these parameters and 79 is refused. Zero bins and an alignment
// shift of 31 are refused whatever the size.
TEST(MemoryAllocator, InitializeRefusesRegionsThatCannotHoldTheTableAndAHeader) {
  Region region(256);
  CMemoryAllocator a;
  EXPECT_FALSE(a.Initialize(nullptr, 4096, 4, 4, 16));
  EXPECT_FALSE(a.Initialize(region.p.get(), 64 + 15, 4, 4, 16));  // table only
  EXPECT_FALSE(a.Initialize(region.p.get(), 256, 4, 4, 0));
  EXPECT_FALSE(a.Initialize(region.p.get(), 256, 31, 4, 16));
  // A refused Initialize leaves the allocator without a region, so it answers as it does after
  // Detach.
  EXPECT_EQ(a.CountBlocks(), -1);
  EXPECT_EQ(a.Alloc(1), nullptr);

  // Exactly one header: a single free block of payload 0.
  ASSERT_TRUE(a.Initialize(region.p.get(), 64 + 16, 4, 4, 16));
  EXPECT_EQ(a.GetCapacity(), 16u);
  EXPECT_EQ(a.GetLargestFreeSize(), 0u);
  // Even a zero request needs one 16-byte unit, so the empty payload cannot serve it.
  EXPECT_EQ(a.Alloc(0), nullptr);
  EXPECT_EQ(Inspector::Check(a), "");
}

TEST(MemoryAllocator, UnalignedRegionBaseStartsTheHeapOnTheAlignment) {
  Region region(1024);
  CMemoryAllocator a;
  ASSERT_TRUE(a.Initialize(region.p.get() + 3, 1000, 4, 4, 16));
  // Table ends at base + 3 + 64; the heap starts at base + 80 and ends on 16.
  EXPECT_EQ(a.GetCapacity(), (1003u - 80u) / 16 * 16);
  void* p = a.Alloc(20);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
  EXPECT_EQ(Inspector::Check(a), "");
}

TEST(MemoryAllocator, SmallAlignmentKeepsAlignedGapsLargeEnoughForAHeader) {
  // Alignment 4 with a 16-byte header: the gap to an 8-byte boundary can be 4 bytes,
  // too small for the block left in front; the allocator moves to the next boundary.
  Region region(1024);
  CMemoryAllocator a;
  ASSERT_TRUE(a.Initialize(region.p.get(), 1024, 2, 4, 1));  // heap at base + 4, payload base + 20
  // From the payload at base + 20 the gaps to the 8-byte boundaries 24, 32 and 40 are 4, 12 and 20
  // bytes. Only the last holds a 16-byte header, leaving 4 bytes of payload in the front block.
  void* p = a.AllocAligned(8, 8);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
  auto r = Inspector::Inspect(a);
  ASSERT_EQ(r.strError, "");
  ASSERT_EQ(r.blocks.size(), 3u);
  // Blocks in use have negative sizes, so this also states that the front block is free.
  EXPECT_GE(r.blocks[0].nSize, 0);
  a.Free(p);
  EXPECT_EQ(Inspector::Inspect(a).blocks.size(), 1u);
}

TEST(MemoryAllocator, RegionsBeyondTheSizeFieldsKeepTheirTailUnused) {
  const size_t nSize = size_t{3} << 30;
  // MAP_NORESERVE claims address space without backing it; pages cost memory only once written, so
  // a 3 GiB region is cheap here.
  void* p = mmap(nullptr, nSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(p, MAP_FAILED);
  CMemoryAllocator a;
  ASSERT_TRUE(a.Initialize(p, nSize, 4, 4, 16));
  // Block sizes are signed 32-bit numbers whose sign marks use, so the capacity has to stay within
  // the positive range. The next line bounds the loss to less than 4 KiB below 2 GiB.
  EXPECT_LE(a.GetCapacity(), CMemoryAllocator::kMaxCapacity);
  EXPECT_GT(a.GetCapacity(), (1u << 31) - 4096);
  EXPECT_EQ(a.GetLargestFreeSize(), a.GetCapacity() - 16);
  void* q = a.Alloc(size_t{1} << 30);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(a.Alloc(size_t{1} << 30), nullptr);  // what is left is a header short
  a.Free(q);
  EXPECT_EQ(a.CountBlocks(), 0);
  EXPECT_EQ(a.GetLargestFreeSize(), a.GetCapacity() - 16);
  munmap(p, nSize);
}

// --- randomized operations against a shadow model ---------------------------------

struct Live {
  // The bytes asked for, not the rounded payload; the pattern covers just these, since nothing is
  // promised about the slack.
  size_t nRequested;
  size_t nAlignment;
  uint8_t bySeed;
};

// The fatal assertion returns from this helper only; the caller goes on to its next statement.
void ExpectPattern(const void* p, const Live& live) {
  ASSERT_TRUE(Holds(p, live.nRequested, live.bySeed)) << "contents of block " << p << " changed";
}

struct RandomConfig {
  uint32_t uSeed;
  uint32_t uAlignShift;
  uint32_t uMinBinShift;
  int32_t nBins;
  size_t nRegion;
  int nOperations;
};

// The operations alternate between filling the heap and draining it, this many each.
constexpr int kRandomPhaseSteps = 1500;

// Draws an operation, applies it to the allocator and to the shadow map, then walks the heap and
// compares the two. At the end every block is freed and the heap must be one free block again.
// Fixed seeds make a failure repeatable.
void RunRandomized(const RandomConfig& cfg) {
  SCOPED_TRACE(testing::Message() << "seed " << cfg.uSeed << " align shift " << cfg.uAlignShift << " bins "
                                  << cfg.nBins);
  Region region(cfg.nRegion);
  CMemoryAllocator a;
  ASSERT_TRUE(a.Initialize(region.p.get(), cfg.nRegion, cfg.uAlignShift, cfg.uMinBinShift, cfg.nBins));
  const uint32_t uAlign = 1u << cfg.uAlignShift;
  const uint32_t uCapacity = a.GetCapacity();
  std::mt19937 rng(cfg.uSeed);
  std::unordered_map<void*, Live> live;
  std::vector<void*> order;  // for picking a random live block
  uint8_t bySeed = 0;
  int nExhausted = 0;  // in-range requests refused for want of a large enough block

  // Sixty percent of the sizes are at most 128 bytes, thirty at most 2048 and eight at most 16384;
  // the last two percent are requests that must be refused.
  auto pickSize = [&]() -> size_t {
    const uint32_t r = rng() % 100;
    if (r < 60) return rng() % 129;
    if (r < 90) return rng() % 2049;
    if (r < 98) return rng() % 16385;
    if (r < 99) return uCapacity + rng() % 64;  // never fits
    return (size_t{1} << 31) + rng() % 4096;    // negative as a 32-bit signed size
  };
  // The powers run from 1 to 2048, so some lie below the heap's own alignment. A result therefore
  // has to meet the larger of the two, and 0 asks for nothing beyond the heap's.
  auto pickAlignment = [&]() -> size_t {
    const uint32_t r = rng() % 20;
    if (r == 0) return 24;  // not a power of two
    if (r == 1) return 0;
    return size_t{1} << (rng() % 12);
  };
  auto roundUp = [&](size_t n) -> uint64_t { return n == 0 ? uAlign : (n + uAlign - 1) / uAlign * uAlign; };
  auto add = [&](void* p, size_t n, size_t al) {
    ASSERT_EQ(live.count(p), 0u) << "pointer handed out twice";
    Fill(p, n, ++bySeed);
    live[p] = {n, al, bySeed};
    order.push_back(p);
  };
  // Fills the hole with the last entry, since the order of the vector carries no meaning.
  auto remove = [&](void* p) {
    live.erase(p);
    for (auto& q : order)
      if (q == p) {
        q = order.back();
        order.pop_back();
        break;
      }
  };
  auto pickLive = [&]() -> void* { return order.empty() ? nullptr : order[rng() % order.size()]; };

  CMemoryAllocatorInspector::Report report;  // reused: the heap is walked after every step
  for (int step = 0; step < cfg.nOperations; ++step) {
    // Alternate between filling the heap (to exhaustion) and draining it.
    const bool bFilling = (step / kRandomPhaseSteps) % 2 == 0;
    // Frees make up 20 percent of the steps while filling and 65 percent while draining.
    const bool bFree = rng() % 100 >= (bFilling ? 80u : 35u);
    // 99 is beyond every range below and falls through to the Free branch; otherwise 0 to 57
    // splits into 24 Alloc, 6 Calloc, 10 AllocAligned, 10 Realloc and 8 ReallocAligned.
    const uint32_t op = bFree ? 99 : rng() % 58;
    if (op < 24) {  // Alloc
      const size_t n = pickSize();
      // Read before the call, because a successful Alloc changes it.
      const uint32_t uLargest = a.GetLargestFreeSize();
      void* p = a.Alloc(n);
      // Alloc must succeed exactly when the rounded request fits the largest free block. With
      // alignment 16, a request of 100 needs 112, so a largest block of 96 means null and 112
      // means success.
      const bool bShouldFit = n < (size_t{1} << 31) && roundUp(n) <= uLargest;
      ASSERT_EQ(p != nullptr, bShouldFit) << "Alloc(" << n << ") with largest free " << uLargest;
      if (p) {
        ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % uAlign, 0u);
        add(p, n, 0);
      } else if (n < uCapacity) {
        ++nExhausted;
      }
    } else if (op < 30) {  // Calloc
      const size_t n = pickSize();
      auto* p = static_cast<uint8_t*>(a.Calloc(n));
      if (p) {
        const uint8_t* pNonZero = std::find_if(p, p + n, [](uint8_t by) { return by != 0; });
        ASSERT_EQ(pNonZero, p + n) << "Calloc byte " << (pNonZero - p);
        add(p, n, 0);
      }
    } else if (op < 40) {  // AllocAligned
      const size_t n = pickSize();
      const size_t al = pickAlignment();
      void* p = a.AllocAligned(n, al);
      // For 24 the test gives 24 & 23 = 16, not zero, so the request must fail however small it
      // is.
      if (al != 0 && (al & (al - 1)) != 0) {
        ASSERT_EQ(p, nullptr);
      }
      if (n >= uCapacity) {
        ASSERT_EQ(p, nullptr);
      }
      if (p) {
        ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % std::max<size_t>(al, uAlign), 0u);
        add(p, n, al);
      }
    } else if (op < 50) {  // Realloc
      void* p = rng() % 10 == 0 ? nullptr : pickLive();
      const size_t n = pickSize();
      // Copied before the call, because the map entry is erased once the block has moved.
      Live old = p ? live[p] : Live{0, 0, 0};
      void* q = a.Realloc(p, n);
      if (!q) {
        if (p) ExpectPattern(p, old);  // still ours, unchanged
      } else {
        // Only bytes that were both requested before and fit the new size must survive. For a null
        // pointer the count is 0 and the comparison passes trivially.
        ASSERT_TRUE(Holds(q, std::min(old.nRequested, n), old.bySeed)) << "Realloc lost data";
        // Must come before add: Realloc may return the same pointer, and add rejects one that is
        // still in the map.
        if (p) remove(p);
        add(q, n, 0);
      }
    } else if (op < 58) {  // ReallocAligned
      void* p = rng() % 10 == 0 ? nullptr : pickLive();
      const size_t n = pickSize();
      const size_t al = pickAlignment();
      Live old = p ? live[p] : Live{0, 0, 0};
      void* q = a.ReallocAligned(p, n, al);
      if (!q) {
        if (p) ExpectPattern(p, old);
      } else {
        ASSERT_EQ(reinterpret_cast<uintptr_t>(q) % std::max<size_t>(al, uAlign), 0u);
        ASSERT_TRUE(Holds(q, std::min(old.nRequested, n), old.bySeed)) << "ReallocAligned lost data";
        if (p) remove(p);
        add(q, n, al);
      }
    } else {  // Free
      void* p = rng() % 20 == 0 ? nullptr : pickLive();
      // Last chance to look at the contents, since the memory belongs to the heap again after
      // Free.
      if (p) ExpectPattern(p, live[p]);
      a.Free(p);
      if (p) remove(p);
    }

    CMemoryAllocatorInspector::Inspect(a, report);
    ASSERT_EQ(report.strError, "") << "after step " << step;
    // Equal counts, together with the lookup of every used block below, make the match one to one:
    // no block is lost and none is extra.
    ASSERT_EQ(report.nUsedCount, static_cast<int32_t>(live.size())) << "after step " << step;
    uint64_t uShadowUsed = 0;
    for (const auto& b : report.blocks) {
      if (b.nSize >= 0) continue;
      auto it = live.find(const_cast<uint8_t*>(b.pPayload));
      ASSERT_NE(it, live.end()) << "block in use that nobody owns, after step " << step;
      // Greater is allowed, because a block may be taken whole or kept after a shrink.
      ASSERT_GE(static_cast<uint64_t>(-b.nSize), roundUp(it->second.nRequested));
      uShadowUsed += static_cast<uint64_t>(-b.nSize);
    }
    ASSERT_EQ(report.uUsedSize, uShadowUsed);
    ASSERT_EQ(a.GetUsedSize(), report.uUsedSize);
    ASSERT_EQ(a.CountBlocks(), report.nUsedCount);
    ASSERT_EQ(a.GetLargestFreeSize(), report.uLargestFree) << "after step " << step;

    // Comparing every live byte is costly, so it happens only now and then; single blocks are also
    // checked as they are resized or freed.
    if (step % 2000 == 0)
      for (const auto& [p, l] : live) ExpectPattern(p, l);
  }

  // Without a refused in-range request the run would never have tested a full heap.
  EXPECT_GT(nExhausted, 0) << "the heap never filled up";

  for (void* p : std::vector<void*>(order)) {
    ExpectPattern(p, live[p]);
    a.Free(p);
  }
  CMemoryAllocatorInspector::Inspect(a, report);
  ASSERT_EQ(report.strError, "");
  ASSERT_EQ(report.blocks.size(), 1u);
  EXPECT_EQ(a.GetLargestFreeSize(), uCapacity - CMemoryAllocatorInspector::HeaderSize(a));
}

TEST(MemoryAllocator, RandomizedOperationsKeepTheHeapConsistent) {
  // The fields are seed, alignment shift, smallest bin shift, bins, region size and steps. The
  // extra 8 bytes in the third region make it end off the 16-byte alignment.
  const RandomConfig configs[] = {
      // Two fills to exhaustion and two drains for the program's layout, one of each for
      // the others; the heap is walked and checked after every step.
      {1, 4, 4, 16, 256 * 1024, 4 * kRandomPhaseSteps},  // the layout every heap of the program uses
      {2, 4, 4, 16, 512 * 1024, 2 * kRandomPhaseSteps},
      {3, 4, 4, 16, 256 * 1024 + 8, 2 * kRandomPhaseSteps},
      {4, 2, 4, 8, 256 * 1024, 2 * kRandomPhaseSteps},  // alignment 4, header 16
      {5, 5, 4, 4, 256 * 1024, 2 * kRandomPhaseSteps},  // alignment and header 32
      {6, 4, 6, 1, 256 * 1024, 2 * kRandomPhaseSteps},  // a single bin
  };
  for (const auto& cfg : configs) {
    RunRandomized(cfg);
    // Assertions inside RunRandomized end only that call, so the loop has to stop by itself.
    if (HasFatalFailure()) return;
  }
}

// Resident pages of a block (the host must be able to tell).
size_t ResidentPages(const void* p, size_t nSize) {
  const int nResident = test_support::CountResidentPages(p, nSize);
  EXPECT_GE(nResident, 0);
  // A negative answer has already failed the test; clamping keeps it from turning into a huge
  // unsigned count.
  return static_cast<size_t>(std::max(nResident, 0));
}

// A large zeroed request over the program's reservation: pages nobody touched stay
// untouched (a scene's heap is mostly never used), and a block that reuses written
// memory still reads zero everywhere, the pieces of pages at its ends included.
TEST(MemoryAllocator, LargeZeroedBlocksReadZeroWithoutTouchingFreshPages) {
  constexpr size_t kRegion = size_t{8} << 20;
  constexpr size_t kBlock = size_t{3} << 20;
  void* pRegion = plat::GlobalAlloc(plat::GMEM_FIXED, kRegion);
  ASSERT_NE(pRegion, nullptr);
  CMemoryAllocator heap;
  ASSERT_TRUE(heap.Initialize(pRegion, kRegion, 4, 4, 16));
  auto allZero = [](const void* p, size_t n) {
    const auto* bytes = static_cast<const uint8_t*>(p);
    return std::all_of(bytes, bytes + n, [](uint8_t b) { return b == 0; });
  };

  auto* pFresh = static_cast<uint8_t*>(heap.CallocAligned(kBlock, 64));
  ASSERT_NE(pFresh, nullptr);
  // Measured before the contents are read, since reading can itself bring pages in.
  EXPECT_LE(ResidentPages(pFresh, kBlock), 2u) << "only the pages shared with the block's neighbours";
  EXPECT_TRUE(allZero(pFresh, kBlock));
  // Dirties the block so that a later zeroed request landing here has something to clear.
  std::memset(pFresh, 0xCD, kBlock);
  heap.Free(pFresh);

  // Whatever lands on the written memory now: a zeroed block reads zero, both ways of
  // asking, large and small.
  for (const size_t nSize : {kBlock - 100, size_t{1} << 16, size_t{1000}}) {
    auto* pAligned = static_cast<uint8_t*>(heap.CallocAligned(nSize, 16));
    ASSERT_NE(pAligned, nullptr);
    EXPECT_TRUE(allZero(pAligned, nSize)) << nSize;
    std::memset(pAligned, 0xEE, nSize);
    heap.Free(pAligned);
    auto* pPlain = static_cast<uint8_t*>(heap.Calloc(nSize));
    ASSERT_NE(pPlain, nullptr);
    EXPECT_TRUE(allZero(pPlain, nSize)) << nSize;
    std::memset(pPlain, 0xEE, nSize);
    heap.Free(pPlain);
  }
  EXPECT_EQ(Inspector::Check(heap), "");
  heap.Detach();
  plat::GlobalFree(pRegion);
}

// Small blocks sit around two 1 MiB blocks. Freeing the large ones must release whole pages only,
// because a page shared with a small block or a header still carries live bytes.
TEST(MemoryAllocator, AFreedLargeBlockGivesItsPagesBackAndItsNeighboursKeepTheirBytes) {
  constexpr size_t kRegion = size_t{4} << 20;
  constexpr size_t kLarge = size_t{1} << 20;
  void* pRegion = plat::GlobalAlloc(plat::GMEM_FIXED, kRegion);
  ASSERT_NE(pRegion, nullptr);
  CMemoryAllocator heap;
  ASSERT_TRUE(heap.Initialize(pRegion, kRegion, 4, 4, 16));
  // Large and small blocks, written; the large ones freed, one beside a free neighbour.
  auto* pSmallA = static_cast<uint8_t*>(heap.Alloc(3000));
  auto* pLargeA = static_cast<uint8_t*>(heap.AllocAligned(kLarge, 4096));
  auto* pSmallB = static_cast<uint8_t*>(heap.Alloc(3000));
  auto* pLargeB = static_cast<uint8_t*>(heap.Alloc(kLarge));
  auto* pSmallC = static_cast<uint8_t*>(heap.Alloc(3000));
  ASSERT_TRUE(pSmallA && pLargeA && pSmallB && pLargeB && pSmallC);
  for (uint8_t* p : {pSmallA, pSmallB, pSmallC}) std::memset(p, 0x5A, 3000);
  // Writing makes every page resident; without it the counts below would be low whether or not
  // Free released anything.
  std::memset(pLargeA, 0x11, kLarge);
  std::memset(pLargeB, 0x22, kLarge);
  // Freed first, so that pLargeA meets a free neighbour when it is returned and pLargeB then joins
  // the merged block.
  heap.Free(pSmallB);
  heap.Free(pLargeA);
  heap.Free(pLargeB);
  // Only the pages shared with the headers and bytes beside them stay.
  EXPECT_LE(ResidentPages(pLargeA, kLarge), 2u);
  EXPECT_LE(ResidentPages(pLargeB, kLarge), 2u);
  for (uint8_t* p : {pSmallA, pSmallC}) {
    EXPECT_TRUE(std::all_of(p, p + 3000, [](uint8_t b) { return b == 0x5A; }));
  }
  EXPECT_EQ(Inspector::Check(heap), "");
  // The space is taken again as usual.
  auto* pAgain = static_cast<uint8_t*>(heap.Alloc(2 * kLarge));
  ASSERT_NE(pAgain, nullptr);
  std::memset(pAgain, 0x33, 2 * kLarge);
  heap.Free(pAgain);
  heap.Free(pSmallA);
  heap.Free(pSmallC);
  EXPECT_EQ(Inspector::Check(heap), "");
  EXPECT_EQ(heap.CountBlocks(), 0);
  heap.Detach();
  plat::GlobalFree(pRegion);
}

}  // namespace
}  // namespace zeb2
