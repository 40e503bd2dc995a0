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

#include <cstdint>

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
// 0.5^k; 0 or 1 octave gives the first term only.
S_VECTOR4* EffectVectorNoiseSum1(S_VECTOR4* pOut, float fX, uint32_t dwOctaves, int32_t nOffset);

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

}  // namespace zeb2
