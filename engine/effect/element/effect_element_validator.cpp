/*
 * Checks element records of an image before they are run, and lists the bytes that running a track
 * or a value source reads and writes. Each check bounds the record by the data's end first and
 * then tests it by kind, refusing at the first broken rule; nested tracks and value-source trees
 * are followed recursively. Expression, track and value-source checks keep their passes in the
 * data's memo when it has one. The range functions take sizes, counts and links from the records
 * without testing them, so a record must have passed its check before its ranges are asked for.
 */
#include "engine/effect/element/effect_element_validator.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/effect/element/effect_curve.h"
#include "engine/effect/element/effect_element.h"
#include "engine/effect/element/effect_frame_animation.h"
#include "engine/effect/element/effect_shape.h"
#include "engine/effect/element/effect_track.h"
#include "engine/effect/element/effect_value_source.h"
#include "engine/effect/expression/effect_expression_validator.h"

namespace zeb2 {

namespace element_check_impl {

// Visits allowed for one whole tree. The depth limit alone does not bound the work, because many
// links may name the same child: ten links in every node would make 10,000,000 visits on the
// eighth level.
constexpr uint32_t kSourceVisitBudget = 1024;
// Stands for the size of a target that is not known here, so that the extent test does not hold a
// nested track to the outer target's size.
constexpr uint32_t kAnyTargetSize = 0xFFFFFFFFu;

// The bytes available from p to the data's end; 0 when p is outside or unaligned.
uint64_t BytesFrom(const uint8_t* p, const S_EFFECT_ELEMENT_DATA& data) {
  // The addresses are compared as integers because p may come from a link in the data and point
  // anywhere, and ordering pointers outside one array is not defined.
  const auto a = reinterpret_cast<uintptr_t>(p);
  const auto b = reinterpret_cast<uintptr_t>(data.pBegin);
  const auto e = reinterpret_cast<uintptr_t>(data.pEnd);
  if (data.pBegin == nullptr || a % 4 != 0 || a < b || a >= e) return 0;
  return e - a;
}

// A field of 4 bytes at a signed offset inside a record of nSize bytes.
bool FieldInside(int32_t nOffset, uint64_t nSize) { return nOffset >= 0 && uint64_t(nOffset) + 4 <= nSize; }

// Sets *pnEnd to the offset just past the stream, counted from the record's start. The walk itself
// is bounded only by the data's end, so the last comparison holds it to the record: a stream at 32
// with 5 words ends at 52 and does not fit a record of 48 bytes.
bool ExpressionInside(const uint8_t* pRecord, size_t nStreamAt, uint64_t nRecordSize, const S_EFFECT_ELEMENT_DATA& data,
                      EEffectExpressionFamily eFamily, uint64_t* pnEnd) {
  size_t nWords = 0;
  if (nRecordSize < nStreamAt + 4) return false;
  if (!EffectCheckExpression(reinterpret_cast<const uint32_t*>(pRecord + nStreamAt), data, eFamily, &nWords))
    return false;
  *pnEnd = nStreamAt + 4 * uint64_t{nWords};
  return *pnEnd <= nRecordSize;
}

bool CheckCurveTrack(const uint8_t* t, uint32_t dwSize, uint32_t dwContextSize) {
  // The curve's 16-byte head must fit before its kind can be read; the kind then tells how many
  // bytes the whole curve needs.
  if (dwSize < kEffectTrackCurveAt + 16) return false;
  const uint8_t* pCurve = t + kEffectTrackCurveAt;
  const uint32_t dwCurveKind = EffectLoadU32(pCurve, kEffectElementKindAt);
  // The curve's flag must still be 0, or the once-only initialise would pass the curve over. The
  // signed word at +16 has to name a 4-byte field of the context.
  return dwCurveKind < kEffectCurveKindCount && dwSize >= kEffectTrackCurveAt + EffectCurveRecordSize(dwCurveKind) &&
         EffectLoadU32(pCurve, kEffectCurveFlagAt) == 0 && FieldInside(EffectLoadS32(t, 16), dwContextSize);
}

bool CheckEventTrack(const uint8_t* t, uint32_t dwSize, uint32_t dwContextSize) {
  if (dwSize < kEffectTrackEventsAt || !FieldInside(EffectLoadS32(t, 16), dwContextSize)) return false;
  const uint32_t n = EffectLoadU32(t, 28);
  // Computed in 64 bits: a count of 0x20000000 times 8 would wrap to 0 in 32 bits and pass.
  if (kEffectTrackEventsAt + 8 * uint64_t{n} > dwSize) return false;
  // Starting below every number lets the first event have any time but NaN. Equal times in a row
  // are allowed.
  float fPrevious = -INFINITY;
  for (uint32_t i = 0; i < n; ++i) {
    const float fTime = EffectLoadFloat(t, kEffectTrackEventsAt + 8 * size_t{i});
    if (!(fTime >= fPrevious)) return false;  // descending, or NaN
    fPrevious = fTime;
  }
  return true;
}

// Whether the track's own write into its target misses every kept span.
bool WriteMissesKept(const uint8_t* t, std::span<const S_EFFECT_FIELD_SPAN> kept) {
  uint64_t nBegin = 0, nEnd = 0;
  // A track without a write of its own has nothing to miss; what a nested track writes is tested
  // when that track is checked.
  if (!EffectTrackOwnWrite(t, &nBegin, &nEnd)) return true;
  // Both ranges exclude their end: a write of 8 to 12 misses a kept span of 12 to 16, a write of 8
  // to 16 hits it.
  return std::none_of(kept.begin(), kept.end(),
                      [&](const S_EFFECT_FIELD_SPAN& f) { return nBegin < f.dwEnd && f.dwBegin < nEnd; });
}

// Tests the head, then what the kind adds, then the write into the target. For a nested track
// nAvailable is what remains of the outer record, so it cannot reach past its parent. *pdwSize is
// set on success only.
bool CheckTrack(const uint8_t* t, uint64_t nAvailable, const S_EFFECT_ELEMENT_DATA& data, uint32_t dwTargetSize,
                uint32_t dwContextSize, uint32_t dwDepth, uint32_t* pdwSize, std::span<const S_EFFECT_FIELD_SPAN> kept) {
  if (dwDepth > kEffectElementMaxDepth || nAvailable < kEffectTrackHeadSize) return false;
  const uint32_t dwSize = EffectLoadU32(t, 0);
  const uint32_t k = EffectLoadU32(t, kEffectElementKindAt);
  if (dwSize < kEffectTrackHeadSize || dwSize % 4 != 0 || dwSize > nAvailable || k >= kEffectTrackKindCount ||
      EffectLoadU32(t, kEffectTrackFlagAt) != 0) {
    return false;
  }
  const int32_t o = EffectLoadS32(t, kEffectTrackOutputAt);
  bool bKind = false;
  uint64_t nEnd = 0;
  switch (k) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 9:
    case 10:
    case 11:
    case 12:
      bKind = CheckCurveTrack(t, dwSize, dwContextSize);
      break;
    case 5:
    case 14:
    case 15:
    case 16:
      bKind = CheckEventTrack(t, dwSize, dwContextSize);
      break;
    case 4:
    case 6:
      bKind = ExpressionInside(t, kEffectTrackStreamAt, dwSize, data, EEffectExpressionFamily::Scalar, &nEnd);
      break;
    // Vector and matrix tracks need an output offset that is a multiple of 4; for the scalar
    // streams above it is not tested here.
    case 17:
    case 18:
      bKind =
          o % 4 == 0 && ExpressionInside(t, kEffectTrackStreamAt, dwSize, data, EEffectExpressionFamily::Vector, &nEnd);
      break;
    case 19:
    case 20:
    case 26:
      bKind =
          o % 4 == 0 && ExpressionInside(t, kEffectTrackStreamAt, dwSize, data, EEffectExpressionFamily::Matrix, &nEnd);
      break;
    case 27:
      bKind = dwSize >= kEffectTrackOwnerAt + 4 && EffectLoadU32(t, kEffectTrackOwnerAt) == 0;
      break;
    default: {
      // Wrapper kinds: the nested track fills the rest of the record or part of it.
      // Kinds 24, 25 and 28 apply it to another record, where the target's kept
      // fields do not lie.
      const bool bElsewhere = k == 24 || k == 25 || k == 28;
      const uint32_t dwInnerTarget = bElsewhere ? kAnyTargetSize : dwTargetSize;
      // Kind 28 hands its own target to the nested track as context, so the nested track's context
      // offsets are measured against the target's size.
      const uint32_t dwInnerContext = k == 28 ? dwTargetSize : dwContextSize;
      const std::span<const S_EFFECT_FIELD_SPAN> innerKept = bElsewhere ? std::span<const S_EFFECT_FIELD_SPAN>() : kept;
      bKind = (k < 21 || k > 23 || o % 4 == 0) && CheckTrack(t + kEffectTrackInnerAt, dwSize - kEffectTrackInnerAt, data,
                                                             dwInnerTarget, dwInnerContext, dwDepth + 1, nullptr, innerKept);
      break;
    }
  }
  // These tests read the record again, so they come after the kind's own test has passed.
  if (!bKind || EffectTrackTargetExtent(t) > dwTargetSize || !WriteMissesKept(t, kept)) return false;
  if (pdwSize) *pdwSize = dwSize;
  return true;
}

// The falloff at f: its size in *pnSize.
bool CheckFalloff(const uint8_t* f, uint64_t nAvailable, const S_EFFECT_ELEMENT_DATA& data, uint64_t* pnSize) {
  if (nAvailable < 24) return false;
  const uint32_t k = EffectLoadU32(f, kEffectElementKindAt);
  // A table word other than 0 would count as already bound, and the kind it names would not have
  // gone through the range test on the kind word.
  if (k >= kEffectFalloffKindCount || EffectLoadU32(f, kEffectElementTableAt) != 0) return false;
  if (k != 5) {
    *pnSize = 24;
    return true;
  }
  // Kind 5 has no fixed size: the falloff ends where its expression ends, which only walking the
  // stream tells.
  return ExpressionInside(f, kEffectFalloffExpressionStreamAt, nAvailable, data, EEffectExpressionFamily::Scalar,
                          pnSize);
}

bool ContextOffset(int32_t nOffset, uint32_t dwContextSize) {
  // A positive offset needs 16 bytes of context behind it, so 32 asks for a context of at least 48
  // bytes. An offset of 0 or below is not measured.
  return nOffset <= 0 || uint64_t(nOffset) + 16 <= dwContextSize;
}

// The records of a value-source tree, as (start, size) in the data.
using SourceExtents = std::vector<std::pair<uintptr_t, uint64_t>>;

// Walks the tree from the parent down and notes the extent of each record it accepts, for the
// overlap test that follows. The budget is shared by the whole tree through the pointer. Links
// that lead back to an ancestor are refused as well, since they run into the depth limit or use up
// the budget.
bool CheckSource(const uint8_t* s, const S_EFFECT_ELEMENT_DATA& data, uint32_t dwContextSize, uint32_t dwDepth,
                 uint32_t* pdwBudget, SourceExtents* pExtents) {
  if (dwDepth > kEffectElementMaxDepth || *pdwBudget == 0) return false;
  --*pdwBudget;
  const uint64_t nAvailable = BytesFrom(s, data);
  if (nAvailable < 20) return false;
  const uint32_t k = EffectLoadU32(s, kEffectElementKindAt);
  if (k >= kEffectValueSourceKindCount || EffectLoadU32(s, kEffectElementTableAt) != 0) return false;
  if (k <= 3) {
    const uint32_t n = EffectLoadU32(s, 16);
    // The count is tested before any link is read, in 64 bits so that a huge count cannot wrap.
    if (20 + 4 * uint64_t{n} > nAvailable) return false;
    pExtents->emplace_back(reinterpret_cast<uintptr_t>(s), 20 + 4 * uint64_t{n});
    for (uint32_t i = 0; i < n; ++i) {
      const size_t nAt = 20 + 4 * size_t{i};
      // A link is a signed offset from its own word, not from the record: the second link, at +24,
      // with a value of 40 names the record at +64. The child's address is tested by BytesFrom
      // before anything is read there.
      const intptr_t nOffset = EffectLoadS32(s, nAt);
      const auto* pChild =
          reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(s) + nAt + static_cast<uintptr_t>(nOffset));
      if (!CheckSource(pChild, data, dwContextSize, dwDepth + 1, pdwBudget, pExtents)) return false;
    }
    return true;
  }
  const size_t nFalloffAt = EffectValueSourceFalloffAt(k);
  uint64_t nFalloff = 0;
  // The size comparison must come first, or the subtraction would wrap to a huge number of
  // available bytes.
  if (nAvailable < nFalloffAt || !CheckFalloff(s + nFalloffAt, nAvailable - nFalloffAt, data, &nFalloff)) return false;
  pExtents->emplace_back(reinterpret_cast<uintptr_t>(s), nFalloffAt + nFalloff);
  switch (k) {
    case 4:
      return ContextOffset(EffectLoadS32(s, 48), dwContextSize);
    case 5:
    case 6:
      return ContextOffset(EffectLoadS32(s, 112), dwContextSize) && ContextOffset(EffectLoadS32(s, 116), dwContextSize);
    default:
      return dwContextSize >= 20;
  }
}

// The value-source tree at s (checked) into the ranges; nBudget bounds the walk as the
// check's visit budget does.
void SourceRanges(const uint8_t* s, const S_EFFECT_ELEMENT_DATA& data, uint32_t dwDepth, uint32_t* pdwBudget,
                  S_EFFECT_RUN_RANGES* r) {
  if (dwDepth > kEffectElementMaxDepth || *pdwBudget == 0) return;
  --*pdwBudget;
  const uint32_t k = EffectLoadU32(s, kEffectElementKindAt);
  // The record is split around its table word: the kind and size before it are only read, while
  // the word itself is written when the record is bound on first use.
  r->Read(s, kEffectElementTableAt);
  r->Own(s, kEffectWriteValueSourceTable, s + kEffectElementTableAt, 4);
  if (k <= 3) {
    const uint32_t n = EffectLoadU32(s, 16);
    // Covers the word at +12, the count and the links: 3 links make 8 + 12 = 20 bytes, from +12 to
    // +32.
    r->Read(s + 12, 8 + 4 * size_t{n});
    for (uint32_t i = 0; i < n; ++i) {
      const size_t nAt = 20 + 4 * size_t{i};
      const auto* pChild =
          reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(s) + nAt + static_cast<uintptr_t>(intptr_t{EffectLoadS32(s, nAt)}));
      SourceRanges(pChild, data, dwDepth + 1, pdwBudget, r);
    }
    return;
  }
  // The words the kind places from its base and its context: a point's centre, a
  // line's point and direction, the stored value.
  const size_t nPlacedBytes = k == 4 ? 16 : k == 7 ? 4 : 32;
  const size_t nFalloffAt = EffectValueSourceFalloffAt(k);
  r->Read(s + 12, 4);
  r->Own(s, kEffectWriteValueSourceWords, s + 16, nPlacedBytes);
  // What lies between the placed words and the falloff is only read; for kind 4 that starts at 16
  // + 16 = +32.
  r->Read(s + 16 + nPlacedBytes, nFalloffAt - 16 - nPlacedBytes);
  const uint8_t* f = s + nFalloffAt;
  uint64_t nFalloff = 24;
  // The result can be ignored because the tree has passed its check; the call is made for the
  // stream's end, which a memo answers without a second walk.
  if (EffectLoadU32(f, kEffectElementKindAt) == 5)
    ExpressionInside(f, kEffectFalloffExpressionStreamAt, BytesFrom(f, data), data, EEffectExpressionFamily::Scalar, &nFalloff);
  r->Read(f, kEffectElementTableAt);
  r->Own(f, kEffectWriteFalloffTable, f + kEffectElementTableAt, 4);
  r->Read(f + 12, nFalloff - 12);
}

}  // namespace element_check_impl

bool EffectCheckExpression(const uint32_t* pStream, const S_EFFECT_ELEMENT_DATA& data, EEffectExpressionFamily eFamily,
                           size_t* pnWords) {
  // The key holds the stream and the family but not the data's bounds, so a memo must not be
  // shared between images.
  const CEffectCheckMemo::SKey key{pStream, nullptr, CEffectCheckMemo::kExpression, static_cast<uint32_t>(eFamily),
                                   0, 0};
  uint64_t nWords = 0;
  if (data.pMemo && data.pMemo->Passed(key, &nWords)) {
    if (pnWords) *pnWords = static_cast<size_t>(nWords);
    return true;
  }
  size_t nWalked = 0;
  if (!ValidateEffectExpression(pStream, data.pBegin, data.pEnd, eFamily, &nWalked)) return false;
  if (data.pMemo) data.pMemo->Pass(key, nWalked);
  if (pnWords) *pnWords = nWalked;
  return true;
}

// Cuts the record at the words that running it writes. With such words at 12 and 24 in a record of
// 40 bytes, 0 to 12, 16 to 24 and 28 to 40 are read and the two words are owned. The offsets must
// come in ascending order, or the unsigned length of a stretch would wrap.
void EffectTrackRunRanges(const uint8_t* pTrack, S_EFFECT_RUN_RANGES* pRanges) {
  if (!pRanges->FirstVisit(pTrack, kEffectRangesOfTrack)) return;
  uint32_t adwAt[kEffectTrackMaxRunWords];
  const uint32_t n = EffectTrackRunWords(pTrack, adwAt);
  uint32_t dwFrom = 0;
  for (uint32_t i = 0; i < n; ++i) {
    pRanges->Read(pTrack + dwFrom, adwAt[i] - dwFrom);
    pRanges->Own(pTrack, kEffectWriteTrackRunWord, pTrack + adwAt[i], 4);
    dwFrom = adwAt[i] + 4;
  }
  const uint32_t dwSize = EffectLoadU32(pTrack, 0);
  if (dwSize > dwFrom) pRanges->Read(pTrack + dwFrom, dwSize - dwFrom);
}

void EffectValueSourceRunRanges(const uint8_t* pSource, const S_EFFECT_ELEMENT_DATA& data, S_EFFECT_RUN_RANGES* pRanges) {
  if (!pRanges->FirstVisit(pSource, kEffectRangesOfValueSource)) return;
  uint32_t dwBudget = element_check_impl::kSourceVisitBudget;
  // Depth and budget start as they do in the check, so a tree that passed is listed to its end and
  // not cut short.
  element_check_impl::SourceRanges(pSource, data, 1, &dwBudget, pRanges);
}

bool ValidateEffectShape(const uint8_t* pShape, const S_EFFECT_ELEMENT_DATA& data) {
  const uint64_t nAvailable = element_check_impl::BytesFrom(pShape, data);
  if (nAvailable < kEffectShapeFloatsAt) return false;
  const uint32_t dwSize = EffectLoadU32(pShape, 0);
  const uint32_t dwNeeded = EffectShapeRecordSize(EffectLoadU32(pShape, kEffectElementKindAt));
  // A needed size of 0 marks a kind that has no shape record. A record may be larger than its kind
  // needs, as long as it stays inside the data.
  return dwNeeded != 0 && dwSize >= dwNeeded && dwSize % 4 == 0 && dwSize <= nAvailable &&
         EffectLoadU32(pShape, kEffectElementTableAt) == 0;
}

bool ValidateEffectFrameAnimation(const uint8_t* pRecord, const S_EFFECT_ELEMENT_DATA& data) {
  const uint64_t nAvailable = element_check_impl::BytesFrom(pRecord, data);
  if (nAvailable < kEffectFrameRectsAt) return false;
  const uint32_t k = EffectLoadU32(pRecord, 0);
  if (k >= kEffectFrameAnimationKindCount) return false;
  const uint64_t nCount = EffectLoadU32(pRecord, 12);
  // Kind 3 multiplies two 32-bit words, which always fits 64 bits: 0x10000 times 0x10000 is seen
  // as too many frames and not as 0. The record's size is asked for only after this count is in
  // range.
  const uint64_t nFrames = k == 3 ? nCount * EffectLoadU32(pRecord, 8) : nCount;
  return nFrames >= 1 && nFrames <= 0xFFFFFFFFu && EffectFrameAnimationSize(pRecord) <= nAvailable;
}

bool ValidateEffectTrack(const uint8_t* pTrack, const S_EFFECT_ELEMENT_DATA& data, uint32_t dwTargetSize,
                         uint32_t dwContextSize, uint32_t* pdwSize, std::span<const S_EFFECT_FIELD_SPAN> kept) {
  CEffectCheckMemo::SKey key{pTrack, nullptr, CEffectCheckMemo::kTrack, dwTargetSize, dwContextSize, 0};
  if (data.pMemo) {
    std::vector<uint32_t> words;
    // The spans are laid out as begin and end pairs, so two calls share a result only when they
    // keep the same spans in the same order.
    for (const S_EFFECT_FIELD_SPAN& f : kept) words.insert(words.end(), {f.dwBegin, f.dwEnd});
    key.c = data.pMemo->ListNumber(words);
    if (data.pMemo->Passed(key)) {
      // A repeated check reports the size from the record's first word, the same word the full
      // check reports.
      if (pdwSize) *pdwSize = EffectLoadU32(pTrack, 0);
      return true;
    }
  }
  if (!element_check_impl::CheckTrack(pTrack, element_check_impl::BytesFrom(pTrack, data), data, dwTargetSize,
                                      dwContextSize, 1, pdwSize, kept))
    return false;
  if (data.pMemo) data.pMemo->Pass(key);
  return true;
}

bool ValidateEffectValueSource(const uint8_t* pSource, const S_EFFECT_ELEMENT_DATA& data, uint32_t dwContextSize) {
  const CEffectCheckMemo::SKey key{pSource, nullptr, CEffectCheckMemo::kValueSource, dwContextSize, 0, 0};
  if (data.pMemo && data.pMemo->Passed(key)) return true;
  uint32_t dwBudget = element_check_impl::kSourceVisitBudget;
  element_check_impl::SourceExtents extents;
  if (!element_check_impl::CheckSource(pSource, data, dwContextSize, 1, &dwBudget, &extents)) return false;
  // Binding and updating write into the records (table words, centres, lines, values):
  // records that overlap could rewrite one another's kinds and links. A record reached
  // twice is the same record.
  std::sort(extents.begin(), extents.end());
  // After sorting, comparing neighbours is enough. Records at 100 with 40 bytes and at 140 touch
  // and pass; with 44 bytes the first would end at 144 and the tree is refused.
  for (size_t i = 1; i < extents.size(); ++i) {
    const auto& [uStart, nSize] = extents[i];
    const auto& [uPrevious, nPrevious] = extents[i - 1];
    if (uStart == uPrevious ? nSize != nPrevious : uPrevious + nPrevious > uStart) return false;
  }
  if (data.pMemo) data.pMemo->Pass(key);
  return true;
}

}  // namespace zeb2
