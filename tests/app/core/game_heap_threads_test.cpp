/*
 * Two threads share one CGameHeap laid over a 1 MiB region, and each takes 20,000 random steps of
 * allocating, filling, checking and freeing. A thread counts its faults in its own SResult, so the
 * counters need no lock, and the test reads them only after both joins. Since both threads free
 * all they still hold before ending, the inspector must then find one block spanning the region.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/core/game_heap.h"
#include "tests/app/core/game_heap_inspector.h"

namespace {

// The region comes from aligned_alloc, so it must go back through free; the default deleter would
// use delete on it.
struct FreeDeleter {
  void operator()(uint8_t* p) const { std::free(p); }
};

// The loading job allocates while the main thread keeps allocating and freeing its
// own objects: each thread fills its payloads with its own bytes and checks them
// before freeing, so overlapping blocks or a torn list show up.
TEST(GameHeapThreads, TwoThreadsAllocatingAndFreeingKeepTheListSound) {
  constexpr size_t kRegion = 1024 * 1024;
  std::unique_ptr<uint8_t, FreeDeleter> pRegion(static_cast<uint8_t*>(std::aligned_alloc(4096, kRegion)));
  CGameHeap heap;
  ASSERT_TRUE(heap.LayRegion(pRegion.get(), kRegion));

  struct SLive {
    uint8_t* p;
    size_t nSize;
  };
  struct SResult {
    int nCorrupt = 0;
    int nMisaligned = 0;
    int nAllocated = 0;
  };
  auto worker = [&heap](uint8_t byFill, uint32_t uSeed, SResult* pResult) {
    std::mt19937 rng(uSeed);
    std::vector<SLive> live;
    auto release = [&](size_t i) {
      const SLive l = live[i];
      for (size_t k = 0; k < l.nSize; ++k)
        if (l.p[k] != byFill) {
          ++pResult->nCorrupt;
          break;
        }
      heap.Free(l.p);
      live[i] = live.back();
      live.pop_back();
    };
    for (int nStep = 0; nStep < 20000; ++nStep) {
      if (rng() % 100 < 45 && !live.empty()) {
        release(rng() % live.size());
        continue;
      }
      const size_t nSize = 1 + rng() % 700;
      const size_t nAlignment = size_t{1} << (rng() % 8);
      // For nSize 700 the block is 16 * (2 + 43) = 720 bytes, which leaves 704 after the header,
      // so the fill below stays inside the payload.
      const bool bBlock = rng() % 4 == 0;
      // Whole blocks have their payload right after the 16-byte header.
      auto* p = static_cast<uint8_t*>(bBlock ? heap.GetBlockData(heap.AllocBlock(16 * (2 + nSize / 16)))
                                             : heap.AllocAligned(nSize, nAlignment));
      // A full heap is no failure here; the check for more than 1000 allocations keeps a run of
      // refusals from passing.
      if (!p) continue;
      if (reinterpret_cast<uintptr_t>(p) % (bBlock ? 16 : nAlignment) != 0) ++pResult->nMisaligned;
      std::memset(p, byFill, nSize);
      live.push_back({p, nSize});
      ++pResult->nAllocated;
    }
    while (!live.empty()) release(live.size() - 1);
  };

  SResult results[2];
  std::thread main(worker, uint8_t{0x11}, 5u, &results[0]);
  std::thread job(worker, uint8_t{0xEE}, 6u, &results[1]);
  main.join();
  job.join();

  for (const SResult& r : results) {
    EXPECT_EQ(r.nCorrupt, 0);
    EXPECT_EQ(r.nMisaligned, 0);
    EXPECT_GT(r.nAllocated, 1000);
  }
  std::vector<CGameHeapInspector::SBlock> blocks;
  ASSERT_EQ(CGameHeapInspector::Check(heap, &blocks), "");
  EXPECT_EQ(blocks.size(), 1u);
  // The 16 bytes missing are the header of the one remaining block.
  EXPECT_EQ(heap.GetFreeBytes(), kRegion - 16);
}

}  // namespace
