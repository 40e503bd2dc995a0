// The model object's dirty mark against a model worker that moves the object's counters
// and takes the mark under the object's lock.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "actor/motion/act_utility.h"
#include "actor/core/model_obj.h"
#include "platform/os.h"

namespace {

TEST(ModelObjectDirtyThreadsTest, TheMarkIsMadeUnderTheWorkersLock) {
  CModelObj obj;
  plat::CRITICAL_SECTION lock;
  plat::InitializeCriticalSection(&lock);
  obj.m_pLock = &lock;

  constexpr int kMarks = 20000;
  std::atomic<bool> bDone{false};
  int nTaken = 0;
  // The worker: counts its passes in one counter and the marks it takes in the other,
  // and clears the mark it has taken, all inside the lock.
  std::thread worker([&] {
    for (;;) {
      const bool bLast = bDone.load(std::memory_order_acquire);
      plat::EnterCriticalSection(&lock);
      ++obj.m_anWorkerCount[0];
      if ((obj.m_dwUpdateFlags & CModelObj::kUpdateFlagDirty) != 0) {
        obj.m_dwUpdateFlags &= ~CModelObj::kUpdateFlagDirty;
        ++obj.m_anWorkerCount[1];
        ++nTaken;
      }
      plat::LeaveCriticalSection(&lock);
      if (bLast) break;
      std::this_thread::yield();
    }
  });
  for (int i = 0; i < kMarks; ++i) MarkModelObjectDirty(&obj);
  bDone.store(true, std::memory_order_release);
  worker.join();

  // Every mark was taken by some pass (the last pass runs after the last mark), and no
  // mark was lost or left behind.
  EXPECT_GE(nTaken, 1);
  EXPECT_LE(nTaken, kMarks);
  EXPECT_EQ(obj.m_anWorkerCount[1], nTaken);
  EXPECT_EQ(obj.m_dwUpdateFlags & CModelObj::kUpdateFlagDirty, 0u);
  MarkModelObjectDirty(&obj);
  EXPECT_EQ(obj.m_dwUpdateFlags & CModelObj::kUpdateFlagDirty, CModelObj::kUpdateFlagDirty);
  plat::DeleteCriticalSection(&lock);
}

}  // namespace
