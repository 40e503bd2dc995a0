#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "battle/state/game_mode_state.h"

namespace {

// The battle load sets the stage-loaded bit on the job thread while the main thread
// commits every frame. The job sets the bit, waits for two further commits and checks
// that it survived, then clears it and goes again; the main thread commits at least
// 100,000 times and until the job is through, changing another bit with every commit
// so that each of them writes the word.
TEST(GameModeStateThreads, TheJobsStageLoadedBitSurvivesTheMainThreadsCommits) {
  constexpr uint32_t kCommits = 100000;
  constexpr uint32_t kRounds = 20000;
  CGameModeState state;
  std::atomic<uint32_t> dwCommits{0};
  std::atomic<bool> bJobDone{false};
  uint32_t dwLost = 0;

  std::thread job([&] {
    for (uint32_t r = 0; r < kRounds; ++r) {
      state.SetFlagBits(kGameModeFlagStageLoaded);
      const uint32_t dwFrom = dwCommits.load(std::memory_order_acquire);
      while (dwCommits.load(std::memory_order_acquire) < dwFrom + 2) std::this_thread::yield();
      if (!state.TestFlags(kGameModeFlagStageLoaded)) ++dwLost;
      state.ClearFlagBits(kGameModeFlagStageLoaded);
    }
    // The last word of the load: the bit stays set.
    state.SetFlagBits(kGameModeFlagStageLoaded);
    bJobDone.store(true, std::memory_order_release);
  });

  uint32_t dwCommitted = 0;
  while (dwCommitted < kCommits || !bJobDone.load(std::memory_order_acquire)) {
    if (dwCommitted % 2 == 0) {
      state.PostSetRequest(kGameModeFlagMovieWanted);
    } else {
      state.PostClearRequest(kGameModeFlagMovieWanted);
    }
    state.CommitRequests();
    ++dwCommitted;
    dwCommits.store(dwCommitted, std::memory_order_release);
  }
  job.join();

  // One more commit after the job's last set: an even number of toggles leaves bit 10 clear.
  if (dwCommitted % 2 == 1) state.PostClearRequest(kGameModeFlagMovieWanted);
  state.CommitRequests();
  EXPECT_GE(dwCommitted, kCommits);
  EXPECT_EQ(dwLost, 0u);
  EXPECT_EQ(state.GetFlags(), kGameModeFlagStageLoaded);
}

}  // namespace
