// Parameter tracks: records that animate one value of a target record every step (a
// float, a byte, a vector or a matrix of a particle, a unit, a vector source or an
// emitter). Units, emitters and vector sources hold lists of them.
//
//   +0   u32 byte size of the record
//   +4   u32 kind 0-28
//   +8   s32 output offset: where the animated value lies in the target (never
//        negative in checked data)
//   +12  u32 initialised flag, 0 in the file
//   +16  kind data
//
// Kinds (apply):
//   0-3    a value curve (at +32) of the input x: plain, normalised, with an extra
//          argument, both
//   5, 14  the sum of the events inside [x, x + dt) (14: times a scale float)
//   9-12   a value curve of x wrapped into [0, P): plain, normalised, relative to a
//          base float, both
//   15, 16 looped event sums (16: scaled)
//   4, 6   float = / += scalar expression (x dt)
//   17, 18 vector = / += vector expression (x dt)
//   19, 20 matrix = matrix expression; matrix stepped by a rate matrix over dt
//   26     point integrated through a transformed-rate matrix
//   7, 8   byte channel from a nested track's float
//   13     angle wrap of a nested track's float into [-pi, pi)
//   21-23  the matrix's translation moved along its row 0, 1 or 2 by the change of a
//          nested track's float
//   24, 25 a nested track applied to the record at a self-relative field of the target
//          (25 then prepares it as a shape, whose parameter floats alone it may
//          write); the record must lie inside the effect data and apart from the
//          track being applied, and every byte written there must be a value that the
//          gate of the context's image admits (element/effect_write_gate.h)
//   27     alpha byte: the particle's alpha times the fade of the owner unit's image
//   28     a nested track applied to the record a Ptr32 field of the target names:
//          only when the target is the context block and its layout declares that
//          field (so data cannot steer a write anywhere in memory), only into an
//          object of the declared kind large enough for what the nested track writes,
//          and only where the context's gate admits the writes
//
// Inputs are read from the context block (bounded by its size); the target's offsets
// are checked against the size its owner declares when the data are loaded. Where a
// step would divide by a normaliser, base or scale float of 0 (or not finite), or wrap
// by a period of 0 or less, the output keeps its value for that step.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/effect/element/effect_element.h"
#include "engine/effect/expression/effect_expression.h"

namespace zeb2 {

constexpr uint32_t kEffectTrackKindCount = 29;
// The most entries a track table may hold (a unit's, a group's, an emitter's or a
// vector source's), which the load check enforces: a unit's tracks run for every one of
// its particles in each step. The sample effects' tables hold at most 3.
constexpr uint32_t kEffectTrackTableMost = 32;
// An event track (kinds 5, 14, 15, 16) holds as many events as its record's bytes: an
// apply walks them once, in time order (a looped window twice), so its work grows with
// the track's own bytes as reading them does; a particle's step takes what its tracks
// cost from the effect's work budget (engine/effect/object/effect_work_budget.h).
constexpr size_t kEffectTrackHeadSize = 16;
constexpr size_t kEffectTrackOutputAt = 8;
constexpr size_t kEffectTrackFlagAt = 12;
constexpr size_t kEffectTrackCurveAt = 32;   // curve kinds: the curve record
constexpr size_t kEffectTrackEventsAt = 32;  // event kinds: the (time, value) pairs
constexpr size_t kEffectTrackStreamAt = 28;  // expression kinds: the stream
constexpr size_t kEffectTrackInnerAt = 16;   // wrapper kinds: the nested track
constexpr size_t kEffectTrackOwnerAt = 16;   // kind 27: Ptr32 to the owner unit

// Where an owner unit keeps what kind 27 reads: the self-relative offset of its image,
// its attribute offset table (attribute 36, the float alpha); the image's fade factor.
constexpr size_t kEffectUnitImageOffsetAt = 24;
constexpr size_t kEffectUnitAttributeOffsetsAt = 32;
constexpr uint32_t kEffectAttributeAlpha = 36;
constexpr size_t kEffectUnitHeadSize = 256;
constexpr size_t kEffectImageFadeAt = 52;

// One apply: the target record with its size, the context block, the step time, and
// the outermost track record being applied (records that nested tracks reach must not
// overlap it, or a step could rewrite the kinds and offsets the load checked).
struct S_EFFECT_TRACK_CALL {
  uint8_t* pTarget;
  uint32_t dwTargetSize;
  const S_EFFECT_EXPRESSION_CONTEXT* pContext;
  float fDt;
  const uint8_t* pRootBegin;
  const uint8_t* pRootEnd;
};

struct S_EFFECT_TRACK_OPS {
  void (*pApply)(uint8_t* pTrack, const S_EFFECT_TRACK_CALL& call);
  // True while the track may still change its value; the input is read from the
  // object (nSize bytes).
  bool (*pQuery)(const uint8_t* pTrack, const uint8_t* pObject, uint32_t dwObjectSize);
  void (*pInitialise)(uint8_t* pTrack);
  void (*pFinish)(uint8_t* pTrack);
  void (*pBind)(uint8_t* pTrack, uint8_t* pOwner);
};
extern const S_EFFECT_TRACK_OPS EffectParameterTrackTable[kEffectTrackKindCount];

// The track's kind's Initialise, once: only while its flag is 0, which it sets.
void TrackInitialiseOnce(uint8_t* pTrack);
// The kind's Finish, only while the flag is 1, which it clears.
void TrackFinishOnce(uint8_t* pTrack);
// The kind's Apply on target, with the context block and the step time (inline: it
// runs per particle and track).
inline void ApplyTrack(uint8_t* pTrack, uint8_t* pTarget, uint32_t dwTargetSize, const S_EFFECT_EXPRESSION_CONTEXT& context,
                       float fDt) {
  const uint32_t k = EffectLoadU32(pTrack, kEffectElementKindAt);
  if (k >= kEffectTrackKindCount) return;
  const S_EFFECT_TRACK_CALL call{pTarget, dwTargetSize, &context, fDt, pTrack, pTrack + EffectLoadU32(pTrack, 0)};
  EffectParameterTrackTable[k].pApply(pTrack, call);
}
bool QueryTrack(const uint8_t* pTrack, const uint8_t* pObject, uint32_t dwObjectSize);
// The kind's Bind with its owner (kind 27 stores the owner unit, which must lie in the
// memory reservation).
void BindTrack(uint8_t* pTrack, uint8_t* pOwner);

// The bytes of its target (from the target's start) that a track reads or writes;
// for the kinds that follow a field to another record, the field only.
uint64_t EffectTrackTargetExtent(const uint8_t* pTrack);
// The lowest target offset a track writes (for the kinds that follow a field to another
// record, the field); 0 for a negative offset.
uint32_t EffectTrackWritesFrom(const uint8_t* pTrack);
// The bytes [*pnBegin, *pnEnd) of its target that a track writes itself, leaving out
// what a nested track writes (kind 13: the nested track's float it wraps; 21-23: the
// matrix's translation row); false for the kinds that write only elsewhere (24, 25,
// 28) and for a negative offset.
bool EffectTrackOwnWrite(const uint8_t* pTrack, uint64_t* pnBegin, uint64_t* pnEnd);

// Every span of its target that a track writes: its own write and those of the nested
// tracks it applies to the same target (kinds 7, 8, 13, 21-23), outermost first. The
// kinds that follow a field (24, 25, 28) add none: they write only where they lead.
struct S_EFFECT_TRACK_SPAN {
  uint64_t nBegin;
  uint64_t nEnd;
};
constexpr uint32_t kEffectTrackMaxWriteSpans = kEffectElementMaxDepth + 1;
uint32_t EffectTrackWriteSpans(const uint8_t* pTrack, S_EFFECT_TRACK_SPAN (&aSpans)[kEffectTrackMaxWriteSpans]);

// The load check of what a track reaches through the fields it follows (kinds 24 and 25,
// also nested in kinds 7, 8, 13 and 21-23) from a target of an image, found as the run
// time will find it with the context: each field a checked byte of the context's gate,
// each record found, and every byte the nested track writes there (with a shape's
// derived floats) a value. The gate counts what it refuses.
bool EffectTrackFollowsAllowed(const uint8_t* pTrack, uint8_t* pTarget, uint32_t dwTargetSize,
                               const S_EFFECT_EXPRESSION_CONTEXT& context);

// The byte offsets, from the track's start, of the words the engine writes inside the
// track record: the initialised flags of the track and of every track it nests, a
// curve's initialised flag, kind 27's owner slot; in increasing order. Returns the count.
constexpr uint32_t kEffectTrackMaxRunWords = kEffectElementMaxDepth + 2;
uint32_t EffectTrackRunWords(const uint8_t* pTrack, uint32_t (&adwAt)[kEffectTrackMaxRunWords]);

}  // namespace zeb2
