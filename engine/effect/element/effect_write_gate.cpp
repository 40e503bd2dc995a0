/*
 * Turns the lists of read, owned and value ranges into a map of two-bit classes and answers
 * run-time queries against it. EffectRunRangesApart has to succeed before EffectBuildImageClasses
 * is used, because painting lets a later range overwrite an earlier one without noticing. At run
 * time the gate functions compare a span's bytes with the one class they require and count what
 * they turn down. The last function uses the same map to compare an image copy with its loaded
 * form.
 */
#include "engine/effect/element/effect_write_gate.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "engine/system/debug_print.h"

namespace zeb2 {
namespace effect_write_gate_detail {

// Begin comes first because the neighbour test in EffectRunRangesApart needs ranges in address
// order; the other fields bring identical entries together.
bool Before(const S_EFFECT_BYTE_RANGE& a, const S_EFFECT_BYTE_RANGE& b) {
  return std::tie(a.pBegin, a.pEnd, a.pRecord, a.dwRole) < std::tie(b.pBegin, b.pEnd, b.pRecord, b.dwRole);
}
bool Same(const S_EFFECT_BYTE_RANGE& a, const S_EFFECT_BYTE_RANGE& b) {
  return a.pBegin == b.pBegin && a.pEnd == b.pEnd && a.pRecord == b.pRecord && a.dwRole == b.dwRole;
}

// The written ranges (owned with class 2, values with class 3), sorted, each once, the
// empty ones left out.
struct SWrite {
  S_EFFECT_BYTE_RANGE range;
  uint32_t dwClass;
};
std::vector<SWrite> Writes(const S_EFFECT_RUN_RANGES& ranges) {
  std::vector<SWrite> writes;
  writes.reserve(ranges.owned.size() + ranges.values.size());
  for (const S_EFFECT_BYTE_RANGE& r : ranges.owned)
    if (r.pBegin < r.pEnd) writes.push_back({r, kEffectImageByteOwned});
  for (const S_EFFECT_BYTE_RANGE& r : ranges.values)
    if (r.pBegin < r.pEnd) writes.push_back({r, kEffectImageByteValue});
  // The class breaks ties, so a range listed both as owned and as value stays in twice, and
  // EffectRunRangesApart then sees an overlap.
  std::sort(writes.begin(), writes.end(), [](const SWrite& a, const SWrite& b) {
    return Before(a.range, b.range) || (Same(a.range, b.range) && a.dwClass < b.dwClass);
  });
  // std::unique drops only adjacent duplicates, so it depends on the sort above.
  writes.erase(std::unique(writes.begin(), writes.end(),
                           [](const SWrite& a, const SWrite& b) { return Same(a.range, b.range) && a.dwClass == b.dwClass; }),
               writes.end());
  return writes;
}

void Paint(uint8_t* pClasses, size_t nFrom, size_t nTo, uint32_t dwClass) {
  for (size_t i = nFrom; i < nTo; ++i) {
    // Clears the byte's two bits before setting them, so the latest paint wins. Byte 5 sits in
    // element 1 at shift 2, under mask 0x0C.
    const uint32_t s = 2 * (i & 3);
    pClasses[i >> 2] = static_cast<uint8_t>((pClasses[i >> 2] & ~(3u << s)) | (dwClass << s));
  }
}

// Whether the nBytes from p lie inside the gate's image, every byte of class c.
bool AllOfClass(const S_EFFECT_WRITE_GATE* pGate, const uint8_t* p, uint64_t nBytes, uint32_t dwClass) {
  if (pGate == nullptr || pGate->pImage == nullptr || pGate->pClasses == nullptr || nBytes == 0) return false;
  // Compared as integers, since p may point outside the image, where ordering raw pointers is not
  // well defined.
  const auto a = reinterpret_cast<uintptr_t>(p);
  const auto uImage = reinterpret_cast<uintptr_t>(pGate->pImage);
  // Subtracting instead of adding keeps the test from wrapping. In a 100-byte image, 4 bytes at
  // offset 96 fit and 5 do not.
  if (a < uImage || a - uImage > pGate->dwSize || nBytes > pGate->dwSize - (a - uImage)) return false;
  const size_t nAt = a - uImage;
  for (size_t i = nAt; i < nAt + nBytes; ++i)
    if (EffectImageByteClass(pGate->pClasses, i) != dwClass) return false;
  return true;
}

bool Refused(const S_EFFECT_WRITE_GATE* pGate) {
  // fetch_add returns the earlier count, so one thread alone sees 0 and prints. Relaxed order is
  // enough, as the counter guards no other data. A null gate is refused without a count or a
  // message.
  if (pGate != nullptr && pGate->dwRefused.fetch_add(1, std::memory_order_relaxed) == 0)
    DebugPrintf("effect image: a track's write outside the values its load check allows was dropped\n");
  // The constant false lets callers write the check and its refusal as one || expression.
  return false;
}

}  // namespace effect_write_gate_detail

namespace wg = effect_write_gate_detail;

EffectByteRanges EffectByteRangesUnion(EffectByteRanges ranges) {
  std::sort(ranges.begin(), ranges.end(),
            [](const S_EFFECT_BYTE_RANGE& a, const S_EFFECT_BYTE_RANGE& b) { return a.pBegin < b.pBegin; });
  EffectByteRanges merged;
  // Ranges that touch are joined too: [0, 4) and [4, 8) become [0, 8). The larger end is kept
  // because a later range may lie wholly inside the merged one, as [2, 4) does in [0, 10).
  for (const S_EFFECT_BYTE_RANGE& r : ranges) {
    if (r.pBegin >= r.pEnd) continue;
    if (!merged.empty() && r.pBegin <= merged.back().pEnd)
      merged.back().pEnd = std::max(merged.back().pEnd, r.pEnd);
    else
      merged.push_back({r.pBegin, r.pEnd});
  }
  return merged;
}

void EffectReadAllBut(S_EFFECT_RUN_RANGES* pRanges, const uint8_t* pBegin, const uint8_t* pEnd,
                      const EffectByteRanges& cut) {
  const uint8_t* p = pBegin;
  // The first cut range that ends past the start.
  auto it = std::upper_bound(cut.begin(), cut.end(), p,
                             [](const uint8_t* q, const S_EFFECT_BYTE_RANGE& w) { return q < w.pEnd; });
  // For bytes 0 to 20 with cuts [4, 8) and [16, 24), this lists [0, 4) and [8, 16); p then stands
  // at 24, so no tail follows.
  for (; it != cut.end() && it->pBegin < pEnd; ++it) {
    if (it->pBegin > p) pRanges->Read(p, static_cast<size_t>(it->pBegin - p));
    p = std::max(p, it->pEnd);
  }
  if (p < pEnd) pRanges->Read(p, static_cast<size_t>(pEnd - p));
}

bool EffectRunRangesApart(const S_EFFECT_RUN_RANGES& ranges) {
  const std::vector<wg::SWrite> writes = wg::Writes(ranges);
  // Comparing neighbours is enough: in begin order, if no range starts before its predecessor's
  // end, no two overlap. It also leaves the ends ascending, which the binary search below needs.
  for (size_t i = 1; i < writes.size(); ++i)
    if (writes[i].range.pBegin < writes[i - 1].range.pEnd) return false;
  for (const S_EFFECT_BYTE_RANGE& r : ranges.reads) {
    if (r.pBegin >= r.pEnd) continue;
    // The first written range that ends past the read's start.
    auto it = std::upper_bound(writes.begin(), writes.end(), r.pBegin,
                               [](const uint8_t* p, const wg::SWrite& w) { return p < w.range.pEnd; });
    // Only this one range needs testing, since later ones start further on. Ranges that merely
    // touch are apart.
    if (it != writes.end() && it->range.pBegin < r.pEnd) return false;
  }
  return true;
}

bool EffectBuildImageClasses(const S_EFFECT_RUN_RANGES& ranges, const uint8_t* pImage, size_t nSize, uint8_t* pClasses) {
  // Class 0 is free, so bytes that no range claims need no painting.
  std::memset(pClasses, 0, EffectImageClassBytes(nSize));
  auto inside = [&](const S_EFFECT_BYTE_RANGE& r) { return r.pBegin >= pImage && r.pEnd <= pImage + nSize; };
  // Reads may overlap one another: painted as their union, each byte once.
  for (const S_EFFECT_BYTE_RANGE& r : ranges.reads)
    if (r.pBegin < r.pEnd && !inside(r)) return false;
  for (const S_EFFECT_BYTE_RANGE& r : EffectByteRangesUnion(ranges.reads))
    wg::Paint(pClasses, static_cast<size_t>(r.pBegin - pImage), static_cast<size_t>(r.pEnd - pImage),
              kEffectImageByteChecked);
  for (const wg::SWrite& w : wg::Writes(ranges)) {
    // Tested before the subtraction below, which would give a huge index for a range that starts
    // before the image. A false return can leave the map partly painted, so it must not be used
    // then.
    if (!inside(w.range)) return false;
    wg::Paint(pClasses, static_cast<size_t>(w.range.pBegin - pImage), static_cast<size_t>(w.range.pEnd - pImage),
              w.dwClass);
  }
  return true;
}

// One byte of another class refuses the whole span, and so does a length of 0.
bool EffectImageWriteAllowed(const S_EFFECT_WRITE_GATE* pGate, const uint8_t* p, uint64_t nBytes) {
  return wg::AllOfClass(pGate, p, nBytes, kEffectImageByteValue) || wg::Refused(pGate);
}

// Owned and value bytes fail here, since both may change while the effect runs.
bool EffectImageFieldChecked(const S_EFFECT_WRITE_GATE* pGate, const uint8_t* p, uint64_t nBytes) {
  return wg::AllOfClass(pGate, p, nBytes, kEffectImageByteChecked) || wg::Refused(pGate);
}

size_t EffectImageFirstKeptByteChanged(const uint8_t* pImage, const uint8_t* pLoaded, const uint8_t* pClasses,
                                       size_t nSize) {
  for (size_t i = 0; i < nSize; ++i) {
    const uint32_t c = EffectImageByteClass(pClasses, i);
    // Free bytes count as kept, so a stray change to an unclaimed byte is reported as well. Offset
    // 0 is a real result; only nSize means no difference.
    if (c != kEffectImageByteOwned && c != kEffectImageByteValue && pImage[i] != pLoaded[i]) return i;
  }
  return nSize;
}

}  // namespace zeb2
