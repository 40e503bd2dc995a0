/*
 * Runs eight threads of random allocations, resizes and frees against one shared heap, through a
 * heap with its own locking, the engine's own allocator, and one guarded by a caller's lock. Each
 * thread fills its blocks with known bytes and counts any that change. After all threads have
 * joined, the heap must have no block in use and an intact block list.
 */
#include "engine/system/safe_memory_allocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/system/dx9_system.h"
#include "tests/engine/system/allocator_inspector_fixture.h"
#include "tests/engine/system/system_fixture.h"

namespace zeb2 {
namespace {

using SharedHeapTest = EngineSystemTest;

constexpr int kThreads = 8;
constexpr int kOperations = 20'000;

// Each instance belongs to one thread until it is joined, so the counters need no lock.
struct Worker {
  IMemoryAllocator* pHeap;
  uint32_t uSeed;
  int nCorrupted = 0;
  int nServed = 0;
};

struct Owned {
  uint8_t* p;
  size_t n;
  uint8_t byFill;
};

bool Intact(const Owned& o) {
  for (size_t i = 0; i < o.n; ++i)
    if (o.p[i] != o.byFill) return false;
  return true;
}

// Random traffic on a shared heap; every block is filled with a value of its own and
// checked before it is resized or returned, so a block handed to two threads at once
// shows up as changed contents.
uint32_t HammerEntry(CDX9SimpleThread*, void* pUser) {
  auto* pWorker = static_cast<Worker*>(pUser);
  IMemoryAllocator* pHeap = pWorker->pHeap;
  std::mt19937 rng(pWorker->uSeed);
  std::vector<Owned> owned;
  // The seeds 1 to 8 give different starting bytes, so blocks of different threads seldom share a
  // fill.
  uint8_t byFill = static_cast<uint8_t>(pWorker->uSeed * 37);
  for (int i = 0; i < kOperations; ++i) {
    const uint32_t op = rng() % 10;
    const size_t n = rng() % 512;
    if (op < 4 || owned.empty()) {
      // Even draws ask for an alignment of 16, 32, 64 or 128.
      void* p = (op & 1) ? pHeap->Calloc(n) : pHeap->AllocAligned(n, size_t{16} << (rng() % 4));
      if (!p) continue;
      ++byFill;
      std::memset(p, byFill, n);
      owned.push_back({static_cast<uint8_t*>(p), n, byFill});
      ++pWorker->nServed;
    } else {
      const size_t k = rng() % owned.size();
      if (!Intact(owned[k])) ++pWorker->nCorrupted;
      if (op < 7) {
        void* q = pHeap->Realloc(owned[k].p, n);
        // A refused resize leaves the old block owned and unchanged, so the record stays as it is.
        if (!q) continue;
        owned[k].p = static_cast<uint8_t*>(q);
        // Only the bytes common to both sizes were preserved; the full new size is recorded and
        // refilled after the check.
        owned[k].n = std::min(owned[k].n, n);
        if (!Intact(owned[k])) ++pWorker->nCorrupted;
        owned[k].n = n;
        std::memset(q, owned[k].byFill, n);
      } else {
        pHeap->Free(owned[k].p);
        owned[k] = owned.back();
        owned.pop_back();
      }
    }
  }
  // Everything is returned, so the callers can expect a block count of 0.
  for (const auto& o : owned) {
    if (!Intact(o)) ++pWorker->nCorrupted;
    pHeap->Free(o.p);
  }
  return 0;
}

void Hammer(IMemoryAllocator* pHeap) {
  std::vector<Worker> workers;
  // The vector is complete before any address is taken, because growing it would move workers the
  // threads point to.
  for (int i = 0; i < kThreads; ++i) workers.push_back({pHeap, static_cast<uint32_t>(i + 1)});
  std::vector<CDX9SimpleThread*> threads;
  for (auto& worker : workers) {
    threads.push_back(CDX9System::CreateSimpleThread(&HammerEntry, &worker, 0, 3));
    ASSERT_NE(threads.back(), nullptr);
  }
  // Set only after all threads exist, so that their work overlaps.
  for (auto* pThread : threads) plat::SetEvent(pThread->GetStartEvent());
  for (auto* pThread : threads) {
    // The counters are read, and the thread objects released, only after the join.
    pThread->Join();
    CDX9System::ReleaseResource(pThread);
  }
  for (const auto& worker : workers) {
    EXPECT_EQ(worker.nCorrupted, 0) << "worker " << worker.uSeed;
    // Refused requests are skipped silently, so a heap that served almost nothing would otherwise
    // pass.
    EXPECT_GT(worker.nServed, kOperations / 10) << "worker " << worker.uSeed;
  }
}

TEST_F(SharedHeapTest, EightThreadsOnOneSafeAllocator) {
  std::vector<uint8_t> region(1 << 20);
  CSafeMemoryAllocator heap;
  ASSERT_TRUE(heap.Initialize(region.data(), region.size(), 4, 4, 16));
  Hammer(&heap);
  EXPECT_EQ(heap.CountBlocks(), 0);
  EXPECT_EQ(heap.GetLargestFreeSize(), heap.GetCapacity() - 16);
  EXPECT_EQ(CMemoryAllocatorInspector::Check(CMemoryAllocatorInspector::Inner(heap)), "");
}

TEST_F(SharedHeapTest, EightThreadsOnTheEngineAllocatorItself) {
  // Thread objects come from the same heap while the workers use it.
  CSafeMemoryAllocator* pHeap = CDX9System::GetAllocator();
  Hammer(pHeap);
  // The thread objects were released inside Hammer, so they no longer count here.
  EXPECT_EQ(pHeap->CountBlocks(), 0);
  EXPECT_EQ(CMemoryAllocatorInspector::Check(CMemoryAllocatorInspector::Inner(*pHeap)), "");
}

TEST_F(SharedHeapTest, EightThreadsOnOneExclusiveAllocator) {
  std::vector<uint8_t> region(1 << 20);
  CDX9CriticalSection* pLock = CDX9System::CreateCriticalSection();
  ASSERT_NE(pLock, nullptr);
  {
    // The inner scope destroys the heap before the lock it was given is released.
    CExclusiveSafeMemoryAllocator heap(pLock);
    ASSERT_TRUE(heap.Initialize(region.data(), region.size(), 4, 4, 16));
    Hammer(&heap);
    EXPECT_EQ(heap.CountBlocks(), 0);
    EXPECT_EQ(CMemoryAllocatorInspector::Check(CMemoryAllocatorInspector::Inner(heap)), "");
    heap.Detach();
  }
  EXPECT_EQ(CDX9System::ReleaseResource(pLock), 0);
}

}  // namespace
}  // namespace zeb2
