// The start of a frame-animated particle's step (EffectUnitAgeParticle) with what every
// particle of the unit shares read once: a kind that steps all its particles reads the
// unit's words once per step and runs this inline for each particle.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/effect/element/effect_element.h"
#include "engine/effect/element/effect_frame_animation.h"
#include "engine/effect/element/effect_track.h"
#include "engine/effect/motion/effect_integrator.h"
#include "engine/effect/unit/effect_unit.h"

namespace zeb2 {

// The unit's words a particle's aging reads; fixed while the unit steps.
struct S_EFFECT_UNIT_AGE {
  uint8_t* pTrackTable;  // entries self-relative to themselves
  uint8_t* pIntegrator;  // null for none
  uint32_t dwTracks;
  uint32_t dwSize;  // the particle size, the template's first word
  uint8_t byLife;
};

inline S_EFFECT_UNIT_AGE EffectUnitAgeOf(uint8_t* pUnit) {
  S_EFFECT_UNIT_AGE age;
  age.pTrackTable = pUnit + kEffectUnitTrackTableAt + EffectLoadS32(pUnit, kEffectUnitTrackTableAt);
  age.pIntegrator = EffectUnitIntegrator(pUnit);
  age.dwTracks = EffectLoadU32(pUnit, kEffectUnitTrackCountAt);
  age.dwSize = EffectLoadU32(EffectUnitTemplate(pUnit), 0);
  age.byLife = pUnit[kEffectUnitLifeFlagsAt];
  return age;
}

// EffectUnitAgeParticle over the unit's words in age.
[[gnu::always_inline]] inline bool EffectUnitAgeParticleWith(const S_EFFECT_UNIT_AGE& age, uint8_t* pUnit,
                                                             uint8_t* pParticle, float fDt, size_t nStateAt,
                                                             size_t nAlphaAt) {
  auto* pState = reinterpret_cast<S_FRAME_ANIMATION_STATE*>(pParticle + nStateAt);
  pState->fAge += fDt;
  if ((age.byLife & kEffectLifeKillAtAge) && pState->fLife <= pState->fAge * kEffectLifeSlack) {
    EffectUnitKillParticle(pUnit, pParticle);
    return false;
  }
  if (age.dwTracks > 0) {
    S_EFFECT_EXPRESSION_CONTEXT context;
    context.pBlock = pParticle;
    context.dwSize = age.dwSize;
    for (uint32_t i = 0; i < age.dwTracks; ++i) {
      uint8_t* pEntry = age.pTrackTable + 4 * size_t{i};
      ApplyTrack(pEntry + EffectLoadS32(pEntry, 0), pParticle, age.dwSize, context, fDt);
    }
    if ((age.byLife & kEffectLifeKillFaded) && pParticle[nAlphaAt] < 2) {
      EffectUnitKillParticle(pUnit, pParticle);
      return false;
    }
  }
  if (age.pIntegrator) IntegratorStep(age.pIntegrator, pUnit, pParticle, fDt);
  return true;
}

}  // namespace zeb2
