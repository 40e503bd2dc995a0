// The 40 vector operators: the operators that write their buffer as one table, then
// the references, the raw w, the switches and the shape sample.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "tests/engine/effect/expression/expression_fixture.h"

namespace zeb2::expression_vector_test {
namespace {

using test::CExpressionImage;
using W = test::CEffectExpressionWriter;
using Vec4 = std::array<float, 4>;

// Matrix opcode 12 with four rows of immediates.
void MatrixOperand(W& w, const std::array<float, 16>& m) {
  w.Op(kEffectMatrixRows);
  // Row r starts at m[4 r], so the array is read row by row and its last four numbers become the
  // fourth row.
  for (int r = 0; r < 4; ++r) w.VectorValue(m[4 * r], m[4 * r + 1], m[4 * r + 2], m[4 * r + 3]);
}

// The rows are (1, 2, 0, 0), (0, 1, 3, 0), (4, 0, 1, 0) and (5, 6, 7, 1). The matrix is not
// symmetric, so mixing up rows and columns would change the results.
constexpr std::array<float, 16> kSomeMatrix = {1, 2, 0, 0, 0, 1, 3, 0, 4, 0, 1, 0, 5, 6, 7, 1};

// All four components are compared, so each case also pins down what its operator does with w.
struct SVectorCase {
  const char* pszName;
  test::ExpressionBuilder build;
  Vec4 expected;
};

const std::vector<SVectorCase>& Cases() {
  // Built once, on the first call. The number that starts each name is the opcode under test.
  static const std::vector<SVectorCase> cases = {
      {"0 copies a context vector", [](W& w) { w.Op(kEffectVectorCopy).Op(kEffectVectorContext).Word(16); },
       {6, 7, 8, 9}},
      {"3 keeps w", [](W& w) { w.Op(kEffectVectorNormalise).VectorValue(3, 0, 4, 1); }, {0.6f, 0, 0.8f, 1}},
      {"3 of a zero vector gives zeros", [](W& w) { w.Op(kEffectVectorNormalise).VectorValue(0, 0, 0, 1); },
       {0, 0, 0, 1}},
      {"4 adds all four", [](W& w) { w.Op(kEffectVectorAdd).VectorValue(1, 2, 3, 4).VectorValue(10, 20, 30, 40); },
       {11, 22, 33, 44}},
      {"5 subtracts all four",
       [](W& w) { w.Op(kEffectVectorSubtract).VectorValue(1, 2, 3, 4).VectorValue(10, 20, 30, 40); },
       {-9, -18, -27, -36}},
      {"6 with count 0 takes one term, then the next operand",
       [](W& w) {
         // The weighted sum is nested in an addition to show where reading resumes. Its single
         // term gives (2, 4, 6, 8), and adding 100 to each gives 102 to 108. If a count of 0
         // consumed nothing, the add would take the term as its second operand.
         w.Op(kEffectVectorAdd).Op(kEffectVectorWeightedSum).Word(0).VectorValue(1, 2, 3, 4).Float(2.0f);
         w.VectorValue(100, 100, 100, 100);
       },
       {102, 104, 106, 108}},
      {"6 weighted sum of two",
       [](W& w) {
         // The weights are raw floats after each vector: 2 (1, 2, 3, 4) - (1, 1, 1, 1) = (1, 3, 5,
         // 7).
         w.Op(kEffectVectorWeightedSum).Word(2).VectorValue(1, 2, 3, 4).Float(2.0f).VectorValue(1, 1, 1, 1).Float(-1.0f);
       },
       {1, 3, 5, 7}},
      {"7 sum scaled by expressions",
       [](W& w) {
         // Here each weight is a scalar expression, one immediate and one read from the context.
         // The float at byte 0 is 2, so the first component is 1 * 2 + 1 * 2 = 4.
         w.Op(kEffectVectorScaledSum).Word(2).VectorValue(1, 2, 3, 4).Immediate(2.0f);
         w.VectorValue(1, 1, 1, 1).ContextFloat(0);
       },
       {4, 6, 8, 10}},
      {"8 scale by an expression", [](W& w) { w.Op(kEffectVectorScale).VectorValue(1, 2, 3, 4).ContextFloat(4); },
       {3, 6, 9, 12}},
      {"9 scale by an immediate", [](W& w) { w.Op(kEffectVectorScaleImmediate).VectorValue(1, 2, 3, 4).Float(-1.0f); },
       {-1, -2, -3, -4}},
      {"10 cross product with w 0", [](W& w) { w.Op(kEffectVectorCross).VectorValue(1, 0, 0, 1).VectorValue(0, 1, 0, 1); },
       {0, 0, 1, 0}},
      {"11 of (0, 0, 0, 1) is the translation row",
       [](W& w) {
         // The vector multiplies the matrix from the left, so a w of 1 with zeros elsewhere picks
         // out the fourth row.
         w.Op(kEffectVectorTransform).VectorValue(0, 0, 0, 1);
         MatrixOperand(w, kSomeMatrix);
       },
       {5, 6, 7, 1}},
      {"11 of a direction turns it by the rows",
       [](W& w) {
         // With w at 0 the fourth row drops out and the result is the first row plus the second:
         // (1, 2, 0, 0) + (0, 1, 3, 0) = (1, 3, 3, 0).
         w.Op(kEffectVectorTransform).VectorValue(1, 1, 0, 0);
         MatrixOperand(w, kSomeMatrix);
       },
       {1, 3, 3, 0}},
      {"12 projection onto a direction keeps A's w",
       [](W& w) { w.Op(kEffectVectorProject).VectorValue(2, 3, 4, 1).VectorValue(0, 1, 0, 0); }, {0, 3, 0, 1}},
      {"13 projection onto a line through P",
       [](W& w) { w.Op(kEffectVectorProjectLine).VectorValue(2, 3, 4, 1).VectorValue(1, 0, 0, 0).VectorValue(0, 5, 5, 0); },
       {2, 5, 5, 1}},
      {"14 removes the part along N", [](W& w) { w.Op(kEffectVectorReject).VectorValue(2, 3, 4, 1).VectorValue(0, 1, 0, 0); },
       {2, 0, 4, 1}},
      {"15 projection onto a plane through P",
       [](W& w) {
         // The operands are the point, the normal and then P. The point is 3 - 10 = -7 from the
         // plane along +y, and taking that away moves y from 3 to 10 while x, z and w stay.
         w.Op(kEffectVectorProjectPlane).VectorValue(2, 3, 4, 1).VectorValue(0, 1, 0, 0).VectorValue(0, 10, 0, 0);
       },
       {2, 10, 4, 1}},
      {"16 component-wise product",
       [](W& w) { w.Op(kEffectVectorMultiply).VectorValue(1, 2, 3, 4).VectorValue(2, 3, 4, 5); }, {2, 6, 12, 20}},
      {"17 turns (1, 0, 0, 1) about +y by (0, 1) to (0, 0, -1, 1)",
       [](W& w) { w.Op(kEffectVectorRotate).VectorValue(1, 0, 0, 1).VectorValue(0, 1, 0, 0).AnglePairImmediate(0, 1); },
       {0, 0, -1, 1}},
      {"17 with angle pair 1 about +z",
       [](W& w) {
         // This pair form takes an angle as a scalar expression, while AnglePairImmediate writes
         // the cosine and sine directly. The float nearest to a quarter turn has a cosine that is
         // not exactly zero, which the tolerance absorbs. The w of 7 must come through unturned.
         w.Op(kEffectVectorRotate).VectorValue(1, 0, 0, 7).VectorValue(0, 0, 1, 0);
         w.Word(kEffectAnglePairAngle).Immediate(float(M_PI / 2));
       },
       {0, 1, 0, 7}},
      {"18 turns about an axis through P",
       [](W& w) {
         // Relative to P the point is (1, 0, 0). A quarter turn about +y makes it (0, 0, -1), and
         // adding P back gives (1, 0, -1).
         w.Op(kEffectVectorRotateAbout).VectorValue(2, 0, 0, 1).VectorValue(0, 1, 0, 0).VectorValue(1, 0, 0, 0);
         w.AnglePairImmediate(0, 1);
       },
       {1, 0, -1, 1}},
      {"20 spherical coordinates",
       [](W& w) {
         // Both pairs are quarter turns, cosine 0 and sine 1, which puts the whole radius of 2 on
         // +x. The raw float at the end becomes w.
         w.Op(kEffectVectorSpherical).AnglePairImmediate(0, 1).AnglePairImmediate(0, 1).Immediate(2.0f);
         w.Float(1.0f);
       },
       {2, 0, 0, 1}},
      {"21 with angle 0, height 2, radius 3",
       [](W& w) { w.Op(kEffectVectorCylindrical).AnglePairImmediate(1, 0).Immediate(2.0f).Immediate(3.0f).Float(1.0f); },
       {0, 2, 3, 1}},
  };
  return cases;
}

// The context of the vector cases: floats 2, 3, 4, 5, then 6 to 9 at byte 16.
test::SFloatBlock MakeBlock() {
  test::SFloatBlock block;
  // The remaining floats stay zero. Byte 16 is index 4, which holds 6.
  for (int i = 0; i < 8; ++i) block.af[i] = float(i + 2);
  return block;
}

// Even the copy of a context vector has to land in the caller's buffer, unlike a bare context
// reference, which returns a pointer into the block.
TEST(EffectVectorExpressionTest, OperatorsThatComputeWriteTheirBufferAndReturnIt) {
  test::SFloatBlock block = MakeBlock();
  for (const SVectorCase& c : Cases()) {
    SCOPED_TRACE(c.pszName);
    const CExpressionImage image = CExpressionImage::Of(c.build);
    size_t nWords = 0;
    ASSERT_TRUE(image.Validate(EEffectExpressionFamily::Vector, 0, &nWords));
    // The validator must account for each byte the builder wrote, so it and the writer agree on
    // the operator's length.
    EXPECT_EQ(nWords * 4, image.Size());
    // No expected component is -77, so one that was left unwritten shows up in the comparison.
    float afBuffer[4] = {-77, -77, -77, -77};
    EXPECT_EQ(EvalVectorExpression(image.At(), image.Context(block.af, block.Size()), afBuffer), afBuffer);
    test::ExpectFloats(afBuffer, {c.expected[0], c.expected[1], c.expected[2], c.expected[3]}, 1e-6f);
  }
}

TEST(EffectVectorExpressionTest, ReferencesReturnStoredDataAndLeaveTheBuffer) {
  std::vector<uint8_t> bytes;
  W w(&bytes);
  // The link is written before its target exists. Its position is kept so that PointLink can fill
  // it in once the constant has been placed.
  const size_t nLink = w.VectorConstant();
  // Three streams share one image, and these positions let each be evaluated by itself.
  const size_t nContext = w.Position();
  w.Op(kEffectVectorContext).Word(16);
  const size_t nPast = w.Position();
  // A vector at byte 500 would end at 516, beyond the block's 512 bytes, although its first three
  // floats would fit.
  w.Op(kEffectVectorContext).Word(500);
  const size_t nConstant = w.Constant(std::array<float, 4>{1, 2, 3, 4});
  w.PointLink(nLink, nConstant);
  // The image copies the bytes, so it has to be made after the link is filled in.
  const CExpressionImage image(bytes);
  test::SFloatBlock block = MakeBlock();
  const S_EFFECT_EXPRESSION_CONTEXT context = image.Context(block.af, block.Size());

  float afBuffer[4] = {-77, -77, -77, -77};
  ASSERT_TRUE(image.Validate(EEffectExpressionFamily::Vector));
  const float* p = EvalVectorExpression(image.At(), context, afBuffer);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(p), image.Begin() + nConstant) << "the inline constant in place";
  test::ExpectFloats(afBuffer, {-77, -77, -77, -77});

  EXPECT_EQ(EvalVectorExpression(image.At(nContext), context, afBuffer), block.af + 4) << "the context field";
  const float* pPast = EvalVectorExpression(image.At(nPast), context, afBuffer);
  // The zeros come from storage other than the caller's buffer, which still holds -77 afterwards.
  test::ExpectFloats(pPast, {0, 0, 0, 0});
  test::ExpectFloats(afBuffer, {-77, -77, -77, -77});
}

TEST(EffectVectorExpressionTest, ComposeCopiesTheRawWordIntoW) {
  const uint32_t dwRaw = 0x7FC01234u;  // a NaN with a payload: copied, never computed
  const CExpressionImage image = CExpressionImage::Of([&](W& w) {
    w.Op(kEffectVectorCompose).Immediate(1.0f).Immediate(2.0f).Immediate(3.0f).Word(dwRaw);
  });
  float afBuffer[4];
  EvalVectorExpression(image.At(), image.Context(), afBuffer);
  test::ExpectFloats(afBuffer, {1, 2, 3});
  // Compared as bits, because a NaN is unequal to itself and a float comparison would not see its
  // payload either.
  EXPECT_EQ(std::bit_cast<uint32_t>(afBuffer[3]), dwRaw);
}

// The chosen vector gets the caller's buffer, and what it returns is returned: a
// reference case leaves the buffer.
TEST(EffectVectorExpressionTest, SwitchesHandTheBufferToTheChosenCase) {
  test::SFloatBlock block = MakeBlock();
  // The single key is 1, so 0 selects the case and 5 falls through to the default.
  for (const float x : {0.0f, 5.0f}) {
    for (const bool bEvaluated : {false, true}) {
      const CExpressionImage image = CExpressionImage::Of([&](W& w) {
        // The two switches differ in their keys: one stores a raw float, the other a scalar
        // expression that is evaluated.
        w.Op(bEvaluated ? kEffectVectorSwitchEvaluated : kEffectVectorSwitch).Immediate(x).Word(1);
        // The outer block covers the key, the case with its own length, and the default. The
        // default has no length, so the outer block may close only after it is written.
        const size_t nBlock = w.BeginBlock();
        if (bEvaluated) {
          w.Immediate(1.0f);
        } else {
          w.Float(1.0f);
        }
        const size_t nCase = w.BeginBlock();
        w.VectorValue(1, 2, 3, 4);
        w.EndBlock(nCase);
        w.Op(kEffectVectorContext).Word(0);
        w.EndBlock(nBlock);
      });
      ASSERT_TRUE(image.Validate(EEffectExpressionFamily::Vector));
      float afBuffer[4] = {-77, -77, -77, -77};
      const float* p = EvalVectorExpression(image.At(), image.Context(block.af, block.Size()), afBuffer);
      // The case computes its vector and so fills the buffer, while the default only refers to the
      // context and returns a pointer to its first float.
      if (x < 1.0f) {
        EXPECT_EQ(p, afBuffer);
        test::ExpectFloats(afBuffer, {1, 2, 3, 4});
      } else {
        EXPECT_EQ(p, block.af) << "the default's reference";
        test::ExpectFloats(afBuffer, {-77, -77, -77, -77});
      }
    }
  }
}

// Opcode 38 hands the element a reference finds to the shape family's sampler.
struct SShapeCalls {
  const void* pElement = nullptr;
  size_t nBytes = 0;
};
// The sampler receives no user pointer, so it leaves its record in a global for the test to read.
SShapeCalls g_ShapeCalls;

bool SampleTestShape(const void* pElement, size_t nBytes, float* pOut) {
  // Recorded before the size check, so a call that is then turned down still leaves a trace.
  g_ShapeCalls = {pElement, nBytes};
  if (nBytes < 16) return false;
  std::memcpy(pOut, pElement, 16);
  // Forcing w to 1 marks the result as the sampler's work; the block itself holds 7 there.
  pOut[3] = 1.0f;
  return true;
}

TEST(EffectVectorExpressionTest, ShapeSampleGoesThroughAReferenceToTheSampler) {
  test::SFloatBlock block = MakeBlock();
  const CExpressionImage field = CExpressionImage::Of(
      [](W& w) { w.Op(kEffectVectorShapeSample).Word(kEffectReferenceField).Word(8); });
  // Byte 9999 is far beyond the 512-byte block.
  const CExpressionImage past = CExpressionImage::Of(
      [](W& w) { w.Op(kEffectVectorShapeSample).Word(kEffectReferenceField).Word(9999); });
  ASSERT_TRUE(field.Validate(EEffectExpressionFamily::Vector));
  float afBuffer[4] = {-77, -77, -77, -77};

  SetEffectExpressionShapeSampler(nullptr);
  EXPECT_EQ(EvalVectorExpression(field.At(), field.Context(block.af, block.Size()), afBuffer), afBuffer);
  test::ExpectFloats(afBuffer, {0, 0, 0, 0});  // no sampler: zeros

  SetEffectExpressionShapeSampler(SampleTestShape);
  EvalVectorExpression(field.At(), field.Context(block.af, block.Size()), afBuffer);
  EXPECT_EQ(g_ShapeCalls.pElement, block.af + 2);
  // The sampler is told how much of the block remains after the element: 512 - 8 = 504 bytes.
  EXPECT_EQ(g_ShapeCalls.nBytes, block.Size() - 8);
  test::ExpectFloats(afBuffer, {4, 5, 6, 1});

  // The record is cleared so that a null element means no call was made with one, and the buffer
  // is marked so that the zeros must be written anew.
  g_ShapeCalls = {};
  afBuffer[0] = -77;
  EvalVectorExpression(past.At(), past.Context(block.af, block.Size()), afBuffer);
  EXPECT_EQ(g_ShapeCalls.pElement, nullptr) << "a reference past the block finds nothing to sample";
  test::ExpectFloats(afBuffer, {0, 0, 0, 0});
  // The sampler setting is global, so it must not be left pointing at the test's function.
  SetEffectExpressionShapeSampler(nullptr);
}

}  // namespace
}  // namespace zeb2::expression_vector_test
