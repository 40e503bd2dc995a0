// Vector sources: the load checks.
#include <algorithm>

#include "engine/effect/data/effect_load_refusal.h"
#include "engine/effect/element/effect_check_memo.h"
#include "engine/effect/element/effect_element.h"
#include "engine/effect/element/effect_element_validator.h"
#include "engine/effect/element/effect_track.h"
#include "engine/effect/link/effect_link_frame.h"
#include "engine/effect/vector/effect_vector_source.h"
#include "engine/system/debug_print.h"

namespace zeb2 {
namespace effect_vector_source_validator_detail {

// The target of a self-relative field, null when it is 0 or leaves the data.
const uint8_t* Follow(const uint8_t* pField, const S_EFFECT_ELEMENT_DATA& data) {
  // Zero stands for an absent link, so callers that allow one test the raw word before coming
  // here.
  const int32_t n = EffectLoadS32(pField, 0);
  if (n == 0) return nullptr;
  // The sum is taken in 64 bits, so a large offset cannot wrap back into range. Only the target's
  // first byte is known to lie inside afterwards; callers still check its extent.
  const int64_t nTo = (pField - data.pBegin) + int64_t{n};
  if (nTo < 0 || nTo >= data.pEnd - data.pBegin) return nullptr;
  return data.pBegin + nTo;
}

// Returns false so that a check can refuse in one statement. A failure deep in a tree is noted
// again by each group above it, the precise reason first.
bool Refuse(const char* pWhy) {
  DebugPrintf("ValidateEffectVectorSource: %s\n", pWhy);
  EffectNoteLoadRefusal("ValidateEffectVectorSource", pWhy);
  return false;
}

// The state of one walk, passed by reference so that dwReach runs on across all branches, not just
// down one path.
struct SWalk {
  const S_EFFECT_ELEMENT_DATA& data;
  const uint8_t* pImage;
  uint32_t dwReach = 0;
};

// Checks s, then a group's children depth first. pContext is the group that lists s, or s itself
// at the top, where dwDepth is 1; its size goes to the track check.
bool Check(const uint8_t* s, const uint8_t* pContext, uint32_t dwDepth, SWalk& walk) {
  const S_EFFECT_ELEMENT_DATA& data = walk.data;
  // The depth limit alone would still allow a huge walk through shared children: five levels of
  // groups, each naming the next one four times, reach 1 + 4 + 16 + 64 + 256 = 341 records and are
  // refused here.
  if (++walk.dwReach > kEffectVectorSourceMaxReach) return Refuse("the sources reach too many records");
  if (!EffectDataInside(s, kEffectVectorSourceDataAt, data)) return Refuse("a record leaves the data");
  const uint32_t dwKind = EffectLoadU32(s, kEffectElementKindAt);
  const uint32_t dwSize = EffectLoadU32(s, 0);
  if (dwKind >= kEffectVectorSourceKindCount) return Refuse("a kind outside 0 to 19");
  uint64_t nNeed = EffectVectorSourceKindSize(dwKind);
  const bool bGroup = dwKind % 10 == 0;
  uint32_t dwChildren = 0;
  if (bGroup) {
    if (!EffectDataInside(s, kEffectVectorGroupChildrenAt, data)) return Refuse("a record leaves the data");
    dwChildren = EffectLoadU32(s, kEffectVectorGroupCountAt);
    // Widened before it is added: in 32 bits a count of 0x40000000 would give 4 * n = 0 and pass
    // the size test below.
    nNeed += 4 * uint64_t{dwChildren};
  }
  if (dwSize < nNeed || dwSize % 4 != 0 || !EffectDataInside(s, dwSize, data)) return Refuse("a record smaller than its kind");
  // Tracks animate fields; the head, the links and the counts stay as loaded.
  const uint32_t dwTracks = EffectLoadU32(s, kEffectVectorSourceTrackCountAt);
  if (dwTracks > kEffectTrackTableMost) return Refuse("more tracks than a table may hold");
  if (dwTracks > 0) {
    const uint8_t* pTable = Follow(s + 24, data);
    if (!pTable || !EffectDataInside(pTable, 4 * uint64_t{dwTracks}, data)) return Refuse("the track table leaves the data");
    // In a group the child offsets end at nNeed, so a track may write only behind them. Otherwise
    // it could change a link, count or offset after it was checked.
    const uint64_t nFirstWritable = bGroup ? nNeed : kEffectVectorSourceDataAt;
    for (uint32_t i = 0; i < dwTracks; ++i) {
      const uint8_t* pTrack = Follow(pTable + 4 * size_t{i}, data);
      if (!pTrack || !ValidateEffectTrack(pTrack, data, dwSize, EffectLoadU32(pContext, 0)))
        return Refuse("a track does not fit the source");
      if (EffectTrackWritesFrom(pTrack) < nFirstWritable) return Refuse("a track writes the record's head");
    }
  }
  if (EffectLoadS32(s, kEffectVectorSourceEnvelopeAt) != 0) {
    const uint8_t* pEnvelope = Follow(s + kEffectVectorSourceEnvelopeAt, data);
    if (!pEnvelope || !ValidateEffectValueSource(pEnvelope, data, dwSize)) return Refuse("a bad envelope");
  }
  if (!bGroup) return true;
  if (EffectLoadS32(s, kEffectVectorGroupLinkAt) != 0) {
    const uint8_t* pLink = Follow(s + kEffectVectorGroupLinkAt, data);
    if (!pLink || !EffectDataInside(pLink, kEffectLinkFrameSize, data) || !EffectLinkFrameFitsData(pLink))
      return Refuse("a bad link frame");
  }
  if (EffectLoadS32(s, kEffectVectorGroupImageAt) != 0 && Follow(s + kEffectVectorGroupImageAt, data) != walk.pImage)
    return Refuse("a group's image offset misses the image");
  // A group at depth 8 may exist but must be empty; one at depth 7 may still hold children.
  if (dwChildren > 0 && dwDepth >= kEffectVectorSourceMaxDepth) return Refuse("groups nested too deep");
  for (uint32_t i = 0; i < dwChildren; ++i) {
    const uint8_t* pChild = Follow(s + kEffectVectorGroupChildrenAt + 4 * size_t{i}, data);
    if (!pChild || !Check(pChild, s, dwDepth + 1, walk)) return Refuse("a bad child");
  }
  return true;
}

// The fields of a kind that its reset restores from their initial copies (kind modulo
// 10), as [begin, end) pairs; a pair of zeros ends the list.
constexpr uint32_t kResetFields[10][4] = {
    {0, 0, 0, 0}, {32, 48, 0, 0}, {32, 48, 64, 72}, {32, 64, 96, 104}, {32, 64, 96, 104},
    {32, 80, 128, 136}, {32, 64, 96, 104}, {32, 44, 0, 0}, {32, 44, 0, 0}, {32, 64, 96, 112},
};

// The record's own ranges: the reset mark at 8 and the elapsed time at 16 the engine's,
// the reset fields and what each track writes values, the rest of the record checked.
void Ranges(const uint8_t* s, const S_EFFECT_ELEMENT_DATA& data, S_EFFECT_RUN_RANGES* r) {
  // A child shared by several groups is reached more than once, but its ranges are stated once.
  if (!r->FirstVisit(s, kEffectRangesOfVectorSource)) return;
  const uint32_t dwSize = EffectLoadU32(s, 0);
  const uint32_t dwKind = EffectLoadU32(s, kEffectElementKindAt) % 10;
  EffectByteRanges values;
  // The end of a pair is tested, as no real pair ends at 0: kind 2 gives [32, 48) and [64, 72),
  // kind 7 stops after [32, 44).
  for (uint32_t i = 0; i < 4 && kResetFields[dwKind][i + 1] != 0; i += 2)
    values.push_back({s + kResetFields[dwKind][i], s + kResetFields[dwKind][i + 1]});
  if (const uint32_t dwTracks = EffectLoadU32(s, kEffectVectorSourceTrackCountAt); dwTracks > 0) {
    // Offsets are followed without bounds tests from here on, so the source must have passed
    // ValidateEffectVectorSource.
    const uint8_t* pTable = s + 24 + EffectLoadS32(s, 24);
    r->Read(pTable, 4 * size_t{dwTracks});
    for (uint32_t i = 0; i < dwTracks; ++i) {
      const uint8_t* t = pTable + 4 * size_t{i} + EffectLoadS32(pTable, 4 * size_t{i});
      values.push_back({s + EffectTrackWritesFrom(t), s + std::min<uint64_t>(EffectTrackTargetExtent(t), dwSize)});
      EffectTrackRunRanges(t, r);
    }
  }
  if (const int32_t n = EffectLoadS32(s, kEffectVectorSourceEnvelopeAt); n != 0)
    EffectValueSourceRunRanges(s + kEffectVectorSourceEnvelopeAt + n, data, r);
  // The values as their union; with the two run words, cut out of the record's reads.
  const EffectByteRanges merged = EffectByteRangesUnion(values);
  r->Own(s, kEffectWriteVectorMark, s + 8, 4);
  r->Own(s, kEffectWriteVectorElapsed, s + 16, 4);
  // A copy, because the value ranges alone are still needed after the reads are stated.
  EffectByteRanges cut = merged;
  cut.push_back({s + 8, s + 12});
  cut.push_back({s + 16, s + 20});
  // For kind 2 with one track on 64 to 68, the values merge to [32, 48) and [64, 72). The cut adds
  // [8, 12) and [16, 20), which leaves [0, 8), [12, 16), [20, 32), [48, 64) and [72, size) as
  // reads.
  EffectReadAllBut(r, s, s + dwSize, EffectByteRangesUnion(std::move(cut)));
  for (const S_EFFECT_BYTE_RANGE& v : merged)
    r->Value(s, kEffectWriteVectorValues, v.pBegin, static_cast<size_t>(v.pEnd - v.pBegin));
  if (dwKind != 0) return;
  if (const int32_t n = EffectLoadS32(s, kEffectVectorGroupLinkAt); n != 0) {
    const uint8_t* pLink = s + kEffectVectorGroupLinkAt + n;
    r->Own(pLink, kEffectWriteVectorFrame, pLink, kEffectLinkFrameSize);
  }
  const uint32_t dwChildren = EffectLoadU32(s, kEffectVectorGroupCountAt);
  for (uint32_t i = 0; i < dwChildren; ++i) {
    const size_t nAt = kEffectVectorGroupChildrenAt + 4 * size_t{i};
    Ranges(s + nAt + EffectLoadS32(s, nAt), data, r);
  }
}

}  // namespace effect_vector_source_validator_detail

namespace vsv = effect_vector_source_validator_detail;

// Reads the frame without a bounds test, so the caller first makes sure that all of it lies inside
// the data.
bool EffectLinkFrameFitsData(const uint8_t* pLink) {
  if (EffectLoadU32(pLink, offsetof(S_EFFECT_LINK_FRAME, dwKind)) >= kEffectLinkFrameKindCount - 1) return false;
  for (size_t n = offsetof(S_EFFECT_LINK_FRAME, abObjectA); n < offsetof(S_EFFECT_LINK_FRAME, nLinkA); n += 4)
    if (EffectLoadU32(pLink, n) != 0) return false;
  return true;
}

bool ValidateEffectVectorSource(const uint8_t* pSource, const S_EFFECT_ELEMENT_DATA& data, const uint8_t* pImage) {
  // A source that several inputs, lists and groups name is walked once for each image.
  const CEffectCheckMemo::SKey key{pSource, pImage, CEffectCheckMemo::kVectorSource, 0, 0, 0};
  // The image is part of the key because the group check compares against it. Only a pass of the
  // whole source is stored: a child's result also depends on its depth and on the reach used up
  // before it.
  if (data.pMemo && data.pMemo->Passed(key)) return true;
  vsv::SWalk walk{data, pImage};
  if (!EffectDataInside(pSource, kEffectVectorSourceDataAt, data)) return vsv::Refuse("a record leaves the data");
  if (!vsv::Check(pSource, pSource, 1, walk)) return false;
  if (data.pMemo) data.pMemo->Pass(key);
  return true;
}

void EffectVectorSourceRunRanges(const uint8_t* pSource, const S_EFFECT_ELEMENT_DATA& data, S_EFFECT_RUN_RANGES* pRanges) {
  vsv::Ranges(pSource, data, pRanges);
}

}  // namespace zeb2
