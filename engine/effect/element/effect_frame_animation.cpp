/*
 * Answers which frame and which texture rectangle a sprite shows, through one table row of
 * operations per record kind. Start turns a seed into the first frame, Advance then overwrites
 * only the current frame, and the rectangle lookup maps that frame to 4 floats inside the record.
 * Nothing here writes the state's age and life, so the caller must keep them up to date.
 */
#include "engine/effect/element/effect_frame_animation.h"

#include <cmath>

#include "engine/effect/element/effect_element.h"

namespace zeb2 {

namespace frame_animation_impl {

inline uint32_t FrameCount(const uint8_t* r) { return EffectLoadU32(r, 12); }
inline float FrameRate(const uint8_t* r) { return EffectLoadFloat(r, 8); }
inline uint32_t GridColumns(const uint8_t* r) { return EffectLoadU32(r, 8); }
inline uint32_t GridFrames(const uint8_t* r) { return GridColumns(r) * EffectLoadU32(r, 12); }

// Toward zero into an unsigned word: negative and NaN give 0, values past the range
// the largest word.
uint32_t TruncUnsigned(float f) {
  // The negated test also catches NaN, and both bounds are tested first because converting a float
  // outside the word's range is undefined.
  if (!(f > 0.0f)) return 0;
  if (f >= 4294967296.0f) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(f);
}

inline uint32_t ModOr0(uint32_t a, uint32_t n) { return n ? a % n : 0; }

// The elapsed frames of kinds 1 and 2.
float Elapsed(uint32_t dwKind, const uint8_t* r, float fAge, float fLife) {
  const float f = fAge * FrameRate(r);
  if (dwKind == 1) return f;
  // Kind 2 spreads the rate over the life: rate 8, age 1 and life 4 give 2 elapsed frames. A life
  // of 0 holds the start frame.
  return fLife != 0.0f ? f / fLife : 0.0f;
}

template <uint32_t K>
uint32_t AnimFrameAt(const uint8_t* r, uint32_t dwCurrent, uint32_t dwStart, float fAge, float fLife) {
  if constexpr (K == 0) {
    return dwCurrent;
  } else if constexpr (K == 3) {
    return ModOr0(dwCurrent + 1, GridFrames(r));
  } else {
    return ModOr0(TruncUnsigned(Elapsed(K, r, fAge, fLife)) + dwStart, FrameCount(r));
  }
}

template <uint32_t K>
void AnimAdvance(const uint8_t* r, S_FRAME_ANIMATION_STATE* pState) {
  if constexpr (K != 0) {
    pState->dwCurrentFrame =
        AnimFrameAt<K>(r, pState->dwCurrentFrame, pState->dwStartFrame, pState->fAge, pState->fLife);
  }
}

template <uint32_t K>
void AnimStart(const uint8_t* r, S_FRAME_ANIMATION_STATE* pState, uint32_t dwSeed) {
  // Kind 3 starts in the first column of a row: with 4 columns, 3 rows and seed 5, 20 % 12 gives
  // frame 8, the start of row 2.
  const uint32_t f = K == 3 ? ModOr0(GridColumns(r) * dwSeed, GridFrames(r)) : ModOr0(dwSeed, FrameCount(r));
  pState->dwStartFrame = pState->dwCurrentFrame = f;
}

template <uint32_t K>
const float* AnimFrameRect(const uint8_t* r, uint32_t dwFrame) {
  // In kind 3 the columns of a row share one rectangle: with 4 columns, frame 9 uses rectangle 2.
  const uint32_t dwRect = K == 3 ? ModOr0(GridColumns(r) ? dwFrame / GridColumns(r) : 0, EffectLoadU32(r, 12))
                                 : ModOr0(dwFrame, FrameCount(r));
  return reinterpret_cast<const float*>(r + kEffectFrameRectsAt + 16 * size_t{dwRect});
}

template <uint32_t K>
uint32_t AnimFrameIndex(const uint8_t* r, uint32_t dwSeed) {
  if constexpr (K == 3) return ModOr0(dwSeed, EffectLoadU32(r, 12)) * GridColumns(r);
  return ModOr0(dwSeed, FrameCount(r));
}

template <uint32_t K>
constexpr S_EFFECT_FRAME_ANIMATION_OPS AnimRow() {
  return {&AnimAdvance<K>, &AnimFrameAt<K>, &AnimStart<K>, &AnimFrameRect<K>, &AnimFrameIndex<K>};
}

}  // namespace frame_animation_impl

const S_EFFECT_FRAME_ANIMATION_OPS EffectFrameAnimationTable[kEffectFrameAnimationKindCount] = {
    frame_animation_impl::AnimRow<0>(), frame_animation_impl::AnimRow<1>(), frame_animation_impl::AnimRow<2>(),
    frame_animation_impl::AnimRow<3>()};

uint64_t EffectFrameAnimationSize(const uint8_t* pRecord) {
  const uint32_t dwKind = EffectLoadU32(pRecord, 0);
  // Counted in 64 bits, so a huge count cannot wrap to a small size.
  const uint64_t nRects = dwKind == 3 ? EffectLoadU32(pRecord, 12) : frame_animation_impl::FrameCount(pRecord);
  return kEffectFrameRectsAt + 16 * nRects;
}

}  // namespace zeb2
