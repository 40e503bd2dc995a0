#include "engine/scene/channels/command_ring.h"

#include <gtest/gtest.h>

#include <deque>

#include "tests/engine/scene/channels/command_ring_fixture.h"

namespace zeb2 {
namespace {

TEST(CommandRing, CapacityZeroIsRefusedAndTheSlotsFollowTheHeader) {
  alignas(16) unsigned char memory[256];
  EXPECT_EQ(CCommandRing::Create(memory, 0), nullptr);
  EXPECT_EQ(CCommandRing::Create(nullptr, 4), nullptr);
  EXPECT_EQ(CCommandRing::GetAllocationSize(5), CCommandRing::GetAllocationSize(0) + 5 * sizeof(CCommandRing::Record));
}

// Pushes and pops in uneven bursts so that the start index runs round the ring many
// times, against a plain queue.
TEST(CommandRing, KeepsOrderAcrossTheWrapForEveryCapacity) {
  for (uint32_t nCapacity : {1u, 2u, 3u, 7u, 128u}) {
    SCOPED_TRACE(nCapacity);
    CTestRing ring(nCapacity);
    std::deque<uint32_t> model;
    uint32_t nNext = 0;
    for (uint32_t nRound = 0; nRound < 200; ++nRound) {
      const uint32_t nPush = (nRound * 7 + 3) % (nCapacity + 1);
      for (uint32_t i = 0; i < nPush && model.size() < nCapacity; ++i) {
        ASSERT_TRUE(ring->Push(NumberedRecord(nNext)));
        model.push_back(nNext++);
      }
      ASSERT_EQ(ring->GetCount(), model.size());
      const uint32_t nPop = (nRound * 5 + 1) % (nCapacity + 1);
      for (uint32_t i = 0; i < nPop && !model.empty(); ++i) {
        CCommandRing::Record r{};
        ASSERT_TRUE(ring->Pop(&r));
        ASSERT_TRUE(IsNumberedRecord(r, model.front())) << "expected record " << model.front();
        model.pop_front();
      }
    }
    EXPECT_GT(nNext, 3 * nCapacity);
  }
}

TEST(CommandRing, ClosedRingHandsOutWhatIsLeftThenRefuses) {
  CTestRing ring(4);
  ASSERT_TRUE(ring->Push(NumberedRecord(1)));
  ASSERT_TRUE(ring->Push(NumberedRecord(2)));
  ring->Close();
  EXPECT_TRUE(ring->IsClosed());
  EXPECT_FALSE(ring->Push(NumberedRecord(3)));

  CCommandRing::Record r{};
  ASSERT_TRUE(ring->Pop(&r));
  EXPECT_TRUE(IsNumberedRecord(r, 1));
  ASSERT_TRUE(ring->Pop(&r));
  EXPECT_TRUE(IsNumberedRecord(r, 2));
  // Empty and closed: no waiting.
  EXPECT_FALSE(ring->Pop(&r));
  EXPECT_EQ(ring->GetCount(), 0u);
}

struct FullHandlerProbe {
  CCommandRing* pRing = nullptr;
  int nCalls = 0;
  bool bClose = false;
  CCommandRing::Record popped{};
};

// Stands in for a consumer that the producer wakes: it takes the oldest record.
void TakeOne(void* pUser) {
  auto* pProbe = static_cast<FullHandlerProbe*>(pUser);
  ++pProbe->nCalls;
  if (pProbe->bClose) {
    pProbe->pRing->Close();
    return;
  }
  pProbe->pRing->Pop(&pProbe->popped);
}

TEST(CommandRing, FullRingCallsItsHandlerBeforeWaitingAndStoresInTheFreedSlot) {
  CTestRing ring(3);
  FullHandlerProbe probe{ring.Get()};
  ring->SetFullHandler(&TakeOne, &probe);
  for (uint32_t n = 0; n < 3; ++n) ASSERT_TRUE(ring->Push(NumberedRecord(n)));
  EXPECT_EQ(probe.nCalls, 0) << "called while there was room";

  // Full: the handler frees record 0's slot, and record 3 takes it without a wait
  // (a wait here would never end: nothing else pops).
  ASSERT_TRUE(ring->Push(NumberedRecord(3)));
  EXPECT_EQ(probe.nCalls, 1);
  EXPECT_TRUE(IsNumberedRecord(probe.popped, 0));
  for (uint32_t n = 1; n <= 3; ++n) {
    CCommandRing::Record r{};
    ASSERT_TRUE(ring->Pop(&r));
    EXPECT_TRUE(IsNumberedRecord(r, n));
  }
}

TEST(CommandRing, PushOntoAFullRingReturnsWhenItsConsumerCloses) {
  CTestRing ring(1);
  FullHandlerProbe probe{ring.Get()};
  probe.bClose = true;
  ring->SetFullHandler(&TakeOne, &probe);
  ASSERT_TRUE(ring->Push(NumberedRecord(0)));
  EXPECT_FALSE(ring->Push(NumberedRecord(1)));
  EXPECT_EQ(probe.nCalls, 1);
  EXPECT_EQ(ring->GetCount(), 1u);
}

}  // namespace
}  // namespace zeb2
