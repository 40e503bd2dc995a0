// Resource table lookups: the weapon model table full (195 records), looked up by the
// last id (the longest scan that finds something) and by an id it lacks (a scan of every
// record). Budget: 0.2 µs a lookup, since plain entries rebind every frame.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "actor/resources/act_resource_set.h"
#include "app/core/game_heap.h"

namespace {

constexpr size_t kRegion = 16u << 20;

class CBenchMgr final : public CResourceMgr<zeb2::CResource> {
 public:
  zeb2::CResource* Create(uint8_t* pBuffer, uint32_t, bool bOwnsBuffer, int32_t) override {
    if (bOwnsBuffer) GetGameHeap().Free(pBuffer);
    return nullptr;
  }
};

void RunFind(benchmark::State& state, int32_t nKey) {
  std::unique_ptr<void, decltype(&std::free)> pRegion(std::aligned_alloc(16, kRegion), &std::free);
  if (!GetGameHeap().LayRegion(pRegion.get(), kRegion)) {
    state.SkipWithError("game heap not laid");
    return;
  }
  {
    CBenchMgr mgr;
    mgr.AllocRecords(kWeaponModelRecords);
    for (int32_t i = 0; i < kWeaponModelRecords; ++i) {
      mgr.AddEntry(i, static_cast<uint8_t*>(GameHeapAlloc(16, 16)), 16);
    }
    for (auto _ : state) {
      benchmark::DoNotOptimize(mgr.Find(nKey));
      benchmark::ClobberMemory();
    }
    mgr.FreeRecords();
  }
  GetGameHeap().ForgetRegion();
}

void BM_FindLastOf195(benchmark::State& state) { RunFind(state, kWeaponModelRecords - 1); }
void BM_FindMissingOf195(benchmark::State& state) { RunFind(state, 1000); }

BENCHMARK(BM_FindLastOf195);
BENCHMARK(BM_FindMissingOf195);

}  // namespace
