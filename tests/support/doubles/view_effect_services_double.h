// The effects' answers to the view when there are no effects: no base-flag or stage
// effect starts (the interface's own defaults answer the rest with nothing). Test
// doubles derive from it and override only what their test looks at.
#pragma once

#include <cstdint>

#include "view/core/view_effect_services.h"

class CViewEffectServicesDouble : public IViewEffectServices {
 public:
  bool StartBaseFlagEffect(const S_VECTOR4&, uint32_t, uint32_t, uint32_t, uint32_t) override { return false; }
  void EndBaseFlagEffect(uint32_t, uint32_t) override {}
  bool StartStageEffect(const S_VECTOR4&, uint32_t, uint32_t) override { return false; }
  void UnbindStageEffect(uint32_t) override {}
};
