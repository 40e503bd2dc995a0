// Emitters: the records of a particle-system image that make particles. Each step an
// emitter adds an amount from its rate, takes the whole part, samples that many points
// of its emission shape and hands each to every one of its spawn links. It rides on a
// link frame, and it can spread one step's particles over the step's time so that a
// moving emitter leaves an even trail.
//
// Record (400 bytes; links self-relative to their field, 0 none):
//   4    flags (below)            8    total handed to emission since the reset
//   12   W0 to W9, working values 52   I0 to I9, their initial values
//   92   rate                     96   initial rate
//   100  remainder carried to the next emission
//   104  spawn-link count         108  track count
//   112  emission shape           116  pristine copy of the shape, or 0
//   120  spawn-link table         128  track table (entries self-relative to themselves)
//   132  the particle-system image, or 0
//   144  the link frame (240 bytes)
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/effect/link/effect_link_frame.h"
#include "engine/effect/object/effect_param.h"

namespace zeb2 {

class CEffectContainer;
struct S_EFFECT_EXPRESSION_CONTEXT;
struct S_EFFECT_WRITE_GATE;

constexpr size_t kEffectEmitterFlagsAt = 4;
constexpr size_t kEffectEmitterTotalAt = 8;
constexpr size_t kEffectEmitterWorkAt = 12;     // W0 to W9
constexpr size_t kEffectEmitterInitialAt = 52;  // I0 to I9
constexpr size_t kEffectEmitterRateAt = 92;
constexpr size_t kEffectEmitterInitialRateAt = 96;
constexpr size_t kEffectEmitterRemainderAt = 100;
constexpr size_t kEffectEmitterLinkCountAt = 104;
constexpr size_t kEffectEmitterTrackCountAt = 108;
constexpr size_t kEffectEmitterShapeAt = 112;
constexpr size_t kEffectEmitterPristineAt = 116;
constexpr size_t kEffectEmitterLinkTableAt = 120;
constexpr size_t kEffectEmitterTrackTableAt = 128;
constexpr size_t kEffectEmitterImageAt = 132;
constexpr size_t kEffectEmitterFrameAt = 144;
constexpr size_t kEffectEmitterSpeedWork = 5;  // W5: the speed factor handed to the links

// The flag word.
constexpr uint32_t kEffectEmitterRateMask = 0x7u;  // 1 per second, 2 per second x measure, else per step
constexpr uint32_t kEffectEmitterWasReset = 1u << 3;
constexpr uint32_t kEffectEmitterEnabled = 1u << 4;
constexpr uint32_t kEffectEmitterFaded = 1u << 5;   // the amount follows the image's fade
constexpr uint32_t kEffectEmitterSpread = 1u << 6;  // a step's particles spread over its time
constexpr uint32_t kEffectEmitterShapeRotation = 1u << 7;
constexpr uint32_t kEffectEmitterAgeByStep = 1u << 8;

// The most samples one emission takes (a unit block holds at most 65,535 particles): an
// amount beyond it (a rate from a damaged file or a command) emits this many and drops
// the rest.
constexpr uint32_t kEffectEmitMaxPerCall = 1u << 16;
// A spawn-link table (an emitter's or a group's sub-emitter's) holds as many entries as
// its bytes: each sample an emission takes goes to every entry, and each entry it
// reaches while the effect's spawn budget lasts takes at least one try of it, so the
// budget bounds the walk; an emission ends once the budget is spent.

// --- record access ----------------------------------------------------------------------------
S_EFFECT_LINK_FRAME* EffectEmitterFrame(uint8_t* pEmitter);
uint8_t* EffectEmitterShape(uint8_t* pEmitter);
uint8_t* EffectEmitterSpawnLink(uint8_t* pEmitter, uint32_t dwIndex);
uint8_t* EffectEmitterTrack(uint8_t* pEmitter, uint32_t dwIndex);
// The image the emitter names, null for none; the container of the image's owning
// effect, null when there is none.
uint8_t* EffectEmitterImage(uint8_t* pEmitter);
CEffectContainer* EffectImageContainer(const uint8_t* pImage);
// The context the emitter's tracks run with: the emitter's record as the block, the
// image it names (else its own record) as the data their redirects may land in, and
// pGate for the writes through the fields they follow. The image's load check walks
// those fields with the same context.
S_EFFECT_EXPRESSION_CONTEXT EffectEmitterTrackContext(uint8_t* pEmitter, const S_EFFECT_WRITE_GATE* pGate);
// The link frame's run-time words (its two objects), cleared at load.
void EffectEmitterClearRunWords(uint8_t* pEmitter);

// --- operations ---------------------------------------------------------------------------------
// Back to the record's initial values: the frame's count 1 and objects dropped, the
// pristine shape copied back, the tracks initialised, total and remainder 0, W = I,
// rate = initial rate, the frame bound to the owning container.
void EffectEmitterReset(uint8_t* pEmitter);
// The game thread's part of a step: rebind the frame, or move it by dt.
void EffectEmitterPreStep(uint8_t* pEmitter, float fDt);
// The worker's part, while enabled: the tracks, then the step's amount emitted. The
// tracks write through the fields they follow only where the image's gate admits it
// (none without a gate).
void EffectEmitterStep(uint8_t* pEmitter, float fDt, const S_EFFECT_WRITE_GATE* pGate = nullptr);
// Emits amount (plus the carried remainder) over a step of dt; 0 for a burst. An
// amount that is not finite emits nothing and leaves the remainder.
void EffectEmitterEmit(uint8_t* pEmitter, float fAmount, float fDt);
// Still emitting, or never started, or held by a rate track.
bool EffectEmitterIsAlive(const uint8_t* pEmitter);
// Command kinds 0 to 6 (enable, reset, shape position, shape matrix, burst, spawns at
// given transforms, value by id).
void EffectEmitterSetParameter(uint8_t* pEmitter, uint32_t dwCommand, void* pBlock);
// Spawns at given transforms (command kind 5).
void EffectEmitterSpawnAt(uint8_t* pEmitter, const S_EFFECT_SPAWN_BLOCK& block);

}  // namespace zeb2
