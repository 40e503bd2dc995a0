// Group units (kind 3): particles that are not drawn but carry a moving frame and emit
// into the group's own child units through sub-emitters (sparks that leave trails, a
// firework that bursts again). A child particle holds its group particle's embedded
// frame as its source link, so it dies with it. The group owns its children, its spawn
// links, its vector sources and its sub-emitters; the image's lists do not name them.
//
// Record tail (self-relative offsets counted from the field; tables hold one s32 per
// element counted from the entry):
//   288 integrator       292 track count      296 track table     300 group flags (u8)
//   304 volume trigger   312 sub-emitters     316 spawn links     320 child units
//   324 vector sources   328..340 their four offset tables
//
// Group particle: 16 the source matrix of the embedded frame, 80 the embedded frame
// (224 bytes: size, kind 6 while alive and 7 while leaving, reference count), 304 age,
// 308 life, 312 the number of sub-emitter records, 316 + 12 i the record of
// sub-emitter i (a word, the rate, the carried fraction).
//
// Sub-emitter record: 4 flags, 8 spawn-link count, 12 its record index i in the
// particles, 16 its shape, 20 its spawn-link table, 28 the owning group, 32 the parent
// particle it last emitted from (a Ptr32, run time).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/effect/element/effect_element_validator.h"
#include "engine/effect/unit/effect_unit.h"

namespace zeb2 {

// --- the record tail --------------------------------------------------------------------------
constexpr size_t kEffectGroupIntegratorAt = 288;
constexpr size_t kEffectGroupTrackCountAt = 292;
constexpr size_t kEffectGroupTrackTableAt = 296;
constexpr size_t kEffectGroupFlagsAt = 300;
constexpr size_t kEffectGroupTriggerAt = 304;
constexpr size_t kEffectGroupEmitterCountAt = 312;
constexpr size_t kEffectGroupLinkCountAt = 316;
constexpr size_t kEffectGroupChildCountAt = 320;
constexpr size_t kEffectGroupSourceCountAt = 324;
constexpr size_t kEffectGroupEmitterTableAt = 328;
constexpr size_t kEffectGroupLinkTableAt = 332;
constexpr size_t kEffectGroupChildTableAt = 336;
constexpr size_t kEffectGroupSourceTableAt = 340;
constexpr size_t kEffectGroupRecordSize = 344;

// Group flags.
constexpr uint8_t kEffectGroupKillAtAge = 1u << 0;
constexpr uint8_t kEffectGroupKillFaded = 1u << 1;
constexpr uint8_t kEffectGroupPurge = 1u << 4;
constexpr uint8_t kEffectGroupKillFinished = 1u << 5;

// --- the group particle ---------------------------------------------------------------------------
constexpr size_t kEffectGroupSourceAt = 16;
constexpr size_t kEffectGroupFrameAt = 80;
constexpr size_t kEffectGroupAgeAt = 304;
constexpr size_t kEffectGroupLifeAt = 308;
constexpr size_t kEffectGroupRecordCountAt = 312;
constexpr size_t kEffectGroupRecordsAt = 316;
constexpr size_t kEffectGroupEntrySize = 12;
constexpr size_t kEffectGroupRateAt = 4;   // inside a particle's sub-emitter record
constexpr size_t kEffectGroupCarryAt = 8;
constexpr uint32_t kEffectGroupFrameLive = 6;
constexpr uint32_t kEffectGroupFrameLeaving = 7;
// The alpha float a group particle fades by (attribute 36).
constexpr uint32_t kEffectGroupAlphaAttribute = 36;

// The smallest group particle with n sub-emitter records.
constexpr uint64_t EffectGroupParticleSize(uint64_t n) { return kEffectGroupRecordsAt + kEffectGroupEntrySize * n; }

// --- the sub-emitter record ------------------------------------------------------------------------
constexpr size_t kEffectSubEmitterFlagsAt = 4;
constexpr size_t kEffectSubEmitterLinkCountAt = 8;
constexpr size_t kEffectSubEmitterIndexAt = 12;
constexpr size_t kEffectSubEmitterShapeAt = 16;
constexpr size_t kEffectSubEmitterLinkTableAt = 20;
constexpr size_t kEffectSubEmitterGroupAt = 28;
constexpr size_t kEffectSubEmitterParentAt = 32;  // Ptr32, run time
constexpr size_t kEffectSubEmitterRecordSize = 36;

constexpr uint32_t kEffectSubEmitterRateMask = 0x7u;  // 1 per second, 2 per second x measure, else per update
constexpr uint32_t kEffectSubEmitterWasReset = 1u << 3;
constexpr uint32_t kEffectSubEmitterFaded = 1u << 5;
constexpr uint32_t kEffectSubEmitterSpread = 1u << 6;
constexpr uint32_t kEffectSubEmitterFullFrame = 1u << 7;
constexpr uint32_t kEffectSubEmitterAgeByStep = 1u << 8;

// Command kind 7: a command for one of the group's own lists, by the inner command's
// element code (146 spawn links, 147 and 149 child units, 148 vector sources) and index
// (255 all in order). A run-time record.
constexpr uint32_t kEffectCommandGroup = 7;
struct S_EFFECT_GROUP_COMMAND {
  uint32_t dwCommand;
  void* pBlock;
};

// How deep groups may nest inside groups.
constexpr uint32_t kEffectGroupMaxNesting = 4;
// The most entries a group's sub-emitter table and its vector-source table may hold,
// which the load check enforces: every particle of the group runs each sub-emitter
// entry in every step, and a step steps the source of each source entry, tracks and
// all; entries may name one record again, so nothing else bounds that work. The sample
// effects' groups hold at most 2. Its children (which the places a unit is reached from
// bound) and its spawn links (reset with the group) hold as many as their bytes.
constexpr uint32_t kEffectGroupTableMost = 16;

// --- record access ---------------------------------------------------------------------------------
uint8_t EffectGroupFlags(const uint8_t* pGroup);
uint32_t EffectGroupCount(const uint8_t* pGroup, size_t nCountAt);
// Element i of one of the group's four tables (nTableAt one of the table offsets).
uint8_t* EffectGroupElement(uint8_t* pGroup, size_t nTableAt, uint32_t dwIndex);
const uint8_t* EffectGroupElement(const uint8_t* pGroup, size_t nTableAt, uint32_t dwIndex);
uint8_t* EffectGroupChild(uint8_t* pGroup, uint32_t dwIndex);
uint8_t* EffectGroupIntegrator(uint8_t* pGroup);
uint8_t* EffectGroupVolumeTrigger(uint8_t* pGroup);
uint8_t* EffectSubEmitterLink(uint8_t* pSubEmitter, uint32_t dwIndex);
uint8_t* EffectSubEmitterShape(uint8_t* pSubEmitter);
// The particle the sub-emitter last emitted from; null before its first emission.
uint8_t* EffectSubEmitterParent(const uint8_t* pSubEmitter);

// --- row 3 -----------------------------------------------------------------------------------------
// Slot 0: a new group particle's first step (its frame placed, the step, its emission).
bool EffectGroupSpawnUpdate(uint8_t* pGroup, uint8_t* pParticle, float fDt);
// The step of one group particle; false when it died.
bool EffectGroupParticleUpdate(uint8_t* pGroup, uint8_t* pParticle, float fDt);
// Slot 3: the finished rule, the trigger, the walk, the purge of the dead particles'
// children, the sources, the children's updates, then every live particle's emission.
void EffectGroupUpdate(uint8_t* pGroup, float fDt, bool bFull);
// Emission of sub-emitter s from group particle p over a step of dt.
void EffectGroupEmit(uint8_t* pSubEmitter, uint8_t* pParticle, float fDt);
// The other slots: commands (0, 1 and 8 common; 6 live values without colour; 7 the
// group's lists), reset, the children's submission, the purge (own particles, then the
// children's), the integrator's rebind, leave and enter, alive, initialise and release
// with the children, and the sources' step (trigger, vector sources, enabled children).
void EffectGroupSetParameter(uint8_t* pGroup, uint32_t dwCommand, void* pBlock);
void EffectGroupReset(uint8_t* pGroup);
void EffectGroupSubmit(uint8_t* pGroup, IEffectEngine* pEngine, const S_EFFECT_UNIT_CAMERA& camera);
void EffectGroupPurgeOrphans(uint8_t* pGroup);
void EffectGroupRebindIntegrator(uint8_t* pGroup);
void EffectGroupOnLeave(uint8_t* pGroup, uint8_t* pParticle);
void EffectGroupOnEnter(uint8_t* pGroup, uint8_t* pParticle);
bool EffectGroupIsAlive(const uint8_t* pGroup);
bool EffectGroupInitialise(uint8_t* pGroup, IMemoryAllocator* pAllocator);
void EffectGroupRelease(uint8_t* pGroup);
void EffectGroupStepSources(uint8_t* pGroup, float fDt);

// The image run-time words of the group's own records and of its children, cleared
// at load (the image's lists do not reach them).
void EffectGroupClearRunWords(uint8_t* pGroup);
// The figures and the extra-block release, recursing into the children.
void EffectGroupCountParticles(const uint8_t* pGroup, uint32_t* pCount, uint32_t* pBytes);
void EffectGroupReleaseExtraBlocks(uint8_t* pGroup);

// The load check of a group's tail (the head passed ValidateEffectUnit's common part):
// its tables inside the data, at most kEffectGroupTableMost sub-emitters and as many
// vector sources, each child a valid unit of any kind (groups nested at most
// kEffectGroupMaxNesting deep, counting from nDepth), each spawn link aiming at one of
// the children, each sub-emitter inside the data with its shape, its links among the
// group's and its record index below the count, the particle of the group holding
// every sub-emitter record (its record count equal to the sub-emitter count), each
// vector source valid.
bool ValidateEffectGroupTail(const uint8_t* pGroup, const S_EFFECT_ELEMENT_DATA& data, uint32_t dwSize,
                             uint32_t dwDepth);

}  // namespace zeb2
