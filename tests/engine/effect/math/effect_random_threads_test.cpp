// The shared effect lock, and the noise tables filled by four threads at once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include "engine/effect/math/effect_lock.h"
#include "engine/effect/math/effect_noise.h"
#include "engine/effect/math/effect_random.h"
#include "tests/engine/system/system_fixture.h"

namespace zeb2 {
namespace {

using EffectLockTest = EngineSystemTest;

TEST_F(EffectLockTest, EffectSystemsShareOneLockAndTheLastReleaseClearsIt) {
  EXPECT_EQ(GetEffectLock(), nullptr);
  ASSERT_TRUE(AcquireEffectLock());
  CDX9CriticalSection* pLock = GetEffectLock();
  ASSERT_NE(pLock, nullptr);
  ASSERT_TRUE(AcquireEffectLock());
  EXPECT_EQ(GetEffectLock(), pLock) << "a second system adds a reference";
  EXPECT_EQ(pLock->GetRefCount(), 2);
  ReleaseEffectLock();
  EXPECT_EQ(GetEffectLock(), pLock);
  ReleaseEffectLock();
  EXPECT_EQ(GetEffectLock(), nullptr);
  ReleaseEffectLock();  // nothing left to drop
  EXPECT_EQ(GetEffectLock(), nullptr);
}

TEST(EffectLockWithoutSystem, ThereIsNoLockWithoutAnEngineSystem) {
  ASSERT_EQ(CDX9System::GetInstance(), nullptr);
  EXPECT_FALSE(AcquireEffectLock());
  EXPECT_EQ(GetEffectLock(), nullptr);
  EXPECT_GE(EffectRandomSigned(), -1.0f) << "draws run unlocked";
}

// Runs in a fresh child process, so the tables are filled here for the first time:
// four threads ask for both tables and read noise while the fill may still run.
void FillTablesInFourThreads() {
  constexpr size_t kBlock = 4 << 20;
  std::unique_ptr<uint8_t, decltype(&std::free)> block(static_cast<uint8_t*>(std::aligned_alloc(4096, kBlock)),
                                                       &std::free);
  if (!CDX9System::Create(block.get(), kBlock) || !AcquireEffectLock()) std::exit(2);
  std::vector<float> sums(4);
  std::vector<std::thread> threads;
  std::latch start(4);  // all four ask at once
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &sums, &start] {
      start.arrive_and_wait();
      if (t % 2) EffectInitVectorTable();
      EffectInitScalarTable();
      EffectInitVectorTable();
      float fSum = 0.0f;
      S_VECTOR4 v;
      for (int i = 0; i < 200; ++i) {
        fSum += EffectValueNoise1(static_cast<float>(i) * 0.01f);
        const S_VECTOR4 p{i * 0.02f, i * 0.03f, 0.5f, 0.25f};
        fSum += EffectVectorNoiseN(&v, &p, 4)->x + EffectRandomSigned() * 0.0f;
      }
      sums[t] = fSum;
    });
  }
  for (std::thread& thread : threads) thread.join();
  bool bSame = sums[0] == sums[1] && sums[1] == sums[2] && sums[2] == sums[3];
  S_VECTOR4 mean{0, 0, 0, 0};
  for (uint32_t k = 0; k < kEffectTableSize; ++k) mean = {mean.x + EffectGetVectorTable()[k].x, 0, 0, 0};
  const bool bCentred = mean.x / 256.0f < 1e-6f && mean.x / 256.0f > -1e-6f;
  ReleaseEffectLock();
  CDX9System::ReleaseResource(CDX9System::GetInstance());
  std::exit(bSame && bCentred ? 0 : 1);
}

TEST(EffectNoiseTables, FourThreadsFillBothTablesOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(FillTablesInFourThreads(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zeb2
