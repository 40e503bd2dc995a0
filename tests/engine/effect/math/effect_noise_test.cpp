// Random values, the cube root, the tables and the lattice noises of the effect engine.
#include "engine/effect/math/effect_noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>

#include "engine/effect/math/effect_random.h"
#include "engine/system/math_values.h"
#include "platform/headless/crt_rand.h"

namespace zeb2 {
namespace {

class EffectNoiseTest : public testing::Test {
 protected:
  // Both tables must be filled before any noise is read. Filling them again for each test leaves
  // the values as they are, and the tests state their expectations through table entries rather
  // than fixed numbers.
  void SetUp() override {
    EffectInitScalarTable();
    EffectInitVectorTable();
    V = EffectGetScalarTable();
    G = EffectGetVectorTable();
  }
  // The mask wraps a lattice index into the 256 entries, and it also covers negative indices cast
  // to unsigned: -1 becomes 255 and -2 becomes 254.
  static uint32_t P(uint32_t h) { return kEffectPermutation[h & 255u]; }

  const float* V = nullptr;
  const S_VECTOR4* G = nullptr;
};

// A tolerance of 0 demands equal components. The tests use that on lattice points, where no
// blending error can arise, and allow a small error where terms are weighed or summed.
void ExpectVector(const S_VECTOR4& v, const S_VECTOR4& expected, float fTolerance = 1e-6f) {
  EXPECT_NEAR(v.x, expected.x, fTolerance);
  EXPECT_NEAR(v.y, expected.y, fTolerance);
  EXPECT_NEAR(v.z, expected.z, fTolerance);
  EXPECT_NEAR(v.w, expected.w, fTolerance);
}

bool IsZero(const S_VECTOR4& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f && v.w == 0.0f; }

// The tolerance is relative, 3e-4 of the exact root, so the root of 8 may be off by 6e-4. The loop
// multiplies x by 1.37 each time to cover thirteen decades in about 95 steps, with both signs.
// Zero is checked apart, since a relative tolerance leaves it no room.
TEST(EffectRandom, CubeRootKeepsTheSignAndIsCloseToTheExactRoot) {
  EXPECT_NEAR(EffectCubeRoot(-8.0f), -2.0f, 2.0f * 3e-4f);
  EXPECT_NEAR(EffectCubeRoot(8.0f), 2.0f, 2.0f * 3e-4f);
  EXPECT_EQ(EffectCubeRoot(0.0f), 0.0f);
  EXPECT_EQ(EffectCubeRoot(-0.0f), 0.0f);
  for (float x = 1e-6f; x < 1e7f; x *= 1.37f) {
    for (float s : {1.0f, -1.0f}) {
      const float fExact = std::cbrt(s * x);
      EXPECT_NEAR(EffectCubeRoot(s * x), fExact, std::fabs(fExact) * 3e-4f) << s * x;
    }
  }
}

// 256 inputs giving 256 different outputs prove that no value repeats. The four fixed entries then
// pin the order, which a mere permutation check would let change.
TEST(EffectRandom, ThePermutationIsTheFixedOne) {
  std::set<uint32_t> seen;
  for (uint32_t i = 0; i < 256; ++i) seen.insert(EffectPermute(static_cast<uint8_t>(i)));
  EXPECT_EQ(seen.size(), 256u);
  EXPECT_EQ(EffectPermute(0), 225);
  EXPECT_EQ(EffectPermute(1), 155);
  EXPECT_EQ(EffectPermute(128), 18);
  EXPECT_EQ(EffectPermute(255), 52);
}

TEST(EffectRandom, ASignedValueIsOneDrawScaledToMinusOneToOne) {
  for (unsigned seed : {1u, 7u, 123456u}) {
    // Seeding twice with the same value lets the raw draw be read first and the function replay
    // it. A draw of 0 maps to -1 and a draw of 32767 to (1 - 0.5) * 2 = 1, so both ends are
    // reachable.
    plat::crt_srand(seed);
    const int r = plat::crt_rand();
    plat::crt_srand(seed);
    EXPECT_FLOAT_EQ(EffectRandomSigned(), (static_cast<float>(r) / 32767.0f - 0.5f) * 2.0f);
  }
  for (int i = 0; i < 1000; ++i) {
    const float f = EffectRandomSigned();
    EXPECT_GE(f, -1.0f);
    EXPECT_LE(f, 1.0f);
  }
}

// The cases sit on both sides of the int32 limits. 2147483520 is the largest float below 2^31 and
// converts, while 2^31 itself gives 0. At the lower end -2^31 still fits, and the next float below
// it, -2147483904, gives 0. A plain cast of such values would be undefined in C++.
TEST(EffectRandom, TruncationIsDefinedForEveryFloat) {
  const float kInf = std::numeric_limits<float>::infinity();
  struct SCase {
    float f;
    int32_t n;
  } const cases[] = {{2.9f, 2},          {-2.9f, -2},          {0.0f, 0},           {2147483520.0f, 2147483520},
                     {-2147483648.0f, INT32_MIN}, {2147483648.0f, 0}, {-2147483904.0f, 0}, {kInf, 0},
                     {-kInf, 0},         {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (const SCase& c : cases) EXPECT_EQ(EffectTruncate(c.f), c.n) << c.f;
}

TEST_F(EffectNoiseTest, TheTablesHoldScalarsInZeroToOneAndCentredVectors) {
  for (uint32_t k = 0; k < kEffectTableSize; ++k) {
    EXPECT_GE(V[k], 0.0f);
    EXPECT_LE(V[k], 1.0f);
  }
  // Dividing the sum by the 256 entries gives the mean, which centring must have brought to zero
  // on each axis. The w component takes no part and stays exactly 0.
  S_VECTOR4 sum{0, 0, 0, 0};
  for (uint32_t k = 0; k < kEffectTableSize; ++k) {
    sum = Add(sum, G[k]);
    // Inside the unit sphere before centring, which moves each vector by the mean.
    EXPECT_LE(Length3(G[k]), 1.1f) << k;
    EXPECT_EQ(G[k].w, 0.0f);
  }
  EXPECT_NEAR(sum.x / 256.0f, 0.0f, 1e-6f);
  EXPECT_NEAR(sum.y / 256.0f, 0.0f, 1e-6f);
  EXPECT_NEAR(sum.z / 256.0f, 0.0f, 1e-6f);
  // A second fill changes nothing.
  const float fFirst = V[0];
  // One entry of each table is remembered, so a second fill that drew new values would show.
  const S_VECTOR4 gFirst = G[0];
  EffectInitScalarTable();
  EffectInitVectorTable();
  EXPECT_EQ(V[0], fFirst);
  EXPECT_EQ(G[0].x, gFirst.x);
}

// Noise space has 16 lattice steps per unit. Since 16 is a power of two, i / 16 is exact in float
// and the results can be compared for equality. The range from -600 to 600 passes the 256-entry
// wrap on both sides of zero. Between points the weight is the smooth step 3t^2 - 2t^3: at t =
// 0.25 that is 0.1875 - 0.03125 = 0.15625.
TEST_F(EffectNoiseTest, ValueNoiseAtLatticePointsIsTheTableEntry) {
  for (int i = -600; i <= 600; ++i) {
    const float x = static_cast<float>(i) / 16.0f;
    EXPECT_EQ(EffectValueNoise1(x), V[P(static_cast<uint32_t>(i))]) << i;
  }
  // Half way the smooth step weighs both ends alike.
  EXPECT_NEAR(EffectValueNoise1(3.5f / 16.0f), 0.5f * (V[P(3)] + V[P(4)]), 1e-6f);
  // A quarter in: s = 0.15625.
  EXPECT_NEAR(EffectValueNoise1(3.25f / 16.0f), V[P(3)] * 0.84375f + V[P(4)] * 0.15625f, 1e-6f);
}

TEST_F(EffectNoiseTest, OctaveSumsOfValueNoise) {
  const float x = 0.3712f;
  EXPECT_EQ(EffectValueNoiseSum1(x, 0), 0.0f);
  EXPECT_EQ(EffectSignedNoiseSum1(x, 0), 0.0f);
  EXPECT_EQ(EffectValueNoiseSum1(x, 1), EffectValueNoise1(x));
  // Each octave doubles the input and halves the weight, so three octaves weigh 1, 0.5 and 0.25.
  // The sum is not divided by the total weight and can exceed 1.
  const float fThree = EffectValueNoise1(x) + EffectValueNoise1(2 * x) * 0.5f + EffectValueNoise1(4 * x) * 0.25f;
  EXPECT_NEAR(EffectValueNoiseSum1(x, 3), fThree, 1e-6f);
  // The signed sum maps each octave from 0..1 to -1..1 before weighing it, so it differs from
  // mapping the finished sum.
  const float fSigned = (2 * EffectValueNoise1(x) - 1) + (2 * EffectValueNoise1(2 * x) - 1) * 0.5f;
  EXPECT_NEAR(EffectSignedNoiseSum1(x, 2), fSigned, 1e-6f);
  // Counts above 16 count 16, so a huge count ends at once.
  EXPECT_EQ(EffectValueNoiseSum1(x, 17), EffectValueNoiseSum1(x, 16));
  EXPECT_EQ(EffectValueNoiseSum1(x, 4000000000u), EffectValueNoiseSum1(x, 16));
  EXPECT_EQ(EffectSignedNoiseSum1(x, 0xFFFFFFFFu), EffectSignedNoiseSum1(x, 16));
}

TEST_F(EffectNoiseTest, NonFiniteAndHugeInputsGiveZero) {
  const float kInf = std::numeric_limits<float>::infinity();
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  for (float x : {kInf, -kInf, kNaN, 1e30f, -1e30f, 67108864.0f /* 2^26: 16 x reaches 2^30 */}) {
    SCOPED_TRACE(x);
    EXPECT_EQ(EffectValueNoise1(x), 0.0f);
    EXPECT_EQ(EffectValueNoiseSum1(x, 4), 0.0f);
    S_VECTOR4 out;
    EXPECT_TRUE(IsZero(*EffectVectorNoise1(&out, x, 3)));
    // One bad coordinate among good ones is enough to make the whole vector zero. It stands
    // second, so a check of the first coordinate alone would miss it.
    const S_VECTOR4 p{0.1f, x, 0.2f, 0.3f};
    EXPECT_TRUE(IsZero(*EffectVectorNoiseN(&out, &p, 4)));
    EXPECT_TRUE(IsZero(*EffectDifferenceNoise4(&out, &p)));
  }
  // 16 * -67108000 is -1073728000, just short of the limit of 2^30 = 1073741824 in size.
  EXPECT_EQ(EffectValueNoise1(-67108000.0f), V[P(static_cast<uint32_t>(-1073728000))]) << "just inside the range";
  // Octaves whose input grows past the range drop out; the first ones stay.
  const float x = 40000000.0f;
  // The first octave reaches 16 * 40000000 = 640000000 and counts. The second would reach
  // 1280000000, beyond 2^30, so it and the larger ones after it add zero.
  EXPECT_EQ(EffectValueNoiseSum1(x, 16), EffectValueNoise1(x));
}

TEST_F(EffectNoiseTest, VectorNoiseInOneDimensionWithAnOffset) {
  S_VECTOR4 out;
  // The offset is added to the lattice index before hashing: index -40 with offset 7 reads the
  // entry for -33. Negative indices wrap through the mask in P.
  for (int i : {-40, -1, 0, 5, 300}) {
    const float x = static_cast<float>(i) / 16.0f;
    ExpectVector(*EffectVectorNoise1(&out, x, 0), G[P(static_cast<uint32_t>(i))], 0.0f);
    ExpectVector(*EffectVectorNoise1(&out, x, 7), G[P(static_cast<uint32_t>(i + 7))], 0.0f);
  }
  // The sum: the first term plus halved octaves; 0 or 1 octave is the first term.
  const float x = 0.213f;
  S_VECTOR4 first, second, sum;
  EffectVectorNoise1(&first, x, 2);
  EffectVectorNoise1(&second, 2 * x, 2);
  ExpectVector(*EffectVectorNoiseSum1(&sum, x, 0, 2), first, 0.0f);
  ExpectVector(*EffectVectorNoiseSum1(&sum, x, 1, 2), first, 0.0f);
  // The second octave doubles x but keeps the offset at 2, as the two single calls above do.
  ExpectVector(*EffectVectorNoiseSum1(&sum, x, 2, 2), Add(first, Scale(second, 0.5f)));
}

TEST_F(EffectNoiseTest, VectorNoiseInNDimensionsHashesEachCornerAndBlendsLinearly) {
  S_VECTOR4 out;
  // Lattice points: the chained hash of the corner.
  const S_VECTOR4 p{3.0f / 16, 5.0f / 16, -2.0f / 16, 9.0f / 16};
  // The chain hashes one coordinate at a time and adds the next before hashing again, so the order
  // of coordinates matters. The -2 is cast to unsigned, where the addition wraps and the mask in P
  // gives the same entry as for 254.
  const uint32_t c0 = 3, c1 = 5, c2 = static_cast<uint32_t>(-2), c3 = 9;
  ExpectVector(*EffectVectorNoiseN(&out, &p, 1), G[P(c0)], 0.0f);
  ExpectVector(*EffectVectorNoiseN(&out, &p, 2), G[P(P(c0) + c1)], 0.0f);
  ExpectVector(*EffectVectorNoiseN(&out, &p, 3), G[P(P(P(c0) + c1) + c2)], 0.0f);
  ExpectVector(*EffectVectorNoiseN(&out, &p, 4), G[P(P(P(P(c0) + c1) + c2) + c3)], 0.0f);
  // A quarter of the way along x, no smoothing.
  const S_VECTOR4 q{3.25f / 16, 5.0f / 16, 0.0f, 0.0f};
  // Only x lies between lattice points, so two corners remain. Their weights are the plain 0.75
  // and 0.25, where the one-dimensional value noise would use 0.84375 and 0.15625.
  ExpectVector(*EffectVectorNoiseN(&out, &q, 2),
               Add(Scale(G[P(P(3) + 5)], 0.75f), Scale(G[P(P(4) + 5)], 0.25f)));
  // Other dimensions give a zero vector.
  for (uint32_t n : {0u, 5u, 0xFFFFFFFFu}) EXPECT_TRUE(IsZero(*EffectVectorNoiseN(&out, &p, n))) << n;
  // The octave sum with an amplitude.
  const S_VECTOR4 r{0.11f, 0.37f, 0.59f, 0.83f};
  S_VECTOR4 a, b, c;
  EffectVectorNoiseN(&a, &r, 3);
  const S_VECTOR4 r2 = Scale(r, 2.0f);
  const S_VECTOR4 r4 = Scale(r, 4.0f);
  EffectVectorNoiseN(&b, &r2, 3);
  EffectVectorNoiseN(&c, &r4, 3);
  // The amplitude of 3 weighs the first octave and halves with each further one: 3, 1.5, 0.75.
  const S_VECTOR4 expected = Add(Add(Scale(a, 3.0f), Scale(b, 1.5f)), Scale(c, 0.75f));
  ExpectVector(*EffectVectorNoiseSumN(&out, &r, 3.0f, 3, 3), expected, 1e-5f);
  ExpectVector(*EffectVectorNoiseSumN(&out, &r, 3.0f, 0, 3), Scale(a, 3.0f), 1e-6f);
}

TEST_F(EffectNoiseTest, DifferenceNoiseComparesNeighboursOnTheFourDimensionalLattice) {
  // This lattice hashes the third coordinate first, then the second, the first and the fourth,
  // unlike the chain of the N-dimensional noise, which starts at the first.
  auto H = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return P(P(P(P(c) + b) + a) + d); };
  const uint32_t i0 = 4, i1 = 7, i2 = 1, i3 = 2;
  // On a lattice point t = 0: the differences at the point's own w.
  const S_VECTOR4 p{4.0f / 16, 7.0f / 16, 1.0f / 16, 2.0f / 16};
  S_VECTOR4 out;
  EffectDifferenceNoise4(&out, &p);
  const float fBase = V[H(i0, i1, i2, i3)];
  // Each of x, y and z is the entry one step further along that axis minus the entry at the point
  // itself. The fourth axis has no difference of its own, and w stays 0.
  ExpectVector(out, {V[H(i0 + 1, i1, i2, i3)] - fBase, V[H(i0, i1 + 1, i2, i3)] - fBase,
                     V[H(i0, i1, i2 + 1, i3)] - fBase, 0.0f});
  // Along w, linear between the two w planes.
  const S_VECTOR4 q{4.0f / 16, 7.0f / 16, 1.0f / 16, 2.25f / 16};
  EffectDifferenceNoise4(&out, &q);
  const float fBaseUp = V[H(i0, i1, i2, i3 + 1)];
  // The fourth coordinate is 2.25 steps, so plane 3 weighs 0.25 and plane 2 weighs 0.75. The
  // difference is taken inside each plane before the two are blended.
  const float fX = 0.25f * (V[H(i0 + 1, i1, i2, i3 + 1)] - fBaseUp) + 0.75f * (V[H(i0 + 1, i1, i2, i3)] - fBase);
  EXPECT_NEAR(out.x, fX, 1e-6f);
  EXPECT_EQ(out.w, 0.0f);
  // The octave sum.
  S_VECTOR4 a, b;
  EffectDifferenceNoise4(&a, &q);
  const S_VECTOR4 q2 = Scale(q, 2.0f);
  EffectDifferenceNoise4(&b, &q2);
  // An amplitude of 2 gives the first octave weight 2 and the second weight 1, so b enters
  // unscaled.
  ExpectVector(*EffectDifferenceNoiseSum4(&out, &q, 2.0f, 2), Add(Scale(a, 2.0f), b), 1e-6f);
  // A count of 99 is cut to 16, as in the other sums. The two calls need separate outputs: sharing
  // one would compare a vector with itself.
  ExpectVector(*EffectDifferenceNoiseSum4(&out, &q, 2.0f, 99), *EffectDifferenceNoiseSum4(&a, &q, 2.0f, 16), 0.0f);
}

}  // namespace
}  // namespace zeb2
