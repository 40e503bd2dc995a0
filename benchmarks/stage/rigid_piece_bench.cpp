// The debris bodies' frame: 100 awake rigid pieces, each with its ground contact
// (one near-ground query) and its integration step, over a hilly built ground.
// Budget: 0.2 ms per frame.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "app/core/game_heap.h"
#include "benchmarks/bench_headless_device.h"
#include "engine/system/byte_array_stream.h"
#include "stage/managers/rigid_piece.h"
#include "tools/engine/sdf_builder.h"
#include "view/terrain/landscape.h"

namespace {

// 64 × 64 cells of 250 units with rolling hills.
std::vector<uint8_t> BuildGround() {
  tools::SdfGround g;
  g.nCellsX = 64;
  g.nCellsZ = 64;
  g.nPatchVerts = 17;
  g.nLevels = 3;
  g.awHeights.resize(static_cast<size_t>(g.VertsX() * g.VertsZ()));
  for (int32_t z = 0; z < g.VertsZ(); ++z) {
    for (int32_t x = 0; x < g.VertsX(); ++x) {
      // The product of sine and cosine stays within -1 and 1, so the height stays between 600 and
      // 1200. That fits uint16_t, and the cast below just drops the fraction.
      const double h = 900.0 + 300.0 * std::sin(x * 0.2) * std::cos(z * 0.15);
      g.awHeights[static_cast<size_t>(z * g.VertsX() + x)] = static_cast<uint16_t>(h);
    }
  }
  return tools::BuildSdfFile(g);
}

void BM_RigidPiecesFrame(benchmark::State& state) {
  bench::SHeadlessDevice device;
  device.StartDevice();
  constexpr size_t kRegionSize = 64u << 20;
  void* pRegion = std::aligned_alloc(4096, kRegionSize);
  void* pEngineBlock = std::aligned_alloc(4096, CGameHeap::kEngineHeapBlockSize + 4084);
  // The region is laid before the engine allocator is set up in its own block, and both happen
  // before the landscape is created. The end of the function undoes this in reverse: landscape,
  // allocator, region, then the two blocks.
  GetGameHeap().LayRegion(pRegion, kRegionSize);
  GetGameHeap().InitEngineAllocator(pEngineBlock);

  const std::vector<uint8_t> abyFile = BuildGround();
  Terrain::Landscape* pLand = Terrain::Landscape::Create();
  zeb2::CByteArrayInputStream stream;
  stream.Open(abyFile.data(), 0, static_cast<uint32_t>(abyFile.size()));
  if (pLand == nullptr || !pLand->LoadSdf(&stream, device.pDevice)) {
    state.SkipWithError("the ground did not load");
  } else {
    pLand->ClearPatchMarks();
    pLand->BuildPatchBuffers();
    pLand->ResetPatchState();
    g_pLandscape = pLand;

    // Thrown from just above the ground so that most of them touch it within the frames
    // measured.
    std::vector<S_RIGID_PIECE> aStart(100);
    for (int i = 0; i < 100; ++i) {
      const float x = 3000.0f + 150.0f * (i % 10);
      // The integer division gives the row in a grid ten wide: piece 37 stands in column 7 of row
      // 3, at x 4050 and z 3450.
      const float z = 3000.0f + 150.0f * static_cast<float>(i / 10);
      float fHeight = 0.0f;
      S_VECTOR4 n{};
      pLand->GetGroundPlane({x, 0.0f, z, 1.0f}, &fHeight, &n);
      RigidPieceInit(&aStart[i], {x, fHeight + 60.0f, z, 1.0f}, {-20, -8, -12, 1}, {20, 8, 12, 1},
                     {0.3f * (i % 3), 1.0f, -0.2f * (i % 5), 0}, {0.1f * i, 0.05f * i, 0.02f * i, 0});
    }
    std::vector<S_RIGID_PIECE> aPieces = aStart;
    int nFrame = 0;
    for (auto _ : state) {
      // The count is tested before the step, so the first throw runs 59 steps and each later one
      // 60, the frame of the reset included. The start state is copied back with the timer paused,
      // and the repeated throw keeps a long run from measuring mostly settled pieces.
      if (++nFrame == 60) {
        state.PauseTiming();
        aPieces = aStart;
        nFrame = 0;
        state.ResumeTiming();
      }
      for (S_RIGID_PIECE& piece : aPieces) {
        piece.byResting = 0;  // all awake
        RigidPieceStep(&piece);
      }
      benchmark::DoNotOptimize(aPieces.data());
    }
    // The global pointer is cleared before the landscape is deleted, so it does not outlive the
    // object.
    g_pLandscape = nullptr;
  }
  Terrain::Landscape::Delete(pLand);
  GetGameHeap().ReleaseEngineAllocator();
  GetGameHeap().ForgetRegion();
  std::free(pEngineBlock);
  std::free(pRegion);
  device.StopDevice();
}
BENCHMARK(BM_RigidPiecesFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
