// The route search behind the AI's registered services: the battle state's route
// distances and the event script's passage action reach it only through them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ai/battle_ai_services_impl.h"
#include "ai/route/route_search.h"
#include "battle/core/area_grid.h"
#include "battle/events/event_actions.h"
#include "platform/os.h"
#include "tests/ai/ai_battle_fixture.h"
#include "tools/battle/event_script_writer.h"

namespace {

using ai_test::AiBattleTest;

// Checks the route search by way of the free functions and the event action that reach it,
// comparing what they report with the rows in the battle state. Each test opens a battle first,
// then registers the services and, where it needs one, creates the search. A build only starts the
// work; the rows are finished by stepping until the search reports completion. The search, the
// battle state and the world's query cache are globals shared by all helpers here.
class RouteServicesTest : public AiBattleTest {
 protected:
  // The search and the registration go before the base fixture's teardown, because the registered
  // pointer refers to m_Services, which dies with this object.
  void TearDown() override {
    CRouteSearch::Destroy();
    RegisterBattleAiServices(nullptr);
    AiBattleTest::TearDown();
  }
  // The battle with its route search built and stepped until complete.
  void OpenBattleWithRoutes() {
    OpenBattle();
    RegisterBattleAiServices(&m_Services);
    ASSERT_TRUE(CRouteSearch::Create());
    g_pRouteSearch->BuildAll();
    StepToComplete();
  }
  // The limit of 1000 steps turns a search that never finishes into a failed assertion instead of
  // a hang.
  static void StepToComplete() {
    for (uint32_t dwFrame = 0; dwFrame < 1000 && !IsRouteSearchComplete(g_pRouteSearch); ++dwFrame) {
      g_pRouteSearch->Step(&World().m_RouteCache);
    }
    ASSERT_TRUE(IsRouteSearchComplete(g_pRouteSearch));
  }
  // One action run the way the event script runs it: its words after a leading word.
  static void RunAction(const EventWords& words) {
    // The buffer starts with four zero bytes, so three words make 16 bytes and the action is run
    // from offset 4.
    std::vector<uint8_t> code(4 + 4 * words.size(), 0);
    std::memcpy(code.data() + 4, words.data(), 4 * words.size());
    ExecuteEventAction(0, S_EVENT_CODE{code.data(), static_cast<uint32_t>(code.size())}, 4);
  }
  // Flattens every route row of every node, working and published alike, so that one comparison
  // covers the whole graph.
  static std::vector<uint16_t> Rows() {
    std::vector<uint16_t> rows;
    for (const S_AREA_NODE& node : State().m_AreaNode) {
      for (const auto& row : node.m_wRoute) rows.insert(rows.end(), std::begin(row), std::end(row));
    }
    return rows;
  }
  // Plants a value in one cache entry; its disappearance shows that the cache was cleared.
  static void MarkCache() { World().m_RouteCache.m_Entry[3][4].m_byFromNode = 2; }
  static bool IsCacheMarked() { return World().m_RouteCache.m_Entry[3][4].m_byFromNode == 2; }

  CBattleAiServices m_Services;
};

void ExpectState(const S_ROUTE_SEARCH_STATE& state, uint8_t byOpen, uint8_t byAll, uint8_t byReady) {
  EXPECT_EQ(state.m_abyBlockedNode[0], byOpen);
  EXPECT_EQ(state.m_abyBlockedNode[1], byAll);
  EXPECT_EQ(state.m_byReady, byReady);
  EXPECT_EQ(state.m_byAlternate, 0);
}

TEST_F(RouteServicesTest, DistancesReadWorkingRowsOnlyWhileTheSearchIsComplete) {
  OpenBattle();
  RegisterBattleAiServices(&m_Services);
  ASSERT_TRUE(CRouteSearch::Create());
  CRouteSearch* pSearch = g_pRouteSearch;
  EXPECT_TRUE(CRouteSearch::Create()) << "a second call keeps the search";
  EXPECT_EQ(g_pRouteSearch, pSearch);
  pSearch->BuildAll();
  ExpectState(GetRouteSearchState(), 0, 0, 1);  // the full build leaves the sources at 0
  StepToComplete();
  ExpectState(GetRouteSearchState(), kRouteSearchDone, kRouteSearchDone, 1);

  const uint16_t wWorking = State().m_AreaNode[0].m_wRoute[kRouteRowWorkingAll][5];
  // Node 5 must be reachable from node 0 at first, or the cut below would prove nothing.
  ASSERT_LT(wWorking, kRouteCostCap);
  // A planted value in the published row makes it plain which of the two rows answered.
  State().m_AreaNode[0].m_wRoute[kRouteRowPublishedAll][5] = 4321;
  EXPECT_EQ(GetAreaRouteDistance(0, 5, false), wWorking);

  // Closing the passage between nodes 2 and 3 (cells (4, 0) and (6, 0)).
  MarkCache();
  // The last two operands are 0 to close the passage and 1 to open it again further down.
  RunAction(EventAction(kActionSetAreaLink, {4, 0, 0, 6, 0, 0, 0, 0}));
  ExpectState(GetRouteSearchState(), 0, 0, 0);
  EXPECT_FALSE(IsCacheMarked()) << "the route-query cache is cleared";
  EXPECT_EQ(GetAreaRouteDistance(0, 5, false), 4321) << "the published row while rebuilding";
  EXPECT_EQ(GetNextAreaNodeOnRoute(0, 5, true, false), kRouteNoNode) << "not ready";
  EXPECT_EQ(GetAreaRouteDistance(0, 5, true), kRouteUnreached) << "refresh builds the row: the way is cut";
  // The answer matches the one before the refresh, but now it comes from a finished row, so this
  // check must follow the refreshing call.
  EXPECT_EQ(GetNextAreaNodeOnRoute(0, 5, true, false), kRouteNoNode) << "built, and no route";

  StepToComplete();
  // Copied before the full build, which works on the same rows.
  const std::vector<uint16_t> stepped = Rows();
  pSearch->BuildAll();
  StepToComplete();
  EXPECT_EQ(Rows(), stepped) << "the frames rebuilt what a full build makes";

  // Opening it again brings the old route back.
  RunAction(EventAction(kActionSetAreaLink, {4, 0, 0, 6, 0, 0, 1, 1}));
  StepToComplete();
  EXPECT_EQ(GetAreaRouteDistance(0, 5, false), wWorking);
}

TEST_F(RouteServicesTest, ResetIsTheInvalidatedStateAndBuildAllLinksRowBuildsTheRow) {
  OpenBattleWithRoutes();
  MarkCache();
  ResetRouteSearch();
  ExpectState(GetRouteSearchState(), 0, 0, 0);
  EXPECT_FALSE(IsCacheMarked());
  EXPECT_FALSE(g_pRouteSearch->IsRowDone(4, true));
  BuildAllLinksRow(4);
  EXPECT_TRUE(g_pRouteSearch->IsRowDone(4, true));
  // The row over all links and the row over open links are tracked separately, so building one
  // leaves the other undone.
  EXPECT_FALSE(g_pRouteSearch->IsRowDone(4, false));
}

TEST_F(RouteServicesTest, WithoutASearchNothingIsReadyAndTheCacheStillEmpties) {
  OpenBattle();
  RegisterBattleAiServices(&m_Services);
  ASSERT_EQ(g_pRouteSearch, nullptr);
  plat::EnableDebugOutput(true);
  testing::internal::CaptureStderr();
  // With no search both sources read as done, yet the ready flag stays 0.
  ExpectState(GetRouteSearchState(), kRouteSearchDone, kRouteSearchDone, 0);
  BuildAllLinksRow(3);
  // Marked just before the action, so only the action can account for the cleared entry.
  MarkCache();
  RunAction(EventAction(kActionSetAreaLink, {4, 0, 0, 6, 0, 0, 0, 0}));
  const std::string sSaid = testing::internal::GetCapturedStderr();
  plat::EnableDebugOutput(false);
  EXPECT_FALSE(IsCacheMarked());
  EXPECT_NE(sSaid.find("InvalidateRouteSearch: there is no route search"), std::string::npos) << sSaid;
  EXPECT_EQ(GetNextAreaNodeOnRoute(0, 5, true, true), kRouteNoNode) << "published rows of a graph never searched";
}

}  // namespace
