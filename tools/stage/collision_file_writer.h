// Writer of the stage collision file: a 16-byte header, one u32 offset per collision
// block, then the blocks. A block holds a 32-byte header (u32 strip index count at 4,
// offsets of the vertex, strip index and plane arrays at 20, 24 and 28), the vertices
// (x, y, z, w), the u16 triangle strip and one plane (nx, ny, nz, d; n . p + d > 0 in
// front) per non-degenerate triangle, in strip order.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/system/math_helpers.h"

struct S_COLL_BLOCK_SOURCE {
  std::vector<S_VECTOR4> vertices;
  std::vector<uint16_t> strip;
};

struct S_COLL_TRIANGLE {
  S_VECTOR4 a, b, c;  // front: the side (b - a) x (c - a) points to
};

// Triangles as one strip: each triangle its own three vertices, joined by degenerate
// triangles so that every triangle starts at an even strip position and keeps its
// winding.
S_COLL_BLOCK_SOURCE CollisionBlockFromTriangles(const std::vector<S_COLL_TRIANGLE>& triangles);
// The twelve outward-facing triangles of a box.
std::vector<S_COLL_TRIANGLE> CollisionBoxTriangles(const S_VECTOR4& vMin, const S_VECTOR4& vMax);

struct S_COLL_FILE_LAYOUT {
  std::vector<uint32_t> blockOffsets;  // where each block starts in the file
};

// The whole file; the planes are computed from the strip (a zero-area triangle gets a
// zero plane).
std::vector<uint8_t> WriteCollisionFile(const std::vector<S_COLL_BLOCK_SOURCE>& blocks,
                                        S_COLL_FILE_LAYOUT* pLayout = nullptr);
