// A unit head and one particle for the motion families' tests: the particle carries
// every attribute the families read, at fixed offsets; the records written by the
// motion writer are copied into the memory reservation so that Ptr32 fields (a
// particle's parent) resolve.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/effect/element/effect_element.h"
#include "engine/effect/motion/effect_motion_access.h"
#include "engine/system/math_helpers.h"
#include "platform/ptr32.h"
#include "tests/engine/effect/effect_heap_fixture.h"
#include "tools/engine/effect/effect_motion_writer.h"

namespace zeb2::test {

constexpr uint32_t kMotionParticleSize = 560;
// Byte offset of the particle template within the unit block, placed behind the attribute table
// that starts at 32.
constexpr size_t kMotionTemplateAt = 320;

struct SMotionLayout {
  uint32_t id;
  int32_t nAt;
};
// Offsets leave room for each value's size: 64 bytes for a matrix (5 runs from 112 to 176), 16 for
// a vector, 4 for the values at 528 to 540. Attribute 52 at 544 ends the particle at 560, so an
// added entry needs a larger kMotionParticleSize.
inline constexpr SMotionLayout kMotionLayout[] = {
    {3, 96},   {5, 112},  {6, 176},  {7, 192},  {8, 256},  {9, 320},  {10, 336}, {11, 352}, {12, 368},
    {13, 432}, {15, 496}, {16, 512}, {26, 528}, {27, 532}, {28, 536}, {29, 540}, {52, 544},
};

class MotionFixture : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_Heap.IsReady());
    m_pUnit = Alloc(kMotionTemplateAt + 16);
    // Every table entry first gets ~0, which is no valid offset; the layout then overwrites the
    // ids it has. Reversing the two loops would wipe the layout.
    for (uint32_t i = 0; i < kEffectMotionAttributeCount; ++i) EffectStoreU32(m_pUnit, 32 + 4 * i, ~0u);
    for (const SMotionLayout& a : kMotionLayout) EffectStoreU32(m_pUnit, 32 + 4 * a.id, static_cast<uint32_t>(a.nAt));
    // The template link is stored relative to its own field, not to the start of the unit.
    EffectStoreU32(m_pUnit, kEffectMotionUnitTemplateAt, static_cast<uint32_t>(kMotionTemplateAt - kEffectMotionUnitTemplateAt));
    EffectStoreU32(m_pUnit, kMotionTemplateAt, kMotionParticleSize);
    m_pParticle = Alloc(kMotionParticleSize);
    // Alloc leaves zeros, and a zero matrix would collapse whatever it transforms, so the matrices
    // start as identity. The setters find their offsets through the unit's table, which must be
    // filled by now.
    SetMatrix(5, Identity());
    SetMatrix(7, Identity());
    SetMatrix(8, Identity());
    SetMatrix(12, Identity());
    SetMatrix(13, Identity());
    SetFloat(27, 1.0f);
  }
  void TearDown() override {
    for (uint8_t* p : m_Blocks) m_Heap.Get()->Free(p);
  }

  // Blocks come zeroed and belong to the fixture, which frees them in TearDown; tests must not
  // free them.
  uint8_t* Alloc(size_t n) {
    auto* p = static_cast<uint8_t*>(m_Heap.Get()->Alloc(n));
    std::memset(p, 0, n);
    m_Blocks.push_back(p);
    return p;
  }
  // The writer's bytes, copied into the reservation; returns their start.
  uint8_t* Place() {
    uint8_t* p = Alloc(m_Bytes.size() + 16);
    std::memcpy(p, m_Bytes.data(), m_Bytes.size());
    return p;
  }

  static S_MATRIX44 Identity() { return MotionIdentity(); }
  void SetFloat(uint32_t id, float f) { MotionSetFloat(m_pUnit, m_pParticle, id, f); }
  void SetVector(uint32_t id, const S_VECTOR4& v) { MotionSetVector(m_pUnit, m_pParticle, id, v); }
  void SetMatrix(uint32_t id, const S_MATRIX44& m) { MotionSetMatrix(m_pUnit, m_pParticle, id, m); }
  S_VECTOR4 GetVector(uint32_t id) const { return MotionVector(m_pUnit, m_pParticle, id); }
  S_MATRIX44 GetMatrix(uint32_t id) const { return MotionMatrix(m_pUnit, m_pParticle, id); }
  // Writes attribute 26 directly, so 528 must match its entry in kMotionLayout. The frame should
  // come from Alloc, because the 32-bit reference resolves only inside the reservation.
  void SetParent(uint8_t* pFrame) {
    const plat::Ptr32<uint8_t> ref(pFrame);
    std::memcpy(m_pParticle + 528, &ref, sizeof ref);
  }

  CReservationHeap m_Heap{1 << 20};
  std::vector<uint8_t*> m_Blocks;
  std::vector<uint8_t> m_Bytes;
  // Keeps a pointer to m_Bytes, so m_Bytes is declared first. Clearing m_Bytes lets the same
  // writer start a new set of records at offset 0.
  tools::CEffectMotionWriter m_Writer{&m_Bytes};
  uint8_t* m_pUnit = nullptr;
  uint8_t* m_pParticle = nullptr;
};

inline void ExpectVector(const S_VECTOR4& v, float x, float y, float z, float w, float fTolerance = 1e-5f) {
  EXPECT_NEAR(v.x, x, fTolerance);
  EXPECT_NEAR(v.y, y, fTolerance);
  EXPECT_NEAR(v.z, z, fTolerance);
  EXPECT_NEAR(v.w, w, fTolerance);
}

}  // namespace zeb2::test
