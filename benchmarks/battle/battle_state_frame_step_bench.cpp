// The battle-state frame step of a full battle: 150 officers on 300 units of 80
// troops, every area node handed to the attrition in turn, 128 script events tested
// every frame and the sides', troops' and bases' tasks staggered over the second, on
// stand-ins for the AI and the actors (budget 0.1 ms).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/core/game_heap.h"
#include "app/core/game_random.h"
#include "battle/services/battle_actor_services.h"
#include "battle/services/battle_ai_services.h"
#include "battle/battle_setup.h"
#include "battle/core/battle_state.h"
#include "battle/core/battle_task_scheduler.h"
#include "battle/events/event_manager.h"
#include "battle/core/game_mode_state.h"
#include "battle/troops/player_info.h"
#include "battle/rules/side_tasks.h"
#include "tests/support/doubles/battle_actor_services_double.h"
#include "tests/support/doubles/battle_ai_services_double.h"
#include "tools/battle/event_script_writer.h"

namespace {

// Fills a battle state by hand, steps it once per benchmark iteration and takes it down again. The
// two doubles register themselves as the AI and actor services when built, so the frame step gets
// its answers from them. The bench's constructor lays the heap region, creates the state on it,
// fills areas, sides, units and officers, registers the tasks and publishes the event manager
// last. State, game mode, scheduler and services are reached through global access, so the
// destructor has to undo the set-up in a fixed order.
class CBenchAi final : public CBattleAiServicesDouble {
 public:
  CBenchAi() { RegisterBattleAiServices(this); }
  ~CBenchAi() override { RegisterBattleAiServices(nullptr); }
  bool HasBattleWorld() override { return true; }
  uint32_t GetTroopAiTroop(uint32_t dwTroop) override { return dwTroop; }
  void SetActorModeByte(uint32_t, uint32_t) override {}
};

// Officers' actors standing at their units with three quarters of their life.
class CBenchActors final : public CBattleActorServicesDouble {
 public:
  CBenchActors() { RegisterBattleActorServices(this); }
  ~CBenchActors() override { RegisterBattleActorServices(nullptr); }
  // Fills x, y and z only; the fourth component stays as the caller had it. An actor past the
  // officer table gets false and an untouched vector.
  bool GetActorPosition(uint32_t dwActor, float (&vPosition)[4]) override {
    if (dwActor >= kOfficerEntryCount) return false;
    for (int i = 0; i < 3; ++i) vPosition[i] = m_vPos[dwActor][i];
    return true;
  }
  bool GetActorYaw(uint32_t, float* pfYaw) override {
    *pfYaw = 0.0f;
    return true;
  }
  bool GetActorLife(uint32_t dwActor, float* pfLife) override {
    if (dwActor >= kOfficerEntryCount) return false;
    *pfLife = m_fLife[dwActor];
    return true;
  }
  bool GetActorLifeMax(uint32_t, float* pfLifeMax) override {
    *pfLifeMax = 1000.0f;
    return true;
  }
  bool GetGroundAt(const float (&)[4], float* pfHeight) override {
    *pfHeight = 0.0f;
    return true;
  }
  // The value is kept, so life taken in one frame is what GetActorLife answers in the next.
  // Numbers past the table are dropped, as there is no result to report them with.
  void SetActorLife(uint32_t dwActor, float fLife) override {
    if (dwActor < kOfficerEntryCount) m_fLife[dwActor] = fLife;
  }

  float m_vPos[kOfficerEntryCount][3] = {};
  float m_fLife[kOfficerEntryCount] = {};
};

// 128 events whose triggers are tested every frame and never hold.
std::vector<uint8_t> BuildEvents() {
  CEventScriptWriter writer;
  for (uint32_t n = 0; n < 128; ++n) {
    S_EVENT_SOURCE event;
    event.m_dwNumber = n;
    // Ids run from 100 to 227, apart from the numbers 0 to 127.
    event.m_dwId = 100 + n;
    event.m_Trigger = EventAnd({EventCondition(40, {}), EventCondition(40, {}, true)});
    event.m_Then = {EventAction(120, {1, 1})};
    writer.Add(event);
  }
  return writer.Build();
}

class CFrameStepBench {
 public:
  CFrameStepBench() {
    // aligned_alloc wants a size that is a multiple of the alignment, so the sum is rounded down
    // to 16. That loses 15 bytes at the most, which the extra 256 KiB covers.
    m_nRegionSize = (sizeof(CBattleState) + 256 * 1024) / 16 * 16;
    m_pRegion = std::aligned_alloc(16, m_nRegionSize);
    GetGameHeap().LayRegion(m_pRegion, m_nRegionSize);
    m_pState = CreateBattleState();
    // A fixed seed gives every run the same random sequence, which keeps timings comparable.
    SetRandomSeed(1);
    CGameModeState& mode = GetGameModeState();
    // The mode state is global and may hold flags from earlier use, so all of its bits are cleared
    // first.
    mode.ClearFlagBits(~0u);
    mode.m_dwFrame = 0;
    // The largest 32-bit value, with the frame count at 0, keeps the time limit out of the way of
    // a long run.
    mode.m_dwTimeLimit = 0xFFFFFFFFu;

    // Every node in use, a third of them under attrition for side 1.
    for (uint32_t n = 0; n < kAreaNodeCount; ++n) m_pState->m_AreaNode[n].m_nStatus = 0;
    for (uint32_t x = 0; x < 96; ++x) {
      for (uint32_t z = 0; z < 96; ++z) {
        // Cells lie x-major, 96 to a column of z. AreaIndex computes the same index and must
        // change along with this.
        S_AREA_CELL& cell = m_pState->m_AreaCell[x * 96 + z];
        cell.m_byDefaultNode = static_cast<uint8_t>((x / 8) * 12 % 128 + z / 8);
        cell.m_byFirstNode = cell.m_byDefaultNode;
        cell.m_bySplit = 0;
      }
    }
    S_SIDE_EXTRA& extra = m_pState->m_SideExtra[1];
    // The list is attached to the pool in the battle state before the appends, which store their
    // nodes there.
    extra.m_Nodes.Attach(m_pState->m_abySideNodePool, 128);
    // Takes nodes 0, 3, 6 up to 126, 43 in all. The last step gives 129, which still fits the
    // uint8_t, so the loop ends.
    for (uint8_t n = 0; n < 128; n += 3) extra.m_Nodes.Append(n);
    extra.m_bHasAreas = 1;
    extra.m_byAreaFlags = 0x2;
    for (uint32_t s = 0; s < kSideCount; ++s) {
      S_BATTLE_SIDE& side = m_pState->m_Side[s];
      side.m_dwIndex = s;
      side.m_dwArmy = s;
      // Side 1, for example, gets 0b111 without 0b010, which is 0b101: sides 0 and 2.
      side.m_dwHostileMask = 0b111u & ~(1u << s);  // each side fights the other two
      side.m_dwStrength = 500;
    }

    // 300 units of 80 troops; 150 of them have an officer standing with them.
    for (uint32_t u = 0; u < kUnitCount; ++u) {
      // Units are dealt round the troops: unit 85 goes to troop 5. With 300 units, troops 0 to 59
      // get four members and the rest three.
      const uint32_t t = u % kTroopCount;
      S_TROOP& troop = m_pState->m_Troop[t];
      troop.m_dwSide = t % kSideCount;
      troop.m_Members.Append(static_cast<uint16_t>(u));
      S_UNIT& unit = m_pState->m_Unit[u];
      unit.m_dwTroop = t;
      // Spreads the units on a lattice 1000 apart. Unit 95 stands at x = 1000 + 5 * 1000 = 6000
      // and z = 1000 + 23 * 1000 = 24000.
      unit.m_vPos[0] = 1000.0f + static_cast<float>(u % 90) * 1000.0f;
      unit.m_vPos[2] = 1000.0f + static_cast<float>(u / 4) * 1000.0f;
      // Needs the position set above. The default node can be taken without a split test because
      // every cell was given split 0.
      unit.m_dwAreaNode = m_pState->m_AreaCell[AreaIndex(unit.m_vPos)].m_byDefaultNode;
      unit.m_dwUnitType = 400;
      unit.m_dwWord13 = 600;
      unit.m_dwWord14 = 1000;
      // Entry, unit and actor share the number u here, so the test also keeps u inside the
      // doubles' arrays.
      if (u < kOfficerEntryCount) {
        S_OFFICER_ENTRY& entry = m_pState->m_OfficerEntry[u];
        // Reset comes first so that it can't undo the fields set below.
        entry.Reset(u);
        entry.m_dwSide = troop.m_dwSide;
        entry.m_dwUnit = u;
        entry.m_dwMember = 0;
        entry.m_dwUnitType = 400;
        // Closes the link in the other direction: the entry names its unit and the unit its entry,
        // and the two must agree.
        unit.m_dwOfficerEntry = u;
        for (int k = 0; k < 3; ++k) m_Actors.m_vPos[u][k] = unit.m_vPos[k];
        m_Actors.m_fLife[u] = 750.0f;
      }
    }

    // Tasks as the set-up staggers them: the sides', the troops' and the bases'.
    CBattleTaskScheduler& scheduler = CBattleTaskScheduler::GetInstance();
    scheduler.SetStorage(scheduler.GetBuiltInEntries(), CBattleTaskScheduler::kBuiltInCount);
    // One counter is handed to all three loops instead of being started anew for each kind of
    // task.
    uint32_t dwCounter = 0;
    for (uint32_t s = 0; s < kSideCount; ++s) RegisterStaggeredTask(dwCounter, SideTask, s);
    for (uint32_t t = 0; t < kTroopCount; ++t) RegisterStaggeredTask(dwCounter, TroopTask, t);
    for (uint32_t b = 0; b < kBaseCount; ++b) RegisterStaggeredTask(dwCounter, BaseTask, b);

    // Kept in a member so the script bytes live as long as the manager that loaded them.
    m_abyEvents = BuildEvents();
    m_pManager = std::make_unique<CEventManager>();
    m_pManager->Init();
    m_pManager->LoadEvents(m_abyEvents);
    // Published only after Init and LoadEvents, so nobody finds a manager without its events.
    SetEventManager(m_pManager.get());
  }
  ~CFrameStepBench() {
    // Undoes the set-up from the outside in: the manager is unpublished before it ends, and it
    // ends while the battle state still exists. The region is freed last because the game heap is
    // laid on it until ForgetRegion.
    SetEventManager(nullptr);
    m_pManager->EndBattle();
    m_pManager.reset();
    CBattleTaskScheduler::GetInstance().SetStorage(CBattleTaskScheduler::GetInstance().GetBuiltInEntries(),
                                                   CBattleTaskScheduler::kBuiltInCount);
    DestroyBattleState();
    GetGameHeap().ForgetRegion();
    std::free(m_pRegion);
  }

  // Uses x and z and leaves the height out. Cell coordinates 3 and 5 give 3 * 96 + 5 = 293.
  static uint32_t AreaIndex(const float (&vPos)[4]) {
    return AreaCellCoordinate(vPos[0]) * 96 + AreaCellCoordinate(vPos[2]);
  }

 private:
  // The doubles are members, so they register before the constructor's body runs and unregister
  // after the destructor's body. Set-up and teardown both have the services in place.
  CBenchAi m_Ai;
  CBenchActors m_Actors;
  size_t m_nRegionSize = 0;
  void* m_pRegion = nullptr;
  CBattleState* m_pState = nullptr;
  std::vector<uint8_t> m_abyEvents;
  std::unique_ptr<CEventManager> m_pManager;
};

// Set-up stays outside the timed loop. The battle isn't reset between iterations, so each step
// starts from what the one before left behind.
void BM_BattleStateFrameStep(benchmark::State& state) {
  CFrameStepBench bench;
  for (auto _ : state) {
    BattleStateFrameStep();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BattleStateFrameStep)->Unit(benchmark::kMicrosecond);

}  // namespace
