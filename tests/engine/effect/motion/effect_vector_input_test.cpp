// Vector inputs: sampling the image's sources for a particle, in its parent's and spawn
// frames, linked evaluations and the global slots.
#include "engine/effect/motion/effect_vector_input.h"

#include <gtest/gtest.h>

#include "engine/effect/element/effect_element.h"

#include "engine/effect/link/effect_link_frame.h"
#include "tests/engine/effect/motion/motion_fixture.h"

namespace zeb2 {
namespace {

using test::ExpectVector;

// A quarter turn about z: x goes to y.
S_MATRIX44 QuarterTurnZ() {
  S_MATRIX44 m{};
  m.m[1] = 1;
  m.m[4] = -1;
  m.m[10] = 1;
  m.m[15] = 1;
  return m;
}

class VectorInputTest : public test::MotionFixture {
 protected:
  // A parent link frame whose world matrix is the quarter turn (its inverse turns back).
  uint8_t* MakeParent() {
    auto* pFrame = reinterpret_cast<S_EFFECT_LINK_FRAME*>(Alloc(sizeof(S_EFFECT_LINK_FRAME)));
    pFrame->matCurrent = QuarterTurnZ();
    Matrix44InverseAffine(&pFrame->matInverse, &pFrame->matCurrent);
    return reinterpret_cast<uint8_t*>(pFrame);
  }
};

// Kind 4 with L = 0 and N = 2: both sources at the world position, turned to the parent.
TEST_F(VectorInputTest, ListWithoutLocalSourcesTurnsTheSumToTheParent) {
  const size_t nA = m_Writer.Constant({1, 0, 0, 0});
  const size_t nB = m_Writer.PointSource({0, 0, 0, 0}, 1.0f, 1.0f);
  const size_t sources[] = {nA, nB};
  const size_t nInput = m_Writer.InputList(4, 0, 0, sources);
  uint8_t* p = Place();
  SetParent(MakeParent());
  SetVector(6, {2, 0, 0, 0});   // world position: the point source gives (0.25, 0, 0)
  SetVector(9, {50, 0, 0, 0});  // position: not sampled
  // (1.25, 0, 0) turned back by the parent's inverse: x goes to -y.
  ExpectVector(GetVectorInput(p + nInput, m_pUnit, m_pParticle), 0, -1.25f, 0, 0);
}

// Kind 7 without a parent evaluates the group with no frame: the same as kind 0.
TEST_F(VectorInputTest, LinkedWithoutParentEqualsPlain) {
  const size_t nGroup = m_Writer.Group(1, 0);
  const size_t nPoint = m_Writer.PointSource({0, 0, 0, 0}, 1.0f, 1.0f);
  m_Writer.ChildOf(nGroup, 0, nPoint);
  const size_t nPlain = m_Writer.Input(0, nGroup);
  const size_t nLinked = m_Writer.Input(7, nGroup);
  uint8_t* p = Place();
  // The group's own frame moves the field; a linked evaluation replaces it.
  auto* pLink = reinterpret_cast<S_EFFECT_LINK_FRAME*>(p + nGroup + 32 + EffectLoadS32(p + nGroup, 32));
  pLink->matCurrent = QuarterTurnZ();
  Matrix44InverseAffine(&pLink->matInverse, &pLink->matCurrent);
  SetVector(9, {2, 0, 0, 0});
  const S_VECTOR4 linked = GetVectorInput(p + nLinked, m_pUnit, m_pParticle);
  ExpectVector(linked, 0.25f, 0, 0, 0);
  // Kind 0 uses the group's frame: (2, 0, 0) is local (0, -2, 0), turned back to x.
  ExpectVector(GetVectorInput(p + nPlain, m_pUnit, m_pParticle), 0.25f, 0, 0, 0);
  // With a parent, the linked evaluation works in the parent's frame instead.
  SetParent(MakeParent());
  SetVector(9, {0, 2, 0, 0});
  ExpectVector(GetVectorInput(p + nLinked, m_pUnit, m_pParticle), 0, 0.25f, 0, 0);
}

TEST_F(VectorInputTest, SpawnFrameAndSlots) {
  const size_t nA = m_Writer.Constant({1, 0, 0, 0});
  const size_t nSpawn = m_Writer.Input(2, nA);
  const size_t nSlot = m_Writer.InputSlot(16, 2);
  const size_t nOuter = m_Writer.Begin(19);
  m_Writer.U32(1);
  m_Writer.Field(nOuter, 32);
  m_Writer.Input(0, nA);
  m_Writer.End(nOuter);
  uint8_t* p = Place();
  SetMatrix(13, QuarterTurnZ());
  SetParent(MakeParent());
  ExpectVector(GetVectorInput(p + nSpawn, m_pUnit, m_pParticle), 0, 1, 0, 0);
  // The default slots give zeros, in any frame.
  ExpectVector(GetVectorInput(p + nSlot, m_pUnit, m_pParticle), 0, 0, 0, 0);
  // Kinds 17-20: the embedded input plus the slot.
  ExpectVector(GetVectorInput(p + nOuter, m_pUnit, m_pParticle), 1, 0, 0, 0);
}

// Kinds 11 and 12: C at the position, D linked from L to K and plain from K to N.
TEST_F(VectorInputTest, MixedListsSumInOrder) {
  const size_t nA = m_Writer.Constant({1, 0, 0, 0});
  const size_t nB = m_Writer.Constant({0, 1, 0, 0});
  const size_t nC = m_Writer.Constant({0, 0, 1, 0});
  const size_t sources[] = {nA, nB, nC};
  const size_t n11 = m_Writer.InputList(11, 1, 2, sources);
  const size_t n10 = m_Writer.InputList(10, 1, 3, sources);
  uint8_t* p = Place();
  SetMatrix(13, QuarterTurnZ());
  // C = (1, 0, 0); D = (0, 1, 1) turned by the spawn inverse: (-1, 0, 1).
  ExpectVector(GetVectorInput(p + n11, m_pUnit, m_pParticle), 0, 0, 1, 0);
  ExpectVector(GetVectorInput(p + n10, m_pUnit, m_pParticle), 1, 1, 1, 0);
}

}  // namespace
}  // namespace zeb2
