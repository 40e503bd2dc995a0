// Value sources and falloffs: the combinators (and which children they ask), the
// distances the leaves measure, the weights the falloffs give, and what bind, update
// and release do to the current centre, line and value.
#include "engine/effect/element/effect_value_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/system/debug_print.h"
#include "platform/headless/crt_rand.h"
#include "tests/engine/effect/element/element_fixture.h"

namespace zeb2::value_source_test {
namespace {

using test::CElementImage;
using tools::CEffectExpressionWriter;
using W = tools::CEffectElementWriter;

// The drawing child yields this whatever number it draws, so expected values stay exact and only
// the generator's state reveals the draw.
constexpr float kDraw = 1e6f;  // the value a drawing child yields, far from the others

// A stored-value source holding v (never updated: no context).
size_t Stored(std::vector<uint8_t>& bytes, float v) {
  // The falloff given here has no influence on the result, since the source is neither bound nor
  // updated; the value is written straight into byte 16.
  const size_t nAt = W(&bytes).StoredValueSource({0, 1, 1});
  tools::ByteWriter(&bytes).PutF32At(nAt + 16, v);
  return nAt;
}
// A point source whose falloff draws a random number each time it is asked.
size_t Drawing(std::vector<uint8_t>& bytes) {
  const size_t nAt = W(&bytes).PointSource({0, 0, 0, 1}, 0, {5, 0, 0});
  // The expression has to follow the point source directly, because falloff kind 5 takes its
  // weight from the expression written after it.
  CEffectExpressionWriter(&bytes).Op(kEffectScalarRandom).Float(kDraw).Float(0.0f);
  return nAt;
}
// Writes the children first, then a combinator with one slot for each, and returns the
// combinator's offset. The drawing child goes last, so it is asked only if the children before it
// did not settle the result.
size_t Combine(std::vector<uint8_t>& bytes, uint32_t dwKind, const std::vector<float>& values, bool bDrawLast) {
  std::vector<size_t> children;
  for (float v : values) children.push_back(Stored(bytes, v));
  if (bDrawLast) children.push_back(Drawing(bytes));
  W w(&bytes);
  const size_t nAt = w.Combinator(dwKind, static_cast<uint32_t>(children.size()));
  // Children are kept as offsets, since a pointer into the vector would dangle once it grows.
  for (uint32_t i = 0; i < children.size(); ++i) w.PointChild(nAt, i, children[i]);
  return nAt;
}

// Checks both the merged value and whether evaluation stopped early. Magnitudes are compared
// without sign but the child's own value is returned, so -3 beats 2 as the largest and stays
// negative. Zeros count in the average: (1 + 0 + 0 + 3) / 4 = 1.
TEST(EffectValueSource, CombinatorsMergeTheirChildren) {
  struct SCase {
    const char* pszName;
    uint32_t dwKind;
    std::vector<float> values;
    bool bDrawLast;
    float fExpected;
    bool bDrawn;  // whether the drawing child was asked
  } cases[] = {
      {"product of 2 and 3", 0, {2, 3}, false, 6, false},
      {"a product whose first child is 0 asks no other", 0, {0}, true, 0, false},
      {"a product goes on while it is not 0", 0, {1}, true, kDraw, true},
      {"largest magnitude of -3 and 2", 1, {-3, 2}, false, -3, false},
      {"smallest magnitude of -3 and 2", 2, {-3, 2}, false, 2, false},
      {"smallest magnitude stops at 0", 2, {0}, true, 0, false},
      {"the average divides by 4 with zeros among them", 3, {1, 0, 0, 3}, false, 1, false},
      {"the average over no children", 3, {}, false, 0, false},
      {"the product over no children", 0, {}, false, 1, false},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes;
    const size_t nAt = Combine(bytes, c.dwKind, c.values, c.bDrawLast);
    CElementImage image(bytes);
    ASSERT_TRUE(ValidateEffectValueSource(image.At(nAt), image.Data(), 32)) << c.pszName;
    const float kPosition[3] = {0, 0, 0};
    plat::crt_srand(99);
    const int nFirst = RandInt();
    // Seeding again rewinds the generator. If the evaluation draws nothing, the next RandInt
    // repeats nFirst; if it draws, the next number is a later one of the sequence. This relies on
    // seed 99 not repeating its first number straight away.
    plat::crt_srand(99);
    EXPECT_FLOAT_EQ(EffectValueSourceValue(image.At(nAt), kPosition), c.fExpected) << c.pszName;
    EXPECT_EQ(RandInt() != nFirst, c.bDrawn) << c.pszName;
  }
}

// R is the radius of full weight and W the width of the fade beyond it. For kind 1 at distance 2,
// the weight is 1 - (2 - 1) / 2 = 0.5; for kind 2 at 3, it is exp(-(3 - 1) / 2). With W 0 the fade
// would divide by 0, so the weight becomes a plain step, already 0 at R itself.
TEST(EffectValueSource, FalloffsWeighDistances) {
  struct SCase {
    const char* pszName;
    uint32_t dwKind;
    float fR, fW, fD, fExpected;
  } cases[] = {
      {"0 inside", 0, 1, 2, 0.5f, 1},
      {"0 at R", 0, 1, 2, 1, 0},
      {"1 inside", 1, 1, 2, 0.5f, 1},
      {"1 halfway out", 1, 1, 2, 2, 0.5f},
      {"1 past the width", 1, 1, 2, 3, 0},
      {"2 at R", 2, 1, 2, 1, 1},
      {"2 one width out", 2, 1, 2, 3, std::exp(-1.0f)},
      {"3 halfway out", 3, 1, 2, 2, 0.5f},
      {"3 past the width", 3, 1, 2, 4, 0},
      {"4 one width out", 4, 1, 2, 3, 0.5f},
      {"1 with no width: inside", 1, 1, 0, 0.5f, 1},
      {"2 with no width: outside", 2, 1, 0, 1, 0},
      {"4 with no width: at R", 4, 1, 0, 1, 0},
      {"3 with no width: outside", 3, 1, 0, 2, 0},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes;
    const size_t nAt = W(&bytes).PointSource({0, 0, 0, 1}, 0, {c.dwKind, c.fR, c.fW});
    CElementImage image(bytes);
    // The source sits at the origin, so a point on the x axis at fD is exactly fD away.
    const float p[3] = {c.fD, 0, 0};
    EXPECT_NEAR(EffectValueSourceValue(image.At(nAt), p), c.fExpected, 1e-6f) << c.pszName;
  }
  std::vector<uint8_t> bytes;
  const size_t nAt = W(&bytes).PointSource({0, 0, 0, 1}, 0, {5, 0, 0});
  CEffectExpressionWriter(&bytes).Op(kEffectScalarMultiplyImmediate).ContextFloat(0).Float(0.25f);
  CElementImage image(bytes);
  // Validates with a context size of 0 although the expression reads a context float: that float
  // comes from the falloff's own block, which holds the distance. The point (0, 3, 4) is 5 away,
  // and 5 * 0.25 = 1.25.
  ASSERT_TRUE(ValidateEffectValueSource(image.At(nAt), image.Data(), 0));
  const float p[3] = {0, 3, 4};
  EXPECT_FLOAT_EQ(EffectValueSourceValue(image.At(nAt), p), 1.25f) << "kind 5 reads d from its block";
}

// A line measures the distance at right angles to its direction, a plane the signed distance along
// it. From the base point, p lies at (3, 5, 0); dropping the y part leaves 3, and 1 - 3 / 6 = 0.5.
TEST(EffectValueSource, LinesAndPlanesMeasureFromTheirFrame) {
  // The frame: base direction +y (row 1), base point (1, 0, 0) (row 3).
  const tools::EffectMatrix frame = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1};
  std::vector<uint8_t> bytes;
  W w(&bytes);
  const size_t nLine = w.LineSource(5, frame, 0, 0, {1, 0, 6});
  const size_t nPlane = w.LineSource(6, frame, 0, 0, {0, 0.5f, 1});
  std::vector<size_t> planes;
  for (uint32_t k = 0; k <= 4; ++k) planes.push_back(w.LineSource(6, frame, 0, 0, {k, 0.0f, 1.0f}));
  CElementImage image(bytes);
  const float p[3] = {4, 5, 0};
  EXPECT_FLOAT_EQ(EffectValueSourceValue(image.At(nLine), p), 0.5f) << "3 from the line, halfway over W 6";
  // Only y matters to this plane: 0.75 is beyond the radius of 0.5, so the weight is 0 whatever x
  // and z are.
  const float above[3] = {9, 0.75f, 9};
  EXPECT_EQ(EffectValueSourceValue(image.At(nPlane), above), 0.0f);
  for (size_t i = 0; i < planes.size(); ++i) {
    // The signed distance is -3, which must count as inside for each falloff kind. An unclamped
    // exponential would give exp(3) here instead of 1.
    const float behind[3] = {-5, -3, 7};
    EXPECT_EQ(EffectValueSourceValue(image.At(planes[i]), behind), 1.0f) << "falloff " << i << " behind the plane";
  }
}

// Walks each leaf through its life: bind computes the current values from the context, update
// computes them again, and release restores the base values.
TEST(EffectValueSource, BindUpdateAndReleaseMoveTheLeaves) {
  const tools::EffectMatrix frame = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 1, 2, 3, 1};  // quarter turn about y
  std::vector<uint8_t> bytes;
  W w(&bytes);
  // The second argument is a byte offset into the context: 16 is float 4. The line below takes its
  // point from byte 32 and its direction from byte 48.
  const size_t nPoint = w.PointSource({1, 1, 1, 1}, 16, {0, 1, 1});
  const size_t nLine = w.LineSource(5, frame, 32, 48, {0, 1, 1});
  const size_t nStored = w.StoredValueSource({1, 1, 2});
  CElementImage image(bytes);
  test::STargetBlock context;  // floats 4-7 a vector, 8-11 a point, 12-15 a direction
  context.af[5] = 20, context.af[6] = 30;
  context.af[8] = 1, context.af[9] = 0, context.af[10] = 0;
  context.af[12] = 1, context.af[13] = 0, context.af[14] = 0;
  context.af[4] = 2.0f;  // byte 16 is also the stored source's input
  // The context refers to the block itself, so later changes to its floats are seen by the next
  // update without building it again.
  const S_EFFECT_VALUE_CONTEXT ctx{context.Bytes(), context.Size()};
  for (size_t n : {nPoint, nLine, nStored})
    ASSERT_TRUE(ValidateEffectValueSource(image.At(n), image.Data(), ctx.dwSize));

  BindValueSource(image.At(nPoint), ctx);
  EXPECT_EQ(image.U32(nPoint + 8), 5u);
  EXPECT_EQ(image.U32(nPoint + 64 + 8), 1u) << "the falloff bound with it";
  EXPECT_EQ(image.Float(nPoint + 16), 3.0f);
  EXPECT_EQ(image.Float(nPoint + 20), 21.0f) << "base plus the context's vector";
  context.af[5] = 40;
  // An update starts again from the base, not from the last centre: 1 + 40 = 41, where adding to
  // the bound value would give 61.
  UpdateValueSource(image.At(nPoint), ctx);
  EXPECT_EQ(image.Float(nPoint + 20), 41.0f);
  ReleaseValueSource(image.At(nPoint));
  EXPECT_EQ(image.Float(nPoint + 20), 1.0f) << "back at the base";
  EXPECT_EQ(image.U32(nPoint + 64 + 8), 0u);

  BindValueSource(image.At(nLine), ctx);
  // The point (1, 0, 0) through the frame: (0, 0, 1) turned, plus (1, 2, 3).
  EXPECT_FLOAT_EQ(image.Float(nLine + 16), 1.0f);
  EXPECT_FLOAT_EQ(image.Float(nLine + 24), 4.0f);
  // With w at 0 the frame's translation does not reach the direction; it is turned but not moved.
  EXPECT_FLOAT_EQ(image.Float(nLine + 44), 0.0f) << "the direction's w";
  EXPECT_FLOAT_EQ(image.Float(nLine + 40), 1.0f) << "the direction (1, 0, 0) turned to (0, 0, 1)";
  // The release must undo the turn: the direction's y was 0 while bound and is 1 again in the
  // frame's row 1.
  ReleaseValueSource(image.At(nLine));
  EXPECT_FLOAT_EQ(image.Float(nLine + 36), 1.0f) << "the frame's row 1 again";
  EXPECT_FLOAT_EQ(image.Float(nLine + 20), 2.0f) << "the frame's row 3 again";

  BindValueSource(image.At(nStored), ctx);
  // The input is 2, so the weight is 1 - (2 - 1) / 2 = 0.5, stored at bind time.
  EXPECT_FLOAT_EQ(image.Float(nStored + 16), 0.5f) << "falloff 1 of 2 over R 1, W 2";
  context.af[4] = 0.0f;
  // The stored value follows the context's input at update: 0 lies inside R 1, so the weight rises
  // to 1.
  UpdateValueSource(image.At(nStored), ctx);
  const float p[3] = {};
  EXPECT_EQ(EffectValueSourceValue(image.At(nStored), p), 1.0f);
}

}  // namespace
}  // namespace zeb2::value_source_test
