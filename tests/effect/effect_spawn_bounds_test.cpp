// Effect definitions whose spawn batches ran for ever (fuzz regression inputs): a count
// of 1e10 into a unit of particles that die in their first step, a fuzzer's blade unit
// of the same kind fed by bursts, and sixteen such units fed by one emitter. Each loads
// through CEffectData::Load and plays through the hub, bursts included, every frame ends
// within the test's deadline, and the tries its units run (counted where they run them)
// stop at the effect's budget: a step's at its share of the frame, a step and the bursts
// after it at the effect's own bound. The spawn work of an update no longer grows with
// the effect's units: a definition of 1, 16 or 64 units fed by one emitter runs the same
// tries.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "engine/effect/effect_data.h"
#include "engine/effect/data/effect_file_format.h"
#include "engine/effect/effect_object.h"
#include "engine/effect/element/effect_element.h"
#include "engine/effect/object/effect_spawn_budget.h"
#include "engine/effect/particles/effect_particle.h"
#include "tests/effect/effect_hub_fixture.h"
#include "tests/engine/effect/effect_heap_fixture.h"
#include "tests/engine/effect/effect_instance_fixture.h"
#include "tests/engine/effect/effect_spawn_tries.h"
#include "tests/fuzz/regressions/effect_data/spawn_count_fuzzed.h"
#include "tests/fuzz/regressions/effect_data/spawn_count_unbounded.h"
#include "tests/fuzz/regressions/effect_data/spawn_work_16_units.h"
#include "tests/support/spawn_work_definition.h"
#include "tests/support/watchdog.h"

namespace effect_test::spawn_bounds {

using Effect::CNormalEffectObject;

constexpr uint32_t kPlayed = 10;
// The bursts of one frame: each tries at least one particle, so together they ask for
// more than an effect may take between two updates.
constexpr uint32_t kBursts = 5000;

struct SReproFile {
  const char* pName;
  std::vector<uint8_t> bytes;
  uint32_t dwCapacity;  // the particles its one unit holds
};

std::vector<uint8_t> Copy(const auto& bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

const SReproFile kFiles[] = {
    {"SpawnCountUnbounded", Copy(fuzz::regression::kSpawnCountUnbounded), 64},
    {"SpawnCountFuzzed", Copy(fuzz::regression::kSpawnCountFuzzed), 4},
    {"SpawnWork16Units", Copy(fuzz::regression::kSpawnWork16Units), 16 * 65},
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
  uint64_t nMostStep = 0, nMostInterval = 0;
  uint64_t nStep = 0;  // the last step's tries
  for (int nFrame = 0; nFrame < 30; ++nFrame) {
    uint64_t nBurst = 0;
    if (nFrame % 10 == 0) {
      const uint64_t nBefore = zeb2::test::CountUnitTries(pEffect);
      for (uint32_t i = 0; i < kBursts; ++i) pHub->PlayEffect(kPlayed, vAt, &vTo, 8);
      nBurst = zeb2::test::CountUnitTries(pEffect) - nBefore;
    }
    // A step and the bursts after it stay within the effect's own bound.
    nMostInterval = std::max(nMostInterval, nStep + nBurst);
    ASSERT_TRUE(pHub->Update());
    nStep = zeb2::test::CountUnitTries(pEffect);
    EXPECT_LE(nStep, pEffect->GetSpawnBudget().dwAllowance) << "frame " << nFrame;
    nMostStep = std::max(nMostStep, nStep);
    uint32_t dwCount = 0, dwBytes = 0;
    pEffect->GetStatistics(&dwCount, &dwBytes);
    dwMost = std::max(dwMost, dwCount);
  }
  EXPECT_LE(dwMost, file.dwCapacity);
  EXPECT_LE(nMostStep, zeb2::kEffectSpawnsPerUpdate) << "the tries of one step";
  EXPECT_LE(nMostInterval, zeb2::kEffectSpawnsPerUpdate) << "the tries of a step and the bursts after it";
  EXPECT_EQ(nMostInterval, zeb2::kEffectSpawnsPerUpdate) << "the bursts ask for more";
  pHub->StopInstance(dwHandle, 0);
  for (int nFrame = 0; nFrame < 10; ++nFrame) ASSERT_TRUE(pHub->Update());
}

INSTANTIATE_TEST_SUITE_P(Files, SpawnBoundsReproTest, testing::ValuesIn(kFiles),
                         [](const testing::TestParamInfo<SReproFile>& info) { return std::string(info.param.pName); });

class SpawnWorkTest : public EffectHubTest {};

TEST_F(SpawnWorkTest, TheTriesOfAnUpdateDoNotGrowWithTheUnits) {
  test_support::CWatchdog watchdog(std::chrono::seconds(60));
  struct SRow {
    uint32_t dwUnits;
    uint64_t nMostTries = 0;  // of one update
    uint64_t nFirstTries = 0;
  };
  SRow rows[] = {{1}, {16}, {64}};
  for (SRow& row : rows) {
    tools::S_EFFECT_FIX_TABLES tables = tools::SampleEffectFixTables();
    for (auto& type : tables.aTypes) type = {0, 0};
    tables.aTypes[kPlayed][0] = 1;
    PutFixTables(tables);
    Items definitions = tools::SampleEffectDefinitionItems();
    definitions[kPlayed] = test_support::SpawnWorkDefinition(row.dwUnits);
    PutPair(Effect::kEffectDefinitionIndexFileId, Effect::kEffectDefinitionDataFileId, definitions);
    WriteFiles();
    CEffectHub* pHub = StartUp();
    ASSERT_NE(pHub, nullptr) << row.dwUnits << " units";
    uint32_t dwHandle = kEffectHandleNone;
    ASSERT_TRUE(pHub->PlayEffectInstance(kPlayed, S_VECTOR4{100.0f, 5.0f, 200.0f, 1.0f}, 1.0f, 0, &dwHandle));
    zeb2::CEffect* pEffect = pHub->GetNormalEffectObject(dwHandle)->m_pObject->GetContainer(0)->GetEffect(0);
    ASSERT_NE(pEffect, nullptr);
    for (int nFrame = 0; nFrame < 4; ++nFrame) {
      ASSERT_TRUE(pHub->Update());
      const uint64_t nTries = zeb2::test::CountUnitTries(pEffect);
      if (nFrame == 0) row.nFirstTries = nTries;
      row.nMostTries = std::max(row.nMostTries, nTries);
    }
    CEffectHub::Destroy();
    GetLinkDataArchive()->Close();
  }
  // Each update's units run the whole budget of the one running effect, however many
  // units the emitter feeds.
  for (const SRow& row : rows) {
    EXPECT_EQ(row.nFirstTries, zeb2::kEffectSpawnsPerUpdate) << row.dwUnits << " units";
    EXPECT_EQ(row.nMostTries, zeb2::kEffectSpawnsPerUpdate) << row.dwUnits << " units";
  }
}

}  // namespace effect_test::spawn_bounds
