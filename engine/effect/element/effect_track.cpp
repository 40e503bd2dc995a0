/*
 * Changes fields of a target over time: the record's kind picks a table row, and for curves and
 * events the apply function reads an input from the context, evaluates the record's data and
 * stores the result in the target. A flag word in the record makes initialising and finishing
 * happen once each, and wrapper kinds pass these calls and the query on to their nested track. The
 * remaining functions apply nothing; they work out from a record which target bytes it needs or
 * writes, and which of its own words change at run time.
 */
#include "engine/effect/element/effect_track.h"

#include <algorithm>
#include <cmath>

#include "engine/effect/element/effect_curve.h"
#include "engine/effect/element/effect_track_kinds.h"
#include "engine/effect/math/effect_random.h"
#include "platform/ptr32.h"

namespace zeb2 {

namespace track_impl {

using namespace track_detail;

// The largest 64-bit value, so that a negative offset or an unknown kind exceeds any 32-bit target
// size; std::max carries it outward from nested tracks.
constexpr uint64_t kTrackNoExtent = ~uint64_t{0};

inline bool IsNormalised(uint32_t k) { return k == 1 || k == 3 || k == 10 || k == 12; }

// y - floor(y / P) P into *pfOut; false for a period of 0 or less or a value that is
// not finite.
bool Wrap(float y, float fPeriod, float* pfOut) {
  if (!(fPeriod > 0.0f) || !std::isfinite(fPeriod)) return false;
  // Using floor rather than truncation brings negative values into the period too: y = -0.5 with
  // period 2 gives -1 turn and the result 1.5.
  const float fTurns = y / fPeriod;
  if (!std::isfinite(fTurns)) return false;
  *pfOut = y - std::floor(fTurns) * fPeriod;
  return true;
}

// Serves kinds 0-3 and 9-12. Every early return comes before the first store, so an unusable
// divisor or period leaves the target as it was.
void ApplyCurveKind(uint8_t* t, const S_EFFECT_TRACK_CALL& call) {
  const uint32_t k = Kind(t);
  uint8_t* pTarget = call.pTarget;
  const uint32_t o = static_cast<uint32_t>(Output(t));
  const uint8_t* pCurve = t + kEffectTrackCurveAt;
  const S_EFFECT_CURVE_OPS& curve = EffectCurveOps(pCurve);
  float x = InputFloat(*call.pContext, EffectLoadS32(t, 16));
  float dt = call.fDt;
  const float fCurrent = EffectLoadFloat(pTarget, o);
  // Input and step are scaled together, so the curve runs in fractions of n: input 3, n = 4 and
  // step 0.1 become 0.75 and 0.025.
  if (IsNormalised(k)) {
    const float n = EffectLoadFloat(pTarget, static_cast<uint32_t>(EffectLoadS32(t, 20)));
    if (!UsableDivisor(n)) return;
    const float g = 1.0f / n;
    x *= g;
    dt *= g;
  }
  // Wrapping comes after normalising, so for kinds 10 and 12 the period is in normalised units:
  // 0.75 with period 0.5 becomes 0.25.
  if (k >= 9 && !Wrap(x, EffectLoadFloat(t, 28), &x)) return;
  float fResult;
  if (k == 2 || k == 3) {
    const float e = EffectLoadFloat(pTarget, static_cast<uint32_t>(EffectLoadS32(t, 24)));
    fResult = curve.pScaledValue(pCurve, fCurrent, x, e, dt);
  } else if (k == 11 || k == 12) {
    const float b = EffectLoadFloat(pTarget, static_cast<uint32_t>(EffectLoadS32(t, 24)));
    // The curve works on the field relative to b: a current value of 6 with b = 2 goes in as 3,
    // and a curve result of 1.5 is stored as 3.
    if (!UsableDivisor(b)) return;
    const float fRelative = fCurrent / b;
    EffectStoreFloat(pTarget, o, fRelative);
    fResult = curve.pValue(pCurve, fRelative, x, dt) * b;
  } else {
    fResult = curve.pValue(pCurve, fCurrent, x, dt);
  }
  EffectStoreFloat(pTarget, o, fResult);
}

// The values of the events in [t0, t1), the pairs walked in order up to t1.
float EventSum(const uint8_t* t, float t0, float t1) {
  const uint32_t n = EffectLoadU32(t, 28);
  float fSum = 0.0f;
  for (uint32_t i = 0; i < n; ++i) {
    const float fTime = EffectLoadFloat(t, kEffectTrackEventsAt + 8 * size_t{i});
    // Stopping here relies on ascending times. The window is half-open, so an event at 0.5 counts
    // in the step that starts at 0.5 and not in the one that ends there; adjoining steps never
    // count it twice.
    if (fTime >= t1) break;
    if (fTime >= t0) fSum += EffectLoadFloat(t, kEffectTrackEventsAt + 8 * size_t{i} + 4);
  }
  return fSum;
}

void ApplyEventKind(uint8_t* t, const S_EFFECT_TRACK_CALL& call) {
  const uint32_t k = Kind(t);
  const float x = InputFloat(*call.pContext, EffectLoadS32(t, 16));
  float fSum;
  if (k == 5 || k == 14) {
    fSum = EventSum(t, x, x + call.fDt);
  } else {
    const float fPeriod = EffectLoadFloat(t, 24);
    float t0;
    if (!Wrap(x, fPeriod, &t0)) return;
    const float t1 = t0 + call.fDt;
    fSum = EventSum(t, t0, t1);
    // A step across the period's end goes on from 0: period 2, input 3.9 and step 0.3 give the
    // windows [1.9, 2.2) and [0, 0.2).
    if (t1 > fPeriod) fSum += EventSum(t, 0.0f, t1 - fPeriod);
  }
  if (k == 14 || k == 16) {
    const float fScale = EffectLoadFloat(call.pTarget, static_cast<uint32_t>(EffectLoadS32(t, 20)));
    if (!UsableDivisor(fScale)) return;
    fSum *= fScale;
  }
  // The sum replaces the field, so a step without events stores 0 instead of keeping the previous
  // step's value.
  EffectStoreFloat(call.pTarget, static_cast<uint32_t>(Output(t)), fSum);
}

bool QueryTrue(const uint8_t*, const uint8_t*, uint32_t) { return true; }
bool QueryFalse(const uint8_t*, const uint8_t*, uint32_t) { return false; }
bool QueryCurve(const uint8_t* t, const uint8_t* pObject, uint32_t dwSize) {
  const uint8_t* pCurve = t + kEffectTrackCurveAt;
  return EffectCurveOps(pCurve).pActive(pCurve, ObjectFloat(pObject, dwSize, EffectLoadS32(t, 16)));
}
bool QueryEvents(const uint8_t* t, const uint8_t* pObject, uint32_t dwSize) {
  const uint32_t n = EffectLoadU32(t, 28);
  if (n == 0) return false;
  // Times ascend, so the last event alone tells whether one is still due; an event exactly at the
  // object's time counts.
  return EffectLoadFloat(t, kEffectTrackEventsAt + 8 * size_t{n - 1}) >=
         ObjectFloat(pObject, dwSize, EffectLoadS32(t, 16));
}
bool QueryNested(const uint8_t* t, const uint8_t* pObject, uint32_t dwSize) {
  return QueryTrack(Inner(t), pObject, dwSize);
}

void InitNothing(uint8_t*) {}
void InitCurve(uint8_t* t) { CurveInitialiseOnce(t + kEffectTrackCurveAt); }
void FinishCurve(uint8_t* t) { CurveFinishOnce(t + kEffectTrackCurveAt); }
void InitNoise(uint8_t*) { EffectInitScalarTable(); }
void InitNested(uint8_t* t) { TrackInitialiseOnce(Inner(t)); }
void FinishNested(uint8_t* t) { TrackFinishOnce(Inner(t)); }

void BindNothing(uint8_t*, uint8_t*) {}
void BindOwner(uint8_t* t, uint8_t* pOwner) {
  // The record holds the owner as one 32-bit word, so the owner must outlive the track's use of
  // it.
  const plat::Ptr32<uint8_t> slot(pOwner);
  EffectStoreU32(t, kEffectTrackOwnerAt, slot.offset());
}

constexpr S_EFFECT_TRACK_OPS kCurveRow{&ApplyCurveKind, &QueryCurve, &InitCurve, &FinishCurve, &BindNothing};
// Looped kinds answer true at any time, since a repeating track has no end to report.
constexpr S_EFFECT_TRACK_OPS kLoopedCurveRow{&ApplyCurveKind, &QueryTrue, &InitCurve, &FinishCurve, &BindNothing};
constexpr S_EFFECT_TRACK_OPS kEventRow{&ApplyEventKind, &QueryEvents, &InitNothing, &InitNothing, &BindNothing};
constexpr S_EFFECT_TRACK_OPS kLoopedEventRow{&ApplyEventKind, &QueryTrue, &InitNothing, &InitNothing, &BindNothing};
constexpr S_EFFECT_TRACK_OPS kExpressionRow{&ApplyExpressionKind, &QueryTrue, &InitNoise, &InitNothing, &BindNothing};
constexpr S_EFFECT_TRACK_OPS kWrapperRow{&ApplyWrapperKind, &QueryNested, &InitNested, &FinishNested, &BindNothing};
constexpr S_EFFECT_TRACK_OPS kAlphaRow{&ApplyAlphaByte, &QueryFalse, &InitNothing, &InitNothing, &BindOwner};

// The end of a field of nBytes at a signed offset; no extent for a negative offset.
inline uint64_t FieldEnd(int32_t nOffset, uint64_t nBytes) {
  return nOffset < 0 ? kTrackNoExtent : static_cast<uint64_t>(nOffset) + nBytes;
}

}  // namespace track_impl

// Indexed by kind. The switches and kind lists further down repeat this grouping, so a kind given
// another row must be changed there too.
const S_EFFECT_TRACK_OPS EffectParameterTrackTable[kEffectTrackKindCount] = {
    track_impl::kCurveRow,       track_impl::kCurveRow,       track_impl::kCurveRow,       track_impl::kCurveRow,
    track_impl::kExpressionRow,  track_impl::kEventRow,       track_impl::kExpressionRow,  track_impl::kWrapperRow,
    track_impl::kWrapperRow,     track_impl::kLoopedCurveRow, track_impl::kLoopedCurveRow, track_impl::kLoopedCurveRow,
    track_impl::kLoopedCurveRow, track_impl::kWrapperRow,     track_impl::kEventRow,       track_impl::kLoopedEventRow,
    track_impl::kLoopedEventRow, track_impl::kExpressionRow,  track_impl::kExpressionRow,  track_impl::kExpressionRow,
    track_impl::kExpressionRow,  track_impl::kWrapperRow,     track_impl::kWrapperRow,     track_impl::kWrapperRow,
    track_impl::kWrapperRow,     track_impl::kWrapperRow,     track_impl::kExpressionRow,  track_impl::kAlphaRow,
    track_impl::kWrapperRow,
};

void TrackInitialiseOnce(uint8_t* pTrack) {
  if (EffectLoadU32(pTrack, kEffectTrackFlagAt) != 0) return;
  EffectStoreU32(pTrack, kEffectTrackFlagAt, 1);
  const uint32_t k = track_detail::Kind(pTrack);
  if (k < kEffectTrackKindCount) EffectParameterTrackTable[k].pInitialise(pTrack);
}

// Only a flag of 1 is acted on, so a second call, or one without initialising, does nothing.
// Clearing the flag lets the track be initialised again.
void TrackFinishOnce(uint8_t* pTrack) {
  if (EffectLoadU32(pTrack, kEffectTrackFlagAt) != 1) return;
  const uint32_t k = track_detail::Kind(pTrack);
  if (k < kEffectTrackKindCount) EffectParameterTrackTable[k].pFinish(pTrack);
  EffectStoreU32(pTrack, kEffectTrackFlagAt, 0);
}

bool QueryTrack(const uint8_t* pTrack, const uint8_t* pObject, uint32_t dwObjectSize) {
  const uint32_t k = track_detail::Kind(pTrack);
  return k < kEffectTrackKindCount && EffectParameterTrackTable[k].pQuery(pTrack, pObject, dwObjectSize);
}

void BindTrack(uint8_t* pTrack, uint8_t* pOwner) {
  const uint32_t k = track_detail::Kind(pTrack);
  if (k < kEffectTrackKindCount) EffectParameterTrackTable[k].pBind(pTrack, pOwner);
}

uint64_t EffectTrackTargetExtent(const uint8_t* t) {
  const uint32_t k = track_detail::Kind(t);
  const int32_t o = track_detail::Output(t);
  // Covers a float at the nested track's output as well as everything the nested track itself
  // needs.
  auto innerFloat = [t]() {
    const uint8_t* pInner = track_detail::Inner(t);
    return std::max(EffectTrackTargetExtent(pInner), track_impl::FieldEnd(track_detail::Output(pInner), 4));
  };
  switch (k) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 9:
    case 10:
    case 11:
    case 12: {
      // The furthest field decides: kind 1 with its output at 32 and its divisor at 40 needs
      // max(36, 44) = 44 bytes.
      uint64_t n = track_impl::FieldEnd(o, 4);
      if (track_impl::IsNormalised(k)) n = std::max(n, track_impl::FieldEnd(EffectLoadS32(t, 20), 4));
      if (k == 2 || k == 3 || k == 11 || k == 12) n = std::max(n, track_impl::FieldEnd(EffectLoadS32(t, 24), 4));
      return n;
    }
    case 14:
    case 16:
      return std::max(track_impl::FieldEnd(o, 4), track_impl::FieldEnd(EffectLoadS32(t, 20), 4));
    case 4:
    case 5:
    case 6:
    case 15:
    // Kinds 24, 25 and 28 nest a track as well, but only their own field counts towards this
    // target; the write functions below do not follow the nested track either.
    case 24:
    case 25:
    case 28:
      return track_impl::FieldEnd(o, 4);
    case 17:
    case 18:
    case 26:
      return track_impl::FieldEnd(o, 16);
    case 19:
    case 20:
      return track_impl::FieldEnd(o, 64);
    case 7:
    case 8:
      return std::max(track_impl::FieldEnd(o, 1), innerFloat());
    case 13:
      return innerFloat();
    case 21:
    case 22:
    case 23:
      return std::max(track_impl::FieldEnd(o, 64), innerFloat());
    case 27:
      return track_impl::FieldEnd(o, 1);
    default:
      return track_impl::kTrackNoExtent;
  }
}

// A lower bound on the first byte written, which may lie before the real one: kind 21 with output
// 64 answers 64 at most, though its own write starts at 112. A negative output counts as 0, the
// most cautious answer.
uint32_t EffectTrackWritesFrom(const uint8_t* t) {
  const int32_t o = track_detail::Output(t);
  const uint32_t dwOwn = o < 0 ? 0 : static_cast<uint32_t>(o);
  switch (track_detail::Kind(t)) {
    case 13:
      return EffectTrackWritesFrom(track_detail::Inner(t));
    case 7:
    case 8:
    case 21:
    case 22:
    case 23:
      return std::min(dwOwn, EffectTrackWritesFrom(track_detail::Inner(t)));
    default:
      return dwOwn;
  }
}

// Gives the half-open range this track writes itself, without its nested track's writes. Kind 13
// is measured at its nested track's output, and false means there is no range to report.
bool EffectTrackOwnWrite(const uint8_t* t, uint64_t* pnBegin, uint64_t* pnEnd) {
  const uint32_t k = track_detail::Kind(t);
  int32_t o = track_detail::Output(t);
  uint64_t nSkip = 0;
  uint64_t nBytes = 4;
  switch (k) {
    case 7:
    case 8:
    case 27:
      nBytes = 1;
      break;
    case 13:
      o = track_detail::Output(track_detail::Inner(t));
      break;
    case 17:
    case 18:
    case 26:
      nBytes = 16;
      break;
    case 19:
    case 20:
      nBytes = 64;
      break;
    case 21:
    case 22:
    case 23:
      nSkip = 48;  // row 3 of the matrix at o
      nBytes = 16;
      break;
    case 24:
    case 25:
    case 28:
      return false;
    default:
      if (k >= kEffectTrackKindCount) return false;
      break;
  }
  if (o < 0) return false;
  *pnBegin = static_cast<uint64_t>(o) + nSkip;
  *pnEnd = *pnBegin + nBytes;
  return true;
}

// Goes from wrapper to nested track for the kinds whose nested track shares the target. A track
// without a write of its own takes no slot, and spans may overlap.
uint32_t EffectTrackWriteSpans(const uint8_t* pTrack, S_EFFECT_TRACK_SPAN (&aSpans)[kEffectTrackMaxWriteSpans]) {
  uint32_t n = 0;
  const uint8_t* t = pTrack;
  while (n < kEffectTrackMaxWriteSpans) {
    uint64_t nBegin = 0, nEnd = 0;
    if (EffectTrackOwnWrite(t, &nBegin, &nEnd)) aSpans[n++] = {nBegin, nEnd};
    const uint32_t k = track_detail::Kind(t);
    if (k != 7 && k != 8 && k != 13 && (k < 21 || k > 23)) break;
    t = track_detail::Inner(t);
  }
  return n;
}

// Offsets count from the outermost record, because nested records lie inside it. A wrapper adds
// one word and the innermost track at most two, so the array must hold kEffectElementMaxDepth + 1
// words.
uint32_t EffectTrackRunWords(const uint8_t* pTrack, uint32_t (&adwAt)[kEffectTrackMaxRunWords]) {
  uint32_t n = 0;
  uint32_t dwAt = 0;
  for (uint32_t dwDepth = 0; dwDepth < kEffectElementMaxDepth; ++dwDepth) {
    const uint8_t* t = pTrack + dwAt;
    const uint32_t k = track_detail::Kind(t);
    adwAt[n++] = dwAt + static_cast<uint32_t>(kEffectTrackFlagAt);
    if (k <= 3 || (k >= 9 && k <= 12)) adwAt[n++] = dwAt + static_cast<uint32_t>(kEffectTrackCurveAt + kEffectCurveFlagAt);
    if (k == 27) adwAt[n++] = dwAt + static_cast<uint32_t>(kEffectTrackOwnerAt);
    // Unlike the span walk, this one also enters kinds 24, 25 and 28: their nested record has
    // run-time words whatever target it applies to.
    const bool bWrapper = k == 7 || k == 8 || k == 13 || (k >= 21 && k <= 25) || k == 28;
    if (!bWrapper) break;
    dwAt += static_cast<uint32_t>(kEffectTrackInnerAt);
  }
  return n;
}

}  // namespace zeb2
