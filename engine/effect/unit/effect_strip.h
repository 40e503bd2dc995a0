// Strip units (kinds 4, 5 and 6): every particle keeps a ring of history points laid
// down at a fixed time spacing as it moves; at draw time the points become one strip of
// vertices. Kind 4 draws a ribbon turned towards the eye, kind 5 a line strip, kind 6
// the band a blade sweeps between its base and tip.
//
// The strip particle is its own display item from byte 16 on: the primitive kind there
// is the callback kind (6, or 14 under a transform), and the draw-routine record at 32
// holds the routine as a full pointer (32 to 39) and the unit as a full pointer (40 to
// 47), so the builder calls the routine with the item and the routine finds its unit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/effect/render/effect_primitive.h"
#include "engine/effect/unit/effect_unit.h"

namespace zeb2 {

class CEffectVertexBuilder;

// --- the unit record's strip fields -------------------------------------------------------
constexpr size_t kEffectStripFlagsAt = 320;        // u8
constexpr size_t kEffectStripPointCountAt = 322;   // u16 n, the ring size
constexpr size_t kEffectStripSpacingAt = 324;      // f32 time between two points
constexpr size_t kEffectStripDecayAt = 328;        // f32 opacity decay rate
constexpr size_t kEffectStripSmoothingAt = 332;    // f32 weight of the path fit
constexpr size_t kEffectStripFrameAnimationAt = 336;  // self-relative: the strip's texture frame
constexpr size_t kEffectStripRecordSize = 340;

constexpr uint8_t kEffectStripCaps = 1u << 0;      // a sprite at the head
constexpr uint8_t kEffectStripFollowFade = 1u << 1;  // point opacity times the image's fade factor

// --- particles of kinds 4 and 5 -------------------------------------------------------------
constexpr size_t kEffectStripItemAt = 16;
constexpr size_t kEffectStripLengthAt = 20;   // byte length of the item: 112 + 32 x points
constexpr size_t kEffectStripRoutineAt = 32;  // full pointer
constexpr size_t kEffectStripUnitAt = 40;     // full pointer
constexpr size_t kEffectStripPositionAt = 48;
constexpr size_t kEffectStripHeadAt = 64;
constexpr size_t kEffectStripTailAt = 65;
constexpr size_t kEffectStripFrameInputAt = 66;
constexpr size_t kEffectStripFrameAt = 67;
constexpr size_t kEffectStripColourAt = 68;
constexpr size_t kEffectStripOpacityAt = 72;
constexpr size_t kEffectStripWidthAt = 76;
constexpr size_t kEffectStripFrameStateAt = 80;
constexpr size_t kEffectStripLifeAt = 88;
constexpr size_t kEffectStripAgeAt = 92;
constexpr size_t kEffectStripVelocityAt = 96;
constexpr size_t kEffectStripAccelerationAt = 112;
constexpr size_t kEffectStripRingAt = 128;
constexpr size_t kEffectStripPointSize = 32;  // x, y, z, width, age, opacity, colour, a word

// --- particles of kind 6 ----------------------------------------------------------------------
constexpr size_t kEffectBladeDirectionAt = 64;
constexpr size_t kEffectBladeBaseAt = 96;
constexpr size_t kEffectBladeHeadAt = 112;
constexpr size_t kEffectBladeTailAt = 113;
constexpr size_t kEffectBladeFrameInputAt = 114;
constexpr size_t kEffectBladeFrameAt = 115;
constexpr size_t kEffectBladeColourAt = 116;
constexpr size_t kEffectBladeOpacityAt = 120;
constexpr size_t kEffectBladeLengthAt = 124;
constexpr size_t kEffectBladeFrameStateAt = 144;
constexpr size_t kEffectBladeLifeAt = 152;
constexpr size_t kEffectBladeAgeAt = 156;
constexpr size_t kEffectBladeEstimatesAt = 160;  // velocity, acceleration of the base; then of the tip
constexpr size_t kEffectBladeRingAt = 224;
constexpr size_t kEffectBladeSampleSize = 48;  // base, tip, age, opacity, colour, a word

// The smallest particle of a ring of n points.
constexpr uint32_t EffectStripParticleSize(uint32_t dwKind, uint32_t n) {
  return dwKind == 6 ? 224 + 48 * n : 128 + 32 * n;
}

// The fade factor the points of a strip are multiplied by: the image's when the unit
// follows it, else 1.
float EffectStripFade(const uint8_t* pUnit);

// The frame animation that picks the strip's texture frame, null when the unit names
// none (a line strip, kind 5, may name none; ribbons and blades always name one).
inline const uint8_t* EffectStripFrameAnimation(const uint8_t* pUnit) {
  const int32_t nOffset = EffectLoadS32(pUnit, kEffectStripFrameAnimationAt);
  return nOffset != 0 ? pUnit + kEffectStripFrameAnimationAt + nOffset : nullptr;
}

// The history step of one particle (kinds 4 and 5), after it moved by dt: the ring's
// points age and fade, new points are laid along the path fitted from the head point to
// the current position, the tail is held within (n - 1) spacings, the item's length is
// set. At most n points are laid in one step.
void EffectStripHistoryStep(uint8_t* pUnit, uint8_t* pParticle, float fDt);
// The same for a blade (kind 6): each sample holds the base and the tip.
void EffectBladeHistoryStep(uint8_t* pUnit, uint8_t* pParticle, float fDt);
// Points between the head and the tail, both included (ring of n).
uint32_t EffectStripPointsInUse(uint32_t dwHead, uint32_t dwTail, uint32_t n);

// Culls (slot 4): registers each visible particle's item with its depth; the invisible
// ones die when the unit's life flags say so.
void EffectStripSubmit(uint8_t* pUnit, IEffectEngine* pEngine, const S_EFFECT_UNIT_CAMERA& camera);
void EffectBladeSubmit(uint8_t* pUnit, IEffectEngine* pEngine, const S_EFFECT_UNIT_CAMERA& camera);

// The draw routines the builder calls with the item (particle + 16).
void EffectStripRibbonRoutine(void* pItem, CEffectVertexBuilder* pBuilder, const S_MATRIX44* pMatrix);
void EffectStripLineRoutine(void* pItem, CEffectVertexBuilder* pBuilder, const S_MATRIX44* pMatrix);
void EffectStripBladeRoutine(void* pItem, CEffectVertexBuilder* pBuilder, const S_MATRIX44* pMatrix);

// The particle updates (slot 0): age and life, tracks and the faded kill, the
// integrator, the frame animations, the history step, the volume trigger. False when
// the particle died in the step.
bool EffectStripUpdate(uint8_t* pUnit, uint8_t* pParticle, float fDt);
bool EffectBladeUpdate(uint8_t* pUnit, uint8_t* pParticle, float fDt);
// Slot 17: the template's item words, the kind's routine and the unit into a node on its
// first use; the particle keeps them while the node is reused.
void EffectStripPrepareParticle(uint8_t* pUnit, uint8_t* pParticle);
// Slot 15: the same into every node of the block never handed out, which then count as
// used.
void EffectStripPrepareBlock(uint8_t* pUnit, S_EFFECT_NODE_POOL* pBlock);
// The largest ring: head and tail are byte indexes.
constexpr uint32_t kEffectStripMaxPoints = 256;

// Vertices a particle of the unit takes (slot 10): 2n + 2 (+4 with caps) for ribbons
// and blades, n + 1 for lines.
uint32_t EffectStripVertexCount(const uint8_t* pUnit);
// Writes the kind's routine and the unit into a particle's draw-routine record.
void EffectStripBindRoutine(uint8_t* pUnit, uint8_t* pParticle);

}  // namespace zeb2
