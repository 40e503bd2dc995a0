// Vector sources: the fields, the envelope, groups with their frame, reset, step and
// commands, and the load check of damaged records.
#include "engine/effect/vector/effect_vector_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/effect/element/effect_element.h"
#include "engine/effect/element/effect_element_validator.h"
#include "engine/effect/link/effect_link_frame.h"
#include "engine/effect/object/effect_param.h"
#include "tests/engine/effect/motion/motion_fixture.h"
#include "tools/engine/effect/effect_element_writer.h"

namespace zeb2 {
namespace {

using test::ExpectVector;

class VectorSourceTest : public test::MotionFixture {
 protected:
  S_VECTOR4 At(uint8_t* pSource, float x, float y, float z, float w = 0.0f) {
    S_VECTOR4 v{};
    EvaluateVectorSource(pSource, &v, S_VECTOR4{x, y, z, w});
    return v;
  }
};

TEST_F(VectorSourceTest, PointSourceFallsOffOutsideAndGrowsInside) {
  const size_t n = m_Writer.PointSource({0, 0, 0, 0}, 1.0f, 1.0f);
  uint8_t* s = Place() + n;
  ResetVectorSource(s);
  ExpectVector(At(s, 2, 0, 0), 0.25f, 0, 0, 0);
  ExpectVector(At(s, 0.5f, 0, 0), 0.5f, 0, 0, 0);
  // Both branches meet on the radius.
  ExpectVector(At(s, 1.0f, 0, 0), 1.0f, 0, 0, 0);
  ExpectVector(At(s, 1.0001f, 0, 0), 1.0f, 0, 0, 0, 1e-3f);
}

TEST_F(VectorSourceTest, DipoleOnItsAxisPointsAlongIt) {
  const size_t n = m_Writer.Axial(3, {0, 0, 0, 0}, {0, 1, 0, 0}, 0.5f, 1.0f);
  uint8_t* s = Place() + n;
  ResetVectorSource(s);
  for (float r : {2.0f, 3.0f}) ExpectVector(At(s, 0, r, 0), 0, 2.0f / (r * r * r), 0, 0);
}

TEST_F(VectorSourceTest, VortexTurnsAboutItsAxis) {
  const size_t n = m_Writer.Axial(6, {0, 0, 0, 0}, {0, 1, 0, 0}, 1.0f, 1.0f);
  uint8_t* s = Place() + n;
  ResetVectorSource(s);
  ExpectVector(At(s, 2, 0, 0, 1), 0, 0, -0.5f, 0);
}

TEST_F(VectorSourceTest, LineAndSwirlFields) {
  const size_t nLine = m_Writer.Axial(4, {0, 0, 0, 0}, {0, 1, 0, 0}, 1.0f, 2.0f);
  const size_t nSwirl = m_Writer.Swirl({0, 0, 0, 0}, {0, 1, 0, 0}, 1.0f, 1.0f, 0.0f, 0.0f);
  uint8_t* p = Place();
  ResetVectorSource(p + nLine);
  ResetVectorSource(p + nSwirl);
  // Away from the line along x: S / r^2 times the perpendicular part.
  ExpectVector(At(p + nLine, 2, 5, 0), 2.0f * 2.0f / 4.0f, 0, 0, 0);
  // Swirl with only a tangential strength: a x d / r^2.
  ExpectVector(At(p + nSwirl, 2, 0, 0), 0, 0, -2.0f / 4.0f, 0);
}

// Divisions by a zero radius give zero fields.
TEST_F(VectorSourceTest, ZeroRadiiGiveZero) {
  const size_t nPoint = m_Writer.PointSource({0, 0, 0, 0}, 0.0f, 1.0f);
  const size_t nDipole = m_Writer.Axial(3, {0, 0, 0, 0}, {0, 1, 0, 0}, 0.0f, 1.0f);
  const size_t nLine = m_Writer.Axial(4, {0, 0, 0, 0}, {0, 1, 0, 0}, 0.0f, 1.0f);
  const size_t nVortex = m_Writer.Axial(6, {0, 0, 0, 0}, {0, 1, 0, 0}, 0.0f, 1.0f);
  const size_t nLineDipole = m_Writer.LineDipole({0, 0, 0, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, 0.0f, 1.0f);
  const size_t nSwirl = m_Writer.Swirl({0, 0, 0, 0}, {0, 1, 0, 0}, 0.0f, 1.0f, 1.0f, 1.0f);
  uint8_t* p = Place();
  for (size_t n : {nPoint, nDipole, nLine, nVortex, nLineDipole, nSwirl}) {
    ResetVectorSource(p + n);
    const S_VECTOR4 v = At(p + n, 0, 0, 0);
    ExpectVector(v, 0, 0, 0, 0);
  }
}

// A negative radius from a file leaves a point on the line or axis inside, where the
// field stays finite: the outside form would divide by a zero distance.
TEST_F(VectorSourceTest, NegativeRadiiOnTheLineGiveFiniteFields) {
  const size_t nLine = m_Writer.Axial(4, {0, 0, 0, 0}, {0, 1, 0, 0}, -1.0f, 1.0f);
  const size_t nVortex = m_Writer.Axial(6, {0, 0, 0, 0}, {0, 1, 0, 0}, -1.0f, 1.0f);
  const size_t nLineDipole = m_Writer.LineDipole({0, 0, 0, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, -1.0f, 1.0f);
  const size_t nSwirl = m_Writer.Swirl({0, 0, 0, 0}, {0, 1, 0, 0}, -1.0f, 1.0f, 1.0f, 1.0f);
  uint8_t* p = Place();
  for (size_t n : {nLine, nVortex, nLineDipole, nSwirl}) {
    ResetVectorSource(p + n);
    const S_VECTOR4 v = At(p + n, 0, 3, 0);
    for (float f : {v.x, v.y, v.z, v.w}) EXPECT_TRUE(std::isfinite(f)) << "source at " << n;
  }
}

TEST_F(VectorSourceTest, NoiseWithTimeMaskVariesWithTimeOnly) {
  const size_t nTime = m_Writer.Noise(7, 1.0f, 1.0f, 1.0f, 2, 8);
  const size_t nNone = m_Writer.Noise(7, 1.0f, 1.0f, 1.0f, 2, 0);
  uint8_t* p = Place();
  uint8_t* s = p + nTime;
  ResetVectorSource(s);
  ResetVectorSource(p + nNone);
  StepVectorSource(s, 0.37f);
  const S_VECTOR4 a = At(s, 0, 0, 0);
  const S_VECTOR4 b = At(s, 5, -3, 9);
  ExpectVector(b, a.x, a.y, a.z, a.w, 0.0f);
  StepVectorSource(s, 0.21f);
  const S_VECTOR4 c = At(s, 0, 0, 0);
  EXPECT_FALSE(c.x == a.x && c.y == a.y && c.z == a.z) << "the field moves with the elapsed time";
  // A mask that selects nothing has no lattice to sample: zero.
  ExpectVector(At(p + nNone, 1, 2, 3), 0, 0, 0, 0);
}

// Kinds 10 to 19 weight their field by the envelope; a weight of exactly 0 gives zeros
// without the field (here a field of NaN).
TEST_F(VectorSourceTest, EnvelopeWeightsTheField) {
  const size_t nZero = m_Writer.Constant({NAN, NAN, NAN, NAN}, 11);
  tools::CEffectElementWriter elements(&m_Bytes);
  const size_t nOff = elements.StoredValueSource({0, -1.0f, 0.0f});
  const size_t nOn = m_Writer.Constant({1, 2, 3, 4}, 11);
  const size_t nHalf = elements.StoredValueSource({0, 1.0f, 0.0f});
  m_Writer.EnvelopeOf(nZero, nOff);
  m_Writer.EnvelopeOf(nOn, nHalf);
  uint8_t* p = Place();
  ResetVectorSource(p + nZero);
  ResetVectorSource(p + nOn);
  ExpectVector(At(p + nZero, 0, 0, 0), 0, 0, 0, 0);
  ExpectVector(At(p + nOn, 0, 0, 0), 1, 2, 3, 4);
}

// A linked group: the point is taken into the frame, the children's sum turned out of it.
TEST_F(VectorSourceTest, GroupSumsChildrenInItsFrame) {
  const size_t nGroup = m_Writer.Group(3, 0);
  const size_t nA = m_Writer.PointSource({0, 0, 0, 0}, 1.0f, 1.0f);
  const size_t nB = m_Writer.Constant({0, 1, 0, 0});
  const size_t nC = m_Writer.Constant({0, 0, 2, 0});
  m_Writer.ChildOf(nGroup, 0, nA);
  m_Writer.ChildOf(nGroup, 1, nB);
  m_Writer.ChildOf(nGroup, 2, nC);
  uint8_t* g = Place() + nGroup;
  ResetVectorSource(g);
  ExpectVector(At(g, 2, 0, 0), 0.25f, 1, 2, 0);
  // Frame: a quarter turn about z (x to y), moved by (10, 0, 0).
  auto* pLink = reinterpret_cast<S_EFFECT_LINK_FRAME*>(g + 32 + EffectLoadS32(g, 32));
  S_MATRIX44 m{};
  m.m[1] = 1;
  m.m[4] = -1;
  m.m[10] = 1;
  m.m[15] = 1;
  m.m[12] = 10;
  pLink->matCurrent = m;
  Matrix44InverseAffine(&pLink->matInverse, &m);
  // World (10, 2, 0) is local (2, 0, 0): local value (0.25, 1, 2) turned to (-1, 0.25, 2).
  ExpectVector(At(g, 10, 2, 0), -1.0f, 0.25f, 2, 0);
  // Evaluated with no frame in place of its own, it sums at the world point.
  S_VECTOR4 v{};
  EvaluateVectorSourceLinked(g, &v, S_VECTOR4{2, 0, 0, 0}, nullptr);
  ExpectVector(v, 0.25f, 1, 2, 0);
}

TEST_F(VectorSourceTest, ResetRestoresInitialValuesAndCommandsReachTheLink) {
  const size_t nGroup = m_Writer.Group(1, 0);
  const size_t nC = m_Writer.Constant({1, 0, 0, 0});
  m_Writer.ChildOf(nGroup, 0, nC);
  uint8_t* p = Place();
  uint8_t* g = p + nGroup;
  ResetVectorSource(g);
  EffectStoreFloat(p + nC, 32, 7.0f);
  StepVectorSource(g, 0.5f);
  EXPECT_FLOAT_EQ(EffectLoadFloat(g, 16), 0.5f);
  EXPECT_FLOAT_EQ(EffectLoadFloat(p + nC, 16), 0.5f) << "children count their own time";
  SetVectorSourceParameter(g, kEffectCommandReset, nullptr);
  ExpectVector(At(g, 0, 0, 0), 1, 0, 0, 0);
  EXPECT_FLOAT_EQ(EffectLoadFloat(g, 16), 0.0f);
  EXPECT_EQ(EffectLoadU32(g, 8), 1u);

  auto* pLink = reinterpret_cast<S_EFFECT_LINK_FRAME*>(g + 32 + EffectLoadS32(g, 32));
  S_EFFECT_PARAM param{};
  param.dwId = 17;
  param.wType = 0;
  param.nValue = 3;
  SetVectorSourceParameter(g, kEffectCommandValue, &param);
  EXPECT_EQ(pLink->nLinkB, 3);
  EffectStoreU32(g, 40, 1);  // locked
  param.nValue = 5;
  SetVectorSourceParameter(g, kEffectCommandValue, &param);
  EXPECT_EQ(pLink->nLinkB, 3);
}

// --- the load check --------------------------------------------------------------------------

struct SDamage {
  const char* pName;
  void (*pDamage)(std::vector<uint8_t>& bytes, size_t nGroup, size_t nChild);
};

TEST_F(VectorSourceTest, ValidatorRefusesDamagedSources) {
  const SDamage kCases[] = {
      {"kind 20", [](std::vector<uint8_t>& b, size_t g, size_t) { EffectStoreU32(b.data() + g, 4, 20); }},
      {"size below the kind", [](std::vector<uint8_t>& b, size_t, size_t c) { EffectStoreU32(b.data() + c, 0, 40); }},
      {"child count past the record", [](std::vector<uint8_t>& b, size_t g, size_t) { EffectStoreU32(b.data() + g, 44, 9); }},
      {"child outside the data", [](std::vector<uint8_t>& b, size_t g, size_t) { EffectStoreU32(b.data() + g, 48, 1u << 20); }},
      {"a group containing itself", [](std::vector<uint8_t>& b, size_t g, size_t) { EffectStoreU32(b.data() + g, 48, ~47u + 1); }},
      {"link frame of kind 6", [](std::vector<uint8_t>& b, size_t g, size_t) {
         EffectStoreU32(b.data() + g + 32 + EffectLoadS32(b.data() + g, 32), 4, 6);
       }},
      {"link frame with objects", [](std::vector<uint8_t>& b, size_t g, size_t) {
         EffectStoreU32(b.data() + g + 32 + EffectLoadS32(b.data() + g, 32), 208, 1);
       }},
      {"image offset missing the image", [](std::vector<uint8_t>& b, size_t g, size_t) { EffectStoreU32(b.data() + g, 36, 4); }},
      {"envelope outside the data", [](std::vector<uint8_t>& b, size_t, size_t c) { EffectStoreU32(b.data() + c, 28, 1u << 20); }},
  };
  for (const SDamage& d : kCases) {
    m_Bytes.clear();
    const size_t nGroup = m_Writer.Group(1, 0);
    const size_t nChild = m_Writer.PointSource({0, 0, 0, 0}, 1.0f, 1.0f);
    m_Writer.ChildOf(nGroup, 0, nChild);
    const S_EFFECT_ELEMENT_DATA data{m_Bytes.data(), m_Bytes.data() + m_Bytes.size()};
    ASSERT_TRUE(ValidateEffectVectorSource(m_Bytes.data() + nGroup, data, nullptr)) << d.pName;
    d.pDamage(m_Bytes, nGroup, nChild);
    EXPECT_FALSE(ValidateEffectVectorSource(m_Bytes.data() + nGroup, data, nullptr)) << d.pName;
  }
}

TEST_F(VectorSourceTest, ValidatorBoundsNestingAndReach) {
  // Nine groups, each the only child of the one before: one too deep.
  for (uint32_t dwDepth : {8u, 9u}) {
    m_Bytes.clear();
    size_t nPrevious = m_Writer.Group(1);
    const size_t nTop = nPrevious;
    for (uint32_t i = 1; i < dwDepth; ++i) {
      const size_t n = m_Writer.Group(i + 1 < dwDepth ? 1 : 0);
      m_Writer.ChildOf(nPrevious, 0, n);
      nPrevious = n;
    }
    if (dwDepth == 8) EffectStoreU32(m_Bytes.data() + nPrevious, 44, 0);
    const S_EFFECT_ELEMENT_DATA data{m_Bytes.data(), m_Bytes.data() + m_Bytes.size()};
    EXPECT_EQ(ValidateEffectVectorSource(m_Bytes.data() + nTop, data, nullptr), dwDepth <= kEffectVectorSourceMaxDepth)
        << dwDepth;
  }
  // Shared children multiply: 4 levels of 8 children that are one group reach 8^4.
  m_Bytes.clear();
  size_t nAbove = m_Writer.Group(8);
  const size_t nTop = nAbove;
  for (int level = 0; level < 4; ++level) {
    const size_t n = m_Writer.Group(8);
    for (uint32_t i = 0; i < 8; ++i) m_Writer.ChildOf(nAbove, i, n);
    nAbove = n;
  }
  EffectStoreU32(m_Bytes.data() + nAbove, 44, 0);
  const S_EFFECT_ELEMENT_DATA data{m_Bytes.data(), m_Bytes.data() + m_Bytes.size()};
  EXPECT_FALSE(ValidateEffectVectorSource(m_Bytes.data() + nTop, data, nullptr));
}

}  // namespace
}  // namespace zeb2
