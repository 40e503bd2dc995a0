#include "ai/route/route_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ai/route/ai_geometry.h"
#include "ai/world/world_tables.h"
#include "platform/os.h"
#include "tests/battle/core/battle_block_fixture.h"

namespace {

constexpr uint32_t kNoRouteNode = kAreaNodeCount;
constexpr uint32_t kOpenRow = kRouteRowWorkingOpen;
constexpr uint32_t kAllRow = kRouteRowWorkingAll;

// Area graphs built by hand on the battle block, and a route search of their own made
// the battle's.
class RouteSearchTest : public BattleBlockTest {
 protected:
  void SetUp() override {
    BattleBlockTest::SetUp();
    g_pRouteSearch = &m_Search;
  }
  void TearDown() override {
    g_pRouteSearch = nullptr;
    BattleBlockTest::TearDown();
  }

  S_AREA_NODE& Node(uint32_t n) { return m_pState->m_AreaNode[n]; }
  // Node n unusable and without links; its rows stay.
  void Clear(uint32_t n) {
    for (S_AREA_LINK& link : Node(n).m_Link) link = S_AREA_LINK{static_cast<uint8_t>(kAreaNodeCount), 0, 0};
    Node(n).m_nStatus = S_AREA_NODE::kStatusUnused;
  }
  // Node n usable with the status at (x, z).
  void Place(uint32_t n, float fX, float fZ, int32_t nStatus = 0) {
    S_AREA_NODE& node = Node(n);
    node.m_vPos[0] = fX;
    node.m_vPos[2] = fZ;
    node.m_nStatus = nStatus;
  }
  // A link in a's next free slot.
  void OneWay(uint32_t a, uint32_t b, uint8_t byFlag, uint8_t byKind) {
    for (S_AREA_LINK& link : Node(a).m_Link) {
      if (link.m_byNeighbour >= kAreaNodeCount) {
        link = S_AREA_LINK{static_cast<uint8_t>(b), byFlag, byKind};
        return;
      }
    }
    FAIL() << "node " << a << " has no free link slot";
  }
  // The pair the event script sets: flag p, kind q from a to b, and the mirror back.
  void Pair(uint32_t a, uint32_t b, uint8_t byFlag = 2, uint8_t byKind = 2) {
    OneWay(a, b, byFlag, byKind);
    OneWay(b, a, byKind, byFlag);
  }
  uint16_t Entry(uint32_t n, uint32_t dwRow, uint32_t s) { return Node(n).m_wRoute[dwRow][s]; }
  // Steps until both tables are finished and published; the frames it took.
  uint32_t StepToPublished(CRouteQueryCache* pCache = nullptr) {
    uint32_t dwFrames = 0;
    while (!IsRouteSearchComplete(&m_Search) && dwFrames < 20000) {
      m_Search.Step(pCache);
      ++dwFrames;
    }
    return dwFrames;
  }

  CRouteSearch m_Search;
};

// ---- the search's life ----------------------------------------------------------------

TEST_F(RouteSearchTest, CreateWithoutHeapRoomReportsItAndReadersKeepThePublishedRows) {
  g_pRouteSearch = nullptr;
  const uint32_t dwFree = GetGameHeap().GetFreeBytes();
  ASSERT_TRUE(CRouteSearch::Create());
  EXPECT_EQ(reinterpret_cast<uintptr_t>(g_pRouteSearch) % 16, 0u);
  EXPECT_EQ(g_pRouteSearch->m_byStepCounter, kRouteSearchDone);
  CRouteSearch::Destroy();
  EXPECT_EQ(g_pRouteSearch, nullptr);
  EXPECT_EQ(GetGameHeap().GetFreeBytes(), dwFree);

  ExhaustHeap();
  plat::EnableDebugOutput(true);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(CRouteSearch::Create());
  const std::string sSaid = testing::internal::GetCapturedStderr();
  plat::EnableDebugOutput(false);
  EXPECT_EQ(g_pRouteSearch, nullptr);
  EXPECT_NE(sSaid.find("CRouteSearch::Create"), std::string::npos) << sSaid;
  Node(4).m_wRoute[kRouteRowPublishedOpen][6] = 321;
  EXPECT_EQ(GetOpenRouteDistance(4, 6), 321);
}

// ---- tables on small graphs ------------------------------------------------------------

// Entering a node costs (length / 100) times its status factor: 10, 10, 15, 50, 40, 10.
TEST_F(RouteSearchTest, LinkCostIsWholeHundredsTimesTheFactorOfTheNodeEntered) {
  struct S_CASE {
    int32_t m_nStatus;
    float m_fDx, m_fDz;
    uint16_t m_wCost;
  };
  const S_CASE aCases[] = {
      {0, 300.0f, 400.0f, 50},     // length 500
      {1, 1299.0f, 0.0f, 120},     // 1299 truncated to 12 hundreds
      {2, 1000.0f, 1000.0f, 210},  // 1414.2
      {3, 0.0f, 2000.0f, 1000},
      {4, 3000.0f, 4000.0f, 2000},
      {5, 99.0f, 0.0f, 0},  // under 100 costs nothing
  };
  Place(0, 50000.0f, 50000.0f);
  uint32_t n = 1;
  for (const S_CASE& c : aCases) {
    Place(n, 50000.0f + c.m_fDx, 50000.0f + c.m_fDz, c.m_nStatus);
    Pair(0, n);
    ++n;
  }
  // A second hop adds to the entry of the node it comes from.
  Place(7, 50000.0f + 3000.0f, 50000.0f + 4000.0f + 700.0f, 0);
  Pair(5, 7);
  m_Search.BuildAll();
  for (uint32_t i = 0; i < std::size(aCases); ++i) {
    EXPECT_EQ(Entry(i + 1, kOpenRow, 0), aCases[i].m_wCost) << "status " << aCases[i].m_nStatus;
    EXPECT_EQ(Entry(i + 1, kAllRow, 0), aCases[i].m_wCost) << "status " << aCases[i].m_nStatus;
  }
  EXPECT_EQ(Entry(7, kAllRow, 0), 2000 + 70);
  EXPECT_EQ(Entry(0, kAllRow, 0), 0);
  EXPECT_EQ(Entry(0, kAllRow, 7), 7 * 40 + 50 * 10) << "toward 7 the factors are those of 5 and then of 0";
  EXPECT_EQ(Entry(0, kRouteRowPublishedAll, 7), Entry(0, kAllRow, 7)) << "published";
}

// A cost past 65,534 is stored as 65,534, formed without 16-bit wrap, and stays a route.
TEST_F(RouteSearchTest, CostsStopAtTheCapAndStayReachable) {
  Place(0, 500.0f, 500.0f);
  Place(1, 95500.0f, 95500.0f, 3);  // 1350 hundreds x 50 = 67,500 from 0
  Place(2, 95500.0f, 94500.0f);     // 10 x 10 more: 65,634, which 16 bits would wrap to 98
  Pair(0, 1);
  Pair(1, 2);
  m_Search.BuildAll();
  EXPECT_EQ(Entry(1, kAllRow, 0), kRouteCostCap);
  EXPECT_EQ(Entry(2, kAllRow, 0), kRouteCostCap);
  EXPECT_EQ(Entry(2, kOpenRow, 0), kRouteCostCap);
  EXPECT_EQ(Entry(0, kAllRow, 2), 10 * 50 + 1343 * 10) << "the other way round stays below the cap";
  EXPECT_EQ(GetNextAreaNodeOnRoute(1, 0, true, false), 0u);
  EXPECT_EQ(GetAllLinksRouteDistance(2, 0), kRouteCostCap);
}

// Open links: kind non-zero, and a flag, or kind 1, or a wall entered. All links: kind.
TEST_F(RouteSearchTest, OpenLinksTableTakesFlagOrKind1OrWallAllLinksTableOnlyTheKind) {
  struct S_CASE {
    uint8_t m_byFlag, m_byKind;
    int32_t m_nStatus;
    bool m_bOpen, m_bAll;
  };
  const S_CASE aCases[] = {
      {0, 0, 0, false, false}, {0, 1, 0, true, true},  {0, 2, 0, false, true}, {0, 2, 3, true, true},
      {1, 2, 0, true, true},   {2, 0, 0, false, false}, {2, 2, 6, false, false}, {2, 2, 7, false, false},
  };
  for (const S_CASE& c : aCases) {
    Clear(0);
    Clear(1);
    Place(0, 500.0f, 500.0f);
    Place(1, 1500.0f, 500.0f, c.m_nStatus);
    OneWay(0, 1, c.m_byFlag, c.m_byKind);  // the search for target 0 reaches 1 through 0's slot
    m_Search.BuildAll();
    const std::string sCase = "flag " + std::to_string(c.m_byFlag) + " kind " + std::to_string(c.m_byKind) +
                              " status " + std::to_string(c.m_nStatus);
    EXPECT_EQ(Entry(1, kOpenRow, 0) != kRouteUnreached, c.m_bOpen) << sCase;
    EXPECT_EQ(Entry(1, kAllRow, 0) != kRouteUnreached, c.m_bAll) << sCase;
  }
}

// A status-6 node is never entered nor searched from; its row keeps what it held.
TEST_F(RouteSearchTest, UnusableNodeIsNeitherEnteredNorSearched) {
  Place(0, 500.0f, 500.0f);
  Place(1, 1500.0f, 500.0f, 6);
  Place(2, 2500.0f, 500.0f);
  Pair(0, 1);
  Pair(1, 2);
  Node(0).m_wRoute[kOpenRow][1] = 4242;
  m_Search.BuildAll();
  EXPECT_EQ(Entry(2, kAllRow, 0), kRouteUnreached) << "only through the status-6 node";
  EXPECT_EQ(Entry(1, kAllRow, 0), kRouteUnreached);
  EXPECT_EQ(Entry(0, kOpenRow, 1), 4242) << "no row for the status-6 target";
  EXPECT_FALSE(m_Search.IsRowDone(1, false));
  EXPECT_TRUE(m_Search.IsRowDone(0, false));
  EXPECT_EQ(GetNextAreaNodeOnRoute(0, 2, true, false), kNoRouteNode);
  EXPECT_EQ(GetNextAreaNodeOnRoute(0, 1, true, false), 1u) << "a direct link is walked";
}

// Equal entries: the settled node is the lowest id; the route step takes the lowest slot.
TEST_F(RouteSearchTest, TiesGoToTheLowerIdAndTheLowerSlot) {
  for (uint32_t n = 0; n < 10; ++n) Place(n, 500.0f + 1000.0f * n, 500.0f);
  for (uint32_t n = 0; n < kAreaNodeCount; ++n) Node(n).m_wRoute[kOpenRow][0] = kRouteUnreached;
  Node(7).m_wRoute[kOpenRow][0] = 50;
  Node(9).m_wRoute[kOpenRow][0] = 100;
  Node(3).m_wRoute[kOpenRow][0] = 100;
  Node(5).m_wRoute[kOpenRow][0] = 100;
  Node(2).m_nStatus = 6;
  Node(2).m_wRoute[kOpenRow][0] = 10;
  std::memset(m_Search.m_byVisited, 0, sizeof(m_Search.m_byVisited));
  m_Search.m_byVisited[7] = 1;
  EXPECT_FALSE(m_Search.SelectNearestOpen(0));
  EXPECT_EQ(m_Search.m_byLastSettled, 3) << "7 visited, 2 unusable, 3 the lowest of three equals";
  EXPECT_EQ(m_Search.m_byVisited[3], 1);

  // Node 4 reaches target 0 over 9 (slot 0) or 1 (slot 1) for the same cost.
  for (uint32_t n = 0; n < 10; ++n) Clear(n);
  Place(0, 500.0f, 500.0f);
  Place(9, 500.0f, 1500.0f);
  Place(1, 1500.0f, 500.0f);
  Place(4, 1500.0f, 1500.0f);
  Pair(4, 9);
  Pair(4, 1);
  Pair(9, 0);
  Pair(1, 0);
  m_Search.BuildAll();
  EXPECT_EQ(Entry(9, kOpenRow, 0), Entry(1, kOpenRow, 0));
  EXPECT_EQ(GetNextAreaNodeOnRoute(4, 0, false, false), 9u);
}

// ---- the route step ------------------------------------------------------------------

TEST_F(RouteSearchTest, RouteStepFollowsTheCheapestNeighbour) {
  // 0 - 1 - 2 - 3 in a row, and a long way round 0 - 4 - 3.
  for (uint32_t n = 0; n < 4; ++n) Place(n, 500.0f + 1000.0f * n, 500.0f);
  Place(4, 1500.0f, 9500.0f);
  Pair(0, 1);
  Pair(1, 2);
  Pair(2, 3);
  Pair(0, 4);
  Pair(4, 3);
  Pair(5, 6);  // an island of nodes 5 and 6
  Place(5, 50500.0f, 500.0f);
  Place(6, 51500.0f, 500.0f);
  m_Search.BuildAll();
  struct S_CASE {
    uint32_t m_dwFrom, m_dwTo;
    bool m_bAll;
    uint32_t m_dwNext;
  };
  const S_CASE aCases[] = {
      {0, 3, true, 1}, {0, 3, false, 1}, {1, 3, true, 2},   {3, 0, true, 2},  {2, 2, true, 2},
      {0, 1, true, 1}, {0, 5, true, kNoRouteNode}, {0, 128, true, kNoRouteNode}, {200, 1, true, kNoRouteNode},
  };
  for (const S_CASE& c : aCases) {
    EXPECT_EQ(GetNextAreaNodeOnRoute(c.m_dwFrom, c.m_dwTo, c.m_bAll, false), c.m_dwNext)
        << c.m_dwFrom << " to " << c.m_dwTo;
  }

  // Closing 1-2 both ways (flag and kind 0) sends the route round by 4 once rebuilt.
  Node(1).m_Link[1] = S_AREA_LINK{2, 0, 0};
  Node(2).m_Link[0] = S_AREA_LINK{1, 0, 0};
  m_Search.BuildAll();
  EXPECT_EQ(GetNextAreaNodeOnRoute(0, 3, true, false), 4u);
  EXPECT_EQ(GetNextAreaNodeOnRoute(1, 3, true, false), 0u);

  // A direct link with a flag is walked over all links; over open links it needs a kind.
  Node(5).m_Link[0] = S_AREA_LINK{6, 1, 0};
  m_Search.BuildAll();
  EXPECT_EQ(GetNextAreaNodeOnRoute(5, 6, true, false), 6u);
  EXPECT_EQ(GetNextAreaNodeOnRoute(5, 6, false, false), kNoRouteNode);
}

// Under game-mode flag bit 15 a wall or gate neighbour standing on ship ground (the
// first part of its cell belongs to a status-5 node) is taken only without another.
TEST_F(RouteSearchTest, ShipGroundWallIsTakenOnlyWhenNoOtherNeighbourLeadsCloser) {
  Place(0, 500.0f, 500.0f);         // target
  Place(1, 5500.0f, 5500.0f);       // start: 1260 over the wall, 1540 over 3
  Place(2, 1500.0f, 1500.0f, 3);    // wall: 700 to the target
  Place(3, 9500.0f, 500.0f);        // plain: 900
  Place(9, 90500.0f, 90500.0f, 5);  // the ship's node
  Pair(1, 2);
  Pair(1, 3);
  Pair(2, 0);
  Pair(3, 0);
  SetCell(1, 1, 9, 2, 5);  // the wall's cell: shared, first part the ship's
  m_Search.BuildAll();
  ASSERT_LT(Entry(2, kAllRow, 0), Entry(3, kAllRow, 0));
  EXPECT_EQ(GetNextAreaNodeOnRoute(1, 0, true, false), 2u) << "without the flag the cheaper wall";
  GetGameModeState().SetFlagBits(kGameModeFlagGimmickFloors);
  EXPECT_EQ(GetNextAreaNodeOnRoute(1, 0, true, false), 3u);
  Node(3).m_wRoute[kAllRow][0] = Entry(1, kAllRow, 0);  // 3 no longer leads closer
  EXPECT_EQ(GetNextAreaNodeOnRoute(1, 0, true, false), 2u) << "the avoided wall when it is the only way";
  Node(9).m_nStatus = 0;
  Node(3).m_wRoute[kAllRow][0] = 0;
  EXPECT_EQ(GetNextAreaNodeOnRoute(1, 0, true, false), 3u) << "no ship ground: the plain cheaper step";
}

TEST_F(RouteSearchTest, LinkFlag2NeedsALinkWithFlag2) {
  Place(0, 500.0f, 500.0f);
  Place(1, 1500.0f, 500.0f);
  OneWay(0, 1, 2, 0);
  OneWay(1, 0, 1, 2);
  EXPECT_TRUE(IsLinkFlag2(0, 1));
  EXPECT_FALSE(IsLinkFlag2(1, 0));
  EXPECT_FALSE(IsLinkFlag2(0, 2));
  EXPECT_FALSE(IsLinkFlag2(0, 0));
  EXPECT_FALSE(IsLinkFlag2(0, 128)) << "not the first empty slot";
  EXPECT_FALSE(IsLinkFlag2(128, 1));
}

// ---- the incremental pass --------------------------------------------------------------

TEST_F(RouteSearchTest, AfterInvalidateRoutesWaitForTheirRowWhilePublishedCostsAnswer) {
  for (uint32_t n = 0; n < 5; ++n) Place(n, 500.0f + 1000.0f * n, 500.0f);
  for (uint32_t n = 0; n + 1 < 5; ++n) Pair(n, n + 1);
  m_Search.BuildAll();
  StepToPublished();
  const uint16_t wCost = GetOpenRouteDistance(0, 4);
  ASSERT_EQ(wCost, 400);

  CRouteQueryCache cache;
  cache.m_Entry[2][5].m_byFromNode = 7;
  m_Search.Invalidate(&cache);
  EXPECT_EQ(cache.m_Entry[2][5].m_byFromNode, kAiNoNode) << "the query cache is cleared";
  EXPECT_EQ(GetNextAreaNodeOnRoute(0, 4, false, false), kNoRouteNode) << "not ready";
  EXPECT_EQ(GetOpenRouteDistance(0, 4), wCost) << "the published rows answer";
  // Change the costs: the published rows keep the old graph until publication.
  Place(4, 500.0f + 1000.0f * 3 + 200.0f, 500.0f);
  EXPECT_EQ(GetNextAreaNodeOnRoute(0, 4, false, true), 1u) << "build-now answers at once";
  EXPECT_TRUE(m_Search.IsRowDone(4, false));
  EXPECT_EQ(Entry(0, kOpenRow, 4), 300 + 20);
  EXPECT_EQ(GetOpenRouteDistance(0, 4), wCost);
  EXPECT_EQ(GetNextAreaNodeOnRoute(0, 3, false, false), kNoRouteNode) << "row 3 is not rebuilt yet";
  StepToPublished();
  EXPECT_EQ(GetOpenRouteDistance(0, 4), 320);
}

TEST_F(RouteSearchTest, PassFinishesTheOpenTableFirstAndPublishesOnceAfterTheLastRow) {
  for (uint32_t n = 0; n < 6; ++n) Place(n, 500.0f + 1000.0f * n, 500.0f);
  for (uint32_t n = 0; n + 1 < 6; ++n) Pair(n, n + 1);
  m_Search.BuildAll();
  CRouteQueryCache cache;
  m_Search.Invalidate(&cache);
  cache.m_Entry[0][0].m_byFromNode = 3;

  // One frame per usable row (each needs at most 7 steps), one per status-6 target.
  uint32_t dwFrame = 0;
  while (m_Search.m_byNextOpenSource < kRouteSearchDone) {
    EXPECT_EQ(m_Search.m_byNextAllSource, 0);
    for (uint32_t s = 0; s < kAreaNodeCount; ++s) ASSERT_EQ(m_Search.m_byAllDone[s], 0) << "frame " << dwFrame;
    m_Search.Step(&cache);
    ++dwFrame;
  }
  EXPECT_EQ(dwFrame, kAreaNodeCount);
  while (m_Search.m_byNextAllSource < kRouteSearchDone) {
    EXPECT_EQ(m_Search.m_byPublished, 0);
    m_Search.Step(&cache);
    ++dwFrame;
  }
  EXPECT_EQ(dwFrame, 2 * kAreaNodeCount);
  EXPECT_EQ(m_Search.m_byPublished, 0) << "publication comes in the next frame";
  EXPECT_EQ(cache.m_Entry[0][0].m_byFromNode, 3);
  m_Search.Step(&cache);
  EXPECT_EQ(m_Search.m_byPublished, 1);
  EXPECT_EQ(cache.m_Entry[0][0].m_byFromNode, kAiNoNode);
  cache.m_Entry[0][0].m_byFromNode = 3;
  m_Search.Step(&cache);
  EXPECT_EQ(cache.m_Entry[0][0].m_byFromNode, 3) << "the cache is cleared once";
  EXPECT_TRUE(IsRouteSearchComplete(&m_Search));
}

// A row longer than 16 steps spreads over frames; build-now restarts the half-built row.
TEST_F(RouteSearchTest, LongRowTakesSeveralFramesAndBuildNowRestartsIt) {
  constexpr uint32_t kChain = 40;
  for (uint32_t n = 0; n < kChain; ++n) Place(n, 500.0f + 1000.0f * n, 500.0f);
  for (uint32_t n = 0; n + 1 < kChain; ++n) Pair(n, n + 1);
  m_Search.Invalidate(nullptr);
  m_Search.Step(nullptr);
  EXPECT_EQ(m_Search.m_byStepCounter, 16);
  EXPECT_EQ(m_Search.m_byNextOpenSource, 0);
  m_Search.Step(nullptr);
  EXPECT_EQ(m_Search.m_byStepCounter, 32);
  EXPECT_EQ(GetNextAreaNodeOnRoute(5, 30, false, true), 6u);
  EXPECT_EQ(m_Search.m_byStepCounter, kRouteSearchDone);
  m_Search.Step(nullptr);
  EXPECT_EQ(m_Search.m_byStepCounter, 16) << "row 0 starts again";
  m_Search.Step(nullptr);
  m_Search.Step(nullptr);  // 40 settles and the final empty selection: 41 steps
  EXPECT_EQ(m_Search.m_byNextOpenSource, 1);
  EXPECT_EQ(Entry(39, kOpenRow, 0), 39 * 100);
}

// ---- property: the search against a reference shortest path ----------------------------

// Costs as the search forms them, the graph read from the block.
class ReferenceRoutes {
 public:
  explicit ReferenceRoutes(const CBattleState& state) : m_State(state) {}

  // Every node's cost to s over the chosen links, by repeated relaxation of every link
  // until nothing changes; 65535 where s is unusable (the search leaves such rows).
  std::vector<uint32_t> Costs(uint32_t s, bool bAllLinks) const {
    static constexpr uint32_t kFactor[6] = {10, 10, 15, 50, 40, 10};
    std::vector<uint32_t> dist(kAreaNodeCount, kRouteUnreached);
    if (!Usable(s)) return dist;
    dist[s] = 0;
    for (bool bChanged = true; bChanged;) {
      bChanged = false;
      for (uint32_t u = 0; u < kAreaNodeCount; ++u) {
        if (dist[u] >= kRouteUnreached || !Usable(u)) continue;
        const S_AREA_NODE& from = m_State.m_AreaNode[u];
        for (const S_AREA_LINK& link : from.m_Link) {
          const uint32_t v = link.m_byNeighbour;
          if (v >= kAreaNodeCount || !Usable(v) || link.m_byKind == 0) continue;
          const S_AREA_NODE& to = m_State.m_AreaNode[v];
          if (!bAllLinks && link.m_byFlag == 0 && link.m_byKind != 1 && to.m_nStatus != 3) continue;
          const float fDx = static_cast<float>(double(from.m_vPos[0]) - double(to.m_vPos[0]));
          const float fDz = static_cast<float>(double(from.m_vPos[2]) - double(to.m_vPos[2]));
          const auto dwLength = static_cast<uint32_t>(std::sqrt(static_cast<float>(double(fDx) * fDx + double(fDz) * fDz)));
          uint32_t dwCost = dwLength / 100 * kFactor[to.m_nStatus] + dist[u];
          if (dwCost > kRouteCostCap) dwCost = kRouteCostCap;
          if (dwCost < dist[v]) {
            dist[v] = dwCost;
            bChanged = true;
          }
        }
      }
    }
    return dist;
  }

 private:
  bool Usable(uint32_t n) const { return m_State.m_AreaNode[n].m_nStatus >= 0 && m_State.m_AreaNode[n].m_nStatus < 6; }
  const CBattleState& m_State;
};

class RouteSearchPropertyTest : public RouteSearchTest {
 protected:
  // A graph of 128 nodes on distinct cells: random statuses (some unusable), links to
  // up to four random nodes as mirrored pairs with random flags and kinds.
  void MakeRandomGraph(uint32_t dwSeed) {
    std::mt19937 random(dwSeed);
    // The rows stay: a rebuild starts from what the last graph left.
    for (uint32_t n = 0; n < kAreaNodeCount; ++n) Clear(n);
    std::vector<uint32_t> cells(kAreaCellCount);
    for (uint32_t i = 0; i < kAreaCellCount; ++i) cells[i] = i;
    std::shuffle(cells.begin(), cells.end(), random);
    // Some graphs cluster the nodes (short links), others spread them (costs at the cap).
    const uint32_t dwSpan = dwSeed % 2 == 0 ? 12 : 96;
    uint32_t dwCell = 0;
    for (uint32_t n = 0; n < kAreaNodeCount; ++n) {
      while (cells[dwCell] / kAreaGridSize >= dwSpan || cells[dwCell] % kAreaGridSize >= dwSpan) ++dwCell;
      const uint32_t dwX = cells[dwCell] / kAreaGridSize;
      const uint32_t dwZ = cells[dwCell] % kAreaGridSize;
      ++dwCell;
      const uint32_t dwRoll = random() % 20;
      Place(n, dwX * 1000.0f + 500.0f, dwZ * 1000.0f + 500.0f, dwRoll < 2 ? 6 : static_cast<int32_t>(dwRoll % 6));
    }
    for (uint32_t n = 0; n < kAreaNodeCount; ++n) {
      for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t m = random() % kAreaNodeCount;
        if (m == n || FreeSlots(n) == 0 || FreeSlots(m) == 0) continue;
        Pair(n, m, static_cast<uint8_t>(random() % 3), static_cast<uint8_t>(random() % 3));
      }
    }
  }
  uint32_t FreeSlots(uint32_t n) {
    uint32_t dwFree = 0;
    for (const S_AREA_LINK& link : Node(n).m_Link) dwFree += link.m_byNeighbour >= kAreaNodeCount ? 1 : 0;
    return dwFree;
  }
  std::vector<uint16_t> Rows() {
    std::vector<uint16_t> rows;
    for (const S_AREA_NODE& node : m_pState->m_AreaNode) {
      for (const auto& row : node.m_wRoute) rows.insert(rows.end(), std::begin(row), std::end(row));
    }
    return rows;
  }
};

TEST_F(RouteSearchPropertyTest, FullBuildEqualsReferenceAndIncrementalRebuildEqualsFullBuild) {
  for (uint32_t dwSeed = 1; dwSeed <= 6; ++dwSeed) {
    SCOPED_TRACE("seed " + std::to_string(dwSeed));
    MakeRandomGraph(dwSeed);
    m_Search.BuildAll();
    const ReferenceRoutes reference(*m_pState);
    uint32_t dwCapped = 0;
    uint32_t dwReached = 0;
    for (uint32_t s = 0; s < kAreaNodeCount; ++s) {
      for (const bool bAll : {false, true}) {
        const std::vector<uint32_t> expected = reference.Costs(s, bAll);
        if (Node(s).m_nStatus >= 6) continue;
        for (uint32_t n = 0; n < kAreaNodeCount; ++n) {
          ASSERT_EQ(Entry(n, bAll ? kAllRow : kOpenRow, s), expected[n]) << "node " << n << " target " << s << " all " << bAll;
          dwCapped += expected[n] == kRouteCostCap ? 1 : 0;
          dwReached += expected[n] < kRouteCostCap ? 1 : 0;
        }
      }
    }
    EXPECT_GT(dwReached, 1000u) << "the graph is connected enough to test";
    if (dwSeed % 2 == 1) {
      EXPECT_GT(dwCapped, 0u) << "spread graphs reach the cap";
    }

    // Another graph's links on the same nodes: the frames rebuild what a full build makes.
    MakeRandomGraph(dwSeed + 100);
    m_Search.BuildAll();
    StepToPublished();
    const std::vector<uint16_t> full = Rows();
    MakeRandomGraph(dwSeed);
    m_Search.BuildAll();
    StepToPublished();
    MakeRandomGraph(dwSeed + 100);
    for (uint32_t n = 0; n < kAreaNodeCount; ++n) {
      // The rows of unusable targets keep what they held: give them the full build's.
      if (Node(n).m_nStatus < 6) continue;
      for (uint32_t m = 0; m < kAreaNodeCount; ++m) {
        for (uint32_t r = 0; r < S_AREA_NODE::kRouteRowCount; ++r) Node(m).m_wRoute[r][n] = full[(m * 4 + r) * 128 + n];
      }
    }
    m_Search.Invalidate(nullptr);
    EXPECT_LT(StepToPublished(), 20000u);
    EXPECT_EQ(Rows(), full);
  }
}

}  // namespace
