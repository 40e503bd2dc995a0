// The close-fight actions' share of a battle frame: 150 officers of two hostile sides,
// each linked to an opponent 300 to 900 away and in one of the fight actions 45..109 (by
// its id, with the matching role), a twelfth of them thinking each frame as the driver
// spreads them. One iteration is one frame (budget 0.3 ms).

#include <benchmark/benchmark.h>

#include <cstdint>

#include "ai/driver/officer_action_table.h"
#include "benchmarks/bench_officer_pairs.h"

namespace {

constexpr int32_t kLinkedFightBenchFirstId = 45;
constexpr int32_t kLinkedFightBenchIds = 65;

// The role whose actions an id belongs to.
uint8_t LinkedFightBenchRole(int32_t nId) {
  if (nId <= 66) return 0;
  if (nId <= 68) return 2;
  if (nId <= 73) return 1;
  if (nId <= 86) return 6;
  if (nId == 87) return 7;
  if (nId <= 99) return 16;
  if (nId <= 103) return 11;
  if (nId <= 105) return 14;
  if (nId <= 107) return 12;
  return 13;
}

void BM_LinkedFightTwelfthThinking(benchmark::State& state) {
  CBenchOfficerPairs bench(kLinkedFightBenchFirstId, kLinkedFightBenchIds);
  for (uint32_t i = 0; i < kOfficerAiCount; ++i) bench.Record(i).m_nRole = LinkedFightBenchRole(bench.Action(i));
  for (int32_t nId = kLinkedFightBenchFirstId; nId < kLinkedFightBenchFirstId + kLinkedFightBenchIds; ++nId) {
    const S_OFFICER_ACTION_HANDLERS& handlers = GetOfficerActionHandlers(nId);
    if (handlers.m_pfnDecide == nullptr || handlers.m_pfnExecute == nullptr) {
      state.SkipWithError("a fight action has no handler");
      return;
    }
  }
  for (uint32_t f = 0; f < 120; ++f) bench.Frame();
  for (auto _ : state) bench.Frame();
}
BENCHMARK(BM_LinkedFightTwelfthThinking);

}  // namespace
