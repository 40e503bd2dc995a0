#include "engine/scene/channels/command_ring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "tests/engine/scene/channels/command_ring_fixture.h"
#include "tests/platform/test_virtual_clock.h"
#include "tests/support/watchdog.h"

namespace zeb2 {
namespace {

using plat_test::JoinThread;
using plat_test::StartThread;

class CommandRingThreadsTest : public plat_test::VirtualClockTest {
 protected:
  test_support::CWatchdog m_Watchdog{std::chrono::seconds(120)};
};

// One producer, one consumer: every record arrives once, in order and whole, also
// when the ring holds a single record and both sides wait on each other all the time.
TEST_F(CommandRingThreadsTest, EveryRecordArrivesInOrderAndWhole) {
  constexpr uint32_t kRecords = 2'000;
  for (uint32_t nCapacity : {1u, 3u, 16u}) {
    SCOPED_TRACE(nCapacity);
    CTestRing ring(nCapacity);
    std::atomic<uint32_t> nBad{0};
    std::atomic<uint32_t> nFirstBad{~0u};
    plat::HANDLE hConsumer = StartThread([&] {
      for (uint32_t n = 0; n < kRecords; ++n) {
        CCommandRing::Record r{};
        if (!ring->Pop(&r)) return 1u;
        if (!IsNumberedRecord(r, n) && nBad.fetch_add(1) == 0) nFirstBad.store(n);
      }
      return 0u;
    });
    ASSERT_NE(hConsumer, nullptr);
    for (uint32_t n = 0; n < kRecords; ++n) ASSERT_TRUE(ring->Push(NumberedRecord(n)));
    EXPECT_EQ(JoinThread(hConsumer), 0u);
    EXPECT_EQ(nBad.load(), 0u) << "first bad record " << nFirstBad.load();
    EXPECT_EQ(ring->GetCount(), 0u);
  }
}

TEST_F(CommandRingThreadsTest, ConsumerWaitingOnAnEmptyRingEndsWhenTheRingCloses) {
  CTestRing ring(2);
  std::atomic<int> nPopped{0};
  plat::HANDLE hConsumer = StartThread([&] {
    CCommandRing::Record r{};
    while (ring->Pop(&r)) nPopped.fetch_add(1);
    return 7u;
  });
  ASSERT_TRUE(ring->Push(NumberedRecord(0)));
  ring->Close();
  EXPECT_EQ(JoinThread(hConsumer), 7u);
  EXPECT_EQ(nPopped.load(), 1);
}

TEST_F(CommandRingThreadsTest, ProducerWaitingOnAFullRingEndsWhenTheConsumerCloses) {
  CTestRing ring(1);
  ASSERT_TRUE(ring->Push(NumberedRecord(0)));
  plat::HANDLE hProducer = StartThread([&] { return ring->Push(NumberedRecord(1)) ? 1u : 0u; });
  ring->Close();
  EXPECT_EQ(JoinThread(hProducer), 0u);
}

// A side that waits on the ring sleeps until the other side acts: on the virtual clock
// it no longer counts as running, so the other side's sleep ends. A side that spun on
// the lock instead would hold time still and this test would hang until its watchdog.
TEST_F(CommandRingThreadsTest, AWaitingSideLetsTheOtherSideSleep) {
  for (bool bConsumerWaits : {true, false}) {
    SCOPED_TRACE(bConsumerWaits ? "consumer waits on an empty ring" : "producer waits on a full ring");
    CTestRing ring(1);
    if (!bConsumerWaits) {
      ASSERT_TRUE(ring->Push(NumberedRecord(0)));
    }
    plat::HANDLE hWaiter = StartThread([&] {
      CCommandRing::Record r{};
      if (bConsumerWaits) return ring->Pop(&r) && IsNumberedRecord(r, 0) ? 0u : 1u;
      return ring->Push(NumberedRecord(1)) ? 0u : 1u;
    });
    ASSERT_NE(hWaiter, nullptr);
    const int64_t nStart = plat_test::Now();
    plat::Sleep(250);
    EXPECT_EQ(plat_test::Now() - nStart, 250 * 10'000);
    if (bConsumerWaits) {
      ASSERT_TRUE(ring->Push(NumberedRecord(0)));
    } else {
      CCommandRing::Record r{};
      ASSERT_TRUE(ring->Pop(&r));
      EXPECT_TRUE(IsNumberedRecord(r, 0));
    }
    EXPECT_EQ(JoinThread(hWaiter), 0u);
    EXPECT_EQ(ring->GetCount(), bConsumerWaits ? 0u : 1u);
  }
}

// The consumer sleeps on an event and drains the ring only when woken; the producer
// pushes three rings' worth without ever waking it itself: the full handler does.
struct SleepingConsumer {
  CCommandRing* pRing;
  plat::HANDLE hWake;
  std::atomic<int> nWakes{0};
};

void WakeConsumer(void* pUser) {
  auto* pConsumer = static_cast<SleepingConsumer*>(pUser);
  pConsumer->nWakes.fetch_add(1);
  plat::SetEvent(pConsumer->hWake);
}

TEST_F(CommandRingThreadsTest, FullRingWakesASleepingConsumer) {
  constexpr uint32_t kCapacity = 4;
  constexpr uint32_t kRecords = 3 * kCapacity;
  CTestRing ring(kCapacity);
  SleepingConsumer consumer{ring.Get(), plat::CreateEvent(false, false)};
  ring->SetFullHandler(&WakeConsumer, &consumer);
  std::atomic<uint32_t> nBad{0};
  plat::HANDLE hConsumer = StartThread([&] {
    uint32_t n = 0;
    while (n < kRecords) {
      plat::WaitForSingleObject(consumer.hWake, plat::INFINITE);
      // Drains what is there now, then sleeps again.
      for (uint32_t nHeld = ring->GetCount(); nHeld > 0 && n < kRecords; --nHeld, ++n) {
        CCommandRing::Record r{};
        if (!ring->Pop(&r) || !IsNumberedRecord(r, n)) nBad.fetch_add(1);
      }
    }
    return 0u;
  });
  for (uint32_t n = 0; n < kRecords; ++n) ASSERT_TRUE(ring->Push(NumberedRecord(n)));
  // The last records may sit in a ring that is not full: one more wake drains them.
  plat::SetEvent(consumer.hWake);
  EXPECT_EQ(JoinThread(hConsumer), 0u);
  EXPECT_EQ(nBad.load(), 0u);
  EXPECT_GE(consumer.nWakes.load(), 2);
  plat::CloseHandle(consumer.hWake);
}

}  // namespace
}  // namespace zeb2
