// The battle AI's frame work in the battle's order (the world's action-AI step, the
// world's update, one route-search step, the unit strategy pass), officer-AI hooks empty, for 80 troops of
// sides 0 and 1 at war on a row of linked nodes, 300 units and 150 active officer
// records. One iteration is 3,600 frames (a minute of battle); the counters give the
// average frame (budget 0.5 ms, the AI's share of the 2.1 ms battle frame on one core)
// and the worst (budget 1 ms), in the thread's CPU time. Over 600 steady frames the game heap's free bytes and
// the C heap's bytes in use must not move: the frame allocates nothing.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <ctime>
#include <cstdint>
#include <vector>

#include "app/core/game_heap.h"
#include "ai/battle_world.h"
#include "ai/route/route_search.h"
#include "ai/unit_strategy_ai.h"
#include "ai/troop/base_ai_row.h"
#include "ai/troop/troop_ai_record.h"
#include "ai/unit/unit_ai_record.h"
#include "ai/world/officer_ai_hooks.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/tables/param_tables.h"
#include "benchmarks/bench_ai_battle.h"
#include "benchmarks/bench_battle_block.h"
#include "tools/battle/param_table_writer.h"

namespace {

constexpr uint32_t kAiFrameBenchNodes = 8;
constexpr uint32_t kAiFrameBenchJob = 1;
constexpr uint32_t kAiFrameBenchMinute = 3600;
constexpr uint32_t kAiFrameBenchSteady = 600;

class CAiFrameBench : public CBenchBattleBlock {
 public:
  CAiFrameBench() : CBenchBattleBlock(sizeof(CBattleWorld) + 1024 * 1024) {
    std::vector<JobFileRecord> jobs(kJobCount, JobFileRecord{});
    for (JobFileRecord& job : jobs) job[0] = 1;
    jobs[kAiFrameBenchJob][6] = 5;   // attack range 500
    jobs[kAiFrameBenchJob][7] = 10;  // walks
    const std::vector<uint8_t> file = BuildJobFile(jobs);
    ParseJobFile(file.data(), file.size());
    SetOfficerAiHooks(S_OFFICER_AI_HOOKS{});
    m_dwSavedDifficulty = GetGameModeState().m_nDifficulty;
    GetGameModeState().m_nDifficulty = 3;
    CBattleWorld::Create();
    CRouteSearch::Create();
    LayOutBenchAiBattle(*m_pState, kAiFrameBenchNodes, kAiFrameBenchJob);
  }
  ~CAiFrameBench() {
    CRouteSearch::Destroy();
    CBattleWorld::Destroy();
    GetGameModeState().m_nDifficulty = m_dwSavedDifficulty;
    ParseJobFile(nullptr, 0);
  }

  static void Frame() {
    CBattleWorld& world = *GetBattleWorld();
    world.UpdateActionAi();
    world.Update();
    g_pRouteSearch->Step(&world.m_RouteCache);
    UpdateUnitStrategyAi(world);
  }

 private:
  int32_t m_dwSavedDifficulty = 0;
};

// This thread's CPU time: other work on a shared machine does not count against a frame.
double AiFrameBenchThreadMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

void BM_BattleAiFrameMinute(benchmark::State& state) {
  CAiFrameBench bench;
  // A minute to settle: the thinks, spots and side events reach their steady rhythm.
  for (uint32_t f = 0; f < kAiFrameBenchMinute; ++f) CAiFrameBench::Frame();
  const uint32_t dwHeapBefore = GetGameHeap().GetFreeBytes();
  const size_t nMallocBefore = mallinfo2().uordblks;
  for (uint32_t f = 0; f < kAiFrameBenchSteady; ++f) CAiFrameBench::Frame();
  if (GetGameHeap().GetFreeBytes() != dwHeapBefore || mallinfo2().uordblks != nMallocBefore) {
    state.SkipWithError("the steady frames allocate");
    return;
  }
  double dTotal = 0.0;
  double dWorst = 0.0;
  uint64_t qwFrames = 0;
  for (auto _ : state) {
    for (uint32_t f = 0; f < kAiFrameBenchMinute; ++f) {
      const double dStart = AiFrameBenchThreadMs();
      CAiFrameBench::Frame();
      const double dMs = AiFrameBenchThreadMs() - dStart;
      dTotal += dMs;
      dWorst = std::max(dWorst, dMs);
    }
    qwFrames += kAiFrameBenchMinute;
    benchmark::DoNotOptimize(GetBattleWorld()->m_dwFrameCounter);
  }
  state.counters["avg_ms"] = qwFrames != 0 ? dTotal / static_cast<double>(qwFrames) : 0.0;
  state.counters["worst_ms"] = dWorst;
}
BENCHMARK(BM_BattleAiFrameMinute)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
