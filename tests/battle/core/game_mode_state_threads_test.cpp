#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "battle/core/game_mode_state.h"

namespace {

// The battle load sets the stage-loaded bit on the job thread while the main thread
// commits every frame. The job sets the bit, waits (asleep) for two further commits and
// checks that it survived, then clears it and goes again; the main thread commits
// without pause until the job is through, changing another bit with every commit so
// that each of them writes the word. A lost bit needs the job's write to fall between a
// commit's read and write: a few thousand rounds give it that chance, and ThreadSanitizer
// sees an unguarded write in the first one. On a machine too busy to finish them in
// a few seconds the rounds stop early.
TEST(GameModeStateThreads, TheJobsStageLoadedBitSurvivesTheMainThreadsCommits) {
  constexpr uint32_t kMinCommits = 10000;
  constexpr uint32_t kRounds = 2000;
  constexpr uint32_t kMinRounds = 100;
  constexpr auto kTimeBudget = std::chrono::seconds(5);
  CGameModeState state;
  std::atomic<uint32_t> dwCommits{0};
  std::atomic<bool> bJobDone{false};
  uint32_t dwLost = 0;
  uint32_t dwRounds = 0;

  std::thread job([&] {
    const auto start = std::chrono::steady_clock::now();
    for (; dwRounds < kRounds; ++dwRounds) {
      if (dwRounds >= kMinRounds && std::chrono::steady_clock::now() - start > kTimeBudget) break;
      state.SetFlagBits(kGameModeFlagStageLoaded);
      const uint32_t dwFrom = dwCommits.load(std::memory_order_acquire);
      for (uint32_t dwNow = dwFrom; dwNow < dwFrom + 2; dwNow = dwCommits.load(std::memory_order_acquire))
        dwCommits.wait(dwNow, std::memory_order_acquire);
      if (!state.TestFlags(kGameModeFlagStageLoaded)) ++dwLost;
      state.ClearFlagBits(kGameModeFlagStageLoaded);
    }
    // The last word of the load: the bit stays set.
    state.SetFlagBits(kGameModeFlagStageLoaded);
    bJobDone.store(true, std::memory_order_release);
  });

  uint32_t dwCommitted = 0;
  while (dwCommitted < kMinCommits || !bJobDone.load(std::memory_order_acquire)) {
    if (dwCommitted % 2 == 0) {
      state.PostSetRequest(kGameModeFlagMovieWanted);
    } else {
      state.PostClearRequest(kGameModeFlagMovieWanted);
    }
    state.CommitRequests();
    ++dwCommitted;
    dwCommits.store(dwCommitted, std::memory_order_release);
    dwCommits.notify_one();
  }
  job.join();

  // One more commit after the job's last set: an even number of toggles leaves bit 10 clear.
  if (dwCommitted % 2 == 1) state.PostClearRequest(kGameModeFlagMovieWanted);
  state.CommitRequests();
  EXPECT_GE(dwCommitted, kMinCommits);
  EXPECT_GE(dwRounds, kMinRounds);
  EXPECT_EQ(dwLost, 0u);
  EXPECT_EQ(state.GetFlags(), kGameModeFlagStageLoaded);
}

}  // namespace
