// Vector inputs: how a force, an integrator or a rotation operator samples the image's
// vector sources for one particle: at its position or world position, turned into its
// parent's frame or its spawn frame, or one of four global slots. Records lie embedded
// in their owner's record (+4 kind 0-20, +8 table word = bound kind + 1):
//   0-3, 7-9  +16 source reference
//   4-6       +16 L, +24 N, +28 N source references
//   10        +16 L, +20 K, +28 K source references
//   11, 12    +16 L, +20 K, +24 N, +28 N source references
//   13-16     +16 global slot 0-3
//   17-20     +16 global slot, +32 an embedded input
// A source reference is an offset from its own word to a vector source of the image.
//
// A linked evaluation samples a group in the frame of the particle's parent (no frame
// without a parent) in place of the group's own link; the record is not written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/system/math_helpers.h"

namespace zeb2 {

constexpr uint32_t kEffectVectorInputKindCount = 21;
constexpr size_t kEffectVectorInputNestedAt = 32;

// A global slot's provider: writes the slot's vector for a world position.
using PFN_EFFECT_VECTOR_SLOT = void (*)(S_VECTOR4* pOut, const S_VECTOR4* pWorld, const void* pArgument);
struct S_EFFECT_VECTOR_SLOT {
  PFN_EFFECT_VECTOR_SLOT pProvider;
  const void* pArgument;
};
// The four slots; each copies one of four zero vectors.
extern const S_EFFECT_VECTOR_SLOT EffectGlobalVectorSlots[4];

void BindVectorInput(uint8_t* pRecord);
S_VECTOR4 GetVectorInput(uint8_t* pRecord, const uint8_t* pUnit, const uint8_t* pParticle);

// The smallest record of a kind (sources counted in), 0 outside 0-20; the attributes
// its kind reads as a mask of ids.
uint64_t EffectVectorInputSize(const uint8_t* pRecord);
uint64_t EffectVectorInputAttributes(uint32_t dwKind);

}  // namespace zeb2
