/*
 * Entry points that run a word stream: each puts a private cursor at its start and hands it to the
 * family's dispatcher, whose operators recurse through that same cursor. The rest is what those
 * operators need to reach context data: bounds-checked reads, two redirects that build a new
 * context block, and the threshold walk of the switches. A failed read or redirect surfaces as
 * zeros, null or an empty block, so the recursion goes on without an error path. The state that
 * outlives a call is the per-thread register set and one atomic sampler pointer.
 */
#include "engine/effect/expression/effect_expression.h"

#include <atomic>
#include <cstring>
#include <limits>

#include "engine/effect/expression/effect_expression_detail.h"
#include "platform/memory.h"

namespace zeb2 {

namespace {

// Zero when the thread starts; only the store operations write them.
thread_local S_EFFECT_EXPRESSION_REGISTERS t_Registers;

}  // namespace

const S_EFFECT_EXPRESSION_OP_TABLE EffectExpressionOpTable = {
    expression_detail::kScalarOperators,
    expression_detail::kVectorOperators,
    expression_detail::kMatrixEntries,
};

// The address differs per thread and dies with its thread, so fetch it on the thread that uses it.
S_EFFECT_EXPRESSION_REGISTERS* GetEffectExpressionRegisters() { return &t_Registers; }

float EvalScalarExpression(const uint32_t* pWords, const S_EFFECT_EXPRESSION_CONTEXT& context) {
  EffectExpressionCursor cursor = pWords;
  return expression_detail::Scalar(cursor, context);
}

const float* EvalVectorExpression(const uint32_t* pWords, const S_EFFECT_EXPRESSION_CONTEXT& context,
                                  float* pBuffer) {
  EffectExpressionCursor cursor = pWords;
  return expression_detail::Vector(cursor, context, pBuffer);
}

const float* EvalMatrixExpression(const uint32_t* pWords, const S_EFFECT_EXPRESSION_CONTEXT& context,
                                  float* pBuffer) {
  EffectExpressionCursor cursor = pWords;
  return expression_detail::Matrix(cursor, context, pBuffer);
}

void EffectAnglePair(uint32_t dwIndex, EffectExpressionCursor& rCursor, const S_EFFECT_EXPRESSION_CONTEXT& context,
                     float* pfCosine, float* pfSine) {
  expression_detail::AnglePairAt(dwIndex, rCursor, context, pfCosine, pfSine);
}

void EffectStoreRegister(uint32_t dwIndex, EffectExpressionCursor& rCursor,
                         const S_EFFECT_EXPRESSION_CONTEXT& context) {
  expression_detail::StoreAt(dwIndex, rCursor, context);
}

S_EFFECT_BLOCK_REFERENCE EffectReferenceOp(uint32_t dwIndex, EffectExpressionCursor& rCursor,
                                           const S_EFFECT_EXPRESSION_CONTEXT& context) {
  return expression_detail::ReferenceAt(dwIndex, rCursor, context);
}

namespace expression_detail {

// Its 64 bytes serve as zero vector, zero matrix and non-null base of an empty block. The extern
// declaration in the detail header gives this const array external linkage.
alignas(64) const float kZeros[16] = {};

namespace {

bool IsExpressionAligned(uintptr_t uAddress) { return uAddress % 4 == 0; }

uint32_t ClampExpressionSize(uintptr_t uBytes) {
  // Saturates instead of truncating: a plain cast would turn 0x100000004 bytes into 4.
  return uBytes > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                       : static_cast<uint32_t>(uBytes);
}

const S_EFFECT_CONTEXT_FIELD* FindContextField(const S_EFFECT_CONTEXT_LAYOUT* pLayout, uint32_t dwOffset) {
  if (!pLayout) return nullptr;
  for (uint32_t i = 0; i < pLayout->dwFieldCount; ++i) {
    // Only the exact start offset of a declared field matches; an offset into the middle of one
    // finds nothing.
    if (pLayout->pFields[i].dwOffset == dwOffset) return &pLayout->pFields[i];
  }
  return nullptr;
}

// Whether the context holds nBytes at offset o.
bool ContextHolds(const Context& context, uint32_t dwOffset, uint32_t dwBytes) {
  // The offset is tested first so that the subtraction cannot wrap. With a size of 400, offset 396
  // leaves 4 bytes and holds a float, offset 398 leaves 2 and does not.
  return dwOffset <= context.dwSize && context.dwSize - dwOffset >= dwBytes;
}

// The object a Ptr32 slot names, when all its bytes lie inside the reservation.
const void* DecodeContextPtr32(uint32_t dwSlot, uint32_t dwSize) {
  void* p = plat::TryAddressInReservation(dwSlot);
  if (!p || dwSize == 0) return p;
  // Widened to 64 bits because the end can pass 4 GB: slot 0xFFFFFFF0 with 32 bytes ends at
  // 0x10000000F and is refused below.
  const uint64_t uLast = uint64_t{dwSlot} + dwSize - 1;
  if (uLast > std::numeric_limits<uint32_t>::max()) return nullptr;
  return plat::TryAddressInReservation(static_cast<uint32_t>(uLast)) ? p : nullptr;
}

}  // namespace

float ContextFloat(const Context& context, uint32_t dwOffset) {
  if (!ContextHolds(context, dwOffset, 4)) return 0.0f;
  float f;
  // Copied bytewise, so this offset need not be aligned, unlike ContextField, which hands out a
  // float pointer.
  std::memcpy(&f, static_cast<const uint8_t*>(context.pBlock) + dwOffset, sizeof f);
  return f;
}

const float* ContextField(const Context& context, uint32_t dwOffset, uint32_t dwBytes) {
  if (!ContextHolds(context, dwOffset, dwBytes)) return nullptr;
  const uint8_t* p = static_cast<const uint8_t*>(context.pBlock) + dwOffset;
  if (!IsExpressionAligned(reinterpret_cast<uintptr_t>(p))) return nullptr;
  return reinterpret_cast<const float*>(p);
}

Context EmptyBlock(const Context& context) { return {kZeros, 0, nullptr, context.pDataBegin, context.pDataEnd}; }

// The displacement counts from the field, not from the block: a field at offset 16 holding 48
// leads to byte 64 of the block.
Context SelfRedirect(const Context& context, uint32_t dwOffset) {
  if (!ContextHolds(context, dwOffset, 4)) return EmptyBlock(context);
  int32_t nValue;
  const uint8_t* pField = static_cast<const uint8_t*>(context.pBlock) + dwOffset;
  std::memcpy(&nValue, pField, sizeof nValue);
  // In integers: a far value must not form an address outside any object.
  const uintptr_t uTarget = reinterpret_cast<uintptr_t>(pField) + static_cast<uintptr_t>(static_cast<intptr_t>(nValue));
  const auto uBegin = reinterpret_cast<uintptr_t>(context.pDataBegin);
  const auto uEnd = reinterpret_cast<uintptr_t>(context.pDataEnd);
  if (!context.pDataBegin || uTarget < uBegin || uTarget >= uEnd) return EmptyBlock(context);
  const uint8_t* pTarget = context.pDataBegin + (uTarget - uBegin);
  // The null layout means that no absolute redirect can be followed from the new block, while
  // further self-relative ones still can.
  return {pTarget, ClampExpressionSize(uEnd - uTarget), nullptr, context.pDataBegin, context.pDataEnd};
}

Context AbsoluteRedirect(const Context& context, uint32_t dwOffset) {
  const S_EFFECT_CONTEXT_FIELD* pField = FindContextField(context.pLayout, dwOffset);
  if (!pField || !pField->pTarget) return EmptyBlock(context);
  const uint8_t* pSlot = static_cast<const uint8_t*>(context.pBlock) + dwOffset;
  const uint32_t dwTargetSize = pField->pTarget->dwSize;
  const void* pTarget = nullptr;
  if (pField->eLink == EEffectContextLink::Ptr32) {
    if (!ContextHolds(context, dwOffset, 4)) return EmptyBlock(context);
    uint32_t dwSlot;
    std::memcpy(&dwSlot, pSlot, sizeof dwSlot);
    pTarget = DecodeContextPtr32(dwSlot, dwTargetSize);
  } else {
    if (!ContextHolds(context, dwOffset, sizeof(void*))) return EmptyBlock(context);
    std::memcpy(&pTarget, pSlot, sizeof pTarget);
  }
  if (!pTarget || !IsExpressionAligned(reinterpret_cast<uintptr_t>(pTarget))) return EmptyBlock(context);
  // Size and layout come from the declared target, not from the block being left. The data range
  // is carried along unchanged, so self-relative fields keep their limits.
  return {pTarget, dwTargetSize, pField->pTarget, context.pDataBegin, context.pDataEnd};
}

Cursor ChooseCase(Cursor& rCursor, const Context& context, float fX, bool bEvaluatedThresholds) {
  const uint32_t dwCount = ReadWord(rCursor);
  const uint32_t dwLength = ReadWord(rCursor);
  Cursor pCase = rCursor;
  // L counts the words after itself, all cases and the default included, so the caller resumes
  // behind the block whichever case is chosen.
  rCursor += dwLength;
  for (uint32_t i = 0; i < dwCount; ++i) {
    const float fThreshold = bEvaluatedThresholds ? Scalar(pCase, context) : ReadImmediate(pCase);
    const uint32_t dwCaseLength = ReadWord(pCase);
    // With thresholds 1 and 2, x = 1.5 takes the second case and x = 2 the default, as does a NaN,
    // which compares false. Thresholds after the match are not evaluated.
    if (fX < fThreshold) return pCase;
    pCase += dwCaseLength;
  }
  return pCase;
}

}  // namespace expression_detail

namespace {

std::atomic<EffectExpressionShapeSampler> g_pShapeSampler{nullptr};

}  // namespace

void SetEffectExpressionShapeSampler(EffectExpressionShapeSampler pSampler) {
  // Release here pairs with the acquire in GetShapeSampler: a thread that sees the pointer also
  // sees what was written before it was registered.
  g_pShapeSampler.store(pSampler, std::memory_order_release);
}

namespace expression_detail {

EffectExpressionShapeSampler GetShapeSampler() { return g_pShapeSampler.load(std::memory_order_acquire); }

}  // namespace expression_detail

}  // namespace zeb2
