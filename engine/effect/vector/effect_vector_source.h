// Vector sources: the fields of a particle system, functions that give a 4-float vector
// at any point (a constant, a point attractor, a dipole, a line charge, a vortex, noise,
// a swirl). The image keeps a list of top-level groups; a group sums its children,
// optionally in the frame of a link frame. Sources carry their elapsed time, parameter
// tracks that animate their fields and an optional envelope (a value source) that
// weights kinds 10 to 19.
//
// Record (offsets in bytes; self-relative offsets count from their own word):
//   +0 size, +4 kind 0-19, +8 reset mark, +16 elapsed time, +20 track count,
//   +24 offset of the track offset table, +28 offset of the envelope (0 none),
//   +32 kind data:
//   0 group     +32 link frame (0 none), +36 the image start (0 none), +40 parameter
//               lock, +44 child count n, +48 n offsets to the children
//   1 constant  +32 current vector, +48 initial
//   2 point     +32 c, +48 initial c, +64 R, +68 S, +72/+76 initial R, S
//   3 dipole    +32 c, +48 axis a, +64/+80 initial, +96 R, +100 S, +104/+108 initial
//   4 line      +32 c, +48 unit direction n, +64/+80 initial, +96 squared radius Q,
//               +100 S, +104/+108 initial
//   5 line dipole +32 c, +48 n, +64 m, +80/+96/+112 initial, +128 Q, +132 S, +136/+140
//   6 vortex    as 4 with an axis a
//   7 noise     +32 amplitude, +36 time rate, +40 frequency, +44 octaves, +48 axis mask,
//               +52..+60 initial amplitude, rate, frequency
//   8 4-D noise as 7 (the mask is not read)
//   9 swirl     +32 c, +48 a, +64/+80 initial, +96 Q, +100 tangential, +104 radial,
//               +108 axial strength, +112..+124 initial
//   10-19       as kind - 10, the value weighted by the envelope
//
// Where a field's inner branch would divide by zero (a point source at its centre with
// R = 0; a dipole, line, line dipole, vortex or swirl whose radius is 0 at the point),
// and for a noise source whose axis mask selects nothing, the value is zero.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/system/math_helpers.h"

namespace zeb2 {

class CEffectContainer;
struct S_EFFECT_ELEMENT_DATA;
struct S_EFFECT_LINK_FRAME;
struct S_EFFECT_RUN_RANGES;

constexpr uint32_t kEffectVectorSourceKindCount = 20;
constexpr size_t kEffectVectorSourceTrackCountAt = 20;
constexpr size_t kEffectVectorSourceEnvelopeAt = 28;
constexpr size_t kEffectVectorSourceDataAt = 32;
constexpr size_t kEffectVectorGroupLinkAt = 32;
constexpr size_t kEffectVectorGroupImageAt = 36;
constexpr size_t kEffectVectorGroupLockAt = 40;
constexpr size_t kEffectVectorGroupCountAt = 44;
constexpr size_t kEffectVectorGroupChildrenAt = 48;
// Deepest nesting of groups, and the most sources one evaluation may reach (shared
// children count each time they are reached).
constexpr uint32_t kEffectVectorSourceMaxDepth = 8;
constexpr uint32_t kEffectVectorSourceMaxReach = 256;

// The record size a kind needs (a group without its children), 0 outside 0-19.
uint32_t EffectVectorSourceKindSize(uint32_t dwKind);

// The source's vector at p.
void EvaluateVectorSource(uint8_t* pSource, S_VECTOR4* pOut, const S_VECTOR4& p);
// A group evaluated in the frame given in place of its own link (null: none); other
// kinds evaluate as usual.
void EvaluateVectorSourceLinked(uint8_t* pSource, S_VECTOR4* pOut, const S_VECTOR4& p, const S_EFFECT_LINK_FRAME* pLink);
void ResetVectorSource(uint8_t* pSource);
// A top-level source's step: its tracks, envelope, the group step, the elapsed time.
void StepVectorSource(uint8_t* pSource, float fDt);
// Command kinds 1 (reset) and 6 (ids 15 to 18: a group link's indices).
void SetVectorSourceParameter(uint8_t* pSource, uint32_t dwCommandKind, void* pBlock);

// The container whose link table a group of this image binds to (null when the image
// has no owner yet).
const CEffectContainer* EffectVectorGroupContainer(const uint8_t* pGroup);

// A link frame of a group or a volume trigger as the data may hold it: kinds 0 to 5
// (kind 6 follows a matrix handed to it, which nothing hands these frames) and no
// objects (run-time words).
bool EffectLinkFrameFitsData(const uint8_t* pLink);

// A top-level source with its children, tracks and envelopes inside the data, kinds
// 0-19, groups at most kEffectVectorSourceMaxDepth deep and reaching at most
// kEffectVectorSourceMaxReach sources (so no cycles), a group's image offset leading to
// pImage, at most kEffectTrackTableMost tracks in each record's table, tracks that write
// nothing of the head or the group's links.
bool ValidateEffectVectorSource(const uint8_t* pSource, const S_EFFECT_ELEMENT_DATA& data, const uint8_t* pImage);

// What a checked source and its children are to the run time (element/
// effect_write_gate.h): the reset mark and elapsed time, a group's link frame and the
// envelope's run words are the engine's; the fields a reset restores and its tracks
// write are values; the rest of each record, its track table and tracks, checked.
void EffectVectorSourceRunRanges(const uint8_t* pSource, const S_EFFECT_ELEMENT_DATA& data, S_EFFECT_RUN_RANGES* pRanges);

}  // namespace zeb2
