// What an update of the hub runs for its effects' particles and spawn tries is bounded
// by the effect's work budget (engine/effect/object/effect_work_budget.h), whatever the
// definition holds:
//   - the outside check's four particle-work files (64 attribute operations of a
//     128-term stream on every try; a 32-entry table of a 128-term track, 64 forces of a
//     16-term stream, 1,023 forces of a 1-term stream on every particle) load and play
//     through the hub, and no update does more of their work than an update's terms:
//     the work is counted from what the particles show (their ages advanced, the tries
//     their unit took), not from the budget, so taking the bound out fails these tests;
//   - a definition at the largest count the load allows of each loop plays within the
//     same bound, and one a count over it is refused at load and told;
//   - what is cut is told on stderr once for each type;
//   - every sample definition, all instances of the sample's types running at once with
//     bursts until their units hold their most, has nothing cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "effect/effect_object_ops.h"
#include "engine/effect/effect_data.h"
#include "engine/effect/effect_object.h"
#include "engine/effect/object/effect_work_budget.h"
#include "engine/effect/objects/effect_container.h"
#include "engine/effect/particles/effect_particle.h"
#include "engine/effect/unit/effect_unit.h"
#include "tests/effect/effect_hub_fixture.h"
#include "tests/engine/effect/effect_heap_fixture.h"
#include "tests/engine/effect/effect_instance_fixture.h"
#include "tests/fuzz/regressions/effect_data/particle_work_forces_1023_1.h"
#include "tests/fuzz/regressions/effect_data/particle_work_forces_64_16.h"
#include "tests/fuzz/regressions/effect_data/particle_work_ops_128.h"
#include "tests/fuzz/regressions/effect_data/particle_work_tracks_128.h"
#include "tests/support/particle_work_definition.h"
#include "tests/support/watchdog.h"

namespace effect_test::work_bound {

using Effect::CNormalEffectObject;

constexpr uint32_t kPlayed = 10;
const S_VECTOR4 kAt{100.0f, 5.0f, 200.0f, 1.0f};

std::vector<uint8_t> Copy(const auto& bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

// A file and the work it runs: the terms of one particle's step, or of one spawn try.
struct SWorkFile {
  const char* pName;
  std::vector<uint8_t> bytes;
  uint64_t nStepTerms;  // 0: the work is in the tries
  uint64_t nTryTerms;
};

const SWorkFile kFiles[] = {
    {"ParticleWorkOps128", Copy(fuzz::regression::kParticleWorkOps128), 0, 64 * 128},
    {"ParticleWorkTracks128", Copy(fuzz::regression::kParticleWorkTracks128), 32 * 128, 0},
    {"ParticleWorkForces6416", Copy(fuzz::regression::kParticleWorkForces6416), 64 * 16, 0},
    {"ParticleWorkForces10231", Copy(fuzz::regression::kParticleWorkForces10231), 1023, 0},
};

// The particles of the effect's units, by address, with their ages.
std::map<const uint8_t*, float> Ages(zeb2::CParticleEffect* pEffect) {
  std::map<const uint8_t*, float> ages;
  uint8_t* pImage = pEffect->GetImage();
  const uint32_t dwUnits = zeb2::EffectImageCount(pImage, zeb2::kEffectListUnits);
  for (uint32_t u = 0; u < dwUnits; ++u) {
    const uint8_t* pUnit = zeb2::EffectImageElement(pImage, zeb2::kEffectListUnits, u);
    const size_t nAgeAt = zeb2::EffectUnitKind(pUnit) == 2 ? 140 : 92;
    for (zeb2::S_EFFECT_NODE_POOL* p = zeb2::EffectUnitFirstBlock(pUnit); p; p = p->pNextPool)
      for (zeb2::S_EFFECT_NODE* n = p->pUsedHead; n; n = n->pNext.get())
        ages[reinterpret_cast<const uint8_t*>(n)] = zeb2::EffectLoadFloat(reinterpret_cast<const uint8_t*>(n), nAgeAt);
  }
  return ages;
}

uint64_t TriesOf(zeb2::CParticleEffect* pEffect) {
  uint64_t n = 0;
  uint8_t* pImage = pEffect->GetImage();
  const uint32_t dwUnits = zeb2::EffectImageCount(pImage, zeb2::kEffectListUnits);
  for (uint32_t u = 0; u < dwUnits; ++u) n += zeb2::EffectUnitSpawnsSpent(zeb2::EffectImageElement(pImage, zeb2::kEffectListUnits, u));
  return n;
}

// One update of the hub, and the file's work it ran: the particles stepped (those alive
// before it whose age moved on, and those it made) times a step's terms, and the tries
// its units took times a try's terms.
struct SUpdateWork {
  uint64_t nStepped = 0;
  uint64_t nTries = 0;
  uint64_t nTerms = 0;
};
SUpdateWork PlayUpdate(CEffectHub* pHub, zeb2::CParticleEffect* pEffect, const SWorkFile& file) {
  const std::map<const uint8_t*, float> before = Ages(pEffect);
  EXPECT_TRUE(pHub->Update());
  SUpdateWork w;
  for (const auto& [p, fAge] : Ages(pEffect)) {
    const auto it = before.find(p);
    if (it == before.end() || fAge != it->second) ++w.nStepped;
  }
  w.nTries = TriesOf(pEffect);
  w.nTerms = w.nStepped * file.nStepTerms + w.nTries * file.nTryTerms;
  return w;
}

class ParticleWorkReproTest : public EffectHubTest, public testing::WithParamInterface<SWorkFile> {
 protected:
  // The hub with the file as type kPlayed (one instance) and that instance started.
  zeb2::CParticleEffect* Start(const std::vector<uint8_t>& bytes) {
    PutFixTables(TablesWithInstances({{kPlayed, 1}}));
    Items definitions = tools::SampleEffectDefinitionItems();
    definitions[kPlayed] = bytes;
    PutPair(Effect::kEffectDefinitionIndexFileId, Effect::kEffectDefinitionDataFileId, definitions);
    WriteFiles();
    m_pHub = StartUp();
    if (m_pHub == nullptr) return nullptr;
    uint32_t dwHandle = kEffectHandleNone;
    if (!m_pHub->PlayEffectInstance(kPlayed, kAt, 1.0f, 0, &dwHandle)) return nullptr;
    zeb2::CEffect* pEffect = m_pHub->GetNormalEffectObject(dwHandle)->m_pObject->GetContainer(0)->GetEffect(0);
    return pEffect && pEffect->GetKind() == zeb2::kEffectKindParticle ? static_cast<zeb2::CParticleEffect*>(pEffect)
                                                                       : nullptr;
  }
  CEffectHub* m_pHub = nullptr;
};

TEST_P(ParticleWorkReproTest, EachUpdateRunsNoMoreThanAnUpdatesTerms) {
  test_support::CWatchdog watchdog(std::chrono::seconds(120));
  const SWorkFile& file = GetParam();
  {
    zeb2::test::CReservationHeap heap(1 << 20);
    ASSERT_TRUE(heap.IsReady());
    zeb2::CEffectData* pData = zeb2::test::LoadEffectData(file.bytes, heap.Get());
    ASSERT_NE(pData, nullptr) << "the definition passes the load checks";
    pData->Release();
  }
  testing::internal::CaptureStderr();
  zeb2::CParticleEffect* pEffect = Start(file.bytes);
  ASSERT_NE(pEffect, nullptr);
  uint64_t nMost = 0, nAll = 0, nMostGiven = 0;
  for (int nFrame = 0; nFrame < 24; ++nFrame) {
    const SUpdateWork w = PlayUpdate(m_pHub, pEffect, file);
    nMost = std::max(nMost, w.nTerms);
    nAll += w.nTerms;
    nMostGiven = std::max(nMostGiven, pEffect->GetWorkBudget().qwGiven);
    // The file's own work, counted from what its particles show, within an update's terms
    // (a try refused for want of them counts as one more).
    EXPECT_LE(w.nTerms, uint64_t{zeb2::kEffectWorkPerUpdate} + file.nTryTerms) << "frame " << nFrame;
    // And what the budget gave covers it.
    EXPECT_LE(pEffect->GetWorkBudget().qwGiven, zeb2::kEffectWorkPerUpdate);
  }
  const std::string err = testing::internal::GetCapturedStderr();
  // The bound does not hold the effect still: its updates spend most of their terms.
  EXPECT_GT(nAll, 0u);
  EXPECT_GE(nMost, 1u);
  EXPECT_GE(nMostGiven, uint64_t{zeb2::kEffectWorkPerUpdate} / 2);
  // What was cut is told once.
  const std::string line = "effect type " + std::to_string(kPlayed) + ": work beyond its update's share cut";
  EXPECT_NE(err.find(line), std::string::npos) << err;
  EXPECT_EQ(err.find(line), err.rfind(line)) << err;
}

INSTANTIATE_TEST_SUITE_P(Files, ParticleWorkReproTest, testing::ValuesIn(kFiles),
                         [](const testing::TestParamInfo<SWorkFile>& info) { return std::string(info.param.pName); });

// The loops at the largest counts the load allows: each loads and plays within an
// update's terms; a count over it is refused, and the refusal told.
class ParticleWorkLargestTest : public ParticleWorkReproTest {};

struct SLargest {
  test_support::EParticleWork eKind;
};

TEST_F(ParticleWorkLargestTest, EachLoopAtTheLargestCountTheLoadAllowsPlaysWithinAnUpdatesTerms) {
  test_support::CWatchdog watchdog(std::chrono::seconds(240));
  using test_support::EParticleWork;
  for (EParticleWork eKind : {EParticleWork::TrackEvents, EParticleWork::TrackTerms, EParticleWork::Forces,
                              EParticleWork::ForceTerms, EParticleWork::AttributeOps}) {
    SCOPED_TRACE(test_support::ParticleWorkName(eKind));
    const uint32_t n = test_support::LargestLoadableCount(eKind);
    // Far above what a plausible effect holds.
    EXPECT_GE(n, eKind == EParticleWork::Forces       ? test_support::kParticleWorkForceEntries
                 : eKind == EParticleWork::ForceTerms ? 100u
                                                      : 1000u);
    // The terms of one particle's step (the entries' events or terms) or one try.
    uint64_t nStep = 0, nTry = 0;
    switch (eKind) {
      case EParticleWork::TrackEvents:
      case EParticleWork::TrackTerms:
        nStep = uint64_t{test_support::kParticleWorkTrackEntries} * n;
        break;
      case EParticleWork::Forces:
        nStep = n;
        break;
      case EParticleWork::ForceTerms:
        nStep = uint64_t{test_support::kParticleWorkForceEntries} * n;
        break;
      default:
        nTry = uint64_t{test_support::kParticleWorkOps} * n;
        break;
    }
    const SWorkFile file{"largest", test_support::ParticleWorkDefinition(eKind, n), nStep, nTry};
    zeb2::CParticleEffect* pEffect = Start(file.bytes);
    ASSERT_NE(pEffect, nullptr);
    uint64_t nMost = 0;
    for (int nFrame = 0; nFrame < 8; ++nFrame) {
      const SUpdateWork w = PlayUpdate(m_pHub, pEffect, file);
      nMost = std::max(nMost, w.nTerms);
      EXPECT_LE(w.nTerms, uint64_t{zeb2::kEffectWorkPerUpdate} + nTry) << "frame " << nFrame;
    }
    EXPECT_GT(nMost, 0u) << "the effect runs";
    CEffectHub::Destroy();
    GetLinkDataArchive()->Close();
    if (eKind == EParticleWork::Forces) continue;  // the motion tree's reach refuses more
    // One over: refused for its work, the refusal told, the other types loaded.
    testing::internal::CaptureStderr();
    EXPECT_EQ(Start(test_support::ParticleWorkDefinition(eKind, n + 1)), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("type " + std::to_string(kPlayed) + " refused"), std::string::npos) << err;
    EXPECT_NE(err.find("EffectMeasureImageWork"), std::string::npos) << err;
    ASSERT_NE(m_pHub, nullptr);
    EXPECT_EQ(m_pHub->GetRefusedDefinitionCount(), 1u);
    CEffectHub::Destroy();
    GetLinkDataArchive()->Close();
  }
}

// Two types cutting their work, each told once, however many frames cut.
TEST_F(ParticleWorkReproTest, WhatIsCutIsToldOnceForEachType) {
  constexpr uint32_t kOther = 11;
  PutFixTables(TablesWithInstances({{kPlayed, 2}, {kOther, 1}}));
  Items definitions = tools::SampleEffectDefinitionItems();
  definitions[kPlayed] = Copy(fuzz::regression::kParticleWorkTracks128);
  definitions[kOther] = Copy(fuzz::regression::kParticleWorkOps128);
  PutPair(Effect::kEffectDefinitionIndexFileId, Effect::kEffectDefinitionDataFileId, definitions);
  WriteFiles();
  m_pHub = StartUp();
  ASSERT_NE(m_pHub, nullptr);
  testing::internal::CaptureStderr();
  for (uint32_t t : {kPlayed, kPlayed, kOther}) ASSERT_TRUE(m_pHub->PlayEffectInstance(t, kAt, 1.0f, 0, nullptr));
  for (int nFrame = 0; nFrame < 20; ++nFrame) ASSERT_TRUE(m_pHub->Update());
  const std::string err = testing::internal::GetCapturedStderr();
  auto count = [&](const std::string& s) {
    size_t n = 0;
    for (size_t at = err.find(s); at != std::string::npos; at = err.find(s, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("effect type 10: work beyond its update's share cut ("), 1u) << err;
  EXPECT_EQ(count("effect type 11: work beyond its update's share cut (spawn tries"), 1u) << err;
  EXPECT_EQ(count("work beyond"), 2u) << err;
}

// Every instance of every sample type running at once, with bursts on every type every
// tenth frame, for long enough that every unit holds its most: nothing is cut, and no
// sample effect's update asks more than a small part of what one may spend.
TEST_F(ParticleWorkReproTest, NoSampleDefinitionIsCutAtItsMost) {
  test_support::CWatchdog watchdog(std::chrono::seconds(240));
  WriteFiles();
  m_pHub = StartUp();
  ASSERT_NE(m_pHub, nullptr);
  testing::internal::CaptureStderr();
  uint32_t dwRunning = 0;
  for (uint32_t t = 0; t < Effect::kEffectTypeCount; ++t)
    for (uint32_t i = 0; i < m_pHub->GetInstanceCount(t); ++i)
      dwRunning += m_pHub->PlayEffectInstance(t, kAt, 1.0f, 0, nullptr) ? 1 : 0;
  ASSERT_GT(dwRunning, 250u);
  struct SMost {
    uint64_t qwAsked = 0;
    uint32_t dwCut = 0;
    uint64_t qwFrameAsked = 0;
  } most;
  for (uint32_t dwFrame = 0; dwFrame < 200; ++dwFrame) {
    if (dwFrame % 10 == 0)
      for (uint32_t t = 0; t < Effect::kEffectTypeCount; ++t)
        if (m_pHub->GetInstanceCount(t) != 0) m_pHub->PlayEffect(t, kAt, nullptr, 8);
    ASSERT_TRUE(m_pHub->Update());
    SMost frame;
    for (uint32_t t = 0; t < Effect::kEffectTypeCount; ++t) {
      for (uint32_t i = 0; i < m_pHub->GetInstanceCount(t); ++i) {
        Effect::ForEachEffectObjectEffect(m_pHub->GetInstances(t)[i]->m_pObject, [&](const zeb2::CEffect& effect) {
          frame.qwAsked = std::max(frame.qwAsked, effect.GetWorkBudget().qwAsked);
          frame.dwCut |= effect.GetWorkBudget().dwCut;
          frame.qwFrameAsked += effect.GetWorkBudget().qwAsked;
        });
      }
    }
    most.qwAsked = std::max(most.qwAsked, frame.qwAsked);
    most.qwFrameAsked = std::max(most.qwFrameAsked, frame.qwFrameAsked);
    most.dwCut |= frame.dwCut;
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(most.dwCut, 0u);
  EXPECT_EQ(err.find("work beyond"), std::string::npos) << err;
  EXPECT_LE(most.qwAsked, uint64_t{zeb2::kEffectWorkPerUpdate} / 16) << "the most a sample effect's update asked";
  EXPECT_LE(most.qwFrameAsked, uint64_t{kEffectHubWorkPerFrame} / 2) << "the most a frame of them all asked";
  RecordProperty("most_effect_terms", std::to_string(most.qwAsked));
  RecordProperty("most_frame_terms", std::to_string(most.qwFrameAsked));
  RecordProperty("instances", std::to_string(dwRunning));
}

// The frame's share: an effect asks the more of what its updates ask and what its step
// costs with its units full; while the asks fit, each effect is allowed its ask and a
// part of the rest by its ask; once they pass the frame, the largest are cut to one
// level; the allowances add up to no more than the frame; the order of the asks changes
// nothing.
TEST(EffectHubWorkShare, AsksThatFitAreAllowedAndOnlyTheLargestAreCutBeyondTheFrame) {
  EXPECT_EQ(CEffectHubWorkShare::Ask(100, 40), 100u);
  EXPECT_EQ(CEffectHubWorkShare::Ask(0, 50), 50u) << "an effect that has not asked yet, by how large it may grow";
  EXPECT_EQ(CEffectHubWorkShare::Ask(uint64_t{1} << 40, 0), zeb2::kEffectWorkPerUpdate);
  auto share = [](const std::vector<uint64_t>& asks) {
    CEffectHubWorkShare s(1000);
    for (uint64_t q : asks) s.Add(q);
    s.Settle([&](auto&& f) {
      for (uint64_t q : asks) f(q);
    });
    std::vector<uint32_t> allowed;
    for (uint64_t q : asks) allowed.push_back(s.Allow(q));
    return std::make_pair(s.IsOver(), allowed);
  };
  {
    // 350 left over, by asks 100, 200, 50 and 300 of 650.
    const auto [bOver, allowed] = share({100, 200, 50, 300});
    EXPECT_FALSE(bOver);
    EXPECT_EQ(allowed, (std::vector<uint32_t>{153, 307, 76, 461}));
    EXPECT_LE(uint64_t{allowed[0]} + allowed[1] + allowed[2] + allowed[3], 1000u);
  }
  {
    const auto [bOver, allowed] = share({100, 900, 50, 600});
    EXPECT_TRUE(bOver);
    EXPECT_EQ(allowed[0], 100u);
    EXPECT_EQ(allowed[2], 50u);
    EXPECT_EQ(allowed[1], allowed[3]);
    EXPECT_LE(uint64_t{allowed[0]} + allowed[1] + allowed[2] + allowed[3], 1000u);
    EXPECT_GE(uint64_t{allowed[0]} + allowed[1] + allowed[2] + allowed[3], 998u);
    const auto [bOver2, reversed] = share({600, 50, 900, 100});
    EXPECT_TRUE(bOver2);
    EXPECT_EQ(reversed, (std::vector<uint32_t>{allowed[3], allowed[2], allowed[1], allowed[0]}));
  }
  // No effect is allowed more than an update may spend, however little else runs.
  CEffectHubWorkShare one;
  one.Add(zeb2::kEffectWorkPerUpdate);
  one.Settle([](auto&&) {});
  EXPECT_EQ(one.Allow(zeb2::kEffectWorkPerUpdate), zeb2::kEffectWorkPerUpdate);
}

}  // namespace effect_test::work_bound
