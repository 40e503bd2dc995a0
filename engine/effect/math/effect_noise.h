// Lattice noise of the effect engine: value noise in one dimension, vector noise in
// one to four, a difference noise on a four-dimensional lattice, and their octave sums.
// Every lattice function first multiplies its coordinates by 16; lattice points hash
// through the fixed permutation (effect_random.h) with "& 255" and look up the scalar
// table V or the vector table G, which the caller fills first (EffectInitScalarTable,
// EffectInitVectorTable).
//
// A lattice coordinate that is not finite, or whose magnitude times 16 reaches 2^30,
// gives 0 (a zero vector) for the term it is in. Octave counts above 16 count 16: the
// later terms are below float precision.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/effect/math/effect_random.h"
#include "engine/system/math_helpers.h"

namespace zeb2 {

constexpr uint32_t kEffectMaxOctaves = 16;

// 1-D value noise in [0, 1]: V at the two lattice points around 16 x, blended by the
// smooth step s = f^2 (3 - 2 f). At a lattice point (x a multiple of 1/16) it is
// exactly V[P[i & 255]].
float EffectValueNoise1(float fX);
// Sum over k < octaves of EffectValueNoise1(x 2^k) 0.5^k; 0 for 0 octaves.
float EffectValueNoiseSum1(float fX, uint32_t dwOctaves);
// Sum over k < octaves of (2 EffectValueNoise1(x 2^k) - 1) 0.5^k.
float EffectSignedNoiseSum1(float fX, uint32_t dwOctaves);

// 1-D vector noise: G at the lattice points floor(16 x) + offset and the next,
// blended by the smooth step.
S_VECTOR4* EffectVectorNoise1(S_VECTOR4* pOut, float fX, int32_t nOffset);
// EffectVectorNoise1(x) plus, for k = 1 .. octaves - 1, EffectVectorNoise1(x 2^k)
// 0.5^k; 0 or 1 octave gives the first term only. Inline: a noise force runs it for
// every particle.
inline S_VECTOR4* EffectVectorNoiseSum1(S_VECTOR4* pOut, float fX, uint32_t dwOctaves, int32_t nOffset);

// n-dimensional vector noise (n = 1 to 4, the first n coordinates of p): G at the 2^n
// lattice corners, the corner's hash h = c0, then h = P[h & 255] + c_d for each further
// coordinate, blended multilinearly. Another n gives a zero vector.
S_VECTOR4* EffectVectorNoiseN(S_VECTOR4* pOut, const S_VECTOR4* pP, uint32_t dwDimensions);
// EffectVectorNoiseN(p) amplitude plus, for k = 1 .. octaves - 1,
// EffectVectorNoiseN(p 2^k) amplitude 0.5^k.
S_VECTOR4* EffectVectorNoiseSumN(S_VECTOR4* pOut, const S_VECTOR4* pP, float fAmplitude, uint32_t dwOctaves,
                                 uint32_t dwDimensions);

// x, y, z from differences of V along each axis on the 4-D lattice, blended linearly
// along w; out.w = 0.
S_VECTOR4* EffectDifferenceNoise4(S_VECTOR4* pOut, const S_VECTOR4* pP);
// The octave sum of EffectDifferenceNoise4, as EffectVectorNoiseSumN.
S_VECTOR4* EffectDifferenceNoiseSum4(S_VECTOR4* pOut, const S_VECTOR4* pP, float fAmplitude, uint32_t dwOctaves);

namespace effect_noise_detail {

constexpr float kLatticeScale = 16.0f;
constexpr float kLatticeLimit = 1073741824.0f;  // 2^30

// One lattice coordinate: the cell index and the fraction inside it. False for a
// coordinate that is not finite or too large for the index.
inline bool Lattice(float fX, uint32_t* puCell, float* pfFraction) {
  const float u = fX * kLatticeScale;
  if (!(std::fabs(u) < kLatticeLimit)) return false;
  // floor(u) through the integer conversion (cheaper than the library's general form):
  // below 2^30 the cell fits and converts back to float exactly.
  int32_t nCell = static_cast<int32_t>(u);
  if (u < static_cast<float>(nCell)) --nCell;
  *puCell = static_cast<uint32_t>(nCell);
  // "+ 0" keeps the fraction of -0 at +0, as u - floor(u) gives it.
  *pfFraction = (u - static_cast<float>(nCell)) + 0.0f;
  return true;
}

inline uint32_t P(uint32_t h) { return kEffectPermutation[h & 255u]; }

inline float Smooth(float f) { return f * f * (3.0f - 2.0f * f); }

inline uint32_t ClampOctaves(uint32_t dwOctaves) { return dwOctaves < kEffectMaxOctaves ? dwOctaves : kEffectMaxOctaves; }

inline void Blend(S_VECTOR4* pOut, const S_VECTOR4& a, float fA, const S_VECTOR4& b, float fB) {
  pOut->x = a.x * fA + b.x * fB;
  pOut->y = a.y * fA + b.y * fB;
  pOut->z = a.z * fA + b.z * fB;
  pOut->w = a.w * fA + b.w * fB;
}

inline void AddScaled(S_VECTOR4* pSum, const S_VECTOR4& v, float fScale) {
  pSum->x += v.x * fScale;
  pSum->y += v.y * fScale;
  pSum->z += v.z * fScale;
  pSum->w += v.w * fScale;
}

inline S_VECTOR4 Scaled(const S_VECTOR4& p, float fScale) { return {p.x * fScale, p.y * fScale, p.z * fScale, p.w * fScale}; }

// The octave sums of the vector noises: term 0 always, then k = 1 .. octaves - 1.
template <typename F>
[[gnu::always_inline]] inline S_VECTOR4* OctaveSum(S_VECTOR4* pOut, const S_VECTOR4* pP, float fAmplitude, uint32_t dwOctaves,
                                                   F noise) {
  S_VECTOR4 sum;
  noise(&sum, *pP);
  sum = Scaled(sum, fAmplitude);
  const uint32_t dwCount = ClampOctaves(dwOctaves);
  float fFrequency = 1.0f;
  float fWeight = fAmplitude;
  for (uint32_t k = 1; k < dwCount; ++k) {
    fFrequency *= 2.0f;
    fWeight *= 0.5f;
    S_VECTOR4 term;
    noise(&term, Scaled(*pP, fFrequency));
    AddScaled(&sum, term, fWeight);
  }
  *pOut = sum;
  return pOut;
}

[[gnu::always_inline]] inline S_VECTOR4 VectorNoise1(const S_VECTOR4* pG, float fX, int32_t nOffset) {
  uint32_t i = 0;
  float f = 0.0f;
  if (!Lattice(fX, &i, &f)) return {0.0f, 0.0f, 0.0f, 0.0f};
  i += static_cast<uint32_t>(nOffset);
  const float s = Smooth(f);
  S_VECTOR4 out;
  Blend(&out, pG[P(i)], 1.0f - s, pG[P(i + 1)], s);
  return out;
}

}  // namespace effect_noise_detail

inline S_VECTOR4* EffectVectorNoiseSum1(S_VECTOR4* pOut, float fX, uint32_t dwOctaves, int32_t nOffset) {
  namespace nd = effect_noise_detail;
  const S_VECTOR4 p{fX, 0.0f, 0.0f, 0.0f};
  const S_VECTOR4* pG = EffectGetVectorTable();
  return nd::OctaveSum(pOut, &p, 1.0f, dwOctaves,
                       [pG, nOffset](S_VECTOR4* pTerm, const S_VECTOR4& q) { *pTerm = nd::VectorNoise1(pG, q.x, nOffset); });
}

}  // namespace zeb2
