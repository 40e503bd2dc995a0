// A stand-in for the effects' services: records the items whose effect was started.
// Registered for the lifetime of the object.
#pragma once

#include <cstdint>
#include <vector>

#include "battle/services/battle_effect_services.h"

class CBattleEffectDouble final : public IBattleEffectServices {
 public:
  CBattleEffectDouble() { RegisterBattleEffectServices(this); }
  ~CBattleEffectDouble() override { RegisterBattleEffectServices(nullptr); }
  CBattleEffectDouble(const CBattleEffectDouble&) = delete;
  CBattleEffectDouble& operator=(const CBattleEffectDouble&) = delete;

  void PlayItemEffect(uint32_t dwItem) override { m_adwItems.push_back(dwItem); }

  std::vector<uint32_t> m_adwItems;
};
