// The checks spawn links and emitters pass when their effect data are loaded; after
// them the link and emitter operations trust their links, tables and expressions.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/effect/element/effect_check_memo.h"
#include "engine/effect/element/effect_element_validator.h"
#include "engine/effect/element/effect_write_gate.h"

namespace zeb2 {

// A spawn link: the record inside the data; its image inside the data (a size word of
// at least the image head that the data hold); its unit one of this image's units
// (checked before); its shapes (44 velocity, 48 axis, 56 offset) and its expressions
// (36 count, 52 and 60 to 96 scalars, 40 the transform matrix) well formed; its
// run-time context word 0.
bool ValidateEffectSpawnLink(const uint8_t* pLink, const S_EFFECT_ELEMENT_DATA& data, const CEffectRecordSet& units);
// An emitter: the record inside the data; its shape (and a pristine copy of the same
// size that shares no bytes with it); a spawn-link table inside the data whose entries
// are each one of this image's spawn links (checked before); at most
// kEffectTrackTableMost tracks, each against the 400-byte record; its image, when it
// has one, as for a spawn link; its link frame of kind 0 to 6 with its run-time
// objects 0.
bool ValidateEffectEmitter(const uint8_t* pEmitter, const S_EFFECT_ELEMENT_DATA& data, const CEffectRecordSet& links);

// Records of one image must keep what the engine writes at run time apart from what it
// relies on: a batch's words, an emitter's values and frame, a unit's run words or a
// template command landing on another record's links, counts, kinds or streams would
// undo the checks above. For checked records, what they are to the run time
// (element/effect_write_gate.h): the bytes the engine relies on (fields, streams,
// shapes, tables, tracks, operation lists, frame animations), the bytes it writes in
// and for each at places the load fixes, and the values tracks write too. A record that
// names an image other than ranges.pImage (when set) marks it.
void EffectUnitRunRanges(const uint8_t* pUnit, const S_EFFECT_ELEMENT_DATA& data, S_EFFECT_RUN_RANGES* pRanges);
void EffectSpawnLinkRunRanges(const uint8_t* pLink, const S_EFFECT_ELEMENT_DATA& data, S_EFFECT_RUN_RANGES* pRanges);
void EffectEmitterRunRanges(const uint8_t* pEmitter, const S_EFFECT_ELEMENT_DATA& data, S_EFFECT_RUN_RANGES* pRanges);
// The head of the particle-system image: its run-time words owned, the rest checked.
void EffectImageHeadRunRanges(const uint8_t* pImage, S_EFFECT_RUN_RANGES* pRanges);

}  // namespace zeb2
