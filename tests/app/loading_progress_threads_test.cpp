#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/loading_progress.h"

namespace {

// The load raises the step on its thread while the loading screen reads it: the reader
// never sees it fall, and the last raise wins over interleaved lower ones.
TEST(LoadingProgressThreads, ReaderSeesTheStepOnlyRise) {
  ResetLoadingProgress();
  std::atomic<bool> bDone{false};
  std::thread job([&] {
    for (int32_t round = 0; round < 2000; ++round) {
      for (int32_t n = 0; n <= 32; ++n) SetLoadingProgress(n);
      SetLoadingProgress(round % 32);
    }
    bDone.store(true);
  });
  std::thread rival([&] {
    for (int32_t round = 0; round < 2000; ++round) SetLoadingProgress(round % 33);
  });
  int32_t nLast = 0;
  bool bFell = false;
  bool bAbove = false;
  while (!bDone.load()) {
    const int32_t n = GetLoadingProgress();
    bFell = bFell || n < nLast;
    bAbove = bAbove || n > kLoadingProgressComplete;
    nLast = n;
  }
  job.join();
  rival.join();
  EXPECT_FALSE(bFell);
  EXPECT_FALSE(bAbove);
  EXPECT_EQ(GetLoadingProgress(), kLoadingProgressComplete);
  ResetLoadingProgress();
}

}  // namespace
