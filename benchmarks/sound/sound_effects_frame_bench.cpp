// The sound-effect manager's frame step (UpdateSoundEffects) with its tables full: 128
// sounds playing (100 plain, 28 positional) and 80 requests waiting after evictions,
// on the headless sound device and the virtual clock, from writer-made banks. The
// target is 20 microseconds a frame and no allocation: the "allocations" counter
// counts operator new calls inside the timed step.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "benchmarks/bench_allocations.h"
#include "benchmarks/sound/bench_sound_effects.h"
#include "sound/effects/se_manager.h"

namespace {

using bench::CBenchSoundEffects;

uint32_t InUse(const CSEManager& se, bool* pbPositional = nullptr) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < kSePlayingEntries; ++i) {
    if (se.GetEntry(i).dwHandle && (!pbPositional || ((se.GetEntry(i).wIdMarks & CSEManager::kMarkPositional) != 0) ==
                                                         *pbPositional)) {
      ++n;
    }
  }
  return n;
}

uint32_t Pending(const CSEManager& se) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < kSePendingEntries; ++i) n += se.GetPending(i).dwCountdown != 0;
  return n;
}

// Plays until 100 plain and 28 positional sounds play.
void Fill(CSEManager& se, CBenchSoundEffects& bench) {
  bench.Service();
  const float vAt[4] = {0.0f, 0.0f, 100.0f, 1.0f};
  bool bPlain = false, bPositional = true;
  for (uint32_t i = 0; i < 400 && InUse(se, &bPlain) < 100; ++i) PlaySE(i % 17, 1.0f, kSeFlagIgnoreCooldown);
  for (uint32_t i = 0; i < 400 && InUse(se, &bPositional) < 28; ++i) {
    PlaySEPositional(vAt, i % 17, kSeFlagIgnoreCooldown);
  }
}

void BM_UpdateSoundEffectsFull(benchmark::State& state) {
  std::vector<uint32_t> ids;
  for (uint32_t id = 0; id <= 16; ++id) ids.push_back(id);
  CBenchSoundEffects bench("sound_effects_bench", ids);
  if (!bench.IsReady()) {
    state.SkipWithError("set-up failed");
    return;
  }
  CSEManager& se = *GetSEManager();
  Fill(se, bench);
  uint64_t qwFrames = 0;
  uint64_t qwAllocations = 0;
  uint32_t dwMinPlaying = kSePlayingEntries, dwMinPending = kSePendingEntries;
  for (auto _ : state) {
    state.PauseTiming();
    // Urgent requests over a full table: each evicts one sound and waits; the freed
    // place is played again at once. Every timed step starts with both tables full.
    Fill(se, bench);
    for (uint32_t i = 0; i < 200 && Pending(se) < kSePendingEntries; ++i) {
      PlaySE(i % 17, 1.0f, kSeFlagUrgent);
      Fill(se, bench);
    }
    dwMinPlaying = std::min(dwMinPlaying, InUse(se));
    dwMinPending = std::min(dwMinPending, Pending(se));
    const uint64_t qwBefore = BenchAllocationCount();
    state.ResumeTiming();
    UpdateSoundEffects();
    state.PauseTiming();
    qwAllocations += BenchAllocationCount() - qwBefore;
    ++qwFrames;
    state.ResumeTiming();
  }
  state.counters["playing"] = dwMinPlaying;
  state.counters["pending"] = dwMinPending;
  state.counters["allocations"] = static_cast<double>(qwAllocations) / static_cast<double>(qwFrames ? qwFrames : 1);
  if (qwAllocations != 0) state.SkipWithError("the frame step allocated");
}
BENCHMARK(BM_UpdateSoundEffectsFull)->Unit(benchmark::kMicrosecond);

}  // namespace

