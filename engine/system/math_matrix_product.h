// The two forms of the 4x4 product Matrix44Multiply chooses between by the processor:
// pairs of doubles (any x86-64) and, where AVX2 is present, fours. Both give exactly
// the bits of the plain formula; they are named here so tests can hold each to it.
#pragma once

#include "engine/system/math_helpers.h"

S_MATRIX44* Matrix44MultiplyPairs(S_MATRIX44* pOut, const S_MATRIX44* pA, const S_MATRIX44* pB);
// Only where Matrix44MultiplyHasQuads() is true.
S_MATRIX44* Matrix44MultiplyQuads(S_MATRIX44* pOut, const S_MATRIX44* pA, const S_MATRIX44* pB);
bool Matrix44MultiplyHasQuads();
