// The briefing map's frame (budget 50 µs for the submission): 96 objects (the ground,
// bases and markers) handed to the coordinator and its draw list built.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "app/core/background_job.h"
#include "app/game_flow.h"
#include "app/core/game_heap.h"
#include "app/archive/link_data_archive.h"
#include "benchmarks/bench_headless_device.h"
#include "platform/clock.h"
#include "tools/stage/briefing_writer.h"
#include "tools/engine/lhsz_builder.h"
#include "tools/link_data_writer.h"
#include "tools/sample/battle/sample_briefing.h"
#include "view/briefing/briefing_scene.h"
#include "view/core/view_set.h"

namespace {

// Times rebuilding the briefing scene's object list and submitting it. The setup goes from device
// to game heap, then to a sample archive written into a temporary folder and opened, and last to
// the view set and the scene that loads from them. The heap, clock and working directory are
// shared by the whole process, so the end of the function puts them back before the memory is
// freed.
void BM_BriefingSubmit96(benchmark::State& state) {
  bench::SHeadlessDevice device;
  // Leaving here is possible only because no heap, clock or folder has been touched yet; later
  // failures must run through the teardown below.
  if (!device.StartDevice(1280, 720)) {
    state.SkipWithError("no device");
    return;
  }
  constexpr size_t kRegionSize = 32u << 20;
  void* pRegion = std::aligned_alloc(4096, kRegionSize);
  void* pEngineBlock = std::aligned_alloc(4096, CGameHeap::kEngineHeapBlockSize + 4084);
  GetGameHeap().LayRegion(pRegion, kRegionSize);
  GetGameHeap().InitEngineAllocator(pEngineBlock);
  plat::UseVirtualClock();
  const std::filesystem::path previous = std::filesystem::current_path();
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tv_briefing_bench";
  // The folder has to exist before it becomes the working directory, or the change throws.
  // OpenLinkDataArchive takes no path, so the process moves to where the writer puts its output.
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
  CBackgroundJob::GetInstance().Create();
  SetLinkDataLoadingFlag(0);
  SetLinkDataStartupMode(false);
  std::vector<tools::S_SAMPLE_ENTRY> entries;
  tools::AppendSampleBriefing(&entries);
  CLinkDataWriter writer;
  for (const tools::S_SAMPLE_ENTRY& e : entries) writer.SetPlain(e.dwId, e.bytes);
  writer.Write(folder);
  OpenLinkDataArchive();
  GetGameFlow()->m_iStage = 0;
  CreateBattleViewSet();
  CBriefingScene* pScene = new CBriefingScene();
  // The tests short-circuit: the view is set up only if the view set exists, and the scene loads
  // only after that succeeds.
  if (GetBattleViewSet() == nullptr || !GetBattleViewSet()->SetupBriefingView() || !pScene->Load()) {
    state.SkipWithError("the briefing map did not load");
  } else {
    for (auto _ : state) {
      // Without this reset the list would still be full from the previous pass, and the loop below
      // would add nothing.
      pScene->SetObjectsUsed(0);
      pScene->BuildObjects(1.0f);
      // Markers fill whatever BuildObjects left free, so the total stays the same however many
      // objects the map itself has. Index 95 gives x = 665 % 600 = 65, z = 1235 % 600 = 35 and a
      // last argument of 2.
      for (uint32_t i = pScene->GetObjectsUsed(); i < CBriefingScene::kObjectCount; ++i) {
        pScene->AddMarker(S_VECTOR4{static_cast<float>(i * 7 % 600), 0.0f, static_cast<float>(i * 13 % 600), 1.0f},
                          S_VECTOR4{0.0f, static_cast<float>(i) * 0.1f, 0.0f, 0.0f}, S_VECTOR4{1.0f, 1.0f, 1.0f, 0.0f},
                          S_VECTOR4{1.0f, 0.5f, 0.25f, 1.0f}, i % 3);
      }
      pScene->Submit();
      benchmark::DoNotOptimize(pScene->GetDrawRecord(95));
    }
    state.counters["objects"] = static_cast<double>(pScene->GetObjectsUsed());
  }
  pScene->Unload();
  delete pScene;
  DestroyBattleViewSet();
  StopBackgroundJob();
  CloseLinkDataArchive();
  CloseBackgroundJob();
  // The process leaves the folder before it is deleted.
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(folder);
  plat::UseRealClock();
  GetGameHeap().ReleaseEngineAllocator();
  GetGameHeap().ForgetRegion();
  std::free(pEngineBlock);
  std::free(pRegion);
  device.StopDevice();
}
BENCHMARK(BM_BriefingSubmit96)->Unit(benchmark::kMicrosecond);

}  // namespace
