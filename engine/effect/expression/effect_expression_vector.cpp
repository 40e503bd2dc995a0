// The 40 vector operators. An operator that computes a value evaluates its first vector
// operand with its own output buffer and every further vector or matrix operand with a
// private buffer; it reads its operands through the addresses they return, after all of
// them are evaluated, and only then writes its buffer, so an operand result lying in
// that buffer gives the same value.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "engine/effect/expression/effect_expression_detail.h"
#include "engine/system/debug_print.h"

namespace zeb2::expression_detail {

namespace {

// Evaluates vector expressions straight from a stream of words. An operator reads its operands by
// moving the shared cursor c, so the order of the reads is the encoding: swapping two of them
// would misread everything after. The result is the address of four floats, either in the caller's
// buffer or in storage elsewhere, such as the registers or a constant's data, so a caller must
// read through the returned pointer and not assume its buffer was filled. kVectorOperators ties
// the operators to their opcodes by position.
float VectorDot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// pOut must not overlap a or b, since pOut[0] is written before a[0] and b[0] are read for the
// next component.
void VectorCross3(float* pOut, const float* a, const float* b) {
  pOut[0] = a[1] * b[2] - a[2] * b[1];
  pOut[1] = a[2] * b[0] - a[0] * b[2];
  pOut[2] = a[0] * b[1] - a[1] * b[0];
}

// a rotated about k by the angle of (c, s): a c + (k x a) s + k (k . a)(1 - c), w kept.
void RotateAboutAxis(float* pOut, const float* a, const float* k, float c, float s) {
  float kxa[3];
  VectorCross3(kxa, k, a);
  // The part of a along k does not turn, which holds only for a k of unit length. A quarter turn
  // (c 0, s 1) of (1, 0, 0) about (0, 0, 1) gives (0, 1, 0).
  const float fAlong = VectorDot3(k, a) * (1.0f - c);
  for (int i = 0; i < 3; ++i) pOut[i] = a[i] * c + kxa[i] * s + k[i] * fAlong;
  pOut[3] = a[3];
}

// Forces the result into the caller's buffer, where other operators may return an address
// elsewhere; after it, a later change of a register no longer shows in the value.
const float* VectorOpCopy(Cursor& c, const Context& context, float* pBuffer) {
  const float* p = Vector(c, context, pBuffer);
  if (p != pBuffer) std::memmove(pBuffer, p, 4 * sizeof(float));
  return pBuffer;
}

const float* VectorOpConstant(Cursor& c, const Context&, float*) {
  const uint32_t* pWord = c;
  // The link is a signed byte offset counted from the link word itself, not from the word after
  // it: 8 means the constant starts two words further on, and a negative link reaches back.
  const auto nLink = static_cast<int32_t>(ReadWord(c));
  return reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(pWord) + nLink);
}

const float* VectorOpContext(Cursor& c, const Context& context, float*) { return ContextVector(context, ReadWord(c)); }

// A zero vector has no direction: it gives zeros (w kept) rather than a division by 0.
const float* VectorOpNormalise(Cursor& c, const Context& context, float* pBuffer) {
  float v[4];
  // Copied because the operand may lie in pBuffer, which the loop overwrites. (3, 0, 4, 1) has
  // length 5 and gives (0.6, 0, 0.8, 1).
  Load4(v, Vector(c, context, pBuffer));
  const float fLength = std::sqrt(VectorDot3(v, v));
  for (int i = 0; i < 3; ++i) pBuffer[i] = fLength > 0.0f ? v[i] / fLength : 0.0f;
  pBuffer[3] = v[3];
  return pBuffer;
}

// All four components are added, w included, so a point (w 1) plus a direction (w 0) stays a
// point. Reading a from pBuffer is fine because each component is read before it is written.
const float* VectorOpAdd(Cursor& c, const Context& context, float* pBuffer) {
  float afB[4];
  const float* a = Vector(c, context, pBuffer);
  const float* b = Vector(c, context, afB);
  for (int i = 0; i < 4; ++i) pBuffer[i] = a[i] + b[i];
  return pBuffer;
}

// w is subtracted too: the difference of two points with w 1 has w 0.
const float* VectorOpSubtract(Cursor& c, const Context& context, float* pBuffer) {
  float afB[4];
  const float* a = Vector(c, context, pBuffer);
  const float* b = Vector(c, context, afB);
  for (int i = 0; i < 4; ++i) pBuffer[i] = a[i] - b[i];
  return pBuffer;
}

// The terms of opcodes 6 and 7: vector, weight; 0 counts as 1.
template <bool kEvaluatedWeights>
const float* WeightedSum(Cursor& c, const Context& context, float* pBuffer) {
  const uint32_t n = std::max(ReadWord(c), 1u);
  // The sum is gathered apart from pBuffer, which the first term uses as its working space.
  float afSum[4] = {};
  float afTerm[4];
  for (uint32_t i = 0; i < n; ++i) {
    const float* v = Vector(c, context, i == 0 ? pBuffer : afTerm);
    float afV[4];
    // The term is copied before its weight is read, so evaluating the weight cannot change it.
    Load4(afV, v);
    const float w = kEvaluatedWeights ? Scalar(c, context) : ReadImmediate(c);
    // Weights are not normalised and apply to w as well: 0.25 and 0.75 on two points keep w at 1,
    // while 1 and 1 make it 2.
    for (int j = 0; j < 4; ++j) afSum[j] += w * afV[j];
  }
  Load4(pBuffer, afSum);
  return pBuffer;
}

const float* VectorOpWeightedSum(Cursor& c, const Context& context, float* pBuffer) {
  return WeightedSum<false>(c, context, pBuffer);
}

const float* VectorOpScaledSum(Cursor& c, const Context& context, float* pBuffer) {
  return WeightedSum<true>(c, context, pBuffer);
}

// Scales w along with x, y and z, unlike the rotations and projections, which keep the w of their
// first operand.
const float* VectorOpScale(Cursor& c, const Context& context, float* pBuffer) {
  const float* v = Vector(c, context, pBuffer);
  const float f = Scalar(c, context);
  for (int i = 0; i < 4; ++i) pBuffer[i] = v[i] * f;
  return pBuffer;
}

const float* VectorOpScaleImmediate(Cursor& c, const Context& context, float* pBuffer) {
  const float* v = Vector(c, context, pBuffer);
  const float f = ReadImmediate(c);
  for (int i = 0; i < 4; ++i) pBuffer[i] = v[i] * f;
  return pBuffer;
}

const float* VectorOpCross(Cursor& c, const Context& context, float* pBuffer) {
  float afB[4], a[4], b[4];
  // Both operands are copied because VectorCross3 cannot write over its inputs.
  Load4(a, Vector(c, context, pBuffer));
  Load4(b, Vector(c, context, afB));
  VectorCross3(pBuffer, a, b);
  pBuffer[3] = 0.0f;
  return pBuffer;
}

const float* VectorOpTransform(Cursor& c, const Context& context, float* pBuffer) {
  float afM[16], v[4], m[16];
  const float* pV = Vector(c, context, pBuffer);
  const float* pM = Matrix(c, context, afM);
  Load4(v, pV);
  Load16(m, pM);
  // Row vector times matrix, so elements 12 to 14 are the translation and count in proportion to
  // w: a direction with w 0 is not moved. The copies above are needed because every output
  // component reads all of v.
  for (int j = 0; j < 4; ++j) pBuffer[j] = v[0] * m[j] + v[1] * m[4 + j] + v[2] * m[8 + j] + v[3] * m[12 + j];
  return pBuffer;
}

const float* VectorOpProject(Cursor& c, const Context& context, float* pBuffer) {
  float afK[4], a[4], k[4];
  Load4(a, Vector(c, context, pBuffer));
  Load4(k, Vector(c, context, afK));
  // k must have unit length, as nothing divides by its square: with length 2 the result comes out
  // four times too long. For a (3, 4, 0) and k (1, 0, 0) it is (3, 0, 0).
  const float d = VectorDot3(a, k);
  for (int i = 0; i < 3; ++i) pBuffer[i] = k[i] * d;
  pBuffer[3] = a[3];
  return pBuffer;
}

const float* VectorOpProjectLine(Cursor& c, const Context& context, float* pBuffer) {
  float afK[4], afP[4], a[4], k[4], p[4];
  const float* pA = Vector(c, context, pBuffer);
  const float* pK = Vector(c, context, afK);
  const float* pP = Vector(c, context, afP);
  Load4(a, pA);
  Load4(k, pK);
  Load4(p, pP);
  const float d[3] = {a[0] - p[0], a[1] - p[1], a[2] - p[2]};
  // The distance along the line from its point p, again for a unit k. With a (3, 4, 0), p (1, 1,
  // 0) and k (1, 0, 0), t is 2 and the result (3, 1, 0).
  const float t = VectorDot3(d, k);
  for (int i = 0; i < 3; ++i) pBuffer[i] = p[i] + k[i] * t;
  pBuffer[3] = a[3];
  return pBuffer;
}

const float* VectorOpReject(Cursor& c, const Context& context, float* pBuffer) {
  float afN[4], a[4], n[4];
  Load4(a, Vector(c, context, pBuffer));
  Load4(n, Vector(c, context, afN));
  // Removes the part of a along the unit normal n: (3, 4, 0) with n (0, 1, 0) leaves (3, 0, 0).
  const float t = VectorDot3(a, n);
  for (int i = 0; i < 3; ++i) pBuffer[i] = a[i] - n[i] * t;
  pBuffer[3] = a[3];
  return pBuffer;
}

const float* VectorOpProjectPlane(Cursor& c, const Context& context, float* pBuffer) {
  float afN[4], afP[4], a[4], n[4], p[4];
  const float* pA = Vector(c, context, pBuffer);
  const float* pN = Vector(c, context, afN);
  const float* pP = Vector(c, context, afP);
  Load4(a, pA);
  Load4(n, pN);
  Load4(p, pP);
  const float d[3] = {a[0] - p[0], a[1] - p[1], a[2] - p[2]};
  // The signed height of a above the plane through p, for a unit n. With a (3, 4, 0) and p and n
  // both (0, 1, 0), t is 3 and the result (3, 1, 0).
  const float t = VectorDot3(d, n);
  for (int i = 0; i < 3; ++i) pBuffer[i] = p[i] + d[i] - n[i] * t;
  pBuffer[3] = a[3];
  return pBuffer;
}

const float* VectorOpMultiply(Cursor& c, const Context& context, float* pBuffer) {
  float afB[4];
  const float* a = Vector(c, context, pBuffer);
  const float* b = Vector(c, context, afB);
  for (int i = 0; i < 4; ++i) pBuffer[i] = a[i] * b[i];
  return pBuffer;
}

const float* VectorOpRotate(Cursor& c, const Context& context, float* pBuffer) {
  float afK[4], a[4], k[4], co, s;
  const float* pA = Vector(c, context, pBuffer);
  const float* pK = Vector(c, context, afK);
  // The angle pair follows both vectors in the stream, so it can be read only after they are
  // evaluated.
  AnglePair(c, context, &co, &s);
  Load4(a, pA);
  Load4(k, pK);
  RotateAboutAxis(pBuffer, a, k, co, s);
  return pBuffer;
}

const float* VectorOpRotateAbout(Cursor& c, const Context& context, float* pBuffer) {
  float afK[4], afP[4], a[4], k[4], p[4], co, s;
  const float* pA = Vector(c, context, pBuffer);
  const float* pK = Vector(c, context, afK);
  const float* pP = Vector(c, context, afP);
  AnglePair(c, context, &co, &s);
  Load4(a, pA);
  Load4(k, pK);
  Load4(p, pP);
  // Only x, y and z are taken relative to p; w passes through the rotation and is left out when p
  // is added back. Turning (2, 0, 0) a quarter about z through (1, 0, 0) gives (1, 1, 0).
  const float d[4] = {a[0] - p[0], a[1] - p[1], a[2] - p[2], a[3]};
  RotateAboutAxis(pBuffer, d, k, co, s);
  for (int i = 0; i < 3; ++i) pBuffer[i] += p[i];
  return pBuffer;
}

const float* VectorOpCompose(Cursor& c, const Context& context, float* pBuffer) {
  // Separate statements fix the order in which the scalars are read; as arguments of one call they
  // could be evaluated in any order. The w that follows is a plain number, not an expression.
  const float x = Scalar(c, context);
  const float y = Scalar(c, context);
  const float z = Scalar(c, context);
  pBuffer[0] = x;
  pBuffer[1] = y;
  pBuffer[2] = z;
  pBuffer[3] = ReadImmediate(c);
  return pBuffer;
}

const float* VectorOpSpherical(Cursor& c, const Context& context, float* pBuffer) {
  float c1, s1, c2, s2;
  AnglePair(c, context, &c1, &s1);
  AnglePair(c, context, &c2, &s2);
  const float r = Scalar(c, context);
  // The first angle turns about y from +z towards +x, the second tilts away from +y. With r 2, a
  // first angle of 0 and a second of 90 degrees the point is (0, 0, 2).
  pBuffer[0] = r * s2 * s1;
  pBuffer[1] = r * c2;
  pBuffer[2] = r * s2 * c1;
  pBuffer[3] = ReadImmediate(c);
  return pBuffer;
}

const float* VectorOpCylindrical(Cursor& c, const Context& context, float* pBuffer) {
  float co, s;
  AnglePair(c, context, &co, &s);
  // The height comes before the radius in the stream. Cosine 0, sine 1, height 5 and radius 2 give
  // (2, 5, 0).
  const float fHeight = Scalar(c, context);
  const float fRadius = Scalar(c, context);
  pBuffer[0] = fRadius * s;
  pBuffer[1] = fHeight;
  pBuffer[2] = fRadius * co;
  pBuffer[3] = ReadImmediate(c);
  return pBuffer;
}

const float* VectorOpSwitch(Cursor& c, const Context& context, float* pBuffer) {
  const float x = Scalar(c, context);
  // The chosen case runs on its own cursor, so the other cases are not evaluated here; c itself is
  // moved only by Scalar and ChooseCase.
  Cursor pChosen = ChooseCase(c, context, x, false);
  return Vector(pChosen, context, pBuffer);
}

const float* VectorOpSwitchEvaluated(Cursor& c, const Context& context, float* pBuffer) {
  const float x = Scalar(c, context);
  Cursor pChosen = ChooseCase(c, context, x, true);
  return Vector(pChosen, context, pBuffer);
}

template <int kIndex>
const float* VectorOpRegister(Cursor&, const Context&, float*) {
  // Returns the register's own address, not a copy, so the caller sees whatever the register holds
  // when it reads.
  return GetEffectExpressionRegisters()->afVector[kIndex];
}

template <int kMatrix, int kRow>
const float* VectorOpRegisterRow(Cursor&, const Context&, float*) {
  return GetEffectExpressionRegisters()->afMatrix[kMatrix] + 4 * kRow;
}

const float* VectorOpStore(Cursor& c, const Context& context, float* pBuffer) {
  // Comes first, so that whatever it writes is in place when the expression after it, whose value
  // is the result, is evaluated.
  Store(c, context);
  return Vector(c, context, pBuffer);
}

const float* VectorOpSelfRedirect(Cursor& c, const Context& context, float* pBuffer) {
  // The new context covers only the one nested expression; operands the caller reads afterwards
  // use the old one.
  const Context block = SelfRedirect(context, ReadWord(c));
  return Vector(c, block, pBuffer);
}

// One random point of the shape element a reference finds, written into the buffer.
const float* VectorOpShapeSample(Cursor& c, const Context& context, float* pBuffer) {
  // Read before the sampler is looked up, so the cursor moves past the reference even when zeros
  // are returned.
  const S_EFFECT_BLOCK_REFERENCE shape = Reference(c, context);
  const EffectExpressionShapeSampler pSampler = GetShapeSampler();
  if (!pSampler) {
    static std::atomic<bool> s_bSaid{false};
    // The exchange lets a single caller through, so the message appears once even with several
    // threads evaluating.
    if (!s_bSaid.exchange(true)) DebugPrintf("effect expression: no shape sampler; a shape point reads as zeros\n");
  }
  if (pSampler && shape.dwSize > 0 && pSampler(shape.pAddress, shape.dwSize, pBuffer)) {
    return pBuffer;
  }
  // Also clears anything a failed sampler call left in the buffer.
  std::memset(pBuffer, 0, 4 * sizeof(float));
  return pBuffer;
}

const float* VectorOpRedirect(Cursor& c, const Context& context, float* pBuffer) {
  const Context block = AbsoluteRedirect(context, ReadWord(c));
  return Vector(c, block, pBuffer);
}

}  // namespace

// The position is the opcode: 6 is the weighted sum, 24 to 27 are the vector registers and 35 is
// row 3 of matrix 1. Inserting an entry would shift the meaning of later opcodes, and a list that
// is too short would still compile, with null entries at its end.
const EffectVectorOperator kVectorOperators[kEffectVectorOpCount] = {
    VectorOpCopy,           VectorOpConstant,     VectorOpContext,       VectorOpNormalise,
    VectorOpAdd,            VectorOpSubtract,     VectorOpWeightedSum,   VectorOpScaledSum,
    VectorOpScale,          VectorOpScaleImmediate, VectorOpCross,       VectorOpTransform,
    VectorOpProject,        VectorOpProjectLine,  VectorOpReject,        VectorOpProjectPlane,
    VectorOpMultiply,       VectorOpRotate,       VectorOpRotateAbout,   VectorOpCompose,
    VectorOpSpherical,      VectorOpCylindrical,  VectorOpSwitch,        VectorOpSwitchEvaluated,
    VectorOpRegister<0>,    VectorOpRegister<1>,  VectorOpRegister<2>,   VectorOpRegister<3>,
    VectorOpRegisterRow<0, 0>, VectorOpRegisterRow<0, 1>, VectorOpRegisterRow<0, 2>, VectorOpRegisterRow<0, 3>,
    VectorOpRegisterRow<1, 0>, VectorOpRegisterRow<1, 1>, VectorOpRegisterRow<1, 2>, VectorOpRegisterRow<1, 3>,
    VectorOpStore,          VectorOpSelfRedirect, VectorOpShapeSample,   VectorOpRedirect,
};

}  // namespace zeb2::expression_detail
