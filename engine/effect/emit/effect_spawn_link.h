// Spawn links: the records of a particle-system image that tie a source of particles
// (an emitter, or a spawn at given transforms) to one target unit. A link decides how
// many particles one request makes (its count expression, its per-particle transform)
// and gives the unit's attribute initialisers their start values (the value operations
// behind EffectSpawnLinkSource).
//
// Record (offsets in bytes; links are self-relative to their field, 0 none; an
// expression link names an expression block whose stream starts 12 bytes in):
//   4    flags: bits 0-3 orientation mode (0 none, 1 radial, 2 radial about y), bit 4
//        inherit the frame's velocity, bit 5 set by the first reset
//   8    texture index base, 12 its random range (0 none)
//   24   random value base, 28 its range (0 none)
//   32   target unit; 36 count expression; 40 per-particle transform expression
//   44   velocity shape; 48 rotation-axis shape; 52 rotation angle expression
//   56   offset shape; 60 offset scale expression
//   64, 68, 72, 80  attribute expressions 27, 4, 28, 29; 76 size scale
//   84-96  colour expressions red, green, blue, alpha
//   100  the particle-system image
//   104  batch count, 108 particle index, 112 inherited velocity (run time)
//   128  the batch's context: the requesting emitter record, a full pointer over 128
//        and 132 (run time, null between batches)
//   136  speed factor (run time, 1.0 between batches)
// Offset 56 is a shape, not an expression: the expressions a link evaluates with the
// batch's context are the words 52, 60 and 64 to 96.
//
// The image starts with its byte size; expressions may redirect inside it only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/effect/expression/effect_expression.h"
#include "engine/effect/link/effect_link_frame.h"
#include "engine/effect/object/effect_param.h"
#include "engine/effect/unit/effect_attribute.h"
#include "engine/system/math_helpers.h"

namespace zeb2 {

constexpr size_t kEffectSpawnLinkFlagsAt = 4;
constexpr size_t kEffectSpawnLinkTextureBaseAt = 8;
constexpr size_t kEffectSpawnLinkTextureRangeAt = 12;
constexpr size_t kEffectSpawnLinkRandomBaseAt = 24;
constexpr size_t kEffectSpawnLinkRandomRangeAt = 28;
constexpr size_t kEffectSpawnLinkUnitAt = 32;
constexpr size_t kEffectSpawnLinkCountAt = 36;
constexpr size_t kEffectSpawnLinkTransformAt = 40;
constexpr size_t kEffectSpawnLinkVelocityShapeAt = 44;
constexpr size_t kEffectSpawnLinkAxisShapeAt = 48;
constexpr size_t kEffectSpawnLinkAngleAt = 52;
constexpr size_t kEffectSpawnLinkOffsetShapeAt = 56;
constexpr size_t kEffectSpawnLinkOffsetScaleAt = 60;
constexpr size_t kEffectSpawnLinkMassAt = 64;  // attribute 27
constexpr size_t kEffectSpawnLinkSizeScaleAt = 76;
constexpr size_t kEffectSpawnLinkColourAt = 84;  // red, green, blue, alpha
constexpr size_t kEffectSpawnLinkImageAt = 100;
constexpr size_t kEffectSpawnLinkBatchCountAt = 104;
constexpr size_t kEffectSpawnLinkIndexAt = 108;
constexpr size_t kEffectSpawnLinkVelocityAt = 112;
constexpr size_t kEffectSpawnLinkContextAt = 128;  // a full pointer over 128 and 132
constexpr size_t kEffectSpawnLinkSpeedAt = 136;
constexpr uint32_t kEffectSpawnLinkSize = 140;

constexpr uint32_t kEffectSpawnOrientMask = 0xFu;
constexpr uint32_t kEffectSpawnOrientRadial = 1;
constexpr uint32_t kEffectSpawnInheritVelocity = 1u << 4;
constexpr uint32_t kEffectSpawnLinkWasReset = 1u << 5;

// The expression words the link evaluates with its batch's context (56 is a shape).
constexpr size_t kEffectSpawnLinkExpressionWords[] = {52, 60, 64, 68, 72, 76, 80, 84, 88, 92, 96};

// The emitter record as a context block (its 400 bytes, no pointer fields), and the
// spawn link (its context word leads to an emitter record).
constexpr uint32_t kEffectEmitterRecordSize = 400;
extern const S_EFFECT_CONTEXT_LAYOUT kEffectEmitterContextLayout;
extern const S_EFFECT_CONTEXT_LAYOUT kEffectSpawnLinkContextLayout;

// The particle-system image words the links and emitters read.
constexpr size_t kEffectImageFadeFactorAt = 52;
constexpr size_t kEffectImageOwnerAt = 56;  // Ptr32 to the owning effect (CEffect)

// The context of spawns that no emitter requests: a 400-byte emitter record, flags 25
// (rate mode 1, reset, enabled), W0 to W9 and I0 to I9 1.0, everything else 0. It has
// no usable link frame.
struct alignas(16) S_EFFECT_DEFAULT_EMITTER {
  uint8_t ab[kEffectEmitterRecordSize];
};
void EffectMakeDefaultEmitter(S_EFFECT_DEFAULT_EMITTER* pRecord);

// --- record access ---------------------------------------------------------------------------
uint32_t EffectSpawnLinkFlags(const uint8_t* pLink);
uint8_t* EffectSpawnLinkUnit(uint8_t* pLink);
// The image the link names; null for none.
uint8_t* EffectSpawnLinkImage(uint8_t* pLink);
// The run-time words (batch fields, context, speed factor), cleared at load.
void EffectSpawnLinkClearRunWords(uint8_t* pLink);

// --- element operations -----------------------------------------------------------------------
// The first reset clears the inherited velocity and the context; every reset binds the
// shapes, fills the scalar table when an expression is present, and sets speed 1.0.
void EffectSpawnLinkReset(uint8_t* pLink);
// Command kinds 1 (reset), 5 (spawn at given transforms, block S_EFFECT_SPAWN_BLOCK) and
// 6 (S_EFFECT_PARAM id 14: the texture index base, range 0); others are ignored.
void EffectSpawnLinkSetParameter(uint8_t* pLink, uint32_t dwCommand, void* pBlock);

// --- spawns ---------------------------------------------------------------------------------------
// Each returns false when its unit refused a particle (no room, or no spawn tries left
// before its next update) or the batch passed the unit's batch limit: the request stops
// there, since every later spawn of the same step would be refused too.
//
// One batch: the count from the count expression (context C), then that many particles
// (at most the unit's EffectUnitBatchLimit)
// of matrix M at P (through the transform expression when there is one); V is the
// batch's inherited velocity, F the particles' parent frame (null none), t the part of
// the step left to them.
bool SpawnIntoUnit(uint8_t* pLink, const S_MATRIX44& m, const S_VECTOR4& p, const S_VECTOR4& v, uint8_t* pContext,
                   S_EFFECT_LINK_FRAME* pFrame, float fAge);
// The emitter path: P a sampled point, Q the point the orientation turns towards, E the
// emitter record, B its base frame.
bool SpawnBatch(uint8_t* pLink, const S_VECTOR4& p, const S_VECTOR4& q, uint8_t* pEmitter, const S_MATRIX44& b,
                float fAge);
// The same for any source: C the centre the orientation turns away from, F the frame
// whose motion gives the inherited velocity and that the particles take as parent, the
// speed factor handed to the link, and the context record of its expressions.
bool SpawnBatchInFrame(uint8_t* pLink, const S_VECTOR4& p, const S_VECTOR4& q, const S_VECTOR4& centre,
                       const S_MATRIX44& b, S_EFFECT_LINK_FRAME* pFrame, float fSpeed, uint8_t* pContext, float fAge);
// A batch whose sampled velocity is D: a point shape at D on this call's stack stands
// for the velocity shape. pFrame is C's link frame (null for the default emitter
// record: no parent, no inherited velocity).
bool SpawnWithDirection(uint8_t* pLink, const S_MATRIX44& m, const S_VECTOR4& d, uint8_t* pContext,
                        S_EFFECT_LINK_FRAME* pFrame);
// Spawns at given transforms with the default emitter record as context; nothing
// unless mode bit 0 or 1 is set.
void EffectSpawnLinkSpawnAt(uint8_t* pLink, const S_EFFECT_SPAWN_BLOCK& block);

// --- the value operations ------------------------------------------------------------------------
// What the unit's initialisers get as the spawn's link: the link record, and the shape
// that stands for its velocity shape during SpawnWithDirection (null otherwise).
struct S_EFFECT_SPAWN_CALL {
  uint8_t* pLink;
  uint8_t* pVelocityShape;
};
// Velocity, offset, orientation, the attribute expressions, texture index and random
// value of a link, for S_EFFECT_SPAWN_CONTEXT (its pLink is an S_EFFECT_SPAWN_CALL).
// A missing expression gives 1.0 for the factors (offset scale, size scale, colour)
// and 0 otherwise; a missing velocity or offset shape gives a zero vector, a missing
// axis shape no rotation.
extern const S_EFFECT_SPAWN_SOURCE EffectSpawnLinkSource;

}  // namespace zeb2
