// Mixed allocate/free traffic on the engine heaps: the plain heap, the heap under the
// engine system's allocator lock, and the system allocator for comparison.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "engine/system/dx9_system.h"
#include "engine/system/memory_allocator.h"
#include "engine/system/safe_memory_allocator.h"

namespace {

// Each step of a shared script names a slot: a slot that holds a block has it freed, an empty one
// gets a new block of the step's size. RunMixed does this for every benchmark here, and they
// differ only in the two callables they pass in. The script is built on first use, before the
// timed loop starts. Blocks still held at the end are freed outside the loop.
constexpr size_t kRegionSize = 8 << 20;
constexpr int kSlots = 1024;

// A fixed script of sizes and slots so every heap sees the same traffic.
struct Script {
  std::vector<uint32_t> sizes;
  std::vector<uint32_t> slots;
  Script() {
    std::mt19937 rng(7);
    for (int i = 0; i < 65536; ++i) {
      const uint32_t r = rng() % 100;
      // The roll r picks the size band, 70/25/5 in a hundred: r = 69 gives under 128 bytes, r = 70
      // under 2048, r = 95 under 32768. A size of 0 can come up in each band.
      sizes.push_back(r < 70 ? rng() % 128 : r < 95 ? rng() % 2048 : rng() % 32768);
      slots.push_back(rng() % kSlots);
    }
  }
};
const Script& GetScript() {
  static const Script script;
  return script;
}

template <typename AllocFn, typename FreeFn>
void RunMixed(benchmark::State& state, AllocFn alloc, FreeFn release) {
  const Script& script = GetScript();
  std::vector<void*> slots(kSlots, nullptr);
  size_t i = 0;
  for (auto _ : state) {
    // The mask wraps at the script's 65536 entries, so step 65536 replays entry 0. The slots keep
    // their state across the wrap.
    const size_t k = i & 65535;
    void*& slot = slots[script.slots[k]];
    // A failed allocation leaves null, so the slot counts as empty and its next visit tries again.
    if (slot) {
      release(slot);
      slot = nullptr;
    } else {
      slot = alloc(script.sizes[k]);
      benchmark::DoNotOptimize(slot);
    }
    ++i;
  }
  for (void* p : slots)
    if (p) release(p);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_MemoryAllocatorMixed(benchmark::State& state) {
  std::vector<uint8_t> region(kRegionSize);
  zeb2::CMemoryAllocator heap;
  heap.Initialize(region.data(), region.size(), 4, 4, 16);
  RunMixed(state, [&](size_t n) { return heap.Alloc(n); }, [&](void* p) { heap.Free(p); });
}
BENCHMARK(BM_MemoryAllocatorMixed);

void BM_SafeMemoryAllocatorMixed(benchmark::State& state) {
  // The system lives in a block of its own, apart from the measured heap's region.
  std::vector<uint8_t> block(kRegionSize + 4096);
  std::vector<uint8_t> region(kRegionSize);
  zeb2::CDX9System* pSystem = zeb2::CDX9System::Create(block.data(), block.size());
  zeb2::CSafeMemoryAllocator heap;
  heap.Initialize(region.data(), region.size(), 4, 4, 16);
  RunMixed(state, [&](size_t n) { return heap.Alloc(n); }, [&](void* p) { heap.Free(p); });
  heap.Detach();
  zeb2::CDX9System::ReleaseResource(pSystem);
}
BENCHMARK(BM_SafeMemoryAllocatorMixed);

void BM_MallocMixed(benchmark::State& state) {
  RunMixed(state, [](size_t n) { return std::malloc(n); }, [](void* p) { std::free(p); });
}
BENCHMARK(BM_MallocMixed);

}  // namespace
