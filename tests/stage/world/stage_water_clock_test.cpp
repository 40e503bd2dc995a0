// The water clock: time runs on by the step and wraps back by one period, counting a
// cycle, only once it is beyond the period.
#include "stage/world/stage_water_clock.h"

#include <gtest/gtest.h>

namespace {

TEST(StageWaterClockTest, WrapsOnlyBeyondThePeriod) {
  struct S_CASE {
    const char* pszName;
    float vStart[4];  // time, cycles, period, step
    float fDt;
    bool bWrap;
    float vEnd[4];
  } const aCases[] = {
      {"below the period", {0.25f, 2.0f, 1.0f, 0.0f}, 0.5f, false, {0.75f, 2.0f, 1.0f, 0.5f}},
      {"equal to the period", {0.5f, 2.0f, 1.0f, 0.0f}, 0.5f, false, {1.0f, 2.0f, 1.0f, 0.5f}},
      {"one step beyond", {0.75f, 2.0f, 1.0f, 0.0f}, 0.5f, true, {0.25f, 3.0f, 1.0f, 0.5f}},
      {"a zero step", {1.0f, 0.0f, 1.0f, 0.25f}, 0.0f, false, {1.0f, 0.0f, 1.0f, 0.0f}},
  };
  for (const S_CASE& c : aCases) {
    float v[4] = {c.vStart[0], c.vStart[1], c.vStart[2], c.vStart[3]};
    EXPECT_EQ(StepWaterClock(v, c.fDt), c.bWrap) << c.pszName;
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(v[i], c.vEnd[i]) << c.pszName << " component " << i;
  }
  // Without a block nothing is touched.
  AdvanceWaterClock(nullptr, 0.5f);
}

}  // namespace
