// What the battle state uses of the battle AI: the reaction to the end of the battle
// time and the route search's state and row rebuild that the area grid's route
// distances read. The AI sits above the battle state, so it implements this interface
// and registers it at start-up; until then GetBattleAiServices() is null and the calls
// below do nothing and say so in the debug output.
#pragma once

#include <cstdint>

// Node numbers of 128 or more name no node.
constexpr uint8_t kRouteNodeNone = 128;

// The route search's choice of the current route rows.
struct S_ROUTE_SEARCH_STATE {
  // The blocked pair of nodes; both 128 or more: no blocked pair.
  uint8_t m_abyBlockedNode[2] = {kRouteNodeNone, kRouteNodeNone};
  uint8_t m_byReady = 0;      // not 0: the normal route rows are current
  uint8_t m_byAlternate = 0;  // the alternate node tables are in use
};

class IBattleAiServices {
 public:
  virtual ~IBattleAiServices() = default;

  // The battle clock reached its time limit: halt every computer officer (which posts
  // game-mode flag bit 2) and queue the event that decides the time-up outcome.
  virtual void OnBattleTimeUp() = 0;
  // The route search's current state.
  virtual S_ROUTE_SEARCH_STATE GetRouteSearchState() = 0;
  // Recomputes a node's route rows over all of its links.
  virtual void BuildAllLinksRow(uint32_t dwSourceNode) = 0;
};

void RegisterBattleAiServices(IBattleAiServices* pServices);
IBattleAiServices* GetBattleAiServices();

// Calls through the registered services; without them nothing happens (the state query
// answers "no blocked pair, not ready") and the debug output says so.
void OnBattleTimeUp();
S_ROUTE_SEARCH_STATE GetRouteSearchState();
void BuildAllLinksRow(uint32_t dwSourceNode);
