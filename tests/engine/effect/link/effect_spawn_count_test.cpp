// The spawn count rule: the fraction as a probability, one draw per call whatever the
// value, and nothing for values a count cannot hold.
#include "engine/effect/link/effect_spawn_count.h"

#include <gtest/gtest.h>

#include <limits>

#include "engine/system/debug_print.h"
#include "platform/headless/crt_rand.h"

namespace zeb2 {
namespace {

TEST(EffectSpawnCount, AFractionSpawnsOneMoreInItsShareOfCalls) {
  plat::crt_srand(1234);
  int nThree = 0, nOther = 0;
  for (int i = 0; i < 10000; ++i) {
    const uint32_t n = EffectSpawnCount(2.25f);
    nThree += n == 3;
    nOther += n != 2 && n != 3;
  }
  EXPECT_EQ(nOther, 0);
  EXPECT_GT(nThree, 2300);
  EXPECT_LT(nThree, 2700);
}

TEST(EffectSpawnCount, EveryCallDrawsAndUnholdableCountsSpawnNothing) {
  const float kNan = std::numeric_limits<float>::quiet_NaN();
  const float kInf = std::numeric_limits<float>::infinity();
  const struct {
    float f;
    uint32_t n;
  } cases[] = {{0.0f, 0}, {-3.5f, 0}, {kNan, 0}, {kInf, 0}, {-kInf, 0}, {4.0f, 4}, {1e10f, 0xFFFFFFFFu}};
  for (const auto& c : cases) {
    plat::crt_srand(99);
    RandInt();
    const int nExpectedNext = RandInt();
    plat::crt_srand(99);
    EXPECT_EQ(EffectSpawnCount(c.f), c.n) << c.f;
    EXPECT_EQ(RandInt(), nExpectedNext) << "one draw for " << c.f;
  }
}

}  // namespace
}  // namespace zeb2
