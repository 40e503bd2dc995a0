// The actors' ground and move-segment queries on a battle-sized stage: 2,000 collision
// pieces over the whole field with the stage-collision flag in every cell, and a near
// ground of 384 x 384 cells. Budgets per call: the highest ground 1.5 µs, the move
// segment 3 µs.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <deque>
#include <random>
#include <vector>

#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/core/unit_motion_data.h"
#include "actor/motion/actor_ground_query.h"
#include "app/core/game_heap.h"
#include "benchmarks/bench_coll_stage.h"
#include "benchmarks/bench_headless_device.h"
#include "engine/system/byte_array_stream.h"
#include "stage/collision/coll_hash.h"
#include "stage/collision/coll_piece.h"
#include "stage/view_stage_services_impl.h"
#include "tools/cell_map_writer.h"
#include "tools/collision_file_writer.h"
#include "tools/sdf_builder.h"
#include "view/core/view_stage_services.h"
#include "view/terrain/landscape.h"

namespace {

constexpr int kPieces = 2000;
constexpr int kQueries = 600;
constexpr float kSpacing = 2100.0f;  // 45 x 45 places over the battlefield
constexpr size_t kHeapSize = 96u << 20;

// Gentle hills: heights 0 to 400.
std::vector<uint8_t> BuildGround() {
  tools::SdfGround g;
  g.dwMode = 1;
  g.nCellsX = 384;
  g.nCellsZ = 384;
  g.nPatchVerts = 17;
  g.nLevels = 3;
  g.aLayers = {tools::SdfLayer{500.0f, 500.0f}};
  // The loops run to nCellsX and nCellsZ inclusive because heights belong to cell corners: 384
  // cells a side need 385 x 385 values.
  for (int32_t z = 0; z <= g.nCellsZ; ++z) {
    for (int32_t x = 0; x <= g.nCellsX; ++x) {
      // The stored words run from 200 to 399: x = 10, z = 10 gives 200 % 200 = 0, so 200.
      g.awHeights.push_back(static_cast<uint16_t>(200 + (x * 7 + z * 13) % 200));
    }
  }
  g.awCellWords = tools::SdfCellWords(g.nCellsX, g.nCellsZ, tools::kSdfCellDrawn | tools::SdfLayerBit(0, 0));
  // One entry for each patch: 17 vertices a side span 16 cells, and 384 / 16 = 24. Changing the
  // cell count or the patch size means changing this count too.
  for (int32_t p = 0; p < 24 * 24; ++p) g.aTiles.push_back({0});
  return tools::BuildSdfFile(g);
}

struct SWorld {
  std::vector<S_COLL_TYPE> types = {S_COLL_TYPE{1, 0, 1, 0, 1, 0, 0}, S_COLL_TYPE{2, 0, 2, 0, 1, 0, 0}};
  // A deque leaves its elements in place while it grows at the end, so the piece pointers handed
  // to the collision hash during the loop stay valid. A vector would move them on reallocation.
  std::deque<S_COLL_PIECE> pieces;
  std::vector<uint8_t> file;
  bench::SUniformCellMaps cells;
  bench::SHeadlessDevice device;
  void* pHeap = nullptr;
  void* pEngineBlock = nullptr;
  Terrain::Landscape* pGround = nullptr;
  CUnitMotionData unit;
  CActData actor;
  std::vector<S_VECTOR4> at, from, to;
  // Set only as the constructor's last step, so a failed ground load leaves it false and both
  // benchmarks skip.
  bool bReady = false;

  SWorld() {
    const std::vector<S_COLL_TRIANGLE> tris =
        CollisionBoxTriangles(S_VECTOR4{-150, 0, -150, 1}, S_VECTOR4{150, 450, 150, 1});
    file = WriteCollisionFile({CollisionBlockFromTriangles(tris)});
    StageCollClearHash(&g_StageCollHash);
    StageCollSetTypes(types.data(), static_cast<uint32_t>(types.size()));
    // The fixed seed gives the same layout on each run, which keeps timings comparable.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> jitter(-300.0f, 300.0f);
    for (int i = 0; i < kPieces; ++i) {
      // Piece 47 falls in column 2, row 1, so around x = 5200, z = 3100. With at most 300 of
      // jitter each way, neighbouring centres stay at least 1500 apart along their axis and the
      // 300-wide boxes cannot overlap.
      const float x = 1000.0f + kSpacing * static_cast<float>(i % 45) + jitter(rng);
      const float z = 1000.0f + kSpacing * static_cast<float>(i / 45) + jitter(rng);
      S_COLL_PIECE& p = pieces.emplace_back(bench::MakeBoxPiece(x, z, 150.0f, 450.0f, static_cast<uint32_t>(i % 2)));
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
    // Returning here leaves g_pLandscape untouched and the query lists empty.
    if (pGround == nullptr || !pGround->LoadSdf(&stream, device.pDevice)) return;
    pGround->BuildPatchBuffers();
    pGround->ResetPatchState();
    g_pLandscape = pGround;

    actor.SetOps(GetActKindOps(kActKindOfficer));
    actor.Activate();
    actor.m_nActKind = kActKindOfficer;
    actor.m_pUnitData = &unit;
    actor.m_nMotion = 1;

    // Half the points on pieces (collision ground above the hills), half in the open;
    // a quarter of the moves walk into a piece.
    for (int q = 0; q < kQueries; ++q) {
      // 37 shares no factor with 2000, so the 600 queries pick 600 different pieces scattered over
      // the field; q = 100 takes piece 1700.
      const S_COLL_PIECE& p = pieces[static_cast<size_t>(q * 37) % pieces.size()];
      // The offset (20, -30) stays inside the box's half-width of 150, while 900 on both axes
      // lands between pieces.
      at.push_back(q % 2 == 0 ? S_VECTOR4{p.vPosition.x + 20, 900, p.vPosition.z - 30, 1}
                              : S_VECTOR4{p.vPosition.x + 900, 900, p.vPosition.z + 900, 1});
      if (q % 4 == 0) {
        // The move starts 80 short of the box face at -150 and ends 20 short of it, within the 40
        // that the benchmark passes to the query.
        from.push_back(S_VECTOR4{p.vPosition.x - 230.0f, 300, p.vPosition.z, 1});
        to.push_back(S_VECTOR4{p.vPosition.x - 170.0f, 300, p.vPosition.z + 10.0f, 1});
      } else {
        from.push_back(S_VECTOR4{p.vPosition.x + 900.0f, 300, p.vPosition.z + 900.0f, 1});
        to.push_back(S_VECTOR4{p.vPosition.x + 906.0f, 300, p.vPosition.z + 905.0f, 1});
      }
    }
    bReady = true;
  }
};

SWorld& World() {
  // Built on the first call and shared by both benchmarks, which fetch it before their timed
  // loops, so setup is not measured.
  static SWorld s_World;
  return s_World;
}

void BM_ActorGetGroundAt(benchmark::State& state) {
  SWorld& w = World();
  if (!w.bReady) {
    state.SkipWithError("the ground did not load");
    return;
  }
  CActorGroundQuery* pQuery = GetActorGroundQuery();
  for (auto _ : state) {
    for (const S_VECTOR4& p : w.at) {
      const float v[4] = {p.x, p.y, p.z, p.w};
      // Cleared for each point so that no result carries over from the previous query.
      S_GROUND_HIT hit{};
      pQuery->GetGroundAt(v, &hit);
      benchmark::DoNotOptimize(hit);
    }
  }
  // One iteration covers all 600 points, so the budget of 1.5 µs a call corresponds to 900 µs of
  // reported time.
  state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_ActorGetGroundAt)->Unit(benchmark::kMicrosecond);

void BM_TestActorMoveSegment(benchmark::State& state) {
  SWorld& w = World();
  if (!w.bReady) {
    state.SkipWithError("the ground did not load");
    return;
  }
  CActorGroundQuery* pQuery = GetActorGroundQuery();
  for (auto _ : state) {
    for (int q = 0; q < kQueries; ++q) {
      S_VECTOR4 vStop, vNormal;
      uint8_t byKind = 0;
      benchmark::DoNotOptimize(
          pQuery->TestActorMoveSegment(&w.actor, w.from[q], w.to[q], 40.0f, &vStop, &vNormal, &byKind));
    }
  }
  // Here too the time is for 600 calls: 3 µs each makes 1800 µs an iteration.
  state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_TestActorMoveSegment)->Unit(benchmark::kMicrosecond);

}  // namespace
