/*
 * Turns triangles into collision blocks and blocks into the file image. Each triangle is put into
 * one strip per block with its winding kept, and the writer later walks that strip to derive the
 * planes. Both halves rely on the same parity rule: a triangle at an even strip position is wound
 * as stored, one at an odd position is reversed.
 */
#include "tools/stage/collision_file_writer.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "tools/byte_writer.h"

using tools::ByteWriter;

namespace {

// Plane through a, b and c, its normal the normalised cross product (b - a) x (c - a). The work is
// done in double and rounded to float only at the end.
S_VECTOR4 PlaneOf(const S_VECTOR4& a, const S_VECTOR4& b, const S_VECTOR4& c) {
  const double e1[3] = {static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y, static_cast<double>(b.z) - a.z};
  const double e2[3] = {static_cast<double>(c.x) - a.x, static_cast<double>(c.y) - a.y, static_cast<double>(c.z) - a.z};
  double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
  const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // Written as a negated comparison so that a NaN length is caught as well as zero, before the
  // division.
  if (!(l > 0.0)) return S_VECTOR4{0.0f, 0.0f, 0.0f, 0.0f};
  for (double& v : n) v /= l;
  // Chosen so that n . p + d is 0 at a, which makes the value positive on the side the normal
  // points to.
  const double d = -(n[0] * a.x + n[1] * a.y + n[2] * a.z);
  return S_VECTOR4{static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2]), static_cast<float>(d)};
}
}  // namespace

// Vertices are not shared between triangles, so triangle t owns indices 3t to 3t + 2. The indices
// are 16 bits wide, which limits a block to 21845 triangles.
S_COLL_BLOCK_SOURCE CollisionBlockFromTriangles(const std::vector<S_COLL_TRIANGLE>& triangles) {
  S_COLL_BLOCK_SOURCE out;
  for (const S_COLL_TRIANGLE& t : triangles) {
    const auto a = static_cast<uint16_t>(out.vertices.size());
    out.vertices.push_back(t.a);
    out.vertices.push_back(t.b);
    out.vertices.push_back(t.c);
    // Repeating the last index and then the new first one makes the joining triangles degenerate.
    // Two triangles give 0 1 2 2 3 3 3 4 5: the second starts at position 6, and every window
    // between them repeats an index.
    if (!out.strip.empty()) {
      out.strip.push_back(out.strip.back());
      out.strip.push_back(a);
    }
    // One more repeat when the length is odd; without it the triangle would start at an odd
    // position and face the other way.
    if (out.strip.size() % 2 != 0) out.strip.push_back(a);
    out.strip.push_back(a);
    out.strip.push_back(static_cast<uint16_t>(a + 1));
    out.strip.push_back(static_cast<uint16_t>(a + 2));
  }
  return out;
}

// lo must be below hi on each axis: swapping the two on one axis mirrors the box and turns its
// faces inward.
std::vector<S_COLL_TRIANGLE> CollisionBoxTriangles(const S_VECTOR4& lo, const S_VECTOR4& hi) {
  auto p = [&](int x, int y, int z) { return S_VECTOR4{x ? hi.x : lo.x, y ? hi.y : lo.y, z ? hi.z : lo.z, 1.0f}; };
  // Each face as two triangles wound so that their front faces out of the box.
  return {
      {p(0, 0, 0), p(0, 0, 1), p(0, 1, 1)}, {p(0, 0, 0), p(0, 1, 1), p(0, 1, 0)},  // -x
      {p(1, 0, 0), p(1, 1, 1), p(1, 0, 1)}, {p(1, 0, 0), p(1, 1, 0), p(1, 1, 1)},  // +x
      {p(0, 0, 0), p(1, 0, 1), p(0, 0, 1)}, {p(0, 0, 0), p(1, 0, 0), p(1, 0, 1)},  // -y
      {p(0, 1, 0), p(0, 1, 1), p(1, 1, 1)}, {p(0, 1, 0), p(1, 1, 1), p(1, 1, 0)},  // +y
      {p(0, 0, 0), p(0, 1, 0), p(1, 1, 0)}, {p(0, 0, 0), p(1, 1, 0), p(1, 0, 0)},  // -z
      {p(0, 0, 1), p(1, 1, 1), p(0, 1, 1)}, {p(0, 0, 1), p(1, 0, 1), p(1, 1, 1)},  // +z
  };
}

std::vector<uint8_t> WriteCollisionFile(const std::vector<S_COLL_BLOCK_SOURCE>& blocks, S_COLL_FILE_LAYOUT* pLayout) {
  std::vector<uint8_t> out(16 + 4 * blocks.size(), 0);
  std::memcpy(out.data(), "COLL", 4);
  ByteWriter w(&out);
  S_COLL_FILE_LAYOUT layout;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const S_COLL_BLOCK_SOURCE& b = blocks[i];
    w.AlignTo(4);
    const size_t at = out.size();
    layout.blockOffsets.push_back(static_cast<uint32_t>(at));
    // The file's table holds offsets from the start of the file, while the three array offsets in
    // a block header count from the block's own start.
    w.PutU32At(16 + 4 * i, static_cast<uint32_t>(at));
    // The header is reserved first and patched as each array is reached. For a single block of one
    // triangle, the block starts at 20 and its offsets are 32 for the vertices, 80 for the strip
    // and 88 for the planes, after 2 bytes of padding.
    w.WriteZeros(32);
    w.PutU32At(at + 4, static_cast<uint32_t>(b.strip.size()));
    w.PutU32At(at + 20, static_cast<uint32_t>(out.size() - at));
    for (const S_VECTOR4& v : b.vertices) w.WriteBytes(&v, 16);
    w.PutU32At(at + 24, static_cast<uint32_t>(out.size() - at));
    for (uint16_t k : b.strip) w.WriteU16(k);
    w.AlignTo(4);
    w.PutU32At(at + 28, static_cast<uint32_t>(out.size() - at));
    // Adding 2 to k, rather than taking 2 from the unsigned size, keeps a strip shorter than 3
    // from wrapping round.
    for (size_t k = 0; k + 2 < b.strip.size(); ++k) {
      uint16_t i0 = b.strip[k], i1 = b.strip[k + 1], i2 = b.strip[k + 2];
      // Only indices are compared. A triangle of three different indices but no area still gets
      // its zero plane, so the planes stay in step with the triangles.
      if (i0 == i1 || i1 == i2 || i0 == i2) continue;
      // Undoes the reversed winding of odd positions, so that the normal points to the front.
      if (k % 2 != 0) std::swap(i1, i2);
      const S_VECTOR4 plane = PlaneOf(b.vertices.at(i0), b.vertices.at(i1), b.vertices.at(i2));
      w.WriteBytes(&plane, 16);
    }
  }
  if (pLayout != nullptr) *pLayout = layout;
  return out;
}
