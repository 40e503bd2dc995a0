// The particle-system image: the load check.
#include <algorithm>
#include <utility>
#include <vector>

#include "engine/effect/element/effect_element.h"
#include "engine/effect/element/effect_element_validator.h"
#include "engine/effect/element/effect_track.h"
#include "engine/effect/emit/effect_emit_validator.h"
#include "engine/effect/emit/effect_spawn_link.h"
#include "engine/effect/link/effect_link_frame.h"
#include "engine/effect/motion/effect_motion_validator.h"
#include "engine/effect/motion/effect_volume_trigger.h"
#include "engine/effect/particles/effect_particle.h"
#include "engine/effect/unit/effect_group.h"
#include "engine/effect/unit/effect_unit_validator.h"
#include "engine/effect/vector/effect_vector_source.h"
#include "engine/system/debug_print.h"

namespace zeb2 {
namespace effect_particle_validator_detail {

bool Refuse(const char* pWhy) {
  DebugPrintf("ValidateEffectParticleImage: %s\n", pWhy);
  return false;
}

// The fixed part of each list's records: two records may not share these bytes.
constexpr uint32_t kFixedBytes[4] = {kEffectEmitterRecordSize, kEffectSpawnLinkSize, kEffectUnitParticleHeadSize, 32};

// Adds r minus the sorted, disjoint ranges own to pReads.
void AddReadsBut(const S_EFFECT_BYTE_RANGE& r, const EffectByteRanges& own, EffectByteRanges* pReads) {
  const uint8_t* p = r.pBegin;
  for (const S_EFFECT_BYTE_RANGE& w : own) {
    if (w.pEnd <= p || w.pBegin >= r.pEnd) continue;
    if (w.pBegin > p) pReads->push_back({p, w.pBegin});
    p = std::max(p, w.pEnd);
  }
  if (p < r.pEnd) pReads->push_back({p, r.pEnd});
}

// The motion records of a unit (its integrator tree and volume trigger; a group's
// children's too): what the engine writes in them at run time (each record's table
// word; a trigger's link frame, test matrix and shape table word) and what it relies on
// (the rest of each record). The records' own writes are cut out of their reads, since
// nested records lie inside the records that hold them.
void AddMotionRanges(const uint8_t* pUnit, const S_EFFECT_ELEMENT_DATA& data, EffectByteRanges* pWrites,
                     EffectByteRanges* pReads) {
  const bool bGroup = EffectUnitKind(pUnit) == kEffectUnitGroupKind;
  const size_t nIntegratorAt = bGroup ? kEffectGroupIntegratorAt : kEffectUnitIntegratorAt;
  const size_t nTriggerAt = bGroup ? kEffectGroupTriggerAt : kEffectUnitTriggerAt;
  std::vector<const uint8_t*> records;
  S_EFFECT_MOTION_CHECK check{&data, nullptr, EffectLoadU32(EffectUnitTemplate(pUnit), 0)};
  check.pRecords = &records;
  EffectByteRanges own, reads;
  if (const int32_t n = EffectLoadS32(pUnit, nIntegratorAt); n != 0) ValidateEffectIntegrator(pUnit + nIntegratorAt + n, check);
  for (const uint8_t* r : records) {
    own.push_back({r + kEffectElementTableAt, r + kEffectElementTableAt + 4});
    reads.push_back({r, r + EffectLoadU32(r, 0)});
  }
  if (const int32_t n = EffectLoadS32(pUnit, nTriggerAt); n != 0) {
    const uint8_t* t = pUnit + nTriggerAt + n;
    const uint8_t* pShapeTable = t + kEffectVolumeTriggerShapeAt + kEffectElementTableAt;
    own.push_back({t + kEffectVolumeTriggerLinkAt, t + kEffectVolumeTriggerLinkAt + kEffectLinkFrameSize});
    own.push_back({t + kEffectVolumeTriggerTestAt, t + kEffectVolumeTriggerShapeAt});
    own.push_back({pShapeTable, pShapeTable + 4});
    reads.push_back({t, t + EffectLoadU32(t, 0)});
  }
  std::sort(own.begin(), own.end(),
            [](const S_EFFECT_BYTE_RANGE& a, const S_EFFECT_BYTE_RANGE& b) { return a.pBegin < b.pBegin; });
  for (const S_EFFECT_BYTE_RANGE& r : reads) AddReadsBut(r, own, pReads);
  pWrites->insert(pWrites->end(), own.begin(), own.end());
  if (bGroup) {
    const uint32_t dwChildren = EffectGroupCount(pUnit, kEffectGroupChildCountAt);
    for (uint32_t i = 0; i < dwChildren; ++i)
      AddMotionRanges(EffectGroupElement(pUnit, kEffectGroupChildTableAt, i), data, pWrites, pReads);
  }
}

// The fields of a vector source's kind that its reset restores from their initial
// copies (kind modulo 10), as [begin, end) pairs; a pair of zeros ends the list.
constexpr uint32_t kVectorResetFields[10][4] = {
    {0, 0, 0, 0}, {32, 48, 0, 0}, {32, 48, 64, 72}, {32, 64, 96, 104}, {32, 64, 96, 104},
    {32, 80, 128, 136}, {32, 64, 96, 104}, {32, 44, 0, 0}, {32, 44, 0, 0}, {32, 64, 96, 112},
};

// A vector source of the image's list, with a group's children: what the engine writes
// in each record at run time (the reset mark at 8, the elapsed time at 16, the fields
// the reset restores and the tracks write, each track's flag, a group's link frame) and
// what it relies on (the rest of each record, the track tables and tracks, the
// envelope). A record's own writes are cut out of its reads. Checked data: the depth
// and reach are bounded.
void AddVectorSourceRanges(const uint8_t* s, EffectByteRanges* pWrites, EffectByteRanges* pReads) {
  const uint32_t dwSize = EffectLoadU32(s, 0);
  const uint32_t dwKind = EffectLoadU32(s, kEffectElementKindAt) % 10;
  EffectByteRanges own{{s + 8, s + 12}, {s + 16, s + 20}};
  for (uint32_t i = 0; i < 4 && kVectorResetFields[dwKind][i + 1] != 0; i += 2)
    own.push_back({s + kVectorResetFields[dwKind][i], s + kVectorResetFields[dwKind][i + 1]});
  if (const uint32_t dwTracks = EffectLoadU32(s, kEffectVectorSourceTrackCountAt); dwTracks > 0) {
    const uint8_t* pTable = s + 24 + EffectLoadS32(s, 24);
    pReads->push_back({pTable, pTable + 4 * size_t{dwTracks}});
    for (uint32_t i = 0; i < dwTracks; ++i) {
      const uint8_t* t = pTable + 4 * size_t{i} + EffectLoadS32(pTable, 4 * size_t{i});
      own.push_back({s + EffectTrackWritesFrom(t), s + std::min<uint64_t>(EffectTrackTargetExtent(t), dwSize)});
      pReads->push_back({t, t + kEffectTrackFlagAt});
      pWrites->push_back({t + kEffectTrackFlagAt, t + kEffectTrackHeadSize});
      pReads->push_back({t + kEffectTrackHeadSize, t + EffectLoadU32(t, 0)});
    }
  }
  if (const int32_t n = EffectLoadS32(s, kEffectVectorSourceEnvelopeAt); n != 0) {
    const uint8_t* pEnvelope = s + kEffectVectorSourceEnvelopeAt + n;
    pReads->push_back({pEnvelope, pEnvelope + EffectLoadU32(pEnvelope, 0)});
  }
  // The union of the record's own writes, sorted.
  std::sort(own.begin(), own.end(),
            [](const S_EFFECT_BYTE_RANGE& a, const S_EFFECT_BYTE_RANGE& b) { return a.pBegin < b.pBegin; });
  EffectByteRanges merged;
  for (const S_EFFECT_BYTE_RANGE& w : own) {
    if (w.pBegin >= w.pEnd) continue;
    if (!merged.empty() && w.pBegin <= merged.back().pEnd)
      merged.back().pEnd = std::max(merged.back().pEnd, w.pEnd);
    else
      merged.push_back(w);
  }
  AddReadsBut({s, s + dwSize}, merged, pReads);
  pWrites->insert(pWrites->end(), merged.begin(), merged.end());
  if (dwKind != 0) return;
  if (const int32_t n = EffectLoadS32(s, kEffectVectorGroupLinkAt); n != 0) {
    const uint8_t* pLink = s + kEffectVectorGroupLinkAt + n;
    pWrites->push_back({pLink, pLink + kEffectLinkFrameSize});
  }
  const uint32_t dwChildren = EffectLoadU32(s, kEffectVectorGroupCountAt);
  for (uint32_t i = 0; i < dwChildren; ++i) {
    const size_t nAt = kEffectVectorGroupChildrenAt + 4 * size_t{i};
    AddVectorSourceRanges(s + nAt + EffectLoadS32(s, nAt), pWrites, pReads);
  }
}

}  // namespace effect_particle_validator_detail

namespace pv = effect_particle_validator_detail;

bool ValidateEffectParticleImage(const uint8_t* pImage, size_t nSize) {
  if (nSize < sizeof(S_PARTICLE_SYSTEM) || nSize % 4 != 0 || (reinterpret_cast<uintptr_t>(pImage) & 3u) != 0)
    return pv::Refuse("an image smaller than its head");
  if (EffectLoadU32(pImage, 0) != nSize) return pv::Refuse("a size word unlike the payload");
  if (EffectLoadU32(pImage, offsetof(S_PARTICLE_SYSTEM, dwPrewarmCount)) > kEffectMaxPrewarmSteps)
    return pv::Refuse("too many prewarm steps");
  const S_EFFECT_ELEMENT_DATA data{pImage, pImage + nSize};
  std::vector<const uint8_t*> lists[4];
  std::vector<std::pair<const uint8_t*, const uint8_t*>> extents;
  for (uint32_t k = 0; k < 4; ++k) {
    const uint32_t dwCount = EffectImageCount(pImage, k);
    if (dwCount > nSize / 4) return pv::Refuse("a count the image cannot hold");
    if (dwCount == 0) continue;
    const size_t nField = offsetof(S_PARTICLE_SYSTEM, anTable) + 4 * size_t{k};
    const int64_t nTable = static_cast<int64_t>(nField) + EffectLoadS32(pImage, nField);
    if (nTable < static_cast<int64_t>(sizeof(S_PARTICLE_SYSTEM)) || nTable % 4 != 0 ||
        static_cast<uint64_t>(nTable) + 4 * uint64_t{dwCount} > nSize)
      return pv::Refuse("an offset table outside the image");
    for (uint32_t i = 0; i < dwCount; ++i) {
      const int64_t nEntry = nTable + 4 * int64_t{i};
      const int64_t nAt = nEntry + EffectLoadS32(pImage, static_cast<size_t>(nEntry));
      if (nAt < static_cast<int64_t>(sizeof(S_PARTICLE_SYSTEM)) || nAt % 4 != 0 ||
          static_cast<uint64_t>(nAt) + pv::kFixedBytes[k] > nSize)
        return pv::Refuse("an element outside the image");
      lists[k].push_back(pImage + nAt);
      extents.emplace_back(pImage + nAt, pImage + nAt + pv::kFixedBytes[k]);
    }
  }
  // Elements write their run-time words in place: no two may share their fixed bytes.
  std::sort(extents.begin(), extents.end());
  for (size_t i = 1; i < extents.size(); ++i)
    if (extents[i].first < extents[i - 1].second) return pv::Refuse("two elements overlap");

  for (const uint8_t* pUnit : lists[kEffectListUnits]) {
    if (!ValidateEffectUnit(pUnit, data)) return pv::Refuse("a bad unit");
    const int64_t nImage = (pUnit - pImage) + kEffectUnitImageAt + int64_t{EffectLoadS32(pUnit, kEffectUnitImageAt)};
    if (nImage != 0) return pv::Refuse("a unit naming another image");
  }
  for (const uint8_t* pLink : lists[kEffectListSpawnLinks])
    if (!ValidateEffectSpawnLink(pLink, data, lists[kEffectListUnits])) return pv::Refuse("a bad spawn link");
  for (const uint8_t* pEmitter : lists[kEffectListEmitters])
    if (!ValidateEffectEmitter(pEmitter, data, lists[kEffectListSpawnLinks])) return pv::Refuse("a bad emitter");
  for (const uint8_t* pSource : lists[kEffectListVectorSources])
    if (!ValidateEffectVectorSource(pSource, data, pImage)) return pv::Refuse("a bad vector source");
  // What units (their motion records included), spawn links, emitters and vector
  // sources write at run time stays apart from what the others rely on.
  EffectByteRanges writes, reads;
  for (const uint8_t* p : lists[kEffectListUnits]) EffectUnitRunRanges(p, data, &writes, &reads);
  for (const uint8_t* p : lists[kEffectListSpawnLinks]) EffectSpawnLinkRunRanges(p, data, &writes, &reads);
  for (const uint8_t* p : lists[kEffectListEmitters]) EffectEmitterRunRanges(p, data, &writes, &reads);
  for (const uint8_t* p : lists[kEffectListUnits]) pv::AddMotionRanges(p, data, &writes, &reads);
  for (const uint8_t* p : lists[kEffectListVectorSources]) pv::AddVectorSourceRanges(p, &writes, &reads);
  if (!EffectRunRangesApart(std::move(writes), std::move(reads))) return pv::Refuse("run-time writes overlap records");
  return true;
}

}  // namespace zeb2
