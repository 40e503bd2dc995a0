// The third operator table: matrix operators 0 to 19 and 30 to 33, the four angle-pair
// operations (entries 20 to 23), the six stores (24 to 29) and the four reference
// operations (30 to 33, which double as matrix operators). Matrices are row-major with
// row vectors; "M1 M2" products let M1 act first. Vector operands of matrix operators
// are evaluated into private buffers; the first matrix operand gets the buffer.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/effect/expression/effect_expression_detail.h"
#include "engine/system/math_helpers.h"

namespace zeb2::expression_detail {

namespace {

// Returns a copy, so the operators below can overwrite pBuffer even when the operand they loaded
// lies in it.
S_MATRIX44 LoadMatrix(const float* p) {
  S_MATRIX44 m;
  std::memcpy(m.m, p, sizeof m.m);
  return m;
}

S_VECTOR4 LoadVector(const float* p) {
  S_VECTOR4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

const float* StoreMatrix(float* pBuffer, const S_MATRIX44& m) {
  std::memcpy(pBuffer, m.m, sizeof m.m);
  return pBuffer;
}

// --- angle pairs --------------------------------------------------------------------------

void AnglePairImmediate(Cursor& c, const Context&, float* pfCosine, float* pfSine) {
  *pfCosine = ReadImmediate(c);
  *pfSine = ReadImmediate(c);
}

void AnglePairAngle(Cursor& c, const Context& context, float* pfCosine, float* pfSine) {
  // SinCos takes the sine's address first, the reverse of this function's own parameter order.
  SinCos(Scalar(c, context), pfSine, pfCosine);
}

// Evaluates A, then B, in stream order. Each has its own buffer, since A's result may still lie in
// afA while B runs.
void AnglePairVectors(Cursor& c, const Context& context, S_VECTOR4* pA, S_VECTOR4* pB) {
  float afA[4], afB[4];
  const float* a = Vector(c, context, afA);
  const float* b = Vector(c, context, afB);
  *pA = LoadVector(a);
  *pB = LoadVector(b);
}

// The argument must lie in [-1, 1], or the root is NaN; both callers clamp first. The root is
// never negative, so the pair describes an angle from 0 to pi without a turning direction.
float SineOf(float fCosine) { return std::sqrt(1.0f - fCosine * fCosine); }

// The angle between A and B. A zero vector has no angle with anything: cosine and sine
// 0. The cosine is kept inside [-1, 1], where rounding could push it out.
void AnglePairBetween(Cursor& c, const Context& context, float* pfCosine, float* pfSine) {
  S_VECTOR4 a, b;
  AnglePairVectors(c, context, &a, &b);
  // The product of the squared lengths needs just one square root. For A = (3, 4, 0) and B = (2,
  // 0, 0) it is 25 * 4 = 100, the dot product is 6, and the pair becomes cosine 0.6 and sine 0.8.
  // The w components play no part.
  const float fLengths = (a.x * a.x + a.y * a.y + a.z * a.z) * (b.x * b.x + b.y * b.y + b.z * b.z);
  // Written as a negation so that a NaN length also ends here, not only zero.
  if (!(fLengths > 0.0f)) {
    *pfCosine = 0.0f;
    *pfSine = 0.0f;
    return;
  }
  const float fCosine = std::clamp((a.x * b.x + a.y * b.y + a.z * b.z) / std::sqrt(fLengths), -1.0f, 1.0f);
  *pfCosine = fCosine;
  *pfSine = SineOf(fCosine);
}

// A and B taken as unit vectors; a dot product outside [-1, 1] is clamped.
void AnglePairUnitBetween(Cursor& c, const Context& context, float* pfCosine, float* pfSine) {
  S_VECTOR4 a, b;
  AnglePairVectors(c, context, &a, &b);
  // Nothing is divided by the lengths: two parallel vectors of length 2 give 4, which is clamped
  // to cosine 1 and sine 0.
  const float fCosine = std::clamp(a.x * b.x + a.y * b.y + a.z * b.z, -1.0f, 1.0f);
  *pfCosine = fCosine;
  *pfSine = SineOf(fCosine);
}

// --- stores ------------------------------------------------------------------------------

template <int kIndex>
void StoreVectorRegister(Cursor& c, const Context& context) {
  Vector(c, context, GetEffectExpressionRegisters()->afVector[kIndex]);
}

template <int kIndex>
void StoreMatrixRegister(Cursor& c, const Context& context) {
  // The register itself is the output buffer and the returned address is dropped, so the register
  // changes only when an operator writes that buffer. MatrixOpCopy around a constant stores it;
  // the bare constant leaves the register as it was. The vector stores follow the same pattern.
  Matrix(c, context, GetEffectExpressionRegisters()->afMatrix[kIndex]);
}

// --- references ----------------------------------------------------------------------------

S_EFFECT_BLOCK_REFERENCE AsReference(const Context& block) {
  // An empty block turns into the same value as NoReference: the address of kZeros, size 0 and no
  // layout.
  return {static_cast<const uint8_t*>(block.pBlock), block.dwSize, block.pLayout};
}

S_EFFECT_BLOCK_REFERENCE NoReference() { return {reinterpret_cast<const uint8_t*>(kZeros), 0, nullptr}; }

S_EFFECT_BLOCK_REFERENCE ReferenceStored(Cursor& c, const Context& context) {
  return AsReference(AbsoluteRedirect(context, ReadWord(c)));
}

S_EFFECT_BLOCK_REFERENCE ReferenceField(Cursor& c, const Context& context) {
  const uint32_t dwOffset = ReadWord(c);
  // An offset equal to the size passes and yields a reference of 0 bytes, which readers treat as
  // nothing found.
  if (dwOffset > context.dwSize) return NoReference();
  const uint8_t* p = static_cast<const uint8_t*>(context.pBlock) + dwOffset;
  if (reinterpret_cast<uintptr_t>(p) % 4 != 0) return NoReference();
  // The size is what remains of the block: offset 384 in a block of 400 leaves 16 bytes, enough
  // for a vector but not for a matrix. The layout is dropped because its offsets count from the
  // block's start, not from this address.
  return {p, context.dwSize - dwOffset, nullptr};
}

S_EFFECT_BLOCK_REFERENCE ReferenceSelfRedirect(Cursor& c, const Context& context) {
  const Context block = SelfRedirect(context, ReadWord(c));
  // The nested operation runs even when the redirect failed and block is empty, because it must
  // still move the cursor past its own words.
  return Reference(c, block);
}

S_EFFECT_BLOCK_REFERENCE ReferenceRedirect(Cursor& c, const Context& context) {
  const Context block = AbsoluteRedirect(context, ReadWord(c));
  // The nested operation may redirect again, so a chain of pointer fields is followed one hop per
  // index word, each hop using the layout the previous one supplied.
  return Reference(c, block);
}

// A reference operation standing as a matrix operator: the sixteen floats it finds.
template <S_EFFECT_BLOCK_REFERENCE (*kReference)(Cursor&, const Context&)>
const float* MatrixOpReference(Cursor& c, const Context& context, float*) {
  const S_EFFECT_BLOCK_REFERENCE found = kReference(c, context);
  // Sixteen floats take 64 bytes. The size test also catches a reference that found nothing, whose
  // size is 0.
  if (found.dwSize < 64 || reinterpret_cast<uintptr_t>(found.pAddress) % 4 != 0) return kZeros;
  return reinterpret_cast<const float*>(found.pAddress);
}

// --- matrix operators ---------------------------------------------------------------------

const float* MatrixOpCopy(Cursor& c, const Context& context, float* pBuffer) {
  const float* p = Matrix(c, context, pBuffer);
  // Makes a value handed on by address a written one. The test skips the copy when M already wrote
  // the buffer, and memmove tolerates a source that overlaps it.
  if (p != pBuffer) std::memmove(pBuffer, p, 16 * sizeof(float));
  return pBuffer;
}

const float* MatrixOpConstant(Cursor& c, const Context&, float*) {
  const uint32_t* pWord = c;
  const auto nLink = static_cast<int32_t>(ReadWord(c));
  // The link is a signed byte distance from the link word itself, hence the address saved before
  // the read: a link of 8 points two words further on. Nothing is checked here, so the stream must
  // have passed validation. The cursor moves past the link word only, not past the floats.
  return reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(pWord) + nLink);
}

const float* MatrixOpContext(Cursor& c, const Context& context, float*) { return ContextMatrix(context, ReadWord(c)); }

const float* MatrixOpIdentity(Cursor&, const Context&, float* pBuffer) {
  static constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::memcpy(pBuffer, kIdentity, sizeof kIdentity);
  return pBuffer;
}

const float* MatrixOpProduct(Cursor& c, const Context& context, float* pBuffer) {
  float afSecond[16];
  const float* p1 = Matrix(c, context, pBuffer);
  // M2 needs its own array because p1 may point into pBuffer. Both results are loaded only after
  // both expressions have run, so an M1 that is a register shows what a store inside M2 put there.
  const float* p2 = Matrix(c, context, afSecond);
  const S_MATRIX44 m1 = LoadMatrix(p1), m2 = LoadMatrix(p2);
  S_MATRIX44 out;
  // M1 acts first and is passed last; exchanging the two would reverse the order of the
  // transforms.
  Matrix44Multiply(&out, &m2, &m1);
  return StoreMatrix(pBuffer, out);
}

const float* MatrixOpScaleColumns(Cursor& c, const Context& context, float* pBuffer) {
  float afV[4], v[4];
  const float* pM = Matrix(c, context, pBuffer);
  const float* pV = Vector(c, context, afV);
  Load4(v, pV);
  // In row-major order i % 4 is the column, so element 13, the y translation, is multiplied by
  // v[1]. The fourth column takes v[3], which must be 1 to leave it unchanged. Working in place is
  // fine when pM is pBuffer, as each element is read before it is written.
  for (int i = 0; i < 16; ++i) pBuffer[i] = pM[i] * v[i % 4];
  return pBuffer;
}

const float* MatrixOpRotate(Cursor& c, const Context& context, float* pBuffer) {
  float afK[4], co, s;
  const float* pM = Matrix(c, context, pBuffer);
  const float* pK = Vector(c, context, afK);
  // The stream order is matrix, axis, angle pair, and these three calls must keep it, since each
  // starts reading where the one before stopped.
  AnglePair(c, context, &co, &s);
  const S_MATRIX44 m = LoadMatrix(pM);
  const S_VECTOR4 k = LoadVector(pK);
  S_MATRIX44 r, out;
  MatrixFromAxisAngle(&r, &k, s, co);
  // As in MatrixOpProduct, the later transform goes first in the call: the rotation acts after M.
  Matrix44Multiply(&out, &r, &m);
  return StoreMatrix(pBuffer, out);
}

const float* MatrixOpTranslate(Cursor& c, const Context& context, float* pBuffer) {
  float afV[4];
  const float* pM = Matrix(c, context, pBuffer);
  const float* pV = Vector(c, context, afV);
  const S_MATRIX44 m = LoadMatrix(pM);
  const S_VECTOR4 v = LoadVector(pV);
  S_MATRIX44 out;
  Matrix44Translate(&out, &m, &v);
  return StoreMatrix(pBuffer, out);
}

const float* MatrixOpScaling(Cursor& c, const Context& context, float* pBuffer) {
  float afV[4];
  const S_VECTOR4 v = LoadVector(Vector(c, context, afV));
  // The vector's w is ignored; the last diagonal element stays 1.
  const float m[16] = {v.x, 0, 0, 0, 0, v.y, 0, 0, 0, 0, v.z, 0, 0, 0, 0, 1};
  std::memcpy(pBuffer, m, sizeof m);
  return pBuffer;
}

const float* MatrixOpRotation(Cursor& c, const Context& context, float* pBuffer) {
  float afK[4], co, s;
  const float* pK = Vector(c, context, afK);
  AnglePair(c, context, &co, &s);
  const S_VECTOR4 k = LoadVector(pK);
  S_MATRIX44 r;
  MatrixFromAxisAngle(&r, &k, s, co);
  return StoreMatrix(pBuffer, r);
}

// The inverse is written over the buffer as it stands after M: a near-singular M leaves
// the buffer as M left it.
const float* MatrixOpInverse(Cursor& c, const Context& context, float* pBuffer) {
  const S_MATRIX44 m = LoadMatrix(Matrix(c, context, pBuffer));
  // Has to follow the evaluation of M, which may write the buffer; out then starts from those
  // contents in case the inversion leaves it untouched.
  S_MATRIX44 out = LoadMatrix(pBuffer);
  Matrix44InverseAffine(&out, &m);
  return StoreMatrix(pBuffer, out);
}

const float* MatrixOpTranspose(Cursor& c, const Context& context, float* pBuffer) {
  const S_MATRIX44 m = LoadMatrix(Matrix(c, context, pBuffer));
  S_MATRIX44 out;
  Matrix44Transpose(&out, &m);
  return StoreMatrix(pBuffer, out);
}

// Each row's vector expression writes its row; the addresses they return are not used.
const float* MatrixOpRows(Cursor& c, const Context& context, float* pBuffer) {
  // Row r starts at float 4 * r, so the fourth expression supplies the translation in floats 12 to
  // 14. Each expression should start with an operator that writes its buffer, or its row keeps the
  // old contents.
  for (int r = 0; r < 4; ++r) Vector(c, context, pBuffer + 4 * r);
  return pBuffer;
}

const float* MatrixOpSwitch(Cursor& c, const Context& context, float* pBuffer) {
  const float x = Scalar(c, context);
  Cursor pChosen = ChooseCase(c, context, x, false);
  // The chosen expression is read through its own cursor, because c already stands behind the
  // whole block. The other cases are skipped without being evaluated.
  return Matrix(pChosen, context, pBuffer);
}

const float* MatrixOpSwitchEvaluated(Cursor& c, const Context& context, float* pBuffer) {
  const float x = Scalar(c, context);
  // Thresholds are scalar expressions here, run against this same context, and only as far as the
  // first match.
  Cursor pChosen = ChooseCase(c, context, x, true);
  return Matrix(pChosen, context, pBuffer);
}

template <int kIndex>
const float* MatrixOpRegister(Cursor&, const Context&, float*) {
  // Hands out the live register, not a copy: a later store on this thread changes what the address
  // shows.
  return GetEffectExpressionRegisters()->afMatrix[kIndex];
}

const float* MatrixOpStore(Cursor& c, const Context& context, float* pBuffer) {
  // The store comes first so that the matrix expression after it can already read the new register
  // value.
  Store(c, context);
  return Matrix(c, context, pBuffer);
}

const float* MatrixOpSelfRedirect(Cursor& c, const Context& context, float* pBuffer) {
  const Context block = SelfRedirect(context, ReadWord(c));
  // Only the nested expression sees the new block; operands that follow it in the enclosing
  // operator still read the old context, while the shared cursor moves on for both. On an empty
  // block, context reads give zeros, but constants and the identity keep their values.
  return Matrix(c, block, pBuffer);
}

const float* MatrixOpRedirect(Cursor& c, const Context& context, float* pBuffer) {
  const Context block = AbsoluteRedirect(context, ReadWord(c));
  return Matrix(c, block, pBuffer);
}

}  // namespace

// A row's position is the opcode or entry number found in the streams, so rows cannot be
// reordered, and the start indexes the dispatchers add for angle pairs, stores and references must
// match it. The null pMatrix in rows 20 to 29 is what Matrix tests before calling. A row left out
// at the end would compile and be filled with nulls.
const S_EFFECT_MATRIX_ENTRY kMatrixEntries[kEffectMatrixEntryCount] = {
    {MatrixOpCopy, nullptr, nullptr, nullptr},
    {MatrixOpConstant, nullptr, nullptr, nullptr},
    {MatrixOpContext, nullptr, nullptr, nullptr},
    {MatrixOpIdentity, nullptr, nullptr, nullptr},
    {MatrixOpProduct, nullptr, nullptr, nullptr},
    {MatrixOpScaleColumns, nullptr, nullptr, nullptr},
    {MatrixOpRotate, nullptr, nullptr, nullptr},
    {MatrixOpTranslate, nullptr, nullptr, nullptr},
    {MatrixOpScaling, nullptr, nullptr, nullptr},
    {MatrixOpRotation, nullptr, nullptr, nullptr},
    {MatrixOpInverse, nullptr, nullptr, nullptr},
    {MatrixOpTranspose, nullptr, nullptr, nullptr},
    {MatrixOpRows, nullptr, nullptr, nullptr},
    {MatrixOpSwitch, nullptr, nullptr, nullptr},
    {MatrixOpSwitchEvaluated, nullptr, nullptr, nullptr},
    {MatrixOpRegister<0>, nullptr, nullptr, nullptr},
    {MatrixOpRegister<1>, nullptr, nullptr, nullptr},
    {MatrixOpStore, nullptr, nullptr, nullptr},
    {MatrixOpSelfRedirect, nullptr, nullptr, nullptr},
    {MatrixOpRedirect, nullptr, nullptr, nullptr},
    {nullptr, AnglePairImmediate, nullptr, nullptr},
    {nullptr, AnglePairAngle, nullptr, nullptr},
    {nullptr, AnglePairBetween, nullptr, nullptr},
    {nullptr, AnglePairUnitBetween, nullptr, nullptr},
    {nullptr, nullptr, StoreVectorRegister<0>, nullptr},
    {nullptr, nullptr, StoreVectorRegister<1>, nullptr},
    {nullptr, nullptr, StoreVectorRegister<2>, nullptr},
    {nullptr, nullptr, StoreVectorRegister<3>, nullptr},
    {nullptr, nullptr, StoreMatrixRegister<0>, nullptr},
    {nullptr, nullptr, StoreMatrixRegister<1>, nullptr},
    {MatrixOpReference<ReferenceStored>, nullptr, nullptr, ReferenceStored},
    {MatrixOpReference<ReferenceField>, nullptr, nullptr, ReferenceField},
    {MatrixOpReference<ReferenceSelfRedirect>, nullptr, nullptr, ReferenceSelfRedirect},
    {MatrixOpReference<ReferenceRedirect>, nullptr, nullptr, ReferenceRedirect},
};

}  // namespace zeb2::expression_detail
