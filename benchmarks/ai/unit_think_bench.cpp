// The unit think of 300 units in 80 troops on a row of linked nodes, two troops of sides
// 0 and 1 at war in each node, both sides marked near every node so that each think-now
// runs the full enemy search: one frame of the 300 thinks and syncs on average over the
// 36-frame cycle (budget 0.15 ms), and one full search over every hostile troop (budget
// 20 us).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "ai/battle_world.h"
#include "ai/unit/unit_ai_record.h"
#include "ai/unit/unit_ai_think.h"
#include "ai/unit/unit_goals.h"
#include "ai/unit/unit_think_context.h"
#include "battle/core/battle_state.h"
#include "battle/tables/param_tables.h"
#include "benchmarks/bench_battle_block.h"
#include "tools/battle/param_table_writer.h"

namespace {

// Times two parts of the unit AI: a whole frame of thinking and syncing, and a single enemy
// search. The fixture parses a generated job table, creates the battle world, links a row of
// nodes, and spreads troops and units of two hostile sides over them. The world's shared think
// context is then pointed at the fixture's own m_World. Both ThinkUnitAi and SyncUnitAiRecord take
// that context, so the fixture must stay alive for as long as units think.
constexpr uint32_t kUnitThinkBenchNodes = 8;
constexpr uint32_t kUnitThinkBenchJob = 1;

class CUnitThinkBench : public CBenchBattleBlock {
 public:
  CUnitThinkBench() : CBenchBattleBlock(sizeof(CBattleWorld) + 1024 * 1024) {
    // Every record starts zeroed; apart from the first field, only the job given to the units has
    // values set.
    std::vector<JobFileRecord> jobs(kJobCount, JobFileRecord{});
    for (JobFileRecord& job : jobs) job[0] = 1;
    jobs[kUnitThinkBenchJob][6] = 5;   // attack range 500
    jobs[kUnitThinkBenchJob][7] = 10;  // walks
    const std::vector<uint8_t> file = BuildJobFile(jobs);
    ParseJobFile(file.data(), file.size());
    CBattleWorld::Create();
    CBattleState& state = *m_pState;
    state.m_Side[0].m_dwHostileMask = 1u << 1;
    state.m_Side[1].m_dwHostileMask = 1u << 0;
    for (uint32_t n = 1; n <= kUnitThinkBenchNodes; ++n) {
      S_AREA_NODE& node = state.m_AreaNode[n];
      node.m_nStatus = 0;
      node.m_vPos[0] = static_cast<float>(n * 4000);
      node.m_vPos[2] = 500.0f;
      for (uint32_t m = 1; m <= kUnitThinkBenchNodes; ++m) {
        const uint16_t wCost = static_cast<uint16_t>((n > m ? n - m : m - n) * 100);
        for (uint16_t(&row)[kAreaNodeCount] : node.m_wRoute) row[m] = wCost;
      }
      // Neighbours open onto each other, so units fight across them.
      uint32_t dwLink = 0;
      // The candidates for node 1 are 0 and 2, for node 8 they are 7 and 9; those off the row are
      // dropped. dwLink advances only for a link that is kept, so the entries start at 0 without
      // gaps.
      for (uint32_t m : {n - 1, n + 1}) {
        if (m >= 1 && m <= kUnitThinkBenchNodes) node.m_Link[dwLink++] = {static_cast<uint8_t>(m), 2, 2};
      }
    }
    CBattleWorld& world = *GetBattleWorld();
    for (uint32_t t = 0; t < kTroopCount; ++t) {
      S_TROOP& troop = state.m_Troop[t];
      InitTroopRecord(&troop, t);
      troop.m_dwSide = t % 2;
      troop.m_wFlags = 0;
      state.m_Side[t % 2].m_TroopList.Append(static_cast<uint8_t>(t));
      S_TROOP_AI& record = world.m_TroopAi[t];
      record.m_dwTroop = t;
      record.m_dwFlags = kTroopAiActive;
      // Troops are placed in pairs, one of each side: 0 and 1 at node 1, 2 and 3 at node 2, and 16
      // and 17 back at node 1. With 80 troops, each node ends up with ten, five from each side.
      record.m_byNode = static_cast<uint8_t>(1 + (t / 2) % kUnitThinkBenchNodes);
      record.m_vPos[0] = static_cast<float>(record.m_byNode * 4000);
      record.m_vPos[2] = 500.0f;
    }
    for (uint32_t u = 0; u < kUnitCount; ++u) {
      const uint32_t t = u % kTroopCount;
      S_UNIT& unit = state.m_Unit[u];
      InitUnitRecord(&unit, u);
      unit.m_dwTroop = t;
      unit.m_dwJob = kUnitThinkBenchJob;
      unit.m_dwStrength = 1000;
      unit.m_dwAreaNode = 1 + (t / 2) % kUnitThinkBenchNodes;
      // Members of a troop stand 100 apart. Unit 85 is in troop 5 at node 3 and is its second
      // member, so x is 12000 + 100 = 12100. The offset reaches at most 300, which keeps units at
      // one node within the 500 attack range along x.
      unit.m_vPos[0] = static_cast<float>(unit.m_dwAreaNode * 4000 + (u / kTroopCount) * 100);
      unit.m_vPos[2] = 500.0f;
      unit.m_byFlags = 0;
      state.m_Troop[t].m_Members.Append(static_cast<uint16_t>(u));
      // Started only after the unit's own fields and all the troop records have been filled in.
      StartUnitAiRecord(&world.m_UnitAi[u], u, world.m_TroopAi, nullptr);
    }
    for (uint32_t n = 1; n <= kUnitThinkBenchNodes; ++n) {
      world.m_NavMap.GetHash().MarkSideNear(n, 0);
      world.m_NavMap.GetHash().MarkSideNear(n, 1);
    }
    m_World.m_pTroopAi = world.m_TroopAi;
    m_World.m_pUnitAi = world.m_UnitAi;
    m_World.m_pSpots = &world.m_Spots;
    m_World.m_pbyPlayerMarks = world.m_abyPlayerMarked;
    m_World.m_Goals = MakeUnitGoalWorld(world);
    // Stores the address of a member, so this object must not be copied or moved while the world
    // uses the context.
    world.m_UnitThink.m_pWorld = &m_World;
  }
  // The world is destroyed in the body, while m_World, which its context points to, still exists.
  ~CUnitThinkBench() {
    CBattleWorld::Destroy();
    ParseJobFile(nullptr, 0);
  }
  // Thinking and syncing are separate passes: no record is synced until all of them have thought,
  // so the order within the first pass is not mixed with sync results.
  void Frame() {
    CBattleWorld& world = *GetBattleWorld();
    m_World.m_dwFrame = ++world.m_dwFrameCounter;
    for (S_UNIT_AI& record : world.m_UnitAi) ThinkUnitAi(world.m_UnitThink, &record);
    for (S_UNIT_AI& record : world.m_UnitAi) SyncUnitAiRecord(world.m_UnitThink, &record);
  }

  S_UNIT_THINK_WORLD m_World;
};

void BM_UnitThinkFrame(benchmark::State& state) {
  CUnitThinkBench bench;
  for (auto _ : state) {
    bench.Frame();
    benchmark::DoNotOptimize(GetBattleWorld()->m_UnitAi[0].m_dwMode);
  }
}
BENCHMARK(BM_UnitThinkFrame)->Unit(benchmark::kMicrosecond);

void BM_UnitFullEnemySearch(benchmark::State& state) {
  CUnitThinkBench bench;
  CBattleWorld& world = *GetBattleWorld();
  S_UNIT_THINK_CONTEXT& context = world.m_UnitThink;
  // No think runs before the search here, so the context's record is set by hand. Unit 0 is on
  // side 0 at node 1, and troop 1 of the hostile side stands at the same node.
  context.m_pRecord = &world.m_UnitAi[0];
  // Checked once before timing, since a search that comes back empty would give a meaningless
  // figure; after SkipWithError the timed loop does not run.
  if (FindTargetAmongEnemies(context) == nullptr) state.SkipWithError("the search finds no enemy");
  for (auto _ : state) {
    benchmark::DoNotOptimize(FindTargetAmongEnemies(context));
  }
}
BENCHMARK(BM_UnitFullEnemySearch)->Unit(benchmark::kMicrosecond);

}  // namespace
