// The horse pass over 100 live horses, each owned by a computer officer standing near
// it, a sixth of them thinking each frame (idling, wandering over the real waypoint
// chain, navigation map and route search). Budget: 0.1 ms a frame.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "actor/core/act_kinds.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "app/core/game_random.h"
#include "ai/horses/horse_ai_pass.h"
#include "ai/movers/move_waypoints.h"
#include "ai/movers/mover_probes.h"
#include "ai/battle_world.h"
#include "ai/officer/horse_ai_record.h"
#include "ai/officer/officer_ai_record.h"
#include "ai/route/route_search.h"
#include "ai/world/ai_world_parts.h"
#include "battle/core/battle_state.h"
#include "benchmarks/bench_battle_block.h"

namespace {

// Times one frame of horse AI on a battlefield laid out in code. The CHorseAiBenchWorld
// constructor first fills area nodes and cells, then builds the routes over them, binds the
// world's records and the actor world, and last places pairs of horse and owner. The destructor
// takes the bindings down again. The timed loop refreshes the records, runs the pass and advances
// the frame counter, so positions and AI state carry over from one iteration to the next.
constexpr uint32_t kHorseAiBenchSide = 4;
constexpr uint32_t kHorseAiBenchNodeCells = 10;

// A 4 x 4 grid of linked area nodes of 10 x 10 plain cells, the route search built, the
// world's records bound as the AI's parts and an actor world with 100 live horses.
class CHorseAiBenchWorld : public CBenchBattleBlock {
 public:
  CHorseAiBenchWorld() : CBenchBattleBlock(256 * 1024) {
    // Running offset into the shared cell pool. Each node takes the next 100 entries, so node 3
    // starts at 300 and the 16 nodes use 1600 together.
    uint32_t dwPool = 0;
    for (uint32_t n = 0; n < kHorseAiBenchSide * kHorseAiBenchSide; ++n) {
      S_AREA_NODE& node = m_pState->m_AreaNode[n];
      const uint32_t dwNx = n % kHorseAiBenchSide, dwNz = n / kHorseAiBenchSide;
      node.m_nStatus = 0;
      // Middle of the node in world units, at 1000 a cell: node 6 has dwNx 2 and dwNz 1, which
      // gives x 25500 and z 15500.
      node.m_vPos[0] = static_cast<float>((dwNx * kHorseAiBenchNodeCells + kHorseAiBenchNodeCells / 2) * 1000 + 500);
      node.m_vPos[2] = static_cast<float>((dwNz * kHorseAiBenchNodeCells + kHorseAiBenchNodeCells / 2) * 1000 + 500);
      node.m_Cells.Attach(m_pState->m_awAreaCellPool + dwPool, kHorseAiBenchNodeCells * kHorseAiBenchNodeCells);
      dwPool += kHorseAiBenchNodeCells * kHorseAiBenchNodeCells;
      // Links 0 to 3 lead to -x, +x, -z and +z. The tests leave out links over the grid's edge, so
      // corner node 0 gets only links 1 and 3.
      if (dwNx > 0) node.m_Link[0] = {static_cast<uint8_t>(n - 1), 2, 2};
      if (dwNx + 1 < kHorseAiBenchSide) node.m_Link[1] = {static_cast<uint8_t>(n + 1), 2, 2};
      if (dwNz > 0) node.m_Link[2] = {static_cast<uint8_t>(n - kHorseAiBenchSide), 2, 2};
      if (dwNz + 1 < kHorseAiBenchSide) node.m_Link[3] = {static_cast<uint8_t>(n + kHorseAiBenchSide), 2, 2};
    }
    const uint32_t dwCells = kHorseAiBenchSide * kHorseAiBenchNodeCells;
    for (uint32_t z = 0; z < dwCells; ++z) {
      for (uint32_t x = 0; x < dwCells; ++x) {
        // Cell x 26, z 19 gives 1 * 4 + 2, node 6. The cell record is indexed with x first, while
        // the number appended to the node's list puts z first; keep the two apart.
        const uint32_t n = (z / kHorseAiBenchNodeCells) * kHorseAiBenchSide + x / kHorseAiBenchNodeCells;
        S_AREA_CELL& cell = m_pState->m_AreaCell[x * kAreaGridSize + z];
        cell.m_byDefaultNode = static_cast<uint8_t>(n);
        cell.m_byFirstNode = static_cast<uint8_t>(n);
        cell.m_bySplit = 0;
        m_pState->m_AreaNode[n].m_Cells.Append(static_cast<uint16_t>(z * kAreaGridSize + x));
      }
    }
    CRouteSearch::Create();
    g_pRouteSearch->BuildAll();
    CBattleWorld& world = *m_pWorld;
    // The context is a member, not a local, so it outlives the constructor and is still there
    // until the destructor unbinds it.
    m_Waypoints.m_pNavMap = &world.m_NavMap;
    m_Waypoints.m_pRouteCache = &world.m_RouteCache;
    BindMoverWaypointContext(&m_Waypoints);
    S_AI_WORLD_PARTS parts{world.m_TroopAi, world.m_UnitAi, world.m_OfficerAi, world.m_Census, &world.m_NavMap,
                           world.m_BaseAi};
    parts.m_pHorseAi = world.m_HorseAi;
    parts.m_pAttackParties = &world.m_AttackParties;
    parts.m_pSideAi = world.m_SideAi;
    parts.m_pSpots = &world.m_Spots;
    parts.m_pRegion = world.m_Region;
    parts.m_pRouteCache = &world.m_RouteCache;
    parts.m_ppHorseDriver = &world.m_pHorseDriver;
    parts.m_pdwFrameCounter = &world.m_dwFrameCounter;
    BindAiWorldParts(&parts);

    m_pActors = std::make_unique<CActWorld>();
    m_pActors->ResetAll();
    m_Mgr.m_pActWorld = m_pActors.get();
    SetBattleActionMgr(&m_Mgr);
    // Horse h and its owner, officer h, 300 apart, spread over the grid.
    for (uint32_t h = 0; h < kHorseAiCount; ++h) {
      // Ten horses to a row, 3500 apart: horse 57 stands at x 26500, z 19500. The last of a row
      // has its owner at x 33800, still inside the 40000 wide grid.
      const float x = 2000.0f + static_cast<float>(h % 10) * 3500.0f;
      const float z = 2000.0f + static_cast<float>(h / 10) * 3500.0f;
      CActHorse& actor = m_pActors->m_aHorse[h];
      actor.m_bActive = 1;
      actor.m_nHorseNumber = static_cast<int16_t>(h);
      actor.m_vPos[0] = x, actor.m_vPos[2] = z, actor.m_vPos[3] = 1.0f;
      actor.m_fYaw = 0.01f * static_cast<float>(h);
      m_pActors->m_HorseList.Append(&actor);
      InitHorseAiRecord(&world.m_HorseAi[h], h);
      world.m_HorseAi[h].m_nOwner = h;
      S_OFFICER_AI& owner = world.m_OfficerAi[h];
      InitOfficerAiRecord(&owner, h);
      owner.m_dwFlags = kOfficerAiActive;
      owner.m_vPos[0] = x + 300.0f, owner.m_vPos[2] = z, owner.m_vPos[3] = 1.0f;
      // Looks the area up in the cells filled above, with the same x-first index, so it must come
      // after them. Owner 57 at 26800, 19500 falls in cell 26, 19 and gets node 6.
      owner.m_nAreaId = m_pState->m_AreaCell[static_cast<uint32_t>(owner.m_vPos[0] / 1000.0f) * kAreaGridSize +
                                             static_cast<uint32_t>(z / 1000.0f)]
                            .m_byDefaultNode;
      m_pState->m_OfficerEntry[h].m_dwUnitType = h;
    }
  }
  // Releases in the reverse order of the setup. The body runs before the members are destroyed, so
  // the manager and the waypoint context are unhooked while they still exist.
  ~CHorseAiBenchWorld() {
    SetBattleActionMgr(nullptr);
    BindAiWorldParts(nullptr);
    BindMoverWaypointContext(nullptr);
    CRouteSearch::Destroy();
  }

  std::unique_ptr<CActWorld> m_pActors;
  CActionMgr m_Mgr;
  S_WAYPOINT_CONTEXT m_Waypoints;
};

// One battle frame of the horse AI: each horse record refreshed, then the pass.
void BM_HorseAiPassFrame(benchmark::State& state) {
  CHorseAiBenchWorld bench;
  CBattleWorld& world = *bench.m_pWorld;
  // A fixed seed makes repeated runs start from the same random sequence.
  SetRandomSeed(99);
  for (auto _ : state) {
    for (CActHorse* pHorse : bench.m_pActors->m_HorseList) {
      // The pointer difference is the horse's index in m_aHorse, which is also its AI record's
      // index. This holds because the constructor appends only elements of that array.
      RefreshHorseAiRecord(&world.m_HorseAi[pHorse - bench.m_pActors->m_aHorse]);
    }
    UpdateHorseAi(&world.m_pHorseDriver);
    ++world.m_dwFrameCounter;
  }
  state.counters["horses"] = static_cast<double>(bench.m_pActors->m_HorseList.Count());
}
BENCHMARK(BM_HorseAiPassFrame);

}  // namespace
