// The views' side of the battle HUD's view services: the two player views of the view
// set. Registered at start-up with RegisterHudViewServicesImpl.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "ui/services/hud_services.h"

class CHudViewServices final : public IHudViewServices {
 public:
  // Player view 0 or 1 of the view set as its matrices stand after this frame's camera
  // update; false without a view set.
  bool GetViewMatrices(uint32_t dwView, S_HUD_VIEW_MATRICES* pMatrices) override;
  // The view's rectangle size in pixels, its camera's yaw and billboard turn.
  bool GetViewCamera(uint32_t dwView, S_HUD_VIEW_CAMERA* pCamera) override;
  // The stage's moving gimmick k as the registered stage services tell it.
  bool GetStageGimmickProgress(uint32_t k, float* pfRatio, int32_t* pnState) override;
};

// Registers the one implementation (start-up).
void RegisterHudViewServicesImpl();
