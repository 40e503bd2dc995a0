// A stand-in for the battle AI's services: counts the calls and, like the AI's halt of
// the computer officers, answers the time-up by requesting game-mode flag bit 2.
// Registered for the lifetime of the object.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "battle/state/battle_ai_services.h"
#include "battle/state/game_mode_state.h"

class CBattleAiDouble final : public IBattleAiServices {
 public:
  explicit CBattleAiDouble(CGameModeState* pState = &GetGameModeState()) : m_pState(pState) {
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

  int m_nTimeUpCalls = 0;
  std::vector<uint32_t> m_adwTimeUpFrames;
  S_ROUTE_SEARCH_STATE m_RouteState;
  std::vector<uint32_t> m_adwRebuiltRows;
  // What a rebuild does besides being recorded, such as writing the row.
  std::function<void(uint32_t)> m_OnBuildAllLinksRow;

 private:
  CGameModeState* m_pState;
};
