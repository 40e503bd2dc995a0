// The battle AI's services answering nothing: no world, no records, no blocked cells,
// troop flags 0, every notice dropped. Test doubles derive from it and override only
// what their test looks at; the interface's own defaults cover the rest.
#pragma once

#include <cstdint>

#include "battle/services/battle_ai_services.h"

class CBattleAiServicesDouble : public IBattleAiServices {
 public:
  void OnBattleTimeUp() override {}
  S_ROUTE_SEARCH_STATE GetRouteSearchState() override { return {}; }
  void BuildAllLinksRow(uint32_t) override {}
  void PostKoMilestoneEvent(uint32_t, uint32_t) override {}
  void OnPlayerKoMilestone(uint32_t) override {}
  void AnnounceTroopDispatch(uint32_t, uint32_t, uint32_t) override {}
  bool HasBattleWorld() override { return false; }
  bool GetUnitAiRecord(uint32_t, S_UNIT_AI_VIEW*) override { return false; }
  void UpdateUnitAiState(uint32_t) override {}
  bool ProposeMemberPlace(uint32_t, uint32_t, uint32_t, float (&)[4]) override { return false; }
  bool IsNavCellBlocked(uint32_t, uint32_t) override { return false; }
  uint32_t GetTroopAiFlags(uint32_t) override { return 0; }
  void SetTroopAiFlags(uint32_t, uint32_t) override {}
  uint32_t GetTroopAiTroop(uint32_t) override { return 0; }
  void StartOfficerAi(uint32_t) override {}
  void StopOfficerAi(uint32_t) override {}
  void SetActorModeByte(uint32_t, uint32_t) override {}
};
