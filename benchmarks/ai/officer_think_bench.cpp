// One think of an officer among 150 active ones up to its decision: the sensing, the
// link step with a fresh opponent search (remembered, nearby through the spatial hash,
// players, held link, first followable) and the override choice. Budget: 15 us. The
// sensing alone is measured too, as its share of that budget.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "actor/core/act_kinds.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/core/unit_motion_data.h"
#include "app/core/game_heap.h"
#include "app/core/game_random.h"
#include "ai/driver/action_overrides.h"
#include "ai/driver/officer_link.h"
#include "ai/driver/officer_rules.h"
#include "ai/driver/officer_sensing.h"
#include "ai/officer/officer_queries.h"
#include "ai/navigation/navigation_map.h"
#include "ai/officer/attack_party_table.h"
#include "ai/officer/horse_ai_record.h"
#include "ai/officer/officer_ai_record.h"
#include "ai/route/route_search.h"
#include "ai/world/ai_records.h"
#include "ai/world/ai_world_parts.h"
#include "battle/core/battle_state.h"
#include "battle/tables/param_tables.h"

namespace {

// First of eleven consecutive unit-type rows, 300 to 310, that the bench overwrites with kinds of
// its own and puts back when it is destroyed.
constexpr uint32_t kThinkBenchTypeRow = 300;
constexpr uint32_t kThinkBenchNodes = 8;

// A battle block on a heap region of its own with a row of eight area nodes joined by
// open links and their route search built; 150 officers of sides 0 and 1 (hostile to
// each other) spread over the nodes, kinds 3 to 12 in turn, each with its unit and
// troop AI and an actor of one unit data with full life; every fifth officer is an
// escort (kind 30), so the escort search runs.
// The hash's view of the bench's records.
class CThinkBenchHashRecords final : public IOfficerHashRecords {
 public:
  explicit CThinkBenchHashRecords(const S_OFFICER_AI* pOfficers) : m_pOfficers(pOfficers) {}
  auto GetOfficerPosition(uint32_t dwOfficer) const -> const float (&)[4] override {
    return m_pOfficers[dwOfficer].m_vPos;
  }
  bool IsOfficerActive(uint32_t dwOfficer) const override {
    return (m_pOfficers[dwOfficer].m_dwFlags & kOfficerAiActive) != 0;
  }
  bool IsOfficerCloseCombatKind(uint32_t dwOfficer) const override {
    return IsCloseCombatKind(&m_pOfficers[dwOfficer]);
  }

 private:
  // Not owned. Answers are read from the live records at each call, so the array must outlive the
  // hash's use of this view.
  const S_OFFICER_AI* m_pOfficers;
};

// Only one may exist at a time: the constructor installs its own heap region, route search, action
// manager and AI parts in process-wide slots, and the destructor clears those pointers to null
// instead of bringing back earlier ones.
class CThinkBench {
 public:
  CThinkBench() {
    // aligned_alloc wants a size that is a multiple of the alignment, so the sum is rounded down
    // to 16. The at most 15 bytes lost come out of the 64 KiB added on top of the battle block.
    m_nRegionSize = (sizeof(CBattleState) + 64 * 1024) / 16 * 16;
    m_pRegion = std::aligned_alloc(16, m_nRegionSize);
    GetGameHeap().LayRegion(m_pRegion, m_nRegionSize);
    m_pState = CreateBattleState();
    for (uint32_t n = 0; n < kAreaNodeCount; ++n) m_pState->m_AreaNode[n].m_nStatus = n < kThinkBenchNodes ? 0 : 6;
    for (uint32_t n = 0; n < kThinkBenchNodes; ++n) {
      S_AREA_NODE& node = m_pState->m_AreaNode[n];
      node.m_vPos[0] = static_cast<float>(n * 1000 + 500);
      node.m_vPos[2] = 500.0f;
      m_pState->m_AreaCell[n * kAreaGridSize].m_byDefaultNode = static_cast<uint8_t>(n);
      // Slot 0 leads back and slot 1 leads on: node 3 links to 2 and 4, while node 0 fills only
      // slot 1 and node 7 only slot 0.
      if (n > 0) node.m_Link[0] = S_AREA_LINK{static_cast<uint8_t>(n - 1), 2, 2};
      if (n + 1 < kThinkBenchNodes) node.m_Link[1] = S_AREA_LINK{static_cast<uint8_t>(n + 1), 2, 2};
    }
    g_pRouteSearch = &m_Search;
    // Statuses and links are laid before this call, because the routes are built from them.
    m_Search.BuildAll();
    m_pState->m_Side[0].m_dwHostileMask = 1u << 1;
    m_pState->m_Side[1].m_dwHostileMask = 1u << 0;

    m_pWorld->ResetAll();
    m_Mgr.m_pActWorld = m_pWorld.get();
    SetBattleActionMgr(&m_Mgr);
    // The rows are shared data that outlives the bench, so all are saved before the first is
    // changed. The benchmark library may run a benchmark function several times, and each run must
    // start from the original rows.
    for (uint32_t k = 0; k < kThinkKinds; ++k) m_aSavedType[k] = *GetUnitTypeData(kThinkBenchTypeRow + k);
    for (uint32_t k = 0; k < kThinkKinds; ++k) {
      // Rows 300 to 309 get kinds 3 to 12, and the last row, 310, gets the escort kind 30.
      GetUnitTypeData(kThinkBenchTypeRow + k)->m_nWord[S_UNIT_TYPE::kWordKind] =
          k + 1 == kThinkKinds ? 30 : static_cast<int32_t>(3 + k);
    }
    for (uint32_t t = 0; t < 2; ++t) m_pRecords->troops[t].m_dwTroop = t;
    for (uint32_t i = 0; i < kOfficerAiCount; ++i) {
      // Side and node both follow the officer's parity: even officers are side 0 in nodes 0, 2, 4
      // and 6, odd ones side 1 in nodes 1, 3, 5 and 7. Enemies therefore never start in the same
      // node, but in neighbouring ones.
      const uint32_t dwSide = i % 2;
      S_OFFICER_AI& officer = m_pRecords->officers[i];
      InitOfficerAiRecord(&officer, i);
      officer.m_dwFlags = kOfficerAiActive;
      officer.m_pUnitAi = &m_pRecords->units[i];
      m_pRecords->units[i].m_dwUnit = i;
      m_pRecords->units[i].m_pTroopAi = &m_pRecords->troops[dwSide];
      const uint32_t dwNode = i % kThinkBenchNodes;
      officer.m_nAreaId = static_cast<uint8_t>(dwNode);
      m_pRecords->units[i].m_byNode = static_cast<uint8_t>(dwNode);
      // Spreads officers inside their node's 1000-unit square. Officer 9 is in node 1 at x 1063
      // and z 117.
      officer.m_vPos[0] = static_cast<float>(dwNode * 1000 + (i * 7) % 1000);
      officer.m_vPos[2] = static_cast<float>((i * 13) % 1000);
      officer.m_vPos[3] = 1.0f;
      S_OFFICER_ENTRY& entry = m_pState->m_OfficerEntry[i];
      entry.m_dwSide = dwSide;
      entry.m_dwUnit = i;
      // Officers 0, 5, 10 and so on take the escort row 310; the others go by i % 10, so officer 7
      // takes row 307, which is kind 10.
      entry.m_dwUnitType = kThinkBenchTypeRow + (i % 5 == 0 ? kThinkKinds - 1 : i % (kThinkKinds - 1));
      CActData& actor = m_pWorld->m_aOfficer[i];
      actor.m_pUnitData = m_pUnit.get();
      actor.m_nMotion = 1;
      actor.m_Life.m_fLifeMax = 200.0f;
      actor.m_Life.m_fLife = 200.0f;
      for (int c = 0; c < 4; ++c) actor.m_vPos[c] = officer.m_vPos[c];
    }
    for (uint32_t h = 0; h < kHorseAiCount; ++h) InitHorseAiRecord(&m_pRecords->horses[h], h);
    S_AI_WORLD_PARTS parts{m_pRecords->troops, m_pRecords->units, m_pRecords->officers};
    parts.m_pHorseAi = m_pRecords->horses;
    parts.m_pAttackParties = &m_pRecords->parties;
    parts.m_pdwFrameCounter = &m_dwFrame;
    parts.m_pNavMap = m_pNavMap.get();
    BindAiWorldParts(&parts);
    // Done after the officer loop, since the view answers from the positions and flags set there.
    // Rebuild hands the hash its view first, then each officer is filed.
    m_pNavMap->GetHash().Rebuild(&m_HashRecords);
    for (uint32_t i = 0; i < kOfficerAiCount; ++i) m_pNavMap->GetHash().Update(i);
    // A fixed seed gives every run the same starting point for its random draws.
    SetRandomSeed(4321);
  }
  // The shared pointers are cleared here, while the members they point to still exist. The battle
  // block lies inside the region, so it is destroyed before the region is forgotten and freed.
  ~CThinkBench() {
    BindAiWorldParts(nullptr);
    SetBattleActionMgr(nullptr);
    for (uint32_t k = 0; k < kThinkKinds; ++k) *GetUnitTypeData(kThinkBenchTypeRow + k) = m_aSavedType[k];
    g_pRouteSearch = nullptr;
    DestroyBattleState();
    GetGameHeap().ForgetRegion();
    std::free(m_pRegion);
  }
  CThinkBench(const CThinkBench&) = delete;
  CThinkBench& operator=(const CThinkBench&) = delete;

  // Shared by both benchmarks, so the time of the sensing alone can be set against the time of the
  // whole think.
  void Sense(uint32_t i) {
    S_OFFICER_AI& officer = m_pRecords->officers[i];
    SenseAiKind(officer);
    SenseRole(officer);
    SenseStance(officer);
    SenseGroupClass(officer);
    SenseLevel(officer);
    SenseSurroundings(officer);
  }
  void Think(uint32_t i) {
    Sense(i);
    S_OFFICER_AI& officer = m_pRecords->officers[i];
    // Raised on every call, so each iteration asks for a think whatever the officer's previous
    // round left in its flags.
    officer.m_dwFlags |= kOfficerAiThinkNow;
    UpdateLink(officer);
    // Counted straight after the link step, so it shows that step's outcome before the override
    // choice runs.
    m_dwLinked += officer.m_pLinked != nullptr ? 1 : 0;
    benchmark::DoNotOptimize(ChooseOverride(officer));
  }
  uint32_t GetLinkedCount() const { return m_dwLinked; }

 private:
  static constexpr uint32_t kThinkKinds = 11;
  struct S_THINK_RECORDS {
    S_OFFICER_AI officers[kOfficerAiCount];
    S_UNIT_AI units[kUnitCount];
    S_TROOP_AI troops[kTroopCount];
    S_HORSE_AI horses[kHorseAiCount];
    CAttackPartyTable parties;
  };

  size_t m_nRegionSize = 0;
  void* m_pRegion = nullptr;
  CBattleState* m_pState = nullptr;
  CRouteSearch m_Search;
  std::unique_ptr<CActWorld> m_pWorld = std::make_unique<CActWorld>();
  CActionMgr m_Mgr;
  std::unique_ptr<CUnitMotionData> m_pUnit = std::make_unique<CUnitMotionData>();
  std::unique_ptr<S_THINK_RECORDS> m_pRecords = std::make_unique<S_THINK_RECORDS>();
  S_UNIT_TYPE m_aSavedType[kThinkKinds];
  // The AI parts get a pointer to this counter. The bench itself does not advance it between
  // thinks.
  uint32_t m_dwFrame = 1000;
  uint32_t m_dwLinked = 0;
  std::unique_ptr<CNavigationMap> m_pNavMap = std::make_unique<CNavigationMap>();
  // Must stay declared after m_pRecords: members are initialised in declaration order, and this
  // one takes the address of the officers array.
  CThinkBenchHashRecords m_HashRecords{m_pRecords->officers};
};

// Set-up falls outside the timed loop. Officers take turns, 149 being followed by 0, and their
// records are not reset between rounds, so from the 151st iteration on a think starts from what
// that officer's earlier one left.
void BM_OfficerThinkSenseLinkOverride(benchmark::State& state) {
  CThinkBench bench;
  uint32_t i = 0;
  for (auto _ : state) {
    bench.Think(i);
    i = i + 1 < kOfficerAiCount ? i + 1 : 0;
  }
  // Share of thinks that ended with an opponent, to show the search found some.
  state.counters["linked"] = benchmark::Counter(static_cast<double>(bench.GetLinkedCount()) /
                                                static_cast<double>(state.iterations()));
}
BENCHMARK(BM_OfficerThinkSenseLinkOverride);

// Runs no link step, so unlike in the full think no opponent is searched for between rounds.
void BM_OfficerSensingThink(benchmark::State& state) {
  CThinkBench bench;
  uint32_t i = 0;
  for (auto _ : state) {
    bench.Sense(i);
    i = i + 1 < kOfficerAiCount ? i + 1 : 0;
  }
}
BENCHMARK(BM_OfficerSensingThink);

}  // namespace
