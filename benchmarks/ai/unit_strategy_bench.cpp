// The unit strategy pass over 300 units in 80 troops on a row of eight nodes, two
// hostile troops in each: a third of the units embodied (following their officer
// records every frame), the rest abstract and walking up and down their node, every
// fifth one fighting a hostile unit next to it in numbers; the ride tracking of a
// stage with gimmick floors on. One frame of the pass on average over the 60-frame
// cycle (budget 80 us).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "ai/battle_world.h"
#include "ai/unit_strategy_ai.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/tables/param_tables.h"
#include "benchmarks/bench_battle_block.h"
#include "tools/battle/param_table_writer.h"

namespace {

constexpr uint32_t kStrategyBenchNodes = 8;
constexpr uint32_t kStrategyBenchJob = 1;
constexpr float kStrategyBenchNear = 500.0f;
constexpr float kStrategyBenchFar = 3500.0f;

class CUnitStrategyBench : public CBenchBattleBlock {
 public:
  CUnitStrategyBench() : CBenchBattleBlock(sizeof(CBattleWorld) + 1024 * 1024) {
    std::vector<JobFileRecord> jobs(kJobCount, JobFileRecord{});
    for (JobFileRecord& job : jobs) job[0] = 1;
    jobs[kStrategyBenchJob][6] = 5;   // range 500
    jobs[kStrategyBenchJob][7] = 10;  // 600 a step
    const std::vector<uint8_t> file = BuildJobFile(jobs);
    ParseJobFile(file.data(), file.size());
    CGameModeState& mode = GetGameModeState();
    m_dwSavedFlags = mode.m_dwFlags;
    mode.m_dwFlags = kGameModeFlagGimmickFloors;
    CBattleState& state = *m_pState;
    state.m_Side[0].m_dwHostileMask = 1u << 1;
    state.m_Side[1].m_dwHostileMask = 1u << 0;
    // Node n covers area cells x 4n .. 4n + 3, z 0 .. 3.
    for (uint32_t n = 1; n <= kStrategyBenchNodes; ++n) {
      state.m_AreaNode[n].m_nStatus = 0;
      state.m_AreaNode[n].m_vPos[0] = static_cast<float>(n * 4000 + 2000);
      state.m_AreaNode[n].m_vPos[2] = 2000.0f;
      for (uint32_t x = 4 * n; x < 4 * n + 4; ++x) {
        for (uint32_t z = 0; z < 4; ++z) {
          S_AREA_CELL& cell = state.m_AreaCell[x * kAreaGridSize + z];
          cell.m_byDefaultNode = static_cast<uint8_t>(n);
          cell.m_byFirstNode = static_cast<uint8_t>(kAreaNodeCount);
          cell.m_bySplit = 0;
        }
      }
    }
    CBattleWorld& world = *m_pWorld;
    for (uint32_t t = 0; t < kTroopCount; ++t) {
      S_TROOP& troop = state.m_Troop[t];
      InitTroopRecord(&troop, t);
      troop.m_dwSide = t % 2;
      troop.m_wFlags = 0;
      S_TROOP_AI& record = world.m_TroopAi[t];
      record.m_dwTroop = t;
      record.m_dwFlags = kTroopAiActive;
    }
    for (uint32_t u = 0; u < kUnitCount; ++u) {
      const uint32_t t = u % kTroopCount;
      const uint32_t n = 1 + (t / 2) % kStrategyBenchNodes;
      S_UNIT& unit = state.m_Unit[u];
      InitUnitRecord(&unit, u);
      unit.m_dwTroop = t;
      unit.m_dwJob = kStrategyBenchJob;
      unit.m_dwStrength = 1000;
      unit.m_dwAreaNode = n;
      unit.m_vPos[0] = static_cast<float>(n * 4000 + 500 + (u / kTroopCount) * 600);
      unit.m_vPos[2] = kStrategyBenchNear;
      unit.m_byFlags = 0;
      unit.m_dwFirstMask = 1;
      unit.m_dwSecondMask = u % 3 == 0 ? 1 : 0;
      unit.m_dwOfficerEntry = u % kOfficerEntryCount;
      state.m_Troop[t].m_Members.Append(static_cast<uint16_t>(u));
      S_UNIT_AI& record = world.m_UnitAi[u];
      record.m_dwUnit = u;
      record.m_dwFlags = kUnitAiActive | kUnitAiMoving;
      record.m_pTroopAi = &world.m_TroopAi[t];
      record.m_byNode = static_cast<uint8_t>(n);
      for (uint32_t i = 0; i < 4; ++i) record.m_vPos[i] = unit.m_vPos[i];
      record.m_vWaypoint[0] = unit.m_vPos[0];
      record.m_vWaypoint[2] = kStrategyBenchFar;
      record.m_byWaypointNode = static_cast<uint8_t>(n);
      S_OFFICER_AI& officer = world.m_OfficerAi[unit.m_dwOfficerEntry];
      officer.m_vPos[0] = unit.m_vPos[0];
      officer.m_vPos[2] = 1000.0f;
      officer.m_nAreaId = static_cast<uint8_t>(n);
    }
    // Every fifth unit fights the unit of the hostile troop in its node (troop t ^ 1).
    for (uint32_t u = 0; u < kUnitCount; ++u) {
      const uint32_t dwOther = u ^ 1u;
      if (u % 5 != 1 || dwOther >= kUnitCount) continue;
      world.m_UnitAi[u].m_byActionRequest = 1;
      world.m_UnitAi[u].m_pTarget = &world.m_UnitAi[dwOther];
    }
  }
  ~CUnitStrategyBench() {
    GetGameModeState().m_dwFlags = m_dwSavedFlags;
    ParseJobFile(nullptr, 0);
  }
  void Frame() {
    CBattleWorld& world = *m_pWorld;
    ++world.m_dwFrameCounter;
    UpdateUnitStrategyAi(world);
    // The walkers turn at either end of their node; fighters get their value back.
    for (uint32_t u = world.m_dwFrameCounter % 60; u < kUnitCount; u += 60) {
      S_UNIT_AI& record = world.m_UnitAi[u];
      const S_UNIT& unit = m_pState->m_Unit[u];
      if (unit.m_vPos[2] == record.m_vWaypoint[2]) {
        record.m_vWaypoint[0] = unit.m_vPos[0];
        record.m_vWaypoint[2] = unit.m_vPos[2] == kStrategyBenchFar ? kStrategyBenchNear : kStrategyBenchFar;
        record.m_dwFlags |= kUnitAiMoving;
      }
      record.m_byActionRequest = u % 5 == 1 ? 1 : 0;
      m_pState->m_Unit[u ^ 1u].m_dwStrength = 1000;
    }
  }

 private:
  uint32_t m_dwSavedFlags = 0;
};

void BM_UnitStrategyPassFrame(benchmark::State& state) {
  CUnitStrategyBench bench;
  // A cycle first: the walkers must have left their start.
  const float fStart = bench.m_pState->m_Unit[2].m_vPos[2];
  for (uint32_t f = 0; f < 60; ++f) bench.Frame();
  if (bench.m_pState->m_Unit[2].m_vPos[2] == fStart) state.SkipWithError("the abstract units do not walk");
  for (auto _ : state) {
    bench.Frame();
    benchmark::DoNotOptimize(bench.m_pState->m_Unit[1].m_vPos[2]);
  }
}
BENCHMARK(BM_UnitStrategyPassFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
