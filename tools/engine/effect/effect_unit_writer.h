// Writer of unit records of a particle-system image (engine/effect/unit/): the record
// head, its particle template, its attribute operation list and a frame animation, laid
// one after another in the caller's byte vector at 4-byte boundaries. The returned
// layout gives each part's byte offset, so tests can damage single fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "tools/engine/effect/effect_element_writer.h"

namespace tools {

struct SEffectUnitSpec {
  uint32_t dwKind = 0;
  uint32_t dwFlags = 1u << 5;  // enabled
  uint32_t dwCapacityA = 1;
  uint32_t dwCapacityB = 8;
  uint32_t dwParticleSize = 160;
  uint8_t byLifeFlags = 0;
  uint32_t dwColour = 0xFFFFFFFFu;  // the template colour, blue in the low byte
  float fLife = 1.0f;               // the template's life
  std::vector<std::pair<uint32_t, int32_t>> attributes;  // id, offset in the particle
  std::vector<std::pair<int16_t, int16_t>> ops;          // kind, argument
  uint32_t dwFrames = 1;
  // Strip kinds 4 to 6: the fields after the record head; the strip's frame animation is
  // the unit's.
  uint8_t byStripFlags = 0;
  uint16_t wPoints = 8;
  float fSpacing = 0.1f;
  float fDecay = 0.0f;
  float fSmoothing = 1.0f;
  float fWidth = 0.1f;  // kinds 4, 5: the half width; kind 6: the blade's length
};

struct SEffectUnitLayout {
  size_t nUnitAt;
  size_t nTemplateAt;
  size_t nListAt;
  size_t nAnimationAt;
};

// Offsets of the unit record head that tests damage.
constexpr size_t kEffectUnitWriterKindAt = 4;
constexpr size_t kEffectUnitWriterCapacityAAt = 12;
constexpr size_t kEffectUnitWriterTemplateAt = 20;
constexpr size_t kEffectUnitWriterListAt = 28;
constexpr size_t kEffectUnitWriterAttributesAt = 32;
constexpr size_t kEffectUnitWriterAnimationAt = 288;
constexpr size_t kEffectUnitWriterIntegratorAt = 292;
constexpr size_t kEffectUnitWriterRecordSize = 320;
constexpr size_t kEffectUnitWriterStripRecordSize = 340;
constexpr size_t kEffectUnitWriterStripAnimationAt = 336;

SEffectUnitLayout WriteEffectUnit(std::vector<uint8_t>* pOut, const SEffectUnitSpec& spec);

}  // namespace tools
