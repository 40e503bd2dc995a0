// The checks spawn links and emitters pass when their effect data are loaded; after
// them the link and emitter operations trust their links, tables and expressions.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/effect/element/effect_element_validator.h"

namespace zeb2 {

// A spawn link: the record inside the data; its image inside the data (a size word of
// at least the image head that the data hold); its unit one of this image's units
// (checked before); its shapes (44 velocity, 48 axis, 56 offset) and its expressions
// (36 count, 52 and 60 to 96 scalars, 40 the transform matrix) well formed; its
// run-time context word 0.
bool ValidateEffectSpawnLink(const uint8_t* pLink, const S_EFFECT_ELEMENT_DATA& data,
                             std::span<const uint8_t* const> units);
// An emitter: the record inside the data; its shape (and a pristine copy of the same
// size that shares no bytes with it); every entry of its spawn-link table one of this
// image's spawn links (checked before); its tracks against the 400-byte record; its
// image, when it has one, as for a spawn link; its link frame of kind 0 to 6 with its
// run-time objects 0.
bool ValidateEffectEmitter(const uint8_t* pEmitter, const S_EFFECT_ELEMENT_DATA& data,
                           std::span<const uint8_t* const> links);

// Records of one image must keep what the engine writes at run time apart from what it
// relies on: a batch's words, an emitter's values and frame, a unit's run words or a
// template command landing on another record's links, counts, kinds or streams would
// undo the checks above. For checked records: the bytes the engine writes in and for
// each (pWrites) and the bytes whose meaning it relies on (pReads: fields, streams,
// shapes, tables, tracks, operation lists, frame-animation heads).
struct S_EFFECT_BYTE_RANGE {
  const uint8_t* pBegin;
  const uint8_t* pEnd;
};
using EffectByteRanges = std::vector<S_EFFECT_BYTE_RANGE>;
void EffectUnitRunRanges(const uint8_t* pUnit, EffectByteRanges* pWrites, EffectByteRanges* pReads);
// The same with the image's data, which a group's spawn links need for their streams.
void EffectUnitRunRanges(const uint8_t* pUnit, const S_EFFECT_ELEMENT_DATA& data, EffectByteRanges* pWrites,
                         EffectByteRanges* pReads);
void EffectSpawnLinkRunRanges(const uint8_t* pLink, const S_EFFECT_ELEMENT_DATA& data, EffectByteRanges* pWrites,
                              EffectByteRanges* pReads);
void EffectEmitterRunRanges(const uint8_t* pEmitter, const S_EFFECT_ELEMENT_DATA& data, EffectByteRanges* pWrites,
                            EffectByteRanges* pReads);
// True when no written range meets a read range, and written ranges meet only ranges
// equal to themselves (a record listed twice).
bool EffectRunRangesApart(EffectByteRanges writes, EffectByteRanges reads);

}  // namespace zeb2
