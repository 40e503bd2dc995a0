// The 48 scalar operators. All arithmetic is single precision; operands are evaluated
// in stream order, each once, except the alternatives a switch does not take.
#include <algorithm>
#include <cmath>

#include "engine/effect/expression/effect_expression_detail.h"
#include "engine/effect/math/effect_noise.h"
#include "engine/effect/math/effect_random.h"
#include "engine/system/math_helpers.h"

namespace zeb2::expression_detail {

namespace {

// A quotient whose divisor is 0 is 0: effect data may hold a zero (a context value not
// yet set, a scale of 0), and an infinity would reach the vertices.
float Quotient(float fNumerator, float fDivisor) { return fDivisor == 0.0f ? 0.0f : fNumerator / fDivisor; }

// Harmonic terms past this many have weight 0.5^k = 0 in single precision.
constexpr uint32_t kHarmonicMaxTerms = 150;

// x wrapped into [0, m): what adding or subtracting m until it lies there gives, without
// the loop. A modulus that is not positive and finite, or an x that is not finite,
// gives 0 (the loop would not end).
float WrapInto(float fX, float fModulus) {
  if (!std::isfinite(fX) || !std::isfinite(fModulus) || !(fModulus > 0.0f)) return 0.0f;
  // fmod keeps the sign of x and a magnitude below the modulus, so a single addition brings a
  // negative remainder into range: x = -7 with m = 3 gives -1, then 2.
  float r = std::fmod(fX, fModulus);
  if (r < 0.0f) r += fModulus;
  // A remainder just below 0, such as -1e-9 with m = 1, rounds to m itself when m is added. This
  // step turns it into 0, so the upper end of the range stays open.
  if (r >= fModulus) r -= fModulus;
  return r;
}

// Only the first three floats count; the fourth float of a vector operand does not affect a
// length, distance or dot product.
float ScalarDot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

float ScalarOpImmediate(Cursor& c, const Context&) { return ReadImmediate(c); }

float ScalarOpContext(Cursor& c, const Context& context) { return ContextFloat(context, ReadWord(c)); }

// The two immediates are the centre and the half-width of the range: a = 3 and b = 0.5 give a
// value from 2.5 to 3.5.
float ScalarOpRandom(Cursor& c, const Context&) {
  const float a = ReadImmediate(c);
  const float b = ReadImmediate(c);
  return a + EffectRandomSigned() * b;
}

float ScalarOpNoise(Cursor& c, const Context& context) {
  const float x = Scalar(c, context);
  const float f = ReadImmediate(c);
  // x and f are already in locals, so the octave count is the only cursor read in this call and
  // the unspecified order of argument evaluation cannot disturb the stream.
  return EffectValueNoiseSum1(f * x, ReadWord(c));
}

float ScalarOpSignedNoise(Cursor& c, const Context& context) {
  const float x = Scalar(c, context);
  const float f = ReadImmediate(c);
  return EffectSignedNoiseSum1(f * x, ReadWord(c));
}

float ScalarOpLet(Cursor& c, const Context& context) {
  float fValue = Scalar(c, context);
  // The second operand sees this one-float block in place of the caller's context. The block
  // points at a local, so it is valid only during the call below; the data bounds are passed on
  // unchanged.
  const Context block{&fValue, sizeof fValue, nullptr, context.pDataBegin, context.pDataEnd};
  return Scalar(c, block);
}

float ScalarOpLetMany(Cursor& c, const Context& context) {
  const uint32_t n = ReadWord(c);
  float afValues[kEffectLetManyMax] = {};
  // The operands run against the outer context, so none of them sees an earlier one's value. All n
  // are evaluated even past the array's end, because skipping one would leave the cursor inside an
  // operand.
  for (uint32_t i = 0; i < n; ++i) {
    const float f = Scalar(c, context);
    if (i < kEffectLetManyMax) afValues[i] = f;
  }
  // The block's size is in bytes and covers only the stored values: n = 3 gives 12, and no n gives
  // more than 32.
  const Context block{afValues, 4 * std::min(n, kEffectLetManyMax), nullptr, context.pDataBegin, context.pDataEnd};
  return Scalar(c, block);
}

float ScalarOpNegate(Cursor& c, const Context& context) { return -Scalar(c, context); }

float ScalarOpWrap(Cursor& c, const Context& context) {
  const float x = Scalar(c, context);
  const float m = Scalar(c, context);
  // The sign of an evaluated modulus is dropped: x = -1 with m = -3 wraps into [0, 3) and gives 2.
  return WrapInto(x, std::fabs(m));
}

float ScalarOpWrapImmediate(Cursor& c, const Context& context) {
  const float x = Scalar(c, context);
  // Unlike the evaluated form, the immediate modulus keeps its sign, so a negative one gives 0
  // through WrapInto.
  return WrapInto(x, ReadImmediate(c));
}

float ScalarOpAdd(Cursor& c, const Context& context) {
  // The first operand goes into a local because C++ leaves the order of the two sides of + open,
  // and both sides advance the same cursor. Subtract, multiply and divide do the same for the same
  // reason.
  const float a = Scalar(c, context);
  return a + Scalar(c, context);
}

float ScalarOpAddImmediate(Cursor& c, const Context& context) {
  const float x = Scalar(c, context);
  return x + ReadImmediate(c);
}

float ScalarOpSubtract(Cursor& c, const Context& context) {
  const float a = Scalar(c, context);
  return a - Scalar(c, context);
}

float ScalarOpMultiply(Cursor& c, const Context& context) {
  const float a = Scalar(c, context);
  return a * Scalar(c, context);
}

float ScalarOpMultiplyImmediate(Cursor& c, const Context& context) {
  const float x = Scalar(c, context);
  return x * ReadImmediate(c);
}

float ScalarOpDivide(Cursor& c, const Context& context) {
  const float a = Scalar(c, context);
  return Quotient(a, Scalar(c, context));
}

float ScalarOpSum(Cursor& c, const Context& context) {
  // A count of 0 still reads one operand. The validator applies the same rule, so both end on the
  // same word.
  const uint32_t n = std::max(ReadWord(c), 1u);
  float fSum = Scalar(c, context);
  for (uint32_t i = 1; i < n; ++i) fSum += Scalar(c, context);
  return fSum;
}

float ScalarOpProduct(Cursor& c, const Context& context) {
  const uint32_t n = std::max(ReadWord(c), 1u);
  float fProduct = Scalar(c, context);
  for (uint32_t i = 1; i < n; ++i) fProduct *= Scalar(c, context);
  return fProduct;
}

float ScalarOpSquare(Cursor& c, const Context& context) {
  const float x = Scalar(c, context);
  return x * x;
}

float ScalarOpCube(Cursor& c, const Context& context) {
  const float x = Scalar(c, context);
  return x * x * x;
}

float ScalarOpPolynomial(Cursor& c, const Context& context) {
  const uint32_t n = std::max(ReadWord(c), 1u);
  const float x = Scalar(c, context);
  float fSum = 0.0f;
  float fPower = 1.0f;
  // Coefficients lie lowest power first, so a running power lets them be used in stream order.
  // With coefficients 2, 3, 1 and x = 2 the sum is 2 + 6 + 4 = 12.
  for (uint32_t i = 0; i < n; ++i) {
    fSum += ReadImmediate(c) * fPower;
    fPower *= x;
  }
  return fSum;
}

float ScalarOpSqrt(Cursor& c, const Context& context) { return std::sqrt(Scalar(c, context)); }
float ScalarOpSin(Cursor& c, const Context& context) { return Sinf(Scalar(c, context)); }
float ScalarOpCos(Cursor& c, const Context& context) { return Cosf(Scalar(c, context)); }

float ScalarOpTan(Cursor& c, const Context& context) {
  float s, k;
  SinCos(Scalar(c, context), &s, &k);
  // A cosine of exactly 0 gives 0 here, by the rule in Quotient.
  return Quotient(s, k);
}

float ScalarOpExp(Cursor& c, const Context& context) { return std::exp(Scalar(c, context)); }
float ScalarOpLog(Cursor& c, const Context& context) { return std::log(Scalar(c, context)); }

float ScalarOpIfNotNegative(Cursor& c, const Context& context) {
  const float x = Scalar(c, context);
  const uint32_t dwLength = ReadWord(c);
  // The block gets its own cursor, and c jumps over it before the test. The stream therefore goes
  // on at the same word whether or not the block runs. A NaN operand fails the test and gives 0.
  Cursor pBlock = c;
  c += dwLength;
  return x >= 0.0f ? Scalar(pBlock, context) : 0.0f;
}

float ScalarOpSwitch(Cursor& c, const Context& context) {
  const float x = Scalar(c, context);
  // The chosen case is evaluated through a separate cursor, so evaluating it does not move c. The
  // last argument tells ChooseCase whether the thresholds are immediate words or expressions.
  Cursor pChosen = ChooseCase(c, context, x, false);
  return Scalar(pChosen, context);
}

float ScalarOpSwitchEvaluated(Cursor& c, const Context& context) {
  const float x = Scalar(c, context);
  Cursor pChosen = ChooseCase(c, context, x, true);
  return Scalar(pChosen, context);
}

// n + 1 points (k0, y0) .. (kn, yn): y0 below k0, linear between the points, yn at or
// beyond kn; with n = 0, 0 at or beyond k0.
float ScalarOpLinearTable(Cursor& c, const Context& context) {
  const float x = Scalar(c, context);
  const uint32_t n = ReadWord(c);
  const uint32_t* pTable = c;
  // The cursor passes the whole table before any lookup, so the early returns below need no
  // further reads. The count is widened first so that n + 1 cannot wrap at 32 bits where size_t is
  // wider.
  c += 2 * (size_t{n} + 1);
  auto key = [&](size_t j) { return std::bit_cast<float>(pTable[2 * j]); };
  auto value = [&](size_t j) { return std::bit_cast<float>(pTable[2 * j + 1]); };
  if (x < key(0)) return value(0);
  if (n == 0) return 0.0f;
  for (size_t j = 1; j <= n; ++j) {
    // The first key above x ends the search, so keys must ascend. With points (0, 10), (1, 20),
    // (3, 40), x = 2 gives 20 + 1 * 20 / 2 = 30. Two equal keys form a step: an x below the second
    // was already below the first, so their zero width is never a divisor.
    if (x < key(j)) {
      return value(j - 1) + (x - key(j - 1)) * (value(j) - value(j - 1)) / (key(j) - key(j - 1));
    }
  }
  return value(n);
}

// K0, then n segments [end key, c0, c1, c2, c3], then F. Below K0 the first segment's
// c1, as stored curves expect.
float ScalarOpCubicTable(Cursor& c, const Context& context) {
  const float x = Scalar(c, context);
  // The count is read as signed: 0 or a negative value means no segments, which leaves two words,
  // K0 and F, and the result is F.
  const auto n = static_cast<int32_t>(ReadWord(c));
  const uint32_t* pTable = c;
  const size_t nSegments = n > 0 ? static_cast<size_t>(n) : 0;
  c += 5 * nSegments + 2;
  auto at = [&](size_t i) { return std::bit_cast<float>(pTable[i]); };
  if (nSegments == 0) return at(1);
  const float fFirstKey = at(0);
  // Word 0 is K0 and the first record starts at word 1 with its end key, so word 3 is that
  // record's c1.
  if (x < fFirstKey) return at(3);
  float fStart = fFirstKey;
  for (size_t i = 0; i < nSegments; ++i) {
    const size_t nRecord = 1 + 5 * i;
    const float fEnd = at(nRecord);
    if (fEnd > x) {
      // The polynomial runs in the distance from the segment's start, not in x. With K0 = 2, end
      // key 4 and coefficients 1, 0, 3, 0, x = 3 gives t = 1 and a result of 4.
      const float t = x - fStart;
      return at(nRecord + 1) + at(nRecord + 2) * t + at(nRecord + 3) * t * t + at(nRecord + 4) * t * t * t;
    }
    fStart = fEnd;
  }
  // An x at or beyond the last end key lands here and gets F, the word after the last record.
  return at(1 + 5 * nSegments);
}

float ScalarOpContextRatio3(Cursor& c, const Context& context) {
  float f[3];
  for (float& v : f) v = ContextFloat(context, ReadWord(c));
  // The two-over-one form; the longer ones put three fields over two and four over three. A zero
  // in any divisor field makes the whole result 0: fields 2, 3, 4, 6, 2 give 24 / 12 = 2, but 2,
  // 3, 4, 0, 2 give 0.
  return Quotient(f[0] * f[1], f[2]);
}

float ScalarOpContextRatio5(Cursor& c, const Context& context) {
  float f[5];
  for (float& v : f) v = ContextFloat(context, ReadWord(c));
  return Quotient(f[0] * f[1] * f[2], f[3] * f[4]);
}

float ScalarOpContextRatio7(Cursor& c, const Context& context) {
  float f[7];
  for (float& v : f) v = ContextFloat(context, ReadWord(c));
  return Quotient(f[0] * f[1] * f[2] * f[3], f[4] * f[5] * f[6]);
}

float ScalarOpMax(Cursor& c, const Context& context) {
  const float a = Scalar(c, context);
  const float b = Scalar(c, context);
  // The second operand wins only when strictly greater, so a NaN second operand leaves the first
  // as the result. The other maximum and minimum forms compare in the same way.
  return b > a ? b : a;
}

float ScalarOpMaxImmediate(Cursor& c, const Context& context) {
  const float x = Scalar(c, context);
  const float f = ReadImmediate(c);
  return f > x ? f : x;
}

float ScalarOpMin(Cursor& c, const Context& context) {
  const float a = Scalar(c, context);
  const float b = Scalar(c, context);
  return b < a ? b : a;
}

float ScalarOpMinImmediate(Cursor& c, const Context& context) {
  const float x = Scalar(c, context);
  const float f = ReadImmediate(c);
  return f < x ? f : x;
}

float ScalarOpLength(Cursor& c, const Context& context) {
  float afBuffer[4];
  // Use the returned address, not the buffer: a vector operator yields the address of its result,
  // which need not be the buffer passed in.
  const float* v = Vector(c, context, afBuffer);
  return std::sqrt(ScalarDot3(v, v));
}

float ScalarOpLengthSquared(Cursor& c, const Context& context) {
  float afBuffer[4];
  const float* v = Vector(c, context, afBuffer);
  return ScalarDot3(v, v);
}

float ScalarOpDot(Cursor& c, const Context& context) {
  // Two buffers are needed because the first result may lie in its buffer while the second operand
  // is evaluated.
  float afA[4], afB[4];
  const float* a = Vector(c, context, afA);
  const float* b = Vector(c, context, afB);
  return ScalarDot3(a, b);
}

float ScalarDistanceSquared(Cursor& c, const Context& context) {
  float afA[4], afB[4];
  const float* a = Vector(c, context, afA);
  const float* b = Vector(c, context, afB);
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return ScalarDot3(d, d);
}

float ScalarOpDistance(Cursor& c, const Context& context) { return std::sqrt(ScalarDistanceSquared(c, context)); }
float ScalarOpDistanceSquared(Cursor& c, const Context& context) { return ScalarDistanceSquared(c, context); }

float ScalarOpStore(Cursor& c, const Context& context) {
  // The store must come first, so that the expression after it can read the register just filled.
  // The stored value itself is not part of the result.
  Store(c, context);
  return Scalar(c, context);
}

float ScalarOpSelfRedirect(Cursor& c, const Context& context) {
  // The new block applies to this one operand only. The caller's context is const and stays in
  // force for what follows in the stream.
  const Context block = SelfRedirect(context, ReadWord(c));
  return Scalar(c, block);
}

// The sum of 0.5^k (b sin(2^k a x) + c cos(2^k a x)), the doubled angles' sine and
// cosine from the previous term's.
float ScalarOpHarmonic(Cursor& c, const Context& context) {
  const float x = Scalar(c, context);
  const float a = ReadImmediate(c);
  // The term count lies between the immediates a and b, so these reads must keep this order. A
  // count of 0 gives a sum of 0.
  const uint32_t n = std::min(ReadWord(c), kHarmonicMaxTerms);
  const float b = ReadImmediate(c);
  const float k = ReadImmediate(c);
  float s, co;
  SinCos(a * x, &s, &co);
  float fSum = 0.0f;
  float fWeight = 1.0f;
  for (uint32_t i = 0; i < n; ++i) {
    fSum += fWeight * (b * s + k * co);
    // The doubled sine needs the old cosine, so it is computed before co is overwritten. With a x
    // = pi/6, b = 1 and c = 0, two terms give 0.5 + 0.5 * 0.866 = 0.933.
    const float s2 = 2.0f * s * co;
    co = 2.0f * co * co - 1.0f;
    s = s2;
    fWeight *= 0.5f;
  }
  return fSum;
}

float ScalarOpRedirect(Cursor& c, const Context& context) {
  const Context block = AbsoluteRedirect(context, ReadWord(c));
  return Scalar(c, block);
}

}  // namespace

// Indexed by opcode, so the order must match EEffectScalarOp entry for entry. The operators share
// one signature, so the compiler accepts two swapped entries, and a missing one would leave a null
// pointer at the end.
const EffectScalarOperator kScalarOperators[kEffectScalarOpCount] = {
    ScalarOpImmediate,     ScalarOpContext,       ScalarOpRandom,         ScalarOpNoise,         ScalarOpSignedNoise,     ScalarOpLet,
    ScalarOpLetMany,       ScalarOpNegate,        ScalarOpWrap,           ScalarOpWrapImmediate, ScalarOpAdd,             ScalarOpAddImmediate,
    ScalarOpSubtract,      ScalarOpMultiply,      ScalarOpMultiplyImmediate, ScalarOpDivide,     ScalarOpSum,             ScalarOpProduct,
    ScalarOpSquare,        ScalarOpCube,          ScalarOpPolynomial,     ScalarOpSqrt,          ScalarOpSin,             ScalarOpCos,
    ScalarOpTan,           ScalarOpExp,           ScalarOpLog,            ScalarOpIfNotNegative, ScalarOpSwitch,          ScalarOpSwitchEvaluated,
    ScalarOpLinearTable,   ScalarOpCubicTable,    ScalarOpContextRatio3,  ScalarOpContextRatio5, ScalarOpContextRatio7,   ScalarOpMax,
    ScalarOpMaxImmediate,  ScalarOpMin,           ScalarOpMinImmediate,   ScalarOpLength,        ScalarOpLengthSquared,   ScalarOpDot,
    ScalarOpDistance,      ScalarOpDistanceSquared, ScalarOpStore,        ScalarOpSelfRedirect,  ScalarOpHarmonic,        ScalarOpRedirect,
};

}  // namespace zeb2::expression_detail
