// One frame's input update: the keyboard and eight controllers, each with ten buffered
// events, mapped for two players (one in battle, one in menu mode).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "app/core/game_heap.h"
#include "app/input/input_system.h"
#include "app/input/key_map.h"
#include "platform/input.h"

namespace {

// Times UpdateInput against scripted devices. Setup lays the game heap, attaches the pads, starts
// input, loads the key maps and runs one update outside the loop. The loop then queues events with
// the clock paused and times only the update that takes them.
constexpr size_t kInputHeapSize = 64 * 1024;
constexpr uint32_t kPads = 8;
constexpr uint32_t kEventsPerDevice = 10;

struct AlignedDelete {
  // Memory from the aligned form of new[] has to go back through the matching aligned delete[],
  // which the default deleter does not call.
  void operator()(uint8_t* p) const { ::operator delete[](p, std::align_val_t{16}); }
};

void BM_UpdateInputEightPads(benchmark::State& state) {
  std::unique_ptr<uint8_t[], AlignedDelete> pHeap(new (std::align_val_t{16}) uint8_t[kInputHeapSize]);
  if (!GetGameHeap().LayRegion(pHeap.get(), kInputHeapSize)) {
    state.SkipWithError("game heap");
    return;
  }
  auto& script = plat::input::Script();
  script.Reset();
  plat::input::DeviceId aPads[kPads];
  for (uint32_t i = 0; i < kPads; ++i) aPads[i] = script.AttachPad("Pad " + std::to_string(i), 4, 12, 1, true, 2);
  static int s_iWindow = 0;
  if (!InitInput(nullptr, reinterpret_cast<plat::HWND>(&s_iWindow))) {
    state.SkipWithError("input");
    return;
  }
  SetDefaultKeyMap1();
  ApplyKnownPadDefaults(0);
  SetDefaultKeyMap2();
  ApplyKnownPadDefaults(1);
  SetDefaultMenuMap();
  GetBattleMode()[0] = 1;
  GetBattleMode()[1] = 0;
  UpdateInput();  // takes the controllers

  // Flips after every batch, so the 8 * 10 + 10 = 90 events of one iteration undo the presses or
  // releases of the one before.
  bool bDown = true;
  for (auto _ : state) {
    state.PauseTiming();
    for (uint32_t i = 0; i < kPads; ++i)
      for (uint32_t b = 0; b < kEventsPerDevice; ++b) script.SetButton(aPads[i], b, bDown);
    for (uint32_t k = 0; k < kEventsPerDevice; ++k) {
      const uint8_t code = static_cast<uint8_t>(plat::DIK_Q + k);
      if (bDown)
        script.PressKey(code);
      else
        script.ReleaseKey(code);
    }
    bDown = !bDown;
    state.ResumeTiming();
    UpdateInput();
    benchmark::DoNotOptimize(GetInputRecord(0));
    benchmark::DoNotOptimize(GetInputRecord(1));
  }

  // The region is forgotten here, before pHeap frees its memory at the closing brace.
  ReleaseInput();
  script.Reset();
  GetGameHeap().ForgetRegion();
}
BENCHMARK(BM_UpdateInputEightPads);

}  // namespace
