// The load checks of the motion families: a unit's integrator (with its forces, inputs,
// rotation operators and torque terms) and its volume trigger. After them the steps
// trust kinds, counts, nested records and offsets. Each record lies 4-byte aligned and
// whole inside the data, its size word covers its kind's fields and its embedded
// records, its table word is 0 as the data producer leaves it; nesting (inner
// integrators, nested inputs, operators and torque terms) goes at most
// kEffectMotionMaxDepth deep; every vector source an input names passes
// ValidateEffectVectorSource; a tree reaching more than kEffectMotionMaxReach records
// (shared records counted each time) is refused. The attributes the records read are
// gathered for the unit to have, and particle float offsets must lie in the particle.
#pragma once

#include <cstdint>
#include <vector>

namespace zeb2 {

struct S_EFFECT_ELEMENT_DATA;

constexpr uint32_t kEffectMotionMaxDepth = 4;
constexpr uint32_t kEffectMotionMaxReach = 1024;

struct S_EFFECT_MOTION_CHECK {
  const S_EFFECT_ELEMENT_DATA* pData;
  const uint8_t* pImage;     // where group sources' image offsets lead
  uint32_t dwParticleSize;   // particle float offsets must fit it
  uint64_t qwAttributes = 0; // out: a bit per attribute id the records read
  uint32_t dwReach = 0;
  // When set: every integrator, force, input, operator and torque-term record walked
  // (each binds its table word at +8 at run time).
  std::vector<const uint8_t*>* pRecords = nullptr;
  // When set: every vector source an input names (evaluating one binds its envelope).
  std::vector<const uint8_t*>* pSources = nullptr;
};

bool ValidateEffectIntegrator(const uint8_t* pRecord, S_EFFECT_MOTION_CHECK& check);
bool ValidateEffectVolumeTrigger(const uint8_t* pRecord, S_EFFECT_MOTION_CHECK& check);

}  // namespace zeb2
