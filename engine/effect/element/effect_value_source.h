// Value sources: a float for a position in space, the envelope by which vector sources
// scale their vector. Four combinators merge the values of child sources; four leaves
// measure a distance (from a point, a line or a plane) and pass it through a falloff,
// or return a stored value. Falloffs map a distance to a weight, 1 inside a radius R
// and falling over a width W outside it.
//
// Records (offsets in bytes; +4 kind, +8 table word = bound kind + 1):
//   0-3  combinators: +16 u32 child count n, +20 n s32 offsets, each counted from its
//        own word, to the children (product, largest magnitude, smallest magnitude,
//        average)
//   4    point: +16 centre, +32 base centre (4 floats each), +48 s32 offset of a
//        vector in the context record (<= 0: none), +64 falloff
//   5, 6 line, plane: +16 point P, +32 direction D, +48 local frame M (its row 1 the
//        base direction, row 3 the base point), +112 s32 context offset of a point,
//        +116 of a direction (<= 0: none), +128 falloff
//   7    stored value: +16 the value, +32 falloff
// Falloffs: +4 kind 0-5, +8 table word, +16 R, +20 W; kind 5 holds an expression block
// at +16 (its scalar stream at +28) evaluated against a block holding d alone.
//
// A falloff width of 0 gives the step at R (1 inside, 0 outside); the average over no
// children is 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/effect/expression/effect_expression.h"

namespace zeb2 {

constexpr uint32_t kEffectValueSourceKindCount = 8;
constexpr uint32_t kEffectFalloffKindCount = 6;
constexpr size_t kEffectFalloffExpressionStreamAt = 28;

// The record a value source reads its offsets in (a vector source or its group).
struct S_EFFECT_VALUE_CONTEXT {
  const uint8_t* pRecord;
  uint32_t dwSize;
};

struct S_EFFECT_VALUE_SOURCE_OPS {
  float (*pValue)(uint8_t* pSource, const float* pPosition);  // x, y, z
  void (*pUpdate)(uint8_t* pSource, const S_EFFECT_VALUE_CONTEXT& context);
  void (*pBind)(uint8_t* pSource, const S_EFFECT_VALUE_CONTEXT& context);
  void (*pRelease)(uint8_t* pSource);
};
extern const S_EFFECT_VALUE_SOURCE_OPS EffectValueSourceTable[kEffectValueSourceKindCount];

struct S_EFFECT_FALLOFF_OPS {
  float (*pWeight)(const uint8_t* pFalloff, float fDistance);
  void (*pInitialise)(uint8_t* pFalloff);  // empty for every kind
  void (*pFinish)(uint8_t* pFalloff);      // empty for every kind
};
extern const S_EFFECT_FALLOFF_OPS EffectFalloffTable[kEffectFalloffKindCount];

// The kind's bind with the context, then the table word.
void BindValueSource(uint8_t* pSource, const S_EFFECT_VALUE_CONTEXT& context);
// The value at a position (an unbound source is bound first, without a context).
float EffectValueSourceValue(uint8_t* pSource, const float* pPosition);
void UpdateValueSource(uint8_t* pSource, const S_EFFECT_VALUE_CONTEXT& context);
void ReleaseValueSource(uint8_t* pSource);

// The falloff's table word, and its weight of a distance (bound on first use).
void BindFalloff(uint8_t* pFalloff);
float EffectFalloffWeight(uint8_t* pFalloff, float fDistance);

// Where a leaf's falloff record lies, 0 for a combinator.
size_t EffectValueSourceFalloffAt(uint32_t dwKind);

}  // namespace zeb2
