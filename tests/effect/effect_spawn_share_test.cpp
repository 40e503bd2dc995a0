// The hub's frame of spawn tries with the real instances, counted where the units run
// them: a crowd of 300 running effects, each burst every frame and the hit types' first
// instances burst 300 times a frame, loses nothing; a frame whose effects ask for more
// than it holds cuts the largest asks first, to one level, keeps every small ask whole,
// and says so once; the bursts of a frame stop at what the steps leave them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "effect/effect_hub.h"
#include "effect/effect_object_ops.h"
#include "engine/effect/object/effect_spawn_budget.h"
#include "engine/effect/object/effect_work_budget.h"
#include "tests/effect/effect_hub_fixture.h"
#include "tests/engine/effect/effect_spawn_tries.h"
#include "tests/support/spawn_work_definition.h"
#include "tests/support/watchdog.h"

namespace effect_test::spawn_share {
namespace {

using Effect::CNormalEffectObject;

// The sample's hit sparks, whose first instance every hit of a battle bursts.
constexpr uint32_t kHitTypes[] = {124, 125};
// A type given a definition of the tests' own.
constexpr uint32_t kHungryType = 10;
const S_VECTOR4 kAt{100.0f, 5.0f, 200.0f, 1.0f};

zeb2::CEffect* EffectOf(const CNormalEffectObject* pInstance) {
  return pInstance->m_pObject->GetContainer(0)->GetEffect(0);
}
uint64_t Tries(const CNormalEffectObject* pInstance) { return zeb2::test::CountUnitTries(EffectOf(pInstance)); }

class EffectSpawnShareTest : public EffectHubTest {
 protected:
  // The hub over the sample's definitions and the tables given, every instance running.
  CEffectHub* StartAll(const tools::S_EFFECT_FIX_TABLES& tables, const Items& definitions) {
    PutFixTables(tables);
    PutPair(Effect::kEffectDefinitionIndexFileId, Effect::kEffectDefinitionDataFileId, definitions);
    WriteFiles();
    CEffectHub* pHub = StartUp();
    if (pHub == nullptr) return nullptr;
    for (uint32_t t = 0; t < Effect::kEffectTypeCount; ++t) {
      for (uint32_t i = 0; i < pHub->GetInstanceCount(t); ++i) {
        uint32_t dwHandle = 0;
        if (!pHub->PlayEffectInstance(t, kAt, 1.0f, 0, &dwHandle)) return nullptr;
        m_Running.push_back(pHub->GetInstances(t)[i]);
      }
    }
    return pHub;
  }
  // A burst of one batch on the instance, as PlayEffect gives one to a type's first
  // instance; the tries its units ran for it.
  static uint64_t Burst(CNormalEffectObject* pInstance, uint32_t dwValue = 1) {
    const uint64_t nBefore = Tries(pInstance);
    pInstance->StartAtEmitter(dwValue, kAt, nullptr, 0);
    return Tries(pInstance) - nBefore;
  }

  std::vector<CNormalEffectObject*> m_Running;
  test_support::CWatchdog m_Watchdog{std::chrono::seconds(120)};
};

// 300 effects of the sample's definitions: each bursts once a frame, and each hit
// type's first instance 300 times (a crowd's hits in one frame). Every burst of an
// effect makes as many tries as its first did, no step runs into its share, and the
// frame was never short; nothing is said.
TEST_F(EffectSpawnShareTest, ACrowdOf300EffectsAskingTheirMostLosesNothing) {
  tools::S_EFFECT_FIX_TABLES tables = tools::SampleEffectFixTables();
  uint32_t dwEffects = 0;
  for (const auto& type : tables.aTypes) dwEffects += type[0];
  for (auto& type : tables.aTypes) {
    if (dwEffects < 300 && type[0] == 1) ++type[0], ++dwEffects;
  }
  ASSERT_EQ(dwEffects, 300u);
  CEffectHub* pHub = StartAll(tables, tools::SampleEffectDefinitionItems());
  ASSERT_NE(pHub, nullptr);
  ASSERT_EQ(m_Running.size(), 300u);
  testing::internal::CaptureStderr();
  std::map<const CNormalEffectObject*, uint64_t> burstTries;  // each instance's first burst
  uint64_t nMostFrameTries = 0;
  for (uint32_t dwFrame = 0; dwFrame < 20; ++dwFrame) {
    SCOPED_TRACE(dwFrame);
    uint64_t nFrameTries = 0;
    for (CNormalEffectObject* pInstance : m_Running) {
      const bool bHit = pInstance->m_dwType == kHitTypes[0] || pInstance->m_dwType == kHitTypes[1];
      const bool bFirst = pInstance == pHub->GetInstances(pInstance->m_dwType)[0];
      for (uint32_t k = 0; k < (bHit && bFirst ? 300u : 1u); ++k) {
        const uint64_t nTries = Burst(pInstance);
        const uint64_t nFirst = burstTries.try_emplace(pInstance, nTries).first->second;
        ASSERT_GE(nFirst, 1u) << "type " << pInstance->m_dwType;
        ASSERT_EQ(nTries, nFirst) << "type " << pInstance->m_dwType << ", burst " << k;
        nFrameTries += nTries;
      }
    }
    ASSERT_TRUE(pHub->Update());
    // (The first update knows nothing of the effects' asks: it shares the frame as if
    // each might take its whole bound.)
    if (dwFrame > 0) {
      EXPECT_FALSE(pHub->GetSpawnShare().IsShort());
    }
    for (CNormalEffectObject* pInstance : m_Running) {
      const uint64_t nTries = Tries(pInstance);
      EXPECT_LT(nTries, EffectOf(pInstance)->GetSpawnBudget().dwAllowance) << "type " << pInstance->m_dwType;
      nFrameTries += nTries;
    }
    nMostFrameTries = std::max(nMostFrameTries, nFrameTries);
  }
  const std::string sErr = testing::internal::GetCapturedStderr();
  EXPECT_EQ(sErr.find("spawn tries cut"), std::string::npos) << sErr;
  EXPECT_GE(nMostFrameTries, 2u * 300u) << "the bursts ran";
  RecordProperty("most_frame_tries", std::to_string(nMostFrameTries));
}

// The sample's effects beside 24 of a definition that asks for far more tries than an
// effect may take in every step, with the sample's bursts: the frame's tries are cut
// largest first. Every sample effect runs all it asks and is kept its want (twice its
// last step's tries and the margin); every hungry effect runs the same tries, what the
// frame has left after the bursts and those wants, below its own bound, once the work
// its tries cost is allowed it (the frame's terms are shared by what each effect asked
// before, so a hungry effect's work grows to its tries over a few frames); the frame's
// tries stay within it; one line says so.
TEST_F(EffectSpawnShareTest, AFrameAskingMoreThanItHoldsCutsTheLargestFirstAndSaysSoOnce) {
  tools::S_EFFECT_FIX_TABLES tables = tools::SampleEffectFixTables();
  tables.aTypes[kHungryType][0] = 24;
  Items definitions = tools::SampleEffectDefinitionItems();
  definitions[kHungryType] = test_support::SpawnWorkDefinition(1);
  CEffectHub* pHub = StartAll(tables, definitions);
  ASSERT_NE(pHub, nullptr);
  const auto bHungry = [](const CNormalEffectObject* p) { return p->m_dwType == kHungryType; };
  testing::internal::CaptureStderr();
  std::map<const CNormalEffectObject*, uint64_t> burstTries, stepTries;
  uint32_t dwLevelFrames = 0;
  for (uint32_t dwFrame = 0; dwFrame < 12; ++dwFrame) {
    SCOPED_TRACE(dwFrame);
    uint64_t nBurstTries = 0, nSmallWants = 0;
    for (CNormalEffectObject* pInstance : m_Running) {
      if (bHungry(pInstance)) continue;
      nSmallWants += 2 * stepTries[pInstance] + zeb2::kEffectSpawnWantMargin;
      const uint64_t nTries = Burst(pInstance);
      ASSERT_EQ(nTries, burstTries.try_emplace(pInstance, nTries).first->second) << "type " << pInstance->m_dwType;
      nBurstTries += nTries;
    }
    ASSERT_TRUE(pHub->Update());
    uint64_t nFrameTries = nBurstTries, nHungryTries = 0;
    bool bWorkCut = false;
    for (CNormalEffectObject* pInstance : m_Running) {
      const uint64_t nTries = stepTries[pInstance] = Tries(pInstance);
      nFrameTries += nTries;
      if (!bHungry(pInstance)) {
        EXPECT_LT(nTries, EffectOf(pInstance)->GetSpawnBudget().dwAllowance) << "type " << pInstance->m_dwType;
        EXPECT_EQ(EffectOf(pInstance)->GetWorkBudget().dwCut, 0u) << "type " << pInstance->m_dwType;
        continue;
      }
      bWorkCut = bWorkCut || (EffectOf(pInstance)->GetWorkBudget().dwCut & zeb2::kEffectWorkCutTries) != 0;
      if (nHungryTries == 0) nHungryTries = nTries;
      EXPECT_EQ(nTries, nHungryTries) << "every hungry effect cut to one level";
    }
    EXPECT_LE(nFrameTries, kEffectHubSpawnsPerFrame);
    if (dwFrame < 2) continue;  // the first steps tell the hub what each effect asks
    EXPECT_TRUE(pHub->GetSpawnShare().IsShort());
    if (bWorkCut) continue;
    ++dwLevelFrames;
    // The level: what the frame leaves after the bursts and the small wants, in equal
    // parts (a unit counts the one try that found the budget spent too).
    const uint64_t nLevel = (kEffectHubSpawnsPerFrame - nBurstTries - nSmallWants) / 24;
    EXPECT_GE(nHungryTries, nLevel);
    EXPECT_LE(nHungryTries, nLevel + 1);
    EXPECT_LT(nHungryTries, zeb2::kEffectSpawnsPerUpdate);
  }
  EXPECT_GE(dwLevelFrames, 6u) << "frames whose hungry tries only the spawn share bounded";
  const std::string sErr = testing::internal::GetCapturedStderr();
  const size_t nAt = sErr.find("spawn tries cut: type 10's effect ran out of the ");
  EXPECT_NE(nAt, std::string::npos) << sErr;
  EXPECT_EQ(sErr.find("spawn tries cut", nAt + 1), std::string::npos) << "said once: " << sErr;
}

// Twenty effects whose bursts each ask for millions of tries, burst every frame: the
// first bursts of a frame take their effect's own bound, the later ones what is left of
// the frame after its steps' part, and all of a frame's bursts stay within it; the
// first cut is said, once.
TEST_F(EffectSpawnShareTest, AFramesBurstsStopAtWhatItsStepsLeaveThem) {
  tools::S_EFFECT_FIX_TABLES tables = TablesWithInstances({{kHungryType, 20}, {kHitTypes[0], 1}});
  Items definitions = tools::SampleEffectDefinitionItems();
  definitions[kHungryType] = test_support::SpawnWorkDefinition(1, 0.0f);
  CEffectHub* pHub = StartAll(tables, definitions);
  ASSERT_NE(pHub, nullptr);
  testing::internal::CaptureStderr();
  for (uint32_t dwFrame = 0; dwFrame < 4; ++dwFrame) {
    SCOPED_TRACE(dwFrame);
    const uint32_t dwRoom = pHub->GetOutsideSpawnRoom();
    EXPECT_GE(dwRoom, kEffectHubSpawnsPerFrame - kEffectHubStepReserveMost);
    uint64_t nBursts = 0;
    std::vector<uint64_t> tries;
    for (CNormalEffectObject* pInstance : m_Running) {
      tries.push_back(Burst(pInstance, 1000000));
      nBursts += tries.back();
    }
    EXPECT_EQ(tries.front(), zeb2::kEffectSpawnsPerUpdate) << "the first burst takes its own bound";
    EXPECT_EQ(nBursts, dwRoom) << "the bursts take the frame's room and no more";
    EXPECT_EQ(tries.back(), 0u) << "the last burst found none left";
    ASSERT_TRUE(pHub->Update());
  }
  const std::string sErr = testing::internal::GetCapturedStderr();
  const size_t nAt = sErr.find("spawn tries cut: type 10's effect ran out of the ");
  EXPECT_NE(nAt, std::string::npos) << sErr;
  EXPECT_NE(sErr.find("its burst was given"), std::string::npos) << sErr;
  EXPECT_EQ(sErr.find("spawn tries cut", nAt + 1), std::string::npos) << "said once: " << sErr;
}

}  // namespace
}  // namespace effect_test::spawn_share
