// Spawn links and emitters: the load checks.
#include "engine/effect/emit/effect_emit_validator.h"

#include <algorithm>

#include "engine/effect/data/effect_load_refusal.h"
#include "engine/effect/element/effect_element.h"
#include "engine/effect/element/effect_frame_animation.h"
#include "engine/effect/element/effect_shape.h"
#include "engine/effect/element/effect_track.h"
#include "engine/effect/emit/effect_emitter.h"
#include "engine/effect/emit/effect_spawn_link.h"
#include "engine/effect/unit/effect_attribute.h"
#include "engine/effect/unit/effect_group.h"
#include "engine/effect/unit/effect_strip.h"
#include "engine/effect/unit/effect_unit.h"
#include "engine/effect/vector/effect_vector_source.h"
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
  EffectNoteLoadRefusal("ValidateEffectSpawnLink", pWhy);
  return false;
}
bool RefuseEmitter(const char* pWhy) {
  DebugPrintf("ValidateEffectEmitter: %s\n", pWhy);
  EffectNoteLoadRefusal("ValidateEffectEmitter", pWhy);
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
  return EffectCheckExpression(reinterpret_cast<const uint32_t*>(pBlock + 12), data, eFamily);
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

bool ValidateEffectSpawnLink(const uint8_t* pLink, const S_EFFECT_ELEMENT_DATA& data, const CEffectRecordSet& units) {
  if (!EffectDataInside(pLink, kEffectSpawnLinkSize, data)) return RefuseLink("the record leaves the data");
  if (!ImageFits(EmitFollow(pLink + kEffectSpawnLinkImageAt, data), data)) return RefuseLink("no image inside the data");
  const uint8_t* pUnit = EmitFollow(pLink + kEffectSpawnLinkUnitAt, data);
  if (!pUnit || !units.Contains(pUnit))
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

bool ValidateEffectEmitter(const uint8_t* pEmitter, const S_EFFECT_ELEMENT_DATA& data, const CEffectRecordSet& links) {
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
      if (!pLink || !links.Contains(pLink))
        return RefuseEmitter("a spawn-link entry that names no spawn link of the image");
    }
  }
  const uint32_t dwTracks = EffectLoadU32(pEmitter, kEffectEmitterTrackCountAt);
  if (dwTracks > kEffectTrackTableMost) return RefuseEmitter("more tracks than a table may hold");
  if (dwTracks > 0) {
    const uint8_t* pTable = EmitFollow(pEmitter + kEffectEmitterTrackTableAt, data);
    if (!pTable || !EffectDataInside(pTable, uint64_t{dwTracks} * 4, data)) return RefuseEmitter("the track table leaves the data");
    for (uint32_t i = 0; i < dwTracks; ++i) {
      const uint8_t* pTrack = TableTarget(pTable, i, data);
      if (!pTrack || !ValidateEffectTrack(pTrack, data, kEffectEmitterRecordSize, kEffectEmitterRecordSize))
        return RefuseEmitter("a track that does not fit the record");
      // Tracks animate the values (total to remainder); the counts, links and the
      // frame's run-time words stay as the load checked them. The kinds that follow a
      // field of the record only read it here: what they write where it leads, the
      // image's check confines to values (ValidateEffectParticleImage).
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

using Ranges = S_EFFECT_RUN_RANGES;

// The target of a self-relative word of checked data, null for 0.
const uint8_t* RangeTarget(const uint8_t* pField) {
  const int32_t n = EffectLoadS32(pField, 0);
  return n ? pField + n : nullptr;
}
void AddStream(Ranges* r, const uint8_t* pField, const S_EFFECT_ELEMENT_DATA& data, EEffectExpressionFamily eFamily) {
  const uint8_t* pBlock = RangeTarget(pField);
  if (!pBlock) return;
  size_t nWords = 0;
  const auto* pStream = reinterpret_cast<const uint32_t*>(pBlock + 12);
  if (EffectCheckExpression(pStream, data, eFamily, &nWords)) r->Read(pBlock + 12, 4 * nWords);
}

// The image head a record names: it must be the image the ranges are for, when that is
// known (another place would be read as a head whose owner word nothing cleared).
void AddImage(Ranges* r, const uint8_t* pImage) {
  if (!pImage) return;
  if (r->pImage && pImage != r->pImage) {
    r->bForeignImage = true;
    return;
  }
  EffectImageHeadRunRanges(pImage, r);
}

// A shape whose table word the engine binds.
void AddBoundShape(Ranges* r, const uint8_t* pShape) {
  if (!pShape) return;
  r->Read(pShape, kEffectElementTableAt);
  r->Own(pShape, kEffectWriteShapeTable, pShape + kEffectElementTableAt, 4);
  r->Read(pShape + 12, EffectLoadU32(pShape, 0) - 12);
}

// A frame animation a unit names, all of it (its head and rectangles are read).
void AddAnimation(Ranges* r, const uint8_t* pAnimation) {
  if (pAnimation) r->Read(pAnimation, EffectFrameAnimationSize(pAnimation));
}

// A table of self-relative entries and the records they name.
template <typename F>
void EachEntry(const uint8_t* pRecord, size_t nCountAt, size_t nTableAt, Ranges* r, F&& f) {
  const uint32_t n = EffectLoadU32(pRecord, nCountAt);
  if (n == 0) return;
  const uint8_t* pTable = RangeTarget(pRecord + nTableAt);
  r->Read(pTable, 4 * size_t{n});
  for (uint32_t i = 0; i < n; ++i) f(RangeTarget(pTable + 4 * size_t{i}));
}

// The head every unit kind shares: the kind, capacities, links and attribute table
// checked; the flag word and the run words (pools, run word, hook) the engine's.
void AddUnitHead(Ranges* r, const uint8_t* pUnit, size_t nRecordSize) {
  r->Read(pUnit, kEffectUnitFlagsAt);
  r->Own(pUnit, kEffectWriteUnitFlags, pUnit + kEffectUnitFlagsAt, 4);
  r->Read(pUnit + kEffectUnitCapacityAAt, kEffectUnitSharedPoolAt - kEffectUnitCapacityAAt);
  r->Own(pUnit, kEffectWriteUnitRunWords, pUnit + kEffectUnitSharedPoolAt, kEffectUnitGapStartAt - kEffectUnitSharedPoolAt);
  r->Read(pUnit + kEffectUnitGapStartAt, nRecordSize - kEffectUnitGapStartAt);
  if (EffectLoadS32(pUnit, kEffectUnitImageAt) != 0) AddImage(r, RangeTarget(pUnit + kEffectUnitImageAt));
  if (const uint8_t* pList = EffectUnitOpList(pUnit)) r->Read(pList, 4 + 4 * size_t{EffectLoadU32(pList, 0)});
}

// A group: its record (the flags and run words written), its template (the embedded
// frame laid out by every reset), its tracks, its sub-emitters (their flags, parent
// word and shape's table word written), its spawn links, its children and its vector
// sources.
void AddGroup(const uint8_t* pGroup, const S_EFFECT_ELEMENT_DATA& data, Ranges* r) {
  AddUnitHead(r, pGroup, kEffectGroupRecordSize);
  const uint8_t* pTemplate = EffectUnitTemplate(pGroup);
  r->Read(pTemplate, kEffectGroupFrameAt);
  r->Own(pTemplate, kEffectWriteGroupFrame, pTemplate + kEffectGroupFrameAt, kEffectLinkFrameEmbeddedSize);
  r->Read(pTemplate + kEffectGroupAgeAt, EffectLoadU32(pTemplate, 0) - kEffectGroupAgeAt);
  EachEntry(pGroup, kEffectGroupTrackCountAt, kEffectGroupTrackTableAt, r,
            [&](const uint8_t* pTrack) { EffectTrackRunRanges(pTrack, r); });
  EachEntry(pGroup, kEffectGroupEmitterCountAt, kEffectGroupEmitterTableAt, r, [&](const uint8_t* s) {
    r->Read(s, kEffectSubEmitterFlagsAt);
    r->Own(s, kEffectWriteSubEmitterFlags, s + kEffectSubEmitterFlagsAt, 4);
    r->Read(s + kEffectSubEmitterLinkCountAt, kEffectSubEmitterParentAt - kEffectSubEmitterLinkCountAt);
    r->Own(s, kEffectWriteSubEmitterParent, s + kEffectSubEmitterParentAt, 4);
    AddBoundShape(r, RangeTarget(s + kEffectSubEmitterShapeAt));
    const uint32_t dwLinks = EffectLoadU32(s, kEffectSubEmitterLinkCountAt);
    if (dwLinks > 0) r->Read(RangeTarget(s + kEffectSubEmitterLinkTableAt), 4 * size_t{dwLinks});
  });
  EachEntry(pGroup, kEffectGroupLinkCountAt, kEffectGroupLinkTableAt, r,
            [&](const uint8_t* pLink) { EffectSpawnLinkRunRanges(pLink, data, r); });
  EachEntry(pGroup, kEffectGroupChildCountAt, kEffectGroupChildTableAt, r,
            [&](const uint8_t* pChild) { EffectUnitRunRanges(pChild, data, r); });
  EachEntry(pGroup, kEffectGroupSourceCountAt, kEffectGroupSourceTableAt, r,
            [&](const uint8_t* pSource) { EffectVectorSourceRunRanges(pSource, data, r); });
}

}  // namespace effect_emit_ranges_detail

using namespace effect_emit_ranges_detail;

void EffectImageHeadRunRanges(const uint8_t* pImage, S_EFFECT_RUN_RANGES* r) {
  // The size word, the counts and tables, the ending mode and time, the prewarm words
  // are read; the run word at 4, and from 40 the ending state, fade, owner and second
  // run word, are the engine's.
  r->Read(pImage, 4);
  r->Own(pImage, kEffectWriteImageHead, pImage + 4, 4);
  r->Read(pImage + 8, 32);
  r->Own(pImage, kEffectWriteImageHead, pImage + 40, 24);
  r->Read(pImage + 64, 8);
}

void EffectUnitRunRanges(const uint8_t* pUnit, const S_EFFECT_ELEMENT_DATA& data, S_EFFECT_RUN_RANGES* r) {
  if (!r->FirstVisit(pUnit, kEffectRangesOfUnit)) return;
  const uint32_t dwKind = EffectUnitKind(pUnit);
  if (dwKind == kEffectUnitGroupKind) {
    AddGroup(pUnit, data, r);
    return;
  }
  const bool bStrip = dwKind >= 4 && dwKind <= 6;
  AddUnitHead(r, pUnit, bStrip ? kEffectStripRecordSize : kEffectUnitParticleHeadSize);
  // The template: its texture index and colour are written by template commands; a
  // strip's also holds its draw routine, which every reset binds.
  const uint8_t* pTemplate = EffectUnitTemplate(pUnit);
  const uint32_t dwSize = EffectLoadU32(pTemplate, 0);
  if (bStrip) {
    const size_t nColourAt = EffectUnitColourAt(dwKind);
    r->Read(pTemplate, 28);
    r->Own(pTemplate, kEffectWriteTemplateCommandWords, pTemplate + 28, 4);
    r->Own(pTemplate, kEffectWriteStripTemplateRoutine, pTemplate + kEffectStripRoutineAt,
           kEffectStripPositionAt - kEffectStripRoutineAt);
    r->Read(pTemplate + kEffectStripPositionAt, nColourAt - kEffectStripPositionAt);
    r->Own(pTemplate, kEffectWriteStripTemplateColour, pTemplate + nColourAt, 4);
    r->Read(pTemplate + nColourAt + 4, dwSize - nColourAt - 4);
    AddAnimation(r, EffectLoadS32(pUnit, kEffectStripFrameAnimationAt) != 0
                        ? pUnit + kEffectStripFrameAnimationAt + EffectLoadS32(pUnit, kEffectStripFrameAnimationAt)
                        : nullptr);
  } else {
    r->Read(pTemplate, 28);
    r->Own(pTemplate, kEffectWriteTemplateCommandWords, pTemplate + 28, 8);
    r->Read(pTemplate + 36, dwSize - 36);
  }
  AddAnimation(r, EffectUnitFrameAnimationIfAny(pUnit));
  EachEntry(pUnit, kEffectUnitTrackCountAt, kEffectUnitTrackTableAt, r,
            [&](const uint8_t* pTrack) { EffectTrackRunRanges(pTrack, r); });
}

void EffectSpawnLinkRunRanges(const uint8_t* pLink, const S_EFFECT_ELEMENT_DATA& data, S_EFFECT_RUN_RANGES* r) {
  if (!r->FirstVisit(pLink, kEffectRangesOfSpawnLink)) return;
  AddImage(r, RangeTarget(pLink + kEffectSpawnLinkImageAt));
  r->Own(pLink, kEffectWriteLinkFlags, pLink + kEffectSpawnLinkFlagsAt, 4);  // the first reset's bit
  // The texture index base and range: a value command sets them.
  r->Own(pLink, kEffectWriteLinkCommandWords, pLink + kEffectSpawnLinkTextureBaseAt, 8);
  r->Read(pLink + 16, kEffectSpawnLinkBatchCountAt - 16);
  r->Own(pLink, kEffectWriteLinkBatch, pLink + kEffectSpawnLinkBatchCountAt,
         kEffectSpawnLinkSize - kEffectSpawnLinkBatchCountAt);
  for (size_t nAt : {kEffectSpawnLinkVelocityShapeAt, kEffectSpawnLinkAxisShapeAt, kEffectSpawnLinkOffsetShapeAt})
    AddBoundShape(r, RangeTarget(pLink + nAt));
  AddStream(r, pLink + kEffectSpawnLinkCountAt, data, EEffectExpressionFamily::Scalar);
  AddStream(r, pLink + kEffectSpawnLinkTransformAt, data, EEffectExpressionFamily::Matrix);
  for (size_t nAt : kEffectSpawnLinkExpressionWords) AddStream(r, pLink + nAt, data, EEffectExpressionFamily::Scalar);
}

void EffectEmitterRunRanges(const uint8_t* pEmitter, const S_EFFECT_ELEMENT_DATA& data, S_EFFECT_RUN_RANGES* r) {
  (void)data;
  AddImage(r, RangeTarget(pEmitter + kEffectEmitterImageAt));
  // The flags are the engine's; total to remainder are values, which tracks animate.
  r->Own(pEmitter, kEffectWriteEmitterFlags, pEmitter + kEffectEmitterFlagsAt, 4);
  r->Value(pEmitter, kEffectWriteEmitterValues, pEmitter + kEffectEmitterTotalAt,
           kEffectEmitterLinkCountAt - kEffectEmitterTotalAt);
  r->Read(pEmitter + kEffectEmitterLinkCountAt, kEffectEmitterFrameAt - kEffectEmitterLinkCountAt);
  r->Own(pEmitter, kEffectWriteEmitterFrame, pEmitter + kEffectEmitterFrameAt, kEffectLinkFrameSize);
  // The shape is rewritten whole from its pristine copy, its matrix by commands: its
  // head is the engine's, its matrix and floats are values.
  const uint8_t* pShape = RangeTarget(pEmitter + kEffectEmitterShapeAt);
  r->Own(pShape, kEffectWriteEmitterShapeHead, pShape, kEffectShapeMatrixAt);
  r->Value(pShape, kEffectWriteEmitterShapeValues, pShape + kEffectShapeMatrixAt,
           EffectLoadU32(pShape, 0) - kEffectShapeMatrixAt);
  if (const uint8_t* pCopy = RangeTarget(pEmitter + kEffectEmitterPristineAt); pCopy && pCopy != pShape)
    AddBoundShape(r, pCopy);
  const uint32_t dwLinks = EffectLoadU32(pEmitter, kEffectEmitterLinkCountAt);
  if (dwLinks > 0) r->Read(RangeTarget(pEmitter + kEffectEmitterLinkTableAt), 4 * size_t{dwLinks});
  EachEntry(pEmitter, kEffectEmitterTrackCountAt, kEffectEmitterTrackTableAt, r,
            [&](const uint8_t* pTrack) { EffectTrackRunRanges(pTrack, r); });
}

}  // namespace zeb2
