// The particle-system image: the load check.
#include <algorithm>
#include <utility>
#include <vector>

#include "engine/effect/element/effect_element.h"
#include "engine/effect/element/effect_element_validator.h"
#include "engine/effect/emit/effect_emit_validator.h"
#include "engine/effect/emit/effect_spawn_link.h"
#include "engine/effect/particles/effect_particle.h"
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
  // What units, spawn links and emitters write at run time stays apart from what the
  // others rely on.
  EffectByteRanges writes, reads;
  for (const uint8_t* p : lists[kEffectListUnits]) EffectUnitRunRanges(p, data, &writes, &reads);
  for (const uint8_t* p : lists[kEffectListSpawnLinks]) EffectSpawnLinkRunRanges(p, data, &writes, &reads);
  for (const uint8_t* p : lists[kEffectListEmitters]) EffectEmitterRunRanges(p, data, &writes, &reads);
  if (!EffectRunRangesApart(std::move(writes), std::move(reads))) return pv::Refuse("run-time writes overlap records");
  return true;
}

}  // namespace zeb2
