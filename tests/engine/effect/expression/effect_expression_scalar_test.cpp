// The 48 scalar operators, as one table of streams written by the expression writer:
// each is validated (whole, every word used) and evaluated against a block of floats.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "engine/effect/math/effect_noise.h"
#include "engine/effect/math/effect_random.h"
#include "engine/system/math_helpers.h"
#include "tests/engine/effect/expression/expression_fixture.h"

namespace zeb2::expression_scalar_test {
namespace {

using test::CEffectExpressionWriter;
using test::CExpressionImage;
using W = CEffectExpressionWriter;

// One row of the operator table. The name starts with the opcode number, build writes the complete
// stream, and fExpected is the value it gives over the block of MakeBlock.
struct SScalarCase {
  const char* pszName;
  test::ExpressionBuilder build;
  float fExpected;
};

// The context block of every case: float i holds i + 2 for i < 8.
test::SFloatBlock MakeBlock() {
  // Context offsets count bytes, so offset 12 is float 3 and reads 5. Offset 40, used as a zero
  // divisor, is float 10, which the loop does not set.
  test::SFloatBlock block;
  for (int i = 0; i < 8; ++i) block.af[i] = float(i + 2);
  return block;
}

// A case whose operator is followed by "+ 100": the sum shows that the next operand was
// read where the operator's words end.
test::ExpressionBuilder ThenAdd100(test::ExpressionBuilder inner) {
  // The inner builder is captured by value because the returned builder is stored and called after
  // this function has ended.
  return [inner](W& w) {
    // The add opcode goes first, as the stream is in prefix form: the inner expression is its left
    // operand and the 100 its right. An inner value of 7 gives 107 only if the reader stops
    // exactly at the 100.
    w.Op(kEffectScalarAdd);
    inner(w);
    w.Immediate(100.0f);
  };
}

// Builds the table on the first call and returns the same one afterwards.
const std::vector<SScalarCase>& Cases() {
  // Some values traced: wrapping -7 by 3 gives 2, as -7 + 3 * 3 = 2. The polynomial over 1, 2, 3
  // at 2 is 1 + 4 + 12 = 17. The ratios divide the product of the leading context values by that
  // of the rest: 2 * 3 / 4, then 2 * 3 * 4 / (5 * 6), then 2 * 3 * 4 * 5 / (6 * 7 * 8).
  static const std::vector<SScalarCase> cases = {
      {"0 immediate", [](W& w) { w.Immediate(2.5f); }, 2.5f},
      {"1 context float", [](W& w) { w.ContextFloat(12); }, 5.0f},
      {"1 context float past the block reads 0", [](W& w) { w.ContextFloat(510); }, 0.0f},
      {"1 context offset near 2^32 reads 0", [](W& w) { w.ContextFloat(0xFFFFFFFEu); }, 0.0f},
      {"2 random with no spread", [](W& w) { w.Op(kEffectScalarRandom).Float(3.0f).Float(0.0f); }, 3.0f},
      {"5 let: the body reads the first value at 0",
       [](W& w) { w.Op(kEffectScalarLet).Immediate(3.0f).Op(kEffectScalarMultiply).ContextFloat(0).ContextFloat(0); },
       9.0f},
      {"5 let: the temporary block holds one float",
       [](W& w) { w.Op(kEffectScalarLet).Immediate(3.0f).ContextFloat(4); }, 0.0f},
      {"6 let many: the body reads the third",
       [](W& w) {
         // The two reads at offset 8 use different blocks. The first is the third value being
         // bound and takes 4 from the outer context; the second is the body and finds that same 4
         // as the third float of the temporary block.
         w.Op(kEffectScalarLetMany).Word(3).Immediate(1.0f).Immediate(2.0f).ContextFloat(8).ContextFloat(8);
       },
       4.0f},
      {"6 let many: the block ends after n floats",
       [](W& w) { w.Op(kEffectScalarLetMany).Word(3).Immediate(1.0f).Immediate(2.0f).Immediate(3.0f).ContextFloat(12); },
       0.0f},
      {"7 negate", [](W& w) { w.Op(kEffectScalarNegate).Immediate(2.0f); }, -2.0f},
      {"8 wrap -0.5 by -2", [](W& w) { w.Op(kEffectScalarWrap).Immediate(-0.5f).Immediate(-2.0f); }, 1.5f},
      {"8 wrap 4 by 2", [](W& w) { w.Op(kEffectScalarWrap).Immediate(4.0f).Immediate(2.0f); }, 0.0f},
      {"8 wrap -7 by 3", [](W& w) { w.Op(kEffectScalarWrap).Immediate(-7.0f).Immediate(3.0f); }, 2.0f},
      {"8 wrap by 0 gives 0", [](W& w) { w.Op(kEffectScalarWrap).Immediate(5.0f).Immediate(0.0f); }, 0.0f},
      {"8 wrap of infinity gives 0",
       [](W& w) { w.Op(kEffectScalarWrap).Immediate(std::numeric_limits<float>::infinity()).Immediate(2.0f); }, 0.0f},
      {"8 wrap by infinity gives 0",
       [](W& w) { w.Op(kEffectScalarWrap).Immediate(1.0f).Immediate(std::numeric_limits<float>::infinity()); }, 0.0f},
      {"8 wrap of a tiny negative lands on 0, not on m",
       [](W& w) { w.Op(kEffectScalarWrap).Immediate(-1e-10f).Immediate(2.0f); }, 0.0f},
      {"9 wrap 5.5 by immediate 2", [](W& w) { w.Op(kEffectScalarWrapImmediate).Immediate(5.5f).Float(2.0f); }, 1.5f},
      {"9 wrap by a negative immediate gives 0",
       [](W& w) { w.Op(kEffectScalarWrapImmediate).Immediate(5.5f).Float(-2.0f); }, 0.0f},
      {"10 add", [](W& w) { w.Op(kEffectScalarAdd).Immediate(1.5f).ContextFloat(0); }, 3.5f},
      {"11 add immediate", [](W& w) { w.Op(kEffectScalarAddImmediate).ContextFloat(4).Float(0.5f); }, 3.5f},
      {"12 subtract", [](W& w) { w.Op(kEffectScalarSubtract).Immediate(1.0f).ContextFloat(4); }, -2.0f},
      {"13 multiply", [](W& w) { w.Op(kEffectScalarMultiply).ContextFloat(0).ContextFloat(4); }, 6.0f},
      {"14 multiply immediate", [](W& w) { w.Op(kEffectScalarMultiplyImmediate).ContextFloat(0).Float(-1.5f); }, -3.0f},
      {"15 divide", [](W& w) { w.Op(kEffectScalarDivide).ContextFloat(0).ContextFloat(12); }, 0.4f},
      {"15 divide by 0 gives 0", [](W& w) { w.Op(kEffectScalarDivide).Immediate(1.0f).Immediate(0.0f); }, 0.0f},
      {"16 sum with count 0 reads one operand",
       ThenAdd100([](W& w) { w.Op(kEffectScalarSum).Word(0).Immediate(7.0f); }), 107.0f},
      {"16 sum of three",
       [](W& w) { w.Op(kEffectScalarSum).Word(3).Immediate(1.0f).Immediate(2.0f).Immediate(4.0f); }, 7.0f},
      {"17 product with count 1 reads one operand",
       ThenAdd100([](W& w) { w.Op(kEffectScalarProduct).Word(1).Immediate(7.0f); }), 107.0f},
      {"17 product of three",
       [](W& w) { w.Op(kEffectScalarProduct).Word(3).Immediate(2.0f).Immediate(3.0f).Immediate(4.0f); }, 24.0f},
      {"18 square", [](W& w) { w.Op(kEffectScalarSquare).Immediate(-3.0f); }, 9.0f},
      {"19 cube", [](W& w) { w.Op(kEffectScalarCube).Immediate(-2.0f); }, -8.0f},
      {"20 polynomial n 3 at 2 over 1, 2, 3",
       [](W& w) { w.Op(kEffectScalarPolynomial).Word(3).Immediate(2.0f).Float(1.0f).Float(2.0f).Float(3.0f); }, 17.0f},
      {"20 polynomial with count 0 returns c0",
       ThenAdd100([](W& w) { w.Op(kEffectScalarPolynomial).Word(0).Immediate(2.0f).Float(5.0f); }), 105.0f},
      {"21 square root", [](W& w) { w.Op(kEffectScalarSqrt).Immediate(9.0f); }, 3.0f},
      {"22 sine", [](W& w) { w.Op(kEffectScalarSin).Immediate(0.5f); }, std::sin(0.5f)},
      {"23 cosine", [](W& w) { w.Op(kEffectScalarCos).Immediate(0.5f); }, std::cos(0.5f)},
      {"24 tangent", [](W& w) { w.Op(kEffectScalarTan).Immediate(0.5f); }, std::tan(0.5f)},
      {"25 exponential", [](W& w) { w.Op(kEffectScalarExp).Immediate(1.0f); }, std::exp(1.0f)},
      {"26 logarithm", [](W& w) { w.Op(kEffectScalarLog).Immediate(8.0f); }, std::log(8.0f)},
      {"27 with x >= 0 takes the block",
       ThenAdd100([](W& w) {
         // Zero counts as not negative, so this is the edge at which the block is still taken: 1 +
         // 2 + 100 = 103.
         w.Op(kEffectScalarIfNotNegative).Immediate(0.0f);
         const size_t nBlock = w.BeginBlock();
         w.Op(kEffectScalarAdd).Immediate(1.0f).Immediate(2.0f);
         w.EndBlock(nBlock);
       }),
       103.0f},
      {"27 with x < 0 gives 0 and reads on after the block",
       ThenAdd100([](W& w) {
         w.Op(kEffectScalarIfNotNegative).Immediate(-1.0f);
         // The block is skipped here but still has to be delimited, since the reader needs its end
         // to find the 100. Without the skip, the add inside the block would be read as the outer
         // operand.
         const size_t nBlock = w.BeginBlock();
         w.Op(kEffectScalarAdd).Immediate(1.0f).Immediate(2.0f);
         w.EndBlock(nBlock);
       }),
       100.0f},
      {"32 ctx ratio of three", [](W& w) { w.Op(kEffectScalarContextRatio3).Word(0).Word(4).Word(8); }, 1.5f},
      {"32 ctx ratio over a zero context value gives 0",
       [](W& w) { w.Op(kEffectScalarContextRatio3).Word(0).Word(4).Word(40); }, 0.0f},
      {"33 ctx ratio of five over a zero context value gives 0",
       [](W& w) { w.Op(kEffectScalarContextRatio5).Word(0).Word(4).Word(8).Word(12).Word(40); }, 0.0f},
      {"33 ctx ratio of five",
       [](W& w) { w.Op(kEffectScalarContextRatio5).Word(0).Word(4).Word(8).Word(12).Word(16); }, 24.0f / 30.0f},
      {"34 ctx ratio of seven",
       [](W& w) { w.Op(kEffectScalarContextRatio7).Word(0).Word(4).Word(8).Word(12).Word(16).Word(20).Word(24); },
       120.0f / 336.0f},
      {"35 larger", [](W& w) { w.Op(kEffectScalarMax).Immediate(1.0f).Immediate(2.0f); }, 2.0f},
      {"36 larger than immediate", [](W& w) { w.Op(kEffectScalarMaxImmediate).Immediate(1.0f).Float(-2.0f); }, 1.0f},
      {"37 smaller", [](W& w) { w.Op(kEffectScalarMin).Immediate(1.0f).Immediate(2.0f); }, 1.0f},
      {"38 smaller than immediate", [](W& w) { w.Op(kEffectScalarMinImmediate).Immediate(1.0f).Float(-2.0f); }, -2.0f},
      {"39 length", [](W& w) { w.Op(kEffectScalarLength).VectorValue(3, 0, 4, 9); }, 5.0f},
      {"40 squared length", [](W& w) { w.Op(kEffectScalarLengthSquared).VectorValue(3, 0, 4, 9); }, 25.0f},
      {"41 dot of x, y, z",
       [](W& w) { w.Op(kEffectScalarDot).VectorValue(1, 2, 3, 100).VectorValue(4, 5, 6, 100); }, 32.0f},
      {"42 distance", [](W& w) { w.Op(kEffectScalarDistance).VectorValue(1, 1, 1, 0).VectorValue(4, 5, 1, 9); }, 5.0f},
      {"43 squared distance",
       [](W& w) { w.Op(kEffectScalarDistanceSquared).VectorValue(1, 1, 1, 0).VectorValue(4, 5, 1, 9); }, 25.0f},
  };
  return cases;
}

TEST(EffectScalarExpressionTest, EveryCaseOfTheTableValidatesWholeAndEvaluates) {
  test::SFloatBlock block = MakeBlock();
  for (const SScalarCase& c : Cases()) {
    SCOPED_TRACE(c.pszName);
    const CExpressionImage image = CExpressionImage::Of(c.build);
    size_t nWords = 0;
    // A stream that fails validation ends the whole test here, so the cases after it are not run.
    ASSERT_TRUE(image.Validate(EEffectExpressionFamily::Scalar, 0, &nWords));
    // The validator reports how many words it used. A case with one operand too many could still
    // evaluate correctly, and only this comparison would notice.
    EXPECT_EQ(nWords * 4, image.Size()) << "the stream's words are all its own";
    // The tolerance is 1e-5 for results up to 1 and grows with the size of larger ones, to about
    // 1e-3 for 107.
    EXPECT_NEAR(EvalScalarExpression(image.At(), image.Context(block.af, block.Size())), c.fExpected,
                1e-5f * std::max(1.0f, std::fabs(c.fExpected)));
  }
}

// Opcode 8 and 9 compute the wrap at once, however many moduli the value holds.
TEST(EffectScalarExpressionTest, AWrapOfAFarValueByATinyModulusReturnsAtOnce) {
  // The value holds about 1e60 moduli. Taking them off one at a time would never end, as 1e30
  // minus 1e-30 is 1e30 again in single precision, and the quotient itself is too large for a
  // float.
  const CExpressionImage image =
      CExpressionImage::Of([](W& w) { w.Op(kEffectScalarWrapImmediate).Immediate(1e30f).Float(1e-30f); });
  const auto start = std::chrono::steady_clock::now();
  const float f = EvalScalarExpression(image.At(), image.Context());
  // The bound is generous so that a slow machine passes; it is there to catch a loop over the
  // moduli.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  // The wrapped value belongs to the half-open range from 0 up to, but not including, the modulus.
  EXPECT_GE(f, 0.0f);
  EXPECT_LT(f, 1e-30f);
  // Exact equality is fair because fmod yields the remainder without rounding.
  EXPECT_EQ(f, std::fmod(1e30f, 1e-30f));
}

TEST(EffectScalarExpressionTest, TheLargerOfEqualOperandsIsTheFirst) {
  // Evaluates the maximum with a as the first operand and b as the second.
  auto eval = [](float a, float b) {
    const CExpressionImage image =
        CExpressionImage::Of([&](W& w) { w.Op(kEffectScalarMax).Immediate(a).Immediate(b); });
    return EvalScalarExpression(image.At(), image.Context());
  };
  // 0 and -0 compare equal, so only the sign bit can tell which of the two operands was returned.
  // Exchanging the operands or the comparison in the operator would flip both results.
  EXPECT_FALSE(std::signbit(eval(0.0f, -0.0f)));
  EXPECT_TRUE(std::signbit(eval(-0.0f, 0.0f)));
}

TEST(EffectScalarExpressionTest, RandomValuesSpreadInsideTheGivenRange) {
  // The two floats are the centre and the spread, so values lie from 10 - 2 to 10 + 2.
  const CExpressionImage image =
      CExpressionImage::Of([](W& w) { w.Op(kEffectScalarRandom).Float(10.0f).Float(2.0f); });
  // Both start outside the possible range on the far side, so the first draw replaces them.
  float fLow = 100.0f, fHigh = -100.0f;
  for (int i = 0; i < 200; ++i) {
    const float f = EvalScalarExpression(image.At(), image.Context());
    ASSERT_GE(f, 8.0f);
    ASSERT_LE(f, 12.0f);
    fLow = std::min(fLow, f);
    fHigh = std::max(fHigh, f);
  }
  // An operator that returned 10 every time would pass the range checks above; these two require
  // draws well to either side of the centre.
  EXPECT_LT(fLow, 9.5f);
  EXPECT_GT(fHigh, 10.5f);
}

TEST(EffectScalarExpressionTest, NoiseOperatorsAreTheOctaveSumsOfFTimesX) {
  // The table is initialized before either the operators or the directly called functions are
  // evaluated.
  EffectInitScalarTable();
  // The words after the operand are the frequency and the octave count, so the noise is taken at
  // 0.3 * 2 = 0.6 over 3 octaves.
  const CExpressionImage value =
      CExpressionImage::Of([](W& w) { w.Op(kEffectScalarNoise).Immediate(0.3f).Float(2.0f).Word(3); });
  const CExpressionImage signed_ =
      CExpressionImage::Of([](W& w) { w.Op(kEffectScalarSignedNoise).Immediate(0.3f).Float(2.0f).Word(3); });
  // The results can be compared exactly: doubling 0.3f only changes its exponent and gives the
  // very float 0.6f, so both sides start from the same argument.
  EXPECT_EQ(EvalScalarExpression(value.At(), value.Context()), EffectValueNoiseSum1(0.6f, 3));
  EXPECT_EQ(EvalScalarExpression(signed_.At(), signed_.Context()), EffectSignedNoiseSum1(0.6f, 3));
}

// Thresholds 1 and 2: x below 1 takes case 0, below 2 case 1, else the default.
TEST(EffectScalarExpressionTest, ThresholdSwitchesPickTheFirstCaseAboveX) {
  // Both switch forms run over the same inputs and must agree; they differ only in how a threshold
  // is written.
  for (const bool bEvaluated : {false, true}) {
    // The comparison is strict, so x equal to 1 passes on to the second case and x equal to 2 to
    // the default. NaN is below no threshold and also ends at the default.
    for (const auto& [x, fExpected] : std::vector<std::pair<float, float>>{
             {0.5f, 10.0f}, {1.0f, 20.0f}, {2.0f, 30.0f}, {std::nanf(""), 30.0f}}) {
      SCOPED_TRACE(testing::Message() << (bEvaluated ? "29" : "28") << " x " << x);
      // x is captured by copy: clang 14 cannot capture a structured binding.
      const CExpressionImage image = CExpressionImage::Of(ThenAdd100([&, x = x](W& w) {
        // The word after x is the number of cases; the default is not counted in it.
        w.Op(bEvaluated ? kEffectScalarSwitchEvaluated : kEffectScalarSwitch).Immediate(x).Word(2);
        const size_t nBlock = w.BeginBlock();
        for (int i = 0; i < 2; ++i) {
          if (bEvaluated) {
            // The threshold as an expression: 0.5 + 0.5 + i gives 1 and 2, the same limits as the
            // plain floats.
            w.Op(kEffectScalarAdd).Immediate(0.5f).Immediate(0.5f + float(i));
          } else {
            // A plain threshold is a bare float with no opcode in front of it.
            w.Float(float(i + 1));
          }
          // Each case has its own block so that the reader can pass over it to the next threshold
          // when x is not below this one.
          const size_t nCase = w.BeginBlock();
          w.Immediate(10.0f * float(i + 1));
          w.EndBlock(nCase);
        }
        // The default follows the last case, inside the outer block but with no block of its own.
        w.Immediate(30.0f);
        // The outer block ends after the default. Whichever branch was taken, reading goes on from
        // here, where the 100 of ThenAdd100 stands.
        w.EndBlock(nBlock);
      }));
      ASSERT_TRUE(image.Validate(EEffectExpressionFamily::Scalar));
      EXPECT_EQ(EvalScalarExpression(image.At(), image.Context()), fExpected + 100.0f);
    }
  }
}

TEST(EffectScalarExpressionTest, ASwitchWithNoCasesTakesTheDefault) {
  const CExpressionImage image = CExpressionImage::Of([](W& w) {
    // With a count of 0 there is no threshold to compare, so even a negative x reaches the
    // expression that stands alone in the block.
    w.Op(kEffectScalarSwitch).Immediate(-5.0f).Word(0);
    const size_t nBlock = w.BeginBlock();
    w.Immediate(4.0f);
    w.EndBlock(nBlock);
  });
  ASSERT_TRUE(image.Validate(EEffectExpressionFamily::Scalar));
  EXPECT_EQ(EvalScalarExpression(image.At(), image.Context()), 4.0f);
}

// The linear table holds n + 1 points after its count n; the operand after it is read
// after all of them.
TEST(EffectScalarExpressionTest, LinearTableOfOneSegment) {
  const std::vector<std::pair<float, float>> points = {{0.0f, 0.0f}, {1.0f, 10.0f}};
  // Inside the segment the value is interpolated, so 0.5 gives 5. Outside it the nearest end point
  // holds: 0 below the first key, 10 at the last key and beyond.
  for (const auto& [x, fExpected] :
       std::vector<std::pair<float, float>>{{0.5f, 5.0f}, {-1.0f, 0.0f}, {2.0f, 10.0f}, {1.0f, 10.0f}}) {
    SCOPED_TRACE(x);
    const CExpressionImage image = CExpressionImage::Of(ThenAdd100([&, x = x](W& w) {
      // Two points make a count of 1. A reader that took the count for the number of points would
      // stop one point short and miss the 100.
      w.Op(kEffectScalarLinearTable).Immediate(x).LinearTable(points);
    }));
    ASSERT_TRUE(image.Validate(EEffectExpressionFamily::Scalar));
    EXPECT_FLOAT_EQ(EvalScalarExpression(image.At(), image.Context()), fExpected + 100.0f);
  }
}

TEST(EffectScalarExpressionTest, LinearTableOfSeveralSegmentsAndOfOnePoint) {
  const std::vector<std::pair<float, float>> points = {{0.0f, 1.0f}, {1.0f, 3.0f}, {3.0f, -1.0f}};
  // Evaluates one table at one x; the table is a span so that the vector and the plain array below
  // can both be passed.
  auto eval = [](std::span<const std::pair<float, float>> table, float x) {
    const CExpressionImage image =
        CExpressionImage::Of([&](W& w) { w.Op(kEffectScalarLinearTable).Immediate(x).LinearTable(table); });
    return EvalScalarExpression(image.At(), image.Context());
  };
  // Halfway from (0, 1) to (1, 3) gives 2.
  EXPECT_FLOAT_EQ(eval(points, 0.5f), 2.0f);
  // Halfway from (1, 3) to (3, -1) gives 3 - 0.5 * 4 = 1. This segment is 2 long, so the distance
  // has to be divided by the segment's own length.
  EXPECT_FLOAT_EQ(eval(points, 2.0f), 1.0f);
  EXPECT_FLOAT_EQ(eval(points, 5.0f), -1.0f);
  // A single point (count 0): its value below its key, 0 at or beyond it.
  const std::pair<float, float> one[] = {{1.0f, 7.0f}};
  EXPECT_EQ(eval(one, 0.0f), 7.0f);
  // This differs from a table with segments, which keeps its last value at and beyond the last
  // key.
  EXPECT_EQ(eval(one, 1.0f), 0.0f);
}

// K0 = 0; segments end at 1 (1 + 2t) and at 2 (3 + t^2); F = 9. Below K0 the first
// segment's c1 stands.
TEST(EffectScalarExpressionTest, CubicTableSegmentsFinalValueAndTheValueBelowTheFirstKey) {
  // Each segment is its end key followed by the four coefficients from the constant term up. A
  // segment starts where the one before it ends, the first at K0.
  const tools::SEffectCubicSegment segments[] = {{1.0f, 1.0f, 2.0f, 0.0f, 0.0f}, {2.0f, 3.0f, 0.0f, 1.0f, 0.0f}};
  // t starts again at 0 in each segment, so 1.5 gives 3 + 0.5 * 0.5 = 3.25. At 2, the last end
  // key, the final value 9 already applies and not the 4 the second segment would reach.
  for (const auto& [x, fExpected] : std::vector<std::pair<float, float>>{
           {0.5f, 2.0f}, {1.5f, 3.25f}, {2.0f, 9.0f}, {7.0f, 9.0f}, {-1.0f, 2.0f}}) {
    SCOPED_TRACE(x);
    const CExpressionImage image = CExpressionImage::Of(ThenAdd100([&, x = x](W& w) {
      // The arguments are the first key, the segments and the final value.
      w.Op(kEffectScalarCubicTable).Immediate(x).CubicTable(0.0f, segments, 9.0f);
    }));
    ASSERT_TRUE(image.Validate(EEffectExpressionFamily::Scalar));
    EXPECT_FLOAT_EQ(EvalScalarExpression(image.At(), image.Context()), fExpected + 100.0f);
  }
}

// b sin(a x) + c cos(a x), plus half of the same at the doubled angle for n = 2.
TEST(EffectScalarExpressionTest, HarmonicSeriesOfOneAndTwoTerms) {
  // Evaluates the series of n terms at the angle 0.4 * 1.5 = 0.6, with the sine weighted by 2 and
  // the cosine by 3. One pair of coefficients serves every term.
  auto eval = [](uint32_t n) {
    const CExpressionImage image = CExpressionImage::Of(
        [&](W& w) { w.Op(kEffectScalarHarmonic).Immediate(0.4f).Float(1.5f).Word(n).Float(2.0f).Float(3.0f); });
    return EvalScalarExpression(image.At(), image.Context());
  };
  // The program's own sine and cosine, which the operator takes once and doubles.
  float s1, c1;
  SinCos(0.6f, &s1, &c1);
  EXPECT_NEAR(eval(1), 2.0f * s1 + 3.0f * c1, 1e-6f);
  // The double-angle formulas give the second term's sine and cosine from the first, with no
  // further call to SinCos.
  const float s2 = 2.0f * s1 * c1, c2 = 2.0f * c1 * c1 - 1.0f;
  // The second term has weight 0.5. A plain sum of both terms would be off by far more than the
  // tolerance.
  EXPECT_NEAR(eval(2), 2.0f * s1 + 3.0f * c1 + 0.5f * (2.0f * s2 + 3.0f * c2), 1e-6f);
  // Confirms that the doubled pair used above really is the sine and cosine of 1.2, so the
  // expected sum does not rest on the formulas alone.
  EXPECT_NEAR(s2, std::sin(1.2f), 1e-5f);
  EXPECT_NEAR(c2, std::cos(1.2f), 1e-5f);
  // Past 150 terms the weights are 0 in single precision: a count of 4e9 gives the same
  // sum, at once.
  const auto start = std::chrono::steady_clock::now();
  // With the weight halved at each term, term 150 has 2^-149, the smallest positive
  // single-precision value, and the next one becomes 0. The sums must therefore match exactly.
  EXPECT_EQ(eval(4000000000u), eval(150));
  // Going through four billion terms would not fit in this limit, so the operator has to stop by
  // itself once further terms add nothing.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

}  // namespace
}  // namespace zeb2::expression_scalar_test
