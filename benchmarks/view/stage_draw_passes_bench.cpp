// The stage prepare step for one view over 1,216 visible pieces: the choices alone
// (visibility with the plane test, level of detail, level kind and the static pass's
// fades), and the whole step with its coordinators, the pool's model objects bound and
// their draw records filled. The budget of the whole prepare step is 1 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "app/core/game_heap.h"
#include "benchmarks/bench_headless_device.h"
#include "engine/system/byte_array_stream.h"
#include "engine/system/memory_allocator.h"
#include "engine/scene/model/model_data.h"
#include "engine/scene/scene.h"
#include "tools/engine/m1g_builder.h"
#include "view/core/frustum_planes.h"
#include "view/stage_draw/stage_draw_passes.h"

namespace {

// 1,216 pieces in a grid in front of the eye, every one drawing the given model.
std::vector<S_STAGE_PIECE> MakePieces(zeb2::CModelData* pModel) {
  // The grid has 64 columns and 19 rows, x from -8000 to 7750 and z from 500 to 9500. Piece 130 is
  // column 2 of row 2, at x = -7500 and z = 1500.
  std::vector<S_STAGE_PIECE> pieces(1216, S_STAGE_PIECE::Make());
  for (size_t i = 0; i < pieces.size(); ++i) {
    S_STAGE_PIECE& p = pieces[i];
    const float x = -8000.0f + 250.0f * static_cast<float>(i % 64);
    const float z = 500.0f + 500.0f * static_cast<float>(i / 64);
    p.vCentre = {x, 100.0f, z, 1.0f};
    p.fHorizontalExtent = p.fVerticalExtent = p.fSize = 400.0f;
    // The same model fills all three slots, so whichever of them is chosen, there is a model to
    // draw.
    p.apModel[0] = p.apModel[1] = p.apModel[2] = pModel;
    p.placement.bySizeClass = 6;
    p.placement.bPlaced = 1;
    // Kind and state together repeat every six pieces. One piece in four, 304 in all, is marked
    // inside, and as those have even numbers their state is 0.
    p.placement.nKind = static_cast<int32_t>(i % 3);
    p.placement.nState = static_cast<int32_t>(i % 2);
    p.abInside[0] = static_cast<uint8_t>(i % 4 == 0);
    // Distance and depth are both the row's z and leave x out, so the 64 pieces of a row share one
    // value.
    p.afDistance[0] = z;
    p.afDepth[0] = z;
  }
  // The list links are addresses inside the vector's own storage. Returning the vector keeps that
  // storage, but copying or growing it would leave the links pointing at the old elements.
  for (size_t i = 0; i + 1 < pieces.size(); ++i) pieces[i].apVisibleNext[0] = &pieces[i + 1];
  return pieces;
}

// Taken as normal times point plus constant, points in view come out positive. The last two keep z
// between 64 and 30000, and the first piece, at x = -8000 and z = 500, gives 0.7 * -7500 = -5250
// on the first plane.
constexpr S_PLANE4 kPlanes[6] = {{0.7f, 0, 0.7f, 0}, {-0.7f, 0, 0.7f, 0}, {0, -0.9f, 0.4f, 0},
                                 {0, 0.9f, 0.4f, 0}, {0, 0, 1, -64},     {0, 0, -1, 30000}};

// A one-node model with one mesh of one triangle.
std::vector<uint8_t> BuildModel() {
  tools::M1gFile f = tools::OneTriangleModel();
  // The layer name has to match the one the benchmark gives the scene's layer 0.
  f.meshGroups[0].a.push_back(tools::M1gLayerEntry{"STD", 0, 0, {0}});
  return tools::BuildM1g(f);
}

// Times the whole step, with real model data and draw buffers, over the list that MakePieces
// links.
void BM_StageBuildViewPasses1216(benchmark::State& state) {
  constexpr size_t kRegionSize = 16u << 20;
  void* pRegion = std::aligned_alloc(64, kRegionSize);
  GetGameHeap().LayRegion(pRegion, kRegionSize);
  // The scene and the coordinators on an engine allocator of their own; the stacks and
  // draw-record buffers on the game heap.
  constexpr size_t kEngineSize = 16u << 20;
  void* pEngineRegion = std::aligned_alloc(64, kEngineSize);
  zeb2::CMemoryAllocator allocator;
  allocator.Initialize(pEngineRegion, kEngineSize, 4, 4, 16);
  bench::SHeadlessDevice device;
  const bool bDevice = device.StartDevice();
  // A failure passes down as null: no device gives no scene, and no scene gives no model, which
  // the test before the loop catches.
  zeb2::CScene* pScene = bDevice ? zeb2::CScene::Create(device.pDevice, 1u << 20, &allocator) : nullptr;
  if (pScene != nullptr) pScene->SetLayerName(0, "STD");  // the model's layer
  const std::vector<uint8_t> model = BuildModel();
  zeb2::CByteArrayInputStream stream;
  stream.Open(model.data(), 0, static_cast<uint32_t>(model.size()));
  zeb2::CModelData* pModel = pScene != nullptr ? pScene->LoadModelData(&stream, true) : nullptr;
  auto passes = std::make_unique<CStageDrawPasses>();
  S_STAGE_DRAW_PARAMS params = S_STAGE_DRAW_PARAMS::Make(false, 1);
  params.dwStaticCapacity = 1216;
  passes->Setup(params, S_STAGE_DRAW_MODE{}, true, true);
  passes->SetViewPlanes(0, kPlanes);
  const S_STAGE_DRAW_CONTEXT context{nullptr, pScene, &allocator, nullptr, nullptr, {}};
  if (pModel == nullptr || !passes->CreateDrawBuffers(context, 1, false, false)) {
    // There is no return here, so a failed setup still runs the shared teardown below.
    state.SkipWithError("the stage's buffers could not be made");
  } else {
    std::vector<S_STAGE_PIECE> pieces = MakePieces(pModel);
    // The model has one node, so a single identity matrix can serve every piece. It must outlive
    // the loop, as the pieces hold only its address.
    S_MATRIX44 node = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    for (S_STAGE_PIECE& p : pieces) p.pNodeMatrices = &node;
    for (auto _ : state) {
      passes->BeginStageFrame();
      benchmark::DoNotOptimize(passes->BuildViewPasses(0, &pieces[0]));
    }
    state.counters["drawn"] = passes->GetStaticCount(0) + passes->GetTranslucentCount(0);
  }
  // The passes go first, while the scene, the allocator and the game heap they were given still
  // exist. Then come the model, the scene and the device, and each region is freed only after its
  // allocator or heap has let go of it.
  passes.reset();
  if (pModel != nullptr) pModel->Release();
  if (pScene != nullptr) pScene->Release();
  device.StopDevice();
  allocator.Detach();
  std::free(pEngineRegion);
  GetGameHeap().ForgetRegion();
  std::free(pRegion);
}
BENCHMARK(BM_StageBuildViewPasses1216)->Unit(benchmark::kMicrosecond);

// Times the choices alone: there is no device, scene or draw buffer, and the results go to a plain
// array.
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
    // The address 16 only makes the pointer non-null. No model lies there, so the code timed here
    // must not read through it.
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
  // PrepareViewModels is given no capacity, so the array must hold all it writes. 2048 leaves 832
  // entries beyond one for each piece.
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
