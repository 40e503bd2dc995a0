// The officer rules the action AI asks every think: whether an officer keeps its
// opponent (budget 150 ns) and whether it may hold an engagement while its unit walks to
// a target area, with the route row to that area built in the call (2 us).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

#include "app/core/game_heap.h"
#include "ai/driver/officer_rules.h"
#include "ai/officer/officer_ai_record.h"
#include "ai/route/route_search.h"
#include "ai/world/ai_records.h"
#include "battle/core/battle_state.h"
#include "battle/tables/param_tables.h"

namespace {

constexpr uint32_t kRulesBenchColumns = 8;
constexpr uint32_t kRulesBenchNodes = 32;  // an 8 x 4 lattice of area nodes
constexpr uint32_t kRulesBenchTypeRow = 300;

// A battle block on a heap region of its own: nodes on a lattice of area cells, each
// joined by open links to its up to eight neighbours, with their route search built;
// officer 0 (side 0, a kind-10 fighter) and officer 2 (side 1) in neighbouring nodes.
class COfficerRulesBench {
 public:
  COfficerRulesBench() {
    m_nRegionSize = (sizeof(CBattleState) + 64 * 1024) / 16 * 16;
    m_pRegion = std::aligned_alloc(16, m_nRegionSize);
    GetGameHeap().LayRegion(m_pRegion, m_nRegionSize);
    m_pState = CreateBattleState();
    const int32_t nRows = static_cast<int32_t>(kRulesBenchNodes / kRulesBenchColumns);
    for (uint32_t n = 0; n < kRulesBenchNodes; ++n) {
      S_AREA_NODE& node = m_pState->m_AreaNode[n];
      node.m_nStatus = 0;
      node.m_vPos[0] = static_cast<float>((n % kRulesBenchColumns) * 1000 + 500);
      node.m_vPos[2] = static_cast<float>((n / kRulesBenchColumns) * 1000 + 500);
      S_AREA_CELL& cell = m_pState->m_AreaCell[(n % kRulesBenchColumns) * kAreaGridSize + n / kRulesBenchColumns];
      cell.m_byDefaultNode = static_cast<uint8_t>(n);
      uint32_t dwSlot = 0;
      for (int32_t dz = -1; dz <= 1; ++dz) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
          const int32_t nX = static_cast<int32_t>(n % kRulesBenchColumns) + dx;
          const int32_t nZ = static_cast<int32_t>(n / kRulesBenchColumns) + dz;
          if ((dx == 0 && dz == 0) || nX < 0 || nZ < 0 || nX >= static_cast<int32_t>(kRulesBenchColumns) ||
              nZ >= nRows) {
            continue;
          }
          node.m_Link[dwSlot++] = S_AREA_LINK{static_cast<uint8_t>(nZ * kRulesBenchColumns + nX), 2, 2};
        }
      }
    }
    for (uint32_t n = kRulesBenchNodes; n < kAreaNodeCount; ++n) m_pState->m_AreaNode[n].m_nStatus = 6;
    g_pRouteSearch = &m_Search;
    m_Search.BuildAll();

    m_SavedType = *GetUnitTypeData(kRulesBenchTypeRow);
    GetUnitTypeData(kRulesBenchTypeRow)->m_nWord[S_UNIT_TYPE::kWordKind] = 10;
    m_pState->m_Side[0].m_dwHostileMask = 1u << 1;
    m_pState->m_Side[1].m_dwHostileMask = 1u << 0;
    for (uint32_t i : {0u, 2u}) {
      m_pState->m_OfficerEntry[i].m_dwSide = i / 2;
      m_pState->m_OfficerEntry[i].m_dwUnitType = kRulesBenchTypeRow;
      m_aTroop[i].m_dwTroop = i;
      m_aUnit[i].m_pTroopAi = &m_aTroop[i];
      InitOfficerAiRecord(&m_aOfficer[i], i);
      m_aOfficer[i].m_dwFlags = kOfficerAiActive;
      m_aOfficer[i].m_pUnitAi = &m_aUnit[i];
      m_aOfficer[i].m_nClaimTroop = kOfficerAiUnclaimed;
      m_aOfficer[i].m_nPlanSide = kOfficerAiNoPlanSide;
    }
    PlaceOfficer(0, 0, 500.0f);
    PlaceOfficer(2, 1, 1400.0f);
  }
  ~COfficerRulesBench() {
    *GetUnitTypeData(kRulesBenchTypeRow) = m_SavedType;
    g_pRouteSearch = nullptr;
    DestroyBattleState();
    GetGameHeap().ForgetRegion();
    std::free(m_pRegion);
  }

  // Whether the rules answered as the set-up means them to (a rule refusing early would
  // measure the wrong path).
  bool Check() { return CanFollowLinked(m_aOfficer[0], m_aOfficer[2]); }

  void PlaceOfficer(uint32_t i, uint8_t byNode, float fX) {
    S_OFFICER_AI& officer = m_aOfficer[i];
    officer.m_vPos[0] = fX, officer.m_vPos[1] = 0.0f, officer.m_vPos[2] = 500.0f, officer.m_vPos[3] = 1.0f;
    officer.m_nAreaId = byNode;
  }

  CRouteSearch m_Search;
  S_OFFICER_AI m_aOfficer[3];
  S_UNIT_AI m_aUnit[3];
  S_TROOP_AI m_aTroop[3];

 private:
  size_t m_nRegionSize = 0;
  void* m_pRegion = nullptr;
  CBattleState* m_pState = nullptr;
  S_UNIT_TYPE m_SavedType;
};

void BM_CanFollowLinked(benchmark::State& state) {
  COfficerRulesBench bench;
  if (!bench.Check()) state.SkipWithError("the opponent is not kept");
  for (auto _ : state) benchmark::DoNotOptimize(CanFollowLinked(bench.m_aOfficer[0], bench.m_aOfficer[2]));
}
BENCHMARK(BM_CanFollowLinked);

// The unit walks to the lattice's far corner while the route search is not published.
// The call reads the row of that node once it is done; each iteration first rebuilds
// that row in full (its done flag cleared), the work a think meets after a passage
// change.
void BM_CanKeepFollowingWithRowBuild(benchmark::State& state) {
  COfficerRulesBench bench;
  constexpr uint32_t kGoal = kRulesBenchNodes - 1;
  bench.m_Search.Invalidate(nullptr);
  bench.m_aUnit[0].m_dwMode = 10;
  bench.m_aUnit[0].m_byMoveGoalNode = kGoal;
  for (auto _ : state) {
    bench.m_Search.m_byAllDone[kGoal] = 0;
    bench.m_Search.BuildAllLinksRow(kGoal);
    benchmark::DoNotOptimize(CanKeepFollowing(bench.m_aOfficer[0]));
  }
}
BENCHMARK(BM_CanKeepFollowingWithRowBuild);

}  // namespace
