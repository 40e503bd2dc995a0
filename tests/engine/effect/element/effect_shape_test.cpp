// Shapes: containment, measures, sampling (every sample inside its shape, spread
// uniformly over its volume), and the degenerate shapes that sample their centre.
#include "engine/effect/element/effect_shape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/effect/expression/effect_expression_validator.h"
#include "platform/headless/crt_rand.h"
#include "tests/engine/effect/element/element_fixture.h"

namespace zeb2::shape_test {
namespace {

using test::CElementImage;
using tools::EffectMatrix;

constexpr float kPi = 3.1415927f;
constexpr float kTurn = 6.2831855f;

// Holds the bytes of one shape record, written at offset 0; without a matrix argument the shape
// sits untransformed at the origin.
struct SShape {
  std::vector<uint8_t> bytes;
  explicit SShape(uint32_t dwKind, std::vector<float> inputs, const EffectMatrix& m = tools::kEffectIdentity) {
    tools::CEffectElementWriter(&bytes).Shape(dwKind, inputs, m);
  }
};

// The point is given in shape space, before the record's matrix. These cases use the identity, so
// the two spaces coincide.
struct SContainsCase {
  const char* pszName;
  uint32_t dwKind;
  std::vector<float> inputs;
  std::array<float, 3> point;
  bool bInside;
};

TEST(EffectShape, ContainsTellsInsideFromOutside) {
  // Sizes are full extents about the centre: a box of 2 spans -1 to 1 with the upper end excluded,
  // and a cylinder of height 1 ends at y 0.5. Sector angles run from +z towards +x, so (0.1, 0, 1)
  // is at about 0.1 radians and (1, 0, 0.1) at about 1.47. The bounds 6 and 7 less a turn are
  // -0.283 and 0.717, which take in the angle 0.291 and just miss -0.291.
  const SContainsCase cases[] = {
      {"box (2, 2, 2) holds (0.99, 0, 0)", 1, {2, 2, 2}, {0.99f, 0, 0}, true},
      {"box (2, 2, 2) ends before (1, 0, 0)", 1, {2, 2, 2}, {1, 0, 0}, false},
      {"cylinder sector holds (0.1, 0, 1)", 2, {0, 2, -0.5f, 0.5f, 1}, {0.1f, 0, 1}, true},
      {"cylinder sector misses (1, 0, 0.1)", 2, {0, 2, -0.5f, 0.5f, 1}, {1, 0, 0.1f}, false},
      {"cylinder sector misses above its height", 2, {0, 2, -0.5f, 0.5f, 1}, {0.1f, 0.6f, 1}, false},
      {"segment L 2 holds (5, 0.5, 5)", 9, {2}, {5, 0.5f, 5}, true},
      {"segment L 2 ends before y 1", 9, {2}, {0, 1, 0}, false},
      {"rectangle ignores y", 5, {2, 4}, {0.5f, 100, 1.9f}, true},
      {"disc sector over more than half a turn passes either half-plane",
       4,
       {0.5f, 2, -2.5f, 2.5f},
       {-1, 0, 0.1f},
       true},
      {"disc sector over more than half a turn misses its gap", 4, {0.5f, 2, -2.5f, 2.5f}, {-0.1f, 0, -1}, false},
      {"disc sector misses inside R0", 4, {0.5f, 2, -2.5f, 2.5f}, {0, 0, 0.2f}, false},
      {"shell sector's polar band holds the equator", 0, {0, 1, 0, kTurn, 1.0f, 2.0f}, {0.5f, 0, 0}, true},
      {"shell sector's polar band misses the pole", 0, {0, 1, 0, kTurn, 1.0f, 2.0f}, {0, 0.9f, 0}, false},
      {"bounds past pi are brought back by whole turns", 2, {0, 2, 6.0f, 7.0f, 1}, {0.3f, 0, 1}, true},
      {"a bound past pi on the far side", 2, {0, 2, 6.0f, 7.0f, 1}, {-0.3f, 0, 1}, false},
      {"surfaces contain nothing", 3, {1, 0, kTurn, 0, kPi}, {0, 1, 0}, false},
      {"the point contains nothing", 10, {}, {0, 0, 0}, false},
  };
  for (const SContainsCase& c : cases) {
    SShape shape(c.dwKind, c.inputs);
    CElementImage image(shape.bytes);
    EXPECT_EQ(EffectShapeOps(image.At(0)).pContains(image.At(0), c.point.data()), c.bInside) << c.pszName;
  }
}

TEST(EffectShape, FullShellMeasuresItsVolumeAndHoldsEveryPointWithin) {
  // Inner radius 0, outer radius 1, a whole turn round and the polar angle from 0 to pi: a solid
  // unit ball of volume 4/3 pi.
  SShape shape(0, {0, 1, 0, kTurn, 0, kPi});
  CElementImage image(shape.bytes);
  const S_EFFECT_SHAPE_OPS& ops = EffectShapeOps(image.At(0));
  EXPECT_NEAR(ops.pMeasure(image.At(0)), 4.18879f, 1e-4f);
  for (int ix = -5; ix <= 5; ++ix) {
    for (int iy = -5; iy <= 5; ++iy) {
      for (int iz = -5; iz <= 5; ++iz) {
        const float p[3] = {ix * 0.2f, iy * 0.2f, iz * 0.2f};
        // Points such as (0.6, 0.8, 0) lie on the surface, where rounding can put the squared
        // radius a hair above 1. Values between 1 and 1.0001 are therefore not judged either way.
        const float r2 = p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
        if (r2 <= 1.0f) {
          EXPECT_TRUE(ops.pContains(image.At(0), p)) << p[0] << " " << p[1] << " " << p[2];
        } else if (r2 > 1.0001f) {
          EXPECT_FALSE(ops.pContains(image.At(0), p)) << p[0] << " " << p[1] << " " << p[2];
        }
      }
    }
  }
}

TEST(EffectShape, MeasuresFollowTheMatrix) {
  // Doubles every axis, so volumes grow by 8, flat areas by 4 and lengths by 2. The translation
  // must not change any measure.
  const EffectMatrix m2 = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 6, 7, 1};
  struct SCase {
    uint32_t dwKind;
    std::vector<float> inputs;
    // Kinds 3, 6 and 8 are expected without the scale: kind 6 is 1 x pi x 2 and kind 8 is 2 x pi,
    // while the segment, kind 9, doubles from 3 to 6.
    float fMeasure;
  } cases[] = {
      {1, {1, 2, 3}, 48.0f},                    // 8 x 6
      {2, {0, 1, 0, kTurn, 2}, 16.0f * kPi},    // 8 x h pi R^2
      {3, {2, 0, kTurn, 0, kPi}, 16.0f * kPi},  // 4 pi R^2, not scaled
      {4, {0, 1, 0, kTurn}, 4.0f * kPi},        // |row 0| |row 2| pi R^2
      {5, {3, 4}, 48.0f},
      {6, {1, 0, kPi, 2}, 2.0f * kPi},
      {7, {0, 1, 0, kTurn, kPi / 2}, kPi},
      {8, {2, 0, kPi}, 2.0f * kPi},
      {9, {3}, 6.0f},
      {10, {}, 1.0f},
  };
  for (const SCase& c : cases) {
    SShape shape(c.dwKind, c.inputs, m2);
    CElementImage image(shape.bytes);
    // The tolerance is relative, one part in 10000, because the measures range from 1 to about 50.
    EXPECT_NEAR(EffectShapeOps(image.At(0)).pMeasure(image.At(0)), c.fMeasure, c.fMeasure * 1e-4f)
        << "kind " << c.dwKind;
  }
}

TEST(EffectShape, ThePointSamplesItsTranslation) {
  // The filler stands in every byte but the matrix, so a head word that MakePointShape failed to
  // write would show up in the checks below.
  std::vector<uint8_t> bytes(80, 0xEE);
  const EffectMatrix m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1.25f, -2.5f, 3.75f, 1};
  std::memcpy(bytes.data() + kEffectShapeMatrixAt, m.data(), 64);
  CElementImage image(bytes);
  MakePointShape(image.At(0));
  EXPECT_EQ(image.U32(0), 80u);
  // The table word holds the kind plus one, which leaves 0 free to mean a record not yet bound.
  EXPECT_EQ(image.U32(8), kEffectShapePoint + 1);
  const S_EFFECT_SHAPE_OPS& ops = EffectShapeOps(image.At(0));
  float out[4];
  // A point has no extent to draw from, so its sample is the translation row exactly and can be
  // compared without a tolerance.
  ops.pSample(image.At(0), out);
  EXPECT_EQ(out[0], 1.25f);
  EXPECT_EQ(out[1], -2.5f);
  EXPECT_EQ(out[2], 3.75f);
  EXPECT_EQ(out[3], 1.0f);
  EXPECT_EQ(ops.pMeasure(image.At(0)), 1.0f);
  EXPECT_EQ(ops.pDimension(image.At(0)), 0u);
}

// Every sample of a volume lies inside it (in shape space, after the matrix is undone),
// and the fraction of the volume below each sample is spread evenly: a chi-squared
// test over 10 bins at a bound (27.9, nine degrees of freedom) a fair spread passes
// 999 times in 1000.
TEST(EffectShape, VolumesAreSampledInsideAndUniformly) {
  // The scale is the same on every axis and there is no rotation, so a sample is taken back to
  // shape space by one subtraction and one halving per component.
  const EffectMatrix m = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 10, -4, 3, 1};
  struct SCase {
    uint32_t dwKind;
    std::vector<float> inputs;
  } cases[] = {{0, {0.5f, 1.5f, -1.0f, 2.0f, 0.5f, 2.5f}}, {1, {1, 2, 3}}, {2, {0.5f, 1.5f, -2.0f, 1.0f, 2.0f}}};
  // A fixed seed repeats the same samples on every run, so the statistical check below cannot pass
  // on one run and fail on the next.
  plat::crt_srand(4242);
  for (const SCase& c : cases) {
    SShape shape(c.dwKind, c.inputs, m);
    CElementImage image(shape.bytes);
    const S_EFFECT_SHAPE_OPS& ops = EffectShapeOps(image.At(0));
    constexpr int kSamples = 10000;
    std::vector<float> samples(4 * kSamples);
    ops.pSampleMany(image.At(0), kSamples, samples.data());
    int aBins[10] = {};
    for (int i = 0; i < kSamples; ++i) {
      const float* s = &samples[4 * i];
      ASSERT_EQ(s[3], 1.0f);
      // Shape space: undo the translation and the scale of 2; pull the point a hair
      // towards the middle of the range so that rounding on a bound stays inside.
      const float p[3] = {(s[0] - 10) / 2, (s[1] + 4) / 2, (s[2] - 3) / 2};
      // The share of the volume that lies below the sample along one coordinate. If samples are
      // uniform over the volume, this share is uniform from 0 to 1, which a plain radius would not
      // be.
      float fFraction = 0.0f;
      if (c.dwKind == 0) {
        const float r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        // Volume grows with the cube of the radius, from 0.5 cubed to 1.5 cubed. A sample at
        // radius 1 gives 0.875 / 3.25 = 0.27 and falls in bin 2.
        fFraction = (r * r * r - 0.125f) / (3.375f - 0.125f);
      } else if (c.dwKind == 1) {
        fFraction = p[1] / 2 + 0.5f;
      } else {
        // Here volume grows with the square of the radius: radius 1 gives 0.75 / 2 = 0.375, bin 3.
        fFraction = (p[0] * p[0] + p[2] * p[2] - 0.25f) / (2.25f - 0.25f);
      }
      const float q[3] = {p[0] * 0.9999f, p[1] * 0.9999f, p[2] * 0.9999f};
      const float qr[3] = {p[0] * 0.9995f, p[1] * 0.9995f, p[2] * 0.9995f};
      // Either point may pass. Shrinking towards the origin rescues a sample rounded past an outer
      // bound but would push one on the inner radius out, so the shell and cylinder also try the
      // point unshrunk.
      const bool bInside = ops.pContains(image.At(0), c.dwKind == 1 ? q : p) || ops.pContains(image.At(0), qr);
      ASSERT_TRUE(bInside) << "kind " << c.dwKind << " sample " << i << ": " << p[0] << " " << p[1] << " " << p[2];
      // Rounding can take the share slightly below 0 or up to 1, which would index bin 10; the
      // clamp keeps such samples in the end bins.
      ++aBins[std::clamp(static_cast<int>(fFraction * 10), 0, 9)];
    }
    double fChi2 = 0.0;
    // Each bin expects 1000 samples. Ten bins all off by 50 add up to 25 and pass; all off by 60
    // they reach 36 and fail.
    for (int n : aBins) fChi2 += (n - kSamples / 10.0) * (n - kSamples / 10.0) / (kSamples / 10.0);
    EXPECT_LT(fChi2, 27.9) << "kind " << c.dwKind;
  }
}

TEST(EffectShape, DegenerateShapesSampleTheirCentreAndContainNothing) {
  // The translation (4, 5, 6) tells a sample of the centre apart from zeros.
  const EffectMatrix m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
  const float kNan = std::nanf("");
  struct SCase {
    const char* pszName;
    uint32_t dwKind;
    std::vector<float> inputs;
  } cases[] = {
      {"shell with R1 0", 0, {0, 0, 0, kTurn, 0, kPi}},
      {"shell with R1 below 0", 0, {0, -1, 0, kTurn, 0, kPi}},
      {"box of negative size", 1, {-1, 2, 2}},
      {"box of infinite size", 1, {INFINITY, 2, 2}},
      {"cylinder of NaN height", 2, {0, 2, -0.5f, 0.5f, kNan}},
      {"disc with an infinite bound", 4, {0, 2, -INFINITY, 0.5f}},
      {"segment of negative length", 9, {-2}},
  };
  plat::crt_srand(7);
  for (const auto& c : cases) {
    SShape shape(c.dwKind, c.inputs, m);
    CElementImage image(shape.bytes);
    const S_EFFECT_SHAPE_OPS& ops = EffectShapeOps(image.At(0));
    float out[4];
    ops.pSample(image.At(0), out);
    EXPECT_EQ(out[0], 4.0f) << c.pszName;
    EXPECT_EQ(out[1], 5.0f) << c.pszName;
    EXPECT_EQ(out[2], 6.0f) << c.pszName;
    // The origin is the centre in shape space, the point that even the smallest valid box or
    // segment would hold.
    const float origin[3] = {0, 0, 0};
    EXPECT_FALSE(ops.pContains(image.At(0), origin)) << c.pszName;
  }
  // Huge bounds end their reduction (a loop of single steps would not).
  SShape huge(2, {0, 2, -3e30f, 1e30f, 1});
  // At these magnitudes neighbouring floats are far more than a turn apart, so subtracting one
  // turn leaves the value unchanged. Only the return of the call matters here, and its answer is
  // dropped.
  CElementImage image(huge.bytes);
  const float p[3] = {0.1f, 0, 1};
  (void)EffectShapeOps(image.At(0)).pContains(image.At(0), p);
}

TEST(EffectShape, ShapeReferencesSampleByTheKindAndLeaveTheRecordAsItIs) {
  SShape shape(1, {0, 0, 0});
  CElementImage image(shape.bytes);
  EXPECT_EQ(image.U32(8), 0u);
  float out[4];
  // The box record is exactly 92 bytes: a 16-byte head, 64 of matrix and three floats of size. One
  // byte fewer must be refused.
  ASSERT_TRUE(EffectShapeSampleElement(image.At(0), 92, out));
  EXPECT_EQ(image.U32(8), 0u) << "the sampler only reads: an unbound record stays unbound";
  EXPECT_EQ(out[3], 1.0f);
  EXPECT_FALSE(EffectShapeSampleElement(image.At(0), 91, out)) << "the box's floats run past the bytes";
}

// Vector expressions sample the shape a reference finds through the shape family (the
// effect system registers it at creation).
TEST(EffectShape, VectorExpressionsSampleReferencedShapes) {
  // Padding moves the shape to byte 16, so the reference has to use its offset operand. The shape
  // fills 16 to 96 and the stream follows.
  std::vector<uint8_t> bytes(16);
  const EffectMatrix m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1};
  tools::CEffectElementWriter(&bytes).Shape(kEffectShapePoint, std::vector<float>{}, m);
  const size_t nStream = bytes.size();
  tools::CEffectExpressionWriter(&bytes).Op(kEffectVectorShapeSample).Word(kEffectReferenceField).Word(16);
  CElementImage image(bytes);
  // The sampler is a single setting shared by all evaluations, so the test clears it at the end to
  // keep it from reaching other tests.
  SetEffectExpressionShapeSampler(&EffectShapeSampleElement);
  float out[4] = {-1, -1, -1, -1};
  const auto* pStream = reinterpret_cast<const uint32_t*>(image.At(nStream));
  // A context of 96 bytes ends exactly where the shape does, the shortest that still holds it.
  EvalVectorExpression(pStream, image.Context(image.Begin(), 96), out);
  EXPECT_EQ(out[0], 7.0f);
  EXPECT_EQ(out[1], 8.0f);
  EXPECT_EQ(out[2], 9.0f);
  // The buffer still holds 7, 8, 9 from the first evaluation, so the 0 shows that a failed
  // reference writes its result.
  EvalVectorExpression(pStream, image.Context(image.Begin(), 95), out);
  EXPECT_EQ(out[0], 0.0f) << "a context that ends inside the shape";
  SetEffectExpressionShapeSampler(nullptr);
}

// A reference may find any checked data, here the stream itself: its index word (1)
// reads as a box's kind and its offset operand as the box's table word. Sampling it
// leaves every word as the load check saw it, so each evaluation finds the same box.
TEST(EffectShape, AShapeReferenceOverItsOwnStreamLeavesTheStreamAsChecked) {
  std::vector<uint8_t> bytes;
  tools::CEffectExpressionWriter(&bytes).Op(kEffectVectorShapeSample).Word(kEffectReferenceField).Word(0);
  // The box's matrix from 16: zeros but the translation row (7, 8, 9, 1); sizes 0 at 80.
  bytes.resize(92);
  const float afTranslation[4] = {7, 8, 9, 1};
  // The translation row starts 48 bytes into the matrix, at 16 + 48 = 64.
  std::memcpy(bytes.data() + 64, afTranslation, sizeof afTranslation);
  CElementImage image(bytes);
  const auto* pStream = reinterpret_cast<const uint32_t*>(image.Begin());
  ASSERT_TRUE(ValidateEffectExpression(pStream, image.Begin(), image.End(), EEffectExpressionFamily::Vector));
  SetEffectExpressionShapeSampler(&EffectShapeSampleElement);
  // One round would not be enough. Binding the box in place would store 2 at byte 8, which is also
  // the offset operand, and the second round would then look for its shape at byte 2.
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    float out[4] = {-1, -1, -1, -1};
    EvalVectorExpression(pStream, image.Context(image.Begin(), 92), out);
    EXPECT_EQ(out[0], 7.0f);
    EXPECT_EQ(out[1], 8.0f);
    EXPECT_EQ(out[2], 9.0f);
    EXPECT_EQ(out[3], 1.0f);
  }
  SetEffectExpressionShapeSampler(nullptr);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), image.Begin())) << "the data are as they were checked";
}

}  // namespace
}  // namespace zeb2::shape_test
