// The particle-system image: the load check.
#include <algorithm>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/effect/data/effect_load_refusal.h"
#include "engine/effect/element/effect_check_memo.h"
#include "engine/effect/element/effect_element.h"
#include "engine/effect/element/effect_element_validator.h"
#include "engine/effect/element/effect_track.h"
#include "engine/effect/element/effect_write_gate.h"
#include "engine/effect/emit/effect_emit_validator.h"
#include "engine/effect/emit/effect_emitter.h"
#include "engine/effect/emit/effect_spawn_link.h"
#include "engine/effect/link/effect_link_frame.h"
#include "engine/effect/motion/effect_motion_validator.h"
#include "engine/effect/motion/effect_volume_trigger.h"
#include "engine/effect/particles/effect_image_work.h"
#include "engine/effect/particles/effect_particle.h"
#include "engine/effect/unit/effect_group.h"
#include "engine/effect/unit/effect_unit_validator.h"
#include "engine/effect/vector/effect_vector_source.h"
#include "engine/system/debug_print.h"

namespace zeb2 {
namespace effect_particle_validator_detail {

bool Refuse(const char* pWhy, const uint8_t* pRecord = nullptr) {
  DebugPrintf("ValidateEffectParticleImage: %s\n", pWhy);
  EffectNoteLoadRefusal("ValidateEffectParticleImage", pWhy, pRecord);
  return false;
}

// The fixed part of each list's records: two records may not share these bytes.
constexpr uint32_t kFixedBytes[4] = {kEffectEmitterRecordSize, kEffectSpawnLinkSize, kEffectUnitParticleHeadSize, 32};

// The motion records of a unit (its integrator tree and volume trigger; a group's
// children's too): what the engine writes in them at run time (each record's table
// word; a trigger's link frame, test matrix and shape table word) and what it relies on
// (the rest of each record); and the vector sources their inputs name. The records' own
// writes are cut out of their reads, since nested records lie inside the records that
// hold them. Units that share their integrator and trigger list them once.
void AddMotionRanges(const uint8_t* pUnit, const S_EFFECT_ELEMENT_DATA& data, S_EFFECT_RUN_RANGES* pRanges) {
  if (!pRanges->FirstVisit(pUnit, kEffectRangesOfMotionUnit)) return;
  const bool bGroup = EffectUnitKind(pUnit) == kEffectUnitGroupKind;
  const size_t nIntegratorAt = bGroup ? kEffectGroupIntegratorAt : kEffectUnitIntegratorAt;
  const size_t nTriggerAt = bGroup ? kEffectGroupTriggerAt : kEffectUnitTriggerAt;
  const int32_t nIntegrator = EffectLoadS32(pUnit, nIntegratorAt);
  const int32_t nTrigger = EffectLoadS32(pUnit, nTriggerAt);
  const uint8_t* pIntegrator = nIntegrator ? pUnit + nIntegratorAt + nIntegrator : nullptr;
  const uint8_t* pTrigger = nTrigger ? pUnit + nTriggerAt + nTrigger : nullptr;
  if ((pIntegrator || pTrigger) && pRanges->FirstVisit(pIntegrator, kEffectRangesOfMotion, pTrigger)) {
    std::vector<const uint8_t*> records, sources;
    // Walked again as the unit's check walked it (with the image its sources' groups name).
    const int32_t nImage = EffectLoadS32(pUnit, kEffectUnitImageAt);
    S_EFFECT_MOTION_CHECK check{&data, nImage ? pUnit + kEffectUnitImageAt + nImage : nullptr,
                                EffectLoadU32(EffectUnitTemplate(pUnit), 0)};
    check.pRecords = &records;
    check.pSources = &sources;
    EffectByteRanges own, reads;
    if (pIntegrator) ValidateEffectIntegrator(pIntegrator, check);
    // A record the tree reaches again is the same record.
    std::sort(records.begin(), records.end());
    records.erase(std::unique(records.begin(), records.end()), records.end());
    for (const uint8_t* r : records) {
      own.push_back({r + kEffectElementTableAt, r + kEffectElementTableAt + 4, r, kEffectWriteMotionTable});
      reads.push_back({r, r + EffectLoadU32(r, 0)});
    }
    if (pTrigger) {
      const uint8_t* t = pTrigger;
      const uint8_t* pShape = t + kEffectVolumeTriggerShapeAt;
      own.push_back({t + kEffectVolumeTriggerLinkAt, t + kEffectVolumeTriggerLinkAt + kEffectLinkFrameSize, t,
                     kEffectWriteTriggerFrame});
      own.push_back({t + kEffectVolumeTriggerTestAt, t + kEffectVolumeTriggerShapeAt, t, kEffectWriteTriggerTest});
      own.push_back(
          {pShape + kEffectElementTableAt, pShape + kEffectElementTableAt + 4, pShape, kEffectWriteShapeTable});
      reads.push_back({t, t + EffectLoadU32(t, 0)});
    }
    // The reads less the union of the owned ranges.
    const EffectByteRanges cut = EffectByteRangesUnion(own);
    for (const S_EFFECT_BYTE_RANGE& r : reads) EffectReadAllBut(pRanges, r.pBegin, r.pEnd, cut);
    pRanges->owned.insert(pRanges->owned.end(), own.begin(), own.end());
    for (const uint8_t* pSource : sources) EffectVectorSourceRunRanges(pSource, data, pRanges);
  }
  if (bGroup) {
    const uint32_t dwChildren = EffectGroupCount(pUnit, kEffectGroupChildCountAt);
    for (uint32_t i = 0; i < dwChildren; ++i)
      AddMotionRanges(EffectGroupElement(pUnit, kEffectGroupChildTableAt, i), data, pRanges);
  }
}

// Whether no unit is reached from more than kEffectUnitMostReached places: the image's
// list, and each entry of the child table of a group reached, counted again for every
// place the group is reached from. Groups nest at most kEffectGroupMaxNesting deep
// (checked before), so the walk goes down that many levels, each unit of a level once
// with the number of places it is reached from there.
bool UnitsReachedFewTimes(std::span<const uint8_t* const> units) {
  std::unordered_map<const uint8_t*, uint32_t> reached, level, next;
  for (const uint8_t* p : units) ++level[p];
  for (uint32_t dwDepth = 0; !level.empty() && dwDepth <= kEffectGroupMaxNesting + 1; ++dwDepth) {
    next.clear();
    for (const auto& [pUnit, n] : level) {
      uint32_t& dwTotal = reached[pUnit];
      dwTotal += n;
      if (dwTotal > kEffectUnitMostReached) return false;
      if (EffectUnitKind(pUnit) != kEffectUnitGroupKind) continue;
      const uint32_t dwChildren = EffectGroupCount(pUnit, kEffectGroupChildCountAt);
      for (uint32_t i = 0; i < dwChildren; ++i) {
        uint32_t& dwNext = next[EffectGroupElement(pUnit, kEffectGroupChildTableAt, i)];
        dwNext += n;
        if (dwNext > kEffectUnitMostReached) return false;
      }
    }
    std::swap(level, next);
  }
  return level.empty();
}

}  // namespace effect_particle_validator_detail

namespace pv = effect_particle_validator_detail;

bool ValidateEffectParticleImage(const uint8_t* pImage, size_t nSize, uint8_t* pClasses,
                                 std::vector<S_EFFECT_RECORD_WORK>* pWork, uint32_t dwImageAt) {
  if (nSize < sizeof(S_PARTICLE_SYSTEM) || nSize % 4 != 0 || (reinterpret_cast<uintptr_t>(pImage) & 3u) != 0)
    return pv::Refuse("an image smaller than its head");
  if (EffectLoadU32(pImage, 0) != nSize) return pv::Refuse("a size word unlike the payload");
  if (EffectLoadU32(pImage, offsetof(S_PARTICLE_SYSTEM, dwPrewarmCount)) > kEffectMaxPrewarmSteps)
    return pv::Refuse("too many prewarm steps");
  // Records that many references name are checked once (effect_check_memo.h).
  CEffectCheckMemo memo;
  const S_EFFECT_ELEMENT_DATA data{pImage, pImage + nSize, &memo};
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

  // Each element's check starts with nothing noted: what an element that passed noted
  // on the way is not why a later one is refused.
  for (const uint8_t* pUnit : lists[kEffectListUnits]) {
    EffectClearLoadRefusal();
    if (!ValidateEffectUnit(pUnit, data)) return pv::Refuse("a bad unit", pUnit);
    const int64_t nImage = (pUnit - pImage) + kEffectUnitImageAt + int64_t{EffectLoadS32(pUnit, kEffectUnitImageAt)};
    if (nImage != 0) return pv::Refuse("a unit naming another image", pUnit);
  }
  EffectClearLoadRefusal();
  if (!pv::UnitsReachedFewTimes(lists[kEffectListUnits])) return pv::Refuse("a unit reached from too many places");
  const CEffectRecordSet units(lists[kEffectListUnits]);
  for (const uint8_t* pLink : lists[kEffectListSpawnLinks]) {
    EffectClearLoadRefusal();
    if (!ValidateEffectSpawnLink(pLink, data, units)) return pv::Refuse("a bad spawn link", pLink);
  }
  const CEffectRecordSet links(lists[kEffectListSpawnLinks]);
  for (const uint8_t* pEmitter : lists[kEffectListEmitters]) {
    EffectClearLoadRefusal();
    if (!ValidateEffectEmitter(pEmitter, data, links)) return pv::Refuse("a bad emitter", pEmitter);
  }
  for (const uint8_t* pSource : lists[kEffectListVectorSources]) {
    EffectClearLoadRefusal();
    if (!ValidateEffectVectorSource(pSource, data, pImage)) return pv::Refuse("a bad vector source", pSource);
  }
  EffectClearLoadRefusal();
  // What the image's head, units (their motion records included), spawn links,
  // emitters and vector sources write at run time stays apart from what the others
  // rely on, and becomes the classes of the image's bytes.
  S_EFFECT_RUN_RANGES ranges;
  ranges.pImage = pImage;
  EffectImageHeadRunRanges(pImage, &ranges);
  for (const uint8_t* p : lists[kEffectListUnits]) EffectUnitRunRanges(p, data, &ranges);
  for (const uint8_t* p : lists[kEffectListSpawnLinks]) EffectSpawnLinkRunRanges(p, data, &ranges);
  for (const uint8_t* p : lists[kEffectListEmitters]) EffectEmitterRunRanges(p, data, &ranges);
  for (const uint8_t* p : lists[kEffectListUnits]) pv::AddMotionRanges(p, data, &ranges);
  for (const uint8_t* p : lists[kEffectListVectorSources]) EffectVectorSourceRunRanges(p, data, &ranges);
  if (ranges.bForeignImage) return pv::Refuse("a record naming another image");
  if (!EffectRunRangesApart(ranges)) return pv::Refuse("run-time writes overlap records");
  std::vector<uint8_t> ownClasses;
  if (pClasses == nullptr) {
    ownClasses.resize(EffectImageClassBytes(nSize));
    pClasses = ownClasses.data();
  }
  if (!EffectBuildImageClasses(ranges, pImage, nSize, pClasses)) return pv::Refuse("a record leaves the image");
  // An emitter's track that follows a field of the emitter leads only to what the load
  // saw (the field is checked), and writes there only values.
  S_EFFECT_WRITE_GATE gate;
  gate.pImage = const_cast<uint8_t*>(pImage);
  gate.pClasses = pClasses;
  gate.dwSize = static_cast<uint32_t>(nSize);
  for (const uint8_t* pEmitter : lists[kEffectListEmitters]) {
    const S_EFFECT_EXPRESSION_CONTEXT context = EffectEmitterTrackContext(const_cast<uint8_t*>(pEmitter), &gate);
    const uint32_t dwTracks = EffectLoadU32(pEmitter, kEffectEmitterTrackCountAt);
    const uint8_t* pTable = dwTracks ? pEmitter + kEffectEmitterTrackTableAt + EffectLoadS32(pEmitter, kEffectEmitterTrackTableAt) : nullptr;
    for (uint32_t i = 0; i < dwTracks; ++i) {
      const uint8_t* pEntry = pTable + 4 * size_t{i};
      if (!EffectTrackFollowsAllowed(pEntry + EffectLoadS32(pEntry, 0), const_cast<uint8_t*>(pEmitter),
                                     kEffectEmitterRecordSize, context))
        return pv::Refuse("an emitter's track following a field to bytes it may not write");
    }
  }
  // What its particles, tries, batches and steps cost: none may pass an update's work.
  EffectClearLoadRefusal();
  return EffectMeasureImageWork(pImage, nSize, dwImageAt, pWork);
}

}  // namespace zeb2
