// The effects' answers to the battle when there are no effects: item effects are
// dropped (the interface's own defaults answer the rest with nothing). Test doubles
// derive from it and override only what their test looks at.
#pragma once

#include <cstdint>

#include "battle/services/battle_effect_services.h"

class CBattleEffectServicesDouble : public IBattleEffectServices {
 public:
  void PlayItemEffect(uint32_t) override {}
};
