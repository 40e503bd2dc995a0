// Value-returning shorthands over the math helpers, for code that chains many small
// vector and matrix steps (the cloth solvers, the shadow mappers, the view volumes).
// The vector forms work in single precision, term by term, so a solver step gives the
// same floats wherever it is written with them.
#pragma once

#include <cmath>
#include <cstddef>
#include <numbers>

#include "engine/system/math_helpers.h"

namespace zeb2 {

// π in single precision, and its double and half (exact, as scaling by 2 is).
inline constexpr float kPi = std::numbers::pi_v<float>;
inline constexpr float kTwoPi = 2.0f * kPi;
inline constexpr float kHalfPi = 0.5f * kPi;

inline constexpr S_MATRIX44 kIdentity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

// The first size at or above n that is a multiple of 16 (block layouts).
inline size_t Align16(size_t n) { return (n + 15) & ~size_t{15}; }

// --- vectors ------------------------------------------------------------------------------

inline S_VECTOR4 Add(const S_VECTOR4& a, const S_VECTOR4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
inline S_VECTOR4 Sub(const S_VECTOR4& a, const S_VECTOR4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
inline S_VECTOR4 Scale(const S_VECTOR4& a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
inline float Dot3(const S_VECTOR4& a, const S_VECTOR4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// a × b of the x, y, z parts; w = 0.
inline S_VECTOR4 Cross3(const S_VECTOR4& a, const S_VECTOR4& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}
inline float Length3(const S_VECTOR4& a) { return std::sqrt(Dot3(a, a)); }
// x, y, z with w = 0.
inline S_VECTOR4 Direction(const S_VECTOR4& a) { return {a.x, a.y, a.z, 0.0f}; }

// --- matrices -----------------------------------------------------------------------------

// first followed by then (a row vector goes through first, then through then).
inline S_MATRIX44 Then(const S_MATRIX44& first, const S_MATRIX44& then) {
  S_MATRIX44 out;
  Matrix44Multiply(&out, &then, &first);
  return out;
}

// The affine inverse, or the identity where the matrix cannot be inverted.
inline S_MATRIX44 InverseOrIdentity(const S_MATRIX44& m) {
  S_MATRIX44 out = kIdentity;
  Matrix44InverseAffine(&out, &m);
  return out;
}

inline S_VECTOR4 Row(const S_MATRIX44& m, int r) {
  return {m.m[r * 4], m.m[r * 4 + 1], m.m[r * 4 + 2], m.m[r * 4 + 3]};
}

}  // namespace zeb2
