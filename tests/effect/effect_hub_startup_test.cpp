// The hub's start-up step over the sample data's effect files, and its shut-down.
#include "effect/effect_hub_startup.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/effect/effect_hub_fixture.h"
#include "tools/sample/battle/sample_effects.h"

namespace effect_test {
namespace {

TEST_F(EffectHubTest, TheStepLoadsTheSampleDataAndShutDownGivesEverythingBack) {
  std::vector<tools::S_SAMPLE_ENTRY> entries;
  tools::AppendSampleEffects(&entries);
  std::set<uint32_t> ids;
  m_Files.clear();
  for (const tools::S_SAMPLE_ENTRY& entry : entries) {
    ids.insert(entry.dwId);
    m_Files[entry.dwId] = entry.bytes;
    EXPECT_EQ(entry.name.rfind("effect/", 0), 0u) << entry.name;
  }
  EXPECT_EQ(ids, (std::set<uint32_t>{22, 23, 24, 25, 26, 27, 1566, 1567, 1568, 1569, 1570}));
  WriteFiles();
  const uint32_t dwHeap = HeapFreeBytes();

  CreateEffectHub();
  CEffectHub* pHub = GetEffectHub();
  ASSERT_NE(pHub, nullptr);
  EXPECT_EQ(pHub->GetFlags() & kEffectHubStartup, 0u);
  EXPECT_EQ(pHub->GetInstanceCount(119), 3u);
  EXPECT_EQ(pHub->GetInstanceCount(205), 0u);
  EXPECT_NE(pHub->GetInstances(290), nullptr);
  ReleaseEffectHub();
  EXPECT_EQ(GetEffectHub(), nullptr);
  EXPECT_EQ(HeapFreeBytes(), dwHeap);
  EXPECT_EQ(Effect::GetEffectGameAllocator()->CountBlocks(), 0);
}

TEST_F(EffectHubTest, AFailedStepLeavesTheStartUpBitClear) {
  Remove(Effect::kEffectFixDataFileId);
  WriteFiles();
  const uint32_t dwHeap = HeapFreeBytes();
  testing::internal::CaptureStderr();
  CreateEffectHub();
  const std::string sErr = testing::internal::GetCapturedStderr();
  EXPECT_NE(sErr.find("effect hub: loading the effect tables failed"), std::string::npos)
      << "the step that failed is told: " << sErr;
  CEffectHub* pHub = GetEffectHub();
  ASSERT_NE(pHub, nullptr);
  EXPECT_EQ(pHub->GetFlags() & kEffectHubStartup, 0u) << "later loads on the job thread take the hand-over";
  EXPECT_EQ(pHub->GetInstanceCount(0), 0u);
  ReleaseEffectHub();
  EXPECT_EQ(HeapFreeBytes(), dwHeap);
}

}  // namespace
}  // namespace effect_test
