#include <gtest/gtest.h>

#include <thread>

#include "platform/headless/crt_rand.h"

namespace {

// Each thread starts at seed 1 and its draws do not move another thread's state.
TEST(CrtRandThreads, EachThreadHasItsOwnStateStartingAtOne) {
  plat::crt_srand(777);
  const int mainFirst = plat::crt_rand();

  int results[2][3] = {};
  std::thread a([&] {
    for (int& v : results[0]) v = plat::crt_rand();
  });
  std::thread b([&] {
    plat::crt_srand(1);
    for (int i = 0; i < 1000; ++i) plat::crt_rand();  // must not disturb thread a
    plat::crt_srand(1);
    for (int& v : results[1]) v = plat::crt_rand();
  });
  a.join();
  b.join();
  for (const auto& r : results) {
    EXPECT_EQ(r[0], 41);
    EXPECT_EQ(r[1], 18467);
    EXPECT_EQ(r[2], 6334);
  }

  plat::crt_srand(777);
  EXPECT_EQ(plat::crt_rand(), mainFirst);
}

}  // namespace
