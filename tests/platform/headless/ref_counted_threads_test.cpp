#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/platform/headless/test_counted_object.h"

namespace {

// Threads that take and drop references at once end the object exactly once, after
// the last of them.
TEST(RefCountedThreads, ConcurrentReleasesEndTheObjectOnce) {
  CCounted object;
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  for (int i = 0; i < kThreads; ++i) object.AddRef();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&object] {
      for (int i = 0; i < kRounds; ++i) {
        object.AddRef();
        object.Release();
      }
      object.Release();
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(object.m_nFinalReleases.load(), 0);
  EXPECT_EQ(object.Release(), 0u);
  EXPECT_EQ(object.m_nFinalReleases.load(), 1);
}

}  // namespace
