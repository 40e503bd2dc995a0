// Frame animation: which frame of a texture sheet a sprite particle shows. A record
// lists the frames' texture rectangles and how the frame advances:
//
//   +0   u32 kind: 0 fixed, 1 rate loop, 2 life loop, 3 grid walk
//   +4   u32 not read here
//   +8   kinds 1, 2: float frame rate (frames per time unit); kind 3: u32 columns C
//   +12  kinds 0-2: u32 frame count N; kind 3: u32 rows R
//   +16  rectangles of 4 floats: one per frame (kinds 0-2), one per row (kind 3)
//
// Each particle keeps an S_FRAME_ANIMATION_STATE. Counts of 0 are refused when the
// data are loaded; the operations still answer frame 0 for them rather than divide.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/effect/element/effect_element.h"

namespace zeb2 {

constexpr uint32_t kEffectFrameAnimationKindCount = 4;
constexpr size_t kEffectFrameRectsAt = 16;

struct S_FRAME_ANIMATION_STATE {
  uint32_t dwStartFrame;
  uint32_t dwCurrentFrame;
  float fLife;  // the duration of kind 2
  float fAge;   // the time of kinds 1 and 2
};
static_assert(sizeof(S_FRAME_ANIMATION_STATE) == 16);

struct S_EFFECT_FRAME_ANIMATION_OPS {
  void (*pAdvance)(const uint8_t* pRecord, S_FRAME_ANIMATION_STATE* pState);
  uint32_t (*pFrameAt)(const uint8_t* pRecord, uint32_t dwCurrent, uint32_t dwStart, float fAge, float fLife);
  void (*pStart)(const uint8_t* pRecord, S_FRAME_ANIMATION_STATE* pState, uint32_t dwSeed);
  // The rectangle of a frame (frames past the sheet wrap into it).
  const float* (*pFrameRect)(const uint8_t* pRecord, uint32_t dwFrame);
  uint32_t (*pFrameIndex)(const uint8_t* pRecord, uint32_t dwSeed);
};
extern const S_EFFECT_FRAME_ANIMATION_OPS EffectFrameAnimationTable[kEffectFrameAnimationKindCount];

// The row of a record's kind (a kind outside 0-3, never in checked data, is fixed).
inline const S_EFFECT_FRAME_ANIMATION_OPS& EffectFrameAnimationOps(const uint8_t* pRecord) {
  const uint32_t dwKind = EffectLoadU32(pRecord, 0);
  return EffectFrameAnimationTable[dwKind < kEffectFrameAnimationKindCount ? dwKind : 0];
}
// The record size its kind and counts need: 16 + 16 per frame (per row for kind 3).
uint64_t EffectFrameAnimationSize(const uint8_t* pRecord);

}  // namespace zeb2
