/*
 * Runs the same calls before, during and after the life of an AI double, showing that the free
 * functions forward to the registered object and give neutral answers while there is none.
 */
#include "battle/services/battle_ai_services.h"

#include <gtest/gtest.h>

#include "tests/battle/services/battle_ai_double.h"

namespace {

TEST(BattleAiServices, CallsGoToTheRegisteredAiAndDoNothingWithoutIt) {
  ASSERT_EQ(GetBattleAiServices(), nullptr);
  // Without the AI: no blocked pair, nothing ready, and the calls are harmless.
  const S_ROUTE_SEARCH_STATE none = GetRouteSearchState();
  EXPECT_GE(none.m_abyBlockedNode[0], kRouteNodeNone);
  EXPECT_GE(none.m_abyBlockedNode[1], kRouteNodeNone);
  EXPECT_EQ(none.m_byReady, 0);
  BuildAllLinksRow(5);
  OnBattleTimeUp();

  CGameModeState state;
  {
    CBattleAiDouble ai(&state);
    ai.m_RouteState.m_abyBlockedNode[0] = 12;
    ai.m_RouteState.m_byReady = 1;
    EXPECT_EQ(GetBattleAiServices(), &ai);
    EXPECT_EQ(GetRouteSearchState().m_abyBlockedNode[0], 12);
    EXPECT_EQ(GetRouteSearchState().m_byReady, 1);
    BuildAllLinksRow(7);
    EXPECT_EQ(ai.m_adwRebuiltRows, std::vector<uint32_t>{7});
    OnBattleTimeUp();
    EXPECT_EQ(ai.m_nTimeUpCalls, 1);
    // The double posts its halt request to the state passed to its constructor, so it shows up in
    // this local state and the global one is not involved.
    EXPECT_EQ(state.GetSetRequests(), kGameModeFlagHaltAll);
  }
  EXPECT_EQ(GetBattleAiServices(), nullptr);
}

}  // namespace
