// An actor effect double that records the action effects started on each actor and
// answers whether one runs.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "actor/services/actor_effect_services.h"

namespace actor_test {

class CActionEffectsDouble : public IActorEffectServices {
 public:
  bool HasActionEffect(const CActData* pActor, uint32_t dwKind) override {
    for (const auto& e : aStarted) {
      if (e.first == pActor && e.second == dwKind) return true;
    }
    return false;
  }
  bool StartActionEffect(CActData* pActor, uint32_t dwKind) override {
    aStarted.emplace_back(pActor, dwKind);
    return true;
  }
  void NotifyMotionChange(CActData*, int16_t) override {}
  // The shot warnings asked for: shooter and target.
  void ShowShotWarning(CActData* pShooter, CActData* pTarget) override { aShotWarnings.emplace_back(pShooter, pTarget); }
  std::vector<std::pair<const CActData*, uint32_t>> aStarted;
  std::vector<std::pair<const CActData*, const CActData*>> aShotWarnings;
};

}  // namespace actor_test
