#include "app/loading_progress.h"

#include <gtest/gtest.h>

namespace {

TEST(LoadingProgress, RisesOnlyAndStopsAt32) {
  ResetLoadingProgress();
  struct Case {
    int32_t nSet;
    int32_t nExpected;
  };
  // Each row continues from the previous one.
  const Case cases[] = {
      {1, 1}, {5, 5}, {2, 5},    // a lower step keeps the higher one
      {-3, 5}, {5, 5}, {23, 23}, {40, 32},  // capped
      {31, 32},
  };
  for (const Case& c : cases) {
    SetLoadingProgress(c.nSet);
    EXPECT_EQ(GetLoadingProgress(), c.nExpected) << "after " << c.nSet;
  }
  ResetLoadingProgress();
  EXPECT_EQ(GetLoadingProgress(), 0);
}

}  // namespace
