// The stage collision file as the stage build takes it: each piece takes its block by
// number (checked there), and a piece that got a mesh answers the ground, ceiling,
// segment and moving-sphere tests, at rest and turned.
#include <cstddef>
#include <cstdint>

#include "stage/collision/coll_piece.h"
#include "stage/collision/coll_segment.h"
#include "stage/collision/coll_sweep.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  static const S_COLL_TYPE s_Mesh{2, 0, 2, 0, 1, 0, 0};
  StageCollSetTypes(&s_Mesh, 1);
  for (int32_t nBlock = -1; nBlock < 8; ++nBlock) {
    S_COLL_PIECE piece{};
    if (!StageCollTakeBlock(&piece, pData, nSize, nBlock)) {
      if (piece.pMesh != nullptr) fuzz::Fail("a refused block left a mesh");
      continue;
    }
    piece.vLocalMin = piece.vWorldMin = S_VECTOR4{-500.0f, -500.0f, -500.0f, 1.0f};
    piece.vLocalMax = piece.vWorldMax = S_VECTOR4{500.0f, 500.0f, 500.0f, 1.0f};
    piece.vPosition = S_VECTOR4{0.0f, 0.0f, 0.0f, 1.0f};
    for (int nPose = 0; nPose < 2; ++nPose) {
      piece.dwState = nPose == 0 ? 0u : 3u;
      piece.vAnimRotation = S_VECTOR4{nPose == 0 ? 0.0f : 0.3f, 0.5f, 0.0f, 0.0f};
      float h = 0.0f;
      S_VECTOR4 n{}, p{};
      for (float x : {-100.0f, 0.0f, 37.5f}) {
        for (float z : {-80.0f, 0.0f, 12.0f}) {
          PieceGroundTest(&piece, S_VECTOR4{x, 400.0f, z, 1.0f}, &h, &n);
          PieceCeilingTest(&piece, S_VECTOR4{x, -400.0f, z, 1.0f}, &h, &n);
          SegmentVsPieceMesh(&piece, S_VECTOR4{x, 450.0f, z, 1.0f}, S_VECTOR4{-x, -450.0f, -z, 1.0f}, &p, &n);
          S_COLL_SWEEP s;
          InitCollSweep(&s, S_VECTOR4{x - 300.0f, 0.0f, z, 1.0f}, S_VECTOR4{x + 200.0f, 0.0f, z + 50.0f, 1.0f}, 30.0f, 0);
          SweepVsPieceMesh(&s, &piece);
          InitCollSweep(&s, S_VECTOR4{x, 100.0f, z, 1.0f}, S_VECTOR4{x, 0.0f, z, 1.0f}, 30.0f, 0);
          SweepVsPieceMesh(&s, &piece);
          SweepTouchesPieceMesh(&s, &piece);
        }
      }
    }
  }
  StageCollSetTypes(nullptr, 0);
  return 0;
}
