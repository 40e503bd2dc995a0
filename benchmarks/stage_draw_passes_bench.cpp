// The stage prepare step's choices for one view over 1,216 visible pieces: visibility
// with the plane test, level of detail, level kind and the static pass's fades. The
// budget of the whole prepare step is 1 ms.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "view/frustum_planes.h"
#include "view/stage_draw_passes.h"

namespace {

void BM_StagePrepareViewModels1216(benchmark::State& state) {
  auto passes = std::make_unique<CStageDrawPasses>();
  S_STAGE_DRAW_PARAMS params = S_STAGE_DRAW_PARAMS::Make(false, 1);
  params.dwStaticCapacity = 1216;
  passes->Setup(params, S_STAGE_DRAW_MODE{}, true, true);
  const S_PLANE4 planes[6] = {{0.7f, 0, 0.7f, 0}, {-0.7f, 0, 0.7f, 0}, {0, -0.9f, 0.4f, 0},
                              {0, 0.9f, 0.4f, 0}, {0, 0, 1, -64},     {0, 0, -1, 30000}};
  passes->SetViewPlanes(0, planes);
  std::vector<S_STAGE_PIECE> pieces(1216, S_STAGE_PIECE::Make());
  for (size_t i = 0; i < pieces.size(); ++i) {
    S_STAGE_PIECE& p = pieces[i];
    const float x = -8000.0f + 250.0f * static_cast<float>(i % 64);
    const float z = 500.0f + 500.0f * static_cast<float>(i / 64);
    p.vCentre = {x, 100.0f, z, 1.0f};
    p.fHorizontalExtent = p.fVerticalExtent = p.fSize = 400.0f;
    p.apModel[0] = p.apModel[1] = p.apModel[2] = reinterpret_cast<zeb2::CModelData*>(16);
    p.placement.bySizeClass = 6;
    p.placement.bPlaced = 1;
    p.placement.nKind = static_cast<int32_t>(i % 3);
    p.placement.nState = static_cast<int32_t>(i % 2);
    p.abInside[0] = static_cast<uint8_t>(i % 4 == 0);
    p.afDistance[0] = z;
    p.afDepth[0] = z;
    p.apVisibleNext[0] = i + 1 < pieces.size() ? &pieces[i + 1] : nullptr;
  }
  std::vector<S_STAGE_DRAW_ENTRY> entries(2048);
  uint32_t n = 0;
  for (auto _ : state) {
    n = passes->PrepareViewModels(0, &pieces[0], entries.data());
    benchmark::DoNotOptimize(n);
  }
  state.counters["drawn"] = n;
}
BENCHMARK(BM_StagePrepareViewModels1216)->Unit(benchmark::kMicrosecond);

}  // namespace
