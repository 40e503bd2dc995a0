// Vector, matrix and quaternion helpers shared by the whole program: game logic,
// scene, model, camera and effect code and the shaders' parameter set-up.
//
// Conventions:
// - Angles are radians.
// - A vector is four floats x, y, z, w; a point has w = 1, a direction w = 0.
// - A matrix is sixteen floats stored row after row (element r * 4 + c is row r,
//   column c). Vectors are row vectors multiplied from the left (v' = v * M): rows 0
//   to 2 are the images of the x, y and z axes, the translation sits in elements 12
//   to 14 and element 15 is 1 for an affine matrix.
// - Matrix44Multiply(out, A, B) stores B * A: a row vector is transformed by B first
//   and then by A, so a parent transform is passed as A and a child's local one as B.
// - A quaternion is x, y, z, w with w the scalar part; products are Hamilton products.
// - Storage is single precision; inside one helper products and sums are formed in
//   double precision and rounded to single precision when stored.
// - Sine and cosine come from the program's own polynomials (SinCos), so that every
//   caller gets the same values on every machine.
//
// Unless a helper says otherwise its output may be one of its inputs.
#pragma once

// Plain records, usable inside file and save images and in arrays.
struct S_VECTOR4 {
  float x, y, z, w;
};

struct S_QUATERNION {
  float x, y, z, w;
};

struct S_MATRIX44 {
  float m[16];
};

static_assert(sizeof(S_VECTOR4) == 16 && alignof(S_VECTOR4) == 4);
static_assert(sizeof(S_QUATERNION) == 16 && alignof(S_QUATERNION) == 4);
static_assert(sizeof(S_MATRIX44) == 64 && alignof(S_MATRIX44) == 4);

// --- scalars ----------------------------------------------------------------

// Sine and cosine at once. An angle of exactly 0 (either sign) gives 0 and 1; a
// non-finite angle gives NaN for both.
void SinCos(float fAngle, float* pfSine, float* pfCosine);
float Sinf(float fAngle);
float Cosf(float fAngle);
// Two-argument arc tangent of y / x with its quadrant.
float Atan2f(float fY, float fX);
float Sqrtf(float fValue);
// 1 / sqrt(x); x must be positive.
float InverseSqrt(float fValue);

// --- vectors ----------------------------------------------------------------

// x, y and z only; formed as y*y' + x*x' + z*z'.
float Vec3Dot(const S_VECTOR4* pA, const S_VECTOR4* pB);
// out.xyz = a x b, out.w = 0.
S_VECTOR4* Vec3Cross(S_VECTOR4* pOut, const S_VECTOR4* pA, const S_VECTOR4* pB);
// Euclidean distance of the x, y, z parts.
float Vec3Distance(const S_VECTOR4* pP, const S_VECTOR4* pQ);

// out = v * s, all four components.
S_VECTOR4* Vec4Scale(S_VECTOR4* pOut, const S_VECTOR4* pV, float fScale);
// out.xyz = v.xyz * s, out.w = v.w.
S_VECTOR4* Vec4Scale3(S_VECTOR4* pOut, const S_VECTOR4* pV, float fScale);
// out = base + direction * s, all four components.
S_VECTOR4* Vec4ScaleAdd(S_VECTOR4* pOut, const S_VECTOR4* pBase, const S_VECTOR4* pDirection,
                        float fScale);
// out = a - b * s, all four components.
S_VECTOR4* Vec4SubtractScaled(S_VECTOR4* pOut, const S_VECTOR4* pA, const S_VECTOR4* pB,
                              float fScale);
// out = v * (1 / s), all four components; s = 0 is not guarded.
S_VECTOR4* Vec4DivideScalar(S_VECTOR4* pOut, const S_VECTOR4* pV, float fDivisor);
// Component-wise minimum and maximum (a component compared with NaN gives b's).
S_VECTOR4* Vec4Min(S_VECTOR4* pOut, const S_VECTOR4* pA, const S_VECTOR4* pB);
S_VECTOR4* Vec4Max(S_VECTOR4* pOut, const S_VECTOR4* pA, const S_VECTOR4* pB);
// Each component c: c >= high gives high, else c <= low gives low, else c.
S_VECTOR4* ClampVec4Components(S_VECTOR4* pOut, const S_VECTOR4* pIn, float fLow, float fHigh);

// out.xyz = v.xyz / |v.xyz|, out.w = v.w. A zero vector gives non-finite components.
S_VECTOR4* Vec4NormalizeXYZ(S_VECTOR4* pOut, const S_VECTOR4* pV);
// In place: (0, 0, 0, 0) when x^2 + y^2 + z^2 < 0.0001, else all four components
// divided by the length of x, y, z.
S_VECTOR4* NormaliseOrZero(S_VECTOR4* pV);

// Rotations of a vector about the x axis (y' = y cos - z sin, z' = y sin + z cos) and
// about the y axis (x' = x cos + z sin, z' = z cos - x sin); the other components copied.
S_VECTOR4* Vec4RotateX(S_VECTOR4* pOut, const S_VECTOR4* pV, float fAngle);
S_VECTOR4* Vec4RotateY(S_VECTOR4* pOut, const S_VECTOR4* pV, float fAngle);

// True when all four components compare equal (a NaN makes them unequal).
bool Vec4Equal(const S_VECTOR4* pA, const S_VECTOR4* pB);
bool Vec4NotEqual(const S_VECTOR4* pA, const S_VECTOR4* pB);

// out = v * M with all four components. Inline: the effect particles transform points
// through it several times each per frame.
inline S_VECTOR4* Vec4Transform(S_VECTOR4* pOut, const S_MATRIX44* pM, const S_VECTOR4* pV) {
  const S_VECTOR4 v = *pV;
  const float* m = pM->m;
  double r[4];
  for (int c = 0; c < 4; ++c) {
    r[c] = double(v.x) * m[c] + double(v.y) * m[4 + c] + double(v.z) * m[8 + c] + double(v.w) * m[12 + c];
  }
  pOut->x = static_cast<float>(r[0]);
  pOut->y = static_cast<float>(r[1]);
  pOut->z = static_cast<float>(r[2]);
  pOut->w = static_cast<float>(r[3]);
  return pOut;
}
// out.xyz = v.xyz * the 3x3 part of M, out.w = v.w.
S_VECTOR4* Vec4TransformNormal(S_VECTOR4* pOut, const S_MATRIX44* pM, const S_VECTOR4* pV);

// --- matrices ---------------------------------------------------------------

// out = B * A (B acts first).
S_MATRIX44* Matrix44Multiply(S_MATRIX44* pOut, const S_MATRIX44* pA, const S_MATRIX44* pB);
// The product of the 3x3 parts only, in the order of Matrix44Multiply; no translation.
S_MATRIX44* Matrix44MultiplyAffine(S_MATRIX44* pOut, const S_MATRIX44* pA, const S_MATRIX44* pB);

// General inverse by cofactors. A singular matrix gives non-finite elements.
S_MATRIX44* Matrix44Inverse(S_MATRIX44* pOut, const S_MATRIX44* pM);
// Inverse of an affine matrix. When the determinant d of the 3x3 part satisfies
// -1.1920929e-5 <= d < 1.1920929e-5 nothing is written.
S_MATRIX44* Matrix44InverseAffine(S_MATRIX44* pOut, const S_MATRIX44* pM);
// Inverse of a rotation plus translation: transposed 3x3 part, translation -t * R^T.
S_MATRIX44* Matrix44InverseRigid(S_MATRIX44* pOut, const S_MATRIX44* pM);
// Inverse of the 3x3 part with row 3 and column 3 of the identity. When the
// determinant lies strictly between -1.1920929e-5 and 1.1920929e-5 nothing is written.
S_MATRIX44* Matrix33Inverse(S_MATRIX44* pOut, const S_MATRIX44* pM);

S_MATRIX44* Matrix44Transpose(S_MATRIX44* pOut, const S_MATRIX44* pM);
// The transpose of M's 3x3 part with no translation and element 15 = 1: the inverse
// of a pure rotation.
S_MATRIX44* Matrix44TransposeRotation(S_MATRIX44* pOut, const S_MATRIX44* pM);
// True when all sixteen floats compare equal.
bool Matrix44Equal(const S_MATRIX44* pA, const S_MATRIX44* pB);

// out = M followed by the translation by v: out[r][c] = M[r][c] + v[c] * M[r][3]
// for c = 0 to 2, column 3 copied.
S_MATRIX44* Matrix44Translate(S_MATRIX44* pOut, const S_MATRIX44* pM, const S_VECTOR4* pV);
// The identity with row 3 = (v.x, v.y, v.z, 1).
S_MATRIX44* Matrix44SetTranslation(S_MATRIX44* pOut, const S_VECTOR4* pV);
// Columns 0, 1, 2 of M multiplied by s.x, s.y, s.z; column 3 copied.
S_MATRIX44* Matrix44ScaleColumns(S_MATRIX44* pOut, const S_MATRIX44* pM, const S_VECTOR4* pS);

// Axis rotations for row vectors, c and s the cosine and sine of the angle:
//   Rx = (1, 0, 0), (0, c, s), (0, -s, c)
//   Ry = (c, 0, -s), (0, 1, 0), (s, 0, c)
//   Rz = (c, s, 0), (-s, c, 0), (0, 0, 1)
// out = M * R (the rotation after M).
S_MATRIX44* Matrix44RotateX(S_MATRIX44* pOut, const S_MATRIX44* pM, float fAngle);
S_MATRIX44* Matrix44RotateY(S_MATRIX44* pOut, const S_MATRIX44* pM, float fAngle);
S_MATRIX44* Matrix44RotateZ(S_MATRIX44* pOut, const S_MATRIX44* pM, float fAngle);
// out = M * Rx(ax) * Ry(ay).
S_MATRIX44* Matrix44RotateXY(S_MATRIX44* pOut, const S_MATRIX44* pM, float fAngleX,
                             float fAngleY);
// In place: M = R * M (the rotation before M). Rows 0 to 2 are turned as 3-vectors;
// the fourth column becomes (0, 0, 0, 1).
S_MATRIX44* Matrix44PreRotateX(S_MATRIX44* pM, float fAngle);
S_MATRIX44* Matrix44PreRotateY(S_MATRIX44* pM, float fAngle);
S_MATRIX44* Matrix44PreRotateZ(S_MATRIX44* pM, float fAngle);
// out = Ry(angle).
S_MATRIX44* Matrix44RotationY(S_MATRIX44* pOut, float fAngle);

// The right-handed rotation about an axis by the angle whose sine and cosine are
// given (the x axis turned by 90 degrees about +z becomes +y). An axis whose squared
// length is not within (0.99998808, 1.0000119) is taken as normalised.
S_MATRIX44* MatrixFromAxisAngle(S_MATRIX44* pOut, const S_VECTOR4* pAxis, float fSine,
                                float fCosine);
// The same rotation from an angle.
S_MATRIX44* Matrix44RotationAxis(S_MATRIX44* pOut, const S_VECTOR4* pAxis, float fAngle);
// In place: M = R * M with R the rotation by -angle about the axis (built from the
// quaternion (-axis * sin(angle / 2), cos(angle / 2)); the axis is not normalised).
S_MATRIX44* MatrixRotateAxis(S_MATRIX44* pM, const S_VECTOR4* pAxis, float fAngle);

// Rx(x) * Ry(y) * Rz(z) from the angles' x, y, z; no translation.
S_MATRIX44* Matrix44FromEulerXYZ(S_MATRIX44* pOut, const S_VECTOR4* pAngles);
// The same rotation with the position's x, y, z as its translation row.
S_MATRIX44* ComposeRotateTranslate(S_MATRIX44* pOut, const S_VECTOR4* pAngles,
                                   const S_VECTOR4* pPosition);
// Scale, then the rotation, then the translation: rows 0 to 2 of the rotation
// multiplied by scale.x, scale.y, scale.z.
S_MATRIX44* ComposeScaleRotateTranslate(S_MATRIX44* pOut, const S_VECTOR4* pScale,
                                        const S_VECTOR4* pAngles, const S_VECTOR4* pPosition);

// Rotation matrix of a unit quaternion for row vectors; no translation.
S_MATRIX44* QuatToMatrix(S_MATRIX44* pOut, const S_QUATERNION* pQ);
// The same with the position's x, y, z as the translation row.
S_MATRIX44* Matrix44FromQuatPosition(S_MATRIX44* pOut, const S_QUATERNION* pQ,
                                     const S_VECTOR4* pPosition);
// The same with rows 0 to 2 multiplied by scale.x, scale.y, scale.z.
S_MATRIX44* Matrix44FromQuatScalePosition(S_MATRIX44* pOut, const S_VECTOR4* pScale,
                                          const S_QUATERNION* pQ, const S_VECTOR4* pPosition);

// --- quaternions ------------------------------------------------------------

// Hamilton product a * b: the rotation b followed by a.
S_QUATERNION* QuatMultiply(S_QUATERNION* pOut, const S_QUATERNION* pA, const S_QUATERNION* pB);
// q / |q|; a zero quaternion is not guarded.
S_QUATERNION* QuatNormalize(S_QUATERNION* pOut, const S_QUATERNION* pQ);
// Spherical interpolation from a (t = 0) to b (t = 1) the shorter way round.
S_QUATERNION* QuatSlerp(S_QUATERNION* pOut, const S_QUATERNION* pA, const S_QUATERNION* pB,
                        float fT);
// Spherical interpolation from a to b through their normalised midpoint, which keeps
// the series accurate for wide angles. It does not take the shorter way round.
S_QUATERNION* QuatSlerpHalfway(S_QUATERNION* pOut, const S_QUATERNION* pA,
                               const S_QUATERNION* pB, float fT);
// The shortest rotation that turns unit direction u into unit direction v (x, y, z);
// for opposite directions a half turn about an axis at right angles to u.
S_QUATERNION* QuatFromTwoVectors(S_QUATERNION* pOut, const S_VECTOR4* pU, const S_VECTOR4* pV);
// qz * qy * qx: the rotation of Matrix44FromEulerXYZ for the angles' x, y, z.
S_QUATERNION* QuatFromAngles(S_QUATERNION* pOut, const S_VECTOR4* pAngles);
// The angles x, y, z that QuatFromAngles turns back into q; out.w = 0.
S_VECTOR4* QuatToAngles(S_VECTOR4* pOut, const S_QUATERNION* pQ);
// Unit quaternion of the rotation part of M.
S_QUATERNION* QuaternionFromMatrix(S_QUATERNION* pOut, const S_MATRIX44* pM);
// q * (v.xyz, 0) * q^-1 for a unit q; out.w = v.w.
S_VECTOR4* QuatRotateVector(S_VECTOR4* pOut, const S_QUATERNION* pQ, const S_VECTOR4* pV);
