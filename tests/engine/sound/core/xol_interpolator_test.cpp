// The interpolator behind the fades: linear in the tick count, idle until started, and
// untroubled by the 32-bit tick count wrapping.
#include "engine/sound/core/xol_interpolator.h"

#include <gtest/gtest.h>

namespace {

TEST(XolInterpolator, MovesLinearlyAcrossATickCountWrap) {
  XolInterpolator fade;
  fade.Set(1.0f);
  EXPECT_FALSE(fade.Step(123));  // nothing runs
  fade.dwDuration = 400;
  fade.fFrom = 0.0f;
  fade.fTo = 1.0f;
  fade.fCurrent = 0.0f;
  fade.bIdle = 1;
  EXPECT_FALSE(fade.Step(500));  // prepared, not started
  EXPECT_FALSE(fade.IsRunning());

  const uint32_t dwStart = 0xFFFFFF00u;  // 256 ms before the count wraps
  fade.StartAt(dwStart);
  EXPECT_TRUE(fade.IsRunning());
  EXPECT_TRUE(fade.Step(dwStart + 100));
  EXPECT_FLOAT_EQ(fade.fCurrent, 0.25f);
  EXPECT_TRUE(fade.Step(0x00000090u));  // 400 ms after the start, past the wrap
  EXPECT_FLOAT_EQ(fade.fCurrent, 1.0f);
  EXPECT_FALSE(fade.IsRunning());
  EXPECT_FALSE(fade.Step(0x00000100u));

  // From wherever it stands to a new level; finishing jumps to the end.
  fade.Begin(0.0f, 1000, 50);
  EXPECT_TRUE(fade.Step(550));
  EXPECT_FLOAT_EQ(fade.fCurrent, 0.5f);
  fade.Finish();
  EXPECT_FLOAT_EQ(fade.fCurrent, 0.0f);
  EXPECT_FALSE(fade.IsRunning());
  fade.Begin(0.7f, 0, 60);  // no time: at once
  EXPECT_FLOAT_EQ(fade.fCurrent, 0.7f);
  EXPECT_FALSE(fade.IsRunning());
}

}  // namespace
