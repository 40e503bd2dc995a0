// One frame of the in-battle pause menu (mode 1) at rest on its main list: the state
// machine, the map view's camera and markers, the backdrop's 128 mist particles, the
// header, the command menu and the frame, then the draw into the queue, which is
// emptied without a device. Its budget is 100 us. The second program runs a pause
// frame through the battle screen's host on the battle information page of a battle
// with two sides of twelve troops and six bases (UpdatePauseMenu and DrawPauseMenu,
// with every page stepped and drawn); its budget is 150 us. The "allocations" and
// "heap_bytes" counters are what the steady frames took of operator new and of the
// game heap: both must stay 0.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

#include "app/core/game_heap.h"
#include "app/input/input_system.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "benchmarks/bench_allocations.h"
#include "screens/battle_menus.h"
#include "screens/pause/pause_menu.h"
#include "screens/pause/pause_menu_host.h"
#include "screens/pause/pause_menu_pages.h"
#include "ui/draw/prim_queue.h"

namespace {

constexpr size_t kPauseBenchHeapSize = 96u << 20;

void BM_PauseMenuFrame(benchmark::State& state) {
  void* pRegion = std::aligned_alloc(4096, kPauseBenchHeapSize);
  GetGameHeap().LayRegion(pRegion, kPauseBenchHeapSize);
  CPrimQueue* pQueue = CPrimQueue::Create();
  CBattleState* pBattle = CreateBattleState();
  GetGameModeState().m_nSavesLeft = 2;
  if (pQueue == nullptr || pBattle == nullptr || !CreatePauseMenuObject()) {
    state.SkipWithError("no queue, battle or menu");
  } else {
    CPauseMenu& menu = *GetPauseMenu();
    menu.Open(1);
    for (int32_t i = 0; i < 300 && !(menu.m_nState == CPauseMenu::kStateMainMenu && menu.m_nStep == 1); ++i) {
      menu.Update();
      menu.Draw();
      pQueue->Flush();
    }
    if (menu.m_nState != CPauseMenu::kStateMainMenu) state.SkipWithError("the main list was not reached");
    const uint32_t dwHeapBefore = GetGameHeap().GetFreeBytes();
    uint64_t qwAllocations = 0;
    for (auto _ : state) {
      const uint64_t qwBefore = BenchAllocationCount();
      benchmark::DoNotOptimize(menu.Update());
      menu.Draw();
      benchmark::DoNotOptimize(pQueue->GetRangeCount());
      pQueue->Flush();
      qwAllocations += BenchAllocationCount() - qwBefore;
    }
    state.counters["allocations"] = static_cast<double>(qwAllocations);
    state.counters["heap_bytes"] = static_cast<double>(dwHeapBefore) - GetGameHeap().GetFreeBytes();
    if (qwAllocations != 0) state.SkipWithError("the steady frames allocated");
  }
  ReleasePauseMenuObject();
  DestroyBattleState();
  CPrimQueue::Destroy();
  GetGameHeap().ForgetRegion();
  std::free(pRegion);
}
BENCHMARK(BM_PauseMenuFrame)->Unit(benchmark::kMicrosecond);

// Two sides of twelve troops each, six bases.
void FillBattle(CBattleState* pBattle) {
  for (uint32_t s = 0; s < 2; ++s) {
    S_BATTLE_SIDE& side = pBattle->m_Side[s];
    side.m_dwArmy = s + 1;
    side.m_dwTeam = s;
    for (uint32_t i = 0; i < 12; ++i) {
      const uint32_t t = s * 12 + i;
      side.m_TroopList.Append(static_cast<uint8_t>(t));
      pBattle->m_Troop[t].m_dwSide = s;
      pBattle->m_Troop[t].m_vPos[0] = 500.0f * static_cast<float>(i);
      pBattle->m_Troop[t].m_vPos[2] = 2000.0f * static_cast<float>(s + 1);
    }
  }
  for (uint32_t b = 0; b < kBaseCount; ++b) pBattle->m_Base[b].m_dwKind = b < 6 ? 1 : 2;
}

void BM_PauseInfoPageFrame(benchmark::State& state) {
  void* pRegion = std::aligned_alloc(4096, kPauseBenchHeapSize);
  GetGameHeap().LayRegion(pRegion, kPauseBenchHeapSize);
  CPrimQueue* pQueue = CPrimQueue::Create();
  CBattleState* pBattle = CreateBattleState();
  GetGameModeState().m_nSavesLeft = 2;
  RegisterPauseMenu();
  if (pQueue == nullptr || pBattle == nullptr || !CreatePauseMenu() || GetPauseMenuPages() == nullptr) {
    state.SkipWithError("no queue, battle, menu or pages");
  } else {
    FillBattle(pBattle);
    CPauseMenu& menu = *GetPauseMenu();
    OpenPauseMenu(kPauseMenuInBattle);
    for (int32_t i = 0; i < 300 && !(menu.m_nState == CPauseMenu::kStateMainMenu && menu.m_nStep == 1); ++i) {
      UpdatePauseMenu();
      DrawPauseMenu();
      pQueue->Flush();
    }
    // The page as its command opens it; then to rest on its second row.
    menu.SetState(CPauseMenuPages::kStateBattleInfo);
    for (int32_t i = 0; i < 60; ++i) {
      GetInputRecord(0).repeat = i == 40 ? InputBit(12) : 0;
      UpdatePauseMenu();
      DrawPauseMenu();
      pQueue->Flush();
    }
    GetInputRecord(0) = S_INPUT_RECORD{};
    if (menu.m_nState != CPauseMenuPages::kStateBattleInfo) state.SkipWithError("the information page was not reached");
    const uint32_t dwHeapBefore = GetGameHeap().GetFreeBytes();
    uint64_t qwAllocations = 0;
    for (auto _ : state) {
      const uint64_t qwBefore = BenchAllocationCount();
      benchmark::DoNotOptimize(UpdatePauseMenu());
      DrawPauseMenu();
      benchmark::DoNotOptimize(pQueue->GetRangeCount());
      pQueue->Flush();
      qwAllocations += BenchAllocationCount() - qwBefore;
    }
    state.counters["allocations"] = static_cast<double>(qwAllocations);
    state.counters["heap_bytes"] = static_cast<double>(dwHeapBefore) - GetGameHeap().GetFreeBytes();
    if (qwAllocations != 0) state.SkipWithError("the steady frames allocated");
  }
  ReleasePauseMenu();
  RegisterBattlePauseMenu(nullptr);
  GetPauseMenuHost().m_bMakesPages = false;
  DestroyBattleState();
  CPrimQueue::Destroy();
  GetGameHeap().ForgetRegion();
  std::free(pRegion);
}
BENCHMARK(BM_PauseInfoPageFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
