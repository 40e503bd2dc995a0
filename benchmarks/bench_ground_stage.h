// A battle-sized synthetic stage for the benchmarks that ask the ground: 2,000 box
// collision pieces over the whole field with the stage-collision flag in every cell,
// and a near ground of 384 x 384 cells of gentle hills (heights 0 to 400). Built once
// per program and installed as the running stage; every user shares the one instance.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <random>
#include <vector>

#include "app/core/game_heap.h"
#include "benchmarks/bench_coll_stage.h"
#include "benchmarks/bench_headless_device.h"
#include "engine/system/byte_array_stream.h"
#include "stage/collision/coll_hash.h"
#include "stage/collision/coll_piece.h"
#include "stage/view_stage_services_impl.h"
#include "tools/stage/collision_file_writer.h"
#include "tools/engine/sdf_builder.h"
#include "view/core/view_stage_services.h"
#include "view/terrain/landscape.h"

namespace bench {

struct SGroundStage {
  static constexpr int kPieces = 2000;
  static constexpr float kSpacing = 2100.0f;  // 45 x 45 places over the battlefield
  static constexpr size_t kHeapSize = 96u << 20;

  std::vector<S_COLL_TYPE> types = {S_COLL_TYPE{1, 0, 1, 0, 1, 0, 0}, S_COLL_TYPE{2, 0, 2, 0, 1, 0, 0}};
  std::deque<S_COLL_PIECE> pieces;
  std::vector<uint8_t> file;
  SUniformCellMaps cells;
  SHeadlessDevice device;
  void* pHeap = nullptr;
  void* pEngineBlock = nullptr;
  Terrain::Landscape* pGround = nullptr;
  // False when the near ground did not load: the users skip.
  bool bReady = false;

  static std::vector<uint8_t> BuildGround() {
    tools::SdfGround g;
    g.dwMode = 1;
    g.nCellsX = 384;
    g.nCellsZ = 384;
    g.nPatchVerts = 17;
    g.nLevels = 3;
    g.aLayers = {tools::SdfLayer{500.0f, 500.0f}};
    for (int32_t z = 0; z <= g.nCellsZ; ++z) {
      for (int32_t x = 0; x <= g.nCellsX; ++x) {
        g.awHeights.push_back(static_cast<uint16_t>(200 + (x * 7 + z * 13) % 200));
      }
    }
    g.awCellWords = tools::SdfCellWords(g.nCellsX, g.nCellsZ, tools::kSdfCellDrawn | tools::SdfLayerBit(0, 0));
    for (int32_t p = 0; p < 24 * 24; ++p) g.aTiles.push_back({0});
    return tools::BuildSdfFile(g);
  }

  SGroundStage() {
    const std::vector<S_COLL_TRIANGLE> tris =
        CollisionBoxTriangles(S_VECTOR4{-150, 0, -150, 1}, S_VECTOR4{150, 450, 150, 1});
    file = WriteCollisionFile({CollisionBlockFromTriangles(tris)});
    StageCollClearHash(&g_StageCollHash);
    StageCollSetTypes(types.data(), static_cast<uint32_t>(types.size()));
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> jitter(-300.0f, 300.0f);
    for (int i = 0; i < kPieces; ++i) {
      const float x = 1000.0f + kSpacing * static_cast<float>(i % 45) + jitter(rng);
      const float z = 1000.0f + kSpacing * static_cast<float>(i / 45) + jitter(rng);
      S_COLL_PIECE& p = pieces.emplace_back(MakeBoxPiece(x, z, 150.0f, 450.0f, static_cast<uint32_t>(i % 2)));
      StageCollTakeBlock(&p, file.data(), file.size(), 0);
      StageCollRegisterPiece(&g_StageCollHash, &p);
    }
    cells.Install(0x06);  // stage collision ground and pieces near, everywhere
    RegisterViewStageServices(GetStageViewServices());

    device.StartDevice();
    pHeap = std::aligned_alloc(4096, kHeapSize);
    pEngineBlock = std::aligned_alloc(4096, CGameHeap::kEngineHeapBlockSize + 4084);
    GetGameHeap().LayRegion(pHeap, kHeapSize);
    GetGameHeap().InitEngineAllocator(pEngineBlock);
    const std::vector<uint8_t> ground = BuildGround();
    pGround = Terrain::Landscape::Create();
    zeb2::CByteArrayInputStream stream;
    stream.Open(ground.data(), 0, static_cast<uint32_t>(ground.size()));
    if (pGround == nullptr || !pGround->LoadSdf(&stream, device.pDevice)) return;
    pGround->BuildPatchBuffers();
    pGround->ResetPatchState();
    g_pLandscape = pGround;
    bReady = true;
  }
};

inline SGroundStage& GroundStage() {
  static SGroundStage s_Stage;
  return s_Stage;
}

}  // namespace bench
