// Pieces of the synthetic stages the collision benchmarks share: a box piece placed on
// the ground, and 384 x 384 cell maps with one flag byte everywhere.
#pragma once

#include <cstdint>
#include <vector>

#include "stage/collision/cell_maps.h"
#include "stage/collision/coll_piece.h"
#include "tools/stage/cell_map_writer.h"

namespace bench {

// A box piece of half width fHalf and height fHeight standing at (x, 0, z), at rest.
inline S_COLL_PIECE MakeBoxPiece(float x, float z, float fHalf, float fHeight, uint32_t dwType) {
  S_COLL_PIECE p{};
  p.vLocalMin = S_VECTOR4{-fHalf, 0, -fHalf, 1};
  p.vLocalMax = S_VECTOR4{fHalf, fHeight, fHalf, 1};
  p.vPosition = S_VECTOR4{x, 0, z, 1};
  p.vWorldMin = S_VECTOR4{x - fHalf, 0, z - fHalf, 1};
  p.vWorldMax = S_VECTOR4{x + fHalf, fHeight, z + fHalf, 1};
  p.fHorizontalExtent = 2.0f * fHalf;
  p.dwType = dwType;
  return p;
}

// Cell maps with the flag byte in every cell and the other maps clear, installed as the
// running stage's while they live.
struct SUniformCellMaps {
  std::vector<uint8_t> grid, flags, step;
  CCellMaps maps;

  void Install(uint8_t byFlags) {
    CCellMapWriter g(384, 384);
    CCellMapWriter f(384, 384, byFlags);
    grid = g.Write(ECellMapLayout::kGrid);
    flags = f.Write(ECellMapLayout::kFlags);
    step = g.Write(ECellMapLayout::kStep);
    for (uint32_t s : {CCellMaps::kNoEnter, CCellMaps::kArea, CCellMaps::kSlope}) {
      maps.SetImage(s, grid.data(), grid.size());
    }
    maps.SetImage(CCellMaps::kFlags, flags.data(), flags.size());
    maps.SetImage(CCellMaps::kStep, step.data(), step.size());
    g_pCellMaps = &maps;
  }
  ~SUniformCellMaps() {
    if (g_pCellMaps == &maps) g_pCellMaps = nullptr;
  }
};

}  // namespace bench
