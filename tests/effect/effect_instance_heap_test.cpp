// Types whose instances the hub heap cannot hold beside the others': the type goes
// without instances, alone, and the start-up says on stderr which type, what it asked
// and what was left; every other type keeps its instances and plays. A definition with a
// 15 MiB first pool (a regression input) can never fit; three instances of a 1 MiB pool
// fit alone but not beside the sample's other types, and the largest type goes so that
// the others may stay.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "effect/effect_hub.h"
#include "tests/effect/effect_hub_fixture.h"
#include "tests/fuzz/regressions/effect_data/pool_15mib.h"
#include "tests/support/spawn_work_definition.h"

namespace effect_test::instance_heap {
namespace {

struct SOversized {
  const char* pszName;
  uint32_t dwType;
  std::vector<uint8_t> (*pfnDefinition)();
  const char* pszTold;  // what the line says of the type
};

const SOversized kOversized[] = {
    {"APoolOf15MiB", 100,
     [] { return std::vector<uint8_t>(fuzz::regression::kPool15MiB.begin(), fuzz::regression::kPool15MiB.end()); },
     "the effect heap cannot hold them: instance 1 of 1 was refused a block of "},
    {"ThreeInstancesOfA1MiBPool", 7, [] { return test_support::PoolDefinition(1, 4096); },
     "to make room for others: its 3 instances took "},
};

class EffectInstanceHeapTest : public EffectHubTest, public testing::WithParamInterface<SOversized> {};

TEST_P(EffectInstanceHeapTest, OnlyTheTypeThatDoesNotFitIsLeftOutAndTold) {
  const SOversized& oversized = GetParam();
  Items items = tools::SampleEffectDefinitionItems();
  items[oversized.dwType] = oversized.pfnDefinition();
  PutPair(Effect::kEffectDefinitionIndexFileId, Effect::kEffectDefinitionDataFileId, items);
  WriteFiles();
  testing::internal::CaptureStderr();
  CEffectHub* pHub = StartUp();
  const std::string sErr = testing::internal::GetCapturedStderr();
  ASSERT_NE(pHub, nullptr) << "the start-up goes on past a type that does not fit";
  const uint32_t dwUsed = pHub->GetHeap()->GetUsedSize();
  EXPECT_EQ(pHub->GetRefusedDefinitionCount(), 1u) << sErr;
  const std::string sType = "effect definitions: type " + std::to_string(oversized.dwType) + " left without instances";
  EXPECT_NE(sErr.find(sType), std::string::npos) << sErr;
  EXPECT_NE(sErr.find(oversized.pszTold), std::string::npos) << sErr;
  EXPECT_NE(sErr.find("the type plays no effect"), std::string::npos) << sErr;
  EXPECT_EQ(sErr.find("left without instances"), sErr.rfind("left without instances")) << "one type told: " << sErr;
  EXPECT_EQ(pHub->GetInstanceCount(oversized.dwType), 0u);
  uint32_t dwHandle = kEffectHandleNone;
  const S_VECTOR4 vAt{100.0f, 5.0f, 200.0f, 1.0f};
  EXPECT_FALSE(pHub->PlayEffectInstance(oversized.dwType, vAt, 1.0f, 0, &dwHandle));
  uint32_t dwTypes = 0;
  for (uint32_t t = 0; t < Effect::kEffectTypeCount; ++t) {
    if (t == oversized.dwType) continue;
    ASSERT_EQ(pHub->GetInstanceCount(t), m_Tables.aTypes[t][0]) << "type " << t;
    dwTypes += m_Tables.aTypes[t][0] != 0 ? 1 : 0;
  }
  EXPECT_EQ(dwTypes, 280u) << "every other type of the sample keeps its instances";
  for (uint32_t t : {oversized.dwType - 1, oversized.dwType + 1})
    EXPECT_TRUE(pHub->PlayEffectInstance(t, vAt, 1.0f, 0, &dwHandle)) << "type " << t;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(pHub->Update());

  // Nothing the type asked for stays behind: a second load holds what the first did.
  testing::internal::CaptureStderr();
  EXPECT_TRUE(pHub->LoadEffectDefinitions());
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(pHub->GetHeap()->GetUsedSize(), dwUsed);
}

INSTANTIATE_TEST_SUITE_P(Definitions, EffectInstanceHeapTest, testing::ValuesIn(kOversized),
                         [](const testing::TestParamInfo<SOversized>& info) { return info.param.pszName; });

}  // namespace
}  // namespace effect_test::instance_heap
