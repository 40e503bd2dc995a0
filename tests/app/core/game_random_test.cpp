#include "app/core/game_random.h"

#include <gtest/gtest.h>

namespace {

TEST(GameRandom, SmallRangesReturnZeroWithoutDrawing) {
  SetRandomSeed(777);
  EXPECT_EQ(RandomInt(0), 0u);
  EXPECT_EQ(RandomInt(1), 0u);
  EXPECT_EQ(GetRandomSeed(), 777u);
}

TEST(GameRandom, FirstDrawsFromSeedZero) {
  // 0 -> 12345 -> 3554416254 -> 2802067423 (hand-computed modulo 2^32).
  SetRandomSeed(0);
  EXPECT_EQ(RandomInt(10), 0u);  // 12345 >> 16 == 0
  EXPECT_EQ(GetRandomSeed(), 12345u);
  EXPECT_EQ(DrawRandom(), 54236u);
  EXPECT_EQ(GetRandomSeed(), 3554416254u);
  EXPECT_EQ(DrawRandom(), 42756u);
  EXPECT_EQ(GetRandomSeed(), 2802067423u);

  SetRandomSeed(0);
  EXPECT_TRUE(RandomPercent(1));
}

TEST(GameRandom, FirstDrawsFromFixedSeed) {
  // 0x12345678 -> 191992145 (>> 16 = 2929) -> 1866972598 (>> 16 = 28487).
  SetRandomSeed(0x12345678u);
  EXPECT_EQ(RandomInt(1000), 929u);
  EXPECT_EQ(GetRandomSeed(), 191992145u);
  EXPECT_EQ(RandomInt(7), 4u);
  EXPECT_EQ(GetRandomSeed(), 1866972598u);
}

TEST(GameRandom, PercentBounds) {
  SetRandomSeed(42);
  for (int i = 0; i < 1000; ++i) {
    EXPECT_FALSE(RandomPercent(0));
    EXPECT_TRUE(RandomPercent(100));
  }
}

}  // namespace
