// The battle scene's side of IBattleViewServices: the battle state asks the near ground
// (g_pLandscape) for its height and slope through it.
#pragma once

#include "battle/services/battle_view_services.h"

class CBattleViewServices final : public IBattleViewServices {
 public:
  // The near ground's GetGroundPlane; false, nothing written, without a near ground.
  bool GetGroundPlane(const float (&vPosition)[4], float* pfHeight, float (&vNormal)[4]) override;
};

// Registers the one CBattleViewServices with the battle state; start-up calls it.
void RegisterBattleSceneServices();
