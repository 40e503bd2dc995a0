// The stage collision's queries on a synthetic stage of 2,000 pieces spread over the
// battlefield (half box bodies, half mesh bodies of a few dozen triangles), and a cell-
// map test. Budgets: ground and floor queries about 1 us, a moving-sphere walk near
// mesh pieces about 5 us, a cell-map test about 20 ns.
#include <benchmark/benchmark.h>

#include <deque>
#include <random>
#include <vector>

#include "stage/collision/cell_maps.h"
#include "stage/collision/coll_hash.h"
#include "stage/collision/coll_piece.h"
#include "stage/collision/coll_sweep.h"
#include "tools/stage/cell_map_writer.h"
#include "tools/stage/collision_file_writer.h"

namespace {

constexpr int kPieces = 2000;
constexpr float kSpacing = 2100.0f;  // 45 x 45 places over the battlefield

struct SStage {
  std::vector<S_COLL_TYPE> types = {S_COLL_TYPE{1, 0, 1, 0, 1, 0, 0}, S_COLL_TYPE{2, 0, 2, 0, 1, 0, 0}};
  std::deque<S_COLL_PIECE> pieces;
  std::vector<uint8_t> file;
  // These hold the bytes whose addresses go to maps.SetImage, so they are kept as members beside
  // it and are not changed after the constructor.
  std::vector<uint8_t> grid, flags, step;
  CCellMaps maps;

  SStage() {
    // A mesh: a box with a stepped roof, 28 triangles.
    std::vector<S_COLL_TRIANGLE> tris = CollisionBoxTriangles(S_VECTOR4{-150, 0, -150, 1}, S_VECTOR4{150, 200, 150, 1});
    const std::vector<S_COLL_TRIANGLE> roof = CollisionBoxTriangles(S_VECTOR4{-60, 200, -60, 1}, S_VECTOR4{60, 260, 60, 1});
    tris.insert(tris.end(), roof.begin(), roof.end());
    file = WriteCollisionFile({CollisionBlockFromTriangles(tris)});
    StageCollClearHash(&g_StageCollHash);
    StageCollSetTypes(types.data(), static_cast<uint32_t>(types.size()));
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> jitter(-300.0f, 300.0f);
    for (int i = 0; i < kPieces; ++i) {
      S_COLL_PIECE& p = pieces.emplace_back();
      p = S_COLL_PIECE{};
      const float x = 1000.0f + kSpacing * static_cast<float>(i % 45) + jitter(rng);
      const float z = 1000.0f + kSpacing * static_cast<float>(i / 45) + jitter(rng);
      p.vPosition = S_VECTOR4{x, 0, z, 1};
      p.vLocalMin = S_VECTOR4{-150, 0, -150, 1};
      p.vLocalMax = S_VECTOR4{150, 260, 150, 1};
      // The world box is the local box moved by the position, with no turn or scale, and it is
      // filled in before the piece is registered. The height of 260 is the body's 200 plus the
      // roof's 60.
      p.vWorldMin = S_VECTOR4{x - 150, 0, z - 150, 1};
      p.vWorldMax = S_VECTOR4{x + 150, 260, z + 150, 1};
      p.fHorizontalExtent = 300.0f;
      p.dwType = static_cast<uint32_t>(i % 2);
      StageCollTakeBlock(&p, file.data(), file.size(), 0);
      StageCollRegisterPiece(&g_StageCollHash, &p);
    }
    CCellMapWriter g(384, 384);
    // One cell is set for each first index, and since 7 and 384 share no factor, each second index
    // also comes up once. For i = 100 that is cell (100, 316) with value 4.
    for (uint32_t i = 0; i < 384; ++i) g.Set(i, (i * 7) % 384, static_cast<uint8_t>(i % 6));
    CCellMapWriter f(384, 384, 0xFF);
    grid = g.Write(ECellMapLayout::kGrid);
    flags = f.Write(ECellMapLayout::kFlags);
    step = g.Write(ECellMapLayout::kStep);
    for (uint32_t s : {CCellMaps::kNoEnter, CCellMaps::kArea, CCellMaps::kSlope}) maps.SetImage(s, grid.data(), grid.size());
    maps.SetImage(CCellMaps::kFlags, flags.data(), flags.size());
    maps.SetImage(CCellMaps::kStep, step.data(), step.size());
    g_pCellMaps = &maps;
  }
  // A position over piece i (or beside it).
  S_VECTOR4 Near(size_t i, float dx, float y) const {
    // The index wraps, so callers may pass a growing counter.
    const S_COLL_PIECE& p = pieces[i % pieces.size()];
    return S_VECTOR4{p.vPosition.x + dx, y, p.vPosition.z + dx * 0.5f, 1};
  }
};

SStage& Stage() {
  static SStage s_Stage;
  return s_Stage;
}

void BM_StageCollFindGround(benchmark::State& state) {
  SStage& s = Stage();
  size_t i = 0;
  for (auto _ : state) {
    float h;
    S_VECTOR4 n;
    StageCollAdvanceStamp();
    // Steps of 37 visit all 2000 pieces before one repeats. The offset of 40 in x and 20 in z lies
    // over the roof, which reaches 60 each way, and y 300 is above its top at 260.
    benchmark::DoNotOptimize(StageCollFindGround(s.Near(i * 37, 40.0f, 300.0f), &h, &n, nullptr));
    ++i;
  }
}
BENCHMARK(BM_StageCollFindGround);

// The surface sampling takes 921,600 samples at load.
void BM_StageCollGetFloorInfo(benchmark::State& state) {
  SStage& s = Stage();
  size_t i = 0;
  for (auto _ : state) {
    float h;
    S_VECTOR4 n;
    uint32_t k;
    StageCollAdvanceStamp();
    // The x offset runs from 0 to 299 and the z offset to half of that. Up to 150 the point is
    // over the piece and beyond that it is beside it, so the run mixes both cases about equally.
    benchmark::DoNotOptimize(StageCollGetFloorInfo(s.Near(i * 37, static_cast<float>(i % 300), 300.0f), &h, &n, nullptr, &k));
    ++i;
  }
}
BENCHMARK(BM_StageCollGetFloorInfo);

void BM_StageCollSweepPiecesNearMeshes(benchmark::State& state) {
  SStage& s = Stage();
  size_t i = 0;
  for (auto _ : state) {
    // Toward a mesh piece (odd index) from beside it.
    const size_t k = (i * 38 + 1) | 1u;
    // The walk goes from 50 outside the side at x -150 to 10 inside it. With radius 30 the sphere
    // touches the side at -180, a third of the way along, at half the height of the 200 high body.
    const S_VECTOR4 a = s.Near(k, -200.0f, 100.0f);
    const S_VECTOR4 b = s.Near(k, -140.0f, 100.0f);
    S_COLL_SWEEP sweep;
    InitCollSweep(&sweep, a, b, 30.0f, 0);
    S_COLL_PIECE* pPiece = nullptr;
    StageCollAdvanceStamp();
    benchmark::DoNotOptimize(StageCollSweepPieces(&sweep, &pPiece));
    ++i;
  }
}
BENCHMARK(BM_StageCollSweepPiecesNearMeshes);

void BM_CellMapNoEnterTest(benchmark::State& state) {
  SStage& s = Stage();
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> coord(0.0f, 96000.0f);
  std::vector<S_VECTOR4> positions(4096);
  for (S_VECTOR4& v : positions) v = S_VECTOR4{coord(rng), 0, coord(rng), 1};
  size_t i = 0;
  for (auto _ : state) {
    // 4095 works as a wrap mask because the table has 4096 entries, a power of two. The positions
    // are drawn before the loop, so the random generator is not timed.
    benchmark::DoNotOptimize(s.maps.IsNoEnterBlocked(positions[i++ & 4095]));
  }
}
BENCHMARK(BM_CellMapNoEnterTest);

}  // namespace
