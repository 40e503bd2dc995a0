// The post-effect control's answer to the HUD: the announcement's requests are the
// states of the engine post effects.
#pragma once

#include <cstdint>

#include "ui/services/hud_services.h"

class CHudEffectServices final : public IHudEffectServices {
 public:
  // The state of kind dwSlot in the view: requested as enabled, the index as its
  // countdown, the value as its strength. Nothing without the post-effect control.
  void SetPostEffectRequest(uint32_t dwView, uint32_t dwSlot, bool bEnabled, int32_t nIndex, float fValue) override;
  // Every state of both views cleared.
  void ResetPostEffectRequests() override;
};

// Registers the one instance with the HUD.
void RegisterHudEffectServicesImpl();
