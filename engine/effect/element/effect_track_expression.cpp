// The parameter-track kinds that evaluate an expression stream (4, 6, 17-20, 26), wrap
// a nested track (7, 8, 13, 21-25, 28) or scale the particle's alpha (27).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/effect/element/effect_shape.h"
#include "engine/effect/element/effect_track_kinds.h"
#include "engine/effect/element/effect_write_gate.h"
#include "engine/system/math_helpers.h"
#include "platform/memory.h"

namespace zeb2::track_detail {

namespace {

constexpr float kTrackPi = 3.1415927f;
constexpr float kTrackTwoPi = 6.2831855f;

inline const uint32_t* Stream(const uint8_t* t) { return reinterpret_cast<const uint32_t*>(t + kEffectTrackStreamAt); }
inline float* FloatsAt(uint8_t* pTarget, int32_t nOffset) {
  return reinterpret_cast<float*>(pTarget + static_cast<uint32_t>(nOffset));
}

// The low eight bits of x truncated toward zero; 0 for a value that is not finite.
uint8_t LowByte(float x) {
  if (!std::isfinite(x)) return 0;
  const double m = std::fmod(std::trunc(static_cast<double>(x)), 256.0);
  return static_cast<uint8_t>(static_cast<int>(m) & 0xFF);
}

// The record of nBytes at address a, when it lies whole inside [begin, end) and on a
// 4-byte boundary.
uint8_t* InsideData(uintptr_t a, uint64_t nBytes, const S_EFFECT_EXPRESSION_CONTEXT& context) {
  const auto uBegin = reinterpret_cast<uintptr_t>(context.pDataBegin);
  const auto uEnd = reinterpret_cast<uintptr_t>(context.pDataEnd);
  if (context.pDataBegin == nullptr || a % 4 != 0 || a < uBegin || a > uEnd || uEnd - a < nBytes) return nullptr;
  return reinterpret_cast<uint8_t*>(a);
}

// The object a Ptr32 slot names, when nBytes of it lie inside the reservation.
uint8_t* DecodeSlot(uint32_t dwSlot, uint64_t nBytes) {
  auto* p = static_cast<uint8_t*>(plat::TryAddressInReservation(dwSlot));
  if (p == nullptr || reinterpret_cast<uintptr_t>(p) % 4 != 0 || nBytes == 0) return p;
  const uint64_t uLast = uint64_t{dwSlot} + nBytes - 1;
  if (uLast > 0xFFFFFFFFu || plat::TryAddressInReservation(static_cast<uint32_t>(uLast)) == nullptr) return nullptr;
  return p;
}

// The layout of the object a Ptr32 field at offset o of the target names, when the
// target is the context block and its layout declares that field; else null.
const S_EFFECT_CONTEXT_LAYOUT* DeclaredPtr32(const S_EFFECT_EXPRESSION_CONTEXT& context, const uint8_t* pTarget,
                                             uint32_t dwOffset) {
  if (context.pBlock != pTarget || context.pLayout == nullptr) return nullptr;
  for (uint32_t i = 0; i < context.pLayout->dwFieldCount; ++i) {
    const S_EFFECT_CONTEXT_FIELD& field = context.pLayout->pFields[i];
    if (field.dwOffset == dwOffset && field.eLink == EEffectContextLink::Ptr32 && field.pTarget != nullptr) {
      return field.pTarget;
    }
  }
  return nullptr;
}

void ApplyInner(uint8_t* t, const S_EFFECT_TRACK_CALL& call) { ApplyNested(Inner(t), call); }

// Whether nBytes at p stay clear of the outermost track record.
bool ApartFromRoot(const uint8_t* p, uint64_t nBytes, const S_EFFECT_TRACK_CALL& call) {
  const auto a = reinterpret_cast<uintptr_t>(p);
  const auto uRoot = reinterpret_cast<uintptr_t>(call.pRootBegin);
  const auto uRootEnd = reinterpret_cast<uintptr_t>(call.pRootEnd);
  return a >= uRootEnd || (a < uRoot && uRoot - a >= nBytes);
}

// The record a track of kind 24 or 25 reaches from the target: the field at the track's
// output holds its distance from the field. It must lie inside the context's data, on a
// 4-byte boundary, hold what the nested track reads and writes, and stay clear of the
// track being applied; for kind 25 it must be a shape that holds all of its kind's
// floats, of which the nested track writes parameter floats only.
struct SLinked {
  uint8_t* p;
  uint32_t dwLeft;       // the bytes from it to the data's end (at most 2^32 - 1)
  uint32_t dwShapeSize;  // kind 25: the shape's record size; else 0
};
bool FindLinked(const uint8_t* t, uint8_t* T, const S_EFFECT_TRACK_CALL& call, SLinked* pOut) {
  const uint32_t k = Kind(t);
  const auto o = static_cast<uint32_t>(Output(t));
  const uint64_t nExtent = EffectTrackTargetExtent(Inner(t));
  const uintptr_t a = reinterpret_cast<uintptr_t>(T) + o + static_cast<uintptr_t>(static_cast<intptr_t>(EffectLoadS32(T, o)));
  uint8_t* pLinked = InsideData(a, nExtent, *call.pContext);
  if (pLinked == nullptr) return false;
  const auto nLeft = static_cast<uint32_t>(
      std::min<uintptr_t>(reinterpret_cast<uintptr_t>(call.pContext->pDataEnd) - a, 0xFFFFFFFFu));
  uint32_t dwShapeSize = 0;
  if (k == 25) {
    const uint32_t dwShapeKind = nLeft >= kEffectShapeFloatsAt ? EffectLoadU32(pLinked, kEffectElementKindAt) : ~0u;
    dwShapeSize = EffectShapeRecordSize(dwShapeKind);
    if (dwShapeSize == 0 || dwShapeSize > nLeft || nExtent > dwShapeSize ||
        EffectTrackWritesFrom(Inner(t)) < kEffectShapeFloatsAt) {
      return false;
    }
  }
  if (!ApartFromRoot(pLinked, std::max<uint64_t>(nExtent, dwShapeSize), call)) return false;
  *pOut = {pLinked, nLeft, dwShapeSize};
  return true;
}

// Whether the gate admits every byte the nested track of t writes into the record p,
// and for a shape (dwShapeSize not 0) the floats its preparation derives; with
// bBinding, the table word too when the shape is not bound yet.
bool NestedWritesAllowed(const uint8_t* t, const uint8_t* p, uint32_t dwShapeSize, bool bBinding,
                         const S_EFFECT_WRITE_GATE* pGate) {
  S_EFFECT_TRACK_SPAN spans[kEffectTrackMaxWriteSpans];
  const uint32_t n = EffectTrackWriteSpans(Inner(t), spans);
  for (uint32_t i = 0; i < n; ++i)
    if (!EffectImageWriteAllowed(pGate, p + spans[i].nBegin, spans[i].nEnd - spans[i].nBegin)) return false;
  if (dwShapeSize == 0) return true;
  if (!EffectImageWriteAllowed(pGate, p + kEffectShapeFloatsAt, dwShapeSize - kEffectShapeFloatsAt)) return false;
  const uint32_t dwKind = EffectLoadU32(p, kEffectElementKindAt);
  return !bBinding || EffectLoadU32(p, kEffectElementTableAt) == dwKind + 1 ||
         EffectImageWriteAllowed(pGate, p + kEffectElementTableAt, 4);
}

// The load check's walk of the fields a track follows from target T (see
// EffectTrackFollowsAllowed).
bool FollowsAllowed(const uint8_t* t, uint8_t* T, const S_EFFECT_TRACK_CALL& call, uint32_t dwDepth) {
  if (dwDepth > kEffectElementMaxDepth) return false;
  const uint32_t k = Kind(t);
  switch (k) {
    case 7:
    case 8:
    case 13:
    case 21:
    case 22:
    case 23:
      return FollowsAllowed(Inner(t), T, call, dwDepth + 1);
    case 24:
    case 25: {
      const S_EFFECT_WRITE_GATE* pGate = call.pContext->pWriteGate;
      SLinked linked{};
      if (!EffectImageFieldChecked(pGate, T + static_cast<uint32_t>(Output(t)), 4) || !FindLinked(t, T, call, &linked) ||
          !NestedWritesAllowed(t, linked.p, linked.dwShapeSize, false, pGate)) {
        return false;
      }
      S_EFFECT_TRACK_CALL inner = call;
      inner.pTarget = linked.p;
      inner.dwTargetSize = linked.dwLeft;
      return FollowsAllowed(Inner(t), linked.p, inner, dwDepth + 1);
    }
    default:
      return true;
  }
}

}  // namespace

void ApplyExpressionKind(uint8_t* t, const S_EFFECT_TRACK_CALL& call) {
  const S_EFFECT_EXPRESSION_CONTEXT& context = *call.pContext;
  const int32_t o = Output(t);
  float* pOut = FloatsAt(call.pTarget, o);
  switch (Kind(t)) {
    case 4:
      EffectStoreFloat(call.pTarget, static_cast<uint32_t>(o), EvalScalarExpression(Stream(t), context));
      break;
    case 6: {
      const float v = EvalScalarExpression(Stream(t), context) * call.fDt;
      EffectStoreFloat(call.pTarget, static_cast<uint32_t>(o),
                       EffectLoadFloat(call.pTarget, static_cast<uint32_t>(o)) + v);
      break;
    }
    case 17:
      EvalVectorExpression(Stream(t), context, pOut);
      break;
    case 18: {
      // Zeroed: a stream whose top operator hands back a reference leaves the buffer unwritten.
      float r[4] = {};
      EvalVectorExpression(Stream(t), context, r);
      for (int i = 0; i < 4; ++i) pOut[i] += r[i] * call.fDt;
      break;
    }
    case 19:
      EvalMatrixExpression(Stream(t), context, pOut);
      break;
    case 20: {
      S_MATRIX44 d{};
      EvalMatrixExpression(Stream(t), context, d.m);
      for (float& f : d.m) f *= call.fDt;
      d.m[0] += 1.0f;
      d.m[5] += 1.0f;
      d.m[10] += 1.0f;
      d.m[15] = 1.0f;
      S_MATRIX44 old;
      std::memcpy(old.m, pOut, sizeof old.m);
      S_MATRIX44 product;
      Matrix44Multiply(&product, &d, &old);  // the old matrix acts first
      std::memcpy(pOut, product.m, sizeof product.m);
      break;
    }
    case 26: {
      S_MATRIX44 r{};
      EvalMatrixExpression(Stream(t), context, r.m);
      r.m[15] = 0.0f;
      const S_VECTOR4 p{pOut[0], pOut[1], pOut[2], pOut[3]};
      S_VECTOR4 rate;
      Vec4Transform(&rate, &r, &p);
      pOut[0] += rate.x * call.fDt;
      pOut[1] += rate.y * call.fDt;
      pOut[2] += rate.z * call.fDt;
      pOut[3] += rate.w * call.fDt;
      break;
    }
    default:
      break;
  }
}

void ApplyWrapperKind(uint8_t* t, const S_EFFECT_TRACK_CALL& call) {
  const uint32_t k = Kind(t);
  uint8_t* T = call.pTarget;
  const int32_t o = Output(t);
  const auto oInner = static_cast<uint32_t>(Output(Inner(t)));
  switch (k) {
    case 7:
    case 8:
      ApplyInner(t, call);
      T[o] = LowByte(255.0f * EffectLoadFloat(T, oInner));
      break;
    case 13: {
      ApplyInner(t, call);
      const float v = EffectLoadFloat(T, oInner);
      if (!std::isfinite(v)) break;
      const float u = v / kTrackTwoPi + 0.5f;
      EffectStoreFloat(T, oInner, (u - std::floor(u)) * kTrackTwoPi - kTrackPi);
      break;
    }
    case 21:
    case 22:
    case 23: {
      const float fBefore = EffectLoadFloat(T, oInner);
      ApplyInner(t, call);
      const float d = EffectLoadFloat(T, oInner) - fBefore;
      float* m = FloatsAt(T, o);
      const uint32_t a = k - 21;
      for (uint32_t i = 0; i < 4; ++i) m[12 + i] += d * m[4 * a + i];
      break;
    }
    case 24:
    case 25: {
      // The record the field leads to takes what the nested track writes (and, for a
      // shape, what its preparation derives) only where the image's gate admits it.
      SLinked found{};
      if (!FindLinked(t, T, call, &found) ||
          !NestedWritesAllowed(t, found.p, found.dwShapeSize, true, call.pContext->pWriteGate)) {
        break;
      }
      S_EFFECT_TRACK_CALL linked = call;
      linked.pTarget = found.p;
      linked.dwTargetSize = found.dwLeft;
      ApplyNested(Inner(t), linked);
      if (found.dwShapeSize != 0) EffectShapeOps(found.p).pPrepare(found.p);
      break;
    }
    case 28: {
      // Only a Ptr32 field that the target's layout declares is followed (the target
      // must be the context block, whose layout is known), and only into an object of
      // the declared kind that holds all the nested track writes.
      const S_EFFECT_EXPRESSION_CONTEXT& outer = *call.pContext;
      const S_EFFECT_CONTEXT_LAYOUT* pPointedLayout = DeclaredPtr32(outer, T, static_cast<uint32_t>(o));
      const uint64_t nExtent = EffectTrackTargetExtent(Inner(t));
      if (pPointedLayout == nullptr || nExtent > pPointedLayout->dwSize) break;
      uint8_t* pPointed = DecodeSlot(EffectLoadU32(T, static_cast<uint32_t>(o)), pPointedLayout->dwSize);
      if (pPointed == nullptr || !ApartFromRoot(pPointed, pPointedLayout->dwSize, call) ||
          !NestedWritesAllowed(t, pPointed, 0, false, outer.pWriteGate)) {
        break;
      }
      S_EFFECT_EXPRESSION_CONTEXT context = outer;
      context.pBlock = T;
      context.dwSize = call.dwTargetSize;
      S_EFFECT_TRACK_CALL pointed = call;
      pointed.pTarget = pPointed;
      pointed.dwTargetSize = pPointedLayout->dwSize;
      pointed.pContext = &context;
      ApplyNested(Inner(t), pointed);
      break;
    }
    default:
      break;
  }
}

void ApplyAlphaByte(uint8_t* t, const S_EFFECT_TRACK_CALL& call) {
  const uint8_t* pUnit = DecodeSlot(EffectLoadU32(t, kEffectTrackOwnerAt), kEffectUnitHeadSize);
  if (pUnit == nullptr) return;  // not bound: nothing to read
  const int32_t nAlphaAt = EffectLoadS32(pUnit, kEffectUnitAttributeOffsetsAt + 4 * kEffectAttributeAlpha);
  if (nAlphaAt < 0 || static_cast<uint64_t>(nAlphaAt) + 4 > call.dwTargetSize) return;
  const uintptr_t uImage =
      reinterpret_cast<uintptr_t>(pUnit) + kEffectUnitImageOffsetAt +
      static_cast<uintptr_t>(static_cast<intptr_t>(EffectLoadS32(pUnit, kEffectUnitImageOffsetAt)));
  const uint8_t* pImage = InsideData(uImage, kEffectImageFadeAt + 4, *call.pContext);
  if (pImage == nullptr) return;
  const float a = EffectLoadFloat(call.pTarget, static_cast<uint32_t>(nAlphaAt));
  const float f = EffectLoadFloat(pImage, kEffectImageFadeAt);
  call.pTarget[Output(t)] = LowByte(255.0f * a * f);
}

}  // namespace zeb2::track_detail

namespace zeb2 {

bool EffectTrackFollowsAllowed(const uint8_t* pTrack, uint8_t* pTarget, uint32_t dwTargetSize,
                               const S_EFFECT_EXPRESSION_CONTEXT& context) {
  const S_EFFECT_TRACK_CALL call{pTarget, dwTargetSize, &context, 0.0f, pTrack, pTrack + EffectLoadU32(pTrack, 0)};
  return track_detail::FollowsAllowed(pTrack, pTarget, call, 1);
}

}  // namespace zeb2
