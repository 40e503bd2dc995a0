// Writer of group units (unit kind 3, engine/effect/unit/effect_group.h): the record
// with its tail, its particle template (the source matrix, the embedded frame, life and
// one record per sub-emitter with its rate), its attribute operation list; sub-emitter
// records; and the group's four tables, pointed once their elements are written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace tools {

struct SEffectGroupSpec {
  uint32_t dwFlags = 1u << 5;  // enabled
  uint32_t dwCapacityA = 1;
  uint32_t dwCapacityB = 8;
  uint8_t byGroupFlags = 0;
  float fLife = 1.0f;
  std::vector<float> rates;  // one per sub-emitter: the particles' initial rate
  uint32_t dwAttributeBytes = 64;  // after the sub-emitter records
  std::vector<std::pair<uint32_t, int32_t>> attributes;  // id, offset in the particle
  std::vector<std::pair<int16_t, int16_t>> ops;          // kind, argument
};

// Where a group's attributes may start: after its sub-emitter records.
constexpr uint32_t EffectGroupWriterAttributesAt(size_t nEmitters) {
  return static_cast<uint32_t>((316 + 12 * nEmitters + 15) & ~size_t{15});
}

// Record offsets tests damage or point.
constexpr size_t kEffectGroupWriterIntegratorAt = 288;
constexpr size_t kEffectGroupWriterTrackCountAt = 292;
constexpr size_t kEffectGroupWriterTrackTableAt = 296;
constexpr size_t kEffectGroupWriterTriggerAt = 304;
constexpr size_t kEffectGroupWriterEmitterCountAt = 312;
constexpr size_t kEffectGroupWriterChildCountAt = 320;
constexpr size_t kEffectGroupWriterRecordCountAt = 312;  // in the template

struct SEffectGroupLayout {
  size_t nUnitAt;
  size_t nTemplateAt;
};
SEffectGroupLayout WriteEffectGroup(std::vector<uint8_t>* pOut, const SEffectGroupSpec& spec);

// A sub-emitter record of the group at nGroupAt: its flags (rate mode in bits 0-2), the
// index of its record in the particles, its shape and spawn links; the link table
// follows it.
size_t WriteEffectSubEmitter(std::vector<uint8_t>* pOut, size_t nGroupAt, uint32_t dwFlags, uint32_t dwIndex,
                             size_t nShapeAt, std::span<const size_t> links);

// The group's tables of sub-emitters, spawn links, child units and vector sources, and
// of its parameter tracks, written at the end of *pOut and pointed.
void WriteEffectGroupTables(std::vector<uint8_t>* pOut, size_t nGroupAt, std::span<const size_t> subEmitters,
                            std::span<const size_t> links, std::span<const size_t> children,
                            std::span<const size_t> sources, std::span<const size_t> tracks = {});

}  // namespace tools
