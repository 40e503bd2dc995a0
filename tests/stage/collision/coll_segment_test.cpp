/*
 * Checks the collision tests that work on one ray, box or piece at a time, without walking the
 * hash cells. A ray is first tried against a bare box; then pieces are added to a test stage,
 * built, and probed with segments, ground tests and ceiling tests. Types are added before the
 * pieces that use their index, and some tests change a piece's placement or state after the build
 * to see the probes follow it. The last test works on raw file bytes instead, damaging a good
 * collision file in one way per case and expecting the loader to refuse it.
 */
#include "stage/collision/coll_segment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "tests/stage/coll_test_support.h"

namespace {

// Spans 0 to 100 on each axis, so the expected distances follow from the origins: from x -50 along
// +x the entry is at t 50.
const S_COLL_BOX kBox{P4(0, 0, 0), P4(100, 100, 100)};

TEST(RayAabbTest, EntryFromOutsideOnlyWithinTheMaximum) {
  struct Case {
    const char* pszName;
    S_VECTOR4 o, d;
    // Limit on t along d. The face 50 away is refused at 49.
    float fMax;
    int32_t nHit;
    // t and n are compared only when nHit is 1; in the missing cases they are fillers.
    float t;
    S_VECTOR4 n;
  } cases[] = {
      {"from -x", P4(-50, 50, 50), S_VECTOR4{1, 0, 0, 0}, 200, 1, 50, S_VECTOR4{-1, 0, 0, 0}},
      {"from above", P4(50, 150, 50), S_VECTOR4{0, -1, 0, 0}, 200, 1, 50, S_VECTOR4{0, 1, 0, 0}},
      {"too short", P4(-50, 50, 50), S_VECTOR4{1, 0, 0, 0}, 49, 0, 0, {}},
      {"from inside", P4(50, 50, 50), S_VECTOR4{1, 0, 0, 0}, 200, 0, 0, {}},
      {"on the surface pointing in: t would be 0", P4(0, 50, 50), S_VECTOR4{1, 0, 0, 0}, 200, 0, 0, {}},
      {"parallel outside the slab", P4(-50, 150, 50), S_VECTOR4{1, 0.0005f, 0, 0}, 200, 0, 0, {}},
      {"parallel inside the slab", P4(-50, 50, 50), S_VECTOR4{1, 0.0005f, 0, 0}, 200, 1, 50, S_VECTOR4{-1, 0, 0, 0}},
      {"pointing away", P4(-50, 50, 50), S_VECTOR4{-1, 0, 0, 0}, 200, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    float t = -1;
    S_VECTOR4 p{}, n{};
    EXPECT_EQ(RayAabbIntersect(c.o, kBox, c.d, c.fMax, &t, &p, &n), c.nHit);
    if (c.nHit) {
      EXPECT_FLOAT_EQ(t, c.t);
      EXPECT_EQ(n.x, c.n.x);
      EXPECT_EQ(n.y, c.n.y);
      EXPECT_EQ(n.z, c.n.z);
    }
  }
}

class CollSegmentTest : public ::testing::Test {
 protected:
  // GoogleTest makes a new fixture object for each test, so types and pieces added here do not
  // carry over.
  CCollTestStage m_Stage;
};

TEST_F(CollSegmentTest, SegmentsAgainstBoxesAndMeshes) {
  const uint32_t dwMesh = m_Stage.AddType(S_COLL_TYPE{2, 0, 2, 0, 0, 0, 0});
  S_COLL_PIECE* p = m_Stage.AddPiece(P4(1000, 0, 1000), P4(1200, 100, 1200), dwMesh);
  // Two of the triangle's corners coincide, so it has no area and the strip built from it holds
  // nothing to hit.
  S_COLL_PIECE* pEmpty = m_Stage.AddPiece(P4(0, 0, 0), P4(10, 10, 10), dwMesh, true,
                                          {S_COLL_TRIANGLE{P4(0, 0, 0), P4(0, 0, 0), P4(1, 0, 0)}});
  m_Stage.Build(false);
  S_VECTOR4 pt{}, n{};
  // The box variant returns the distance to the entry point: from x 900 to the face at x 1000 is
  // 100. A miss returns 0.
  EXPECT_FLOAT_EQ(SegmentVsPieceBox(P4(900, 50, 1100), P4(1100, 50, 1100), p, &pt, &n), 100.0f);
  EXPECT_EQ(SegmentVsPieceBox(P4(900, 150, 1100), P4(1100, 150, 1100), p, &pt, &n), 0.0f);
  // At y 140 the segment clears the real top at 100 and hits only because the top is lifted to
  // 150.
  EXPECT_GT(SegmentVsPieceBoxRaised(P4(900, 140, 1100), P4(1100, 140, 1100), p, 50, &pt, &n), 0.0f);
  EXPECT_GT(SegmentVsPieceBoxRaised50(P4(900, 140, 1100), P4(1100, 140, 1100), p, &pt), 0.0f);
  // The mesh: the first crossing from front to back.
  ASSERT_EQ(SegmentVsPieceMesh(p, P4(900, 50, 1100), P4(1100, 50, 1100), &pt, &n), 1.0f);
  EXPECT_NEAR(pt.x, 1000.0f, 1e-3f);
  // The normal faces back against the segment, and w is 0: it is a plain direction, without the
  // plane's offset.
  EXPECT_EQ(n.x, -1.0f);
  EXPECT_EQ(n.w, 0.0f);
  // From inside the mesh box nothing is crossed from its front; ending on a plane
  // crosses nothing there.
  EXPECT_EQ(SegmentVsPieceMesh(p, P4(1100, 50, 1100), P4(1300, 50, 1100), &pt, &n), 0.0f);
  // The segment ends exactly on the face at x 1000, so it never gets behind it.
  EXPECT_EQ(SegmentVsPieceMesh(p, P4(900, 50, 1100), P4(1000, 50, 1100), &pt, &n), 0.0f);
  // A block whose strip has no real triangle offers nothing.
  ASSERT_NE(pEmpty->pMesh, nullptr);
  float h = 0;
  EXPECT_EQ(SegmentVsPieceMesh(pEmpty, P4(5, 20, 5), P4(5, -20, 5), &pt, &n), 0.0f);
  EXPECT_FALSE(PieceGroundTest(pEmpty, P4(5, 20, 5), &h, &n));
}

TEST_F(CollSegmentTest, GroundAndCeilingProbes) {
  const uint32_t dwMesh = m_Stage.AddType(S_COLL_TYPE{2, 0, 2, 0, 0, 0, 0});
  // This type has 1 where the mesh type has 2; the ceiling checks below depend on that difference.
  const uint32_t dwBox = m_Stage.AddType(S_COLL_TYPE{1, 0, 1, 0, 0, 0, 0});
  S_COLL_PIECE* pMesh = m_Stage.AddPiece(P4(1000, 0, 1000), P4(1200, 100, 1200), dwMesh);
  S_COLL_PIECE* pBox = m_Stage.AddPiece(P4(2000, 0, 2000), P4(2200, 100, 2200), dwBox);
  m_Stage.Build(false);
  float h = 0;
  S_VECTOR4 n{};
  ASSERT_TRUE(PieceGroundTest(pMesh, P4(1100, 150, 1100), &h, &n));
  EXPECT_FLOAT_EQ(h, 100.0f);
  EXPECT_FLOAT_EQ(n.y, 1.0f);
  EXPECT_FALSE(PieceGroundTest(pMesh, P4(1300, 150, 1100), &h, &n)) << "outside the box on x";
  EXPECT_TRUE(PieceGroundTest(pMesh, P4(1200, 150, 1100), &h, &n)) << "the border is inside";
  // A box top is ground to a position 89 below it, not 90.
  EXPECT_TRUE(PieceGroundTest(pBox, P4(2100, 11, 2100), &h, &n));
  EXPECT_FLOAT_EQ(h, 100.0f);
  EXPECT_FALSE(PieceGroundTest(pBox, P4(2100, 10, 2100), &h, &n));
  // The ceiling of a mesh: its underside seen from below, only for a mesh body.
  ASSERT_TRUE(PieceCeilingTest(pMesh, P4(1100, -50, 1100), &h, &n));
  EXPECT_FLOAT_EQ(h, 0.0f);
  EXPECT_FLOAT_EQ(n.y, -1.0f);
  // From y 10 the top at 100 is still overhead, but it faces up and so does not count as a
  // ceiling.
  EXPECT_FALSE(PieceCeilingTest(pMesh, P4(1100, 10, 1100), &h, &n)) << "the underside is below the position";
  EXPECT_FALSE(PieceCeilingTest(pBox, P4(2100, -50, 2100), &h, &n)) << "a box body has no ceiling";
  // A moving piece turned upright offers neither.
  pMesh->dwState = 3;
  // A quarter turn about x. The same two positions found ground and ceiling while the piece was at
  // rest.
  pMesh->vAnimRotation = S_VECTOR4{1.5707964f, 0, 0, 0};
  EXPECT_FALSE(MeshGroundTest(pMesh, P4(1100, 150, 1100), &h, &n));
  EXPECT_FALSE(MeshCeilingTest(pMesh, P4(1100, -50, 1100), &h, &n));
}

TEST_F(CollSegmentTest, ProbesFollowThePiecesFrame) {
  // A 200 x 100 x 200 box around its frame's origin, placed at (5000, 0, 5000) and
  // turned a quarter about y; the probe at the frame's origin is slanted a little.
  const uint32_t dwMesh = m_Stage.AddType(S_COLL_TYPE{2, 0, 2, 0, 0, 0, 0});
  S_COLL_PIECE* p = m_Stage.AddPiece(P4(-100, 0, -50), P4(100, 100, 50), dwMesh);
  m_Stage.Build(false);
  p->vPosition = P4(5000, 20, 5000);
  p->vBaseRotation = S_VECTOR4{0, 1.5707964f, 0, 0};
  // World bounds set by hand to match the new frame: the quarter turn swaps the local half
  // extents, x 100 and z 50, giving x 4950 to 5050 and z 4900 to 5100, and y is lifted by 20.
  p->vWorldMin = P4(4950, 20, 4900);
  p->vWorldMax = P4(5050, 120, 5100);
  float h = 0;
  S_VECTOR4 n{};
  ASSERT_TRUE(PieceGroundTest(p, P4(5000, 200, 5000), &h, &n));
  EXPECT_NEAR(h, 120.0f, 1e-3f);
  // Inside only if the turn is applied: the offset of 40, 90 becomes 90 along local x and 40 along
  // local z. Unturned, 90 would exceed the z half extent of 50.
  ASSERT_TRUE(PieceGroundTest(p, P4(5040, 200, 5090), &h, &n));
  EXPECT_NEAR(h, 120.0f, 1e-3f);
  S_VECTOR4 pt{};
  ASSERT_EQ(SegmentVsPieceMesh(p, P4(5000, 50, 4800), P4(5000, 50, 5000), &pt, &n), 1.0f);
  // The face met is a local x face, 100 from the origin; both point and normal come back in world
  // space.
  EXPECT_NEAR(pt.z, 4900.0f, 1e-2f);
  EXPECT_NEAR(n.z, -1.0f, 1e-5f);
}

TEST(CollBlockTest, DamagedFilesLeaveThePieceWithoutMesh) {
  const std::vector<S_COLL_BLOCK_SOURCE> blocks = {
      CollisionBlockFromTriangles(CollisionBoxTriangles(P4(0, 0, 0), P4(10, 10, 10)))};
  S_COLL_FILE_LAYOUT layout;
  const std::vector<uint8_t> good = WriteCollisionFile(blocks, &layout);
  // Start of the block in the file. The header fields damaged below lie at fixed distances from
  // it.
  const uint32_t at = layout.blockOffsets[0];
  auto put32 = [](std::vector<uint8_t>* f, size_t o, uint32_t v) { std::memcpy(f->data() + o, &v, 4); };
  struct Case {
    const char* pszName;
    int32_t nBlock;
    // Large values matter here: 0xFFFFFFF0 added to the block start in 32 bits would wrap to a
    // small offset that looks valid.
    std::function<void(std::vector<uint8_t>*)> damage;
  } cases[] = {
      {"no block", -1, [](std::vector<uint8_t>*) {}},
      {"past the offset table", 400, [](std::vector<uint8_t>*) {}},
      {"huge block number", 0x7FFFFFFF, [](std::vector<uint8_t>*) {}},
      {"offset past the file", 0, [&](std::vector<uint8_t>* f) { put32(f, 16, 0xFFFFFF00u); }},
      {"header cut", 0, [&](std::vector<uint8_t>* f) { f->resize(at + 20); }},
      {"strip count past the file", 0, [&](std::vector<uint8_t>* f) { put32(f, at + 4, 0x40000000u); }},
      {"vertex array offset past the file", 0, [&](std::vector<uint8_t>* f) { put32(f, at + 20, 0xFFFFFFF0u); }},
      {"strip offset past the file", 0, [&](std::vector<uint8_t>* f) { put32(f, at + 24, 0x7FFFFFF0u); }},
      {"plane array cut", 0, [&](std::vector<uint8_t>* f) { f->erase(f->end() - 8, f->end()); }},
      {"a strip index past the vertices", 0,
       [&](std::vector<uint8_t>* f) {
         // The strip offset counts from the block start. Two 0xFF bytes there make the first
         // 16-bit index 65535, far past the 36 vertices.
         uint32_t o;
         std::memcpy(&o, f->data() + at + 24, 4);
         (*f)[at + o] = 0xFF;
         (*f)[at + o + 1] = 0xFF;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    // A fresh copy for each case, so damage does not add up.
    std::vector<uint8_t> file = good;
    c.damage(&file);
    S_COLL_PIECE piece{};
    EXPECT_FALSE(StageCollTakeBlock(&piece, file.data(), file.size(), c.nBlock));
    EXPECT_EQ(piece.pMesh, nullptr);
  }
  S_COLL_PIECE piece{};
  // The undamaged file must load, or the refusals above would prove nothing about the damage.
  ASSERT_TRUE(StageCollTakeBlock(&piece, good.data(), good.size(), 0));
  EXPECT_EQ(StageCollMeshOf(&piece).dwIndexCount, 3u + 11 * 6) << "each later triangle joined by three degenerate ones";
  S_COLL_MESH mesh;
  ASSERT_TRUE(StageCollCheckBlock(good.data(), good.size(), 0, &mesh));
  // Twelve triangles with three vertices each: corners are not shared, and each triangle has its
  // own plane even where two lie in one face.
  EXPECT_EQ(mesh.dwVertexCount, 36u);
  EXPECT_EQ(mesh.dwPlaneCount, 12u);
}

}  // namespace
