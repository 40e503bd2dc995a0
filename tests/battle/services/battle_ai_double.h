// A stand-in for the battle AI's services: counts the calls and, like the AI's halt of
// the computer officers, answers the time-up by requesting game-mode flag bit 2. It
// keeps the unit and troop AI records, the blocked navigation cells and a place
// proposal set by the test, and records the events, reactions, officer-AI calls,
// announcements, reserve deployments and base claims in order ("milestone 0 100",
// "start 12", "message 3 8", "reserve 4 17", "claim 2 5 80"); whether the message queue
// takes an announcement and a deployment succeeds is the test's. Registered for the
// lifetime of the object.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "battle/services/battle_ai_services.h"
#include "battle/core/game_mode_state.h"
#include "battle/tables/troop_template.h"
#include "tests/support/doubles/battle_ai_services_double.h"

class CBattleAiDouble final : public CBattleAiServicesDouble {
 public:
  explicit CBattleAiDouble(CGameModeState* pState = &GetGameModeState()) : m_pState(pState) {
    ResetTroopAi();
    RegisterBattleAiServices(this);
  }
  ~CBattleAiDouble() override { RegisterBattleAiServices(nullptr); }
  CBattleAiDouble(const CBattleAiDouble&) = delete;
  CBattleAiDouble& operator=(const CBattleAiDouble&) = delete;

  void OnBattleTimeUp() override {
    ++m_nTimeUpCalls;
    m_adwTimeUpFrames.push_back(m_pState->m_dwFrame);
    m_pState->PostSetRequest(kGameModeFlagHaltAll);
  }
  S_ROUTE_SEARCH_STATE GetRouteSearchState() override { return m_RouteState; }
  void BuildAllLinksRow(uint32_t dwSourceNode) override {
    m_adwRebuiltRows.push_back(dwSourceNode);
    if (m_OnBuildAllLinksRow) m_OnBuildAllLinksRow(dwSourceNode);
  }
  void PostKoMilestoneEvent(uint32_t dwPlayer, uint32_t dwValue) override {
    Log("milestone " + std::to_string(dwPlayer) + " " + std::to_string(dwValue));
  }
  void OnPlayerKoMilestone(uint32_t dwPlayer) override { Log("reaction " + std::to_string(dwPlayer)); }
  void AnnounceTroopDispatch(uint32_t dwMode, uint32_t dwTroop, uint32_t dwPlayer) override {
    Log("dispatch " + std::to_string(dwMode) + " " + std::to_string(dwTroop) + " " + std::to_string(dwPlayer));
  }
  bool HasBattleWorld() override { return m_bBattleWorld; }
  bool GetUnitAiRecord(uint32_t dwUnit, S_UNIT_AI_VIEW* pOut) override {
    auto it = m_UnitAi.find(dwUnit);
    if (it == m_UnitAi.end()) return false;
    *pOut = it->second;
    return true;
  }
  void UpdateUnitAiState(uint32_t dwUnit) override { Log("unit state " + std::to_string(dwUnit)); }
  bool ProposeMemberPlace(uint32_t dwUnit, uint32_t dwMember, uint32_t dwEntry, float (&vPlace)[4]) override {
    ++m_nProposals;
    return m_ProposePlace && m_ProposePlace(dwUnit, dwMember, dwEntry, vPlace);
  }
  bool IsNavCellBlocked(uint32_t dwX, uint32_t dwZ) override { return m_BlockedNavCells.count({dwX, dwZ}) != 0; }
  uint32_t GetTroopAiFlags(uint32_t dwTroop) override { return dwTroop < 80 ? m_adwTroopAiFlags[dwTroop] : 0u; }
  void SetTroopAiFlags(uint32_t dwTroop, uint32_t dwBits) override {
    if (dwTroop < 80) m_adwTroopAiFlags[dwTroop] |= dwBits;
  }
  uint32_t GetTroopAiTroop(uint32_t dwTroop) override { return dwTroop < 80 ? m_adwTroopAiTroop[dwTroop] : 80u; }
  void StartOfficerAi(uint32_t dwUnit) override { Log("start " + std::to_string(dwUnit)); }
  void StopOfficerAi(uint32_t dwEntry) override { Log("stop " + std::to_string(dwEntry)); }
  void SetActorModeByte(uint32_t dwActor, uint32_t dwMode) override {
    Log("mode " + std::to_string(dwActor) + " " + std::to_string(dwMode));
  }

  // The set-up's and the battle rules' calls, recorded in m_aSetupLog ("setup 3 1",
  // "troop task 3", "message 38" ...).
  void SetupTroopAi(uint32_t dwTroop, uint32_t dwSide, const S_TROOP_TEMPLATE& definition, uint32_t dwArg1,
                    uint32_t dwArg2, uint32_t dwArg3) override {
    SetupLog("setup " + std::to_string(dwTroop) + " " + std::to_string(dwSide) + " " + std::to_string(dwArg1) + " " +
             std::to_string(dwArg2) + " " + std::to_string(dwArg3));
    if (m_OnSetupTroop) m_OnSetupTroop(dwTroop, dwSide, definition);
  }
  void RunTroopTask(uint32_t dwTroop) override { SetupLog("troop task " + std::to_string(dwTroop)); }
  void RunBaseTask(uint32_t dwBase) override { SetupLog("base task " + std::to_string(dwBase)); }
  void RunSidePlanTask(uint32_t dwPlan) override { SetupLog("plan task " + std::to_string(dwPlan)); }
  void StepBattlePlayers() override { SetupLog("players"); }
  bool PostBattleMessageEvent(uint32_t dwMessage) override {
    SetupLog("message " + std::to_string(dwMessage));
    return true;
  }
  void ResetRouteSearch() override { SetupLog("route reset"); }
  void ResetUnitAi(uint32_t dwUnit) override { SetupLog("unit ai " + std::to_string(dwUnit)); }
  void OnOfficerDefeated(uint32_t dwDefeater, uint32_t dwDefeated, bool bAttached, bool bWithdrawn) override {
    SetupLog("defeated " + std::to_string(dwDefeater) + " " + std::to_string(dwDefeated) + " " +
             std::to_string(bAttached) + " " + std::to_string(bWithdrawn));
  }
  void DropOfficerItem(uint32_t dwEntry) override { SetupLog("drop " + std::to_string(dwEntry)); }
  void ResetUnitAfterMove(uint32_t dwUnit) override { SetupLog("reset unit " + std::to_string(dwUnit)); }
  bool PostTroopMessage(uint32_t dwTroop, uint32_t dwMessage) override {
    Log("message " + std::to_string(dwTroop) + " " + std::to_string(dwMessage));
    return m_bQueueTakes;
  }
  bool DeployReserveTroop(uint32_t dwTroop, uint32_t dwLeaderUnit) override {
    Log("reserve " + std::to_string(dwTroop) + " " + std::to_string(dwLeaderUnit));
    return m_bReserveDeploys;
  }
  void PostBaseClaimEvent(uint32_t dwTroop, uint32_t dwBase, uint32_t dwPickedTroop) override {
    Log("claim " + std::to_string(dwTroop) + " " + std::to_string(dwBase) + " " + std::to_string(dwPickedTroop));
  }

  // Each troop's AI record stands for its own troop unless a test says otherwise.
  void ResetTroopAi() {
    for (uint32_t t = 0; t < 80; ++t) {
      m_adwTroopAiFlags[t] = 0;
      m_adwTroopAiTroop[t] = t;
    }
  }

  int m_nTimeUpCalls = 0;
  std::vector<uint32_t> m_adwTimeUpFrames;
  S_ROUTE_SEARCH_STATE m_RouteState;
  std::vector<uint32_t> m_adwRebuiltRows;
  // What a rebuild does besides being recorded, such as writing the row.
  std::function<void(uint32_t)> m_OnBuildAllLinksRow;
  // The events, reactions and officer-AI calls in order.
  std::vector<std::string> m_aLog;
  bool m_bBattleWorld = true;
  std::map<uint32_t, S_UNIT_AI_VIEW> m_UnitAi;
  std::set<std::pair<uint32_t, uint32_t>> m_BlockedNavCells;
  uint32_t m_adwTroopAiFlags[80];
  uint32_t m_adwTroopAiTroop[80];
  // The place proposal; none without it.
  std::function<bool(uint32_t, uint32_t, uint32_t, float (&)[4])> m_ProposePlace;
  int m_nProposals = 0;
  std::vector<std::string> m_aSetupLog;
  // What the troop AI set-up does besides being recorded, such as making the units.
  std::function<void(uint32_t, uint32_t, const S_TROOP_TEMPLATE&)> m_OnSetupTroop;
  bool m_bQueueTakes = true;      // the message queue takes announcements
  bool m_bReserveDeploys = true;  // the reserve deployment succeeds

 private:
  void Log(std::string line) { m_aLog.push_back(std::move(line)); }
  void SetupLog(std::string line) { m_aSetupLog.push_back(std::move(line)); }

  CGameModeState* m_pState;
};
