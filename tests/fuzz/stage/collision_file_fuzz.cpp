// The stage collision file as the stage build takes it: each piece takes its block by
// number (checked there), and a piece that got a mesh answers the ground, ceiling,
// segment and moving-sphere tests, at rest and turned. The pieces with meshes then
// stand in the collision world as the build registers them (the hash, over cell maps
// that send every query on to it), and moving bodies of several sizes slide through
// them (the world's moving-sphere sweep), with the position, attack-line, camera,
// segment and floor queries along the same paths.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "stage/collision/cell_maps.h"
#include "stage/collision/coll_hash.h"
#include "stage/collision/coll_piece.h"
#include "stage/collision/coll_segment.h"
#include "stage/collision/coll_sweep.h"
#include "stage/stage_coll_world.h"
#include "tests/fuzz/support/fuzz_support.h"
#include "tools/stage/cell_map_writer.h"

namespace {

constexpr int32_t kFirstBlock = -1;
constexpr int32_t kBlockLimit = 8;
// Where the world's pieces stand, and the reach of their boxes around it.
constexpr float kWorldX = 2000.0f;
constexpr float kWorldZ = 2000.0f;
constexpr float kBoxReach = 500.0f;

// Cell maps of 384 x 384 cells: open ground, every cell flagged as near pieces, as
// ground and as attack-line pieces, so each query walks the hash.
CCellMaps g_Maps;
std::vector<uint8_t> g_Grid, g_Step, g_Flags;

void InstallCellMaps() {
  CCellMapWriter grid(384, 384);
  CCellMapWriter flags(384, 384, static_cast<uint8_t>((1u << 1) | (1u << 2) | (1u << 4)));
  g_Grid = grid.Write(ECellMapLayout::kGrid);
  g_Step = grid.Write(ECellMapLayout::kStep);
  g_Flags = flags.Write(ECellMapLayout::kFlags);
  for (uint32_t s : {CCellMaps::kNoEnter, CCellMaps::kArea, CCellMaps::kSlope}) g_Maps.SetImage(s, g_Grid.data(), g_Grid.size());
  g_Maps.SetImage(CCellMaps::kFlags, g_Flags.data(), g_Flags.size());
  g_Maps.SetImage(CCellMaps::kStep, g_Step.data(), g_Step.size());
  fuzz::Require(g_Maps.Check(), "the collision target's cell maps are refused");
}

S_VECTOR4 P4(float x, float y, float z) { return S_VECTOR4{x, y, z, 1.0f}; }

// One piece's own tests, at rest and turned.
void TestPiece(S_COLL_PIECE* pPiece) {
  for (int nPose = 0; nPose < 2; ++nPose) {
    pPiece->dwState = nPose == 0 ? 0u : 3u;
    pPiece->vAnimRotation = S_VECTOR4{nPose == 0 ? 0.0f : 0.3f, 0.5f, 0.0f, 0.0f};
    float h = 0.0f;
    S_VECTOR4 n{}, p{};
    for (float x : {-100.0f, 0.0f, 37.5f}) {
      for (float z : {-80.0f, 0.0f, 12.0f}) {
        PieceGroundTest(pPiece, P4(x, 400.0f, z), &h, &n);
        PieceCeilingTest(pPiece, P4(x, -400.0f, z), &h, &n);
        SegmentVsPieceMesh(pPiece, P4(x, 450.0f, z), P4(-x, -450.0f, -z), &p, &n);
        S_COLL_SWEEP s;
        InitCollSweep(&s, P4(x - 300.0f, 0.0f, z), P4(x + 200.0f, 0.0f, z + 50.0f), 30.0f, 0);
        SweepVsPieceMesh(&s, pPiece);
        InitCollSweep(&s, P4(x, 100.0f, z), P4(x, 0.0f, z), 30.0f, 0);
        SweepVsPieceMesh(&s, pPiece);
        SweepTouchesPieceMesh(&s, pPiece);
      }
    }
  }
  pPiece->dwState = 0;
  pPiece->vAnimRotation = S_VECTOR4{};
}

// Bodies and lines through the registered pieces: across, diagonally, falling onto
// them, starting inside, and barely moving.
void MoveThroughWorld() {
  struct SPath {
    S_VECTOR4 vFrom, vTo;
  } const paths[] = {
      {P4(kWorldX - 800.0f, 50.0f, kWorldZ), P4(kWorldX + 800.0f, 50.0f, kWorldZ)},
      {P4(kWorldX - 600.0f, 0.0f, kWorldZ - 700.0f), P4(kWorldX + 500.0f, 120.0f, kWorldZ + 650.0f)},
      {P4(kWorldX + 20.0f, 600.0f, kWorldZ - 35.0f), P4(kWorldX + 20.0f, -600.0f, kWorldZ - 35.0f)},
      {P4(kWorldX, 10.0f, kWorldZ), P4(kWorldX + 300.0f, 10.0f, kWorldZ + 10.0f)},
      {P4(kWorldX + 100.0f, 30.0f, kWorldZ + 100.0f), P4(kWorldX + 100.05f, 30.0f, kWorldZ + 100.02f)},
  };
  for (const SPath& path : paths) {
    for (float fRadius : {10.0f, 50.0f, 120.0f}) {
      S_VECTOR4 vAt{}, vNormal{};
      S_COLL_PIECE* pPiece = nullptr;
      StageCollMoveBody(path.vFrom, path.vTo, fRadius, 0, &vAt, &pPiece, &vNormal);
    }
    S_VECTOR4 vPoint{}, vNormal{};
    S_COLL_PIECE* pPiece = nullptr;
    float h = 0.0f;
    StageCollTestPosition(path.vFrom, path.vTo);
    StageCollTestAttackLine(path.vFrom, path.vTo, &pPiece);
    CameraCollideStage(path.vFrom, path.vTo, &vPoint, &vNormal);
    StageCollTestSegment(path.vFrom, path.vTo, &vPoint, &vNormal);
    StageCollFindGround(path.vTo, &h, &vNormal, &pPiece);
    StageCollFindCeiling(path.vFrom, &h, &vNormal, &pPiece);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*pArgc*/, char*** /*pArgv*/) {
  InstallCellMaps();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  static const S_COLL_TYPE s_Mesh{2, 0, 2, 0, 1, 0, 0};
  StageCollSetTypes(&s_Mesh, 1);
  StageCollClearHash(&g_StageCollHash);
  S_COLL_PIECE aPieces[kBlockLimit - kFirstBlock];
  uint32_t dwPieces = 0;
  for (int32_t nBlock = kFirstBlock; nBlock < kBlockLimit; ++nBlock) {
    S_COLL_PIECE& piece = aPieces[dwPieces];
    piece = S_COLL_PIECE{};
    if (!StageCollTakeBlock(&piece, pData, nSize, nBlock)) {
      if (piece.pMesh != nullptr) fuzz::Fail("a refused block left a mesh");
      continue;
    }
    piece.vLocalMin = piece.vWorldMin = S_VECTOR4{-kBoxReach, -kBoxReach, -kBoxReach, 1.0f};
    piece.vLocalMax = piece.vWorldMax = S_VECTOR4{kBoxReach, kBoxReach, kBoxReach, 1.0f};
    piece.vPosition = S_VECTOR4{0.0f, 0.0f, 0.0f, 1.0f};
    TestPiece(&piece);

    // Into the world, as the build places it: its frame at the world spot.
    piece.vPosition = P4(kWorldX, 0.0f, kWorldZ);
    piece.vWorldMin = P4(kWorldX - kBoxReach, -kBoxReach, kWorldZ - kBoxReach);
    piece.vWorldMax = P4(kWorldX + kBoxReach, kBoxReach, kWorldZ + kBoxReach);
    piece.fHorizontalExtent = 2.0f * kBoxReach;
    StageCollRegisterPiece(&g_StageCollHash, &piece);
    ++dwPieces;
  }
  if (dwPieces != 0) {
    g_pCellMaps = &g_Maps;
    MoveThroughWorld();
    g_pCellMaps = nullptr;
  }
  StageCollClearHash(&g_StageCollHash);
  StageCollSetTypes(nullptr, 0);
  return 0;
}
