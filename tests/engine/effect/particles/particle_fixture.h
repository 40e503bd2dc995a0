// Particle-system images written by the project's writers (units, spawn links,
// emitters, vector sources, then the image's tables), put into an effect file and run
// as particle effects created by the effect factory from a reservation heap. Every
// block goes back at the end.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/effect/data/effect_file_format.h"
#include "engine/effect/effect_data_validator.h"
#include "engine/effect/memory/effect_buddy_heap.h"
#include "engine/effect/particles/effect_particle.h"
#include "tests/engine/effect/effect_heap_fixture.h"
#include "tools/engine/effect/effect_data_writer.h"
#include "tools/engine/effect/effect_element_writer.h"
#include "tools/engine/effect/effect_emit_writer.h"
#include "tools/engine/effect/effect_expression_writer.h"
#include "tools/engine/effect/effect_motion_writer.h"
#include "tools/engine/effect/effect_unit_writer.h"

namespace zeb2::test {

constexpr uint32_t kParticleSize = 256;
constexpr int32_t kParticleWorldAt = 96;      // 6
constexpr int32_t kParticleVelocityAt = 112;  // 10
constexpr int32_t kParticleFrameAt = 128;     // 12
constexpr int32_t kParticleMassAt = 192;      // 27
constexpr int32_t kParticlePositionAt = 208;  // 9

// Makes the particle effect the factory's kind 1 for a scope.
class CParticleKindScope {
 public:
  CParticleKindScope() { CEffect::RegisterKind(kEffectKindParticle, &CParticleEffect::kKind, &m_Previous); }
  ~CParticleKindScope() { CEffect::RegisterKind(kEffectKindParticle, m_Previous.pfnConstruct ? &m_Previous : nullptr); }
  CParticleKindScope(const CParticleKindScope&) = delete;
  CParticleKindScope& operator=(const CParticleKindScope&) = delete;

 private:
  CEffect::S_KIND m_Previous{};
};

class ParticleFixture : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_Heap.IsReady());
    m_Baseline = m_Heap.Figures();
  }
  void TearDown() override {
    for (CParticleEffect* p : m_Effects) p->Destroy(kEffectDestroyFree);
    if (m_pShared) EffectBuddyDestroy(m_pShared);
    EXPECT_EQ(m_Heap.Figures(), m_Baseline) << "every block given back";
  }

  // --- writing ---
  // A kind-0 unit whose particles start at the spawn point with the link's velocity and
  // mass; with bGravity, an integrator of gravity moves them.
  size_t AddUnit(uint32_t dwCapacity = 64, uint32_t dwFlags = kEffectUnitEnabled, bool bGravity = false) {
    tools::SEffectUnitSpec spec;
    spec.dwFlags = dwFlags;
    spec.dwCapacityA = 1;
    spec.dwCapacityB = dwCapacity;
    spec.dwParticleSize = kParticleSize;
    spec.fLife = 100.0f;
    spec.attributes = {{6, kParticleWorldAt}, {10, kParticleVelocityAt}, {12, kParticleFrameAt}, {27, kParticleMassAt},
                       {9, kParticlePositionAt}};
    spec.ops = {{0, 0}, {1, 5}, {2, 2}, {5, 1}};
    const size_t nAt = tools::WriteEffectUnit(&m_Bytes, spec).nUnitAt;
    if (bGravity) {
      const size_t nForce = m_Motion.Force(0, {0, -9.8f, 0, 0});
      const size_t forces[] = {nForce};
      const size_t nIntegrator = m_Motion.ForceIntegrator(forces);
      m_Motion.Point(nAt + kEffectUnitIntegratorAt, nIntegrator);
    }
    m_Spec.units.push_back(nAt);
    return nAt;
  }
  // A link making one particle per request.
  size_t AddLink(size_t nUnitAt) {
    const size_t nAt = m_Emit.SpawnLink({}, nUnitAt);
    tools::CEffectExpressionWriter e(&m_Bytes);
    const size_t nStream = e.ExpressionBlockHead();
    e.Immediate(1.0f);
    m_Emit.PointExpression(nAt + tools::kEffectSpawnLinkWriterCountAt, nStream);
    m_Spec.spawnLinks.push_back(nAt);
    return nAt;
  }
  // An emitter at a point, rate per step, into the links.
  size_t AddEmitter(float fRate, std::vector<size_t> links) {
    tools::CEffectElementWriter elements(&m_Bytes);
    const size_t nShape = elements.Shape(10, {}, tools::EffectMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1});
    tools::SEffectEmitterSpec spec;
    spec.fRate = fRate;
    const size_t nAt = m_Emit.Emitter(spec, nShape, links, {});
    m_Spec.emitters.push_back(nAt);
    return nAt;
  }
  // The image as a kind-1 record's payload, in a file of one container.
  std::vector<uint8_t> File() {
    tools::FinishEffectImage(&m_Bytes, m_Emit.ImageAt(), m_Spec);
    tools::CEffectDataWriter writer;
    const size_t c = writer.AddContainer();
    writer.AddEffect(c, kEffectKindParticle, {},
                     std::span<const uint8_t>(m_Bytes.data() + m_Emit.ImageAt(), m_Bytes.size() - m_Emit.ImageAt()));
    tools::SEffectDataLayout layout;
    std::vector<uint8_t> file = writer.Build(&layout);
    m_nRecordAt = layout.recordAt[0][0];
    return file;
  }

  // --- running ---
  // The effect of the file's first record, loaded (null when the load failed: the
  // effect is kept for the tear-down all the same).
  CParticleEffect* Create(const std::vector<uint8_t>& file, bool bShared = false, const uint8_t** ppEnd = nullptr) {
    CParticleKindScope scope;
    auto* p = static_cast<CParticleEffect*>(CEffect::Create(kEffectKindParticle, m_Heap.Get()));
    if (!p) return nullptr;
    m_Effects.push_back(p);
    if (bShared && !m_pShared) m_pShared = EffectBuddyCreate(m_Heap.Get(), 1 << 16);
    const uint8_t* pEnd = p->Load(file.data() + m_nRecordAt + 4, m_Heap.Get(), bShared ? m_pShared : nullptr);
    if (ppEnd) *ppEnd = pEnd;
    return pEnd ? p : nullptr;
  }
  uint32_t Live(CParticleEffect* p) {
    uint32_t n = 0, bytes = 0;
    p->GetStatistics(&n, &bytes);
    return n;
  }
  uint32_t Bytes(CParticleEffect* p) {
    uint32_t n = 0, bytes = 0;
    p->GetStatistics(&n, &bytes);
    return bytes;
  }

  CReservationHeap m_Heap{1 << 21};
  CReservationHeap::SFigures m_Baseline{};
  std::vector<uint8_t> m_Bytes;
  tools::CEffectEmitWriter m_Emit{&m_Bytes};
  tools::CEffectMotionWriter m_Motion{&m_Bytes};
  tools::SEffectImageSpec m_Spec;
  size_t m_nRecordAt = 0;
  std::vector<CParticleEffect*> m_Effects;
  S_EFFECT_BUDDY_BLOCK* m_pShared = nullptr;
};

}  // namespace zeb2::test
