/*
 * Pins the exact sequence of the random generator: a step is seed * 1103515245 + 12345 modulo
 * 2^32, and a draw is the upper 16 bits of the new seed. The seed and the queue of prepared draws
 * are global, so the tests set the seed before drawing, which also empties the queue.
 */
#include "app/core/game_random.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/random_draws.h"

namespace {

// A range of 0 or 1 has a single answer, so the seed must stay at 777 and later draws are not
// shifted.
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

  // The first draw from seed 0 is 0, the one residue that lets a 1 percent chance succeed.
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

// Queued draws stand in for the generator's values while the seed steps as before;
// the generator's own draws follow.
TEST(GameRandom, QueuedDrawsComeFirstWhileTheSeedStepsAsBefore) {
  SetRandomSeed(0);
  const uint32_t adwDraws[] = {95, 0, 65535};
  ASSERT_TRUE(QueueRandomDraws(adwDraws));
  EXPECT_EQ(RandomInt(100), 95u);
  EXPECT_EQ(GetRandomSeed(), 12345u);
  EXPECT_TRUE(RandomPercent(1));
  EXPECT_EQ(GetRandomSeed(), 3554416254u);
  EXPECT_EQ(DrawRandom(), 65535u);
  EXPECT_EQ(GetRandomSeed(), 2802067423u);
  EXPECT_EQ(g_dwQueuedRandomDraws, 0u);
  EXPECT_EQ(DrawRandom(), (2802067423u * 1103515245u + 12345u) >> 16);
}

// A refused queue leaves nothing behind: the valid 1 ahead of 65536 is not kept either, as a draw
// has only 16 bits.
TEST(GameRandom, SeedingDropsQueuedDrawsAndImpossibleQueuesAreRefused) {
  const uint32_t adwSeven[] = {7};
  ASSERT_TRUE(QueueRandomDraws(adwSeven));
  SetRandomSeed(0);
  EXPECT_EQ(DrawRandom(), 0u) << "the generator's own draw from seed 0";

  const uint32_t adwTooHigh[] = {1, 65536};
  EXPECT_FALSE(QueueRandomDraws(adwTooHigh));
  EXPECT_EQ(g_dwQueuedRandomDraws, 0u);
  std::vector<uint32_t> ones(kMaxQueuedRandomDraws + 1, 1);
  EXPECT_FALSE(QueueRandomDraws(ones));
  EXPECT_EQ(g_dwQueuedRandomDraws, 0u);
  ones.pop_back();
  EXPECT_TRUE(QueueRandomDraws(ones));
  EXPECT_EQ(g_dwQueuedRandomDraws, kMaxQueuedRandomDraws);
  // Empties the full queue so that it cannot feed the draws of a later test.
  SetRandomSeed(0);
}

// The seed a test computes for a wanted draw, by stepping the generator back.
TEST(GameRandom, SeedComputedBackwardsGivesTheWantedDraw) {
  for (uint32_t dwDraw : {0u, 1u, 49u, 50u, 99u, 359u, 65535u}) {
    SetRandomSeed(test_support::SeedDrawing(dwDraw));
    EXPECT_EQ(DrawRandom(), dwDraw);
  }
  // The last seed, 0xffffffff, covers stepping back across the wrap at 2^32.
  for (uint32_t dwSeed : {0u, 1u, 777u, 0xffffffffu}) {
    SetRandomSeed(test_support::SeedBefore(dwSeed));
    DrawRandom();
    EXPECT_EQ(GetRandomSeed(), dwSeed);
  }
}

}  // namespace
