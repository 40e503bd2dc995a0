#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "battle/state/game_mode_state.h"

namespace {

// The battle load sets the stage-loaded bit on the job thread while the main thread
// commits every frame. The job sets the bit, waits for two further commits and checks
// that it survived, then clears it and goes again; the main thread's commits change
// another bit every time, so each of them writes the word.
TEST(GameModeStateThreads, TheJobsStageLoadedBitSurvivesTheMainThreadsCommits) {
  constexpr uint32_t kCommits = 100000;
  CGameModeState state;
  std::atomic<uint32_t> dwCommits{0};
  std::atomic<bool> bMainDone{false};
  uint32_t dwChecks = 0;
  uint32_t dwLost = 0;

  std::thread job([&] {
    while (!bMainDone.load(std::memory_order_acquire)) {
      state.SetFlagBits(kGameModeFlagStageLoaded);
      const uint32_t dwFrom = dwCommits.load(std::memory_order_acquire);
      while (dwCommits.load(std::memory_order_acquire) < dwFrom + 2 && !bMainDone.load(std::memory_order_acquire)) {
        std::this_thread::yield();
      }
      ++dwChecks;
      if (!state.TestFlags(kGameModeFlagStageLoaded)) ++dwLost;
      state.ClearFlagBits(kGameModeFlagStageLoaded);
    }
    // The last word of the load: the bit stays set.
    state.SetFlagBits(kGameModeFlagStageLoaded);
  });

  for (uint32_t i = 0; i < kCommits; ++i) {
    if (i % 2 == 0) {
      state.PostSetRequest(kGameModeFlagMovieWanted);
    } else {
      state.PostClearRequest(kGameModeFlagMovieWanted);
    }
    state.CommitRequests();
    dwCommits.fetch_add(1, std::memory_order_release);
  }
  bMainDone.store(true, std::memory_order_release);
  job.join();

  state.CommitRequests();
  EXPECT_GT(dwChecks, 0u);
  EXPECT_EQ(dwLost, 0u);
  EXPECT_EQ(state.GetFlags(), kGameModeFlagStageLoaded);
}

}  // namespace
