// The hub started over the sample data's effects makes every instance, with its
// particle pools, yet keeps most of its heap out of memory until particles use it: the
// front end runs beside a hub whose pools nobody has touched.
#include <gtest/gtest.h>

#include <unistd.h>

#include "effect/effect_hub_startup.h"
#include "tests/effect/effect_hub_fixture.h"
#include "tests/support/resident_pages.h"
#include "tools/sample/battle/sample_effects.h"

namespace effect_test {
namespace {

TEST_F(EffectHubTest, AStartedHubKeepsItsUntouchedPoolsOutOfMemory) {
  std::vector<tools::S_SAMPLE_ENTRY> entries;
  tools::AppendSampleEffects(&entries);
  m_Files.clear();
  for (const tools::S_SAMPLE_ENTRY& entry : entries) m_Files[entry.dwId] = entry.bytes;
  WriteFiles();

  CreateEffectHub();
  CEffectHub* pHub = GetEffectHub();
  ASSERT_NE(pHub, nullptr);
  ASSERT_NE(pHub->GetInstances(290), nullptr) << "every definition loaded";
  const uint32_t dwUsed = pHub->GetHeap()->GetUsedSize();
  const int nResident = test_support::CountResidentPages(pHub->GetHeapRegion(), kEffectHubHeapSize);
  ASSERT_GE(nResident, 0);
  const size_t nResidentBytes = size_t(nResident) * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  EXPECT_GT(dwUsed, 4u << 20) << "the sample's instances and pools fill megabytes";
  EXPECT_LT(nResidentBytes, dwUsed / 2) << nResident << " pages in memory for " << dwUsed << " bytes in use";

  // Instances start as before.
  uint32_t dwHandle = kEffectHandleNone;
  ASSERT_TRUE(pHub->PlayEffectInstance(119, S_VECTOR4{0, 0, 0, 1}, 1.0f, 0, &dwHandle));
  EXPECT_TRUE(IsNormalEffectPlaying(pHub->GetNormalEffectObject(dwHandle)));
  ReleaseEffectHub();
}

}  // namespace
}  // namespace effect_test
