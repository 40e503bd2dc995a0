// The battle AI's answers to the battle state (IBattleAiServices), over the battle's
// world. Without a world every call answers as the battle state does with no AI
// registered, and says so once in the debug output. Calls whose behaviour is not part
// of the AI yet answer the same way and say so once each.
#pragma once

#include <atomic>
#include <cstdint>

#include "battle/services/battle_ai_services.h"

class CBattleWorld;
class CRouteSearch;

class CBattleAiServices final : public IBattleAiServices {
 public:
  CBattleAiServices() = default;
  CBattleAiServices(const CBattleAiServices&) = delete;
  CBattleAiServices& operator=(const CBattleAiServices&) = delete;

  void OnBattleTimeUp() override;
  // The route search's next open and all-links sources as the two node bytes, its
  // published flag as ready; sources 128 and not ready without a search.
  S_ROUTE_SEARCH_STATE GetRouteSearchState() override;
  void BuildAllLinksRow(uint32_t dwSourceNode) override;

  void PostKoMilestoneEvent(uint32_t dwPlayer, uint32_t dwValue) override;
  void OnPlayerKoMilestone(uint32_t dwPlayer) override;
  void AnnounceTroopDispatch(uint32_t dwMode, uint32_t dwTroop, uint32_t dwPlayer) override;

  bool HasBattleWorld() override;
  // The unit's position, area node and flags; false without a world, for a unit of 300
  // or more, or for an inactive record.
  bool GetUnitAiRecord(uint32_t dwUnit, S_UNIT_AI_VIEW* pOut) override;
  void UpdateUnitAiState(uint32_t dwUnit) override;
  bool ProposeMemberPlace(uint32_t dwUnit, uint32_t dwMember, uint32_t dwEntry, float (&vPlace)[4]) override;
  // The navigation map's blocked test of the cell for the main node of its area cell.
  bool IsNavCellBlocked(uint32_t dwX, uint32_t dwZ) override;
  bool PickOfficerFromRandomStart(uint32_t dwSide, float (&vPosition)[4]) override;

  // The troop AI record's flag word and troop; 0 and 80 for a troop of 80 or more.
  uint32_t GetTroopAiFlags(uint32_t dwTroop) override;
  void SetTroopAiFlags(uint32_t dwTroop, uint32_t dwBits) override;
  uint32_t GetTroopAiTroop(uint32_t dwTroop) override;
  void ClearTroopAiFlags(uint32_t dwTroop, uint32_t dwBits) override;

  void StartOfficerAi(uint32_t dwUnit) override;
  void StopOfficerAi(uint32_t dwEntry) override;
  // The power mode (0-4) of the actor of officer entry dwActor (0-149).
  void SetActorModeByte(uint32_t dwActor, uint32_t dwMode) override;

  void PostScriptedOrder(const S_SCRIPTED_ORDER& order) override;
  void DeployTroopAt(uint32_t dwTroop, const float (*pvPosition)[4]) override;
  void PlaceTroopAt(uint32_t dwTroop, const float (*pvPosition)[4]) override;
  void ChangeTroopSide(uint32_t dwTroop, uint32_t dwSide) override;
  void WithdrawTroopMembers(uint32_t dwTroop) override;
  void FinishSidePlan(uint32_t dwPlan) override;
  void WeakenUnit(uint32_t dwUnit, uint32_t dwPercent) override;
  void WeakenOfficer(uint32_t dwEntry, uint32_t dwPercent) override;
  void ResetUnitAfterMove(uint32_t dwUnit) override;
  void OnOfficerDefeated(uint32_t dwDefeater, uint32_t dwDefeated, bool bAttached, bool bWithdrawn) override;
  void DropOfficerItem(uint32_t dwEntry) override;
  // Both: the route search invalidated and the world's route-query cache cleared.
  void InvalidateRouteSearch() override;

  void SetupTroopAi(uint32_t dwTroop, uint32_t dwSide, const S_TROOP_TEMPLATE& definition, uint32_t dwArg1,
                    uint32_t dwArg2, uint32_t dwArg3) override;
  void RunTroopTask(uint32_t dwTroop) override;
  void RunBaseTask(uint32_t dwBase) override;
  void RunSidePlanTask(uint32_t dwPlan) override;
  void StepBattlePlayers() override;
  bool PostBattleMessageEvent(uint32_t dwMessage) override;
  void ResetRouteSearch() override;
  // StartUnitAiRecord on the unit's record.
  void ResetUnitAi(uint32_t dwUnit) override;

  bool PostTroopMessage(uint32_t dwTroop, uint32_t dwMessage) override;
  bool DeployReserveTroop(uint32_t dwTroop, uint32_t dwLeaderUnit) override;
  void PostBaseClaimEvent(uint32_t dwTroop, uint32_t dwBase, uint32_t dwPickedTroop) override;
  // The actors' officer removal (downed) and vanish notices: the AI's withdrawal.
  bool WithdrawOfficer(uint32_t dwEntry) override;
  void OnOfficerVanished(uint32_t dwEntry) override;

 private:
  // Says once per call (bit) that pCall does only what the battle state does without
  // the AI, and why: no world, or not part of the AI yet.
  void SayOnce(uint32_t dwBit, const char* pCall, const char* pWhy, const char* pEffect);
  // The battle world, or null after saying once that the call runs as with no AI.
  CBattleWorld* World(uint32_t dwBit, const char* pCall, const char* pEffect);
  // The battle's route search, or null after saying once that the call goes without it.
  CRouteSearch* RouteSearch(uint32_t dwBit, const char* pCall, const char* pEffect);

  std::atomic<uint64_t> m_qwSaid{0};
};
