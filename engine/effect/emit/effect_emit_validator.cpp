// Spawn links and emitters: the load checks.
#include "engine/effect/emit/effect_emit_validator.h"

#include <algorithm>

#include "engine/effect/element/effect_element.h"
#include "engine/effect/element/effect_shape.h"
#include "engine/effect/element/effect_track.h"
#include "engine/effect/emit/effect_emitter.h"
#include "engine/effect/emit/effect_spawn_link.h"
#include "engine/effect/expression/effect_expression_validator.h"
#include "engine/effect/unit/effect_attribute.h"
#include "engine/effect/unit/effect_group.h"
#include "engine/effect/unit/effect_unit.h"
#include "engine/system/debug_print.h"

namespace zeb2 {
namespace effect_emit_validator_detail {

constexpr uint32_t kImageHeadBytes = 72;

// The target of a self-relative field, or null when it is 0 or leaves the data.
const uint8_t* EmitFollow(const uint8_t* pField, const S_EFFECT_ELEMENT_DATA& data) {
  const int32_t n = EffectLoadS32(pField, 0);
  if (n == 0) return nullptr;
  const int64_t nTo = (pField - data.pBegin) + int64_t{n};
  if (nTo < 0 || nTo > data.pEnd - data.pBegin) return nullptr;
  return data.pBegin + nTo;
}

bool RefuseLink(const char* pWhy) {
  DebugPrintf("ValidateEffectSpawnLink: %s\n", pWhy);
  return false;
}
bool RefuseEmitter(const char* pWhy) {
  DebugPrintf("ValidateEffectEmitter: %s\n", pWhy);
  return false;
}

// An image link: the image's size word covers its head and the data hold the image.
bool ImageFits(const uint8_t* pImage, const S_EFFECT_ELEMENT_DATA& data) {
  if (!pImage || !EffectDataInside(pImage, kImageHeadBytes, data)) return false;
  const uint32_t dwSize = EffectLoadU32(pImage, 0);
  return dwSize >= kImageHeadBytes && EffectDataInside(pImage, dwSize, data);
}

// An expression link: 0, or a block inside the data whose stream is one expression.
bool ExpressionFits(const uint8_t* pRecord, size_t nAt, const S_EFFECT_ELEMENT_DATA& data, EEffectExpressionFamily eFamily) {
  if (EffectLoadS32(pRecord, nAt) == 0) return true;
  const uint8_t* pBlock = EmitFollow(pRecord + nAt, data);
  if (!pBlock || !EffectDataInside(pBlock, 16, data)) return false;
  return ValidateEffectExpression(reinterpret_cast<const uint32_t*>(pBlock + 12), data.pBegin, data.pEnd, eFamily);
}

// A shape link: 0, or a valid shape.
bool ShapeFits(const uint8_t* pRecord, size_t nAt, const S_EFFECT_ELEMENT_DATA& data) {
  if (EffectLoadS32(pRecord, nAt) == 0) return true;
  const uint8_t* pShape = EmitFollow(pRecord + nAt, data);
  return pShape && ValidateEffectShape(pShape, data);
}

bool AllZero(const uint8_t* p, size_t nBytes) { return std::all_of(p, p + nBytes, [](uint8_t b) { return b == 0; }); }

// Entry i of a table of self-relative entries.
const uint8_t* TableTarget(const uint8_t* pTable, uint32_t i, const S_EFFECT_ELEMENT_DATA& data) {
  return EmitFollow(pTable + 4 * size_t{i}, data);
}

}  // namespace effect_emit_validator_detail

using namespace effect_emit_validator_detail;

bool ValidateEffectSpawnLink(const uint8_t* pLink, const S_EFFECT_ELEMENT_DATA& data,
                             std::span<const uint8_t* const> units) {
  if (!EffectDataInside(pLink, kEffectSpawnLinkSize, data)) return RefuseLink("the record leaves the data");
  if (!ImageFits(EmitFollow(pLink + kEffectSpawnLinkImageAt, data), data)) return RefuseLink("no image inside the data");
  const uint8_t* pUnit = EmitFollow(pLink + kEffectSpawnLinkUnitAt, data);
  if (!pUnit || std::find(units.begin(), units.end(), pUnit) == units.end())
    return RefuseLink("the target is no unit of the image");
  for (size_t nAt : {kEffectSpawnLinkVelocityShapeAt, kEffectSpawnLinkAxisShapeAt, kEffectSpawnLinkOffsetShapeAt})
    if (!ShapeFits(pLink, nAt, data)) return RefuseLink("a shape link that names no shape");
  if (!ExpressionFits(pLink, kEffectSpawnLinkCountAt, data, EEffectExpressionFamily::Scalar))
    return RefuseLink("a count expression that is not one");
  if (!ExpressionFits(pLink, kEffectSpawnLinkTransformAt, data, EEffectExpressionFamily::Matrix))
    return RefuseLink("a transform expression that is not one");
  for (size_t nAt : kEffectSpawnLinkExpressionWords)
    if (!ExpressionFits(pLink, nAt, data, EEffectExpressionFamily::Scalar))
      return RefuseLink("an attribute expression that is not one");
  if (!AllZero(pLink + kEffectSpawnLinkContextAt, 8)) return RefuseLink("a run-time context left in the data");
  return true;
}

bool ValidateEffectEmitter(const uint8_t* pEmitter, const S_EFFECT_ELEMENT_DATA& data,
                           std::span<const uint8_t* const> links) {
  if (!EffectDataInside(pEmitter, kEffectEmitterRecordSize, data)) return RefuseEmitter("the record leaves the data");
  const uint8_t* pShape = EmitFollow(pEmitter + kEffectEmitterShapeAt, data);
  if (!pShape || !ValidateEffectShape(pShape, data)) return RefuseEmitter("no valid emission shape");
  if (EffectLoadS32(pEmitter, kEffectEmitterPristineAt) != 0) {
    const uint8_t* pCopy = EmitFollow(pEmitter + kEffectEmitterPristineAt, data);
    if (!pCopy || !ValidateEffectShape(pCopy, data)) return RefuseEmitter("a pristine copy that is no shape");
    const uint32_t dwSize = EffectLoadU32(pShape, 0);
    if (pCopy != pShape && (EffectLoadU32(pCopy, 0) != dwSize || (pCopy < pShape + dwSize && pShape < pCopy + dwSize)))
      return RefuseEmitter("a pristine copy of another size, or sharing bytes with the shape");
  }
  if (EffectLoadS32(pEmitter, kEffectEmitterImageAt) != 0 && !ImageFits(EmitFollow(pEmitter + kEffectEmitterImageAt, data), data))
    return RefuseEmitter("an image outside the data");

  const uint32_t dwLinks = EffectLoadU32(pEmitter, kEffectEmitterLinkCountAt);
  if (dwLinks > 0) {
    const uint8_t* pTable = EmitFollow(pEmitter + kEffectEmitterLinkTableAt, data);
    if (!pTable || !EffectDataInside(pTable, uint64_t{dwLinks} * 4, data)) return RefuseEmitter("the spawn-link table leaves the data");
    for (uint32_t i = 0; i < dwLinks; ++i) {
      const uint8_t* pLink = TableTarget(pTable, i, data);
      if (!pLink || std::find(links.begin(), links.end(), pLink) == links.end())
        return RefuseEmitter("a spawn-link entry that names no spawn link of the image");
    }
  }
  const uint32_t dwTracks = EffectLoadU32(pEmitter, kEffectEmitterTrackCountAt);
  if (dwTracks > 0) {
    const uint8_t* pTable = EmitFollow(pEmitter + kEffectEmitterTrackTableAt, data);
    if (!pTable || !EffectDataInside(pTable, uint64_t{dwTracks} * 4, data)) return RefuseEmitter("the track table leaves the data");
    for (uint32_t i = 0; i < dwTracks; ++i) {
      const uint8_t* pTrack = TableTarget(pTable, i, data);
      if (!pTrack || !ValidateEffectTrack(pTrack, data, kEffectEmitterRecordSize, kEffectEmitterRecordSize))
        return RefuseEmitter("a track that does not fit the record");
      // Tracks animate the values (total to remainder); the counts, links and the
      // frame's run-time words stay as the load checked them. The kinds that follow a
      // field of the record only read it.
      const uint32_t dwKind = EffectLoadU32(pTrack, 4);
      const bool bFollows = dwKind == 24 || dwKind == 25 || dwKind == 28;
      if (!bFollows && (EffectTrackWritesFrom(pTrack) < kEffectEmitterTotalAt ||
                        EffectTrackTargetExtent(pTrack) > kEffectEmitterLinkCountAt))
        return RefuseEmitter("a track that writes past the emitter's values");
    }
  }
  const uint8_t* pFrame = pEmitter + kEffectEmitterFrameAt;
  if (EffectLoadU32(pFrame, 4) >= kEffectLinkFrameKindCount) return RefuseEmitter("a link frame kind outside 0 to 6");
  if (!AllZero(pFrame + 208, 16)) return RefuseEmitter("link frame objects left in the data");
  return true;
}

namespace effect_emit_ranges_detail {

void AddRange(EffectByteRanges* p, const uint8_t* pBegin, size_t nBytes) {
  if (p && pBegin) p->push_back({pBegin, pBegin + nBytes});
}
// The target of a self-relative word of checked data, null for 0.
const uint8_t* RangeTarget(const uint8_t* pField) {
  const int32_t n = EffectLoadS32(pField, 0);
  return n ? pField + n : nullptr;
}
void AddStream(EffectByteRanges* pReads, const uint8_t* pField, const S_EFFECT_ELEMENT_DATA& data,
               EEffectExpressionFamily eFamily) {
  const uint8_t* pBlock = RangeTarget(pField);
  if (!pBlock) return;
  size_t nWords = 0;
  const auto* pStream = reinterpret_cast<const uint32_t*>(pBlock + 12);
  if (ValidateEffectExpression(pStream, data.pBegin, data.pEnd, eFamily, &nWords)) AddRange(pReads, pBlock + 12, 4 * nWords);
}
// A track's bytes but its initialised flag, which the engine writes.
void AddTrack(EffectByteRanges* pWrites, EffectByteRanges* pReads, const uint8_t* pTrack) {
  const uint32_t dwSize = EffectLoadU32(pTrack, 0);
  AddRange(pReads, pTrack, kEffectTrackFlagAt);
  AddRange(pWrites, pTrack + kEffectTrackFlagAt, 4);
  if (dwSize > kEffectTrackHeadSize) AddRange(pReads, pTrack + kEffectTrackHeadSize, dwSize - kEffectTrackHeadSize);
}

// The image head a record names: its size word bounds the expressions' redirects, its
// run-time words (ending phase, fade, owner) are the particle effect's.
void AddImage(EffectByteRanges* pWrites, EffectByteRanges* pReads, const uint8_t* pImage) {
  if (!pImage) return;
  AddRange(pReads, pImage, 4);
  AddRange(pWrites, pImage + 40, 24);
}

}  // namespace effect_emit_ranges_detail

using namespace effect_emit_ranges_detail;

namespace effect_emit_ranges_detail {

// A shape whose table word the engine binds.
void AddBoundShape(EffectByteRanges* pWrites, EffectByteRanges* pReads, const uint8_t* pShape) {
  if (!pShape) return;
  AddRange(pReads, pShape, kEffectElementTableAt);
  AddRange(pWrites, pShape + kEffectElementTableAt, 4);
  AddRange(pReads, pShape + 12, EffectLoadU32(pShape, 0) - 12);
}

// A table of self-relative entries and the records they name.
template <typename F>
void EachEntry(const uint8_t* pRecord, size_t nCountAt, size_t nTableAt, EffectByteRanges* pReads, F&& f) {
  const uint32_t n = EffectLoadU32(pRecord, nCountAt);
  if (n == 0) return;
  const uint8_t* pTable = RangeTarget(pRecord + nTableAt);
  AddRange(pReads, pTable, 4 * size_t{n});
  for (uint32_t i = 0; i < n; ++i) f(RangeTarget(pTable + 4 * size_t{i}));
}

// A group: its record (the flags and run words written), its template (the embedded
// frame laid out by every reset), its tracks, its sub-emitters (their flags, parent
// word and shape's table word written), its spawn links and its children.
void AddGroup(const uint8_t* pGroup, const S_EFFECT_ELEMENT_DATA& data, EffectByteRanges* pWrites,
              EffectByteRanges* pReads) {
  AddRange(pReads, pGroup, kEffectUnitFlagsAt);
  AddRange(pWrites, pGroup + kEffectUnitFlagsAt, 4);
  AddRange(pReads, pGroup + kEffectUnitCapacityAAt, kEffectUnitSharedPoolAt - kEffectUnitCapacityAAt);
  AddRange(pWrites, pGroup + kEffectUnitSharedPoolAt, kEffectUnitGapStartAt - kEffectUnitSharedPoolAt);
  AddRange(pReads, pGroup + kEffectUnitGapStartAt, kEffectGroupRecordSize - kEffectUnitGapStartAt);
  const uint8_t* pTemplate = EffectUnitTemplate(pGroup);
  AddRange(pReads, pTemplate, kEffectGroupFrameAt);
  AddRange(pWrites, pTemplate + kEffectGroupFrameAt, kEffectLinkFrameEmbeddedSize);
  AddRange(pReads, pTemplate + kEffectGroupAgeAt, EffectLoadU32(pTemplate, 0) - kEffectGroupAgeAt);
  if (const uint8_t* pList = EffectUnitOpList(pGroup)) AddRange(pReads, pList, 4 + 4 * size_t{EffectLoadU32(pList, 0)});
  EachEntry(pGroup, kEffectGroupTrackCountAt, kEffectGroupTrackTableAt, pReads,
            [&](const uint8_t* pTrack) { AddTrack(pWrites, pReads, pTrack); });
  EachEntry(pGroup, kEffectGroupEmitterCountAt, kEffectGroupEmitterTableAt, pReads, [&](const uint8_t* s) {
    AddRange(pReads, s, kEffectSubEmitterFlagsAt);
    AddRange(pWrites, s + kEffectSubEmitterFlagsAt, 4);
    AddRange(pReads, s + kEffectSubEmitterLinkCountAt, kEffectSubEmitterParentAt - kEffectSubEmitterLinkCountAt);
    AddRange(pWrites, s + kEffectSubEmitterParentAt, 4);
    AddBoundShape(pWrites, pReads, RangeTarget(s + kEffectSubEmitterShapeAt));
    const uint32_t dwLinks = EffectLoadU32(s, kEffectSubEmitterLinkCountAt);
    if (dwLinks > 0) AddRange(pReads, RangeTarget(s + kEffectSubEmitterLinkTableAt), 4 * size_t{dwLinks});
  });
  EachEntry(pGroup, kEffectGroupLinkCountAt, kEffectGroupLinkTableAt, pReads,
            [&](const uint8_t* pLink) { EffectSpawnLinkRunRanges(pLink, data, pWrites, pReads); });
  EachEntry(pGroup, kEffectGroupChildCountAt, kEffectGroupChildTableAt, pReads,
            [&](const uint8_t* pChild) { EffectUnitRunRanges(pChild, data, pWrites, pReads); });
  const uint32_t dwSources = EffectLoadU32(pGroup, kEffectGroupSourceCountAt);
  if (dwSources > 0) AddRange(pReads, RangeTarget(pGroup + kEffectGroupSourceTableAt), 4 * size_t{dwSources});
}

}  // namespace effect_emit_ranges_detail

void EffectUnitRunRanges(const uint8_t* pUnit, EffectByteRanges* pWrites, EffectByteRanges* pReads) {
  const S_EFFECT_ELEMENT_DATA none{nullptr, nullptr};
  EffectUnitRunRanges(pUnit, none, pWrites, pReads);
}

void EffectUnitRunRanges(const uint8_t* pUnit, const S_EFFECT_ELEMENT_DATA& data, EffectByteRanges* pWrites,
                         EffectByteRanges* pReads) {
  if (EffectUnitKind(pUnit) == kEffectUnitGroupKind) {
    AddGroup(pUnit, data, pWrites, pReads);
    return;
  }
  AddRange(pReads, pUnit, kEffectUnitFlagsAt);
  AddRange(pWrites, pUnit + kEffectUnitFlagsAt, 4);
  AddRange(pReads, pUnit + kEffectUnitCapacityAAt, kEffectUnitSharedPoolAt - kEffectUnitCapacityAAt);
  AddRange(pWrites, pUnit + kEffectUnitSharedPoolAt, kEffectUnitGapStartAt - kEffectUnitSharedPoolAt);
  AddRange(pReads, pUnit + kEffectUnitGapStartAt, kEffectUnitParticleHeadSize - kEffectUnitGapStartAt);
  // The template: its texture index and colour are written by template commands.
  const uint8_t* pTemplate = EffectUnitTemplate(pUnit);
  const uint32_t dwSize = EffectLoadU32(pTemplate, 0);
  AddRange(pReads, pTemplate, 28);
  AddRange(pWrites, pTemplate + 28, 8);
  AddRange(pReads, pTemplate + 36, dwSize - 36);
  if (const uint8_t* pList = EffectUnitOpList(pUnit)) AddRange(pReads, pList, 4 + 4 * size_t{EffectLoadU32(pList, 0)});
  AddRange(pReads, EffectUnitFrameAnimation(pUnit), 16);
  const uint32_t dwTracks = EffectLoadU32(pUnit, kEffectUnitTrackCountAt);
  if (dwTracks > 0) {
    const uint8_t* pTable = RangeTarget(pUnit + kEffectUnitTrackTableAt);
    AddRange(pReads, pTable, 4 * size_t{dwTracks});
    for (uint32_t i = 0; i < dwTracks; ++i) AddTrack(pWrites, pReads, RangeTarget(pTable + 4 * size_t{i}));
  }
}

void EffectSpawnLinkRunRanges(const uint8_t* pLink, const S_EFFECT_ELEMENT_DATA& data, EffectByteRanges* pWrites,
                              EffectByteRanges* pReads) {
  AddImage(pWrites, pReads, RangeTarget(pLink + kEffectSpawnLinkImageAt));
  AddRange(pReads, pLink + 8, kEffectSpawnLinkBatchCountAt - 8);
  AddRange(pWrites, pLink + kEffectSpawnLinkFlagsAt, 4);  // the first reset's bit
  AddRange(pWrites, pLink + kEffectSpawnLinkBatchCountAt, kEffectSpawnLinkSize - kEffectSpawnLinkBatchCountAt);
  for (size_t nAt : {kEffectSpawnLinkVelocityShapeAt, kEffectSpawnLinkAxisShapeAt, kEffectSpawnLinkOffsetShapeAt})
    if (const uint8_t* pShape = RangeTarget(pLink + nAt)) {
      AddRange(pReads, pShape, kEffectElementTableAt);
      AddRange(pWrites, pShape + kEffectElementTableAt, 4);
      AddRange(pReads, pShape + 12, EffectLoadU32(pShape, 0) - 12);
    }
  AddStream(pReads, pLink + kEffectSpawnLinkCountAt, data, EEffectExpressionFamily::Scalar);
  AddStream(pReads, pLink + kEffectSpawnLinkTransformAt, data, EEffectExpressionFamily::Matrix);
  for (size_t nAt : kEffectSpawnLinkExpressionWords) AddStream(pReads, pLink + nAt, data, EEffectExpressionFamily::Scalar);
}

void EffectEmitterRunRanges(const uint8_t* pEmitter, const S_EFFECT_ELEMENT_DATA& data, EffectByteRanges* pWrites,
                            EffectByteRanges* pReads) {
  (void)data;
  AddImage(pWrites, pReads, RangeTarget(pEmitter + kEffectEmitterImageAt));
  AddRange(pWrites, pEmitter + kEffectEmitterFlagsAt, kEffectEmitterLinkCountAt - kEffectEmitterFlagsAt);
  AddRange(pReads, pEmitter + kEffectEmitterLinkCountAt, kEffectEmitterFrameAt - kEffectEmitterLinkCountAt);
  AddRange(pWrites, pEmitter + kEffectEmitterFrameAt, kEffectLinkFrameSize);
  // The shape is rewritten whole by commands and from its pristine copy.
  const uint8_t* pShape = RangeTarget(pEmitter + kEffectEmitterShapeAt);
  AddRange(pWrites, pShape, EffectLoadU32(pShape, 0));
  if (const uint8_t* pCopy = RangeTarget(pEmitter + kEffectEmitterPristineAt); pCopy && pCopy != pShape) {
    AddRange(pReads, pCopy, kEffectElementTableAt);
    AddRange(pWrites, pCopy + kEffectElementTableAt, 4);
    AddRange(pReads, pCopy + 12, EffectLoadU32(pCopy, 0) - 12);
  }
  const uint32_t dwLinks = EffectLoadU32(pEmitter, kEffectEmitterLinkCountAt);
  if (dwLinks > 0) AddRange(pReads, RangeTarget(pEmitter + kEffectEmitterLinkTableAt), 4 * size_t{dwLinks});
  const uint32_t dwTracks = EffectLoadU32(pEmitter, kEffectEmitterTrackCountAt);
  if (dwTracks > 0) {
    const uint8_t* pTable = RangeTarget(pEmitter + kEffectEmitterTrackTableAt);
    AddRange(pReads, pTable, 4 * size_t{dwTracks});
    for (uint32_t i = 0; i < dwTracks; ++i) AddTrack(pWrites, pReads, RangeTarget(pTable + 4 * size_t{i}));
  }
}

bool EffectRunRangesApart(EffectByteRanges writes, EffectByteRanges reads) {
  auto byStart = [](const S_EFFECT_BYTE_RANGE& a, const S_EFFECT_BYTE_RANGE& b) {
    return a.pBegin < b.pBegin || (a.pBegin == b.pBegin && a.pEnd < b.pEnd);
  };
  std::sort(writes.begin(), writes.end(), byStart);
  writes.erase(std::unique(writes.begin(), writes.end(),
                           [](const S_EFFECT_BYTE_RANGE& a, const S_EFFECT_BYTE_RANGE& b) {
                             return a.pBegin == b.pBegin && a.pEnd == b.pEnd;
                           }),
               writes.end());
  for (size_t i = 1; i < writes.size(); ++i)
    if (writes[i].pBegin < writes[i - 1].pEnd) return false;
  for (const S_EFFECT_BYTE_RANGE& r : reads) {
    if (r.pBegin >= r.pEnd) continue;
    // The first written range that ends past the read's start.
    auto it = std::upper_bound(writes.begin(), writes.end(), r.pBegin,
                               [](const uint8_t* p, const S_EFFECT_BYTE_RANGE& w) { return p < w.pEnd; });
    if (it != writes.end() && it->pBegin < r.pEnd) return false;
  }
  return true;
}

}  // namespace zeb2