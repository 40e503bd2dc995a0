// Channel creation refusals; none of these starts a worker.
#include "engine/scene/channels/effect_channel.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/system/dx9_system.h"
#include "tests/engine/system/system_fixture.h"
#include "tests/engine/scene/channels/effect_services_fixture.h"

namespace zeb2 {
namespace {

using test::CRecordingEffectServices;

class EffectChannelCreateTest : public EngineSystemTest {
 protected:
  void SetUp() override {
    EngineSystemTest::SetUp();
    m_Region.resize(64 * 1024);
    ASSERT_TRUE(m_Heap.Initialize(m_Region.data(), m_Region.size(), 4, 4, 16));
  }

  std::vector<uint8_t> m_Region;
  CMemoryAllocator m_Heap;
  CRecordingEffectServices m_System;
};

TEST_F(EffectChannelCreateTest, RefusesMissingPartsAndUnusableParameters) {
  const CEffectChannel::S_PARAMETERS good = {16, 3, 0};
  const CEffectChannel::S_PARAMETERS noRoom = {0, 3, 0};
  // More commands than the heap holds.
  const CEffectChannel::S_PARAMETERS tooLarge = {100'000, 3, 0};
  // The engine system makes no thread for a priority index outside 0..6.
  const CEffectChannel::S_PARAMETERS badPriority = {16, 7, 0};
  struct Case {
    const char* pName;
    IMemoryAllocator* pAllocator;
    ISceneEffectServices* pSystem;
    const CEffectChannel::S_PARAMETERS* pParameters;
  } cases[] = {
      {"no allocator", nullptr, &m_System, &good},
      {"no effect system", &m_Heap, nullptr, &good},
      {"no parameters", &m_Heap, &m_System, nullptr},
      {"capacity 0", &m_Heap, &m_System, &noRoom},
      {"allocation fails", &m_Heap, &m_System, &tooLarge},
      {"thread fails", &m_Heap, &m_System, &badPriority},
  };
  const int32_t nEngineBlocks = CDX9System::GetAllocator()->CountBlocks();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pName);
    EXPECT_EQ(CEffectChannel::Create(c.pAllocator, c.pSystem, c.pParameters), nullptr);
    // Nothing kept: no block, no reference on the effect system, no thread object.
    EXPECT_EQ(m_Heap.CountBlocks(), 0);
    EXPECT_EQ(m_System.GetRefCount(), 1);
    EXPECT_EQ(m_System.GetDestroyCount(), 0);
    EXPECT_EQ(CDX9System::GetAllocator()->CountBlocks(), nEngineBlocks);
  }
}

}  // namespace
}  // namespace zeb2
