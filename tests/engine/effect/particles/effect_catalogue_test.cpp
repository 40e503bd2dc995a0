// The writer's catalogue of effects: each image passes the load check and plays as a
// particle effect (particles made, moved by their motion records, given back).
#include "tools/engine/effect/effect_catalogue.h"

#include <gtest/gtest.h>

#include "engine/effect/element/effect_element.h"

#include <algorithm>
#include <cmath>

#include "engine/effect/effect_data_validator.h"
#include "engine/effect/unit/effect_group.h"
#include "engine/effect/unit/effect_strip.h"
#include "engine/effect/element/effect_element.h"
#include "engine/effect/particles/effect_particle.h"
#include "tests/engine/effect/particles/particle_fixture.h"

namespace zeb2 {
namespace {

// These tests build each catalogue image in memory, wrap it in a one-effect file and play it step
// by step on the test's own thread. Both fill m_Bytes and m_nRecordAt before calling Create, then
// read live particles straight out of the effect's own image by byte offset. Each play ends with
// Stop and a bounded run of updates, after which the effect must no longer be alive.
class EffectCatalogueTest : public test::ParticleFixture {
 protected:
  // The oldest live particle's float at a byte offset.
  static float FirstParticleFloat(CParticleEffect* p, size_t nAt) {
    // Looks only in the first block of unit 0. The used list is walked to its tail, because the
    // oldest particle is the last node.
    const uint8_t* pUnit = EffectImageElement(p->GetImage(), kEffectListUnits, 0);
    const S_EFFECT_NODE* pNode = EffectUnitFirstBlock(pUnit)->pUsedHead;
    while (pNode && pNode->pNext.get()) pNode = pNode->pNext.get();
    // NAN for an empty list makes the caller's finite check fail instead of reading through a null
    // node.
    return pNode ? EffectLoadFloat(reinterpret_cast<const uint8_t*>(pNode), nAt) : NAN;
  }
};

TEST_F(EffectCatalogueTest, EveryEntryLoadsAndPlays) {
  const std::vector<uint8_t> file = tools::BuildEffectCatalogue();
  ASSERT_TRUE(ValidateEffectData(file.data(), file.size()));
  for (uint32_t i = 0; i < tools::kEffectCatalogueCount; ++i) {
    SCOPED_TRACE(i);
    m_Bytes = tools::BuildEffectImage(i);
    ASSERT_TRUE(ValidateEffectParticleImage(m_Bytes.data(), m_Bytes.size()));
    tools::CEffectDataWriter writer;
    writer.AddEffect(writer.AddContainer(), kEffectKindParticle, {}, m_Bytes);
    tools::SEffectDataLayout layout;
    const std::vector<uint8_t> one = writer.Build(&layout);
    m_nRecordAt = layout.recordAt[0][0];
    CParticleEffect* p = Create(one);
    ASSERT_NE(p, nullptr);
    // Sixty steps of 1/60 make one second of play, each step run as its posted half and then its
    // worker half.
    for (int n = 0; n < 60; ++n) {
      p->StepPosted(1.0f / 60.0f);
      p->StepWorker(1.0f / 60.0f);
    }
    EXPECT_GT(Live(p), 0u);
    // Field offsets depend on the entry: debris is laid out from 144, the other entries from 96.
    const tools::SEffectCatalogueLayout l{i == tools::kEffectDebris ? 144u : 96u};
    // Entries from kEffectFirework on are not read through this layout; they take 0.0f, which
    // passes the finite check.
    const float fVy = i < tools::kEffectFirework ? FirstParticleFloat(p, static_cast<size_t>(l.At(16 + 4))) : 0.0f;
    EXPECT_TRUE(std::isfinite(fVy));
    if (i == tools::kEffectSparks || i == tools::kEffectFountain) {
      EXPECT_LT(fVy, 6.0f) << "gravity slows the climb";
    }
    if (i == tools::kEffectDebris) {
      EXPECT_NE(FirstParticleFloat(p, static_cast<size_t>(l.At(176))), 1.0f) << "spun";
    }
    p->Stop();
    // At most 600 updates, ten seconds, so an effect that never dies fails the check below instead
    // of hanging the test.
    for (int n = 0; n < 600 && p->IsAlive(); ++n) p->Update(1.0f / 60.0f);
    EXPECT_FALSE(p->IsAlive());
  }
}

TEST_F(EffectCatalogueTest, TheFireworkBurstsIntoSparksAndRibbonsAndTheStripsDraw) {
  for (uint32_t i : {tools::kEffectFirework, tools::kEffectBlade, tools::kEffectLineTrail}) {
    SCOPED_TRACE(i);
    m_Bytes = tools::BuildEffectImage(i);
    tools::CEffectDataWriter writer;
    writer.AddEffect(writer.AddContainer(), kEffectKindParticle, {}, m_Bytes);
    tools::SEffectDataLayout layout;
    const std::vector<uint8_t> one = writer.Build(&layout);
    m_nRecordAt = layout.recordAt[0][0];
    CParticleEffect* p = Create(one);
    ASSERT_NE(p, nullptr);
    uint8_t* pUnit = EffectImageElement(p->GetImage(), kEffectListUnits, 0);
    auto count = [](const uint8_t* u) {
      uint32_t n = 0;
      EffectUnitCountParticles(u, &n, nullptr);
      return n;
    };
    // Peaks are kept because the live counts change from step to step and the last step alone
    // could miss a burst.
    uint32_t dwMostSparks = 0, dwMostRibbons = 0;
    for (int n = 0; n < 150; ++n) {
      p->StepSystem(1.0f / 60.0f);
      if (i == tools::kEffectFirework) {
        const uint32_t dwSparks = count(EffectGroupChild(pUnit, 0));
        const uint32_t dwRibbons = count(EffectGroupChild(pUnit, 1));
        // Steps 0 to 49 cover the first 50/60 of a second, about 0.83 s.
        if (n < 50) {
          EXPECT_EQ(dwSparks + dwRibbons, 0u) << "nothing before the first rocket bursts";
        }
        dwMostSparks = std::max(dwMostSparks, dwSparks);
        dwMostRibbons = std::max(dwMostRibbons, dwRibbons);
      }
    }
    if (i == tools::kEffectFirework) {
      // The peak must be a whole number of 24-spark bursts, such as 24 or 48. Zero also divides
      // evenly, so the next check rules it out.
      EXPECT_EQ(dwMostSparks % 24u, 0u);
      EXPECT_GE(dwMostSparks, 24u);
      EXPECT_GE(dwMostRibbons, 8u);
      // A ribbon of a burst keeps its history: more than one point laid.
      const uint8_t* pRibbons = EffectGroupChild(pUnit, 1);
      // Takes the head of the used list, the newest ribbon, without walking to the oldest as the
      // other branch does.
      const S_EFFECT_NODE* pNode = EffectUnitFirstBlock(pRibbons)->pUsedHead;
      ASSERT_NE(pNode, nullptr);
      const auto* r = reinterpret_cast<const uint8_t*>(pNode);
      EXPECT_GT(EffectStripPointsInUse(r[kEffectStripHeadAt], r[kEffectStripTailAt], 8), 1u);
      EXPECT_TRUE(std::isfinite(EffectLoadFloat(r, kEffectStripPositionAt + 4)));
    } else {
      const S_EFFECT_NODE* pNode = EffectUnitFirstBlock(pUnit)->pUsedHead;
      ASSERT_NE(pNode, nullptr);
      while (pNode->pNext.get()) pNode = pNode->pNext.get();  // the oldest
      const auto* r = reinterpret_cast<const uint8_t*>(pNode);
      const bool bBlade = i == tools::kEffectBlade;
      // The ring size passed here must be the strip's own, 12 points for the blade and 16 for the
      // line trail, since the points in use are worked out from head, tail and size.
      const uint32_t n = bBlade ? 12 : 16;
      EXPECT_GT(EffectStripPointsInUse(r[bBlade ? kEffectBladeHeadAt : kEffectStripHeadAt],
                                       r[bBlade ? kEffectBladeTailAt : kEffectStripTailAt], n),
                2u);
    }
    p->Stop();
    // Allows up to 900 updates, fifteen seconds, for the strips and the firework to die out.
    for (int n = 0; n < 900 && p->IsAlive(); ++n) p->Update(1.0f / 60.0f);
    EXPECT_FALSE(p->IsAlive());
  }
}

}  // namespace
}  // namespace zeb2
