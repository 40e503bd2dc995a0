// The side AI: the three sides' frame on a second that measures work (frame 0: every
// post's second, the offers' two seconds and the watch's 30), each plan with all 39
// posts present and four soldiers at every post, its siege object placed with every
// part, 150 active officers to count around the kind-5 posts. Budget 20 us for the
// three sides.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <vector>

#include "app/core/game_heap.h"
#include "benchmarks/bench_battle_block.h"
#include "ai/battle_world.h"
#include "ai/side/side_ai.h"
#include "ai/side/side_ai_record.h"
#include "battle/core/battle_state.h"
#include "battle/core/side_plan.h"
#include "battle/services/battle_stage_services.h"
#include "battle/tables/param_tables.h"
#include "stage/battle_stage_services_impl.h"
#include "stage/managers/stage_siege_manager.h"
#include "stage/world/opl.h"
#include "stage/world/register_pieces_manager.h"
#include "stage/world/stage_object.h"
#include "tools/stage/placement_writer.h"

namespace {

// Builds a battle by hand in which three sides hold siege posts and times their UpdateSideAi calls
// together as one frame. The fixture writes a small placement file, binds it, creates the siege
// manager over it, and then fills units, troops, officers, plans and side records in shared battle
// state. The benchmark runs the sides with the frame number held at 0 and puts the parts'
// percentages back before each round. Creation order matters, because the part objects take their
// placement pointers from COpl and are registered with the siege manager.
constexpr uint32_t kSideBenchSlotType = 300;
constexpr uint32_t kSideBenchCrewType = 301;

// Placement types of the parts: part 2, the kind-2, kind-3 and kind-5 parts.
enum : uint32_t { kSideBenchPart2, kSideBenchKind2, kSideBenchKind3, kSideBenchKind5, kSideBenchTypes };

// Owns the memory behind the placement data and the parts, while the base class holds the battle
// state and world that the constructor fills. The siege manager is given pointers into this
// object, so it has to be destroyed before the members are.
class CSideAiBench : public CBenchBattleBlock {
 public:
  CSideAiBench() {

    tools::COplWriter writer;
    writer.aInstances.push_back(tools::MakeOplInstance(0, {0.0f, 0.0f, 0.0f, 1.0f}));
    writer.aGroups.resize(1);
    writer.aGroups[0].aMembers.push_back(tools::MakeOplMember(0));
    // The last enumerator, kSideBenchTypes, serves as the type count. One part is written per type
    // in the same order, so a part's index equals its type index, which AddPart relies on.
    writer.aTypes.resize(kSideBenchTypes);
    writer.aTypes[kSideBenchPart2].siegeRole = 2, writer.aTypes[kSideBenchPart2].startState = 3;
    writer.aTypes[kSideBenchKind2].siegeRole = 1, writer.aTypes[kSideBenchKind2].startState = 3;
    writer.aTypes[kSideBenchKind3].siegeRole = 5, writer.aTypes[kSideBenchKind3].startState = 3;
    writer.aTypes[kSideBenchKind5].siegeRole = 6;
    writer.aTypes[kSideBenchKind5].kind = 1, writer.aTypes[kSideBenchKind5].hitResponse = 1;
    for (uint32_t t = 0; t < kSideBenchTypes; ++t) writer.aParts.push_back(tools::MakeOplPart(t));
    m_File = writer.Build();
    // The file bytes stay in a member, not a local, so they outlast the COpl singleton bound to
    // them here.
    COpl::Create();
    COpl::Get()->BindSections(m_File.data(), m_File.size());
    CRegisterPiecesManager::Create();
    m_pSiege = CStageSiegeManager::Create();
    m_pSiege->AllocateObjects();
    RegisterStageServices();

    // The variant word is what separates the two unit types: units 0-59 get the slot worker class,
    // units 60-139 the assignment worker class.
    GetUnitTypeData(kSideBenchSlotType)->m_nWord[S_UNIT_TYPE::kWordVariant] = kSlotWorkerClass;
    GetUnitTypeData(kSideBenchCrewType)->m_nWord[S_UNIT_TYPE::kWordVariant] = kAssignmentWorkerClass;
    // Units 0-59 work at slots, 60-139 crew the kind-5 posts: each abstract (member 0
    // present, not on the field) of an active unit AI.
    for (uint32_t u = 0; u < 140; ++u) {
      S_UNIT& unit = m_pState->m_Unit[u];
      unit.m_dwUnitType = u < 60 ? kSideBenchSlotType : kSideBenchCrewType;
      unit.m_dwWord7 = 1;
      unit.m_dwFirstMask = 1;
      unit.m_dwSecondMask = 0;
      unit.m_dwTroop = 0;
      m_pWorld->m_UnitAi[u].m_dwFlags = kUnitAiActive;
      m_pWorld->m_UnitAi[u].m_bySidePlan = 0;
    }
    // One troop of each side in every plan's rectangle: the defenders stay present.
    for (uint32_t t = 0; t < kSideCount; ++t) {
      // Troop t belongs to side t, and its position of 50000 on both axes falls inside every
      // plan's 0 to 96000 rectangle.
      S_TROOP& troop = m_pState->m_Troop[t];
      troop.m_dwIndex = t;
      troop.m_dwSide = t;
      troop.m_wFlags = 0;
      troop.m_vPos[0] = troop.m_vPos[2] = 50000.0f;
      m_pState->m_Side[t].m_TroopList.Append(static_cast<uint8_t>(t));
    }
    // The officers stand at x and z 50000, exactly on the first plan point set below.
    for (S_OFFICER_AI& officer : m_pWorld->m_OfficerAi) {
      officer.m_dwFlags = kOfficerAiActive;
      officer.m_nAction = 3;
      officer.m_vPos[0] = officer.m_vPos[2] = 50000.0f;
    }
    for (uint32_t s = 0; s < kSideCount; ++s) {
      S_SIDE_PLAN& plan = m_pState->m_SidePlan[s];
      plan.m_nSide = static_cast<int32_t>(s);
      // Each plan names the next side as its attacker, wrapping round: with three sides, plan 0
      // has attacker 1 and plan 2 has attacker 0.
      plan.m_nAttacker = static_cast<int32_t>((s + 1) % kSideCount);
      plan.m_nState = S_SIDE_PLAN::kStateInRect;
      plan.m_nRectX0 = plan.m_nRectZ0 = 0;
      plan.m_nRectX1 = plan.m_nRectZ1 = 96000;
      for (uint32_t e = 0; e < 40; ++e) {
        S_SIDE_PLAN_POINT& point = (&plan.m_Object)[e];
        // The points form a row 100 apart, from 50000 for the first to 53900 for the fortieth, all
        // within the rectangle.
        point.m_vPos[0] = 50000.0f + static_cast<float>(e * 100);
        point.m_vPos[2] = 50000.0f;
        point.m_vPos[3] = 1.0f;
        point.m_bValid = 1;
      }
      // Every plan has a siege object of its own, so the part numbers below can repeat from side
      // to side without clashing. Each object gets 1 + 4 + 10 + 20 = 35 parts.
      const uint32_t dwObject = S_SIDE_PLAN::kFirstSiegeObject + s;
      AddPart(kSideBenchPart2, dwObject, 2);
      for (uint32_t p = 3; p <= 6; ++p) AddPart(kSideBenchKind2, dwObject, p);
      for (uint32_t p = 43; p <= 52; ++p) AddPart(kSideBenchKind3, dwObject, p);
      for (uint32_t p = 23; p <= 42; ++p) AddPart(kSideBenchKind5, dwObject, p);

      S_SIDE_AI& side = m_pWorld->m_SideAi[s];
      // Reset and activation come first, so the started flag, the workers and the post settings
      // written afterwards are what the benchmark starts from.
      ResetSideAi(&side);
      ActivateSideAi(&side, s);
      side.m_byFlags |= kSideAiStarted;
      uint32_t dwSlotUnit = 0;
      // The unit counter is taken by reference, so consecutive calls hand out consecutive units.
      // Both counters restart for each side, which means the three sides list the same units.
      auto fill = [&](SideWorkers& workers, uint32_t& dwUnit) {
        for (S_SIDE_WORKER& worker : workers) {
          worker = {static_cast<uint16_t>(dwUnit++), static_cast<uint16_t>(kAiNoOfficer), 0};
        }
      };
      fill(side.m_Kind1.m_Worker, dwSlotUnit);
      for (S_SIDE_AI_SLOT& slot : side.m_Kind2) fill(slot.m_Worker, dwSlotUnit);
      for (S_SIDE_AI_SLOT& slot : side.m_Kind3) fill(slot.m_Worker, dwSlotUnit);
      // Crews start at unit 60, where the assignment worker types begin. With four soldiers to a
      // post, post 0 takes units 60-63 and post 1 takes 64-67.
      uint32_t dwCrewUnit = 60;
      for (uint32_t i = 0; i < S_SIDE_AI::kAssignmentCount; ++i) {
        S_SIDE_AI_ASSIGNMENT& post = side.m_Assignment[i];
        fill(post.m_Worker, dwCrewUnit);
        // Even posts start closed and odd ones with a countdown running, so both states are
        // present on every side.
        if (i % 2 == 0) {
          post.m_byFlags |= kSidePostClosed;  // fired, its offers renewed
        } else {
          post.m_byFireCountdown = 150;
        }
      }
    }
  }
  // Tears down in the reverse of the creation order. The body runs before the members are
  // destroyed, so the managers go while the part objects and file bytes still exist.
  ~CSideAiBench() {
    RegisterBattleStageServices(nullptr);
    CStageSiegeManager::Destroy();
    CRegisterPiecesManager::Destroy();
    COpl::Destroy();
  }

  // The completion values the frame raises, put back so that every run works.
  void ResetParts() {
    for (S_STAGE_GROUP_STATE* pGroup : m_apWorked) pGroup->nPercent = 50;
  }


 private:
  // Makes one part: a state record at 50 percent and 1000 of 5000 hit points, and a placed object
  // pointing to it, registered under its siege object and part number.
  void AddPart(uint32_t dwType, uint32_t dwObject, uint32_t dwPart) {
    S_STAGE_GROUP_STATE& group = m_Groups.emplace_back();
    group.fHitPoints = 1000.0f;
    group.fMaxHitPoints = 5000.0f;
    group.nPercent = 50;
    S_COLL_PIECE& object = m_Objects.emplace_back();
    object.pInstance = COpl::Get()->GetInstance(0);
    object.pMember = COpl::Get()->GetGroupMember(0, 0);
    object.dwType = object.dwPart = dwType;
    object.pGroup = &group;
    object.nGimmickGroup = static_cast<int32_t>(dwObject);
    object.nGimmickIndex = static_cast<int32_t>(dwPart);
    m_pSiege->RegisterObject(&object);
    // Kind-5 parts are left out of the list, so ResetParts does not touch them.
    if (dwType != kSideBenchKind5) m_apWorked.push_back(&group);
  }

  std::vector<uint8_t> m_File;
  // Deques, because emplace_back leaves references to existing elements valid. A vector could move
  // them as it grows and break the pointers already held by the siege manager, the objects and
  // m_apWorked.
  std::deque<S_STAGE_GROUP_STATE> m_Groups;
  std::deque<S_COLL_PIECE> m_Objects;
  std::vector<S_STAGE_GROUP_STATE*> m_apWorked;
  CStageSiegeManager* m_pSiege = nullptr;
};

void BM_SideAiThreeSidesOnAMeasuringFrame(benchmark::State& state) {
  CSideAiBench bench;
  CBattleWorld& world = *bench.m_pWorld;
  // The frame number is fixed at 0 outside the loop, so every iteration asks for the same
  // measuring frame.
  const S_SIDE_AI_STEP step{world.m_UnitAi, world.m_OfficerAi, 0};
  for (auto _ : state) {
    // Runs inside the timing: 15 worked parts on each of three sides make 45 small writes per
    // iteration.
    bench.ResetParts();
    for (S_SIDE_AI& side : world.m_SideAi) UpdateSideAi(&side, step);
    benchmark::DoNotOptimize(world.m_SideAi[0].m_byFlags);
  }
  // The posts kept their soldiers: a run that dropped them would measure nothing.
  uint32_t dwWorkers = 0;
  for (const S_SIDE_AI& side : world.m_SideAi)
    for (const S_SIDE_AI_SLOT& slot : side.m_Kind3)
      for (const S_SIDE_WORKER& worker : slot.m_Worker) dwWorkers += worker.m_wUnit != kAiNoUnit ? 1 : 0;
  // Only reported beside the time; a low count does not fail the run.
  state.counters["kind3_workers"] = dwWorkers;
}
BENCHMARK(BM_SideAiThreeSidesOnAMeasuringFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
