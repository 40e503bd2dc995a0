// The headless demo battle of the sample data: its 3,600 frames (a minute of game time)
// run whole through the battle screen without a picture, the process pinned to one core
// (main thread, load thread and model workers alike). "battle_s" is the time from the
// battle's start to its last frame, "game_time_share" that time over the minute it
// plays (its budget: 0.1); the set-up, the load and the start-up around it are left
// out. The second benchmark takes the replay tests' digest of every frame as well:
// "digest_s" is the digest's own share, which the game's frame does not pay.
#include <benchmark/benchmark.h>

#include <sched.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "tests/game/battle_replay.h"

namespace {

namespace fs = std::filesystem;

class CPinnedToOneCore {
 public:
  CPinnedToOneCore() {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    CPU_SET(0, &cpus);
    m_bPinned = sched_setaffinity(0, sizeof(cpus), &cpus) == 0;
  }
  ~CPinnedToOneCore() {
    if (!m_bPinned) return;
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    for (int c = 0; c < CPU_SETSIZE; ++c) CPU_SET(c, &cpus);
    sched_setaffinity(0, sizeof(cpus), &cpus);
  }
  CPinnedToOneCore(const CPinnedToOneCore&) = delete;
  CPinnedToOneCore& operator=(const CPinnedToOneCore&) = delete;

 private:
  bool m_bPinned = false;
};

void RunDemoBattle(benchmark::State& state, bool bDigest) {
  std::string pattern = (fs::temp_directory_path() / "tv_replay_bench_XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  game_test::SBattleReplaySpec spec;
  spec.bDigest = bDigest;
  double fBattle = 0.0;
  double fDigest = 0.0;
  for (auto _ : state) {
    const CPinnedToOneCore pinned;
    const game_test::SBattleReplay run = game_test::RunBattleReplay(pattern, spec);
    if (!run.bStarted || run.dwBattleFrames < spec.dwFrames) {
      state.SkipWithError("the demo battle did not run to its end");
      break;
    }
    state.SetIterationTime(run.fBattleSeconds);
    fBattle += run.fBattleSeconds;
    fDigest += run.pDigest->SecondsSpent();
  }
  const double fIterations = static_cast<double>(state.iterations());
  state.counters["battle_s"] = fBattle / fIterations;
  state.counters["game_time_share"] = fBattle / fIterations / 60.0;
  if (bDigest) state.counters["digest_s"] = fDigest / fIterations;
  std::error_code ec;
  fs::remove_all(pattern, ec);
}

void BM_HeadlessDemoBattle(benchmark::State& state) { RunDemoBattle(state, false); }
void BM_HeadlessDemoBattleWithDigest(benchmark::State& state) { RunDemoBattle(state, true); }

BENCHMARK(BM_HeadlessDemoBattle)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_HeadlessDemoBattleWithDigest)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
