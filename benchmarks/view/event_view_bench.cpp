// Both players' event-view step at the battle's end (budget 10 µs): two battle-end
// views (one playing its camera move, one following its character), both halves of a
// paired special-attack view, and the fading of a few camera obstacles.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/core/game_heap.h"
#include "battle/core/game_mode_state.h"
#include "battle/troops/player_info.h"
#include "benchmarks/bench_headless_device.h"
#include "tests/support/doubles/view_actor_services_double.h"
#include "tools/stage/view_data_writer.h"
#include "view/camera/camera_obstacle_list.h"
#include "view/stage_draw/stage_piece.h"
#include "view/core/view_actor_services.h"
#include "view/camera/view_control_manager.h"
#include "view/core/view_set.h"

namespace {

class Actors : public CViewActorServicesDouble {
 public:
  // Only players 0 and 1 exist; for a higher index the result is false and the output is left
  // untouched.
  bool GetPlayerActorSnapshot(uint32_t dwPlayer, S_VIEW_ACTOR_SNAPSHOT* pOut) override {
    if (dwPlayer > 1) return false;
    *pOut = aSnap[dwPlayer];
    return true;
  }
  S_VIEW_ACTOR_SNAPSHOT aSnap[2]{};
};

void BM_EventViewStepTwoPlayers(benchmark::State& state) {
  bench::SHeadlessDevice device;
  if (!device.StartDevice(1280, 720)) {
    state.SkipWithError("no device");
    return;
  }
  constexpr size_t kRegionSize = 16u << 20;
  void* pRegion = std::aligned_alloc(4096, kRegionSize);
  GetGameHeap().LayRegion(pRegion, kRegionSize);
  CGameModeState& mode = GetGameModeState();
  mode.SetFlagBits(kGameModeFlagTwoPlayers | kGameModeFlagTimeStop);
  GetPlayerInfo().m_dwPlayerCount = 2;
  Actors actors;
  actors.aSnap[0].vPosition = S_VECTOR4{0.0f, 0.0f, 2000.0f, 1.0f};
  actors.aSnap[1].vPosition = S_VECTOR4{-500.0f, 0.0f, 300.0f, 1.0f};
  RegisterViewActorServices(&actors);

  CreateBattleViewSet();
  CViewControlManager* pManager = nullptr;
  std::vector<S_STAGE_PIECE> pieces(8);
  // The order matters: the manager is created only after the view set's setup succeeds, and the
  // assignment inside the condition means pManager is not null in the else branch.
  if (GetBattleViewSet() == nullptr || !GetBattleViewSet()->Setup(2u << 20, true) ||
      (pManager = CreateViewControlManager()) == nullptr) {
    state.SkipWithError("no view set");
  } else {
    pManager->StartBattle();
    const std::vector<uint8_t> abyFile = tools::BuildSampleWinLoseView();
    // The view file goes into the manager's fields before the two Load calls, which receive
    // nothing but a player index.
    pManager->m_pbyWinLoseView = static_cast<uint8_t*>(GameHeapAlloc(16, abyFile.size()));
    std::memcpy(pManager->m_pbyWinLoseView, abyFile.data(), abyFile.size());
    pManager->m_dwWinLoseViewSize = static_cast<uint32_t>(abyFile.size());
    pManager->m_aGameOver[0].Load(0);
    pManager->m_aGameOver[1].Load(1);
    mode.m_nOutcome = 1;  // player 1 plays motion 1, player 2 follows
    pManager->StartGameOverView(0);
    pManager->StartGameOverView(1);
    for (auto _ : state) {
      // Only half 0 is checked, but both starts are issued together, so the pair begins in step.
      // This also covers the first pass, when nothing runs yet.
      if (!pManager->m_Ranbu.m_aHalf[0].IsRunning()) {
        pManager->m_Ranbu.Start(0);
        pManager->m_Ranbu.Start(4);
      }
      // All eight pieces are reported again before each update, alternating by index: 0, 2, 4 and
      // 6 with 0, the odd ones with 1.
      for (uint32_t i = 0; i < pieces.size(); ++i) AddCameraObstacle(&pieces[i], i & 1u);
      pManager->Update();
      benchmark::DoNotOptimize(GetPlayerView(1)->m_vEye);
    }
    pManager->EndBattle();
  }
  DestroyViewControlManager();
  DestroyBattleViewSet();
  // The service is a local object, so its pointer must be withdrawn before the function returns.
  RegisterViewActorServices(nullptr);
  mode.m_nOutcome = kOutcomeUndecided;
  GetGameHeap().ForgetRegion();
  std::free(pRegion);
  device.StopDevice();
}
BENCHMARK(BM_EventViewStepTwoPlayers)->Unit(benchmark::kMicrosecond);

}  // namespace
