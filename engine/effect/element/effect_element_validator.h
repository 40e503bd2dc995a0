// The checks element records pass when their effect data are loaded; after them the
// element operations trust kinds, counts, nested records and offsets. Every record
// must lie 4-byte aligned and whole inside the effect data [pBegin, pEnd); the tables'
// run-time words (table words at +8, initialised flags, kind 27's owner slot) must be 0
// as the data producer leaves them. Nesting (tracks in tracks, value sources in
// combinators) goes at most kEffectElementMaxDepth deep.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/effect/element/effect_check_memo.h"
#include "engine/effect/element/effect_write_gate.h"
#include "engine/effect/expression/effect_expression_ops.h"

namespace zeb2 {

// The data a check walks; with pMemo, the passes of the image's check so far, which a
// record's check asks before it walks the record again.
struct S_EFFECT_ELEMENT_DATA {
  const uint8_t* pBegin;
  const uint8_t* pEnd;
  CEffectCheckMemo* pMemo = nullptr;
};

// nBytes from p lie whole inside the data, p 4-byte aligned.
inline bool EffectDataInside(const uint8_t* p, uint64_t nBytes, const S_EFFECT_ELEMENT_DATA& data) {
  return p >= data.pBegin && p <= data.pEnd && nBytes <= static_cast<uint64_t>(data.pEnd - p) &&
         (reinterpret_cast<uintptr_t>(p) & 3u) == 0;
}

// The expression stream at pStream is one expression of the family inside the data
// (ValidateEffectExpression), its words in *pnWords when given.
bool EffectCheckExpression(const uint32_t* pStream, const S_EFFECT_ELEMENT_DATA& data, EEffectExpressionFamily eFamily,
                           size_t* pnWords = nullptr);

// A shape: its kind 0-10 and a size word that holds the kind's floats.
bool ValidateEffectShape(const uint8_t* pShape, const S_EFFECT_ELEMENT_DATA& data);
// A frame animation: kind 0-3, a frame count N (kind 3: C x R) of at least 1 that fits a
// word, and all its rectangles.
bool ValidateEffectFrameAnimation(const uint8_t* pRecord, const S_EFFECT_ELEMENT_DATA& data);
// Bytes [dwBegin, dwEnd) of a record.
struct S_EFFECT_FIELD_SPAN {
  uint32_t dwBegin;
  uint32_t dwEnd;
};

// A parameter track of kind 0-28 whose size word covers its kind's data (the curve
// record, events in ascending time, the expression
// stream, the nested track); its target offsets (never negative) inside dwTargetSize
// and its input offset inside dwContextSize, the sizes its owner declares (units: the
// particle size; emitters 400; vector sources their record size). Neither it nor a
// track it nests that applies to the same target writes any byte of the kept spans, the
// target's fields that the engine keeps at run time. On success *pdwSize (when given) is
// its size.
bool ValidateEffectTrack(const uint8_t* pTrack, const S_EFFECT_ELEMENT_DATA& data, uint32_t dwTargetSize,
                         uint32_t dwContextSize, uint32_t* pdwSize = nullptr,
                         std::span<const S_EFFECT_FIELD_SPAN> kept = {});
// A value source with its children and falloff records; its context offsets inside
// dwContextSize. A tree that reaches more than 1,024 records through its children is
// refused (children may be shared, and every value asks each one), and so is one whose
// records overlap (binding and updating write into them), unless they are one record.
bool ValidateEffectValueSource(const uint8_t* pSource, const S_EFFECT_ELEMENT_DATA& data, uint32_t dwContextSize);

// What the run time is to the records of a checked track: the words the engine writes in
// it (EffectTrackRunWords) owned, the rest of the record checked.
void EffectTrackRunRanges(const uint8_t* pTrack, S_EFFECT_RUN_RANGES* pRanges);
// The same for a checked value-source tree: what binding, updating and first use write
// in each record (the table words of sources and falloffs, a point's centre, a line's
// point and direction, a stored value) owned, the rest of each record checked.
void EffectValueSourceRunRanges(const uint8_t* pSource, const S_EFFECT_ELEMENT_DATA& data, S_EFFECT_RUN_RANGES* pRanges);

}  // namespace zeb2
