// Effect definitions whose spawn batches ran for ever (fuzz regression inputs): a count
// of 1e10 into a unit of particles that die in their first step, and a fuzzer's blade
// unit of the same kind fed by bursts. Each loads through CEffectData::Load and plays
// through the hub, bursts included, and every frame ends within the test's deadline.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "engine/effect/effect_data.h"
#include "engine/effect/effect_object.h"
#include "engine/effect/particles/effect_particle.h"
#include "tests/effect/effect_hub_fixture.h"
#include "tests/engine/effect/effect_heap_fixture.h"
#include "tests/engine/effect/effect_instance_fixture.h"
#include "tests/fuzz/regressions/effect_data/spawn_count_fuzzed.h"
#include "tests/fuzz/regressions/effect_data/spawn_count_unbounded.h"
#include "tests/support/watchdog.h"

namespace effect_test::spawn_bounds {

using Effect::CNormalEffectObject;

constexpr uint32_t kPlayed = 10;

struct SReproFile {
  const char* pName;
  std::vector<uint8_t> bytes;
  uint32_t dwCapacity;  // the particles its one unit holds
};

std::vector<uint8_t> Copy(const auto& bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

const SReproFile kFiles[] = {
    {"SpawnCountUnbounded", Copy(fuzz::regression::kSpawnCountUnbounded), 64},
    {"SpawnCountFuzzed", Copy(fuzz::regression::kSpawnCountFuzzed), 4},
};

class SpawnBoundsReproTest : public EffectHubTest, public testing::WithParamInterface<SReproFile> {};

TEST_P(SpawnBoundsReproTest, LoadsAndEveryFrameEnds) {
  test_support::CWatchdog watchdog(std::chrono::seconds(60));
  const SReproFile& file = GetParam();
  {
    zeb2::test::CReservationHeap heap(1 << 20);
    ASSERT_TRUE(heap.IsReady());
    zeb2::CEffectData* pData = zeb2::test::LoadEffectData(file.bytes, heap.Get());
    ASSERT_NE(pData, nullptr) << "the definition passes the load checks";
    pData->Release();
  }

  tools::S_EFFECT_FIX_TABLES tables = tools::SampleEffectFixTables();
  for (auto& type : tables.aTypes) type = {0, 0};
  tables.aTypes[kPlayed][0] = 1;
  PutFixTables(tables);
  Items definitions = tools::SampleEffectDefinitionItems();
  definitions[kPlayed] = file.bytes;
  PutPair(Effect::kEffectDefinitionIndexFileId, Effect::kEffectDefinitionDataFileId, definitions);
  WriteFiles();
  CEffectHub* pHub = StartUp();
  ASSERT_NE(pHub, nullptr);

  const S_VECTOR4 vAt{100.0f, 5.0f, 200.0f, 1.0f};
  uint32_t dwHandle = kEffectHandleNone;
  ASSERT_TRUE(pHub->PlayEffectInstance(kPlayed, vAt, 1.0f, 0, &dwHandle));
  CNormalEffectObject* p = pHub->GetNormalEffectObject(dwHandle);
  ASSERT_NE(p, nullptr);
  zeb2::CEffect* pEffect = p->m_pObject->GetContainer(0)->GetEffect(0);
  ASSERT_NE(pEffect, nullptr);
  ASSERT_EQ(pEffect->GetKind(), zeb2::kEffectKindParticle);
  const S_VECTOR4 vTo{130.0f, 20.0f, 180.0f, 1.0f};
  uint32_t dwMost = 0;
  for (int nFrame = 0; nFrame < 30; ++nFrame) {
    if (nFrame % 10 == 0) pHub->PlayEffect(kPlayed, vAt, &vTo, 8);
    ASSERT_TRUE(pHub->Update());
    uint32_t dwCount = 0, dwBytes = 0;
    pEffect->GetStatistics(&dwCount, &dwBytes);
    dwMost = std::max(dwMost, dwCount);
  }
  EXPECT_LE(dwMost, file.dwCapacity);
  pHub->StopInstance(dwHandle, 0);
  for (int nFrame = 0; nFrame < 10; ++nFrame) ASSERT_TRUE(pHub->Update());
}

INSTANTIATE_TEST_SUITE_P(Files, SpawnBoundsReproTest, testing::ValuesIn(kFiles),
                         [](const testing::TestParamInfo<SReproFile>& info) { return std::string(info.param.pName); });

}  // namespace effect_test::spawn_bounds
