// The block heap in the pattern of a battle: objects allocated in the order they are
// built, a few short-lived ones allocated and freed in between, and everything freed
// in bulk at the end, either in build order or newest first.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "app/game_heap.h"

namespace {

struct FreeDeleter {
  void operator()(uint8_t* p) const { std::free(p); }
};

constexpr size_t kRegionSize = 64 * 1024 * 1024;

struct SPlan {
  std::vector<size_t> sizes;      // payload sizes in build order
  std::vector<bool> shortLived;   // freed again a few allocations later
};

SPlan MakePlan(size_t nCount) {
  SPlan plan;
  std::mt19937 rng(42);
  for (size_t i = 0; i < nCount; ++i) {
    // Mostly small objects, some tables and a few loaded files.
    const uint32_t r = rng() % 100;
    plan.sizes.push_back(r < 80 ? 32 + rng() % 480 : r < 98 ? 512 + rng() % 7680 : 65536 + rng() % 65536);
    plan.shortLived.push_back(rng() % 8 == 0);
  }
  return plan;
}

// state.range(0): objects; state.range(1): 0 frees in build order, 1 newest first.
void BM_GameHeapBattle(benchmark::State& state) {
  const size_t nCount = static_cast<size_t>(state.range(0));
  const bool bNewestFirst = state.range(1) != 0;
  const SPlan plan = MakePlan(nCount);
  std::unique_ptr<uint8_t, FreeDeleter> pRegion(static_cast<uint8_t*>(std::aligned_alloc(4096, kRegionSize)));
  CGameHeap heap;
  heap.LayRegion(pRegion.get(), kRegionSize);

  std::vector<void*> kept;
  std::vector<void*> pending;  // short-lived objects waiting to go
  kept.reserve(nCount);
  for (auto _ : state) {
    kept.clear();
    for (size_t i = 0; i < nCount; ++i) {
      void* p = heap.AllocAligned(plan.sizes[i], 16);
      if (!p) {
        state.SkipWithError("heap exhausted");
        return;
      }
      if (plan.shortLived[i])
        pending.push_back(p);
      else
        kept.push_back(p);
      if (pending.size() == 4) {
        for (void* q : pending) heap.Free(q);
        pending.clear();
      }
    }
    for (void* q : pending) heap.Free(q);
    pending.clear();
    if (bNewestFirst) {
      for (auto it = kept.rbegin(); it != kept.rend(); ++it) heap.Free(*it);
    } else {
      for (void* q : kept) heap.Free(q);
    }
  }
  if (heap.GetFreeBytes() != kRegionSize - 16) state.SkipWithError("blocks left behind");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * nCount));
}

BENCHMARK(BM_GameHeapBattle)->ArgsProduct({{1000, 10000}, {0, 1}})->Unit(benchmark::kMicrosecond);

}  // namespace
