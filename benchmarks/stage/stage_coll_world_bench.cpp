// One frame of moving bodies through the stage's world queries: 600 bodies over a stage
// of 2,000 collision pieces on water, with the four ships, the large vessel and two
// launched boats, a quarter of the bodies walking into pieces and the rest in the open.
// Budget: 0.5 ms a frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <deque>
#include <random>
#include <vector>

#include "app/core/game_heap.h"
#include "benchmarks/bench_coll_stage.h"
#include "stage/collision/coll_hash.h"
#include "stage/collision/coll_piece.h"
#include "stage/stage_coll_world.h"
#include "stage/managers/stage_action_manager.h"
#include "stage/managers/stage_gimmick_manager.h"
#include "stage/managers/stage_ship_manager.h"
#include "stage/world/stage_scene.h"
#include "tools/stage/cell_map_writer.h"
#include "tools/stage/collision_file_writer.h"

namespace {

constexpr int kPieces = 2000;
constexpr int kBodies = 600;
// Piece i goes to column i % 45 and row i / 45, so the places run from 1000 to 93400 on both axes
// before the jitter. The last row, 44, holds the remaining 20 pieces.
constexpr float kSpacing = 2100.0f;  // 45 x 45 places over the battlefield
constexpr size_t kHeapSize = 64u << 20;

struct SCollWorld {
  std::vector<S_COLL_TYPE> types = {S_COLL_TYPE{1, 0, 1, 0, 1, 0, 0}, S_COLL_TYPE{2, 0, 2, 0, 1, 0, 0}};
  // The address of each element goes to the collision hash, and those of the carriers below go to
  // the managers. A deque keeps them valid while emplace_back adds more; a vector would move its
  // elements as it grows.
  std::deque<S_COLL_PIECE> pieces;
  std::deque<S_COLL_PIECE> carriers;
  std::vector<uint8_t> file;
  bench::SUniformCellMaps cells;
  uint8_t* pHeap = nullptr;
  std::vector<S_VECTOR4> from, to;

  SCollWorld() {
    std::vector<S_COLL_TRIANGLE> tris =
        CollisionBoxTriangles(S_VECTOR4{-150, 0, -150, 1}, S_VECTOR4{150, 200, 150, 1});
    const std::vector<S_COLL_TRIANGLE> roof =
        CollisionBoxTriangles(S_VECTOR4{-60, 200, -60, 1}, S_VECTOR4{60, 260, 60, 1});
    tris.insert(tris.end(), roof.begin(), roof.end());
    // Block 0 is the body with its roof, 260 high, for the stage pieces; block 1 is a plain box of
    // 800 by 200 by 800 for the carriers. The last argument of StageCollTakeBlock picks between
    // them.
    file = WriteCollisionFile({CollisionBlockFromTriangles(tris),
                               CollisionBlockFromTriangles(CollisionBoxTriangles(S_VECTOR4{-400, 0, -400, 1},
                                                                                 S_VECTOR4{400, 200, 400, 1}))});
    StageCollClearHash(&g_StageCollHash);
    StageCollSetTypes(types.data(), static_cast<uint32_t>(types.size()));
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> jitter(-300.0f, 300.0f);
    for (int i = 0; i < kPieces; ++i) {
      const float x = 1000.0f + kSpacing * static_cast<float>(i % 45) + jitter(rng);
      const float z = 1000.0f + kSpacing * static_cast<float>(i / 45) + jitter(rng);
      S_COLL_PIECE& p = pieces.emplace_back(bench::MakeBoxPiece(x, z, 150.0f, 260.0f, static_cast<uint32_t>(i % 2)));
      StageCollTakeBlock(&p, file.data(), file.size(), 0);
      StageCollRegisterPiece(&g_StageCollHash, &p);
    }
    cells.Install(0xFF);

    // The carriers: four ships, the vessel and two boats, out of the hash.
    pHeap = static_cast<uint8_t*>(std::aligned_alloc(16, kHeapSize));
    GetGameHeap().LayRegion(pHeap, kHeapSize);
    CStageScene* pScene = CStageScene::Create();
    pScene->m_byWater = 1;
    pScene->m_nStage = 2;
    S_STAGE_OBJECT_COUNTS counts{};
    counts.dwGimmickShips = 4;
    counts.dwVessels = 1;
    CStageGimmickManager* pGimmicks = CStageGimmickManager::Create();
    pGimmicks->Allocate(2, counts);
    CStageShipManager* pShips = CStageShipManager::Create();
    // AllocateShips takes no argument, so the capacity has to be set first. Slots 0 to 3 are the
    // ships and slot 4 is the vessel.
    pShips->m_nShipCapacity = 5;
    pShips->AllocateShips();
    pShips->m_nShipCount = 5;
    CStageBoatManager* pBoats = CStageBoatManager::Create();
    pBoats->m_nBoatCapacity = 2;
    pBoats->AllocateBoats();
    pBoats->m_nBoatCount = 2;
    for (uint32_t i = 0; i < 7; ++i) {
      // Half a spacing past a column, so each carrier sits between two columns. At 2050 it covers
      // 1650 to 2450, while the neighbouring pieces end at 1450 and begin at 2650 even at full
      // jitter.
      const float x = 2050.0f + kSpacing * static_cast<float>(i * 6);
      S_COLL_PIECE& p = carriers.emplace_back(bench::MakeBoxPiece(x, 12000.0f, 400.0f, 200.0f, 1));
      StageCollTakeBlock(&p, file.data(), file.size(), 1);
      if (i < 5) {
        pShips->m_pShips[i].m_pObject = &p;
        pShips->m_pShips[i].m_vVelocity = S_VECTOR4{2, 0, 0, 0};
        if (i < 4) pGimmicks->m_pShips[i].m_pHull = &p;
      } else {
        pBoats->m_pBoats[i - 5].m_pObject = &p;
        pBoats->m_pBoats[i - 5].m_nMode = CBoat::kModeLaunched;
      }
    }
    pGimmicks->m_pVessel->m_pHull = pShips->m_pShips[4].m_pObject;

    // The bodies: every fourth walks into a piece, the others cross open ground.
    for (int b = 0; b < kBodies; ++b) {
      // 37 shares no factor with 2000, so the 600 bodies get 600 different pieces. A multiple of 4
      // gives an even index, so the walking bodies are aimed at pieces of type 0 only.
      const S_COLL_PIECE& p = pieces[static_cast<size_t>(b * 37) % pieces.size()];
      if (b % 4 == 0) {
        // The piece's side is at -150. A body of size 40 starts 80 away from it and would end 20
        // away, so it reaches the side on the way.
        from.push_back(S_VECTOR4{p.vPosition.x - 230.0f, 50, p.vPosition.z, 1});
        to.push_back(S_VECTOR4{p.vPosition.x - 170.0f, 50, p.vPosition.z + 10.0f, 1});
      } else {
        from.push_back(S_VECTOR4{p.vPosition.x + 900.0f, 50, p.vPosition.z + 900.0f, 1});
        to.push_back(S_VECTOR4{p.vPosition.x + 906.0f, 50, p.vPosition.z + 905.0f, 1});
      }
    }
  }
};

// Built on the first call and shared by both benchmarks, so the set-up runs once and stays outside
// the timed loops. It must live as long as the global hash that holds its pieces.
SCollWorld& World() {
  static SCollWorld s_World;
  return s_World;
}

void BM_StageCollMoveBodyFrame(benchmark::State& state) {
  SCollWorld& w = World();
  for (auto _ : state) {
    for (int b = 0; b < kBodies; ++b) {
      S_VECTOR4 vOut, vNormal;
      S_COLL_PIECE* pPiece = nullptr;
      // The results are dropped and the start points stay as they are, so each frame asks for the
      // same 600 moves.
      benchmark::DoNotOptimize(StageCollMoveBody(w.from[b], w.to[b], 40.0f, 0, &vOut, &pPiece, &vNormal));
    }
  }
  state.SetItemsProcessed(state.iterations() * kBodies);
}
BENCHMARK(BM_StageCollMoveBodyFrame)->Unit(benchmark::kMicrosecond);

void BM_StageCollTestPositionFrame(benchmark::State& state) {
  SCollWorld& w = World();
  for (auto _ : state) {
    for (int b = 0; b < kBodies; ++b) benchmark::DoNotOptimize(StageCollTestPosition(w.from[b], w.to[b]));
  }
  state.SetItemsProcessed(state.iterations() * kBodies);
}
BENCHMARK(BM_StageCollTestPositionFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
