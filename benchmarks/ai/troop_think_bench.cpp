// The troop think of 80 troops in play, each led by one unit on a row of nodes, officer
// troops holding points, the others advancing, sides 0 and 1 at war: one frame of the 80
// thinks on average over the 12-frame cycle (budget 40 us), and the busiest frame of the
// cycle, troops 0, 1, 12, 13, ... thinking together (budget 0.2 ms).

#include <benchmark/benchmark.h>

#include <cstdint>

#include "ai/battle_world.h"
#include "ai/rules/battle_requests.h"
#include "ai/orders/troop_think_loop.h"
#include "ai/troop/troop_ai_orders.h"
#include "ai/troop/troop_ai_record.h"
#include "battle/core/battle_state.h"
#include "benchmarks/bench_battle_block.h"

namespace {

// Times ThinkTroopAi over every troop, once with the countdowns running freely and once with them
// forced into the heaviest pattern. The fixture creates the battle world and the request block,
// lays out a row of nodes with route costs, and gives each troop one unit and a campaign order to
// a node. It then gathers pointers to those records in m_Think, which every think receives. Frame
// advances the world's frame counter, copies it into m_Think and runs the troops in index order.
constexpr uint32_t kTroopThinkBenchNodes = 8;

class CTroopThinkBench : public CBenchBattleBlock {
 public:
  // The size given to the base is the sum of the two blocks created first plus 1 MiB. Both must
  // exist before the pointers at the end are taken.
  CTroopThinkBench() : CBenchBattleBlock(sizeof(CBattleWorld) + sizeof(CBattleRequestBlock) + 1024 * 1024) {
    CBattleWorld::Create();
    CBattleRequestBlock::Create();
    CBattleState& state = *m_pState;
    state.m_Side[0].m_dwHostileMask = 1u << 1;
    state.m_Side[1].m_dwHostileMask = 1u << 0;
    for (uint32_t n = 1; n <= kTroopThinkBenchNodes; ++n) {
      S_AREA_NODE& node = state.m_AreaNode[n];
      node.m_nStatus = 0;
      node.m_vPos[0] = static_cast<float>(n * 4000);
      node.m_vPos[2] = 500.0f;
      for (uint32_t m = 1; m <= kTroopThinkBenchNodes; ++m) {
        // Cost is 100 per step along the row, so nodes 2 and 5 are 300 apart. The larger index is
        // put first because the subtraction is unsigned and would wrap.
        const uint16_t wCost = static_cast<uint16_t>((n > m ? n - m : m - n) * 100);
        for (uint16_t(&row)[kAreaNodeCount] : node.m_wRoute) row[m] = wCost;
      }
    }
    CBattleWorld& world = *GetBattleWorld();
    for (uint32_t t = 0; t < kTroopCount; ++t) {
      S_TROOP& troop = state.m_Troop[t];
      InitTroopRecord(&troop, t);
      troop.m_dwSide = t % 2;
      troop.m_wFlags2 = 1u << 6;  // targets as given: no path search
      S_UNIT& unit = state.m_Unit[t];
      InitUnitRecord(&unit, t);
      unit.m_dwTroop = t;
      unit.m_dwStrength = 1000;
      // Troops repeat over the nodes every eight: troop 0 stands at node 1 (x 4000), troop 7 at
      // node 8 (x 32000), troop 8 at node 1 again. As sides alternate too, odd nodes hold side 0
      // and even nodes side 1.
      unit.m_dwAreaNode = 1 + t % kTroopThinkBenchNodes;
      unit.m_vPos[0] = static_cast<float>(unit.m_dwAreaNode * 4000);
      unit.m_vPos[2] = 500.0f;
      unit.m_byFlags = 0;
      troop.m_Members.Append(static_cast<uint16_t>(t));
      S_UNIT_AI& unitAi = world.m_UnitAi[t];
      unitAi.m_dwUnit = t;
      unitAi.m_dwFlags = kUnitAiActive;
      unitAi.m_pTroopAi = &world.m_TroopAi[t];
      S_TROOP_AI& record = world.m_TroopAi[t];
      InitTroopAiFromTroop(&record, t);
      // Troop 3 stands at node 4 and is sent to 1 + 9 % 8 = node 2. Troops whose index is a
      // multiple of 4 get the node they already stand on, so some orders need no travel.
      const uint32_t dwGoal = 1 + (t * 3) % kTroopThinkBenchNodes;
      const float vGoal[4] = {static_cast<float>(dwGoal * 4000), 0.0f, 500.0f, 1.0f};
      SetCampaignOrderAtNode(&record, t < kScenarioTroopCount ? 4 : 1, dwGoal, vGoal);
    }
    m_Think.m_pTroopAi = world.m_TroopAi;
    m_Think.m_pUnitAi = world.m_UnitAi;
    m_Think.m_pCensus = world.m_Census;
    m_Think.m_pSideAi = world.m_SideAi;
    m_Think.m_pSideEvent = world.m_SideEvent;
    m_Think.m_pMessages = &world.m_Messages;
    m_Think.m_pRequests = GetBattleRequestBlock();
  }
  ~CTroopThinkBench() {
    CBattleRequestBlock::Destroy();
    CBattleWorld::Destroy();
  }
  void Frame() {
    CBattleWorld& world = *GetBattleWorld();
    // The counter is raised before the thinks, so all troops see the same new number in a frame.
    m_Think.m_dwFrame = ++world.m_dwFrameCounter;
    for (S_TROOP_AI& record : world.m_TroopAi) ThinkTroopAi(m_Think, world.m_TroopThink, &record);
  }

  S_TROOP_THINK_WORLD m_Think;
};

// Countdowns are left alone here, so the result averages busy and quiet frames of the cycle.
void BM_TroopThinkFrame(benchmark::State& state) {
  CTroopThinkBench bench;
  for (auto _ : state) {
    bench.Frame();
    benchmark::DoNotOptimize(GetBattleWorld()->m_TroopAi[0].m_dwMoveState);
  }
}
BENCHMARK(BM_TroopThinkFrame)->Unit(benchmark::kMicrosecond);

void BM_TroopThinkBusiestFrame(benchmark::State& state) {
  CTroopThinkBench bench;
  CBattleWorld& world = *GetBattleWorld();
  for (auto _ : state) {
    state.PauseTiming();
    // Forces the same worst frame each time: remainders 0 and 1 of 12 are due, which is 14 of 80
    // troops (0, 1, 12, 13 up to 72, 73). The timer is paused so that this rewriting is not
    // counted.
    for (S_TROOP_AI& record : world.m_TroopAi) record.m_dwThinkCountdown = record.m_dwTroop % 12 <= 1 ? 1 : 12;
    state.ResumeTiming();
    bench.Frame();
    benchmark::DoNotOptimize(world.m_TroopAi[0].m_dwMoveState);
  }
}
BENCHMARK(BM_TroopThinkBusiestFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
