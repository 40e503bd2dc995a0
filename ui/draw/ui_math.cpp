/*
 * Evaluates a cosine ease and multiplies a row-vector matrix by a rotation built from the sines
 * and cosines of three angles.
 */
#include "ui/draw/ui_math.h"

#include <numbers>

float EaseInCos(float t, float a, float b) {
  return a + (b - a) * (1.0f - Cosf(t * std::numbers::pi_v<float> / 2.0f));
}

void ApplyEulerRotation(float fX, float fY, float fZ, S_MATRIX44* pOut, const S_MATRIX44* pIn) {
  float s0, c0, s1, c1, s2, c2;
  SinCos(fX, &s0, &c0);
  SinCos(fY, &s1, &c1);
  SinCos(fZ, &s2, &c2);
  const float r[3][3] = {
      {c1 * c2, c1 * s2, -s1},
      {s0 * s1 * c2 - c0 * s2, s0 * s1 * s2 + c0 * c2, s0 * c1},
      {c0 * s1 * c2 + s0 * s2, c0 * s1 * s2 - s0 * c2, c0 * c1},
  };
  // Copied first, so that the output may be the input.
  const S_MATRIX44 in = *pIn;
  // Each row has its first three elements multiplied by r, so row 3, the translation, is turned
  // about the origin too.
  for (int row = 0; row < 4; ++row) {
    const float* v = &in.m[row * 4];
    for (int col = 0; col < 3; ++col) {
      pOut->m[row * 4 + col] = v[0] * r[0][col] + v[1] * r[1][col] + v[2] * r[2][col];
    }
    pOut->m[row * 4 + 3] = v[3];
  }
}
