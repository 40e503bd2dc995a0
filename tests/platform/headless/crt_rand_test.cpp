/*
 * Checks crt_rand against values worked out from its recurrence, then checks that reseeding
 * restarts the sequence and that 10000 draws stay within 0 to CRT_RAND_MAX.
 */
#include "platform/headless/crt_rand.h"

#include <gtest/gtest.h>

namespace {

TEST(CrtRand, SequenceFromSeedOne) {
  // x = x * 214013 + 2531011 (mod 2^32), result (x >> 16) & 0x7FFF:
  // 1 -> 2745024 (41) -> 3357800067 (18467) -> 415139642 (6334) -> 3884216597 (26500).
  plat::crt_srand(1);
  EXPECT_EQ(plat::crt_rand(), 41);
  EXPECT_EQ(plat::crt_rand(), 18467);
  EXPECT_EQ(plat::crt_rand(), 6334);
  EXPECT_EQ(plat::crt_rand(), 26500);
}

TEST(CrtRand, ReseedingRepeatsAndStaysInRange) {
  // Seed 0 -> 2531011 (38); seed 0xFFFFFFFF -> 2316998 (35) after wrapping.
  plat::crt_srand(0);
  EXPECT_EQ(plat::crt_rand(), 38);
  plat::crt_srand(0xFFFFFFFFu);
  EXPECT_EQ(plat::crt_rand(), 35);

  // Eight draws are kept, then compared one by one after the same seed is set again.
  plat::crt_srand(12345);
  int first[8];
  for (int& v : first) v = plat::crt_rand();
  plat::crt_srand(12345);
  for (int v : first) EXPECT_EQ(plat::crt_rand(), v);
  for (int i = 0; i < 10000; ++i) {
    const int v = plat::crt_rand();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, plat::CRT_RAND_MAX);
  }
}

}  // namespace
