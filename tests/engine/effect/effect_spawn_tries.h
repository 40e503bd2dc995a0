// The spawn tries a particle effect's units ran since their last update, read where the
// work is done: each unit counts every particle it was asked for (EffectUnitSpawn,
// taken or refused, and a batch that tried none), whatever the effect's budget did.
// A unit's count starts again at its update, so after a step it holds that step's
// tries, and a burst adds its own to it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/effect/data/effect_file_format.h"
#include "engine/effect/element/effect_element.h"
#include "engine/effect/object/effect.h"
#include "engine/effect/particles/effect_particle.h"
#include "engine/effect/unit/effect_group.h"
#include "engine/effect/unit/effect_unit.h"

namespace zeb2::test {

// Each unit of the image once: its list, and the children of its groups.
inline uint64_t CountUnitTries(uint8_t* pImage) {
  std::vector<const uint8_t*> units;
  const auto visit = [&](auto&& self, const uint8_t* pUnit) -> void {
    if (std::find(units.begin(), units.end(), pUnit) != units.end()) return;
    units.push_back(pUnit);
    if (EffectUnitKind(pUnit) != kEffectUnitGroupKind) return;
    const uint32_t dwChildren = EffectGroupCount(pUnit, kEffectGroupChildCountAt);
    for (uint32_t i = 0; i < dwChildren; ++i) self(self, EffectGroupElement(pUnit, kEffectGroupChildTableAt, i));
  };
  const uint32_t dwUnits = EffectImageCount(pImage, kEffectListUnits);
  for (uint32_t i = 0; i < dwUnits; ++i) visit(visit, EffectImageElement(pImage, kEffectListUnits, i));
  uint64_t n = 0;
  for (const uint8_t* pUnit : units) n += EffectLoadU32(pUnit, kEffectUnitSpawnsSpentAt);
  return n;
}

// The same for an effect; nothing for one of another kind.
inline uint64_t CountUnitTries(CEffect* pEffect) {
  if (pEffect == nullptr || pEffect->GetKind() != kEffectKindParticle) return 0;
  return CountUnitTries(static_cast<CParticleEffect*>(pEffect)->GetImage());
}

}  // namespace zeb2::test
