// The engine as the effect hub's battle benchmarks stand on it: the headless device
// (640 x 480), the game heap over a reservation block with the engine allocator in it,
// and the battle's view set. Kept for the program's life (the device keeps a pointer to
// its creation parameters), so a benchmark holds it in a static.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/core/game_heap.h"
#include "benchmarks/bench_headless_device.h"
#include "platform/memory.h"
#include "view/core/view_set.h"

namespace bench {

struct SBattleViews {
  static constexpr size_t kHeapRegionSize = size_t{64} << 20;
  static constexpr uint32_t kSceneBytes = 8u << 20;

  SHeadlessDevice device;
  CBattleViewSet* pViews = nullptr;

  // False when a part could not be made.
  bool Start() {
    if (!device.StartDevice()) return false;
    if (!GetGameHeap().LayRegion(plat::GlobalAlloc(0, kHeapRegionSize), kHeapRegionSize) ||
        !GetGameHeap().InitEngineAllocator(plat::GlobalAlloc(0, CGameHeap::kEngineHeapBlockSize + 4096)))
      return false;
    pViews = CreateBattleViewSet();
    return pViews != nullptr && pViews->Setup(kSceneBytes, false);
  }
};

}  // namespace bench
