// Effect units: the records of a particle-system image that own the particles of one
// behaviour (their blocks, life and death, update, parameter commands). A unit is read
// and written in place through the offsets below; its particle blocks are node pools
// (effect_node_pool.h) chained from the unit, each particle a node.
//
// Run-time words of the record: the shared pool, the first block and the latest block
// are Ptr32 slots (the pools lie in the memory reservation); the post-step hook at 272
// is a full pointer over the two words 272 and 276, written by command kind 8.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/effect/element/effect_element.h"
#include "engine/effect/memory/effect_buddy_heap.h"
#include "engine/effect/memory/effect_node_pool.h"
#include "engine/effect/object/effect_work_budget.h"
#include "engine/system/math_helpers.h"

namespace zeb2 {

class IMemoryAllocator;
class IEffectEngine;
class CEffectContainer;
struct S_EFFECT_SPAWN_CONTEXT;

// What a submit needs of the camera: its view-projection matrix and the horizontal and
// vertical scales of its projection (row 0 column 0, row 1 column 1).
struct S_EFFECT_UNIT_CAMERA {
  S_MATRIX44 viewProjection;
  float fScaleX;
  float fScaleY;
};

// --- the unit record head ---------------------------------------------------------------
constexpr size_t kEffectUnitKindAt = 4;
constexpr size_t kEffectUnitFlagsAt = 8;
constexpr size_t kEffectUnitCapacityAAt = 12;
constexpr size_t kEffectUnitCapacityBAt = 16;
constexpr size_t kEffectUnitTemplateAt = 20;   // self-relative
constexpr size_t kEffectUnitImageAt = 24;      // self-relative
constexpr size_t kEffectUnitOpListAt = 28;     // self-relative
constexpr size_t kEffectUnitAttributesAt = 32;  // 56 s32 offsets into a particle, -1 none
constexpr size_t kEffectUnitSharedPoolAt = 256;
constexpr size_t kEffectUnitFirstBlockAt = 260;
constexpr size_t kEffectUnitLatestBlockAt = 264;
constexpr size_t kEffectUnitRunWordAt = 268;
// The run word counts the spawn tries the unit has taken since its last update.
constexpr size_t kEffectUnitSpawnsSpentAt = kEffectUnitRunWordAt;
constexpr size_t kEffectUnitHookAt = 272;  // a full pointer over 272 and 276
constexpr size_t kEffectUnitGapStartAt = 280;
constexpr size_t kEffectUnitGapSizeAt = 284;
constexpr size_t kEffectUnitFrameAnimationAt = 288;  // self-relative
constexpr size_t kEffectUnitIntegratorAt = 292;      // self-relative, 0 none
constexpr size_t kEffectUnitTrackCountAt = 296;
constexpr size_t kEffectUnitTrackTableAt = 300;  // self-relative
constexpr size_t kEffectUnitLifeFlagsAt = 304;
constexpr size_t kEffectUnitTriggerAt = 316;  // self-relative, 0 none
constexpr size_t kEffectUnitParticleHeadSize = 320;  // the record of kinds 0 to 2
// The fixed particle layout of kinds 0 and 1 (to the age at 92) and of kind 2 (to 140).
constexpr uint32_t kEffectPointParticleSize = 96;
constexpr uint32_t kEffectOrientedParticleSize = 144;

constexpr uint32_t kEffectUnitKindCount = 7;
constexpr uint32_t kEffectUnitBuiltKinds = 3;  // kinds 0 to 2: camera-facing and oriented particles
constexpr uint32_t kEffectUnitGroupKind = 3;   // particles carrying child units (effect_group.h)
constexpr uint32_t kEffectAttributeCount = 56;

// The unit flag word.
constexpr uint32_t kEffectUnitOwnSpace = 1u << 1;
constexpr uint32_t kEffectUnitWasReset = 1u << 4;
constexpr uint32_t kEffectUnitEnabled = 1u << 5;
constexpr uint32_t kEffectUnitSharedPool = 1u << 6;
constexpr uint32_t kEffectUnitGrow = 1u << 7;
constexpr uint32_t kEffectUnitGrowShared = 1u << 8;

// The life flags byte.
constexpr uint8_t kEffectLifeKillAtAge = 1u << 0;
constexpr uint8_t kEffectLifeKillFaded = 1u << 1;
constexpr uint8_t kEffectLifeKillCulled = 1u << 3;
constexpr uint8_t kEffectLifePurge = 1u << 4;

// Particle state bits (beside kEffectNodeInUse = 7 on allocation).
constexpr uint16_t kEffectParticleInside = 1u << 0;
constexpr uint16_t kEffectParticleLive = 1u << 2;

// Attribute ids the unit code itself reads.
constexpr uint32_t kEffectAttrSourceLink = 26;   // Ptr32 to the emitting record; its u32 at +8 counts
constexpr uint32_t kEffectAttrPhaseCounter = 52;  // u32

// The post-step hook of the integrator's hook form.
using PFN_EFFECT_UNIT_HOOK = void (*)(uint8_t* pUnit, uint8_t* pParticle, float fDt);

// Spawning is bounded so that no count a file holds (a batch count, a rate, a burst,
// repeats, sub-emitters) can hold a frame. Between two of its updates a unit takes at
// most this many spawn tries and then refuses: every particle tried counts, one that
// dies in its first step too (its node goes back at once, so a unit of such particles
// is never full), and so does a batch that tried none. A unit block holds at most
// 65,535 particles and the sample effects spawn a few dozen a step, so no valid effect
// comes near it. The effect that runs the unit bounds the tries of all its units
// together, far lower (kEffectSpawnsPerUpdate, object/effect_spawn_budget.h).
constexpr uint32_t kEffectUnitSpawnsPerStep = 1u << 16;
// The most blocks a unit that grows chains (its first included). The walks that find a
// free node or a particle's block go along the chain for each particle; the sample
// effects never grow past their first block.
constexpr uint32_t kEffectUnitMaxBlocks = 256;
// The most places an image may reach one unit from, which the load check enforces: its
// unit list, and each entry of a group's child table, counted again for every place
// the group is reached from. Each place updates the unit's particles in every step; the
// sample effects reach each unit once.
constexpr uint32_t kEffectUnitMostReached = 4;

// --- record access -----------------------------------------------------------------------
uint32_t EffectUnitKind(const uint8_t* pUnit);
uint32_t EffectUnitFlags(const uint8_t* pUnit);
void EffectUnitSetFlags(uint8_t* pUnit, uint32_t dwFlags);
uint8_t* EffectUnitTemplate(uint8_t* pUnit);
const uint8_t* EffectUnitTemplate(const uint8_t* pUnit);
// The byte offset of attribute id inside a particle, or -1 (also for an id past 55).
int32_t EffectUnitAttribute(const uint8_t* pUnit, uint32_t dwId);
S_EFFECT_NODE_POOL* EffectUnitFirstBlock(const uint8_t* pUnit);
S_EFFECT_NODE_POOL* EffectUnitLatestBlock(const uint8_t* pUnit);
S_EFFECT_BUDDY_BLOCK* EffectUnitSharedPool(const uint8_t* pUnit);
void EffectUnitSetSharedPool(uint8_t* pUnit, S_EFFECT_BUDDY_BLOCK* pRoot);
PFN_EFFECT_UNIT_HOOK EffectUnitHook(const uint8_t* pUnit);
// Parameter track i of the unit (the table's entries are self-relative to themselves).
uint8_t* EffectUnitTrack(uint8_t* pUnit, uint32_t dwIndex);
// The unit's frame animation record (kinds 0 to 2, 4 and 6 always name one).
inline const uint8_t* EffectUnitFrameAnimation(const uint8_t* pUnit) {
  return pUnit + kEffectUnitFrameAnimationAt + EffectLoadS32(pUnit, kEffectUnitFrameAnimationAt);
}
// The same, null when the unit names none (a line strip, kind 5, may name none).
inline const uint8_t* EffectUnitFrameAnimationIfAny(const uint8_t* pUnit) {
  return EffectLoadS32(pUnit, kEffectUnitFrameAnimationAt) != 0 ? EffectUnitFrameAnimation(pUnit) : nullptr;
}
// The colour field of the kind's particles and template (32, 68 or 116).
size_t EffectUnitColourAt(uint32_t dwKind);
// The image's run-time words, cleared at load: pools, hook, run word.
void EffectUnitClearRunWords(uint8_t* pUnit);
// The unit's integrator record, null for none.
uint8_t* EffectUnitIntegrator(uint8_t* pUnit);
// The container whose link table the unit's frames bind to (through the image's owner);
// null while the image has none.
const CEffectContainer* EffectUnitContainer(const uint8_t* pUnit);

// --- the pool --------------------------------------------------------------------------------
// Slot 13: the first block, unless the unit has one, its capacity a x b is 0, or it grows
// from the shared pool on demand (bits 6 and 8). False when the shared pool is missing
// or full, or the allocator fails.
bool EffectUnitInitialise(uint8_t* pUnit, IMemoryAllocator* pAllocator);
// Slot 14: frees every block and clears the first and latest block.
void EffectUnitReleasePools(uint8_t* pUnit);
// Frees the first block that does not own its memory and every block after it.
void EffectUnitReleaseExtraBlocks(uint8_t* pUnit);
// Adds the live particles and the blocks' bytes.
void EffectUnitCountParticles(const uint8_t* pUnit, uint32_t* pCount, uint32_t* pBytes);
// Slot 9: a block has a live particle.
bool EffectUnitIsAlive(const uint8_t* pUnit);
// A free particle (state 7) from the chain, growing it when the flags allow (up to
// kEffectUnitMaxBlocks blocks); null when there is no room. *ppBlock gets the particle's block. A node used for the first time
// is prepared by the kind (slot 17).
uint8_t* EffectUnitTakeParticle(uint8_t* pUnit, S_EFFECT_NODE_POOL** ppBlock);
// Every block's nodes never handed out prepared now by the kind (slot 15): before the
// template they would be prepared from changes.
void EffectUnitPrepareUnusedNodes(uint8_t* pUnit);
// Gives a particle back, counting it off its source record first.
void EffectUnitKill(uint8_t* pUnit, S_EFFECT_NODE_POOL* pBlock, uint8_t* pParticle);
// The same from within the particle's own step: its block is looked up among the unit's.
// False when no block holds it.
bool EffectUnitKillParticle(uint8_t* pUnit, uint8_t* pParticle);
// Frees the last empty block that does not own its memory, when the others keep enough room.
void EffectUnitTrim(uint8_t* pUnit);

// --- the spawn bounds ------------------------------------------------------------------------
// Whether the unit takes another spawn try before its next update: its own tries, and
// the spawn budget of the effect that runs it (object/effect_spawn_budget.h) when one is
// open on this thread.
bool EffectUnitHasSpawnRoom(const uint8_t* pUnit);
// Counts n spawn tries against the unit and the open budget (a batch that tried no
// particle counts one).
void EffectUnitSpendSpawns(uint8_t* pUnit, uint32_t n);
// The tries spent since the last update, a group's children's included.
uint64_t EffectUnitSpawnsSpent(const uint8_t* pUnit);
// The most particles one batch tries: a unit that may not grow holds no more than its
// blocks' nodes, so a batch past them would only make particles that die at once;
// a unit that grows is bounded by its spawn room alone.
uint32_t EffectUnitBatchLimit(const uint8_t* pUnit);

// --- life ----------------------------------------------------------------------------------------
// One new particle: taken, given its start values by the unit's initialisers from the
// spawn (the link, M, P and the parent), stepped by the rest of the step. Null when the
// unit has no room (no free node, or no spawn tries left before its next update), and
// when the particle dies in that first step; *pbTaken (when given) tells the two apart:
// false only when the unit had no room, or the work budget of the effect spawning no
// dwWork terms left for the try once it had a node (object/effect_work_budget.h). Every
// call counts one spawn try.
uint8_t* EffectUnitSpawn(uint8_t* pUnit, const S_EFFECT_SPAWN_CONTEXT& context, float fDt, bool* pbTaken = nullptr,
                         uint32_t dwWork = 0);
// Slots 7 and 8, the volume trigger's responses: the write-backs, and the inside bit.
void EffectUnitOnLeave(uint8_t* pUnit, uint8_t* pParticle);
void EffectUnitOnEnter(uint8_t* pUnit, uint8_t* pParticle);
void EffectUnitReset(uint8_t* pUnit);
// A step of the unit's particles (when enabled), then the trim; the unit's spawn tries
// start afresh.
void EffectUnitUpdate(uint8_t* pUnit, float fDt, bool bFull);
// The common walk of UpdateParticles: particles that lost the live bit are killed, the
// others stepped by the kind's particle update.
void EffectUnitUpdateParticles(uint8_t* pUnit, float fDt, bool bFull);
// The volume trigger's test of one particle and the unit's response: freed (false),
// held (slot 8), released through the write-backs (slot 7, then state bit 0 cleared).
bool EffectUnitApplyTrigger(uint8_t* pUnit, uint8_t* pParticle);
// Slot 5: kills the particles whose source record no longer holds a live state word.
void EffectUnitPurgeOrphans(uint8_t* pUnit);
// Slot 6: after a kind-8 command (and once the unit was reset), the integrator takes its
// hook form while the hook word is set. Units without an integrator have nothing to do.
void EffectUnitRebindIntegrator(uint8_t* pUnit);
// Slot 11: the particle's colour field, at the kind's place.
uint8_t* EffectUnitParticleColour(uint8_t* pUnit, uint8_t* pParticle);
// Slot 12: the unit's volume trigger; null for none.
uint8_t* EffectUnitVolumeTrigger(uint8_t* pUnit);
// Slot 16, the game thread's part of a step: the volume trigger's step. Units without a
// trigger have nothing to do.
void EffectUnitStepSources(uint8_t* pUnit, float fDt);
// The common walk of UpdateParticles with the step of a live particle given: the
// sources stepped on a full step, particles that lost the live bit killed,
// fStep(pParticle) for the others, each step taken from the work budget of the effect
// stepping the unit (object/effect_work_budget.h): a step the budget cannot give is cut,
// and the particle keeps its values until its next update.
template <typename F>
inline void EffectUnitWalkParticles(uint8_t* pUnit, float fDt, bool bFull, F&& fStep) {
  if (bFull) EffectUnitStepSources(pUnit, fDt);
  CEffectParticleWork work(pUnit);
  for (S_EFFECT_NODE_POOL* pBlock = EffectUnitFirstBlock(pUnit); pBlock; pBlock = pBlock->pNextPool) {
    for (S_EFFECT_NODE* pNode = pBlock->pUsedHead; pNode;) {
      S_EFFECT_NODE* pNext = pNode->pNext.get();
      auto* pParticle = reinterpret_cast<uint8_t*>(pNode);
      if (!(pNode->wState & kEffectParticleLive))
        EffectUnitKill(pUnit, pBlock, pParticle);
      else if (work.Take())
        fStep(pParticle);
      pNode = pNext;
    }
  }
}

// Slot 1, the common form: command kinds 0, 1, 6 (template 147 and live 149) and 8.
void EffectUnitSetParameter(uint8_t* pUnit, uint32_t dwCommand, void* pBlock);

// The attribute a live value command (code 149) writes, by id 0 to 29; -1 none.
extern const int8_t kEffectUnitCommandAttribute[30];

// --- the kind table ------------------------------------------------------------------------------
struct S_EFFECT_UNIT_OPS {
  // false when the particle died in its step (it is back in its block)
  bool (*pUpdateParticle)(uint8_t* pUnit, uint8_t* pParticle, float fDt);                  // 0
  void (*pSetParameter)(uint8_t* pUnit, uint32_t dwCommand, void* pBlock);                // 1
  void (*pResetKind)(uint8_t* pUnit);                                                     // 2
  void (*pUpdateParticles)(uint8_t* pUnit, float fDt, bool bFull);                        // 3
  void (*pSubmit)(uint8_t* pUnit, IEffectEngine* pEngine, const S_EFFECT_UNIT_CAMERA& camera);  // 4
  void (*pPurgeOrphans)(uint8_t* pUnit);                                                  // 5
  void (*pRebindIntegrator)(uint8_t* pUnit);                                              // 6
  void (*pOnLeave)(uint8_t* pUnit, uint8_t* pParticle);                                   // 7
  void (*pOnEnter)(uint8_t* pUnit, uint8_t* pParticle);                                   // 8
  bool (*pIsAlive)(const uint8_t* pUnit);                                                 // 9
  uint32_t dwVertexCount;                                                                 // 10
  uint8_t* (*pGetColour)(uint8_t* pUnit, uint8_t* pParticle);                             // 11
  uint8_t* (*pGetVolumeTrigger)(uint8_t* pUnit);                                          // 12
  bool (*pInitialise)(uint8_t* pUnit, IMemoryAllocator* pAllocator);                      // 13
  void (*pRelease)(uint8_t* pUnit);                                                       // 14
  // 15, null: nothing. Writes what the kind needs into the block's nodes never handed
  // out, before the template they are prepared from changes; they then count as used.
  void (*pPrepareBlock)(uint8_t* pUnit, S_EFFECT_NODE_POOL* pBlock);
  void (*pStepSources)(uint8_t* pUnit, float fDt);                                        // 16
  // 17, null: nothing. What the kind writes into a node the first time its block hands
  // it out (the template's words the particle keeps while the node is reused).
  void (*pPrepareParticle)(uint8_t* pUnit, uint8_t* pParticle);
};
// Kinds 0 to 2: the particle updates (form A for kinds 0 and 1, form B for kind 2) and
// the culls, which register each visible particle from its byte 16 on.
bool EffectParticleUpdateA(uint8_t* pUnit, uint8_t* pParticle, float fDt);
bool EffectParticleUpdateB(uint8_t* pUnit, uint8_t* pParticle, float fDt);
// Their steps of all particles: the common walk (EffectUnitUpdateParticles) with the
// unit's words read once a step.
void EffectUnitUpdateParticlesA(uint8_t* pUnit, float fDt, bool bFull);
void EffectUnitUpdateParticlesB(uint8_t* pUnit, float fDt, bool bFull);
void EffectUnitSubmitPoint(uint8_t* pUnit, IEffectEngine* pEngine, const S_EFFECT_UNIT_CAMERA& camera);
void EffectUnitSubmitBox(uint8_t* pUnit, IEffectEngine* pEngine, const S_EFFECT_UNIT_CAMERA& camera);
// The deepest depth an oriented particle is registered at.
constexpr float kEffectOrientedMaxDepth = 0.9999881f;
// A particle dies once life <= age x this.
constexpr float kEffectLifeSlack = 1.0000119f;
// The start of a frame-animated particle's step (kinds 0 to 2, 4 to 6): ages it (its
// animation state at nStateAt), kills it at the end of its life, runs the unit's tracks
// on it, kills it once faded (its alpha byte at nAlphaAt), then steps the integrator.
// False when the particle died.
bool EffectUnitAgeParticle(uint8_t* pUnit, uint8_t* pParticle, float fDt, size_t nStateAt, size_t nAlphaAt);

// The row of a kind 0 to 6; null for another kind.
const S_EFFECT_UNIT_OPS* EffectUnitOps(uint32_t dwKind);
extern const S_EFFECT_UNIT_OPS EffectUnitTypeTable[kEffectUnitKindCount];

}  // namespace zeb2
