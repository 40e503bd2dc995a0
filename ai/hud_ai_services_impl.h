// The battle AI's answers to the battle HUD (IHudAiServices): where a player stands (a
// side plan's rectangle, a base's gate, one of the stage's special objects), a base's
// strength and the values of a base's gate object. They read the battle state, the
// actors and the stage; each answers its none values while its part is missing.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "ui/services/hud_services.h"

class IGimmickZoneQueries;

class CHudAiServices final : public IHudAiServices {
 public:
  // pZoneQueries answers the special objects' questions; null: the stage's own managers.
  explicit CHudAiServices(const IGimmickZoneQueries* pZoneQueries = nullptr) : m_pZoneQueries(pZoneQueries) {}

  // A side plan in use whose rectangle holds the player's actor, else the base gate
  // zone it stands in.
  bool FindPlayerSiegeTarget(uint32_t dwPlayer, S_HUD_SIEGE_TARGET* pTarget) override;
  // A standing special object of the current stage, held by an enemy of player 0's
  // side, whose zone holds the player's actor.
  bool FindPlayerStageObject(uint32_t dwPlayer, S_HUD_STAGE_OBJECT* pObject) override;
  int32_t GetBaseStrength(uint32_t dwBase) override;
  // The life and maximum life (at least 1) of the base's gate object dwObject (0 to 3);
  // 0 and 1 without a battle state, for a base or object out of range or without its
  // object on the stage.
  void GetBaseObjectValues(uint32_t dwBase, uint32_t dwObject, int32_t* pnValue, int32_t* pnMax) override;

 private:
  const IGimmickZoneQueries* m_pZoneQueries;
};

// Registers the one implementation over the stage's own managers (start-up).
void RegisterHudAiServicesImpl();
