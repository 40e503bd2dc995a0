// The effect engine's hot primitives on the effect workers: a block of order 8 taken
// from and given back to the 1 MiB buddy heap (the split down from order 20 and the
// merge back each time; target 100 ns), a particle node taken and given back (target
// 20 ns), 1-D value noise (target 20 ns) and 4-D vector noise (target 150 ns).
#include <benchmark/benchmark.h>

#include "engine/effect/math/effect_noise.h"
#include "engine/effect/math/effect_random.h"
#include "engine/effect/memory/effect_buddy_heap.h"
#include "engine/effect/memory/effect_node_pool.h"
#include "engine/system/memory_allocator.h"
#include "platform/memory.h"

namespace {

constexpr size_t kEffectRegionSize = 4 << 20;

// An engine heap over a block of the memory reservation, as the effect hub's is.
struct SEffectHeap {
  SEffectHeap() : pRegion(plat::GlobalAlloc(plat::GMEM_FIXED, kEffectRegionSize)) { heap.Initialize(pRegion, kEffectRegionSize, 4, 4, 16); }
  ~SEffectHeap() {
    heap.Detach();
    plat::GlobalFree(pRegion);
  }
  void* pRegion;
  zeb2::CMemoryAllocator heap;
};

void BM_EffectBuddyAllocFreeOrder8(benchmark::State& state) {
  SEffectHeap heap;
  zeb2::S_EFFECT_BUDDY_BLOCK* pRoot = zeb2::EffectBuddyCreate(&heap.heap, 1 << 20);
  if (!pRoot) {
    state.SkipWithError("no heap");
    return;
  }
  for (auto _ : state) {
    zeb2::S_EFFECT_BUDDY_BLOCK* pBlock = zeb2::EffectBuddyAlloc(pRoot, 8);
    benchmark::DoNotOptimize(pBlock);
    zeb2::EffectBuddyFree(pBlock);
  }
  zeb2::EffectBuddyDestroy(pRoot);
}
BENCHMARK(BM_EffectBuddyAllocFreeOrder8);

void BM_EffectNodeAllocFree(benchmark::State& state) {
  SEffectHeap heap;
  static const zeb2::S_EFFECT_NODE_DESC kDesc{96, 0};
  zeb2::S_EFFECT_NODE_POOL* pPool = zeb2::EffectNodePoolCreate(&heap.heap, &kDesc, 256);
  if (!pPool) {
    state.SkipWithError("no pool");
    return;
  }
  // A half-full pool, as a running unit's is.
  for (int i = 0; i < 128; ++i) zeb2::EffectNodeAlloc(pPool, nullptr);
  for (auto _ : state) {
    zeb2::S_EFFECT_NODE_POOL* pFrom = nullptr;
    zeb2::S_EFFECT_NODE* pNode = zeb2::EffectNodeAlloc(pPool, &pFrom);
    benchmark::DoNotOptimize(pNode);
    zeb2::EffectNodeFree(pFrom, pNode);
  }
  zeb2::EffectNodePoolsFree(pPool);
}
BENCHMARK(BM_EffectNodeAllocFree);

void BM_EffectValueNoise1(benchmark::State& state) {
  zeb2::EffectInitScalarTable();
  float x = 0.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(zeb2::EffectValueNoise1(x));
    x += 0.0137f;
  }
}
BENCHMARK(BM_EffectValueNoise1);

void BM_EffectVectorNoiseN4(benchmark::State& state) {
  zeb2::EffectInitVectorTable();
  S_VECTOR4 p{0.1f, 0.2f, 0.3f, 0.4f};
  S_VECTOR4 out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(zeb2::EffectVectorNoiseN(&out, &p, 4));
    p.x += 0.0137f;
    p.w += 0.0071f;
  }
}
BENCHMARK(BM_EffectVectorNoiseN4);

}  // namespace
