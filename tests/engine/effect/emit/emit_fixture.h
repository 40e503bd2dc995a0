// A hand-laid particle-system image with units, spawn links and emitters, written by
// the project's writers and copied into a block of the memory reservation, run in
// place: units get their particle blocks from a reservation heap, links and emitters
// are reset as the effect resets them. Every block goes back at the end.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/effect/element/effect_element.h"
#include "engine/effect/emit/effect_emitter.h"
#include "engine/effect/emit/effect_spawn_link.h"
#include "engine/effect/unit/effect_unit.h"
#include "tests/engine/effect/effect_heap_fixture.h"
#include "tests/engine/effect/element/element_fixture.h"
#include "tools/engine/effect/effect_element_writer.h"
#include "tools/engine/effect/effect_emit_writer.h"
#include "tools/engine/effect/effect_expression_writer.h"
#include "tools/engine/effect/effect_unit_writer.h"

namespace zeb2::test {

// Where the fixture's particles keep what the tests read.
constexpr size_t kEmitAgeAt = 92;          // the frame-animation state's age
constexpr int32_t kEmitPositionAt = 96;    // attribute 6, the world position
constexpr int32_t kEmitVelocityAt = 112;   // attribute 10
constexpr int32_t kEmitFrameAt = 128;      // attribute 12, the spawn frame (M with P as row 3)
constexpr int32_t kEmitMassAt = 192;       // attribute 27
constexpr uint32_t kEmitParticleSize = 256;

inline S_VECTOR4 LoadVec(const uint8_t* p, size_t nAt) {
  S_VECTOR4 v;
  std::memcpy(&v, p + nAt, sizeof v);
  return v;
}
inline S_MATRIX44 LoadMat(const uint8_t* p, size_t nAt) {
  S_MATRIX44 m;
  std::memcpy(&m, p + nAt, sizeof m);
  return m;
}
inline void ExpectVec(const S_VECTOR4& v, const S_VECTOR4& e, const char* pWhat) {
  EXPECT_NEAR(v.x, e.x, 1e-5f) << pWhat;
  EXPECT_NEAR(v.y, e.y, 1e-5f) << pWhat;
  EXPECT_NEAR(v.z, e.z, 1e-5f) << pWhat;
  EXPECT_NEAR(v.w, e.w, 1e-5f) << pWhat;
}
inline void ExpectMat(const S_MATRIX44& m, const S_MATRIX44& e, const char* pWhat) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m.m[i], e.m[i], 1e-5f) << pWhat << ", element " << i;
}
inline const S_MATRIX44 kIdentityRows{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
inline S_MATRIX44 Identity44() { return S_MATRIX44{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}; }

class EmitFixture : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_Heap.IsReady());
    m_Baseline = m_Heap.Figures();
  }
  void TearDown() override {
    for (size_t nAt : m_Units)
      if (m_pImage) EffectUnitReleasePools(At(nAt));
    m_pImage.reset();
    EXPECT_EQ(m_Heap.Figures(), m_Baseline) << "every block given back";
  }

  // --- writing --------------------------------------------------------------------------------
  // A unit of kind 0 whose initialisers write the age (animation start), the world
  // position and spawn frame (spawn mode 5), the raw velocity and the mass expression.
  size_t AddUnit(uint32_t dwCapacity = 64, uint32_t dwFlags = kEffectUnitEnabled) {
    tools::SEffectUnitSpec spec;
    spec.dwFlags = dwFlags;
    spec.dwCapacityA = 1;
    spec.dwCapacityB = dwCapacity;
    spec.dwParticleSize = kEmitParticleSize;
    spec.attributes = {{6, kEmitPositionAt}, {10, kEmitVelocityAt}, {12, kEmitFrameAt}, {27, kEmitMassAt}};
    spec.ops = {{0, 0}, {1, 5}, {2, 2}, {5, 1}};
    const size_t nAt = tools::WriteEffectUnit(&m_Bytes, spec).nUnitAt;
    m_Units.push_back(nAt);
    return nAt;
  }
  size_t AddLink(size_t nUnitAt, const tools::SEffectSpawnLinkSpec& spec = {}) {
    const size_t nAt = m_Writer.SpawnLink(spec, nUnitAt);
    m_Links.push_back(nAt);
    return nAt;
  }
  // A scalar expression block of one immediate; returns its stream's offset.
  size_t Scalar(float f) {
    tools::CEffectExpressionWriter e(&m_Bytes);
    const size_t nStream = e.ExpressionBlockHead();
    e.Immediate(f);
    return nStream;
  }
  void SetExpression(size_t nRecordAt, size_t nField, float f) { m_Writer.PointExpression(nRecordAt + nField, Scalar(f)); }
  size_t Shape(uint32_t dwKind, std::vector<float> inputs, const tools::EffectMatrix& m = tools::kEffectIdentity) {
    tools::CEffectElementWriter w(&m_Bytes);
    return w.Shape(dwKind, inputs, m);
  }
  size_t PointShape(float x, float y, float z) {
    return Shape(10, {}, tools::EffectMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1});
  }
  size_t AddEmitter(const tools::SEffectEmitterSpec& spec, size_t nShapeAt, std::vector<size_t> links,
                    std::vector<size_t> tracks = {}) {
    const size_t nAt = m_Writer.Emitter(spec, nShapeAt, links, tracks);
    m_Emitters.push_back(nAt);
    return nAt;
  }

  // --- running ------------------------------------------------------------------------------------
  // Copies the image into the reservation; units get their blocks and everything is reset.
  void Load() {
    m_Writer.Finish();
    m_pImage = std::make_unique<CElementImage>(m_Bytes);
    for (size_t nAt : m_Units) {
      EffectUnitClearRunWords(At(nAt));
      ASSERT_TRUE(EffectUnitInitialise(At(nAt), m_Heap.Get()));
      EffectUnitReset(At(nAt));
    }
    for (size_t nAt : m_Links) {
      EffectSpawnLinkClearRunWords(At(nAt));
      EffectSpawnLinkReset(At(nAt));
    }
    for (size_t nAt : m_Emitters) {
      EffectEmitterClearRunWords(At(nAt));
      EffectEmitterReset(At(nAt));
    }
  }
  uint8_t* At(size_t nAt) { return m_pImage->At(nAt); }
  S_EFFECT_ELEMENT_DATA Data() const { return m_pImage->Data(); }

  // The live particles of a unit, newest first.
  std::vector<uint8_t*> Particles(size_t nUnitAt) {
    std::vector<uint8_t*> out;
    for (S_EFFECT_NODE_POOL* p = EffectUnitFirstBlock(At(nUnitAt)); p; p = p->pNextPool)
      for (S_EFFECT_NODE* n = p->pUsedHead; n; n = n->pNext.get()) out.push_back(reinterpret_cast<uint8_t*>(n));
    return out;
  }
  size_t Live(size_t nUnitAt) { return Particles(nUnitAt).size(); }

  CReservationHeap m_Heap{1 << 21};
  CReservationHeap::SFigures m_Baseline{};
  std::vector<uint8_t> m_Bytes;
  tools::CEffectEmitWriter m_Writer{&m_Bytes};
  std::unique_ptr<CElementImage> m_pImage;
  std::vector<size_t> m_Units, m_Links, m_Emitters;
};

}  // namespace zeb2::test
