// What the load finds a checked image's records cost (particles/effect_image_work.h):
// one particle's step grows with what its loops run (track entries times a track's
// terms or events, force entries times a force's terms), one try with its attribute
// operations times the expression each evaluates; a definition whose particle's step or
// try alone passes an update's terms is refused, naming its record. An effect built from
// a checked definition takes each step and try from its budget: its updates spend no
// more than they are allowed, counted from the particles whose age moved on.
#include "engine/effect/particles/effect_image_work.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "engine/effect/data/effect_load_refusal.h"
#include "engine/effect/effect_data.h"
#include "engine/effect/effect_data_validator.h"
#include "engine/effect/effect_object.h"
#include "engine/effect/objects/effect_container.h"
#include "engine/effect/particles/effect_particle.h"
#include "tests/engine/effect/effect_heap_fixture.h"
#include "tests/engine/effect/effect_instance_fixture.h"
#include "tests/engine/effect/particles/particle_fixture.h"
#include "tests/support/particle_work_definition.h"
#include "tools/engine/effect/effect_catalogue.h"

namespace zeb2 {
namespace {

using test_support::EParticleWork;

// The costs the check finds in the file's records: the first unit's (the particle step)
// and the first link's (the try).
struct SCosts {
  uint32_t dwStep = 0;
  uint32_t dwTry = 0;
  uint32_t dwBatch = 0;
  uint32_t dwImage = 0;
};
SCosts CostsOf(const std::vector<uint8_t>& file) {
  std::vector<S_EFFECT_RECORD_WORK> work;
  EXPECT_TRUE(ValidateEffectData(file.data(), file.size(), nullptr, &work));
  EXPECT_TRUE(std::is_sorted(work.begin(), work.end(), [](auto& a, auto& b) { return a.dwAt < b.dwAt; }));
  // In the writer's order: the image (its head first), the unit, then the link.
  SCosts c;
  EXPECT_GE(work.size(), 3u);
  if (work.size() < 3) return c;
  c.dwImage = work[0].adwWork[0];
  c.dwStep = work[1].adwWork[0];
  c.dwTry = work[2].adwWork[0];
  c.dwBatch = work[2].adwWork[1];
  return c;
}

TEST(EffectImageWork, AParticlesStepAndATryCostWhatTheirLoopsRun) {
  for (EParticleWork e : {EParticleWork::TrackEvents, EParticleWork::TrackTerms, EParticleWork::ForceTerms}) {
    SCOPED_TRACE(test_support::ParticleWorkName(e));
    const uint64_t nEntries =
        e == EParticleWork::ForceTerms ? test_support::kParticleWorkForceEntries : test_support::kParticleWorkTrackEntries;
    const SCosts a = CostsOf(test_support::ParticleWorkDefinition(e, 10));
    const SCosts b = CostsOf(test_support::ParticleWorkDefinition(e, 110));
    EXPECT_GE(a.dwStep, nEntries * 10);
    // A hundred more terms or events in each entry's record cost a hundred more, each
    // entry (a term of a sum is two words; a vector term's weight is two).
    EXPECT_GE(uint64_t{b.dwStep} - a.dwStep, nEntries * 100);
    EXPECT_LE(uint64_t{b.dwStep} - a.dwStep, nEntries * 100 * 4);
    EXPECT_GE(a.dwTry, a.dwStep) << "a try steps its new particle";
  }
  const SCosts f = CostsOf(test_support::ParticleWorkDefinition(EParticleWork::Forces, 1000));
  EXPECT_GE(f.dwStep, 1000u * kEffectWorkVisit);
  const SCosts a = CostsOf(test_support::ParticleWorkDefinition(EParticleWork::AttributeOps, 10));
  const SCosts b = CostsOf(test_support::ParticleWorkDefinition(EParticleWork::AttributeOps, 110));
  EXPECT_GE(uint64_t{b.dwTry} - a.dwTry, uint64_t{test_support::kParticleWorkOps} * 100);
  EXPECT_EQ(a.dwBatch, b.dwBatch) << "the count is the same stream";
}

TEST(EffectImageWork, ADefinitionWhoseParticleOrTryCannotFitAnUpdateIsRefused) {
  for (EParticleWork e : {EParticleWork::TrackEvents, EParticleWork::TrackTerms, EParticleWork::ForceTerms,
                          EParticleWork::AttributeOps}) {
    SCOPED_TRACE(test_support::ParticleWorkName(e));
    const uint32_t n = test_support::LargestLoadableCount(e);
    const SCosts most = CostsOf(test_support::ParticleWorkDefinition(e, n));
    EXPECT_LE(std::max(most.dwStep, most.dwTry), kEffectWorkPerUpdate);
    EXPECT_GT(std::max(most.dwStep, most.dwTry), kEffectWorkPerUpdate - kEffectWorkPerUpdate / 8) << "at the edge";
    const std::vector<uint8_t> over = test_support::ParticleWorkDefinition(e, n + 1);
    EXPECT_FALSE(ValidateEffectData(over.data(), over.size()));
    EXPECT_STREQ(EffectLoadRefusal().pszCheck, "EffectMeasureImageWork");
    test::CReservationHeap heap(1 << 22);
    ASSERT_TRUE(heap.IsReady());
    CByteArrayInputStream stream;
    ASSERT_TRUE(stream.Open(over.data(), 0, static_cast<uint32_t>(over.size())));
    S_EFFECT_DATA_REFUSAL refusal;
    EXPECT_EQ(CEffectData::Load(&stream, heap.Get(), &refusal), nullptr);
    EXPECT_STREQ(refusal.pszCheck, "EffectMeasureImageWork");
    EXPECT_NE(refusal.dwRecordAt, S_EFFECT_DATA_REFUSAL::kNoRecord) << "the unit or link is named";
  }
}

TEST(EffectImageWork, TheCatalogueEffectsCostLittle) {
  for (uint32_t i = 0; i < tools::kEffectCatalogueCount; ++i) {
    SCOPED_TRACE(i);
    tools::CEffectDataWriter writer;
    writer.AddEffect(writer.AddContainer(), kEffectKindParticle, {}, tools::BuildEffectImage(i));
    const std::vector<uint8_t> file = writer.Build();
    std::vector<S_EFFECT_RECORD_WORK> work;
    ASSERT_TRUE(ValidateEffectData(file.data(), file.size(), nullptr, &work));
    // Each particle's step, try, batch and the image's step (its entry's first word; its
    // second is a step with every unit full).
    for (const S_EFFECT_RECORD_WORK& r : work) {
      const bool bImage = &r == &work.front();
      for (uint32_t k = 0; k < (bImage ? 1u : 3u); ++k) EXPECT_LE(r.adwWork[k], 400u) << "record at " << r.dwAt;
    }
    EXPECT_LE(work.front().adwWork[1], 16000u) << "full units";
  }
}

// An effect of a checked definition (through CEffectData and its containers) with a
// 32-entry table of an n-term track: each update steps no more particles than its terms
// allow, fewer with a smaller allowance, and the budget's count covers what they ran.
TEST(EffectImageWork, AnEffectsUpdatesSpendNoMoreThanTheyAreAllowed) {
  test::CParticleKindScope kind;
  test::CReservationHeap heap(size_t{8} << 20);
  ASSERT_TRUE(heap.IsReady());
  constexpr uint32_t kTerms = 500;
  CEffectData* pData = test::LoadEffectData(test_support::ParticleWorkDefinition(EParticleWork::TrackTerms, kTerms), heap.Get());
  ASSERT_NE(pData, nullptr);
  CEffectObject* pObject = CEffectObject::Create(pData, nullptr, heap.Get(), nullptr, 0);
  ASSERT_NE(pObject, nullptr);
  auto* p = static_cast<CParticleEffect*>(pObject->GetContainer(0)->GetEffect(0));
  ASSERT_NE(p, nullptr);
  const uint64_t nStepTerms = uint64_t{test_support::kParticleWorkTrackEntries} * kTerms;
  auto ages = [&] {
    std::map<const uint8_t*, float> m;
    const uint8_t* pUnit = EffectImageElement(p->GetImage(), kEffectListUnits, 0);
    for (S_EFFECT_NODE_POOL* b = EffectUnitFirstBlock(pUnit); b; b = b->pNextPool)
      for (S_EFFECT_NODE* n = b->pUsedHead; n; n = n->pNext.get())
        m[reinterpret_cast<const uint8_t*>(n)] = EffectLoadFloat(reinterpret_cast<const uint8_t*>(n), test_support::kParticleWorkAgeAt);
    return m;
  };
  auto stepped = [&](uint32_t dwAllowance) {
    p->SetWorkAllowance(dwAllowance);
    const auto before = ages();
    p->Update(1.0f / 60.0f);
    uint64_t n = 0;
    for (const auto& [q, f] : ages()) {
      const auto it = before.find(q);
      n += it == before.end() || it->second != f ? 1 : 0;
    }
    EXPECT_LE(p->GetWorkBudget().qwGiven, dwAllowance);
    EXPECT_GE(p->GetWorkBudget().qwGiven, n * nStepTerms) << "the budget counted what ran";
    return n;
  };
  uint64_t nMost = 0;
  for (int i = 0; i < 10; ++i) {
    const uint64_t n = stepped(kEffectWorkPerUpdate);
    EXPECT_LE(n * nStepTerms, kEffectWorkPerUpdate);
    nMost = std::max(nMost, n);
  }
  EXPECT_GE(nMost * nStepTerms, kEffectWorkPerUpdate / 4) << "an update does a good part of what it may (a term of a sum is two words)";
  EXPECT_NE(p->GetWorkBudget().dwCut, 0u) << "the live particles ask more";
  const uint64_t nFew = stepped(kEffectWorkPerUpdate / 8);
  EXPECT_LE(nFew * nStepTerms, kEffectWorkPerUpdate / 8);
  EXPECT_GT(nFew, 0u);
  const S_EFFECT_WORK_CUTS cuts = p->CollectWorkCuts();
  EXPECT_NE(cuts.dwWhat & kEffectWorkCutParticles, 0u);
  EXPECT_EQ(p->CollectWorkCuts().dwWhat, 0u) << "collected once";
  pObject->Destroy();
  pData->Release();
}

}  // namespace
}  // namespace zeb2
