// Two small math operations of the 2D layer's callers: a cosine ease for animations and
// the rotation of a matrix by three Euler angles. Angles are radians; matrices are for
// row vectors, translation in elements 12 to 14.
#pragma once

#include "engine/system/math_helpers.h"

// a + (b - a) * (1 - cos(t * pi / 2)): leaves a slowly and reaches b at full speed as
// t runs from 0 to 1.
float EaseInCos(float t, float a, float b);

// *pOut = *pIn * R, R the rotation about X by fX, then about Y by fY, then about Z by fZ
// (R = Rx * Ry * Rz). The fourth column of the input is kept. pOut may be pIn.
void ApplyEulerRotation(float fX, float fY, float fZ, S_MATRIX44* pOut, const S_MATRIX44* pIn);
