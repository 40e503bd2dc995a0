// One frame of the battle task scheduler over a full table of tasks that do nothing:
// the scheduler's own cost per frame (budget 2 µs).

#include <benchmark/benchmark.h>

#include "battle/core/battle_task_scheduler.h"

namespace {

void EmptyTask(uint32_t) {}

void BM_RunOf256EmptyTasks(benchmark::State& state) {
  CBattleTaskScheduler scheduler;
  scheduler.SetStorage(scheduler.GetBuiltInEntries(), CBattleTaskScheduler::kBuiltInCount);
  // Staggered as the battle registers them: one task of each phase of a second.
  for (uint32_t i = 0; i < CBattleTaskScheduler::kBuiltInCount; ++i) scheduler.Add(i % 60, 60, &EmptyTask, i);
  for (auto _ : state) {
    scheduler.Run();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RunOf256EmptyTasks);

}  // namespace
