// Random numbers of the effect engine: a signed random value, a fixed permutation of
// 0..255, two tables filled once from the random generator (scalars in [0, 1], vectors
// inside the unit sphere), a fast cube root, and a float-to-integer truncation that is
// defined for every float.
//
// Draws are the C runtime's generator (RandInt) of the calling thread, taken under the
// shared effect lock (effect_lock.h).
#pragma once

#include <cstdint>

#include "engine/system/math_helpers.h"

namespace zeb2 {

constexpr uint32_t kEffectTableSize = 256;

// A float in [-1, 1]: (r / 32767 - 0.5) * 2 for one draw r, under the shared lock.
float EffectRandomSigned();
// The fixed permutation of 0..255 that the lattice functions hash with.
extern const uint8_t kEffectPermutation[kEffectTableSize];

// Entry b of the fixed permutation of 0..255.
uint8_t EffectPermute(uint8_t byIndex);
// The real cube root (sign kept, 0 for 0), from a polynomial on the mantissa: within
// about 2e-4 of the exact root relative to it.
float EffectCubeRoot(float fValue);

// Fill the scalar table V (V[k] = r / 32767) and the vector table G once, under the
// shared lock, at the first use by an element that needs them. G[k] has length
// cbrt(r) in a random direction (w = 0); the table's mean is subtracted afterwards, so
// it averages to zero. A table is read only after its fill has returned.
void EffectInitScalarTable();
void EffectInitVectorTable();
// The tables (all zero before their fill).
const float* EffectGetScalarTable();
const S_VECTOR4* EffectGetVectorTable();

// x truncated toward zero; 0 when x is not finite or lies outside the 32-bit range.
int32_t EffectTruncate(float fValue);

}  // namespace zeb2
