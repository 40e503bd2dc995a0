/*
 * Evaluates weights at positions in space straight from raw byte records, dispatching through two
 * tables indexed by kind. A bind writes kind + 1 into a record's table word, and the value and
 * weight entry points read that word, binding first when it is 0. Update and release dispatch on
 * the kind itself. Bind and update move context data into the record's working fields, so a later
 * value call needs only the position. Combinators recurse through the public entry points, while
 * leaves reduce the position or a context float to one number and hand it to their embedded
 * falloff.
 */
#include "engine/effect/element/effect_value_source.h"

#include <cmath>
#include <cstring>

#include "engine/effect/element/effect_element.h"
#include "engine/system/math_helpers.h"

namespace zeb2 {

namespace value_source_impl {

constexpr size_t kSourceCountAt = 16;
constexpr size_t kSourceChildrenAt = 20;
constexpr size_t kPointCentreAt = 16;
constexpr size_t kPointBaseAt = 32;
constexpr size_t kPointOffsetAt = 48;
constexpr size_t kLinePointAt = 16;
constexpr size_t kLineDirectionAt = 32;
constexpr size_t kLineFrameAt = 48;
constexpr size_t kLinePointOffsetAt = 112;
constexpr size_t kLineDirectionOffsetAt = 116;
constexpr size_t kStoredValueAt = 16;
constexpr size_t kStoredContextFloatAt = 16;
constexpr size_t kFalloffRadiusAt = 16;
constexpr size_t kFalloffWidthAt = 20;

// The offset counts from its own word, not from the record's start: child 1's word lies at +24, so
// a stored 40 leads to s + 64. Sign extension before the addition lets a negative offset reach a
// child that lies before its parent.
inline uint8_t* Child(uint8_t* s, uint32_t i) {
  const size_t nAt = kSourceChildrenAt + 4 * size_t{i};
  const uintptr_t a =
      reinterpret_cast<uintptr_t>(s) + nAt + static_cast<uintptr_t>(static_cast<intptr_t>(EffectLoadS32(s, nAt)));
  return reinterpret_cast<uint8_t*>(a);
}
inline uint32_t ChildCount(const uint8_t* s) { return EffectLoadU32(s, kSourceCountAt); }
// Meaningful for leaf kinds alone; for a combinator the offset is 0 and this would be the source
// record itself.
inline uint8_t* FalloffOf(uint8_t* s) { return s + EffectValueSourceFalloffAt(EffectLoadU32(s, kEffectElementKindAt)); }

// The 4 floats at a context offset, when the offset is above 0 and the record holds them.
const uint8_t* ContextVector(const S_EFFECT_VALUE_CONTEXT& context, int32_t nOffset) {
  // The sum is taken in 64 bits so that a large offset cannot wrap past the size test. With a
  // 64-byte record, offset 48 is the last that passes.
  if (nOffset <= 0 || context.pRecord == nullptr || static_cast<uint64_t>(nOffset) + 16 > context.dwSize)
    return nullptr;
  return context.pRecord + nOffset;
}

// Copied bytewise, since a record address carries no promise of S_VECTOR4 alignment.
S_VECTOR4 LoadVector(const uint8_t* p) {
  S_VECTOR4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
void StoreVector(uint8_t* p, const S_VECTOR4& v) { std::memcpy(p, &v, sizeof v); }

// --- falloffs ---------------------------------------------------------------------------

template <uint32_t K>
float FalloffWeightOf(const uint8_t* f, float d) {
  // Kind 5 has no radius or width: its expression block occupies those bytes, so they must not be
  // read as R and W. The context points at the local d, which is valid only during this
  // evaluation.
  if constexpr (K == 5) {
    const S_EFFECT_EXPRESSION_CONTEXT context{&d, sizeof d, nullptr, nullptr, nullptr};
    return EvalScalarExpression(reinterpret_cast<const uint32_t*>(f + kEffectFalloffExpressionStreamAt), context);
  } else {
    const float r = EffectLoadFloat(f, kFalloffRadiusAt);
    const float w = EffectLoadFloat(f, kFalloffWidthAt);
    // With R = 2, W = 4 and d = 3, e is 1 and kinds 0 to 4 give 0, 0.75, exp(-0.25) or about 0.78,
    // 0.84 and 0.8. Kinds 1 and 3 reach 0 at R + W; kinds 2 and 4 only approach it for a positive
    // W.
    if (d < r) return 1.0f;
    if (K == 0 || w == 0.0f) return 0.0f;  // no width: the step at R
    const float e = d - r;
    if constexpr (K == 1) return e < w ? 1.0f - e / w : 0.0f;
    if constexpr (K == 2) return std::exp(-e / w);
    if constexpr (K == 3) {
      if (!(e < w)) return 0.0f;
      const float u = 1.0f - e / w;
      return u * u * (3.0f - 2.0f * u);
    }
    // W is known not to be 0 here, but a negative one can still cancel e, hence the test before
    // dividing.
    const float fDenominator = e + w;
    return fDenominator != 0.0f ? w / fDenominator : 0.0f;
  }
}
// Fills both the initialise and the finish slot, so neither is null in a table row.
void FalloffNothing(uint8_t*) {}

template <uint32_t K>
constexpr S_EFFECT_FALLOFF_OPS FalloffRow() {
  return {&FalloffWeightOf<K>, &FalloffNothing, &FalloffNothing};
}

// A table word of 0 means unbound, so the next weight request binds the falloff again from its
// kind.
void ReleaseFalloff(uint8_t* f) { EffectStoreU32(f, kEffectElementTableAt, 0); }
// An existing binding is kept even if the kind word has changed since; only a release lets the new
// kind take effect.
void BindFalloffIfUnbound(uint8_t* f) {
  if (EffectLoadU32(f, kEffectElementTableAt) == 0) BindFalloff(f);
}

// --- combinators ------------------------------------------------------------------------

template <uint32_t K>
float CombinedValue(uint8_t* s, const float* pPosition) {
  const uint32_t n = ChildCount(s);
  if constexpr (K == 0) {
    // No children give 1, the neutral product, whereas the other combinators give 0. The loop ends
    // once the product is 0, so the children after that point are neither evaluated nor bound on
    // first use.
    float p = 1.0f;
    for (uint32_t i = 0; i < n && p != 0.0f; ++i) p *= EffectValueSourceValue(Child(s, i), pPosition);
    return p;
  } else if constexpr (K == 3) {
    // Avoids dividing 0 by 0.
    if (n == 0) return 0.0f;
    float fSum = 0.0f;
    for (uint32_t i = 0; i < n; ++i) fSum += EffectValueSourceValue(Child(s, i), pPosition);
    return fSum / static_cast<float>(n);
  } else {
    if (n == 0) return 0.0f;
    float v = EffectValueSourceValue(Child(s, 0), pPosition);
    for (uint32_t i = 1; i < n; ++i) {
      // No magnitude is smaller than 0, so the remaining children cannot change the result.
      if (K == 2 && v == 0.0f) break;
      const float c = EffectValueSourceValue(Child(s, i), pPosition);
      // Magnitudes are compared but the signed value is kept: children -3 and 2 give -3 for kind 1
      // and 2 for kind 2. On a tie the earlier child stays.
      if (K == 1 ? std::fabs(c) > std::fabs(v) : std::fabs(c) < std::fabs(v)) v = c;
    }
    return v;
  }
}
void CombinedUpdate(uint8_t* s, const S_EFFECT_VALUE_CONTEXT& context) {
  for (uint32_t i = 0; i < ChildCount(s); ++i) UpdateValueSource(Child(s, i), context);
}
// The children are bound before their parent, because BindValueSource writes the parent's table
// word only after this returns.
void CombinedBind(uint8_t* s, const S_EFFECT_VALUE_CONTEXT& context) {
  for (uint32_t i = 0; i < ChildCount(s); ++i) BindValueSource(Child(s, i), context);
}
void CombinedRelease(uint8_t* s) {
  for (uint32_t i = 0; i < ChildCount(s); ++i) {
    uint8_t* pChild = Child(s, i);
    // A child whose word is already 0 is skipped, so one listed twice is released once.
    if (EffectLoadU32(pChild, kEffectElementTableAt) != 0) ReleaseValueSource(pChild);
  }
}

// --- leaves -----------------------------------------------------------------------------

float PointValue(uint8_t* s, const float* p) {
  const float dx = p[0] - EffectLoadFloat(s, kPointCentreAt), dy = p[1] - EffectLoadFloat(s, kPointCentreAt + 4),
              dz = p[2] - EffectLoadFloat(s, kPointCentreAt + 8);
  return EffectFalloffWeight(FalloffOf(s), std::sqrt(dx * dx + dy * dy + dz * dz));
}
// The centre from the base and the context's vector; with bReset the base alone when
// there is none.
void PlaceCentre(uint8_t* s, const S_EFFECT_VALUE_CONTEXT* pContext, bool bReset) {
  // A null context, as PointRelease passes, counts as having no vector.
  const uint8_t* pOffset = pContext ? ContextVector(*pContext, EffectLoadS32(s, kPointOffsetAt)) : nullptr;
  if (pOffset == nullptr) {
    // Without bReset the centre stays where the last successful placement put it.
    if (bReset) std::memmove(s + kPointCentreAt, s + kPointBaseAt, 16);
    return;
  }
  // Starts from the base and not from the current centre, so repeated updates do not accumulate:
  // base x 5 with offset x 1 gives 6 every time.
  S_VECTOR4 c = LoadVector(s + kPointBaseAt);
  const S_VECTOR4 v = LoadVector(pOffset);
  c.x += v.x, c.y += v.y, c.z += v.z, c.w += v.w;
  StoreVector(s + kPointCentreAt, c);
}
void PointUpdate(uint8_t* s, const S_EFFECT_VALUE_CONTEXT& context) { PlaceCentre(s, &context, false); }
void PointBind(uint8_t* s, const S_EFFECT_VALUE_CONTEXT& context) {
  PlaceCentre(s, &context, true);
  BindFalloffIfUnbound(FalloffOf(s));
}
// Puts the base centre back, so no context offset outlives the binding.
void PointRelease(uint8_t* s) {
  PlaceCentre(s, nullptr, true);
  ReleaseFalloff(FalloffOf(s));
}

S_MATRIX44 LineFrame(const uint8_t* s) {
  S_MATRIX44 m;
  std::memcpy(m.m, s + kLineFrameAt, sizeof m.m);
  return m;
}
// P and D from the context's point and direction through the frame; with bReset the
// frame's row 3 and row 1 where the context gives none.
void PlaceLine(uint8_t* s, const S_EFFECT_VALUE_CONTEXT* pContext, bool bReset) {
  // Point and direction are settled independently: one may come from the context while the other
  // is reset or left as it was.
  const S_MATRIX44 m = LineFrame(s);
  const uint8_t* pPoint = pContext ? ContextVector(*pContext, EffectLoadS32(s, kLinePointOffsetAt)) : nullptr;
  const uint8_t* pDirection = pContext ? ContextVector(*pContext, EffectLoadS32(s, kLineDirectionOffsetAt)) : nullptr;
  if (pPoint) {
    S_VECTOR4 v = LoadVector(pPoint), out;
    // A w of 1 makes the frame's translation apply to the point, whatever w the context held.
    v.w = 1.0f;
    StoreVector(s + kLinePointAt, *Vec4Transform(&out, &m, &v));
  } else if (bReset) {
    std::memcpy(s + kLinePointAt, &m.m[12], 16);
  }
  if (pDirection) {
    S_VECTOR4 v = LoadVector(pDirection), out;
    // A direction must turn with the frame but not shift with its translation, hence w 0.
    v.w = 0.0f;
    StoreVector(s + kLineDirectionAt, *Vec4TransformNormal(&out, &m, &v));
  } else if (bReset) {
    std::memcpy(s + kLineDirectionAt, &m.m[4], 16);
  }
}
template <uint32_t K>
float LineValue(uint8_t* s, const float* p) {
  const S_VECTOR4 origin = LoadVector(s + kLinePointAt);
  const S_VECTOR4 d = LoadVector(s + kLineDirectionAt);
  const float qx = p[0] - origin.x, qy = p[1] - origin.y, qz = p[2] - origin.z;
  // The projection of the offset on D. D is not normalised here, so this is a true distance only
  // when D has unit length.
  const float fAlong = qx * d.x + qy * d.y + qz * d.z;
  // The plane's distance is signed: positions behind it give negative values, which lie below any
  // positive R and so weigh 1 in falloff kinds 0 to 4.
  if constexpr (K == 6) return EffectFalloffWeight(FalloffOf(s), fAlong);
  // Removing the part along D leaves the perpendicular from the line. With P at the origin, D =
  // (0, 1, 0) and position (3, 2, 4), fAlong is 2, the rest is (3, 0, 4) and the distance is 5.
  const float rx = qx - fAlong * d.x, ry = qy - fAlong * d.y, rz = qz - fAlong * d.z;
  return EffectFalloffWeight(FalloffOf(s), std::sqrt(rx * rx + ry * ry + rz * rz));
}
void LineUpdate(uint8_t* s, const S_EFFECT_VALUE_CONTEXT& context) { PlaceLine(s, &context, false); }
void LineBind(uint8_t* s, const S_EFFECT_VALUE_CONTEXT& context) {
  PlaceLine(s, &context, true);
  BindFalloffIfUnbound(FalloffOf(s));
}
void LineRelease(uint8_t* s) {
  PlaceLine(s, nullptr, true);
  ReleaseFalloff(FalloffOf(s));
}

// The position plays no part; the weight was computed at the last update or bind.
float StoredValue(uint8_t* s, const float*) { return EffectLoadFloat(s, kStoredValueAt); }
void StoredUpdate(uint8_t* s, const S_EFFECT_VALUE_CONTEXT& context) {
  // The float at +16 needs a record of at least 20 bytes; with less, the previously stored value
  // stays.
  if (context.pRecord == nullptr || context.dwSize < kStoredContextFloatAt + 4) return;
  EffectStoreFloat(s, kStoredValueAt,
                   EffectFalloffWeight(FalloffOf(s), EffectLoadFloat(context.pRecord, kStoredContextFloatAt)));
}
void StoredBind(uint8_t* s, const S_EFFECT_VALUE_CONTEXT& context) {
  BindFalloffIfUnbound(FalloffOf(s));
  StoredUpdate(s, context);
}
// Unlike the point and line releases, this leaves the working value as it is, since the record
// holds no base to restore it from.
void StoredRelease(uint8_t* s) { ReleaseFalloff(FalloffOf(s)); }

}  // namespace value_source_impl

// Row order is the kind number, which BindFalloff relies on when it stores k + 1.
const S_EFFECT_FALLOFF_OPS EffectFalloffTable[kEffectFalloffKindCount] = {
    value_source_impl::FalloffRow<0>(), value_source_impl::FalloffRow<1>(), value_source_impl::FalloffRow<2>(),
    value_source_impl::FalloffRow<3>(), value_source_impl::FalloffRow<4>(), value_source_impl::FalloffRow<5>()};

// The index must equal the kind, and the template arguments of the combinator and line rows must
// match their index, because the functions branch on them.
const S_EFFECT_VALUE_SOURCE_OPS EffectValueSourceTable[kEffectValueSourceKindCount] = {
    {&value_source_impl::CombinedValue<0>, &value_source_impl::CombinedUpdate, &value_source_impl::CombinedBind,
     &value_source_impl::CombinedRelease},
    {&value_source_impl::CombinedValue<1>, &value_source_impl::CombinedUpdate, &value_source_impl::CombinedBind,
     &value_source_impl::CombinedRelease},
    {&value_source_impl::CombinedValue<2>, &value_source_impl::CombinedUpdate, &value_source_impl::CombinedBind,
     &value_source_impl::CombinedRelease},
    {&value_source_impl::CombinedValue<3>, &value_source_impl::CombinedUpdate, &value_source_impl::CombinedBind,
     &value_source_impl::CombinedRelease},
    {&value_source_impl::PointValue, &value_source_impl::PointUpdate, &value_source_impl::PointBind,
     &value_source_impl::PointRelease},
    {&value_source_impl::LineValue<5>, &value_source_impl::LineUpdate, &value_source_impl::LineBind,
     &value_source_impl::LineRelease},
    {&value_source_impl::LineValue<6>, &value_source_impl::LineUpdate, &value_source_impl::LineBind,
     &value_source_impl::LineRelease},
    {&value_source_impl::StoredValue, &value_source_impl::StoredUpdate, &value_source_impl::StoredBind,
     &value_source_impl::StoredRelease},
};

// These offsets are part of the record layout. 0 can stand for none because the header occupies a
// record's start.
size_t EffectValueSourceFalloffAt(uint32_t dwKind) {
  switch (dwKind) {
    case 4:
      return 64;
    case 5:
    case 6:
      return 128;
    case 7:
      return 32;
    default:
      return 0;
  }
}

void BindValueSource(uint8_t* pSource, const S_EFFECT_VALUE_CONTEXT& context) {
  const uint32_t k = EffectLoadU32(pSource, kEffectElementKindAt);
  // An unknown kind leaves the table word untouched.
  if (k >= kEffectValueSourceKindCount) return;
  EffectValueSourceTable[k].pBind(pSource, context);
  EffectStoreU32(pSource, kEffectElementTableAt, k + 1);
}

float EffectValueSourceValue(uint8_t* pSource, const float* pPosition) {
  uint32_t dwTable = EffectLoadU32(pSource, kEffectElementTableAt);
  if (dwTable == 0) {
    // With an empty context, a point or line falls back on its base placement and a stored value
    // keeps what the record holds.
    BindValueSource(pSource, S_EFFECT_VALUE_CONTEXT{nullptr, 0});
    dwTable = EffectLoadU32(pSource, kEffectElementTableAt);
  }
  // The word is still 0 after binding an unknown kind, and a word above the count would index past
  // the table; both give 0.
  if (dwTable == 0 || dwTable > kEffectValueSourceKindCount) return 0.0f;
  return EffectValueSourceTable[dwTable - 1].pValue(pSource, pPosition);
}

// Goes by the kind and not the table word, so it also moves a source that is not yet bound,
// without marking it bound.
void UpdateValueSource(uint8_t* pSource, const S_EFFECT_VALUE_CONTEXT& context) {
  const uint32_t k = EffectLoadU32(pSource, kEffectElementKindAt);
  if (k < kEffectValueSourceKindCount) EffectValueSourceTable[k].pUpdate(pSource, context);
}

void ReleaseValueSource(uint8_t* pSource) {
  const uint32_t k = EffectLoadU32(pSource, kEffectElementKindAt);
  if (k < kEffectValueSourceKindCount) EffectValueSourceTable[k].pRelease(pSource);
  // Cleared after the kind's release, and for an unknown kind too, so the next value request binds
  // afresh.
  EffectStoreU32(pSource, kEffectElementTableAt, 0);
}

void BindFalloff(uint8_t* pFalloff) {
  const uint32_t k = EffectLoadU32(pFalloff, kEffectElementKindAt);
  // An unknown kind is stored as unbound, so EffectFalloffWeight returns 0 for it and tries the
  // bind again on the next call.
  EffectStoreU32(pFalloff, kEffectElementTableAt, k < kEffectFalloffKindCount ? k + 1 : 0);
}

float EffectFalloffWeight(uint8_t* pFalloff, float fDistance) {
  uint32_t dwTable = EffectLoadU32(pFalloff, kEffectElementTableAt);
  if (dwTable == 0) {
    BindFalloff(pFalloff);
    dwTable = EffectLoadU32(pFalloff, kEffectElementTableAt);
  }
  if (dwTable == 0 || dwTable > kEffectFalloffKindCount) return 0.0f;
  return EffectFalloffTable[dwTable - 1].pWeight(pFalloff, fDistance);
}

}  // namespace zeb2
