// The parameter-track kinds' operations, shared by the two halves of the track table
// (curve and event kinds; expression and wrapper kinds). Internal to the element part.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/effect/element/effect_element.h"
#include "engine/effect/element/effect_track.h"

namespace zeb2::track_detail {

inline uint32_t Kind(const uint8_t* pTrack) { return EffectLoadU32(pTrack, kEffectElementKindAt); }
inline int32_t Output(const uint8_t* pTrack) { return EffectLoadS32(pTrack, kEffectTrackOutputAt); }
inline uint8_t* Inner(uint8_t* pTrack) { return pTrack + kEffectTrackInnerAt; }
inline const uint8_t* Inner(const uint8_t* pTrack) { return pTrack + kEffectTrackInnerAt; }

// The float at a context offset; 0 past the block's end.
inline float InputFloat(const S_EFFECT_EXPRESSION_CONTEXT& context, int32_t nOffset) {
  if (nOffset < 0 || static_cast<uint32_t>(nOffset) > context.dwSize || context.dwSize - nOffset < 4) return 0.0f;
  return EffectLoadFloat(static_cast<const uint8_t*>(context.pBlock), static_cast<uint32_t>(nOffset));
}
inline float ObjectFloat(const uint8_t* pObject, uint32_t dwSize, int32_t nOffset) {
  if (nOffset < 0 || static_cast<uint32_t>(nOffset) > dwSize || dwSize - nOffset < 4) return 0.0f;
  return EffectLoadFloat(pObject, static_cast<uint32_t>(nOffset));
}

// A divisor that a step may use: not 0 and finite.
inline bool UsableDivisor(float f) { return f != 0.0f && std::isfinite(f); }

// A nested track applied within the same outermost track.
inline void ApplyNested(uint8_t* pTrack, const S_EFFECT_TRACK_CALL& call) {
  const uint32_t k = Kind(pTrack);
  if (k < kEffectTrackKindCount) EffectParameterTrackTable[k].pApply(pTrack, call);
}

// The expression and wrapper kinds (effect_track_expression.cpp).
void ApplyExpressionKind(uint8_t* pTrack, const S_EFFECT_TRACK_CALL& call);
void ApplyWrapperKind(uint8_t* pTrack, const S_EFFECT_TRACK_CALL& call);
void ApplyAlphaByte(uint8_t* pTrack, const S_EFFECT_TRACK_CALL& call);

}  // namespace zeb2::track_detail
