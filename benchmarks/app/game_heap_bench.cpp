// The block heap in the pattern of a battle: objects allocated in the order they are
// built, a few short-lived ones allocated and freed in between, and everything freed
// in bulk at the end, either in build order or newest first. Then the two costs that
// depend on where a block sits: freeing in either order, and a search past a hole.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "app/core/game_heap.h"

namespace {

struct FreeDeleter {
  void operator()(uint8_t* p) const { std::free(p); }
};

constexpr size_t kHeapRegionSize = 64 * 1024 * 1024;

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
  std::unique_ptr<uint8_t, FreeDeleter> pRegion(static_cast<uint8_t*>(std::aligned_alloc(4096, kHeapRegionSize)));
  CGameHeap heap;
  heap.LayRegion(pRegion.get(), kHeapRegionSize);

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
  if (heap.GetFreeBytes() != kHeapRegionSize - 16) state.SkipWithError("blocks left behind");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * nCount));
}

BENCHMARK(BM_GameHeapBattle)->ArgsProduct({{1000, 10000}, {0, 1}})->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point t0, Clock::time_point t1) { return std::chrono::duration<double>(t1 - t0).count(); }

// A heap over a region of its own, filled with nCount small objects in build order.
struct SFilledHeap {
  static constexpr size_t kRegion = 32 * 1024 * 1024;
  std::unique_ptr<uint8_t, FreeDeleter> pRegion{static_cast<uint8_t*>(std::aligned_alloc(4096, kRegion))};
  CGameHeap heap;
  std::vector<size_t> sizes;
  std::vector<void*> blocks;

  explicit SFilledHeap(size_t nCount) {
    heap.LayRegion(pRegion.get(), kRegion);
    std::mt19937 rng(7);
    for (size_t i = 0; i < nCount; ++i) sizes.push_back(16 + rng() % 240);
    blocks.reserve(nCount);
  }
  bool Fill() {
    blocks.clear();
    for (size_t nSize : sizes) {
      void* p = heap.AllocAligned(nSize, 16);
      if (!p) return false;
      blocks.push_back(p);
    }
    return true;
  }
};

// Freeing every block oldest first against newest first, both timed in each
// iteration; "ratio" is oldest-first time over newest-first time. Newest first, each
// free merges with the free tail right behind it; oldest first, each block is the
// first one in use, farthest from the tail.
void BM_GameHeapFreeOrder(benchmark::State& state) {
  SFilledHeap filled(static_cast<size_t>(state.range(0)));
  double dOldest = 0, dNewest = 0;
  for (auto _ : state) {
    if (!filled.Fill()) return state.SkipWithError("heap exhausted");
    const auto t0 = Clock::now();
    for (void* p : filled.blocks) filled.heap.Free(p);
    const auto t1 = Clock::now();
    if (!filled.Fill()) return state.SkipWithError("heap exhausted");
    const auto t2 = Clock::now();
    for (auto it = filled.blocks.rbegin(); it != filled.blocks.rend(); ++it) filled.heap.Free(*it);
    const auto t3 = Clock::now();
    dOldest += Seconds(t0, t1);
    dNewest += Seconds(t2, t3);
    state.SetIterationTime(Seconds(t0, t1) + Seconds(t2, t3));
  }
  if (filled.heap.GetFreeBytes() != SFilledHeap::kRegion - 16) return state.SkipWithError("blocks left behind");
  const double dIterations = static_cast<double>(state.iterations());
  state.counters["oldest_first_ms"] = dOldest / dIterations * 1e3;
  state.counters["newest_first_ms"] = dNewest / dIterations * 1e3;
  state.counters["ratio"] = dOldest / dNewest;
}

// An allocation too big for a hole just left behind the rover, against the same
// allocation after a free of the newest block, both timed in each iteration; "ratio"
// is the time with the hole over the time without. With the hole, the search starts
// there and has every later block ahead of it. Each iteration frees another block, so
// the count is fixed.
constexpr int kHoleIterations = 2000;

void BM_GameHeapAllocPastHole(benchmark::State& state) {
  const size_t nCount = static_cast<size_t>(state.range(0));
  SFilledHeap plain(nCount), holed(nCount);
  if (!plain.Fill() || !holed.Fill()) return state.SkipWithError("heap exhausted");
  double dPlain = 0, dHoled = 0;
  size_t nIteration = 0;
  for (auto _ : state) {
    // Holes one block apart, so they never merge.
    holed.heap.Free(holed.blocks.at(1 + 2 * nIteration));
    plain.heap.Free(plain.blocks.at(nCount - 1 - nIteration));
    ++nIteration;
    const auto t0 = Clock::now();
    void* p = plain.heap.AllocAligned(4096, 16);
    const auto t1 = Clock::now();
    void* q = holed.heap.AllocAligned(4096, 16);
    const auto t2 = Clock::now();
    if (!p || !q) return state.SkipWithError("heap exhausted");
    plain.heap.Free(p);
    holed.heap.Free(q);
    dPlain += Seconds(t0, t1);
    dHoled += Seconds(t1, t2);
    state.SetIterationTime(Seconds(t1, t2));
  }
  const double dIterations = static_cast<double>(state.iterations());
  state.counters["no_hole_us"] = dPlain / dIterations * 1e6;
  state.counters["past_hole_us"] = dHoled / dIterations * 1e6;
  state.counters["ratio"] = dHoled / dPlain;
}

}  // namespace

BENCHMARK(BM_GameHeapFreeOrder)->Arg(16384)->Arg(65536)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GameHeapAllocPastHole)
    ->Arg(65536)
    ->Iterations(kHoleIterations)
    ->UseManualTime()->Unit(benchmark::kMicrosecond);
