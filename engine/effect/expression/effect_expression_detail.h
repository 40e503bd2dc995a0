// What the operator files of the expression evaluator share: word reads, checked
// context reads, redirects, the threshold switch walk and the nested dispatch of each
// family. Not part of the library's face.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "engine/effect/expression/effect_expression.h"

namespace zeb2::expression_detail {

using Cursor = EffectExpressionCursor;
using Context = S_EFFECT_EXPRESSION_CONTEXT;

// Sixteen zeros: the value of a vector or matrix read that finds nothing.
extern const float kZeros[16];

// The operator arrays of the three tables.
extern const EffectScalarOperator kScalarOperators[kEffectScalarOpCount];
extern const EffectVectorOperator kVectorOperators[kEffectVectorOpCount];
extern const S_EFFECT_MATRIX_ENTRY kMatrixEntries[kEffectMatrixEntryCount];

inline uint32_t ReadWord(Cursor& rCursor) { return *rCursor++; }
inline float ReadImmediate(Cursor& rCursor) { return std::bit_cast<float>(*rCursor++); }

// Nested expressions: read the opcode, then run its operator with the same cursor. An
// opcode or index outside its table (never in a checked stream) gives the family's
// nothing instead of a call through a word past the table.
inline float Scalar(Cursor& rCursor, const Context& context) {
  const uint32_t dwOp = ReadWord(rCursor);
  if (dwOp >= kEffectScalarOpCount) [[unlikely]]
    return 0.0f;
  return kScalarOperators[dwOp](rCursor, context);
}
inline const float* Vector(Cursor& rCursor, const Context& context, float* pBuffer) {
  const uint32_t dwOp = ReadWord(rCursor);
  if (dwOp >= kEffectVectorOpCount) [[unlikely]]
    return kZeros;
  return kVectorOperators[dwOp](rCursor, context, pBuffer);
}
inline const float* Matrix(Cursor& rCursor, const Context& context, float* pBuffer) {
  const uint32_t dwOp = ReadWord(rCursor);
  // Entries 20 to 29 are sub-operations, without a matrix operator.
  if (dwOp >= kEffectMatrixEntryCount || kMatrixEntries[dwOp].pMatrix == nullptr) [[unlikely]]
    return kZeros;
  return kMatrixEntries[dwOp].pMatrix(rCursor, context, pBuffer);
}
// A sub-operation by its index word.
inline void AnglePairAt(uint32_t dwIndex, Cursor& rCursor, const Context& context, float* pfCosine, float* pfSine) {
  if (dwIndex >= kEffectAnglePairCount) [[unlikely]] {
    *pfCosine = 1.0f;
    *pfSine = 0.0f;
    return;
  }
  kMatrixEntries[kEffectAnglePairEntry + dwIndex].pAnglePair(rCursor, context, pfCosine, pfSine);
}
inline void StoreAt(uint32_t dwIndex, Cursor& rCursor, const Context& context) {
  if (dwIndex >= kEffectStoreCount) [[unlikely]]
    return;
  kMatrixEntries[kEffectStoreEntry + dwIndex].pStore(rCursor, context);
}
inline S_EFFECT_BLOCK_REFERENCE ReferenceAt(uint32_t dwIndex, Cursor& rCursor, const Context& context) {
  if (dwIndex >= kEffectReferenceCount) [[unlikely]]
    return {reinterpret_cast<const uint8_t*>(kZeros), 0, nullptr};
  return kMatrixEntries[kEffectReferenceEntry + dwIndex].pReference(rCursor, context);
}
// An index word, then that sub-operation.
inline void AnglePair(Cursor& rCursor, const Context& context, float* pfCosine, float* pfSine) {
  const uint32_t dwIndex = ReadWord(rCursor);
  AnglePairAt(dwIndex, rCursor, context, pfCosine, pfSine);
}
inline void Store(Cursor& rCursor, const Context& context) {
  const uint32_t dwIndex = ReadWord(rCursor);
  StoreAt(dwIndex, rCursor, context);
}
inline S_EFFECT_BLOCK_REFERENCE Reference(Cursor& rCursor, const Context& context) {
  const uint32_t dwIndex = ReadWord(rCursor);
  return ReferenceAt(dwIndex, rCursor, context);
}

// Loads n floats from an operand's result (which may lie in a buffer about to be
// written) into a local copy.
inline void Load4(float* pOut, const float* pIn) { std::memcpy(pOut, pIn, 4 * sizeof(float)); }
inline void Load16(float* pOut, const float* pIn) { std::memcpy(pOut, pIn, 16 * sizeof(float)); }

// The float at byte offset o of the context block; 0 past its end.
float ContextFloat(const Context& context, uint32_t dwOffset);
// The address of nBytes at offset o of the block, or null when they are not all inside
// it or not 4-byte aligned.
const float* ContextField(const Context& context, uint32_t dwOffset, uint32_t dwBytes);
// The same, with kZeros for nothing.
inline const float* ContextVector(const Context& context, uint32_t dwOffset) {
  const float* p = ContextField(context, dwOffset, 16);
  return p ? p : kZeros;
}
inline const float* ContextMatrix(const Context& context, uint32_t dwOffset) {
  const float* p = ContextField(context, dwOffset, 64);
  return p ? p : kZeros;
}

// The empty block: every read of it gives zeros.
Context EmptyBlock(const Context& context);
// The block a self-relative field at offset o leads to, inside the effect data.
Context SelfRedirect(const Context& context, uint32_t dwOffset);
// The block a declared pointer field at offset o refers to.
Context AbsoluteRedirect(const Context& context, uint32_t dwOffset);

// The sampler vector opcode 38 hands a shape to; null until the shape family sets it.
EffectExpressionShapeSampler GetShapeSampler();

// The threshold switches: E's value x has been taken; reads [n] [L], moves the shared
// cursor past the block and returns the start of the chosen expression (the first case
// whose threshold x is below, else the default). Evaluated thresholds are scalar
// expressions read with the private cursor.
Cursor ChooseCase(Cursor& rCursor, const Context& context, float fX, bool bEvaluatedThresholds);

}  // namespace zeb2::expression_detail
