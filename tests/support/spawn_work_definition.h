// Effect definitions shared by the spawn-bounds tests and the spawn-work benchmark: one
// whose emitter feeds many units (the spawn work of an update must not grow with its
// units), and one whose unit's first pool holds as many particles as asked (the hub
// heap must hold the instances of every type it keeps).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/effect/data/effect_file_format.h"
#include "engine/effect/unit/effect_unit.h"
#include "tools/engine/effect/effect_data_writer.h"
#include "tools/engine/effect/effect_element_writer.h"
#include "tools/engine/effect/effect_emit_writer.h"
#include "tools/engine/effect/effect_expression_writer.h"
#include "tools/engine/effect/effect_unit_writer.h"

namespace test_support {

// A definition like the outside check's: dwUnits units of particles that die at their
// age (capacity 65 each), a spawn link of count 64 into each, and point-shape emitters
// of rate fRate (1e9 unless given) an update, each feeding 16 of the links.
inline std::vector<uint8_t> SpawnWorkDefinition(uint32_t dwUnits, float fRate = 1e9f) {
  std::vector<uint8_t> bytes;
  tools::CEffectEmitWriter emit(&bytes);
  tools::SEffectImageSpec spec;
  tools::SEffectUnitSpec unit;
  unit.dwCapacityA = 1;
  unit.dwCapacityB = 65;
  unit.byLifeFlags = zeb2::kEffectLifeKillAtAge;
  unit.fLife = 0.0f;
  for (uint32_t i = 0; i < dwUnits; ++i) spec.units.push_back(tools::WriteEffectUnit(&bytes, unit).nUnitAt);
  tools::CEffectExpressionWriter count(&bytes);
  const size_t nCount = count.ExpressionBlockHead();
  count.Immediate(64.0f);
  for (size_t nUnit : spec.units) {
    spec.spawnLinks.push_back(emit.SpawnLink({}, nUnit));
    emit.PointExpression(spec.spawnLinks.back() + tools::kEffectSpawnLinkWriterCountAt, nCount);
  }
  const size_t nPoint = tools::CEffectElementWriter(&bytes).Shape(10, {});
  tools::SEffectEmitterSpec emitter;
  emitter.fRate = fRate;
  for (size_t i = 0; i < spec.spawnLinks.size(); i += 16) {
    const size_t n = std::min<size_t>(16, spec.spawnLinks.size() - i);
    spec.emitters.push_back(emit.Emitter(emitter, nPoint, std::span<const size_t>(spec.spawnLinks).subspan(i, n), {}));
  }
  tools::FinishEffectImage(&bytes, emit.ImageAt(), spec);
  tools::CEffectDataWriter writer;
  writer.AddEffect(writer.AddContainer(), zeb2::kEffectKindParticle, {}, bytes);
  return writer.Build();
}

// One unit whose first pool holds dwCapacityA x dwCapacityB particles of 256 bytes, fed
// a particle an update by a point-shape emitter.
inline std::vector<uint8_t> PoolDefinition(uint32_t dwCapacityA, uint32_t dwCapacityB) {
  std::vector<uint8_t> bytes;
  tools::CEffectEmitWriter emit(&bytes);
  tools::SEffectImageSpec spec;
  tools::SEffectUnitSpec unit;
  unit.dwCapacityA = dwCapacityA;
  unit.dwCapacityB = dwCapacityB;
  unit.dwParticleSize = 256;
  spec.units.push_back(tools::WriteEffectUnit(&bytes, unit).nUnitAt);
  tools::CEffectExpressionWriter count(&bytes);
  const size_t nCount = count.ExpressionBlockHead();
  count.Immediate(1.0f);
  spec.spawnLinks.push_back(emit.SpawnLink({}, spec.units[0]));
  emit.PointExpression(spec.spawnLinks[0] + tools::kEffectSpawnLinkWriterCountAt, nCount);
  const size_t nPoint = tools::CEffectElementWriter(&bytes).Shape(10, {});
  tools::SEffectEmitterSpec emitter;
  emitter.fRate = 1.0f;
  spec.emitters.push_back(emit.Emitter(emitter, nPoint, spec.spawnLinks, {}));
  tools::FinishEffectImage(&bytes, emit.ImageAt(), spec);
  tools::CEffectDataWriter writer;
  writer.AddEffect(writer.AddContainer(), zeb2::kEffectKindParticle, {}, bytes);
  return writer.Build();
}

}  // namespace test_support
