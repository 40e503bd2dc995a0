// The collision side of a placed stage object (S_COLL_PIECE): its mesh (its block of
// the stage collision file, checked when the piece takes it), its frame and the object
// type fields the collision reads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/system/math_helpers.h"
#include "stage/world/stage_object.h"

// A view of a collision block, checked when the piece took it: the arrays lie inside
// the file, every strip index names a vertex and every non-degenerate triangle has its
// plane.
struct S_COLL_MESH {
  const uint8_t* pbyBlock;     // null: no mesh
  const uint8_t* pbyVertices;  // 16 bytes each: x, y, z, w
  const uint8_t* pbyIndices;   // u16 strip indices
  const uint8_t* pbyPlanes;    // 16 bytes each: nx, ny, nz, d
  uint32_t dwIndexCount;
  uint32_t dwVertexCount;
  uint32_t dwPlaneCount;
};

// The object type fields the collision reads.
struct S_COLL_TYPE {
  uint32_t bodyCollision;  // 0 none, 1 box, 2 mesh
  uint32_t meshBodyOff;
  uint32_t lineCollision;  // 0 none, 2 mesh, other values box
  uint32_t cameraMode;
  uint32_t hitResponse;
  uint32_t surfaceBits;
  uint32_t floorContact;
};

// The type records the collision reads: those of the stage's placement data, unless a
// table indexed by type number is given here (a stage made without placement data, as
// the tools and benchmarks make; the table stays the caller's; null goes back).
void StageCollSetTypes(const S_COLL_TYPE* pTypes, uint32_t dwCount);
// The fields of a piece's type, or null when its type number has no record.
const S_COLL_TYPE* StageCollGetType(const S_COLL_PIECE* pPiece);

// The view of the piece's mesh (no block: pbyBlock null).
S_COLL_MESH StageCollMeshOf(const S_COLL_PIECE* pPiece);

// Points the piece at collision block nBlock of a stage collision file of dwSize bytes,
// after checking the block; a bad block, or -1, leaves the piece without mesh (a bad
// block is reported on the debug output). True when the piece got a mesh.
bool StageCollTakeBlock(S_COLL_PIECE* pPiece, const uint8_t* pbyFile, size_t dwSize, int32_t nBlock);
// The same check alone, filling a mesh view.
bool StageCollCheckBlock(const uint8_t* pbyFile, size_t dwSize, int32_t nBlock, S_COLL_MESH* pMesh);

// The position and rotation angles of the piece's frame in its state.
void PieceFrame(const S_COLL_PIECE* pPiece, S_VECTOR4* pvPosition, S_VECTOR4* pvAngles);
// World point to the frame (w of the position), frame point to the world (w of the
// position), and a frame direction turned into the world (w unchanged).
S_VECTOR4 PieceWorldToLocal(const S_COLL_PIECE* pPiece, const S_VECTOR4& vPoint);
S_VECTOR4 PieceLocalToWorld(const S_COLL_PIECE* pPiece, const S_VECTOR4& vPoint);
S_VECTOR4 PieceRotateToWorld(const S_COLL_PIECE* pPiece, const S_VECTOR4& vDirection);

// Walks the mesh's non-degenerate triangles in strip order: fn(triangle[3], plane)
// returns true to stop. Returns whether fn stopped the walk.
template <class Fn>
bool ForEachMeshTriangle(const S_COLL_MESH& mesh, Fn&& fn);

#include "stage/collision/coll_piece_walk.inl"
